/*
 * Exercises the development back end's exchange routes through ExchangeService, against the three
 * connections that the signed-in demo user lists in a fixed order: toman, international and paper.
 * Before each test, init installs a clock that the test owns, clears the fast-withdrawal script
 * and builds a fresh DevFixture, so every test starts from seeded state. cleanup removes the clock
 * and script again. Every service coroutine is run to completion by engineCall, so test bodies
 * read top to bottom. Market prices move only when m_clock is advanced, which lets tests step the
 * order book on purpose.
 */
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "routes_exchange.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/net_worth_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "screens/exchange_overview.h"

namespace {
template <class T>
T engineCall(QCoro::Task<T> task) {
  // Blocks until the coroutine has produced its value, so each call's side effects are in place
  // before the next line checks them.
  return TestAwait::finish(std::move(task));
}
}  // namespace

// The development back end's exchange accounts: the matching engine, the paper account and the
// fast toman withdrawal, driven through the exchange client.
class TestExchangeEngine : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  // One client serves every test; init clears the request cache, so no answer read in an earlier
  // test is served again.
  ExchangeService m_service;
  // The back end's "now" in ms since the epoch, read through the lambda installed in init. Tests
  // add to it to move the order book and the P&L day; nothing else advances it.
  qint64 m_clock = 1'800'000'000'000;
  // Connection ids in the order the list returns them; they are set in init.
  QString m_toman, m_intl, m_paper;

  ExchangeHolding holding(const QString& conn, const QString& asset) {
    // Reads the whole balance list on each call, so a check after an order sees the post-order
    // figures.
    const auto b = engineCall(m_service.balances(conn));
    for (const ExchangeHolding& h : b.first->balances)
      if (h.asset == asset) return h;
    // An absent asset yields a holding with only its name set, so free.value_or(0) reads as 0
    // rather than failing.
    return ExchangeHolding{asset};
  }
  // The closed entries of the position history, newest first.
  QList<PositionHistoryEntry> closedOf(const QString& conn) {
    QList<PositionHistoryEntry> out;
    const auto history = engineCall(m_service.positionHistory(conn));
    // Keeps the returned order and drops open entries; callers rely on first() being the latest
    // close.
    for (const PositionHistoryEntry& e : *history.first)
      if (!e.isOpen()) out.append(e);
    return out;
  }
  // Only the currently open positions; closed ones are read through closedOf.
  QList<ExchangePosition> positionsOf(const QString& conn) { return engineCall(m_service.positions(conn)).first->positions; }

 private Q_SLOTS:
  void init() {
    // Set before the fixture is built and left in place for the whole test; cleanup clears it only
    // after the fixture is gone.
    DevExchange::setClockForTests([this] { return m_clock; });
    DevExchange::scriptFastWithdraw({});
    m_dev = std::make_unique<DevFixture>();
    // Logging out and clearing the cache before signIn means the test runs under a new session
    // with no leftover cached reads.
    QCoro::waitFor(AuthService::logout());
    RequestCache::clear();
    m_dev->signIn();
    const auto conns = *engineCall(m_service.list());
    // The rest of the suite indexes by this order, so a fourth seeded connection or a reordering
    // would break every test.
    QCOMPARE(conns.size(), 3);
    m_toman = conns[0].id;
    m_intl = conns[1].id;
    m_paper = conns[2].id;
  }
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
    DevExchange::setClockForTests(nullptr);
    DevExchange::scriptFastWithdraw({});
  }

  // Positions opened on any account take ids that no position of the user holds, the seeded ones
  // included: two rows never share an identity.
  void aNewPositionHasAnIdOfItsOwn() {
    // Opens three futures positions, two on the international account and one on the toman
    // account, alongside whatever the accounts were seeded with.
    for (const QString& conn : {m_intl, m_toman, m_intl})
      QVERIFY(!engineCall(m_service.placeFuturesOrder(conn, "0.001", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 5)));
    QSet<QString> ids;
    int count = 0;
    for (const QString& conn : {m_toman, m_intl, m_paper})
      for (const ExchangePosition& p : positionsOf(conn)) {
        ids.insert(p.identity());
        ++count;
      }
    // Three opened here, so at least four more came from the seed; a repeated identity would make
    // the set smaller than count.
    QVERIFY(count >= 7);
    QCOMPARE(int(ids.size()), count);
  }

  void refusesWithoutAToken() {
    // Sent with the plain HTTP client rather than the service, so no bearer token is attached.
    const HttpResponse r =
        engineCall(Http::get(QUrl(ExchangeService::_baseUrl() + "/exchange/connections/" + m_paper + "/balances")));
    QCOMPARE(r.status, 401);
  }

  void bookMovesEveryFourSeconds() {
    const OrderBook a = *engineCall(m_service.orderbook(m_intl, "BTCUSDT")).first;
    // Moves to the last millisecond of the current 4000 ms step. For example, a remainder of 1500
    // adds 2499, reaching 3999; from the start value (a multiple of 4000) it adds 3999.
    m_clock += 3999 - m_clock % 4000;  // still the same step
    QCOMPARE(engineCall(m_service.orderbook(m_intl, "BTCUSDT")).first->buyPrice, a.buyPrice);
    // One more millisecond crosses into the next step, where the price must differ.
    m_clock += 1;
    const OrderBook b = *engineCall(m_service.orderbook(m_intl, "BTCUSDT")).first;
    QVERIFY(b.buyPrice != a.buyPrice);
    // The best ask sits at or above the buy price, and the best bid at or below the sell price.
    QVERIFY(b.asks.first().price >= b.buyPrice && b.bids.first().price <= b.sellPrice);
  }

  void marketOrderFillsAtOnce() {
    const double usdt = holding(m_paper, "USDT").free.value_or(0);
    const double btc = holding(m_paper, "BTC").free.value_or(0);
    const double price = engineCall(m_service.orderbook(m_paper, "BTCUSDT")).first->buyPrice;
    QVERIFY(!engineCall(m_service.placeOrder(m_paper, std::nullopt, "0.01", "BUY", "BTCUSDT", "MARKET")));
    QCOMPARE(holding(m_paper, "BTC").free.value_or(0), btc + 0.01);
    // Cost is quantity × price plus a 0.1% fee, within 0.05 USDT. For example, at 60000 a 0.01 BTC
    // buy takes 600 + 0.6 = 600.6 USDT.
    QVERIFY(std::fabs(holding(m_paper, "USDT").free.value_or(0) - (usdt - 0.01 * price * 1.001)) < 0.05);
    const auto trades = *engineCall(m_service.orderHistory(m_paper)).first;
    QCOMPARE(trades.first().status, QString("FILLED"));
    QVERIFY(trades.first().isBuy() && trades.first().fee > 0);
    // More than the wallet holds is refused with the back end's reason.
    QVERIFY(engineCall(m_service.placeOrder(m_paper, std::nullopt, "1000", "BUY", "BTCUSDT", "MARKET")));
  }

  void limitOrderRestsThenFills() {
    const double start = engineCall(m_service.orderbook(m_paper, "ETHUSDT")).first->buyPrice;
    // 0.1% under the current ask, rounded to cents. For example, 3000.456 × 0.999 = 2997.455…
    // becomes 2997.46.
    const double limit = std::round(start * 0.999 * 100) / 100;
    const double usdt = holding(m_paper, "USDT").free.value_or(0);
    // Sent with two decimals, the same rounding as limit, so the locked amount compares equal
    // below.
    QVERIFY(!engineCall(m_service.placeOrder(m_paper, QString::number(limit, 'f', 2), "0.5", "BUY", "ETHUSDT", "LIMIT")));
    QCOMPARE(engineCall(m_service.orders(m_paper, "ETHUSDT")).first->orders.size(), 1);
    // A resting limit buy locks price × quantity and moves it out of free.
    QCOMPARE(holding(m_paper, "USDT").locked, limit * 0.5);
    QCOMPARE(holding(m_paper, "USDT").free.value_or(0), usdt - limit * 0.5);
    // Move the clock until the price comes down to the order.
    int steps = 0;
    // Each pass advances one 4000 ms price step. The cap of 200 steps bounds the clock at 800 s,
    // and the test fails if the ask never reaches the limit.
    while (engineCall(m_service.orderbook(m_paper, "ETHUSDT")).first->buyPrice > limit && steps < 200) {
      m_clock += 4000;
      ++steps;
    }
    QVERIFY(steps < 200);
    QVERIFY(engineCall(m_service.orders(m_paper, "ETHUSDT")).first->orders.isEmpty());
    QCOMPARE(holding(m_paper, "ETH").free, std::optional<double>(0.5));
    QCOMPARE(holding(m_paper, "USDT").locked, 0.0);
    const auto last = engineCall(m_service.orderHistory(m_paper, "ETHUSDT")).first->first();
    QCOMPARE(last.type, QString("LIMIT"));
    QCOMPARE(last.status, QString("FILLED"));
  }

  void cancelReleasesTheFunds() {
    const double usdt = holding(m_paper, "USDT").free.value_or(0);
    // Locks 100 × 1 = 100 USDT while the order rests.
    QVERIFY(!engineCall(m_service.placeOrder(m_paper, "100", "1", "BUY", "ETHUSDT", "LIMIT")));
    const QString id = engineCall(m_service.orders(m_paper)).first->orders.first().orderId;
    QCOMPARE(holding(m_paper, "USDT").free.value_or(0), usdt - 100);
    QVERIFY(!engineCall(m_service.cancelOrder(m_paper, id, "ETHUSDT")));
    QCOMPARE(holding(m_paper, "USDT").free.value_or(0), usdt);
    QVERIFY(engineCall(m_service.orders(m_paper)).first->orders.isEmpty());
    QCOMPARE(engineCall(m_service.orderHistory(m_paper)).first->first().status, QString("CANCELED"));
    // A second cancel of the same id now returns an error.
    QVERIFY(engineCall(m_service.cancelOrder(m_paper, id, "ETHUSDT")));  // gone
  }

  void futuresOpenAndClose() {
    // true moves USDT from the spot wallet to the futures wallet; paperResetAndTransfers shows the
    // direction. Futures orders draw margin from that wallet.
    QVERIFY(!engineCall(m_service.paperTransfer(m_paper, true, 2000)));
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 5)));
    const auto open = positionsOf(m_paper);
    QCOMPARE(open.size(), 1);
    const ExchangePosition p = open.first();
    QVERIFY(p.isLong());
    QCOMPARE(p.leverage, 5.0);
    // For a long, liquidation lies between zero and the entry price.
    QVERIFY(p.liqPrice > 0 && p.liqPrice < p.entryPrice);
    QVERIFY(engineCall(m_service.paperStats(m_paper))->futuresMargin.value_or(0) > 0);
    const int closedBefore = closedOf(m_paper).size();
    // Two price steps later, so the close happens at a different price than the open.
    m_clock += 8000;
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "SELL", "BTCUSDT", "CLOSE")));
    QVERIFY(positionsOf(m_paper).isEmpty());
    const auto history = closedOf(m_paper);
    QCOMPARE(history.size(), closedBefore + 1);
    QCOMPARE(history.first().symbol, QString("BTCUSDT"));
    QCOMPARE(engineCall(m_service.paperStats(m_paper))->futuresMargin, 0.0);
    // The close is on today's calendar.
    const QString today = QDateTime::fromMSecsSinceEpoch(m_clock, Qt::UTC).date().toString(Qt::ISODate);
    QVERIFY(engineCall(m_service.pnlCalendarDay(m_paper, today)).first->trades >= 1);
  }

  // With a close lag the exchange answers a close and carries it out later: the positions list it
  // unchanged until then. A second close of the same market and side takes the next position, as
  // the first is already being closed.
  void aCloseIsCarriedOutAfterItsLag() {
    QVERIFY(!engineCall(m_service.paperTransfer(m_paper, true, 2000)));
    for (int i = 0; i < 2; ++i)
      QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 5)));
    const auto open = positionsOf(m_paper);
    QCOMPARE(open.size(), 2);
    (*m_dev)->state().closeLagMs = -1;
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "SELL", "BTCUSDT", "CLOSE")));
    auto listed = positionsOf(m_paper);
    // Both positions are still listed at their original sizes while the close is pending.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].size, open[0].size);
    QCOMPARE(listed[1].size, open[1].size);
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "SELL", "BTCUSDT", "CLOSE")));
    // No third position to take.
    QVERIFY(engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "SELL", "BTCUSDT", "CLOSE")));
    QCOMPARE(positionsOf(m_paper).size(), 2);
    (*m_dev)->state().carryOutCloses();
    QVERIFY(positionsOf(m_paper).isEmpty());
    // A lag of a set time carries it out by itself.
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 5)));
    (*m_dev)->state().closeLagMs = 50;
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_paper, "0.01", "SELL", "BTCUSDT", "CLOSE")));
    QTRY_VERIFY(positionsOf(m_paper).isEmpty());
  }

  void storedTakeProfitAndStopLossFire() {
    // The toman account already holds seeded positions, so the loop looks for a long ETHUSDT
    // position; if several match, the last one wins.
    QVERIFY(!engineCall(m_service.placeFuturesOrder(m_toman, "0.1", "BUY", "ETHUSDT", "OPEN", "MARKET", std::nullopt, 2)));
    ExchangePosition p;
    for (const ExchangePosition& x : positionsOf(m_toman))
      if (x.symbol == "ETHUSDT" && x.isLong()) p = x;
    QVERIFY(!p.id.isEmpty());
    const int before = positionsOf(m_toman).size();
    // A take-profit far away stays; one the mark has passed closes the position on the next read.
    QVERIFY(engineCall(m_service.setPositionTpSl(m_toman, p.id, std::nullopt, *p.markPrice * 2, "ETHUSDT")).first);
    QCOMPARE(positionsOf(m_toman).size(), before);
    // The other level, at 1.5 × the mark, counts as already passed for this long, so the next
    // positions read closes it.
    QVERIFY(engineCall(m_service.setPositionTpSl(m_toman, p.id, *p.markPrice * 1.5, std::nullopt, "ETHUSDT")).first);
    QCOMPARE(positionsOf(m_toman).size(), before - 1);
    QCOMPARE(closedOf(m_toman).first().id, p.id);
    // Neither price: refused.
    const TpSlResult none = engineCall(m_service.setPositionTpSl(m_toman, "pos-1", 0.0, 0.0, "BTCUSDT"));
    // The result pair carries no success value and does carry an error.
    QVERIFY(!none.first && none.second);
  }

  void paperResetAndTransfers() {
    // A fresh fixture has never been reset.
    QCOMPARE(engineCall(m_service.paperStats(m_paper))->resetCount, 0);
    QVERIFY(engineCall(m_service.paperTransfer(m_paper, false, 1)));  // the futures wallet is empty
    const auto tooMuch = engineCall(m_service.paperTransfer(m_paper, true, 1e9));
    QCOMPARE(tooMuch, std::optional<QString>("Not enough free USDT in the spot wallet"));
    QVERIFY(!engineCall(m_service.resetPaper(m_paper)));
    const PaperStats stats = *engineCall(m_service.paperStats(m_paper));
    QCOMPARE(stats.resetCount, 1);
    // A reset restores the spot wallet to 10000 USDT.
    QCOMPARE(stats.spotUsdt, 10000.0);
    QVERIFY(!engineCall(m_service.paperTransfer(m_paper, true, 250)));
    const PaperStats moved = *engineCall(m_service.paperStats(m_paper));
    QCOMPARE(moved.spotUsdt, 9750.0);
    QCOMPARE(moved.futuresUsdt, 250.0);
    QVERIFY(engineCall(m_service.resetPaper(m_toman)));  // only the paper account resets
  }

  // After a move between the paper wallets every figure tells the same story: the equity, the
  // account's total value, the profit and its return, and the allocation's total, which counts the
  // futures wallet too. The fees paid are those the history shows, and grow with each trade's fee.
  void paperFiguresAgreeAfterAMove() {
    // Tolerance of 1e-6 USD for figures derived from the same values.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    const PaperStats before = *engineCall(m_service.paperStats(m_paper));
    double historyFees = 0;
    for (const PositionHistoryEntry& e : closedOf(m_paper)) {
      QVERIFY(e.fee);
      historyFees += *e.fee;
    }
    QVERIFY(historyFees > 0);
    // A default of -1 makes a missing feesPaid fail the check, since historyFees is positive.
    QVERIFY2(near(before.feesPaid.value_or(-1), historyFees), qPrintable(QString::number(before.feesPaid.value_or(-1))));

    QVERIFY(!engineCall(m_service.paperTransfer(m_paper, true, 2500)));
    const PaperStats after = *engineCall(m_service.paperStats(m_paper));
    const ExchangeBalances balances = *engineCall(m_service.balances(m_paper)).first;
    QVERIFY(near(after.equityUsd, before.equityUsd));  // a move changes no value
    QVERIFY(near(balances.totalValueUsd, after.equityUsd));
    QVERIFY(after.totalPnl && after.startingUsd && after.totalPnlPercent);
    // For example, a start of 10000 and equity of 10250 give a profit of 250 and a return of 2.5%.
    QVERIFY(near(*after.totalPnl, after.equityUsd - *after.startingUsd));
    QVERIFY(near(*after.totalPnlPercent, *after.totalPnl / *after.startingUsd * 100));
    double allocated = 0, futures = 0;
    // The allocation adds a row named "Futures" for the futures wallet, so its rows sum to the
    // account's total value.
    for (const ExchangeHolding& h : ExchangeOverview::allocationHoldings(balances)) {
      allocated += h.valueUsd.value_or(0);
      if (h.asset == "Futures") futures = h.valueUsd.value_or(0);
    }
    QVERIFY2(near(allocated, balances.totalValueUsd), qPrintable(QString::number(allocated)));
    QVERIFY(near(futures, 2500));

    QVERIFY(!engineCall(m_service.placeOrder(m_paper, std::nullopt, "0.01", "BUY", "BTCUSDT", "MARKET")));
    const double fee = engineCall(m_service.orderHistory(m_paper)).first->first().fee.value_or(-1);
    QVERIFY(fee > 0);
    // Spot trade fees add to feesPaid as well as closed futures fees.
    QVERIFY(near(engineCall(m_service.paperStats(m_paper))->feesPaid.value_or(-1), after.feesPaid.value_or(-1) + fee));
  }

  // A withdrawal names what is wrong with its address: a missing one, or one not in its network's form.
  void withdrawalAddressChecks_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("code");  // empty: accepted
    QTest::newRow("missing") << "TRC20" << "" << "EXCHANGE_DESTINATION_REQUIRED";
    QTest::newRow("too short") << "TRC20" << "Taddr12345678" << "WALLET_INVALID_ADDRESS";
    QTest::newRow("another network's form") << "TRC20" << "0x52908400098527886E0F7030069857D2E4169EE7"
                                            << "WALLET_INVALID_ADDRESS";
    QTest::newRow("not hex") << "ERC20" << "0x52908400098527886E0F7030069857D2E4169EEZ" << "WALLET_INVALID_ADDRESS";
    QTest::newRow("tron") << "TRC20" << "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG" << "";
    QTest::newRow("evm") << "ERC20" << "0x52908400098527886E0F7030069857D2E4169EE7" << "";
  }
  void withdrawalAddressChecks() {
    QFETCH(QString, network);
    QFETCH(QString, address);
    QFETCH(QString, code);
    const auto outcome = engineCall(m_service.exchangeWithdraw(m_intl, address, "USDT", "", network, 50));
    // The expected text comes from the same code table the client uses; an empty code expects no
    // error at all.
    QCOMPARE(outcome.error.value_or(QString()), code.isEmpty() ? QString() : ApiError::textForCode(code));
  }

  void fastWithdrawalAdvancesOneStepPerRead() {
    const auto started = engineCall(m_service.fastTomanWithdraw(m_toman, 1, 10));
    QVERIFY(started.first && !started.first->operationId.isEmpty());
    const QString op = started.first->operationId;
    QStringList seen;
    // Each status read moves the operation one step forward. Once it reaches completed, later
    // reads keep returning it.
    for (int i = 0; i < 5; ++i) seen << engineCall(m_service.fastTomanWithdrawStatus(m_toman, op)).first->status;
    QCOMPARE(seen, (QStringList{"selling", "sold", "withdrawing", "completed", "completed"}));
    const auto history = *engineCall(m_service.fastTomanWithdrawHistory(m_toman)).first;
    QCOMPARE(history.first().status, QString("completed"));
    QCOMPARE(history.first().usdtAmount, 10.0);
  }

  void fastWithdrawalRecovery() {
    const QString op = engineCall(m_service.fastTomanWithdraw(m_toman, 3, 10)).first->operationId;
    FastTomanWithdrawStatus status;
    // A default-constructed status is not terminal, so the loop reads at least once. It stops at
    // the first terminal state or after six reads.
    for (int i = 0; i < 6 && !status.isTerminal(); ++i) status = *engineCall(m_service.fastTomanWithdrawStatus(m_toman, op)).first;
    QCOMPARE(status.status, QString("recovery_required"));
    QVERIFY(status.isFailure() && status.recoveryAvailable && !status.error.isEmpty());
    QVERIFY(!engineCall(m_service.recoverFastTomanWithdraw(m_toman, op, 1)));
    // Recovery is accepted once; a repeat returns an error.
    QVERIFY(engineCall(m_service.recoverFastTomanWithdraw(m_toman, op, 1)));  // only once
    // After recovery, the operation resumes at the withdrawal step and completes on the next read.
    QCOMPARE(engineCall(m_service.fastTomanWithdrawStatus(m_toman, op)).first->status, QString("withdrawing"));
    QCOMPARE(engineCall(m_service.fastTomanWithdrawStatus(m_toman, op)).first->status, QString("completed"));
  }

  void fastWithdrawalFollowsAScript() {
    // The script replaces the default sequence of states; here the second read already reaches a
    // failure that offers no recovery.
    DevExchange::scriptFastWithdraw({"submitted", "selling", "failed"});
    const QString op = engineCall(m_service.fastTomanWithdraw(m_toman, 1, 5)).first->operationId;
    engineCall(m_service.fastTomanWithdrawStatus(m_toman, op));
    const FastTomanWithdrawStatus last = *engineCall(m_service.fastTomanWithdrawStatus(m_toman, op)).first;
    QVERIFY(last.isTerminal() && last.isFailure() && !last.recoveryAvailable);
  }

  // The history describes the same figure as the net-worth strip: wallets plus every account
  // but the paper one, so its newest point is that total.
  void networthHistoryEndsAtTheCombinedTotal() {
    const NetWorth worth = engineCall(NetWorthService().load());
    QVERIFY(worth.onchain > 0);
    QVERIFY(!worth.exchanges.isEmpty());
    for (const QString range : {"1d", "1w", "all"}) {
      const auto history = engineCall(m_service.networthHistory(range));
      QVERIFY2(history.first && !history.first->points.isEmpty(), qPrintable(range));
      // Within 0.02 USD of the net-worth total, for each range.
      QVERIFY2(std::abs(history.first->points.last().usd - worth.total) < 0.02,
               qPrintable(QString("%1: %2 against %3").arg(range).arg(history.first->points.last().usd).arg(worth.total)));
    }
  }

  void fundingChecks() {
    const auto bad = engineCall(m_service.exchangeWithdraw(m_intl, "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG", "USDT", "",
                                                           "TRC20", 5));
    // 5 USDT is refused as below the withdrawal minimum.
    QVERIFY(bad.error);  // under the minimum
    // The LTC network is refused as disabled.
    QVERIFY(engineCall(m_service.exchangeWithdraw(m_intl, "ltc1qdemo000000", "LTC", "", "LTC", 1)).error);  // disabled
    const double before = holding(m_intl, "USDT").free.value_or(0);
    QVERIFY(!engineCall(m_service.exchangeWithdraw(m_intl, "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG", "USDT", "", "TRC20", 50))
                 .error);
    // Free USDT drops by exactly the 50 withdrawn.
    QCOMPARE(holding(m_intl, "USDT").free.value_or(0), before - 50);
    QCOMPARE(engineCall(m_service.transfers(m_intl)).first->first().type, QString("withdrawal"));

    const auto banks = *engineCall(m_service.bankAccounts(m_toman)).first;
    const auto limited = std::find_if(banks.accounts.begin(), banks.accounts.end(),
                                      [](const BankAccount& b) { return b.id == 2; });
    QVERIFY(limited != banks.accounts.end());
    // Bank account 2 has a daily allowance; one unit more than is available today returns an
    // error.
    QVERIFY(engineCall(m_service.fiatWithdraw(m_toman, 2, limited->availableToday + 1)).second);
    const auto receipt = engineCall(m_service.fiatWithdraw(m_toman, 1, 1000000));
    QVERIFY(receipt.first && !receipt.first->trackingCode.isEmpty());
    // The toman balance drops by exactly the amount withdrawn to bank account 1.
    QCOMPARE(engineCall(m_service.bankAccounts(m_toman)).first->tomanBalance, banks.tomanBalance - 1000000);
    // The international connection offers no toman bank accounts, so the read fails.
    QVERIFY(engineCall(m_service.bankAccounts(m_intl)).second);  // no toman withdrawals there
  }
};

TAVLEN_TEST(TestExchangeEngine);
#include "test_exchange_engine.moc"
