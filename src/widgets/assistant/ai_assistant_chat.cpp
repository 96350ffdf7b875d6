#include "widgets/assistant/ai_assistant_chat.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/speech_recognizer.h"
#include "services/user_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/focus/after_disabled.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_area.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "ui/server_text.h"

namespace {
constexpr double kChatRadius = 16;
constexpr int kPadding = 16;
constexpr double kBubbleRadius = 14;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr double kBubbleTextPx = 13.5;
constexpr int kBubbleGutter = 36;
constexpr double kFieldTextPx = 14;
constexpr int kFieldMaxLines = 3;
constexpr double kFieldRadius = 14;
constexpr double kFieldButtonIconPx = 20;

// One entry of the conversation: the user's tinted with the accent, the assistant's on the raised
// surface. The text is the user's or the server's: plain, selectable, never markup.
class ChatBubble : public QWidget {
 public:
  // A failure is no answer: it reads in the down colour, with Retry under it when retry is given.
  // retry answers whether it asked again (not while another question waits).
  ChatBubble(bool fromUser, const QString& text, QWidget* parent, bool failed, std::function<bool()> retry = {})
      : QWidget(parent), m_fromUser(fromUser), m_failed(failed) {
    setObjectName(fromUser ? "aiChatUserBubble" : m_failed ? "aiChatFailureBubble" : "aiChatAnswerBubble");
    setMaximumWidth(AiAssistantChat::kBubbleMaxWidth);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
    m_label = TextLabel::styled(text, kBubbleTextPx, QFont::Normal, 0.92, this, true);
    m_label->setElide(false);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setObjectName("aiChatBubbleText");
    if (m_failed) m_label->setColorFn([](const AppColors& c) { return c.downText(); });
    lay->addWidget(m_label);
    if (retry) {
      m_retry = Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); }, 13, this);
      m_retry->setObjectName("aiChatRetry");
      QObject::connect(m_retry, &QAbstractButton::clicked, this, [this, retry = std::move(retry)] {
        // Asked once more from here; the answer lands below as a new entry.
        if (retry()) m_retry->hide();
      });
      lay->addWidget(m_retry, 0, Qt::AlignLeft);
    }
  }
  Button* retry() const { return m_retry; }

  // As wide as the text's longest line, up to the cap; the row gives less when it has less.
  QSize sizeHint() const override {
    const QFontMetrics fm(m_label->font());
    int widest = 0;
    for (const QString& line : m_label->text().split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    if (m_retry) widest = std::max(widest, m_retry->sizeHint().width());
    const int w = std::min(widest + 2 * kBubblePadX + 2, AiAssistantChat::kBubbleMaxWidth);
    return QSize(w, heightForWidth(w));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    const QColor fill = m_fromUser ? AppColors::withAlpha(AppColors::accent(), c.isDark ? 0.28 : 0.16) : c.surfaceRaised();
    const QColor edge = m_fromUser ? AppColors::withAlpha(AppColors::accent(), 0.35)
                        : m_failed ? AppColors::withAlpha(AppColors::down(), 0.35)
                                   : c.text(0.06);
    paintCard(p, rect(), kBubbleRadius, fill, edge);
  }

 private:
  bool m_fromUser;
  bool m_failed;
  TextLabel* m_label;
  Button* m_retry = nullptr;
};

// The rounded box the question field and its two buttons sit in.
class FieldBox : public QWidget {
 public:
  FieldBox(QWidget* parent) : QWidget(parent) {}
  QPlainTextEdit* edit = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override { TextArea::paintBox(this, edit, kFieldRadius); }
};

Button* fieldButton(const QString& tip, char16_t glyph, QWidget* parent) {
  auto* b = new Button(tip, Button::Variant::Icon, parent);
  b->setIcon(glyph);
  b->setIconPx(kFieldButtonIconPx);
  b->setRadius(-1);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}
}  // namespace

