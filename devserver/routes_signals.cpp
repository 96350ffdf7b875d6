/*
 * Serves a demo signals API: a paged, filterable and sortable feed of trade signals, position
 * sizing for one signal, strategy statistics and a marketplace, and per-user subscriptions and
 * custom strategies. The feed is a fixed seed list, built once. signalJson turns each seed into a
 * wire object, pricing it from SampleMarkets and dating it back from the current time. Per-user
 * state lives in one SignalsState that installSignalRoutes creates and that every stateful route
 * lambda shares through a shared pointer. A user's record is created on first touch by
 * SignalsState::of, which seeds two strategies for the demo user. Chart images are registered as
 * files when the routes are installed.
 */
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <memory>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "backtest_reports.h"
#include "dev_qr.h"
#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Signals service (3011): the feed of trade signals raised by the scanner, the same for every
// user. Open signals sit on a handful of listed assets; SOL has two, so that the newest one can
// be told from the older.

namespace {

const QString kSignalsBase = "/api/3011/signals";
// Upper bound for the list's limit parameter; a larger limit is answered with 400, not clamped.
constexpr int kSignalsMaxLimit = 100;

// One feed entry before it is priced: entry, stop, targets and dates are all derived from these
// fields in signalJson.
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

// The demo feed: the hand-picked signals first, then older ones cycling through every symbol,
// strategy (built-in and the demo user's own), timeframe, side and outcome, so the feed pages.
const QList<Seed>& feedSeeds() {
  // Built once on first call and kept for the process. The feed has 9 hand-picked entries plus 64
  // generated ones, 73 in all, and a seed's position in this list is its identity: ids, stacking
  // and AI fields all key off it.
  static const QList<Seed> seeds = [] {
    QList<Seed> out(std::begin(kSeeds), std::end(kSeeds));
    static const char* const symbols[] = {"BTC", "ETH", "SOL", "XRP", "ADA", "DOGE", "AVAX", "LINK"};
    static const char* const strategies[] = {"trend_pullback", "breakout_retest", "range_reversal", "momentum_burst",
                                              "user:us-1"};
    static const char* const statuses[] = {"target_hit", "stop_hit", "expired", "target_hit", "stop_hit", "open"};
    // Generated ages start at 1600 minutes, above the last hand-picked 1500, and grow by 95, so
    // list position still runs newest to oldest. Example i = 5: symbol index 15 % 8 = 7 (LINK),
    // trend_pullback, 1h, short, stop 0.02, confidence 0.65, status open, age 2075. Statuses
    // repeat every 6, so i = 5, 11, …, 59 give 10 more open signals.
    for (int i = 0; i < 64; ++i) {
      out.append(Seed{symbols[(i * 3) % 8], strategies[i % 5], i % 3 == 0 ? "15m" : "1h", i % 2 == 0,
                      0.01 + 0.002 * (i % 9), 0.5 + 0.03 * (i % 16), statuses[i % 6], 1600 + 95 * i});
    }
    return out;
  }();
  return seeds;
}

// Signals that a second strategy agreed with: every fourth one.
bool seedStacked(int index) { return index % 4 == 1; }

// Rounds to five significant digits. For 0.12345678, log10 is about -0.91, the floor is -1, the
// scale is 10^5 and the result is 0.12346. For 64000.4 the scale is 1 and the result is 64000.
// Zero and negatives are returned unchanged because log10 needs a positive input.
double rounded(double price) {
  if (price <= 0) return price;
  const double scale = std::pow(10.0, 4 - std::floor(std::log10(price)));
  return std::round(price * scale) / scale;
}

// The token is also the file-service key under which installSignalRoutes registers the chart, so
// every signal on the same symbol shares one image.
QString signalChartToken(const char* symbol) { return "signal-chart-" + QString::fromLatin1(symbol).toLower(); }

// A static candle chart per symbol, a PNG served by the file service under the signal's chart token.
QByteArray signalChartPng(int seed) {
  // The candle spacing below is sized to this width: the last candle spans 428 to 436, which stays
  // inside 450.
  constexpr int w = 450, h = 260;
  // Packed RGB, 3 bytes per pixel, row-major, starting black before the background fill.
  QByteArray px(qsizetype(w) * h * 3, char(0));
  auto fill = [&](int x0, int y0, int x1, int y1, quint32 rgb) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        // The fill lambda clamps its rectangle to the image, so wicks reaching past the edges
        // cannot write outside the buffer.
        char* p = px.data() + (qsizetype(y) * w + x) * 3;
        p[0] = char(rgb >> 16), p[1] = char(rgb >> 8), p[2] = char(rgb);
      }
  };
  fill(0, 0, w, h, 0x0d1117);
  // 36 candles, each 12 pixels apart. Open and close both come from one sine wave sampled one step
  // apart, so each candle's close is the next candle's open. The seed shifts the phase so
  // different symbols get different curves. Prices stay within 60 to 200 pixels, and wicks add 8
  // pixels either way.
  for (int i = 0; i < 36; ++i) {
    const int open = 130 + int(70 * std::sin((i + seed) * 0.35));
    const int close = 130 + int(70 * std::sin((i + seed + 1) * 0.35));
    const quint32 colour = close < open ? 0x00e5a0 : 0xff5c5c;
    const int x = 8 + i * 12;
    fill(x + 3, std::min(open, close) - 8, x + 5, std::max(open, close) + 8, colour);
    // The body is at least 2 pixels tall, so a flat candle still shows.
    fill(x, std::min(open, close), x + 8, std::min(open, close) + std::max(2, std::abs(open - close)), colour);
  }
  return rgbPng(px, w, h);
}

