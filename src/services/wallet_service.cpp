#include "services/wallet_service.h"
#include "services/number_text.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "services/api_config.h"
#include "services/api_call.h"
#include "services/http.h"
#include "services/json_read.h"
#include "services/paging.h"
#include "services/request_cache.h"
#include "ui/server_text.h"

namespace {

const QString kSummaryKey = QStringLiteral("web3/wallets/summary");
const QStringList kEvmNetworks = {"ERC20", "BSC", "POLYGON", "BASE", "ARBITRUM"};
constexpr int kAllocationLimit = 6;
constexpr int kTransactionsPerPage = 20;
// Points in time stay within what a date can hold.
constexpr double kWalletMaxEpochMs = 8.64e15;
// A block time below this is in seconds, at or above it in milliseconds.
constexpr qint64 kWalletMillisFrom = 100000000000;

using JsonRead::absent;

[[noreturn]] void malformed(const QString& key) { throw WalletParseError("unreadable member " + key); }

// ---- the reading rules (the strict ones are JsonRead's; these add the wallet's own forms)

[[nodiscard]] QString text(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  return JsonRead::strictStr(o.value(key), fallback);
}

[[nodiscard]] QString textForm(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  const QJsonValue v = o.value(key);
  return absent(v) ? fallback : JsonRead::text(v);
}

[[nodiscard]] std::optional<QString> textFormOrNothing(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  return JsonRead::text(v);
}

// A figure a record may lack: a number or a number's text; absent, null, a text that is no number or
// another kind is no figure (drawn "—"), never a 0 the answer did not give, and the record stays.
[[nodiscard]] std::optional<double> maybeFigure(const QJsonObject& o, const QString& key) {
  return JsonRead::maybeFigureOrText(o.value(key));
}

// A figure whose absence means none (no debt): 0 when absent or null; another kind fails the reply.
[[nodiscard]] double zeroWhenAbsent(const QJsonObject& o, const QString& key) {
  try {
    return JsonRead::zeroWhenAbsentOrText(o.value(key));
  } catch (const ReplyParseError&) {
    malformed(key);
  }
}

// The total a record exists to carry: read as a lenient number, but it must be there and be a number
// or a number's text. A reply of another shape is unreadable, never a total of 0.
[[nodiscard]] double figure(const QJsonObject& o, const QString& key) {
  try {
    return JsonRead::figure(o.value(key));
  } catch (const ReplyParseError&) {
    malformed(key);
  }
}

// A whole number cut toward zero; one beyond what a count can hold is held at its end.
[[nodiscard]] qint64 truncatedInt(double d) {
  const double t = std::trunc(d);
  if (t >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (t <= -9.2e18) return std::numeric_limits<qint64>::min();
  return qint64(t);
}

[[nodiscard]] qint64 count(const QJsonObject& o, const QString& key, qint64 fallback = 0) {
  const std::optional<double> n = JsonRead::strictOptNum(o.value(key));
  return n ? truncatedInt(*n) : fallback;
}

[[nodiscard]] bool flag(const QJsonObject& o, const QString& key) { return JsonRead::trueOnly(o.value(key)); }

// A list of records: absent or null is empty, another kind fails the reply; an element that is not
// an object is passed over.
template <class T>
[[nodiscard]] QList<T> objectList(const QJsonObject& o, const QString& key) {
  return JsonRead::filteredList<T>(o.value(key), true);
}

// The list a record exists to carry, the one its screen draws: absent or null fails the reply as
// well, since read as empty it would say "nothing held" where the reply said nothing readable. A
// row that cannot be read is left out and counted.
template <class T>
[[nodiscard]] JsonRead::Rows<T> requiredObjectList(const QJsonObject& o, const QString& key) {
  if (!o.value(key).isArray()) malformed(key);
  return JsonRead::requiredList<T>(o.value(key));
}

// A reply's "data" that must be an object.
[[nodiscard]] QJsonObject dataObject(const QJsonValue& data, const QString& key = QStringLiteral("data")) {
  if (!data.isObject()) malformed(key);
  return data.toObject();
}

[[nodiscard]] QStringList textList(const QJsonObject& o, const QString& key) {
  QStringList out;
  const QJsonValue v = o.value(key);
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) out.append(JsonRead::text(item));
  return out;
}

[[nodiscard]] std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return truncatedInt(v.toDouble());
  return std::nullopt;
}

