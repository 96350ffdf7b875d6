#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/signal_types.h"

// The user's own rule-based strategies. Wire values are the names below, case-sensitive; each
// parse answers its default for any other text.

enum class ConditionKind { indicator, pattern };
namespace ConditionKindX {
ConditionKind parse(const std::optional<QString>& wire);  // only "pattern" gives pattern
QString wire(ConditionKind k);
}  // namespace ConditionKindX

enum class UserIndicator { rsi, ema, sma, volumeRatio };
namespace UserIndicatorX {
UserIndicator parse(const std::optional<QString>& wire);  // default rsi
QString wire(UserIndicator i);
QString label(UserIndicator i);
}  // namespace UserIndicatorX

enum class ConditionOperator { lt, gt, crossesAbove, crossesBelow };
namespace ConditionOperatorX {
ConditionOperator parse(const std::optional<QString>& wire);  // default lt
QString wire(ConditionOperator o);
QString label(ConditionOperator o);
}  // namespace ConditionOperatorX

enum class UserPattern {
  bullishOrderBlock,
  bearishOrderBlock,
  bullishFairValueGap,
  bearishFairValueGap,
  bullishLiquiditySweep,
  bearishLiquiditySweep,
  bullishBreakOfStructure,
  bearishBreakOfStructure,
  bullishChangeOfCharacter,
  bearishChangeOfCharacter,
  bullishSrBreakout,
  bearishSrBreakout,
  hammer,
  shootingStar,
  bullishEngulfing,
  bearishEngulfing,
  nearSupport,
  nearResistance,
  bounceOffSupport,
  rejectionAtResistance,
};
namespace UserPatternX {
QList<UserPattern> values();  // all twenty, in order
UserPattern parse(const std::optional<QString>& wire);  // default bullishOrderBlock
QString wire(UserPattern p);
QString label(UserPattern p);
bool usesLookback(UserPattern p);
}  // namespace UserPatternX

enum class StopPlacement { atr, level };
namespace StopPlacementX {
StopPlacement parse(const std::optional<QString>& wire);  // default atr
QString wire(StopPlacement s);
QString label(StopPlacement s);
}  // namespace StopPlacementX

// One condition; the fields of the other kind are none.
struct StrategyCondition {
  ConditionKind kind = ConditionKind::indicator;
  std::optional<UserIndicator> indicator;
  std::optional<int> period;
  std::optional<ConditionOperator> operator_;
  std::optional<double> value;
  std::optional<UserPattern> pattern;
  std::optional<int> lookback;  // not sent when none: the back end's default applies
  std::optional<int> within;

  static StrategyCondition fromJson(const QJsonObject& json);
  QByteArray toJson() const;
  // The one-line text shown on strategy cards: "RSI(14) < 30", "Hammer within 3 bars".
  QString describe() const;
};

// A user's strategy: conditions that must all hold on the same bar.
struct UserStrategy {
  QString id;
  QString name;
  QString timeframe = "15m";
  QString side = "long";  // "long" or "short", not case-folded
  QList<StrategyCondition> conditions;
  double stopAtrMultiple = 1.5;
  StopPlacement stopPlacement = StopPlacement::atr;
  bool enabled = false;
  std::optional<QDateTime> createdAt;

  bool isLong() const { return side == "long"; }
  UserStrategy copyWith(bool enabled) const;
  static UserStrategy fromJson(const QJsonObject& json);
  // "name", "timeframe", "side", "conditions", "stopAtrMultiple", "stopPlacement", "enabled":
  // the id and the creation time are the back end's.
  QByteArray toJson() const;
};

// The built-in names (value and label the name), then the user's strategies ("user:" + id, name).
QList<StrategyOption> strategyOptionsFor(const QStringList& names, const QList<UserStrategy>& strategies);
