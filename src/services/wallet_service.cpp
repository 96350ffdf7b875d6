#include "services/wallet_service.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_headers.h"
#include "services/json_read.h"
#include "services/request_cache.h"

namespace {

const QString kWalletSessionExpired = QStringLiteral("Session expired. Please sign in again.");
const QString kUnexpected = QStringLiteral("Unexpected response. Please try again.");
const QString kWalletUnreachable = QStringLiteral("Connection error. Check your server.");
const QString kSummaryKey = QStringLiteral("web3/wallets/summary");
const QStringList kEvmNetworks = {"ERC20", "BSC", "POLYGON", "BASE", "ARBITRUM"};
constexpr int kAllocationLimit = 6;
constexpr int kTransactionsPerPage = 20;
// Points in time stay within what a date can hold.
constexpr double kWalletMaxEpochMs = 8.64e15;

using JsonRead::absent;

[[noreturn]] void malformed(const QString& key) { throw WalletParseError("unreadable member " + key); }

// ---- the reading rules

QString text(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  const QJsonValue v = o.value(key);
  if (v.isString()) return v.toString();
  if (absent(v)) return fallback;
  malformed(key);
}

QString textForm(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  const QJsonValue v = o.value(key);
  return absent(v) ? fallback : JsonRead::text(v);
}

std::optional<QString> textOrNothing(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isString()) return v.toString();
  if (absent(v)) return std::nullopt;
  malformed(key);
}

std::optional<QString> textFormOrNothing(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  return JsonRead::text(v);
}

double number(const QJsonObject& o, const QString& key) { return AssetBalance::_num(o.value(key)); }

qint64 truncatedInt(double d) {
  const double t = std::trunc(d);
  if (t >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (t <= -9.2e18) return std::numeric_limits<qint64>::min();
  return qint64(t);
}

qint64 count(const QJsonObject& o, const QString& key, qint64 fallback = 0) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return truncatedInt(v.toDouble());
  if (absent(v)) return fallback;
  malformed(key);
}

bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isBool() && v.toBool();
}

bool boolean(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isBool()) return v.toBool();
  if (absent(v)) return false;
  malformed(key);
}

template <class T>
QList<T> objectList(const QJsonValue& v, const QString& key, bool skipOthers = false) {
  QList<T> out;
  if (absent(v)) return out;
  if (!v.isArray()) malformed(key);
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isObject()) {
      if (skipOthers) continue;
      malformed(key);
    }
    out.append(T::fromJson(item.toObject()));
  }
  return out;
}

template <class T>
QList<T> objectList(const QJsonObject& o, const QString& key, bool skipOthers = false) {
  return objectList<T>(o.value(key), key, skipOthers);
}

QStringList textList(const QJsonObject& o, const QString& key) {
  QStringList out;
  const QJsonValue v = o.value(key);
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) out.append(JsonRead::text(item));
  return out;
}

std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return truncatedInt(v.toDouble());
  return std::nullopt;
}

QDateTime localMs(double ms) {
  ms = std::clamp(std::trunc(ms), -kWalletMaxEpochMs, kWalletMaxEpochMs);
  return QDateTime::fromMSecsSinceEpoch(qint64(ms));
}

// ---- requests

QUrl walletAddress(const QString& path) { return QUrl(WalletService::_baseUrl() + path); }
QString seg(const QString& value) { return Http::segment(value); }

// The reply object of an accepted status; a transport failure or a body that is not a JSON object
// reaches the caller.
void throwOnTransport(const HttpResponse& r) {
  if (r.transportError) throw NetworkFailure(kWalletUnreachable);
}
QJsonObject replyObject(const HttpResponse& r) {
  const QJsonValue v = r.json();
  if (!v.isObject()) throw WalletParseError("reply is not a JSON object");
  return v.toObject();
}

QString serverError(const HttpResponse& r, const QString& fallback) {
  return ApiError::fromHttp(r, fallback).displayMessage();
}

template <class T>
WalletResult<T> failed(const QString& error) {
  return WalletResult<T>{std::nullopt, error};
}
template <class T>
WalletResult<T> succeeded(T value) {
  return WalletResult<T>{std::move(value), std::nullopt};
}

