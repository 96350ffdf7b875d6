#pragma once
#include <QWidget>

#include <QCoro/QCoroTask>

// Invites a user without a monthly goal to set one. It decides by itself whether to show (when
// placed, and again when the planner it opened closes), takes no space while hidden, and once
// dismissed stays hidden on this installation for good. A goal that could not be read hides it.
class GoalBanner : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kDismissedKey = QStringLiteral("goal_banner_dismissed");
  static inline const QString kPlannerRoute = QStringLiteral("/goal-planner");
  // The card's gradient, deep enough at both ends for its white texts; the subtitle's white alpha.
  static QColor gradientFrom() { return QColor(0xFF3B3486u); }
  static QColor gradientTo() { return QColor(0xFF5C53FFu); }
  static constexpr int kLineAlpha = 240;

  explicit GoalBanner(QWidget* parent = nullptr);

  QCoro::Task<> _decide();
  QCoro::Task<> _open();
  void _dismiss();
  bool isShown() const { return m_visible; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void setShown(bool on);
  bool m_visible = false;
  bool m_dismissed = false;  // closed here, even if the preference could not be written
  QWidget* m_card;
};
