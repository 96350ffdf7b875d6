/*
 * Builds and sends the HTTP requests for an exchange service: connections, balances, orders,
 * transfers, withdrawals, the PnL calendar, the leaderboard and alert preferences. Each public
 * method builds a path under the configured base with exAddress and percent-encodes outside values
 * with exEnc. It then hands the request to ApiCall with a fallback message and a reader that turns
 * the reply's "data" into a typed value. Reads return a ReadPair or an optional, and writes return
 * an optional error text. The connection list and net-worth history are read through RequestCache;
 * writes that add, remove or reset a connection drop the kept list.
 */
#include "services/exchange_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

#include "services/api_config.h"
#include "services/user_text.h"
#include "services/json_read.h"
#include "services/request_cache.h"
#include "ui/server_text.h"

namespace {


// Messages handed to ApiCall::record or ApiCall::failed in place of ApiCall::kUnexpected when the
// order book, a fast withdrawal status or the fast withdrawal history cannot be read.
const QString kExchangeOrderBookUnexpected = QStringLiteral("Unexpected response.");
const QString kExchangeStatusUnexpected = QStringLiteral("Unexpected status response.");
const QString kExchangeHistoryUnexpected = QStringLiteral("Unexpected history response.");
// Shared by networthHistory, whose cache key is this prefix plus the raw range, and
// invalidateNetworthHistory, which drops every range under it in one call.
const QString kNetworthPrefix = QStringLiteral("exchange/networth/history?type=");

// A function-local static, so the override exists on first use whatever the order of static
// start-up. While it is empty, _tzOffset uses the system's local zone.
std::optional<QTimeZone>& exZoneForTests() {
  static std::optional<QTimeZone> zone;
  return zone;
}

// ---- requests

QUrl exAddress(const QString& path) { return QUrl(ExchangeService::_baseUrl() + path); }
// Ids and outside values go into paths and queries as one percent-encoded component; ordinary
// ids come out unchanged.
QString exEnc(const QString& value) { return Http::segment(value); }
// Example: connectionId "abc" and rest "/balances" give "/exchange/connections/abc/balances". rest
// is appended as it stands, so callers encode any outside values inside it themselves.
QString exConnectionPath(const QString& connectionId, const QString& rest) {
  return "/exchange/connections/" + exEnc(connectionId) + rest;
}
// Every request in this file goes through exAddress, so all paths are relative to _baseUrl.
ApiRequest exchangeGet(const QString& path) { return ApiRequest::get(exAddress(path)); }
// success defaults to accepting 200 or 201. Callers pass std::nullopt as the body for requests
// that send none, such as DELETE and the paper reset.
ApiRequest exchangeSend(QByteArray method, const QString& path, std::optional<QByteArray> body,
                        ApiRequest::Success success = ApiRequest::k200or201) {
  return ApiRequest::send(std::move(method), exAddress(path), std::move(body), success);
}

QByteArray exBody(const QList<QPair<QString, QJsonValue>>& members) { return Http::objectBody(members); }

// "data" as an object whose member `key` is a list of objects, each read into T. Any other frame
// (no object, the member missing or of another kind) fails the call: an empty list would say there
// is nothing where the reply said nothing readable. An item that is not an object, or that holds a
// member of the wrong kind or lacks what identifies it, is left out and counted; its view says how
// many, and the others stay.
template <class T>
ApiCall::ReadData<JsonRead::Rows<T>> exMemberList(QString key) {
  // key is captured by value, so the reader holds its own copy after exMemberList returns.
  return [key](const QJsonValue& data) {
    // Data that is not an object yields an undefined value here, so it fails in the same way as a
    // missing or non-array member.
    const QJsonValue list = data.isObject() ? data.toObject().value(key) : QJsonValue();
    if (!list.isArray()) return ApiCall::failed<JsonRead::Rows<T>>(ApiCall::kUnexpected);
    return ApiCall::succeeded<JsonRead::Rows<T>>(JsonRead::strictList<T>(list));
  };
}
// Turns the answer to an accepted write into a receipt. Data that is not an object still succeeds,
// but as a default T with receiptUnread set, not as a failure of the write itself.
template <class T>
ApiCall::ReadData<T> exAcceptedReceipt() {
  return [](const QJsonValue& data) {
    if (data.isObject()) return ApiCall::succeeded<T>(T::fromJson(data.toObject()));
    T unread;
    unread.receiptUnread = true;
    return ApiCall::succeeded<T>(unread);
  };
}

// Example: days 30 with paper true gives "?days=30&league=paper"; paper false sends league=real.
QString exLeagueQuery(int days, bool paper) {
  return "?days=" + QString::number(days) + "&league=" + (paper ? "paper" : "real");
}
// Minutes from UTC as plain digits, e.g. a +03:30 zone sends "210" and a -05:00 zone sends "-300".
QString exTzQuery() { return QString::number(ExchangeService::_tzOffset()); }

// The loader for the kept connection list. ApiCall::value makes the result an optional, so a
// failed read is std::nullopt rather than an error text.
QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> exLoadConnections() {
  co_return co_await ApiCall::value<JsonRead::Rows<ExchangeConnection>>(exchangeGet("/exchange/connections"),
                                                                        &JsonRead::requiredList<ExchangeConnection>);
}

// range is encoded as one query value here, while the cache key in networthHistory uses it raw.
QCoro::Task<ReadPair<WalletChartData>> exLoadNetworth(QString range) {
  co_return co_await ApiCall::read<WalletChartData>(exchangeGet("/exchange/networth/history?type=" + exEnc(range)),
                                                    "Could not load net worth.", ApiCall::record<WalletChartData>());
}

}  // namespace

