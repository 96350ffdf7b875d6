#include "services/exchange_service.h"

#include <cmath>

#include "services/http.h"
#include "services/json_read.h"
#include "ui/server_text.h"

// The records the exchange service reads, each from its JSON.

namespace {

// ---- reading rules the records share

[[nodiscard]] QString exTextForm(const QJsonObject& o, const QString& key, const QString& fallback = {}) {
  return JsonRead::text(o.value(key), fallback);
}
// The text form of the first key, or of the second when the first is absent or null.
[[nodiscard]] QString exTextFormEither(const QJsonObject& o, const QString& first, const QString& second,
                                       const QString& fallback = {}) {
  return JsonRead::text(JsonRead::either(o, first, second), fallback);
}
[[nodiscard]] std::optional<QDateTime> exLocalTime(const QJsonValue& v) {
  const auto t = JsonRead::isoTime(v);
  if (!t) return std::nullopt;
  return t->toLocalTime();
}
[[nodiscard]] int exPrecision(const QJsonValue& v, int fallback) { return int(JsonRead::strictInt(v, fallback)); }
}  // namespace

// ---- connections and the catalogue

bool ExchangeCapabilities::_bool(const QJsonValue& v, bool fallback) {
  if (v.isBool()) return v.toBool();
  if (v.isString() && v.toString() == QLatin1String("true")) return true;
  if (v.isString() && v.toString() == QLatin1String("false")) return false;
  return fallback;
}

ExchangeCapabilities ExchangeCapabilities::fromJson(const QJsonValue& json) {
  static const ExchangeCapabilities kDefaults;
  if (JsonRead::absent(json)) return kDefaults;
  if (!json.isObject()) JsonRead::wrongKind("capabilities");
  const QJsonObject o = json.toObject();
  ExchangeCapabilities c;
  c.spot = _bool(o.value("spot"), kDefaults.spot);
  c.futures = _bool(o.value("futures"), kDefaults.futures);
  c.transfers = _bool(o.value("transfers"), kDefaults.transfers);
  c.internalTransfers = _bool(o.value("internalTransfers"), kDefaults.internalTransfers);
  c.deposits = _bool(o.value("deposits"), kDefaults.deposits);
  c.withdrawals = _bool(o.value("withdrawals"), kDefaults.withdrawals);
  c.fiatWithdrawals = _bool(o.value("fiatWithdrawals"), kDefaults.fiatWithdrawals);
  return c;
}

ExchangeConnection ExchangeConnection::fromJson(const QJsonObject& json) {
  ExchangeConnection c;
  c.idGiven = !JsonRead::absent(JsonRead::either(json, "id", "_id"));
  c.id = exTextFormEither(json, "id", "_id", "null");
  c.exchange = JsonRead::strictStr(json.value("exchange"));
  const QJsonValue name = json.value("exchangeName");
  c.exchangeName = JsonRead::absent(name) ? withoutBidiControls(c.exchange) : JsonRead::strictShown(name);
  c.label = JsonRead::strictShown(json.value("label"));
  c.apiKeyHint = JsonRead::strictShown(json.value("apiKeyHint"));
  c.capabilities = ExchangeCapabilities::fromJson(json.value("capabilities"));
  return c;
}

QString ExchangeConnection::displayName() const { return isolatedRun(label.isEmpty() ? exchangeName : label); }

ExchangeInfo ExchangeInfo::fromJson(const QJsonObject& json) {
  ExchangeInfo i;
  // The "id" (or "_id") is not kept, whatever its kind.
  i.slug = JsonRead::strictStr(json.value("slug"));
  i.name = JsonRead::strictShown(json.value("name"));
  JsonRead::kindOnly(ExchangeCapabilities::fromJson(json.value("capabilities")));
  return i;
}

// ---- account reads

