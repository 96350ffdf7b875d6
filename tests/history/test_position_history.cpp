/*
 * Tests the position history screen. Its static helpers (number, date and duration formats, the
 * filtered and sorted visible list, subtitle, names, export rows, row keys) are checked against
 * data rows. Whole screens are then pushed onto the signed-in window's navigation stack, against a
 * dev server whose answers can be scripted, held or changed per row. init fixes TZ to Asia/Tehran
 * before the window is built, and cleanup undoes that and clears any dev exchange clock. Many
 * tests keep QPointers to tiles, lists and charts, flush deferred deletes after a refresh, and
 * then check that the same widgets survive, which is how in-place updates are proven.
 */
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

#include "await_task.h"
#include "drawn_texts.h"
#include "history_fixtures.h"
#include "routes_exchange.h"
#include "screens/position_history_screen.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/tool_tip.h"
#include "widgets/history/history_format.h"
#include "ui/text_label.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/toast.h"

namespace {
// Fee and funding are set to 0, so the net equals the pnl. openedAt is set in UTC only when a time
// is given, so an entry can have no opening time.
PositionHistoryEntry historyEntry(const QString& id, const QString& symbol, const QString& side, double pnl,
                                  std::optional<qint64> openedMs, const QString& status = "closed") {
  PositionHistoryEntry e;
  e.id = id;
  e.symbol = symbol;
  e.side = side;
  e.pnl = pnl;
  e.fee = 0;  // given as none paid, so the net is the pnl
  e.funding = 0;
  e.status = status;
  if (openedMs) e.openedAt = QDateTime::fromMSecsSinceEpoch(*openedMs, Qt::UTC);
  return e;
}
QStringList historyIds(const QList<PositionHistoryEntry>& rows) {
  QStringList out;
  // An entry with no id is reported by its row key, which is how the id-less row appears as
  // "ETHUSDT-0" in the visible-list rows.
  for (const auto& e : rows) out.append(e.id.isEmpty() ? PositionHistoryScreen::_keyOf(e) : e.id);
  return out;
}
// The id cx-1 is the connection segment in every path the tests script.
ExchangeConnection historyConnection() {
  ExchangeConnection c;
  c.id = "cx-1";
  c.exchange = "kavosh";
  c.exchangeName = "Kavosh";
  c.label = "Main";
  return c;
}
}  // namespace

