/*
 * Reads the signals service's JSON replies into the feed, preference, statistics, marketplace,
 * delivery-report, sizing and position types, and maps signal statuses and sort orders to their
 * wire names and labels through two row tables. Each fromJson builds its value field by field with
 * JsonRead helpers and gives a default or none for a field that is missing. A time that is out of
 * range throws ReplyParseError, which the service's readers turn into the unreachable message.
 * OrderedJson works the other way: it appends members to a request body in call order, and
 * SignalSubscription::toJson uses it.
 */
#include "services/signal_types.h"

#include <QJsonArray>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "services/api_config.h"
#include "services/http.h"
#include "services/json_read.h"
#include "services/wire_names.h"

namespace {


// signalEpochTime refuses any truncated time whose magnitude is above this and throws instead of
// building a date.
constexpr double kSignalMaxEpochMs = 8.64e15;

// "id", else "_id" when "id" is absent or null.
QString signalIdOf(const QJsonObject& json) {
  return JsonRead::text(JsonRead::either(json, "id", "_id"));
}

}  // namespace

// ---- status and sort

namespace {
// Each row pairs a status with its wire name and its label. wire and label look the row up by
// value.
const WireNames::Named<SignalStatus> kSignalStatusRows[] = {
    {SignalStatus::open, "open", "Open"},
    {SignalStatus::targetHit, "target_hit", "Target hit"},
    {SignalStatus::stopHit, "stop_hit", "Stopped out"},
    {SignalStatus::expired, "expired", "Expired"},
};

// Besides the wire name and label, each sort carries the text shown for each direction. For
// example, symbol sorted descending reads "Z to A".
struct SignalSortRow {
  SignalSort value;
  const char* wire;
  const char* label;
  const char* descending;
  const char* ascending;
};
const SignalSortRow kSignalSortRows[] = {
    {SignalSort::newest, "newest", "Newest", "Newest first", "Oldest first"},
    {SignalSort::confidence, "confidence", "Confidence", "Highest first", "Lowest first"},
    {SignalSort::risk, "risk", "Risk", "Widest stop first", "Tightest stop first"},
    {SignalSort::result, "result", "Result", "Best first", "Worst first"},
    {SignalSort::symbol, "symbol", "Symbol", "Z to A", "A to Z"},
};
}  // namespace

SignalStatus SignalStatusX::parse(const std::optional<QString>& wire) {
  // open is handed to WireNames::parse as its default for a missing status.
  return WireNames::parse(kSignalStatusRows, wire, SignalStatus::open);
}
QString SignalStatusX::wire(SignalStatus s) { return QString::fromLatin1(WireNames::row(kSignalStatusRows, s).wire); }
QString SignalStatusX::label(SignalStatus s) { return QString::fromLatin1(WireNames::row(kSignalStatusRows, s).label); }

QString SignalSortX::wire(SignalSort s) { return QString::fromLatin1(WireNames::row(kSignalSortRows, s).wire); }
QString SignalSortX::label(SignalSort s) { return QString::fromLatin1(WireNames::row(kSignalSortRows, s).label); }
QString SignalSortX::descendingText(SignalSort s) {
  return QString::fromLatin1(WireNames::row(kSignalSortRows, s).descending);
}
QString SignalSortX::ascendingText(SignalSort s) {
  return QString::fromLatin1(WireNames::row(kSignalSortRows, s).ascending);
}

// The time is cut toward zero first, so 1.9 ms becomes 1. The negated comparison also refuses NaN,
// since any comparison with NaN is false. The moment is read as UTC and returned in local time.
QDateTime signalEpochTime(double ms) {
  const double t = std::trunc(ms);
  if (!(std::fabs(t) <= kSignalMaxEpochMs)) throw ReplyParseError();
  return QDateTime::fromMSecsSinceEpoch(qint64(t), Qt::UTC).toLocalTime();
}

// ---- ordered bodies

