#include "services/subscription_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "services/api_config.h"
#include "services/json_read.h"

namespace {
const QString kCheckoutFallback = QStringLiteral("Could not start checkout.");
const QString kPaymentFallback = QStringLiteral("Could not start the payment.");

QUrl subscriptionUrl(const QString& path) { return QUrl(ApiConfig::serviceBase(3009) + path); }

ApiRequest subscriptionRequest(QByteArray method, const QString& path, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest r = ApiRequest::send(std::move(method), subscriptionUrl(path), std::move(body), ApiRequest::k200or201);
  r.timeoutMs = SubscriptionService::kTimeLimitMs;
  return r;
}

QByteArray checkoutBody(const QString& planId, const QString& interval) {
  return Http::objectBody({{"planId", planId}, {"interval", interval}});
}

// A text member of a plan: absent or null is empty, another kind fails the whole list.
QString planText(const QJsonObject& json, const char* key) { return JsonRead::strictStr(json.value(key)); }

// The reply of a plan change (a checkout or the cancel): a lost answer throws, a failure that never
// reached the back end and a refusal answer their texts, an accepted reply is handed to read with its
// parsed body (one that cannot be read throws as a lost answer does).
template <class T>
QCoro::Task<ReadPair<T>> checkoutCall(ApiRequest request, QString fallback,
                                      std::function<ReadPair<T>(const QJsonValue& body)> read) {
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (!r) co_return ApiCall::failed<T>(ApiCall::kSessionExpired);
  // It left and no answer came (or it hung past its limit): an invoice or a plan change may exist.
  if (ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  if (r->transportError) co_return ApiCall::failed<T>(SubscriptionService::kNetworkError);
  if (!request.accepts(r->status)) co_return ApiCall::failed<T>(SubscriptionService::_err(r->body, fallback));
  // Accepted: the invoice or the plan change exists even when its answer cannot be read.
  co_return ApiCall::writtenAnswer([&] { return read(r->json()); });
}
}  // namespace

Plan Plan::fromJson(const QJsonObject& json) {
  Plan p;
  p.id = planText(json, "id");
  p.name = withoutBidiControls(planText(json, "name"));
  p.tagline = withoutBidiControls(planText(json, "tagline"));
  // A plan without a price in a JSON number (a text included) is the free plan, at 0: the back end
  // sends no price for it.
  p.monthlyUsd = JsonRead::zeroUnlessNumber(json.value("monthlyUsd"));
  for (const QJsonValue& f : JsonRead::strictArr(json.value("features"))) p.features.append(JsonRead::shownText(f));
  p.highlighted = JsonRead::trueOnly(json.value("highlighted"));
  return p;
}

Subscription Subscription::fromJson(const QJsonObject& json) {
  Subscription s;
  s.planId = JsonRead::text(json.value("planId"), s.planId);
  s.planName = JsonRead::shownText(json.value("planName"), s.planName);
  s.status = JsonRead::text(json.value("status"), s.status);
  s.currentPeriodEnd = JsonRead::localDateTime(QJsonValue(JsonRead::text(json.value("currentPeriodEnd"))));
  return s;
}

InvoiceStatus CryptoInvoice::_status(const QJsonValue& value) {
  const QString s = JsonRead::text(value, QStringLiteral("null")).toLower();
  if (s == QLatin1String("awaiting")) return InvoiceStatus::awaiting;
  if (s == QLatin1String("paid")) return InvoiceStatus::paid;
  if (s == QLatin1String("settled")) return InvoiceStatus::settled;
  if (s == QLatin1String("expired")) return InvoiceStatus::expired;
  return InvoiceStatus::unknown;
}

CryptoInvoice CryptoInvoice::fromJson(const QJsonObject& json) {
  CryptoInvoice i;
  i.invoiceId = JsonRead::text(json.value("invoiceId"));
  // Sent as a number or as its text, to keep every digit of the token's amount.
  i.amountToken = JsonRead::maybeFigureOrText(json.value("amountToken"));
  i.tokenSymbol = JsonRead::text(json.value("tokenSymbol"), i.tokenSymbol);
  i.network = JsonRead::text(json.value("network"));
  i.address = JsonRead::text(json.value("address"));
  i.status = _status(json.value("status"));
  // An invoice that names nothing received has had nothing yet: 0 is "none arrived" here.
  i.receivedToken = JsonRead::zeroWhenAbsentOrText(json.value("receivedToken"));
  i.expiresAt = JsonRead::localDateTime(QJsonValue(JsonRead::text(json.value("expiresAt"))));
  i.paymentUri = JsonRead::text(json.value("paymentUri"));
  return i;
}

QString SubscriptionService::_err(const QByteArray& body, const QString& fallback) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return fallback;
  const QJsonValue message = doc.object().value("message");
  if (message.isString()) return JsonRead::shown(message);
  if (message.isArray()) {
    QStringList lines;
    for (const QJsonValue& v : message.toArray()) lines.append(JsonRead::shownText(v, QStringLiteral("null")));
    return lines.join('\n');
  }
  return fallback;
}

