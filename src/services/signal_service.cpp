#include "services/signal_service.h"

#include "services/number_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_headers.h"
#include "services/http.h"
#include "services/json_read.h"

namespace {

const QString kSessionExpired = QStringLiteral("Session expired. Please sign in again.");
const QString kSignalsConnectionError = QStringLiteral("Connection error. Check your server.");
const QString kListFailed = QStringLiteral("Could not load signals.");
constexpr double kMaxEpochMs = 8.64e15;
constexpr qint64 kMaxPages = qint64(1) << 30;


using JsonRead::absent;
using JsonRead::text;

double number(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : 0.0; }

std::optional<double> strictNumber(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  if (!v.isDouble()) throw SignalReadError();
  return v.toDouble();
}

std::optional<int> strictInt(const QJsonValue& v) {
  const auto d = strictNumber(v);
  if (!d) return std::nullopt;
  const double t = std::trunc(*d);
  if (!(std::fabs(t) < 2147483648.0)) throw SignalReadError();
  return int(t);
}

std::optional<QString> strictText(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  if (!v.isString()) throw SignalReadError();
  return v.toString();
}

QJsonArray strictList(const QJsonValue& v) {
  if (absent(v)) return {};
  if (!v.isArray()) throw SignalReadError();
  return v.toArray();
}

// Milliseconds since the epoch, or ISO 8601 text with or without a zone; local time.
std::optional<QDateTime> signalTime(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  if (v.isDouble()) {
    const double ms = std::trunc(v.toDouble());
    if (!(std::fabs(ms) <= kMaxEpochMs)) throw SignalReadError();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC).toLocalTime();
  }
  QString s = text(v).trimmed();
  if (s.size() > 10 && s.at(10) == ' ') s[10] = 'T';
  QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

// The reply's "data" member when it is there and not null, else the whole decoded body.
// A body that is not JSON is unreadable.
QJsonValue payloadOf(const HttpResponse& r) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
  if (error.error != QJsonParseError::NoError) throw SignalReadError();
  const QJsonValue whole = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  if (doc.isObject() && !absent(doc.object().value("data"))) return doc.object().value("data");
  return whole;
}

}  // namespace

// ---- status and sort

SignalStatus SignalStatusX::parse(const std::optional<QString>& wire) {
  if (!wire) return SignalStatus::open;
  if (*wire == "target_hit") return SignalStatus::targetHit;
  if (*wire == "stop_hit") return SignalStatus::stopHit;
  if (*wire == "expired") return SignalStatus::expired;
  return SignalStatus::open;
}

QString SignalStatusX::wire(SignalStatus s) {
  switch (s) {
    case SignalStatus::open: return "open";
    case SignalStatus::targetHit: return "target_hit";
    case SignalStatus::stopHit: return "stop_hit";
    case SignalStatus::expired: return "expired";
  }
  return "open";
}

QString SignalStatusX::label(SignalStatus s) {
  switch (s) {
    case SignalStatus::open: return "Open";
    case SignalStatus::targetHit: return "Target hit";
    case SignalStatus::stopHit: return "Stopped out";
    case SignalStatus::expired: return "Expired";
  }
  return "Open";
}

QString SignalSortX::wire(SignalSort s) {
  switch (s) {
    case SignalSort::newest: return "newest";
    case SignalSort::confidence: return "confidence";
    case SignalSort::risk: return "risk";
    case SignalSort::result: return "result";
    case SignalSort::symbol: return "symbol";
  }
  return "newest";
}

QString SignalSortX::label(SignalSort s) {
  switch (s) {
    case SignalSort::newest: return "Newest";
    case SignalSort::confidence: return "Confidence";
    case SignalSort::risk: return "Risk";
    case SignalSort::result: return "Result";
    case SignalSort::symbol: return "Symbol";
  }
  return "Newest";
}

// ---- types

std::optional<SignalReview> SignalReview::fromJson(const QJsonObject& json) {
  const QJsonValue stance = json.value("aiStance");
  strictNumber(json.value("aiConfidence"));  // read only so that a wrong kind fails the reply
  if (absent(stance) || text(stance).isEmpty()) return std::nullopt;
  SignalReview r;
  r.aiStance = text(stance);
  r.aiRationale = text(json.value("aiRationale"));
  r.aiSawNews = json.value("aiSawNews") == QJsonValue(true);
  r.aiSawSentiment = json.value("aiSawSentiment") == QJsonValue(true);
  return r;
}

std::optional<double> TradeSignal::finalTarget() const {
  if (takeProfits.isEmpty()) return std::nullopt;
  return takeProfits.last();
}

QString TradeSignal::strategyLabel() const {
  if (strategyName && !strategyName->isEmpty()) return *strategyName;
  if (strategy.startsWith("user:")) return QStringLiteral("My strategy");
  return strategy;
}