// DOGE's signals come without a chart.
bool signalHasChart(const char* symbol) { return QLatin1String(symbol) != QLatin1String("DOGE"); }

// A fixed prefix followed by index + 1 in hex, zero-padded to 16 digits. Index 0 gives
// …0000000000000001 and index 15 gives …0000000000000010. seedIndexOf inverts this by scanning.
QString signalIdAt(int index) { return QString("66b1c0de%1").arg(index + 1, 16, 16, QChar('0')); }

// Builds the wire object for one seed at one feed position. The index, not the seed, decides the
// id and the AI fields, so filtering never renumbers a signal.
QJsonObject signalJson(const Seed& s, int index, const QDateTime& now) {
  const SampleAsset* asset = SampleMarkets::bySymbol(s.symbol);
  // A symbol that SampleMarkets does not know gets an entry of 1.0 and is still priced.
  const double entry = asset ? asset->price : 1.0;
  const double dir = s.isLong ? 1.0 : -1.0;
  const double risk = entry * s.stopPct;
  // Signals are dated relative to the request time, so createdAt moves forward on every call while
  // the age stays the same.
  const QDateTime created = now.addSecs(-60LL * s.ageMinutes);
  // Risk is one stop distance, and targets sit at 1.5, 2.5 and 4 times it past the entry. Example:
  // a long at entry 100 with stopPct 0.018 has risk 1.8, stop 98.2 and targets 102.7, 104.5 and
  // 107.2. suggestedLeverage is int(0.05 / 0.018) = 2, never below 1. riskReward is fixed at the
  // middle target's 2.5. Expiry is 48 hours after creation for 1h signals and 12 hours otherwise.
  QJsonObject o{
      {"_id", signalIdAt(index)},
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
      {"chartToken", signalHasChart(s.symbol) ? signalChartToken(s.symbol) : QString()},
      {"createdAt", created.toString(Qt::ISODateWithMs)},
      {"expiresAt", created.addSecs(s.timeframe == QLatin1String("1h") ? 48 * 3600 : 12 * 3600)
                        .toString(Qt::ISODateWithMs)},
  };
  // Indices divisible by 3 carry a full AI verdict: agree when the index is also even, as at 0 and
  // 6, and disagree at 3 and 9. Of the rest, multiples of 7 such as 7 and 14 get a bare neutral
  // stance. 21 takes the first branch. All other signals have no AI fields.
  if (index % 3 == 0) {
    o.insert("aiStance", index % 2 == 0 ? "agree" : "disagree");
    o.insert("aiRationale", index % 2 == 0 ? "Funding is calm and the trend on the higher timeframe agrees."
                                           : "Sentiment turned against this side over the last hours.");
    o.insert("aiSawNews", index % 2 == 0);
    o.insert("aiSawSentiment", true);
  } else if (index % 7 == 0) {
    o.insert("aiStance", "neutral");
  }
  // Every seed whose strategy is a user strategy gets this one fixed display name, whatever the id
  // after the prefix.
  if (QLatin1String(s.strategy).startsWith(QLatin1String("user:"))) o.insert("strategyName", "Oversold bounce");
  // Closed signals gain a result in R: 2.5 for target_hit, -1 for stop_hit and 0 for expired. They
  // are closed 3 hours after creation. Open signals have neither field, which the result sort
  // relies on.
  if (QLatin1String(s.status) != QLatin1String("open")) {
    const double r = QLatin1String(s.status) == QLatin1String("target_hit") ? 2.5
                     : QLatin1String(s.status) == QLatin1String("stop_hit") ? -1.0 : 0.0;
    o.insert("realisedR", r);
    o.insert("closedAt", created.addSecs(3 * 3600).toString(Qt::ISODateWithMs));
  }
  return o;
}

