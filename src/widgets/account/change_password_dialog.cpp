/*
 * Builds a password-change form with three obscured fields, an Update button and an error banner,
 * and sends the change through a WriteFlow. A click on Update, or Enter in the confirm field,
 * calls submit. submit drops the press while a write is busy and otherwise detaches _submit.
 * _submit checks the typed texts with validate before anything is sent, then runs one write:
 * success shows a toast and closes the overlay with true, and any other outcome puts its text in
 * the banner. The WriteFlow's changed signal keeps the button's busy look in step with isSaving.
 */
#include "widgets/account/change_password_dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/user_service.h"
#include "ui/detach.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/write_flow.h"

const QString ChangePasswordDialog::kMayHaveChanged =
    QStringLiteral("No answer came, so your password may have changed. Try the new one first when you next sign in.");

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : AccountDialog(400, parent) {
  setObjectName("changePasswordDialog");
  headRow("Change password", [this] { dismissOverlay(this); }, "changePasswordClose");
  m_error = new AuthBanner(AuthBanner::Kind::Error, this, 0);
  m_error->setObjectName("changePasswordError");
  m_current = passwordField("CURRENT PASSWORD", QStringLiteral("••••••••"), "changePasswordCurrent");
  m_next = passwordField("NEW PASSWORD", "At least 8 characters", "changePasswordNew");
  m_confirm = passwordField("CONFIRM NEW PASSWORD", QStringLiteral("••••••••"), "changePasswordConfirm");
  // Enter submits only from the last field.
  connect(m_confirm->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
  m_current->focusSoon();
  column()->addSpacing(4);
  m_update = Button::dialogAction("Update password", true, this);
  m_update->setObjectName("changePasswordSubmit");
  connect(m_update, &QAbstractButton::clicked, this, [this] { submit(); });
  column()->addWidget(m_update);
  // Under Update password: a check or a refusal leaves the button where it was pressed.
  column()->addWidget(m_error);
  m_writes = new WriteFlow(this);
  // Fires whenever the flow's state moves, so the button shows busy only while the write is out.
  connect(m_writes, &WriteFlow::changed, this, [this] { m_update->setBusy(isSaving()); });
}

TextField* ChangePasswordDialog::passwordField(const QString& caption, const QString& hint, const QString& name) {
  auto* field = new TextField(hint, TextFieldStyle::dialog(), this);
  field->setObjectName(name);
  field->setCaption(caption);
  field->setObscured(true);
  column()->addWidget(field);
  return field;
}

QString ChangePasswordDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->message(); }

std::optional<QString> ChangePasswordDialog::validate(const QString& current, const QString& next,
                                                      const QString& confirmation) {
  // The checks run in order and the first one broken wins. For example, an empty confirmation with
  // a five-character new password reports "fill in all fields", not the length.
  if (current.isEmpty() || next.isEmpty() || confirmation.isEmpty()) return QStringLiteral("Please fill in all fields.");
  // size() counts UTF-16 code units, so a character outside the basic plane counts as two toward
  // the 8 and 128 limits.
  if (next.size() < 8) return QStringLiteral("New password must be at least 8 characters.");
  if (next.size() > 128) return QStringLiteral("New password must be at most 128 characters.");
  if (const auto problem = AuthService::newPasswordProblem(next)) return problem;
  // This is checked only after the new password has passed every rule of its own.
  if (next == current) return QStringLiteral("The new password must be different from the current one.");
  if (confirmation != next) return QStringLiteral("New passwords do not match.");
  return std::nullopt;
}

bool ChangePasswordDialog::isSaving() const { return m_writes->isBusy(); }

void ChangePasswordDialog::submit() {
  // A second press while the change is out is dropped, so the change is never sent twice.
  if (isSaving()) return;
  detachTask(this, [](ChangePasswordDialog* d) { return d->_submit(); });
}

QCoro::Task<> ChangePasswordDialog::_submit() {
  const QString current = m_current->text();
  const QString next = m_next->text();
  if (const auto broken = validate(current, next, m_confirm->text())) {
    m_error->setMessage(*broken);
    // Resizes the dialog so that the banner's new text fits.
    adjustSize();
    co_return;
  }
  // Lets the code after the await tell whether the dialog was destroyed while it waited.
  QPointer self(this);
  // Before sending, this clears the banner, or shows the line the write flow gives for a press.
  m_error->setMessage(m_writes->lineOnPress({}).value_or(QString()));
  WriteFlow::Write<std::optional<QString>> w;
  // The texts are captured by value, so the request never reads the fields again.
  w.send = [current, next] { return UserService().changePassword(current, next); };
  // No read tells whether the password changed: a lost answer says it may have.
  w.texts = {
      .done = QStringLiteral("Password changed successfully"),
      .refused = ApiCall::kUnreachable,
      .unknown = kMayHaveChanged,
      .unreachable = ApiCall::kUnreachable,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // Nothing is touched if the dialog went meanwhile, or if run gave no outcome.
  if (!self || !ended) co_return;
  if (ended->done()) {
    AppToast::success(ended->text);
    // The overlay closes with true only here, after a successful change.
    closeOverlay(this, true);
    co_return;
  }
  m_error->setMessage(ended->text);
  adjustSize();
}
