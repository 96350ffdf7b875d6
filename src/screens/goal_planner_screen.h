#pragma once
#include <QPointer>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/goal_planner_service.h"
#include "ui/load_state.h"

class CenteredScroll;
class QVBoxLayout;
class TextField;
class WriteFlow;

// The monthly investing goal in two steps (the goal, then the starting balance), the resulting
// plan, the current goal with this month's progress, and editing or deleting it. Saving and
// deleting are awaited one at a time; the screen shows only a goal the back end returned. A goal
// or a progress that could not be read shows the failure with Retry, not a user without a goal.
class GoalPlannerScreen : public Page {
  Q_OBJECT
 public:
  explicit GoalPlannerScreen(QWidget* parent = nullptr);

  // Step 1: a preset or a custom goal; step 2 opens.
  void _pickGoal(double amount);
  void _submitCustomGoal();
  // Step 2: a preset or a custom balance; saves the plan.
  QCoro::Task<> _pickBalance(double balance);
  void _submitCustomBalance();
  void _startOver();
  void _viewExisting();
  QCoro::Task<> _delete();
  QCoro::Task<> _loadProgress(InvestmentGoal goal);
  static inline const QString kSaveFailed = QStringLiteral("Could not save your goal.");
  static inline const QString kDeleteFailed = QStringLiteral("Could not delete your goal.");
  // A save or a deletion whose answer never came and whose read after it could not tell.
  static inline const QString kMayHaveSaved = QStringLiteral("Your goal may have been saved. Try again to be sure.");
  static inline const QString kMayHaveDeleted =
      QStringLiteral("Your goal may have been deleted. Try again to be sure.");
  static inline const QString kProgressFailed = QStringLiteral("Could not load this month's progress.");
  // Twelve digits reach hundreds of billions; more only garbles the plan's figures.
  static constexpr double kMaxAmount = 999999999999;
  static inline const QString kTooLarge = QStringLiteral("Enter an amount up to $999,999,999,999.");

  static QString _money(double amount) { return GoalMoney::compact(amount); }
  // A contribution line: whole dollars, grouped, and the period it is paid for ("$4,388 a week").
  static QString contributionText(double amount, const QString& period);
  // What the three lines are: each alone closes the month's gap.
  static QString contributionsCaption(double monthlyGap);
  static QString _percent(double fraction);
  // The typed amount: trimmed, its thousands separators dropped, a number above 0; else nothing.
  static std::optional<double> _parseCustom(const QString& text);
  // An amount past kMaxAmount, or one whose "," separates no thousands ("1,5"), is refused under its
  // field (kTooLarge, NumberText::kCommaNotThousands); the text stays.
  bool _refused(TextField* field);
  // The balance already meets the goal: the plan's contributions are 0, and its caption says why.
  static bool _alreadyReached(const InvestmentGoal& g);
  static inline const QString kNothingToAdd = QStringLiteral("The balance already meets the goal: nothing needs adding.");
  // "+25.0% growth", or the fraction's own minus sign when it shrinks.
  static QString _growthText(double fraction);

  // For tests.
  std::optional<InvestmentGoal> existing() const {
    return m_existing.lastValue() ? *m_existing.lastValue() : std::nullopt;
  }
  const LoadState<std::optional<InvestmentGoal>>& existingState() const { return m_existing; }
  std::optional<InvestmentGoal> plan() const { return m_plan; }
  bool askingBalance() const { return m_askingBalance; }
  bool isBusy() const;
  std::optional<GoalProgress> progressShown() const {
    return m_progress.value() ? *m_progress.value() : std::nullopt;
  }
  TextField* goalField() const { return m_goalField; }
  TextField* balanceField() const { return m_balanceField; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> start();
  // Whether the goal read back is this one (nothing: no goal); nothing when it cannot be read.
  static QCoro::Task<std::optional<bool>> _goalReads(std::optional<InvestmentGoal> goal);
  // The goal as it now stands after a save or a deletion here: a first load still on its way is older.
  void setExisting(std::optional<InvestmentGoal> goal);
  void reloadProgress();
  void render();
  QWidget* _buildContent();
  QWidget* _buildStep(bool balance);
  QWidget* _buildPlan(const InvestmentGoal& g);
  void addPlanCards(QWidget* view, QVBoxLayout* col, const InvestmentGoal& g);
  void addContributions(QWidget* view, QVBoxLayout* col, const InvestmentGoal& g);
  QWidget* _existingGoalCard(const InvestmentGoal& goal);
  QWidget* failureView(const QString& error, const QString& prefix, std::function<void()> retry);
  QWidget* _presetCard(double amount, bool balance, QWidget* parent);
  QWidget* _customCard(bool balance, QWidget* parent);

  LoadState<std::optional<InvestmentGoal>> m_existing;
  std::optional<InvestmentGoal> m_plan;
  bool m_askingBalance = false;
  int m_shownStep = 0;  // 1, 2 or 3 (the plan): which the page shows
  WriteFlow* m_writes = nullptr;
  // This month's progress against the existing goal; none when the goal needs none or it says nothing.
  LoadState<std::optional<GoalProgress>> m_progress;
  CenteredScroll* m_scroll;
  QVBoxLayout* m_column;
  QPointer<QWidget> m_content;
  TextField* m_goalField;
  TextField* m_balanceField;
};
