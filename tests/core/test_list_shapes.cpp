// Every list a screen draws is read as the client's failure when the reply's 200 does not hold the
// list: a "data" without it, a member of another kind, an item that is not a record. Read as an
// empty list it would show "nobody copied", an empty board or the free plan while the back end
// says otherwise. An empty list stays an empty answer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/copy_trading_service.h"
#include "services/exchange_service.h"
#include "services/hub_service.h"
#include "services/market_service.h"
#include "services/notification_service.h"
#include "services/signal_service.h"
#include "services/spread_service.h"
#include "services/subscription_service.h"
#include "services/support_service.h"
#include "services/user_service.h"
#include "services/wallet_service.h"
#include "test_main.h"

namespace {

// One list reader: where it reads, which member of "data" holds its list ("" when "data" is the
// list itself), and a call that answers whether it failed.
struct ListReader {
  QString path;
  QString member;
  std::function<QCoro::Task<bool>()> failed;
  bool emptyReads = true;    // whether {"data": … []} is a valid empty answer here
  bool itemsChecked = true;  // whether an item that is not a record fails the list
  QJsonObject besides;       // the figure the record carries beside its list, which it needs too
  // Whether such an item is left out and counted instead (the view says how many): the list reads.
  bool itemsCounted = false;
};

QMap<QString, ListReader> listReaders() {
  QMap<QString, ListReader> r;
  r["copy trading"] = {"/api/3006/exchange/copy-trading", "subscriptions",
                       []() -> QCoro::Task<bool> { co_return !(co_await CopyTradingService().mine()); }};
  r["copied positions"] = {"/api/3006/exchange/copy-trading/positions", "positions",
                           []() -> QCoro::Task<bool> { co_return !(co_await CopyTradingService().positions()); }};
  r["copy connections"] = {
      "/api/3006/exchange/copy-trading/connections", "connections",
      []() -> QCoro::Task<bool> { co_return !(co_await CopyTradingService().eligibleConnections()); }};
  r["hub my ideas"] = {"/api/3010/hub/ideas", "items", []() -> QCoro::Task<bool> {
                         HubService hub;
                         co_return !(co_await hub.list("new", {}, true)).first;
                       }};
  r["leaderboard"] = {"/api/3006/exchange/leaderboard", "entries", []() -> QCoro::Task<bool> {
                        ExchangeService exchange;
                        co_return !(co_await exchange.leaderboard(30, false)).first;
                      }};
  r["exchange positions"] = {"/api/3006/exchange/connections/cx-1/positions", "positions",
                             []() -> QCoro::Task<bool> {
                               ExchangeService exchange;
                               co_return !(co_await exchange.positions("cx-1")).first;
                             }};
  r["open orders"] = {"/api/3006/exchange/connections/cx-1/orders", "orders", []() -> QCoro::Task<bool> {
                        ExchangeService exchange;
                        co_return !(co_await exchange.orders("cx-1")).first;
                      }};
  r["position history"] = {"/api/3006/exchange/connections/cx-1/position-history", "positions",
                           []() -> QCoro::Task<bool> {
                             ExchangeService exchange;
                             co_return !(co_await exchange.positionHistory("cx-1")).first;
                           }};
  r["watchlist"] = {"/api/3004/assets/watchlist", "", []() -> QCoro::Task<bool> {
                      MarketService market;
                      co_return !(co_await market.listWatchlist());
                    }};
  r["price alerts"] = {"/api/3004/assets/alerts", "", []() -> QCoro::Task<bool> {
                         MarketService market;
                         co_return !(co_await market.listAlerts());
                       }};
  r["spreads"] = {"/api/3004/spreads", "spreads", []() -> QCoro::Task<bool> {
                    SpreadService spreads;
                    co_return !(co_await spreads.spreads());
                  }};
  r["sessions"] = {"/api/3001/user/me/sessions", "sessions", []() -> QCoro::Task<bool> {
                     UserService user;
                     co_return !(co_await user.listSessions());
                   }};
  r["following"] = {"/api/3001/user/me/following", "", []() -> QCoro::Task<bool> {
                      UserService user;
                      co_return !(co_await user.listFollowing());
                    }};
  r["login activity"] = {"/api/3001/user/me/login-logs", "data", []() -> QCoro::Task<bool> {
                           UserService user;
                           co_return !(co_await user.fetchLoginLogs());
                         }};
  r["support tickets"] = {"/api/3008/tickets", "data", []() -> QCoro::Task<bool> {
                            SupportService support;
                            co_return !(co_await support.myTickets());
                          }};
  r["notifications"] = {"/api/3003/notifications", "data", []() -> QCoro::Task<bool> {
                          NotificationService notifications;
                          co_return !(co_await notifications.list(false));
                        }};
  // These views say how many rows they could not read: such a row is left out, the list reads.
  for (const char* counted : {"leaderboard", "exchange positions", "open orders", "support tickets", "watchlist",
                              "hub my ideas", "notifications", "login activity", "copy trading", "copied positions",
                              "copy connections", "following", "position history"})
    r[counted].itemsCounted = true;
  r["wallets"] = {"/api/3005/web3/wallets", "", []() -> QCoro::Task<bool> {
                    WalletService wallets;
                    co_return !(co_await wallets.list());
                  }};
  r["wallets"].itemsCounted = true;
  // The feed passes over entries that are not records.
  r["signals feed"] = {"/api/3011/signals", "data",
                       []() -> QCoro::Task<bool> {
                         SignalService service;
                         co_return !(co_await service.list()).first;
                       },
                       true, false};
  r["my strategies"] = {"/api/3011/signals/user-strategies", "",
                        []() -> QCoro::Task<bool> {
                          SignalService service;
                          co_return !(co_await service.myStrategies());
                        },
                        true, false};
  // Records that exist to carry a list: without it they would say "nothing held", "no trades".
  r["held assets"] = {"/api/3005/web3/wallets/assets", "assets", []() -> QCoro::Task<bool> {
                        co_return !(co_await WalletService().heldAssets()).first;
                      }};
  r["allocation"] = {"/api/3005/web3/wallets/allocation", "segments", []() -> QCoro::Task<bool> {
                       co_return !(co_await WalletService().allocation()).first;
                     }, true, true, QJsonObject{{"totalUsd", 0}}};
  r["wallet balances"] = {"/api/3005/web3/wallets/balances", "wallets", []() -> QCoro::Task<bool> {
                            co_return !(co_await WalletService().allWalletBalances());
                          }, true, true, QJsonObject{{"totalUsd", 0}}};
  r["send assets"] = {"/api/3005/web3/wallets/meta/assets", "",
                      []() -> QCoro::Task<bool> { co_return !(co_await WalletService().sendAssets("TRC20")).first; }};
  // Their views say how many rows they could not read as well.
  for (const char* counted : {"held assets", "allocation", "wallet balances", "send assets"})
    r[counted].itemsCounted = true;
  // The whitelist, the deposit networks and the bank accounts pass over entries that are not records.
  r["whitelist"] = {"/api/3005/web3/wallets/whitelist", "addresses",
                    []() -> QCoro::Task<bool> { co_return !(co_await WalletService().whitelist()).first; }, true,
                    false};
  r["pnl day"] = {"/api/3006/exchange/connections/cx-1/pnl-calendar/2025-03-05",
                  "positions",
                  []() -> QCoro::Task<bool> {
                    ExchangeService exchange;
                    co_return !(co_await exchange.pnlCalendarDay("cx-1", "2025-03-05")).first;
                  },
                  true,
                  true,
                  QJsonObject{{"pnl", 0}}};
  r["toman sales"] = {"/api/3006/exchange/connections/cx-1/fast-toman-withdraw/operations", "operations",
                      []() -> QCoro::Task<bool> {
                        ExchangeService exchange;
                        co_return !(co_await exchange.fastTomanWithdrawHistory("cx-1")).first;
                      }};
  r["deposit networks"] = {"/api/3006/exchange/connections/cx-1/deposit-address", "networks",
                           []() -> QCoro::Task<bool> {
                             ExchangeService exchange;
                             co_return !(co_await exchange.depositAddress("cx-1", "USDT")).first;
                           },
                           true, false};
  r["bank accounts"] = {"/api/3006/exchange/connections/cx-1/bank-accounts", "accounts",
                        []() -> QCoro::Task<bool> {
                          ExchangeService exchange;
                          co_return !(co_await exchange.bankAccounts("cx-1")).first;
                        },
                        true, false};
  r["ticket messages"] = {"/api/3008/tickets/t-1", "messages", []() -> QCoro::Task<bool> {
                            co_return !(co_await SupportService().ticket("t-1"));
                          }};
  // An account's transfers, markets, past orders and deposit assets, and a ticket's messages, say
  // how many rows they could not read too.
  const auto exchangeList = [](const char* rest, const char* member,
                               std::function<QCoro::Task<bool>(ExchangeService&)> failed) {
    return ListReader{QString("/api/3006/exchange/connections/cx-1") + rest, member, [failed]() -> QCoro::Task<bool> {
                        ExchangeService exchange;
                        co_return co_await failed(exchange);
                      }};
  };
  r["transfers"] = exchangeList("/transfers", "transfers", [](ExchangeService& e) -> QCoro::Task<bool> {
    co_return !(co_await e.transfers("cx-1")).first;
  });
  r["exchange markets"] = exchangeList("/markets", "markets", [](ExchangeService& e) -> QCoro::Task<bool> {
    co_return !(co_await e.markets("cx-1")).first;
  });
  r["past orders"] = exchangeList("/order-history", "trades", [](ExchangeService& e) -> QCoro::Task<bool> {
    co_return !(co_await e.orderHistory("cx-1", std::nullopt)).first;
  });
  r["deposit assets"] = exchangeList("/deposit-assets", "assets", [](ExchangeService& e) -> QCoro::Task<bool> {
    co_return !(co_await e.depositAssets("cx-1")).first;
  });
  // A day's positions, the toman sales and the spreads say it too.
  for (const char* counted : {"ticket messages", "transfers", "exchange markets", "past orders", "deposit assets",
                              "pnl day", "toman sales", "spreads"})
    r[counted].itemsCounted = true;
  // The current plan is one record, not a list: an object that names no plan is not the plan.
  r["current plan"] = {"/api/3009/subscription/me", "items",
                       []() -> QCoro::Task<bool> {
                         SubscriptionService plans;
                         co_return !(co_await plans.mine());
                       },
                       false, false};
  return r;
}

QByteArray shapeReply(const QJsonValue& data) {
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}
// "data" holding list as the reader's list.
QByteArray replyWithList(const ListReader& reader, const QJsonValue& list) {
  if (reader.member.isEmpty()) return shapeReply(list);
  QJsonObject data = reader.besides;
  data.insert(reader.member, list);
  return shapeReply(data);
}

}  // namespace

