#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/subscription_service.h"

// The dismissible invitation to the paid plan at the top of the dashboard. It decides once, when
// made: hidden for good once dismissed on this computer (and then it asks nothing), hidden for an
// active paid plan and when the plan cannot be read (a paid user is not asked to upgrade because a
// read failed), shown otherwise. Hidden, it takes no room.
class UpgradeBanner : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kDismissedKey = QStringLiteral("upgrade_banner_dismissed");
  static inline const QString kPlanRoute = QStringLiteral("/subscription");
  // The card's gradient, deep enough at both ends for its white texts; the subtitle's white alpha.
  static QColor gradientFrom() { return QColor(0xFF5C53FFu); }
  static QColor gradientTo() { return QColor(0xFF8446F5u); }
  static constexpr int kLineAlpha = 245;
  explicit UpgradeBanner(QWidget* parent = nullptr);

  bool isShown() const { return m_visible; }
  bool decided() const { return m_decided; }

  QCoro::Task<> _decide();
  void _dismiss();
  void _open();

 private:
  bool m_visible = false;
  bool m_decided = false;
};
