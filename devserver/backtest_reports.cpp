#include "backtest_reports.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMinute = 60000;
constexpr qint64 kDay = 86400000;

// One replayed trade, placed by its UTC day and minute so that the demo can show trades that
// stay inside one UTC day and trades that run past midnight.
struct Replayed {
  const char* symbol;
  int daysAgo;      // whole UTC days before the day the window ends on
  int entryMinute;  // minutes after that day's UTC midnight
  int holdMinutes;  // 0: still open when the window ended
  const char* status;
  double r;
  int bars;
  double riskPct;
};

// What changes from one report to the next; the figures follow from the trades.
struct Scenario {
  QList<Replayed> trades;
  QList<int> samples;  // indices into trades
  bool reliable = false;
  bool median = true;  // the back end leaves the median stop out when it has too few stops
  QJsonObject rejected;
  QString note;
};

double entryPrice(const QString& symbol) {
  static const QHash<QString, double> prices{{"BTCUSDT", 64250}, {"ETHUSDT", 3180},  {"SOLUSDT", 148.6},
                                             {"XRPUSDT", 0.612}, {"AVAXUSDT", 36.4}, {"LINKUSDT", 14.9}};
  return prices.value(symbol, 10.0);
}

// A chart of the trade as static SVG: candles, the entry, the stop and, for a target hit, the
// target. No backdrop of its own: the drawing sits on the sheet's surface in either theme.
QString sampleSvg(const QJsonObject& trade, int seed) {
  const bool won = trade.value("status").toString() == "target_hit";
  QString svg = "<svg xmlns='http://www.w3.org/2000/svg' width='900' height='520' viewBox='0 0 900 520'>";
  for (int i = 0; i < 36; ++i) {
    const double drift = won ? -i * 2.2 : i * 1.6;
    const int open = 270 + int(70 * std::sin((i + seed * 5) * 0.45) + drift);
    const int close = 270 + int(70 * std::sin((i + seed * 5 + 1) * 0.45) + drift);
    const int x = 14 + i * 24;
    const char* colour = close < open ? "#00e5a0" : "#ff5c5c";
    svg += QString("<line x1='%1' y1='%2' x2='%1' y2='%3' stroke='%4'/>")
               .arg(x + 7)
               .arg(std::min(open, close) - 9)
               .arg(std::max(open, close) + 9)
               .arg(colour);
    svg += QString("<rect x='%1' y='%2' width='14' height='%3' fill='%4'/>")
               .arg(x)
               .arg(std::min(open, close))
               .arg(std::max(2, std::abs(open - close)))
               .arg(colour);
  }
  svg +=
      "<line x1='0' y1='260' x2='900' y2='260' stroke='#6c63ff' stroke-width='2' stroke-dasharray='8 5'/>"
      "<line x1='0' y1='360' x2='900' y2='360' stroke='#ff5c5c' stroke-width='2' stroke-dasharray='8 5'/>";
  if (won) svg += "<line x1='0' y1='120' x2='900' y2='120' stroke='#00e5a0' stroke-width='2' stroke-dasharray='8 5'/>";
  return svg + "</svg>";
}

QJsonObject tradeJson(const Replayed& t, const QString& side, qint64 lastDay) {
  const QString symbol = QString::fromLatin1(t.symbol) + "USDT";
  const qint64 bar = lastDay - t.daysAgo * kDay + t.entryMinute * kMinute;
  const double entry = entryPrice(symbol);
  const double stop = side == "short" ? entry * (1 + t.riskPct) : entry * (1 - t.riskPct);
  QJsonObject o{{"symbol", symbol},   {"side", side},         {"barTime", double(bar)}, {"entry", entry},
                {"stopLoss", stop},   {"riskPct", t.riskPct}, {"confidence", 0.64},     {"status", t.status},
                {"barsHeld", t.bars}, {"realisedR", t.r}};
  if (t.holdMinutes > 0) {
    o.insert("exitAt", double(bar + t.holdMinutes * kMinute));
    o.insert("exitPrice", entry + (side == "short" ? -1 : 1) * (entry - stop) * t.r);
  }
  return o;
}

