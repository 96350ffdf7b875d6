/*
 * Reads headlines and the labels' measured accuracy from service 3013 through ApiCall::publicData
 * and turns the JSON into NewsItem and NewsAccuracy values. list asks for up to kListLimit items,
 * skips entries that are not objects or lack a title or a link, and passes one readable flag to
 * every item, so a single malformed classification makes the whole list nothing. accuracy needs an
 * object whose "overall" is an object, and reads its counts through readCount.
 */
#include "services/news_service.h"

#include <QJsonArray>
#include <QUrl>
#include <cmath>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

namespace {

constexpr int kListLimit = 120;

QUrl newsAddress(const QString& path) { return QUrl(ApiConfig::serviceBase(3013) + path); }

// A JSON number as an integer, 0 when missing; any other kind spoils the reply.
bool readCount(const QJsonValue& v, int* out) {
  // A missing count is 0, so an answer without "total" still parses; a count sent as text, such as
  // "12", fails the whole accuracy read.
  if (JsonRead::absent(v)) {
    *out = 0;
    return true;
  }
  const std::optional<int> whole = v.isDouble() ? JsonRead::wholeNumber(v.toDouble()) : std::nullopt;
  if (!whole) return false;
  *out = *whole;
  return true;
}

}  // namespace

std::optional<QString> NewsItem::age(const QDateTime& now) const {
  if (!publishedAt) return std::nullopt;
  // A time after now gives a negative span and reads "just now". Example: 3700 s is 61 min, then 1
  // h, so "1h ago"; 90000 s is 1500 min, then 25 h, so "1d ago".
  const qint64 seconds = publishedAt->secsTo(now);
  if (seconds < 60) return QStringLiteral("just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QString::number(minutes) + "m ago";
  const qint64 hours = minutes / 60;
  if (hours < 24) return QString::number(hours) + "h ago";
  return QString::number(hours / 24) + "d ago";
}

NewsItem NewsItem::fromJson(const QJsonObject& json, bool* readable) {
  auto fail = [readable] {
    if (readable) *readable = false;
  };
  NewsItem item;
  item.title = JsonRead::shownText(json.value("title"));
  item.summary = JsonRead::shownText(json.value("summary"));
  item.link = JsonRead::text(json.value("link"));
  item.source = JsonRead::shownText(json.value("source"));
  item.publishedAt = JsonRead::isoTime(json.value("publishedAt"));

  const QJsonValue c = json.value("classification");
  // Without labels the item is whole: only a present value of the wrong kind counts against it.
  if (JsonRead::absent(c)) return item;
  if (!c.isObject()) {
    fail();
    return item;
  }
  const QJsonObject labels = c.toObject();
  NewsClassification classification;
  classification.sentiment = JsonRead::shownText(labels.value("sentiment"));
  classification.impact = JsonRead::shownText(labels.value("impact"));
  const QJsonValue assets = labels.value("assets");
  if (assets.isArray()) {
    for (const QJsonValue& a : assets.toArray()) {
      const QString asset = JsonRead::shownText(a);
      if (!asset.isEmpty()) classification.assets.append(asset);
    }
  } else if (!JsonRead::absent(assets)) {
    fail();
  }
  // An empty sentiment drops every label, impact and assets included; assets that are not a list
  // still clear readable even when the labels are kept.
  if (!classification.sentiment.isEmpty()) item.classification = classification;
  return item;
}

QString NewsAccuracy::label() const {
  // Fewer than 30 stories give the placeholder even with a rate. Example: hitRate 0.625 over 40
  // stories gives 62.5, rounded to "63% correct over 40 stories".
  if (!hitRate || total < 30) return QStringLiteral("AI-labelled · accuracy still being measured");
  // std::round takes halves away from zero.
  const qint64 percent = qint64(std::round(*hitRate * 100));
  return QStringLiteral("AI-labelled · %1% correct over %2 stories (%3h after publication)")
      .arg(percent)
      .arg(total)
      .arg(horizonHours);
}

std::optional<NewsAccuracy> NewsAccuracy::fromJson(const QJsonObject& data) {
  const QJsonValue overallValue = data.value("overall");
  if (!overallValue.isObject()) return std::nullopt;
  const QJsonObject overall = overallValue.toObject();
  NewsAccuracy a;
  const QJsonValue hitRate = overall.value("hitRate");
  if (hitRate.isDouble()) a.hitRate = hitRate.toDouble();
  int correct = 0;
  // "correct" is only checked for its kind and its value is not kept; "horizonHours" is read
  // beside "overall", not inside it.
  if (!readCount(overall.value("total"), &a.total) || !readCount(overall.value("correct"), &correct) ||
      !readCount(data.value("horizonHours"), &a.horizonHours))
    return std::nullopt;
  return a;
}

QCoro::Task<std::optional<QList<NewsItem>>> NewsService::list() {
  const std::optional<QJsonValue> payload =
      co_await ApiCall::publicData(newsAddress("/news?limit=" + QString::number(kListLimit)));
  // A failed request and a payload that is not a list both give nothing, and the caller cannot
  // tell them apart.
  if (!payload || !payload->isArray()) co_return std::nullopt;
  bool readable = true;
  QList<NewsItem> items;
  for (const QJsonValue& v : payload->toArray()) {
    if (!v.isObject()) continue;
    NewsItem item = NewsItem::fromJson(v.toObject(), &readable);
    if (!readable) co_return std::nullopt;
    if (item.title.isEmpty() || item.link.isEmpty()) continue;
    items.append(std::move(item));
  }
  co_return items;
}

QCoro::Task<std::optional<NewsAccuracy>> NewsService::accuracy() {
  const std::optional<QJsonValue> payload = co_await ApiCall::publicData(newsAddress("/news/accuracy"));
  if (!payload || !payload->isObject()) co_return std::nullopt;
  co_return NewsAccuracy::fromJson(payload->toObject());
}
