/*
 * Tests the PnL day sheet in two layers: its static text helpers (long date, number, close time,
 * subtitle, fee line), checked against data rows, and the live sheet, opened in a signed-in window
 * whose dev server answers are scripted per path. init builds a fresh 1000x800 SignedInWindow for
 * every test function, and cleanup destroys it and resets AuthService. openSheet starts the
 * sheet's task and polls until the sheet widget exists. The two counting helpers read the server's
 * request log, so tests can assert how many journal reads the sheet made and for which connection.
 */
#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/auth_service.h"
#include "test_main.h"
#include "ui/text_label.h"
#include "signed_in_window.h"
#include "ui/tool_tip.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/kit/chip.h"

namespace {
// The day read used when no connection is given: the path has no connection segment, and the date
// matches the one openSheet always passes.
const QString kDayAllPath = "/api/3006/exchange/connections/pnl-calendar/2025-03-05";
// Each matching request adds the bool as 0 or 1, so the result is the number of GETs on exactly
// this connection's journal path.
int daySheetJournalGets(DevServer& server, const QString& connection) {
  int n = 0;
  for (const DevRequest& r : server.requests())
    n += r.method == "GET" && r.path == "/api/3006/exchange/connections/" + connection + "/journal";
  return n;
}
// Counts GETs on any path ending in /journal, whatever the connection, so a read for an unexpected
// connection would also raise the count.
int daySheetAllJournalGets(DevServer& server) {
  int n = 0;
  for (const DevRequest& r : server.requests()) n += r.method == "GET" && r.path.endsWith("/journal");
  return n;
}
}  // namespace

