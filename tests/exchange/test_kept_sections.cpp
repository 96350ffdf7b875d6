#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "routes_exchange.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/quiet_refresh.h"
#include "screens/exchange_overview.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/history/trading_stats_card.h"
#include "widgets/kit/button.h"
#include "widgets/common/stat_card.h"
#include "widgets/trading/trade_panel.h"
#include "widgets/trading/trade_history_card.h"

namespace {

// The demo account with toman withdrawals, its open positions and its sections, against the
// development back end.
struct KeptBench : SignedInWindow {
  ExchangeConnection account;

  KeptBench() {
    const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
    for (const ExchangeConnection& c : list)
      if (c.capabilities.fiatWithdrawals) account = c;
  }
  int sent(const QString& method, const QString& pathEnd) {
    int n = 0;
    for (const DevRequest& r : dev.server().requests()) n += r.method == method && r.path.endsWith(pathEnd);
    return n;
  }
};

// Closes the account's first open position at market, as another device would.
void keptCloseAPosition(const ExchangeConnection& c) {
  const ReadPair<ExchangePositions> open = QCoro::waitFor(ExchangeService().positions(c.id));
  QVERIFY(open.first && !open.first->positions.isEmpty());
  const ExchangePosition p = open.first->positions.first();
  QCOMPARE(QCoro::waitFor(ExchangeService().placeFuturesOrder(c.id, QString::number(p.size.value_or(0)), OverviewFigures::closeSide(p),
                                                              p.symbol, "CLOSE")),
           std::nullopt);
}

// A figure of the overview's summary as it shows; empty until the account has loaded.
QString keptSummaryFigure(ExchangeOverview* o, const QString& name) {
  auto* summary = o->findChild<OverviewSummary*>();
  if (!summary || o->isLoading() || !o->positions().hasValue() || !o->orders().hasValue()) return {};
  for (StatCard* c : summary->shownCards())
    if (c->objectName() == name) return c->valueText();
  return {};
}

}  // namespace

Q_DECLARE_METATYPE(std::function<QString(ExchangeOverview*)>)
Q_DECLARE_METATYPE(std::function<void(KeptBench*)>)

// The overview keeps each section's views while another section shows. Shown again, every view
// with figures of its own reads them again, so what changed meanwhile in the back end shows
// without a spinner; the overview itself does the same when its host shows it again.
class TestKeptSections : public QObject {
  Q_OBJECT

  using Figure = std::function<QString(ExchangeOverview*)>;
  using Change = std::function<void(KeptBench*)>;

