#include "screens/support_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_body.h"
#include "screens/ticket_detail_screen.h"
#include "services/api_call.h"
#include "services/user_text.h"
#include "ui/detach.h"
#include "ui/flow_layout.h"
#include "ui/layouts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/common/new_record_check.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/surface_card.h"
#include "widgets/support/ticket_text.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/server_text.h"

namespace {

TextLabel* ticketCaption(const QString& text, QWidget* parent) {
  return TextLabel::styled(text, 11, QFont::Bold, 0.5, parent);
}

}  // namespace

// One ticket in the list, kept by the ticket's id: a card that opens the ticket when it has an id.
class TicketCard : public Pressable {
 public:
  explicit TicketCard(QWidget* parent) : Pressable(parent) {
    setObjectName("ticketCard");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_subject = ElidedLabel::styled({}, 14.5, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this);
    m_subject->setObjectName("ticketSubject");
    top->addWidget(m_subject, 1);
    m_top = top;
    texts->addLayout(top);
    m_preview = ElidedLabel::styled({}, 13, QFont::Normal, [](const AppColors& c) { return c.text(0.65); }, this);
    m_preview->setObjectName("ticketPreview");
    texts->addWidget(m_preview);
    m_meta = TextLabel::styled({}, 11.5, QFont::Normal, 0.5, this);
    m_meta->setObjectName("ticketMeta");
    texts->addWidget(m_meta);
    row->addLayout(texts, 1);
    m_chevron = new GlyphView(MI::chevron_right, 20, 0.4, this);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
  }

  void set(const Ticket& t) {
    m_ticket = t;
    setProperty("ticketId", t.id);
    setCursor(t.hasId() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_subject->setText(isolatedRun(t.subject));
    if (!m_pill || m_status != t.status) {
      // The pill's colour comes with it: a new status takes a new pill.
      if (m_pill) dropLater(m_top, m_pill);
      m_pill = TicketText::ticketStatusChip(t.status, this);
      m_pill->setObjectName("ticketStatusPill");
      m_top->addWidget(m_pill);
      m_status = t.status;
    }
    m_preview->setText(isolatedRun(t.lastPreview().value_or(QString())));
    // A ticket without messages has no age: the separator stays and nothing follows it.
    const QString age = TicketText::ago(t.lastMessageAt, QDateTime::currentDateTime());
    m_meta->setText(TicketText::categoryLabel(t.category) + " · " + age);
    const double alpha = t.hasId() ? 0.4 : 0.15;
    m_chevron->set(MI::chevron_right, [alpha](const AppColors& c) { return c.text(alpha); });
    update();
  }
  const Ticket& ticket() const { return m_ticket; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SurfaceCard::paintCard(p, this, 14);
    if (m_ticket.hasId()) paintHighlight(p, AppColors::of(this), 14);
  }

 private:
  Ticket m_ticket;
  QString m_status;
  QHBoxLayout* m_top;
  ElidedLabel* m_subject;
  Chip* m_pill = nullptr;
  ElidedLabel* m_preview;
  TextLabel* m_meta;
  GlyphView* m_chevron;
};

// ---- the form ----

const QStringList& NewTicketDialog::categories() {
  static const QStringList keys = {"general", "account", "billing", "technical", "exchange"};
  return keys;
}

NewTicketDialog::NewTicketDialog(std::function<void()> onLost, QWidget* parent)
    : AccountDialog(kMaxWidth, parent), m_onLost(std::move(onLost)) {
  setObjectName("newTicketDialog");
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, &NewTicketDialog::render);
  // A ticket held by a lost answer, told by a check: opened, the form closes as created; not
  // opened, it may be sent again.
  m_writes->closeCardWhenTold(
      this, m_error, [this] { render(); }, [this] { return m_item; });
  headRow(
      "New ticket", [this] { dismissOverlay(this); }, "newTicketClose");

  column()->addWidget(ticketCaption("SUBJECT", this));
  m_subject = new TextField("Brief summary of the issue", TextFieldStyle::dialog(), this);
  m_subject->setObjectName("newTicketSubject");
  m_subject->edit()->setMaxLength(UserText::kTicketSubjectMax);
  m_subject->setEnterMovesOn();
  column()->addWidget(m_subject);