ExchangeHolding ExchangeHolding::fromJson(const QJsonObject& json) {
  ExchangeHolding h;
  h.asset = JsonRead::strictStr(json.value("asset"));
  h.free = JsonRead::maybeFigure(json.value("free"));
  h.locked = JsonRead::maybeFigure(json.value("locked"));
  h.total = JsonRead::maybeFigure(json.value("total"));
  h.priceUsd = JsonRead::maybeFigure(json.value("priceUsd"));
  h.valueUsd = JsonRead::maybeFigure(json.value("valueUsd"));
  h.iconUrl = JsonRead::strictStr(json.value("iconUrl"));
  return h;
}

ExchangeBalances ExchangeBalances::fromJson(const QJsonObject& json) {
  ExchangeBalances b;
  // The account's worth is what its balances are read for: an answer without it is unreadable.
  b.totalValueUsd = JsonRead::requiredNum(json.value("totalValueUsd"));
  b.balances = JsonRead::requiredList<ExchangeHolding>(json.value("balances"));
  b.fetchedAt = exLocalTime(json.value("fetchedAt"));
  return b;
}

ExchangePosition ExchangePosition::fromJson(const QJsonObject& json) {
  ExchangePosition p;
  p.id = exTextFormEither(json, "tradeId", "positionId");
  p.symbol = JsonRead::strictStr(json.value("symbol"));
  // The side is what a close sends back: one of another kind leaves the row unreadable.
  p.side = JsonRead::strictStr(json.value("side")).toLower();
  p.size = JsonRead::maybeFigure(json.value("size"));
  p.entryPrice = JsonRead::maybeFigure(json.value("entryPrice"));
  p.markPrice = JsonRead::maybeFigure(json.value("markPrice"));
  p.unrealizedPnl = JsonRead::maybeFigure(json.value("unrealizedPnl"));
  p.leverage = JsonRead::maybeFigure(json.value("leverage"));
  p.liqPrice = JsonRead::maybeFigure(json.value("liqPrice"));
  // The back end sends no take-profit or stop-loss, or 0, for one not set: 0 is "none" here. A price
  // of another kind fails the reply.
  p.tp = JsonRead::zeroWhenAbsent(json.value("tp"));
  p.sl = JsonRead::zeroWhenAbsent(json.value("sl"));
  return p;
}

ExchangePositions ExchangePositions::fromJson(const QJsonObject& json) {
  ExchangePositions p;
  p.totalUnrealizedPnl = JsonRead::maybeFigure(json.value("totalUnrealizedPnl"));
  p.positions = JsonRead::requiredList<ExchangePosition>(json.value("positions"));
  p.fetchedAt = exLocalTime(json.value("fetchedAt"));
  return p;
}

ExchangeOrder ExchangeOrder::fromJson(const QJsonObject& json) {
  ExchangeOrder o;
  o.orderId = exTextForm(json, "orderId");
  o.symbol = JsonRead::strictStr(json.value("symbol"));
  o.side = exTextForm(json, "side").toLower();
  o.type = withoutBidiControls(exTextForm(json, "type"));
  o.price = JsonRead::maybeFigure(json.value("price"));
  o.qty = JsonRead::maybeFigure(json.value("qty"));
  o.status = withoutBidiControls(exTextForm(json, "status"));
  return o;
}

ExchangeOrders ExchangeOrders::fromJson(const QJsonObject& json) {
  ExchangeOrders o;
  o.orders = JsonRead::requiredList<ExchangeOrder>(json.value("orders"));
  o.fetchedAt = exLocalTime(json.value("fetchedAt"));
  return o;
}

TransferEntry TransferEntry::fromJson(const QJsonObject& json) {
  TransferEntry t;
  t.type = JsonRead::strictStr(json.value("type"), "deposit");
  t.asset = JsonRead::strictStr(json.value("asset"));
  t.amount = JsonRead::maybeFigure(json.value("amount"));
  t.network = JsonRead::strictStr(json.value("network"));
  t.address = JsonRead::strictStr(json.value("address"));
  t.txHash = JsonRead::strictStr(json.value("txHash"));
  t.status = JsonRead::strictShown(json.value("status"));
  t.time = JsonRead::strictTime(json.value("time"));
  t.iconUrl = JsonRead::strictStr(json.value("iconUrl"));
  JsonRead::kindOnly(JsonRead::strictStr(json.value("explorerUrl")));
  return t;
}