OrderedJson& OrderedJson::raw(const char* key, const QByteArray& json) {
  // A comma goes before every member but the first, so two calls give "a":1,"b":true inside the
  // body.
  if (!m_members.isEmpty()) m_members += ',';
  // The key goes through Http::toBody as a JSON string value. The value bytes are pasted in as
  // given, so callers must pass valid JSON text.
  m_members += Http::toBody(QJsonValue(QString::fromUtf8(key))) + ':' + json;
  return *this;
}
OrderedJson& OrderedJson::text(const char* key, const QString& value) { return raw(key, Http::toBody(value)); }
OrderedJson& OrderedJson::flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
OrderedJson& OrderedJson::integer(const char* key, qint64 value) { return raw(key, QByteArray::number(value)); }
OrderedJson& OrderedJson::real(const char* key, double value) { return raw(key, Http::jsonNumber(value)); }
OrderedJson& OrderedJson::texts(const char* key, const QStringList& values) {
  return raw(key, Http::toBody(QJsonArray::fromStringList(values)));
}

// ---- the feed

std::optional<SignalReview> SignalReview::fromJson(const QJsonObject& json) {
  const QJsonValue stance = json.value("aiStance");
  // aiConfidence is checked for its kind only and is not stored.
  JsonRead::kindOnly(JsonRead::strictOptNum(json.value("aiConfidence")));
  // Without a stance there is no review, even when a rationale or the news and sentiment flags are
  // present.
  if (JsonRead::absent(stance) || JsonRead::text(stance).isEmpty()) return std::nullopt;
  SignalReview r;
  r.aiStance = JsonRead::shownText(stance);
  r.aiRationale = JsonRead::shownText(json.value("aiRationale"));
  r.aiSawNews = JsonRead::flag(json.value("aiSawNews"));
  r.aiSawSentiment = JsonRead::flag(json.value("aiSawSentiment"));
  return r;
}

std::optional<double> TradeSignal::finalTarget() const {
  // The last take-profit in reply order is the final target. Only targets above 0 were kept.
  if (takeProfits.isEmpty()) return std::nullopt;
  return takeProfits.last();
}

QString TradeSignal::strategyLabel() const {
  // The chosen name wins. A strategy id starting with "user:" shows a fixed label, and any other
  // id shows as it stands.
  if (strategyName && !strategyName->isEmpty()) return *strategyName;
  if (strategy.startsWith("user:")) return QStringLiteral("My strategy");
  return strategy;
}

std::optional<QString> TradeSignal::chartUrl() const {
  if (chartToken.isEmpty()) return std::nullopt;
  // The token is a single path segment under the 3002 service's download path. Without a token
  // there is no chart.
  return ApiConfig::serviceBase(3002) + "/file/download/" + Http::segment(chartToken);
}

