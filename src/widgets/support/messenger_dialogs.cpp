#include "widgets/support/messenger_dialogs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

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
    paintHighlight(p, c, 10);
  }
};

// A link the dialog may hand to the system: an https address with a host. Anything else (another
// scheme such as the messenger's own) could start a program the user did not ask for.
bool openableLink(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
}  // namespace

void setMessengerPollMsForTests(int ms) { g_pollMs = ms; }
int messengerPollMs() { return g_pollMs > 0 ? g_pollMs : kMessengerPollMs; }

// ---- Telegram ----

TelegramDialog::TelegramDialog(QWidget* parent) : MessengerLinkDialog(kMessengerWidth, kTelegramStatusFailed, parent) {
  setObjectName("telegramDialog");
  QHBoxLayout* head = headRow("Telegram", [this] { dismissOverlay(this); }, "telegramClose");
  head->insertWidget(0, new GlyphView(MI::send, 22, [](const AppColors& c) { return c.accentText(); }, this));

  // One view at a time; the hidden ones take no room, so the card fits the one shown.
  m_views = new QVBoxLayout;
  m_views->setContentsMargins(0, 0, 0, 0);
  m_loadingView = new QWidget(this);
  m_loadingView->setFixedHeight(kMessengerStateHeight);
  auto* loadLay = new QVBoxLayout(m_loadingView);
  loadLay->addWidget(new Spinner(m_loadingView), 0, Qt::AlignCenter);
  m_views->addWidget(m_loadingView);

  m_failedView = new QWidget(this);
  m_failedView->setFixedHeight(kMessengerStateHeight);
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
  connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
  failLay->addWidget(retry, 0, Qt::AlignHCenter);
  failLay->addStretch(1);
  m_views->addWidget(m_failedView);

  m_linkedView = new QWidget(this);
  auto* linkedLay = new QVBoxLayout(m_linkedView);
  linkedLay->setContentsMargins(0, 0, 0, 0);
  linkedLay->setSpacing(14);
  auto* box = new TintBox(AppColors::up(), 12, 0.1, 0.3, m_linkedView);
  auto* boxLay = new QHBoxLayout(box);
  boxLay->setContentsMargins(14, 12, 14, 12);
  boxLay->setSpacing(12);
  boxLay->addWidget(new GlyphView(MI::check_circle, 24, [](const AppColors& c) { return c.upText(); }, box), 0, Qt::AlignTop);
  auto* boxTexts = new QVBoxLayout;
  boxTexts->setSpacing(2);
  m_connectedAs = TextLabel::styled({}, 14, QFont::DemiBold, 1, box);
  m_connectedAs->setObjectName("telegramConnectedAs");
  boxTexts->addWidget(m_connectedAs);
  boxTexts->addWidget(TextLabel::styled("Price alerts and notifications are sent to this chat", 12.5, QFont::Normal, 0.65, box, true));
  boxLay->addLayout(boxTexts, 1);
  linkedLay->addWidget(box);
  m_unlinkButton = new Button("Unlink Telegram", Button::Variant::Outlined, m_linkedView);
  m_unlinkButton->setObjectName("telegramUnlink");
  m_unlinkButton->setDanger(true);
  m_unlinkButton->setBusyLabel(QString());
  connect(m_unlinkButton, &QAbstractButton::clicked, this, [this] { _unlink(); });
  linkedLay->addWidget(m_unlinkButton);
  m_views->addWidget(m_linkedView);

  m_notLinkedView = new QWidget(this);
  auto* notLay = new QVBoxLayout(m_notLinkedView);
  notLay->setContentsMargins(0, 0, 0, 0);
  notLay->setSpacing(14);
  notLay->addWidget(TextLabel::styled(QString::fromUtf8("Connect Telegram to get price alerts, position updates, and quick "
                                                       "commands like /balance and /price — right from your chat."),
                                      13.5, QFont::Normal, 0.75, m_notLinkedView, true));
  m_waitingBox = new TintBox(AppColors::accent(), 12, 0.1, 0.3, m_notLinkedView);
  m_waitingBox->setObjectName("telegramWaiting");
  auto* waitLay = new QHBoxLayout(m_waitingBox);
  waitLay->setContentsMargins(14, 12, 14, 12);
  waitLay->setSpacing(10);
  waitLay->addWidget(new Spinner(m_waitingBox, 16, 2));
  waitLay->addWidget(TextLabel::styled(QString::fromUtf8("Waiting for you to tap Start in Telegram…"), 13, QFont::Normal, 0.8,
                                       m_waitingBox, true),
                     1);
  notLay->addWidget(m_waitingBox);
  m_connectButton = Button::filled("Connect Telegram", AppColors::accent(), 44, m_notLinkedView);
  m_connectButton->setObjectName("telegramConnect");
  m_connectButton->setIcon(MI::send);
  m_connectButton->setBusyLabel(QString());
  connect(m_connectButton, &QAbstractButton::clicked, this, [this] { _connect(); });
  notLay->addWidget(m_connectButton);
  m_views->addWidget(m_notLinkedView);
  column()->addLayout(m_views);

  _load();
}

