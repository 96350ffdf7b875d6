#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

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
}  // namespace SignalSortX

// The AI's view of a signal, read from the signal's own object.
struct SignalReview {
  QString aiStance;
  QString aiRationale;
  bool aiSawNews = false;
  bool aiSawSentiment = false;

  bool agrees() const { return aiStance == "agree"; }
  bool disagrees() const { return aiStance == "disagree"; }
  // Nothing without a stance. Throws SignalReadError for a member of the wrong kind.
  static std::optional<SignalReview> fromJson(const QJsonObject& json);
};

// One trading signal raised by the service's scanner.
struct TradeSignal {
  QString id;
  QString symbol;  // upper case
  QString timeframe;
  QString strategy;  // a built-in strategy name, or "user:" and a user strategy's id
  std::optional<QString> strategyName;
  QString side = "long";  // lower case
  double entry = 0;
  double stopLoss = 0;
  QList<double> takeProfits;  // only the targets above 0, in order
  double riskReward = 0;
  double riskPct = 0;  // the stop distance as a fraction of the entry
  int suggestedLeverage = 1;
  double confidence = 0;  // 0 to 1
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

  // Throws SignalReadError when a strictly typed member holds another kind of value.
  static TradeSignal fromJson(const QJsonObject& json);
};

// A member of a strictly typed key held a value of another kind: the whole reply is unreadable.
struct SignalReadError : std::exception {
  const char* what() const noexcept override { return "unreadable signal"; }
};

// One page of the feed.
struct SignalPage {
  QList<TradeSignal> items;  // in the server's order
  int page = 1;
  int totalPages = 1;
};

// The filters and order of one feed request.
struct SignalQuery {
  std::optional<SignalStatus> status;
  int page = 1;
  int limit = 20;
  QString symbol;
  QString strategy;
  QString side;
  QString timeframe;
  std::optional<double> minConfidence;
  std::optional<bool> stacked;
  SignalSort sortBy = SignalSort::newest;
  bool descending = true;
};

// The client of the signals service ("/api/3011"). It keeps no state; every screen builds its own.
class SignalService {
 public:
  static QString _baseUrl();

  // A page or the text to show, never both. Never throws.
  QCoro::Task<QPair<std::optional<SignalPage>, std::optional<QString>>> list(SignalQuery query = {});
};