const QStringList& AiAssistantChat::samples() {
  static const QStringList list{QStringLiteral("What is my USDT balance?"),
                                QStringLiteral("How does Fast Toman Withdraw work?"),
                                QStringLiteral("Explain today's market movement.")};
  return list;
}

AiAssistantChat::AiAssistantChat(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)) {
  setObjectName("aiAssistantChat");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kPadding, 12, 8, kPadding);
  lay->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* sparkle = new TextLabel(QString(QChar(MI::auto_awesome)), this);
  sparkle->setFont(Fonts::icons(18));
  sparkle->setElide(false);
  sparkle->setColorFn([](const AppColors&) { return AppColors::accent(); });
  header->addWidget(sparkle);
  auto* title = TextLabel::styled("Ask Tavlen", 15, QFont::Bold, 1, this);
  header->addWidget(title, 1);
  auto* close = new PageHeaderAction(MI::close, "Close chat", [this] {
    if (m_onClose) m_onClose();
  }, this);
  close->setObjectName("aiChatClose");
  header->addWidget(close);
  lay->addLayout(header);

  auto* intro = TextLabel::styled("Ask about Tavlen, your portfolio, markets, or supported integrations.", 12.5,
                                  QFont::Normal, 0.6, this, true);
  intro->setElide(false);
  intro->setContentsMargins(0, 0, 8, 0);
  lay->addWidget(intro);

  // The conversation: the invitation while empty, else the entries in a list that scrolls only
  // when the user scrolls it.
  auto* body = new QWidget(this);
  auto* bodyLay = new QVBoxLayout(body);
  bodyLay->setContentsMargins(0, 0, 0, 0);
  m_empty = TextLabel::styled(QStringLiteral("Try: \u201CHow does Fast Toman Withdraw work?\u201D"), 13, QFont::Normal,
                              0.6, body, true);
  m_empty->setObjectName("aiChatEmpty");
  m_empty->setElide(false);
  m_empty->setAlignment(Qt::AlignCenter);
  bodyLay->addWidget(m_empty, 1);
  m_scroll = PageColumn::scrollArea(body);
  m_scroll->setObjectName("aiChatList");
  auto* listBody = new QWidget;
  listBody->setAutoFillBackground(false);
  m_list = new QVBoxLayout(listBody);
  m_list->setContentsMargins(0, 4, 8, 4);
  m_list->setSpacing(8);
  m_list->addStretch(1);
  m_scroll->setWidget(listBody);
  listBody->setAutoFillBackground(false);
  m_scroll->hide();
  bodyLay->addWidget(m_scroll, 1);
  lay->addWidget(body, 1);

  m_spinner = new Spinner(this, 18, 2.5);
  m_spinner->setObjectName("aiChatSpinner");
  m_spinner->hide();
  lay->addWidget(m_spinner, 0, Qt::AlignLeft);

  auto* box = new FieldBox(this);
  m_fieldBox = box;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(2);
  m_mic = fieldButton("Ask by voice", MI::mic_none, box);
  m_mic->setObjectName("aiChatMic");
  connect(m_mic, &QAbstractButton::clicked, this, [this] { toggleListening(); });
  row->addWidget(m_mic, 0, Qt::AlignBottom);
  auto* field = new CappedTextEdit(box);
  m_field = field;
  m_field->setObjectName("aiChatField");
  m_field->setFrameShape(QFrame::NoFrame);
  m_field->setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
  m_field->setFont(Fonts::ui(kFieldTextPx));
  m_field->setTabChangesFocus(true);
  m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_field->setPlaceholderText(kFieldHint);
  m_field->installEventFilter(this);
  TextArea::capLength(field, UserText::kAssistantQuestionMax);
  box->edit = m_field;
  connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
    fitFieldHeight();
    wakeHint();
  });
  row->addWidget(m_field, 1);
  m_send = fieldButton("Send", MI::send, box);
  m_send->setObjectName("aiChatSend");
  m_send->setColorFn([](const AppColors&) { return AppColors::accent(); });
  connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
  row->addWidget(m_send, 0, Qt::AlignBottom);
  lay->addWidget(box);
  lay->addWidget(TextArea::cutNoteFor(field, this));

  m_error = TextLabel::styled({}, 12, QFont::Normal, 1, this, true);
  m_error->setObjectName("aiChatMicError");
  m_error->setElide(false);
  m_error->setColorFn([](const AppColors& c) { return c.downText(); });
  m_error->hide();
  lay->addWidget(m_error);

  m_hintTimer = new QTimer(this);
  m_hintTimer->setObjectName("aiHintTimer");
  m_hintTimer->setInterval(kHintTickMs);
  connect(m_hintTimer, &QTimer::timeout, this, &AiAssistantChat::hintTick);

  fitFieldHeight();
  render();
}