// ---- trading

Market Market::fromJson(const QJsonObject& json) {
  Market m;
  m.symbol = JsonRead::strictStr(json.value("symbol"));
  m.baseAsset = JsonRead::strictStr(json.value("baseAsset"));
  m.quoteAsset = JsonRead::strictStr(json.value("quoteAsset"));
  m.price = JsonRead::maybeFigure(json.value("price"));
  m.change24h = JsonRead::maybeFigure(json.value("change24h"));
  m.amountPrecision = exPrecision(json.value("amountPrecision"), 6);
  m.pricePrecision = exPrecision(json.value("pricePrecision"), 2);
  return m;
}

std::optional<DepthLevel> DepthLevel::fromJson(const QJsonObject& json) {
  const std::optional<double> price = JsonRead::maybeFigure(json.value("price"));
  if (!price) return std::nullopt;
  return DepthLevel{*price, JsonRead::maybeFigure(json.value("quantity")), JsonRead::maybeFigure(json.value("total"))};
}

QList<DepthLevel> OrderBook::_levels(const QJsonValue& v) {
  QList<DepthLevel> out;
  for (const QJsonValue& item : JsonRead::strictArr(v)) {
    // A level without a price it can read has no place in the book: it is left out, and the others
    // stay.
    if (!item.isObject()) continue;
    if (const std::optional<DepthLevel> level = DepthLevel::fromJson(item.toObject())) out.append(*level);
  }
  return out;
}

OrderBook OrderBook::fromJson(const QJsonObject& json) {
  OrderBook b;
  b.symbol = JsonRead::strictStr(json.value("symbol"));
  // The two prices are what a book is read for: one without them is unreadable, never a price of 0
  // that a ticket would size an order from.
  b.buyPrice = JsonRead::requiredNum(json.value("buyPrice"));
  b.sellPrice = JsonRead::requiredNum(json.value("sellPrice"));
  // No depth given is none known, as for a book made from a market's price: it never warns.
  b.sellQty = JsonRead::strictNum(json.value("sellQty"));
  JsonRead::kindOnly(JsonRead::strictNum(json.value("buyQty")));
  b.asks = _levels(json.value("asks"));
  b.bids = _levels(json.value("bids"));
  return b;
}

OrderBook OrderBook::fromPrice(const QString& symbol, double price) {
  OrderBook b;
  b.symbol = symbol;
  b.buyPrice = price;
  b.sellPrice = price;
  return b;
}

double TradeHistoryEntry::_n(const QJsonValue& v) { return JsonRead::zeroUnlessNumber(v); }

TradeHistoryEntry TradeHistoryEntry::fromJson(const QJsonObject& json) {
  TradeHistoryEntry t;
  t.orderId = exTextForm(json, "orderId");
  t.symbol = withoutBidiControls(exTextForm(json, "symbol"));
  t.side = exTextForm(json, "side").toUpper();
  t.type = withoutBidiControls(exTextForm(json, "type").toUpper());
  t.price = JsonRead::maybeFigure(json.value("price"));
  t.avgPrice = _n(json.value("avgPrice"));
  t.qty = JsonRead::maybeFigure(json.value("qty"));
  t.filledQty = _n(json.value("filledQty"));
  t.status = withoutBidiControls(exTextForm(json, "status"));
  t.fee = JsonRead::maybeFigure(json.value("fee"));
  t.feeAsset = withoutBidiControls(exTextForm(json, "feeAsset"));
  t.time = JsonRead::isoTime(json.value("time"));
  return t;
}

