#include "screens/ticket_detail_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/user_text.h"
#include "ui/focus/reading_order.h"
#include "ui/card_list.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/color_dot.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/common/page_header.h"
#include "widgets/support/ticket_events.h"
#include "widgets/support/ticket_text.h"
#include "widgets/support/ticket_thread.h"
#include "ui/server_text.h"

namespace {
std::function<QDateTime()> g_ticketClock;
int g_typingLineMs = 0;
int g_echoWaitMs = 0;

// The close's item in the write flow; a reply sent by request is the flow's own (empty) item.
const QString kCloseItem = QStringLiteral("close");

QDateTime ticketNow() { return g_ticketClock ? g_ticketClock() : QDateTime::currentDateTime(); }
int echoWaitMs() { return g_echoWaitMs > 0 ? g_echoWaitMs : TicketDetailScreen::kEchoWaitMs; }

// The top bar and the reply bar: a surface band with a hairline towards the thread.
class TicketBand : public QWidget {
 public:
  TicketBand(bool lineBelow, QWidget* parent) : QWidget(parent), m_lineBelow(lineBelow) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColors c = AppColors::of(this);
    QPainter p(this);
    p.fillRect(rect(), c.surface());
    p.fillRect(m_lineBelow ? QRect(0, height() - 1, width(), 1) : QRect(0, 0, width(), 1), c.text(0.08));
  }

 private:
  bool m_lineBelow;
};
}  // namespace

void TicketDetailScreen::setClockForTests(std::function<QDateTime()> now) { g_ticketClock = std::move(now); }
void TicketDetailScreen::setTypingLineMsForTests(int ms) { g_typingLineMs = ms; }
void TicketDetailScreen::setEchoWaitMsForTests(int ms) { g_echoWaitMs = ms; }

TicketDetailScreen::TicketDetailScreen(QString id, QWidget* parent) : Page(parent), m_id(std::move(id)) {
  setObjectName("ticketDetailScreen");
  m_writes = new WriteFlow(this);
  m_writes->checksWhenRead(m_ticket);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  QVBoxLayout* column = columnUnder(buildTopBar());

  m_model = new TicketThreadModel(this);
  auto* list = new CardList(this);
  list->setEndKept(true);
  m_list = list;
  m_list->setObjectName("ticketThread");
  m_delegate = new TicketMessageDelegate(m_list);
  setUpCardList(m_list, m_model, m_delegate);
  m_list->setFocusPolicy(Qt::NoFocus);
  m_list->setSpacing(0);
  m_leftOut = LoadViews::leftOutLine(this, "ticketThread");
  m_leftOut.view->layout()->setContentsMargins(24, 8, 24, 0);
  column->addWidget(m_leftOut.view);
  m_pane = new LoadPane(m_list, [this] { _load(); }, {{0, 60, 0, 24}, std::nullopt, "ticket"}, this);
  column->addWidget(m_pane, 1);

  m_typingLine = new QWidget(this);
  m_typingLine->setObjectName("ticketTyping");
  auto* typingLay = new QHBoxLayout(m_typingLine);
  typingLay->setContentsMargins(24, 4, 24, 6);
  typingLay->setSpacing(6);
  typingLay->addStretch(1);
  typingLay->addWidget(new GlyphView(MI::support_agent, 14, [](const AppColors& c) { return c.accentText(); }, m_typingLine));
  typingLay->addWidget(TextLabel::styled(QString::fromUtf8("Support is typing…"), 12, QFont::Normal, 0.6, m_typingLine));
  typingLay->addStretch(1);
  column->addWidget(m_typingLine);

  m_replyBar = buildReplyBar();
  column->addWidget(m_replyBar);

  m_closedBand = new TicketBand(false, this);
  m_closedBand->setObjectName("ticketClosedBand");
  auto* bandLay = new QHBoxLayout(m_closedBand);
  bandLay->setContentsMargins(16, 16, 16, 16);
  auto* closedText = TextLabel::styled("This ticket is closed.", 13.5, QFont::Medium, 0.6, m_closedBand);
  closedText->setAlignment(Qt::AlignCenter);
  bandLay->addWidget(closedText);
  column->addWidget(m_closedBand);

  m_typingTimer.setSingleShot(true);
  connect(&m_typingTimer, &QTimer::timeout, this, [this] { setTyping(false); });
  m_echoTimer.setSingleShot(true);
  connect(&m_echoTimer, &QTimer::timeout, this, [this] { returnPending(); });
  render();
}

