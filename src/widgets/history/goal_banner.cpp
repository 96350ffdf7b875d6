#include "widgets/history/goal_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "services/goal_planner_service.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/prefs.h"
#include "ui/soft_shadow.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/gradient_banner.h"
#include "widgets/history/history_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/common/dialog_controls.h"

namespace {

// The banner's card: a horizontal dark accent gradient with rounded corners.
class GoalBannerCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow stays inside the 6 px the card leaves at its sides: a wider one would be cut
    // off at the widget's edge into a grey box on the light theme.
    paintGradientBanner(p, m_shadow, QRectF(rect()).adjusted(6, 2, -6, -10), 14, QColor(0, 0, 0, 60),
                        GoalBanner::gradientFrom(), GoalBanner::gradientTo());
  }

 private:
  SoftShadow m_shadow;
};

// The 40-pixel icon tile on the gradient.
class GoalBannerIcon : public QWidget {
 public:
  explicit GoalBannerIcon(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 38));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    Icons::paint(p, QRectF(rect()), MI::track_changes, Qt::white, 22);
  }
};

}  // namespace

GoalBanner::GoalBanner(QWidget* parent) : QWidget(parent) {
  setObjectName("goalBanner");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  m_card = new GoalBannerCard(this);
  auto* row = new QHBoxLayout(m_card);
  row->setContentsMargins(22, 16, 18, 24);
  row->setSpacing(14);
  row->addWidget(new GoalBannerIcon(m_card));
  const GradientBannerContent content =
      addGradientBannerContent(row, "Set your investing goal", "Get a daily, weekly & monthly plan to reach it.",
                               GoalBanner::kLineAlpha, "Set goal", GoalBanner::gradientFrom(), m_card);
  content.action->setObjectName("goalBannerSet");
  connect(content.action, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](GoalBanner* b) { return b->_open(); }); });
  content.dismiss->setObjectName("goalBannerDismiss");
  connect(content.dismiss, &QAbstractButton::clicked, this, [this] { _dismiss(); });
  outer->addWidget(m_card);
  setShown(false);
  detachTask(this, [](GoalBanner* b) { return b->_decide(); });
}

void GoalBanner::setShown(bool on) {
  m_visible = on;
  setVisible(on);  // hidden, it takes no room in its host's layout
}

QCoro::Task<> GoalBanner::_decide() {
  if (Prefs::getBool(kDismissedKey, false)) {
    if (m_visible) setShown(false);
    co_return;
  }
  QPointer<GoalBanner> self(this);
  const auto answer = co_await GoalPlannerService::read();
  if (!self) co_return;
  // Closed while the goal was loading: it stays closed.
  if (m_dismissed) co_return;
  // Only a user known to have no goal is invited to set one; a goal that could not be read may
  // well exist, so the banner stays out of the way.
  setShown(answer.first.has_value() && !answer.first->has_value());
}

QCoro::Task<> GoalBanner::_open() {
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  QPointer<GoalBanner> self(this);
  co_await nav->pushNamed(kPlannerRoute);
  // The route also ends when the navigator itself goes, with this banner inside it: deciding again
  // waits for the event loop, which a banner being destroyed never reaches.
  if (self) QTimer::singleShot(0, this, [this] { detachTask(this, [](GoalBanner* b) { return b->_decide(); }); });
}

void GoalBanner::_dismiss() {
  m_dismissed = true;
  setShown(false);
  Prefs::setBool(kDismissedKey, true);
}

void GoalBanner::paintEvent(QPaintEvent*) {}