// Validates every query parameter before any work, then filters, sorts and pages.
DevResponse listSignals(const DevRequest& req) {
  // Page and limit fall back to 1 and 20 when absent. When positiveParam yields nothing, the
  // request gets 400.
  const auto page = req.positiveParam("page", 1);
  const auto limit = req.positiveParam("limit", 20);
  if (!page) return DevResponse::badRequest("page must be a positive whole number");
  if (!limit || *limit > kSignalsMaxLimit) return DevResponse::badRequest(QString("limit must be between 1 and %1").arg(kSignalsMaxLimit));
  auto param = [&](const QString& key) { return req.query.queryItemValue(key, QUrl::FullyDecoded); };
  const QString status = param("status");
  if (!status.isEmpty() && !QStringList{"open", "target_hit", "stop_hit", "expired"}.contains(status))
    return DevResponse::badRequest("status must be open, target_hit, stop_hit or expired");
  // The default applies only when sortBy is absent. An empty sortBy= fails the list check and gets
  // 400; sortOrder behaves the same way.
  const QString sortBy = req.query.hasQueryItem("sortBy") ? param("sortBy") : "newest";
  if (!QStringList{"newest", "confidence", "risk", "result", "symbol"}.contains(sortBy))
    return DevResponse::badRequest("sortBy must be newest, confidence, risk, result or symbol");
  const QString sortOrder = req.query.hasQueryItem("sortOrder") ? param("sortOrder") : "desc";
  if (sortOrder != "asc" && sortOrder != "desc") return DevResponse::badRequest("sortOrder must be asc or desc");
  // Symbol and side are case-normalised and trimmed, while strategy and timeframe are only
  // trimmed, so they must match case exactly.
  const QString symbol = param("symbol").trimmed().toUpper();
  const QString side = param("side").trimmed().toLower();
  const QString strategy = param("strategy").trimmed();
  const QString timeframe = param("timeframe").trimmed();
  // Missing or unparseable text converts to 0, which keeps every seed since all confidences are at
  // least 0.5.
  const double minConfidence = param("minConfidence").toDouble();
  // Only the exact text true turns this on. It keeps positions where index % 4 == 1 (1, 5, 9, …),
  // and these are feed positions, not positions in the filtered list.
  const bool stackedOnly = param("stacked") == QLatin1String("true");

  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QJsonObject> rows;
  // Kept parallel to rows, with the same position in each, so the sort can read raw seed fields
  // without re-parsing JSON. The pointers stay valid because feedSeeds' list is static.
  QList<const Seed*> seeds;
  const QList<Seed>& all = feedSeeds();
  for (int i = 0; i < int(all.size()); ++i) {
    const Seed& s = all[i];
    if (!status.isEmpty() && status != QLatin1String(s.status)) continue;
    if (!symbol.isEmpty() && symbol != QLatin1String(s.symbol)) continue;
    if (!side.isEmpty() && side != (s.isLong ? "long" : "short")) continue;
    if (!strategy.isEmpty() && strategy != QLatin1String(s.strategy)) continue;
    if (!timeframe.isEmpty() && timeframe != QLatin1String(s.timeframe)) continue;
    if (s.confidence < minConfidence) continue;
    if (stackedOnly && !seedStacked(i)) continue;
    rows.append(signalJson(s, i, now));
    seeds.append(&s);
  }
  // Sorting a permutation of row positions leaves rows and seeds aligned.
  QList<int> order(rows.size());
  for (int i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](int i) -> double {
    const Seed& s = *seeds[i];
    if (sortBy == "confidence") return s.confidence;
    if (sortBy == "risk") return s.stopPct;
    // Open signals have no realisedR and count as 0, so they sort together with expired ones.
    if (sortBy == "result") return rows[i].value("realisedR").toDouble(0);
    return -double(s.ageMinutes);  // newest: the youngest is the largest
  };
  // Stable, so ties keep feed order, which is newest first. sortOrder only flips the comparison,
  // so in ascending order tied rows still come out newest first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (sortBy == "symbol") {
      const int c = std::strcmp(seeds[a]->symbol, seeds[b]->symbol);
      return sortOrder == "desc" ? c > 0 : c < 0;
    }
    return sortOrder == "desc" ? key(a) > key(b) : key(a) < key(b);
  });

  // total counts every filtered match, not just the rows on the returned page.
  const int total = int(rows.size());
  QJsonArray data;
  // pageRows decides the slice; the loop copies only that window, in sorted order.
  const DevResponse::PageRows span = DevResponse::pageRows(total, *page, *limit);
  for (int i = span.first; i < span.end; ++i) data.append(rows[order[i]]);
  return DevResponse::data(QJsonObject{{"data", data}, {"total", total}, {"limit", *limit}, {"page", *page}});
}

// The feed's index of a signal id; -1 when no signal has it.
int seedIndexOf(const QString& id) {
  // A linear scan that rebuilds every id; an unknown or malformed id yields -1.
  for (int i = 0; i < int(feedSeeds().size()); ++i)
    if (id == signalIdAt(i)) return i;
  return -1;
}

DevResponse signalNotFound() { return DevResponse::error(404, "Signal not found", "SIGNAL_NOT_FOUND"); }

