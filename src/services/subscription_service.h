#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

// The account's current plan as the subscription service reports it.
struct Subscription {
  QString planId = QStringLiteral("free");
  QString status = QStringLiteral("active");

  static Subscription fromJson(const QJsonObject& json);
  // An active plan other than the free one.
  bool isPaid() const { return status == QLatin1String("active") && planId != QLatin1String("free"); }
};

// What the dashboard needs of the subscription service: the current plan.
class SubscriptionService {
 public:
  // Nothing without a session, on any other status than 200 or a "data" that is not an object;
  // a failed connection or a reply that takes longer than 12 seconds throws.
  QCoro::Task<std::optional<Subscription>> mine();
};
