/*
 * Tests the market spreads feature at three levels: reading spreads and premium replies together
 * with the pure figure and text helpers, the service's requests against a development back end,
 * and the screen as a user sees it. Helpers in the anonymous namespace build reply rows and
 * bodies, and read the screen by finding child widgets by object name and checking whether they
 * are visible. The service and screen classes build a fresh DevFixture in init and drop it in
 * cleanup, so each test scripts its own replies with scriptFault. A gated reply is held until
 * release. Screen tests open a shown SpreadsScreen, wait with QTRY for loading to end, then
 * compare visible cards, summary figures, chip labels and messages.
 */
#include <QApplication>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "ui/shown_timer.h"
#include "ui/text_label.h"
#include <QTimer>
#include <memory>

#include <QCoro/QCoroTask>

#include "ui/theme.h"
#include "dev_fixture.h"
#include "test_timing.h"
#include "fixture.h"
#include "screens/spreads_screen.h"
#include "services/api_config.h"
#include "services/http.h"
#include "services/spread_service.h"
#include "test_main.h"
#include "ui/navigator.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/pull_to_refresh.h"

namespace {

// Path of the spreads list. Tests compare it with the path the server saw and pass it to
// scriptFault and heldAt.
const QString kSpreads = "/api/3004/spreads";
// Path of the premium read. failuresGiveNothing also uses it to choose which service call to make.
const QString kToman = "/api/3004/spreads/toman";

// Builds one complete spreads row. Only the symbol, both gaps and the persistent flag vary, so
// tests can reason about gaps alone. The fixed thinnestVolume of 740000 is what the card detail
// later shows as "$740k".
QJsonObject row(const QString& symbol, double gross, double net, bool persistent = false) {
  return QJsonObject{{"symbol", symbol},   {"buyVenue", "binance"}, {"buyPrice", 100.0}, {"sellVenue", "okx"},
                     {"sellPrice", 100.5}, {"grossSpread", gross},  {"netSpread", net},  {"persistent", persistent},
                     {"thinnestVolume", 740000.0}};
}

// Serialises an array or an object to compact JSON. Any other kind of value goes through toObject,
// which yields an empty object and so the body "{}".
QByteArray body(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Collects the labels of a chip row's chips in row order. The row is found by object name, such as
// "filterChips".
QStringList chipLabels(QWidget* s, const QString& row) {
  QStringList out;
  for (Chip* c : s->findChild<ChipRow*>(row)->chips()) out << c->label();
  return out;
}

// Returns the chip at index i in the named row. Index 0 is the first chip as laid out, so filter
// tests pick All, Lasting or Survives fees by position.
Chip* chipAt(QWidget* s, const QString& row, int i) { return s->findChild<ChipRow*>(row)->chips().at(i); }

// Taps a chip once its row has been laid out.
void tap(QWidget* s, const QString& row, int i) {
  // The chip is looked up before the wait, so a chip replaced while the row is still being laid
  // out would make the check below fail instead of clicking the wrong widget.
  Chip* c = chipAt(s, row, i);
  // Laid out and not covered: a click at its centre reaches it.
  QTRY_VERIFY(c->window()->childAt(c->mapTo(c->window(), c->rect().center())) == c);
  // Clicks at the chip's centre, the point the wait above checked is not covered.
  QTest::mouseClick(c, Qt::LeftButton);
}

// The message shown; empty when none is.
QString messageText(QWidget* s) {
  // Several EmptyMessage widgets can share the name "spreadsMessage", one per pane, so the first
  // one visible within the screen wins.
  for (auto* m : s->findChildren<EmptyMessage*>("spreadsMessage"))
    if (m->isVisibleTo(s)) return m->text();
  // An empty string here means no message is shown, which tests compare against directly.
  return {};
}

// Reports whether a named descendant exists and would be visible if the screen were shown. A
// missing widget counts as not shown.
bool isShown(QWidget* s, const QString& name) {
  // Only the first widget with this name is looked at.
  auto* w = s->findChild<QWidget*>(name);
  return w && w->isVisibleTo(s);
}

// True when any visible LoadPane is in its spinner state. Panes on a hidden tab are ignored
// because of the visibility check.
bool spinnerShown(QWidget* s) {
  for (auto* pane : s->findChildren<LoadPane*>())
    if (pane->isVisibleTo(s) && pane->showsSpinner()) return true;
  return false;
}

// Reads the summary strip's figure labels in child order. In loadsWithSummaryChipsAndCards that is
// the pair count, the widest gross gap as a percent, and how many pairs survive fees.
QStringList figures(QWidget* s) {
  QStringList out;
  for (ElidedLabel* l : s->findChild<QWidget*>("spreadsSummary")->findChildren<ElidedLabel*>("figure")) out << l->text();
  return out;
}

}  // namespace

// Reading spreads replies and the figures the screen derives from them.
class TestSpreadTypes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Four envelope shapes carry the same two rows. The reader has to find the list under "data",
  // under "data.spreads", at the top level, or under a top-level "spreads".
  void everyBodyShapeGivesTheRows_data() {
    QTest::addColumn<QByteArray>("reply");
    const QJsonArray rows{row("BTC", 0.004, 0.002), row("ETH", 0.003, -0.001)};
    QTest::newRow("data is the list") << body(QJsonObject{{"data", rows}});
    // The extra "at" member beside "spreads" must not stop the list being found.
    QTest::newRow("data holds spreads") << body(QJsonObject{{"data", QJsonObject{{"spreads", rows}, {"at", "x"}}}});
    QTest::newRow("the list itself") << body(rows);
    QTest::newRow("spreads without data") << body(QJsonObject{{"spreads", rows}});
  }
  // Each shape must give both rows in order, with a negative net gap kept as it is.
  void everyBodyShapeGivesTheRows() {
    QFETCH(QByteArray, reply);
    // _data picks the payload out of the raw reply, and readSpreads turns that payload into rows.
    // The two are chained here as the service chains them.
    const auto got = SpreadService::readSpreads(SpreadService::_data(reply));
    QVERIFY(got);
    QCOMPARE(got->size(), 2);
    QCOMPARE(got->at(0).symbol, "BTC");
    QCOMPARE(got->at(1).netSpread, -0.001);
  }

