#include "services/subscription_service.h"

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

Subscription Subscription::fromJson(const QJsonObject& json) {
  Subscription s;
  const QString plan = JsonRead::str(json.value("planId"));
  const QString status = JsonRead::str(json.value("status"));
  if (!plan.isEmpty()) s.planId = plan;
  if (!status.isEmpty()) s.status = status;
  return s;
}

QCoro::Task<std::optional<Subscription>> SubscriptionService::mine() {
  ApiRequest request = ApiRequest::get(QUrl(ApiConfig::serviceBase(3009) + "/subscription/me"));
  request.timeoutMs = 12000;
  co_return co_await ApiCall::value<Subscription>(request, ApiCall::recordOrNothing<Subscription>());
}