TicketDetailScreen::~TicketDetailScreen() {
  m_typingTimer.stop();
  if (m_chat) m_chat->dispose();
}

QWidget* TicketDetailScreen::buildTopBar() {
  auto* bar = new TicketBand(true, this);
  bar->setObjectName("ticketTopBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 10, 16, 10);
  row->setSpacing(10);
  // Like Esc, it waits for a write the page holds (a reply, the close) to end.
  auto* back = new PageHeaderAction(MI::arrow_back, "Back", [this] {
    if (Navigator* nav = Navigator::of(this)) nav->goBack();
  }, bar);
  back->setObjectName("ticketBack");
  FocusOrder::setCloseMark(back);
  row->addWidget(back);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  m_title = ElidedLabel::styled("Ticket", 16, QFont::Bold, [](const AppColors& c) { return c.text(); }, bar);
  m_title->setObjectName("ticketTitle");
  titles->addWidget(m_title);
  m_subRow = new QWidget(bar);
  m_subLay = new QHBoxLayout(m_subRow);
  m_subLay->setContentsMargins(0, 0, 0, 0);
  m_subLay->setSpacing(8);
  m_shortId = TextLabel::styled({}, 11.5, QFont::Normal, 0.5, m_subRow);
  m_shortId->setObjectName("ticketShortId");
  m_shortId->setFont(Fonts::mono(11.5));
  m_subLay->addWidget(m_shortId);
  m_subLay->addStretch(1);
  titles->addWidget(m_subRow);
  row->addLayout(titles, 1);

  auto* live = new QWidget(bar);
  auto* liveLay = new QHBoxLayout(live);
  liveLay->setContentsMargins(0, 0, 0, 0);
  liveLay->setSpacing(6);
  m_liveDot = new ColorDot(
      [this](const AppColors& c) { return m_chat && m_chat->isConnected() ? AppColors::up() : c.text(0.3); }, 8, live);
  liveLay->addWidget(m_liveDot);
  m_liveText = TextLabel::styled({}, 12, QFont::Medium, 0.6, live);
  m_liveText->setObjectName("ticketLive");
  liveLay->addWidget(m_liveText);
  row->addWidget(live);

  m_closeAction = new PageHeaderAction(MI::check_circle_outline, "Close ticket", [this] { _close(); }, bar);
  m_closeAction->setObjectName("ticketClose");
  row->addWidget(m_closeAction);
  return bar;
}

QWidget* TicketDetailScreen::buildReplyBar() {
  auto* bar = new TicketBand(false, this);
  bar->setObjectName("ticketReplyBar");
  auto* outer = new QHBoxLayout(bar);
  outer->setContentsMargins(16, 12, 16, 12);
  auto* inner = new QWidget(bar);
  inner->setMaximumWidth(TicketMessageDelegate::kColumnMax);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  m_reply = new TextArea(QString::fromUtf8("Write a reply…"), 1, 5, inner);
  m_reply->setObjectName("ticketReply");
  m_reply->setSubmitOnEnter(true);
  m_reply->setMaxLength(UserText::kTicketMessageMax);
  connect(m_reply, &TextArea::submitted, this, [this] { _send(); });
  connect(m_reply, &TextArea::textChanged, this, [this] { _onTyping(); });
  row->addWidget(m_reply, 1, Qt::AlignBottom);
  m_sendButton = new Button(QString(), Button::Variant::Filled, inner);
  m_sendButton->setObjectName("ticketSend");
  m_sendButton->setIcon(MI::send);
  m_sendButton->setHeight(42);
  m_sendButton->setFixedSize(42, 42);
  m_sendButton->setRadius(21);
  m_sendButton->setSpinner(18, 2.2);
  setPlainToolTip(m_sendButton, "Send");
  connect(m_sendButton, &QAbstractButton::clicked, this, [this] { _send(); });
  row->addWidget(m_sendButton, 0, Qt::AlignBottom);
  outer->addStretch(1);
  outer->addWidget(inner, 100);
  outer->addStretch(1);
  return bar;
}

void TicketDetailScreen::showEvent(QShowEvent* e) {
  Page::showEvent(e);
  if (m_chat) return;
  _load();
  QPointer self(this);
  m_chat = std::make_unique<TicketChatConnection>(
      [self](const ChatEvent& event) {
        if (self) self->_onChatEvent(event);
      },
      m_id);
  m_chat->connected().listen(this, [this] {
    if (!m_chat->isConnected()) returnPending();
    else if (m_chat->attempts() > 0) _loadQuietly();  // a reconnect: what came meanwhile shows
    render();
  });
  render();
}

void TicketDetailScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  m_delegate->setWindowWidth(window() ? window()->width() : width());
  // Hidden (another page over this one), the list keeps its old size until it shows again, and a
  // layout now would move its rows under the place the reader left: it lays out at its new size.
  if (m_list->isVisible()) m_list->doItemsLayout();
}