AiAssistantChat::~AiAssistantChat() {
  // The recognizer outlives the panel: a session it started ends here, microphone and all, and
  // nothing it heard reaches a panel that is gone.
  if (m_usedRecognizer) SpeechRecognizer::shared().cancel();
}

void AiAssistantChat::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  wakeHint();
}

void AiAssistantChat::wakeHint() {
  const bool shows = isVisible() && m_field->toPlainText().isEmpty();
  if (!shows)
    m_hintTimer->stop();
  else if (!m_hintTimer->isActive())
    m_hintTimer->start();
}

// A closed panel keeps no timer waking the UI thread; the hint goes on where it was when shown again.
void AiAssistantChat::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  m_hintTimer->stop();
}

bool AiAssistantChat::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Enter starts a new line as in any multi-line field; Ctrl+Enter sends.
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
        send();
        return true;
      }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      m_fieldBox->update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AiAssistantChat::hintTick() {
  if (!isVisible() || !m_field->toPlainText().isEmpty()) return;
  if (m_pause > 0) {
    --m_pause;
    return;
  }
  const QString& sample = samples().at(m_sampleIndex);
  if (m_deleting) {
    m_hintShown.chop(1);
    if (m_hintShown.isEmpty()) {
      m_deleting = false;
      m_sampleIndex = (m_sampleIndex + 1) % samples().size();
    }
  } else {
    m_hintShown = sample.left(m_hintShown.size() + 1);
    if (m_hintShown == sample) {
      m_deleting = true;
      m_pause = kHintHoldTicks;
    }
  }
  m_field->setPlaceholderText(m_hintShown.isEmpty() ? kFieldHint : m_hintShown);
  // The editor repaints only when its hint appears or goes, not when the hint's text changes.
  m_field->viewport()->update();
}

void AiAssistantChat::send() {
  const QString question = UserText::sendable(m_field->toPlainText()).trimmed();
  if (question.isEmpty() || m_busy) return;
  m_field->clear();
  addEntry(true, question);
  m_busy = true;
  render();
  detachTask(this, [question](AiAssistantChat* self) { return self->doSend(question); });
}

QCoro::Task<> AiAssistantChat::doSend(QString question) {
  QPointer self(this);
  const AiReply reply = co_await m_service.ask(question);
  if (!self) co_return;
  m_busy = false;
  if (reply.answer)
    addEntry(false, *reply.answer);
  else
    addEntry(false, reply.error.value_or(kNoAnswer), question, reply.retryable);
  render();
}

void AiAssistantChat::addEntry(bool fromUser, const QString& text, std::optional<QString> failedQuestion,
                               bool retryable) {
  m_entries.append(Entry{fromUser, text, failedQuestion.has_value()});
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  std::function<bool()> retry;
  if (failedQuestion && retryable)
    retry = [this, question = *failedQuestion] {
      if (m_busy) return false;
      m_busy = true;
      render();
      detachTask(this, [question](AiAssistantChat* self) { return self->doSend(question); });
      return true;
    };
  // The answer is the server's text; the question is drawn the same way, so both read alike.
  auto* bubble =
      new ChatBubble(fromUser, isolatedRun(text), m_scroll->widget(), failedQuestion.has_value(), std::move(retry));
  // A margin on the far side keeps the two voices apart even when a bubble is as wide as it gets.
  row->addSpacing(fromUser ? kBubbleGutter : 0);
  if (fromUser) row->addStretch(1);
  row->addWidget(bubble);
  if (!fromUser) row->addStretch(1);
  row->addSpacing(fromUser ? 0 : kBubbleGutter);
  // Before the closing stretch; the scroll position stays where the user left it.
  m_list->insertLayout(m_list->count() - 1, row);
}

