#include "widgets/auth/two_factor_verify_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "services/auth_service.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/tint_badge.h"
#include "ui/tool_tip.h"

namespace {

constexpr int kMaxWidth = 380;
constexpr int kVerifyPadding = 24;
constexpr double kVerifyRadius = 16;

class CloseButton : public Pressable {
 public:
  explicit CloseButton(QWidget* parent) : Pressable(parent) {
    setFixedSize(32, 32);
    setPlainToolTip(this, QStringLiteral("Close"));
    setFocusPolicy(Qt::TabFocus);
    FocusOrder::setCloseMark(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    if (isEnabled()) paintHighlight(p, c);
    Icons::paint(p, rect(), MI::close, c.text(isEnabled() ? 0.4 : 0.15), 20);
  }
};

class TwoFactorVerifyDialog : public QWidget {
 public:
  TwoFactorVerifyDialog(QString tempToken, bool remember) : m_tempToken(std::move(tempToken)), m_remember(remember) {
    setObjectName("twoFactorDialog");
    setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kVerifyPadding, kVerifyPadding, kVerifyPadding, kVerifyPadding);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new TintBadge(44, 12, AppColors::accent(), 0.12, MI::security, 22, this));
    header->addSpacing(12);
    auto* title = TextLabel::styled(QStringLiteral("Two-factor authentication"), 16, QFont::Bold, 1, this);
    header->addWidget(title, 1);
    m_close = new CloseButton(this);
    m_close->setObjectName("twoFactorClose");
    // Its way out, but not while a check runs (the overlay refuses): the check's outcome shows here.
    connect(m_close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addSpacing(16);

    auto* line = TextLabel::styled(QStringLiteral("Enter the 6-digit code from your authenticator app."), 13,
                                   QFont::Normal, 0.5, this, true);
    column->addWidget(line);
    column->addSpacing(20);

    // The back end judges the code: the field keeps the first six characters that show, as typed or
    // pasted (an invisible mark that would turn the code around on screen is neither shown nor sent).
    const CodeEntry entry = addCodeEntry(column, this, false, this, [this] { render(); }, [this] { _verify(); });
    m_code = entry.code;
    m_code->setObjectName("twoFactorCode");
    m_code->setFill(true);
    connect(m_code, &QLineEdit::returnPressed, this, [this] { _verify(); });
    m_error = entry.error;
    m_error->setObjectName("twoFactorError");
    m_verify = entry.verify;
    m_verify->setObjectName("twoFactorVerify");

    render();
  }

  QSize sizeHint() const override { return {kMaxWidth, QWidget::sizeHint().height()}; }

 protected:
  // The field has the keyboard as soon as the dialog opens.
  void showEvent(QShowEvent*) override { m_code->setFocus(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).surface());
    p.drawRoundedRect(QRectF(rect()), kVerifyRadius, kVerifyRadius);
  }

 private:
  void render() {
    m_error->setMessage(m_errorText.value_or(QString()));
    m_verify->setBusy(m_busy);
    m_verify->setEnabled(!m_busy && m_code->text().size() == 6);
    m_close->setEnabled(!m_busy);
  }

  QCoro::Task<> _verify() {
    const QString code = m_code->text().trimmed();
    // One check at a time: a second press, Enter or a re-typed sixth digit waits for this one.
    if (code.size() != 6 || m_busy) co_return;
    QPointer<TwoFactorVerifyDialog> self(this);
    m_busy = true;
    m_errorText.reset();
    render();
    bool verified = false;
    bool failed = false;
    {
      // The code is sent: the dialog stays until it answers, and closes only once let go.
      const WritingScope hold(this);
      try {
        verified = co_await AuthService::verifyTwoFactor(m_tempToken, code, m_remember);
      } catch (...) {
        failed = true;
      }
    }
    if (!self) co_return;
    m_busy = false;
    if (verified) {
      closeOverlay(this, true);
      co_return;
    }
    m_errorText = failed ? QStringLiteral("Connection error. Please try again.")
                         : QStringLiteral("Invalid code. Please try again.");
    render();
  }

  QString m_tempToken;
  bool m_remember;
  CodeField* m_code;
  InlineError* m_error;
  Button* m_verify;
  QAbstractButton* m_close;
  bool m_busy = false;
  std::optional<QString> m_errorText;
};

}  // namespace

QCoro::Task<bool> showTwoFactorVerifyDialog(QWidget* context, QString tempToken, bool remember) {
  OverlayOptions options;
  options.dismissible = false;
  options.barrierColor = Qt::black;
  options.barrierAlpha = 0.55;
  const std::optional<bool> result =
      co_await showAppDialog<bool>(context, new TwoFactorVerifyDialog(std::move(tempToken), remember), options);
  co_return result.value_or(false);
}