class TestListShapes : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DevFixture> m_dev;

  // Whether the reader failed on a 200 with this body.
  bool failsOn(const ListReader& reader, const QByteArray& reply) {
    m_dev->server().scriptFault("GET", reader.path, DevFault{.status = 200, .body = reply});
    bool failed = false;
    try {
      failed = TestAwait::finish(reader.failed());
    } catch (const NetworkFailure&) {
      failed = true;
    }
    m_dev->server().clearFaults();
    return failed;
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
  }
  void cleanup() { m_dev.reset(); }

  void wrongShapeFails_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("fails");
    const auto all = listReaders();
    for (auto it = all.begin(); it != all.end(); ++it) {
      const QString& name = it.key();
      const ListReader& r = it.value();
      QTest::addRow("%s: data is an empty object", qPrintable(name)) << name << shapeReply(QJsonObject{}) << true;
      QTest::addRow("%s: data of another shape", qPrintable(name))
          << name << shapeReply(QJsonObject{{"items", "x"}}) << true;
      if (!r.member.isEmpty())
        QTest::addRow("%s: the list is text", qPrintable(name)) << name << replyWithList(r, "x") << true;
      QTest::addRow("%s: data is null", qPrintable(name)) << name << shapeReply(QJsonValue::Null) << true;
      if (r.itemsChecked)
        QTest::addRow("%s: an item is not a record", qPrintable(name))
            << name << replyWithList(r, QJsonArray{1}) << !r.itemsCounted;
      if (r.emptyReads)
        QTest::addRow("%s: an empty list reads empty", qPrintable(name)) << name << replyWithList(r, QJsonArray{}) << false;
    }
  }
  void wrongShapeFails() {
    QFETCH(QString, reader);
    QFETCH(QByteArray, reply);
    QFETCH(bool, fails);
    const ListReader r = listReaders().value(reader);
    QCOMPARE(failsOn(r, reply), fails);
    QCOMPARE(m_dev->sent(r.path, "GET"), 1);
  }

  // With the back end's own answer every reader reads: the table's failures come from the shapes.
  void backEndAnswerReads_data() {
    QTest::addColumn<QString>("reader");
    for (const QString& name : {"copy trading", "hub my ideas", "leaderboard", "current plan", "sessions",
                                "support tickets", "notifications", "wallets", "signals feed", "my strategies",
                                "held assets", "allocation", "wallet balances", "send assets", "whitelist", "pnl day"})
      QTest::newRow(qPrintable(name)) << name;
  }
  void backEndAnswerReads() {
    QFETCH(QString, reader);
    bool failed = true;
    try {
      failed = TestAwait::finish(listReaders().value(reader).failed());
    } catch (const NetworkFailure& e) {
      QFAIL(qPrintable(e.message));
    }
    QVERIFY(!failed);
  }
};

TAVLEN_TEST(TestListShapes);

#include "test_list_shapes.moc"