// ---- loading ----

void TicketDetailScreen::_load() {
  const int generation = m_ticket.begin();
  render();
  detachTask(this, [generation](TicketDetailScreen* s) { return s->doLoad(generation, false); });
}

// No spinner, and a failure keeps the thread shown; only for a loaded ticket, as the first load
// (or Retry) brings the whole thread anyway.
void TicketDetailScreen::_loadQuietly() {
  if (!m_ticket.isLoaded()) return;
  const int generation = m_ticket.beginQuiet();
  detachTask(this, [generation](TicketDetailScreen* s) { return s->doLoad(generation, true); });
}

QCoro::Task<> TicketDetailScreen::doLoad(int generation, bool quiet) {
  QPointer self(this);
  const qsizetype shownBefore = ticket() ? ticket()->messages.size() : 0;
  std::optional<Ticket> answer;
  bool failed = false;
  try {
    answer = co_await m_service.ticket(m_id);
  } catch (...) {
    failed = true;
  }
  if (!self || !m_ticket.isCurrent(generation)) co_return;
  if (quiet) {
    const Ticket* shown = ticket();
    if (failed || !answer || !shown) co_return;
    // Live messages that came while the copy was on its way may be missing from it.
    Ticket fresh = *answer;
    for (qsizetype i = shownBefore; i < shown->messages.size(); ++i)
      if (!TicketEvents::isDuplicate(fresh, shown->messages[i])) fresh.messages.append(shown->messages[i]);
    const int rowsBefore = m_model->rowCount();
    setTicket(fresh);
    render();
    if (m_model->rowCount() > rowsBefore) _scrollToBottom();
    co_return;
  }
  if (failed)
    m_ticket.fail(ApiCall::kUnreachable);
  else if (!answer)
    m_ticket.fail(QStringLiteral("Could not load this ticket."));
  else
    setTicket(*answer);
  render();
  _scrollToBottom();
}

void TicketDetailScreen::setTicket(const Ticket& ticket) {
  m_ticket.succeed(ticket);
  m_model->setMessages(ticket.messages);
  settleReplies();
}

void TicketDetailScreen::setWritten(const Ticket& ticket) {
  m_ticket.outdate();
  setTicket(ticket);
}

