/*
 * Telegram and WhatsApp linking dialogs built on MessengerLinkDialog, sharing the helper pieces
 * below so both look alike. Each constructor builds every view once and calls _load; after that
 * every change of state goes through render(), which works out what to show from the shown status,
 * m_pending (an outstanding link request) and m_error. doConnect asks for a link, keeps the answer
 * in m_pending and starts polling for the status; doUnlink writes the unlink and on success takes
 * the unlinked status. Both coroutines hold a QPointer across their awaits and stop if the dialog
 * was destroyed meanwhile.
 */
#include "widgets/support/messenger_dialogs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/dialog_body.h"
#include "platform/clipboard.h"
#include "services/open_url/open_url.h"
#include "ui/server_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/common/page_header.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kMessengerPollMs = 3000;
constexpr int kMessengerWidth = 420;
constexpr int kMessengerStateHeight = 140;
// Zero means no test override; messengerPollMs then uses kMessengerPollMs.
int g_pollMs = 0;

const QString kTelegramStatusFailed = QStringLiteral("Could not load Telegram status.");
const QString kTelegramLinkFailed = QStringLiteral("Could not start Telegram linking. Please try again.");

// The "/link CODE" box: a tap copies the message.
class CodeBox : public Pressable {
 public:
  using Pressable::Pressable;

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColors c = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.text(0.12), 1));
    p.setBrush(c.background());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Drawn after the box so the press and hover highlight lies over the fill.
    paintHighlight(p, c, 10);
  }
};

// The pieces both link dialogs are made of, so that they look alike whatever they say.

// The messenger's mark in its colour before the head row's title.
void addMark(QHBoxLayout* head, char16_t glyph, QColor hue, QWidget* dialog) {
  // Inserted at index 0 so that the mark comes before the title already in the head row.
  head->insertWidget(0, new GlyphView(glyph, 22, [hue](const AppColors& c) { return c.ink(hue); }, dialog));
}

// A view that takes the room the status read leaves: a spinner, or a message with Retry.
QWidget* stateView(QWidget* parent) {
  auto* view = new QWidget(parent);
  // A fixed height keeps the dialog the same size whether the spinner or the failure message is
  // shown.
  view->setFixedHeight(kMessengerStateHeight);
  return view;
}

TextLabel* paragraph(const QString& text, QWidget* parent) {
  return TextLabel::styled(text, 13.5, QFont::Normal, 0.75, parent, true);
}

// The box that says the dialog waits for the user in the messenger: a small spinner and what to do.
TintBox* waitingBox(const QString& text, QWidget* parent) {
  auto* box = new TintBox(AppColors::accent(), 12, 0.1, 0.3, parent);
  auto* lay = new QHBoxLayout(box);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(10);
  lay->addWidget(new Spinner(box, 16, 2));
  lay->addWidget(TextLabel::styled(text, 13, QFont::Normal, 0.8, box, true), 1);
  return box;
}