// A read whose "data" is a record: the record, the server's text for a refused status, or
// "Unexpected response" when "data" is not an object.
template <class T>
WalletResult<T> readRecord(const HttpResponse& r, const QString& fallback, bool acceptCreated = false) {
  throwOnTransport(r);
  if (!(acceptCreated ? r.isCreated() : r.isOk())) return failed<T>(serverError(r, fallback));
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject()) return failed<T>(kUnexpected);
  return succeeded<T>(T::fromJson(data.toObject()));
}

// A send whose "data" must be an object; it is handed back as received.
WalletResult<QJsonObject> readSendReply(const HttpResponse& r, const QString& fallback) {
  throwOnTransport(r);
  if (!r.isCreated()) return failed<QJsonObject>(serverError(r, fallback));
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject()) throw WalletParseError("data is not an object");
  return succeeded<QJsonObject>(data.toObject());
}

// A send that moves money: once the request has left, a lost or unreadable answer is not a plain
// failure, since the back end may have carried it out.
WalletResult<QJsonObject> readMoneyReply(const HttpResponse& r, const QString& fallback) {
  if (r.transportError && r.requestSent) throw SendOutcomeUnknown("no answer after sending");
  try {
    return readSendReply(r, fallback);
  } catch (const WalletParseError& e) {
    throw SendOutcomeUnknown(e.message);
  }
}

std::optional<QString> readChange(const HttpResponse& r, const QString& fallback, bool acceptCreated) {
  throwOnTransport(r);
  if (acceptCreated ? r.isCreated() : r.isOk()) return std::nullopt;
  return serverError(r, fallback);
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
  const auto headers = co_await authHeaders();
  if (!headers) co_return std::nullopt;
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/summary"), *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return std::nullopt;
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject()) co_return std::nullopt;
  co_return WalletSummary::fromJson(data.toObject());
}

}  // namespace

// ---- records

