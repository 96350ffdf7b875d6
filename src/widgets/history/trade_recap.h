#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "services/exchange_service.h"

// One achievement of the recap: unlocked or not, with the count reached while a counted one is
// still locked ("4/5").
struct Achievement {
  QString emoji;
  QString title;
  QString description;
  bool unlocked = false;
  std::optional<QString> progress;
};

// The headline figures of an account's closed positions, worked out on the client for the
// achievements, the recap pages and the trader card.
struct TradeRecap {
  int trades = 0;
  int wins = 0;
  int losses = 0;
  double net = 0;
  double volume = 0;
  double bestTrade = 0;  // the highest net above 0
  QString bestSymbol;    // the symbols here are ready to draw (through isolatedRun)
  double maxLeverage = 0;
  int bestStreak = 0;  // even positions neither count nor break a run of wins
  qint64 longestHoldSeconds = 0;
  QString mostTraded;  // of a tie, the symbol seen first
  int mostTradedCount = 0;
  double biggestNotional = 0;
  // Trades the answer gave without their size, entry or pnl: counted as trades, and left out of
  // the figures that needed what they lack.
  int unread = 0;

  // Open positions (status exactly "open") are left out.
  static TradeRecap from(const QList<PositionHistoryEntry>& positions);
  // Always eleven, always in the same order.
  QList<Achievement> achievements() const;
  int unlockedCount() const;
  // wins / (wins + losses) × 100, 0 without decided positions.
  double winRatePercent() const;
};
