#include "widgets/auth/account_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/tint_badge.h"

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
    // The name and address come from the back end: plain text, wrapped, never rich text.
    auto* question = TextLabel::styled(accountConfirmQuestion(profile), 16, QFont::Bold, 1, this, true);
    question->setObjectName("accountConfirmQuestion");
    header->addWidget(question, 1, Qt::AlignVCenter);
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
    m_proceed = proceed;
  }

  QSize sizeHint() const override { return {kConfirmMaxWidth, QWidget::sizeHint().height()}; }

 protected:
  void showEvent(QShowEvent*) override { m_proceed->setFocus(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).surface());
    p.drawRoundedRect(QRectF(rect()), kConfirmRadius, kConfirmRadius);
  }

 private:
  QWidget* m_proceed;
};

}  // namespace

QString accountConfirmQuestion(const UserProfile& profile) {
  QString name = profile.fullName().trimmed();
  if (name.isEmpty()) name = profile.username.trimmed();
  const QString email = profile.email.trimmed();
  return QStringLiteral("Continue as ") + name + (email.isEmpty() ? QString() : " (" + email + ")") + "?";
}

QCoro::Task<bool> showAccountConfirmDialog(QWidget* context, UserProfile profile) {
  OverlayOptions options;
  options.dismissible = false;
  options.barrierColor = Qt::black;
  options.barrierAlpha = 0.55;
  const std::optional<bool> result = co_await showAppDialog<bool>(context, new AccountConfirmDialog(profile), options);
  co_return result.value_or(false);
}
