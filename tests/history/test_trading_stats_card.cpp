/*
 * Tests the trading statistics card against a scripted dev server: its tile values and colours,
 * column counts by width, margin colour and exposure sums, tag grouping, export rows, repaint
 * rule, and how it loads, refreshes, fails and switches accounts. Each test gets a fresh signed-in
 * window from init, whose connection list supplies the ids, and cleanup drops it together with the
 * cards built under its root. Server answers are set per path with scriptFault before the card
 * asks. Gated answers are held until release, so a late reply can be ordered after a switch, and
 * clearFaults restores normal answers before a retry. The namespace helpers build tile maps and
 * history bodies and check which named parts are visible to the card.
 */
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "history_fixtures.h"
#include "services/currency.h"
#include "services/exchange_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/history/stats_charts.h"
#include "widgets/history/trading_stats_card.h"
#include "widgets/common/table_controls.h"

using HistoryFixture::position;
using HistoryFixture::series;

namespace {

// Drawn by a tile whose figure cannot be had, such as the worst trade when every trade won.
const QString kStatsCardDash = QString::fromUtf8("\u2014");

// Keys the tiles by label so a row can look one up; a repeated label would keep only the last one,
// and tiles() checks that fourteen distinct ones come back.
QMap<QString, StatTile> statsCardTiles(const QList<double>& nets) {
  QMap<QString, StatTile> out;
  for (const StatTile& t : TradingStatsCard::_tiles(TradeStats::from(series(nets)))) out.insert(t.label, t);
  return out;
}

// Builds a history answer of count closed long positions on one symbol, each with pnl 10 and ids
// symbol0, symbol1 and so on, so a test can tell whose answer the card shows by symbol and count.
QByteArray statsCardHistory(const QString& symbol, int count) {
  QJsonArray positions;
  for (int i = 0; i < count; ++i)
    positions.append(QJsonObject{{"tradeId", symbol + QString::number(i)}, {"symbol", symbol}, {"side", "long"},
                                 {"pnl", 10}, {"status", "closed"}, {"closedAt", "2026-03-04T12:00:00Z"}});
  // Wrapped as data.positions, the same shape the other scripted answers in this file use.
  return QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", positions}}}}).toJson();
}

// Whether a named part of the card shows (the card keeps its parts and hides those not wanted).
bool statsCardShows(QWidget* card, const QString& name) {
  // isVisibleTo(card) asks about the part's own state under the card, so it answers even for a
  // card that was never shown, as in several tests below; several children may share a name, and
  // any visible one is enough.
  for (QWidget* w : card->findChildren<QWidget*>(name))
    if (w->isVisibleTo(card)) return true;
  return false;
}

int statsCardShown(QWidget* card, const QString& name) {
  int n = 0;
  // A bool adds as 0 or 1, so this counts the visible parts with that name, such as the long and
  // short exposure tiles.
  for (QWidget* w : card->findChildren<QWidget*>(name)) n += w->isVisibleTo(card);
  return n;
}

}  // namespace

