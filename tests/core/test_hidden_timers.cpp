// Timers of a hidden tab, page or sheet sleep: nothing ticks and nothing is read while the widget
// is off screen, and shown again it catches up with one tick, however many periods it missed.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "screens/leaderboard_screen.h"
#include "screens/markets_screen.h"
#include "screens/signals_screen.h"
#include "screens/spreads_screen.h"
#include "services/exchange_service.h"
#include "test_main.h"
#include "test_timing.h"
#include "signed_in_window.h"
#include "ui/quiet_refresh.h"
#include "ui/shown_timer.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/dashboard/top_assets_card.h"
#include "screens/exchange_overview.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/shell/session_ring.h"
#include "widgets/subscription/crypto_payment_sheet.h"
#include "widgets/trading/trade_panel.h"

namespace {

using Make = std::function<QWidget*(QWidget*)>;

ExchangeConnection someConnection() {
  ExchangeConnection c;
  c.id = QStringLiteral("c-timers");
  c.exchange = QStringLiteral("binance");
  c.exchangeName = QStringLiteral("Binance");
  return c;
}

CryptoInvoice waitingInvoice() {
  CryptoInvoice i;
  i.invoiceId = QStringLiteral("inv-timers");
  i.amountToken = 10;
  i.network = QStringLiteral("TRC20");
  i.address = QStringLiteral("T7Gh2kLmN9pQrStUvWxYz3aBcDeFgHjK1A");
  i.status = InvoiceStatus::awaiting;
  i.expiresAt = QDateTime::currentDateTime().addSecs(3600);
  return i;
}

QList<ShownTimer*> wantedTimers(QWidget* owner) {
  QList<ShownTimer*> out;
  for (ShownTimer* t : owner->findChildren<ShownTimer*>())
    if (t->isWanted()) out << t;
  return out;
}

// Lets the loads the owner started finish, so what is read afterwards is the timers'.
void settle(DevFixture& dev) {
  QVERIFY2(TestWait::requestsAtRest([&] { return dev->requests().size(); }, 150), "the reads never ended");
}

}  // namespace

