// The Markets tab's parts on their own: the table, the sparkline, the cards, the chart page and
// the alert dialogs.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "widgets/markets/market_format.h"
#include "ui/icons.h"
#include "widgets/common/elided_label.h"
#include "platform/web_view.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "test_window.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/chart_service.h"
#include "services/open_url/open_url.h"
#include "services/number_text.h"
#include "test_main.h"
#include "ui/overlay_host.h"
#include "widgets/markets/fear_greed_card.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/markets/market_movers_card.h"
#include "widgets/markets/market_stats_row.h"
#include "widgets/markets/market_table.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/common/toast.h"
#include "widgets/kit/chip.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/charts/sparkline.h"

namespace {

MarketAsset asset(const QString& symbol, int rank, double price = 1) {
  MarketAsset a;
  a.id = symbol.toLower();
  a.symbol = symbol;
  a.name = symbol + " coin";
  a.rank = rank;
  a.price = price;
  return a;
}

// The rows of a painted box that hold any pixel of the colour.
QList<int> rowsWithColour(const QImage& img, const QColor& c) {
  QList<int> rows;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAbs(img.pixelColor(x, y).red() - c.red()) < 8 && qAbs(img.pixelColor(x, y).green() - c.green()) < 8 &&
          qAbs(img.pixelColor(x, y).blue() - c.blue()) < 8 && img.pixelColor(x, y).alpha() > 200) {
        rows.append(y);
        break;
      }
  return rows;
}

QImage paintSparkline(const SparklinePainter& sp, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  sp.paint(p, QRectF(QPointF(0, 0), size));
  return img;
}

struct OverlayWindow {
  HostGoneAnswers answers;
  QWidget root;
  OverlayHost* overlays;
  OverlayWindow() {
    root.resize(900, 700);
    overlays = new OverlayHost(&root);
    overlays->setGeometry(root.rect());
    root.show();
  }
};

// The quick dialog on btc at 67,250.42, open in a window of its own: its answer goes to `text`
// (nothing once dismissed), `done` once it closed.
struct QuickBench {
  // Before the window: a dialog still open when the window goes answers into them.
  std::optional<QString> text = QString("open");
  bool done = false;
  OverlayWindow w;
  QuickAlertDialog* dialog = nullptr;
  QLineEdit* field = nullptr;
  QuickBench() {
    [](QWidget* ctx, std::optional<QString>* out, bool* finished) -> QCoro::Task<> {
      *out = co_await QuickAlertDialog::show(ctx, MarketService(), "btc", 67250.42);
      *finished = true;
    }(&w.root, &text, &done);
    dialog = qobject_cast<QuickAlertDialog*>(w.overlays->topContent());
    if (dialog) field = dialog->findChild<TextField*>("quickAlertTarget")->edit();
  }
};

}  // namespace

// Gainers and losers of one coin, BTC.
static MarketOverview btcMovers() {
  OverviewCoin coin;
  coin.symbol = "BTC";
  MarketOverview o;
  o.gainers = {coin};
  o.losers = {coin};
  return o;
}