PaperStats PaperStats::fromJson(const QJsonObject& json) {
  PaperStats p;
  p.startingUsd = JsonRead::maybeFigure(json.value("startingUsd"));
  // The account's equity is what its stats are read for: an answer without it is of another shape.
  p.equityUsd = JsonRead::requiredNum(json.value("equityUsd"));
  p.feesPaid = JsonRead::maybeFigure(json.value("feesPaid"));
  p.totalPnl = JsonRead::maybeFigure(json.value("totalPnl"));
  p.totalPnlPercent = JsonRead::maybeFigure(json.value("totalPnlPercent"));
  p.spotUsdt = JsonRead::maybeFigure(json.value("spotUsdt"));
  p.futuresUsdt = JsonRead::maybeFigure(json.value("futuresUsdt"));
  p.futuresMargin = JsonRead::maybeFigure(json.value("futuresMargin"));
  p.resetCount = JsonRead::strictInt(json.value("resetCount"));
  return p;
}

// ---- funding

DepositAsset DepositAsset::fromJson(const QJsonObject& json) {
  return DepositAsset{JsonRead::strictStr(json.value("asset")), JsonRead::strictShown(json.value("name")), JsonRead::strictStr(json.value("iconUrl"))};
}

DepositNetwork DepositNetwork::fromJson(const QJsonObject& json) {
  DepositNetwork n;
  n.network = JsonRead::strictStr(json.value("network"));
  n.address = JsonRead::strictStr(json.value("address"));
  n.memo = JsonRead::strictStr(json.value("memo"));
  // A minimum or fee the back end does not give is none to tell: 0 here shows no chip, no fee line
  // and no check of its own (the back end still judges the amount), never a figure of 0.
  n.minDeposit = JsonRead::strictNum(json.value("minDeposit"));
  n.depositEnabled = JsonRead::trueOnly(json.value("depositEnabled"));
  n.minWithdraw = JsonRead::strictNum(json.value("minWithdraw"));
  n.fee = JsonRead::strictNum(json.value("fee"));
  n.withdrawEnabled = JsonRead::trueOnly(json.value("withdrawEnabled"));
  return n;
}

DepositAddressInfo DepositAddressInfo::fromJson(const QJsonObject& json) {
  DepositAddressInfo d;
  d.asset = JsonRead::strictStr(json.value("asset"));
  JsonRead::kindOnly(JsonRead::strictStr(json.value("name")));
  // The networks are what the card offers: a reply without them is unreadable, never an asset that
  // cannot be deposited.
  if (!json.value("networks").isArray()) JsonRead::wrongKind("an address without its networks");
  d.networks = JsonRead::filteredList<DepositNetwork>(json.value("networks"), true);
  return d;
}


namespace {
// A toman figure where the back end sends none, or 0, when there is none to tell (no limit left
// to check, no balance of its own): 0 is that "none" here. A number or its text is the figure;
// another kind fails the reply.
double tomanOrNone(const QJsonValue& v) { return JsonRead::zeroWhenAbsentOrText(v); }
}  // namespace

BankAccount BankAccount::fromJson(const QJsonObject& json) {
  BankAccount b;
  const QJsonValue id = json.value("id");
  if (id.isDouble()) {
    b.id = JsonRead::strictInt(id);
  } else {
    bool ok = false;
    const qint64 parsed = JsonRead::text(id).trimmed().toLongLong(&ok);
    b.id = ok ? parsed : 0;
  }
  b.iban = exTextForm(json, "iban");
  b.bankName = withoutBidiControls(exTextForm(json, "bankName"));
  b.owner = withoutBidiControls(exTextForm(json, "owner"));
  b.isDefault = JsonRead::trueOnly(json.value("isDefault"));
  b.availableToday = tomanOrNone(json.value("availableToday"));
  // "status" and "dailyLimit" are not kept, whatever their kind.
  return b;
}

QString BankAccount::shortIban() const {
  if (iban.size() < 5) return iban;
  return QString(4, QChar(0x2022)) + iban.right(4);
}

TomanWithdrawInfo TomanWithdrawInfo::fromJson(const QJsonObject& json) {
  TomanWithdrawInfo t;
  t.accounts = JsonRead::filteredList<BankAccount>(json.value("accounts"));
  t.tomanBalance = tomanOrNone(json.value("tomanBalance"));
  return t;
}

