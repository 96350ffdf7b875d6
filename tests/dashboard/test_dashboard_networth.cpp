// The net worth: its computation under failing reads, the candles and their painter's geometry,
// and the chart's header and stale answers.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "await_task.h"
#include "services/currency.h"
#include "services/http.h"
#include "services/net_worth_service.h"
#include <QCoro/QCoroTimer>
#include <QTimer>
#include "test_main.h"
#include "widgets/dashboard/networth_candle_chart.h"
#include "widgets/dashboard/net_worth_strip.h"
#include "widgets/dashboard/networth_chart.h"

namespace {
ExchangeConnection nwConnection(const QString& id, const QString& exchange, const QString& label) {
  ExchangeConnection c;
  c.id = id;
  c.exchange = exchange;
  c.exchangeName = exchange.toUpper();
  c.label = label;
  return c;
}

QDateTime nwAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

QList<WalletChartPoint> nwPoints(const QList<QPair<qint64, double>>& list) {
  QList<WalletChartPoint> out;
  for (const auto& [ms, usd] : list) out << WalletChartPoint{nwAt(ms), usd};
  return out;
}
}  // namespace

class TestNetWorthService : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each read answers by a letter: v a value, 0 nothing, t a throw; the list also l, a value with
  // one account it could not read left out. Accounts: a (worth 100),
  // b (worth 250, no label), the paper account (never read). A source that fails is named and
  // counts nothing; the others are kept.
  void failures_data() {
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("onchain");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("unavailable");
    QTest::addColumn<bool>("known");  // some source was read, so the total is a figure
    const QStringList both{"Main=100", "BX=250"};
    QTest::newRow("all answer") << "v" << "v" << "vv" << 1350.0 << 1000.0 << both << QStringList{} << true;
    QTest::newRow("no on-chain totals") << "0" << "v" << "vv" << 350.0 << 0.0 << both << QStringList{"Wallets"} << true;
    QTest::newRow("on-chain throws") << "t" << "v" << "vv" << 350.0 << 0.0 << both << QStringList{"Wallets"} << true;
    QTest::newRow("list answers nothing") << "v" << "0" << "vv" << 1000.0 << 1000.0 << QStringList{}
                                          << QStringList{"Exchange accounts"} << true;
    QTest::newRow("list throws") << "v" << "t" << "vv" << 1000.0 << 1000.0 << QStringList{}
                                 << QStringList{"Exchange accounts"} << true;
    QTest::newRow("list leaves an account out")
        << "v"
        << "l"
        << "vv" << 1350.0 << 1000.0 << both << QStringList{"Exchange accounts"} << true;
    QTest::newRow("one account answers an error") << "v" << "v" << "v0" << 1100.0 << 1000.0
                                                  << QStringList{"Main=100"} << QStringList{"BX"} << true;
    QTest::newRow("one account gets no reply") << "v" << "v" << "tv" << 1250.0 << 1000.0 << QStringList{"BX=250"}
                                               << QStringList{"Main"} << true;
    QTest::newRow("wallets and an account") << "t" << "v" << "v0" << 100.0 << 0.0 << QStringList{"Main=100"}
                                            << QStringList{"Wallets", "BX"} << true;
    QTest::newRow("offline") << "t" << "t" << "vv" << 0.0 << 0.0 << QStringList{}
                             << QStringList{"Wallets", "Exchange accounts"} << false;
    QTest::newRow("wallets and every account") << "0" << "v" << "t0" << 0.0 << 0.0 << QStringList{}
                                               << QStringList{"Wallets", "Main", "BX"} << false;
  }
  void failures() {
    QFETCH(QString, summary);
    QFETCH(QString, list);
    QFETCH(QString, accounts);
    QFETCH(double, total);
    QFETCH(double, onchain);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, unavailable);
    QFETCH(bool, known);
    QStringList paperReads;
    NetWorthService service(
        [summary]() -> QCoro::Task<std::optional<WalletSummary>> {
          if (summary == "t") throw NetworkFailure("offline");
          if (summary == "0") co_return std::nullopt;
          WalletSummary s;
          s.totalUsd = 1000;
          co_return s;
        },
        [list]() -> QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> {
          if (list == "t") throw NetworkFailure("offline");
          if (list == "0") co_return std::nullopt;
          co_return JsonRead::Rows<ExchangeConnection>(
              {nwConnection("a", "kavosh", "Main"), nwConnection("p", "paper", "Practice"),
               nwConnection("b", "bx", "")},
              list == "l" ? 1 : 0);
        },
        [accounts, &paperReads](QString id) -> QCoro::Task<std::optional<ExchangeBalances>> {
          if (id == "p") paperReads << id;
          const QChar how = accounts[id == "a" ? 0 : 1];
          if (how == 't') throw NetworkFailure("offline");
          if (how == '0') co_return std::nullopt;
          ExchangeBalances b;
          b.totalValueUsd = id == "a" ? 100 : 250;
          co_return b;
        });
    const NetWorth worth = TestAwait::finish(service.load());
    QCOMPARE(worth.total, total);
    QCOMPARE(worth.onchain, onchain);
    QStringList got;
    for (const NetWorth::Part& p : worth.exchanges) got << p.name + "=" + QString::number(p.usd);
    QCOMPARE(got, parts);
    QCOMPARE(worth.unavailable, unavailable);
    QCOMPARE(worth.known, known);
    QCOMPARE(worth.partialText(), unavailable.isEmpty() ? QString()
                                  : unavailable.size() == 1
                                      ? QString("Partial: 1 source unavailable")
                                      : QString("Partial: %1 sources unavailable").arg(unavailable.size()));
    QVERIFY(paperReads.isEmpty());
  }

  // The accounts are summed from 0 and that sum added to the on-chain value, to the last bit:
  // 0.1 + (0.2 + 0.3) is 0.6, whereas (0.1 + 0.2) + 0.3 is not.
  void totalAddsTheAccountsThenTheWallets() {
    NetWorthService service(
        []() -> QCoro::Task<std::optional<WalletSummary>> {
          WalletSummary s;
          s.totalUsd = 0.1;
          co_return s;
        },
        []() -> QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> {
          co_return JsonRead::Rows<ExchangeConnection>{nwConnection("a", "kavosh", "Main"),
                                                       nwConnection("b", "bx", "")};
        },
        [](QString id) -> QCoro::Task<std::optional<ExchangeBalances>> {
          ExchangeBalances b;
          b.totalValueUsd = id == "a" ? 0.2 : 0.3;
          co_return b;
        });
    const NetWorth worth = TestAwait::finish(service.load());
    QVERIFY2(worth.total == 0.1 + (0.2 + 0.3), qPrintable(QString::number(worth.total, 'g', 17)));
  }
};

