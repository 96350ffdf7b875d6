/*
 * Asks for the password and proves it by signing in again under the account's user name, which
 * _readUser reads once at construction. Confirm, or Enter in the field, calls confirm, which drops
 * presses while the WriteFlow is busy. _confirm needs a read user name and a typed password, then
 * runs a login write. render, driven by the WriteFlow's changed signal, disables the field and
 * Cancel while the write runs. Errors appear in a hidden label under the buttons and are scrolled
 * into view only when their text is new.
 */
#include "widgets/account/confirm_password_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/user_service.h"
#include "ui/detach.h"
#include "ui/dialog_body.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/write_flow.h"

ConfirmPasswordDialog::ConfirmPasswordDialog(QWidget* parent) : AccountDialog(380, parent) {
  setObjectName("confirmPasswordDialog");
  headRow("Confirm your password", {}, {});
  auto* text = TextLabel::styled(
      "To turn on Touch ID unlock, confirm your password so we can keep you signed in on this Mac.", 13.5,
      QFont::Normal, 0.7, this, true);
  text->setElide(false);
  column()->addWidget(text);

  m_password = new TextField("Password", TextFieldStyle::dialog(), this);
  m_password->setObjectName("confirmPasswordField");
  m_password->setObscured(true);
  m_password->focusSoon();
  connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { confirm(); });
  column()->addWidget(m_password);

  m_error = TextLabel::styled({}, 12.5, QFont::Normal, 1, this, true);
  m_error->setObjectName("confirmPasswordError");
  m_error->setElide(false);
  m_error->setColorFn([](const AppColors& c) { return c.ink(AppColors::down()); });
  m_error->hide();

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  m_cancel = new Button("Cancel", Button::Variant::Text, this);
  m_cancel->setObjectName("confirmPasswordCancel");
  // Cancel closes with false, unlike a dismissal.
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  m_ok = Button::dialogAction("Confirm", true, this);
  m_ok->setObjectName("confirmPasswordConfirm");
  connect(m_ok, &QAbstractButton::clicked, this, [this] { confirm(); });
  actions->addWidget(m_cancel);
  actions->addWidget(m_ok);
  column()->addLayout(actions);
  // Under the buttons: what a press on Confirm brings leaves Confirm where it was pressed.
  column()->addWidget(m_error);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  render();
  // Until this read answers, a confirm press reports that the account could not be read.
  detachTask(this, [](ConfirmPasswordDialog* d) { return d->_readUser(); });
}

QString ConfirmPasswordDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

bool ConfirmPasswordDialog::isBusy() const { return m_writes->isBusy(); }

void ConfirmPasswordDialog::render() {
  const bool busy = isBusy();
  m_password->setEnabled(!busy);
  m_cancel->setEnabled(!busy);
  m_ok->setBusy(busy);
}

QCoro::Task<> ConfirmPasswordDialog::_readUser() {
  QPointer self(this);
  std::optional<UserProfile> me;
  try {
    me = co_await UserService().fetchMe();
  } catch (...) {
  }
  if (!self) co_return;
  if (me) m_username = me->username;
}

void ConfirmPasswordDialog::confirm() {
  if (isBusy()) return;
  detachTask(this, [](ConfirmPasswordDialog* d) { return d->_confirm(); });
}

QCoro::Task<> ConfirmPasswordDialog::_confirm() {
  auto showError = [this](const QString& text) {
    // The label is revealed only for a non-empty text that was hidden or different, so repeating
    // the same error does not scroll again.
    const bool news = !text.isEmpty() && (m_error->isHidden() || m_error->text() != text);
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    adjustSize();
    if (news) DialogBody::reveal(m_error);
  };
  // A profile read with an empty user name is refused the same way as a read that never came.
  if (!m_username || m_username->isEmpty()) {
    showError("Could not read your account. Try again.");
    co_return;
  }
  const QString password = m_password->text();
  if (password.isEmpty()) {
    showError("Enter your password.");
    co_return;
  }
  QPointer self(this);
  // Before sending, this clears the label, or shows the flow's line for a press.
  showError(m_writes->lineOnPress({}).value_or(QString()));
  WriteFlow::Write<LoginResult> w;
  // The user name is copied into the request, so a later change to m_username does not reach it.
  w.send = [username = *m_username, password]() -> QCoro::Task<LoginResult> {
    co_return co_await AuthService().login(username, password, true);
  };
  // Any unsuccessful result, whatever its reason, reads as "Incorrect password."
  w.refusal = [](const LoginResult& result) -> std::optional<QString> {
    if (result.success) return std::nullopt;
    return QStringLiteral("Incorrect password.");
  };
  w.texts = {.refused = ApiCall::kUnreachable, .unknown = kNoAnswer, .unreachable = ApiCall::kUnreachable};
  const auto ended = co_await m_writes->runClosingOnDone(std::move(w));
  // The outcome's text is shown only while the dialog still exists.
  if (self && ended) showError(ended->text);
}