// The size of a trade on an open signal: the risk of the balance spread over the stop distance.
DevResponse sizeSignal(const DevRequest& req) {
  // Sizing requires a known signal (else 404) that is still open (else 400), before any number is
  // checked.
  const int index = seedIndexOf(req.query.queryItemValue("signalId", QUrl::FullyDecoded));
  if (index < 0) return signalNotFound();
  const Seed& seed = feedSeeds()[index];
  if (QLatin1String(seed.status) != QLatin1String("open"))
    return DevResponse::error(400, "Only an open signal can be sized", "SIGNAL_CANNOT_SIZE");
  // leverageOk starts true because leverage is optional: only a leverage parameter that is present
  // but unparseable fails.
  bool balanceOk = false, riskOk = false, leverageOk = true;
  const double balance = req.query.queryItemValue("balance").toDouble(&balanceOk);
  const double risk = req.query.queryItemValue("riskPercent").toDouble(&riskOk);
  const QJsonObject signal = signalJson(seed, index, QDateTime::currentDateTimeUtc());
  // Without a leverage parameter, the signal's own suggestedLeverage is used, read back from the
  // JSON so the two cannot drift apart.
  int leverage = signal.value("suggestedLeverage").toInt(1);
  if (req.query.hasQueryItem("leverage")) leverage = req.query.queryItemValue("leverage").toInt(&leverageOk);
  // riskPercent may be 100 but not 0, and the !(x > 0) form also rejects NaN.
  if (!balanceOk || !(balance > 0) || !riskOk || !(risk > 0 && risk <= 100) || !leverageOk || leverage < 1 ||
      leverage > 125)
    return DevResponse::badRequest("balance must be above 0, riskPercent between 0 and 100 and leverage from 1 to 125");
  const double entry = signal.value("entry").toDouble();
  const double distance = std::abs(entry - signal.value("stopLoss").toDouble());
  // Example: balance 1000 at 1 percent risks 10. With entry 100 and stop 98.2 the distance is 1.8,
  // so quantity is about 5.556 and notional about 555.6. At leverage 2 the margin is about 277.8,
  // or 27.8 percent of the balance.
  const double riskAmount = balance * risk / 100;
  const double quantity = distance > 0 ? riskAmount / distance : 0;
  const double notional = quantity * entry;
  const double margin = notional / leverage;
  // A simple 1/leverage move against the side: at leverage 2 a long from 100 liquidates at 50 and
  // a short at 150. Leverage 1 reports 0, meaning no liquidation price.
  const double liquidation = leverage > 1 ? entry * (seed.isLong ? 1 - 1.0 / leverage : 1 + 1.0 / leverage) : 0;
  return DevResponse::data(QJsonObject{{"balance", balance},
                                       {"riskPercent", risk},
                                       {"riskAmount", riskAmount},
                                       {"quantity", quantity},
                                       {"notional", notional},
                                       {"leverage", leverage},
                                       {"margin", margin},
                                       {"marginPercentOfBalance", margin / balance * 100},
                                       {"liquidationPrice", liquidation}});
}

// The open signals that opened a paper position for the user: feed index and quantity; the last
// one's position has already been closed.
struct PaperLinkSeed {
  // A position in the feed list; all four used here (0 to 3) are open hand-picked seeds.
  int index;
  double qty;
  bool closed;
};
// The closed flag goes to openPaperPosition, so the fourth link is created as an already-closed
// position.
const PaperLinkSeed kPaperLinks[] = {{0, 2.0, false}, {1, 0.01, false}, {2, 25.0, false}, {3, 1.5, true}};

// ---- strategies, statistics, marketplace and the user's own strategies

struct BuiltIn {
  const char* name;
  const char* timeframe;
  const char* description;
  // wins, losses and expired are resolved signal counts; totalR is their summed result in R;
  // subscribers is the seeded count that marketplace totals start from.
  int wins;
  int losses;
  int expired;
  double totalR;
  int subscribers;
};

// The built-in strategy catalogue. Lookups by name go through builtIn, and an unknown name is
// answered with 404.
const BuiltIn kBuiltIns[] = {
    {"trend_pullback", "1h", "Buys pullbacks to the rising 50 EMA in an established trend.", 14, 6, 3, 21.5, 182},
    {"breakout_retest", "1h", "Enters when a broken range high is retested and holds.", 9, 7, 2, 8.0, 97},
    {"range_reversal", "15m", "Fades the edges of a mature range back toward its middle.", 5, 8, 4, -3.5, 41},
    {"momentum_burst", "15m", "Follows a volume-backed burst out of a tight base.", 2, 1, 1, 1.5, 12},
};

// Everything one user has changed. The subscription starts enabled, with empty symbol and strategy
// lists meaning no filter, a 0.6 confidence floor and paper mirroring off.
struct SignalsUser {
  QJsonObject subscription{{"enabled", true},
                           {"symbols", QJsonArray()},
                           {"strategies", QJsonArray()},
                           {"minConfidence", 0.6},
                           {"mirrorToMyPaper", false}};
  QList<QJsonObject> strategies;         // in creation order
  QHash<QString, int> ratings;           // built-in name -> stars
  QHash<QString, bool> marketplaceSubs;  // built-in name -> subscribed
  std::optional<QHash<QString, QJsonObject>> paperLinks;  // signal id -> link, once the paper trades are open
  QStringList demoStrategies;  // the ids of the seeded strategies, whose backtests have reports of their own
};