std::optional<QDateTime> TradeSignal::_time(const QJsonValue& v) {
  if (JsonRead::absent(v)) return std::nullopt;
  if (v.isDouble()) return signalEpochTime(v.toDouble());
  QString s = JsonRead::text(v).trimmed();
  // A space at position 10, where ISO text has its T after a ten-character date, becomes T so both
  // ISO parses accept it.
  if (s.size() > 10 && s.at(10) == ' ') s[10] = 'T';
  QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  // Text that neither ISO form reads becomes none rather than an error. Only a number out of range
  // throws.
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

TradeSignal TradeSignal::fromJson(const QJsonObject& json) {
  TradeSignal s;
  s.id = signalIdOf(json);
  s.symbol = JsonRead::text(json.value("symbol")).toUpper();
  s.timeframe = JsonRead::shownText(json.value("timeframe"));
  s.strategy = JsonRead::text(json.value("strategy"));
  // A name that is blank after trimming leaves strategyName unset, so strategyLabel falls back to
  // the id.
  if (const auto name = JsonRead::strictOptShown(json.value("strategyName")); name && !name->trimmed().isEmpty())
    s.strategyName = name->trimmed();
  // A missing side reads as "long". Any side is lower-cased, while the symbol is upper-cased so it
  // compares with the filter's upper-case symbol.
  s.side = JsonRead::text(json.value("side"), "long").toLower();
  // A figure the signal came without, or of another kind, is none (drawn "—"); the signal and the
  // feed stay. A target that is no price above 0 is no target.
  s.entry = JsonRead::maybeFigure(json.value("entry"));
  s.stopLoss = JsonRead::maybeFigure(json.value("stopLoss"));
  // Each entry is read alone. A target that is not a price above 0 is skipped, and the rest stay
  // in order.
  for (const QJsonValue& tp : JsonRead::strictArr(json.value("takeProfits")))
    if (const auto target = JsonRead::maybeFigure(tp); target && *target > 0) s.takeProfits.append(*target);
  s.riskReward = JsonRead::maybeFigure(json.value("riskReward"));
  s.riskPct = JsonRead::maybeFigure(json.value("riskPct"));
  // A missing leverage reads as 1.
  s.suggestedLeverage = JsonRead::strictOptInt(json.value("suggestedLeverage")).value_or(1);
  s.confidence = JsonRead::maybeFigure(json.value("confidence"));
  s.reason = JsonRead::shownText(json.value("reason"));
  s.status = SignalStatusX::parse(JsonRead::strictOptStr(json.value("status")));
  s.chartToken = JsonRead::text(json.value("chartToken"));
  s.expiresAt = _time(json.value("expiresAt"));
  s.realisedR = JsonRead::maybeFigure(json.value("realisedR"));
  s.maxFavourableR = JsonRead::maybeFigure(json.value("maxFavourableR"));
  s.maxAdverseR = JsonRead::maybeFigure(json.value("maxAdverseR"));
  s.barsHeld = JsonRead::strictOptInt(json.value("barsHeld"));
  // Read and dropped: they can only make the reply unreadable.
  _time(json.value("closedAt"));
  // createdAt is checked, or barTime when createdAt is absent.
  _time(JsonRead::absent(json.value("createdAt")) ? json.value("barTime") : json.value("createdAt"));
  s.review = SignalReview::fromJson(json);
  return s;
}

// ---- delivery preferences

QStringList SignalSubscription::_list(const QJsonValue& v) {
  QStringList out;
  // Anything but an array gives an empty list, and empty texts inside one are dropped.
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray())
    if (const QString t = JsonRead::text(e); !t.isEmpty()) out.append(t);
  return out;
}

SignalSubscription SignalSubscription::fromJson(const QJsonObject& json) {
  SignalSubscription s;
  s.enabled = JsonRead::flag(json.value("enabled"));
  s.symbols = _list(json.value("symbols"));
  s.strategies = _list(json.value("strategies"));
  s.minConfidence = JsonRead::strictOptNum(json.value("minConfidence")).value_or(0.0);
  s.mirrorToMyPaper = JsonRead::flag(json.value("mirrorToMyPaper"));
  return s;
}

QByteArray SignalSubscription::toJson() const {
  // Members go out in this fixed order, and minConfidence is sent as a JSON number.
  return OrderedJson()
      .flag("enabled", enabled)
      .texts("symbols", symbols)
      .texts("strategies", strategies)
      .real("minConfidence", minConfidence)
      .flag("mirrorToMyPaper", mirrorToMyPaper)
      .bytes();
}

SignalSubscription SignalSubscription::copyWith(std::optional<bool> enabled_, std::optional<QStringList> symbols_,
                                                std::optional<QStringList> strategies_,
                                                std::optional<double> minConfidence_,
                                                std::optional<bool> mirrorToMyPaper_) const {
  // Only the arguments that are given replace fields; the rest are copied from this value.
  SignalSubscription c = *this;
  if (enabled_) c.enabled = *enabled_;
  if (symbols_) c.symbols = *symbols_;
  if (strategies_) c.strategies = *strategies_;
  if (minConfidence_) c.minConfidence = *minConfidence_;
  if (mirrorToMyPaper_) c.mirrorToMyPaper = *mirrorToMyPaper_;
  return c;
}

// ---- statistics

StrategyStats StrategyStats::fromJson(const QJsonObject& json) {
  StrategyStats s;
  const QJsonValue name = json.value("strategy");
  // The name comes from "strategy", or from "name" when "strategy" is absent.
  s.name = JsonRead::shownText(JsonRead::absent(name) ? json.value("name") : name);
  s.wins = JsonRead::strictOptInt(json.value("wins")).value_or(0);
  s.losses = JsonRead::strictOptInt(json.value("losses")).value_or(0);
  s.totalR = JsonRead::strictOptNum(json.value("totalR")).value_or(0.0);
  s.reliable = JsonRead::flag(json.value("reliable"));
  // These counts are only checked for kind; the page works them out itself or does not show them.
  for (const char* dropped : {"total", "open", "expired"})
    JsonRead::kindOnly(JsonRead::strictOptNum(json.value(dropped)));
  return s;
}

