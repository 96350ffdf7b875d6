#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/json_read.h"

struct HttpResponse;

// One leader the user copies.
struct CopySubscription {
  QString id;
  // The copied trader's user name, so that two copies on one account can be told apart; "" when
  // the reply does not carry it.
  QString leaderUsername;
  QString exchange;  // the slug of the user's connection that places the trades
  QString connectionId;  // that connection; "" when the reply does not carry it
  std::optional<double> maxPerTradeUsd;  // nothing: the answer gave none
  QString status = QStringLiteral("active");

  // Every status but "active" counts as paused.
  bool isActive() const { return status == QLatin1String("active"); }
  // A "symbols" that is present and not a list throws ReplyParseError.
  static CopySubscription fromJson(const QJsonObject& json);
  // A copy is paused, resumed and stopped by its id.
  bool identified() const { return !id.isEmpty(); }
};

// A position the back end opened on the user's account for a copied leader.
struct CopiedPosition {
  QString id;  // keeps a position's row through a reload
  QString symbol;
  QString side;  // "long" or "short", in any letter case
  std::optional<double> qty;  // nothing: the answer gave none
  int leverage = 0;
  QString state;  // "open", "pending", "closing", "closed", "failed"
  std::optional<QString> error;

  bool isLong() const { return side.toLower() == QLatin1String("long"); }
  // Exactly "failed": another letter case is some other state.
  bool failed() const { return state == QLatin1String("failed"); }
  // A "createdAt" that is present but not a readable date throws ReplyParseError.
  static CopiedPosition fromJson(const QJsonObject& json);
};

// One of the user's exchange connections the back end lets place copied trades.
struct CopyConnection {
  QString id;
  QString exchange;
  QString label;  // "label", else the exchange slug
  QString apiKeyHint;

  static CopyConnection fromJson(const QJsonObject& json);
  // Copying is started on a connection by its id.
  bool identified() const { return !id.isEmpty(); }
};

// The copy-trading client of the exchange service ("/api/3006"). It keeps no state. Every request
// carries the session headers (nothing is sent without a session) and ends after 12 seconds. The
// reads never throw; a start, pause, resume or stop whose answer was lost (the request left and no
// answer came, or it ran past its limit) throws ApiCall::AnswerLost, since copying with real money
// may then have begun, paused, resumed or ended.
class CopyTradingService {
 public:
  static constexpr int kTimeLimitMs = 12000;
  static inline const QString kNotSignedIn = QStringLiteral("You are not signed in.");

  static QString _baseUrl();

  // Nothing without a session, on a status other than 200, a failed connection or a reply that
  // breaks the reading rules; an item that cannot be read is left out and counted.
  QCoro::Task<std::optional<JsonRead::Rows<CopySubscription>>> mine();
  QCoro::Task<std::optional<JsonRead::Rows<CopiedPosition>>> positions();
  QCoro::Task<std::optional<JsonRead::Rows<CopyConnection>>> eligibleConnections();

  // Nothing on success (200 or 201), else the text to show.
  QCoro::Task<std::optional<QString>> start(QString leaderUsername, QString connectionId, double maxPerTradeUsd);
  // Nothing on success (200 only), else the text to show.
  QCoro::Task<std::optional<QString>> setPaused(QString subscriptionId, bool paused);
  // How many copied positions are still open once copying ended (0 when the reply does not say),
  // or nothing on any other failure. An accepted stop whose body cannot be read throws AnswerLost
  // like a lost one: copying ended, and only the list can say what is left.
  QCoro::Task<std::optional<int>> stop(QString subscriptionId);

  // A refusal's text: a non-empty "message", or the first item of a non-empty "message" list,
  // else the fallback.
  static QString _errorFrom(const HttpResponse& reply, const QString& fallback);
};