// Held by every route lambda through one shared pointer, so state lasts as long as the routes and
// is shared across requests.
struct SignalsState {
  QHash<QString, SignalsUser> users;
  // One counter for all users, so strategy ids are unique across users and never reused after a
  // delete.
  int nextId = 1;
  // Creates the record on first access. u-demo gets two seeded strategies, which take ids from the
  // shared counter: us-1 and us-2 only when u-demo is the first user seen, higher numbers
  // otherwise.
  SignalsUser& of(const QString& userId) {
    if (!users.contains(userId)) {
      SignalsUser u;
      if (userId == "u-demo")
        u.strategies.append(QJsonObject{
            {"id", QString("us-%1").arg(nextId++)},
            {"name", "Oversold bounce"},
            {"timeframe", "1h"},
            {"side", "long"},
            {"conditions", QJsonArray{QJsonObject{{"kind", "indicator"}, {"indicator", "rsi"}, {"period", 14},
                                                  {"operator", "lt"}, {"value", 30.0}},
                                      QJsonObject{{"kind", "pattern"}, {"pattern", "hammer"}, {"within", 3}}}},
            {"stopAtrMultiple", 1.5},
            {"stopPlacement", "atr"},
            {"enabled", true},
            {"createdAt", "2026-11-02T09:30:00.000Z"}});
      if (userId == "u-demo") {
        u.strategies.append(QJsonObject{
            {"id", QString("us-%1").arg(nextId++)},
            {"name", "FVG reclaim short"},
            {"timeframe", "15m"},
            {"side", "short"},
            {"conditions", QJsonArray{QJsonObject{{"kind", "pattern"}, {"pattern", "bearishFairValueGap"}, {"lookback", 50},
                                                  {"within", 2}},
                                      QJsonObject{{"kind", "indicator"}, {"indicator", "ema"}, {"period", 50},
                                                  {"operator", "crossesBelow"}, {"value", 0.0}}}},
            {"stopAtrMultiple", 2.0},
            {"stopPlacement", "level"},
            {"enabled", false},
            {"createdAt", "2026-11-20T14:05:00.000Z"}});
      }
      // Records the seeded ids before any user strategy exists, so this list holds exactly the
      // seeded ones.
      for (const QJsonObject& o : u.strategies) u.demoStrategies.append(o.value("id").toString());
      users.insert(userId, u);
    }
    return users[userId];
  }
};

// The same limit of 10 is spelled out in the create route's error text.
constexpr int kSignalsMaxStrategies = 10;

// Exact, case-sensitive match on the wire name; nullptr when none matches.
const BuiltIn* builtIn(const QString& name) {
  for (const BuiltIn& b : kBuiltIns)
    if (name == QLatin1String(b.name)) return &b;
  return nullptr;
}

DevResponse strategyNotFound() { return DevResponse::error(404, "Strategy not found", "SIGNAL_STRATEGY_NOT_FOUND"); }

// An empty array passes.
bool isTextList(const QJsonValue& v) {
  if (!v.isArray()) return false;
  for (const QJsonValue& e : v.toArray())
    if (!e.isString()) return false;
  return true;
}

// A full replacement: all five fields are required, and the stored object is rebuilt from them, so
// any other keys in the body are dropped.
DevResponse saveSubscription(SignalsUser& u, const DevRequest& req) {
  if (!req.json.isObject()) return DevResponse::badRequest("body must be an object");
  const QJsonObject b = req.jsonObject();
  if (!b.value("enabled").isBool() || !b.value("mirrorToMyPaper").isBool())
    return DevResponse::badRequest("enabled and mirrorToMyPaper must be true or false");
  if (!isTextList(b.value("symbols")) || !isTextList(b.value("strategies")))
    return DevResponse::badRequest("symbols and strategies must be lists of texts");
  // The -1 default makes a missing value fail the range check; the isDouble test also rejects a
  // numeric string.
  const double min = b.value("minConfidence").toDouble(-1);
  if (!b.value("minConfidence").isDouble() || min < 0 || min > 1)
    return DevResponse::badRequest("minConfidence must be between 0 and 1");
  u.subscription = QJsonObject{{"enabled", b.value("enabled")},
                               {"symbols", b.value("symbols")},
                               {"strategies", b.value("strategies")},
                               {"minConfidence", min},
                               {"mirrorToMyPaper", b.value("mirrorToMyPaper")}};
  return DevResponse::data(u.subscription);
}

// Resolved counts of one built-in strategy, as the stats and the marketplace give them.
QJsonObject builtInStats(const BuiltIn& b) {
  // Only wins and losses count as decided; expired signals are left out of hitRate and expectancy.
  const int decided = b.wins + b.losses;
  // total adds a fixed 2 open signals. Example trend_pullback: decided 20, total 25, hitRate 0.7,
  // expectancy 21.5 / 20 = 1.075, reliable. momentum_burst has only 3 decided and is not reliable.
  // hitRate and expectancy are null when nothing is decided.
  return QJsonObject{{"total", decided + b.expired + 2},
                     {"open", 2},
                     {"wins", b.wins},
                     {"losses", b.losses},
                     {"expired", b.expired},
                     {"hitRate", decided ? double(b.wins) / decided : QJsonValue()},
                     {"expectancy", decided ? b.totalR / decided : QJsonValue()},
                     {"totalR", b.totalR},
                     {"reliable", decided >= 10}};
}

// Rating and subscriber counts combine fixed seed values with what every known user has stored.
QJsonObject marketplaceJson(const BuiltIn& b, const SignalsState& s) {
  // Example: one user rating 5 gives count 4 and sum 17, for an average of 4.25.
  int count = 3;
  double sum = 12;  // three earlier ratings of 4
  int subscribers = b.subscribers;  // the seeded ones, and every user here who subscribed
  for (const SignalsUser& u : s.users) {
    if (u.ratings.contains(b.name)) {
      ++count;
      sum += u.ratings.value(b.name);
    }
    // The bool adds 0 or 1, so a user who unsubscribed counts as 0 and never as -1.
    subscribers += u.marketplaceSubs.value(b.name, false);
  }
  return QJsonObject{{"strategy", b.name},
                     {"description", b.description},
                     {"timeframe", b.timeframe},
                     {"stats", builtInStats(b)},
                     {"subscribers", subscribers},
                     {"rating", QJsonObject{{"average", sum / count}, {"count", count}}}};
}