  // Payloads that give no list at all; unreadableShapes expects readSpreads to return nothing for
  // each.
  void unreadableShapes_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("not JSON") << QByteArray("[{");
    QTest::newRow("data an object without spreads") << QByteArray(R"({"data":{"rows":[]}})");
    // An object where the list should be is a wrong shape, not an empty list.
    QTest::newRow("spreads not a list") << QByteArray(R"({"data":{"spreads":{}}})");
  }
  // The service's poll count and quote age are read and not kept: of another kind, they cost the
  // pair nothing, and the list keeps every row.
  void membersNotKeptCostNothing_data() {
    // Each key gets three kinds that are not numbers: text, a flag and an object.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    for (const char* key : {"polls", "quoteAgeMs"}) {
      QTest::addRow("%s as text", key) << QString(key) << QJsonValue("3");
      QTest::addRow("%s a flag", key) << QString(key) << QJsonValue(true);
      QTest::addRow("%s an object", key) << QString(key) << QJsonValue(QJsonObject{{"n", 3}});
    }
  }
  // The altered row sits between two good ones, so a dropped row or a shift in order would show at
  // index 1.
  void membersNotKeptCostNothing() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject btc = row("BTC", 0.004, 0.002);
    btc.insert(key, value);
    // readSpreads is given the array directly, skipping _data.
    const auto got = SpreadService::readSpreads(QJsonArray{row("ETH", 0.003, 0.001), btc, row("SOL", 0.002, 0.0)});
    QVERIFY(got);
    QCOMPARE(got->size(), 3);
    QCOMPARE(got->at(1).symbol, "BTC");
    QCOMPARE(got->at(1).grossSpread, 0.004);
  }
  // A pair without a price or gap it can read is left out; the other rows still show. One the
  // service has not measured in full (absent, null) goes unsaid; one of another kind, or an element
  // that is no pair, could not be read and is counted.
  void rowWithoutItsFigureIsLeftOut_data() {
    // leftOut is the count the reader keeps of elements it could not read. A figure that is absent
    // or null is not counted.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("leftOut");
    // ETH is written as raw bytes with no venues or depth, so the surviving row also shows those
    // fields are optional.
    const QByteArray eth = R"({"symbol":"ETH","buyPrice":1,"sellPrice":2,"grossSpread":0.01,"netSpread":0.002})";
    // For each required figure, the same BTC object is changed step by step. insert replaces the
    // previous value, so each row differs from the complete row in that one key only.
    for (const char* key : {"buyPrice", "sellPrice", "grossSpread", "netSpread"}) {
      QJsonObject btc = row("BTC", 0.004, 0.002);
      btc.remove(QLatin1String(key));
      // Absent: the row is dropped and leftOut stays 0.
      QTest::addRow("no %s", key) << QByteArray("[" + QJsonDocument(btc).toJson(QJsonDocument::Compact) + "," + eth +
                                                "]")
                                  << 0;
      // Null is treated like absent: dropped, not counted.
      btc.insert(QLatin1String(key), QJsonValue::Null);
      QTest::addRow("%s null", key) << QByteArray("[" + QJsonDocument(btc).toJson(QJsonDocument::Compact) + "," + eth +
                                                  "]")
                                    << 0;
      // Text that looks like a number is not accepted as one, so this row is dropped and counted.
      btc.insert(QLatin1String(key), "0.1");
      QTest::addRow("%s as text", key) << QByteArray("[" + QJsonDocument(btc).toJson(QJsonDocument::Compact) + "," +
                                                     eth + "]")
                                       << 1;
      btc.insert(QLatin1String(key), true);
      QTest::addRow("%s a flag", key) << QByteArray("[" + QJsonDocument(btc).toJson(QJsonDocument::Compact) + "," +
                                                    eth + "]")
                                      << 1;
      btc.insert(QLatin1String(key), QJsonObject{{"usd", 1}});
      QTest::addRow("%s an object", key) << QByteArray("[" + QJsonDocument(btc).toJson(QJsonDocument::Compact) + "," +
                                                       eth + "]")
                                         << 1;
    }
    // An element that is not an object is counted too.
    QTest::newRow("a number in the list") << QByteArray("[7," + eth + "]") << 1;
    // Both the empty list and the bare string are counted, giving 2, while ETH between them is
    // still read.
    QTest::newRow("a list in the list") << QByteArray("[[]," + eth + ",\"BTC\"]") << 2;
  }
  // In every row exactly one pair, ETH, survives, whatever happened to BTC.
  void rowWithoutItsFigureIsLeftOut() {
    QFETCH(QByteArray, reply);
    QFETCH(int, leftOut);
    const auto got = SpreadService::readSpreads(SpreadService::_data(reply));
    QVERIFY(got);
    QCOMPARE(got->size(), 1);
    QCOMPARE(got->at(0).symbol, "ETH");
    QCOMPARE(got->leftOut, leftOut);
  }

  // readSpreads returns an empty result that tests as false, as opposed to an empty list.
  void unreadableShapes() {
    QFETCH(QByteArray, reply);
    QVERIFY(!SpreadService::readSpreads(SpreadService::_data(reply)));
  }

  // One reply mixes a non-object element, a lower-case symbol, a number where a venue name goes,
  // text where a flag goes, and null or numeric extra members.
  void rowsReadLeniently() {
    const auto got = SpreadService::readSpreads(SpreadService::_data(
        R"({"data":[7,{"symbol":"btc","buyPrice":67000,"sellPrice":67100,"grossSpread":0.01,"netSpread":0.004,)"
        R"("persistent":"true","buyVenue":3,"thinnestVolume":null,"polls":null},)"
        R"({"symbol":"eth","buyPrice":1,"sellPrice":2,"grossSpread":0,"netSpread":0,"persistent":true,"polls":4,)"
        R"("quoteAgeMs":1200}]})"));
    QVERIFY(got);
    QCOMPARE(got->size(), 2);  // the element that isn't an object is skipped
    const MarketSpread& btc = got->at(0);
    // The symbol "btc" comes back upper-cased.
    QCOMPARE(btc.symbol, "BTC");
    QCOMPARE(btc.buyPrice, 67000.0);
    QCOMPARE(btc.grossSpread, 0.01);
    QCOMPARE(btc.thinnestVolume, std::nullopt);  // no depth given: none, never 0
    // A numeric venue is turned into its text form rather than causing the row to be dropped.
    QCOMPARE(btc.buyVenue, "3");
    QVERIFY(!btc.persistent);  // only the value true counts
    QVERIFY(got->at(1).persistent);
  }

  // The premium payload is taken from under "data" and read with TomanPremium::fromJson.
  void premiumReads() {
    const QJsonValue v = SpreadService::_data(R"({"data":{"wallexTmnPerUsd":1088000,"globalUsdtPrice":1.001,)"
                                              R"("premiumPercent":4.25,"at":"2026-01-01T00:00:00Z"}})");
    const TomanPremium p = TomanPremium::fromJson(v.toObject());
    QCOMPARE(p.wallexTmnPerUsd, 1088000.0);
    // globalUsdtPrice is optional, so it is compared as an optional.
    QCOMPARE(p.globalUsdtPrice, std::optional<double>(1.001));
    QCOMPARE(p.premiumPercent, 4.25);
  }

  // length is the bar's share of the widest gross gap on the screen. red and green are integer
  // weights out of 1000 for the fee part and the kept part. greenShown is true when fees take less
  // than the whole gap.
  void feeBar_data() {
    QTest::addColumn<double>("gross");
    QTest::addColumn<double>("net");
    QTest::addColumn<double>("widest");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<bool>("greenShown");

    // Gross 0.0042 against widest 0.01 gives length 0.42. Fees are 0.0042 - 0.0018 = 0.0024, which
    // is 0.571 of the gap, so the weights are 571 red and 429 green.
    QTest::newRow("571 to 429") << 0.0042 << 0.0018 << 0.01 << 0.42 << 571 << 429 << true;
    // 0.0001 / 0.01 is only 0.01, but the length never goes below 0.02. Net 0 means fees take the
    // whole gap, so red is 1000 and green keeps a minimum weight of 1 while not being shown.
    QTest::newRow("tiny gap still 2 %") << 0.0001 << 0.0 << 0.01 << 0.02 << 1000 << 1 << false;
    // A widest gap of 0 gives no ratio, so the minimum length of 0.02 is used instead of dividing
    // by zero.
    QTest::newRow("no gaps at all") << 0.0 << 0.0 << 0.0 << 0.02 << 1000 << 1 << false;
    QTest::newRow("negative gap") << -0.002 << -0.003 << 0.0 << 0.02 << 1000 << 1 << false;
    QTest::newRow("the widest") << 0.01 << 0.01 << 0.01 << 1.0 << 1 << 1000 << true;
    // A net above gross would mean negative fees; the fee share clamps to 0, leaving red at its
    // minimum weight of 1.
    QTest::newRow("net above gross clamps") << 0.004 << 0.006 << 0.004 << 1.0 << 1 << 1000 << true;
    // Fees of 0.006 exceed the 0.004 gap, so the fee share clamps to 1. The length is still 0.004
    // / 0.008 = 0.5.
    QTest::newRow("fees above the gap") << 0.004 << -0.002 << 0.008 << 0.5 << 1000 << 1 << false;
  }
  void feeBar() {
    QFETCH(double, gross);
    QFETCH(double, net);
    QFETCH(double, widest);
    QFETCH(double, length);
    const FeeBarShape s = FeeBarShape::of(gross, net, widest);
    // The length is compared within 1e-9 because it comes from a floating division; the weights
    // are integers and compared exactly.
    QVERIFY(qAbs(s.length - length) < 1e-9);
    QTEST(s.redWeight, "red");
    QTEST(s.greenWeight, "green");
    QTEST(s.feeShare < 1, "greenShown");
  }

  // Price text changes with size: 2 decimals from 1000 up, 4 from 1 up, 6 from 0.0001 up, and
  // below that a mantissa with 2 decimals and an exponent.
  void price_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("thousands") << 67010.456 << "67010.46";
    // Exactly 1000 already takes the 2-decimal form.
    QTest::newRow("exactly 1000") << 1000.0 << "1000.00";
    QTest::newRow("2.5") << 2.5 << "2.5000";
    QTest::newRow("below 1") << 0.15342 << "0.153420";
    QTest::newRow("0.0001") << 0.0001 << "0.000100";
    QTest::newRow("exponent") << 0.00005 << "5.00e-5";
    QTest::newRow("exponent rounds") << 0.0000123456 << "1.23e-5";
    // Zero and negative values fall through to the exponent form, because the decimal ranges above
    // only cover positive values.
    QTest::newRow("zero") << 0.0 << "0.00e+0";
    QTest::newRow("negative") << -2.0 << "-2.00e+0";
  }
  void price() {
    QFETCH(double, value);
    QTEST(SpreadsScreen::_price(value), "text");
  }

  // Dollar amounts use B, M and k suffixes with one decimal for billions and millions, whole
  // thousands, and plain dollars below 1000.
  void money_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("billions") << 1.2e9 << "$1.2B";
    QTest::newRow("millions") << 2.5e6 << "$2.5M";
    QTest::newRow("thousands") << 740000.0 << "$740k";
    // 999499 is 999.499 thousand and rounds to "$999k", so it stays in the thousands form rather
    // than becoming $1.0M.
    QTest::newRow("just under a million") << 999499.0 << "$999k";
    QTest::newRow("hundreds") << 950.0 << "$950";
  }
  void money() {
    QFETCH(double, value);
    QTEST(SpreadsScreen::_money(value), "text");
  }

  // Known lower-case venue ids get their display spelling, a name already spelled that way is
  // unchanged, and an id the table does not know passes through as given.
  void venueNamesAreExact() {
    QCOMPARE(SpreadsScreen::_venueName("binance"), "Binance");
    QCOMPARE(SpreadsScreen::_venueName("okx"), "OKX");
    QCOMPARE(SpreadsScreen::_venueName("kucoin"), "KuCoin");
    QCOMPARE(SpreadsScreen::_venueName("gate"), "Gate");
    QCOMPARE(SpreadsScreen::_venueName("mexc"), "MEXC");
    QCOMPARE(SpreadsScreen::_venueName("Binance"), "Binance");
    QCOMPARE(SpreadsScreen::_venueName("OKX"), "OKX");
    QCOMPARE(SpreadsScreen::_venueName("bybit"), "bybit");
  }

  // The net gap is a fraction; it is shown times 100 with 2 decimals and always with a sign, so 0
  // gives "+0.00%" and 0.0018 gives "+0.18%".
  void netPercent() {
    QCOMPARE(SpreadsScreen::netPercent(0), "+0.00%");
    QCOMPARE(SpreadsScreen::netPercent(0.0018), "+0.18%");
    QCOMPARE(SpreadsScreen::netPercent(-0.0005), "-0.05%");
  }

  // Unlike the net gap, the premium is already in percent. Any value of magnitude below 0.005
  // reads as in line with the world price.
  void premium_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("colour");  // "muted", "up" or "down"

    // 0.004 rounds to 0.00 but keeps its plus sign.
    QTest::newRow("just above flat") << 0.004 << "+0.00%" << "in line with the world price" << "muted";
    QTest::newRow("just below flat") << -0.0049 << "-0.00%" << "in line with the world price" << "muted";
    // Only an exact zero is shown with no sign.
    QTest::newRow("zero") << 0.0 << "0.00%" << "in line with the world price" << "muted";
    // 0.005 is the first value past the flat band: it rounds to +0.01% and takes the down colour.
    QTest::newRow("at the edge") << 0.005 << "+0.01%" << "more than the world price" << "down";
    QTest::newRow("premium") << 4.25 << "+4.25%" << "more than the world price" << "down";
    QTest::newRow("discount") << -2.5 << "-2.50%" << "less than the world price" << "up";
  }
  // The colour is checked in both themes. The muted case is the theme's text colour at 0.55, so it
  // differs between dark and light, while up and down do not depend on the theme here.
  void premium() {
    QFETCH(double, percent);
    QFETCH(QString, colour);
    const PremiumFigures f = PremiumFigures::of(percent);
    QTEST(f.figure, "figure");
    QTEST(f.caption, "caption");
    for (bool dark : {true, false}) {
      AppColors c;
      c.isDark = dark;
      const QColor expected = colour == "muted" ? c.text(0.55) : colour == "up" ? AppColors::up() : AppColors::down();
      QCOMPARE(f.color(c), expected);
    }
  }
};