double AssetBalance::_num(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = JsonRead::text(v).trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

QString shortenAddress(const QString& address) {
  if (address.size() <= 16) return address;
  return address.left(8) + QChar(0x2026) + address.right(6);
}

Wallet Wallet::fromJson(const QJsonObject& json) {
  Wallet w;
  const QJsonValue mongoId = json.value("_id");
  const QJsonValue plainId = json.value("id");
  w.id = !absent(mongoId) ? JsonRead::text(mongoId) : !absent(plainId) ? JsonRead::text(plainId) : "null";
  w.network = text(json, "network");
  w.address = text(json, "address");
  w.label = textOrNothing(json, "label");
  w.origin = text(json, "origin", "MANUAL");
  return w;
}

QString Wallet::displayName() const {
  if (label && !label->isEmpty()) return *label;
  return network + " wallet";
}
QString Wallet::shortAddress() const { return shortenAddress(address); }
bool Wallet::isCustodial() const { return origin.toLower() == "generated"; }

WalletSummary WalletSummary::fromJson(const QJsonObject& json) {
  WalletSummary s;
  s.totalUsd = number(json, "totalUsd");
  s.change24hUsd = number(json, "change24hUsd");
  s.change24hPercent = number(json, "change24hPercent");
  s.assetCount = count(json, "assetCount");
  s.walletCount = count(json, "walletCount");
  s.networkCount = count(json, "networkCount");
  s.stableUsd = number(json, "stableUsd");
  s.stablePercent = number(json, "stablePercent");
  return s;
}

AssetBalance AssetBalance::fromJson(const QJsonObject& json) {
  AssetBalance b;
  b.symbol = text(json, "symbol");
  b.name = text(json, "name");
  b.isNative = boolean(json, "isNative");
  b.amount = number(json, "amount");
  b.valueUsd = number(json, "valueUsd");
  return b;
}

WalletBalances WalletBalances::fromJson(const QJsonObject& json) {
  WalletBalances w;
  textForm(json, "walletId");
  text(json, "address");
  w.label = text(json, "label");
  w.network = text(json, "network");
  w.totalUsd = number(json, "totalUsd");
  w.balances = objectList<AssetBalance>(json, "balances");
  return w;
}

QString WalletBalances::displayName() const { return label.isEmpty() ? network + " wallet" : label; }

AllWalletBalances AllWalletBalances::fromJson(const QJsonObject& json) {
  AllWalletBalances a;
  a.totalUsd = number(json, "totalUsd");
  a.wallets = objectList<WalletBalances>(json, "wallets");
  return a;
}

HeldAsset HeldAsset::fromJson(const QJsonObject& json) {
  HeldAsset a;
  a.symbol = textForm(json, "symbol");
  a.name = textForm(json, "name");
  a.amount = number(json, "amount");
  a.priceUsd = number(json, "priceUsd");
  a.change24hPercent = number(json, "change24hPercent");
  a.valueUsd = number(json, "valueUsd");
  a.percent = number(json, "percent");
  a.networks = textList(json, "networks");
  a.icon = textForm(json, "icon");
  a.color = textForm(json, "color");
  return a;
}

HeldAssets HeldAssets::fromJson(const QJsonObject& json) {
  HeldAssets h;
  h.assets = objectList<HeldAsset>(json, "assets");
  return h;
}

AllocationSegment AllocationSegment::fromJson(const QJsonObject& json) {
  AllocationSegment s;
  s.symbol = textForm(json, "symbol");
  s.valueUsd = number(json, "valueUsd");
  s.percent = number(json, "percent");
  s.icon = textForm(json, "icon");
  s.color = textForm(json, "color");
  return s;
}

WalletAllocation WalletAllocation::fromJson(const QJsonObject& json) {
  WalletAllocation a;
  a.totalUsd = number(json, "totalUsd");
  a.walletCount = count(json, "walletCount");
  a.segments = objectList<AllocationSegment>(json, "segments");
  a.dustCount = count(json, "dustCount");
  return a;
}

DefiPosition DefiPosition::fromJson(const QJsonObject& json) {
  DefiPosition p;
  p.type = textForm(json, "type");
  p.symbol = textForm(json, "symbol");
  p.quantity = number(json, "quantity");
  p.valueUsd = number(json, "valueUsd");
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
  p.protocol = textForm(json, "protocol");
  p.icon = textForm(json, "icon");
  p.chains = textList(json, "chains");
  p.netUsd = number(json, "netUsd");
  p.positions = objectList<DefiPosition>(json, "positions", true);
  return p;
}

DefiSummary DefiSummary::fromJson(const QJsonObject& json) {
  DefiSummary d;
  d.enabled = flag(json, "enabled");
  d.totalUsd = number(json, "totalUsd");
  d.totalDebtUsd = number(json, "totalDebtUsd");
  d.protocolCount = count(json, "protocolCount");
  count(json, "positionCount");
  d.degraded = flag(json, "degraded");
  d.protocols = objectList<DefiProtocol>(json, "protocols", true);
  return d;
}

WalletChartData WalletChartData::fromJson(const QJsonObject& json) {
  WalletChartData d;
  d.syncing = flag(json, "syncing");
  textOrNothing(json, "type");
  const QJsonValue points = json.value("points");
  if (absent(points)) return d;
  if (!points.isArray()) malformed("points");
  for (const QJsonValue& item : points.toArray()) {
    if (!item.isObject()) continue;
    const QJsonObject p = item.toObject();
    const QJsonValue t = p.value("t");
    const QJsonValue usd = p.value("usd");
    if (!absent(t) && !t.isDouble()) malformed("t");
    if (!absent(usd) && !usd.isDouble()) malformed("usd");
    d.points.append(WalletChartPoint{localMs(t.isDouble() ? t.toDouble() : 0.0), usd.isDouble() ? usd.toDouble() : 0.0});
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
  a.isNative = boolean(json, "isNative");
  text(json, "name");
  return a;
}

WhitelistEntry WhitelistEntry::fromJson(const QJsonObject& json) {
  WhitelistEntry e;
  e.network = textForm(json, "network");
  e.address = textForm(json, "address");
  e.label = textFormOrNothing(json, "label");
  return e;
}

WhitelistState WhitelistState::fromJson(const QJsonObject& json) {
  WhitelistState s;
  s.enabled = flag(json, "enabled");
  s.addresses = objectList<WhitelistEntry>(json, "addresses", true);
  return s;
}

WalletTransaction WalletTransaction::fromJson(const QJsonObject& json) {
  WalletTransaction t;
  textForm(json, json.contains("_id") ? "_id" : "id");
  t.txHash = text(json, "txHash");
  t.from = text(json, "from");
  t.to = text(json, "to");
  t.value = textForm(json, "value");
  t.valueDecimal = textForm(json, "valueDecimal");
  t.direction = text(json, "direction", "in");
  t.tokenSymbol = text(json, "tokenSymbol");
  t.blockNumber = optionalInt(json, "blockNumber");
  t.blockTimestamp = optionalInt(json, "blockTimestamp");
  return t;
}

std::optional<QDateTime> WalletTransaction::time() const {
  if (!blockTimestamp || *blockTimestamp <= 0) return std::nullopt;
  const double ts = double(*blockTimestamp);
  return localMs(ts >= 100000000000.0 ? ts : ts * 1000.0);
}

QString WalletTransaction::amount() const {
  QString s = valueDecimal.isEmpty() ? value : valueDecimal;
  if (s.contains('.')) {
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
  }
  return s.isEmpty() ? QStringLiteral("0") : s;
}

QString WalletTransaction::counterparty() const { return shortenAddress(direction == "in" ? from : to); }

WalletTransactionPage WalletTransactionPage::fromJson(const QJsonObject& json, qint64 askedPage) {
  WalletTransactionPage p;
  const QJsonValue data = json.value("data");
  if (!data.isArray()) malformed("data");
  p.data = objectList<WalletTransaction>(data, "data");
  p.total = count(json, "total", 0);
  p.page = count(json, "page", askedPage);
  p.pages = count(json, "pages", 1);
  return p;
}

// ---- client

QString WalletService::_baseUrl() { return ApiConfig::serviceBase(3005); }

QCoro::Task<std::optional<QList<Wallet>>> WalletService::list() {
  const auto headers = co_await authHeaders();
  if (!headers) co_return std::nullopt;
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets"), *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return std::nullopt;
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isArray()) malformed("data");
  co_return objectList<Wallet>(data, "data");
}

QCoro::Task<std::optional<AllWalletBalances>> WalletService::allWalletBalances() {
  const auto headers = co_await authHeaders();
  if (!headers) co_return std::nullopt;
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/balances"), *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return std::nullopt;
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject()) malformed("data");
  co_return AllWalletBalances::fromJson(data.toObject());
}