void TicketDetailScreen::_scrollToBottom() {
  QPointer self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->m_list->isVisible()) self->m_list->scrollToBottom();
  });
}

// ---- sending ----

bool TicketDetailScreen::sending() const { return m_writes->inFlight(QString()); }

bool TicketDetailScreen::closing() const { return m_writes->inFlight(kCloseItem); }

void TicketDetailScreen::_send() {
  const QString text = UserText::sendable(m_reply->text()).trimmed();
  if (text.isEmpty() || sending() || !ticket()) return;
  if (text.size() > UserText::kTicketMessageMax) {
    // The socket would take it and the server drop it without a word.
    SnackBarHost::showInRoot(kReplyTooLong, SnackKind::Error);
    return;
  }
  // The field goes out whole, replies that came back to it included: they are the user's again.
  m_lost.clear();
  m_returned.clear();
  const OutReply out = outReply(text);
  if (m_chat && m_chat->isConnected() && m_chat->sendMessage(text)) {
    // Shown when the server echoes it back as a "message" event; until then it is pending.
    m_pending.append(out);
    if (!m_echoTimer.isActive()) m_echoTimer.start(echoWaitMs());
    clearReply();
    return;
  }
  detachTask(this, [text](TicketDetailScreen* s) { return s->doSend(text); });
}

QCoro::Task<std::optional<bool>> TicketDetailScreen::_replyArrived(QString ticketId, OutReply out,
                                                                   std::shared_ptr<std::optional<Ticket>> read) {
  const std::optional<Ticket> now = co_await SupportService().ticket(ticketId);
  if (!now) co_return std::nullopt;
  *read = now;
  const bool found = holds(*now, out);
  if (found ? !out.countedWhole : !now->messages.whole()) co_return std::nullopt;
  co_return found;
}

QCoro::Task<> TicketDetailScreen::doSend(QString text) {
  QPointer self(this);
  const OutReply out = outReply(text);
  // The thread as the read after a lost answer found it.
  auto read = std::make_shared<std::optional<Ticket>>();
  WriteFlow::Write<std::optional<Ticket>> w;
  w.send = [id = ticket()->id, text] { return SupportService().reply(id, text); };
  // It may have arrived: the thread read again holds it once more than before, or not.
  w.landed = [id = ticket()->id, out, read] { return _replyArrived(id, out, read); };
  w.texts = {
      .refused = QStringLiteral("Could not send your reply"),
      .unknown = kReplyMayHaveGone,
      .unreachable = ApiCall::kUnreachable,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  const std::optional<Ticket> shown = ended->answer && *ended->answer ? *ended->answer : *read;
  if (ended->done()) {
    clearReply();
    if (shown) setWritten(*shown);
    _scrollToBottom();
    co_return;
  }
  // The thread read after the write is newer than any read asked before it ended.
  if (shown) setWritten(*shown);
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    // The text stays until the thread, read again later, shows it there.
    SnackBarHost::showInRoot(ended->text, SnackKind::Notice);
    m_lost = {out};
    m_returned = m_reply->text();
    render();
    co_return;
  }
  SnackBarHost::showInRoot(ended->text, SnackKind::Error);
}

void TicketDetailScreen::clearReply() { setReplyQuietly({}); }

void TicketDetailScreen::setReplyQuietly(const QString& text) {
  // The page changes the field, the user does not: support must not see "typing" for it.
  const QSignalBlocker quiet(m_reply);
  m_reply->setText(text);
  m_reply->edit()->moveCursor(QTextCursor::End);
}

TicketDetailScreen::OutReply TicketDetailScreen::outReply(const QString& text) const {
  OutReply r{text, UserText::comparable(text), 0};
  r.countedWhole = !ticket() || ticket()->messages.whole();
  if (const Ticket* t = ticket())
    for (const TicketMessage& m : t->messages)
      if (!m.isSupport() && UserText::comparable(m.body) == r.match) ++r.seenBefore;
  // Two replies of the same text on their way need two more copies in the thread.
  for (const QList<OutReply>* list : {&m_pending, &m_lost})
    for (const OutReply& o : *list)
      if (o.match == r.match) ++r.seenBefore;
  return r;
}

