/*
 * Turns the back end's backtest reply into the report structs. BacktestReport::fromJson reads its
 * own members and hands each nested object or list to the matching type's fromJson, down to single
 * trades. When a member is absent, counts and sums fall back to 0 and times to the epoch, while
 * hit rate, expectancy, profit factor and the averages stay empty optionals. Nested objects pass
 * through _asMap, so a missing or mistyped "summary", "rejected" or sample "trade" yields default
 * values rather than an error.
 */
#include "services/backtest_report.h"

#include "services/json_read.h"

namespace {


[[nodiscard]] int backtestCount(const QJsonObject& json, const char* key) {
  // An absent member reads as 0: a summary without "expired" counts none.
  return JsonRead::strictOptInt(json.value(key)).value_or(0);
}

// Milliseconds since the epoch, the epoch itself when absent.
[[nodiscard]] QDateTime backtestTime(const QJsonObject& json, const char* key) {
  return signalEpochTime(JsonRead::strictOptNum(json.value(key)).value_or(0.0));
}

}  // namespace

QJsonObject _asMap(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }

BacktestSummary BacktestSummary::fromJson(const QJsonObject& json) {
  BacktestSummary s;
  s.total = backtestCount(json, "total");
  s.resolved = backtestCount(json, "resolved");
  s.unresolved = backtestCount(json, "unresolved");
  s.wins = backtestCount(json, "wins");
  s.losses = backtestCount(json, "losses");
  s.expired = backtestCount(json, "expired");
  // Kept as optionals, so a figure the reply leaves out stays distinct from a real 0; the sums
  // totalR and maxDrawdownR fall back to 0 instead.
  s.hitRate = JsonRead::strictOptNum(json.value("hitRate"));
  s.expectancy = JsonRead::strictOptNum(json.value("expectancy"));
  s.totalR = JsonRead::strictOptNum(json.value("totalR")).value_or(0.0);
  s.profitFactor = JsonRead::strictOptNum(json.value("profitFactor"));
  s.maxDrawdownR = JsonRead::strictOptNum(json.value("maxDrawdownR")).value_or(0.0);
  s.avgBarsHeld = JsonRead::strictOptNum(json.value("avgBarsHeld"));
  s.medianRiskPct = JsonRead::strictOptNum(json.value("medianRiskPct"));
  s.avgRiskPct = JsonRead::strictOptNum(json.value("avgRiskPct"));
  s.reliable = JsonRead::flag(json.value("reliable"));
  return s;
}

BacktestRejections BacktestRejections::fromJson(const QJsonObject& json) {
  BacktestRejections r;
  r.stopTooTight = backtestCount(json, "stopTooTight");
  r.stopTooWide = backtestCount(json, "stopTooWide");
  r.stopOnWrongSide = backtestCount(json, "stopOnWrongSide");
  r.invalidPrice = backtestCount(json, "invalidPrice");
  return r;
}

BacktestSymbol BacktestSymbol::fromJson(const QJsonObject& json) {
  BacktestSymbol s;
  s.symbol = JsonRead::shownText(json.value("symbol"));
  s.trades = backtestCount(json, "trades");
  s.wins = backtestCount(json, "wins");
  s.losses = backtestCount(json, "losses");
  s.totalR = JsonRead::strictOptNum(json.value("totalR")).value_or(0.0);
  // The per-symbol count of expired trades is read but not kept in the struct.
  JsonRead::kindOnly(JsonRead::strictOptNum(json.value("expired")));
  return s;
}

BacktestTrade BacktestTrade::fromJson(const QJsonObject& json) {
  BacktestTrade t;
  t.symbol = JsonRead::shownText(json.value("symbol"));
  t.barTime = backtestTime(json, "barTime");
  t.riskPct = JsonRead::strictOptNum(json.value("riskPct")).value_or(0.0);
  const QJsonValue status = json.value("status");
  // An absent status reaches SignalStatusX::parse as nullopt and any other value as its text, so
  // parse alone decides the status in both cases.
  t.status = SignalStatusX::parse(JsonRead::absent(status) ? std::nullopt : std::optional<QString>(JsonRead::text(status)));
  // A trade still open has no exit: no time is drawn for it rather than the epoch's.
  if (JsonRead::strictOptNum(json.value("exitAt"))) t.exitAt = backtestTime(json, "exitAt");
  t.barsHeld = backtestCount(json, "barsHeld");
  t.realisedR = JsonRead::strictOptNum(json.value("realisedR")).value_or(0.0);
  // These trade figures are read but not kept; BacktestTrade has no field for them.
  for (const char* dropped : {"entry", "stopLoss", "confidence", "exitPrice", "maxFavourableR", "maxAdverseR"})
    JsonRead::kindOnly(JsonRead::strictOptNum(json.value(dropped)));
  return t;
}

BacktestEquityPoint BacktestEquityPoint::fromJson(const QJsonObject& json) {
  BacktestEquityPoint p;
  p.cumulativeR = JsonRead::strictOptNum(json.value("cumulativeR")).value_or(0.0);
  // The point's time is read and dropped; the point keeps only cumulativeR.
  JsonRead::kindOnly(backtestTime(json, "at"));
  return p;
}

BacktestSample BacktestSample::fromJson(const QJsonObject& json) {
  BacktestSample s;
  // A sample without an object under "trade" gets the trade read from an empty object.
  s.trade = BacktestTrade::fromJson(_asMap(json.value("trade")));
  s.svg = JsonRead::text(json.value("svg"));
  return s;
}

BacktestReport BacktestReport::fromJson(const QJsonObject& json) {
  BacktestReport r;
  r.from = backtestTime(json, "from");
  r.to = backtestTime(json, "to");
  r.symbolsTested = backtestCount(json, "symbolsTested");
  r.warmupBars = backtestCount(json, "warmupBars");
  r.summary = BacktestSummary::fromJson(_asMap(json.value("summary")));
  // Each list is read with strictArr, and its entries go through objectsOnly to the element type's
  // own fromJson.
  r.bySymbol = JsonRead::objectsOnly(JsonRead::strictArr(json.value("bySymbol")), BacktestSymbol::fromJson);
  r.equity = JsonRead::objectsOnly(JsonRead::strictArr(json.value("equity")), BacktestEquityPoint::fromJson);
  r.trades = JsonRead::objectsOnly(JsonRead::strictArr(json.value("trades")), BacktestTrade::fromJson);
  r.samples = JsonRead::objectsOnly(JsonRead::strictArr(json.value("samples")), BacktestSample::fromJson);
  r.rejected = BacktestRejections::fromJson(_asMap(json.value("rejected")));
  r.note = JsonRead::shownText(json.value("note"));
  // The window's length in days is read but not kept; from and to carry the window.
  JsonRead::kindOnly(JsonRead::strictOptNum(json.value("days")));
  return r;
}