[[nodiscard]] QDateTime localMs(double ms) {
  ms = std::clamp(std::trunc(ms), -kWalletMaxEpochMs, kWalletMaxEpochMs);
  return QDateTime::fromMSecsSinceEpoch(qint64(ms));
}

// ---- requests

QUrl walletAddress(const QString& path) { return QUrl(WalletService::_baseUrl() + path); }
QString seg(const QString& value) { return Http::segment(value); }

ApiRequest walletGet(const QString& path) { return ApiRequest::get(walletAddress(path)); }
ApiRequest walletSend(QByteArray method, const QString& path, std::optional<QByteArray> body = std::nullopt,
                      ApiRequest::Success success = ApiRequest::k200) {
  return ApiRequest::send(std::move(method), walletAddress(path), std::move(body), success);
}

// A send whose "data" must be an object; it is handed back as received.
WalletResult<QJsonObject> walletSendReply(const QJsonValue& data) {
  if (!data.isObject()) throw WalletParseError("data is not an object");
  return ApiCall::succeeded<QJsonObject>(data.toObject());
}

// A send that moves money: once the request has left, a lost or unreadable answer is not a plain
// failure, since the back end may have carried it out; both throw ApiCall::AnswerLost.
QCoro::Task<WalletResult<QJsonObject>> sendMoney(ApiRequest request, QString fallback) {
  co_return co_await ApiCall::created<QJsonObject>(std::move(request), std::move(fallback), &walletSendReply);
}

// Sends `amount` (of `asset`, else the network's own coin) out of a wallet to `to`, a destination
// member written before the amount.
QCoro::Task<WalletResult<QJsonObject>> sendFunds(QString walletId, QString action, QPair<QString, QString> to,
                                                 std::optional<QString> asset, double amount, QString fallback) {
  QByteArray body = "{" + Http::toBody(to.first) + ":" + Http::toBody(to.second) + ",\"amount\":" + Http::jsonNumber(amount);
  if (asset) body += ",\"asset\":" + Http::toBody(*asset);
  body += '}';
  co_return co_await sendMoney(walletSend("POST", "/web3/wallets/" + seg(walletId) + action, body, ApiRequest::k200or201),
                               std::move(fallback));
}

// A body that names an address: its network, the address and the label when there is one.
QByteArray addressBody(const QString& network, const QString& addr, const QString& label) {
  QList<QPair<QString, QJsonValue>> members{{"network", network}, {"address", addr}};
  if (!label.isEmpty()) members.append({"label", label});
  return Http::objectBody(members);
}

QList<NetworkInfo>& networkCache() {
  static QList<NetworkInfo> cache;
  return cache;
}

const QRegularExpression& pattern(int which) {
  static const QRegularExpression tron(QStringLiteral("^T[1-9A-HJ-NP-Za-km-z]{33}$"));
  static const QRegularExpression evm(QStringLiteral("^0x[a-fA-F0-9]{40}$"));
  static const QRegularExpression solana(QStringLiteral("^[1-9A-HJ-NP-Za-km-z]{32,44}$"));
  return which == 0 ? tron : which == 1 ? evm : solana;
}

QCoro::Task<std::optional<WalletSummary>> loadSummary() {
  co_return co_await ApiCall::value<WalletSummary>(walletGet("/web3/wallets/summary"),
                                                   ApiCall::recordOrNothing<WalletSummary>());
}

}  // namespace

// ---- records

QString shortenAddress(const QString& address) {
  if (address.size() <= 16) return address;
  return address.left(8) + QChar(0x2026) + address.right(6);
}

Wallet Wallet::fromJson(const QJsonObject& json) {
  Wallet w;
  w.id = JsonRead::text(JsonRead::either(json, "_id", "id"));
  w.network = text(json, "network");
  w.address = text(json, "address");
  w.label = JsonRead::strictOptShown(json.value("label"));
  w.origin = text(json, "origin", "MANUAL");
  return w;
}