QJsonObject reportFrom(const QJsonObject& strategy, int days, const Scenario& s, const QDateTime& now) {
  const qint64 to = now.toMSecsSinceEpoch() / kMinute * kMinute;
  const qint64 from = to - qint64(days) * kDay;
  // The UTC midnight the trades' last day starts at: today's, unless a trade placed on it (entered
  // or closed) would lie past the window's end, as early in a UTC day; then the day before.
  qint64 latest = std::numeric_limits<qint64>::min();
  for (const Replayed& t : s.trades)
    latest = std::max(latest, -t.daysAgo * kDay + qint64(t.entryMinute + t.holdMinutes) * kMinute);
  qint64 lastDay = to / kDay * kDay;
  while (!s.trades.isEmpty() && lastDay + latest > to) lastDay -= kDay;
  const QString side = strategy.value("side").toString("long");

  QList<QJsonObject> trades;  // oldest first
  for (const Replayed& t : s.trades) trades.append(tradeJson(t, side, lastDay));
  QList<int> order(trades.size());
  for (int i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return trades[a].value("barTime").toDouble() < trades[b].value("barTime").toDouble();
  });

  int wins = 0, losses = 0, expired = 0, open = 0;
  double totalR = 0, gains = 0, pains = 0, bars = 0, peak = 0, drawdown = 0;
  QList<double> risks;
  QJsonArray equity;
  struct PerSymbol {
    int trades = 0, wins = 0, losses = 0, expired = 0;
    double r = 0;
  };
  QHash<QString, PerSymbol> bySymbol;
  QStringList symbols;
  for (int i : order) {
    const QJsonObject& t = trades[i];
    const QString status = t.value("status").toString();
    const double r = t.value("realisedR").toDouble();
    const QString symbol = t.value("symbol").toString();
    if (!bySymbol.contains(symbol)) symbols.append(symbol);
    PerSymbol& p = bySymbol[symbol];
    ++p.trades;
    risks.append(t.value("riskPct").toDouble());
    if (status == "open") {
      ++open;
      continue;
    }
    wins += status == "target_hit";
    losses += status == "stop_hit";
    expired += status == "expired";
    p.wins += status == "target_hit";
    p.losses += status == "stop_hit";
    p.expired += status == "expired";
    p.r += r;
    totalR += r;
    (r > 0 ? gains : pains) += std::fabs(r);
    bars += t.value("barsHeld").toDouble();
    peak = std::max(peak, totalR);
    drawdown = std::max(drawdown, peak - totalR);
    equity.append(QJsonObject{{"at", t.value("exitAt")}, {"cumulativeR", std::round(totalR * 100) / 100}});
  }
  const int resolved = wins + losses + expired;
  QJsonObject summary{{"total", int(trades.size())},
                      {"resolved", resolved},
                      {"unresolved", open},
                      {"wins", wins},
                      {"losses", losses},
                      {"expired", expired},
                      {"totalR", std::round(totalR * 100) / 100},
                      {"maxDrawdownR", std::round(drawdown * 100) / 100},
                      {"reliable", s.reliable}};
  if (wins + losses > 0) summary.insert("hitRate", double(wins) / (wins + losses));
  if (resolved > 0) {
    summary.insert("expectancy", std::round(totalR / resolved * 1000) / 1000);
    summary.insert("avgBarsHeld", bars / resolved);
  }
  if (pains > 0) summary.insert("profitFactor", gains / pains);
  if (!risks.isEmpty()) {
    std::sort(risks.begin(), risks.end());
    const int n = int(risks.size());
    double sum = 0;
    for (double v : risks) sum += v;
    summary.insert("avgRiskPct", sum / n);
    if (s.median) summary.insert("medianRiskPct", n % 2 ? risks[n / 2] : (risks[n / 2 - 1] + risks[n / 2]) / 2);
  }

  std::sort(symbols.begin(), symbols.end(),
            [&](const QString& a, const QString& b) { return std::fabs(bySymbol[a].r) > std::fabs(bySymbol[b].r); });
  QJsonArray perSymbol;
  for (const QString& symbol : symbols) {
    const PerSymbol& p = bySymbol[symbol];
    perSymbol.append(QJsonObject{{"symbol", symbol},
                                 {"trades", p.trades},
                                 {"wins", p.wins},
                                 {"losses", p.losses},
                                 {"expired", p.expired},
                                 {"totalR", std::round(p.r * 100) / 100}});
  }
  QJsonArray newestFirst;
  for (auto it = order.crbegin(); it != order.crend(); ++it) newestFirst.append(trades[*it]);
  QJsonArray samples;
  for (int k = 0; k < s.samples.size(); ++k) {
    const QJsonObject& t = trades[s.samples[k]];
    samples.append(QJsonObject{{"trade", t}, {"svg", sampleSvg(t, k + s.samples[k])}});
  }
  QJsonObject report{{"strategyId", strategy.value("id")},
                     {"name", strategy.value("name")},
                     {"timeframe", strategy.value("timeframe")},
                     {"side", side},
                     {"days", days},
                     {"from", double(from)},
                     {"to", double(to)},
                     {"symbolsTested", 12},
                     {"warmupBars", 200},
                     {"summary", summary},
                     {"bySymbol", perSymbol},
                     {"equity", equity},
                     {"trades", newestFirst},
                     {"samples", samples},
                     {"rejected", s.rejected}};
  if (!s.note.isEmpty()) report.insert("note", s.note);
  return report;
}

