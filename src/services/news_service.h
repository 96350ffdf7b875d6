#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

// The news service's labels of one headline. Only "bullish", "bearish" and an impact of "high"
// carry a meaning here, matched exactly as the service writes them.
struct NewsClassification {
  QString sentiment;
  QString impact;
  QStringList assets;  // never holds an empty text

  bool isBullish() const { return sentiment == QLatin1String("bullish"); }
  bool isBearish() const { return sentiment == QLatin1String("bearish"); }
  bool isHighImpact() const { return impact == QLatin1String("high"); }
  bool operator==(const NewsClassification&) const = default;
};

// One headline. Any value of a text member is taken in its text form.
struct NewsItem {
  QString title;
  QString summary;
  QString link;
  QString source;
  std::optional<QDateTime> publishedAt;
  std::optional<NewsClassification> classification;

  // How long ago it was published, in whole units rounded down ("just now", "5m ago", "23h ago",
  // "1d ago"); nothing without a time.
  std::optional<QString> age(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

  // A "classification" that is not an object, or "assets" that is not a list, clears *readable.
  static NewsItem fromJson(const QJsonObject& json, bool* readable = nullptr);
  bool operator==(const NewsItem&) const = default;
};

// How often the sentiment labels turned out right, as the service measures it.
struct NewsAccuracy {
  std::optional<double> hitRate;  // a fraction: 0.62 for 62 %
  int total = 0;                  // stories measured
  int horizonHours = 0;

  // The footer line under the headlines.
  QString label() const;

  // Nothing when "overall" is not an object or a count is not a number.
  static std::optional<NewsAccuracy> fromJson(const QJsonObject& data);
  bool operator==(const NewsAccuracy&) const = default;
};

// The client of the news service ("/api/3013"). Its requests need no sign-in and carry no
// headers; nothing is cached, and each read has the house's read limit, which ends it as a failure.
// Neither call fails towards its caller.
class NewsService {
 public:
  // The newest headlines (up to 120) in the service's order, without those lacking a title or a
  // link; nothing when they can't be had.
  QCoro::Task<std::optional<QList<NewsItem>>> list();
  QCoro::Task<std::optional<NewsAccuracy>> accuracy();
};
