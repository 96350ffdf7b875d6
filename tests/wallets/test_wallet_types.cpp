/*
 * Checks how the wallet records read JSON replies, and checks the wallet service's network
 * helpers. A table of named readers turns one field of one parsed record into text. A data-driven
 * slot can then pass each reply through the named reader and either compare the text or expect a
 * WalletParseError when the row says "!fail". Further slots check values derived from parsed
 * records: display names, short addresses, up or down, dust, position labels, transfer times and
 * amounts, and pages. TestWalletNetworks checks address patterns, network labels, native symbols
 * and Http::jsonNumber, and both classes are registered through TAVLEN_TEST.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "ui/server_text.h"
#include <functional>

#include "services/wallet_service.h"
#include "test_main.h"

namespace {

// QJsonDocument::fromJson yields a null document for invalid JSON, and object() of a document that
// is not an object is empty, so a malformed reply reaches the readers as {}.
QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Uses 12 significant digits in 'g' form, so whole figures print bare (3.0 gives "3") and
// fractions print short (1234.5 gives "1234.5"), which the expected texts below rely on.
QString num(double d) { return QString::number(d, 'g', 12); }
// A figure a record may lack: "<none>" when the answer gave none.
QString num(const std::optional<double>& d) { return d ? num(*d) : QStringLiteral("<none>"); }

// One field of one record as text, so that a single table covers every reading rule.
using FieldReader = std::function<QString(const QJsonObject&)>;
// Built once on first call as a function-local static and shared by every row. Each lambda parses
// the whole object with its record's fromJson, so a bad field anywhere in the record throws, even
// one the key does not name (see "tx hash number fails", which reads Tx.direction).
const QHash<QString, FieldReader>& readers() {
  static const QHash<QString, FieldReader> r{
      {"Wallet.id", [](const QJsonObject& o) { return Wallet::fromJson(o).id; }},
      {"Wallet.label", [](const QJsonObject& o) { return Wallet::fromJson(o).label.value_or("<none>"); }},
      {"Wallet.origin", [](const QJsonObject& o) { return Wallet::fromJson(o).origin; }},
      {"Wallet.network", [](const QJsonObject& o) { return Wallet::fromJson(o).network; }},
      {"Summary.totalUsd", [](const QJsonObject& o) { return num(WalletSummary::fromJson(o).totalUsd); }},
      {"Summary.change24hUsd", [](const QJsonObject& o) { return num(WalletSummary::fromJson(o).change24hUsd); }},
      {"Summary.change24hPercent",
       [](const QJsonObject& o) { return num(WalletSummary::fromJson(o).change24hPercent); }},
      {"Summary.stableUsd", [](const QJsonObject& o) { return num(WalletSummary::fromJson(o).stableUsd); }},
      {"Summary.stablePercent", [](const QJsonObject& o) { return num(WalletSummary::fromJson(o).stablePercent); }},
      {"Held.amount", [](const QJsonObject& o) { return num(HeldAsset::fromJson(o).amount); }},
      {"Held.priceUsd", [](const QJsonObject& o) { return num(HeldAsset::fromJson(o).priceUsd); }},
      {"Held.change24hPercent", [](const QJsonObject& o) { return num(HeldAsset::fromJson(o).change24hPercent); }},
      {"Held.valueUsd", [](const QJsonObject& o) { return num(HeldAsset::fromJson(o).valueUsd); }},
      {"Held.percent", [](const QJsonObject& o) { return num(HeldAsset::fromJson(o).percent); }},
      {"Segment.valueUsd", [](const QJsonObject& o) { return num(AllocationSegment::fromJson(o).valueUsd); }},
      {"Segment.percent", [](const QJsonObject& o) { return num(AllocationSegment::fromJson(o).percent); }},
      {"Defi.totalDebtUsd", [](const QJsonObject& o) { return num(DefiSummary::fromJson(o).totalDebtUsd); }},
      {"Summary.assetCount", [](const QJsonObject& o) { return num(double(WalletSummary::fromJson(o).assetCount)); }},
      {"Balance.isNative", [](const QJsonObject& o) { return AssetBalance::fromJson(o).isNative ? "true" : "false"; }},
      {"Balance.amount", [](const QJsonObject& o) { return num(AssetBalance::fromJson(o).amount); }},
      {"Balance.symbol", [](const QJsonObject& o) { return AssetBalance::fromJson(o).symbol; }},
      {"Balance.valueUsd", [](const QJsonObject& o) { return num(AssetBalance::fromJson(o).valueUsd); }},
      {"Wallet.totalUsd", [](const QJsonObject& o) { return num(WalletBalances::fromJson(o).totalUsd); }},
      {"Wallet.values",
       [](const QJsonObject& o) {
         QStringList out;
         for (const AssetBalance& b : WalletBalances::fromJson(o).balances) out << b.symbol + "=" + num(b.valueUsd);
         return out.join(",");
       }},
      {"DefiPosition.valueUsd", [](const QJsonObject& o) { return num(DefiPosition::fromJson(o).valueUsd); }},
      {"DefiPosition.quantity", [](const QJsonObject& o) { return num(DefiPosition::fromJson(o).quantity); }},
      {"DefiProtocol.netUsd", [](const QJsonObject& o) { return num(DefiProtocol::fromJson(o).netUsd); }},
      {"Held.symbol", [](const QJsonObject& o) { return HeldAsset::fromJson(o).symbol; }},
      {"Held.networks", [](const QJsonObject& o) { return HeldAsset::fromJson(o).networks.join(","); }},
      {"AllBalances.wallets",
       [](const QJsonObject& o) {
         // Shows the kept wallet count and, only when whole() is false, the leftOut count; for
         // instance ["x",{"walletId":"w"},{}] gives "1 (2 left out)".
         const JsonRead::Rows<WalletBalances> wallets = AllWalletBalances::fromJson(o).wallets;
         return num(wallets.size()) + (wallets.whole() ? QString() : QString(" (%1 left out)").arg(wallets.leftOut));
       }},
      {"Allocation.dustCount",
       [](const QJsonObject& o) { return num(double(WalletAllocation::fromJson(o).dustCount)); }},
      {"Defi.enabled", [](const QJsonObject& o) { return DefiSummary::fromJson(o).enabled ? "true" : "false"; }},
      {"Defi.protocols", [](const QJsonObject& o) { return num(DefiSummary::fromJson(o).protocols.size()); }},
      {"Chart.points", [](const QJsonObject& o) { return num(WalletChartData::fromJson(o).points.size()); }},
      {"Chart.firstT",
       [](const QJsonObject& o) {
         // QList::value(0) returns a default point on an empty list instead of indexing out of
         // range, so this reader never throws for want of points.
         return num(double(WalletChartData::fromJson(o).points.value(0).t.toMSecsSinceEpoch()));
       }},
      {"Chart.syncing", [](const QJsonObject& o) { return WalletChartData::fromJson(o).syncing ? "true" : "false"; }},
      {"Network.nativeSymbol", [](const QJsonObject& o) { return NetworkInfo::fromJson(o).nativeSymbol; }},
      {"Network.addressType", [](const QJsonObject& o) { return NetworkInfo::fromJson(o).addressType; }},
      {"Whitelist.enabled",
       [](const QJsonObject& o) { return WhitelistState::fromJson(o).enabled ? "true" : "false"; }},
      {"Whitelist.addresses", [](const QJsonObject& o) { return num(WhitelistState::fromJson(o).addresses.size()); }},
      {"Tx.direction", [](const QJsonObject& o) { return WalletTransaction::fromJson(o).direction; }},
      {"Tx.blockNumber",
       [](const QJsonObject& o) {
         const auto b = WalletTransaction::fromJson(o).blockNumber;
         return b ? num(double(*b)) : QStringLiteral("<none>");
       }},
      {"Tx.value", [](const QJsonObject& o) { return WalletTransaction::fromJson(o).value; }},
  };
  return r;
}

}  // namespace

// The reading rules: lenient amounts, strict counts, flags and texts, and the derived values.
class TestWalletTypes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Rows are grouped by reading rule. Lenient amounts accept a number or its text, and another
  // kind reads as none. Counts, booleans and required texts throw on another kind. Flags read
  // another kind as false, and text-form fields stringify whatever they get.
  void readingRules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // "!fail": the reader refuses the reply

    // text form of "_id", else "id", else none (such a wallet is left out of its list)
    QTest::newRow("id from _id number") << "Wallet.id" << QByteArray(R"({"_id":42,"id":"x"})") << "42";
    // A null "_id" counts as absent, so the plain "id" text is used.
    QTest::newRow("id falls back to id") << "Wallet.id" << QByteArray(R"({"_id":null,"id":"w-1"})") << "w-1";
    // A record without any id still reads here, as empty text; only the list readers below drop
    // such a record.
    QTest::newRow("id missing") << "Wallet.id" << QByteArray("{}") << "";
    // text
    QTest::newRow("network text") << "Wallet.network" << QByteArray(R"({"network":"TRC20"})") << "TRC20";
    // A required text field throws on a number instead of converting it, unlike the text-form
    // fields further down.
    QTest::newRow("network number fails") << "Wallet.network" << QByteArray(R"({"network":20})") << "!fail";
    // An absent origin defaults to "MANUAL", which walletDerivedValues later treats as not
    // custodial.
    QTest::newRow("origin default") << "Wallet.origin" << QByteArray("{}") << "MANUAL";
    QTest::newRow("origin bool fails") << "Wallet.origin" << QByteArray(R"({"origin":true})") << "!fail";
    // text or nothing
    QTest::newRow("label null") << "Wallet.label" << QByteArray(R"({"label":null})") << "<none>";
    // The label may be text or null; any other kind fails the whole wallet.
    QTest::newRow("label number fails") << "Wallet.label" << QByteArray(R"({"label":5})") << "!fail";
    // lenient number
    QTest::newRow("amount number") << "Summary.totalUsd" << QByteArray(R"({"totalUsd":12.5})") << "12.5";
    // Numeric text is parsed as the figure.
    QTest::newRow("amount text") << "Summary.totalUsd" << QByteArray(R"({"totalUsd":"1234.5"})") << "1234.5";
    // Surrounding spaces are trimmed before parsing, so " 7.25 " reads as 7.25.
    QTest::newRow("amount spaced text") << "Summary.totalUsd" << QByteArray(R"({"totalUsd":" 7.25 "})") << "7.25";
    // A figure of another kind is no 0 and no guess at the text: it is no figure, and the record stays.
    QTest::newRow("amount grouped text") << "Summary.change24hUsd"
                                         << QByteArray(R"({"totalUsd":1,"change24hUsd":"1,234.5"})") << "<none>";
    // Here "totalUsd":1 keeps the summary readable, so only the change field is tested, and "n/a"
    // reads as none.
    QTest::newRow("amount n/a") << "Summary.change24hUsd" << QByteArray(R"({"totalUsd":1,"change24hUsd":"n/a"})") << "<none>";
    // A boolean is not taken as 1 or 0.
    QTest::newRow("amount true") << "Summary.change24hUsd" << QByteArray(R"({"totalUsd":1,"change24hUsd":true})") << "<none>";
    // The summary's, a held asset's and an allocation segment's figures: absent or null is none
    // (a dash), a number or its text the figure, another kind none as well.
    for (const char* field : {"Summary.change24hUsd", "Summary.change24hPercent", "Summary.stableUsd",
                              "Summary.stablePercent", "Held.amount", "Held.priceUsd", "Held.change24hPercent",
                              "Held.valueUsd", "Held.percent", "Segment.valueUsd", "Segment.percent"}) {
      // Drops the record prefix through the first dot, so "Held.priceUsd" gives the JSON key
      // "priceUsd".
      const QByteArray key = QByteArray(field).mid(QByteArray(field).indexOf('.') + 1);
      // Every generated reply carries "totalUsd":1 because the summary refuses a reply without its
      // total (rows at 141–142). The same replies are expected to read for the held asset and
      // segment records too.
      QTest::addRow("%s absent", field) << field << QByteArray(R"({"totalUsd":1})") << "<none>";
      QTest::addRow("%s null", field) << field << QByteArray(R"({"totalUsd":1,")" + key + R"(":null})") << "<none>";
      QTest::addRow("%s text", field) << field << QByteArray(R"({"totalUsd":1,")" + key + R"(":"-2.5"})") << "-2.5";
      QTest::addRow("%s number", field) << field << QByteArray(R"({"totalUsd":1,")" + key + R"(":3})") << "3";
      // A flag in a figure's place is none for all eleven fields, never 1.
      QTest::addRow("%s flag", field) << field << QByteArray(R"({"totalUsd":1,")" + key + R"(":true})") << "<none>";
    }
    // No debt, or 0, is nothing borrowed; a debt of another kind fails, since "nothing borrowed" would
    // be a figure the answer did not give.
    QTest::newRow("defi debt absent") << "Defi.totalDebtUsd" << QByteArray(R"({"enabled":true,"totalUsd":5})") << "0";
    QTest::newRow("defi debt text") << "Defi.totalDebtUsd" << QByteArray(R"({"enabled":true,"totalUsd":5,"totalDebtUsd":"2"})") << "2";
    // A debt that is present but not a figure fails the whole DeFi summary, instead of reading as
    // none like the figures above.
    QTest::newRow("defi debt n/a") << "Defi.totalDebtUsd" << QByteArray(R"({"enabled":true,"totalUsd":5,"totalDebtUsd":"n/a"})") << "!fail";
    // The total the summary exists to carry is read the same way, but must be there as a number.
    QTest::newRow("the total n/a fails") << "Summary.totalUsd" << QByteArray(R"({"totalUsd":"n/a"})") << "!fail";
    // The total accepts only a number or numeric text; a flag fails the summary.
    QTest::newRow("the total true fails") << "Summary.totalUsd" << QByteArray(R"({"totalUsd":true})") << "!fail";
    QTest::newRow("balance amount text") << "Balance.amount" << QByteArray(R"({"amount":"0.5"})") << "0.5";
    // A figure a record may lack: absent, null or another kind is no figure (drawn as a dash), never
    // 0; a number's text is the number.
    QTest::newRow("balance value absent") << "Balance.valueUsd" << QByteArray(R"({"symbol":"ETH"})") << "<none>";
    QTest::newRow("balance value null") << "Balance.valueUsd" << QByteArray(R"({"valueUsd":null})") << "<none>";
    QTest::newRow("balance value text") << "Balance.valueUsd" << QByteArray(R"({"valueUsd":"8090.3"})") << "8090.3";
    // Text that is not a number reads as none, not as a failure.
    QTest::newRow("balance value n/a") << "Balance.valueUsd" << QByteArray(R"({"valueUsd":"n/a"})") << "<none>";
    // An object in place of the value reads as none as well.
    QTest::newRow("balance value object") << "Balance.valueUsd" << QByteArray(R"({"valueUsd":{}})") << "<none>";
    // An absent balance amount is none, unlike the absent DeFi debt, which reads 0.
    QTest::newRow("balance amount absent") << "Balance.amount" << QByteArray("{}") << "<none>";
    // This reads WalletBalances, whose total may be absent without failing the wallet.
    QTest::newRow("wallet total absent") << "Wallet.totalUsd" << QByteArray(R"({"network":"BSC"})") << "<none>";
    // One balance without a value keeps its wallet's other balances.
    QTest::newRow("one balance without value")
        << "Wallet.values" << QByteArray(R"({"balances":[{"symbol":"ETH","valueUsd":10},{"symbol":"ARB"},{"symbol":"OP","valueUsd":"2"}]})")
        << "ETH=10,ARB=<none>,OP=2";
    // A null value is none while the quantity beside it is kept.
    QTest::newRow("defi value null") << "DefiPosition.valueUsd" << QByteArray(R"({"quantity":0.62,"valueUsd":null})") << "<none>";
    QTest::newRow("defi value number") << "DefiPosition.valueUsd" << QByteArray(R"({"valueUsd":1500})") << "1500";
    QTest::newRow("defi quantity absent") << "DefiPosition.quantity" << QByteArray("{}") << "<none>";
    QTest::newRow("defi net null") << "DefiProtocol.netUsd" << QByteArray(R"({"netUsd":null})") << "<none>";
    // A flag for the net figure is none, the same as for the summary figures.
    QTest::newRow("defi net a flag") << "DefiProtocol.netUsd" << QByteArray(R"({"netUsd":true})") << "<none>";
    // count
    QTest::newRow("count truncates") << "Summary.assetCount" << QByteArray(R"({"totalUsd":1,"assetCount":3.9})") << "3";
    // An absent count is 0, not none.
    QTest::newRow("count missing") << "Summary.assetCount" << QByteArray(R"({"totalUsd":1})") << "0";
    // Counts are strict: numeric text fails, although amounts accept it.
    QTest::newRow("count text fails") << "Summary.assetCount" << QByteArray(R"({"totalUsd":1,"assetCount":"3"})") << "!fail";
    // The dust count follows the same strict rule, inside an otherwise valid allocation.
    QTest::newRow("dust count text fails") << "Allocation.dustCount" << QByteArray(R"({"totalUsd":1,"segments":[],"dustCount":"2"})")
                                           << "!fail";
    // boolean
    QTest::newRow("boolean true") << "Balance.isNative" << QByteArray(R"({"isNative":true})") << "true";
    // A null boolean reads as false.
    QTest::newRow("boolean null") << "Balance.isNative" << QByteArray(R"({"isNative":null})") << "false";
    // Text in a boolean's place fails the record, unlike the flags below.
    QTest::newRow("boolean text fails") << "Balance.isNative" << QByteArray(R"({"isNative":"true"})") << "!fail";
    // flag
    QTest::newRow("flag true") << "Defi.enabled" << QByteArray(R"({"enabled":true,"totalUsd":0})") << "true";
    // A flag of another kind reads as false instead of failing, so "true" as text does not enable
    // the whitelist.
    QTest::newRow("flag text is false") << "Whitelist.enabled" << QByteArray(R"({"enabled":"true"})") << "false";
    // The number 1 is not a flag either.
    QTest::newRow("flag number is false") << "Chart.syncing" << QByteArray(R"({"syncing":1,"points":[]})") << "false";
    // text form
    QTest::newRow("text form number") << "Held.symbol" << QByteArray(R"({"symbol":1.5})") << "1.5";
    // A boolean in a text-form field gives "false".
    QTest::newRow("text form bool") << "Held.symbol" << QByteArray(R"({"symbol":false})") << "false";
    // Absent native symbol and address type fall back to "ETH" and "evm".
    QTest::newRow("native default") << "Network.nativeSymbol" << QByteArray("{}") << "ETH";
    QTest::newRow("address type default") << "Network.addressType" << QByteArray("{}") << "evm";
    // The transfer's value is text-form, so the number 42 reads as "42".
    QTest::newRow("tx value number") << "Tx.value" << QByteArray(R"({"value":42})") << "42";
    // text list
    QTest::newRow("text list") << "Held.networks" << QByteArray(R"({"networks":["ERC20",56,true]})") << "ERC20,56,true";
    // object lists
    // A wallet that cannot be read (not a record, no id) is left out and counted; the others stay.
    QTest::newRow("object list leaves out text")
        << "AllBalances.wallets" << QByteArray(R"({"totalUsd":0,"wallets":["x",{"walletId":"w"},{}]})")
        << "1 (2 left out)";
    // A wallets field that is not an array fails instead of reading as empty.
    QTest::newRow("object list not a list fails") << "AllBalances.wallets" << QByteArray(R"({"totalUsd":0,"wallets":{}})") << "!fail";
    // A record that exists to carry its list is unreadable without it, never empty.
    QTest::newRow("the wallets missing fail") << "AllBalances.wallets" << QByteArray(R"({"totalUsd":0})") << "!fail";
    // An empty array reads as zero wallets with nothing left out, so no suffix is printed.
    QTest::newRow("the wallets empty") << "AllBalances.wallets" << QByteArray(R"({"totalUsd":0,"wallets":[]})")
                                       << "0";
    // Non-object entries are dropped, and an empty object is still kept as a protocol.
    QTest::newRow("filtered list skips text") << "Defi.protocols" << QByteArray(R"({"protocols":["x",{}]})") << "1";
    // Numbers are dropped; both empty objects count as addresses.
    QTest::newRow("whitelist skips numbers") << "Whitelist.addresses" << QByteArray(R"({"addresses":[1,{},{}]})") << "2";
    // chart points
    QTest::newRow("points skip non-objects") << "Chart.points" << QByteArray(R"({"points":[1,{"t":5,"usd":2}]})") << "1";
    // A point without t is expected at time 0.
    QTest::newRow("point without t at epoch") << "Chart.firstT" << QByteArray(R"({"points":[{"usd":2}]})") << "0";
    // The time is truncated to whole milliseconds: 1700.9 gives 1700.
    QTest::newRow("point t truncated") << "Chart.firstT" << QByteArray(R"({"points":[{"t":1700.9,"usd":1}]})") << "1700";
    // A point's usd must be a number; text fails the whole chart, not just the point.
    QTest::newRow("point usd text fails") << "Chart.points" << QByteArray(R"({"points":[{"t":1,"usd":"2"}]})") << "!fail";
    // Likewise a text t fails the chart.
    QTest::newRow("point t text fails") << "Chart.points" << QByteArray(R"({"points":[{"t":"1","usd":1}]})") << "!fail";
    // Points given as an object fail.
    QTest::newRow("points object fails") << "Chart.points" << QByteArray(R"({"points":{}})") << "!fail";
    // The chart's type must be text when present, so a number fails the chart.
    QTest::newRow("chart type number fails") << "Chart.points" << QByteArray(R"({"type":7,"points":[]})") << "!fail";
    // transactions
    QTest::newRow("direction default") << "Tx.direction" << QByteArray("{}") << "in";
    // The block number, unlike amounts, does not parse text: "12" is none.
    QTest::newRow("block number text") << "Tx.blockNumber" << QByteArray(R"({"blockNumber":"12"})") << "<none>";
    // A fractional block number is truncated: 12.7 gives 12.
    QTest::newRow("block number truncated") << "Tx.blockNumber" << QByteArray(R"({"blockNumber":12.7})") << "12";
    // The direction is fine, but a numeric txHash fails the whole transfer.
    QTest::newRow("tx hash number fails") << "Tx.direction" << QByteArray(R"({"txHash":5})") << "!fail";
  }
  // Runs each row through its named reader and checks for a refusal or for the expected text.
  void readingRules() {
    QFETCH(QString, field);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // Checked first because QHash::value returns an empty std::function for an unknown key, and
    // calling that throws std::bad_function_call instead of naming the bad field.
    QVERIFY2(readers().contains(field), qPrintable(field));
    QString got;
    bool failed = false;
    try {
      // Only WalletParseError counts as a refusal; any other exception escapes and fails the test.
      got = readers().value(field)(object(json));
    } catch (const WalletParseError&) {
      failed = true;
    }
    if (expected == "!fail") {
      // When a refusal was expected, the message shows the text that was read instead.
      QVERIFY2(failed, qPrintable("read " + got));
    } else {
      QVERIFY(!failed);
      QCOMPARE(got, expected);
    }
  }

  // Checks values computed from a parsed wallet rather than read from the reply.
  void walletDerivedValues() {
    Wallet w = Wallet::fromJson(object(R"({"_id":"1","network":"ERC20","address":"0x1234567890abcdef"})"));
    // With no label, the display name is the network followed by " wallet".
    QCOMPARE(w.displayName(), QString("ERC20 wallet"));
    // An 18-character address is shortened to its first 8 characters, an ellipsis and its last 6:
    // "0x123456…abcdef".
    QCOMPARE(w.shortAddress(), QString::fromUtf8("0x123456\u2026abcdef"));
    w.address = "0123456789abcdef";
    // At 16 characters the address is kept whole.
    QCOMPARE(w.shortAddress(), QString("0123456789abcdef"));
    w.address = "0123456789abcdefg";
    // At 17 characters it is shortened the same way, giving 15 characters.
    QCOMPARE(w.shortAddress(), QString::fromUtf8("01234567\u2026bcdefg"));
    w.label = "";
    // An empty label counts as no label.
    QCOMPARE(w.displayName(), QString("ERC20 wallet"));
    // The default "MANUAL" origin is not custodial.
    QVERIFY(!w.isCustodial());
    w.origin = "GeNeRaTeD";
    // Mixed-case "GeNeRaTeD" is expected to count as custodial, so the origin is matched without
    // regard to case.
    QVERIFY(w.isCustodial());
  }

  // A wallet's label goes into composed lines ("Cold storage · ERC20", "From …"): a direction
  // override in it must not reorder what follows, in either record that carries a label.
  void labelCannotReorderItsLine() {
    // U+202E is the right-to-left override, placed in the middle of the label.
    const QString label = QString::fromUtf8("Cold\u202Eegarots");
    const QJsonObject json{{"_id", "1"}, {"walletId", "1"}, {"network", "ERC20"}, {"label", label}};
    // The object carries both "_id" and "walletId", so each record finds its id and keeps the
    // label.
    for (const QString& name : {Wallet::fromJson(json).displayName(), WalletBalances::fromJson(json).displayName()}) {
      QVERIFY2(!name.contains(QChar(0x202E)), qPrintable(name));
      // Each display name must be what isolatedRun makes of the label, with the override character
      // itself gone.
      QCOMPARE(name, isolatedRun(label));
    }
    // Without a label, WalletBalances also falls back to the network name.
    QCOMPARE(WalletBalances::fromJson(QJsonObject{{"network", "BSC"}}).displayName(), QString("BSC wallet"));
  }

  void summaryIsUpAtZero() {
    // A change of exactly 0 counts as up.
    QCOMPARE(WalletSummary::fromJson(object(R"({"totalUsd":1,"change24hUsd":0})")).isUp(), std::optional<bool>(true));
    // Any negative change, even -0.01, counts as down.
    QCOMPARE(WalletSummary::fromJson(object(R"({"totalUsd":1,"change24hUsd":-0.01})")).isUp(), std::optional<bool>(false));
    // Without the day's change it went neither way.
    QCOMPARE(WalletSummary::fromJson(object(R"({"totalUsd":1})")).isUp(), std::nullopt);
  }

  void allocationDust() {
    // No segments but a dust count above zero is only dust.
    QVERIFY(WalletAllocation::fromJson(object(R"({"totalUsd":0,"segments":[],"dustCount":2})")).isOnlyDust());
    const WalletAllocation empty = WalletAllocation::fromJson(object(R"({"totalUsd":0,"segments":[],"dustCount":0})"));
    QVERIFY(empty.isEmpty());
    // With zero dust the allocation is empty, and not only dust.
    QVERIFY(!empty.isOnlyDust());
  }

  // The type is matched without regard to case: "Deposit" becomes "Supplied", and both "loan" and
  // "BORROW" become "Borrowed". An empty type becomes "Position", an unlisted lower-case type is
  // capitalised, and "LP_TOKEN" is kept as given.
  void defiTypeLabel_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");
    QTest::newRow("deposit") << "Deposit" << "Supplied";
    QTest::newRow("loan") << "loan" << "Borrowed";
    QTest::newRow("borrow") << "BORROW" << "Borrowed";
    QTest::newRow("staked") << "staked" << "Staked";
    QTest::newRow("reward") << "Reward" << "Rewards";
    QTest::newRow("locked") << "locked" << "Locked";
    QTest::newRow("empty") << "" << "Position";
    QTest::newRow("other") << "liquidity" << "Liquidity";
    QTest::newRow("upper stays") << "LP_TOKEN" << "LP_TOKEN";
  }
  void defiTypeLabel() {
    QFETCH(QString, type);
    QFETCH(QString, label);
    // A default position with only its type set, so the label depends on nothing else.
    DefiPosition p;
    p.type = type;
    QCOMPARE(p.typeLabel(), label);
  }

  void transactionTimeAndAmount() {
    WalletTransaction seconds = WalletTransaction::fromJson(object(R"({"blockTimestamp":1700000000})"));
    // The same instant given in milliseconds must give the same time as the seconds form.
    WalletTransaction millis = WalletTransaction::fromJson(object(R"({"blockTimestamp":1700000000000})"));
    QVERIFY(seconds.time() && millis.time());
    QCOMPARE(*seconds.time(), *millis.time());
    QCOMPARE(seconds.time()->toUTC().date(), QDate(2023, 11, 14));
    // A timestamp given as text gives no time.
    QVERIFY(!WalletTransaction::fromJson(object(R"({"blockTimestamp":"1700000000"})")).time());
    // A zero timestamp gives no time rather than the epoch.
    QVERIFY(!WalletTransaction::fromJson(object(R"({"blockTimestamp":0})")).time());

    auto amount = [](const QByteArray& json) { return WalletTransaction::fromJson(object(json)).amount(); };
    // Trailing zeros after the point are dropped: "1.500000" gives "1.5".
    QCOMPARE(amount(R"({"valueDecimal":"1.500000"})"), QString("1.5"));
    // A point left with no digits after it goes too, so "2.000" gives "2" and "0.000" gives "0".
    QCOMPARE(amount(R"({"valueDecimal":"2.000"})"), QString("2"));
    QCOMPARE(amount(R"({"valueDecimal":"0.000"})"), QString("0"));
    // Zeros without a decimal point are kept: "100" stays "100".
    QCOMPARE(amount(R"({"valueDecimal":"100"})"), QString("100"));
    // An empty valueDecimal falls back to value.
    QCOMPARE(amount(R"({"valueDecimal":"","value":42})"), QString("42"));
    // With neither field, the amount is "0".
    QCOMPARE(amount("{}"), QString("0"));

    // For an outgoing transfer ("OUT" in any case), the counterparty is "to", shortened to 8
    // characters, an ellipsis and the last 6.
    const WalletTransaction sent = WalletTransaction::fromJson(
        object(R"({"direction":"OUT","from":"mine","to":"0xabcdefabcdefabcdefabcdef"})"));
    QCOMPARE(sent.counterparty(), QString::fromUtf8("0xabcdef\u2026abcdef"));
    // For an incoming one it is "from", and the short "peer" is kept whole.
    const WalletTransaction received = WalletTransaction::fromJson(object(R"({"direction":"in","from":"peer"})"));
    QCOMPARE(received.counterparty(), QString("peer"));
  }

  void transactionPage() {
    // The page number comes from the argument. Absent "pages" and "total" read as 1 and 0.
    const WalletTransactionPage p = WalletTransactionPage::fromJson(object(R"({"data":[{"txHash":"0x1"}]})"), 3);
    QCOMPARE(p.page, 3);
    QCOMPARE(p.pages, 1);
    QCOMPARE(p.total, 0);
    QCOMPARE(p.data.size(), 1);
    // A page without its data list fails.
    QVERIFY_THROWS_EXCEPTION(WalletParseError, WalletTransactionPage::fromJson(object("{}"), 1));
    // A row that is not a transfer, or one without its hash, is left out and counted.
    const WalletTransactionPage unread =
        WalletTransactionPage::fromJson(object(R"({"data":[1,{"from":"a"},{"txHash":"0x2"}],"total":3})"), 1);
    QCOMPARE(unread.data.size(), 1);
    QCOMPARE(unread.data.first().txHash, QString("0x2"));
    QCOMPARE(unread.data.leftOut, 2);
    // The total comes from the reply, not from the rows kept.
    QCOMPARE(unread.total, 3);
  }
};

// The network vocabulary of the wallet screens.
class TestWalletNetworks : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A valid EVM address is 0x followed by 40 hex digits, in either case.
  void addressPatterns_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    const QString hex40 = "52908400098527886E0F7030069857D2E4169EE7";
    QTest::newRow("bsc upper hex") << "BSC" << "0x" + hex40 << true;
    QTest::newRow("bsc lower hex, lower code") << "bsc" << "0x" + hex40.toLower() << true;
    // Thirty-nine hex digits are refused.
    QTest::newRow("bsc 39 digits") << "BSC" << "0x" + hex40.left(39) << false;
    // Leading "00" instead of "0x" is refused.
    QTest::newRow("erc20 without 0x") << "ERC20" << "00" + hex40 << false;
    // A trailing newline is refused, so the whole text must match.
    QTest::newRow("evm trailing newline") << "BASE" << "0x" + hex40 + "\n" << false;
    QTest::newRow("trc20") << "TRC20" << "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7" << true;
    // Characters outside the Base58 alphabet, such as 0 and l, are refused.
    QTest::newRow("trc20 with 0") << "TRC20" << "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU0" << false;
    QTest::newRow("trc20 with l") << "TRC20" << "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjUl" << false;
    // The same Tron address one character short is refused.
    QTest::newRow("trc20 too short") << "TRC20" << "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU" << false;
    // An unknown network is checked against the Tron pattern, so a valid Tron address passes and
    // an EVM address fails.
    QTest::newRow("unknown network uses tron") << "FANTOM" << "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7" << true;
    QTest::newRow("unknown network refuses evm") << "FANTOM" << "0x" + hex40 << false;
    QTest::newRow("solana 44") << "solana" << "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV" << true;
    QTest::newRow("solana 31") << "SOLANA" << "7EcDhSYGxXyscszYEp35KHN8vvw3svA" << false;
    // A 32-character address with O, which is outside the Base58 alphabet, is refused.
    QTest::newRow("solana with O") << "SOLANA" << "7EcDhSYGxXyscszYEp35KHN8vvw3svAO" << false;
  }
  void addressPatterns() {
    QFETCH(QString, network);
    QFETCH(QString, address);
    QFETCH(bool, valid);
    // isValidAddress is static, so no service instance is needed.
    QCOMPARE(WalletService::isValidAddress(network, address), valid);
  }

  void vocabulary() {
    // Known codes are matched without regard to case ("bsc" gives "BNB Chain"). An unknown code is
    // returned as given.
    QCOMPARE(WalletService::networkLabel("bsc"), QString("BNB Chain"));
    QCOMPARE(WalletService::networkLabel("fantom"), QString("fantom"));
    QCOMPARE(WalletService::networkLabel("TRC20"), QString("Tron"));
    // Native symbols are also looked up without regard to case.
    QCOMPARE(WalletService::nativeSymbol("ARBITRUM"), QString("ETH"));
    QCOMPARE(WalletService::nativeSymbol("polygon"), QString("POL"));
    QCOMPARE(WalletService::nativeSymbol("Solana"), QString("SOL"));
    // Arbitrum counts as EVM, and TRC20 does not.
    QVERIFY(WalletService::isEvm("arbitrum"));
    QVERIFY(!WalletService::isEvm("TRC20"));
    QVERIFY(WalletService::isSolana("Solana"));
  }

  // Whole values keep a ".0" and very small ones use exponent form, e.g. 1e-7 gives "1e-7".
  void jsonNumberForm_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("whole") << 2.0 << QByteArray("2.0");
    QTest::newRow("fraction") << 0.1 << QByteArray("0.1");
    QTest::newRow("tiny") << 1e-7 << QByteArray("1e-7");
    QTest::newRow("negative whole") << -3.0 << QByteArray("-3.0");
  }
  void jsonNumberForm() {
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(Http::jsonNumber(value), text);
  }
};

// Registers both classes so each runs as its own test object.
TAVLEN_TEST(TestWalletTypes);
TAVLEN_TEST(TestWalletNetworks);
#include "test_wallet_types.moc"
