#include "screens/support_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/ticket_detail_screen.h"
#include "services/api_call.h"
#include "services/user_text.h"
#include "ui/detach.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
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

// One ticket in the list: a card that opens the ticket when it has an id.
class TicketCard : public Pressable {
 public:
  TicketCard(bool opens, QWidget* parent) : Pressable(parent), m_opens(opens) {
    if (!opens) setCursor(Qt::ArrowCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SurfaceCard::paintCard(p, this, 14);
    if (m_opens) paintHighlight(p, AppColors::of(this), 14);
  }

 private:
  bool m_opens;
};

}  // namespace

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
  headRow("New ticket", [this] { dismissOverlay(this); }, "newTicketClose");
  m_errorLine = TextLabel::styled({}, 13, QFont::Normal, 1, this, true);
  m_errorLine->setObjectName("newTicketError");
  m_errorLine->setColorFn([](const AppColors& c) { return c.downText(); });
  column()->addWidget(m_errorLine);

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
  m_subject->focusSoon();
  render();
}

Chip* NewTicketDialog::categoryChip(const QString& key) const {
  const int i = int(categories().indexOf(key));
  return i >= 0 ? m_chips.value(i) : nullptr;
}

void NewTicketDialog::render() {
  for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(categories()[i] == m_category);
  m_errorLine->setText(m_error.value_or(QString()));
  m_errorLine->setVisible(m_error.has_value());
  m_submit->setBusy(submitting());
  m_submit->setEnabled(!submitting());
  adjustSize();
}

namespace {
// Opens the ticket after a short look at the tickets listed (their ids go to before, when the look
// could read them all).
QCoro::Task<QPair<std::optional<Ticket>, std::optional<QString>>> openTicket(
    QString subject, QString message, QString category, std::shared_ptr<std::optional<QSet<QString>>> before) {
  // A short look, so that a slow list still leaves the ticket its time.
  try {
    const std::optional<std::optional<TicketPage>> listed =
        co_await withinTime(SupportService().myTickets(), ApiCall::writeTimeLimitMs() / 20);
    if (listed && *listed && (*listed)->data.size() < SupportService::kPageSize) {
      QSet<QString> ids;
      for (const Ticket& t : (*listed)->data) ids.insert(t.id);
      *before = ids;
    }
  } catch (...) {
  }
  co_return co_await SupportService().create(subject, message, category);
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
  m_error.reset();
  detachTask(this, [subject, message, category = m_category](NewTicketDialog* d) {
    return d->doSubmit(subject, message, category);
  });
}

QCoro::Task<std::optional<bool>> NewTicketDialog::_landed(QString subject, QString message,
                                                          std::shared_ptr<std::optional<QSet<QString>>> before) {
  // Without the tickets from before, a ticket with the same texts may be an older one.
  if (!*before) co_return std::nullopt;
  const std::optional<TicketPage> page = co_await SupportService().myTickets();
  if (!page) co_return std::nullopt;
  for (const Ticket& t : page->data)
    if (!(*before)->contains(t.id) && holds({t}, subject, message)) co_return true;
  if (page->data.size() >= SupportService::kPageSize) co_return std::nullopt;
  co_return false;
}

QCoro::Task<> NewTicketDialog::doSubmit(QString subject, QString message, QString category) {
  QPointer self(this);
  // The tickets listed before the send: only one not among them can be the new one.
  auto before = std::make_shared<std::optional<QSet<QString>>>();
  WriteFlow::Write<QPair<std::optional<Ticket>, std::optional<QString>>> w;
  w.send = [subject, message, category, before] { return openTicket(subject, message, category, before); };
  w.landed = [subject, message, before] { return _landed(subject, message, before); };
  w.texts = {QString::fromUtf8("Ticket created — support will reply soon"), QStringLiteral("Could not open the ticket."),
             kMayHaveOpened, {}, ApiCall::kUnreachable};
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
    return t.subject == subject && std::any_of(t.messages.cbegin(), t.messages.cend(), [&](const TicketMessage& m) {
             return !m.isSupport() && m.body == message;
           });
  });
}

// ---- the list ----

SupportScreen::SupportScreen(QWidget* parent) : Page(parent) {
  setObjectName("supportScreen");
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
  column->addWidget(m_scroll, 1);
  _load();
}

void SupportScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  const QString label = PageHeader::narrowWindow(this) ? QStringLiteral("New") : QStringLiteral("New ticket");
  if (m_newButton->label() != label) m_newButton->setLabel(label);
}