// The per-strategy rows reuse builtInStats but drop the ratio fields.
DevResponse statsJson() {
  QJsonArray rows;
  int hits = 0, stops = 0, expired = 0;
  for (const BuiltIn& b : kBuiltIns) {
    QJsonObject row = builtInStats(b);
    row.insert("strategy", b.name);
    // With these removed, each row keeps only counts, totalR and reliable.
    row.remove("hitRate");
    row.remove("expectancy");
    rows.append(row);
    hits += b.wins;
    stops += b.losses;
    expired += b.expired;
  }
  int open = 0;
  // Open signals are counted from the live feed list (16: 6 hand-picked and 10 generated), while
  // the closed counts come from the built-in table: 30 hits, 22 stops, 10 expired, for a total of
  // 78.
  for (const Seed& seed : feedSeeds()) open += QLatin1String(seed.status) == QLatin1String("open");
  // paperOpened and both averages are fixed figures that are not computed from the feed.
  const QJsonObject overall{{"totalSignals", hits + stops + expired + open},
                            {"open", open},
                            {"targetHit", hits},
                            {"stopHit", stops},
                            {"expired", expired},
                            {"paperOpened", 12},
                            {"avgOpenAgeMinutes", 117.5},
                            {"avgHoldMinutes", 210.0}};
  return DevResponse::data(QJsonObject{
      {"strategies", rows}, {"overall", overall}, {"note", "Results are in R, the risk each signal took."}});
}

// The checks a strategy body must pass; an empty text when it passes.
QString strategyProblem(const QJsonObject& b) {
  // Checks run in order and the first failure's message is returned, so a body with several faults
  // reports only one.
  const QString name = b.value("name").toString().trimmed();
  // The length is measured after trimming, so a name of spaces alone is rejected.
  if (!b.value("name").isString() || name.isEmpty() || name.size() > 60) return "name must be 1 to 60 characters";
  if (!QStringList{"15m", "1h"}.contains(b.value("timeframe").toString())) return "timeframe must be 15m or 1h";
  if (!QStringList{"long", "short"}.contains(b.value("side").toString())) return "side must be long or short";
  const QJsonArray conditions = b.value("conditions").toArray();
  if (!b.value("conditions").isArray() || conditions.isEmpty() || conditions.size() > 8)
    return "a strategy needs 1 to 8 conditions";
  // A condition that is not an object converts to an empty one, has no kind, and fails on the kind
  // check.
  for (const QJsonValue& c : conditions) {
    const QJsonObject o = c.toObject();
    const QString kind = o.value("kind").toString();
    if (kind == "pattern") {
      if (!o.value("pattern").isString()) return "a pattern condition needs a pattern";
    } else if (kind == "indicator") {
      if (!QStringList{"rsi", "ema", "sma", "volumeRatio"}.contains(o.value("indicator").toString()))
        return "indicator must be rsi, ema, sma or volumeRatio";
      if (!QStringList{"lt", "gt", "crossesAbove", "crossesBelow"}.contains(o.value("operator").toString()))
        return "operator must be lt, gt, crossesAbove or crossesBelow";
      // toInt(0) yields 0 for a period that is missing or not a whole number, so period must be a
      // whole number of at least 1. value only needs to be numeric.
      if (o.value("period").toInt(0) < 1 || !o.value("value").isDouble()) return "period and value must be numbers";
    } else {
      return "kind must be indicator or pattern";
    }
  }
  // The stop multiple must be a JSON number within 0.5 and 5, inclusive.
  const double stop = b.value("stopAtrMultiple").toDouble(0);
  if (!b.value("stopAtrMultiple").isDouble() || stop < 0.5 || stop > 5)
    return "stopAtrMultiple must be between 0.5 and 5";
  if (!QStringList{"atr", "level"}.contains(b.value("stopPlacement").toString())) return "stopPlacement must be atr or level";
  // An empty text means the body passed; callers test isEmpty.
  return {};
}

QJsonObject strategyFrom(const QJsonObject& b, const QString& id, const QString& createdAt) {
  // The conditions array is copied as sent, extra keys included. enabled defaults to false when
  // absent or not a bool. The caller supplies the id and creation time, so an update keeps both.
  return QJsonObject{{"id", id},
                     {"name", b.value("name").toString().trimmed()},
                     {"timeframe", b.value("timeframe")},
                     {"side", b.value("side")},
                     {"conditions", b.value("conditions")},
                     {"stopAtrMultiple", b.value("stopAtrMultiple")},
                     {"stopPlacement", b.value("stopPlacement")},
                     {"enabled", b.value("enabled").toBool(false)},
                     {"createdAt", createdAt}};
}

// Position in the user's list, or -1; ids are compared as text.
int strategyIndex(const SignalsUser& u, const QString& id) {
  for (int i = 0; i < u.strategies.size(); ++i)
    if (u.strategies[i].value("id").toString() == id) return i;
  return -1;
}

