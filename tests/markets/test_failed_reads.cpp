// A read that failed is never drawn as data: each view, opened as a user opens it with its read
// failing, shows the failure with Retry and nothing of its empty state or of zeros; Retry then
// brings the data. The Markets table keeps its labels with its rows when a later load fails, and
// an alert being deleted is not asked to be deleted twice.

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <functional>

#include "await_task.h"
#include "screens/copy_trading_screen.h"
#include "screens/exchange_overview.h"
#include "screens/notifications_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/hub_screen.h"
#include "screens/signals_screen.h"
#include "screens/markets_screen.h"
#include "screens/spreads_screen.h"
#include "screens/wallets_screen.h"
#include "screens/subscription_screen.h"
#include "services/api_call.h"
#include "services/export_service.h"
#include "services/request_cache.h"
#include "services/goal_planner_service.h"
#include "signed_in_window.h"
#include "test_timing.h"
#include "test_main.h"
#include "ui/detach.h"
#include "ui/prefs.h"
#include "ui/shown_timer.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/history/goal_banner.h"
#include "widgets/history/goal_progress_card.h"
#include "widgets/history/trading_stats_card.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/markets/market_table.h"
#include "widgets/signals/signal_feed.h"
#include "widgets/charts/wallet_chart.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/dashboard/net_worth_strip.h"
#include "widgets/dashboard/networth_chart.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/dashboard/top_assets_card.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/common/toast.h"
#include "widgets/trading/market_picker_dialog.h"
#include "widgets/trading/order_book_card.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/paper_wallets_card.h"
#include "widgets/trading/trade_history_card.h"
#include "widgets/trading/trade_panel.h"
#include "widgets/wallets/wallet_send_dialogs.h"

namespace {

const QString kFrAssets = "/api/3004/assets";
const QString kFrGoal = "/api/3001/user/me/goal";

// Every text a person can read in the window: labels, painted labels and field hints.
QStringList visibleTexts(QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    if (auto* l = dynamic_cast<ElidedLabel*>(w)) out << l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
  }
  return out;
}

template <class T = QWidget>
T* shown(QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// One view whose read is made to fail.
struct FailingView {
  QString method = "GET";
  QString path;
  std::function<QString(SignedInWindow&)> pathOf;  // where the path depends on the back end's ids
  int faults = 1;  // how many requests the view sends before its failure shows
  std::function<void(SignedInWindow&)> before;
  std::function<void(SignedInWindow&)> open;
  QString errorName;
  QString retryName;
  QStringList notShown;  // texts of the empty state or zero figures, which must not show
  std::function<bool(SignedInWindow&)> dataShown;
};

void saveGoal() { QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000}))); }

ExchangeConnection paperConnection() {
  for (const ExchangeConnection& c : TestAwait::finish(ExchangeService().list()).value_or(QList<ExchangeConnection>()))
    if (c.isPaper()) return c;
  return {};
}

// The trade panel of the demo's Kavosh account, shown.
TradePanel* openTradePanel(SignedInWindow& w) {
  ExchangeConnection c;
  c.id = "cx-1";
  c.exchange = "kavosh";
  c.exchangeName = "Kavosh";
  auto* panel = new TradePanel(c, {}, {}, [] {}, &w.window.root);
  panel->setGeometry(0, 0, 1000, 2400);
  panel->show();
  return panel;
}

bool anyShown(SignedInWindow& w, const QStringList& names) {
  for (const QString& name : names)
    if (shown(&w.window.root, name)) return true;
  return false;
}

// One of the trade panel's reads, failing at every poll until the fault is cleared.
FailingView tradePanelRead(const QString& rest, const QString& prefix, const QString& empty,
                           std::function<bool(SignedInWindow&)> dataShown) {
  return {.path = "/api/3006/exchange/connections/cx-1" + rest,
          .faults = -1,
          .open = [](SignedInWindow& w) { openTradePanel(w); },
          .errorName = prefix + "Error",
          .retryName = prefix + "Retry",
          .notShown = {empty},
          .dataShown = std::move(dataShown)};
}

// One of the paper account's cards, reading the figures of the demo's paper account.
template <class Card>
FailingView paperCardRead(const QString& prefix, const QString& dataName, const QStringList& notShown) {
  return {.pathOf = [](SignedInWindow&) { return "/api/3006/exchange/connections/" + paperConnection().id + "/paper/stats"; },
          .open = [](SignedInWindow& w) {
            auto* card = new Card(paperConnection(), [] {}, &w.window.root);
            card->setGeometry(0, 0, 900, 600);
            card->show();
          },
          .errorName = prefix + "Error",
          .retryName = prefix + "Retry",
          .notShown = notShown,
          .dataShown = [dataName](SignedInWindow& w) { return shown(&w.window.root, dataName) != nullptr; }};
}