// ---- client

// Read from the configuration on every call, so a base changed at start-up (or by a test) holds.
QString ExchangeService::_baseUrl() { return ApiConfig::serviceBase(3006); }

// Takes the offset at the current moment, so daylight-saving changes are included. Example: a
// -09:30 zone gives -34200 seconds and returns -570.
int ExchangeService::_tzOffset() {
  const QDateTime now = QDateTime::currentDateTime();
  const int seconds = exZoneForTests() ? exZoneForTests()->offsetFromUtc(now) : now.offsetFromUtc();
  // Integer division truncates toward zero, so an offset of 1172 seconds returns 19, dropping the
  // extra seconds.
  return seconds / 60;  // toward zero
}

// Passing std::nullopt restores the system's local zone for every later _tzOffset call.
void ExchangeService::setTimeZoneForTests(std::optional<QTimeZone> zone) { exZoneForTests() = std::move(zone); }

// Drops only the kept connection list, so the next list() call loads it from the server again.
void ExchangeService::invalidateList() { RequestCache::invalidate(kListKey); }

namespace {
// A write that adds or removes a connection: the kept list goes once it is accepted, and when its
// answer was lost too, since the connection may then exist or be gone and a list kept from before
// would hide it.
QCoro::Task<std::optional<QString>> exConnectionsWrite(ApiRequest request, QString fallback) {
  // Stays empty when the write was accepted and holds the error text when it was refused.
  std::optional<QString> error;
  try {
    error = co_await ApiCall::write(std::move(request), std::move(fallback));
  } catch (const ApiCall::AnswerLost&) {
    // Dropped before rethrowing, so the caller still receives AnswerLost but a later list() cannot
    // show a list from before the write.
    ExchangeService::invalidateList();
    throw;
  }
  // A refused write leaves the kept list in place, since the refusal is taken to mean nothing
  // changed.
  if (!error) ExchangeService::invalidateList();
  co_return error;
}
}  // namespace

// Reads through RequestCache under kListKey, with exLoadConnections as the loader. The writes in
// this file that add, remove or reset a connection drop that key.
QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> ExchangeService::list() {
  co_return co_await RequestCache::read<std::optional<JsonRead::Rows<ExchangeConnection>>>(kListKey,
                                                                                           &exLoadConnections);
}

// The body always holds exchange and apiKey. apiSecret is added only when non-empty, and label
// only when it is still non-empty after UserText::sendable.
QCoro::Task<std::optional<QString>> ExchangeService::create(QString apiKey, QString apiSecret, QString exchange,
                                                            QString label) {
  QList<QPair<QString, QJsonValue>> body{{"exchange", exchange}, {"apiKey", apiKey}};
  if (!apiSecret.isEmpty()) body.append({"apiSecret", apiSecret});
  label = UserText::sendable(label);
  if (!label.isEmpty()) body.append({"label", label});
  co_return co_await exConnectionsWrite(exchangeSend("POST", "/exchange/connections", exBody(body)),
                                        "Could not connect the exchange.");
}

