#pragma once
#include <QWidget>

#include "services/goal_planner_service.h"

// This month's realized profit and loss against the goal: the amount made, what the month needs,
// a progress bar and a sentence about the pace.
class GoalProgressCard : public QWidget {
  Q_OBJECT
 public:
  explicit GoalProgressCard(GoalProgress progress, QWidget* parent = nullptr);

  // Ahead, behind or made, then how many days of the month came without a figure, if any.
  static QString _paceSentence(const GoalProgress& p);
  // "2 days of the month came without a figure and are not counted."; empty for none.
  static QString unreadDaysNote(int days);
  // "$800.00", "-$50.00".
  static QString _made(double realized);
  const GoalProgress& progress() const { return m_progress; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  static QString _paceOnly(const GoalProgress& p);
  QColor paceColor() const;
  GoalProgress m_progress;
};

// The 8-pixel bar of a fraction (clamped to 0 … 1) in a colour on a faint track.
class GoalProgressBar : public QWidget {
 public:
  GoalProgressBar(double fraction, QColor color, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 8}; }
  double fraction() const { return m_fraction; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_fraction;
  QColor m_color;
};