const QString kClosedCandles =
    "Replayed bar by bar on closed candles; a bar that touched both the stop and the "
    "target counts as stopped out.";

// Three wins and two losses: too few decided trades to trust, and costs larger than the edge
// (a median stop of 0.5 % against an expectancy of +0.30R). One sample, inside one UTC day.
Scenario fewDecided() {
  Scenario s;
  s.trades = {{"BTC", 6, 9 * 60 + 15, 5 * 60, "target_hit", 1.2, 5, 0.004},
              {"ETH", 5, 13 * 60, 4 * 60, "stop_hit", -1.0, 4, 0.0045},
              {"BTC", 4, 10 * 60 + 30, 4 * 60 + 15, "target_hit", 1.0, 4, 0.005},
              {"SOL", 3, 15 * 60 + 45, 6 * 60, "expired", 0.0, 8, 0.005},
              {"ETH", 2, 8 * 60, 3 * 60 + 30, "stop_hit", -1.0, 3, 0.0055},
              {"SOL", 1, 11 * 60, 7 * 60, "target_hit", 1.6, 7, 0.006},
              {"BTC", 0, 0, 0, "open", 0.0, 2, 0.008}};
  s.samples = {2};
  s.rejected = QJsonObject{{"stopTooTight", 2}, {"stopTooWide", 0}, {"stopOnWrongSide", 0}, {"invalidPrice", 1}};
  s.note = kClosedCandles;
  return s;
}

// Thirty-one trades, enough to trust, with an edge that clears costs (+0.60R against 0.44R).
// Four samples: two inside one UTC day, two across midnight.
Scenario enoughTrades() {
  Scenario s;
  const char* symbols[] = {"BTC", "ETH", "SOL", "XRP", "AVAX", "LINK"};
  int won = 0;
  for (int i = 0; i < 31; ++i) {
    const bool crosses = i % 5 == 2;
    const int entry = crosses ? 21 * 60 + (i * 7) % 120 : 2 * 60 + (i * 137) % (16 * 60);
    const int hold = crosses ? 4 * 60 + 20 : 60 + (i * 53) % (4 * 60);
    Replayed t{symbols[(i * 5 / 2) % 6], 29 - i * 28 / 30, entry, hold, "stop_hit", -1.0, 2 + i % 9, 0.005};
    if (i % 31 == 30) {
      t = {symbols[i % 6], 0, 60, 0, "open", 0.0, 3, 0.005};
    } else if (i % 15 == 7 || i % 15 == 11) {
      t.status = "expired";
      t.r = 0.0;
    } else if (i % 3 != 1) {
      t.status = "target_hit";
      t.r = won++ < 10 ? 1.6 : 1.25;  // 18 wins and 8 losses over 30 resolved: +0.60R a trade
    }
    if (i % 7 == 3) t.riskPct = 0.0042;
    if (i % 7 == 5) t.riskPct = 0.0068;
    s.trades.append(t);
  }
  s.samples = {3, 7, 12, 13};
  s.reliable = true;
  s.rejected = QJsonObject{{"stopTooTight", 0}, {"stopTooWide", 0}, {"stopOnWrongSide", 0}, {"invalidPrice", 0}};
  s.note = kClosedCandles;
  return s;
}