QCoro::Task<std::optional<WalletSummary>> WalletService::summary(bool force) {
  co_return co_await RequestCache::read<std::optional<WalletSummary>>(kSummaryKey, &loadSummary, force);
}

QCoro::Task<WalletResult<HeldAssets>> WalletService::heldAssets() {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<HeldAssets>(kWalletSessionExpired);
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/assets"), *headers);
  co_return readRecord<HeldAssets>(r, "Could not load your assets.");
}

QCoro::Task<WalletResult<WalletAllocation>> WalletService::allocation() {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WalletAllocation>(kWalletSessionExpired);
  const HttpResponse r =
      co_await Http::get(walletAddress("/web3/wallets/allocation?limit=" + QString::number(kAllocationLimit)), *headers);
  co_return readRecord<WalletAllocation>(r, "Could not load the allocation.");
}

QCoro::Task<std::optional<DefiSummary>> WalletService::defi() {
  try {
    const auto headers = co_await authHeaders();
    if (!headers) co_return std::nullopt;
    const HttpResponse r = co_await Http::get(walletAddress("/web3/defi"), *headers);
    if (r.transportError || !r.isOk()) co_return std::nullopt;
    const QJsonValue reply = r.json();
    const QJsonValue data = reply.isObject() ? reply.toObject().value("data") : QJsonValue();
    if (!data.isObject()) co_return std::nullopt;
    co_return DefiSummary::fromJson(data.toObject());
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<WalletResult<WalletChartData>> WalletService::balanceHistory(QString type,
                                                                       std::optional<QString> walletId) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WalletChartData>(kWalletSessionExpired);
  QString path = "/web3/wallets/history?type=" + QString::fromLatin1(QUrl::toPercentEncoding(type));
  if (walletId) path += "&walletId=" + QString::fromLatin1(QUrl::toPercentEncoding(*walletId));
  const HttpResponse r = co_await Http::get(walletAddress(path), *headers);
  co_return readRecord<WalletChartData>(r, "Could not load the chart.");
}

QCoro::Task<std::optional<QList<AssetBalance>>> WalletService::walletBalances(QString walletId) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return std::nullopt;
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/" + seg(walletId) + "/balances"), *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return std::nullopt;
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject() || !data.toObject().value("balances").isArray()) malformed("balances");
  co_return objectList<AssetBalance>(data.toObject(), "balances");
}