FiatWithdrawReceipt FiatWithdrawReceipt::fromJson(const QJsonObject& json) {
  FiatWithdrawReceipt r;
  r.trackingCode = exTextForm(json, "trackingCode");
  // "amount", "fee" and "status" are not kept, whatever their kind.
  const QJsonValue bank = json.value("bankAccount");
  if (!JsonRead::absent(bank) && !bank.isObject()) JsonRead::wrongKind("bankAccount");
  return r;
}

FastTomanWithdrawResult FastTomanWithdrawResult::fromJson(const QJsonObject& json) {
  FastTomanWithdrawResult r;
  r.trackingCode = exTextForm(JsonRead::obj(json.value("receipt")), "trackingCode");
  r.operationId = exTextFormEither(json, "operationId", "id");
  // "executedToman" is not kept, whatever its kind.
  return r;
}

FastTomanWithdrawStatus FastTomanWithdrawStatus::fromJson(const QJsonObject& json) {
  FastTomanWithdrawStatus s;
  s.operationId = exTextFormEither(json, "operationId", "id");
  s.status = exTextForm(json, "status", "unknown").toLower();
  s.error = withoutBidiControls(exTextFormEither(json, "error", "failureReason"));
  s.recoveryAvailable = JsonRead::trueOnly(json.value("recoveryAvailable"));
  return s;
}

bool FastTomanWithdrawStatus::isTerminal() const {
  static const QStringList kTerminal{"completed", "success", "failed", "cancelled", "withdrawal_failed",
                                     "recovery_required"};
  return kTerminal.contains(status.toLower());
}

bool FastTomanWithdrawStatus::isFailure() const {
  static const QStringList kFailures{"failed", "cancelled", "withdrawal_failed", "recovery_required"};
  return kFailures.contains(status.toLower());
}

FastTomanWithdrawHistoryEntry FastTomanWithdrawHistoryEntry::fromJson(const QJsonObject& json) {
  FastTomanWithdrawHistoryEntry e;
  e.status = exTextForm(json, "status", "unknown").toLower();
  e.usdtAmount = JsonRead::maybeFigureOrText(json.value("usdtAmount"));
  e.executedToman = JsonRead::maybeFigureOrText(json.value("executedToman"));
  return e;
}

std::optional<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> FastTomanWithdrawHistoryEntry::listFromData(
    const QJsonValue& data) {
  QJsonValue taken = data;
  if (data.isObject()) {
    const QJsonObject o = data.toObject();
    taken = o.value("operations");
    if (JsonRead::absent(taken)) taken = o.value("withdrawals");
    if (JsonRead::absent(taken)) taken = o.value("history");
  }
  if (!taken.isArray()) return std::nullopt;
  return JsonRead::strictList<FastTomanWithdrawHistoryEntry>(taken);
}

// ---- history, calendar, leaderboard, preferences

PositionHistoryEntry PositionHistoryEntry::fromJson(const QJsonObject& json) {
  PositionHistoryEntry e;
  e.id = exTextFormEither(json, "tradeId", "positionId");
  e.symbol = JsonRead::strictStr(json.value("symbol"));
  e.side = JsonRead::strictStr(json.value("side"));
  e.size = JsonRead::maybeFigure(json.value("size"));
  e.entryPrice = JsonRead::maybeFigure(json.value("entryPrice"));
  e.markPrice = JsonRead::maybeFigure(json.value("markPrice"));
  e.leverage = JsonRead::maybeFigure(json.value("leverage"));
  e.pnl = JsonRead::maybeFigure(json.value("pnl"));
  e.fee = JsonRead::maybeFigure(json.value("fee"));
  e.funding = JsonRead::maybeFigure(json.value("funding"));
  e.status = JsonRead::strictStr(json.value("status"), "closed");
  e.openedAt = JsonRead::strictTime(json.value("openedAt"));
  e.closedAt = JsonRead::strictTime(json.value("closedAt"));
  e.exchange = JsonRead::strictStr(json.value("exchange"));
  e.connectionId = JsonRead::strictStr(json.value("connectionId"));
  e.closeIsEstimate = JsonRead::trueOnly(json.value("closeIsEstimate"));
  return e;
}

