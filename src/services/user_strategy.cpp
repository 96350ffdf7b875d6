/*
 * Maps the strategy enums to and from their wire names and display labels through fixed tables,
 * and reads, writes and describes the conditions and strategies built from them. Each table row
 * pairs an enum value with its wire name and label, and lookups go through WireNames. Each parse
 * falls back to a fixed default for text it does not know. The fromJson readers fill defaults for
 * missing fields, and the toJson writers set keys in a fixed order through OrderedJson.
 * strategyOptionsFor turns built-in names and user strategies into picker entries.
 */
#include "services/user_strategy.h"

#include <QLocale>
#include <cmath>
#include <iterator>

#include "services/json_read.h"
#include "services/wire_names.h"
#include "ui/server_text.h"

namespace {


// One pattern's row; lookback is the flag that usesLookback answers for that pattern.
struct UserPatternRow {
  UserPattern value;
  const char* wire;
  const char* label;
  bool lookback;
};

// values() walks these rows, so this order is the order it gives. A pattern without a row here is
// missing from values().
const UserPatternRow kPatternRows[] = {
    {UserPattern::bullishOrderBlock, "bullishOrderBlock", "Bullish order block", true},
    {UserPattern::bearishOrderBlock, "bearishOrderBlock", "Bearish order block", true},
    {UserPattern::bullishFairValueGap, "bullishFairValueGap", "Unfilled bullish fair value gap", false},
    {UserPattern::bearishFairValueGap, "bearishFairValueGap", "Unfilled bearish fair value gap", false},
    {UserPattern::bullishLiquiditySweep, "bullishLiquiditySweep", "Bullish liquidity sweep", true},
    {UserPattern::bearishLiquiditySweep, "bearishLiquiditySweep", "Bearish liquidity sweep", true},
    {UserPattern::bullishBreakOfStructure, "bullishBreakOfStructure", "Bullish break of structure", true},
    {UserPattern::bearishBreakOfStructure, "bearishBreakOfStructure", "Bearish break of structure", true},
    {UserPattern::bullishChangeOfCharacter, "bullishChangeOfCharacter", "Bullish change of character", true},
    {UserPattern::bearishChangeOfCharacter, "bearishChangeOfCharacter", "Bearish change of character", true},
    {UserPattern::bullishSrBreakout, "bullishSrBreakout", "Bullish S/R breakout", true},
    {UserPattern::bearishSrBreakout, "bearishSrBreakout", "Bearish S/R breakout", true},
    {UserPattern::hammer, "hammer", "Hammer", false},
    {UserPattern::shootingStar, "shootingStar", "Shooting star", false},
    {UserPattern::bullishEngulfing, "bullishEngulfing", "Bullish engulfing", false},
    {UserPattern::bearishEngulfing, "bearishEngulfing", "Bearish engulfing", false},
    {UserPattern::nearSupport, "nearSupport", "Price at support", true},
    {UserPattern::nearResistance, "nearResistance", "Price at resistance", true},
    {UserPattern::bounceOffSupport, "bounceOffSupport", "Bounce off support", true},
    {UserPattern::rejectionAtResistance, "rejectionAtResistance", "Rejection at resistance", true},
};

// wire, label and usesLookback all go through this one lookup, so they read the same row.
const UserPatternRow& patternRow(UserPattern p) { return WireNames::row(kPatternRows, p); }

const WireNames::Named<UserIndicator> kIndicatorRows[] = {
    {UserIndicator::rsi, "rsi", "RSI"},
    {UserIndicator::ema, "ema", "EMA"},
    {UserIndicator::sma, "sma", "SMA"},
    {UserIndicator::volumeRatio, "volumeRatio", "Volume ratio"},
};

// Labels are symbols or short phrases so that describe() reads as "RSI(14) < 30".
const WireNames::Named<ConditionOperator> kOperatorRows[] = {
    {ConditionOperator::lt, "lt", "<"},
    {ConditionOperator::gt, "gt", ">"},
    {ConditionOperator::crossesAbove, "crossesAbove", "crosses above"},
    {ConditionOperator::crossesBelow, "crossesBelow", "crosses below"},
};

// A level as a condition shows it: whole numbers without decimals, others in their shortest form.
QString conditionValueText(double v) {
  // Whole values print as integers, so 30.0 gives "30". The 1e15 bound keeps the qint64 cast in
  // range; larger or fractional values such as 30.5 take the shortest form, "30.5".
  if (std::trunc(v) == v && std::fabs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

ConditionKind ConditionKindX::parse(const std::optional<QString>& wire) {
  // Absent text gives indicator, and so does any other text, including "Pattern".
  return wire && *wire == "pattern" ? ConditionKind::pattern : ConditionKind::indicator;
}
QString ConditionKindX::wire(ConditionKind k) { return k == ConditionKind::pattern ? "pattern" : "indicator"; }

UserIndicator UserIndicatorX::parse(const std::optional<QString>& wire) {
  return WireNames::parse(kIndicatorRows, wire, UserIndicator::rsi);
}
QString UserIndicatorX::wire(UserIndicator i) { return QString::fromLatin1(WireNames::row(kIndicatorRows, i).wire); }
QString UserIndicatorX::label(UserIndicator i) { return QString::fromLatin1(WireNames::row(kIndicatorRows, i).label); }

ConditionOperator ConditionOperatorX::parse(const std::optional<QString>& wire) {
  return WireNames::parse(kOperatorRows, wire, ConditionOperator::lt);
}
QString ConditionOperatorX::wire(ConditionOperator o) { return QString::fromLatin1(WireNames::row(kOperatorRows, o).wire); }
QString ConditionOperatorX::label(ConditionOperator o) {
  return QString::fromLatin1(WireNames::row(kOperatorRows, o).label);
}

QList<UserPattern> UserPatternX::values() {
  QList<UserPattern> out;
  // One entry per row, in table order.
  for (const UserPatternRow& r : kPatternRows) out.append(r.value);
  return out;
}
UserPattern UserPatternX::parse(const std::optional<QString>& wire) {
  return WireNames::parse(kPatternRows, wire, UserPattern::bullishOrderBlock);
}
QString UserPatternX::wire(UserPattern p) { return QString::fromLatin1(patternRow(p).wire); }
QString UserPatternX::label(UserPattern p) { return QString::fromLatin1(patternRow(p).label); }
bool UserPatternX::usesLookback(UserPattern p) { return patternRow(p).lookback; }

StopPlacement StopPlacementX::parse(const std::optional<QString>& wire) {
  // Only the exact text "level" gives level; anything else, absent included, gives atr.
  return wire && *wire == "level" ? StopPlacement::level : StopPlacement::atr;
}
QString StopPlacementX::wire(StopPlacement s) { return s == StopPlacement::level ? "level" : "atr"; }
QString StopPlacementX::label(StopPlacement s) { return s == StopPlacement::level ? "Behind level" : "From entry"; }

// ---- conditions

StrategyCondition StrategyCondition::fromJson(const QJsonObject& json) {
  StrategyCondition c;
  // The kind decides which group of fields is read; the other group stays none, and toJson and
  // describe rely on that.
  c.kind = ConditionKindX::parse(JsonRead::strictOptStr(json.value("kind")));
  if (c.kind == ConditionKind::pattern) {
    c.pattern = UserPatternX::parse(JsonRead::strictOptStr(json.value("pattern")));
    // Unlike the indicator fields, these get no default: none read here stays none when sent.
    c.lookback = JsonRead::strictOptInt(json.value("lookback"));
    c.within = JsonRead::strictOptInt(json.value("within"));
  } else {
    c.indicator = UserIndicatorX::parse(JsonRead::strictOptStr(json.value("indicator")));
    // A missing period or value falls back to 14 or 0.0, the same defaults that toJson and
    // describe use.
    c.period = JsonRead::strictOptInt(json.value("period")).value_or(14);
    c.operator_ = ConditionOperatorX::parse(JsonRead::strictOptStr(json.value("operator")));
    c.value = JsonRead::strictOptNum(json.value("value")).value_or(0.0);
  }
  return c;
}

QByteArray StrategyCondition::toJson() const {
  OrderedJson o;
  o.text("kind", ConditionKindX::wire(kind));
  if (kind == ConditionKind::pattern) {
    // A pattern that is none is written as bullishOrderBlock, the parse default, so reading it
    // back gives the same pattern.
    o.text("pattern", UserPatternX::wire(pattern.value_or(UserPattern::bullishOrderBlock)));
    if (lookback) o.integer("lookback", *lookback);
    if (within) o.integer("within", *within);
  } else {
    o.text("indicator", UserIndicatorX::wire(indicator.value_or(UserIndicator::rsi)));
    // The indicator fields are always written, with the defaults standing in for none. An empty
    // indicator condition sends rsi, period 14, lt and value 0.
    o.integer("period", period.value_or(14));
    o.text("operator", ConditionOperatorX::wire(operator_.value_or(ConditionOperator::lt)));
    o.real("value", value.value_or(0.0));
  }
  return o.bytes();
}

QString StrategyCondition::describe() const {
  if (kind == ConditionKind::pattern) {
    const QString label = UserPatternX::label(pattern.value_or(UserPattern::bullishOrderBlock));
    // A within of 1 or none adds nothing. Hammer with within 3 gives "Hammer within 3 bars"; with
    // within 1 it gives just "Hammer".
    if (within && *within > 1) return label + " within " + QString::number(*within) + " bars";
    return label;
  }
  // For example, ema with period 50, operator gt and value 101.25 gives "EMA(50) > 101.25".
  return UserIndicatorX::label(indicator.value_or(UserIndicator::rsi)) + "(" + QString::number(period.value_or(14)) +
         ") " + ConditionOperatorX::label(operator_.value_or(ConditionOperator::lt)) + " " +
         conditionValueText(value.value_or(0.0));
}

// ---- strategies

UserStrategy UserStrategy::copyWith(bool enabled_) const {
  // Everything except enabled is kept, including id and createdAt.
  UserStrategy c = *this;
  c.enabled = enabled_;
  return c;
}

UserStrategy UserStrategy::fromJson(const QJsonObject& json) {
  UserStrategy s;
  // The id is read from "id" or "_id", whichever JsonRead::either picks.
  s.id = JsonRead::text(JsonRead::either(json, "id", "_id"));
  s.name = JsonRead::shownText(json.value("name"));
  // A missing timeframe or side takes the same default as a new UserStrategy.
  s.timeframe = JsonRead::text(json.value("timeframe"), "15m");
  s.side = JsonRead::text(json.value("side"), "long");
  // Each entry is read with StrategyCondition::fromJson, through JsonRead::objectsOnly.
  s.conditions = JsonRead::objectsOnly(JsonRead::strictArr(json.value("conditions")), StrategyCondition::fromJson);
  s.stopAtrMultiple = JsonRead::strictOptNum(json.value("stopAtrMultiple")).value_or(1.5);
  s.stopPlacement = StopPlacementX::parse(JsonRead::strictOptStr(json.value("stopPlacement")));
  s.enabled = JsonRead::flag(json.value("enabled"));
  // createdAt stays none when the key is absent. Otherwise its text goes through TradeSignal's
  // time reader, so strategies and signals read times the same way.
  if (!JsonRead::absent(json.value("createdAt"))) s.createdAt = TradeSignal::_time(QJsonValue(JsonRead::text(json.value("createdAt"))));
  return s;
}

QByteArray UserStrategy::toJson() const {
  QByteArray list = "[";
  // Conditions are joined by commas inside brackets: conditions A and B give "[A,B]", and no
  // conditions give "[]".
  for (qsizetype i = 0; i < conditions.size(); ++i) list += (i ? "," : "") + conditions[i].toJson();
  list += "]";
  // raw puts the list in as JSON rather than as a quoted string.
  return OrderedJson()
      .text("name", name)
      .text("timeframe", timeframe)
      .text("side", side)
      .raw("conditions", list)
      .real("stopAtrMultiple", stopAtrMultiple)
      .text("stopPlacement", StopPlacementX::wire(stopPlacement))
      .flag("enabled", enabled)
      .bytes();
}

QList<StrategyOption> strategyOptionsFor(const QStringList& names, const QList<UserStrategy>& strategies) {
  QList<StrategyOption> out;
  // Every picker draws the label as it stands, so it is the server's name made safe to draw once here.
  for (const QString& n : names) out.append({n, isolatedRun(n)});
  // For example, a strategy with id abc gets the value "user:abc".
  for (const UserStrategy& s : strategies) out.append({"user:" + s.id, isolatedRun(s.name)});
  return out;
}