// Sends only exchange "paper" and follows the same list-dropping rule as create.
QCoro::Task<std::optional<QString>> ExchangeService::createPaper() {
  co_return co_await exConnectionsWrite(
      exchangeSend("POST", "/exchange/connections", exBody({{"exchange", "paper"}})), "Could not start paper trading.");
}

// The id is encoded as one path segment, and this DELETE accepts only a 200 answer rather than the
// default 200 or 201.
QCoro::Task<std::optional<QString>> ExchangeService::deleteConnection(QString connectionId) {
  co_return co_await exConnectionsWrite(
      exchangeSend("DELETE", exConnectionPath(connectionId, ""), std::nullopt, ApiRequest::k200),
      "Could not remove the connection.");
}

// Not cached, unlike list(). Each call asks the server again.
QCoro::Task<std::optional<JsonRead::Rows<ExchangeInfo>>> ExchangeService::availableExchanges() {
  co_return co_await ApiCall::value<JsonRead::Rows<ExchangeInfo>>(exchangeGet("/exchange/exchanges"),
                                                                  &JsonRead::requiredList<ExchangeInfo>);
}

// Balances, positions and orders are each read as a whole record with ApiCall::record and its
// default message.
QCoro::Task<ReadPair<ExchangeBalances>> ExchangeService::balances(QString connectionId) {
  co_return co_await ApiCall::read<ExchangeBalances>(exchangeGet(exConnectionPath(connectionId, "/balances")),
                                                     "Could not fetch balances from the exchange.",
                                                     ApiCall::record<ExchangeBalances>());
}

QCoro::Task<ReadPair<ExchangePositions>> ExchangeService::positions(QString connectionId) {
  co_return co_await ApiCall::read<ExchangePositions>(exchangeGet(exConnectionPath(connectionId, "/positions")),
                                                      "Could not fetch positions.", ApiCall::record<ExchangePositions>());
}

QCoro::Task<ReadPair<ExchangeOrders>> ExchangeService::orders(QString connectionId, QString symbol) {
  // An empty symbol sends no query. A symbol such as "BTC/USDT" is encoded as one component, so
  // its slash does not split the path.
  const QString query = symbol.isEmpty() ? QString() : "?symbol=" + exEnc(symbol);
  co_return co_await ApiCall::read<ExchangeOrders>(exchangeGet(exConnectionPath(connectionId, "/orders" + query)),
                                                   "Could not fetch orders.", ApiCall::record<ExchangeOrders>());
}

// The item list must sit under "transfers" in data. Unreadable items are left out and counted, as
// exMemberList describes.
QCoro::Task<ReadPair<JsonRead::Rows<TransferEntry>>> ExchangeService::transfers(QString connectionId) {
  co_return co_await ApiCall::read<JsonRead::Rows<TransferEntry>>(
      exchangeGet(exConnectionPath(connectionId, "/transfers")), "Could not fetch transfers.",
      exMemberList<TransferEntry>("transfers"));
}

// Items are read from the "markets" member of data.
QCoro::Task<ReadPair<JsonRead::Rows<Market>>> ExchangeService::markets(QString connectionId) {
  co_return co_await ApiCall::read<JsonRead::Rows<Market>>(exchangeGet(exConnectionPath(connectionId, "/markets")),
                                                           "Could not fetch markets.", exMemberList<Market>("markets"));
}

// Unlike orders, the symbol query is always sent, even when empty. A failed read carries
// kExchangeOrderBookUnexpected.
QCoro::Task<ReadPair<OrderBook>> ExchangeService::orderbook(QString connectionId, QString symbol) {
  co_return co_await ApiCall::read<OrderBook>(
      exchangeGet(exConnectionPath(connectionId, "/orderbook?symbol=" + exEnc(symbol))), "Could not fetch prices.",
      ApiCall::record<OrderBook>(kExchangeOrderBookUnexpected));
}