void AiAssistantChat::toggleListening() {
  if (m_busy || m_micStarting) return;
  detachTask(this, [](AiAssistantChat* self) { return self->doToggleListening(); });
}

QCoro::Task<> AiAssistantChat::doToggleListening() {
  QPointer self(this);
  SpeechRecognizer& recognizer = SpeechRecognizer::shared();
  m_usedRecognizer = true;
  if (m_listening) {
    co_await recognizer.stop();
    if (!self) co_return;
    m_listening = false;
    render();
    co_return;
  }
  m_micStarting = true;
  const bool available = co_await recognizer.initialize(
      [self](const QString&) {
        if (!self) return;
        self->m_listening = false;
        self->m_micError = kMicFailed;
        self->render();
      },
      [self](const QString& status) {
        if (!self) return;
        self->m_listening = status == SpeechRecognizer::kListening;
        self->render();
      });
  if (!self) co_return;
  m_micStarting = false;
  if (!available) {
    m_micError = recognizer.isInstalled() ? kMicRefused : kSpeechMissing;
    render();
    co_return;
  }
  m_micError.clear();
  render();
  recognizer.listen([self](const SpeechResult& result) {
    if (self) self->onSpeechResult(result);
  });
}

void AiAssistantChat::onSpeechResult(const SpeechResult& result) {
  m_field->setPlainText(result.words);
  QTextCursor cursor = m_field->textCursor();
  cursor.movePosition(QTextCursor::End);
  m_field->setTextCursor(cursor);
  m_listening = !result.isFinal;
  render();
}

void AiAssistantChat::render() {
  const bool hasEntries = !m_entries.isEmpty();
  m_empty->setVisible(!hasEntries);
  m_scroll->setVisible(hasEntries);
  m_spinner->setVisible(m_busy);
  // Locking the focused field would hand the focus, ringed, to whatever follows the panel: it waits
  // in the panel until the answer is in, and goes back to the field unless the user went elsewhere.
  if (m_busy && m_field->hasFocus()) FocusWhileDisabled::holdFor(m_field, false);
  m_field->setEnabled(!m_busy);
  m_send->setEnabled(!m_busy);
  m_mic->setEnabled(!m_busy);
  m_mic->setIcon(m_listening ? MI::mic : MI::mic_none);
  m_mic->setLabel(m_listening ? QStringLiteral("Stop listening") : QStringLiteral("Ask by voice"));
  if (m_listening)
    m_mic->setColorFn([](const AppColors&) { return AppColors::down(); });
  else
    m_mic->setColorFn([](const AppColors& c) { return c.text(0.55); });
  m_error->setText(m_micError);
  m_error->setVisible(!m_micError.isEmpty());
  m_fieldBox->update();
}

void AiAssistantChat::fitFieldHeight() {
  // One to three lines, wrapped lines included; beyond that the field scrolls.
  const QFontMetrics fm(m_field->font());
  int lines = TextArea::wrappedLines(m_field);
  m_field->setVerticalScrollBarPolicy(lines > kFieldMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  lines = std::clamp(lines, 1, kFieldMaxLines);
  const int margins = int(m_field->document()->documentMargin() * 2) + m_field->contentsMargins().top() +
                      m_field->contentsMargins().bottom();
  m_field->setFixedHeight(lines * fm.lineSpacing() + margins);
}

void AiAssistantChat::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  paintCard(p, rect(), kChatRadius, c.surface(), c.text(0.08));
}