class TestHiddenTimers : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sleepWhileHiddenAndCatchUpOnce_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<bool>("reads");  // whether a tick reads from the back end
    QTest::newRow("leaderboard") << Make([](QWidget* p) { return new LeaderboardScreen(p); }) << true;
    QTest::newRow("signals: feed and prices") << Make([](QWidget* p) { return new SignalsScreen(p); }) << true;
    QTest::newRow("markets: list and sentiment") << Make([](QWidget* p) { return new MarketsScreen(p); }) << true;
    QTest::newRow("spreads") << Make([](QWidget* p) { return new SpreadsScreen(p); }) << true;
    QTest::newRow("dashboard: top assets") << Make([](QWidget* p) { return new TopAssetsCard(p); }) << true;
    QTest::newRow("dashboard: defi") << Make([](QWidget* p) { return new DefiCard(p); }) << true;
    QTest::newRow("exchange overview")
        << Make([](QWidget* p) { return new ExchangeOverview(someConnection(), AccountSection::Overview, p); }) << true;
    QTest::newRow("P&L calendar")
        << Make([](QWidget* p) { return new PnlCalendar(QStringLiteral("c-timers"), 700.0, p); }) << true;
    QTest::newRow("session ring")
        << Make([](QWidget* p) { return new SessionRing(new QWidget, 32, 2, 2, p); }) << false;
    QTest::newRow("trade panel: book and orders")
        << Make([](QWidget* p) { return new TradePanel(someConnection(), {}, {}, {}, p); }) << false;
    QTest::newRow("crypto payment sheet")
        << Make([](QWidget* p) { return new CryptoPaymentSheet(waitingInvoice(), QStringLiteral("Pro"), {}, p); })
        << true;
  }

  void sleepWhileHiddenAndCatchUpOnce() {
    QFETCH(Make, make);
    QFETCH(bool, reads);
    SignedInWindow s;
    DevFixture& dev = s.dev;
    TestWindow& w = s.window;
    QWidget* owner = make(&w.root);
    owner->resize(900, 700);
    owner->show();
    const QList<ShownTimer*> timers = wantedTimers(owner);
    QVERIFY(!timers.isEmpty());
    for (ShownTimer* t : timers) QVERIFY(t->isActive());
    settle(dev);

    const int period = TestTiming::held(250);
    for (ShownTimer* t : timers) t->start(period);
    QList<std::shared_ptr<QSignalSpy>> ticks;
    for (ShownTimer* t : timers) ticks << std::make_shared<QSignalSpy>(t, &ShownTimer::timeout);

    // Hidden for several periods: no tick, no request.
    owner->hide();
    settle(dev);  // a read started before the hide may still be answered
    dev->clearRequests();
    QTest::qWait(3 * period + 100);
    for (const auto& spy : ticks) QCOMPARE(spy->size(), 0);
    QCOMPARE(dev->requests().size(), 0);

    // Shown again: each timer ticks once at once, not once per missed period. When each tick came
    // is taken as it comes, so a slow look at the spies cannot count as a late tick.
    QElapsedTimer since;
    QList<std::shared_ptr<QList<qint64>>> times;
    for (ShownTimer* t : timers) {
      auto at = std::make_shared<QList<qint64>>();
      connect(t, &ShownTimer::timeout, this, [at, &since] { at->append(since.elapsed()); });
      times << at;
    }
    since.start();
    owner->show();
    // Showing a page lays it out, which a slowed build may take longer than a period over: "at once"
    // counts from when the page shows.
    const qint64 shownAt = since.elapsed();
    for (const auto& spy : ticks) QTRY_VERIFY_WITH_TIMEOUT(spy->size() >= 1, 10000);
    QTest::qWait(period / 5);
    for (const auto& at : times) {
      QStringList shown;
      for (qint64 ms : *at) shown << QString::number(ms);
      const QString seen = "ticks at " + shown.join(", ") + " ms, period " + QString::number(period) + " ms, shown at " +
                           QString::number(shownAt) + " ms";
      // The first before a period could have run out; any later one a whole period after the one
      // before it, never a burst.
      QVERIFY2(at->first() - shownAt < period, qPrintable(seen));
      for (qsizetype i = 1; i < at->size(); ++i) QVERIFY2(at->at(i) - at->at(i - 1) >= period * 4 / 5, qPrintable(seen));
    }
    if (reads) QTRY_VERIFY(!dev->requests().isEmpty());
  }

  // Hidden for less than a period, nothing fell due: shown again it goes on where it was.
  void shortAbsenceAddsNoTick() {
    QWidget owner;
    owner.show();
    const int period = TestTiming::held(400);
    ShownTimer timer(&owner, period);
    // When each tick came is taken as it comes, against what the test did when: on a slow machine
    // the pauses below run long, and a tick that is due then is no fault.
    QElapsedTimer clock;
    QList<qint64> ticks;
    connect(&timer, &ShownTimer::timeout, this, [&] { ticks << clock.elapsed(); });
    clock.start();
    timer.start();
    QTest::qWait(TestTiming::held(100));
    const qint64 hiddenAt = clock.elapsed();
    owner.hide();
    QTest::qWait(TestTiming::held(100));
    const qint64 shownAt = clock.elapsed();
    owner.show();
    if (shownAt >= period * 3 / 4) QSKIP("the pauses outlasted most of the timer's period on this machine");
    QTRY_COMPARE(ticks.size(), 1);
    // Due a period after the start, the time hidden counted: not at the show (a coarse timer may
    // fire a little early).
    QVERIFY2(ticks.first() >= period - period / 10,
             qPrintable(QString("tick at %1 ms, hidden %2 to %3 ms").arg(ticks.first()).arg(hiddenAt).arg(shownAt)));
  }

  // A hidden parent hides the owner too: a tab behind another, a page under a pushed one.
  void hiddenAncestorStopsIt() {
    QWidget tab;
    auto* card = new QWidget(&tab);
    tab.show();
    ShownTimer timer(card, 50);
    timer.start();
    QVERIFY(timer.isActive());
    tab.hide();
    QVERIFY(!timer.isActive() && timer.isWanted());
    tab.show();
    QVERIFY(timer.isActive());
    timer.stop();
    tab.hide();
    tab.show();
    QVERIFY(!timer.isActive());
  }

  // The tab host's quiet refresh reads what the catch-up would: the leaderboard reads once, not twice.
  void quietRefreshReplacesTheCatchUp() {
    SignedInWindow s;
    DevFixture& dev = s.dev;
    TestWindow& w = s.window;
    auto* board = new LeaderboardScreen(&w.root);
    board->resize(900, 700);
    board->show();
    settle(dev);
    const int period = TestTiming::held(200);
    board->reloadTimer()->start(period);
    board->hide();
    QTest::qWait(TestTiming::held(300));
    dev->clearRequests();
    // Ticks a whole period after the refresh are the timer going on; a catch-up would come at once.
    QElapsedTimer since;
    QList<qint64> ticks;
    connect(board->reloadTimer(), &ShownTimer::timeout, this, [&] { ticks << since.elapsed(); });
    since.start();
    board->show();
    refreshShownAgain(board);
    QTRY_VERIFY_WITH_TIMEOUT(dev.sent("/api/3006/exchange/leaderboard", "GET") >= 1, 10000);
    settle(dev);
    for (qint64 at : ticks) QVERIFY2(at >= period * 4 / 5, qPrintable(QString::number(at)));
    // The refresh's read, and at most one for each of those ticks: a tick that comes while a read
    // is still out (a slow machine) sends nothing.
    const int sent = dev.sent("/api/3006/exchange/leaderboard", "GET");
    QVERIFY2(sent >= 1 && sent <= 1 + int(ticks.size()), qPrintable(QString("%1 reads, %2 ticks").arg(sent).arg(ticks.size())));
  }
};

TAVLEN_TEST(TestHiddenTimers);
#include "test_hidden_timers.moc"