// The spreads client against the development back end.
class TestSpreadService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  // Valid only between init and cleanup, while m_dev holds a fixture.
  DevServer& server() { return m_dev->server(); }

 private Q_SLOTS:
  // A new fixture for every test, so faults scripted by one test never reach the next.
  void init() { m_dev = std::make_unique<DevFixture>(); }
  void cleanup() { m_dev.reset(); }

  // With nothing scripted, the development server answers with its own sample data, which here
  // holds at least five rows and a premium of 4.25.
  void readsTheSampleWithoutHeaders() {
    SpreadService service;
    const auto rows = QCoro::waitFor(service.spreads());
    QVERIFY(rows);
    QVERIFY(rows->size() >= 5);
    const DevRequest sent = server().lastRequest(kSpreads);
    QCOMPARE(sent.method, "GET");
    QCOMPARE(sent.path, kSpreads);
    // Both reads are plain GETs sent without authorization or content-type headers.
    QVERIFY(!sent.headers.contains("authorization"));
    QVERIFY(!sent.headers.contains("content-type"));
    const auto premium = QCoro::waitFor(service.tomanPremium());
    // tomanPremium gives a nested optional: the outer one says the read worked, the inner one says
    // a rate was given.
    QVERIFY(premium && *premium);
    QCOMPARE((*premium)->premiumPercent, 4.25);
    QCOMPARE(server().lastRequest(kToman).path, kToman);
  }

  // Each row scripts one bad reply. The matching call must give nothing, that is an empty outer
  // optional.
  void failuresGiveNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("spreads refused") << kSpreads << 500 << QByteArray("{}");
    QTest::newRow("spreads unreadable") << kSpreads << 200 << QByteArray("oops");
    QTest::newRow("spreads not a list") << kSpreads << 200 << QByteArray(R"({"data":"none"})");
    // A readable body with a 404 status still fails: the status alone decides.
    QTest::newRow("premium refused") << kToman << 404 << QByteArray(R"({"data":{"premiumPercent":1}})");
    QTest::newRow("premium not an object") << kToman << 200 << QByteArray(R"({"data":[1]})");
    QTest::newRow("premium unreadable") << kToman << 200 << QByteArray("{");
    // A premium of another shape is no premium of 0 %.
    QTest::newRow("premium of another shape") << kToman << 200 << QByteArray(R"({"data":{"premium":{"percent":4.25}}})");
    QTest::newRow("premium without its percent") << kToman << 200 << QByteArray(R"({"data":{"wallexTmnPerUsd":1000}})");
  }
  // Only the path named in the row is scripted; the other path keeps its normal sample reply and
  // is not called.
  void failuresGiveNothing() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    server().scriptFault("GET", path, DevFault{.status = status, .body = reply});
    SpreadService service;
    if (path == kSpreads)
      QVERIFY(!QCoro::waitFor(service.spreads()));
    else
      QVERIFY(!QCoro::waitFor(service.tomanPremium()));
  }

  // A bare object with no "data" wrapper is read as the premium itself.
  void premiumWithoutDataWrapper() {
    server().scriptFault("GET", kToman, DevFault{.status = 200, .body = R"({"premiumPercent":-1.5,"wallexTmnPerUsd":1000})"});
    const auto p = QCoro::waitFor(SpreadService().tomanPremium());
    QVERIFY(p && *p);
    QCOMPARE((*p)->premiumPercent, -1.5);
  }

  // A null payload is the service saying it has no rate yet: an answer, not a failed read.
  void premiumNotReadYetIsAnAnswer() {
    // Status 200 with a null payload: the outer optional is set and the inner one is empty.
    server().scriptFault("GET", kToman, DevFault{.status = 200, .body = R"({"data":null})"});
    const auto p = QCoro::waitFor(SpreadService().tomanPremium());
    QVERIFY(p);
    QVERIFY(!*p);
  }
};