class TestNetWorthCandles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bucket_data() {
    QTest::addColumn<qint64>("span");
    QTest::addColumn<qint64>("bucket");
    QTest::newRow("zero") << qint64(0) << qint64(900000);
    QTest::newRow("a day") << qint64(86400000) << qint64(3600000);
    QTest::newRow("exactly 30 x 15 min") << qint64(30 * 900000) << qint64(900000);
    QTest::newRow("just above") << qint64(30 * 900000 + 30) << qint64(1800000);
    QTest::newRow("30 days") << qint64(30) * 86400000 << qint64(86400000);
    QTest::newRow("365 days") << qint64(365) * 86400000 << qint64(2592000000);
    QTest::newRow("beyond the table") << qint64(3000) * 86400000 << qint64(2592000000);
  }
  void bucket() {
    QFETCH(qint64, span);
    QFETCH(qint64, bucket);
    QCOMPARE(_bucketMs(span), bucket);
  }

  void aggregate() {
    const qint64 q = 900000;
    // Ten minutes apart inside one bucket: one candle.
    QCOMPARE(aggregateCandles(nwPoints({{q * 100 + 60000, 1}, {q * 100 + 660000, 2}})).size(), 1);
    // One point: nothing.
    QVERIFY(aggregateCandles(nwPoints({{0, 1}})).isEmpty());
    // Buckets counted from the epoch, not from the first point; out of order is as sorted; an
    // empty bucket makes no candle and the next opens at the previous close.
    const QList<NetWorthCandle> c =
        aggregateCandles(nwPoints({{q * 13 + 5, 130}, {q * 10 + 100, 100}, {q * 10 + 200, 90}, {q * 10 + 300, 95},
                                   {q * 11 + 1, 110}}));
    QCOMPARE(c.size(), 3);  // span 3 buckets of 15 min: bucket 15 min
    QCOMPARE(c[0].time, nwAt(q * 10));
    QCOMPARE(c[0], (NetWorthCandle{nwAt(q * 10), 100, 100, 90, 95}));
    QCOMPARE(c[1], (NetWorthCandle{nwAt(q * 11), 95, 110, 95, 110}));
    QCOMPARE(c[2], (NetWorthCandle{nwAt(q * 13), 110, 130, 110, 130}));
    // Daily buckets align to midnight UTC.
    const qint64 day = 86400000;
    const QList<NetWorthCandle> d = aggregateCandles(nwPoints({{day * 3 + 5 * 3600000, 1}, {day * 33 + 3600000, 2}}));
    QCOMPARE(d.first().time.toUTC().time(), QTime(0, 0));
  }

  void headroomAndHover() {
    QCOMPARE(PortfolioCandlePainter::headroom(900, 1000), 12.0);
    QCOMPARE(PortfolioCandlePainter::headroom(1000, 1000), 10.0);
    QCOMPARE(PortfolioCandlePainter::headroom(20, 20), 1.0);
    QCOMPARE(PortfolioCandlePainter::hoverIndex(50 - 8.5, 50, 10, 5), std::optional<int>());
    QCOMPARE(PortfolioCandlePainter::hoverIndex(50 - 8, 50, 10, 5), std::optional<int>(0));
    QCOMPARE(PortfolioCandlePainter::hoverIndex(73, 50, 10, 5), std::optional<int>(2));
    QCOMPARE(PortfolioCandlePainter::hoverIndex(5000, 50, 10, 5), std::optional<int>(4));
  }

  void geometryAndTooltip() {
    Currency::resetForTests();
    auto candles = std::make_shared<const QList<NetWorthCandle>>(QList<NetWorthCandle>{
        {nwAt(0), 100, 120, 90, 110}, {nwAt(3600000), 110, 110, 110, 110}, {nwAt(7200000), 110, 115, 80, 85}});
    const PortfolioCandlePainter painter(Qt::white, candles, 10.0, Qt::black);
    const auto g = painter.layout(QSizeF(600, 220));
    QVERIFY(g.drawable);
    QCOMPARE(g.valueLabels.size(), 5);
    QCOMPARE(g.plotHeight, 220.0 - 34);
    QCOMPARE(g.slot, g.plotWidth / 3);
    QVERIFY(!g.daily);
    QVERIFY(g.timeIndexes.size() >= 2 && g.timeIndexes.size() <= 5);
    QCOMPARE(g.timeIndexes.first(), 0);
    QCOMPARE(g.timeIndexes.last(), 2);
    QCOMPARE(painter.tooltipLines((*candles)[1], false).size(), 2);  // high equals low
    QCOMPARE(painter.tooltipLines((*candles)[0], false).size(), 3);
    QVERIFY(painter.tooltipLines((*candles)[0], false)[2].startsWith("H $120.00   L $90.00"));
  }
};