// The box that says the link is made: a check mark, a title over a line.
struct ConnectedBox {
  TintBox* box;
  TextLabel* title;
  TextLabel* line;
};
ConnectedBox connectedBox(QWidget* parent) {
  auto* box = new TintBox(AppColors::up(), 12, 0.1, 0.3, parent);
  auto* lay = new QHBoxLayout(box);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(12);
  lay->addWidget(new GlyphView(MI::check_circle, 24, [](const AppColors& c) { return c.upText(); }, box), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = TextLabel::styled({}, 14, QFont::DemiBold, 1, box);
  texts->addWidget(title);
  auto* line = TextLabel::styled({}, 12.5, QFont::Normal, 0.65, box, true);
  texts->addWidget(line);
  lay->addLayout(texts, 1);
  return {box, title, line};
}

// The dialog's one action, across its width, in the messenger's colour.
Button* mainAction(const QString& label, QColor hue, char16_t icon, QWidget* parent) {
  auto* b = Button::filled(label, hue, 44, parent);
  b->setIcon(icon);
  b->setBusyLabel(QString());
  return b;
}

Button* unlinkAction(const QString& label, QWidget* parent) {
  auto* b = new Button(label, Button::Variant::Outlined, parent);
  b->setRole(Button::Role::Unlinks);
  b->setDanger(true);
  b->setBusyLabel(QString());
  return b;
}

// A link the dialog may hand to the system: an https address with a host. Anything else (another
// scheme such as the messenger's own) could start a program the user did not ask for.
bool openableLink(const QString& text) {
  // StrictMode rejects malformed input instead of quietly fixing it, so only a well-formed https
  // URL with a host passes; an empty string fails too.
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
}  // namespace

void setMessengerPollMsForTests(int ms) { g_pollMs = ms; }
// Any positive test value wins; zero or negative falls back to 3000 ms.
int messengerPollMs() { return g_pollMs > 0 ? g_pollMs : kMessengerPollMs; }

// ---- Telegram ----

TelegramDialog::TelegramDialog(QWidget* parent) : MessengerLinkDialog(kMessengerWidth, kTelegramStatusFailed, parent) {
  setObjectName("telegramDialog");
  addMark(headRow("Telegram", [this] { dismissOverlay(this); }, "telegramClose"), MI::send, AppColors::accent(), this);

  // One view at a time; the hidden ones take no room, so the card fits the one shown.
  m_views = new QVBoxLayout;
  m_views->setContentsMargins(0, 0, 0, 0);
  m_loadingView = stateView(this);
  auto* loadLay = new QVBoxLayout(m_loadingView);
  loadLay->addWidget(new Spinner(m_loadingView), 0, Qt::AlignCenter);
  m_views->addWidget(m_loadingView);

  m_failedView = stateView(this);
  auto* failLay = new QVBoxLayout(m_failedView);
  failLay->setSpacing(10);
  failLay->addStretch(1);
  m_failedText = TextLabel::styled({}, 13.5, QFont::Normal, 0.7, m_failedView, true);
  m_failedText->setObjectName("telegramError");
  m_failedText->setAlignment(Qt::AlignCenter);
  failLay->addWidget(m_failedText);
  auto* retry = Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); });
  retry->setParent(m_failedView);
  retry->setObjectName("telegramRetry");
  // Retry reloads the status; render then moves from the failure back to the spinner.
  connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
  failLay->addWidget(retry, 0, Qt::AlignHCenter);
  failLay->addStretch(1);
  m_views->addWidget(m_failedView);

  m_linkedView = new QWidget(this);
  auto* linkedLay = new QVBoxLayout(m_linkedView);
  linkedLay->setContentsMargins(0, 0, 0, 0);
  linkedLay->setSpacing(14);
  const ConnectedBox connected = connectedBox(m_linkedView);
  m_connectedAs = connected.title;
  m_connectedAs->setObjectName("telegramConnectedAs");
  // Marked as server text because the title carries the username the back end sends.
  m_connectedAs->setServerText(true);  // it names the linked account
  connected.line->setText("Price alerts and notifications are sent to this chat");
  linkedLay->addWidget(connected.box);
  m_unlinkButton = unlinkAction("Unlink Telegram", m_linkedView);
  m_unlinkButton->setObjectName("telegramUnlink");
  connect(m_unlinkButton, &QAbstractButton::clicked, this, [this] { _unlink(); });
  linkedLay->addWidget(m_unlinkButton);
  m_views->addWidget(m_linkedView);

  m_notLinkedView = new QWidget(this);
  auto* notLay = new QVBoxLayout(m_notLinkedView);
  notLay->setContentsMargins(0, 0, 0, 0);
  notLay->setSpacing(14);
  notLay->addWidget(paragraph(QString::fromUtf8("Connect Telegram to get price alerts, position updates, and quick "
                                                "commands like /balance and /price — right from your chat."),
                              m_notLinkedView));
  m_waitingBox = waitingBox(QString::fromUtf8("Waiting for you to tap Start in Telegram…"), m_notLinkedView);
  m_waitingBox->setObjectName("telegramWaiting");
  notLay->addWidget(m_waitingBox);
  m_connectButton = mainAction("Connect Telegram", AppColors::accent(), MI::send, m_notLinkedView);
  m_connectButton->setObjectName("telegramConnect");
  connect(m_connectButton, &QAbstractButton::clicked, this, [this] { _connect(); });
  notLay->addWidget(m_connectButton);
  m_views->addWidget(m_notLinkedView);
  column()->addLayout(m_views);

  // Starts the status read; the constructor's views stay hidden or shown by render once the load
  // state changes.
  _load();
}

