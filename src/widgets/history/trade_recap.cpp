/*
 * Condenses a list of position history entries into the TradeRecap headline figures, then turns
 * those figures into a fixed list of achievements. from keeps the closed positions and puts them
 * in time order with TradeStats::earlier. One pass then sums volume and net, tracks the maxima and
 * a running win streak, and tallies each symbol in first-seen order. achievements, unlockedCount
 * and winRatePercent only read the fields that from has filled.
 */
#include "widgets/history/trade_recap.h"

#include <QMap>
#include <algorithm>

#include "ui/server_text.h"
#include "widgets/history/trade_stats.h"

// The input order matters only for the streak, for which symbol keeps an equal best trade and for
// ties in most traded, which is why the closed positions are sorted before the pass.
TradeRecap TradeRecap::from(const QList<PositionHistoryEntry>& positions) {
  QList<PositionHistoryEntry> closed;
  for (const PositionHistoryEntry& p : positions)
    if (!p.isOpen()) closed.append(p);
  // Positions without any time go first; a comparison that called them equal to everyone would
  // not be an ordering at all.
  std::stable_sort(closed.begin(), closed.end(), &TradeStats::earlier);

  TradeRecap r;
  // Length of the current run of wins: a loss resets it, while an even or missing result leaves it
  // as it is.
  int running = 0;
  QList<QPair<QString, int>> counts;  // first-seen order
  // Maps a symbol to its slot in counts, so each position finds its tally directly while counts
  // keeps the order in which symbols first appeared.
  QMap<QString, qsizetype> countIndex;
  for (const PositionHistoryEntry& p : closed) {
    // A figure the answer lacked adds nothing to a total: the recap says how many trades were short.
    if (p.size && p.entryPrice) {
      // Notional is size times entry price. For example, 0.5 at 40000 gives 20000, which adds to
      // volume and can raise biggestNotional.
      const double notional = *p.size * *p.entryPrice;
      r.volume += notional;
      r.biggestNotional = std::max(r.biggestNotional, notional);
    }
    if (p.leverage) r.maxLeverage = std::max(r.maxLeverage, *p.leverage);
    // A position missing either time adds 0 through value_or, so it can never lower the maximum,
    // which starts at 0.
    r.longestHoldSeconds = std::max(r.longestHoldSeconds, TradeStats::holdSeconds(p).value_or(0));
    if (TradeStats::lacksFigures(p)) ++r.unread;
    // Every closed position is tallied for its symbol, even one whose net the answer lacked, so
    // mostTradedCount can exceed wins plus losses.
    const auto at = countIndex.constFind(p.symbol);
    if (at == countIndex.constEnd()) {
      countIndex.insert(p.symbol, counts.size());
      counts.append({p.symbol, 1});
    } else {
      ++counts[*at].second;
    }
    // From here on, only positions with a net take part: best trade, wins, losses, streak and the
    // net total.
    if (!p.net()) continue;
    const double net = *p.net();
    // bestTrade starts at 0 and the test is strict, so a loss never becomes the best trade, and of
    // equal best nets the earliest keeps the symbol.
    if (net > r.bestTrade) {
      r.bestTrade = net;
      r.bestSymbol = isolatedRun(p.symbol);
    }
    // Nets of +1, +2, 0, +3, -1 give a best streak of 3, since the even 0 neither adds to the run
    // nor breaks it.
    if (net > 0) {
      ++r.wins;
      r.bestStreak = std::max(r.bestStreak, ++running);
    } else if (net < 0) {
      ++r.losses;
      running = 0;
    }
    r.net += net;
  }
  // trades counts every closed position, with or without its figures.
  r.trades = int(closed.size());
  for (const auto& [symbol, count] : counts) {
    // The comparison is strict, so of symbols with the same count the one traded first stays.
    if (count > r.mostTradedCount) {
      r.mostTraded = isolatedRun(symbol);
      r.mostTradedCount = count;
    }
  }
  return r;
}

// Only wins and losses are decided. For example, 3 wins, 1 loss and 2 evens give 3 / 4 × 100 = 75.
// With nothing decided the result is 0.
double TradeRecap::winRatePercent() const {
  const int decided = wins + losses;
  return decided > 0 ? double(wins) / decided * 100 : 0;
}

QList<Achievement> TradeRecap::achievements() const {
  // Progress text shown only while a counted goal is not reached: 4 of 10 gives "4/10", and 10 or
  // more gives none.
  const auto counted = [](int reached, int goal) -> std::optional<QString> {
    if (reached >= goal) return std::nullopt;
    return QString::number(reached) + "/" + QString::number(goal);
  };
  // Sharpshooter needs 10 decided positions, so evens and positions without a net do not count
  // toward it; 7 wins out of 10 decided reach the 0.7 bar.
  const int decided = wins + losses;
  return {
      {QString::fromUtf8("\U0001F331"), "First Trade", "Close your first position.", trades >= 1, std::nullopt},
      {QString::fromUtf8("\u2705"), "First Blood", "Land your first winning trade.", wins >= 1, std::nullopt},
      {QString::fromUtf8("\U0001F51F"), "Getting Serious", "Close 10 trades.", trades >= 10, counted(trades, 10)},
      {QString::fromUtf8("\U0001F4AF"), "Centurion", "Close 100 trades.", trades >= 100, counted(trades, 100)},
      {QString::fromUtf8("\U0001F525"), "On Fire", "Win 5 trades in a row.", bestStreak >= 5, counted(bestStreak, 5)},
      {QString::fromUtf8("\U0001F3AF"), "Sharpshooter", "70%+ win rate over 10+ trades.",
       decided >= 10 && double(wins) / decided >= 0.7, std::nullopt},
      {QString::fromUtf8("\U0001F680"), "Leverage Legend", QString::fromUtf8("Take a trade at 10\u00d7 or higher."),
       maxLeverage >= 10, std::nullopt},
      {QString::fromUtf8("\U0001F48E"), "Diamond Hands", "Hold a position for 7+ days.", longestHoldSeconds >= 604800,
       std::nullopt},
      {QString::fromUtf8("\U0001F433"), "Whale Trade", "Trade over $10k notional in one position.",
       biggestNotional >= 10000, std::nullopt},
      {QString::fromUtf8("\U0001F4C8"), "In the Green", "Be net profitable overall.", trades >= 1 && net > 0,
       std::nullopt},
      {QString::fromUtf8("\U0001F6E1\uFE0F"), "Risk Manager", "Stay profitable despite taking losses.",
       losses >= 1 && net > 0, std::nullopt},
  };
}

// Builds the whole list again on each call and counts the unlocked entries.
int TradeRecap::unlockedCount() const {
  const QList<Achievement> all = achievements();
  return int(std::count_if(all.cbegin(), all.cend(), [](const Achievement& a) { return a.unlocked; }));
}
