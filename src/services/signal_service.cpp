#include "services/signal_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <functional>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/http.h"
#include "services/number_text.h"

namespace {

const QString kSignalsUnexpected = QStringLiteral("Unexpected response.");
constexpr qint64 kSignalMaxPages = qint64(1) << 30;


QUrl signalUrl(const QString& path) { return QUrl(SignalService::_baseUrl() + path); }

// What every signal call makes of a reply before its payload is read: the text to show without a
// session, without an answer or for a refusal; nothing when the payload is to be read.
template <class T>
std::optional<SignalService::Result<T>> signalRefused(const std::optional<HttpResponse>& r, const ApiRequest& request,
                                                      const QString& fallback) {
  if (!r) return ApiCall::failed<T>(ApiCall::kSessionExpired);
  if (r->transportError) return ApiCall::failed<T>(ApiCall::kUnreachable);
  if (!request.accepts(r->status)) return ApiCall::failed<T>(ApiCall::errorText(*r, fallback));
  return std::nullopt;
}

// A read that answers a value or the text to show: the session's, the connection's, the server's
// or `fallback`; a body that is not JSON is read as a broken connection.
template <class T>
QCoro::Task<SignalService::Result<T>> signalReadOr(QUrl url, QString fallback, ApiCall::ReadData<T> build) {
  const ApiRequest request = ApiRequest::get(std::move(url));
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (auto refused = signalRefused<T>(r, request, fallback)) co_return *refused;
  try {
    co_return build(SignalService::_data(*r));
  } catch (const ReplyParseError&) {
    co_return ApiCall::failed<T>(ApiCall::kUnreachable);
  }
}

// A read: the payload of a 200 reply made into a value; nothing on any other status, on a payload
// of another shape, without a session and on any failure.
template <class T>
QCoro::Task<std::optional<T>> signalRead(QString path, std::function<std::optional<T>(const QJsonValue&)> build) {
  const SignalService::Result<T> read =
      co_await signalReadOr<T>(signalUrl(path), QString(), [build](const QJsonValue& payload) {
        std::optional<T> value = build(payload);
        return value ? ApiCall::succeeded<T>(std::move(*value)) : ApiCall::failed<T>(kSignalsUnexpected);
      });
  co_return read.first;
}

// A write that answers an error text: none when the status is accepted, onFailure when no answer came.
QCoro::Task<std::optional<QString>> signalWrite(QByteArray method, QString path, QByteArray body, QString fallback,
                                                QString onFailure) {
  try {
    co_return co_await ApiCall::write(ApiRequest::send(method, signalUrl(path), body, ApiRequest::k200or201), fallback);
  } catch (const ApiCall::AnswerLost&) {
    throw;  // it may have been stored: the caller reads it again
  } catch (const NetworkFailure&) {
    co_return onFailure;
  }
}

// A write that answers a value read from the payload object, or the text to show; a request sent
// whose answer was lost throws ApiCall::AnswerLost. What `stores` says of the write: a write that
// stores something has been carried out once it is accepted, so an answer that cannot be read
// then throws AnswerLost too; one that stores nothing (a backtest) fails plainly, and one that
// ran out of time says `timedOut`.
struct SignalWriteKind {
  bool stores = true;
  QString timedOut;
};

template <class T>
QCoro::Task<SignalService::Result<T>> signalWriteFor(ApiRequest request, QString fallback,
                                                     std::function<T(const QJsonObject&)> build,
                                                     SignalWriteKind kind = {}) {
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (r && r->transportError) {
    if (!kind.stores && r->timedOut && !kind.timedOut.isEmpty()) co_return ApiCall::failed<T>(kind.timedOut);
    // Sent without an answer: the back end may have saved it, which a plain failure would hide.
    if (kind.stores && ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  }
  if (auto refused = signalRefused<T>(r, request, fallback)) co_return *refused;
  const auto read = [&] {
    const QJsonValue payload = SignalService::_data(*r);
    if (!payload.isObject()) return ApiCall::failed<T>(kSignalsUnexpected);
    return ApiCall::succeeded<T>(build(payload.toObject()));
  };
  if (kind.stores) co_return ApiCall::writtenAnswer(read);
  try {
    co_return read();
  } catch (const ReplyParseError&) {
    co_return ApiCall::failed<T>(ApiCall::kUnreachable);
  }
}

ApiRequest strategyWrite(QByteArray method, const QString& path, std::optional<QByteArray> body = std::nullopt) {
  return ApiRequest::send(std::move(method), signalUrl(path), std::move(body), ApiRequest::k200or201);
}

// A user strategy's own address: its id is one path segment, whatever it holds.
QString strategyPath(const QString& id) { return "/signals/user-strategies/" + Http::segment(id); }

// Builders for the reads: a value when the payload has the expected shape.
template <class T>
std::function<std::optional<T>(const QJsonValue&)> signalObjectOf(T (*read)(const QJsonObject&)) {
  return [read](const QJsonValue& v) -> std::optional<T> {
    if (!v.isObject()) return std::nullopt;
    return read(v.toObject());
  };
}
template <class T>
std::function<std::optional<QList<T>>(const QJsonValue&)> signalListOf(T (*read)(const QJsonObject&)) {
  return [read](const QJsonValue& v) -> std::optional<QList<T>> {
    if (!v.isArray()) return std::nullopt;
    return JsonRead::objectsOnly(v.toArray(), read);
  };
}

// A path with its query, each value encoded as a whole query component: "&", "+" and "=" inside a
// value stay data.
QUrl signalQueryUrl(const QString& path, const QList<QPair<QString, QString>>& items) {
  QString encoded;
  for (const auto& [key, value] : items) {
    if (!encoded.isEmpty()) encoded += '&';
    encoded += Http::queryValue(key) + '=' + Http::queryValue(value);
  }
  QUrl url = signalUrl(path);
  url.setQuery(encoded, QUrl::StrictMode);
  return url;
}

// A marketplace strategy's name as one path segment: "/" and " " stay data.
QString marketplacePath(const QString& name) { return "/signals/marketplace/" + Http::segment(name); }

}  // namespace

QString SignalService::_baseUrl() { return ApiConfig::serviceBase(3011); }

QJsonValue SignalService::_data(const HttpResponse& r) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
  if (error.error != QJsonParseError::NoError) throw ReplyParseError();
  if (doc.isObject()) {
    const QJsonValue data = doc.object().value("data");
    return JsonRead::absent(data) ? QJsonValue(doc.object()) : data;
  }
  return doc.array();
}