QString Wallet::displayName() const {
  // The label is stored by the back end and drawn inside composed lines ("From …").
  if (label && !label->isEmpty()) return isolatedRun(*label);
  return isolatedRun(network) + " wallet";
}
QString Wallet::shortAddress() const { return shortenAddress(address); }
bool Wallet::isCustodial() const { return origin.toLower() == "generated"; }

WalletSummary WalletSummary::fromJson(const QJsonObject& json) {
  WalletSummary s;
  s.totalUsd = figure(json, "totalUsd");
  s.change24hUsd = maybeFigure(json, "change24hUsd");
  s.change24hPercent = maybeFigure(json, "change24hPercent");
  s.assetCount = count(json, "assetCount");
  s.walletCount = count(json, "walletCount");
  s.networkCount = count(json, "networkCount");
  s.stableUsd = maybeFigure(json, "stableUsd");
  s.stablePercent = maybeFigure(json, "stablePercent");
  return s;
}

AssetBalance AssetBalance::fromJson(const QJsonObject& json) {
  AssetBalance b;
  b.symbol = text(json, "symbol");
  b.name = withoutBidiControls(text(json, "name"));
  b.isNative = JsonRead::strictBool(json.value("isNative"));
  b.amount = maybeFigure(json, "amount");
  b.valueUsd = maybeFigure(json, "valueUsd");
  return b;
}

WalletBalances WalletBalances::fromJson(const QJsonObject& json) {
  WalletBalances w;
  // The id may come in any form; without it the wallet is not told and is left out. The address is
  // not kept but read for its kind: a record whose address is not a text is not a wallet's
  // balances, and is left out rather than drawn.
  w.walletId = textForm(json, "walletId");
  JsonRead::kindOnly(text(json, "address"));
  w.label = withoutBidiControls(text(json, "label"));
  w.network = text(json, "network");
  w.totalUsd = maybeFigure(json, "totalUsd");
  w.balances = JsonRead::strictList<AssetBalance>(json.value("balances"));
  return w;
}

// Drawn inside composed lines too ("Main · TRC20"), so the label is a server text here as well.
QString WalletBalances::displayName() const { return label.isEmpty() ? isolatedRun(network) + " wallet" : isolatedRun(label); }

AllWalletBalances AllWalletBalances::fromJson(const QJsonObject& json) {
  AllWalletBalances a;
  a.totalUsd = figure(json, "totalUsd");
  a.wallets = requiredObjectList<WalletBalances>(json, "wallets");
  return a;
}

HeldAsset HeldAsset::fromJson(const QJsonObject& json) {
  HeldAsset a;
  a.symbol = textForm(json, "symbol");
  a.name = withoutBidiControls(textForm(json, "name"));
  a.amount = maybeFigure(json, "amount");
  a.priceUsd = maybeFigure(json, "priceUsd");
  a.change24hPercent = maybeFigure(json, "change24hPercent");
  a.valueUsd = maybeFigure(json, "valueUsd");
  a.percent = maybeFigure(json, "percent");
  a.networks = textList(json, "networks");
  a.icon = textForm(json, "icon");
  a.color = textForm(json, "color");
  return a;
}

HeldAssets HeldAssets::fromJson(const QJsonObject& json) {
  HeldAssets h;
  h.assets = requiredObjectList<HeldAsset>(json, "assets");
  return h;
}

AllocationSegment AllocationSegment::fromJson(const QJsonObject& json) {
  AllocationSegment s;
  s.symbol = textForm(json, "symbol");
  s.valueUsd = maybeFigure(json, "valueUsd");
  s.percent = maybeFigure(json, "percent");
  s.icon = textForm(json, "icon");
  s.color = textForm(json, "color");
  return s;
}

WalletAllocation WalletAllocation::fromJson(const QJsonObject& json) {
  WalletAllocation a;
  a.totalUsd = figure(json, "totalUsd");
  a.walletCount = count(json, "walletCount");
  a.segments = requiredObjectList<AllocationSegment>(json, "segments");
  a.dustCount = count(json, "dustCount");
  return a;
}

