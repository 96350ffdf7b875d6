#pragma once
#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "services/exchange_service.h"

// One symbol's summed net result.
struct PairPnl {
  QString symbol;  // exactly as the positions carry it
  double pnl = 0;
};

// The figures of the statistics card, worked out on the client from closed positions. Every
// figure rests on a position's net (pnl − fee − funding): above 0 a win, below 0 a loss,
// exactly 0 even. The record never looks at a position's status; the caller passes closed ones.
struct TradeStats {
  int wins = 0;
  int losses = 0;
  int evens = 0;
  double netPnl = 0;
  double grossProfit = 0;
  double grossLoss = 0;  // 0 or positive
  double avgWin = 0;
  double avgLoss = 0;  // positive
  double maxDrawdown = 0;
  double avgLeverage = 0;
  double totalFees = 0;  // of the fees read
  double totalFunding = 0;
  // Positions whose fee or funding the answer gave in no form the card could read: the total
  // beside it leaves them out and says it is partial.
  int feesUnread = 0;
  int fundingUnread = 0;
  std::optional<PositionHistoryEntry> best;
  std::optional<PositionHistoryEntry> worst;
  int streak = 0;  // +n: the n newest are wins; -n: losses
  std::optional<qint64> avgHoldSeconds;
  QList<double> equity{0.0};  // 0, then the running net after each position in time order
  int longCount = 0;
  int shortCount = 0;
  double longWinRate = 0;   // 0 to 1
  double shortWinRate = 0;  // 0 to 1
  double longPnl = 0;
  double shortPnl = 0;
  QList<PairPnl> topPairs;  // at most 5, largest absolute net first
  double topPairMax = 0;
  double expectancy = 0;
  double currentDrawdown = 0;
  std::array<double, 7> byWeekday{};  // local weekday, Monday first
  // Positions the answer gave without all their figures (pnl, size or entry), as the recap counts
  // them. One without its pnl is left out of every figure above that needs it; its fees, funding
  // and side, which were read, still count.
  int unread = 0;

  // Works on a sorted copy; the given list keeps its order.
  static TradeStats from(const QList<PositionHistoryEntry>& positions);
  // "—", "1 win", "4 wins", "1 loss", "3 losses".
  QString streakLabel() const;
  // "—", "3m", "1.5h", "2.5d".
  QString avgHoldLabel() const;

  // The time a position is ordered and grouped by: its close, else its open time.
  static std::optional<QDateTime> timeOf(const PositionHistoryEntry& p);
  // Orders positions by timeOf, those without any time first: a strict weak ordering, so
  // std::stable_sort keeps positions of the same time in the order they came.
  static bool earlier(const PositionHistoryEntry& a, const PositionHistoryEntry& b);
  // Whole seconds from open to close (fraction dropped); nothing without both times.
  static std::optional<qint64> holdSeconds(const PositionHistoryEntry& p);
  // Whether the answer gave the position without one of the figures the card and the recap total
  // (its pnl, size or entry): both count such positions by this one rule.
  static bool lacksFigures(const PositionHistoryEntry& p);
};
