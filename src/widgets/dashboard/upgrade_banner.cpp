#include "widgets/dashboard/upgrade_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/prefs.h"
#include "ui/soft_shadow.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/gradient_banner.h"
#include "widgets/kit/button.h"
#include "widgets/common/dialog_controls.h"

namespace {
// The accent-to-violet card with its soft accent glow.
class UpgradeBannerCard : public QWidget {
 public:
  explicit UpgradeBannerCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -10);
    // The glow stays inside the 6 px the card leaves at its sides: a wider one would be cut off at
    // the widget's edge into a box on the light theme.
    paintGradientBanner(p, m_glow, box, 16, AppColors::withAlpha(AppColors::accent(), 0.35),
                        UpgradeBanner::gradientFrom(), UpgradeBanner::gradientTo());
    // The premium badge's light tile.
    const QRectF tile(box.left() + 18, box.center().y() - 20, 40, 40);
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawRoundedRect(tile, 10, 10);
    Icons::paint(p, tile, MI::workspace_premium, Qt::white, 22);
  }

 private:
  SoftShadow m_glow;
};
}  // namespace

UpgradeBanner::UpgradeBanner(QWidget* parent) : QWidget(parent) {
  setObjectName("upgradeBanner");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 20 - 10);
  auto* card = new UpgradeBannerCard(this);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(6 + 18 + 40 + 14, 16, 18, 24);
  row->setSpacing(14);
  const GradientBannerContent content = addGradientBannerContent(
      row, QStringLiteral("Unlock Tavlen Pro"), QStringLiteral("Position alerts, auto break-even, TP/SL editing & more."),
      UpgradeBanner::kLineAlpha, QStringLiteral("Upgrade"), UpgradeBanner::gradientFrom(), card);
  content.action->setObjectName("upgradeBannerUpgrade");
  connect(content.action, &QAbstractButton::clicked, this, [this] { _open(); });
  content.dismiss->setObjectName("upgradeBannerDismiss");
  connect(content.dismiss, &QAbstractButton::clicked, this, [this] { _dismiss(); });
  outer->addWidget(card);
  setVisible(false);
  detachTask(this, [](UpgradeBanner* self) { return self->_decide(); });
}

QCoro::Task<> UpgradeBanner::_decide() {
  if (Prefs::getBool(kDismissedKey, false)) {
    m_decided = true;
    co_return;
  }
  QPointer<UpgradeBanner> self(this);
  std::optional<Subscription> plan;
  try {
    SubscriptionService service;
    plan = co_await service.mine();
  } catch (...) {
    plan.reset();
  }
  if (!self) co_return;
  m_decided = true;
  // A plan that could not be read is not taken for the free plan: the banner stays hidden.
  if (plan && !plan->isPaid()) {
    m_visible = true;
    setVisible(true);
  }
}

void UpgradeBanner::_dismiss() {
  m_visible = false;
  setVisible(false);
  Prefs::setBool(kDismissedKey, true);
}

void UpgradeBanner::_open() {
  if (Navigator* nav = Navigator::of(this)) nav->pushNamed(kPlanRoute);
}