QCoro::Task<SignalService::Result<SignalPage>> SignalService::list(SignalQuery q) {
  QList<QPair<QString, QString>> items{{"page", QString::number(q.page)}, {"limit", QString::number(q.limit)}};
  if (!q.symbol.isEmpty()) items.append({"symbol", q.symbol});
  if (!q.strategy.isEmpty()) items.append({"strategy", q.strategy});
  if (!q.side.isEmpty()) items.append({"side", q.side});
  if (q.status) items.append({"status", SignalStatusX::wire(*q.status)});
  if (q.minConfidence && *q.minConfidence > 0) items.append({"minConfidence", NumberText::plain(*q.minConfidence)});
  if (!q.timeframe.isEmpty()) items.append({"timeframe", q.timeframe});
  if (q.stacked) items.append({"stacked", QString(*q.stacked ? "true" : "false")});
  items.append({"sortBy", SignalSortX::wire(q.sortBy)});
  items.append({"sortOrder", QString(q.descending ? "desc" : "asc")});
  const auto read = [q](const QJsonValue& payload) {
    SignalPage page;
    page.page = q.page;
    int limit = q.limit;
    qint64 total = 0;
    // A page without its list is not an empty feed: shown as "no signals" it would hide the ones
    // the back end holds.
    if (!payload.isObject()) JsonRead::wrongKind("a page that is not a record");
    const QJsonObject body = payload.toObject();
    if (!body.value("data").isArray()) JsonRead::wrongKind("a page without its list");
    page.items = JsonRead::objectsOnly(body.value("data").toArray(), TradeSignal::fromJson);
    const QJsonValue t = body.value("total");
    if (t.isDouble()) total = qint64(std::trunc(std::clamp(t.toDouble(), -9.0e18, 9.0e18)));
    // A number cut toward zero; an absurd limit is held to int (it only makes one page of the
    // total), while a page number out of range fails the reply: the next page is counted from it.
    auto whole = [](const QJsonValue& v) { return int(std::clamp(std::trunc(v.toDouble()), -2147483648.0, 2147483647.0)); };
    if (body.value("limit").isDouble()) limit = whole(body.value("limit"));
    if (body.value("page").isDouble()) {
      const std::optional<int> number = JsonRead::wholeNumber(body.value("page").toDouble());
      if (!number) JsonRead::wrongKind("a page number out of range");
      page.page = *number;
    }
    if (limit >= 1) {
      const qint64 pages = total <= 0 ? 0 : total / limit + (total % limit ? 1 : 0);
      page.totalPages = int(std::clamp<qint64>(pages, 1, kSignalMaxPages));
    }
    return ApiCall::succeeded(page);
  };
  co_return co_await signalReadOr<SignalPage>(signalQueryUrl("/signals", items), "Could not load signals.", read);
}