QCoro::Task<std::optional<WalletTransactionPage>> WalletService::transactions(QString walletId, int page) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return std::nullopt;
  const HttpResponse r = co_await Http::get(
      walletAddress(QString("/web3/wallets/%1/transactions?page=%2&limit=%3").arg(seg(walletId)).arg(page).arg(kTransactionsPerPage)),
      *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return std::nullopt;
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isObject()) malformed("data");
  co_return WalletTransactionPage::fromJson(data.toObject(), page);
}

QCoro::Task<QList<NetworkInfo>> WalletService::supportedNetworks() {
  if (!networkCache().isEmpty()) co_return networkCache();
  try {
    const auto headers = co_await authHeaders();
    if (!headers) co_return fallbackNetworks();
    const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/meta/networks"), *headers);
    if (r.transportError || !r.isOk()) co_return fallbackNetworks();
    const QJsonValue reply = r.json();
    const QJsonValue data = reply.isObject() ? reply.toObject().value("data") : QJsonValue();
    if (!data.isArray() || data.toArray().isEmpty()) co_return fallbackNetworks();
    const QList<NetworkInfo> networks = objectList<NetworkInfo>(data, "data", true);
    networkCache() = networks;
    co_return networks;
  } catch (...) {
    co_return fallbackNetworks();
  }
}

QCoro::Task<QList<SendAsset>> WalletService::sendAssets(QString network) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return {};
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/meta/assets"), *headers);
  throwOnTransport(r);
  if (!r.isOk()) co_return {};
  const QJsonValue data = replyObject(r).value("data");
  if (!data.isArray()) malformed("data");
  QList<SendAsset> out;
  const QString wanted = network.toUpper();
  for (const SendAsset& a : objectList<SendAsset>(data, "data"))
    if (a.network.toUpper() == wanted) out.append(a);
  co_return out;
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::whitelist() {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WhitelistState>(kWalletSessionExpired);
  const HttpResponse r = co_await Http::get(walletAddress("/web3/wallets/whitelist"), *headers);
  co_return readRecord<WhitelistState>(r, "Could not load the whitelist.");
}

QCoro::Task<std::optional<QString>> WalletService::create(QString addr, QString label, QString network) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return kWalletSessionExpired;
  // Written member by member so that the keys keep their order.
  QByteArray body = "{\"network\":" + Http::toBody(network) + ",\"address\":" + Http::toBody(addr);
  if (!label.isEmpty()) body += ",\"label\":" + Http::toBody(label);
  body += '}';
  const HttpResponse r = co_await Http::send("POST", walletAddress("/web3/wallets"), *headers, body);
  co_return readChange(r, "Could not add the wallet.", true);
}

QCoro::Task<WalletResult<Wallet>> WalletService::generate(QString label, QString network) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<Wallet>(kWalletSessionExpired);
  QByteArray body = "{\"network\":" + Http::toBody(network);
  if (!label.isEmpty()) body += ",\"label\":" + Http::toBody(label);
  body += '}';
  const HttpResponse r = co_await Http::send("POST", walletAddress("/web3/wallets/generate"), *headers, body);
  co_return readRecord<Wallet>(r, "Could not generate a wallet.", true);
}