class TestNetWorthChart : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void header_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("message");
    QTest::newRow("one point") << QList<double>{500} << "$0.00 (0.00%)" << true
                               << "Net-worth history is building up.\nCheck back soon for the curve.";
    QTest::newRow("first value 0") << QList<double>{0, 200} << "$200.00 (0.00%)" << true << "";
    QTest::newRow("falling") << QList<double>{200, 150} << "$50.00 (25.00%)" << false << "";
  }
  void header() {
    QFETCH(QList<double>, values);
    QFETCH(QString, change);
    QFETCH(bool, up);
    QFETCH(QString, message);
    Currency::resetForTests();
    NetWorthChart chart(nullptr, [values](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      WalletChartData d;
      for (int i = 0; i < values.size(); ++i) d.points << WalletChartPoint{nwAt(i * 3600000LL), values[i]};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    QTRY_VERIFY(chart.data().has_value());
    QCOMPARE(chart.changeText(), change);
    QCOMPARE(chart.changeIsUp(), up);
    QCOMPARE(chart.bodyMessage(), message);
  }

  // The band over the dashboard sums live figures that carry sub-cent remainders, while the chart's
  // last snapshot is recorded in whole cents: at a toman's rate a remainder of $0.0042 alone would
  // show as some 4,400 TMN. Both show the same figure in every display currency.
  void stripAndChartAgree_data() {
    QTest::addColumn<int>("currency");
    QTest::newRow("dollars") << int(DisplayCurrency::usd);
    QTest::newRow("toman") << int(DisplayCurrency::toman);
    QTest::newRow("euro") << int(DisplayCurrency::eur);
    QTest::newRow("pound") << int(DisplayCurrency::gbp);
  }
  void stripAndChartAgree() {
    QFETCH(int, currency);
    Currency::resetForTests();
    Currency::setRatesLoaderForTests([]() -> QCoro::Task<QMap<QString, double>> {
      co_return QMap<QString, double>{{"TMN", 1043500}, {"EUR", 0.92}, {"GBP", 0.79}};
    });
    const auto reset = qScopeGuard([] {
      Currency::setRatesLoaderForTests({});
      Currency::resetForTests();
    });
    TestAwait::finish(Currency::refreshRate());
    Currency::set(DisplayCurrency(currency));
    NetWorth live;
    live.onchain = 12000.1642;
    live.exchanges = {NetWorth::Part{"Main", 345.51}};
    live.total = live.onchain + 345.51;  // 12345.6742
    NetWorthChart chart(nullptr, [](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      WalletChartData d;
      d.points = nwPoints({{0, 12000}, {3600000, 12345.67}});
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    QTRY_VERIFY(chart.data().has_value());
    QCOMPARE(NetWorthStrip::totalText(live), chart.valueText());
  }

  // The chart's figure is its last snapshot, while the band over the dashboard is read live: the
  // caption says when the snapshot was taken, so the two are not read as one figure.
  void captionSaysWhenTheFigureWasRecorded() {
    const QDateTime at(QDate(QDate::currentDate().year(), 3, 7), QTime(9, 5));
    QCOMPARE(NetWorthChart::headerCaption("1w", {WalletChartPoint{at.addDays(-1), 10}, WalletChartPoint{at, 12}}),
             QString::fromUtf8("this week \u00b7 as of Mar 7, 09:05"));
    QCOMPARE(NetWorthChart::headerCaption("1d", {}), QString("past 24h"));
  }

  // The card keeps its height from the spinner to the figures, so what is under it does not jump
  // when the series arrives and the figures are never squeezed into the subtitle's one line.
  void heightKeptWhenTheFiguresArrive_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("a series") << QList<double>{100, 150};
    QTest::newRow("one point") << QList<double>{500};
    QTest::newRow("no points") << QList<double>{};
  }
  void heightKeptWhenTheFiguresArrive() {
    QFETCH(QList<double>, values);
    // The answer waits until the test lets it go, after the card has been measured while loading.
    QTimer answer;
    answer.setSingleShot(true);
    NetWorthChart chart(nullptr, [values, &answer](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      answer.start(60000);
      co_await answer;
      WalletChartData d;
      for (int i = 0; i < values.size(); ++i) d.points << WalletChartPoint{nwAt(i * 3600000LL), values[i]};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    chart.resize(900, chart.sizeHint().height());
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // Measured as shown: once what showing it posted (polish, layout) has been handled.
    QCoreApplication::processEvents();
    QVERIFY(!chart.data().has_value());
    const int loading = chart.sizeHint().height();
    answer.start(0);
    QTRY_VERIFY(chart.data().has_value());
    QCoreApplication::processEvents();
    QCOMPARE(chart.sizeHint().height(), loading);
  }

  void staleRangeDropped() {
    // The first range answers late; the second answers at once and must stay.
    auto lateAnswered = std::make_shared<bool>(false);
    NetWorthChart chart(nullptr, [lateAnswered](QString range) -> QCoro::Task<ReadPair<WalletChartData>> {
      if (range == "1w") {
        QTimer t;
        t.setSingleShot(true);
        t.start(200);
        co_await t;
        *lateAnswered = true;
      }
      WalletChartData d;
      const double v = range == "1w" ? 1 : 2;
      d.points = {WalletChartPoint{nwAt(0), v}, WalletChartPoint{nwAt(3600000), v}};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    chart._setType("1m");
    QTRY_VERIFY(chart.data().has_value());
    QTRY_VERIFY(*lateAnswered);
    TestWait::settled();
    QCOMPARE(chart.type(), QStringLiteral("1m"));
    QCOMPARE(chart.data()->points.first().usd, 2.0);
    // Candles need two buckets; two points an hour apart in a 15-minute bucket span make two.
    chart.setCandleView(true);
    QCOMPARE(chart.candles()->size(), 2);
    QCOMPARE(chart.bodyMessage(), QString());
  }

  void errorThenRetry() {
    int calls = 0;
    NetWorthChart chart(nullptr, [&calls](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      if (++calls == 1) co_return ReadPair<WalletChartData>{std::nullopt, QStringLiteral("busy")};
      WalletChartData d;
      d.points = {WalletChartPoint{nwAt(0), 1}, WalletChartPoint{nwAt(3600000), 2}};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    QTRY_COMPARE(chart.error(), std::optional<QString>("busy"));
    chart._load();
    QTRY_VERIFY(chart.data().has_value());
    QVERIFY(!chart.error());
  }

  // A history kept from before a read that failed says so, with Retry; the read that answers takes
  // the line away.
  void keptHistorySaysItIsFromBefore() {
    int calls = 0;
    NetWorthChart chart(nullptr, [&calls](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      ++calls;
      if (calls == 2) co_return ReadPair<WalletChartData>{std::nullopt, QStringLiteral("busy")};
      if (calls == 3) throw NetworkFailure("offline");
      WalletChartData d;
      d.points = {WalletChartPoint{nwAt(0), 1}, WalletChartPoint{nwAt(3600000), 2}};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    QTRY_VERIFY(chart.data().has_value());
    auto* line = chart.findChild<QWidget*>("netWorthChartStale");
    QVERIFY(line && !line->isVisibleTo(&chart));
    for (int call : {2, 3}) {
      chart._load();
      QTRY_COMPARE(calls, call);
      QTRY_VERIFY(line->isVisibleTo(&chart));
      QVERIFY(chart.data().has_value());
      QVERIFY(!chart.error());
    }
    chart.findChild<QAbstractButton*>("netWorthChartStaleRetry")->click();
    QTRY_COMPARE(calls, 4);
    QTRY_VERIFY(!line->isVisibleTo(&chart));
  }

  // Retry pressed by keyboard hides with the failure: the focus stays on the card while the read
  // runs and after it (no control further down is handed it), so the page does not move.
  void retryByKeyboardKeepsThePlace() {
    int calls = 0;
    QWidget window;
    window.resize(700, 420);
    auto* outer = new QVBoxLayout(&window);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    outer->addWidget(area);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* chart = new NetWorthChart(page, [&calls](QString) -> QCoro::Task<ReadPair<WalletChartData>> {
      if (++calls == 1) co_return ReadPair<WalletChartData>{std::nullopt, QStringLiteral("busy")};
      QTimer wait;
      wait.start(150);
      co_await wait;
      WalletChartData d;
      d.points = {WalletChartPoint{nwAt(0), 1}, WalletChartPoint{nwAt(3600000), 2}};
      co_return ReadPair<WalletChartData>{d, std::nullopt};
    });
    column->addWidget(chart);
    auto* below = new QPushButton("Below", page);
    below->setObjectName("below");
    column->addSpacing(600);
    column->addWidget(below);
    area->setWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(chart->error(), std::optional<QString>("busy"));
    auto* retry = chart->findChild<QAbstractButton*>("netWorthChartRetry");
    QVERIFY(retry && retry->isVisible());
    QList<QPointer<QWidget>> visited;
    const auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) { visited << now; });
    const auto unwatch = qScopeGuard([&] { disconnect(watch); });
    retry->setFocus(Qt::TabFocusReason);
    const int scrolled = area->verticalScrollBar()->value();
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(chart->data().has_value());
    QVERIFY(chart->isAncestorOf(QApplication::focusWidget()) || chart->hasFocus());
    for (const QPointer<QWidget>& w : visited)
      if (w) QVERIFY2(w == chart || chart->isAncestorOf(w), qPrintable(w->objectName()));
    QCOMPARE(area->verticalScrollBar()->value(), scrolled);
  }
};

TAVLEN_TEST(TestNetWorthService);
TAVLEN_TEST(TestNetWorthCandles);
TAVLEN_TEST(TestNetWorthChart);

#include "test_dashboard_networth.moc"