void SupportScreen::_load() {
  const int generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  render();
  detachTask(this, [generation](SupportScreen* s) { return s->doLoad(generation); });
}

QCoro::Task<> SupportScreen::doLoad(int generation) {
  QPointer self(this);
  std::optional<TicketPage> page;
  bool failed = false;
  try {
    page = co_await m_service.myTickets();
  } catch (...) {
    failed = true;
  }
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  // A failed reload shows its error in place of the list it had.
  m_tickets.clear();
  if (failed) m_error = ApiCall::kUnreachable;
  else if (!page) m_error = QStringLiteral("Could not load your tickets. Check that the support service is running.");
  else m_tickets = page->data;
  render();
}

void SupportScreen::render() {
  const int gutter = PageHeader::gutter(this);
  PageColumn::Body b = PageColumn::centred(gutter, kMaxWidth, 8, 40, 10);
  QWidget* col = b.column;
  if (m_loading) {
    b.layout->addSpacing(60);
    b.layout->addWidget(new Spinner(col), 0, Qt::AlignHCenter);
  } else if (m_error) {
    b.layout->addSpacing(50);
    b.layout->addWidget(new GlyphView(MI::cloud_off, 42, 0.3, col), 0, Qt::AlignHCenter);
    auto* text = TextLabel::styled(*m_error, 13.5, QFont::Normal, 0.7, col, true);
    text->setObjectName("supportError");
    text->setAlignment(Qt::AlignCenter);
    b.layout->addWidget(text);
    auto* retry = Button::flat(MI::refresh, "Retry", [](const AppColors& c) { return c.accentText(); });
    retry->setParent(col);
    retry->setObjectName("supportRetry");
    connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
    b.layout->addWidget(retry, 0, Qt::AlignHCenter);
  } else if (m_tickets.isEmpty()) {
    b.layout->addSpacing(50);
    auto* empty = new EmptyMessage(MI::support_agent, "No tickets yet", "Need help? Open a ticket and our team will reply.",
                                   EmptyMessage::Look{}, col);
    empty->setObjectName("supportEmpty");
    b.layout->addWidget(empty);
  } else {
    for (const Ticket& t : m_tickets) b.layout->addWidget(ticketCard(t, col));
  }
  b.layout->addStretch(1);
  PageColumn::replace(m_scroll, b.body);
}

QWidget* SupportScreen::ticketCard(const Ticket& t, QWidget* parent) {
  auto* card = new TicketCard(t.hasId(), parent);
  card->setObjectName("ticketCard");
  card->setProperty("ticketId", t.id);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* subject = ElidedLabel::styled(isolatedRun(t.subject), 14.5, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, card);
  subject->setObjectName("ticketSubject");
  top->addWidget(subject, 1);
  Chip* pill = TicketText::ticketStatusChip(t.status, card);
  pill->setObjectName("ticketStatusPill");
  top->addWidget(pill);
  texts->addLayout(top);
  auto* preview = ElidedLabel::styled(isolatedRun(t.lastPreview().value_or(QString())), 13, QFont::Normal,
                                      [](const AppColors& c) { return c.text(0.65); }, card);
  preview->setObjectName("ticketPreview");
  texts->addWidget(preview);
  // A ticket without messages has no age: the category stands alone.
  const QString age = TicketText::ago(t.lastMessageAt, QDateTime::currentDateTime());
  auto* meta = TextLabel::styled(TicketText::categoryLabel(t.category) + (age.isEmpty() ? QString() : " · " + age), 11.5,
                                 QFont::Normal, 0.5, card);
  meta->setObjectName("ticketMeta");
  texts->addWidget(meta);
  row->addLayout(texts, 1);
  row->addWidget(new GlyphView(MI::chevron_right, 20, t.hasId() ? 0.4 : 0.15, card), 0, Qt::AlignVCenter);
  if (t.hasId()) {
    const Ticket copy = t;
    connect(card, &QAbstractButton::clicked, this, [this, copy] { _openTicket(copy); });
  }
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
  if (self) QTimer::singleShot(0, this, [this] { _load(); });
}

void SupportScreen::_newTicket() { detachTask(this, [](SupportScreen* s) { return s->doNewTicket(); }); }

QCoro::Task<> SupportScreen::doNewTicket() {
  QPointer self(this);
  auto* dialog = new NewTicketDialog([self] {
    if (self) self->_load();
  });
  const std::optional<bool> created = co_await showAppDialog<bool>(this, dialog);
  if (self && created == true) _load();
}
