#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The records of the signals service as the client reads them. Readers throw ReplyParseError
// when a strictly typed member holds another kind of value: the whole reply is then unreadable.

// The state of a signal.
enum class SignalStatus { open, targetHit, stopHit, expired };

namespace SignalStatusX {
// "target_hit", "stop_hit" and "expired" give their status; anything else (nothing included) is open.
SignalStatus parse(const std::optional<QString>& wire);
QString wire(SignalStatus s);
QString label(SignalStatus s);
}  // namespace SignalStatusX

// The order of the feed; its wire value is its name.
enum class SignalSort { newest, confidence, risk, result, symbol };

namespace SignalSortX {
QString wire(SignalSort s);
QString label(SignalSort s);
QString descendingText(SignalSort s);
QString ascendingText(SignalSort s);
}  // namespace SignalSortX

// A time in milliseconds since the epoch, in local time; beyond ±8.64e15 it is unreadable.
QDateTime signalEpochTime(double ms);

// The AI's view of a signal, read from the signal's own object.
struct SignalReview {
  QString aiStance;
  QString aiRationale;
  bool aiSawNews = false;
  bool aiSawSentiment = false;

  bool agrees() const { return aiStance == "agree"; }
  bool disagrees() const { return aiStance == "disagree"; }
  // Nothing without a stance.
  static std::optional<SignalReview> fromJson(const QJsonObject& json);
};

// A JSON object written with its members in the order they are added (QJsonObject sorts its
// keys), floating-point members with their ".0": the bodies the back end reads in that form.
class OrderedJson {
 public:
  OrderedJson& raw(const char* key, const QByteArray& json);
  OrderedJson& text(const char* key, const QString& value);
  OrderedJson& flag(const char* key, bool value);
  OrderedJson& integer(const char* key, qint64 value);
  OrderedJson& real(const char* key, double value);  // always a floating-point number ("30.0")
  OrderedJson& texts(const char* key, const QStringList& values);
  QByteArray bytes() const { return "{" + m_members + "}"; }

 private:
  QByteArray m_members;
};

// One trading signal raised by the service's scanner.
struct TradeSignal {
  QString id;
  QString symbol;  // upper case
  QString timeframe;
  QString strategy;  // a built-in strategy name, or "user:" and a user strategy's id
  std::optional<QString> strategyName;
  QString side = "long";  // lower case
  // Nothing: the signal came without the figure.
  std::optional<double> entry;
  std::optional<double> stopLoss;
  QList<double> takeProfits;  // only the targets above 0, in order
  std::optional<double> riskReward;
  std::optional<double> riskPct;  // the stop distance as a fraction of the entry
  int suggestedLeverage = 1;
  std::optional<double> confidence;  // 0 to 1
  QString reason;
  SignalStatus status = SignalStatus::open;
  QString chartToken;
  std::optional<QDateTime> expiresAt;  // local time
  std::optional<double> realisedR;
  std::optional<double> maxFavourableR;
  std::optional<double> maxAdverseR;
  std::optional<int> barsHeld;
  std::optional<SignalReview> review;

  bool isLong() const { return side.toLower() == "long"; }
  std::optional<double> finalTarget() const;
  QString strategyLabel() const;
  // The address of the signal's chart image on the file service; nothing without a token.
  std::optional<QString> chartUrl() const;

  static TradeSignal fromJson(const QJsonObject& json);
  // Milliseconds since the epoch or ISO 8601 text (zone optional, "T" or a space), in local
  // time; nothing when absent or unparsable.
  static std::optional<QDateTime> _time(const QJsonValue& v);
};

// How large a trade on a signal should be for a balance and a risk. A figure the answer lacks or
// sent in another kind is none (drawn "—"); a leverage of another kind makes the whole reply
// unreadable.
struct SignalSizing {
  std::optional<double> riskAmount;
  std::optional<double> quantity;
  std::optional<double> notional;
  int leverage = 1;  // cut toward zero; 1 when missing
  std::optional<double> margin;
  std::optional<double> marginPercentOfBalance;
  double liquidationPrice = 0;  // 0 when there is none

  static SignalSizing fromJson(const QJsonObject& json);
};

// The paper futures position the signals service opened for the user from one signal. A "qty"
// present but not a number makes the reply unreadable.
struct SignalPositionLink {
  QString connectionId;
  QString positionId;
  QString symbol;
  QString side = "long";  // as the service writes it, case kept

  static SignalPositionLink fromJson(const QJsonObject& json);
};

// One page of the feed.
struct SignalPage {
  QList<TradeSignal> items;  // in the server's order
  int page = 1;
  int totalPages = 1;
};

