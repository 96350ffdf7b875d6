/*
 * Builds the two dialogs that turn two-factor sign-in on and off. The setup dialog reads a setup
 * (QR image and secret) into a load state and shows it as a stacked form. It sends the typed code
 * through a WriteFlow and, once backup codes come back, switches to the codes page; closing it
 * from then on reports true. The disable dialog checks the password and code locally, then sends
 * them through its own WriteFlow, which closes it when done. When no answer came it raises
 * answerWasLost, which showDisableTwoFactorDialog turns into MaybeDisabled. Both dialogs re-render
 * on every WriteFlow change, so buttons turn busy or disabled while a write runs.
 */
#include "widgets/account/two_factor_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>

#include "ui/dialog_body.h"
#include "platform/clipboard.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/focus/onto_appearing.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/write_flow.h"

namespace {
// The QR image is scaled into this many pixels a side; the tile adds 12 px of white margin on each
// side, so the tile is 204 by 204.
constexpr int kQrSide = 180;
const QString kConnection = QStringLiteral("Connection error.");

// Wraps and never elides, for text that must be read in full.
TextLabel* wrapped(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  auto* l = TextLabel::styled(text, px, weight, alpha, parent, true);
  l->setElide(false);
  return l;
}

// A white tile with the QR image on it; an unreadable image leaves the tile empty.
QLabel* qrTile(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName("twoFactorQr");
  l->setFixedSize(kQrSide + 24, kQrSide + 24);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet("QLabel { background: white; border-radius: 12px; }");
  return l;
}

// The limit for a backup code as typed; the disable check accepts eight characters or more, so
// backup codes of 8 to 10 characters get through.
constexpr int kBackupCodeLength = 10;

// A code takes the characters the user sees, as typed or pasted, up to its length: the back end
// judges it. The button and the checks look at its length once trimmed.
TextField* codeField(const QString& hint, int length, const QString& name, QWidget* parent) {
  auto* f = new TextField(hint, TextFieldStyle::dialog(), parent);
  f->setObjectName(name);
  f->setMonospace(true);
  f->edit()->setAlignment(Qt::AlignCenter);
  // The digits-only hint only steers input methods; the filter below caps the length but does not
  // reject letters.
  f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  InputFilter::visible(length).install(f->edit());
  return f;
}
}  // namespace

// ---- Setup

QImage TwoFactorSetupDialog::qrImage(const QString& dataAddress) {
  // Keeps what follows the last comma, so for a data address of the form
  // data:image/png;base64,<payload> only the payload is decoded. With no comma, lastIndexOf gives
  // -1 and the whole string is taken.
  const QString encoded = dataAddress.mid(dataAddress.lastIndexOf(',') + 1);
  // Strict decoding: any character outside base64 fails the whole decode, and a null image is
  // returned instead of a partial one.
  const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return {};
  return QImage::fromData(decoded.decoded);
}

