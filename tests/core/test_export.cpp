/*
 * Exercises the xlsx export service against a dev server fixture, and the table controls that
 * start exports or filter and sort rows. ExportServiceTest gives each test function a fresh
 * fixture, a temporary downloads folder and a stored session in init, and undoes them in cleanup.
 * Each export test calls exportXlsx and then checks the saved file, or the error text, together
 * with the request the dev server recorded. TableControlsTest drives ExportButton, TextField and
 * SortableHeader with simulated clicks and keys, and reads the outcome from the toast, signals or
 * widget state.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/toast.h"
#include "xlsx_writer.h"

using TestAwait::finish;

namespace {

// The dev server records requests and takes scripted faults under this path, so tests both inspect
// and break the export call here.
const QString kExportPath = "/api/3001/user/export/xlsx";

// Each column is key, label and type; the second one is expected back verbatim in the request body
// as {"price","Price","currency"}.
QList<ExportColumn> columns() {
  return {{"symbol", "Symbol", "text"}, {"price", "Price", "currency"}, {"change", "24h", "percent"}};
}

// The second row's null change checks that nulls travel as JSON null rather than being dropped or
// turned into zero.
QList<QJsonObject> rows() {
  return {QJsonObject{{"symbol", "BTC"}, {"price", 64250.5}, {"change", -1.25}},
          QJsonObject{{"symbol", "ETH"}, {"price", 3100}, {"change", QJsonValue::Null}}};
}

// A workbook as the back end renders it, and the same bytes spoilt in the ways a reply can be.
QByteArray realWorkbook() {
  // A one-column, one-row workbook built locally, giving real archive bytes that the fault cases
  // then cut or alter.
  return writeXlsx("Markets", QJsonArray{QJsonObject{{"key", "symbol"}, {"label", "Symbol"}, {"type", "text"}}},
                   QJsonArray{QJsonObject{{"symbol", "BTC"}}});
}

QByteArray workbookWithout(const QByteArray& entryName) {
  // The entry's name, renamed in place in both headers: the archive stays readable.
  QByteArray bytes = realWorkbook();
  QByteArray other = entryName;
  // Swapping the second character between 'x' and 'y' keeps the length, so archive offsets stay
  // valid: "[Content_Types].xml" becomes "[xontent_Types].xml".
  other[1] = other[1] == 'x' ? 'y' : 'x';
  // QByteArray::replace changes every occurrence, which is what renames the entry in each header
  // at once.
  return bytes.replace(entryName, other);
}

// One string per result, so a failed check prints either the error or the path, with "?" for an ok
// result that has no path.
QString describe(const ExportResult& r) { return r.error ? "error: " + *r.error : "ok: " + r.path.value_or("?"); }

}  // namespace

class ExportServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<DevFixture> m_dev;
  // Recreated in each init; the previous QTemporaryDir is destroyed then and removes its contents.
  std::unique_ptr<QTemporaryDir> m_downloads;

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_downloads = std::make_unique<QTemporaryDir>();
    // The Downloads subfolder does not exist yet, so a successful export must create it inside the
    // temporary directory.
    ExportService::setTargetDirForTests(m_downloads->path() + "/Downloads");
    const DevTokens t = m_dev->tokensFor();
    // A stored session makes export requests carry a bearer token; finish runs the task to
    // completion before the test starts.
    finish(AuthService::_storeSession(t.accessToken, t.refreshToken));
  }
  // Logging out and clearing the target directory keep one test's session and folder from leaking
  // into the next.
  void cleanup() {
    finish(AuthService::logout());
    ExportService::setTargetDirForTests({});
    m_dev.reset();
  }

  // By these rows, _sanitize keeps letters, digits, dashes and underscores, turns other runs into
  // single dashes and trims the ends. A name left empty becomes "export". For example, "/my assets
  // / 2026/" gives "my-assets-2026", and "../../etc/passwd" gives "etc-passwd".
  void sanitizesFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "tavlen-my-assets" << "tavlen-my-assets";
    QTest::newRow("blanks and slashes") << "/my assets / 2026/" << "my-assets-2026";
    QTest::newRow("dash runs collapse") << "a--b - c" << "a-b-c";
    QTest::newRow("underscores kept") << "trades_2026_Q4" << "trades_2026_Q4";
    QTest::newRow("only outside the set") << QString::fromUtf8("دارایی ها") << "export";
    QTest::newRow("empty") << "" << "export";
    QTest::newRow("path escape") << "../../etc/passwd" << "etc-passwd";
  }
  void sanitizesFileNames() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ExportService::_sanitize(name), expected);
  }

  // Cells and the sheet name go out without direction controls (a spreadsheet would reverse the
  // cell); everything else in a row, and the keys, as given.
  void cellsLeaveWithoutDirectionControls() {
    // U+202E is the right-to-left override and U+2066 the left-to-right isolate; both must vanish
    // from the cell.
    const QString hostile = QString::fromUtf8("BTC\u202EUSDT\u2066");
    const QList<QJsonObject> data{QJsonObject{{"symbol", hostile}, {"price", 64250.5}, {"change", QJsonValue::Null}}};
    const ExportResult r = finish(ExportService().exportXlsx(columns(), data, QString::fromUtf8("Main\u202Ekavosh"), "m"));
    QVERIFY2(!r.error, qPrintable(describe(r)));
    // The check reads what was sent to the server, because the server renders the workbook from
    // this body.
    const QJsonObject body = m_dev->server().lastRequest(kExportPath).jsonObject();
    QCOMPARE(body.value("sheetName").toString(), QString("Mainkavosh"));
    const QJsonObject row = body.value("rows").toArray().first().toObject();
    QCOMPARE(row.value("symbol").toString(), QString("BTCUSDT"));
    // Non-text values pass unchanged: the price keeps its exact value and the null change stays
    // null.
    QCOMPARE(row.value("price").toDouble(), 64250.5);
    QVERIFY(row.value("change").isNull());
  }

  void savesWhatTheServerRendersWithoutOverwriting() {
    QStringList names;
    // Three exports with the same file name show how the service avoids replacing an earlier file.
    for (int i = 0; i < 3; ++i) {
      const ExportResult r = finish(ExportService().exportXlsx(columns(), rows(), "Markets", "tavlen markets"));
      QVERIFY2(!r.error && r.path, qPrintable(describe(r)));
      names << QFileInfo(*r.path).fileName();
      QFile f(*r.path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QVERIFY(ExportService::isWorkbook(f.readAll()));  // the workbook's bytes, unchanged
    }
    // "tavlen markets" sanitizes to "tavlen-markets"; later saves get "-1" and then "-2" before
    // the extension.
    QCOMPARE(names, QStringList({"tavlen-markets.xlsx", "tavlen-markets-1.xlsx", "tavlen-markets-2.xlsx"}));

    const DevRequest req = m_dev->server().lastRequest(kExportPath);
    QCOMPARE(req.method, QString("POST"));
    QVERIFY(req.header("authorization").startsWith("Bearer "));
    QCOMPARE(req.header("content-type"), QByteArray("application/json"));
    const QJsonObject body = req.jsonObject();
    QCOMPARE(body.value("sheetName").toString(), QString("Markets"));
    QCOMPARE(body.value("columns").toArray().at(1).toObject(),
             QJsonObject({{"key", "price"}, {"label", "Price"}, {"type", "currency"}}));
    QCOMPARE(body.value("rows").toArray().size(), 2);
    QVERIFY(body.value("rows").toArray().at(1).toObject().value("change").isNull());
  }

  void failuresGiveTheirTexts_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("requestSent");
    // requestSent tells whether the server should see the call. Empty rows, a signed-out session
    // and an unreachable server record none. A folder that cannot be made fails only after the
    // reply arrives.
    QTest::newRow("no rows") << "empty" << "Nothing to export." << false;
    QTest::newRow("signed out") << "signed out" << "Session expired. Please sign in again." << false;
    QTest::newRow("forbidden") << "403" << "Export failed (403)." << true;
    QTest::newRow("server error") << "500" << "Export failed (500)." << true;
    QTest::newRow("200 that is not a workbook") << "200 json" << "Export failed (200)." << true;
    QTest::newRow("200 with nothing") << "200 empty" << "Export failed (200)." << true;
    // A ZIP local header signature followed by filler: a bare prefix check would accept it, but
    // the export must still fail.
    QTest::newRow("200 zip signature then junk") << "200 fake archive" << "Export failed (200)." << true;
    // Dropping the last 30 bytes leaves an archive that ends short of its real end.
    QTest::newRow("200 workbook cut off") << "200 cut off" << "Export failed (200)." << true;
    QTest::newRow("200 archive without content types") << "200 no content types" << "Export failed (200)." << true;
    QTest::newRow("no connection") << "unreachable" << "Could not reach the server." << false;
    QTest::newRow("folder cannot be made") << "bad folder" << "Could not save the file." << true;
  }
  void failuresGiveTheirTexts() {
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QFETCH(bool, requestSent);
    QList<QJsonObject> data = rows();
    if (setup == "empty") data.clear();
    if (setup == "signed out") finish(AuthService::logout());
    // The fault status comes from the setup text, so "403" scripts a 403 with an empty JSON body.
    if (setup == "403" || setup == "500") m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = setup.toInt(), .body = "{}"});
    if (setup == "200 json") m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = 200, .body = R"({"data":{}})"});
    if (setup == "200 empty") m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = 200});
    if (setup == "200 fake archive")
      m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = 200, .body = QByteArray("PK\x03\x04") + QByteArray(400, 'x')});
    if (setup == "200 cut off")
      m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = 200, .body = realWorkbook().chopped(30)});
    if (setup == "200 no content types")
      m_dev->server().scriptFault("POST", kExportPath, DevFault{.status = 200, .body = workbookWithout("[Content_Types].xml")});
    const QString base = ApiConfig::apiBase();
    // A loopback port with no server behind it, so the connection fails and nothing reaches the
    // dev server.
    if (setup == "unreachable") ApiConfig::setApiBase("http://127.0.0.1:1/api");
    // The temporary file exists for the whole test function, so the path through it stays
    // uncreatable during the export.
    QTemporaryFile blocker;
    if (setup == "bad folder") {
      // A folder path that runs through a plain file cannot be created.
      QVERIFY(blocker.open());
      ExportService::setTargetDirForTests(blocker.fileName() + "/Downloads");
    }
    // Requests from init are cleared, so requestSent reflects only this one export.
    m_dev->server().clearRequests();
    const ExportResult r = finish(ExportService().exportXlsx(columns(), data, "Markets", "markets"));
    // The base is restored before any QCOMPARE, because a failing check returns early and would
    // leave later tests pointed at the dead port.
    ApiConfig::setApiBase(base);
    QCOMPARE(describe(r), "error: " + expected);
    QCOMPARE(!m_dev->server().requests().isEmpty(), requestSent);
    // Every failing case must leave the downloads folder without files, including the ones that
    // fail after a reply.
    QVERIFY(QDir(m_downloads->path() + "/Downloads").entryList(QDir::Files).isEmpty());
  }
};
TAVLEN_TEST(ExportServiceTest);

class TableControlsTest : public QObject {
  Q_OBJECT

  using Window = TestWindow;

 private Q_SLOTS:
  // The action waits on release, so the button stays busy, and the second click arrives while the
  // first export is still running.
  void exportButtonRunsOneExportAtATimeAndNamesTheFile() {
    Window w;
    int runs = 0;
    Completer<bool> release;
    auto* button = new ExportButton(
        [&]() -> QCoro::Task<ExportResult> {
          ++runs;
          Future<bool> released = release.future();
          co_await released;
          co_return ExportResult::ok(QDir::toNativeSeparators("/home/dara/Downloads/tavlen-my-assets.xlsx"));
        },
        17, &w.root);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // QTRY_VERIFY spins the event loop until the click handler has started the action.
    QTRY_VERIFY(button->busy());
    QCOMPARE(runs, 1);
    // Completing the future resumes the action; the button then leaves busy and shows the saved
    // toast.
    release.complete(true);
    QTRY_VERIFY(!button->busy());
    QCOMPARE(runs, 1);
    // The toast names the parent folder and the bare file name taken from the returned path.
    QCOMPARE(AppToast::currentText(), QString("Saved to Downloads: tavlen-my-assets.xlsx"));
    QVERIFY(AppToast::currentIsSuccess());
  }

  void savedTextNamesTheFolderUsed_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    // savedText takes the folder name from the path, so a save outside Downloads reports the
    // folder actually used.
    QTest::newRow("downloads") << "/home/dara/Downloads/a.xlsx" << "Saved to Downloads: a.xlsx";
    QTest::newRow("no downloads folder") << "/home/dara/Documents/a-1.xlsx" << "Saved to Documents: a-1.xlsx";
  }
  void savedTextNamesTheFolderUsed() {
    QFETCH(QString, path);
    QTEST(ExportService::savedText(path), "text");
  }

  void exportButtonReportsErrorsAndSurvivesAFailingAction() {
    Window w;
    bool fail = true;
    auto* button = new ExportButton(
        [&]() -> QCoro::Task<ExportResult> {
          // The throw happens inside the coroutine body, so it surfaces when the button awaits the
          // task.
          if (fail) throw std::runtime_error("row value is not JSON");
          co_return ExportResult::fail("Nothing to export.");
        },
        20, &w.root);
    button->show();
    fail = true;
    QTest::mouseClick(button, Qt::LeftButton);
    // After a thrown action the button must leave busy and show no toast text, so it stays usable.
    QTRY_VERIFY(!button->busy());
    QCOMPARE(AppToast::currentText(), QString());

    fail = false;
    QTest::mouseClick(button, Qt::LeftButton);
    // A failed result appears as a toast with its text and without the success mark.
    QTRY_COMPARE(AppToast::currentText(), QString("Nothing to export."));
    QVERIFY(!AppToast::currentIsSuccess());
    QCOMPARE(shownToolTip(button), QString("Export to Excel"));
  }

  // The clear button shows only while there is text. Typing emits textEdited once per key, and
  // clicking clear emits cleared (recorded as an empty string), empties the field and hides the
  // button again.
  void searchFieldClearButton() {
    QStringList calls;
    TextField field("Search assets", TextFieldStyle::compact());
    field.setFixedWidth(220);
    field.addClearAction()->setObjectName("tableSearchClear");
    connect(field.edit(), &QLineEdit::textEdited, [&](const QString& t) { calls << t; });
    connect(&field, &TextField::cleared, [&] { calls << QString(); });
    field.show();
    // The compact style fixes the height at 34, while the width follows setFixedWidth.
    QCOMPARE(field.size(), QSize(220, 34));
    auto* clear = field.findChild<QAbstractButton*>("tableSearchClear");
    QVERIFY(clear);
    QVERIFY(clear->isHidden());
    QTest::keyClicks(field.edit(), "bt");
    QCOMPARE(calls, QStringList({"b", "bt"}));
    QVERIFY(!clear->isHidden());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(calls, QStringList({"b", "bt", ""}));
    QCOMPARE(field.text(), QString());
    QVERIFY(clear->isHidden());
  }

  void sortableHeaderOnlyReportsTaps() {
    int taps = 0;
    // The callback is the header's only reaction to a click; by the check below, the second
    // argument is what flex() returns.
    SortableHeader header("Price", 2, Qt::AlignRight, false, true, [&] { ++taps; });
    header.resize(120, 20);
    header.show();
    QTest::mouseClick(&header, Qt::LeftButton);
    QCOMPARE(taps, 1);
    // Clicking does not make the header active; only the table's own state would change that.
    QVERIFY(!header.active());  // the table decides what the tap means
    QCOMPARE(header.flex(), 2);
  }
};
TAVLEN_TEST(TableControlsTest);

#include "test_export.moc"