bool TicketDetailScreen::inThread(const OutReply& r) const { return ticket() && holds(*ticket(), r); }

bool TicketDetailScreen::holds(const Ticket& ticket, const OutReply& r) {
  int seen = 0;
  for (const TicketMessage& m : ticket.messages)
    if (!m.isSupport() && UserText::comparable(m.body) == r.match) ++seen;
  return seen > r.seenBefore;
}

// The socket dropped, or no echo came in time: the replies may never have reached the server.
// They go back at the start of the field and the thread is read again to see.
void TicketDetailScreen::returnPending() {
  m_echoTimer.stop();
  if (m_pending.isEmpty()) return;
  QStringList texts;
  for (const OutReply& r : m_pending) texts << r.text;
  m_lost += m_pending;
  m_pending.clear();
  const QString field = m_reply->text();
  QString rest = field;
  QString block = texts.join('\n');
  if (!m_returned.isEmpty() && (field == m_returned || field.startsWith(m_returned + '\n'))) {
    rest = field.mid(m_returned.size());
    block = m_returned + '\n' + block;
  } else if (!rest.isEmpty()) {
    rest.prepend('\n');
  }
  m_returned = block;
  setReplyQuietly(block + rest);
  SnackBarHost::showInRoot(kReplyMayHaveGone, SnackKind::Notice);
  _loadQuietly();
}

// Replies the thread now shows are no longer pending, and leave the field if they were put back
// there and the user has not changed that part since.
void TicketDetailScreen::settleReplies() {
  if (m_pending.removeIf([this](const OutReply& r) { return inThread(r); }) > 0) {
    m_echoTimer.stop();
    if (!m_pending.isEmpty()) m_echoTimer.start(echoWaitMs());
  }
  QList<OutReply> still;
  for (const OutReply& r : m_lost)
    if (!inThread(r)) still.append(r);
  if (still.size() == m_lost.size()) return;
  m_lost = still;
  const QString field = m_reply->text();
  if (!m_returned.isEmpty() && (field == m_returned || field.startsWith(m_returned + '\n'))) {
    QStringList texts;
    for (const OutReply& r : m_lost) texts << r.text;
    QString rest = field.mid(m_returned.size());
    const QString block = texts.join('\n');
    if (block.isEmpty() && rest.startsWith('\n')) rest.remove(0, 1);
    setReplyQuietly(block + rest);
    m_returned = block;
  }
  if (m_lost.isEmpty()) m_returned.clear();
}

void TicketDetailScreen::_onTyping() {
  if (!m_chat || !m_chat->isConnected()) return;
  const QDateTime now = ticketNow();
  if (!TicketEvents::typingDue(m_lastTypingSent, now)) return;
  m_lastTypingSent = now;
  m_chat->sendTyping();
}

// ---- live events ----

void TicketDetailScreen::_onChatEvent(const ChatEvent& event) {
  const TicketEvents::Outcome out = TicketEvents::apply(m_ticket.lastValue(), m_id, event, ticketNow());
  if (out.supportTyping) {
    setTyping(true);
    m_typingTimer.start(g_typingLineMs > 0 ? g_typingLineMs : kTypingLineMs);
  }
  if (out.supportMessage) {
    m_typingTimer.stop();
    setTyping(false);
  }
  if (out.appended) {
    m_model->append(ticket()->messages.last());
    settleReplies();
    _scrollToBottom();
  }
  if (out.changed) render();
}

void TicketDetailScreen::setTyping(bool on) {
  if (m_supportTyping == on) return;
  m_supportTyping = on;
  render();
}

// ---- closing ----