TwoFactorSetupDialog::TwoFactorSetupDialog(QWidget* parent) : AccountDialog(460, parent) {
  setObjectName("twoFactorSetupDialog");
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &TwoFactorSetupDialog::render);
  // Closing from the header reports true once backup codes have arrived, since the enable has then
  // gone through.
  QHBoxLayout* head = headRow("Two-factor authentication",
                              [this] { dismissOverlay(this, m_backupCodes.has_value()); }, "twoFactorClose");
  head->insertWidget(0, new GlyphView(MI::shield, 22, [](const AppColors&) { return AppColors::accent(); }, this));

  auto* steps = new QWidget(this);
  m_steps = new QStackedLayout(steps);
  m_steps->setContentsMargins(0, 0, 0, 0);
  // The pane stands in for the stacked steps while the setup loads or has failed; its Retry calls
  // loadSetup again.
  m_pane = new LoadPane(steps, [this] { loadSetup(); }, {{0, 24, 0, 24}, MI::error_outline, "twoFactorLoad"}, this);
  m_formView = new QWidget(this);
  auto* form = new QVBoxLayout(m_formView);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(10);
  form->addWidget(wrapped("Scan this QR code with your authenticator app", 14.5, QFont::DemiBold, 1, m_formView));
  form->addWidget(wrapped("Open Google Authenticator (or any TOTP app), tap +, and scan the code below.", 12.5,
                          QFont::Normal, 0.6, m_formView));
  m_qr = qrTile(m_formView);
  form->addWidget(m_qr, 0, Qt::AlignHCenter);
  auto* cant = TextLabel::styled("Can't scan?", 12, QFont::Normal, 0.55, m_formView);
  cant->setAlignment(Qt::AlignCenter);
  form->addWidget(cant);
  m_secretChip = new Button({}, Button::Variant::Tonal, m_formView);
  m_secretChip->setObjectName("twoFactorSecret");
  m_secretChip->setCompact(true);
  m_secretChip->setTextPx(12.5);
  m_secretChip->setMonospace(true);
  m_secretChip->setIcon(MI::content_copy);
  connect(m_secretChip, &QAbstractButton::clicked, this, [this] {
    // The secret is copied only once a setup has loaded.
    if (const TwoFactorSetup* setup = m_setup.value()) Clipboard::copySensitive(setup->secret);
    AppToast::success("Secret copied to clipboard");
  });
  form->addWidget(m_secretChip, 0, Qt::AlignHCenter);
  form->addSpacing(4);
  form->addWidget(wrapped("Enter the 6-digit code from the app", 13, QFont::Medium, 0.85, m_formView));
  m_code = codeField("000000", 6, "twoFactorCode", m_formView);
  // Every keystroke re-renders, so Verify turns on as soon as the field holds six characters.
  connect(m_code->edit(), &QLineEdit::textChanged, this, [this] { render(); });
  // Return goes through enable, which ignores presses while a write runs.
  connect(m_code->edit(), &QLineEdit::returnPressed, this, [this] { enable(); });
  form->addWidget(m_code);
  m_verify = Button::dialogAction("Verify & enable", true, m_formView);
  m_verify->setObjectName("twoFactorVerify");
  connect(m_verify, &QAbstractButton::clicked, this, [this] { enable(); });
  form->addWidget(m_verify);
  // Under the button it answers: Verify stays where it was pressed.
  m_enableError = wrapped({}, 12.5, QFont::Normal, 1, m_formView);
  m_enableError->setObjectName("twoFactorEnableError");
  // The error is drawn in the down (error) colour.
  m_enableError->setColorFn([](const AppColors& c) { return c.ink(AppColors::down()); });
  m_enableError->hide();
  form->addWidget(m_enableError);
  m_steps->addWidget(m_formView);

  m_codesView = new QWidget(this);
  auto* codes = new QVBoxLayout(m_codesView);
  codes->setContentsMargins(0, 0, 0, 0);
  codes->setSpacing(10);
  codes->addWidget(new GlyphView(MI::check_circle, 44, [](const AppColors& c) { return c.ink(AppColors::up()); }, m_codesView), 0,
                   Qt::AlignHCenter);
  auto* active = wrapped("Two-factor authentication is now active", 15, QFont::DemiBold, 1, m_codesView);
  active->setAlignment(Qt::AlignCenter);
  codes->addWidget(active);
  codes->addWidget(wrapped("Save these backup codes in a secure place. Each code can be used only once to sign in if "
                           "you lose access to your authenticator app.",
                           12.5, QFont::Normal, 0.6, m_codesView));
  auto* box = new QWidget(m_codesView);
  box->setObjectName("twoFactorBackupBox");
  box->setStyleSheet("#twoFactorBackupBox { border: 1px solid rgba(128,128,128,0.35); border-radius: 10px; }");
  m_codesList = new QVBoxLayout(box);
  m_codesList->setContentsMargins(14, 10, 14, 10);
  m_codesList->setSpacing(4);
  codes->addWidget(box);
  auto* copy = Button::dialogAction("Copy backup codes", false, m_codesView);
  copy->setObjectName("twoFactorCopyCodes");
  copy->setIcon(MI::content_copy);
  connect(copy, &QAbstractButton::clicked, this, [this] {
    if (!m_backupCodes) return;
    // One code per line, in the order received.
    Clipboard::copySensitive(m_backupCodes->join('\n'));
    AppToast::success("Backup codes copied");
  });
  codes->addWidget(copy);
  auto* done = Button::dialogAction("Done", true, m_codesView);
  done->setObjectName("twoFactorDone");
  // Done reports true: the codes page only shows after the enable succeeded.
  connect(done, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  codes->addWidget(done);
  m_steps->addWidget(m_codesView);
  column()->addWidget(m_pane);

  // The read starts at once, so the pane shows its loading state from the first paint.
  loadSetup();
}