DefiPosition DefiPosition::fromJson(const QJsonObject& json) {
  DefiPosition p;
  p.type = withoutBidiControls(textForm(json, "type"));
  p.symbol = withoutBidiControls(textForm(json, "symbol"));
  p.quantity = maybeFigure(json, "quantity");
  p.valueUsd = maybeFigure(json, "valueUsd");
  p.isDebt = flag(json, "isDebt");
  return p;
}

QString DefiPosition::typeLabel() const {
  const QString t = type.toLower();
  if (t == "deposit") return "Supplied";
  if (t == "loan" || t == "borrow") return "Borrowed";
  if (t == "staked") return "Staked";
  if (t == "reward") return "Rewards";
  if (t == "locked") return "Locked";
  if (type.isEmpty()) return "Position";
  return type.left(1).toUpper() + type.mid(1);
}

DefiProtocol DefiProtocol::fromJson(const QJsonObject& json) {
  DefiProtocol p;
  p.protocol = withoutBidiControls(textForm(json, "protocol"));
  p.icon = textForm(json, "icon");
  p.chains = textList(json, "chains");
  for (QString& chain : p.chains) chain = withoutBidiControls(chain);
  p.netUsd = maybeFigure(json, "netUsd");
  p.positions = objectList<DefiPosition>(json, "positions");
  return p;
}

DefiSummary DefiSummary::fromJson(const QJsonObject& json) {
  DefiSummary d;
  d.enabled = flag(json, "enabled");
  // With DeFi switched off there is nothing to total; switched on, the total must be there.
  d.totalUsd = d.enabled ? figure(json, "totalUsd") : zeroWhenAbsent(json, "totalUsd");
  // The back end sends no debt, or 0, where nothing is borrowed: 0 is "none" here.
  d.totalDebtUsd = zeroWhenAbsent(json, "totalDebtUsd");
  d.protocolCount = count(json, "protocolCount");
  JsonRead::kindOnly(count(json, "positionCount"));
  d.degraded = flag(json, "degraded");
  d.protocols = objectList<DefiProtocol>(json, "protocols");
  return d;
}

WalletChartData WalletChartData::fromJson(const QJsonObject& json) {
  WalletChartData d;
  d.syncing = flag(json, "syncing");
  JsonRead::kindOnly(JsonRead::strictOptStr(json.value("type")));
  const QJsonValue points = json.value("points");
  // Only a service still indexing may answer without a series; otherwise a reply without its points
  // is of another shape, not a history that is still building up.
  if (absent(points) && d.syncing) return d;
  if (!points.isArray()) malformed("points");
  for (const QJsonValue& item : points.toArray()) {
    if (!item.isObject()) continue;
    const QJsonObject p = item.toObject();
    const QJsonValue t = p.value("t");
    const QJsonValue usd = p.value("usd");
    if (!absent(t) && !t.isDouble()) malformed("t");
    // A point is its value: one without it would draw the curve through 0.
    if (!usd.isDouble() || !std::isfinite(usd.toDouble())) malformed("usd");
    d.points.append(WalletChartPoint{localMs(t.isDouble() ? t.toDouble() : 0.0), usd.toDouble()});
  }
  return d;
}

NetworkInfo NetworkInfo::fromJson(const QJsonObject& json) {
  NetworkInfo n;
  n.network = textForm(json, "network");
  n.nativeSymbol = textForm(json, "nativeSymbol", "ETH");
  n.addressType = textForm(json, "addressType", "evm");
  return n;
}

SendAsset SendAsset::fromJson(const QJsonObject& json) {
  SendAsset a;
  a.network = text(json, "network");
  a.symbol = text(json, "symbol");
  a.isNative = JsonRead::strictBool(json.value("isNative"));
  JsonRead::kindOnly(text(json, "name"));
  return a;
}

WhitelistEntry WhitelistEntry::fromJson(const QJsonObject& json) {
  WhitelistEntry e;
  e.network = textForm(json, "network");
  e.address = textForm(json, "address");
  e.label = textFormOrNothing(json, "label");
  if (e.label) e.label = withoutBidiControls(*e.label);
  return e;
}