// Fired, but every proposal was refused on its stop.
Scenario allRefused() {
  Scenario s;
  s.rejected = QJsonObject{{"stopTooTight", 5}, {"stopTooWide", 0}, {"stopOnWrongSide", 4}, {"invalidPrice", 0}};
  s.note = "The ATR stop at this multiple sits inside the spread on most 1h bars.";
  return s;
}

// The conditions never held together on one bar.
Scenario neverFired() { return {}; }

// Two trades, both still running: nothing decided, no edge, no drawdown. One sample, still open
// (no exit of its own).
Scenario nothingDecided() {
  Scenario s;
  s.trades = {{"ETH", 1, 18 * 60, 0, "open", 0.0, 6, 0.009}, {"SOL", 0, 30, 0, "open", 0.0, 2, 0.011}};
  s.samples = {0};
  return s;
}

// A losing run without a median stop (no cost card), three samples, one across midnight.
Scenario losingNoMedian() {
  Scenario s;
  s.trades = {{"BTC", 80, 10 * 60, 3 * 60, "stop_hit", -1.0, 12, 0.006},
              {"ETH", 71, 22 * 60 + 45, 4 * 60, "target_hit", 1.5, 16, 0.007},
              {"SOL", 64, 7 * 60, 2 * 60, "stop_hit", -1.0, 8, 0.009},
              {"BTC", 55, 12 * 60 + 30, 90, "stop_hit", -1.0, 6, 0.006},
              {"XRP", 47, 14 * 60, 5 * 60, "expired", 0.0, 20, 0.012},
              {"ETH", 40, 9 * 60, 3 * 60, "target_hit", 2.0, 12, 0.007},
              {"SOL", 33, 16 * 60, 60, "stop_hit", -1.0, 4, 0.01},
              {"BTC", 25, 23 * 60 + 30, 3 * 60, "stop_hit", -1.0, 12, 0.005},
              {"ETH", 18, 6 * 60, 4 * 60, "target_hit", 1.2, 16, 0.008},
              {"XRP", 11, 11 * 60, 2 * 60, "stop_hit", -1.0, 8, 0.011},
              {"SOL", 5, 20 * 60, 75, "stop_hit", -1.0, 5, 0.009},
              {"BTC", 1, 13 * 60, 0, "open", 0.0, 9, 0.006}};
  s.samples = {1, 5, 9};
  s.median = false;
  s.rejected = QJsonObject{{"stopTooTight", 0}, {"stopTooWide", 3}, {"stopOnWrongSide", 0}, {"invalidPrice", 0}};
  s.note = "Fewer than ten stops: the median stop distance is left out.";
  return s;
}

// Any strategy the user made: a small steady replay.
Scenario steady(int days) {
  Scenario s;
  const Replayed all[] = {{"BTC", days - 2, 10 * 60, 3 * 60, "target_hit", 2.0, 3, 0.012},
                          {"ETH", days * 2 / 3, 14 * 60, 3 * 60, "stop_hit", -1.0, 4, 0.012},
                          {"BTC", days / 2, 9 * 60, 3 * 60, "target_hit", 2.5, 5, 0.012},
                          {"ETH", days / 3, 16 * 60, 3 * 60, "stop_hit", -1.0, 6, 0.012},
                          {"BTC", days / 5, 11 * 60, 3 * 60, "expired", 0.0, 7, 0.012},
                          {"ETH", 1, 8 * 60, 3 * 60, "target_hit", 1.5, 8, 0.012}};
  const int n = days >= 30 ? 6 : 3;
  for (int i = 0; i < n; ++i) s.trades.append(all[days >= 30 ? i : i * 2]);
  s.samples = {0, 1};
  s.rejected = QJsonObject{{"stopTooTight", 1}, {"stopTooWide", 0}, {"stopOnWrongSide", 0}, {"invalidPrice", 0}};
  s.note = "Replayed bar by bar on closed candles; fees are not counted.";
  return s;
}

}  // namespace

QJsonObject backtestReport(const QJsonObject& strategy, int days, int demo, QDateTime now) {
  if (!now.isValid()) now = QDateTime::currentDateTimeUtc();
  if (demo == 0)
    return reportFrom(strategy, days, days == 7 ? fewDecided() : days == 30 ? enoughTrades() : allRefused(), now);
  if (demo == 1)
    return reportFrom(strategy, days, days == 7 ? neverFired() : days == 30 ? nothingDecided() : losingNoMedian(),
                      now);
  return reportFrom(strategy, days, steady(days), now);
}