std::optional<double> SignalOverall::hitRate() const {
  // Only signals closed at target or stop count, and open and expired ones are ignored. For
  // example, 3 target hits and 1 stop give 100 × 3 / 4 = 75.0. With neither there is no rate
  // rather than a division by zero.
  if (targetHit + stopHit == 0) return std::nullopt;
  return 100.0 * targetHit / (targetHit + stopHit);
}

SignalOverall SignalOverall::fromJson(const QJsonObject& json) {
  SignalOverall o;
  auto count = [&](const char* key) { return JsonRead::strictOptInt(json.value(key)).value_or(0); };
  o.totalSignals = count("totalSignals");
  o.open = count("open");
  o.targetHit = count("targetHit");
  o.stopHit = count("stopHit");
  o.expired = count("expired");
  o.paperOpened = count("paperOpened");
  o.avgOpenAgeMinutes = JsonRead::strictOptNum(json.value("avgOpenAgeMinutes"));
  o.avgHoldMinutes = JsonRead::strictOptNum(json.value("avgHoldMinutes"));
  return o;
}

double StrategyStatsPage::netR() const {
  double sum = 0;
  // The sum of every strategy's totalR, with an empty list giving 0.
  for (const StrategyStats& s : strategies) sum += s.totalR;
  return sum;
}

StrategyStatsPage StrategyStatsPage::fromJson(const QJsonObject& json) {
  StrategyStatsPage p;
  p.strategies = JsonRead::objectsOnly(JsonRead::strictArr(json.value("strategies")), StrategyStats::fromJson);
  // When "overall" is not an object, the page keeps a default SignalOverall.
  if (json.value("overall").isObject()) p.overall = SignalOverall::fromJson(json.value("overall").toObject());
  p.note = JsonRead::shownText(json.value("note"));
  return p;
}

// ---- marketplace

int MarketplaceStrategy::_int(const QJsonValue& v) {
  // A non-number gives 0. A number is cut toward zero, and one outside int gives 0 rather than a
  // clamp. For example, 3.9 gives 3 and 3e9 gives 0.
  if (!v.isDouble()) return 0;
  const double t = std::trunc(v.toDouble());
  return std::fabs(t) < 2147483648.0 ? int(t) : 0;
}