QMap<QString, FailingView> failingViews() {
  QMap<QString, FailingView> v;
  v["price alerts"] = {
      .path = "/api/3004/assets/alerts",
      .open = [](SignedInWindow& w) {
        auto* card = new PriceAlertsCard(&w.window.root);
        card->setGeometry(0, 0, 520, 400);
        card->show();
      },
      .errorName = "priceAlertsError",
      .retryName = "priceAlertsRetry",
      .notShown = {"No alerts yet."},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "alertDelete") != nullptr; }};
  // The panel reads the markets when shown, and again when the picker opens on a failed list.
  v["market picker"] = {
      .path = "/api/3006/exchange/connections/cx-1/markets",
      .faults = 2,
      .open = [](SignedInWindow& w) {
        TradePanel* panel = openTradePanel(w);
        QVERIFY(TestWait::until([&] { return panel->markets().isFailed(); }, 5000));
        QTest::mouseClick(shown<QAbstractButton>(panel, "tradeMarketSelector"), Qt::LeftButton);
        QTRY_VERIFY(w.window.overlays->topContent());
      },
      .errorName = "marketPickerError",
      .retryName = "marketPickerRetry",
      .notShown = {"No matching markets", "Search 0 markets…"},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "marketPickerScroll") != nullptr; }};
  v["spreads"] = {
      .path = "/api/3004/spreads",
      .open = [](SignedInWindow& w) { w.window.nav->push(new SpreadsScreen); },
      .errorName = "spreadsError",
      .retryName = "spreadsRetry",
      .notShown = {"pairs disagree", "widest gap", "All · 0", "0.00%",
                   "Every liquid venue agrees. That is the normal state."},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "spreadCard") != nullptr; }};
  v["goal planner"] = {
      .path = kFrGoal,
      .before = [](SignedInWindow&) { saveGoal(); },
      .open = [](SignedInWindow& w) { w.window.nav->push(new GoalPlannerScreen); },
      .errorName = "plannerGoalError",
      .retryName = "plannerGoalRetry",
      .notShown = {},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "plannerExisting") != nullptr; }};
  v["goal progress"] = {
      .path = "/api/3006/exchange/connections/pnl-calendar",
      .before = [](SignedInWindow&) { saveGoal(); },
      .open = [](SignedInWindow& w) { w.window.nav->push(new GoalPlannerScreen); },
      .errorName = "plannerProgressError",
      .retryName = "plannerProgressRetry",
      .notShown = {"$0.00"},
      .dataShown = [](SignedInWindow& w) { return shown<GoalProgressCard>(&w.window.root, {}) != nullptr; }};
  v["markets table"] = {
      .path = kFrAssets,
      .open = [](SignedInWindow& w) { w.window.nav->push(new MarketsScreen); },
      .errorName = "marketsError",
      .retryName = "marketsRetry",
      .notShown = {"No assets found", "0 assets"},
      .dataShown = [](SignedInWindow& w) {
        auto* screen = w.window.root.findChild<MarketsScreen*>();
        return screen && screen->table()->model()->rowCount() > 0 && shown(screen, "marketsTableCard");
      }};
  v["copy trading"] = {
      .path = "/api/3006/exchange/copy-trading",
      .open = [](SignedInWindow& w) { w.window.nav->push(new CopyTradingScreen); },
      .errorName = "copySubscriptionsError",
      .retryName = "copySubscriptionsRetry",
      .notShown = {"You are not copying anyone yet."},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "copySubscription") != nullptr; }};
  v["copy dialog"] = {
      .path = "/api/3006/exchange/copy-trading/connections",
      .open = [](SignedInWindow& w) {
        detachTask(w.window.nav, [](Navigator* nav) -> QCoro::Task<> {
          co_await showAppDialog<bool>(nav, new CopyTraderDialog("mira_scalps"));
        });
      },
      .errorName = "copyConnectionsError",
      .retryName = "copyConnectionsRetry",
      .notShown = {"No account can place these trades"},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "copyStart") != nullptr; }};
  v["paper wallets"] = paperCardRead<PaperWalletsCard>("paperWalletsRead", "paperWalletsSpot",
                                                       {"$0.00", "No USDT in either wallet.", "move USDT across"});
  v["paper account"] = paperCardRead<PaperAccountCard>("paperAccountRead", "paperAccountGrid", {"$0.00"});
  // The panel's polls keep failing until the fault is cleared.
  v["open orders"] = tradePanelRead("/orders", "openOrders", "No open orders",
                                    [](SignedInWindow& w) { return anyShown(w, {"openOrdersList", "openOrdersEmpty"}); });
  v["order book"] = tradePanelRead("/orderbook", "orderBook", "No order-book data", [](SignedInWindow& w) {
    auto* panel = w.window.root.findChild<TradePanel*>();
    return panel && panel->book() && !panel->orderBookCard()->showsEmpty();
  });
  v["trade history"] = tradePanelRead("/order-history", "tradeHistory", "No past orders", [](SignedInWindow& w) {
    return anyShown(w, {"tradeHistoryList", "tradeHistoryEmpty"});
  });
  v["referral"] = {
      .path = "/api/3001/user/referral",
      .open = [](SignedInWindow& w) { w.window.nav->push(new SubscriptionScreen); },
      .errorName = "referralError",
      .retryName = "referralRetry",
      .notShown = {"No one yet", "joined"},
      .dataShown = [](SignedInWindow& w) {
        auto* status = shown<QLabel>(&w.window.root, "referralStatus");
        return status && !status->text().isEmpty();
      }};
  v["top assets"] = {
      .path = kFrAssets,
      .open = [](SignedInWindow& w) {
        auto* card = new TopAssetsCard(&w.window.root);
        card->setGeometry(0, 0, 420, 500);
        card->show();
      },
      .errorName = "topAssetsError",
      .retryName = "topAssetsRetry",
      .notShown = {},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "topAssetRow") != nullptr; }};
  v["toman accounts"] = {
      .path = "/api/3006/exchange/connections/cx-1/bank-accounts",
      .open = [](SignedInWindow& w) {
        auto* card = new TomanWithdrawCard("cx-1", {}, [] {}, &w.window.root);
        card->setGeometry(0, 0, 620, 900);
        card->show();
      },
      .errorName = "tomanAccountsError",
      .retryName = "tomanAccountsRetry",
      .notShown = {"No verified bank account"},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "tomanForm") != nullptr; }};
  v["whitelist"] = {
      .path = "/api/3005/web3/wallets/whitelist",
      .open = [](SignedInWindow& w) {
        detachTask(w.window.nav, [](Navigator* nav) -> QCoro::Task<> {
          co_await showAppDialog<QVariant>(nav, new WhitelistDialog);
        });
      },
      .errorName = "whitelistReadError",
      .retryName = "whitelistReadRetry",
      .notShown = {"No addresses added yet.", "APPROVED ADDRESSES (0)"},
      .dataShown = [](SignedInWindow& w) { return shown(&w.window.root, "whitelistSwitch") != nullptr; }};
  return v;
}

MarketsScreen* openMarkets(SignedInWindow& w) {
  auto* screen = new MarketsScreen;
  w.window.nav->push(screen);
  [&] { QTRY_VERIFY(!screen->isLoading()); }();
  return screen;
}