TelegramDialog::View TelegramDialog::view() const {
  // Loading wins over everything else, then any error or missing status shows the failure view;
  // only a read status chooses between linked and not linked.
  if (m_status.isLoading()) return View::loading;
  if (!shownStatus() || m_error) return View::failed;
  return shownStatus()->isLinked() ? View::linked : View::notLinked;
}

void TelegramDialog::render() {
  const View v = view();
  m_loadingView->setVisible(v == View::loading);
  m_failedView->setVisible(v == View::failed);
  m_linkedView->setVisible(v == View::linked);
  m_notLinkedView->setVisible(v == View::notLinked);
  // The failure text shows the last error, or the generic status failure when the status read
  // itself failed.
  m_failedText->setText(m_error.value_or(kTelegramStatusFailed));
  if (v == View::linked)
    m_connectedAs->setText(shownStatus()->telegramUsername ? "Connected as @" + isolatedRun(*shownStatus()->telegramUsername)
                                                      : QStringLiteral("Connected"));
  // While a link request is out the waiting box shows and the button turns into "Reopen Telegram",
  // which asks for a link again.
  m_waitingBox->setVisible(m_pending.has_value());
  m_connectButton->setLabel(m_pending ? "Reopen Telegram" : "Connect Telegram");
  m_connectButton->setBusy(connecting());
  m_connectButton->setEnabled(!connecting());
  m_unlinkButton->setBusy(unlinking());
  m_unlinkButton->setEnabled(!unlinking());
  adjustSize();
}

QCoro::Task<> TelegramDialog::doConnect() {
  QPointer self(this);
  const std::optional<TelegramLinkRequest> answer = co_await requestLink(kTelegramLinkFailed);
  // The dialog may have been closed during the request; nothing below may touch it then.
  if (!self) co_return;
  // A missing answer or a deep link that is not a plain https address ends as an error, so nothing
  // is handed to the system.
  if (!answer || !openableLink(answer->deepLink)) {
    m_error = kTelegramLinkFailed;
    render();
    co_return;
  }
  m_pending = answer;
  render();
  // The pending request is rendered before the link opens, so the waiting box is up when the user
  // returns; polling then watches for the link to complete.
  openUrl(QUrl(answer->deepLink, QUrl::StrictMode));
  _startPolling();
}

QCoro::Task<> TelegramDialog::doUnlink() {
  QPointer self(this);
  const auto ended = co_await unlinkWrite(kMayHaveUnlinked, QStringLiteral("Failed to unlink Telegram."));
  // Without an ended write the coroutine returns without rendering.
  if (!self || !ended) co_return;
  if (ended->done()) {
    takeStatus(TelegramLinkStatus::unlinked());
  } else if (SnackBarHost* host = SnackBarHost::root()) {
    host->show(ended->text, SnackKind::Notice, Style::kSnackMs);
  }
  render();
}

QCoro::Task<> showTelegramDialog(QWidget* context) { co_await showAppDialog<bool>(context, new TelegramDialog); }

// ---- WhatsApp ----