QCoro::Task<ReadPair<QList<Plan>>> SubscriptionService::plans() {
  const HttpResponse r = co_await Http::get(subscriptionUrl("/subscription/plans"), {}, kTimeLimitMs);
  const QString network = QStringLiteral("Network error: ");
  if (r.transportError) co_return ApiCall::failed<QList<Plan>>(network + r.errorText);
  if (r.status != 200) co_return ApiCall::failed<QList<Plan>>("Server returned " + QString::number(r.status) + ".");
  const QJsonDocument doc = QJsonDocument::fromJson(r.body);
  if (doc.isNull()) co_return ApiCall::failed<QList<Plan>>(network + "the reply is not JSON");
  QJsonValue list = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  if (list.isObject() && list.toObject().contains("data")) list = list.toObject().value("data");
  if (list.isObject()) list = list.toObject().value("plans");
  QList<Plan> out;
  try {
    for (const QJsonValue& v : JsonRead::strictArr(list))
      if (v.isObject()) out.append(Plan::fromJson(v.toObject()));
  } catch (const ReplyParseError& e) {
    co_return ApiCall::failed<QList<Plan>>(network + e.message);
  }
  if (out.isEmpty()) co_return ApiCall::failed<QList<Plan>>(kNoPlans);
  co_return ApiCall::succeeded(out);
}

QCoro::Task<std::optional<Subscription>> SubscriptionService::mine() {
  ApiRequest request = ApiRequest::get(subscriptionUrl("/subscription/me"));
  request.timeoutMs = kTimeLimitMs;
  try {
    // An object without the plan's id is not the account's plan: read as one, its defaults would show
    // Free while a paid plan is active or pending.
    co_return co_await ApiCall::value<Subscription>(request, [](const QJsonValue& d) -> std::optional<Subscription> {
      if (!d.isObject() || JsonRead::absent(d.toObject().value("planId"))) return std::nullopt;
      return Subscription::fromJson(d.toObject());
    });
  } catch (const NetworkFailure&) {
    co_return std::nullopt;
  }
}

QCoro::Task<ReadPair<CheckoutResult>> SubscriptionService::checkout(QString planId, QString interval) {
  co_return co_await checkoutCall<CheckoutResult>(
      subscriptionRequest("POST", "/subscription/checkout", checkoutBody(planId, interval)), kCheckoutFallback,
      [](const QJsonValue& body) {
        // A reply of another shape would otherwise read as a move to the free plan.
        const QJsonValue data = body.toObject().value("data");
        if (!data.isObject()) return ApiCall::failed<CheckoutResult>(ApiCall::kUnexpected);
        const QJsonValue sub = data.toObject().value("subscription");
        if (!sub.isUndefined() && !sub.isObject()) return ApiCall::failed<CheckoutResult>(ApiCall::kUnexpected);
        return ApiCall::succeeded(CheckoutResult{Subscription::fromJson(sub.toObject())});
      });
}

QCoro::Task<ReadPair<CryptoInvoice>> SubscriptionService::cryptoCheckout(QString planId, QString interval) {
  co_return co_await checkoutCall<CryptoInvoice>(
      subscriptionRequest("POST", "/subscription/crypto/checkout", checkoutBody(planId, interval)), kPaymentFallback,
      [](const QJsonValue& body) {
        const QJsonValue data = body.toObject().value("data");
        if (!data.isObject()) return ApiCall::failed<CryptoInvoice>(ApiCall::kUnexpected);
        const CryptoInvoice invoice = CryptoInvoice::fromJson(data.toObject());
        // An invoice still to pay that names no id cannot be followed to its payment: the invoice
        // exists all the same, so its answer counts as one that cannot be read.
        if (invoice.invoiceId.isEmpty() && !invoice.isComplete())
          return ApiCall::failed<CryptoInvoice>(ApiCall::kUnexpected);
        return ApiCall::succeeded(invoice);
      });
}

QCoro::Task<std::optional<CryptoInvoice>> SubscriptionService::cryptoInvoice(QString invoiceId) {
  // The address layer turns an encoded "." or ".." back into a step up the path: such an id names no
  // invoice and is not sent.
  if (invoiceId == QLatin1String(".") || invoiceId == QLatin1String("..")) co_return std::nullopt;
  ApiRequest request = ApiRequest::get(subscriptionUrl("/subscription/crypto/invoice/" + Http::segment(invoiceId)));
  request.timeoutMs = kTimeLimitMs;
  try {
    co_return co_await ApiCall::value<CryptoInvoice>(request, ApiCall::recordOrNothing<CryptoInvoice>());
  } catch (const NetworkFailure&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<Subscription>> SubscriptionService::cancel() {
  // Accepted, the plan is cancelled even when the answer cannot be read: that answer is lost, not a
  // refusal, so the caller reads the plan again rather than saying the cancel failed.
  const ReadPair<Subscription> cancelled = co_await checkoutCall<Subscription>(
      subscriptionRequest("POST", "/subscription/cancel"), QString(), [](const QJsonValue& body) {
        const QJsonValue data = body.toObject().value("data");
        if (!data.isObject()) return ApiCall::failed<Subscription>(ApiCall::kUnexpected);
        return ApiCall::succeeded(Subscription::fromJson(data.toObject()));
      });
  co_return cancelled.first;
}
