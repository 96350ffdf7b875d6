#include "widgets/auth/account_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "services/address_check.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/tint_badge.h"

namespace {

constexpr int kConfirmMaxWidth = 380;
constexpr int kConfirmPadding = 24;
constexpr double kConfirmRadius = 16;

class AccountConfirmDialog : public QWidget {
 public:
  explicit AccountConfirmDialog(const UserProfile& profile) {
    setObjectName("accountConfirmDialog");
    setMaximumWidth(kConfirmMaxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kConfirmPadding, kConfirmPadding, kConfirmPadding, kConfirmPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TintBadge(44, 12, AppColors::accent(), 0.12, MI::account_circle, 22, this), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(4);
    auto* question = TextLabel::styled(QStringLiteral("Continue as this account?"), 16, QFont::Bold, 1, this, true);
    question->setObjectName("accountConfirmQuestion");
    who->addWidget(question);
    // Whoever delivered the tokens also chose the name: the address comes first, whole, on its own
    // line and as a left-to-right run, and the name after it on one line with its hidden
    // characters shown, so no name can push the address out of sight or read as another one.
    auto* email = TextLabel::styled(QString(), 14, QFont::DemiBold, 1, this, true);
    email->setObjectName("accountConfirmEmail");
    email->setLayoutDirection(Qt::LeftToRight);
    email->setText(visibleAddress(profile.email.trimmed()));
    email->setLeftToRightRun(0);
    email->setWordWrap(true);
    email->setVisible(!profile.email.trimmed().isEmpty());
    who->addWidget(email);
    auto* name = ElidedLabel::styled(accountConfirmName(profile), 14, QFont::Normal,
                                     [](const AppColors& c) { return c.secondaryText(0.7); }, this);
    name->setObjectName("accountConfirmName");
    who->addWidget(name);
    header->addLayout(who, 1);
    column->addLayout(header);
    column->addSpacing(24);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    auto* notMe = Button::dialogAction(QStringLiteral("Not me"), false, this);
    notMe->setObjectName("accountConfirmNotMe");
    connect(notMe, &QAbstractButton::clicked, this, [this] { closeOverlay(this, false); });
    auto* proceed = Button::dialogAction(QStringLiteral("Continue"), true, this);
    proceed->setObjectName("accountConfirmContinue");
    connect(proceed, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    row->addWidget(notMe);
    row->addWidget(proceed);
    column->addLayout(row);
    // Reachable with Tab, but never the focus (nor a default) when the card opens.
    setFocusPolicy(Qt::StrongFocus);
  }

  QSize sizeHint() const override { return {kConfirmMaxWidth, QWidget::sizeHint().height()}; }

 protected:
  // The card itself takes the focus: with it on "Continue", one stray Space or Enter would sign
  // in as whoever delivered the tokens.
  void showEvent(QShowEvent*) override { setFocus(Qt::OtherFocusReason); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).surface());
    p.drawRoundedRect(QRectF(rect()), kConfirmRadius, kConfirmRadius);
  }
};

}  // namespace

QString accountConfirmName(const UserProfile& profile) {
  QString name = profile.fullName().trimmed();
  if (name.isEmpty()) name = profile.username.trimmed();
  return isolatedRun(visibleAddress(name));
}

QCoro::Task<bool> showAccountConfirmDialog(QWidget* context, UserProfile profile) {
  OverlayOptions options;
  options.dismissible = false;
  options.barrierColor = Qt::black;
  options.barrierAlpha = 0.55;
  const std::optional<bool> result = co_await showAppDialog<bool>(context, new AccountConfirmDialog(profile), options);
  co_return result.value_or(false);
}