QString pageLabel(MarketsScreen* s) { return s->findChild<QLabel*>("marketsPage")->text(); }


// A view that reads its figures again by itself (a poll, or a refresh when shown again), over
// figures it has read.
struct PollingView {
  QStringList held;  // the reads a hung back end never answers
  std::function<QWidget*(SignedInWindow&)> open;
  std::function<bool(QWidget*)> loaded;
  std::function<void(QWidget*)> poll;  // what a tick (or a visit) does
  std::function<bool(QWidget*)> saysStale;
  QString retry;  // the Retry that says the figures are from before
  std::function<QString(QWidget*)> figures = {};  // what the figures shown read as
  std::function<QStringList(SignedInWindow&)> heldOf = {};  // where the paths depend on the back end's ids
};

template <class View>
void tickAll(QWidget* view) {
  for (ShownTimer* timer : view->findChildren<ShownTimer*>()) Q_EMIT timer->timeout();
}

// A line with Retry shows, named prefix + "Stale".
std::function<bool(QWidget*)> staleLineShown(const QString& prefix) {
  return [prefix](QWidget* view) {
    auto* line = view->findChild<QWidget*>(prefix + "Stale");
    auto* retry = view->findChild<QWidget*>(prefix + "StaleRetry");
    return line && line->isVisible() && retry && retry->isVisible();
  };
}

template <class View>
View* showIn(View* view, int width = 1000, int height = 900) {
  view->setGeometry(0, 0, width, height);
  view->show();
  return view;
}