TelegramDialog::View TelegramDialog::view() const {
  if (m_loading) return View::loading;
  if (!m_status || m_error) return View::failed;
  return m_status->isLinked() ? View::linked : View::notLinked;
}

void TelegramDialog::render() {
  const View v = view();
  m_loadingView->setVisible(v == View::loading);
  m_failedView->setVisible(v == View::failed);
  m_linkedView->setVisible(v == View::linked);
  m_notLinkedView->setVisible(v == View::notLinked);
  m_failedText->setText(m_error.value_or(kTelegramStatusFailed));
  if (v == View::linked)
    m_connectedAs->setText(m_status->telegramUsername ? "Connected as @" + isolatedRun(*m_status->telegramUsername)
                                                      : QStringLiteral("Connected"));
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
  if (!self) co_return;
  if (!answer || !openableLink(answer->deepLink)) {
    m_error = kTelegramLinkFailed;
    render();
    co_return;
  }
  m_pending = answer;
  render();
  openUrl(QUrl(answer->deepLink, QUrl::StrictMode));
  _startPolling();
}

QCoro::Task<> TelegramDialog::doUnlink() {
  QPointer self(this);
  const auto ended = co_await unlinkWrite(kMayHaveUnlinked, QStringLiteral("Failed to unlink Telegram."));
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
    : MessengerLinkDialog(kMessengerWidth + 48, QStringLiteral("Could not load WhatsApp status."), parent) {
  setObjectName("whatsAppDialog");
  QHBoxLayout* head = headRow("WhatsApp", {}, {});
  head->insertWidget(0, new GlyphView(MI::chat, 22, [](const AppColors& c) { return c.ink(kGreen); }, this));

  m_spinner = new QWidget(this);
  auto* spinLay = new QVBoxLayout(m_spinner);
  // About the height of the invitation that replaces it: a card keeps the height it opened with.
  spinLay->setContentsMargins(0, 4, 0, 4);
  spinLay->addWidget(new Spinner(m_spinner), 0, Qt::AlignCenter);
  column()->addWidget(m_spinner);

  m_content = new QWidget(this);
  auto* lay = new QVBoxLayout(m_content);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  m_intro = TextLabel::styled({}, 13.5, QFont::Normal, 0.8, m_content, true);
  m_intro->setObjectName("whatsAppIntro");
  lay->addWidget(m_intro);
  m_number = TextLabel::styled({}, 13, QFont::Medium, 0.8, m_content, true);
  m_number->setObjectName("whatsAppNumber");
  lay->addWidget(m_number);
  m_codeView = new QWidget(m_content);
  auto* codeLay = new QVBoxLayout(m_codeView);
  codeLay->setContentsMargins(0, 0, 0, 0);
  codeLay->setSpacing(8);
  codeLay->addWidget(TextLabel::styled("Send this message to the Tavlen WhatsApp number:", 13, QFont::Normal, 0.7, m_codeView, true));
  m_codeBox = new CodeBox(m_codeView);
  m_codeBox->setObjectName("whatsAppCode");
  setPlainToolTip(m_codeBox, "Copy");
  auto* boxLay = new QHBoxLayout(m_codeBox);
  boxLay->setContentsMargins(14, 12, 14, 12);
  m_codeText = TextLabel::styled({}, 16, QFont::DemiBold, 1, m_codeBox);
  m_codeText->setObjectName("whatsAppCodeText");
  m_codeText->setFont(Fonts::mono(16, QFont::DemiBold));
  m_codeText->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLay->addWidget(m_codeText, 1);
  auto* copyGlyph = new GlyphView(MI::content_copy, 18, 0.5, m_codeBox);
  copyGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxLay->addWidget(copyGlyph);
  connect(m_codeBox, &QAbstractButton::clicked, this, [this] { Clipboard::copySensitive(linkMessage()); });
  codeLay->addWidget(m_codeBox);
  // The number to message comes only in the back end's instruction; it can be selected and copied.
  m_instruction = TextLabel::styled({}, 13, QFont::Medium, 0.85, m_codeView, true);
  m_instruction->setObjectName("whatsAppInstruction");
  m_instruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeLay->addWidget(m_instruction);
  codeLay->addWidget(TextLabel::styled(QString::fromUtf8("Tap the code to copy. Waiting for WhatsApp…"), 12, QFont::Normal, 0.55,
                                       m_codeView, true));
  lay->addWidget(m_codeView);
  m_errorLine = TextLabel::styled({}, 13, QFont::Normal, 1, m_content, true);
  m_errorLine->setObjectName("whatsAppError");
  m_errorLine->setColorFn([](const AppColors& c) { return c.downText(); });
  lay->addWidget(m_errorLine);
  column()->addWidget(m_content);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  m_unlinkButton = new Button("Unlink", Button::Variant::Text, this);
  m_unlinkButton->setObjectName("whatsAppUnlink");
  m_unlinkButton->setDanger(true);
  connect(m_unlinkButton, &QAbstractButton::clicked, this, [this] { _unlink(); });
  actions->addWidget(m_unlinkButton);
  m_createButton = Button::filled("Create link code", kGreen, 38, this);
  m_createButton->setObjectName("whatsAppCreate");
  m_createButton->setSpinner(16, 2);
  m_createButton->setBusyLabel(QString());
  connect(m_createButton, &QAbstractButton::clicked, this, [this] { _connect(); });
  actions->addWidget(m_createButton);
  auto* close = new Button("Close", Button::Variant::Text, this);
  close->setObjectName("whatsAppClose");
  connect(close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this); });
  actions->addWidget(close);
  column()->addLayout(actions);

  _load();
}