WhatsAppDialog::WhatsAppDialog(QWidget* parent)
    : MessengerLinkDialog(kMessengerWidth, QStringLiteral("Could not load WhatsApp status."), parent) {
  setObjectName("whatsAppDialog");
  addMark(headRow("WhatsApp", [this] { dismissOverlay(this); }, "whatsAppClose"), MI::chat, kGreen, this);

  m_spinner = stateView(this);
  // Only this spinner shows while the status loads; m_content holds every other piece and is
  // hidden meanwhile.
  auto* spinLay = new QVBoxLayout(m_spinner);
  spinLay->addWidget(new Spinner(m_spinner), 0, Qt::AlignCenter);
  column()->addWidget(m_spinner);

  m_content = new QWidget(this);
  auto* lay = new QVBoxLayout(m_content);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(14);
  const ConnectedBox connected = connectedBox(m_content);
  m_connectedBox = connected.box;
  connected.title->setObjectName("whatsAppConnected");
  connected.title->setText(QStringLiteral("Connected to Tavlen."));
  m_connectedNumber = connected.line;
  m_connectedNumber->setObjectName("whatsAppConnectedNumber");
  lay->addWidget(m_connectedBox);
  // Not linked: the invitation, and the number the status still names, if any.
  auto* invitation = new QWidget(m_content);
  m_invitation = invitation;
  auto* inviteLay = new QVBoxLayout(invitation);
  inviteLay->setContentsMargins(0, 0, 0, 0);
  inviteLay->setSpacing(6);
  m_intro = paragraph(QStringLiteral("Connect WhatsApp to receive alerts and use Tavlen bot commands."), invitation);
  m_intro->setObjectName("whatsAppIntro");
  inviteLay->addWidget(m_intro);
  m_number = TextLabel::styled({}, 13, QFont::Medium, 0.8, invitation, true);
  m_number->setObjectName("whatsAppNumber");
  inviteLay->addWidget(m_number);
  lay->addWidget(invitation);
  m_codeView = new QWidget(m_content);
  auto* codeLay = new QVBoxLayout(m_codeView);
  codeLay->setContentsMargins(0, 0, 0, 0);
  codeLay->setSpacing(8);
  codeLay->addWidget(paragraph("Send this message to the Tavlen WhatsApp number:", m_codeView));
  m_codeBox = new CodeBox(m_codeView);
  m_codeBox->setObjectName("whatsAppCode");
  setPlainToolTip(m_codeBox, "Copy");
  auto* boxLay = new QHBoxLayout(m_codeBox);
  boxLay->setContentsMargins(14, 12, 14, 12);
  m_codeText = TextLabel::styled({}, 16, QFont::DemiBold, 1, m_codeBox);
  m_codeText->setObjectName("whatsAppCodeText");
  m_codeText->setFont(Fonts::mono(16, QFont::DemiBold));
  // Clicks pass through the text and the glyph to the CodeBox behind them, so a tap anywhere on
  // the box copies.
  m_codeText->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLay->addWidget(m_codeText, 1);
  auto* copyGlyph = new GlyphView(MI::content_copy, 18, 0.5, m_codeBox);
  copyGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLay->addWidget(copyGlyph);
  // Copies the full "/link CODE" message as sensitive clipboard content; with nothing pending
  // linkMessage is empty.
  connect(m_codeBox, &QAbstractButton::clicked, this, [this] { Clipboard::copySensitive(linkMessage()); });
  codeLay->addWidget(m_codeBox);
  // The number to message comes only in the back end's instruction; it can be selected and copied.
  m_instruction = TextLabel::server({}, 13, QFont::Medium, 0.85, m_codeView, true);
  m_instruction->setObjectName("whatsAppInstruction");
  // Selectable but not editable, so the number in the instruction can be copied by hand.
  m_instruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeLay->addWidget(m_instruction);
  codeLay->addSpacing(6);
  codeLay->addWidget(waitingBox(QString::fromUtf8("Tap the code to copy. Waiting for WhatsApp…"), m_codeView));
  lay->addWidget(m_codeView);
  m_unlinkButton = unlinkAction("Unlink", m_content);
  m_unlinkButton->setObjectName("whatsAppUnlink");
  connect(m_unlinkButton, &QAbstractButton::clicked, this, [this] { _unlink(); });
  lay->addWidget(m_unlinkButton);
  m_createButton = mainAction("Create link code", kGreen, MI::link, m_content);
  m_createButton->setObjectName("whatsAppCreate");
  m_createButton->setSpinner(16, 2);
  connect(m_createButton, &QAbstractButton::clicked, this, [this] { _connect(); });
  lay->addWidget(m_createButton);
  // Under the buttons: a failed link or unlink leaves the one pressed where it was.
  m_errorLine = TextLabel::styled({}, 13, QFont::Normal, 1, m_content, true);
  m_errorLine->setObjectName("whatsAppError");
  m_errorLine->setColorFn([](const AppColors& c) { return c.downText(); });
  lay->addWidget(m_errorLine);
  column()->addWidget(m_content);

  _load();
}