void TwoFactorSetupDialog::render() {
  // The codes page wins once backup codes exist. Otherwise the form stays current, even while the
  // pane hides the stack during loading or after a failure.
  QWidget* step = m_backupCodes ? m_codesView : m_formView;
  const bool newStep = m_steps->currentWidget() != step;
  m_steps->setCurrentWidget(step);
  // The codes step starts at its first control: the focus that was on Verify is not left on a
  // hidden page, and a keyboard user sees where the next key goes.
  if (newStep && step == m_codesView) FocusOnto::firstIn(m_codesView);
  // The pane shows loading, the error with Retry, or the steps, according to m_setup.
  m_pane->show(m_setup);
  const bool busy = isBusy();
  m_verify->setBusy(busy);
  // Verify is clickable only when no write runs and the field holds exactly six characters.
  m_verify->setEnabled(!busy && m_code->text().size() == 6);
  // The two pages differ in height, so the dialog is resized each time.
  adjustSize();
}

void TwoFactorSetupDialog::loadSetup() {
  // The first read and Retry: a failure ends inside the task, never the program.
  detachTask(this, [](TwoFactorSetupDialog* d) { return d->_loadSetup(); });
}

QCoro::Task<> TwoFactorSetupDialog::_loadSetup() {
  QPointer self(this);
  // Each read takes a new generation. A Retry started later makes an earlier read's result fail
  // isCurrent below and be dropped.
  const int generation = m_setup.begin();
  render();
  std::optional<TwoFactorSetup> setup;
  std::optional<QString> error;
  try {
    setup = co_await AuthService::setupTwoFactor();
    // A missing setup without an exception is a refusal with its own message; an exception is
    // taken as a connection error.
    if (!setup) error = QStringLiteral("Could not generate 2FA setup.");
  } catch (...) {
    error = kConnection;
  }
  // The dialog has closed or a newer read has started: nothing here is touched.
  if (!self || !m_setup.isCurrent(generation)) co_return;
  if (setup) {
    const QImage image = qrImage(setup->qrCode);
    // An image that cannot be decoded leaves the tile blank, but the secret chip still shows, so
    // the code can be entered by hand.
    if (!image.isNull())
      m_qr->setPixmap(QPixmap::fromImage(image.scaled(kQrSide, kQrSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
    m_secretChip->setLabel(setup->secret);
    m_setup.succeed(*setup);
  } else {
    m_setup.fail(*error);
  }
  render();
  // The code is what the user types next: the field has the focus as soon as it shows.
  if (setup) m_code->focusSoon();
}

bool TwoFactorSetupDialog::isBusy() const { return m_writes->isBusy(); }

void TwoFactorSetupDialog::enable() {
  // A press while a write is in flight does nothing.
  if (isBusy()) return;
  detachTask(this, [](TwoFactorSetupDialog* d) { return d->_enable(); });
}

QCoro::Task<> TwoFactorSetupDialog::_enable() {
  const QString code = m_code->text().trimmed();
  const TwoFactorSetup* setup = m_setup.value();
  // Without six trimmed characters and a loaded, non-empty secret there is nothing to send, and
  // the call ends silently.
  if (code.size() != 6 || !setup || setup->secret.isEmpty()) co_return;
  // The secret is copied by value into the send, so the send does not point into m_setup.
  const QString secret = setup->secret;
  QPointer self(this);
  // A held enable keeps its words while the press asks whether to send it again.
  if (!m_writes->held({})) m_enableError->hide();
  WriteFlow::Write<std::optional<QStringList>> w;
  w.send = [secret, code] { return AuthService::enableTwoFactor(secret, code); };
  // Whether it is on could be read, but not the backup codes it answers: the dialog says it may be
  // on and the settings read its state once it closes.
  w.texts = {
      .done = QStringLiteral("2FA enabled successfully!"),
      .refused = QStringLiteral("Invalid code. Please try again."),
      .unknown = QStringLiteral("No answer came, so two-factor authentication may be on already. Close this dialog to "
                            "see its state before trying again."),
      .unreachable = kConnection,
  };
  // The flow shows nothing itself; this method puts the outcome text in a toast or under Verify.
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // The dialog has closed or the flow gave no outcome: nothing is shown.
  if (!self || !ended) co_return;
  // Switching to the codes page needs a done write whose answer carries a code list. Any other end
  // shows its text under Verify, and the form stays.
  if (ended->done() && ended->answer && *ended->answer) {
    m_backupCodes = *ended->answer;
    showBackupCodes();
    AppToast::success(ended->text);
  } else {
    m_enableError->setText(ended->text);
    m_enableError->show();
    DialogBody::reveal(m_enableError);
  }
  render();
}

void TwoFactorSetupDialog::showBackupCodes() {
  // Earlier code labels are cleared first, so a second list replaces the first instead of adding
  // to it.
  clearLayout(m_codesList);
  for (const QString& c : *m_backupCodes) {
    auto* l = new TextLabel(c, m_codesView);
    l->setObjectName("twoFactorBackupCode");
    l->setFont(Fonts::mono(14, QFont::Medium));
    m_codesList->addWidget(l);
  }
}

QCoro::Task<bool> showTwoFactorSetupDialog(QWidget* context) {
  // A dialog closed without a result counts as false.
  const std::optional<bool> result = co_await showAppDialog<bool>(context, new TwoFactorSetupDialog);
  co_return result.value_or(false);
}

// ---- Disable

DisableTwoFactorDialog::DisableTwoFactorDialog(QWidget* parent) : AccountDialog(400, parent) {
  setObjectName("disableTwoFactorDialog");
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &DisableTwoFactorDialog::render);
  column()->addWidget(new GlyphView(MI::shield, 40, [](const AppColors&) { return AppColors::down(); }, this), 0,
                      Qt::AlignHCenter);
  auto* title = wrapped("Disable two-factor authentication", 18, QFont::Bold, 1, this);
  title->setAlignment(Qt::AlignCenter);
  column()->addWidget(title);
  auto* text = wrapped("Your account will be less secure without 2FA. Confirm your password and enter an "
                       "authenticator code to continue.",
                       13, QFont::Normal, 0.65, this);
  text->setAlignment(Qt::AlignCenter);
  column()->addWidget(text);

  m_password = new TextField("Enter your password", TextFieldStyle::dialog(), this);
  m_password->setObjectName("disableTwoFactorPassword");
  m_password->setCaption("CURRENT PASSWORD");
  m_password->setObscured(true);
  // The password is the first thing asked, so it takes the focus when the dialog shows.
  m_password->focusSoon();
  connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
  column()->addWidget(m_password);

  m_code = codeField("000000", 6, "disableTwoFactorCode", this);
  m_code->setCaption("AUTHENTICATOR CODE");
  connect(m_code->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
  column()->addWidget(m_code);

  m_switchKind = new Button("Use a backup code instead", Button::Variant::Text, this);
  m_switchKind->setObjectName("disableTwoFactorSwitchKind");
  m_switchKind->setCompact(true);
  // Each press flips between authenticator code and backup code; see setBackup.
  connect(m_switchKind, &QAbstractButton::clicked, this, [this] { setBackup(!m_useBackup); });
  column()->addWidget(m_switchKind, 0, Qt::AlignHCenter);

  // The banner stays hidden until it gets a message; errorText reads it as empty while it is
  // hidden.
  m_error = new AuthBanner(AuthBanner::Kind::Error, this, 0);
  m_error->setObjectName("disableTwoFactorError");

  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  m_cancel = Button::dialogAction("Cancel", false, this);
  m_cancel->setObjectName("disableTwoFactorCancel");
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  m_disable = Button::filled("Disable 2FA", AppColors::down(), 40, this);
  m_disable->setObjectName("disableTwoFactorSubmit");
  m_disable->setRole(Button::Role::Danger);
  connect(m_disable, &QAbstractButton::clicked, this, [this] { submit(); });
  actions->addWidget(m_cancel, 1);
  actions->addWidget(m_disable, 1);
  column()->addLayout(actions);
  // Under the buttons: a refusal leaves Disable 2FA where it was pressed.
  column()->addWidget(m_error);
  render();
}

// Empty while the banner is hidden, whatever message it last held.
QString DisableTwoFactorDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->message(); }

void DisableTwoFactorDialog::setBackup(bool on) {
  m_useBackup = on;
  m_code->setCaption(on ? "BACKUP CODE" : "AUTHENTICATOR CODE");
  m_code->setHint(on ? "Enter backup code" : "000000");
  // The typed code stays, even when it is longer than an authenticator code.
  InputFilter::visible(on ? kBackupCodeLength : std::max(6, int(m_code->text().size()))).install(m_code->edit());
  // Backup codes may contain letters, so the digits-only hint is dropped for them.
  m_code->edit()->setInputMethodHints(on ? Qt::ImhNone : Qt::ImhDigitsOnly);
  m_switchKind->setLabel(on ? "Use authenticator code instead" : "Use a backup code instead");
  adjustSize();
}

void DisableTwoFactorDialog::render() {
  // Every input, Cancel included, is locked while a write runs; Disable shows as busy rather than
  // plainly disabled.
  const bool busy = isBusy();
  m_password->setEnabled(!busy);
  m_code->setEnabled(!busy);
  m_switchKind->setEnabled(!busy);
  m_cancel->setEnabled(!busy);
  m_disable->setBusy(busy);
  adjustSize();
}

bool DisableTwoFactorDialog::isBusy() const { return m_writes->isBusy(); }

void DisableTwoFactorDialog::submit() {
  if (isBusy()) return;
  detachTask(this, [](DisableTwoFactorDialog* d) { return d->_submit(); });
}

QCoro::Task<> DisableTwoFactorDialog::_submit() {
  // Surrounding spaces are dropped from the password before it is checked and sent.
  const QString password = m_password->text().trimmed();
  // The local checks run in order, and the first that fails puts its message in the banner without
  // sending anything.
  if (password.isEmpty()) {
    m_error->setMessage("Enter your password.");
    adjustSize();
    co_return;
  }
  const QString code = m_code->text().trimmed();
  if (!m_useBackup && code.size() != 6) {
    m_error->setMessage("Enter a valid 6-digit code.");
    adjustSize();
    co_return;
  }
  // Together with the 10-character filter, this lets through backup codes of 8 to 10 trimmed
  // characters.
  if (m_useBackup && code.size() < 8) {
    m_error->setMessage("Enter a valid backup code.");
    adjustSize();
    co_return;
  }
  QPointer self(this);
  // The banner takes the line the flow has for this press, or none. This also clears a message
  // left by an earlier local check.
  m_error->setMessage(m_writes->lineOnPress({}).value_or(QString()));
  WriteFlow::Write<std::optional<QString>> w;
  // Exactly one of the two codes is sent, chosen by the current mode; the other is left empty.
  w.send = [password, totp = m_useBackup ? std::nullopt : std::optional(code),
            backup = m_useBackup ? std::optional(code) : std::nullopt] {
    return AuthService::disableTwoFactor(password, totp, backup);
  };
  // The settings read its state once the dialog closes.
  w.texts = {
      .refused = ApiCall::kUnreachable,
      .unknown = QStringLiteral("No answer came, so two-factor authentication may be off already. Close this dialog to "
                            "see its state before trying again."),
      .unreachable = ApiCall::kUnreachable,
  };
  // The flow closes the dialog when the write is done; the lines below only show the text of the
  // other outcomes.
  const auto ended = co_await m_writes->runClosingOnDone(std::move(w));
  if (!self || !ended) co_return;
  // An unknown outcome is noted and signalled as it happens, so the caller still learns of it
  // after the dialog is gone.
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    m_answerLost = true;
    Q_EMIT answerWasLost();
  }
  m_error->setMessage(ended->text);
  adjustSize();
}

QCoro::Task<DisableOutcome> showDisableTwoFactorDialog(QWidget* context) {
  auto* dialog = new DisableTwoFactorDialog;
  // The dialog is gone once it closes: a lost answer is remembered as it happens.
  auto lost = std::make_shared<bool>(false);
  // The flag is shared, so the handler and this coroutine both keep it alive after the dialog is
  // destroyed.
  QObject::connect(dialog, &DisableTwoFactorDialog::answerWasLost, [lost] { *lost = true; });
  const std::optional<bool> result = co_await showAppDialog<bool>(context, dialog);
  // True means the disable went through. False or no result gives MaybeDisabled if any answer was
  // lost along the way, and NotDisabled otherwise.
  if (result == true) co_return DisableOutcome::Disabled;
  co_return *lost ? DisableOutcome::MaybeDisabled : DisableOutcome::NotDisabled;
}