class TestMarketParts : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { ThemeController::setDark(true); }

  // ---- the table

  void tableColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("withSeries");
    QTest::addColumn<bool>("watchlistKnown");
    QTest::addColumn<bool>("spark");
    QTest::addColumn<bool>("actions");
    QTest::newRow("899 wide, series") << 899 << true << true << false << true;
    QTest::newRow("900 wide, series") << 900 << true << false << true << false;
    QTest::newRow("900 wide, no series") << 900 << false << true << false << true;
  }
  void tableColumns() {
    QFETCH(int, width);
    QFETCH(bool, withSeries);
    QFETCH(bool, watchlistKnown);
    MarketTable table({});
    table.setAssets({asset("BTC", 1), asset("NEW", 9999999)});
    if (withSeries) table.setSparklines({{"btc", {1, 2, 3}}});
    if (watchlistKnown) table.setWatchedIds(QSet<QString>{"btc"});
    table.resize(width, table.height());
    table.show();
    QTEST(table.showsSparkColumn(), "spark");
    QTEST(table.showsActionColumn(), "actions");
    QCOMPARE(table.view()->isColumnHidden(MarketTableModel::Actions), !watchlistKnown);
    QCOMPARE(table.minimumSizeHint().width(), watchlistKnown ? 830 : 760);
    // The columns fill the row exactly, with nothing reserved for a hidden column.
    int sum = 0;
    for (int c = 0; c < MarketTableModel::ColumnCount; ++c)
      if (!table.view()->isColumnHidden(c)) sum += table.view()->columnWidth(c);
    QCOMPARE(sum, width);
    QCOMPARE(table.model()->index(1, MarketTableModel::Rank).data().toString(), "—");
    QCOMPARE(table.model()->index(0, MarketTableModel::Rank).data().toString(), "1");
  }

  void tableSeriesAndBadgeInUpperCase() {
    MarketTable table({});
    auto lower = asset("sol", 5);
    table.setAssets({lower, asset("BTC", 1)});
    table.setSparklines({{"SOL", {1, 2}}, {"BTC", {3}}});
    table.setSignalSymbols({"SOL"});
    QCOMPARE(table.model()->series(0), (QList<double>{1, 2}));
    QVERIFY(table.model()->hasSignal(0));
    QVERIFY(!table.model()->hasSignal(1));
    QVERIFY(table.model()->index(0, MarketTableModel::Asset).data().toString().endsWith("SIGNAL"));
  }

  // Each row's series and picture key are kept between repaints: a refresh that reorders the rows
  // or brings new series must never leave a row drawing another row's line.
  void tableSparkCellsFollowRowsAndSeries() {
    MarketTable table({});
    table.setAssets({asset("SOL", 5), asset("BTC", 1)});
    table.setSparklines({{"SOL", {1, 2}}, {"BTC", {3, 1}}});
    const size_t solSeed = table.model()->sparkCell(0).seed;
    QCOMPARE(table.model()->series(1), (QList<double>{3, 1}));
    table.setAssets({asset("BTC", 1), asset("SOL", 5)});  // the same count, reordered in place
    QCOMPARE(table.model()->series(0), (QList<double>{3, 1}));
    QCOMPARE(table.model()->series(1), (QList<double>{1, 2}));
    QCOMPARE(table.model()->sparkCell(1).seed, solSeed);
    table.setSparklines({{"SOL", {2, 1}}, {"BTC", {3, 1}}});
    QCOMPARE(table.model()->series(1), (QList<double>{2, 1}));
    QVERIFY(table.model()->sparkCell(1).seed != solSeed);
  }

  void tableClicksReachTheirActions() {
    QStringList events;
    MarketTable table({.onSort = [&](const QString& k) { events << "sort " + k; },
                       .onOpen = [&](const MarketAsset& a) { events << "open " + a.symbol; },
                       .onToggleWatch = [&](const MarketAsset& a) { events << "star " + a.symbol; },
                       .onAlert = [&](const MarketAsset& a) { events << "bell " + a.symbol; },
                       .onSignal = [&](const MarketAsset& a) { events << "signal " + a.symbol; }});
    table.setAssets({asset("BTC", 1), asset("ETH", 2)});
    table.setWatchedIds(QSet<QString>{});
    table.setSignalSymbols({"ETH"});
    table.resize(1000, table.height());
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QWidget* vp = table.view()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, table.starRect(0).center());
    QTest::mouseClick(vp, Qt::LeftButton, {}, table.bellRect(1).center());
    QTest::mouseClick(vp, Qt::LeftButton, {}, table.badgeRect(1).center());
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(200, MarketTable::kRowHeight + 10));
    QVERIFY(table.badgeRect(0).isEmpty());
    QTest::mouseClick(child<QAbstractButton>(&table, "marketSortrank"), Qt::LeftButton);
    QCOMPARE(events, (QStringList{"star BTC", "bell ETH", "signal ETH", "open ETH", "sort rank"}));
  }

  // ---- sparkline

  void trendColor_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QColor>("colour");
    const QColor fallback(Qt::gray);
    QTest::newRow("rises with a dip") << QList<double>{5, 2, 6} << AppColors::up();
    QTest::newRow("falls") << QList<double>{5, 9, 4} << AppColors::down();
    QTest::newRow("ends where it began") << QList<double>{5, 9, 5} << fallback;
    QTest::newRow("one value") << QList<double>{5} << fallback;
    QTest::newRow("empty") << QList<double>{} << fallback;
  }
  void trendColor() {
    QFETCH(QList<double>, values);
    QTEST(Sparkline::trendColor(values, QColor(Qt::gray)), "colour");
  }

  void sparklineSpan() {
    const QColor red(255, 0, 0);
    // A flat series sits in the middle of the box.
    const QList<int> flat = rowsWithColour(paintSparkline({{3, 3, 3}, red, false, false, 2, 0}, {60, 40}), red);
    QVERIFY(!flat.isEmpty());
    QVERIFY(flat.first() >= 17 && flat.last() <= 22);
    // Without a minimum span a series fills the height; with one of 10, 48..52 keeps to the middle.
    const QList<int> full = rowsWithColour(paintSparkline({{48, 52, 48, 52}, red, false, false, 2, 0}, {60, 100}), red);
    const QList<int> narrow =
        rowsWithColour(paintSparkline({{48, 52, 48, 52}, red, false, false, 2, 10}, {60, 100}), red);
    QVERIFY(full.first() <= 1 && full.last() >= 98);
    QVERIFY(narrow.first() >= 25 && narrow.last() <= 75);
    // Fewer than two values draw nothing.
    QVERIFY(rowsWithColour(paintSparkline({{3}, red, true, true, 2, 0}, {60, 40}), red).isEmpty());
  }

  void sparklineRepaint() {
    const QList<double> values{1, 2, 3};
    const SparklinePainter a{values, Qt::red, false, false, 1.3, 0};
    SparklinePainter same = a;
    QVERIFY(!same.shouldRepaint(a));
    SparklinePainter copied = a;
    copied.values = QList<double>{1, 2, 3};
    QVERIFY(copied.shouldRepaint(a));
    SparklinePainter wider = a;
    wider.strokeWidth = 2;
    QVERIFY(wider.shouldRepaint(a));
  }

  // ---- cards

  void fearGreedBands_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("24") << 24 << QColor(0xFFFF5C5Cu);
    QTest::newRow("25") << 25 << QColor(0xFFFF9F43u);
    QTest::newRow("44") << 44 << QColor(0xFFFF9F43u);
    QTest::newRow("45") << 45 << QColor(0xFFFFC94Du);
    QTest::newRow("55") << 55 << QColor(0xFFFFC94Du);
    QTest::newRow("56") << 56 << QColor(0xFF7BD389u);
    QTest::newRow("74") << 74 << QColor(0xFF7BD389u);
    QTest::newRow("75") << 75 << QColor(0xFF00E5A0u);
  }
  void fearGreedBands() {
    QFETCH(int, value);
    QTEST(FearGreedCard::bandColor(value), "colour");
  }

  void fearGreedAge_data() {
    QTest::addColumn<QVariant>("hoursAgo");  // null: no time
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QVariant() << "";
    QTest::newRow("23 hours") << QVariant(23) << "today";
    QTest::newRow("30 hours") << QVariant(30) << "yesterday";
    QTest::newRow("47 hours") << QVariant(47) << "yesterday";
    QTest::newRow("48 hours") << QVariant(48) << "2 days ago";
  }
  void fearGreedAge() {
    QFETCH(QVariant, hoursAgo);
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QDateTime> at;
    if (hoursAgo.isValid()) at = now.addSecs(-3600LL * hoursAgo.toInt());
    QTEST(FearGreedCard::ageText(at, now), "text");
  }

  // Each column shows its own past value and the move from it to now; an unknown one a dash alone.
  void fearGreedDeltas_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("now");
    QTest::addColumn<QVariant>("past");  // null: unknown
    QTest::addColumn<QString>("pastText");
    QTest::addColumn<QString>("move");  // empty: no move shown
    QTest::newRow("yesterday, flat") << "Yesterday" << 60 << QVariant(60) << "60" << "flat";
    QTest::newRow("last week, up") << "Lastweek" << 60 << QVariant(52) << "52" << QString("↑ 8");
    QTest::newRow("last month, down") << "Lastmonth" << 40 << QVariant(52) << "52" << QString("↓ 12");
    QTest::newRow("yesterday, unknown") << "Yesterday" << 60 << QVariant() << QString("—") << "";
  }
  void fearGreedDeltas() {
    QFETCH(QString, column);
    QFETCH(int, now);
    QFETCH(QVariant, past);
    QFETCH(QString, pastText);
    QFETCH(QString, move);
    FearGreedIndex index;
    index.value = now;
    index.label = "Greed";
    const std::optional<int> known = past.isValid() ? std::optional<int>(past.toInt()) : std::nullopt;
    if (column == "Yesterday") index.yesterday = known;
    if (column == "Lastweek") index.lastWeek = known;
    if (column == "Lastmonth") index.lastMonth = known;
    FearGreedCard card(index);
    for (const QString& name : {"Yesterday", "Lastweek", "Lastmonth"}) {
      auto* shown = child<QWidget>(&card, "fearGreedDelta" + name);
      QVERIFY(shown);
      const bool asked = name == column;
      QCOMPARE(child<ElidedLabel>(shown, "fearGreedPast")->text(), asked ? pastText : QString("—"));
      auto* moved = shown->findChild<ElidedLabel*>("fearGreedMove");
      QCOMPARE(moved ? moved->text() : QString(), asked ? move : QString());
    }
  }

  void fearGreedDeltasAndHistory() {
    FearGreedIndex index;
    index.value = 60;
    index.label = "Greed";
    index.yesterday = 60;
    index.lastWeek = 52;
    index.history = {FearGreedPoint{50}};
    FearGreedCard one(index);
    QCOMPARE(child<QWidget>(&one, "fearGreedDeltaYesterday") != nullptr, true);
    QCOMPARE(child<ElidedLabel>(child(&one, "fearGreedDeltaYesterday"), "fearGreedPast")->text().isEmpty(), false);
    QVERIFY(!one.findChild<QWidget*>("fearGreedHistory"));
    QVERIFY(!one.findChild<QWidget*>("fearGreedCaption"));
    for (int i = 0; i < 29; ++i) index.history.append(FearGreedPoint{40 + i});
    FearGreedCard thirty(index);
    QVERIFY(thirty.findChild<QWidget*>("fearGreedHistory"));
    QVERIFY(FearGreedCard::historyCaption(30).startsWith("30 days · "));
    QVERIFY(FearGreedCard::historyCaption(30).endsWith(", daily at 00:00 UTC"));
  }

  void gaugeMarker_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QPointF>("marker");
    // 148 by 96: centre (74, 91.5), radius 69.5.
    QTest::newRow("0 at the left end") << 0 << QPointF(4.5, 91.5);
    QTest::newRow("50 at the top") << 50 << QPointF(74, 22);
    QTest::newRow("100 at the right end") << 100 << QPointF(143.5, 91.5);
    QTest::newRow("above 100 is full") << 130 << QPointF(143.5, 91.5);
  }
  void gaugeMarker() {
    QFETCH(int, value);
    QFETCH(QPointF, marker);
    const QPointF at = GaugePainter{value, Qt::red, Qt::gray}.markerCentre(QSizeF(148, 96));
    QVERIFY2(qAbs(at.x() - marker.x()) < 0.01 && qAbs(at.y() - marker.y()) < 0.01,
             qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
  }

  void statsRow() {
    GlobalMarketStats s;
    s.marketCap = 2.5e12;
    s.marketCapChange24h = 0;
    s.btcDominance = 52.345;
    s.activeCoins = 1234567;
    MarketStatsRow row(s);
    QCOMPARE(MarketStatsRow::tilesPerLine(559), 2);
    QCOMPARE(MarketStatsRow::tilesPerLine(560), 4);
    QCOMPARE(row.heightForWidth(559), 2 * row.heightForWidth(560) + 10);
    QCOMPARE(row.values()[0], "$2.50T +0.00%");
    QCOMPARE(row.values()[2], "52.3%");
    QCOMPARE(row.values()[3], "1,234,567");
    QCOMPARE(MarketStatsRow::groupDigits(999), "999");
  }

  // Figures the server has not got yet read as a dash where they show, never as $0: the market's
  // cap on its tile, a mover's price on its row, the price a quick alert starts from.
  void noFigureShowsADash() {
    const QString dash = QString::fromUtf8("\u2014");
    GlobalMarketStats s;
    s.activeCoins = 5;
    // No figure for the cap, its change, the volume or the dominance: a dash each, never 0.
    QCOMPARE(MarketStatsRow(s).values(), (QStringList{dash + " " + dash, dash, dash, "5"}));

    MarketOverview o;
    OverviewCoin unquoted;
    unquoted.symbol = "NEW";
    OverviewCoin quoted;
    quoted.symbol = "BTC";
    quoted.price = 2;
    o.gainers = {unquoted, quoted};
    MarketMoversCard card(o, {});
    const auto priceOf = [&card](const QString& symbol) {
      QStringList texts;
      for (ElidedLabel* l : child<QWidget>(&card, "moverRow" + symbol)->findChildren<ElidedLabel*>()) texts << l->text();
      return texts;
    };
    QVERIFY(priceOf("NEW").contains(dash));
    QVERIFY(priceOf("BTC").contains("$2.00"));

    OverlayWindow w;
    [](QWidget* ctx) -> QCoro::Task<> { co_await QuickAlertDialog::show(ctx, MarketService(), "new", std::nullopt); }(&w.root);
    auto* dialog = qobject_cast<QuickAlertDialog*>(w.overlays->topContent());
    QVERIFY(dialog);
    QCOMPARE(child<TextField>(dialog, "quickAlertTarget")->edit()->text(), QString());
    QCOMPARE(child<ElidedLabel>(dialog, "quickAlertNow")->text(), "Now " + dash);
    dismissOverlay(dialog);
  }

  void moversFallBackToTheFirstTab() {
    MarketOverview o = btcMovers();
    const OverviewCoin coin = o.gainers.first();
    QStringList tapped;
    MarketMoversCard card(o, [&](const OverviewCoin& c) { tapped << c.symbol; });
    // The chip marked as chosen is the tab shown, not the one asked for.
    auto marked = [&] {
      QStringList out;
      for (Chip* c : card.findChildren<Chip*>())
        if (c->isSelected()) out << c->objectName();
      return out;
    };
    card.choose(1);
    QCOMPARE(card.shownTab(), 1);
    QCOMPARE(marked(), QStringList{"moversChip1"});
    o.losers.clear();
    card.setOverview(o);
    QCOMPARE(card.shownTab(), 0);
    QCOMPARE(card.chosenTab(), 1);
    QCOMPARE(marked(), QStringList{"moversChip0"});
    o.losers = {coin};
    card.setOverview(o);
    QCOMPARE(card.shownTab(), 1);
    QCOMPARE(marked(), QStringList{"moversChip1"});
    QTest::mouseClick(child<QAbstractButton>(&card, "moverRowBTC"), Qt::LeftButton);
    QCOMPARE(tapped, QStringList{"BTC"});
    card.setOverview(MarketOverview{});
    QCOMPARE(card.shownTab(), -1);
    QVERIFY(card.isHidden());
  }

  // A choice made from the keyboard, and a new overview, keep the chips where they are: the
  // focused chip stays focused.
  void moversChipsStay() {
    MarketOverview o = btcMovers();
    o.trending = o.gainers;
    QWidget window;
    window.resize(400, 400);
    auto* card = new MarketMoversCard(o, {}, &window);
    card->setGeometry(0, 0, 400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer<QAbstractButton> losers = child<QAbstractButton>(card, "moversChip1");
    losers->setFocus(Qt::TabFocusReason);
    QTest::keyClick(losers, Qt::Key_Space);
    QCOMPARE(card->shownTab(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(losers);
    QCOMPARE(QApplication::focusWidget(), losers.data());
    o.trending.clear();
    card->setOverview(o);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(losers);
    QCOMPARE(QApplication::focusWidget(), losers.data());
    QVERIFY(!child<QAbstractButton>(card, "moversChip3")->isVisibleTo(card));
    QVERIFY(child<QAbstractButton>(card, "moversChip0")->isVisibleTo(card));
  }

  // ---- the chart page

  void tvSymbol_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("provider");
    QTest::newRow("btc") << "btc" << "BTCUSDT";
    QTest::newRow("pair with slash") << "BTC/USDT" << "BTCUSDT";
    QTest::newRow("eth-usd") << "eth-usd" << "ETHUSD";
    QTest::newRow("usdc quote stays") << "BTCUSDC" << "BTCUSDC";
    QTest::newRow("usdt itself") << "usdt" << "USDT";
    QTest::newRow("digits") << "1000pepe" << "1000PEPEUSDT";
  }
  void tvSymbol() {
    QFETCH(QString, symbol);
    QTEST(InlineSymbolChart::tvSymbol(symbol), "provider");
  }

  void embedHtmlConfiguration() {
    const QString dark = ChartService::embedHtml("BTCUSD", true);
    const QString light = ChartService::embedHtml("BTCUSD", false);
    QVERIFY(dark.startsWith("<!DOCTYPE html>"));
    QVERIFY(dark.contains("<title>BTCUSD \u2014 Tavlen</title>"));
    QVERIFY(dark.contains("background: #0D1117"));
    QVERIFY(light.contains("background: #F3F5F9"));
    QVERIFY(dark.contains("\"theme\": \"dark\""));
    QVERIFY(light.contains("\"theme\": \"light\""));
    QVERIFY(dark.contains("height:calc(100% - 32px);width:100%"));
    QVERIFY(dark.contains("Track all markets on TradingView"));
    QVERIFY(dark.contains(ChartService::providerScriptHost() + "/external-embedding/embed-widget-advanced-chart.js"));
    QVERIFY(dark.contains("\"support_host\": \"" + ChartService::providerHome() + "\""));
    QVERIFY(dark.contains("rel=\"noopener nofollow\" target=\"_blank\""));
    // The configuration's keys in their order, "style" as a text.
    const QStringList keys{"autosize", "symbol", "interval", "timezone", "theme",
                           "style", "locale", "allow_symbol_change", "calendar", "support_host"};
    qsizetype at = 0;
    for (const QString& k : keys) {
      const qsizetype next = dark.indexOf("\"" + k + "\":", at);
      QVERIFY2(next > at, qPrintable(k));
      at = next;
    }
    QVERIFY(dark.contains("\"style\": \"1\""));
    QVERIFY(dark.contains("\"autosize\": true"));
    QVERIFY(dark.contains("\"calendar\": false"));
  }

  void embedHtmlEscapesTheSymbol() {
    const QString page = ChartService::embedHtml("A</script><b>\"x\"&", true);
    QVERIFY(!page.contains("</script><b>"));
    QVERIFY(page.contains("<title>A&lt;/script&gt;&lt;b&gt;&quot;x&quot;&amp; \u2014 Tavlen</title>"));
    QVERIFY(page.contains("\"symbol\": \"A\\u003c/script\\u003e\\u003cb\\u003e\\\"x\\\"\\u0026\""));
  }

  void chartFileForBothThemes() {
    QList<QUrl> opened;
    setOpenerForTests([&](const QUrl& u) {
      opened << u;
      return true;
    });
    TestAwait::finish(ChartService::openAdvancedChart("eth", true));
    TestAwait::finish(ChartService::openAdvancedChart("eth", false));
    TestAwait::finish(ChartService::openAdvancedChart("eth", true));  // the same file again
    setOpenerForTests({});
    QCOMPARE(opened.size(), 3);
    const QString dark = opened[0].toLocalFile(), light = opened[1].toLocalFile();
    QCOMPARE(QFileInfo(dark).fileName(), "tavlen_chart_eth_dark.html");
    QCOMPARE(QFileInfo(light).fileName(), "tavlen_chart_eth_light.html");
    QCOMPARE(opened[2].toLocalFile(), dark);
    QCOMPARE(QFileInfo(dark).canonicalPath(), QFileInfo(ChartService::chartFolder()).canonicalFilePath());
    QVERIFY(ChartService::chartFolder().startsWith(QDir::tempPath()));
    QFile f(dark);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    QVERIFY(page.contains("<title>ETHUSD \u2014 Tavlen</title>"));
    QVERIFY(page.contains("\"theme\": \"dark\""));
#ifdef Q_OS_UNIX
    QCOMPARE(QFileInfo(ChartService::chartFolder()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
    // Only letters and digits of the symbol reach the file name.
    QCOMPARE(QFileInfo(ChartService::chartFilePath("../E t/h", true)).fileName(), "tavlen_chart_eth_dark.html");
  }

  // The web view starts with the first chart shown, not when the chart is made; the spinner stays
  // until the page reports it has loaded.
  void inlineChartStartsOnFirstShow() {
    QWidget host;
    host.resize(700, 400);
    auto* chart = new InlineSymbolChart("btc", 320, &host);
    QCOMPARE(chart->height(), 330);
    QVERIFY(!chart->initialised());
    QVERIFY(!chart->findChild<WebView*>());
    host.show();
    QTRY_VERIFY(chart->initialised());
    auto* view = chart->findChild<WebView*>("inlineChartView");
    QVERIFY(view && view->isAvailable());
    QVERIFY(child(chart, "inlineChartSpinner")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(chart->loaded(), 30000);
    QVERIFY(!child(chart, "inlineChartSpinner")->isVisible());
    if (const QString dir = qEnvironmentVariable("TAVLEN_SHOTS"); !dir.isEmpty()) saveShot(chart, dir + "/inline_chart.png");
  }

  // A link never navigates the view: it is handed on to be opened in the browser; a page that moves
  // itself elsewhere is refused.
  void webViewHandsLinksOn() {
    WebView view;
    view.resize(400, 300);
    view.show();
    QSignalSpy links(&view, &WebView::linkRequested);
    QSignalSpy loads(&view, &WebView::loadFinished);
    view.loadHtml("<a id='l' href='https://example.com/x'>x</a>"
                  "<script>window.onload = () => document.getElementById('l').click();</script>",
                  QUrl("https://example.com/"));
    QTRY_COMPARE_WITH_TIMEOUT(links.size(), 1, 30000);
    QCOMPARE(links.at(0).at(0).toUrl(), QUrl("https://example.com/x"));
    QTRY_VERIFY(loads.size() >= 1);
  }

  // A figure is never split inside its number: it breaks before its unit or is cut.
  void fitFigure_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");  // in widths of the figure's digits part
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << "9,000,000,000 TMN" << 100 << "9,000,000,000 TMN";
    QTest::newRow("breaks before the unit") << "9,000,000,000 TMN" << 14 << "9,000,000,000\nTMN";
    QTest::newRow("no unit: one line, cut") << "$9,000,000,000.00" << 8 << "cut";
    QTest::newRow("too narrow for the number: cut, not split") << "9,000,000,000 TMN" << 6 << "cut\nTMN";
  }
  void fitFigure() {
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QString, shown);
    const QFontMetricsF fm(Fonts::ui(13, QFont::DemiBold));
    const double width = fm.horizontalAdvance("0") * room;
    const QString out = ::fitFigure(text, fm, width);
    if (!shown.contains("cut")) {
      QCOMPARE(out, shown);
      return;
    }
    const QStringList lines = out.split('\n');
    QCOMPARE(lines.size(), int(shown.split('\n').size()));
    QVERIFY(lines.first().endsWith(QChar(0x2026)));
    QVERIFY(text.startsWith(lines.first().chopped(1)));  // a start of the number, never its middle
    for (const QString& line : lines) QVERIFY(fm.horizontalAdvance(line) <= width + 0.5);
  }

  // Three-digit ranks fit the rank column whole.
  void threeDigitRanksFit() {
    MarketTable table({});
    table.resize(900, 400);
    table.show();
    const int column = table.view()->columnWidth(MarketTableModel::Rank);
    QVERIFY(column >= 34);
    QVERIFY(QFontMetricsF(Fonts::ui(12.5)).horizontalAdvance("999") <= column - 6 - 2);
  }

  // ---- alerts

  void quickDefaultTarget_data() {
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("target");
    QTest::newRow("1.00") << 1.0 << "1.05";
    QTest::newRow("2") << 2.0 << "2.10";
    QTest::newRow("0.5") << 0.5 << "0.525000";
    QTest::newRow("0.02") << 0.02 << "0.021000";
    QTest::newRow("1000") << 1000.0 << "1050";
    QTest::newRow("several thousand") << 67250.42 << "70613";
  }
  void quickDefaultTarget() {
    QFETCH(double, price);
    QTEST(QuickAlertDialog::defaultTarget(price), "target");
  }

  void cardTexts() {
    QCOMPARE(PriceAlertsCard::_fmt(0.00012345), "0.0001");
    QCOMPARE(PriceAlertsCard::_fmt(2.5), "2.50");
    QCOMPARE(PriceAlertsCard::_fmt(70000.4), "70000");
    PriceAlert a;
    a.active = false;
    a.triggeredPrice = 3198.4;
    a.note = "take profit";
    QCOMPARE(PriceAlertsCard::_subtitle(a), "Fired at $3198");
    QCOMPARE(PriceAlertsCard::_target(a), QString::fromUtf8("\u2014"));  // a target the answer lacked
    a.targetPrice = 70000;
    QCOMPARE(PriceAlertsCard::_target(a), "$70000");
    a.active = true;
    QCOMPARE(PriceAlertsCard::_subtitle(a), "take profit");
    // The note is the server's copy of what was typed: an override in it cannot reorder the row.
    a.note = QString("take ") + QChar(0x202E) + "profit";
    QVERIFY(!PriceAlertsCard::_subtitle(a).contains(QChar(0x202E)));
    QVERIFY(PriceAlertsCard::_subtitle(a).contains("profit"));
    a.note = "";
    QCOMPARE(PriceAlertsCard::_subtitle(a), "Watching…");
    a.priceAtCreation = 1.5;
    QCOMPARE(PriceAlertsCard::_subtitle(a), "Set when price was $1.50");
  }
};

// The dialogs and the card against the development back end.
class TestPriceAlerts : public QObject {
  Q_OBJECT
  std::unique_ptr<DevFixture> m_dev;

  void signIn() { m_dev->signIn(); }
  QList<DevRequest> alertPosts() {
    QList<DevRequest> out;
    for (const DevRequest& r : m_dev->server().requests())
      if (r.method == "POST" && r.path == "/api/3004/assets/alerts") out << r;
    return out;
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    signIn();
  }
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void addDialogChecks_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank symbol first") << "  "
                                        << "abc"
                                        << "Enter an asset symbol (e.g. BTC).";
    // A decimal comma is told as such, not read as another figure.
    QTest::newRow("a decimal comma") << "BTC" << "0,55" << NumberText::kCommaNotThousands;
    QTest::newRow("a decimal comma after a digit") << "BTC" << "1,5" << NumberText::kCommaNotThousands;
    QTest::newRow("points for thousands") << "BTC" << "1.234,5" << NumberText::kCommaNotThousands;
    QTest::newRow("zero") << "BTC" << "0" << "Enter a valid target price.";
    QTest::newRow("negative") << "BTC" << "-5" << "Enter a valid target price.";
    QTest::newRow("infinite") << "BTC" << "inf" << "Enter a valid target price.";
    // Beyond what an alert takes, or too long for any figure: its own words, not "valid".
    QTest::newRow("past the highest") << "BTC" << "1000000000001" << MarketService::kAlertPriceTooLarge;
    QTest::newRow("400 digits") << "BTC" << QString(400, u'9') << MarketService::kAlertPriceTooLarge;
    QTest::newRow("an exponent past any figure") << "BTC" << "1e400" << MarketService::kAlertPriceTooLarge;
    QTest::newRow("the highest") << "NOPE" << "1000000000000"
                                 << ApiError::fromHttp({404, R"({"message":"Unknown symbol","code":"NOT_FOUND"})"}, "x").displayMessage();
    QTest::newRow("server refuses") << "NOPE" << "10" << ApiError::fromHttp({404, R"({"message":"Unknown symbol","code":"NOT_FOUND"})"}, "x").displayMessage();
  }
  void addDialogChecks() {
    QFETCH(QString, symbol);
    QFETCH(QString, target);
    OverlayWindow w;
    auto* dialog = new AddAlertDialog;
    auto result = showAppDialog<bool>(&w.root, dialog);
    child<TextField>(dialog, "addAlertSymbol")->setText(symbol);
    child<TextField>(dialog, "addAlertTarget")->setText(target);
    QTest::mouseClick(child<QAbstractButton>(dialog, "addAlertCreate"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isBusy());
    QTEST(dialog->errorText(), "error");
    QCOMPARE(child<TextField>(dialog, "addAlertTarget")->text(), target);
    QCOMPARE(w.overlays->count(), 1);
  }

  void addDialogSendsTrimmedUpperSymbol() {
    bool closedWith = false;
    bool done = false;
    OverlayWindow w;
    auto* dialog = new AddAlertDialog;
    [](QWidget* ctx, AddAlertDialog* d, bool* out, bool* finished) -> QCoro::Task<> {
      const std::optional<bool> closed = co_await showAppDialog<bool>(ctx, d);
      *out = closed.value_or(false);
      *finished = true;
    }(&w.root, dialog, &closedWith, &done);
    QTest::keyClicks(child<TextField>(dialog, "addAlertSymbol")->edit(), " eth ");
    child<TextField>(dialog, "addAlertTarget")->setText("3500");
    QTest::mouseClick(child<QAbstractButton>(dialog, "addAlertCreate"), Qt::LeftButton);
    QTRY_VERIFY(done);
    QVERIFY(closedWith);
    const QJsonObject body = alertPosts().last().jsonObject();
    QCOMPARE(body.value("symbol").toString(), "ETH");
    QCOMPARE(body.value("targetPrice").toDouble(), 3500.0);
    QVERIFY(!body.contains("note"));
  }

  // Enter in any of the add dialog's fields saves, as "Create alert" does, with what every field holds.
  void addDialogSavesOnEnter_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("symbol") << "addAlertSymbol";
    QTest::newRow("target") << "addAlertTarget";
    QTest::newRow("note") << "addAlertNote";
  }
  void addDialogSavesOnEnter() {
    QFETCH(QString, field);
    OverlayWindow w;
    auto* dialog = new AddAlertDialog;
    auto closed = TestAwait::start(showAppDialog<bool>(&w.root, dialog));
    child<TextField>(dialog, "addAlertSymbol")->setText("sol");
    child<TextField>(dialog, "addAlertTarget")->setText("180.5");
    child<TextField>(dialog, "addAlertNote")->setText("Take profit");
    // The dialog opens in the symbol; the user then goes to the field.
    QTRY_VERIFY(child<TextField>(dialog, "addAlertSymbol")->edit()->hasFocus());
    QLineEdit* edit = child<TextField>(dialog, field)->edit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(closed->done);
    QCOMPARE(closed->value, std::optional<std::optional<bool>>(std::optional<bool>(true)));
    QCOMPARE(alertPosts().size(), 1);
    const QJsonObject body = alertPosts().last().jsonObject();
    QCOMPARE(body.value("symbol").toString(), "SOL");
    QCOMPARE(body.value("targetPrice").toDouble(), 180.5);
    QCOMPARE(body.value("note").toString(), "Take profit");
  }

  void quickDialog() {
    QuickBench q;
    QVERIFY(q.dialog);
    QLineEdit* field = q.field;
    QCOMPARE(field->text(), "70613");
    if (const QString dir = qEnvironmentVariable("TAVLEN_SHOTS"); !dir.isEmpty()) saveShot(&q.w.root, dir + "/quick_alert.png");
    // The field takes no minus sign, typed or pasted.
    field->clear();
    QTest::keyClicks(field, "-0");
    QCOMPARE(field->text(), "0");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(q.dialog->errorText(), "Enter a price above zero.");
    // A price past what an alert takes is told so, not that it is no price; the text stays.
    field->setText(QString(400, u'9'));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(q.dialog->errorText(), MarketService::kAlertPriceTooLarge);
    QCOMPARE(field->text(), QString(400, u'9'));
    QCOMPARE(alertPosts().size(), 0);
    field->setText("70,000");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(q.done);
    QCOMPARE(*q.text, "Alert set — we will tell you when btc rises above $70,000.00.");
    QCOMPARE(alertPosts().last().jsonObject().value("symbol").toString(), "btc");
    QCOMPARE(alertPosts().last().jsonObject().value("targetPrice").toDouble(), 70000.0);
  }

  // The quick field takes digits, "." and ",", typed and pasted; saving reads it without its commas.
  // A paste is read as one number, as in every number field.
  void quickFieldTakesCommas_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("sent");
    QTest::newRow("typed thousands") << "70,000" << "" << "70,000" << 70000.0;
    QTest::newRow("typed decimals") << "70,000.5" << "" << "70,000.5" << 70000.5;
    QTest::newRow("typed with a sign and letters") << "-$70,0a00" << "" << "70,000" << 70000.0;
    QTest::newRow("pasted with a sign") << "" << "$70,000" << "70000" << 70000.0;
    QTest::newRow("pasted decimals") << "" << "1,234.5" << "1234.5" << 1234.5;
  }
  void quickFieldTakesCommas() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QuickBench q;
    QVERIFY(q.dialog);
    QLineEdit* field = q.field;
    field->clear();
    if (!typed.isEmpty()) QTest::keyClicks(field, typed);
    else InputFilter::paste(field, pasted);
    QTEST(field->text(), "shown");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(q.done);
    QCOMPARE(alertPosts().size(), 1);
    QTEST(alertPosts().last().jsonObject().value("targetPrice").toDouble(), "sent");
  }

  // A "," in the quick field is a thousands separator only before exactly three digits of the whole
  // part: any other is refused under the field, the text kept and nothing sent, so "0,55" on a
  // $1.00 coin never becomes an alert at $55.
  void quickFieldReadsCommasAsThousandsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("sent");  // 0: refused
    QTest::newRow("a decimal comma") << "0,55" << 0.0;
    QTest::newRow("one decimal after a comma") << "1,5" << 0.0;
    QTest::newRow("points for thousands") << "1.234,5" << 0.0;
    QTest::newRow("four digits after a comma") << "1,2345" << 0.0;
    QTest::newRow("a comma first") << ",555" << 0.0;
    QTest::newRow("three decimals after a comma") << "0,550" << 0.0;
    QTest::newRow("four digits before a comma") << "1234,567" << 0.0;
    QTest::newRow("thousands") << "70,000" << 70000.0;
    QTest::newRow("thousands with decimals") << "1,234.5" << 1234.5;
    QTest::newRow("millions") << "1,000,000" << 1000000.0;
  }
  void quickFieldReadsCommasAsThousandsOnly() {
    QFETCH(QString, typed);
    QFETCH(double, sent);
    QuickBench q;
    QVERIFY(q.dialog);
    q.field->clear();
    QTest::keyClicks(q.field, typed);
    QTest::keyClick(q.field, Qt::Key_Return);
    if (sent == 0) {
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(q.dialog->errorText(), NumberText::kCommaNotThousands);
      QVERIFY(q.dialog->findChild<QWidget*>("quickAlertError")->isVisible());
      QCOMPARE(q.field->text(), typed);
      QCOMPARE(alertPosts().size(), 0);
      QVERIFY(!q.done);
    } else {
      QTRY_VERIFY(q.done);
      QCOMPARE(alertPosts().size(), 1);
      QCOMPARE(alertPosts().last().jsonObject().value("targetPrice").toDouble(), sent);
    }
  }

  // The add-alert dialog reads a "," by the same rule: the text stays and the line shows under the
  // form for one that separates no thousands, and "70,000" makes an alert at 70000.
  void addDialogReadsCommasAsThousandsOnly_data() { quickFieldReadsCommasAsThousandsOnly_data(); }
  void addDialogReadsCommasAsThousandsOnly() {
    QFETCH(QString, typed);
    QFETCH(double, sent);
    // Before the window: a dialog still open when the window goes answers into it.
    bool done = false;
    OverlayWindow w;
    auto* dialog = new AddAlertDialog;
    [](QWidget* ctx, AddAlertDialog* d, bool* finished) -> QCoro::Task<> {
      co_await showAppDialog<bool>(ctx, d);
      *finished = true;
    }(&w.root, dialog, &done);
    QTest::keyClicks(child<TextField>(dialog, "addAlertSymbol")->edit(), "BTC");
    QLineEdit* target = child<TextField>(dialog, "addAlertTarget")->edit();
    QTest::keyClicks(target, typed);
    QTest::mouseClick(child<QAbstractButton>(dialog, "addAlertCreate"), Qt::LeftButton);
    if (sent == 0) {
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(dialog->errorText(), NumberText::kCommaNotThousands);
      QCOMPARE(target->text(), typed);
      QCOMPARE(alertPosts().size(), 0);
      QVERIFY(!done);
      return;
    }
    QTRY_VERIFY(done);
    QCOMPARE(alertPosts().size(), 1);
    QCOMPARE(alertPosts().last().jsonObject().value("targetPrice").toDouble(), sent);
  }

  // A save the server refuses ("Too many alerts") gives the field its focus back: Enter saves again
  // and Esc closes the dialog.
  void quickDialogKeepsItsKeysAfterARefusal() {
    QuickBench q;
    QVERIFY(q.dialog);
    QLineEdit* field = q.field;
    QTRY_VERIFY(field->hasFocus());
    m_dev->server().scriptFault("POST", "/api/3004/assets/alerts", {.status = 400, .body = R"({"message":"Too many alerts"})", .times = 2});
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(q.dialog->errorText(), QString("Too many alerts"));
    QTRY_VERIFY(field->isEnabled() && field->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(alertPosts().size(), 2);
    QTRY_VERIFY(field->isEnabled() && field->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(q.done);
    QVERIFY(!q.text);
  }

  // The server's symbol is its own run in the sentence that confirms the alert: a right-to-left one
  // cannot pull the words beside it into its direction, and a plain one reads as it always did.
  void quickConfirmationIsolatesTheSymbol() {
    const QString rtl = QString::fromUtf8("\u062a\u062a\u0631");
    QCOMPARE(QuickAlertDialog::confirmation(rtl, false, 2),
             "Alert set — we will tell you when " + (QChar(0x2068) + rtl + QChar(0x2069)) + " falls below $2.00.");
    QCOMPARE(QuickAlertDialog::confirmation("btc", true, 70000),
             QString("Alert set — we will tell you when btc rises above $70,000.00."));
  }

  void cardListsAddsAndDeletes() {
    TestWindow w(900, 700);  // with the toasts, where a failed removal is told
    auto* card = new PriceAlertsCard(&w.root);
    QTRY_VERIFY(!card->isLoading());
    QCOMPARE(card->alerts().value()->size(), 2);
    // The mark of a fired alert stands on its own row only.
    for (const PriceAlert& a : *card->alerts().value()) {
      auto* row = card->findChild<QWidget*>("alertRow" + a.id);
      QVERIFY(row);
      auto* triggered = row->findChild<QWidget*>("alertTriggered");
      QVERIFY(triggered);
      QCOMPARE(triggered->isVisibleTo(row), !a.active);
    }
    if (const QString dir = qEnvironmentVariable("TAVLEN_SHOTS"); !dir.isEmpty()) {
      card->resize(520, card->sizeHint().height());
      saveShot(card, dir + "/alerts_card.png");
    }
    const QString first = card->alerts().value()->first().id;
    QTest::mouseClick(card->findChild<QWidget*>("alertRow" + first)->findChild<QAbstractButton*>("alertDelete"),
                      Qt::LeftButton);
    QTRY_COMPARE(card->alerts().value()->size(), 1);
    // Deleting the other one fails on the server: its row stays, the error is told.
    const QString second = card->alerts().value()->first().id;
    m_dev->server().scriptFault("DELETE", "/api/3004/assets/alerts/" + second, {.status = 500});
    card->_delete(card->alerts().value()->first());
    QTRY_COMPARE(AppToast::currentText(), PriceAlertsCard::kRemoveFailed);
    QVERIFY(!AppToast::currentIsSuccess());
    QTRY_VERIFY(!card->isDeleting(second));
    QCOMPARE(card->alerts().value()->size(), 1);
    QVERIFY(card->findChild<QWidget*>("alertRow" + second)->isVisibleTo(card));

    QTest::mouseClick(child<QAbstractButton>(card, "priceAlertsNew"), Qt::LeftButton);
    auto* dialog = qobject_cast<AddAlertDialog*>(w.overlays->topContent());
    QVERIFY(dialog);
    if (const QString dir = qEnvironmentVariable("TAVLEN_SHOTS"); !dir.isEmpty()) saveShot(&w.root, dir + "/add_alert.png");
    child<TextField>(dialog, "addAlertSymbol")->setText("SOL");
    child<TextField>(dialog, "addAlertTarget")->setText("200");
    QTest::mouseClick(child<QAbstractButton>(dialog, "addAlertCreate"), Qt::LeftButton);
    QTRY_COMPARE(card->alerts().value() ? card->alerts().value()->size() : 0, 2);
    QCOMPARE(card->alerts().value()->first().symbol, "SOL");
  }

  // A removal the server carried out but whose answer never came: the list read again takes the
  // row away, rather than leaving an alert that no longer exists to be removed a second time.
  void lostRemovalReadsTheListAgain() {
    OverlayWindow w;
    auto* card = new PriceAlertsCard(&w.root);
    QTRY_VERIFY(!card->isLoading());
    QCOMPARE(card->alerts().value()->size(), 2);
    const QString first = card->alerts().value()->first().id;
    DevFault lost;
    lost.drop = true;
    m_dev->server().scriptFault("DELETE", "/api/3004/assets/alerts/" + first, lost);
    QTest::mouseClick(card->findChild<QWidget*>("alertRow" + first)->findChild<QAbstractButton*>("alertDelete"),
                      Qt::LeftButton);
    QTRY_VERIFY(!card->findChild<QWidget*>("alertRow" + first));
    QCOMPARE(card->alerts().value()->size(), 1);
  }

  // Shown again, the card reads its alerts behind the ones shown; a delete that lands while that
  // read is out must not come back with the read's answer, which the server gave before it.
  void deleteDuringQuietReadStaysDeleted() {
    OverlayWindow w;
    auto* card = new PriceAlertsCard(&w.root);
    QTRY_VERIFY(!card->isLoading());
    QCOMPARE(card->alerts().value()->size(), 2);
    QJsonArray before;
    for (const PriceAlert& a : *card->alerts().value())
      before.append(QJsonObject{{"id", a.id}, {"symbol", a.symbol}, {"targetPrice", a.targetPrice.value_or(0)},
                                {"direction", a.direction}, {"active", a.active}});
    // The list as it stood when the read was answered, held until the delete has answered.
    m_dev->server().scriptFault(
        "GET", "/api/3004/assets/alerts",
        {.status = 200, .body = QJsonDocument(QJsonObject{{"data", before}}).toJson(), .gated = true});
    card->refreshQuietly();
    QTRY_COMPARE(m_dev->server().heldAt("GET", "/api/3004/assets/alerts"), 1);
    const QString first = card->alerts().value()->first().id;
    QTest::mouseClick(card->findChild<QWidget*>("alertRow" + first)->findChild<QAbstractButton*>("alertDelete"),
                      Qt::LeftButton);
    QTRY_COMPARE(card->alerts().value()->size(), 1);
    QCOMPARE(m_dev->server().release("GET", "/api/3004/assets/alerts"), 1);
    QVERIFY(TestWait::noRequestOut());  // the read's late answer has come
    QTRY_VERIFY(card->alerts().isLoaded());
    QCOMPARE(card->alerts().value()->size(), 1);
    QVERIFY(!card->findChild<QWidget*>("alertRow" + first));
  }

  // A quiet read changes the rows in place: the rows of the alerts still there are the same
  // widgets and a new alert gets a row of its own. One that fails keeps the rows under a quiet
  // line (not the failure view), which goes once a read answers again.
  void quietReadsKeepTheRows() {
    OverlayWindow w;
    auto* card = new PriceAlertsCard(&w.root);
    QTRY_VERIFY(card->alerts().isLoaded());
    auto rowsShown = [card] {
      QList<QPointer<QWidget>> rows;
      for (const PriceAlert& a : *card->alerts().lastValue())
        if (auto* row = card->findChild<QWidget*>("alertRow" + a.id); row && row->isVisibleTo(card)) rows << row;
      return rows;
    };
    const QList<QPointer<QWidget>> before = rowsShown();
    QCOMPARE(before.size(), 2);
    QVERIFY(TestAwait::finish(MarketService().createAlert("SOL", 200)).first);
    card->refreshQuietly();
    QTRY_COMPARE(card->alerts().value()->size(), 3);
    QTest::qWait(0);  // rows dropped by the read would be gone now
    QCOMPARE(rowsShown().size(), 3);
    for (const QPointer<QWidget>& row : before) QVERIFY(row && rowsShown().contains(row));

    auto* stale = card->findChild<QWidget*>("priceAlertsStale");
    QVERIFY(stale && !stale->isVisibleTo(card));
    m_dev->server().scriptFault("GET", "/api/3004/assets/alerts", {.status = 500});
    card->refreshQuietly();
    QTRY_VERIFY(card->showsStale());
    QVERIFY(stale->isVisibleTo(card));
    QCOMPARE(child<TextLabel>(card, "priceAlertsStaleText")->text(), PriceAlertsCard::kStale);
    QVERIFY(!child<QWidget>(card, "priceAlertsError")->isVisibleTo(card));
    QTest::qWait(0);
    QCOMPARE(rowsShown().size(), 3);
    for (const QPointer<QWidget>& row : before) QVERIFY(row && rowsShown().contains(row));
    QTest::mouseClick(child<QAbstractButton>(card, "priceAlertsStaleRetry"), Qt::LeftButton);
    QTRY_VERIFY(!stale->isVisibleTo(card));
    QVERIFY(!card->showsStale());
    QCOMPARE(rowsShown().size(), 3);
  }

  // Without a session the alerts cannot be read: that is not a user without alerts.
  void cardWithoutSessionFails() {
    QCoro::waitFor(AuthService::logout());
    PriceAlertsCard card;
    QTRY_VERIFY(!card.isLoading());
    QVERIFY(card.alerts().isFailed());
    QVERIFY(!card.findChild<QWidget*>("priceAlertsEmpty")->isVisibleTo(&card));
    QCOMPARE(child<TextLabel>(&card, "priceAlertsError")->text(), PriceAlertsCard::kLoadFailed);
  }
};

TAVLEN_TEST(TestMarketParts);
TAVLEN_TEST(TestPriceAlerts);
#include "test_market_widgets.moc"