// Reports whether a user strategy would deliver signals under the user's subscription and also
// open paper trades, listing every blocker rather than stopping at the first.
QJsonObject deliveryOf(const QJsonObject& strategy, const QJsonObject& sub) {
  QJsonArray blockers;
  const QString id = strategy.value("id").toString();
  // A fixed sample confidence. With the default 0.6 floor it passes; raising the floor above 0.62
  // adds below-confidence-floor.
  const double confidence = 0.62;
  if (!strategy.value("enabled").toBool()) blockers.append("strategy-disabled");
  if (!sub.value("enabled").toBool()) blockers.append("signals-disabled");
  if (confidence < sub.value("minConfidence").toDouble()) blockers.append("below-confidence-floor");
  const QJsonArray wanted = sub.value("strategies").toArray();
  // An empty strategies list means no filter; otherwise the entry must name the strategy with the
  // user: prefix.
  if (!wanted.isEmpty() && !wanted.contains(QJsonValue("user:" + id))) blockers.append("excluded-by-filter");
  // Taken before the paper check, so paper-mirror-off blocks only opensPaper and not delivery.
  const bool delivers = blockers.isEmpty();
  if (!sub.value("mirrorToMyPaper").toBool()) blockers.append("paper-mirror-off");
  return QJsonObject{{"id", id},
                     {"name", strategy.value("name")},
                     {"enabled", strategy.value("enabled")},
                     {"confidence", confidence},
                     {"delivers", delivers},
                     {"opensPaper", blockers.isEmpty()},
                     {"blockers", blockers}};
}

}  // namespace