  column()->addWidget(ticketCaption("CATEGORY", this));
  auto* wrap = new QWidget(this);
  auto* flow = new FlowLayout(8, wrap);
  for (const QString& key : categories()) {
    auto* chip = new Chip(TicketText::categoryLabel(key), Chip::choice(), wrap);
    chip->setObjectName("newTicketCategory_" + key);
    connect(chip, &QAbstractButton::clicked, this, [this, key] {
      m_category = key;
      render();
    });
    m_chips.append(chip);
    flow->addWidget(chip);
  }
  column()->addWidget(wrap);

  column()->addWidget(ticketCaption("MESSAGE", this));
  m_message = new TextArea(QString::fromUtf8("Describe your issue in detail…"), 3, 5, this);
  m_message->setObjectName("newTicketMessage");
  m_message->setMaxLength(UserText::kTicketMessageMax);
  column()->addWidget(m_message);

  m_submit = Button::filled("Submit ticket", AppColors::accent(), 44, this);
  m_submit->setObjectName("newTicketSubmit");
  m_submit->setBusyLabel(QString());
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _submit(); });
  column()->addWidget(m_submit);
  // What a press on Submit brings comes under it: the button stays where it was pressed.
  m_errorLine = TextLabel::styled({}, 13, QFont::Normal, 1, this, true);
  m_errorLine->setObjectName("newTicketError");
  m_errorLine->setColorFn([](const AppColors& c) { return c.downText(); });
  column()->addWidget(m_errorLine);
  m_checkAgain = new CheckAgainRow(m_writes, {}, this);
  column()->addWidget(m_checkAgain);
  m_subject->focusSoon();
  render();
}

Chip* NewTicketDialog::categoryChip(const QString& key) const {
  const int i = int(categories().indexOf(key));
  return i >= 0 ? m_chips.value(i) : nullptr;
}

QString NewTicketDialog::ticketItem(const QString& subject, const QString& message, const QString& category) {
  return QStringLiteral("ticket\n") + category + u'\n' + UserText::comparable(subject) + u'\n' +
         UserText::comparable(message);
}

void NewTicketDialog::showEvent(QShowEvent* e) {
  AccountDialog::showEvent(e);
  // Opened again on the text of a ticket sent from an earlier form and held: it says so from the
  // start. A ticket of other words is another ticket, which nothing holds.
  m_item = ticketItem(UserText::sendable(m_subject->text()).trimmed(), UserText::sendable(m_message->text()).trimmed(),
                      m_category);
  m_checkAgain->setItem(m_item);
  if (m_writes->held(m_item) && !m_error) m_error = m_writes->heldText(m_item);
  render();
}

void NewTicketDialog::render() {
  for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(categories()[i] == m_category);
  const bool news = m_error && (m_errorLine->isHidden() || m_errorLine->text() != *m_error);
  m_errorLine->setText(m_error.value_or(QString()));
  m_errorLine->setVisible(m_error.has_value());
  if (news) DialogBody::reveal(m_writes->checkable(m_item) ? static_cast<QWidget*>(m_checkAgain) : m_errorLine);
  m_submit->setBusy(submitting());
  m_submit->setEnabled(!submitting());
  adjustSize();
}

namespace {
using TicketCheck = NewRecordCheck<Ticket>;

// When a ticket was opened: its first message's time.
std::optional<QDateTime> openedAt(const Ticket& t) {
  return t.messages.isEmpty() ? std::nullopt : t.messages.first().createdAt;
}

// The user's tickets, whole when the page is not full.
QCoro::Task<std::optional<TicketCheck::Listed>> listedTickets() {
  const std::optional<TicketPage> page = co_await SupportService().myTickets();
  if (!page) co_return std::nullopt;
  // A page with tickets it could not read is not whole: the new one may be among them.
  co_return TicketCheck::Listed{page->data, page->data.size() < SupportService::kPageSize && page->data.whole()};
}
}  // namespace

bool NewTicketDialog::submitting() const { return m_writes->isBusy(); }