std::optional<WhatsAppLinkStatus> WhatsAppDialog::status() const {
  if (const WhatsAppLinkStatus* shown = shownStatus()) return *shown;
  return std::nullopt;
}

// Empty when no link request is pending; render shows the code view only then.
QString WhatsAppDialog::linkMessage() const { return m_pending ? "/link " + m_pending->code : QString(); }

void WhatsAppDialog::render() {
  const WhatsAppLinkStatus* status = shownStatus();
  const bool loading = m_status.isLoading();
  const bool linked = status && status->isLinked();
  m_spinner->setVisible(loading);
  m_content->setVisible(!loading);
  m_connectedBox->setVisible(linked);
  m_invitation->setVisible(!linked);
  // The number appears in both the connected box and the invitation, so it still shows after the
  // account was unlinked if the status names one.
  const bool hasNumber = status && status->phoneNumber;
  const QString number = hasNumber ? "Connected number: " + isolatedRun(*status->phoneNumber) : QString();
  m_connectedNumber->setVisible(hasNumber);
  m_connectedNumber->setText(number);
  m_number->setVisible(hasNumber);
  m_number->setText(number);
  m_codeView->setVisible(m_pending.has_value());
  m_codeText->setText(linkMessage());
  // A blank or whitespace-only instruction hides its label instead of leaving an empty gap.
  const QString instruction = m_pending ? m_pending->instruction.trimmed() : QString();
  m_instruction->setVisible(!instruction.isEmpty());
  m_instruction->setText(isolatedRun(instruction));
  // Only a newly shown error or a changed text counts as news, so repeated renders with the same
  // error do not reveal the line again.
  const bool news = m_error && (m_errorLine->isHidden() || m_errorLine->text() != *m_error);
  m_errorLine->setVisible(m_error.has_value());
  m_errorLine->setText(m_error.value_or(QString()));
  if (news) DialogBody::reveal(m_errorLine);
  m_unlinkButton->setVisible(!loading && linked);
  // Once a code is out, the one to send is on screen: a second would only replace it.
  m_createButton->setVisible(!loading && !linked && !m_pending);
  // Either write disables both buttons, while each shows busy only for its own write.
  m_unlinkButton->setEnabled(!writing());
  m_unlinkButton->setBusy(unlinking());
  m_createButton->setEnabled(!writing());
  m_createButton->setBusy(connecting());
  adjustSize();
}

QCoro::Task<> WhatsAppDialog::doConnect() {
  QPointer self(this);
  // Read before the await because render hides the create button once a code is out, which would
  // lose its focus state.
  const bool hadFocus = m_createButton->hasFocus();
  const bool byKeys = m_createButton->keyboardFocused();
  const std::optional<WhatsAppLinkRequest> answer = co_await requestLink(kLinkFailed);
  if (!self) co_return;
  // A failed request leaves the create button in place with the error under it.
  if (!answer) {
    m_error = kLinkFailed;
  } else {
    m_pending = answer;
    _startPolling();
  }
  render();
  // The button goes with the code it made; the keys move on to the code, which they copy.
  if (answer && hadFocus) m_codeBox->setFocus(byKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

QCoro::Task<> WhatsAppDialog::doUnlink() {
  QPointer self(this);
  const auto ended = co_await unlinkWrite(kMayHaveUnlinked, QStringLiteral("Failed to unlink WhatsApp."));
  if (!self || !ended) co_return;
  if (ended->done()) {
    takeStatus(WhatsAppLinkStatus::unlinked());
    // The old code no longer applies once unlinked, so the code view goes away with it.
    m_pending.reset();
  } else {
    // Unlike Telegram, the message shows in the dialog's own error line under the buttons.
    m_error = ended->text;
  }
  render();
}

QCoro::Task<> showWhatsAppDialog(QWidget* context) { co_await showAppDialog<bool>(context, new WhatsAppDialog); }