QCoro::Task<ReadPair<JsonRead::Rows<TradeHistoryEntry>>> ExchangeService::orderHistory(QString connectionId,
                                                                                       std::optional<QString> symbol) {
  // Both std::nullopt and an empty string leave out the symbol query.
  const QString query = symbol && !symbol->isEmpty() ? "?symbol=" + exEnc(*symbol) : QString();
  co_return co_await ApiCall::read<JsonRead::Rows<TradeHistoryEntry>>(
      exchangeGet(exConnectionPath(connectionId, "/order-history" + query)), "Could not fetch trade history.",
      exMemberList<TradeHistoryEntry>("trades"));
}

// Every field goes as a JSON string. price is included only when given, even if it is an empty
// string, unlike placeFuturesOrder.
QCoro::Task<std::optional<QString>> ExchangeService::placeOrder(QString connectionId, std::optional<QString> price,
                                                                QString quantity, QString side, QString symbol,
                                                                QString type) {
  QList<QPair<QString, QJsonValue>> body{{"symbol", symbol}, {"side", side}, {"type", type}, {"quantity", quantity}};
  if (price) body.append({"price", *price});
  co_return co_await ApiCall::write(exchangeSend("POST", exConnectionPath(connectionId, "/orders"), exBody(body)),
                                    "Order was rejected.");
}

// orderId is encoded as its own path segment. The symbol query is added only when non-empty, e.g.
// "/orders/42?symbol=ETH".
QCoro::Task<std::optional<QString>> ExchangeService::cancelOrder(QString connectionId, QString orderId,
                                                                 QString symbol) {
  const QString query = symbol.isEmpty() ? QString() : "?symbol=" + exEnc(symbol);
  co_return co_await ApiCall::write(
      exchangeSend("DELETE", exConnectionPath(connectionId, "/orders/" + exEnc(orderId) + query), std::nullopt),
      "Could not cancel the order.");
}

// Futures orders go to a separate path and use the member names qty and tradeSide.
QCoro::Task<std::optional<QString>> ExchangeService::placeFuturesOrder(QString connectionId, QString qty, QString side,
                                                                       QString symbol, QString tradeSide, QString type,
                                                                       std::optional<QString> price,
                                                                       std::optional<int> leverage) {
  QList<QPair<QString, QJsonValue>> body{
      {"symbol", symbol}, {"side", side}, {"tradeSide", tradeSide}, {"qty", qty}, {"type", type}};
  // An empty price is left out just like a missing one. leverage is sent as a number whenever
  // given, 0 included.
  if (price && !price->isEmpty()) body.append({"price", *price});
  if (leverage) body.append({"leverage", *leverage});
  co_return co_await ApiCall::write(
      exchangeSend("POST", exConnectionPath(connectionId, "/futures/orders"), exBody(body)),
      "Futures order was rejected.");
}

// The result pairs a success flag with the error text, taken from the same write.
QCoro::Task<TpSlResult> ExchangeService::setPositionTpSl(QString connectionId, QString positionId,
                                                         std::optional<double> sl, std::optional<double> tp,
                                                         QString symbol) {
  QList<QPair<QString, QJsonValue>> body{{"symbol", symbol}, {"positionId", positionId}};
  // Only positive prices are sent. Zero, negative or missing tp and sl are left out, so the body
  // can hold only symbol and positionId.
  if (tp && *tp > 0) body.append({"tpPrice", *tp});
  if (sl && *sl > 0) body.append({"slPrice", *sl});
  const auto error = co_await ApiCall::write(
      exchangeSend("POST", exConnectionPath(connectionId, "/positions/tpsl"), exBody(body)), "Could not update TP/SL.");
  co_return TpSlResult{!error, error};
}

// ApiCall::recordOrNothing makes an unreadable or failed answer come back as std::nullopt.
QCoro::Task<std::optional<PaperStats>> ExchangeService::paperStats(QString connectionId) {
  co_return co_await ApiCall::value<PaperStats>(exchangeGet(exConnectionPath(connectionId, "/paper/stats")),
                                                ApiCall::recordOrNothing<PaperStats>());
}