void NewTicketDialog::_submit() {
  if (submitting()) return;
  const QString subject = UserText::sendable(m_subject->text()).trimmed();
  const QString message = UserText::sendable(m_message->text()).trimmed();
  if (subject.isEmpty() || message.isEmpty()) {
    m_error = QStringLiteral("Please enter a subject and a message.");
    render();
    return;
  }
  // A held ticket holds a press of the same words only.
  m_item = ticketItem(subject, message, m_category);
  m_checkAgain->setItem(m_item);
  m_error = m_writes->lineOnPress(m_item);
  detachTask(this, [subject, message, category = m_category, item = m_item](NewTicketDialog* d) {
    return d->doSubmit(subject, message, category, item);
  });
}

QCoro::Task<> NewTicketDialog::doSubmit(QString subject, QString message, QString category, QString item) {
  QPointer self(this);
  // The tickets listed before the send: only one not among them can be the new one.
  const TicketCheck check([] { return listedTickets(); }, openedAt);
  WriteFlow::Write<QPair<std::optional<Ticket>, std::optional<QString>>> w;
  w.item = item;
  w.before = [check] { return check.noteListed(); };
  w.send = [subject, message, category] { return SupportService().create(subject, message, category); };
  w.landed = [subject, message, check] {
    return check.findNew([subject, message](const Ticket& t) { return holds({t}, subject, message); });
  };
  w.texts = {
      .done = QString::fromUtf8("Ticket created — support will reply soon"),
      .refused = QStringLiteral("Could not open the ticket."),
      .unknown = kMayHaveOpened,
      .unreachable = ApiCall::kUnreachable,
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done()) {
    created();
    co_return;
  }
  m_error = ended->text;
  render();
  // The ticket may have been opened: the screen's list reads again.
  if (ended->outcome == WriteFlow::Outcome::Unknown && m_onLost) m_onLost();
}

void NewTicketDialog::created() {
  AppToast::success(QString::fromUtf8("Ticket created — support will reply soon"));
  closeOverlay(this, true);
}

bool NewTicketDialog::holds(const QList<Ticket>& tickets, const QString& subject, const QString& message) {
  return std::any_of(tickets.cbegin(), tickets.cend(), [&](const Ticket& t) {
    return UserText::sameText(subject, t.subject) &&
           std::any_of(t.messages.cbegin(), t.messages.cend(), [&](const TicketMessage& m) {
             return !m.isSupport() && UserText::sameText(message, m.body);
           });
  });
}

// ---- the list ----

SupportScreen::SupportScreen(QWidget* parent) : Page(parent) {
  setObjectName("supportScreen");
  // The tickets read show what the new-ticket dialog opens.
  WriteFlow::checksWhenRead<NewTicketDialog>(m_tickets);
  m_newButton = new Button("New ticket", Button::Variant::Filled);
  m_newButton->setObjectName("supportNewTicket");
  m_newButton->setIcon(MI::add);
  m_newButton->setCompact(true);
  connect(m_newButton, &QAbstractButton::clicked, this, [this] { _newTicket(); });
  PageHeader::Options options;
  options.subtitle = "Your support tickets";
  options.actions = {m_newButton};
  m_header = new PageHeader("Support", options, this);
  m_header->setObjectName("supportHeader");
  QVBoxLayout* column = columnUnder(m_header);
  m_scroll = PageColumn::scrollArea(this);
  m_scroll->setObjectName("supportList");
  const PageColumn::Body b = PageColumn::centred(PageHeader::gutter(this), kMaxWidth, 8, 40, 10);
  m_column = b.column;
  m_list = b.layout;
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_column, "support", [this] { reload(); });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  m_list->addWidget(m_staleLine);
  m_leftOut = LoadViews::leftOutLine(m_column, "support");
  m_list->addWidget(m_leftOut.view);
  m_empty = new EmptyMessage(MI::support_agent, "No tickets yet", "Need help? Open a ticket and our team will reply.",
                             EmptyMessage::Look{.topInset = 50}, m_column);
  m_empty->setObjectName("supportEmpty");
  m_empty->hide();
  m_list->addWidget(m_empty);
  m_list->addStretch(1);
  m_scroll->setWidget(b.body);
  b.body->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through
  m_pane = new LoadPane(m_scroll, [this] { _load(); }, {.margins = {0, 60, 0, 24}, .icon = MI::cloud_off, .prefix = "support", .staleLine = false}, this);
  column->addWidget(m_pane, 1);
  _load();
}

void SupportScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  const QString label = PageHeader::narrowWindow(this) ? QStringLiteral("New") : QStringLiteral("New ticket");
  if (m_newButton->label() != label) m_newButton->setLabel(label);
  const int gutter = PageHeader::gutter(this);
  if (QLayout* body = m_scroll->widget() ? m_scroll->widget()->layout() : nullptr) {
    const QMargins m = body->contentsMargins();
    if (m.left() != gutter) body->setContentsMargins(gutter, m.top(), gutter, m.bottom());
  }
}

const QList<Ticket>& SupportScreen::tickets() const {
  static const QList<Ticket> none;
  return m_tickets.lastValue() ? *m_tickets.lastValue() : none;
}

std::optional<QString> SupportScreen::error() const {
  return m_tickets.isFailed() ? std::optional<QString>(m_tickets.error()) : std::nullopt;
}

void SupportScreen::_load() {
  m_tickets.forget();
  render();
  detachTask(this, [](SupportScreen* s) { return s->doLoad(false); });
}

void SupportScreen::reload() {
  // Nothing on screen yet: the first read still runs, or its failure shows with its own Retry.
  if (!m_tickets.hasValue()) {
    if (!m_tickets.isLoading()) _load();
    return;
  }
  detachTask(this, [](SupportScreen* s) { return s->doLoad(true); });
}

QCoro::Task<> SupportScreen::doLoad(bool quiet) {
  QPointer self(this);
  const int generation = quiet ? m_tickets.beginQuiet() : m_tickets.begin();
  std::optional<TicketPage> page;
  bool failed = false;
  try {
    page = co_await m_service.myTickets();
  } catch (...) {
    failed = true;
  }
  if (!self || !m_tickets.isCurrent(generation)) co_return;
  // A quiet read that fails keeps the tickets shown, under the line that says it failed.
  if (failed) m_tickets.fail(ApiCall::kUnreachable);
  else if (!page) m_tickets.fail(QStringLiteral("Could not load your tickets. Check that the support service is running."));
  else
    m_tickets.succeed(page->data);
  render();
}

void SupportScreen::render() {
  if (const JsonRead::Rows<Ticket>* shown = m_tickets.lastValue()) {
    m_cards.sync(
        *shown, m_list, 3 /* after the stale line, the line of tickets left out and the empty message */,
        [](const Ticket& t) { return t.id; }, [this] { return ticketCard(m_column); });
    // Tickets the answer gave that could not be read: the others stay, and the line says how many.
    m_leftOut.show(shown->leftOut, QStringLiteral("ticket"), QStringLiteral("tickets"));
    m_empty->setVisible(shown->isEmpty() && shown->whole());
  }
  LoadViews::showStale(m_staleLine, m_staleText, m_tickets);
  m_pane->show(m_tickets);
}

TicketCard* SupportScreen::ticketCard(QWidget* parent) {
  auto* card = new TicketCard(parent);
  connect(card, &QAbstractButton::clicked, this, [this, card] { _openTicket(card->ticket()); });
  return card;
}

void SupportScreen::_openTicket(const Ticket& ticket) {
  // A ticket the server sent without an id has no page to open.
  if (!ticket.hasId()) return;
  detachTask(this, [id = ticket.id](SupportScreen* s) { return s->doOpen(id); });
}

QCoro::Task<> SupportScreen::doOpen(QString id) {
  QPointer self(this);
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  co_await nav->push(new TicketDetailScreen(id));
  // The route also ends when the navigator itself goes, with this screen inside it: the reload
  // waits for the event loop, which a screen being destroyed never reaches.
  if (self) QTimer::singleShot(0, this, [this] { reload(); });
}

void SupportScreen::_newTicket() { detachTask(this, [](SupportScreen* s) { return s->doNewTicket(); }); }

QCoro::Task<> SupportScreen::doNewTicket() {
  QPointer self(this);
  auto* dialog = new NewTicketDialog([self] {
    if (self) self->reload();
  });
  const std::optional<bool> created = co_await showAppDialog<bool>(this, dialog);
  if (self && created == true) reload();
}