// The position history page: its formats, the search and sorts, the chart toggle, the journal
// and the export.
class TestPositionHistory : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

 private Q_SLOTS:
  void init() {
    // TZ is set before the window is built, so every test formats times in Asia/Tehran unless it
    // sets a zone of its own.
    qputenv("TZ", "Asia/Tehran");
    tzset();
    m_s = std::make_unique<SignedInWindow>(1100, 800);
  }
  void cleanup() {
    m_s.reset();
    // The dev exchange clock may be replaced by a test. It is reset to null so later tests run on
    // the real clock again.
    DevExchange::setClockForTests(nullptr);
    qunsetenv("TZ");
    tzset();
  }

  // Decimals follow magnitude: zero is "0", values below 1 in size keep four (-0.00012 rounds to
  // "-0.0001"), values from 1 up to below 1000 keep two, and values from 1000 keep none (2500.4
  // becomes "2500"). The exact-1 and exact-1000 rows pin both boundaries.
  void fmtNum_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("below one") << 0.5 << "0.5000";
    QTest::newRow("tens") << 12.5 << "12.50";
    QTest::newRow("negative") << -3.0 << "-3.00";
    QTest::newRow("thousands") << 2500.4 << "2500";
    QTest::newRow("exactly 1000") << 1000.0 << "1000";
    QTest::newRow("exactly 1") << 1.0 << "1.00";
    QTest::newRow("small negative") << -0.00012 << "-0.0001";
  }
  void fmtNum() {
    QFETCH(double, v);
    QFETCH(QString, text);
    QCOMPARE(PositionHistoryScreen::_fmtNum(v), text);
  }

  // The date is shown in local time. 22:00Z plus Tehran's 3:30 is 01:30 the next day, and 03:00Z
  // minus New York's 5 hours is 22:00 the day before. A missing time is an em dash.
  void fmtDate_data() {
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "" << "UTC" << QString::fromUtf8("\u2014");
    QTest::newRow("UTC") << "2025-03-05T09:07:00Z" << "UTC" << "2025-03-05 09:07";
    QTest::newRow("Tehran, past midnight") << "2025-03-05T22:00:00Z" << "Asia/Tehran" << "2025-03-06 01:30";
    QTest::newRow("New York, day before") << "2025-03-05T03:00:00Z" << "America/New_York" << "2025-03-04 22:00";
  }
  void fmtDate() {
    QFETCH(QString, iso);
    QFETCH(QString, zone);
    QFETCH(QString, text);
    // TZ is not restored here; cleanup does that after every test function.
    qputenv("TZ", zone.toLatin1());
    tzset();
    std::optional<QDateTime> t;
    if (!iso.isEmpty()) t = QDateTime::fromString(iso, Qt::ISODate);
    QCOMPARE(PositionHistoryScreen::_fmtDate(t), text);
  }

  // The longest span wins and is truncated. Under an hour shows minutes (59m59s is 59m). Under 48
  // hours shows whole hours (90 minutes is 1h, 47h59m is 47h). From 48 hours it shows days (53h is
  // 2d). Every result starts with the dot separator.
  void duration_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    const QString dot = QString::fromUtf8(" \u00b7 ");
    QTest::newRow("59m59s") << qint64(59 * 60 + 59) << dot + "59m";
    QTest::newRow("90 minutes") << qint64(90 * 60) << dot + "1h";
    QTest::newRow("47h59m") << qint64(47 * 3600 + 59 * 60) << dot + "47h";
    QTest::newRow("48h") << qint64(48 * 3600) << dot + "2d";
    QTest::newRow("2d5h") << qint64(53 * 3600) << dot + "2d";
    QTest::newRow("zero") << qint64(0) << dot + "0m";
  }
  void duration() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    const QDateTime open = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QCOMPARE(PositionHistoryScreen::_duration(open, open.addSecs(seconds)), text);
    // If either end is missing there is no duration, and not even the separator is shown.
    QCOMPARE(PositionHistoryScreen::_duration(open, std::nullopt), QString());
    QCOMPARE(PositionHistoryScreen::_duration(std::nullopt, open), QString());
  }

  void visible_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("ids");
    // a: long +10 at t3, b: LONG -5 at t1, c: short 0 at t2, d: buy open +3 with no time, no id.
    QTest::newRow("recent") << "" << "recent" << QStringList{"a", "c", "b", "ETHUSDT-0"};
    QTest::newRow("unknown sort is recent") << "" << "whatever" << QStringList{"a", "c", "b", "ETHUSDT-0"};
    QTest::newRow("oldest") << "" << "oldest" << QStringList{"ETHUSDT-0", "b", "c", "a"};
    QTest::newRow("pnl high to low, even in between") << "" << "pnl_desc" << QStringList{"a", "ETHUSDT-0", "c", "b"};
    QTest::newRow("pnl low to high") << "" << "pnl_asc" << QStringList{"b", "c", "ETHUSDT-0", "a"};
    // The search is trimmed and case-blind, and it matches the side, the status or part of the
    // symbol: "LONG" finds a and b, "open" only d, "btc" both BTC rows.
    QTest::newRow("LONG with blanks, case-blind") << "  LONG " << "recent" << QStringList{"a", "b"};
    QTest::newRow("open matches the status") << "open" << "recent" << QStringList{"ETHUSDT-0"};
    QTest::newRow("symbol part") << "btc" << "oldest" << QStringList{"b", "a"};
    QTest::newRow("nothing") << "doge" << "recent" << QStringList{};
  }
  void visible() {
    QFETCH(QString, search);
    QFETCH(QString, sort);
    QFETCH(QStringList, ids);
    // d has no id, no time and the open status, so the expected lists name it by its key.
    PositionHistoryEntry d = historyEntry("", "ETHUSDT", "buy", 3, std::nullopt, "open");
    const QList<PositionHistoryEntry> all{historyEntry("a", "BTCUSDT", "long", 10, 3000),
                                          historyEntry("b", "BTCUSDT", "LONG", -5, 1000),
                                          historyEntry("c", "SOLUSDT", "short", 0, 2000), d};
    QCOMPARE(historyIds(PositionHistoryScreen::_visible(all, search, sort)), ids);
  }

  // The subtitle names the connection (its exchange without a label) and then its exchange.
  void subtitle_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("no label") << "" << "Bitunix" << QString::fromUtf8("Bitunix \u00b7 Bitunix");
    QTest::newRow("labelled") << "Main account" << "Bitunix" << QString::fromUtf8("Main account \u00b7 Bitunix");
    QTest::newRow("paper") << "Paper Trading" << "Paper Trading" << QString::fromUtf8("Paper Trading \u00b7 Paper Trading");
  }
  void subtitle() {
    QFETCH(QString, label);
    QFETCH(QString, exchange);
    QFETCH(QString, subtitle);
    ExchangeConnection c;
    c.label = label;
    c.exchangeName = exchange;
    QCOMPARE(PositionHistoryScreen::_subtitle(c), subtitle);
  }

  void namesAndCounts() {
    ExchangeConnection c;
    c.exchangeName = "Bitunix";
    QCOMPARE(PositionHistoryScreen::_sheetName(c), QString("Bitunix Positions"));
    // Only exactly one is singular: zero and twelve both take "positions".
    QCOMPARE(PositionHistoryScreen::_countLine(1), QString("1 position"));
    QCOMPARE(PositionHistoryScreen::_countLine(0), QString("0 positions"));
    QCOMPARE(PositionHistoryScreen::_countLine(12), QString("12 positions"));
  }

  // One export row has 13 columns, with side and status in capitals. The net is pnl minus fee
  // minus funding: 10 - 1 - 0.5 = 8.5. A missing open time exports as an empty string, and the
  // close time as ISO with milliseconds and Z.
  void exportRows() {
    PositionHistoryEntry e = historyEntry("a", "BTCUSDT", "buy", 10, std::nullopt);
    e.fee = 1;
    e.funding = 0.5;
    e.closedAt = QDateTime::fromString("2025-03-05T13:40:00Z", Qt::ISODate);
    const QJsonObject row = PositionHistoryScreen::_exportRows({e}).first();
    QCOMPARE(row.size(), 13);
    QCOMPARE(row.value("side").toString(), QString("BUY"));
    QCOMPARE(row.value("status").toString(), QString("CLOSED"));
    QCOMPARE(row.value("net").toDouble(), 8.5);
    QCOMPARE(row.value("openedAt").toString(), QString());
    QCOMPARE(row.value("closedAt").toString(), QString("2025-03-05T13:40:00.000Z"));
  }

  // The default dev data has more than 40 positions and a journal for ph-1-0. The count line keeps
  // the total even when the search narrows the visible rows.
  void loadsSearchesTogglesAndJournals() {
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    const qsizetype total = screen->positions()->size();
    QVERIFY(total > 40);
    QVERIFY(screen->journal().contains("ph-1-0"));
    auto* count = screen->findChild<TextLabel*>("positionCount");
    QCOMPARE(count->text(), PositionHistoryScreen::_countLine(total));
    screen->setSearchText("btc");
    QVERIFY(screen->_visible().size() < total);
    QCOMPARE(screen->findChild<TextLabel*>("positionCount")->text(), PositionHistoryScreen::_countLine(total));

    const QList<PositionHistoryEntry> rows = screen->_visible();
    // Toggling another row moves the open chart to it, and toggling the open row again closes it,
    // leaving no open chart.
    screen->_toggleChart(rows[0]);
    QCOMPARE(screen->openChart(), PositionHistoryScreen::_keyOf(rows[0]));
    screen->_toggleChart(rows[1]);
    QCOMPARE(screen->openChart(), PositionHistoryScreen::_keyOf(rows[1]));
    screen->_toggleChart(rows[1]);
    QVERIFY(!screen->openChart());

    // A position without an id cannot be journaled.
    screen->setSearchText("");
    // The last position without an id in the default data is used. The symbol check proves such a
    // row exists.
    PositionHistoryEntry noId;
    for (const auto& e : *screen->positions())
      if (e.id.isEmpty()) noId = e;
    QVERIFY(!noId.symbol.isEmpty());
    TestAwait::finish(screen->_openJournal(noId));
    QCOMPARE(AppToast::currentText(), QString("This trade can't be journaled yet."));
  }

  // Keystrokes in the search, a chart toggle, a sort and a journal save show, hide or reorder the
  // rows already made: none is made again (so none enters again), and the open chart stays the
  // same chart, never loaded again.
  void listChangesInPlace() {
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QTRY_VERIFY(screen->findChild<QWidget*>("positionList") && screen->findChild<QWidget*>("positionList")->isVisible());
    // The visible FadeSlideIn widgets in the list stand for the row entrances. If the same set
    // survives a change, no row was built again.
    auto entrances = [&] {
      QSet<QWidget*> out;
      for (auto* e : screen->findChild<QWidget*>("positionList")->findChildren<FadeSlideIn*>())
        if (e->isVisibleTo(screen)) out.insert(e);
      return out;
    };
    auto* search = screen->findChild<QLineEdit*>("tableSearchInput");
    QVERIFY(search);
    QTest::keyClicks(search, "btc");
    const QList<PositionHistoryEntry> rows = screen->_visible();
    QVERIFY(rows.size() >= 2);
    const QSet<QWidget*> btcRows = entrances();
    QCOMPARE(btcRows.size(), rows.size());

    screen->_toggleChart(rows[0]);
    QPointer<InlineSymbolChart> chart = screen->findChild<InlineSymbolChart*>("positionChart");
    QVERIFY(chart && chart->isVisible());
    // The chart's child count is kept so a rebuilt or reloaded chart would show up as a different
    // count later.
    const int chartParts = int(chart->children().size());

    // The search becomes "btcu", which still matches every BTCUSDT row.
    QTest::keyClicks(search, "u");  // still every BTC row
    QCOMPARE(entrances(), btcRows);
    QVERIFY(chart && chart->isVisible());
    // "btcuzz" matches nothing. The chart is hidden, but the QPointer proves it was not destroyed.
    QTest::keyClicks(search, "zz");  // none
    QVERIFY(screen->findChild<QWidget*>("positionNoMatch")->isVisible());
    QVERIFY(entrances().isEmpty());
    QVERIFY(chart && !chart->isVisible());
    // Two backspaces return to "btcu". The same rows and the same chart come back.
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(entrances(), btcRows);
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(int(chart->children().size()), chartParts);
    QCOMPARE(screen->findChildren<InlineSymbolChart*>().size(), 1);

    // Another order: the same rows, the chart still open.
    screen->setSortKey("oldest");
    QCOMPARE(entrances(), btcRows);
    QVERIFY(chart && chart->isVisible());

    // A journal note saved: the row shows it, still the same row with the same chart.
    const PositionHistoryEntry first = rows[0];
    QVERIFY(!first.id.isEmpty());
    // The task is only started, because it finishes only after the journal sheet it opens is
    // filled in and saved below.
    auto saved = TestAwait::start(TestAwait::asInt(screen->_openJournal(first)));
    TradeJournalSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = m_s->window.root.findChild<TradeJournalSheet*>()) != nullptr);
    auto* note = sheet->findChild<QPlainTextEdit*>("journalNote");
    QVERIFY(note);
    note->setPlainText("Waited for the retest this time.");
    sheet->findChild<QAbstractButton*>("journalSave")->click();
    QTRY_VERIFY(saved->done);
    QVERIFY(screen->journal().contains(first.id));
    QCOMPARE(entrances(), btcRows);
    QVERIFY(chart && chart->isVisible());
    QCOMPARE(screen->findChildren<InlineSymbolChart*>().size(), 1);
    QStringList tips;
    // The journal buttons are looked up inside the chart's parent, the row that holds the chart.
    // Exactly one is expected, now offering to edit.
    for (auto* b : chart->parentWidget()->findChildren<QAbstractButton*>("positionJournal")) tips.append(b->toolTip());
    QCOMPARE(tips, QStringList{plainToolTip("Edit journal")});
  }

  // A refresh takes the answer into the rows on screen: the reader keeps the scroll offset, the
  // search field its focus and text, and every row that did not change keeps its widgets.
  void refreshUpdatesRowsInPlace() {
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QTRY_VERIFY(screen->findChild<QWidget*>("positionList") && screen->findChild<QWidget*>("positionList")->isVisible());
    auto* scroll = screen->findChild<QScrollArea*>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 400);
    // The list is scrolled to 400 before the search takes focus, so the position recorded after
    // typing reflects the field being scrolled into view.
    scroll->verticalScrollBar()->setValue(400);
    auto* search = screen->findChild<QLineEdit*>("tableSearchInput");
    search->setFocus();
    QTest::keyClicks(search, "us");
    // The field that took the focus is scrolled into view; that place is what the refresh keeps.
    const int place = scroll->verticalScrollBar()->value();
    // "us" matches every position, so nothing is filtered out and every tile stays in play.
    QCOMPARE(screen->_visible().size(), screen->positions()->size());
    QPointer<QWidget> list = screen->findChild<QWidget*>("positionList");
    // A closed position's figures are final, so its tile has nothing to change.
    QPointer<QWidget> tile;
    // The last tile whose status chip reads CLOSED is used: its figures are final, so the refresh
    // should keep it untouched.
    for (auto* chip : screen->findChildren<Chip*>("positionStatus"))
      if (chip->label() == "CLOSED") tile = chip->parentWidget();
    QVERIFY(tile);
    // The refresh reads the same default answer again. Deferred deletes are then flushed so a
    // replaced list or tile would be null.
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(list && tile);
    QCOMPARE(scroll->verticalScrollBar()->value(), place);
    QCOMPARE(search->text(), QString("us"));
    QCOMPARE(QApplication::focusWidget(), search);

    // What changed shows; what is gone goes; the rest stays as it was.
    const QString path = "/api/3006/exchange/connections/cx-1/position-history";
    // Wraps a positions fragment in the response envelope the screen reads.
    auto answer = [](const QByteArray& positions) { return R"({"data":{"positions":[)" + positions + "]}}"; };
    const QByteArray a =
        R"({"tradeId":"a","symbol":"AUSDT","side":"long","status":"closed","pnl":5,"fee":0,"funding":0,"openedAt":"2025-03-05T09:00:00Z"})";
    const QByteArray b =
        R"({"tradeId":"b","symbol":"BUSDT","side":"long","status":"open","pnl":1,"fee":0,"funding":0,"openedAt":"2025-03-04T09:00:00Z"})";
    const QByteArray bMoved =
        R"({"tradeId":"b","symbol":"BUSDT","side":"long","status":"open","pnl":-7,"fee":0,"funding":0,"openedAt":"2025-03-04T09:00:00Z"})";
    const QByteArray c =
        R"({"tradeId":"c","symbol":"CUSDT","side":"short","status":"closed","pnl":2,"fee":0,"funding":0,"openedAt":"2025-03-03T09:00:00Z"})";
    // Both the field and the screen's own search are cleared, so all three scripted rows become
    // visible.
    search->clear();
    screen->setSearchText(QString());
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 200, .body = answer(a + "," + b + "," + c)});
    TestAwait::finish(screen->_load());
    QCOMPARE(screen->positions()->size(), 3);
    // Finds the visible tile whose symbol label contains the given text, or null.
    auto tileOf = [&](const QString& symbol) -> QWidget* {
      for (auto* t : screen->findChildren<QWidget*>("positionTile"))
        if (t->isVisibleTo(screen) && t->findChild<TextLabel*>("positionSymbol")->text().contains(symbol)) return t;
      return nullptr;
    };
    QPointer<QWidget> aTile = tileOf("AUSDT");
    QVERIFY(aTile && tileOf("BUSDT") && tileOf("CUSDT"));
    // The second answer keeps a unchanged, moves b's pnl to -7 and drops c.
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 200, .body = answer(a + "," + bMoved)});
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(list);
    // a did not change, so it must be the very same widget. c's tile must be gone, and b's net
    // must show the new pnl.
    QCOMPARE(tileOf("AUSDT"), aTile.data());
    QVERIFY(!tileOf("CUSDT"));
    QCOMPARE(tileOf("BUSDT")->findChild<TextLabel*>("positionNet")->text(), HistoryFormat::signedUsd(-7));
    QCOMPARE(screen->findChild<TextLabel*>("positionCount")->text(), PositionHistoryScreen::_countLine(2));
  }

  // Positions that would share a row key (no id, the same symbol, no opening time; or an id that
  // reads like another's key) each keep a row of their own: their own tile, their own chart.
  void positionsSharingAKeyKeepTheirOwnRows() {
    const QString path = "/api/3006/exchange/connections/cx-1/position-history";
    const QByteArray body =
        R"({"data":{"positions":[)"
        R"({"symbol":"ETHUSDT","side":"long","status":"closed","pnl":4,"fee":0,"funding":0},)"
        R"({"symbol":"ETHUSDT","side":"short","status":"closed","pnl":-2,"fee":0,"funding":0},)"
        R"({"tradeId":"ETHUSDT-0","symbol":"ETHUSDT","side":"long","status":"closed","pnl":9,"fee":0,"funding":0}]}})";
    // Two positions share a key (no id, the same symbol, no time), and the third's id equals that
    // key. The answer is given two times for the first load and the later refresh.
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 200, .body = body, .times = 2});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QCOMPARE(screen->positions()->size(), 3);
    QCOMPARE(PositionHistoryScreen::_keyOf(screen->positions()->at(0)),
             PositionHistoryScreen::_keyOf(screen->positions()->at(1)));
    const QStringList keys = screen->rowKeys();
    // _keyOf gives the first two the same key, yet the screen's row keys are three distinct
    // strings.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 3);

    auto tileWith = [&](const QString& net) -> QWidget* {
      for (auto* t : screen->findChildren<QWidget*>("positionTile"))
        if (t->isVisibleTo(screen) && t->findChild<TextLabel*>("positionNet")->text() == net) return t;
      return nullptr;
    };
    const auto shownNets = [&] {
      QStringList nets;
      for (auto* t : screen->findChildren<QWidget*>("positionTile"))
        if (t->isVisibleTo(screen)) nets.append(t->findChild<TextLabel*>("positionNet")->text());
      nets.sort();
      return nets;
    };
    // With fee and funding at 0, each net equals its pnl. The sort makes the check order-free.
    QTRY_COMPARE(shownNets(), QStringList({"+$4.00", "+$9.00", "-$2.00"}));

    // A press on one of them opens the chart under that one only.
    auto chartUnder = [&](QWidget* tile) {
      QList<InlineSymbolChart*> charts;
      for (auto* c : tile->parentWidget()->findChildren<InlineSymbolChart*>())
        if (c->isVisibleTo(screen)) charts.append(c);
      return charts.size();
    };
    QPointer<QWidget> shortTile = tileWith("-$2.00");
    QPointer<QWidget> longTile = tileWith("+$4.00");
    QVERIFY(shortTile && longTile && tileWith("+$9.00"));
    // A click inside the tile, at 40,10, toggles that row's chart alone, and clicking another row
    // moves the chart there.
    QTest::mouseClick(shortTile, Qt::LeftButton, {}, QPoint(40, 10));
    QCOMPARE(chartUnder(shortTile), 1);
    QCOMPARE(chartUnder(longTile), 0);
    QCOMPARE(chartUnder(tileWith("+$9.00")), 0);
    QTest::mouseClick(longTile, Qt::LeftButton, {}, QPoint(40, 10));
    QCOMPARE(chartUnder(shortTile), 0);
    QCOMPARE(chartUnder(longTile), 1);

    // A refresh with the same answer finds each position's own row again.
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shortTile && longTile);
    QCOMPARE(tileWith("-$2.00"), shortTile.data());
    QCOMPARE(tileWith("+$4.00"), longTile.data());
    QCOMPARE(chartUnder(longTile), 1);
  }

  void rowKeysAreDistinct_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("keys");
    // Keys are the id, or the generated key when there is no id. A key already taken gets "#2",
    // then "#3", in list order, so the first holder keeps the plain key, even when a later id
    // spells it.
    QTest::newRow("ids") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("no ids, one symbol, no time") << QStringList{"", "", ""}
                                                 << QStringList{"ETHUSDT-0", "ETHUSDT-0#2", "ETHUSDT-0#3"};
    QTest::newRow("an id like another's key") << QStringList{"", "ETHUSDT-0"} << QStringList{"ETHUSDT-0", "ETHUSDT-0#2"};
    QTest::newRow("the same id twice") << QStringList{"a", "a"} << QStringList{"a", "a#2"};
  }
  void rowKeysAreDistinct() {
    QFETCH(QStringList, ids);
    QFETCH(QStringList, keys);
    QList<PositionHistoryEntry> positions;
    for (const QString& id : ids) positions.append(historyEntry(id, "ETHUSDT", "long", 1, std::nullopt));
    QCOMPARE(PositionHistoryScreen::_rowKeys(positions), keys);
  }

  // The side badge reads the side case-blind: whatever capitals the exchange sends, a long
  // position is never shown as a short one.
  void sideBadgeIgnoresCase() {
    // "LONG" and "Buy" must both badge as LONG and "SELL" as SHORT. The opening times put the rows
    // in newest-first order, matching the expected list.
    m_s->dev.server().scriptFault(
        "GET", "/api/3006/exchange/connections/cx-1/position-history",
        DevFault{.status = 200, .body = R"({"data":{"positions":[)"
                      R"({"tradeId":"s1","symbol":"AUSDT","side":"LONG","status":"closed","openedAt":"2025-03-05T09:00:00Z"},)"
                      R"({"tradeId":"s2","symbol":"BUSDT","side":"Buy","status":"closed","openedAt":"2025-03-04T09:00:00Z"},)"
                      R"({"tradeId":"s3","symbol":"CUSDT","side":"SELL","status":"closed","openedAt":"2025-03-03T09:00:00Z"}]}})"});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QStringList badges;
    for (auto* chip : screen->findChildren<Chip*>("positionSide")) badges.append(chip->label());
    QCOMPARE(badges, QStringList({"LONG", "LONG", "SHORT"}));
  }

  // Changing the sort while an export runs redraws the page; the export still reports its file.
  void exportOutlivesARedraw() {
    QTemporaryDir dir;
    // Exports go to a temporary directory for this test, and the target is cleared again at the
    // end.
    ExportService::setTargetDirForTests(dir.path());
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    // The export's request is held at the server, so the sort change and redraw happen while the
    // export is still in flight.
    QVERIFY(HistoryFixture::pressHeldExport(m_s->dev.server(), screen->findChild<ExportButton*>("positionExport")));
    screen->setSortKey("oldest");
    // Exactly one held export request is released, and the success toast must still appear after
    // the redraw.
    QCOMPARE(HistoryFixture::releaseExport(m_s->dev.server()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(AppToast::currentText().startsWith("Saved to"), TestTiming::held(3000));
    ExportService::setTargetDirForTests(QString());
  }

  // A refresh that fails keeps the positions on screen, where the reader left them, under the
  // line that says it failed; that line's Retry reads again and goes once the read answers.
  void failedRefreshKeepsThePositions() {
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    auto* scroll = screen->findChild<QScrollArea*>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 400);
    // Focused first: a control that takes the focus is scrolled into view.
    auto* search = screen->findChild<QLineEdit*>("tableSearchInput");
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    scroll->verticalScrollBar()->setValue(400);
    const qsizetype count = screen->positions()->size();
    QPointer<QWidget> tile = screen->findChild<QWidget*>("positionTile");
    const QString path = "/api/3006/exchange/connections/cx-1/position-history";
    // The refresh fails with a message. The screen keeps the old positions and tiles and shows the
    // stale line, not the full error panel.
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"Exchange is down"})"});
    TestAwait::finish(screen->_load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(screen->error(), std::optional<QString>("Exchange is down"));
    auto* stale = screen->findChild<QWidget*>("positionHistoryStale");
    QVERIFY(stale->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("positionHistoryStaleText")->text(), QString("Exchange is down"));
    QVERIFY(!screen->findChild<QWidget*>("positionHistoryError")->isVisible());
    QVERIFY(tile && tile->isVisible());
    QCOMPARE(screen->positions()->size(), count);
    QCOMPARE(screen->findChildren<QWidget*>("positionTile").size(), count);
    QCOMPARE(scroll->verticalScrollBar()->value(), 400);
    QCOMPARE(QApplication::focusWidget(), search);

    // With the faults cleared, Retry's read succeeds, and the stale line and error go while the
    // tile survives.
    m_s->dev.server().clearFaults();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("positionHistoryStaleRetry"), Qt::LeftButton);
    QTRY_VERIFY(!stale->isVisible());
    QVERIFY(!screen->error());
    QVERIFY(tile);
  }

  // A refresh that finds an open position's figures moved shows them on the same tile: the tile
  // keeps its place, and the focus stays on it (or on its journal button), ringed when the keyboard
  // put it there.
  void movedFiguresKeepTheTileAndItsFocus_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("the tile") << QString("positionTile") << false;
    QTest::newRow("its journal button") << QString("positionJournal") << false;
    QTest::newRow("its journal button, tabbed to") << QString("positionJournal") << true;
  }
  void movedFiguresKeepTheTileAndItsFocus() {
    QFETCH(QString, focused);
    QFETCH(bool, byKeys);
    // The back end's prices step with its clock: held still, then moved on by a step.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    DevExchange::setClockForTests([&now] { return now; });
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QPointer<QWidget> tile;
    for (auto* t : screen->findChildren<QWidget*>("positionTile"))
      if (t->findChild<Chip*>("positionStatus")->label() == "OPEN") tile = t;
    QVERIFY(tile);
    const auto net = [&] { return tile->findChild<TextLabel*>("positionNet")->text(); };
    const QString before = net();
    // The target is either the open tile itself or its child with the given object name.
    const QPointer<QWidget> target = focused == "positionTile" ? tile.data() : tile->findChild<QWidget*>(focused);
    if (byKeys) {
      // From the tile, Tab reaches the tile's own journal button.
      tile->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(tile->hasFocus());
      QTest::keyClick(tile, Qt::Key_Tab);
    } else {
      target->setFocus();
    }
    QTRY_COMPARE(QApplication::focusWidget(), target.data());
    // Each round moves the clock on by 4000 ms times the step and refreshes, for up to 19 rounds,
    // until the net text changes. The tile check stops the loop if the tile has gone.
    for (int step = 1; step < 20 && tile && net() == before; ++step) {
      now += 4000 * step;
      TestAwait::finish(screen->_load());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(tile);
    QVERIFY(net() != before);
    QVERIFY(QApplication::focusWidget());
    // Focus stays in the same tile, on a widget with the same object name.
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    QVERIFY(tile == QApplication::focusWidget() || tile->isAncestorOf(QApplication::focusWidget()));
    if (byKeys) {
      // When tabbed to, the journal button has been replaced, yet the focus followed to the new
      // one and still shows the keyboard ring.
      QVERIFY(QApplication::focusWidget() != target);  // the button was built anew
      auto* button = qobject_cast<Pressable*>(QApplication::focusWidget());
      QVERIFY(button && button->showsFocusRing());
    }
  }

  // At the least window the sort menu, with its sort icon, stands whole in the page and shows the
  // current order whole; opened by a key, its list checks the current order, and only that one.
  void sortMenuFitsTheLeastWindow() {
    // 640x480 is the smallest window under test. The sort menu must lie wholly inside the screen,
    // and its closed face must draw both the current order and the sort icon.
    m_s->window.resize(640, 480);
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    auto* menu = screen->findChild<DropDown*>("positionSort");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(screen->rect().contains(QRect(menu->mapTo(screen, QPoint()), menu->size())));
    QStringList closed;
    for (const DrawnText& t : DrawnTextRecorder::of(menu)) closed << t.text;
    QVERIFY2(closed.contains(menu->currentText()), qPrintable(closed.join(" | ")));
    QVERIFY2(closed.contains(QString(QChar(MI::sort))), qPrintable(closed.join(" | ")));

    // Opened by Space after keyboard focus. The popup's drawn texts are recorded before Escape
    // closes it.
    menu->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(menu->hasFocus());
    QTest::keyClick(menu, Qt::Key_Space);
    QTRY_VERIFY(menu->view()->isVisible());
    const QList<DrawnText> listed = DrawnTextRecorder::of(menu->view()->viewport());
    QTest::keyClick(menu->view(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->view()->isVisible());
    const QString check = QString(QChar(MI::check));
    QStringList texts;
    qreal checkAt = -1, currentAt = -2;
    for (const DrawnText& t : listed) {
      texts << t.text;
      if (t.text == check) checkAt = t.box.center().y();
      if (t.text == menu->currentText()) currentAt = t.box.center().y();
    }
    // Exactly one check mark is drawn, and its vertical centre is within 12 pixels of the current
    // order's text, so it sits on that row.
    QVERIFY2(texts.count(check) == 1, qPrintable(texts.join(" | ")));
    QVERIFY2(qAbs(checkAt - currentAt) < 12,
             qPrintable(QString("check at %1, %2 at %3").arg(checkAt).arg(menu->currentText()).arg(currentAt)));
  }

  // A price the exchange did not give (0 before a mark is known, or none) is a dash on the row.
  void aPriceNotGivenIsADash_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("price");  // as the JSON has it
    QTest::addColumn<QString>("text");
    // The label is "mark" for an open position and "exit" for a closed one. A 0 or null price
    // becomes an em dash, while a real price is printed as given.
    QTest::newRow("open, mark 0") << "open" << "0" << QString("mark ") + QChar(0x2014);
    QTest::newRow("open, mark null") << "open" << "null" << QString("mark ") + QChar(0x2014);
    QTest::newRow("closed, exit 0") << "closed" << "0" << QString("exit ") + QChar(0x2014);
    QTest::newRow("open, mark read") << "open" << "152.13" << "mark 152.13";
  }
  void aPriceNotGivenIsADash() {
    QFETCH(QString, status);
    QFETCH(QString, price);
    QFETCH(QString, text);
    const QByteArray body = QStringLiteral(
        R"({"data":{"positions":[{"positionId":"p1","symbol":"XRPUSDT","side":"short","status":"%1","size":400,)"
        R"("entryPrice":0.5388,"markPrice":%2,"pnl":5.4,"openedAt":"2026-12-17T09:31:00Z",)"
        R"("closedAt":"2026-12-17T10:31:00Z"}]}})").arg(status, price).toUtf8();
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-1/position-history",
                                  DevFault{.status = 200, .body = body, .times = -1});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    // Exactly one exit label is expected, for the single scripted position.
    QTRY_COMPARE(screen->findChildren<TextLabel*>("positionExit").size(), 1);
    QCOMPARE(screen->findChild<TextLabel*>("positionExit")->text(), text);
  }

  // One position's fee or funding that cannot be read (left out, text, an object), as a proxy
  // might change one row: the page loads, that position's net is a dash, the others keep theirs,
  // and the export's cells for it are empty.
  void aFeeOrFundingNotReadCostsTheNet_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");  // undefined: left out
    QTest::newRow("fee left out") << "fee" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("fee as text") << "fee" << QJsonValue("n/a");
    QTest::newRow("funding an object") << "funding" << QJsonValue(QJsonObject{{"usd", 1}});
  }
  void aFeeOrFundingNotReadCostsTheNet() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    m_s->dev.server().changeRow(
        {"/api/3006/exchange/connections/cx-1/position-history", "tradeId", "ph-1-0", member, value});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QVERIFY(!screen->error());
    const QList<PositionHistoryEntry> rows = *screen->positions();
    QVERIFY(rows.size() >= 2);
    const QString dash = QString::fromUtf8("\u2014");
    QTRY_COMPARE(screen->findChildren<TextLabel*>("positionNet").size(), rows.size());
    QStringList nets;
    for (TextLabel* l : screen->findChildren<TextLabel*>("positionNet")) nets << l->text();
    // Only the changed position's net is a dash. Its pnl is still read, but net() gives nothing,
    // and its export has null cells for that member and for the net.
    QCOMPARE(nets.count(dash), 1);
    const auto bad =
        std::find_if(rows.begin(), rows.end(), [](const PositionHistoryEntry& e) { return e.id == "ph-1-0"; });
    QVERIFY(bad != rows.end());
    QVERIFY(bad->pnl && !bad->net());
    const QJsonObject cells = PositionHistoryScreen::_exportRows({*bad}).first();
    QVERIFY(cells.value(member).isNull());
    QVERIFY(cells.value("net").isNull());
  }

  // A position the answer gave but could not read (not a record, a text of another kind) is left out:
  // the others show, and a line says how many.
  void aPositionThatCannotBeReadIsLeftOut_data() {
    // An empty member means the whole row is replaced by the value, here the number 7.
    QTest::addColumn<QString>("member");  // empty: the whole row
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("not a record") << "" << QJsonValue(7);
    QTest::newRow("its side a number") << "side" << QJsonValue(1);
    QTest::newRow("its close time an object") << "closedAt" << QJsonValue(QJsonObject{{"at", 1}});
  }
  void aPositionThatCannotBeReadIsLeftOut() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const QString path = "/api/3006/exchange/connections/cx-1/position-history";
    // A first screen on the untouched data gives the full count, with the left-out line hidden.
    auto* whole = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(whole);
    QTRY_VERIFY(whole->positions());
    const qsizetype all = whole->positions()->size();
    QVERIFY(!whole->findChild<QWidget*>("positionHistoryLeftOut")->isVisibleTo(whole));

    m_s->dev.server().changeRow({path, "tradeId", "ph-1-0", member, value});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    QVERIFY(!screen->error());
    // The second screen, built after the change, has one fewer position, counts one left out,
    // never lists ph-1-0, and shows the line without the empty panel.
    QCOMPARE(screen->positions()->size(), all - 1);
    QCOMPARE(screen->positions()->leftOut, 1);
    for (const PositionHistoryEntry& e : *screen->positions()) QVERIFY(e.id != "ph-1-0");
    QTRY_VERIFY(screen->findChild<QWidget*>("positionHistoryLeftOut")->isVisibleTo(screen));
    QCOMPARE(screen->findChild<TextLabel*>("positionHistoryLeftOutText")->text(),
             QString("1 position could not be read."));
    QVERIFY(!screen->findChild<QWidget*>("positionHistoryEmpty")->isVisibleTo(screen));
  }

  // Narrowing the window lays the tiles out anew in place: the search keeps its text and focus.
  void narrowingKeepsTheSearch() {
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->positions());
    auto* search = screen->findChild<QLineEdit*>("tableSearchInput");
    QTRY_VERIFY(search->isVisible());
    search->setFocus();
    QTest::keyClicks(search, "us");
    QPointer<QWidget> list = screen->findChild<QWidget*>("positionList");
    QVERIFY(!screen->findChildren<TextLabel*>("positionExit").isEmpty());
    // At 600 wide the tiles drop their exit labels. The list itself is kept, and the search keeps
    // its text and focus.
    m_s->window.resize(600, 800);
    QTRY_VERIFY(screen->findChildren<TextLabel*>("positionExit").isEmpty());
    QVERIFY(list);
    QCOMPARE(search->text(), QString("us"));
    QCOMPARE(QApplication::focusWidget(), search);
  }

  // The first load fails with the server's message. The search is set while the error shows, and
  // the next load clears the error and leaves rows matching "eth".
  void failedLoadShowsTheErrorAndKeepsSearch() {
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-1/position-history",
                                DevFault{.status = 500, .body = R"({"message":"Exchange is down"})"});
    auto* screen = new PositionHistoryScreen(historyConnection());
    m_s->window.nav->push(screen);
    QTRY_VERIFY(screen->error().has_value());
    QCOMPARE(*screen->error(), QString("Exchange is down"));
    screen->setSearchText("eth");
    TestAwait::finish(screen->_load());
    QVERIFY(!screen->error());
    QVERIFY(screen->positions());
    QVERIFY(!screen->_visible().isEmpty());
  }
};

TAVLEN_TEST(TestPositionHistory);
#include "test_position_history.moc"