bool PositionHistoryEntry::isLong() const {
  const QString s = side.toLower();
  return s == QLatin1String("long") || s == QLatin1String("buy");
}

PnlDay PnlDay::fromJson(const QJsonObject& json) {
  PnlDay d;
  const QString day = JsonRead::text(json.value("date"));
  d.date = QDateTime::fromString(day + "T00:00:00Z", Qt::ISODate);
  if (day.isEmpty() || !d.date.isValid()) JsonRead::wrongKind("date");
  // A day without its figure stays a day of the calendar, drawn without one; the other days stay.
  d.pnl = JsonRead::maybeFigure(json.value("pnl"));
  d.trades = JsonRead::strictInt(json.value("trades"));
  return d;
}

PnlDays PnlDays::fromJson(const QJsonArray& list) { return JsonRead::strictList<PnlDay>(list); }

PnlDayDetail PnlDayDetail::fromJson(const QJsonObject& json) {
  PnlDayDetail d;
  JsonRead::kindOnly(JsonRead::strictStr(json.value("date")));
  JsonRead::kindOnly(JsonRead::strictNum(json.value("grossPnl")));
  d.pnl = JsonRead::requiredNum(json.value("pnl"));
  // A day's fee or funding left out is none paid that day: absent is 0, and the sheet then says
  // nothing of them.
  d.fee = JsonRead::strictNum(json.value("fee"));
  d.funding = JsonRead::strictNum(json.value("funding"));
  d.trades = JsonRead::strictInt(json.value("trades"));
  // The positions are what the day's sheet lists: a day without them is unreadable, never a day
  // without trades.
  if (!json.value("positions").isArray()) JsonRead::wrongKind("a day without its positions");
  d.positions = JsonRead::requiredList<PositionHistoryEntry>(json.value("positions"));
  return d;
}

LeaderboardEntry LeaderboardEntry::fromJson(const QJsonObject& json) {
  LeaderboardEntry e;
  e.rank = JsonRead::strictInt(json.value("rank"));
  e.username = JsonRead::strictStr(json.value("username"), "anonymous");
  e.avatar = JsonRead::strictStr(json.value("avatar"));
  // One trader's result that cannot be read costs that row its figure, not the board.
  e.pnl = JsonRead::maybeFigure(json.value("pnl"));
  e.pnlPercent = JsonRead::maybeFigure(json.value("pnlPercent"));
  e.profitDays = JsonRead::strictInt(json.value("profitDays"));
  e.lossDays = JsonRead::strictInt(json.value("lossDays"));
  e.tradedDays = JsonRead::strictInt(json.value("tradedDays"));
  const QJsonValue growth = json.value("growth");
  if (!JsonRead::absent(growth)) {
    if (!growth.isArray()) JsonRead::wrongKind("growth");
    for (const QJsonValue& v : growth.toArray())
      if (v.isDouble()) e.growth.append(v.toDouble());
  }
  return e;
}

TraderIdea TraderIdea::fromJson(const QJsonObject& json) {
  TraderIdea i;
  // The "id" is not kept, whatever its kind.
  i.title = JsonRead::strictShown(json.value("title"));
  i.category = JsonRead::strictShown(json.value("category"));
  i.assetSymbol = JsonRead::strictOptShown(json.value("assetSymbol"));
  // A vote count of another kind costs its cell, not the idea or the profile.
  i.upvotes = JsonRead::maybeCount(json.value("upvotes"));
  i.downvotes = JsonRead::maybeCount(json.value("downvotes"));
  return i;
}