// The user's delivery preferences, read and written with the same keys.
struct SignalSubscription {
  bool enabled = false;
  QStringList symbols;     // empty: every symbol
  QStringList strategies;  // empty: every strategy
  double minConfidence = 0;
  bool mirrorToMyPaper = false;

  static SignalSubscription fromJson(const QJsonObject& json);
  // The five keys in the order "enabled", "symbols", "strategies", "minConfidence", "mirrorToMyPaper".
  QByteArray toJson() const;
  SignalSubscription copyWith(std::optional<bool> enabled = {}, std::optional<QStringList> symbols = {},
                              std::optional<QStringList> strategies = {}, std::optional<double> minConfidence = {},
                              std::optional<bool> mirrorToMyPaper = {}) const;
  // The text form of every element of a list, empty ones dropped; anything else is empty.
  static QStringList _list(const QJsonValue& v);
  bool operator==(const SignalSubscription&) const = default;
};

// One built-in strategy's record.
struct StrategyStats {
  QString name;
  int wins = 0;
  int losses = 0;
  double totalR = 0;
  bool reliable = false;

  double winRate() const { return wins + losses == 0 ? 0.0 : 100.0 * wins / (wins + losses); }
  static StrategyStats fromJson(const QJsonObject& json);
};

// The record of all signals.
struct SignalOverall {
  int totalSignals = 0;
  int open = 0;
  int targetHit = 0;
  int stopHit = 0;
  int expired = 0;
  int paperOpened = 0;
  std::optional<double> avgOpenAgeMinutes;
  std::optional<double> avgHoldMinutes;

  std::optional<double> hitRate() const;
  static SignalOverall fromJson(const QJsonObject& json);
};

// The record of the built-in strategies, as "/signals/stats" answers it.
struct StrategyStatsPage {
  QList<StrategyStats> strategies;
  std::optional<SignalOverall> overall;
  QString note;

  double netR() const;
  static StrategyStatsPage fromJson(const QJsonObject& json);
};

// One built-in strategy offered in the marketplace. Read leniently: nothing here fails.
struct MarketplaceStrategy {
  QString strategy;  // the name, also its key in the marketplace paths
  QString description;
  QString timeframe;
  int total = 0;
  int open = 0;
  int wins = 0;
  int losses = 0;
  int expired = 0;
  std::optional<double> hitRate;  // a fraction from 0 to 1
  std::optional<double> expectancy;
  double totalR = 0;
  bool reliable = false;
  int subscribers = 0;
  std::optional<double> ratingAverage;
  int ratingCount = 0;

  static MarketplaceStrategy fromJson(const QJsonObject& json);
  static int _int(const QJsonValue& v);
  static std::optional<double> _dbl(const QJsonValue& v);
};

struct MarketplaceStrategyDetail : MarketplaceStrategy {
  std::optional<int> myRating;
  bool subscribed = false;

  MarketplaceStrategyDetail() = default;
  MarketplaceStrategyDetail(std::optional<int> myRating, bool subscribed, const MarketplaceStrategy& base)
      : MarketplaceStrategy(base), myRating(myRating), subscribed(subscribed) {}
  static MarketplaceStrategyDetail fromJson(const QJsonObject& json);
};

// Why a strategy's signals do not reach the user or the paper account, in declaration order.
enum class DeliveryBlocker {
  strategyDisabled,
  signalsDisabled,
  belowConfidenceFloor,
  excludedByFilter,
  paperMirrorOff,
  noPaperAccount,
  paperAccountEmpty,
  unknown,
};
DeliveryBlocker _blocker(const QString& wire);

// One user strategy's delivery state.
struct StrategyDelivery {
  QString id;
  double confidence = 0;
  bool delivers = false;
  bool opensPaper = false;
  QList<DeliveryBlocker> blockers;

  std::optional<DeliveryBlocker> primary() const;
  static StrategyDelivery fromJson(const QJsonObject& json);
  bool operator==(const StrategyDelivery&) const = default;
};

// The delivery state of each of the user's strategies, by strategy id in reply order.
struct StrategyDeliveryReport {
  QList<QString> ids;  // the order of the reply; a repeated id keeps its first place
  QMap<QString, StrategyDelivery> strategies;

  static StrategyDeliveryReport fromJson(const QJsonObject& json);
};

// One entry of a strategy picker.
struct StrategyOption {
  QString value;  // a built-in name, or "user:" and a user strategy's id
  QString label;  // ready to draw (through isolatedRun)
  bool operator==(const StrategyOption&) const = default;
};