// Uses the same rule as exConnectionsWrite, written out here: the kept list goes on success or
// when the answer is lost, and stays on refusal.
QCoro::Task<std::optional<QString>> ExchangeService::resetPaper(QString connectionId) {
  std::optional<QString> error;
  try {
    error = co_await ApiCall::write(exchangeSend("POST", exConnectionPath(connectionId, "/paper/reset"), std::nullopt),
                                    "Could not reset the paper account.");
  } catch (const ApiCall::AnswerLost&) {
    invalidateList();  // the reset may have happened
    throw;
  }
  if (!error) invalidateList();
  co_return error;
}

QCoro::Task<std::optional<QString>> ExchangeService::paperTransfer(QString connectionId, bool toFutures,
                                                                   double amount) {
  // amount goes as a JSON number. direction is "toFutures" when toFutures is true, otherwise
  // "toSpot".
  const QByteArray body = exBody({{"amount", amount}, {"direction", toFutures ? "toFutures" : "toSpot"}});
  co_return co_await ApiCall::write(exchangeSend("POST", exConnectionPath(connectionId, "/paper/transfer"), body),
                                    "Could not move the funds.");
}

// Items are read from the "assets" member of data.
QCoro::Task<ReadPair<JsonRead::Rows<DepositAsset>>> ExchangeService::depositAssets(QString connectionId) {
  co_return co_await ApiCall::read<JsonRead::Rows<DepositAsset>>(
      exchangeGet(exConnectionPath(connectionId, "/deposit-assets")), "Could not fetch the asset list.",
      exMemberList<DepositAsset>("assets"));
}

// The asset is encoded into the query value.
QCoro::Task<ReadPair<DepositAddressInfo>> ExchangeService::depositAddress(QString connectionId, QString asset) {
  co_return co_await ApiCall::read<DepositAddressInfo>(
      exchangeGet(exConnectionPath(connectionId, "/deposit-address?asset=" + exEnc(asset))),
      "Could not fetch the deposit address.", ApiCall::record<DepositAddressInfo>());
}

QCoro::Task<WithdrawOutcome> ExchangeService::exchangeWithdraw(QString connectionId, QString address, QString asset,
                                                               QString memo, QString network, double amount) {
  // amount is a JSON number and the rest are strings. memo is added only when non-empty.
  QList<QPair<QString, QJsonValue>> body{
      {"asset", asset}, {"network", network}, {"address", address}, {"amount", amount}};
  if (!memo.isEmpty()) body.append({"memo", memo});
  // The outcome wraps only the optional error text from ApiCall::write.
  co_return WithdrawOutcome{co_await ApiCall::write(
      exchangeSend("POST", exConnectionPath(connectionId, "/withdraw"), exBody(body)),
      "The withdrawal request failed.")};
}

QCoro::Task<ReadPair<TomanWithdrawInfo>> ExchangeService::bankAccounts(QString connectionId) {
  co_return co_await ApiCall::read<TomanWithdrawInfo>(
      exchangeGet(exConnectionPath(connectionId, "/bank-accounts")), "Could not load your bank accounts.",
      [](const QJsonValue& data) {
        // The answer fails as unexpected unless data is an object whose "accounts" member is an
        // array. Reading the object itself is left to TomanWithdrawInfo::fromJson.
        if (!data.isObject() || !data.toObject().value("accounts").isArray())
          return ApiCall::failed<TomanWithdrawInfo>(ApiCall::kUnexpected);
        return ApiCall::succeeded(TomanWithdrawInfo::fromJson(data.toObject()));
      });
}

// Uses ApiCall::read on a POST so the accepted request's receipt comes back. An unreadable receipt
// still counts as accepted, through exAcceptedReceipt.
QCoro::Task<ReadPair<FiatWithdrawReceipt>> ExchangeService::fiatWithdraw(QString connectionId, qint64 bankAccountId,
                                                                         double amount) {
  const QByteArray body = exBody({{"bankAccountId", bankAccountId}, {"amount", amount}});
  co_return co_await ApiCall::read<FiatWithdrawReceipt>(
      exchangeSend("POST", exConnectionPath(connectionId, "/fiat-withdraw"), body), "The withdrawal request failed.",
      exAcceptedReceipt<FiatWithdrawReceipt>());
}