// The spreads screen as a user sees it.
class TestSpreadsScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  DevServer& server() { return m_dev->server(); }

  // The tall 900 x 1600 size lets every card in the sample fit without scrolling. The screen is
  // shown so that layout runs and isVisibleTo reflects what a user would see.
  std::unique_ptr<SpreadsScreen> openScreen() {
    auto s = std::make_unique<SpreadsScreen>();
    s->resize(900, 1600);
    s->show();
    return s;
  }
  // The spy is made before refresh so the loaded signal is not missed. The wait requires exactly
  // one load, so a second load would fail the comparison.
  static void pullAndWait(SpreadsScreen* s) {
    auto* p = s->findChild<PullToRefresh*>();
    QSignalSpy done(s, &SpreadsScreen::loaded);
    p->refresh();
    QTRY_COMPARE(done.size(), 1);
  }
  // Counts only cards visible within the screen, so card widgets that still exist but are hidden
  // do not count.
  static int cards(QWidget* s) {
    int n = 0;
    for (QWidget* card : s->findChildren<QWidget*>("spreadCard")) n += card->isVisibleTo(s);
    return n;
  }

 private Q_SLOTS:
  // A new fixture for every screen test, so scripted faults and held requests never carry over.
  void init() { m_dev = std::make_unique<DevFixture>(); }
  void cleanup() { m_dev.reset(); }

  // Rows: btc has gross 0.0042, net 0.0018 and lasts; ETH has the widest gross gap 0.01 but a net
  // below zero; SOL lasts with a net gap of exactly 0.
  void loadsWithSummaryChipsAndCards() {
    const QJsonArray rows{row("btc", 0.0042, 0.0018, true), row("ETH", 0.01, -0.001), row("SOL", 0.002, 0.0, true)};
    // The reply is gated: the server holds the request until release, which lets the test see the
    // loading state.
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(QJsonObject{{"data", rows}}), .gated = true});
    auto s = openScreen();
    QVERIFY(s->isLoading());
    QVERIFY(spinnerShown(s.get()));
    // heldAt reaching 1 proves the request got to the server. The spinner must still be showing
    // while the request is held.
    QTRY_COMPARE(server().heldAt("GET", kSpreads), 1);
    QVERIFY(spinnerShown(s.get()));
    QCOMPARE(server().release("GET", kSpreads), 1);
    QTRY_VERIFY(!s->isLoading());
    // Summary: 3 pairs, widest gap 1.00% from ETH's 0.01, and 1 that survives fees. SOL's net of 0
    // does not count as surviving.
    QCOMPARE(figures(s.get()), (QStringList{"3", "1.00%", "1"}));
    // Lasting counts the two persistent rows, BTC and SOL.
    QCOMPARE(chipLabels(s.get(), "filterChips"), (QStringList{"All · 3", "Lasting · 2", "Survives fees · 1"}));
    QCOMPARE(cards(s.get()), 3);
    QCOMPARE(s->findChildren<ElidedLabel*>("spreadSymbol").first()->text(), "BTC");
    // Fees are 0.0042 - 0.0018 = 0.0024, shown as 0.24%, and the fixed depth 740000 is shown as
    // $740k.
    QCOMPARE(s->findChildren<ElidedLabel*>("spreadDetail").first()->text(), "0.42% gap · 0.24% fees · $740k thinnest book");
    // The last net label belongs to SOL, whose zero net gap is shown with a plus sign.
    QCOMPARE(s->findChildren<ElidedLabel*>("spreadNet").last()->text(), "+0.00%");
    QCOMPARE(s->findChildren<QWidget*>("persistentMark").size(), 2);
    QVERIFY(s->findChild<ElidedLabel*>("spreadsCaveat"));
  }

  // A pair the service has not measured in full is left out; the others, the summary and the
  // counts show as without it.
  void aPairWithoutItsGapIsLeftOut() {
    // DOGE's gross 0.009 would otherwise be the widest gap, so leaving it out is what brings the
    // summary's widest gap down to 0.40%.
    QJsonObject half = row("DOGE", 0.009, 0.004);
    half.insert("netSpread", QJsonValue::Null);
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(QJsonArray{row("BTC", 0.004, 0.001), half, row("ETH", 0.003, -0.001)})});
    auto s = openScreen();
    QTRY_COMPARE(cards(s.get()), 2);
    QCOMPARE(figures(s.get()), (QStringList{"2", "0.40%", "1"}));
    QStringList symbols;
    for (ElidedLabel* l : s->findChildren<ElidedLabel*>("spreadSymbol"))
      if (l->isVisibleTo(s.get())) symbols << l->text();
    // Sorted before comparing, so only which pairs are shown is checked, not their order.
    symbols.sort();
    QCOMPARE(symbols, (QStringList{"BTC", "ETH"}));
  }

  // A pair that could not be read costs its card, and a line says how many; a pair not measured in
  // full is left out unsaid. With no pair read, the screen never says every venue agrees.
  void aPairThatCannotBeReadIsCounted_data() {
    // Each row gives the reply list, the number of cards expected, and the text of the left-out
    // line.
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<int>("shown");     // cards
    QTest::addColumn<QString>("line");  // empty: hidden
    QJsonObject text = row("DOGE", 0.009, 0.004);
    text.insert("buyPrice", "0.1");
    QJsonObject unmeasured = row("DOGE", 0.009, 0.004);
    unmeasured.insert("netSpread", QJsonValue::Null);
    const QJsonObject btc = row("BTC", 0.004, 0.001), eth = row("ETH", 0.003, -0.001);
    // A price given as text is one pair that could not be read.
    QTest::newRow("a price as text") << QJsonArray{btc, text, eth} << 2 << "1 pair could not be read.";
    // The number 7 and the empty list each count once, while both real pairs still get cards.
    QTest::newRow("no pair at all") << QJsonArray{btc, 7, eth, QJsonArray{}} << 2 << "2 pairs could not be read.";
    // A null net gap leaves the pair out without counting it, so the line stays hidden.
    QTest::newRow("not measured in full") << QJsonArray{btc, unmeasured, eth} << 2 << "";
    // Nothing readable and two elements counted: no cards, the line shows 2, and no message claims
    // the venues agree.
    QTest::newRow("none readable") << QJsonArray{text, 7} << 0 << "2 pairs could not be read.";
  }
  void aPairThatCannotBeReadIsCounted() {
    QFETCH(QJsonArray, rows);
    QFETCH(int, shown);
    QFETCH(QString, line);
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(rows), .times = -1});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QTRY_COMPARE(cards(s.get()), shown);
    auto* leftOut = s->findChild<QWidget*>("spreadsLeftOut");
    QVERIFY(leftOut);
    // The line is shown exactly when the row expects text for it.
    QCOMPARE(leftOut->isVisibleTo(s.get()), !line.isEmpty());
    // The text sits in a separate TextLabel inside the line widget.
    if (!line.isEmpty()) QCOMPARE(child<TextLabel>(s.get(), "spreadsLeftOutText")->text(), line);
    // Neither "nothing matches" nor "every venue agrees".
    for (QWidget* message : s->findChildren<QWidget*>("spreadsMessage")) QVERIFY(!message->isVisibleTo(s.get()));
  }

  // One pair's poll count as text, as a proxy might send it: the screen shows every pair.
  void aCountOfAnotherKindCostsNoPair() {
    // A first screen on the unchanged sample records how many cards it shows, so the test does not
    // rely on a fixed size for the sample.
    auto plain = openScreen();
    QTRY_VERIFY(!plain->isLoading() && cards(plain.get()) > 0);
    const int all = cards(plain.get());
    // The first screen is closed before the sample changes.
    plain.reset();
    // changeRow edits the sample on the server: it finds the row whose symbol is ETH and sets its
    // polls member.
    server().changeRow({kSpreads, "symbol", "ETH", "polls", QJsonValue("2")});
    server().changeRow({kSpreads, "symbol", "BTC", "quoteAgeMs", QJsonValue(QJsonObject{{"ms", 800}})});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(cards(s.get()), all);
    QStringList symbols;
    for (ElidedLabel* l : s->findChildren<ElidedLabel*>("spreadSymbol"))
      if (l->isVisibleTo(s.get())) symbols << l->text();
    // On failure the message lists the symbols that were shown.
    QVERIFY2(symbols.contains("ETH") && symbols.contains("BTC"), qPrintable(symbols.join(',')));
  }

  // A pair measured without its book depth keeps its card with a dash for it; a premium without the
  // world price of USDT shows a dash there, never $0.0000.
  void aFigureNotGivenShowsADash() {
    // Without thinnestVolume the row is still complete in its required figures, so it keeps its
    // card.
    QJsonObject thin = row("BTC", 0.0042, 0.0018);
    thin.remove("thinnestVolume");
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(QJsonArray{thin})});
    // globalUsdtPrice is left out of the premium on purpose.
    server().scriptFault("GET", kToman, DevFault{.status = 200, .body = R"({"data":{"wallexTmnPerUsd":1088000,"premiumPercent":4.25}})"});
    auto s = openScreen();
    QTRY_COMPARE(cards(s.get()), 1);
    QCOMPARE(s->findChildren<ElidedLabel*>("spreadDetail").first()->text(),
             QString::fromUtf8("0.42% gap · 0.24% fees · \u2014 thinnest book"));
    // The premium's own tab: its world price of USDT.
    const auto figures = [&s] {
      QStringList out;
      if (auto* card = s->findChild<QWidget*>("premiumCard"))
        for (ElidedLabel* l : card->findChildren<ElidedLabel*>("figure")) out << l->text();
      return out;
    };
    // On failure the message shows the premium card's figures separated by bars.
    QTRY_VERIFY2(figures().contains(QString::fromUtf8("\u2014")), qPrintable(figures().join('|')));
  }

  void filtersKeepTheSummaryWhole() {
    // BTC survives fees and ETH does not; neither lasts.
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(QJsonArray{row("BTC", 0.004, 0.001), row("ETH", 0.003, -0.001)})});
    auto s = openScreen();
    QTRY_COMPARE(cards(s.get()), 2);
    // Chip 1 is Lasting; with no persistent rows, no card is left.
    tap(s.get(), "filterChips", 1);
    QCOMPARE(s->filter(), SpreadsScreen::Filter::lasting);
    QCOMPARE(cards(s.get()), 0);
    QCOMPARE(messageText(s.get()), "Nothing matches this filter right now.");
    // The summary still counts both rows: filters change only which cards are listed.
    QCOMPARE(figures(s.get()), (QStringList{"2", "0.40%", "1"}));
    QVERIFY(chipAt(s.get(), "filterChips", 1)->isSelected());
    // Chip 2, Survives fees, leaves only BTC.
    tap(s.get(), "filterChips", 2);
    QCOMPARE(cards(s.get()), 1);
    QCOMPARE(s->findChild<ElidedLabel*>("spreadSymbol")->text(), "BTC");
  }

  // A list that never came shows the failure with Retry, not a summary of zeros; an empty list
  // that did come is the normal state.
  void messagesForNoListAndEmptyList() {
    // A 503 on the first read leaves no rows to show, so the error appears and the summary and
    // chips stay hidden.
    server().scriptFault("GET", kSpreads, DevFault{.status = 503, .body = "{}"});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(s->findChild<TextLabel*>("spreadsError")->text(), "Could not reach the market data service.");
    QVERIFY(isShown(s.get(), "spreadsError"));
    QVERIFY(!isShown(s.get(), "spreadsSummary"));
    QVERIFY(!isShown(s.get(), "filterChips"));

    // The next reply is an empty list; a pull loads it and the screen shows the normal-state
    // message with a summary of zeros.
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = R"({"data":{"spreads":[]}})"});
    pullAndWait(s.get());
    QCOMPARE(messageText(s.get()), "Every liquid venue agrees. That is the normal state.");
    QCOMPARE(figures(s.get()), (QStringList{"0", "0.00%", "0"}));
  }

  // A read that fails after one that worked keeps the rows that one showed; the premium, a rate of
  // the moment, is cleared, and its tab says the read failed, with Retry.
  void failedReadKeepsRowsAndClearsThePremium() {
    // Runs on the server's sample data, which includes the 4.25 % premium.
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    const int shown = cards(s.get());
    QVERIFY(shown > 0);
    // Tab 1 holds the premium.
    tap(s.get(), "spreadsTabs", 1);
    QCOMPARE(s->tab(), 1);
    QCOMPARE(s->findChild<ElidedLabel*>("premiumFigure")->text(), "+4.25%");
    QCOMPARE(s->findChild<ElidedLabel*>("premiumCaption")->text(), "more than the world price");

    // Both reads now fail with 500.
    server().scriptFault("GET", kSpreads, DevFault{.status = 500, .body = "{}"});
    server().scriptFault("GET", kToman, DevFault{.status = 500, .body = "{}"});
    pullAndWait(s.get());
    // premium() is empty after the failure, even though a rate was read before.
    QVERIFY(!s->premium());
    // The tab is kept; it shows the failure with Retry, not the last rate.
    QCOMPARE(s->tab(), 1);
    auto* premiumPane = s->findChild<LoadPane*>("premiumPane");
    QVERIFY(premiumPane->showsFailure());
    QVERIFY(!isShown(s.get(), "premiumFigure"));
    QVERIFY(premiumPane->failureView().retry->isVisibleTo(s.get()));
    // The spreads tab still has its rows.
    tap(s.get(), "spreadsTabs", 0);
    QCOMPARE(cards(s.get()), shown);

    // Retry reads the rate again.
    tap(s.get(), "spreadsTabs", 1);
    // Only the premium path is read again, and it is no longer scripted, so the sample rate comes
    // back.
    premiumPane->failureView().retry->click();
    QTRY_VERIFY(s->premium());
    QCOMPARE(s->findChild<ElidedLabel*>("premiumFigure")->text(), "+4.25%");
    tap(s.get(), "spreadsTabs", 0);

    // The service answering that it has no rate clears it: that is what it knows now.
    server().scriptFault("GET", kToman, DevFault{.status = 200, .body = R"({"data":null})"});
    pullAndWait(s.get());
    QVERIFY(!s->premium());
    tap(s.get(), "spreadsTabs", 1);
    // The premium tab's empty message explains that no rate is available yet.
    QCOMPARE(messageText(s.get()), "No rate yet. Wallex has not been read since the service started.");
  }

  void premiumColours() {
    // A negative premium, with amounts that show rounding.
    server().scriptFault("GET", kToman, DevFault{.status = 200, .body = R"({"data":{"premiumPercent":-2.5,"wallexTmnPerUsd":1017412.6,"globalUsdtPrice":1.00021}})"});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    // The tab is selected directly, with no tap.
    s->selectTab(1);
    auto* big = s->findChild<ElidedLabel*>("premiumFigure");
    QCOMPARE(big->text(), "-2.50%");
    QCOMPARE(s->findChild<ElidedLabel*>("premiumCaption")->text(), "less than the world price");
    QStringList columns;
    for (ElidedLabel* l : s->findChild<QWidget*>("premiumCard")->findChildren<ElidedLabel*>("figure")) columns << l->text();
    // 1017412.6 is shown rounded to a whole number, and 1.00021 as dollars with four decimals.
    QCOMPARE(columns, (QStringList{"1017413", "$1.0002"}));
  }

  // Checks that the periodic refresh loads without a spinner and replaces the rows only when its
  // answer arrives.
  void silentTickKeepsContent() {
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    const int shown = cards(s.get());
    ShownTimer* timer = s->findChild<ShownTimer*>();
    QVERIFY(timer && timer->isActive());
    // The refresh interval is 20000 ms, 20 seconds.
    QCOMPARE(timer->interval(), 20000);
    // Every tick before the timer stops gets the same answer, held until the row has looked: the
    // newest load is the one kept.
    server().scriptFault("GET", kSpreads,
                         DevFault{.status = 200, .body = body(QJsonArray{row("BTC", 0.004, 0.001)}), .times = 1000,
                                  .gated = true});
    // Requests are cleared so the wait below sees only the ones the ticks sent.
    server().clearRequests();
    QSignalSpy done(s.get(), &SpreadsScreen::loaded);
    // A 1 ms interval makes ticks come right away; the timer is stopped once any request is seen.
    timer->start(1);
    QTRY_VERIFY(!server().requests().isEmpty());
    timer->stop();
    // A tick loads silently: no spinner, the rows stay until the answer replaces them.
    QVERIFY(!s->isLoading());
    QVERIFY(!spinnerShown(s.get()));
    QCOMPARE(cards(s.get()), shown);
    // Every read the ticks sent is held: none can come after the release.
    QVERIFY(TestWait::until([&] { return Http::inFlightForTests() == server().heldAt("GET", kSpreads); }));
    QVERIFY(!s->isLoading());
    QCOMPARE(cards(s.get()), shown);
    // Every held request is answered at once. At least one must have been held.
    QVERIFY(server().release("GET", kSpreads) >= 1);
    QTRY_VERIFY(done.size() >= 1);
    // The answer has one row, so the screen goes from the sample's cards to one.
    QTRY_COMPARE(cards(s.get()), 1);
  }

  // The quiet refresh and a filter tap change the page in place: the focused chip is the same
  // widget and keeps the focus, a row still listed keeps its card, and the page does not scroll.
  void refreshAndFilterKeepFocusAndPlace_data() {
    // Runs the same checks after a timer refresh and after a filter tap.
    QTest::addColumn<bool>("byTimer");
    QTest::newRow("20-second refresh") << true;
    QTest::newRow("filter tap") << false;
  }
  void refreshAndFilterKeepFocusAndPlace() {
    QFETCH(bool, byTimer);
    QJsonArray rows;
    // Twelve rows C0 to C11 with gross gaps from 0.004 to 0.0051. Odd rows have a positive net
    // gap, even rows a negative one, and rows with i % 3 == 0 last.
    for (int i = 0; i < 12; ++i) rows << row(QString("C%1").arg(i), 0.004 + i * 0.0001, i % 2 ? 0.001 : -0.001, i % 3 == 0);
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(rows)});
    auto s = openScreen();
    // Shrinking to 700 high makes the content scroll.
    s->resize(900, 700);
    QTRY_COMPARE(cards(s.get()), 12);
    auto* scroll = s->findChild<QScrollArea*>("spreadsContent");
    // Waits for more than 100 px of scroll range, so the value 60 set next is not clamped.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 100);
    scroll->verticalScrollBar()->setValue(60);
    // Timer run: the All chip, whose label changes. Filter run: the Survives fees chip, which is
    // pressed.
    QPointer<Chip> chip = chipAt(s.get(), "filterChips", byTimer ? 0 : 2);
    chip->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(chip->hasFocus());
    // A QPointer goes null if the card is deleted, which the check at the end relies on.
    QPointer<QWidget> firstCard = s->findChildren<QWidget*>("spreadCard").first();

    if (byTimer) {
      // One row's figures change and one row goes; the widest gap stays, so the other cards are
      // drawn as they were.
      rows[1] = row("C1", 0.0041, 0.002);
      // Removes C5. C11's 0.0051 is still the widest gap, so the bar lengths of the other rows
      // stay the same.
      rows.removeAt(5);
      server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = body(rows)});
      QSignalSpy done(s.get(), &SpreadsScreen::loaded);
      s->findChild<ShownTimer*>()->start(1);
      QTRY_VERIFY(done.size() >= 1);
      s->findChild<ShownTimer*>()->stop();
      // One row fewer: 11 cards.
      QTRY_COMPARE(cards(s.get()), 11);
      QCOMPARE(chipLabels(s.get(), "filterChips").first(), QString("All · 11"));
    } else {
      // Space on the focused chip selects it, the same as a click.
      QTest::keyClick(chip, Qt::Key_Space);
      QCOMPARE(s->filter(), SpreadsScreen::Filter::worthwhile);
      // The six odd rows have a positive net gap.
      QCOMPARE(cards(s.get()), 6);
    }
    QVERIFY(chip);
    // Focus must stay on the same chip widget, which also shows it was not rebuilt.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chip.data()));
    QCOMPARE(scroll->verticalScrollBar()->value(), 60);
    // A row whose figures did not change keeps its card.
    if (byTimer) QVERIFY(firstCard && firstCard->isVisibleTo(s.get()));
  }

  // Closes the screen while a load is held, then checks that nothing more is sent.
  void closingStopsTheTimer() {
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    server().scriptFault("GET", kSpreads, DevFault{.status = 200, .body = "[]", .gated = true});
    s->findChild<PullToRefresh*>()->refresh();
    QTRY_COMPARE(server().heldAt("GET", kSpreads), 1);
    // The screen is destroyed while its request is still held.
    s.reset();  // a load still under way finishes without touching the closed screen
    QCOMPARE(server().release("GET", kSpreads), 1);
    // After the release no request is outstanding, and after a quiet wait the server has seen no
    // new request, so nothing went on reading once the screen closed.
    QVERIFY(TestWait::noRequestOut());
    server().clearRequests();
    QVERIFY(TestWait::quiet());
    QVERIFY(server().requests().isEmpty());
  }

  void reachableThroughTheNamedRoute() {
    Navigator nav;
    // The factory builds a screen only for "/spreads"; any other name gives nullptr.
    nav.setRouteFactory([](const RouteSettings& r) -> QWidget* {
      return r.name == "/spreads" ? new SpreadsScreen : nullptr;
    });
    nav.resize(900, 900);
    nav.show();
    // A plain page is pushed first, so the spreads screen is pushed on top of an existing page.
    nav.push(new QWidget, {"/markets", {}});
    nav.pushNamed("/spreads");
    QTRY_VERIFY(qobject_cast<SpreadsScreen*>(nav.currentPage()));
  }

  // Both tabs in both themes, wide and narrow, as drawn: each page reads dark or light as its
  // theme says (kept in the folder TAVLEN_SHOTS names, when set).
  void screenshots() {
    for (bool dark : {true, false}) {
      ThemeController::setDark(dark);
      const QString theme = dark ? "dark" : "light";
      auto s = openScreen();
      s->resize(1000, 1700);
      QTRY_VERIFY(!s->isLoading());
      // A shot must have the widget's size times the device pixel ratio. Its mean lightness must
      // be under 96 for dark and over 160 for light.
      const auto check = [&](const QString& name, QSize size) {
        const QImage shot = takeShot(s.get(), name + "-" + theme + ".png");
        QCOMPARE(shot.size(), size * shot.devicePixelRatio());
        const int lightness = meanLightness(shot);
        QVERIFY2(dark ? lightness < 96 : lightness > 160, qPrintable(name + ": " + QString::number(lightness)));
      };
      check("spreads", QSize(1000, 1700));
      // The premium tab is checked at two sizes; the 420 px width is the narrow layout.
      s->selectTab(1);
      s->resize(1000, 800);
      check("premium", QSize(1000, 800));
      s->resize(420, 900);
      check("premium-narrow", QSize(420, 900));
    }
    // Leaves the theme dark after the loop, so later tests do not run in the light theme.
    ThemeController::setDark(true);
  }
};

TAVLEN_TEST(TestSpreadTypes);
TAVLEN_TEST(TestSpreadService);
TAVLEN_TEST(TestSpreadsScreen);

#include "test_spreads.moc"