TraderProfile TraderProfile::fromJson(const QJsonObject& json) {
  TraderProfile p;
  p.username = JsonRead::strictStr(json.value("username"), "anonymous");
  p.avatar = JsonRead::strictStr(json.value("avatar"));
  p.rank = JsonRead::strictInt(json.value("rank"));
  p.pnl = JsonRead::requiredNum(json.value("pnl"));
  p.pnlPercent = JsonRead::maybeFigure(json.value("pnlPercent"));
  p.profitDays = JsonRead::strictInt(json.value("profitDays"));
  p.lossDays = JsonRead::strictInt(json.value("lossDays"));
  p.tradedDays = JsonRead::strictInt(json.value("tradedDays"));
  p.daily = PnlDays::fromJson(JsonRead::strictArr(json.value("daily")));
  p.followersCount = JsonRead::strictInt(json.value("followersCount"));
  p.followingCount = JsonRead::strictInt(json.value("followingCount"));
  p.isFollowing = JsonRead::trueOnly(json.value("isFollowing"));
  p.isSelf = JsonRead::trueOnly(json.value("isSelf"));
  p.recentIdeas = JsonRead::filteredList<TraderIdea>(json.value("recentIdeas"), true);
  return p;
}

TraderProfile TraderProfile::copyWith(std::optional<bool> following, std::optional<qint64> followers) const {
  TraderProfile p = *this;
  if (following) p.isFollowing = *following;
  if (followers) p.followersCount = *followers;
  return p;
}

double AlertPrefs::_d(const QJsonValue& v, double fallback) { return v.isDouble() ? v.toDouble() : fallback; }

AlertPrefs AlertPrefs::fromJson(const QJsonObject& json) {
  const AlertPrefs d;
  AlertPrefs p;
  p.enabled = JsonRead::strictBool(json.value("enabled"), d.enabled);
  p.positionOpen = JsonRead::strictBool(json.value("positionOpen"), d.positionOpen);
  p.positionClose = JsonRead::strictBool(json.value("positionClose"), d.positionClose);
  p.pnlMoves = JsonRead::strictBool(json.value("pnlMoves"), d.pnlMoves);
  p.pnlStepPct = _d(json.value("pnlStepPct"), d.pnlStepPct);
  p.notifyEmail = JsonRead::strictBool(json.value("notifyEmail"), d.notifyEmail);
  p.notifyTelegram = JsonRead::strictBool(json.value("notifyTelegram"), d.notifyTelegram);
  p.autoBreakeven = JsonRead::strictBool(json.value("autoBreakeven"), d.autoBreakeven);
  p.breakevenTriggerPct = _d(json.value("breakevenTriggerPct"), d.breakevenTriggerPct);
  return p;
}

QByteArray AlertPrefs::toJson() const {
  return Http::objectBody({{"enabled", enabled},
                      {"positionOpen", positionOpen},
                      {"positionClose", positionClose},
                      {"pnlMoves", pnlMoves},
                      {"pnlStepPct", pnlStepPct},
                      {"notifyEmail", notifyEmail},
                      {"notifyTelegram", notifyTelegram},
                      {"autoBreakeven", autoBreakeven},
                      {"breakevenTriggerPct", breakevenTriggerPct}});
}

AlertPrefs AlertPrefs::copyWith(const Changes& c) const {
  AlertPrefs p = *this;
  p.enabled = c.enabled.value_or(enabled);
  p.positionOpen = c.positionOpen.value_or(positionOpen);
  p.positionClose = c.positionClose.value_or(positionClose);
  p.pnlMoves = c.pnlMoves.value_or(pnlMoves);
  p.pnlStepPct = c.pnlStepPct.value_or(pnlStepPct);
  p.notifyEmail = c.notifyEmail.value_or(notifyEmail);
  p.notifyTelegram = c.notifyTelegram.value_or(notifyTelegram);
  p.autoBreakeven = c.autoBreakeven.value_or(autoBreakeven);
  p.breakevenTriggerPct = c.breakevenTriggerPct.value_or(breakevenTriggerPct);
  return p;
}