// Registers every signals route. Charts are generated here once per symbol, and the shared
// per-user state is created here.
void installSignalRoutes(DevServer& server) {
  server.routeAuth("GET", kSignalsBase, listSignals);
  int chartSeed = 0;
  // Symbols repeat across the feed, so the contains check registers each chart token once; a file
  // already present under the token is kept.
  for (const Seed& seed : feedSeeds()) {
    const QString token = signalChartToken(seed.symbol);
    if (signalHasChart(seed.symbol) && !server.state().files.contains(token))
    {
      // The phase seed advances by 7 only for symbols that get a new file, giving each chart a
      // different curve.
      const int chart = chartSeed += 7;
      server.state().files.insert(token, DevFile{QString(), token + ".png", "image/png",
                                                 drawnOnce(token, [chart] { return signalChartPng(chart); })});
    }
  }
  // Captured by value in each stateful lambda, so all of them share this one instance.
  auto s = std::make_shared<SignalsState>();
  const QString base = kSignalsBase;

  server.routeAuth("GET", base + "/sizing", sizeSignal);
  DevState* state = &server.state();
  // Returns the paper position that was opened for a signal, creating all of the user's links on
  // the first call.
  server.routeAuth("GET", base + "/paper/position/:id", [s, state](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    if (!u.paperLinks) {
      // The paper trades of the linked signals open the first time the user asks after one.
      u.paperLinks.emplace();
      for (const PaperLinkSeed& l : kPaperLinks) {
        const Seed& seed = feedSeeds()[l.index];
        const QString symbol = QString::fromLatin1(seed.symbol) + "USDT";
        // The same leverage formula as suggestedLeverage in signalJson, so the paper trade matches
        // the signal.
        const int leverage = std::max(1, int(0.05 / seed.stopPct));
        // With no opener installed, or on the first failed open, the remaining links are skipped.
        if (!state->openPaperPosition) break;
        const auto opened = state->openPaperPosition(req.userId, symbol, seed.isLong, l.qty, leverage, l.closed);
        if (!opened) break;
        u.paperLinks->insert(signalIdAt(l.index),
                             QJsonObject{{"connectionId", opened->connectionId},
                                         {"positionId", opened->positionId},
                                         {"symbol", symbol},
                                         {"side", seed.isLong ? "long" : "short"},
                                         {"qty", l.qty}});
      }
    }
    // Keyed by the signal id that signalIdAt gives for the feed position.
    const auto link = u.paperLinks->constFind(req.params.value("id"));
    if (link == u.paperLinks->constEnd())
      return DevResponse::error(404, "No paper position for this signal", "SIGNAL_NOT_FOUND");
    return DevResponse::data(*link);
  });
  server.routeAuth("GET", base + "/subscription",
                   [s](const DevRequest& req) { return DevResponse::data(s->of(req.userId).subscription); });
  server.routeAuth("PUT", base + "/subscription",
                   [s](const DevRequest& req) { return saveSubscription(s->of(req.userId), req); });
  server.routeAuth("GET", base + "/strategies", [](const DevRequest&) {
    QJsonArray out;
    for (const BuiltIn& b : kBuiltIns)
      out.append(QJsonObject{{"name", b.name}, {"timeframe", b.timeframe}, {"description", b.description}});
    return DevResponse::data(out);
  });
  server.routeAuth("GET", base + "/stats", [](const DevRequest&) { return statsJson(); });

  server.routeAuth("GET", base + "/marketplace", [s](const DevRequest& req) {
    // Creates the caller's record; a fresh record holds no ratings or subscriptions, so the counts
    // are unaffected.
    s->of(req.userId);
    QJsonArray out;
    for (const BuiltIn& b : kBuiltIns) out.append(marketplaceJson(b, *s));
    return DevResponse::data(out);
  });
  server.routeAuth("GET", base + "/marketplace/:name", [s](const DevRequest& req) {
    const BuiltIn* b = builtIn(req.params.value("name"));
    if (!b) return strategyNotFound();
    SignalsUser& u = s->of(req.userId);
    QJsonObject o = marketplaceJson(*b, *s);
    // myRating is null until this user has rated the strategy.
    o.insert("myRating", u.ratings.contains(b->name) ? QJsonValue(u.ratings.value(b->name)) : QJsonValue());
    o.insert("subscribed", u.marketplaceSubs.value(b->name, false));
    return DevResponse::data(o);
  });
  server.routeAuth("PUT", base + "/marketplace/:name/rating", [s](const DevRequest& req) {
    const BuiltIn* b = builtIn(req.params.value("name"));
    if (!b) return strategyNotFound();
    const QJsonValue stars = req.jsonObject().value("stars");
    // stars must be a JSON number with no fraction and must lie from 1 to 5, so 4.5 and a numeric
    // string are both rejected.
    if (!stars.isDouble() || stars.toDouble() != std::trunc(stars.toDouble()) || stars.toInt() < 1 || stars.toInt() > 5)
      return DevResponse::badRequest("stars must be a whole number from 1 to 5");
    // A new rating replaces the user's earlier one, so each user counts at most once in the
    // average.
    s->of(req.userId).ratings.insert(b->name, stars.toInt());
    return DevResponse::data(QJsonObject{{"stars", stars.toInt()}});
  });
  server.routeAuth("PUT", base + "/marketplace/:name/subscription", [s](const DevRequest& req) {
    const BuiltIn* b = builtIn(req.params.value("name"));
    if (!b) return strategyNotFound();
    const QJsonValue on = req.jsonObject().value("subscribed");
    if (!on.isBool()) return DevResponse::badRequest("subscribed must be true or false");
    // Stored even when false, which marketplaceJson counts as 0.
    s->of(req.userId).marketplaceSubs.insert(b->name, on.toBool());
    return DevResponse::data(QJsonObject{{"subscribed", on}});
  });

  server.routeAuth("GET", base + "/user-strategies", [s](const DevRequest& req) {
    QJsonArray out;
    for (const QJsonObject& o : s->of(req.userId).strategies) out.append(o);
    return DevResponse::data(out);
  });
  // The body is checked for object shape, then content, and only then the limit, so a malformed
  // body gets 400 even when the user is full.
  server.routeAuth("POST", base + "/user-strategies", [s](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    if (!req.json.isObject()) return DevResponse::badRequest("body must be an object");
    if (const QString problem = strategyProblem(req.jsonObject()); !problem.isEmpty()) return DevResponse::badRequest(problem);
    if (u.strategies.size() >= kSignalsMaxStrategies)
      return DevResponse::error(400, "You can keep at most 10 strategies", "SIGNAL_STRATEGY_LIMIT_REACHED");
    // nextId advances only after validation passes, so rejected requests consume no id.
    const QJsonObject created = strategyFrom(req.jsonObject(), QString("us-%1").arg(s->nextId++),
                                             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    u.strategies.append(created);
    return DevResponse::json(201, QJsonObject{{"data", created}});
  });
  // Evaluates every strategy of the user against that same user's current subscription.
  server.routeAuth("GET", base + "/user-strategies/delivery", [s](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    QJsonArray out;
    for (const QJsonObject& o : u.strategies) out.append(deliveryOf(o, u.subscription));
    return DevResponse::data(QJsonObject{{"strategies", out}, {"paperKnown", true}});
  });
  server.routeAuth("PATCH", base + "/user-strategies/:id", [s](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    const int i = strategyIndex(u, req.params.value("id"));
    if (i < 0) return strategyNotFound();
    if (!req.json.isObject()) return DevResponse::badRequest("body must be an object");
    if (const QString problem = strategyProblem(req.jsonObject()); !problem.isEmpty()) return DevResponse::badRequest(problem);
    // A full replacement through the same validation as create; only id and createdAt carry over,
    // and an omitted enabled resets to false.
    u.strategies[i] = strategyFrom(req.jsonObject(), u.strategies[i].value("id").toString(),
                                   u.strategies[i].value("createdAt").toString());
    return DevResponse::data(u.strategies[i]);
  });
  server.routeAuth("DELETE", base + "/user-strategies/:id", [s](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    const int i = strategyIndex(u, req.params.value("id"));
    if (i < 0) return strategyNotFound();
    // demoStrategies is not touched; because ids are never reused, no new strategy can match a
    // deleted seeded id.
    u.strategies.removeAt(i);
    return DevResponse::data(QJsonObject{{"deleted", true}});
  });
  server.routeAuth("POST", base + "/user-strategies/:id/backtest", [s](const DevRequest& req) {
    SignalsUser& u = s->of(req.userId);
    const int i = strategyIndex(u, req.params.value("id"));
    if (i < 0) return strategyNotFound();
    // queryInt bounds the value to 1 to 90 with a default of 30, and only 7, 30 and 90 are then
    // accepted.
    const auto days = req.queryInt("days", 30, 1, 90);
    if (!days || !QList<int>{7, 30, 90}.contains(*days)) return DevResponse::badRequest("days must be 7, 30 or 90");
    // The last argument is the strategy's position among the seeded strategies, or -1 for one the
    // user created.
    return DevResponse::data(backtestReport(u.strategies[i], *days,
                                            int(u.demoStrategies.indexOf(u.strategies[i].value("id").toString()))));
  });
}