// Follows the same receipt rule as fiatWithdraw, but sends the amount as usdtAmount.
QCoro::Task<ReadPair<FastTomanWithdrawResult>> ExchangeService::fastTomanWithdraw(QString connectionId,
                                                                                  qint64 bankAccountId,
                                                                                  double usdtAmount) {
  const QByteArray body = exBody({{"bankAccountId", bankAccountId}, {"usdtAmount", usdtAmount}});
  co_return co_await ApiCall::read<FastTomanWithdrawResult>(
      exchangeSend("POST", exConnectionPath(connectionId, "/fast-toman-withdraw/operations"), body),
      "Fast Toman withdrawal failed.", exAcceptedReceipt<FastTomanWithdrawResult>());
}

// The operation id is encoded as a path segment. A failed read carries kExchangeStatusUnexpected.
QCoro::Task<ReadPair<FastTomanWithdrawStatus>> ExchangeService::fastTomanWithdrawStatus(QString connectionId,
                                                                                        QString operationId) {
  co_return co_await ApiCall::read<FastTomanWithdrawStatus>(
      exchangeGet(exConnectionPath(connectionId, "/fast-toman-withdraw/operations/" + exEnc(operationId))),
      "Could not read withdrawal status.", ApiCall::record<FastTomanWithdrawStatus>(kExchangeStatusUnexpected));
}

// The body carries only bankAccountId, as a JSON number.
QCoro::Task<std::optional<QString>> ExchangeService::recoverFastTomanWithdraw(QString connectionId,
                                                                              QString operationId,
                                                                              qint64 bankAccountId) {
  co_return co_await ApiCall::write(
      exchangeSend("POST",
                   exConnectionPath(connectionId, "/fast-toman-withdraw/operations/" + exEnc(operationId) + "/recover"),
                   exBody({{"bankAccountId", bankAccountId}})),
      "Could not start recovery.");
}

QCoro::Task<ReadPair<JsonRead::Rows<FastTomanWithdrawHistoryEntry>>> ExchangeService::fastTomanWithdrawHistory(
    QString connectionId) {
  using Sales = JsonRead::Rows<FastTomanWithdrawHistoryEntry>;
  co_return co_await ApiCall::read<Sales>(
      exchangeGet(exConnectionPath(connectionId, "/fast-toman-withdraw/operations")),
      "Could not load fast withdrawal history.", [](const QJsonValue& data) {
        // FastTomanWithdrawHistoryEntry::listFromData decides what counts as a readable list.
        // std::nullopt from it fails the read with kExchangeHistoryUnexpected.
        std::optional<Sales> sales = FastTomanWithdrawHistoryEntry::listFromData(data);
        if (!sales) return ApiCall::failed<Sales>(kExchangeHistoryUnexpected);
        return ApiCall::succeeded(std::move(*sales));
      });
}

QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> ExchangeService::positionHistory(QString connectionId) {
  // Items are read from the "positions" member of data.
  co_return co_await ApiCall::read<JsonRead::Rows<PositionHistoryEntry>>(
      exchangeGet(exConnectionPath(connectionId, "/position-history")), "Could not fetch position history.",
      exMemberList<PositionHistoryEntry>("positions"));
}

namespace {
// The calendar's days: the answer fails only without its list; a day that cannot be read is left
// out and counted.
ApiCall::ReadData<PnlDays> exPnlDays() {
  // Like exMemberList, but the "days" array is handed whole to PnlDays::fromJson, which does the
  // per-day reading.
  return [](const QJsonValue& data) {
    const QJsonValue list = data.isObject() ? data.toObject().value("days") : QJsonValue();
    if (!list.isArray()) return ApiCall::failed<PnlDays>(ApiCall::kUnexpected);
    return ApiCall::succeeded<PnlDays>(PnlDays::fromJson(list.toArray()));
  };
}
}  // namespace

// The window is fixed at 182 days for one connection. pnlCalendarAll lets the caller choose the
// number of days.
QCoro::Task<ReadPair<PnlDays>> ExchangeService::pnlCalendar(QString connectionId) {
  co_return co_await ApiCall::read<PnlDays>(
      exchangeGet(exConnectionPath(connectionId, "/pnl-calendar?days=182&tzOffset=" + exTzQuery())),
      "Could not fetch PnL history.", exPnlDays());
}

