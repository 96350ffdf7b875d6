#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"

// One plan on offer. A plan whose monthly price is not above 0 is free.
struct Plan {
  QString id;
  QString name;
  QString tagline;
  double monthlyUsd = 0;  // only a JSON number counts; numeric text reads as 0
  QStringList features;
  bool highlighted = false;

  bool isPaid() const { return monthlyUsd > 0; }
  // A member of the wrong kind ("id", "name", "tagline" not text, "features" not a list) throws
  // ReplyParseError.
  static Plan fromJson(const QJsonObject& json);
};

// The account's current plan as the subscription service keeps it.
struct Subscription {
  QString planId = QStringLiteral("free");
  QString planName = QStringLiteral("Free");
  QString status = QStringLiteral("active");
  std::optional<QDateTime> currentPeriodEnd;  // local time

  static Subscription fromJson(const QJsonObject& json);
  bool isActive() const { return status == QLatin1String("active"); }
  bool isPending() const { return status == QLatin1String("pending"); }
  // An active plan other than the free one.
  bool isPaid() const { return isActive() && planId != QLatin1String("free"); }
};

enum class InvoiceStatus { awaiting, paid, settled, expired, unknown };

// One crypto invoice for a paid plan: send amountToken of tokenSymbol on network to address.
struct CryptoInvoice {
  QString invoiceId;
  std::optional<double> amountToken;  // nothing: the invoice came without it
  QString tokenSymbol = QStringLiteral("USDT");
  QString network;
  QString address;
  InvoiceStatus status = InvoiceStatus::unknown;
  double receivedToken = 0;
  std::optional<QDateTime> expiresAt;  // local time
  QString paymentUri;

  static CryptoInvoice fromJson(const QJsonObject& json);
  // The status text, lower-cased; an absent value reads as "null" and so as unknown.
  static InvoiceStatus _status(const QJsonValue& value);
  bool isComplete() const { return status == InvoiceStatus::paid || status == InvoiceStatus::settled; }
};

struct CheckoutResult {
  Subscription subscription;
};

// The subscription service (3009): plans, the current plan, crypto invoices and cancelling. It keeps
// no state. Every call has a 12-second limit. A checkout or cancel that left but whose answer was
// lost, or was accepted with an answer that cannot be read, throws ApiCall::AnswerLost: the back end
// may have acted, so the caller reads the plan again.
class SubscriptionService {
 public:
  static constexpr int kTimeLimitMs = 12000;
  static inline const QString kNoPlans = QStringLiteral("No plans returned by the server.");
  static inline const QString kNetworkError = QStringLiteral("Network error. Please try again.");

  // Without a session. {"data": {"plans": [...]}}, {"data": [...]}, {"plans": [...]} and a bare list.
  QCoro::Task<ReadPair<QList<Plan>>> plans();
  // Nothing on any failure, and for an answer that names no plan.
  QCoro::Task<std::optional<Subscription>> mine();
  // The free plan.
  QCoro::Task<ReadPair<CheckoutResult>> checkout(QString planId, QString interval);
  // A paid plan: its invoice.
  QCoro::Task<ReadPair<CryptoInvoice>> cryptoCheckout(QString planId, QString interval);
  // The invoice's current state; nothing on any failure.
  QCoro::Task<std::optional<CryptoInvoice>> cryptoInvoice(QString invoiceId);
  // The plan after cancelling; nothing on any failure but a lost answer or an accepted answer that
  // cannot be read (both throw ApiCall::AnswerLost).
  QCoro::Task<std::optional<Subscription>> cancel();

  // The text of a refused checkout: "message" as text, or a list's entries on lines of their own,
  // else the fallback.
  static QString _err(const QByteArray& body, const QString& fallback);
};