QMap<QString, PollingView> pollingViews() {
  QMap<QString, PollingView> v;
  const QString conn = "/api/3006/exchange/connections";
  v["exchange overview"] = {
      .held = {conn + "/cx-1/balances"},
      .open = [](SignedInWindow& w) -> QWidget* {
        ExchangeConnection c;
        c.id = "cx-1";
        c.exchange = "kavosh";
        c.exchangeName = "Kavosh";
        return showIn(new ExchangeOverview(c, AccountSection::Overview, &w.window.root), 1100, 1600);
      },
      .loaded = [](QWidget* view) { return static_cast<ExchangeOverview*>(view)->balances().hasValue(); },
      .poll = tickAll<ExchangeOverview>,
      .saysStale = staleLineShown("overview"),
      .retry = "overviewStaleRetry"};
  v["net-worth band"] = {
      .held = {"/api/3005/web3/wallets/summary", conn},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new NetWorthStrip(&w.window.root), 900, 200); },
      .loaded = [](QWidget* view) {
        auto* strip = static_cast<NetWorthStrip*>(view);
        return !strip->loading() && strip->worth() && strip->worth()->known;
      },
      .poll = [](QWidget* view) { static_cast<NetWorthStrip*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("netWorth"),
      .retry = "netWorthStaleRetry"};
  v["trade panel"] = {
      .held = {conn + "/cx-1/orderbook"},
      .open = [](SignedInWindow& w) -> QWidget* { return openTradePanel(w); },
      .loaded = [](QWidget* view) { return static_cast<TradePanel*>(view)->bookState().hasValue(); },
      .poll = tickAll<TradePanel>,
      .saysStale =
          [](QWidget* view) {
            return staleLineShown("orderBook")(view) &&
                   view->findChild<OrderBookCard*>()->liveText() == "Reconnecting\u2026";
          },
      .retry = "orderBookStaleRetry",
      .figures = [](QWidget* view) {
        return QString::number(static_cast<TradePanel*>(view)->book()->buyPrice);
      }};
  v["trade history"] = {
      .held = {conn + "/cx-1/order-history"},
      .open = [](SignedInWindow& w) -> QWidget* { return openTradePanel(w); },
      .loaded = [](QWidget* view) { return view->findChild<TradeHistoryCard*>()->historyState().hasValue(); },
      // The history is read again when the panel is shown again, after an order and on a change of
      // market or scope; never while one of its reads is out.
      .poll = [](QWidget* view) { static_cast<TradePanel*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("tradeHistory"),
      .retry = "tradeHistoryStaleRetry",
      .figures =
          [](QWidget* view) {
            return QString::number(view->findChild<TradeHistoryCard*>()->historyState().lastValue()->size());
          }};
  v["notifications"] = {
      .held = {"/api/3003/notifications"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new NotificationsScreen(&w.window.root)); },
      .loaded = [](QWidget* view) {
        auto* screen = static_cast<NotificationsScreen*>(view);
        return !screen->loading() && !screen->error();
      },
      .poll = [](QWidget* view) { static_cast<NotificationsScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("inbox"),
      .retry = "inboxStaleRetry"};
  v["net-worth chart"] = {
      .held = {"/api/3006/exchange/networth/history"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new NetWorthChart(&w.window.root), 900, 500); },
      .loaded = [](QWidget* view) { return static_cast<NetWorthChart*>(view)->data().has_value(); },
      .poll = [](QWidget* view) { static_cast<NetWorthChart*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("netWorthChart"),
      .retry = "netWorthChartStaleRetry"};
  v["wallet chart"] = {
      .held = {"/api/3005/web3/wallets/history"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new WalletChart({}, &w.window.root), 900, 500); },
      .loaded = [](QWidget* view) { return static_cast<WalletChart*>(view)->data().has_value(); },
      .poll = [](QWidget* view) { static_cast<WalletChart*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("walletChart"),
      .retry = "walletChartStaleRetry"};
  v["markets rows"] = {
      .held = {kFrAssets},
      .open = [](SignedInWindow& w) -> QWidget* { return openMarkets(w); },
      .loaded = [](QWidget* view) { return static_cast<MarketsScreen*>(view)->table()->model()->rowCount() > 0; },
      .poll = [](QWidget* view) { static_cast<MarketsScreen*>(view)->refreshQuietly(); },
      .saysStale =
          [](QWidget* view) {
            // Nothing refreshes the rows while the line shows: the header does not say it does.
            return staleLineShown("markets")(view) &&
                   !static_cast<MarketsScreen*>(view)->subtitle().contains("refreshes");
          },
      .retry = "marketsStaleRetry",
      .figures = [](QWidget* view) {
        const MarketTableModel* model = static_cast<MarketsScreen*>(view)->table()->model();
        return QString::number(model->rowCount()) + model->asset(0).symbol;
      }};
  v["markets cards"] = {
      .held = {kFrAssets + "/fear-greed", kFrAssets + "/overview"},
      .open = [](SignedInWindow& w) -> QWidget* { return openMarkets(w); },
      .loaded = [](QWidget* view) {
        auto* s = static_cast<MarketsScreen*>(view);
        return s->fearGreed().has_value() && s->overview().has_value() && !s->sentimentReading();
      },
      .poll = [](QWidget* view) { static_cast<MarketsScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("marketCards"),
      .retry = "marketCardsStaleRetry",
      .figures = [](QWidget* view) {
        return QString::number(static_cast<MarketsScreen*>(view)->fearGreed()->value);
      }};
  v["profit-and-loss calendar"] = {
      .held = {conn + "/cx-1/pnl-calendar"},
      .open = [](SignedInWindow& w) -> QWidget* {
        return showIn(new PnlCalendar("cx-1", std::nullopt, &w.window.root), 900, 700);
      },
      .loaded = [](QWidget* view) { return static_cast<PnlCalendar*>(view)->days().has_value(); },
      .poll = tickAll<PnlCalendar>,
      .saysStale = staleLineShown("calendar"),
      .retry = "calendarStaleRetry",
      .figures = [](QWidget* view) { return QString::number(static_cast<PnlCalendar*>(view)->days()->size()); }};
  v["signal feed"] = {
      .held = {"/api/3011/signals"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new SignalsScreen(&w.window.root)); },
      .loaded = [](QWidget* view) {
        auto* s = static_cast<SignalsScreen*>(view);
        return !s->isLoading() && !s->loadedSignals().isEmpty();
      },
      .poll = [](QWidget* view) { static_cast<SignalsScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("feed"),
      .retry = "feedStaleRetry",
      .figures = [](QWidget* view) {
        const QList<TradeSignal>& shown = static_cast<SignalsScreen*>(view)->loadedSignals();
        return QString::number(shown.size()) + shown.first().id;
      }};
  // The reads beside the feed: what they feed stays under a line of its own, and the feed with it.
  auto feedStays = [](SignalsScreen* s) {
    return !s->isLoading() && !s->loadedSignals().isEmpty() && !staleLineShown("feed")(s);
  };
  v["signal record"] = {
      .held = {"/api/3011/signals/stats"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new SignalsScreen(&w.window.root)); },
      .loaded =
          [feedStays](QWidget* view) {
            auto* s = static_cast<SignalsScreen*>(view);
            return feedStays(s) && !s->recordReading() && s->feedView()->headerCard(SignalFeedModel::Kind::scoreboard);
          },
      .poll = [](QWidget* view) { static_cast<SignalsScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("record"),
      .retry = "recordStaleRetry",
      .figures =
          [](QWidget* view) {
            const auto& record = static_cast<SignalsScreen*>(view)->feedView()->feed()->stats();
            return QString::number(record->overall->totalSignals) + "/" + QString::number(record->strategies.size());
          }};
  v["signal prices"] = {
      .held = {"/api/3004/assets/prices"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new SignalsScreen(&w.window.root)); },
      .loaded =
          [feedStays](QWidget* view) {
            auto* s = static_cast<SignalsScreen*>(view);
            return feedStays(s) && !s->pricesReading() && !s->prices().isEmpty();
          },
      // The price poll's tick.
      .poll = [](QWidget* view) { Q_EMIT static_cast<SignalsScreen*>(view)->priceTimer()->timeout(); },
      .saysStale = staleLineShown("prices"),
      .retry = "pricesStaleRetry",
      .figures =
          [](QWidget* view) {
            const QMap<QString, double>& prices = static_cast<SignalsScreen*>(view)->prices();
            return prices.firstKey() + QString::number(prices.first()) + "/" + QString::number(prices.size());
          }};
  v["markets signal badges"] = {
      .held = {"/api/3011/signals"},
      .open = [](SignedInWindow& w) -> QWidget* { return openMarkets(w); },
      .loaded =
          [](QWidget* view) {
            auto* s = static_cast<MarketsScreen*>(view);
            // The rows stay, and are not said to be from before.
            return !s->openSignals().isEmpty() && !s->signalBadgesReading() && s->table()->model()->rowCount() > 0 &&
                   !staleLineShown("markets")(s);
          },
      .poll = [](QWidget* view) { static_cast<MarketsScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("signalBadges"),
      .retry = "signalBadgesStaleRetry",
      .figures = [](QWidget* view) { return static_cast<MarketsScreen*>(view)->openSignals().keys().join(','); }};
  v["markets watchlist"] = {.held = {"/api/3004/assets/watchlist"},
                            .open = [](SignedInWindow& w) -> QWidget* { return openMarkets(w); },
                            .loaded =
                                [](QWidget* view) {
                                  auto* s = static_cast<MarketsScreen*>(view);
                                  // The rows stay, and are not said to be from before.
                                  return s->watchIds() && !s->watchIds()->isEmpty() && !s->watchlistReading() &&
                                         s->table()->model()->rowCount() > 0 && !staleLineShown("markets")(s);
                                },
                            .poll = [](QWidget* view) { static_cast<MarketsScreen*>(view)->refreshQuietly(); },
                            .saysStale = staleLineShown("watchlist"),
                            .retry = "watchlistStaleRetry",
                            .figures =
                                [](QWidget* view) {
                                  QStringList ids = static_cast<MarketsScreen*>(view)->watchIds()->values();
                                  ids.sort();
                                  return ids.join(',');
                                }};
  v["hub"] = {
      .held = {"/api/3010/hub/ideas"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new HubScreen(&w.window.root)); },
      .loaded = [](QWidget* view) {
        const auto ideas = static_cast<HubScreen*>(view)->ideas();
        return ideas && !ideas->isEmpty();
      },
      .poll = [](QWidget* view) { static_cast<HubScreen*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("hub"),
      .retry = "hubStaleRetry",
      .figures = [](QWidget* view) {
        const auto ideas = static_cast<HubScreen*>(view)->ideas();
        return QString::number(ideas->size()) + ideas->first().id;
      }};
  v["dashboard top assets"] = {
      .held = {kFrAssets},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new TopAssetsCard(&w.window.root), 600, 500); },
      .loaded = [](QWidget* view) { return !static_cast<TopAssetsCard*>(view)->assets().isEmpty(); },
      .poll = [](QWidget* view) { static_cast<TopAssetsCard*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("topAssets"),
      .retry = "topAssetsStaleRetry",
      .figures = [](QWidget* view) {
        const QList<MarketAsset> shown = static_cast<TopAssetsCard*>(view)->assets();
        return QString::number(shown.size()) + shown.first().symbol;
      }};
  v["dashboard DeFi"] = {
      .held = {"/api/3005/web3/defi"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new DefiCard(&w.window.root), 700, 600); },
      .loaded = [](QWidget* view) {
        auto* card = static_cast<DefiCard*>(view);
        return card->isShown() && !card->summary().isReading();
      },
      .poll = tickAll<DefiCard>,
      .saysStale = staleLineShown("defi"),
      .retry = "defiStaleRetry",
      .figures = [](QWidget* view) {
        return QString::number(static_cast<DefiCard*>(view)->summary().lastValue()->protocols.size());
      }};
  v["dashboard price alerts"] = {
      .held = {kFrAssets + "/alerts"},
      .open = [](SignedInWindow& w) -> QWidget* { return showIn(new PriceAlertsCard(&w.window.root), 600, 500); },
      .loaded = [](QWidget* view) {
        const auto& alerts = static_cast<PriceAlertsCard*>(view)->alerts();
        return alerts.hasValue() && !alerts.isReading();
      },
      .poll = [](QWidget* view) { static_cast<PriceAlertsCard*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("priceAlerts"),
      .retry = "priceAlertsStaleRetry",
      .figures = [](QWidget* view) {
        return QString::number(static_cast<PriceAlertsCard*>(view)->alerts().lastValue()->size());
      }};
  v["wallets"] = {.held = {"/api/3005/web3/wallets"},
                  .open = [](SignedInWindow& w) -> QWidget* { return showIn(new WalletsScreen(&w.window.root)); },
                  .loaded =
                      [](QWidget* view) {
                        const auto* wallets = static_cast<WalletsScreen*>(view)->wallets();
                        return wallets && !wallets->isEmpty();
                      },
                  .poll = [](QWidget* view) { static_cast<WalletsScreen*>(view)->refreshQuietly(); },
                  .saysStale = staleLineShown("wallets"),
                  .retry = "walletsStaleRetry",
                  .figures =
                      [](QWidget* view) {
                        const auto* wallets = static_cast<WalletsScreen*>(view)->wallets();
                        return QString::number(wallets->size()) + wallets->first().id;
                      }};
  v["toman accounts"] = {
      .held = {conn + "/cx-1/bank-accounts"},
      .open = [](SignedInWindow& w) -> QWidget* {
        return showIn(new TomanWithdrawCard(
                          "cx-1", {}, [] {}, &w.window.root),
                      620, 900);
      },
      .loaded = [](QWidget* view) { return static_cast<TomanWithdrawCard*>(view)->accounts() != nullptr; },
      .poll = [](QWidget* view) { static_cast<TomanWithdrawCard*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("tomanAccounts"),
      .retry = "tomanAccountsStaleRetry",
      .figures =
          [](QWidget* view) { return QString::number(static_cast<TomanWithdrawCard*>(view)->accounts()->size()); }};
  v["trading stats"] = {
      .held = {conn + "/cx-1/position-history"},
      .open = [](SignedInWindow& w) -> QWidget* {
        return showIn(new TradingStatsCard("cx-1", {}, 750, 250, &w.window.root), 900, 900);
      },
      .loaded = [](QWidget* view) { return !static_cast<TradingStatsCard*>(view)->closed().isEmpty(); },
      .poll = [](QWidget* view) { static_cast<TradingStatsCard*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("stats"),
      .retry = "statsStaleRetry",
      .figures = [](QWidget* view) { return QString::number(static_cast<TradingStatsCard*>(view)->closed().size()); }};
  // The paper account's cards read the figures of the demo's paper account.
  const auto paperStats = [](SignedInWindow&) {
    return QStringList{"/api/3006/exchange/connections/" + paperConnection().id + "/paper/stats"};
  };
  v["paper wallets"] = {.open = [](SignedInWindow& w) -> QWidget* {
                          return showIn(new PaperWalletsCard(
                                            paperConnection(), [] {}, &w.window.root),
                                        900, 600);
                        },
                        .loaded =
                            [](QWidget* view) {
                              auto* spot = view->findChild<QWidget*>("paperWalletsSpot");
                              return spot && spot->isVisible();
                            },
                        .poll = [](QWidget* view) { static_cast<PaperWalletsCard*>(view)->refreshQuietly(); },
                        .saysStale = staleLineShown("paperWallets"),
                        .retry = "paperWalletsStaleRetry",
                        .heldOf = paperStats};
  v["paper account"] = {
      .open = [](SignedInWindow& w) -> QWidget* {
        return showIn(new PaperAccountCard(
                          paperConnection(), [] {}, &w.window.root),
                      900, 600);
      },
      .loaded = [](QWidget* view) { return static_cast<PaperAccountCard*>(view)->stats().has_value(); },
      .poll = [](QWidget* view) { static_cast<PaperAccountCard*>(view)->refreshQuietly(); },
      .saysStale = staleLineShown("paperAccount"),
      .retry = "paperAccountStaleRetry",
      .heldOf = paperStats};
  return v;
}

int sentTo(SignedInWindow& w, const QString& path) {
  int n = 0;
  for (const DevRequest& r : w.dev->requests())
    if (r.method == "GET" && r.path == path) ++n;
  return n;
}
}  // namespace

class TestFailedReads : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void failureShowsWithRetry_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("price alerts: 500") << "price alerts" << 500 << QByteArray("{}") << PriceAlertsCard::kLoadFailed;
    QTest::newRow("price alerts: malformed") << "price alerts" << 200 << QByteArray("{oops") << PriceAlertsCard::kLoadFailed;
    QTest::newRow("market picker: 500") << "market picker" << 500 << QByteArray("{}") << "Could not fetch markets.";
    QTest::newRow("market picker: malformed") << "market picker" << 200 << QByteArray("{oops") << "Connection error.";
    QTest::newRow("spreads: 500") << "spreads" << 500 << QByteArray("{}") << SpreadsScreen::kUnreachable;
    QTest::newRow("spreads: malformed") << "spreads" << 200 << QByteArray("{oops") << SpreadsScreen::kUnreachable;
    QTest::newRow("goal planner: 500") << "goal planner" << 500 << QByteArray("{}") << GoalPlannerService::kReadFailed;
    QTest::newRow("goal planner: malformed") << "goal planner" << 200 << QByteArray("{oops")
                                             << GoalPlannerService::kReadFailed;
    QTest::newRow("goal progress: 500") << "goal progress" << 500 << QByteArray("{}")
                                        << GoalPlannerScreen::kProgressFailed;
    QTest::newRow("copy trading: 500") << "copy trading" << 500 << QByteArray("{}")
                                       << CopyTradingScreen::kSubscriptionsFailed;
    // A 200 without the list: read as empty it said nobody was copied while a copy ran.
    QTest::newRow("copy trading: no list") << "copy trading" << 200 << QByteArray(R"({"data":{}})")
                                           << CopyTradingScreen::kSubscriptionsFailed;
    QTest::newRow("copy trading: list of another kind") << "copy trading" << 200
                                                        << QByteArray(R"({"data":{"subscriptions":"x"}})")
                                                        << CopyTradingScreen::kSubscriptionsFailed;
    QTest::newRow("copy dialog: no list") << "copy dialog" << 200 << QByteArray(R"({"data":{}})")
                                          << CopyTraderDialog::kConnectionsFailed;
    QTest::newRow("copy dialog: malformed") << "copy dialog" << 200 << QByteArray("{oops")
                                            << CopyTraderDialog::kConnectionsFailed;
    QTest::newRow("markets table: 500") << "markets table" << 500 << QByteArray("{}")
                                        << "Could not load market data. Check that the asset service is running.";
    QTest::newRow("markets table: malformed") << "markets table" << 200 << QByteArray("{oops")
                                              << "Connection error. Check your server.";
    QTest::newRow("paper wallets: 500") << "paper wallets" << 500 << QByteArray("{}")
                                        << "Could not load your paper wallets.";
    QTest::newRow("paper wallets: malformed") << "paper wallets" << 200 << QByteArray("{oops")
                                              << "Could not load your paper wallets.";
    QTest::newRow("paper account: 500") << "paper account" << 500 << QByteArray("{}") << PaperAccountCard::kLoadFailed;
    QTest::newRow("paper account: malformed") << "paper account" << 200 << QByteArray("{oops")
                                              << PaperAccountCard::kLoadFailed;
    QTest::newRow("open orders: 500") << "open orders" << 500 << QByteArray("{}") << "Could not load your open orders.";
    QTest::newRow("open orders: malformed") << "open orders" << 200 << QByteArray("{oops") << "Could not load your open orders.";
    QTest::newRow("order book: 500") << "order book" << 500 << QByteArray("{}") << "Could not load the order book.";
    QTest::newRow("trade history: 500") << "trade history" << 500 << QByteArray("{}") << "Could not load your trade history.";
    QTest::newRow("trade history: malformed") << "trade history" << 200 << QByteArray("{oops")
                                              << "Could not load your trade history.";
    QTest::newRow("referral: 500") << "referral" << 500 << QByteArray("{}") << "Could not load your referral code.";
    QTest::newRow("referral: malformed") << "referral" << 200 << QByteArray("{oops")
                                         << "Could not load your referral code.";
    QTest::newRow("top assets: 500") << "top assets" << 500 << QByteArray("{}") << "Couldn't load prices";
    QTest::newRow("toman accounts: 500") << "toman accounts" << 500 << QByteArray("{}")
                                         << "Could not load your bank accounts.";
    QTest::newRow("toman accounts: no list") << "toman accounts" << 200 << QByteArray(R"({"data":{}})")
                                             << QString(ApiCall::kUnexpected);
    QTest::newRow("whitelist: 500") << "whitelist" << 500 << QByteArray("{}") << "Could not load the whitelist.";
    QTest::newRow("whitelist: malformed") << "whitelist" << 200 << QByteArray("{oops")
                                          << "Connection error. Check your server.";
  }
  void failureShowsWithRetry() {
    QFETCH(QString, view);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const FailingView v = failingViews().value(view);
    SignedInWindow w;
    if (v.before) v.before(w);
    if (QTest::currentTestFailed()) return;
    w.dev->scriptFault(v.method, v.pathOf ? v.pathOf(w) : v.path, DevFault{.status = status, .body = body, .times = v.faults});
    v.open(w);
    if (QTest::currentTestFailed()) return;

    QTRY_VERIFY(shown(&w.window.root, v.errorName));
    QCOMPARE(shown<QLabel>(&w.window.root, v.errorName)->text(), text);
    auto* retry = shown<QAbstractButton>(&w.window.root, v.retryName);
    QVERIFY(retry);
    QVERIFY(TestWait::noRequestOut());  // anything else the view reads has answered
    QTest::qWait(0);
    const QStringList texts = visibleTexts(&w.window.root);
    for (const QString& empty : v.notShown)
      for (const QString& t : texts) QVERIFY2(!t.contains(empty), qPrintable(t));
    QVERIFY(!v.dataShown(w));

    w.dev->clearFaults();
    // Only Retry reads from here: a poll's tick would read the same figures a second time.
    for (ShownTimer* poll : w.window.root.findChildren<ShownTimer*>()) poll->stop();
    w.dev->clearRequests();
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(v.dataShown(w));
    QVERIFY(!shown(&w.window.root, v.errorName));
    // One press, one read of what failed.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(w.dev.sent(v.pathOf ? v.pathOf(w) : v.path, v.method), 1);
  }

  // A read the back end holds back ends at the read time limit as a failed one does: the view shows
  // its failure with Retry (never a spinner for ever), and Retry then brings the data. Every view of
  // the table: the spreads and the markets table read through Http itself, the others through
  // ApiCall's readers, sendAsIs and the trade panel's polls.
  void heldPastTheLimitFailsWithRetry_data() {
    QTest::addColumn<QString>("view");
    for (const QString& view : failingViews().keys()) QTest::newRow(qPrintable(view)) << view;
  }
  void heldPastTheLimitFailsWithRetry() {
    QFETCH(QString, view);
    const FailingView v = failingViews().value(view);
    SignedInWindow w;
    if (v.before) v.before(w);
    if (QTest::currentTestFailed()) return;
    // Short, so that the row does not sit out the program's limit; long enough for the reads the
    // view makes before the held one (the markets before the book) to answer on a busy machine.
    ApiCall::setReadTimeLimitForTests(TestTiming::held(1000));
    // These services give their reads a shorter limit of their own (12 s), shortened the same way.
    if (QStringList{"copy dialog", "copy trading", "goal planner", "referral"}.contains(view))
      Http::setTimeLimitCapForTests(TestTiming::held(1000));
    const auto restore = qScopeGuard([] {
      ApiCall::setReadTimeLimitForTests(0);
      Http::setTimeLimitCapForTests(0);
    });
    w.dev->scriptFault(v.method, v.pathOf ? v.pathOf(w) : v.path, DevFault{.times = v.faults, .gated = true});
    v.open(w);
    if (QTest::currentTestFailed()) return;
    // A poll that comes due while the read is out does not replace it (its answer would come, and
    // the stalled read's failure would never show).
    for (ShownTimer* poll : w.window.root.findChildren<ShownTimer*>()) Q_EMIT poll->timeout();

    QTRY_VERIFY(shown(&w.window.root, v.errorName));
    QVERIFY(!shown<QLabel>(&w.window.root, v.errorName)->text().isEmpty());
    auto* retry = shown<QAbstractButton>(&w.window.root, v.retryName);
    QVERIFY(retry);
    QVERIFY(!v.dataShown(w));

    w.dev->clearFaults();
    w.dev->releaseHeld();
    // Only the held read was meant to run out of time: the retry's reads keep the program's limits,
    // which a busy machine needs.
    ApiCall::setReadTimeLimitForTests(0);
    Http::setTimeLimitCapForTests(0);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(v.dataShown(w));
    QVERIFY(!shown(&w.window.root, v.errorName));
  }

  // A kept view whose refresh fails says so within one period and one read's limit, with Retry,
  // and keeps the figures it read: a back end that accepts and never answers is said as a failing
  // one is. A poll (or a visit) while a read of the same figures is out sends nothing, so the read
  // runs to its limit and its failure shows, instead of each tick outdating the read before it for
  // as long as the hang lasts; the ticks come faster than the limit here. Retry pressed by key
  // reads again, and the line goes once that read answers.
  void aKeptViewSaysItsRefreshFailed_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("fault");
    for (const QString& view : pollingViews().keys())
      for (const char* fault : {"hung", "refused", "unreadable"})
        QTest::newRow(qPrintable(view + ", " + fault)) << view << QString(fault);
  }
  void aKeptViewSaysItsRefreshFailed() {
    QFETCH(QString, view);
    QFETCH(QString, fault);
    const PollingView v = pollingViews().value(view);
    SignedInWindow w;
    const QStringList held = v.heldOf ? v.heldOf(w) : v.held;
    QWidget* shown = v.open(w);
    QTRY_VERIFY_WITH_TIMEOUT(v.loaded(shown), TestTiming::held(5000));
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(!v.saysStale(shown));
    const QString figures = v.figures ? v.figures(shown) : QString();
    // Figures from the last minute are not read again: the cache is for a time shorter than every
    // period, and the ticks here come faster.
    RequestCache::clear();
    const int limit = TestTiming::held(700);
    ApiCall::setReadTimeLimitForTests(limit);
    // Services whose reads have a limit of their own (the idea board) are shortened the same way.
    Http::setTimeLimitCapForTests(limit);
    const auto restore = qScopeGuard([&w] {
      ApiCall::setReadTimeLimitForTests(0);
      Http::setTimeLimitCapForTests(0);
      w.dev->clearFaults();
      w.dev->releaseHeld();
    });
    // Hung: never answered within the row, so only the read's own limit ends it.
    DevFault how{.times = -1, .gated = true};
    if (fault == "refused") how = DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1};
    if (fault == "unreadable") how = DevFault{.status = 200, .body = "not json", .times = -1};
    for (const QString& path : held) w.dev->scriptFault("GET", path, how);
    const int before = sentTo(w, held.first());
    QTimer period;
    period.setInterval(limit / 4);
    // The ticks end with the line: a read sent after it would hang to its limit once more before
    // the row could go on.
    connect(&period, &QTimer::timeout, shown, [&] {
      if (!v.saysStale(shown)) v.poll(shown);
    });
    v.poll(shown);
    period.start();
    QTRY_VERIFY_WITH_TIMEOUT(v.saysStale(shown), limit * 6);
    period.stop();
    // One read was out at a time: the ticks while it hung sent nothing.
    if (fault == "hung")
      QVERIFY2(sentTo(w, held.first()) - before == 1, qPrintable(QString::number(sentTo(w, held.first()) - before)));
    // Every read the faults held or refused has ended first: a held answer let go below reaches no
    // one, so the line still stands when Retry is looked for.
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(v.saysStale(shown));
    // The figures read before stay.
    QVERIFY(v.loaded(shown));
    if (v.figures) QCOMPARE(v.figures(shown), figures);

    w.dev->clearFaults();
    w.dev->releaseHeld();
    ApiCall::setReadTimeLimitForTests(0);
    Http::setTimeLimitCapForTests(0);
    QVERIFY(TestWait::noRequestOut());
    RequestCache::clear();
    auto* retry = shown->findChild<QAbstractButton*>(v.retry);
    QVERIFY(retry && retry->isVisible());
    const int asked = sentTo(w, held.first());
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(sentTo(w, held.first()) > asked);
    QTRY_VERIFY_WITH_TIMEOUT(!v.saysStale(shown), TestTiming::held(5000));
    QVERIFY(!shown->findChild<QWidget*>(v.retry)->isVisible());
    // The keyboard went on inside the view (to what the line stood over, else the view itself),
    // not to whatever follows it in the window.
    QWidget* focus = QApplication::focusWidget();
    const QString where =
        focus ? focus->metaObject()->className() + QStringLiteral(" ") + focus->objectName() : QStringLiteral("nothing");
    QVERIFY2(focus && (focus == shown || shown->isAncestorOf(focus)) && focus->isVisible(), qPrintable(where));
  }

  // The banner invites only a user known to have no goal; a read that failed leaves it hidden.
  void bannerHiddenWhileTheGoalIsUnknown() {
    SignedInWindow w;
    Prefs::setBool(GoalBanner::kDismissedKey, false);
    // The banner decides as it is placed, and again here.
    w.dev->scriptFault("GET", kFrGoal, DevFault{.status = 500, .body = "{}", .times = 2});
    auto* banner = new GoalBanner(&w.window.root);
    TestAwait::finish(banner->_decide());
    QVERIFY(!banner->isShown());
    w.dev->clearFaults();
    TestAwait::finish(banner->_decide());
    QVERIFY(banner->isShown());
  }

  // A page, sort or search load that fails leaves the rows shown under their own labels, says so
  // with Retry, and an export names what is shown; Retry then asks again for what failed.
  void marketsKeepLabelsWithRows_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("page") << "page";
    QTest::newRow("sort") << "sort";
    QTest::newRow("search") << "search";
  }
  void marketsKeepLabelsWithRows() {
    QFETCH(QString, change);
    QTemporaryDir downloads;
    ExportService::setTargetDirForTests(downloads.path() + "/Downloads");
    SignedInWindow w;
    MarketsScreen* s = openMarkets(w);
    QTRY_COMPARE(s->table()->model()->rowCount(), 20);
    const QString firstPage = pageLabel(s);
    QVERIFY(firstPage.startsWith("Page 1 of "));

    w.dev->scriptFault("GET", kFrAssets, DevFault{.status = 500, .body = "{}"});
    if (change == "page")
      QTest::mouseClick(s->findChild<QAbstractButton*>("marketsNext"), Qt::LeftButton);
    else if (change == "sort")
      s->_sortBy("price");
    else
      s->findChild<QLineEdit*>()->setText("btc");
    QTRY_VERIFY(s->staleError().has_value());
    QTRY_VERIFY(!s->isLoading());

    // The old rows, with the old labels, and the line that says the load failed.
    QCOMPARE(s->table()->model()->asset(0).rank, 1);
    QCOMPARE(s->page(), 1);
    QCOMPARE(pageLabel(s), firstPage);
    QCOMPARE(s->table()->sortKey(), QString("rank"));
    QVERIFY(s->table()->ascending());
    QCOMPARE(s->shownSearch(), QString());
    QVERIFY(shown(s, "marketsStale"));
    QVERIFY(shown(s, "marketsTableCard"));
    auto* retry = shown<QAbstractButton>(s, "marketsStaleRetry");
    QVERIFY(retry);

    // The export follows what is shown.
    AppToast::setNavigator(w.window.nav);
    TestAwait::finish(s->_export());
    QCOMPARE(w.dev->lastRequest("/api/3001/user/export/xlsx").jsonObject().value("sheetName").toString(),
             QString("Markets (page 1)"));
    QCOMPARE(w.dev->lastRequest("/api/3001/user/export/xlsx").jsonObject().value("rows").toArray().first().toObject().value("rank").toInt(), 1);
    ExportService::setTargetDirForTests({});

    // Retry asks for what failed, and its rows come with their labels.
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!s->staleError());
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(!shown(s, "marketsStale"));
    if (change == "page") {
      QCOMPARE(s->page(), 2);
      QVERIFY(pageLabel(s).startsWith("Page 2 of "));
      QCOMPARE(s->table()->model()->asset(0).rank, 21);
    } else if (change == "sort") {
      QCOMPARE(s->table()->sortKey(), QString("price"));
      QVERIFY(!s->table()->ascending());
    } else {
      QCOMPARE(s->shownSearch(), QString("btc"));
      QCOMPARE(s->table()->model()->asset(0).symbol, QString("BTC"));
    }
  }

  // A second press on an alert whose deletion is out sends nothing.
  void alertDeleteOnceInFlight() {
    SignedInWindow w;
    auto* card = new PriceAlertsCard(&w.window.root);
    card->setGeometry(0, 0, 520, 400);
    card->show();
    QTRY_VERIFY(card->alerts().isLoaded());
    const QString id = card->alerts().value()->first().id;
    const QString path = "/api/3004/assets/alerts/" + id;
    // The deletion is held until the further presses have been made.
    w.dev->scriptFault("DELETE", path, DevFault{.gated = true});
    auto* close = card->findChild<QWidget*>("alertRow" + id)->findChild<QAbstractButton*>("alertDelete");
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(w.dev->heldAt("DELETE", path), 1);
    QTest::mouseClick(close, Qt::LeftButton);
    card->_delete(card->alerts().value()->first());
    QVERIFY(card->isDeleting(id));
    QCOMPARE(w.dev->release("DELETE", path), 1);
    QTRY_VERIFY(!card->isDeleting(id));
    QCOMPARE(w.dev.sent(path, "DELETE"), 1);
    for (const PriceAlert& a : *card->alerts().value()) QVERIFY(a.id != id);
  }
};

TAVLEN_TEST(TestFailedReads);
#include "test_failed_reads.moc"