WhitelistState WhitelistState::fromJson(const QJsonObject& json) {
  WhitelistState s;
  s.enabled = flag(json, "enabled");
  s.addresses = objectList<WhitelistEntry>(json, "addresses");
  return s;
}

WalletTransaction WalletTransaction::fromJson(const QJsonObject& json) {
  WalletTransaction t;
  // The id ("_id" or "id") is not kept (the hash names a transaction) and may come in any form, so
  // there is nothing to check in it.
  t.txHash = text(json, "txHash");
  t.from = text(json, "from");
  t.to = text(json, "to");
  t.value = textForm(json, "value");
  t.valueDecimal = textForm(json, "valueDecimal");
  t.direction = text(json, "direction", "in");
  t.tokenSymbol = withoutBidiControls(text(json, "tokenSymbol"));
  t.blockNumber = optionalInt(json, "blockNumber");
  // Back ends write the block time in seconds or in milliseconds, even within one list: read as
  // one unit here, so that sorting by it and everything shown from it agree on the order.
  t.blockTimestamp = optionalInt(json, "blockTimestamp");
  if (t.blockTimestamp && *t.blockTimestamp > 0 && *t.blockTimestamp < kWalletMillisFrom)
    t.blockTimestamp = *t.blockTimestamp * 1000;
  return t;
}

std::optional<QDateTime> WalletTransaction::time() const {
  if (!blockTimestamp || *blockTimestamp <= 0) return std::nullopt;
  return localMs(double(*blockTimestamp));
}

QString WalletTransaction::amount() const {
  const QString s = NumberText::withoutTrailingZeros(valueDecimal.isEmpty() ? value : valueDecimal);
  return s.isEmpty() ? QStringLiteral("0") : s;
}

QString WalletTransaction::counterparty() const { return shortenAddress(direction == "in" ? from : to); }

WalletTransactionPage WalletTransactionPage::fromJson(const QJsonObject& json, qint64 askedPage) {
  return readPage<WalletTransactionPage>(
      json, askedPage, &JsonRead::requiredList<WalletTransaction>,
      [](const QJsonObject& o, const char* key, qint64 fallback) { return count(o, QLatin1String(key), fallback); });
}

// ---- client

QString WalletService::_baseUrl() { return ApiConfig::serviceBase(3005); }

QCoro::Task<std::optional<JsonRead::Rows<Wallet>>> WalletService::list() {
  co_return co_await ApiCall::value<JsonRead::Rows<Wallet>>(
      walletGet("/web3/wallets"), [](const QJsonValue& data) { return JsonRead::requiredList<Wallet>(data); });
}

QCoro::Task<std::optional<AllWalletBalances>> WalletService::allWalletBalances() {
  co_return co_await ApiCall::value<AllWalletBalances>(walletGet("/web3/wallets/balances"), [](const QJsonValue& data) {
    return AllWalletBalances::fromJson(dataObject(data));
  });
}

QCoro::Task<std::optional<WalletSummary>> WalletService::summary(bool force) {
  co_return co_await RequestCache::read<std::optional<WalletSummary>>(kSummaryKey, &loadSummary, force);
}

QCoro::Task<WalletResult<HeldAssets>> WalletService::heldAssets() {
  co_return co_await ApiCall::read<HeldAssets>(walletGet("/web3/wallets/assets"), "Could not load your assets.",
                                               ApiCall::record<HeldAssets>());
}

QCoro::Task<WalletResult<WalletAllocation>> WalletService::allocation() {
  co_return co_await ApiCall::read<WalletAllocation>(
      walletGet("/web3/wallets/allocation?limit=" + QString::number(kAllocationLimit)), "Could not load the allocation.",
      ApiCall::record<WalletAllocation>());
}