std::optional<double> MarketplaceStrategy::_dbl(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

MarketplaceStrategy MarketplaceStrategy::fromJson(const QJsonObject& json) {
  MarketplaceStrategy m;
  // A missing stats object reads as an empty one, so every count is 0 and the rates are none.
  const QJsonObject stats = JsonRead::strictObj(json.value("stats")).value_or(QJsonObject());
  const std::optional<QJsonObject> rating = JsonRead::strictObj(json.value("rating"));
  m.strategy = JsonRead::text(json.value("strategy"));
  m.description = JsonRead::shownText(json.value("description"));
  m.timeframe = JsonRead::shownText(json.value("timeframe"));
  m.total = _int(stats.value("total"));
  m.open = _int(stats.value("open"));
  m.wins = _int(stats.value("wins"));
  m.losses = _int(stats.value("losses"));
  m.expired = _int(stats.value("expired"));
  m.hitRate = _dbl(stats.value("hitRate"));
  m.expectancy = _dbl(stats.value("expectancy"));
  m.totalR = _dbl(stats.value("totalR")).value_or(0.0);
  m.reliable = JsonRead::flag(stats.value("reliable"));
  m.subscribers = _int(json.value("subscribers"));
  // The rating average and count are set only when "rating" is an object.
  if (rating) {
    m.ratingAverage = _dbl(rating->value("average"));
    m.ratingCount = _int(rating->value("count"));
  }
  return m;
}

MarketplaceStrategyDetail MarketplaceStrategyDetail::fromJson(const QJsonObject& json) {
  const MarketplaceStrategy base = MarketplaceStrategy::fromJson(json);
  std::optional<int> mine;
  // myRating is set only when it is a number, and it goes through the same truncation as the
  // counts.
  if (json.value("myRating").isDouble()) mine = _int(json.value("myRating"));
  return MarketplaceStrategyDetail(mine, JsonRead::flag(json.value("subscribed")), base);
}

// ---- delivery report

DeliveryBlocker _blocker(const QString& wire) {
  static const std::pair<const char*, DeliveryBlocker> kBlockerWires[] = {
      {"strategy-disabled", DeliveryBlocker::strategyDisabled},
      {"signals-disabled", DeliveryBlocker::signalsDisabled},
      {"below-confidence-floor", DeliveryBlocker::belowConfidenceFloor},
      {"excluded-by-filter", DeliveryBlocker::excludedByFilter},
      {"paper-mirror-off", DeliveryBlocker::paperMirrorOff},
      {"no-paper-account", DeliveryBlocker::noPaperAccount},
      {"paper-account-empty", DeliveryBlocker::paperAccountEmpty},
  };
  // Names compare exactly. Any other name, including an empty one, maps to unknown.
  for (const auto& [w, b] : kBlockerWires)
    if (wire == QLatin1String(w)) return b;
  return DeliveryBlocker::unknown;
}

std::optional<DeliveryBlocker> StrategyDelivery::primary() const {
  if (blockers.isEmpty()) return std::nullopt;
  // The primary blocker is the first one in reply order.
  return blockers.first();
}

StrategyDelivery StrategyDelivery::fromJson(const QJsonObject& json) {
  StrategyDelivery d;
  d.id = JsonRead::text(json.value("id"));
  d.confidence = JsonRead::strictOptNum(json.value("confidence")).value_or(0.0);
  d.delivers = JsonRead::flag(json.value("delivers"));
  d.opensPaper = JsonRead::flag(json.value("opensPaper"));
  // Every entry is kept, an unknown name as DeliveryBlocker::unknown, so the count of blockers
  // matches the reply.
  for (const QJsonValue& b : JsonRead::strictArr(json.value("blockers"))) d.blockers.append(_blocker(JsonRead::text(b)));
  return d;
}

StrategyDeliveryReport StrategyDeliveryReport::fromJson(const QJsonObject& json) {
  StrategyDeliveryReport r;
  for (const StrategyDelivery& d :
       JsonRead::objectsOnly(JsonRead::strictArr(json.value("strategies")), StrategyDelivery::fromJson)) {
    // ids keeps each id at its first appearance, while insert lets a later entry replace the
    // stored one. For example, a, b, a gives ids [a, b] with the second a's data.
    if (!r.strategies.contains(d.id)) r.ids.append(d.id);
    r.strategies.insert(d.id, d);
  }
  // "paperKnown" is not kept, whatever its kind.
  return r;
}

SignalSizing SignalSizing::fromJson(const QJsonObject& j) {
  SignalSizing s;
  s.riskAmount = JsonRead::maybeFigure(j.value("riskAmount"));
  s.quantity = JsonRead::maybeFigure(j.value("quantity"));
  s.notional = JsonRead::maybeFigure(j.value("notional"));
  // A missing leverage reads as 1. The value is held within int before narrowing.
  s.leverage = int(std::clamp<qint64>(JsonRead::strictInt(j.value("leverage"), 1), -2147483647, 2147483647));
  s.margin = JsonRead::maybeFigure(j.value("margin"));
  s.marginPercentOfBalance = JsonRead::maybeFigure(j.value("marginPercentOfBalance"));
  // The back end sends no liquidation price, or 0, for a trade that has none: 0 is "none" here.
  s.liquidationPrice = JsonRead::zeroWhenAbsent(j.value("liquidationPrice"));
  return s;
}

SignalPositionLink SignalPositionLink::fromJson(const QJsonObject& j) {
  SignalPositionLink l;
  l.connectionId = JsonRead::text(j.value("connectionId"));
  l.positionId = JsonRead::text(j.value("positionId"));
  l.symbol = JsonRead::text(j.value("symbol"));
  // A missing side reads as "long". Unlike TradeSignal, the case is kept as sent.
  l.side = JsonRead::text(j.value("side"), "long");
  // Read for its kind only; never kept or shown.
  JsonRead::kindOnly(JsonRead::strictNum(j.value("qty")));
  return l;
}
