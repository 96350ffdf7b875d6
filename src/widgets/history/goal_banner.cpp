#include "widgets/history/goal_banner.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "services/goal_planner_service.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/prefs.h"
#include "ui/soft_shadow.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/history/history_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/wallets/wallet_controls.h"

namespace {

// The banner's card: a horizontal dark accent gradient with rounded corners.
class GoalBannerCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -10);
    // The shadow stays inside the 6 px the card leaves at its sides: a wider one would be cut
    // off at the widget's edge into a grey box on the light theme.
    m_shadow.paint(p, box, 14, 4, 3, QColor(0, 0, 0, 60));
    QLinearGradient g(box.left(), 0, box.right(), 0);
    g.setColorAt(0, QColor(0xFF3B3486u));
    g.setColorAt(1, QColor(0xFF6C63FFu));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, 14, 14);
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
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = HistoryWidgets::text("Set your investing goal", 15, QFont::Bold, 1, m_card);
  title->setColorFn([](const AppColors&) { return QColor(Qt::white); });
  texts->addWidget(title);
  auto* line = HistoryWidgets::text("Get a daily, weekly & monthly plan to reach it.", 12.5, QFont::Normal, 1, m_card);
  line->setColorFn([](const AppColors&) { return QColor(255, 255, 255, 200); });
  line->setWordWrap(true);
  line->setMaximumHeight(QFontMetrics(line->font()).lineSpacing() * 2 + 2);
  texts->addWidget(line);
  row->addLayout(texts, 1);
  auto* set = Button::filled("Set goal", Qt::white, 36, m_card);
  set->setObjectName("goalBannerSet");
  set->setTextColor(QColor(0xFF3B3486u));
  connect(set, &QAbstractButton::clicked, this,
          [this] { detachTask(this, [](GoalBanner* b) { return b->_open(); }); });
  row->addWidget(set);
  auto* close = new IconButton(MI::close, 18, IconButton::fixed(QColor(255, 255, 255, 200)), "Dismiss", m_card);
  close->setObjectName("goalBannerDismiss");
  connect(close, &QAbstractButton::clicked, this, [this] { _dismiss(); });
  row->addWidget(close);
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
  const std::optional<InvestmentGoal> goal = co_await GoalPlannerService::load();
  if (!self) co_return;
  // Closed while the goal was loading: it stays closed.
  if (m_dismissed) co_return;
  setShown(!goal.has_value());
}

QCoro::Task<> GoalBanner::_open() {
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  QPointer<GoalBanner> self(this);
  co_await nav->pushNamed(kPlannerRoute);
  if (!self) co_return;
  co_await _decide();
}

void GoalBanner::_dismiss() {
  m_dismissed = true;
  setShown(false);
  Prefs::setBool(kDismissedKey, true);
}

void GoalBanner::paintEvent(QPaintEvent*) {}