// Covers all connections at once, so the path holds no connection id.
QCoro::Task<ReadPair<PnlDays>> ExchangeService::pnlCalendarAll(int days) {
  co_return co_await ApiCall::read<PnlDays>(
      exchangeGet("/exchange/connections/pnl-calendar?days=" + QString::number(days) + "&tzOffset=" + exTzQuery()),
      "Could not fetch PnL history.", exPnlDays());
}

// The date is encoded as one path segment, and the time-zone offset is sent so the server groups
// trades by the local day.
QCoro::Task<ReadPair<PnlDayDetail>> ExchangeService::pnlCalendarDay(QString connectionId, QString date) {
  co_return co_await ApiCall::read<PnlDayDetail>(
      exchangeGet(exConnectionPath(connectionId, "/pnl-calendar/" + exEnc(date) + "?tzOffset=" + exTzQuery())),
      "Could not fetch that day's trades.", ApiCall::record<PnlDayDetail>());
}

QCoro::Task<ReadPair<PnlDayDetail>> ExchangeService::pnlCalendarAllDay(QString date) {
  co_return co_await ApiCall::read<PnlDayDetail>(
      exchangeGet("/exchange/connections/pnl-calendar/" + exEnc(date) + "?tzOffset=" + exTzQuery()),
      "Could not fetch that day's trades.", ApiCall::record<PnlDayDetail>());
}

// The same league query is shared with traderProfile. Items are read from "entries".
QCoro::Task<ReadPair<JsonRead::Rows<LeaderboardEntry>>> ExchangeService::leaderboard(int days, bool paper) {
  co_return co_await ApiCall::read<JsonRead::Rows<LeaderboardEntry>>(
      exchangeGet("/exchange/leaderboard" + exLeagueQuery(days, paper)), "Could not fetch the leaderboard.",
      exMemberList<LeaderboardEntry>("entries"));
}

// The username is encoded as a path segment ahead of the league query.
QCoro::Task<ReadPair<TraderProfile>> ExchangeService::traderProfile(QString username, int days, bool paper) {
  co_return co_await ApiCall::read<TraderProfile>(
      exchangeGet("/exchange/leaderboard/user/" + exEnc(username) + exLeagueQuery(days, paper)),
      "Could not load this profile.", ApiCall::record<TraderProfile>());
}

// Any failure or unreadable answer gives std::nullopt.
QCoro::Task<std::optional<AlertPrefs>> ExchangeService::alertPrefs() {
  co_return co_await ApiCall::value<AlertPrefs>(exchangeGet("/exchange/connections/alert-prefs"),
                                                ApiCall::recordOrNothing<AlertPrefs>());
}

// Only the first half of the pair from ApiCall::created is returned. The fallback text is empty,
// and only a 200 answer counts as accepted.
QCoro::Task<std::optional<AlertPrefs>> ExchangeService::saveAlertPrefs(AlertPrefs prefs) {
  // An accepted save whose answer cannot be read was carried out all the same: it throws
  // AnswerLost, as a lost answer does, and is not told as a refusal.
  co_return (co_await ApiCall::created<AlertPrefs>(
                 exchangeSend("PUT", "/exchange/connections/alert-prefs", prefs.toJson(), ApiRequest::k200),
                 QString(), ApiCall::record<AlertPrefs>()))
      .first;
}

// Removes every kept range in one call, since all their keys start with kNetworthPrefix.
void ExchangeService::invalidateNetworthHistory() { RequestCache::invalidatePrefix(kNetworthPrefix); }

QCoro::Task<ReadPair<WalletChartData>> ExchangeService::networthHistory(QString range) {
  // The loader captures range by value. The last argument reports, for a result, whether
  // pair.first holds a value.
  co_return co_await RequestCache::read<ReadPair<WalletChartData>>(
      kNetworthPrefix + range, [range] { return exLoadNetworth(range); }, false, [](const ReadPair<WalletChartData>& pair) { return pair.first.has_value(); });
}