QCoro::Task<std::optional<SignalSubscription>> SignalService::subscription() {
  co_return co_await signalRead<SignalSubscription>("/signals/subscription",
                                                    signalObjectOf(&SignalSubscription::fromJson));
}

QCoro::Task<std::optional<QString>> SignalService::saveSubscription(SignalSubscription s) {
  co_return co_await signalWrite("PUT", "/signals/subscription", s.toJson(), "Could not save your preferences.",
                                 ApiCall::kUnreachable);
}

QCoro::Task<std::optional<QStringList>> SignalService::strategies() {
  co_return co_await signalRead<QStringList>("/signals/strategies", [](const QJsonValue& v) -> std::optional<QStringList> {
    if (!v.isArray()) return std::nullopt;
    QStringList names;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject())
        if (const QString n = JsonRead::text(e.toObject().value("name")); !n.isEmpty()) names.append(n);
    return names;
  });
}

QCoro::Task<StrategyChoices> SignalService::strategyChoices() {
  auto names = strategies();
  auto mine = myStrategies();
  StrategyChoices out;
  out.names = co_await names;
  out.mine = co_await mine;
  co_return out;
}

QCoro::Task<std::optional<StrategyStatsPage>> SignalService::stats() {
  co_return co_await signalRead<StrategyStatsPage>("/signals/stats", signalObjectOf(&StrategyStatsPage::fromJson));
}

QCoro::Task<std::optional<QList<MarketplaceStrategy>>> SignalService::marketplace() {
  co_return co_await signalRead<QList<MarketplaceStrategy>>("/signals/marketplace",
                                                            signalListOf(&MarketplaceStrategy::fromJson));
}

QCoro::Task<std::optional<MarketplaceStrategyDetail>> SignalService::marketplaceDetail(QString name) {
  co_return co_await signalRead<MarketplaceStrategyDetail>(marketplacePath(name),
                                                           signalObjectOf(&MarketplaceStrategyDetail::fromJson));
}

QCoro::Task<std::optional<QString>> SignalService::rateStrategy(QString name, int stars) {
  const QString fallback = QStringLiteral("Could not save your rating.");
  co_return co_await signalWrite("PUT", marketplacePath(name) + "/rating", OrderedJson().integer("stars", stars).bytes(),
                                 fallback, fallback);
}