QCoro::Task<std::optional<QString>> WalletService::updateLabel(QString walletId, QString label) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return kWalletSessionExpired;
  const QByteArray body = "{\"label\":" + Http::toBody(label) + "}";
  const HttpResponse r = co_await Http::send("PATCH", walletAddress("/web3/wallets/" + seg(walletId)), *headers, body);
  co_return readChange(r, "Could not rename the wallet.", false);
}

QCoro::Task<std::optional<QString>> WalletService::deleteWallet(QString walletId) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return kWalletSessionExpired;
  const HttpResponse r = co_await Http::send("DELETE", walletAddress("/web3/wallets/" + seg(walletId)), *headers);
  co_return readChange(r, "Could not delete the wallet.", false);
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::sync(QString walletId) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<QJsonObject>(kWalletSessionExpired);
  const HttpResponse r = co_await Http::send("POST", walletAddress("/web3/wallets/" + seg(walletId) + "/sync"), *headers);
  co_return readSendReply(r, "Sync failed. Please try again.");
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::withdraw(QString walletId, std::optional<QString> asset,
                                                              QString toAddress, double amount) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<QJsonObject>(kWalletSessionExpired);
  QByteArray body = "{\"toAddress\":" + Http::toBody(toAddress) + ",\"amount\":" + Http::jsonNumber(amount);
  if (asset) body += ",\"asset\":" + Http::toBody(*asset);
  body += '}';
  const HttpResponse r =
      co_await Http::send("POST", walletAddress("/web3/wallets/" + seg(walletId) + "/withdraw"), *headers, body);
  co_return readMoneyReply(r, "Withdrawal failed.");
}

QCoro::Task<WalletResult<QJsonObject>> WalletService::transfer(QString walletId, std::optional<QString> asset,
                                                              QString toWalletId, double amount) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<QJsonObject>(kWalletSessionExpired);
  QByteArray body = "{\"toWalletId\":" + Http::toBody(toWalletId) + ",\"amount\":" + Http::jsonNumber(amount);
  if (asset) body += ",\"asset\":" + Http::toBody(*asset);
  body += '}';
  const HttpResponse r =
      co_await Http::send("POST", walletAddress("/web3/wallets/" + seg(walletId) + "/transfer"), *headers, body);
  co_return readMoneyReply(r, "Transfer failed.");
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::addWhitelistAddress(QString addr,
                                                                             std::optional<QString> label,
                                                                             QString network) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WhitelistState>(kWalletSessionExpired);
  QByteArray body = "{\"network\":" + Http::toBody(network) + ",\"address\":" + Http::toBody(addr);
  if (label && !label->isEmpty()) body += ",\"label\":" + Http::toBody(*label);
  body += '}';
  const HttpResponse r = co_await Http::send("POST", walletAddress("/web3/wallets/whitelist/addresses"), *headers, body);
  co_return readRecord<WhitelistState>(r, "Could not add the address.", true);
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::removeWhitelistAddress(QString addr, QString network) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WhitelistState>(kWalletSessionExpired);
  const HttpResponse r = co_await Http::send(
      "POST", walletAddress("/web3/wallets/whitelist/addresses/" + seg(network) + "/" + seg(addr) + "/remove"), *headers);
  co_return readRecord<WhitelistState>(r, "Could not remove the address.");
}

QCoro::Task<WalletResult<WhitelistState>> WalletService::setWhitelistEnabled(bool enabled) {
  const auto headers = co_await authHeaders();
  if (!headers) co_return failed<WhitelistState>(kWalletSessionExpired);
  const QByteArray body = QByteArray("{\"enabled\":") + (enabled ? "true" : "false") + "}";
  const HttpResponse r = co_await Http::send("PATCH", walletAddress("/web3/wallets/whitelist"), *headers, body);
  co_return readRecord<WhitelistState>(r, "Could not update the whitelist.");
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
