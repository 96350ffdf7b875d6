/*
 * Derives every figure of the statistics card from a list of positions. It makes one pass over a
 * time-ordered copy and then a backward pass for the current streak. timeOf and earlier set the
 * order (close time, else open time, with timeless positions first), and holdSeconds and
 * lacksFigures are per-position rules that the recap shares. from keeps running totals in locals
 * (equity, peak, sums and counts for the averages, and a per-symbol index), and after the loop
 * turns them into averages and rates, each guarded against a zero count.
 */
#include "widgets/history/trade_stats.h"

#include <QMap>
#include <algorithm>
#include <cmath>

// The close time wins when both times are known; with neither, the result is empty and the
// position sorts first.
std::optional<QDateTime> TradeStats::timeOf(const PositionHistoryEntry& p) {
  if (p.closedAt) return p.closedAt;
  return p.openedAt;
}

bool TradeStats::earlier(const PositionHistoryEntry& a, const PositionHistoryEntry& b) {
  const std::optional<QDateTime> ta = timeOf(a);
  const std::optional<QDateTime> tb = timeOf(b);
  if (!tb) return false;  // nothing sorts before a position without a time
  // Here b has a time and a does not, so a comes first. Two timeless positions compare false both
  // ways and so count as equal.
  if (!ta) return true;
  return *ta < *tb;
}

// A position opened at 10:00:00.900 and closed at 10:00:02.400 spans 1500 ms, which gives 1
// second.
std::optional<qint64> TradeStats::holdSeconds(const PositionHistoryEntry& p) {
  if (!p.openedAt || !p.closedAt) return std::nullopt;
  // Whole seconds, the fraction dropped (towards zero, as for a negative span).
  return (p.closedAt->toMSecsSinceEpoch() - p.openedAt->toMSecsSinceEpoch()) / 1000;
}

// Any one missing figure makes the position unread, so a position can be unread and still have a
// net when only its size or entry is missing.
bool TradeStats::lacksFigures(const PositionHistoryEntry& p) { return !p.size || !p.entryPrice || !p.net(); }