QCoro::Task<std::optional<QString>> SignalService::setStrategySubscribed(QString name, bool subscribed) {
  const QString fallback = QStringLiteral("Could not change your subscription.");
  co_return co_await signalWrite("PUT", marketplacePath(name) + "/subscription",
                                 OrderedJson().flag("subscribed", subscribed).bytes(), fallback, fallback);
}

QCoro::Task<std::optional<QList<UserStrategy>>> SignalService::myStrategies() {
  co_return co_await signalRead<QList<UserStrategy>>("/signals/user-strategies", signalListOf(&UserStrategy::fromJson));
}

QCoro::Task<SignalService::Result<UserStrategy>> SignalService::createStrategy(UserStrategy s) {
  co_return co_await signalWriteFor<UserStrategy>(strategyWrite("POST", "/signals/user-strategies", s.toJson()),
                                                  "Could not create the strategy.", &UserStrategy::fromJson);
}

QCoro::Task<SignalService::Result<UserStrategy>> SignalService::updateStrategy(QString id, UserStrategy s) {
  // 201 too: the back end saved what was asked, and calling that a failure would revert the switch.
  co_return co_await signalWriteFor<UserStrategy>(strategyWrite("PATCH", strategyPath(id), s.toJson()),
                                                  "Could not save the strategy.", &UserStrategy::fromJson);
}

QCoro::Task<bool> SignalService::deleteStrategy(QString id) {
  const ApiRequest request = ApiRequest::send("DELETE", signalUrl(strategyPath(id)));
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (r && ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  // 204 too: the strategy is gone, and a failure would bring its card back.
  co_return r && !r->transportError && (r->status == 200 || r->status == 204);
}

QCoro::Task<std::optional<StrategyDeliveryReport>> SignalService::deliveryReport() {
  co_return co_await signalRead<StrategyDeliveryReport>("/signals/user-strategies/delivery",
                                                        signalObjectOf(&StrategyDeliveryReport::fromJson));
}

QCoro::Task<SignalService::Result<BacktestReport>> SignalService::backtest(QString id, int days) {
  // Worked out and answered, never stored: it gets the time a long run takes, and running out of
  // it is a plain failure with its own words, not an outcome to check.
  ApiRequest request = strategyWrite("POST", strategyPath(id) + "/backtest?days=" + QString::number(days));
  request.timeoutMs = backtestTimeLimitMs();
  co_return co_await signalWriteFor<BacktestReport>(std::move(request), "Could not run the backtest.",
                                                    &BacktestReport::fromJson, {false, kBacktestTimedOut});
}

namespace {
int& backtestLimitOverride() {
  static int ms = 0;
  return ms;
}
}  // namespace

int SignalService::backtestTimeLimitMs() {
  return backtestLimitOverride() > 0 ? backtestLimitOverride() : kBacktestTimeLimitMs;
}
void SignalService::setBacktestTimeLimitForTests(int ms) { backtestLimitOverride() = ms; }

QCoro::Task<SignalService::Result<SignalSizing>> SignalService::sizing(QString signalId, double balance,
                                                                       double riskPercent, std::optional<int> leverage) {
  QList<QPair<QString, QString>> items{
      {"signalId", signalId}, {"balance", NumberText::plain(balance)}, {"riskPercent", NumberText::plain(riskPercent)}};
  if (leverage) items.append({"leverage", QString::number(*leverage)});
  co_return co_await signalReadOr<SignalSizing>(signalQueryUrl("/signals/sizing", items), "Could not size this signal.",
                                                ApiCall::record<SignalSizing>(kSignalsUnexpected));
}

QCoro::Task<std::optional<SignalPositionLink>> SignalService::myPosition(QString signalId) {
  co_return co_await signalRead<SignalPositionLink>("/signals/paper/position/" + Http::segment(signalId),
                                                    signalObjectOf(&SignalPositionLink::fromJson));
}
