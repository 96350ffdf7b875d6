#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

// The monthly investing goal: the balance to reach by the end of the month and the balance the
// month starts from, with the arithmetic of a plan. A month counts as 30 days and 4.33 weeks.
struct InvestmentGoal {
  double goalUsd = 0;
  double startingBalanceUsd = 0;

  double gapUsd() const { return goalUsd - startingBalanceUsd > 0 ? goalUsd - startingBalanceUsd : 0; }
  double multiple() const;
  double dailyContributionUsd() const { return gapUsd() / 30; }
  double weeklyContributionUsd() const { return gapUsd() / 4.33; }
  // Factors per period (1.08 is 8 % a day), 0 without a multiple.
  double dailyGrowthRate() const;
  double weeklyGrowthRate() const;
  static double _nthRoot(double x, double n);

  // Numbers (integers too); missing or null give 0; any other kind throws ReplyParseError.
  static InvestmentGoal fromJson(const QJsonObject& json);
  // {"goalUsd":10000.0,"startingBalanceUsd":1000.0}
  QByteArray toJson() const;
  bool operator==(const InvestmentGoal&) const = default;
};

// (the day as midnight UTC of its key, its realized profit and loss)
// A day and its result; nothing for a day that came without one it could read.
using GoalDayPnl = QPair<QDateTime, std::optional<double>>;

// This month's realized profit and loss measured against a goal.
struct GoalProgress {
  InvestmentGoal goal;
  double realized = 0;
  int day = 1;           // today's day of the month, local
  int daysInMonth = 30;  // of the current local month
  int daysWithoutFigure = 0;  // days of this month that came without their result: not in realized

  double requiredForMonth() const { return goal.gapUsd(); }
  bool isMeaningful() const { return requiredForMonth() > 0; }
  double dailyTarget() const { return goal.gapUsd() > 0 ? goal.gapUsd() / daysInMonth : 0; }
  double requiredSoFar() const { return dailyTarget() * day; }
  double ahead() const { return realized - dailyTarget() * day; }
  bool onPace() const { return realized - dailyTarget() * day >= 0; }
  int daysLeft() const { return std::clamp(daysInMonth - day + 1, 0, 31); }
  double perDayToFinish() const;
  double progress() const { return goal.gapUsd() > 0 ? realized / goal.gapUsd() : 0; }
  bool isMet() const { return goal.gapUsd() > 0 && realized >= goal.gapUsd(); }

  // Sums the days whose own (UTC) year and month are now's local year and month.
  static GoalProgress from(const InvestmentGoal& goal, const QList<GoalDayPnl>& days);
  static GoalProgress from(const InvestmentGoal& goal, const QList<GoalDayPnl>& days, const QDateTime& localNow);
  // Tests: the local clock `from` reads (nothing: the system's).
  static void setClockForTests(std::function<QDateTime()> clock);
  static QDateTime _now();
};

// Goal amounts: $10K, $1.5K, $1234.6K, $500, $333.33, $0; a negative keeps its minus after "$".
namespace GoalMoney {
QString compact(double amount);
}

// The goal on the account service ("/api/3001/user/me/goal"). Nothing is shown or retried here,
// and nothing thrown but ApiCall::AnswerLost from a save or a deletion whose answer was lost (it
// may have been carried out); every request has a 12-second limit.
class GoalPlannerService {
 public:
  static QString _baseUrl();
  static constexpr int kTimeoutMs = 12000;

  static inline const QString kReadFailed = QStringLiteral("Could not load your goal.");

  // The stored goal, which is none for {"data": null}; or the text of a read that failed (no
  // session, a refused status, no answer, an unreadable reply), which is not a user without a goal.
  static QCoro::Task<QPair<std::optional<std::optional<InvestmentGoal>>, std::optional<QString>>> read();
  // The stored goal; nothing without a goal, and also when it could not be read.
  static QCoro::Task<std::optional<InvestmentGoal>> load();
  // The goal as stored (200 or 201), or nothing; an accepted answer that cannot be read throws
  // ApiCall::AnswerLost, as a lost one does.
  static QCoro::Task<std::optional<InvestmentGoal>> save(InvestmentGoal goal);
  // True when the goal is gone (200 or 204).
  static QCoro::Task<bool> clear();
};