// The day sheet: its texts, its header, and whose journal it reads.
class TestPnlDaySheet : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  // The show task is only started, not awaited, so the test can act on the open sheet while the
  // task runs. The loop polls up to 50 times at 20 ms, about one second, for a PnlDaySheet under
  // the window root. It returns null if none appears, which is why every caller QVERIFYs the
  // result.
  PnlDaySheet* openSheet(std::optional<QString> connection) {
    TestAwait::start(TestAwait::asInt(showPnlDaySheet(&m_s->window.root, connection, "2025-03-05")));
    PnlDaySheet* s = nullptr;
    for (int i = 0; i < 50 && !(s = m_s->window.root.findChild<PnlDaySheet*>()); ++i) QTest::qWait(20);
    return s;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1000, 800);
  }
  // The window goes first, then the auth state, so nothing signed in carries over into the next
  // test function.
  void cleanup() {
    m_s.reset();
    AuthService::resetForTests();
  }

  // Well-formed dates become long month names. A two-part date, month 13 and a non-numeric month
  // all come back unchanged. A non-numeric day is not rejected: it reads as 0, giving "January 0,
  // 2025".
  void longDate_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "2025-03-05" << "March 5, 2025";
    QTest::newRow("December") << "2024-12-31" << "December 31, 2024";
    QTest::newRow("two parts") << "2025-03" << "2025-03";
    QTest::newRow("month 13") << "2025-13-01" << "2025-13-01";
    QTest::newRow("month text") << "2025-xx-01" << "2025-xx-01";
    QTest::newRow("day text reads 0") << "2025-01-xx" << "January 0, 2025";
  }
  void longDate() {
    QFETCH(QString, day);
    QFETCH(QString, text);
    QCOMPARE(PnlDaySheet::_longDate(day), text);
  }

  // Precision follows magnitude: zero is a bare "0", 64000 keeps two decimals, values from 1 up
  // (1.5, 25.5 and -2, judged by size) keep four, and values below 1 keep eight, so 0.000123
  // becomes "0.00012300".
  void num_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("thousands") << 64000.0 << "64000.00";
    QTest::newRow("ones") << 1.5 << "1.5000";
    QTest::newRow("25.5") << 25.5 << "25.5000";
    QTest::newRow("small") << 0.01 << "0.01000000";
    QTest::newRow("tiny") << 0.000123 << "0.00012300";
    QTest::newRow("negative") << -2.0 << "-2.0000";
  }
  void num() {
    QFETCH(double, v);
    QFETCH(QString, text);
    QCOMPARE(PnlDaySheet::_num(v), text);
  }

  // The offset row shows that conversion, not the clock digits, decides the text: 23:30 at +03:30
  // is 20:00 UTC.
  void closeTime_data() {
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTC") << "2025-03-05T14:07:00Z" << "14:07 UTC";
    QTest::newRow("offset") << "2025-03-05T23:30:00+03:30" << "20:00 UTC";
    QTest::newRow("late") << "2025-03-05T23:30:00Z" << "23:30 UTC";
    QTest::newRow("missing") << "" << "";
  }
  void closeTime() {
    QFETCH(QString, iso);
    QFETCH(QString, text);
    // The input is first turned into local time under each of three TZ settings, so the same text
    // can only come out if _closeTime converts back to UTC itself. tzset makes the C runtime
    // reread TZ after each change.
    for (const char* zone : {"UTC", "Asia/Tehran", "America/New_York"}) {
      qputenv("TZ", zone);
      tzset();
      std::optional<QDateTime> t;
      if (!iso.isEmpty()) t = QDateTime::fromString(iso, Qt::ISODate).toLocalTime();
      QCOMPARE(PnlDaySheet::_closeTime(t), text);
    }
    // TZ is cleared here because this test changes it and cleanup does not restore it.
    qunsetenv("TZ");
    tzset();
  }

  // With no detail, the subtitle says "All accounts" only in the all-accounts view and is empty
  // otherwise. With a detail, the trade count is pluralised and the all-accounts suffix is added.
  // The fee line is empty while fee and funding are both default. With 1.25 fee and -3.5 funding
  // their sum is -2.25, and the line shows $2.25.
  void headerTexts() {
    PnlDayDetail d;
    QCOMPARE(PnlDaySheet::_subtitle(std::nullopt, true), QString("All accounts"));
    QCOMPARE(PnlDaySheet::_subtitle(std::nullopt, false), QString());
    d.trades = 1;
    QCOMPARE(PnlDaySheet::_subtitle(d, false), QString("1 position closed"));
    d.trades = 2;
    QCOMPARE(PnlDaySheet::_subtitle(d, true), QString::fromUtf8("2 positions closed \u00b7 all accounts"));
    QCOMPARE(PnlDaySheet::_feeLine(d), QString());
    d.fee = 1.25;
    d.funding = -3.5;
    QCOMPARE(PnlDaySheet::_feeLine(d), QString("net of $2.25 fees & funding"));
  }

  // All accounts: one journal read per distinct connection among the positions, none for a
  // position without one, and such a position is not journalable.
  void mergedJournals() {
    // Four positions: two on cx-1, one on cx-2 and one with no connectionId. That gives two
    // distinct connections, so exactly two journal reads are expected.
    const QByteArray day = R"({"data":{"pnl":12,"fee":0,"funding":0,"trades":4,"positions":[
      {"tradeId":"ph-1-0","symbol":"BTCUSDT","side":"long","connectionId":"cx-1"},
      {"tradeId":"ph-2-1","symbol":"ETHUSDT","side":"SELL","connectionId":"cx-2"},
      {"tradeId":"ph-1-2","symbol":"SOLUSDT","side":"long","connectionId":"cx-1"},
      {"tradeId":"x-9","symbol":"XRPUSDT","side":"long"}]}})";
    m_s->dev.server().scriptFault("GET", kDayAllPath, DevFault{.status = 200, .body = day});
    PnlDaySheet* sheet = openSheet(std::nullopt);
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->detail().has_value());
    // QTRY waits for the count to reach two, and TestWait::quiet then checks that nothing is still
    // in flight, so the exact per-connection counts below cannot grow afterwards.
    QTRY_COMPARE(daySheetAllJournalGets(m_s->dev.server()), 2);
    QVERIFY(TestWait::quiet());
    QCOMPARE(daySheetJournalGets(m_s->dev.server(), "cx-1"), 1);
    QCOMPARE(daySheetJournalGets(m_s->dev.server(), "cx-2"), 1);
    QCOMPARE(sheet->subtitleText(), QString::fromUtf8("4 positions closed \u00b7 all accounts"));
    const QList<PositionHistoryEntry> ps = sheet->detail()->positions;
    // ps[0] is ph-1-0 on cx-1, which the dev data seeds with a journal, so its tooltip offers
    // editing. ps[1] on cx-2 has none, so its tooltip offers adding.
    QTRY_VERIFY(sheet->journalOf(ps[0]).has_value());  // seeded on cx-1
    QCOMPARE(sheet->tooltipOf(ps[0]), QString("Edit note and tags"));
    QCOMPARE(sheet->tooltipOf(ps[1]), QString("Add a note or tags"));
    QVERIFY(!sheet->isJournalable(ps[3]));
    QCOMPARE(sheet->tooltipOf(ps[3]), QString());
    // The request log is cleared so the assertion below can show that opening the journal for the
    // position with no connection sends nothing at all.
    m_s->dev.server().clearRequests();
    TestAwait::finish(sheet->_openJournal(ps[3]));
    QVERIFY(m_s->dev.server().requests().isEmpty());
  }

  // The journals come in after the list is shown: each tile takes its tags and hint where it
  // stands, so the reader keeps the scroll offset and the very tiles under the pointer.
  void journalsFillTheListInPlace() {
    // Twenty-four positions make the list tall enough to scroll past an offset of 100.
    QByteArray positions;
    for (int i = 0; i < 24; ++i)
      positions += (i ? "," : "") + QStringLiteral(R"({"tradeId":"ph-1-%1","symbol":"BTCUSDT","side":"long"})").arg(i).toUtf8();
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-1/pnl-calendar/2025-03-05",
                                DevFault{.status = 200, .body = R"({"data":{"pnl":12,"trades":24,"positions":[)" + positions + "]}}"});
    const QString journal = "/api/3006/exchange/connections/cx-1/journal";
    // The journal read is gated: the server holds it until it is released, so the list is first
    // drawn with no journal and then filled.
    m_s->dev.server().scriptFault("GET", journal, DevFault{.gated = true});
    PnlDaySheet* sheet = openSheet(QString("cx-1"));
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->detail().has_value());
    auto* list = sheet->findChild<QScrollArea*>("dayList");
    QVERIFY(list);
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 100);
    // The offset is set before the journal arrives. It must still be 100 after the fill.
    list->verticalScrollBar()->setValue(100);
    // A QPointer, so that if the fill rebuilt this tile, the deleted widget would show up as null
    // once deferred deletes run.
    QPointer<QWidget> first = sheet->findChild<QWidget*>("dayPositionTile");
    QCOMPARE(first->toolTip(), plainToolTip("Add a note or tags"));
    QVERIFY(sheet->findChildren<QWidget*>("dayTag").isEmpty());

    // The test waits until the server holds exactly one journal GET, then releases that one
    // request.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", journal), 1);
    QCOMPARE(m_s->dev.server().release("GET", journal), 1);
    QTRY_VERIFY(sheet->journalOf(sheet->detail()->positions[0]).has_value());  // seeded with tags
    // Pending deleteLater calls are flushed here, so any tile replaced during the fill has really
    // gone before `first` is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first);
    QCOMPARE(list->verticalScrollBar()->value(), 100);
    QCOMPARE(first->toolTip(), plainToolTip("Edit note and tags"));
    const QStringList tags = sheet->journalOf(sheet->detail()->positions[0])->tags;
    QStringList shown;
    for (auto* chip : first->findChildren<Chip*>("dayTag"))
      if (chip->isVisibleTo(first)) shown.append(chip->label());
    // Only the first four of the journal's tags are visible on the tile. Chips beyond that may
    // exist but must be hidden.
    QCOMPARE(shown, tags.mid(0, 4));
  }

  // A position the day's answer had but could not read costs its tile, with a line saying how many;
  // the other tiles stay, and a day whose positions were all unreadable never says there were none.
  void aPositionThatCannotBeReadIsLeftOut_data() {
    // Each row gives a fragment of the positions array, the number of tiles expected, and the
    // left-out line. The side 7, the bare 3 and the [] cannot be read. In "none readable", both
    // entries fail (the second has no tradeId and an object symbol), so there are no tiles, yet
    // the empty message stays hidden.
    QTest::addColumn<QByteArray>("positions");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("line");  // empty: hidden
    const QByteArray good = R"({"tradeId":"ph-1-0","symbol":"BTCUSDT","side":"long"})";
    QTest::newRow("all read") << good + "," + good << 2 << "";
    QTest::newRow("a side of another kind") << good + R"(,{"tradeId":"ph-1-1","symbol":"ETHUSDT","side":7},)" + good
                                            << 2 << "1 position could not be read.";
    QTest::newRow("not a record") << "3," + good + ",[]" << 1 << "2 positions could not be read.";
    QTest::newRow("none readable") << QByteArray(R"(1,{"symbol":{}})") << 0 << "2 positions could not be read.";
  }
  void aPositionThatCannotBeReadIsLeftOut() {
    QFETCH(QByteArray, positions);
    QFETCH(int, tiles);
    QFETCH(QString, line);
    m_s->dev.server().scriptFault(
        "GET", "/api/3006/exchange/connections/cx-1/pnl-calendar/2025-03-05",
        DevFault{.status = 200, .body = R"({"data":{"pnl":12,"trades":3,"positions":[)" + positions + "]}}"});
    PnlDaySheet* sheet = openSheet(QString("cx-1"));
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->detail().has_value());
    QVERIFY(!sheet->error());
    // Tiles appear after the detail, so the count is polled rather than compared once.
    QTRY_COMPARE(sheet->findChildren<QWidget*>("dayPositionTile").size(), qsizetype(tiles));
    auto* leftOut = sheet->findChild<QWidget*>("dayLeftOut");
    QVERIFY(leftOut);
    // The left-out line always exists. It is visible exactly when the row expects text.
    QCOMPARE(leftOut->isVisibleTo(sheet), !line.isEmpty());
    if (!line.isEmpty()) QCOMPARE(child<TextLabel>(sheet, "dayLeftOutText")->text(), line);
    auto* none = sheet->findChild<QWidget*>("dayEmpty");
    // Either no empty-day widget was built or it is hidden, even when no tile could be read.
    QVERIFY(!none || !none->isVisibleTo(sheet));
  }

  // A 500 whose body has a message: the sheet shows that message as its error, clears the subtitle
  // and builds no tiles.
  void failedDayShowsRetry() {
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-1/pnl-calendar/2025-03-05",
                                DevFault{.status = 500, .body = R"({"message":"Calendar offline"})"});
    PnlDaySheet* sheet = openSheet(QString("cx-1"));
    QTRY_VERIFY(sheet->error().has_value());
    QCOMPARE(*sheet->error(), QString("Calendar offline"));
    QCOMPARE(sheet->subtitleText(), QString());
    auto* error = sheet->findChild<TextLabel*>("dayError");
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->text(), QString("Calendar offline"));
    QVERIFY(sheet->findChildren<QWidget*>("dayPositionTile").isEmpty());
    // Retry triggers a new read. The assertions after it accept either outcome of that read,
    // positions or an empty day.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("dayRetry"), Qt::LeftButton);
    QTRY_VERIFY(sheet->detail().has_value());
    QVERIFY(!sheet->error());
    QVERIFY(!error->isVisible());
    // What the day's answer holds shows: its positions, or that there were none.
    const QString shown = sheet->detail()->positions.isEmpty() ? "dayEmpty" : "dayPositionTile";
    QTRY_VERIFY(sheet->findChild<QWidget*>(shown) && sheet->findChild<QWidget*>(shown)->isVisible());
  }
};

TAVLEN_TEST(TestPnlDaySheet);
#include "test_pnl_day_sheet.moc"
