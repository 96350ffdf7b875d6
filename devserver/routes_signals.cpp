#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Signals service (3011): the feed of trade signals raised by the scanner, the same for every
// user. Open signals sit on a handful of listed assets; SOL has two, so that the newest one can
// be told from the older.

namespace {

const QString kSignalsBase = "/api/3011/signals";
constexpr int kSignalsMaxLimit = 100;

struct Seed {
  const char* symbol;
  const char* strategy;
  const char* timeframe;
  bool isLong;
  double stopPct;      // stop distance from the entry, as a fraction
  double confidence;
  const char* status;  // wire value
  int ageMinutes;      // how long ago the signal was raised
};

// Newest first is the feed's default order, so the ages fix the order.
const Seed kSeeds[] = {
    {"SOL", "trend_pullback", "1h", true, 0.018, 0.74, "open", 12},
    {"BTC", "breakout_retest", "1h", true, 0.012, 0.81, "open", 35},
    {"LINK", "range_reversal", "15m", false, 0.021, 0.63, "open", 58},
    {"SOL", "breakout_retest", "15m", false, 0.015, 0.58, "open", 140},
    {"DOGE", "momentum_burst", "15m", true, 0.027, 0.66, "open", 190},
    {"AVAX", "trend_pullback", "1h", false, 0.019, 0.71, "open", 260},
    {"ETH", "range_reversal", "1h", true, 0.014, 0.69, "target_hit", 600},
    {"XRP", "momentum_burst", "15m", true, 0.022, 0.55, "stop_hit", 900},
    {"ADA", "trend_pullback", "1h", false, 0.02, 0.61, "expired", 1500},
};

double rounded(double price) {
  if (price <= 0) return price;
  const double scale = std::pow(10.0, 4 - std::floor(std::log10(price)));
  return std::round(price * scale) / scale;
}

QJsonObject signalJson(const Seed& s, int index, const QDateTime& now) {
  const SampleAsset* asset = SampleMarkets::bySymbol(s.symbol);
  const double entry = asset ? asset->price : 1.0;
  const double dir = s.isLong ? 1.0 : -1.0;
  const double risk = entry * s.stopPct;
  const QDateTime created = now.addSecs(-60LL * s.ageMinutes);
  QJsonObject o{
      {"_id", QString("66b1c0de%1").arg(index + 1, 16, 16, QChar('0'))},
      {"symbol", QString::fromLatin1(s.symbol)},
      {"timeframe", QString::fromLatin1(s.timeframe)},
      {"strategy", QString::fromLatin1(s.strategy)},
      {"side", s.isLong ? "long" : "short"},
      {"entry", entry},
      {"stopLoss", rounded(entry - dir * risk)},
      {"takeProfits", QJsonArray{rounded(entry + dir * risk * 1.5), rounded(entry + dir * risk * 2.5),
                                 rounded(entry + dir * risk * 4)}},
      {"riskReward", 2.5},
      {"riskPct", s.stopPct},
      {"suggestedLeverage", std::max(1, int(0.05 / s.stopPct))},
      {"confidence", s.confidence},
      {"reason", "Price came back to the level it broke and held it on rising volume."},
      {"status", QString::fromLatin1(s.status)},
      {"chartToken", ""},
      {"createdAt", created.toString(Qt::ISODateWithMs)},
      {"expiresAt", created.addSecs(s.timeframe == QLatin1String("1h") ? 48 * 3600 : 12 * 3600)
                        .toString(Qt::ISODateWithMs)},
  };
  if (QLatin1String(s.status) != QLatin1String("open")) {
    const double r = QLatin1String(s.status) == QLatin1String("target_hit") ? 2.5
                     : QLatin1String(s.status) == QLatin1String("stop_hit") ? -1.0 : 0.0;
    o.insert("realisedR", r);
    o.insert("closedAt", created.addSecs(3 * 3600).toString(Qt::ISODateWithMs));
  }
  return o;
}

DevResponse signalsBadRequest(const QString& message) { return DevResponse::error(400, message, "VALIDATION_FAILED"); }

DevResponse listSignals(const DevRequest& req) {
  const auto page = req.positiveParam("page", 1);
  const auto limit = req.positiveParam("limit", 20);
  if (!page) return signalsBadRequest("page must be a positive whole number");
  if (!limit || *limit > kSignalsMaxLimit) return signalsBadRequest(QString("limit must be between 1 and %1").arg(kSignalsMaxLimit));
  auto param = [&](const QString& key) { return req.query.queryItemValue(key, QUrl::FullyDecoded); };
  const QString status = param("status");
  if (!status.isEmpty() && !QStringList{"open", "target_hit", "stop_hit", "expired"}.contains(status))
    return signalsBadRequest("status must be open, target_hit, stop_hit or expired");
  const QString sortBy = req.query.hasQueryItem("sortBy") ? param("sortBy") : "newest";
  if (!QStringList{"newest", "confidence", "risk", "result", "symbol"}.contains(sortBy))
    return signalsBadRequest("sortBy must be newest, confidence, risk, result or symbol");
  const QString sortOrder = req.query.hasQueryItem("sortOrder") ? param("sortOrder") : "desc";
  if (sortOrder != "asc" && sortOrder != "desc") return signalsBadRequest("sortOrder must be asc or desc");
  const QString symbol = param("symbol").trimmed().toUpper();
  const QString side = param("side").trimmed().toLower();

  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QJsonObject> rows;
  QList<const Seed*> seeds;
  for (int i = 0; i < int(std::size(kSeeds)); ++i) {
    const Seed& s = kSeeds[i];
    if (!status.isEmpty() && status != QLatin1String(s.status)) continue;
    if (!symbol.isEmpty() && symbol != QLatin1String(s.symbol)) continue;
    if (!side.isEmpty() && side != (s.isLong ? "long" : "short")) continue;
    rows.append(signalJson(s, i, now));
    seeds.append(&s);
  }
  QList<int> order(rows.size());
  for (int i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](int i) -> double {
    const Seed& s = *seeds[i];
    if (sortBy == "confidence") return s.confidence;
    if (sortBy == "risk") return s.stopPct;
    if (sortBy == "result") return rows[i].value("realisedR").toDouble(0);
    return -double(s.ageMinutes);  // newest: the youngest is the largest
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (sortBy == "symbol") {
      const int c = std::strcmp(seeds[a]->symbol, seeds[b]->symbol);
      return sortOrder == "desc" ? c > 0 : c < 0;
    }
    return sortOrder == "desc" ? key(a) > key(b) : key(a) < key(b);
  });

  const int total = int(rows.size());
  QJsonArray data;
  for (int i = (*page - 1) * *limit; i < std::min(total, *page * *limit); ++i) data.append(rows[order[i]]);
  return DevResponse::data(QJsonObject{{"data", data}, {"total", total}, {"limit", *limit}, {"page", *page}});
}

}  // namespace

void installSignalRoutes(DevServer& server) { server.routeAuth("GET", kSignalsBase, listSignals); }