QString WhatsAppDialog::linkMessage() const { return m_pending ? "/link " + m_pending->code : QString(); }

void WhatsAppDialog::render() {
  const bool linked = m_status && m_status->isLinked();
  m_spinner->setVisible(m_loading);
  m_content->setVisible(!m_loading);
  m_intro->setText(linked ? QStringLiteral("Connected to Tavlen.")
                          : QStringLiteral("Connect WhatsApp to receive alerts and use Tavlen bot commands."));
  const bool hasNumber = m_status && m_status->phoneNumber;
  m_number->setVisible(hasNumber);
  if (hasNumber) m_number->setText("Connected number: " + isolatedRun(*m_status->phoneNumber));
  m_codeView->setVisible(m_pending.has_value());
  m_codeText->setText(linkMessage());
  const QString instruction = m_pending ? m_pending->instruction.trimmed() : QString();
  m_instruction->setVisible(!instruction.isEmpty());
  m_instruction->setText(isolatedRun(instruction));
  m_errorLine->setVisible(m_error.has_value());
  m_errorLine->setText(m_error.value_or(QString()));
  m_unlinkButton->setVisible(!m_loading && linked);
  m_createButton->setVisible(!m_loading && !linked);
  m_unlinkButton->setEnabled(!writing());
  m_createButton->setEnabled(!writing());
  m_createButton->setBusy(writing() && !linked);
  adjustSize();
}

QCoro::Task<> WhatsAppDialog::doConnect() {
  QPointer self(this);
  const std::optional<WhatsAppLinkRequest> answer = co_await requestLink(kLinkFailed);
  if (!self) co_return;
  if (!answer) {
    m_error = kLinkFailed;
  } else {
    m_pending = answer;
    _startPolling();
  }
  render();
}

QCoro::Task<> WhatsAppDialog::doUnlink() {
  QPointer self(this);
  // Its button shows no spinner; the dialog stays until the unlink has ended all the same.
  const auto ended = co_await unlinkWrite(kMayHaveUnlinked, QStringLiteral("Failed to unlink WhatsApp."));
  if (!self || !ended) co_return;
  if (ended->done()) {
    takeStatus(WhatsAppLinkStatus::unlinked());
    m_pending.reset();
  } else {
    m_error = ended->text;
  }
  render();
}

QCoro::Task<> showWhatsAppDialog(QWidget* context) { co_await showAppDialog<bool>(context, new WhatsAppDialog); }