void TicketDetailScreen::_close() {
  if (!ticket() || ticket()->status == QLatin1String("closed") || closing()) return;
  detachTask(this, [](TicketDetailScreen* s) { return s->doClose(); });
}

QCoro::Task<std::optional<bool>> TicketDetailScreen::_closedNow(QString ticketId,
                                                                std::shared_ptr<std::optional<Ticket>> read) {
  const std::optional<Ticket> now = co_await SupportService().ticket(ticketId);
  if (!now) co_return std::nullopt;
  *read = now;
  co_return now->status == QLatin1String("closed");
}

QCoro::Task<> TicketDetailScreen::doClose() {
  QPointer self(this);
  // The ticket as the read after a lost answer found it.
  auto read = std::make_shared<std::optional<Ticket>>();
  WriteFlow::Write<std::optional<Ticket>> w;
  w.item = kCloseItem;
  w.send = [id = ticket()->id] { return SupportService().close(id); };
  w.landed = [id = ticket()->id, read] { return _closedNow(id, read); };
  w.texts = {
      .done = QStringLiteral("Ticket closed"),
      .refused = QStringLiteral("Could not close the ticket"),
      .unknown = kMayHaveClosed,
      .unreachable = ApiCall::kUnreachable,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  const std::optional<Ticket> shown = ended->answer && *ended->answer ? *ended->answer : *read;
  if (shown) setWritten(*shown);
  render();
  SnackBarHost::showInRoot(ended->text,
                           ended->outcome == WriteFlow::Outcome::NotDone ? SnackKind::Error : SnackKind::Notice);
  if (ended->outcome != WriteFlow::Outcome::Unknown) co_return;
  // No read told whether it closed: the ticket is read again quietly, and the close stays in
  // flight meanwhile, so a second press waits for what that read shows rather than closing twice.
  co_await m_writes->settle(kCloseItem, [self]() -> QCoro::Task<> {
    if (!self || !self->m_ticket.isLoaded()) co_return;
    co_await self->doLoad(self->m_ticket.beginQuiet(), true);
  });
}

// ---- render ----

void TicketDetailScreen::render() {
  const bool connected = m_chat && m_chat->isConnected();
  m_liveText->setText(connected ? QStringLiteral("Live") : QString::fromUtf8("Connecting…"));
  m_liveDot->update();

  const Ticket* t = ticket();
  m_title->setText(t ? isolatedRun(t->subject) : QStringLiteral("Ticket"));
  m_subRow->setVisible(t != nullptr);
  if (t) {
    const QString status = t->status;
    if (!m_pill || m_pill->property("ticketStatus").toString() != status) {
      delete m_pill;  // nothing of the pill is on the stack here
      m_pill = TicketText::ticketStatusChip(status, m_subRow);
      m_pill->setObjectName("ticketStatusPill");
      m_pill->setProperty("ticketStatus", status);
      m_subLay->insertWidget(0, m_pill);
    }
    m_shortId->setText(TicketText::shortId(t->id));
  }
  const bool closed = t && t->status == QLatin1String("closed");
  m_closeAction->setVisible(t && !closed);
  m_closeAction->setEnabled(!closing());

  // Messages the thread came with that could not be read: the others show, and the line says how many.
  m_leftOut.show(m_ticket.lastValue() ? m_ticket.lastValue()->messages.leftOut : 0, QStringLiteral("message"),
                 QStringLiteral("messages"));
  m_pane->show(m_ticket);

  m_typingLine->setVisible(m_supportTyping && !closed);
  m_replyBar->setVisible(t && !closed);
  // The page is opened to reply: the field takes the focus when it first shows, unless the user
  // has put it somewhere meanwhile.
  if (!m_replyFocused && m_replyBar->isVisible()) {
    m_replyFocused = true;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this) m_reply->edit()->setFocus(Qt::OtherFocusReason);
  }
  m_closedBand->setVisible(closed);
  m_sendButton->setBusy(sending());
}