// The statistics card: its tiles, layout, tags, account section, loading and export.
class TestTradingStatsCard : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  // Connection ids from the service's list in init; the switching tests need at least two.
  QStringList m_connections;

  // Sets the window's size before a card lays out, so width-dependent columns come out as the test
  // expects.
  TestWindow& sized(int width, int height) {
    m_s->window.resize(width, height);
    return m_s->window;
  }

  // The path scriptFault keys on, so a scripted answer reaches only that connection's history
  // reads.
  QString historyPath(const QString& id) { return "/api/3006/exchange/connections/" + id + "/position-history"; }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    // Waits on the list task; a failed or short list stops the test here rather than at an index
    // further down.
    const auto list = TestAwait::finish(ExchangeService().list());
    QVERIFY(list && list->size() >= 2);
    m_connections.clear();
    for (const ExchangeConnection& c : *list) m_connections << c.id;
  }
  // Dropping the window also deletes each card made under its root, so no card outlives its test.
  void cleanup() { m_s.reset(); }

  // textColour true means the tile sets no colour of its own. With only wins {5, 10} each loss
  // figure is a dash and the profit factor is infinite; with two evens every per-trade figure is a
  // dash; {30, -10} gives a profit factor of 30 / 10 = 3.00 and an equity of 0, 30, 20 whose fall
  // of 10 is the max drawdown.
  void tiles_data() {
    QTest::addColumn<QList<double>>("nets");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("textColour");
    QTest::newRow("wins: worst") << QList<double>{5, 10} << "Worst trade" << kStatsCardDash << true;
    QTest::newRow("wins: avg loss") << QList<double>{5, 10} << "Avg loss" << kStatsCardDash << true;
    QTest::newRow("wins: risk/reward") << QList<double>{5, 10} << "Risk / reward" << kStatsCardDash << true;
    QTest::newRow("wins: profit factor") << QList<double>{5, 10} << "Profit factor" << QString::fromUtf8("\u221e")
                                         << true;
    QTest::newRow("wins: max dd") << QList<double>{5, 10} << "Max drawdown" << kStatsCardDash << true;
    QTest::newRow("wins: current dd") << QList<double>{5, 10} << "Current DD" << kStatsCardDash << true;
    QTest::newRow("wins: best") << QList<double>{5, 10} << "Best trade" << "$10.00" << false;
    QTest::newRow("wins: streak") << QList<double>{5, 10} << "Streak" << "2 wins" << false;
    QTest::newRow("evens: best") << QList<double>{0, 0} << "Best trade" << kStatsCardDash << true;
    QTest::newRow("evens: worst") << QList<double>{0, 0} << "Worst trade" << kStatsCardDash << true;
    QTest::newRow("evens: avg win") << QList<double>{0, 0} << "Avg win" << kStatsCardDash << true;
    QTest::newRow("evens: avg loss") << QList<double>{0, 0} << "Avg loss" << kStatsCardDash << true;
    QTest::newRow("evens: risk/reward") << QList<double>{0, 0} << "Risk / reward" << kStatsCardDash << true;
    QTest::newRow("evens: profit factor") << QList<double>{0, 0} << "Profit factor" << kStatsCardDash << true;
    QTest::newRow("mixed: profit factor") << QList<double>{30, -10} << "Profit factor" << "3.00" << true;
    QTest::newRow("mixed: avg loss") << QList<double>{30, -10} << "Avg loss" << "-$10.00" << false;
    QTest::newRow("mixed: max dd") << QList<double>{30, -10} << "Max drawdown" << "-$10.00" << false;
    // The fixture's leverage of 1 on the single trade averages to 1.0x.
    QTest::newRow("leverage") << QList<double>{1} << "Avg leverage" << "1.0x" << true;
  }
  void tiles() {
    QFETCH(QList<double>, nets);
    QFETCH(QString, label);
    QFETCH(bool, textColour);
    const QMap<QString, StatTile> all = statsCardTiles(nets);
    // Every list yields all fourteen tiles; a missing figure shows as a dash rather than dropping
    // its tile.
    QCOMPARE(all.size(), 14);
    QVERIFY(all.contains(label));
    QTEST(all[label].value, "value");
    QCOMPARE(!all[label].color.has_value(), textColour);
  }

  // Each pair of rows sits on either side of a step: below 360 two columns, from 360 three, from
  // 560 four.
  void columns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("359") << 359 << 2;
    QTest::newRow("360") << 360 << 3;
    QTest::newRow("559") << 559 << 3;
    QTest::newRow("560") << 560 << 4;
  }
  void columns() {
    QFETCH(int, width);
    QTEST(TradingStatsCard::_columnsFor(width), "columns");
  }

  void marginBarAndExposure() {
    // 0.8 is still the accent colour and 0.81 turns to down, so the step lies between them.
    QCOMPARE(TradingStatsCard::_marginColor(0.8), AppColors::accent());
    QCOMPARE(TradingStatsCard::_marginColor(0.81), AppColors::down());
    QList<ExchangePosition> open;
    // Five sides at mark 10: buy and long make the long side, while sell, short and the empty side
    // all count as short.
    for (const auto& [side, size] : QList<QPair<QString, double>>{{"buy", 1}, {"long", 2}, {"sell", 4}, {"short", 8}, {"", 16}}) {
      ExchangePosition p;
      p.side = side;
      p.size = size;
      p.markPrice = 10;
      open << p;
    }
    const TradingStatsCard::Exposure e = TradingStatsCard::_exposure(open);
    // (1 + 2) × 10 = 30 long and (4 + 8 + 16) × 10 = 280 short.
    QCOMPARE(e.longUsd, 30.0);
    QCOMPARE(e.shortUsd, 280.0);
    QVERIFY(!e.longPartial && !e.shortPartial);
    // A position without its size or mark adds nothing, and its side's total says it is partial.
    open[0].size.reset();
    open[2].markPrice.reset();
    const TradingStatsCard::Exposure partial = TradingStatsCard::_exposure(open);
    // Without the buy's size, 20 long remains; without the sell's mark, (8 + 16) × 10 = 240 short
    // remains.
    QCOMPARE(partial.longUsd, 20.0);
    QCOMPARE(partial.shortUsd, 240.0);
    QVERIFY(partial.longPartial && partial.shortPartial);
    // Only the text of a partial side gets the suffix.
    QCOMPARE(TradingStatsCard::_exposureText(partial.longUsd, true), "$20.00 (partial)");
    QCOMPARE(TradingStatsCard::_exposureText(30, false), "$30.00");
  }

  void tags() {
    QList<PositionHistoryEntry> closed;
    JournalMap journal;
    // Seven tags used 7, 6, … 1 times; a trade carries two tags and counts once in each.
    int n = 0;
    // Tag k is used 7 − k times, its trades alternating +2 and −1, so tag0 has four wins and three
    // losses: 4 × 2 − 3 = 5.
    for (int tag = 0; tag < 7; ++tag) {
      for (int i = 0; i < 7 - tag; ++i) {
        PositionHistoryEntry p = position(i % 2 ? -1 : 2, double(n));
        p.id = QString("t%1").arg(n++);
        closed << p;
        journal.insert(p.id, JournalEntry{{}, {QString("tag%1").arg(tag)}});
      }
    }
    PositionHistoryEntry both = position(4, 99.0);
    both.id = "both";
    closed << both;
    // The shared trade adds its 4 to both tag5 and tag6.
    journal.insert("both", JournalEntry{{}, {"tag5", "tag6"}});
    PositionHistoryEntry unjournaled = position(4, 100.0);
    unjournaled.id = "none";
    // A trade with no journal entry belongs to no tag.
    closed << unjournaled;
    const QList<TagStat> stats = TradingStatsCard::_byTag(closed, journal);
    // Seven tags are in use but six come back: tag6, with its own trade and the shared one, has
    // the lowest count (2) and falls off.
    QCOMPARE(stats.size(), 6);
    QCOMPARE(stats[0].tag, QString("tag0"));
    QCOMPARE(stats[0].count, 7);
    QCOMPARE(stats[0].wins, 4);
    QCOMPARE(stats[0].pnl, 4 * 2.0 - 3);
    QCOMPARE(stats[5].tag, QString("tag5"));
    QCOMPARE(stats[5].count, 3);  // two of its own and the shared trade
    QCOMPARE(stats[5].pnl, 2 + (-1) + 4.0);
  }

  void texts() {
    QCOMPARE(TradingStatsCard::_tradesText(0), QString("0 trades"));
    QCOMPARE(TradingStatsCard::_tradesText(1), QString("1 trade"));
    QCOMPARE(TradingStatsCard::_tradesText(2), QString("2 trades"));
    // Twelve export columns; the row below checks that the side is upper-cased, that net is pnl
    // less fee (5 − 1 = 4) and that a missing open time exports as an empty string.
    QCOMPARE(TradingStatsCard::_exportColumns().size(), 12);
    PositionHistoryEntry p = position(5, 0, "buy");
    p.fee = 1;
    const QJsonObject row = TradingStatsCard::_exportRows({p}).first();
    QCOMPARE(row["side"].toString(), QString("BUY"));
    QCOMPARE(row["net"].toDouble(), 4.0);
    QCOMPARE(row["openedAt"].toString(), QString());
    QVERIFY(row["closedAt"].toString().startsWith("2026-03-04T12:00:00"));
  }

  void curveRepaintsOnlyForAnotherList() {
    // shouldRepaint answers by the list each painter holds and by positive, not by the curve's
    // values: a copy sharing the list asks for no repaint, while a separately built list with
    // equal values asks for one.
    EquityCurvePainter a{{0, 1, 2}, true, Qt::gray};
    EquityCurvePainter same = a;  // a copy shares its list
    QVERIFY(!same.shouldRepaint(a));
    EquityCurvePainter equalValues{{0, 1, 2}, true, Qt::gray};
    QVERIFY(equalValues.shouldRepaint(a));
    same.positive = false;
    QVERIFY(same.shouldRepaint(a));
  }

  void loadsAndShowsFigures() {
    TestWindow& window = sized(900, 900);
    // The last two arguments are account figures: 750 and 250 show a margin of 25%, as 250 of
    // their 1000 sum; later tests use 500 and 500 for 50%, and 20 and 80 for the 0.8 accent step.
    auto* card = new TradingStatsCard(m_connections[0], {}, 750, 250, &window.root);
    // A fixed width of 700 is past the 560 step, so the grid should settle on four columns.
    card->setFixedWidth(700);
    card->show();
    // The history read is asynchronous; QTRY polls until it has answered.
    QTRY_VERIFY(!card->isLoading());
    QVERIFY(!card->error());
    QVERIFY(!card->closed().isEmpty());
    for (const PositionHistoryEntry& p : card->closed()) QVERIFY(!p.isOpen());
    QVERIFY(card->findChild<QWidget*>("statsAchievements"));
    QVERIFY(card->findChild<ExportButton*>("statsExport"));
    QVERIFY(card->findChild<QWidget*>("statsAccount"));
    auto* margin = card->findChild<TextLabel*>("statsMarginText");
    QVERIFY(margin);
    QVERIFY(margin->text().startsWith("25%"));
    // Columns follow the laid-out width, which only settles after the card is shown, hence the
    // retry.
    QTRY_VERIFY(card->tileColumns() == 4);
  }

  void accountSectionFollowsTheAccount() {
    TestWindow& window = m_s->window;
    // Never shown: the checks below work only because the helpers use isVisibleTo.
    auto* card = new TradingStatsCard(m_connections[0], {}, 20, 80, &window.root);
    QTRY_VERIFY(!card->isLoading());
    QTRY_VERIFY(statsCardShows(card, "statsMarginBar"));
    QCOMPARE(card->findChild<FillBar*>("statsMarginBar")->color(), AppColors::accent());
    // No open positions yet, so no exposure tiles.
    QVERIFY(!statsCardShows(card, "exposureTile"));
    ExchangePosition shortOne;
    shortOne.side = "sell";
    shortOne.size = 2;
    shortOne.markPrice = 50;
    // 81 of 100 makes 0.81, past the step, and one open short brings up both exposure tiles.
    card->setAccount({shortOne}, 19, 81);
    QTRY_COMPARE(card->findChild<FillBar*>("statsMarginBar")->color(), AppColors::down());
    QTRY_COMPARE(statsCardShown(card, "exposureTile"), 2);
    // No USDT and no open positions: no account section at all.
    card->setAccount({}, 0, 0);
    QTRY_VERIFY(!statsCardShows(card, "statsAccount"));
  }

  // The overview hands the account over every 30 s while positions are open, and reads the history
  // again when the card's section comes back: the card's parts take the new figures where they
  // stand, so the export button keeps the focus and no tile or row is made anew.
  void newFiguresInPlace() {
    TestWindow& window = sized(900, 900);
    auto* card = new TradingStatsCard(m_connections[0], {}, 750, 250, &window.root);
    card->setFixedWidth(700);
    card->show();
    QTRY_VERIFY(card->tileGrid());
    QWidget* tiles = card->tileGrid();
    auto* margin = card->findChild<TextLabel*>("statsMarginText");
    auto* net = card->findChild<TextLabel*>("statsNet");
    auto* exportButton = card->findChild<ExportButton*>("statsExport");
    QVERIFY(margin && net && exportButton);
    // The window must be active for the button to take the focus that the test later checks is
    // kept.
    window.root.activateWindow();
    exportButton->setFocus();
    QTRY_VERIFY(exportButton->hasFocus());
    const QString netBefore = net->text();

    ExchangePosition longOne;
    longOne.side = "long";
    longOne.size = 1;
    longOne.markPrice = 100;
    // setAccount applies at once, so the margin text is compared without waiting.
    card->setAccount({longOne}, 500, 500);
    QCOMPARE(margin->text().left(3), QString("50%"));
    QCOMPARE(statsCardShown(card, "exposureTile"), 2);

    // A position closed elsewhere, then the card reads the history again.
    const int before = int(card->closed().size());
    // One more position than before, each with pnl 10, so the count shows that the new read has
    // arrived.
    m_s->dev.server().scriptFault("GET", historyPath(m_connections[0]), DevFault{.status = 200, .body = statsCardHistory("NEW", before + 1)});
    card->refreshQuietly();
    QTRY_COMPARE(int(card->closed().size()), before + 1);
    QVERIFY(net->text() != netBefore);
    // The same widget pointers mean the parts were updated rather than rebuilt, which is why the
    // export button keeps its focus.
    QCOMPARE(card->tileGrid(), tiles);
    QCOMPARE(card->findChild<TextLabel*>("statsMarginText"), margin);
    QCOMPARE(card->findChild<TextLabel*>("statsNet"), net);
    QCOMPARE(card->findChild<ExportButton*>("statsExport"), exportButton);
    QVERIFY(exportButton->hasFocus());
  }

  // A trade the answer gave without its pnl is left out of the figures, and the card says so.
  void aTradeWithoutItsResultIsSaid() {
    TestWindow& window = sized(900, 900);
    QJsonArray positions;
    // The middle trade's pnl is null; the other two net 10 − 4 = 6, and all three still count as
    // closed.
    for (const QJsonValue& pnl : {QJsonValue(10), QJsonValue(QJsonValue::Null), QJsonValue(-4)})
      positions.append(QJsonObject{{"tradeId", QString::number(positions.size())},
                                   {"symbol", "BTCUSDT"},
                                   {"side", "long"},
                                   {"size", 0.1},
                                   {"entryPrice", 60000},
                                   {"pnl", pnl},
                                   {"fee", 0},
                                   {"funding", 0},
                                   {"status", "closed"},
                                   {"closedAt", "2026-03-04T12:00:00Z"}});
    // Scripted before the card is made, so its first read gets this answer.
    m_s->dev.server().scriptFault(
        "GET", historyPath(m_connections[0]),
        DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", positions}}}}).toJson()});
    auto* card = new TradingStatsCard(m_connections[0], {}, 0, 0, &window.root);
    card->show();
    QTRY_VERIFY(card->tileGrid());
    QCOMPARE(card->closed().size(), 3);
    QCOMPARE(card->findChild<TextLabel*>("statsNet")->text(), "+$6.00");
    QVERIFY(statsCardShows(card, "statsUnread"));
    QCOMPARE(card->findChild<TextLabel*>("statsUnread")->text(),
             "1 trade came without all its figures and is left out of the totals it lacks.");
  }

  // A quiet read that fails keeps the figures on screen.
  void failedRefreshKeepsTheFigures() {
    TestWindow& window = sized(900, 900);
    auto* card = new TradingStatsCard(m_connections[0], {}, 0, 0, &window.root);
    card->show();
    QTRY_VERIFY(card->tileGrid());
    const int closed = int(card->closed().size());
    // One 503 answer makes the quiet read fail after figures were already shown.
    m_s->dev.server().scriptFault("GET", historyPath(m_connections[0]), DevFault{.status = 503, .body = R"({"message":"resting"})"});
    card->refreshQuietly();
    QTRY_VERIFY(card->error());
    QVERIFY(card->tileGrid());
    QCOMPARE(int(card->closed().size()), closed);
    // The full error panel stays hidden and the figures keep their place.
    QVERIFY(!statsCardShows(card, "statsError"));
    // Kept, and said to be kept: the line over the figures names the failure and reads again.
    QVERIFY(statsCardShows(card, "statsStale"));
    QCOMPARE(card->findChild<TextLabel*>("statsStaleText")->text(), *card->error());
    m_s->dev.server().clearFaults();
    // Retry on the stale line reads again, now answered normally since the faults were cleared.
    card->findChild<QAbstractButton*>("statsStaleRetry")->click();
    QTRY_VERIFY(!statsCardShows(card, "statsStale"));
    QVERIFY(!card->error() && !card->isLoading());
    QVERIFY(card->tileGrid());
  }

  void failedLoadShowsErrorAndKeepsAccount_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << false << "History is resting";
    QTest::newRow("no answer") << true << "Could not load position history.";
  }
  void failedLoadShowsErrorAndKeepsAccount() {
    QFETCH(bool, drop);
    QFETCH(QString, text);
    // Scripted before the card is made, so its first read either is refused with a message, which
    // becomes the error text, or gets no answer, which shows the card's own text.
    m_s->dev.server().scriptFault("GET", historyPath(m_connections[0]),
                                drop ? DevFault{.times = -1, .drop = true}
                                     : DevFault{.status = 503, .body = R"({"message":"History is resting"})", .times = -1});
    TestWindow& window = m_s->window;
    // 100 as the first account figure gives the account section something to show even though the
    // history failed.
    auto* card = new TradingStatsCard(m_connections[0], {}, 100, 0, &window.root);
    card->show();
    QTRY_VERIFY(!card->isLoading());
    QCOMPARE(card->error().value_or("none"), text);
    QTRY_VERIFY(card->findChild<TextLabel*>("statsError"));
    QCOMPARE(card->findChild<TextLabel*>("statsError")->text(), text);
    QVERIFY(!statsCardShows(card, "statsEmpty"));
    // Without a history the achievements part is not built at all, while the account section is
    // merely kept.
    QVERIFY(!card->findChild<QWidget*>("statsAchievements"));
    QVERIFY(statsCardShows(card, "statsAccount"));
    m_s->dev.server().clearFaults();
    card->findChild<QAbstractButton*>("statsRetry")->click();
    QTRY_VERIFY(!card->error() && !card->closed().isEmpty());
  }

  void staleConnectionAnswerDropped() {
    const QString first = historyPath(m_connections[0]);
    // gated holds the first connection's answer until release, so it can arrive after the switch.
    m_s->dev.server().scriptFault("GET", first, DevFault{.status = 200, .body = statsCardHistory("OLD", 3), .gated = true});
    m_s->dev.server().scriptFault("GET", historyPath(m_connections[1]), DevFault{.status = 200, .body = statsCardHistory("NEW", 2)});
    TestWindow& window = m_s->window;
    auto* card = new TradingStatsCard(m_connections[0], {}, 0, 0, &window.root);
    // Switching before the first answer comes makes that answer stale.
    card->setConnectionId(m_connections[1]);
    QTRY_VERIFY(!card->isLoading());
    QCOMPARE(card->closed().size(), 2);
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", first), 1);
    // release returns how many held requests it let go: one here.
    QCOMPARE(m_s->dev.server().release("GET", first), 1);
    QVERIFY(TestWait::noRequestOut());  // the first connection's late answer has come and is dropped
    QCOMPARE(card->closed().size(), 2);
    QCOMPARE(card->closed().first().symbol, QString("NEW"));
  }

  // Switched to another account, the card never shows the first one's figures while the new ones load.
  void anotherAccountStartsOver() {
    m_s->dev.server().scriptFault("GET", historyPath(m_connections[0]), DevFault{.status = 200, .body = statsCardHistory("OLD", 3)});
    const QString second = historyPath(m_connections[1]);
    m_s->dev.server().scriptFault("GET", second, DevFault{.status = 200, .body = statsCardHistory("NEW", 2), .gated = true});
    TestWindow& window = m_s->window;
    auto* card = new TradingStatsCard(m_connections[0], {}, 0, 0, &window.root);
    card->show();
    QTRY_COMPARE(card->closed().size(), 3);
    // The switch clears the old figures and the account section at once, not when the new answer
    // lands.
    card->setConnectionId(m_connections[1]);
    QVERIFY(card->isLoading());
    QVERIFY(card->closed().isEmpty());
    QVERIFY(!statsCardShows(card, "statsAccount"));
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", second), 1);
    QVERIFY(card->isLoading());
    QVERIFY(card->closed().isEmpty());
    QVERIFY(!statsCardShows(card, "statsAccount"));
    QCOMPARE(m_s->dev.server().release("GET", second), 1);
    QTRY_COMPARE(card->closed().size(), 2);
    QCOMPARE(card->closed().first().symbol, QString("NEW"));
  }

  void onlyOpenPositionsShowTheEmptyState() {
    // Only an open position: nothing closed to count, so the empty state shows.
    const QJsonArray onlyOpen{QJsonObject{{"tradeId", "o"}, {"symbol", "X"}, {"status", "open"}}};
    m_s->dev.server().scriptFault(
        "GET", historyPath(m_connections[0]),
        DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", onlyOpen}}}}).toJson()});
    TestWindow& window = m_s->window;
    auto* card = new TradingStatsCard(m_connections[0], {}, 0, 0, &window.root);
    QTRY_VERIFY(!card->isLoading());
    QTRY_VERIFY(statsCardShows(card, "statsEmpty"));
    QVERIFY(!card->findChild<QWidget*>("statsAchievements"));
    // With 0 and 0 as account figures and no open position passed in, there is no account section
    // either.
    QVERIFY(!statsCardShows(card, "statsAccount"));
  }
};

TAVLEN_TEST(TestTradingStatsCard);
#include "test_trading_stats_card.moc"