TradeSignal TradeSignal::fromJson(const QJsonObject& json) {
  TradeSignal s;
  const QJsonValue id = json.value("id");
  s.id = text(absent(id) ? json.value("_id") : id);
  s.symbol = text(json.value("symbol")).toUpper();
  s.timeframe = text(json.value("timeframe"));
  s.strategy = text(json.value("strategy"));
  if (const auto name = strictText(json.value("strategyName")); name && !name->trimmed().isEmpty())
    s.strategyName = name->trimmed();
  s.side = text(json.value("side"), "long").toLower();
  s.entry = number(json.value("entry"));
  s.stopLoss = number(json.value("stopLoss"));
  for (const QJsonValue& tp : strictList(json.value("takeProfits")))
    if (number(tp) > 0) s.takeProfits.append(number(tp));
  s.riskReward = number(json.value("riskReward"));
  s.riskPct = number(json.value("riskPct"));
  s.suggestedLeverage = strictInt(json.value("suggestedLeverage")).value_or(1);
  s.confidence = number(json.value("confidence"));
  s.reason = text(json.value("reason"));
  s.status = SignalStatusX::parse(strictText(json.value("status")));
  s.chartToken = text(json.value("chartToken"));
  s.expiresAt = signalTime(json.value("expiresAt"));
  s.realisedR = strictNumber(json.value("realisedR"));
  s.maxFavourableR = strictNumber(json.value("maxFavourableR"));
  s.maxAdverseR = strictNumber(json.value("maxAdverseR"));
  s.barsHeld = strictInt(json.value("barsHeld"));
  // Read and dropped: they can only make the reply unreadable.
  signalTime(json.value("closedAt"));
  signalTime(absent(json.value("createdAt")) ? json.value("barTime") : json.value("createdAt"));
  s.review = SignalReview::fromJson(json);
  return s;
}

// ---- the client

QString SignalService::_baseUrl() { return ApiConfig::serviceBase(3011); }

QCoro::Task<QPair<std::optional<SignalPage>, std::optional<QString>>> SignalService::list(SignalQuery q) {
  using Result = QPair<std::optional<SignalPage>, std::optional<QString>>;
  const auto headers = co_await authHeaders();
  if (!headers) co_return Result{std::nullopt, kSessionExpired};

  QUrlQuery query;
  query.addQueryItem("page", QString::number(q.page));
  query.addQueryItem("limit", QString::number(q.limit));
  if (!q.symbol.isEmpty()) query.addQueryItem("symbol", q.symbol);
  if (!q.strategy.isEmpty()) query.addQueryItem("strategy", q.strategy);
  if (!q.side.isEmpty()) query.addQueryItem("side", q.side);
  if (q.status) query.addQueryItem("status", SignalStatusX::wire(*q.status));
  if (q.minConfidence && *q.minConfidence > 0) query.addQueryItem("minConfidence", NumberText::plain(*q.minConfidence));
  if (!q.timeframe.isEmpty()) query.addQueryItem("timeframe", q.timeframe);
  if (q.stacked) query.addQueryItem("stacked", *q.stacked ? "true" : "false");
  query.addQueryItem("sortBy", SignalSortX::wire(q.sortBy));
  query.addQueryItem("sortOrder", q.descending ? "desc" : "asc");
  // Each value encoded as a whole query component: "&", "+" and "=" inside a value stay data.
  QString encoded;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (!encoded.isEmpty()) encoded += '&';
    encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + '=' +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  QUrl url(_baseUrl() + "/signals");
  url.setQuery(encoded, QUrl::StrictMode);

  const HttpResponse r = co_await Http::get(url, *headers);
  if (r.transportError) co_return Result{std::nullopt, kSignalsConnectionError};
  if (r.status != 200) co_return Result{std::nullopt, ApiError::fromHttp(r, kListFailed).displayMessage()};

  try {
    const QJsonValue payload = payloadOf(r);
    SignalPage page;
    page.page = q.page;
    int limit = q.limit;
    qint64 total = 0;
    if (payload.isObject()) {
      const QJsonObject body = payload.toObject();
      for (const QJsonValue& item : strictList(body.value("data")))
        if (item.isObject()) page.items.append(TradeSignal::fromJson(item.toObject()));
      const QJsonValue t = body.value("total");
      if (t.isDouble()) total = qint64(std::trunc(t.toDouble()));
      if (body.value("limit").isDouble()) limit = int(std::trunc(body.value("limit").toDouble()));
      if (body.value("page").isDouble()) page.page = int(std::trunc(body.value("page").toDouble()));
    }
    if (limit >= 1) {
      const qint64 pages = total <= 0 ? 0 : (total + limit - 1) / limit;
      page.totalPages = int(std::clamp<qint64>(pages, 1, kMaxPages));
    }
    co_return Result{page, std::nullopt};
  } catch (const SignalReadError&) {
    co_return Result{std::nullopt, kSignalsConnectionError};
  }
}