 private Q_SLOTS:
  void sectionShownAgainShowsNewFigures_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<Figure>("figure");
    QTest::addColumn<Change>("change");
    QTest::newRow("toman card's balance")
        << 1
        << Figure([](ExchangeOverview* o) {
             auto* card = o->findChild<TomanWithdrawCard*>();
             return card && card->accounts() ? card->findChild<Button*>("tomanMax")->label() : QString();
           })
        << Change([](KeptBench* b) {
             const ReadPair<FiatWithdrawReceipt> sent = QCoro::waitFor(ExchangeService().fiatWithdraw(b->account.id, 1, 1000000));
             QVERIFY(sent.first);
           });
    QTest::newRow("trading stats")
        << 0
        << Figure([](ExchangeOverview* o) {
             auto* card = o->findChild<TradingStatsCard*>();
             return card && card->tileGrid() ? QString::number(card->closed().size()) : QString();
           })
        << Change([](KeptBench* b) { keptCloseAPosition(b->account); });
    // The overview's own positions and orders, opened or closed elsewhere meanwhile.
    QTest::newRow("overview's positions")
        << 0 << Figure([](ExchangeOverview* o) { return keptSummaryFigure(o, "summaryPositions"); })
        << Change([](KeptBench* b) { keptCloseAPosition(b->account); });
    QTest::newRow("overview's orders")
        << 0 << Figure([](ExchangeOverview* o) { return keptSummaryFigure(o, "summaryOrders"); })
        << Change([](KeptBench* b) {
             QCOMPARE(QCoro::waitFor(ExchangeService().placeOrder(b->account.id, QString("1000"), "0.001", "BUY",
                                                                  "BTCUSDT", "LIMIT")),
                      std::nullopt);
           });
    QTest::newRow("trade panel's history")
        << 2
        << Figure([](ExchangeOverview* o) {
             auto* panel = o->findChild<TradePanel*>();
             const auto history = panel ? panel->historyCard()->history() : std::nullopt;
             return history ? QString::number(history->size()) : QString();
           })
        << Change([](KeptBench* b) {
             QCOMPARE(QCoro::waitFor(ExchangeService().placeOrder(b->account.id, std::nullopt, "0.001", "BUY", "BTCUSDT",
                                                                  "MARKET")),
                      std::nullopt);
           });
    // The market selected takes its figures from the list read again: its price is the risk
    // calculator's entry.
    QTest::newRow("trade panel's markets")
        << 2
        << Figure([](ExchangeOverview* o) {
             auto* panel = o->findChild<TradePanel*>();
             return panel && panel->market() ? panel->market()->symbol + " " + QString::number(panel->market()->price.value_or(-1))
                                             : QString();
           })
        << Change([](KeptBench*) {
             // The back end's prices move on: its clock some steps later.
             const qint64 later = DevExchange::now() + 7 * 4000;
             DevExchange::setClockForTests([later] { return later; });
           });
  }
  void sectionShownAgainShowsNewFigures() {
    QFETCH(int, section);
    QFETCH(Figure, figure);
    QFETCH(Change, change);
    KeptBench bench;
    const auto clock = qScopeGuard([] { DevExchange::setClockForTests(nullptr); });
    QVERIFY(!bench.account.id.isEmpty());
    ExchangeOverview overview(bench.account, AccountSection(section), &bench.window.root);
    overview.resize(1000, 1600);
    overview.show();
    QTRY_VERIFY_WITH_TIMEOUT(!figure(&overview).isEmpty(), 5000);
    const QString before = figure(&overview);
    change(&bench);
    QVERIFY(TestWait::quiet());
    QCOMPARE(figure(&overview), before);

    bench.dev.server().clearRequests();
    overview.setSection(section == 3 ? AccountSection::Orders : AccountSection::Positions);
    overview.setSection(AccountSection(section));
    if (QString(QTest::currentDataTag()) == "trade panel's markets") {
      // The list reads again behind the one shown, which stays meanwhile; then the market selected
      // shows the figures of the list read now.
      auto* panel = overview.findChild<TradePanel*>();
      QVERIFY(panel->markets().value() && !panel->markets().value()->isEmpty());
      QCOMPARE(figure(&overview), before);
      QTRY_COMPARE(bench.sent("GET", "/markets"), 1);
      QTRY_VERIFY_WITH_TIMEOUT(figure(&overview) != before, 5000);
      const QList<Market>& listed = *panel->markets().value();
      const auto same = std::find_if(listed.begin(), listed.end(),
                                     [&](const Market& m) { return m.symbol == panel->market()->symbol; });
      QVERIFY(same != listed.end());
      QCOMPARE(panel->market()->price, same->price);
      return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(figure(&overview) != before, 5000);
    // Read again once for this show, not again while it lasts.
    QVERIFY(TestWait::quiet());
    QVERIFY(!figure(&overview).isEmpty());
  }

  // The dashboard keeps the overview of the account shown; when its tab comes back, the shell asks
  // it (and the views shown in it) to read again, and the summary shows the position closed
  // meanwhile. The overview's own spinner never shows.
  void overviewShownAgainByItsHost() {
    KeptBench bench;
    ExchangeOverview overview(bench.account, AccountSection::Overview, &bench.window.root);
    overview.resize(1000, 1600);
    overview.show();
    auto positions = [&] {
      for (StatCard* c : overview.findChild<OverviewSummary*>()->shownCards())
        if (c->objectName() == "summaryPositions") return c->valueText();
      return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!overview.isLoading() && overview.positions().hasValue(), 5000);
    const QString before = positions();
    keptCloseAPosition(bench.account);
    QVERIFY(TestWait::quiet());
    QCOMPARE(positions(), before);
    refreshShownAgain(&bench.window.root);
    QVERIFY(!overview.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(positions() != before, 5000);
    QCOMPARE(positions().toInt(), before.toInt() - 1);
  }
};

TAVLEN_TEST(TestKeptSections);

#include "test_kept_sections.moc"