QCoro::Task<std::optional<DefiSummary>> WalletService::defi() {
  try {
    co_return co_await ApiCall::value<DefiSummary>(walletGet("/web3/defi"), ApiCall::recordOrNothing<DefiSummary>());
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<WalletResult<WalletChartData>> WalletService::balanceHistory(QString type,
                                                                       std::optional<QString> walletId) {
  QString path = "/web3/wallets/history?type=" + Http::queryValue(type);
  if (walletId) path += "&walletId=" + Http::queryValue(*walletId);
  co_return co_await ApiCall::read<WalletChartData>(walletGet(path), "Could not load the chart.",
                                                    ApiCall::record<WalletChartData>());
}

QCoro::Task<std::optional<JsonRead::Rows<AssetBalance>>> WalletService::walletBalances(QString walletId) {
  co_return co_await ApiCall::value<JsonRead::Rows<AssetBalance>>(
      walletGet("/web3/wallets/" + seg(walletId) + "/balances"), [](const QJsonValue& data) {
        return JsonRead::requiredList<AssetBalance>(dataObject(data, "balances").value("balances"));
      });
}

QCoro::Task<std::optional<WalletTransactionPage>> WalletService::transactions(QString walletId, int page) {
  const QString path =
      QString("/web3/wallets/%1/transactions?page=%2&limit=%3").arg(seg(walletId)).arg(page).arg(kTransactionsPerPage);
  co_return co_await ApiCall::value<WalletTransactionPage>(walletGet(path), [page](const QJsonValue& data) {
    return WalletTransactionPage::fromJson(dataObject(data), page);
  });
}

QCoro::Task<QList<NetworkInfo>> WalletService::supportedNetworks() {
  if (!networkCache().isEmpty()) co_return networkCache();
  std::optional<QList<NetworkInfo>> networks;
  try {
    networks = co_await ApiCall::value<QList<NetworkInfo>>(
        walletGet("/web3/wallets/meta/networks"), [](const QJsonValue& data) -> std::optional<QList<NetworkInfo>> {
          if (!data.isArray() || data.toArray().isEmpty()) return std::nullopt;
          return JsonRead::filteredList<NetworkInfo>(data, true);
        });
  } catch (...) {
    networks.reset();
  }
  if (!networks) co_return fallbackNetworks();
  networkCache() = *networks;
  co_return *networks;
}

QCoro::Task<WalletResult<JsonRead::Rows<SendAsset>>> WalletService::sendAssets(QString network) {
  const QString wanted = network.toUpper();
  co_return co_await ApiCall::read<JsonRead::Rows<SendAsset>>(
      walletGet("/web3/wallets/meta/assets"), "Could not load the assets.", [wanted](const QJsonValue& data) {
        const JsonRead::Rows<SendAsset> all = JsonRead::requiredList<SendAsset>(data);
        JsonRead::Rows<SendAsset> out({}, all.leftOut);
        for (const SendAsset& a : all)
          if (a.network.toUpper() == wanted) out.append(a);
        return ApiCall::succeeded(std::move(out));
      });
}

namespace {
// The whitelist as a read or a change answers it. Read without its addresses, the list would show
// none, and a send would not be warned of them: such an answer fails (a change's then goes to the
// write path's re-read).
ApiCall::ReadData<WhitelistState> whitelistRecord() {
  return [](const QJsonValue& data) {
    if (data.isObject() && !data.toObject().value("addresses").isArray()) malformed("addresses");
    return ApiCall::record<WhitelistState>()(data);
  };
}
}  // namespace

QCoro::Task<WalletResult<WhitelistState>> WalletService::whitelist() {
  co_return co_await ApiCall::read<WhitelistState>(walletGet("/web3/wallets/whitelist"),
                                                   "Could not load the whitelist.", whitelistRecord());
}

QCoro::Task<std::optional<QString>> WalletService::create(QString addr, QString label, QString network) {
  co_return co_await ApiCall::write(walletSend("POST", "/web3/wallets", addressBody(network, addr, label),
                                               ApiRequest::k200or201),
                                    "Could not add the wallet.");
}

QCoro::Task<WalletResult<Wallet>> WalletService::generate(QString label, QString network) {
  QByteArray body = "{\"network\":" + Http::toBody(network);
  if (!label.isEmpty()) body += ",\"label\":" + Http::toBody(label);
  body += '}';
  co_return co_await ApiCall::created<Wallet>(walletSend("POST", "/web3/wallets/generate", body, ApiRequest::k200or201),
                                           "Could not generate a wallet.", ApiCall::record<Wallet>());
}

QCoro::Task<std::optional<QString>> WalletService::updateLabel(QString walletId, QString label) {
  const QByteArray body = "{\"label\":" + Http::toBody(label) + "}";
  co_return co_await ApiCall::write(walletSend("PATCH", "/web3/wallets/" + seg(walletId), body),
                                    "Could not rename the wallet.");
}

QCoro::Task<std::optional<QString>> WalletService::deleteWallet(QString walletId) {
  co_return co_await ApiCall::write(walletSend("DELETE", "/web3/wallets/" + seg(walletId)),
                                    "Could not delete the wallet.");
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::sync(QString walletId) {
  co_return co_await ApiCall::read<QJsonObject>(
      walletSend("POST", "/web3/wallets/" + seg(walletId) + "/sync", std::nullopt, ApiRequest::k200or201),
      "Sync failed. Please try again.", &walletSendReply);
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::withdraw(QString walletId, std::optional<QString> asset,
                                                              QString toAddress, double amount) {
  co_return co_await sendFunds(walletId, "/withdraw", {"toAddress", toAddress}, asset, amount, "Withdrawal failed.");
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::transfer(QString walletId, std::optional<QString> asset,
                                                              QString toWalletId, double amount) {
  co_return co_await sendFunds(walletId, "/transfer", {"toWalletId", toWalletId}, asset, amount, "Transfer failed.");
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::addWhitelistAddress(QString addr,
                                                                             std::optional<QString> label,
                                                                             QString network) {
  co_return co_await ApiCall::created<WhitelistState>(
      walletSend("POST", "/web3/wallets/whitelist/addresses", addressBody(network, addr, label.value_or(QString())),
                 ApiRequest::k200or201),
      "Could not add the address.", whitelistRecord());
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::removeWhitelistAddress(QString addr, QString network) {
  co_return co_await ApiCall::read<WhitelistState>(
      walletSend("POST", "/web3/wallets/whitelist/addresses/" + seg(network) + "/" + seg(addr) + "/remove"),
      "Could not remove the address.", whitelistRecord());
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::setWhitelistEnabled(bool enabled) {
  const QByteArray body = QByteArray("{\"enabled\":") + (enabled ? "true" : "false") + "}";
  co_return co_await ApiCall::read<WhitelistState>(walletSend("PATCH", "/web3/wallets/whitelist", body),
                                                   "Could not update the whitelist.", whitelistRecord());
}

// ---- network vocabulary

QList<NetworkInfo> WalletService::fallbackNetworks() {
  return {NetworkInfo{"TRC20", "TRX", "tron"}, NetworkInfo{"ERC20", "ETH", "evm"}};
}

QList<NetworkInfo> WalletService::cachedOrFallbackNetworks() {
  return networkCache().isEmpty() ? fallbackNetworks() : networkCache();
}

void WalletService::resetNetworkCacheForTests() { networkCache().clear(); }

bool WalletService::isEvm(const QString& network) { return kEvmNetworks.contains(network.toUpper()); }
bool WalletService::isSolana(const QString& network) { return network.toUpper() == "SOLANA"; }

bool WalletService::isValidAddress(const QString& network, const QString& addr) {
  const QRegularExpression& re = isEvm(network) ? pattern(1) : isSolana(network) ? pattern(2) : pattern(0);
  const QRegularExpressionMatch m = re.match(addr);
  // "$" also matches before a final line break; the whole text must be the address.
  return m.hasMatch() && m.capturedLength(0) == addr.size();
}

QString WalletService::nativeSymbol(const QString& network) {
  const QString n = network.toUpper();
  if (n == "BSC") return "BNB";
  if (n == "POLYGON") return "POL";
  if (n == "TRC20") return "TRX";
  if (n == "SOLANA") return "SOL";
  return "ETH";
}

QString WalletService::networkLabel(const QString& network) {
  static const QHash<QString, QString> labels{{"ERC20", "Ethereum"}, {"BSC", "BNB Chain"}, {"POLYGON", "Polygon"},
                                              {"BASE", "Base"},       {"ARBITRUM", "Arbitrum"}, {"TRC20", "Tron"},
                                              {"SOLANA", "Solana"}};
  return labels.value(network.toUpper(), network);
}