TradeStats TradeStats::from(const QList<PositionHistoryEntry>& positions) {
  // Works on a copy so the caller's list keeps its order. The stable sort keeps positions of the
  // same time in their given order, which settles ties for best, worst and the pair order below.
  QList<PositionHistoryEntry> sorted = positions;
  std::stable_sort(sorted.begin(), sorted.end(), &TradeStats::earlier);

  TradeStats s;
  double cumulative = 0;
  double peak = 0;
  double leverageSum = 0;
  int leverageCount = 0;
  qint64 holdSum = 0;
  qint64 holdCount = 0;
  int longWins = 0;
  int shortWins = 0;
  int longResults = 0;  // of the longs and shorts, those with a result
  int shortResults = 0;
  qsizetype counted = 0;
  QList<PairPnl> pairs;  // insertion order
  QMap<QString, qsizetype> pairIndex;

  for (const PositionHistoryEntry& p : sorted) {
    // Counted before the net check, so a position without its net still counts as unread.
    if (lacksFigures(p)) ++s.unread;
    // What was read counts whatever else the position lacks: its fees, funding and side.
    if (p.fee)
      s.totalFees += *p.fee;
    else
      ++s.feesUnread;
    if (p.funding)
      s.totalFunding += *p.funding;
    else
      ++s.fundingUnread;
    // Every position counts for a side, whether or not it has a result, and any position that is
    // not long counts as short.
    ++(p.isLong() ? s.longCount : s.shortCount);
    // A position without its result cannot be counted in a figure that needs one: it is left out,
    // and the card says how many were.
    if (!p.net()) continue;
    const double net = *p.net();
    ++counted;
    cumulative += net;
    s.equity.append(cumulative);
    // peak starts at 0, so an early loss already counts as drawdown. For example, nets of +100,
    // -30, +50, -80 give running totals of 100, 70, 120 and 40, a peak of 120 and a max drawdown
    // of 80.
    peak = std::max(peak, cumulative);
    s.maxDrawdown = std::max(s.maxDrawdown, peak - cumulative);

    if (net > 0) {
      ++s.wins;
      s.grossProfit += net;
    } else if (net < 0) {
      ++s.losses;
      s.grossLoss += std::abs(net);
    } else {
      ++s.evens;
    }
    // The first position with a net sets both best and worst, and the strict comparisons keep the
    // earlier of equal nets.
    if (!s.best || net > *s.best->net()) s.best = p;
    if (!s.worst || net < *s.worst->net()) s.worst = p;

    // Only spans above 0 feed the average, so a position missing a time, or one whose close is not
    // after its open, is left out.
    if (const std::optional<qint64> hold = holdSeconds(p); hold && *hold > 0) {
      holdSum += *hold;
      ++holdCount;
    }
    if (p.isLong()) {
      ++longResults;
      if (net > 0) ++longWins;
      s.longPnl += net;
    } else {
      ++shortResults;
      if (net > 0) ++shortWins;
      s.shortPnl += net;
    }
    // Symbols are summed in first-seen order through pairIndex, and that order settles ties in the
    // sort below.
    const auto at = pairIndex.constFind(p.symbol);
    if (at == pairIndex.constEnd()) {
      pairIndex.insert(p.symbol, pairs.size());
      pairs.append(PairPnl{p.symbol, net});
    } else {
      pairs[*at].pnl += net;
    }
    if (const std::optional<QDateTime> t = timeOf(p)) {
      const int weekday = t->toLocalTime().date().dayOfWeek();  // Monday 1 … Sunday 7
      // The range check skips a time whose date is invalid, for which dayOfWeek returns 0.
      if (weekday >= 1 && weekday <= 7) s.byWeekday[size_t(weekday - 1)] += net;
    }
    if (p.leverage) {
      leverageSum += *p.leverage;
      ++leverageCount;
    }
  }

  // Walks back from the newest position, skipping those without a net. A run of wins or losses
  // counts up; the first result of the other kind, or an even one, stops it. With the newest last,
  // nets of +5, -2, +3, +1 give a streak of +2.
  for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
    if (!it->net()) continue;
    const double net = *it->net();
    if (net > 0) {
      if (s.streak < 0) break;
      ++s.streak;
    } else if (net < 0) {
      if (s.streak > 0) break;
      --s.streak;
    } else {
      break;
    }
  }

  // The sort is stable, so pairs with the same absolute net stay in first-seen order before the
  // first five are kept.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const PairPnl& a, const PairPnl& b) { return std::abs(a.pnl) > std::abs(b.pnl); });
  s.topPairs = pairs.mid(0, 5);
  for (const PairPnl& pair : s.topPairs) s.topPairMax = std::max(s.topPairMax, std::abs(pair.pnl));

  // Integer division, so the average drops any fraction of a second.
  if (holdCount > 0) s.avgHoldSeconds = holdSum / holdCount;
  s.netPnl = cumulative;
  // equity always holds its leading 0, so max_element has a value even when no position had a net.
  // Its top equals the peak tracked in the loop.
  s.currentDrawdown = *std::max_element(s.equity.cbegin(), s.equity.cend()) - cumulative;
  if (s.wins > 0) s.avgWin = s.grossProfit / s.wins;
  if (s.losses > 0) s.avgLoss = s.grossLoss / s.losses;
  if (longResults > 0) s.longWinRate = double(longWins) / longResults;
  if (shortResults > 0) s.shortWinRate = double(shortWins) / shortResults;
  // Expectancy divides by every position that had a net, evens included, not by wins plus losses.
  if (counted > 0) s.expectancy = cumulative / counted;
  if (leverageCount > 0) s.avgLeverage = leverageSum / leverageCount;
  return s;
}

// The sign picks the word and the magnitude gives the count: -3 gives "3 losses", 1 gives "1 win",
// and 0 gives a dash.
QString TradeStats::streakLabel() const {
  if (streak == 0) return QString::fromUtf8("\u2014");
  const int n = std::abs(streak);
  const QString word = streak > 0 ? (n == 1 ? "win" : "wins") : (n == 1 ? "loss" : "losses");
  return QString::number(n) + " " + word;
}

QString TradeStats::avgHoldLabel() const {
  // avgHoldSeconds stays empty when no hold was above 0, and then a dash is shown.
  if (!avgHoldSeconds || *avgHoldSeconds <= 0) return QString::fromUtf8("\u2014");
  const qint64 secs = *avgHoldSeconds;
  // Under an hour shows whole minutes, rounded, so 150 s gives "3m". Under a day shows hours to
  // one decimal, so 5400 s gives "1.5h". Longer spans show days, so 216000 s gives "2.5d".
  if (secs < 3600) return QString::number(qint64(std::round(double(secs) / 60))) + "m";
  if (secs < 86400) return QString::number(double(secs) / 3600, 'f', 1) + "h";
  return QString::number(double(secs) / 86400, 'f', 1) + "d";
}
