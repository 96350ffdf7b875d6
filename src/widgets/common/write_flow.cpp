#include "widgets/common/write_flow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStyleHints>
#include <QTimer>

#include "services/auth_service.h"
#include "ui/detach.h"
#include "ui/focus/back_when_shown.h"
#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"
#include "ui/snack_bar.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/toast.h"
#include "widgets/kit/button.h"

namespace {
// A confirming re-read is one read: it ends with the reads' own limit, or a little later.
constexpr int kConfirmTimeLimitMs = 30000;
int g_confirmLimitForTests = 0;

QSet<WriteFlow*>& liveFlows() {
  static QSet<WriteFlow*> flows;
  return flows;
}

// Whether w is (inside) a dialog or sheet: the overlays own their cards.
bool inOverlayCard(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (qobject_cast<const OverlayHost*>(p)) return true;
  return false;
}

}  // namespace

WriteFlow::WriteFlow(QWidget* host) : QObject(host), m_host(host) {
  liveFlows().insert(this);
  // The holds are the signed-in user's: a session that ends, or another that starts, forgets every
  // one of the last (a check still out for one then finds nothing to tell when it ends).
  static const bool forgetting = [] {
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, qApp, [] { forgetAll(); });
    return true;
  }();
  (void)forgetting;
}

WriteFlow::~WriteFlow() { liveFlows().remove(this); }

qint64 WriteFlow::pressClock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

QHash<QString, std::shared_ptr<WriteFlow::Holds>>& WriteFlow::cardHolds() {
  static QHash<QString, std::shared_ptr<Holds>> cards;
  return cards;
}

QList<std::shared_ptr<WriteFlow::Holds>> WriteFlow::allHolds() {
  QList<std::shared_ptr<Holds>> tables;
  QSet<const Holds*> seen;
  auto add = [&](const std::shared_ptr<Holds>& table) {
    if (seen.contains(table.get())) return;
    seen.insert(table.get());
    tables.append(table);
  };
  for (const auto& table : std::as_const(cardHolds())) add(table);
  for (WriteFlow* flow : std::as_const(liveFlows())) add(flow->m_holds);
  return tables;
}

int WriteFlow::heldCount() {
  int n = 0;
  for (const auto& table : allHolds()) n += int(table->size());
  return n;
}

void WriteFlow::forgetHoldsForTests() { forgetAll(); }

void WriteFlow::forgetAll() {
  // Emptied, not only dropped: a check or a question still out keeps its table and looks there.
  for (const std::shared_ptr<Holds>& table : std::as_const(cardHolds())) table->clear();
  cardHolds().clear();
  QList<QPointer<WriteFlow>> flows;
  for (WriteFlow* flow : std::as_const(liveFlows())) {
    flow->m_holds->clear();
    flows.append(flow);
  }
  for (const QPointer<WriteFlow>& flow : flows)
    if (flow) Q_EMIT flow->changed();
}

std::shared_ptr<WriteFlow::Holds> WriteFlow::holds() const {
  if (!m_host || !inOverlayCard(m_host)) return m_holds;
  // A card the user may close and open again: its kind's holds, for this session.
  auto& cards = cardHolds();
  std::shared_ptr<Holds>& table = cards[cardKey(*m_host->metaObject())];
  if (!table) table = std::make_shared<Holds>();
  return table;
}

const WriteFlow::Held* WriteFlow::heldEntry(const QString& item) const {
  const std::shared_ptr<Holds> table = holds();
  const auto it = table->constFind(item);
  return it == table->cend() || it->seenAfterChoice ? nullptr : &*it;
}

bool WriteFlow::held(const QString& item) const { return heldEntry(item) != nullptr; }

QString WriteFlow::heldText(const QString& item) const {
  const Held* h = heldEntry(item);
  return h ? h->texts.unknown : QString();
}

bool WriteFlow::checkable(const QString& item) const {
  const Held* h = heldEntry(item);
  return h && h->landed;
}

bool WriteFlow::checking(const QString& item) const {
  const Held* h = heldEntry(item);
  return h && h->checking;
}

bool WriteFlow::notChecked(const QString& item) const {
  const Held* h = heldEntry(item);
  return h && h->notChecked;
}

void WriteFlow::hold(const QString& item, Held held) {
  static quint64 serials = 0;
  held.serial = ++serials;
  holds()->insert(item, std::move(held));
  Q_EMIT changed();
}

void WriteFlow::checkAgain(const QString& item) {
  detachTask(this, [table = holds(), item](WriteFlow*) { return recheck(table, item); });
}

void WriteFlow::closeCardWhenTold(QWidget* card, std::function<void(const QString&)> shown,
                                  std::function<QString()> item) {
  connect(this, &WriteFlow::resolved, card,
          [card, shown = std::move(shown), item = std::move(item)](const QString& told, Outcome outcome,
                                                                   const QString& text) {
            if (item && told != item()) return;
            if (outcome == Outcome::Done)
              closeOverlay(card, true);
            else
              shown(text);
          });
}

QString WriteFlow::cardKey(const QMetaObject& kind) {
  return QString::number(AuthService::sessionNumber()) + '/' + kind.className();
}

void WriteFlow::checkEach(const std::shared_ptr<Holds>& table) {
  // From the list taken first: a check that tells may end holds.
  for (const QString& item : table->keys())
    detachTask(QCoreApplication::instance(), [table, item](QCoreApplication*) { return recheck(table, item); });
}

void WriteFlow::readSucceeded() { checkEach(holds()); }

void WriteFlow::readSucceeded(const QMetaObject& card) {
  if (const std::shared_ptr<Holds> table = cardHolds().value(cardKey(card))) checkEach(table);
}

void WriteFlow::checkEveryHoldForTests() {
  for (const std::shared_ptr<Holds>& table : allHolds()) checkEach(table);
}

QCoro::Task<bool> WriteFlow::askFirst(QString item) {
  if (m_items.contains(item)) co_return false;
  co_return co_await mayWriteAgain(std::move(item), true);
}

QCoro::Task<bool> WriteFlow::mayWriteAgain(QString item, bool ahead) {
  const std::shared_ptr<Holds> table = holds();
  auto it = table->find(item);
  if (it == table->end()) co_return true;
  if (it->seenAfterChoice) {
    // The first was seen landed while the place asked its own question: the run that question led
    // to sends nothing; a new press, made after the user was told, goes on as any first press.
    table->erase(it);
    Q_EMIT changed();
    co_return ahead;
  }
  if (it->chosen && !ahead && !it->confirm) {
    table->erase(it);
    Q_EMIT changed();
    co_return true;
  }
  // A choice made ahead of a question the place then cancelled: this press asks again.
  if (ahead && !it->confirm) it->chosen = false;
  // The second press of a double press, or a press while the question is open: nothing.
  const int doublePress = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  if (pressClock() - it->pressedAt < doublePress || it->confirm || !m_host) co_return false;
  QPointer<WriteFlow> self(this);
  // Send again acts at once by its role: the question opens on Cancel.
  auto* question = new ConfirmDialog(QStringLiteral("sendAgain"), 400,
                                     {.title = kSendAgainTitle, .text = it->texts.unknown, .action = kSendAgain,
                                      .note = kSendAgainNote},
                                     Button::Role::Sends);
  it->confirm = question;
  const quint64 serial = it->serial;
  const std::optional<bool> answer = co_await showAppDialog<bool>(m_host, question);
  // Told meanwhile (the question was closed for it), held again for another send, or forgotten
  // with the session: this press sends nothing.
  it = table->find(item);
  if (it == table->end() || it->serial != serial) co_return false;
  it->confirm = nullptr;
  if (!self || !answer.value_or(false)) co_return false;
  if (ahead) {
    it->chosen = true;
    co_return true;
  }
  table->erase(it);
  Q_EMIT changed();
  co_return true;
}

void WriteFlow::tellFlows(const std::shared_ptr<Holds>& table, const std::function<void(WriteFlow*)>& emitOn) {
  // From a copy: what is told may end a flow.
  const QSet<WriteFlow*> flows = liveFlows();
  for (WriteFlow* flow : flows)
    if (liveFlows().contains(flow) && flow->holds() == table) emitOn(flow);
}

QCoro::Task<> WriteFlow::recheck(std::shared_ptr<Holds> table, QString item) {
  auto it = table->find(item);
  if (it == table->end() || it->checking || !it->landed) co_return;
  it->checking = true;
  const quint64 serial = it->serial;
  const auto landed = it->landed;
  tellFlows(table, [](WriteFlow* f) { Q_EMIT f->changed(); });
  std::optional<bool> landedNow;
  try {
    const std::optional<std::optional<bool>> checked = co_await withinTime(kept(landed), confirmTimeLimitMs());
    if (checked) landedNow = *checked;
  } catch (...) {
  }
  // Let go meanwhile (a second send was confirmed, the session ended), or held again for that
  // second send: what this check read says nothing of it.
  it = table->find(item);
  if (it == table->end() || it->serial != serial) co_return;
  it->checking = false;
  // Told meanwhile by the view's read.
  if (it->seenAfterChoice) co_return;
  if (!landedNow) {
    it->notChecked = true;
    tellFlows(table, [](WriteFlow* f) { Q_EMIT f->changed(); });
    co_return;
  }
  found(table, item, *landedNow);
}

void WriteFlow::found(const std::shared_ptr<Holds>& table, const QString& item, bool landed) {
  auto it = table->find(item);
  if (it == table->end()) return;
  const Texts texts = it->texts;
  const QPointer<QWidget> question = it->confirm;
  if (landed && it->chosen) {
    it->chosen = false;
    it->landed = nullptr;
    it->shownByRead = nullptr;
    it->seenAfterChoice = true;
  } else {
    table->erase(it);
  }
  // The question is answered by what was read.
  if (question) closeOverlay(question, false);
  const Outcome outcome = landed ? Outcome::Done : Outcome::NotDone;
  const QString text = landed ? texts.done : (texts.notLanded.isEmpty() ? texts.refused : texts.notLanded);
  tell(outcome, text);
  tellFlows(table, [&](WriteFlow* f) {
    Q_EMIT f->resolved(item, outcome, text);
    Q_EMIT f->changed();
  });
}

void WriteFlow::readShows(int number) {
  const std::shared_ptr<Holds> table = holds();
  // From the list taken first: what is told ends holds.
  for (const QString& item : table->keys()) {
    const auto it = table->constFind(item);
    if (it == table->cend() || !it->shownByRead || it->seenAfterChoice || it->readMark >= number) continue;
    if (const std::optional<bool> landed = it->shownByRead()) found(table, item, *landed);
  }
}

CheckAgainRow::CheckAgainRow(WriteFlow* flow, QString item, QWidget* parent)
    : QWidget(parent), m_flow(flow), m_item(std::move(item)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  m_note = TextLabel::styled(WriteFlow::kNotChecked, 13, QFont::Normal, 1, this);
  m_note->setObjectName("checkAgainNote");
  m_note->setColorFn([](const AppColors& c) { return c.secondaryText(0.7); });
  row->addWidget(m_note);
  m_button = Button::flat(std::nullopt, WriteFlow::kCheckAgain, [](const AppColors& c) { return c.accentText(); }, 13, this);
  m_button->setObjectName("checkAgain");
  connect(m_button, &QAbstractButton::clicked, this, [this] {
    if (m_flow) m_flow->checkAgain(m_item);
  });
  row->addWidget(m_button);
  row->addStretch(1);
  if (flow) connect(flow, &WriteFlow::changed, this, &CheckAgainRow::render);
  render();
}

void CheckAgainRow::setItem(QString item) {
  if (item == m_item) return;
  m_item = std::move(item);
  render();
}

void CheckAgainRow::render() {
  const bool shown = m_flow && m_flow->checkable(m_item);
  // Told while the keyboard was on Check again (or waiting for it while the check ran): Qt would hand
  // the focus on to whatever follows in the window, so it goes back to the control above the row,
  // the one that sent the write.
  QWidget* handTo = nullptr;
  if (!shown && isVisible()) {
    QWidget* focus = QApplication::focusWidget();
    Qt::FocusReason reason{};
    const bool holding =
        focus && (focus == this || isAncestorOf(focus) || FocusBackWhenShown::awaitedOn(focus, &reason) == m_button);
    QWidget* within = m_flow ? m_flow->host() : nullptr;
    if (holding && within && within->isAncestorOf(this)) {
      const int top = mapTo(within, QPoint(0, 0)).y();
      for (QWidget* w : FocusOrder::reading(within))
        if (!isAncestorOf(w) && w->mapTo(within, QPoint(0, 0)).y() < top) handTo = w;
      if (!handTo) handTo = within;
    }
  }
  m_note->setVisible(shown && m_flow->notChecked(m_item));
  m_button->setEnabled(shown && !m_flow->checking(m_item));
  m_button->setBusy(shown && m_flow->checking(m_item));
  setVisible(shown);
  if (handTo) handTo->setFocus(FocusRing::reasonFor(handTo, FocusRing::byKeyboard()));
}

int WriteFlow::confirmTimeLimitMs() { return g_confirmLimitForTests > 0 ? g_confirmLimitForTests : kConfirmTimeLimitMs; }

void WriteFlow::setConfirmTimeLimitForTests(int ms) { g_confirmLimitForTests = ms; }

// A tenth more than the transport's limit: room for the steps around the request itself (the
// session's headers, reading the answer), so the transport's own time-out is what normally ends it.
int WriteFlow::sendTimeLimitMs() { return ApiCall::writeTimeLimitMs() + ApiCall::writeTimeLimitMs() / 10; }

void WriteFlow::tell(Outcome outcome, const QString& text) {
  if (text.isEmpty()) return;
  if (outcome == Outcome::Done)
    AppToast::success(text);
  else
    AppToast::error(text);
}

void WriteFlow::tellWhereItStays(const QString& text) {
  SnackBarHost* snacks = SnackBarHost::root();
  if (text.isEmpty() || !snacks) return;
  // After the caller has told it: one that says it in the snack bar is not repeated there.
  QTimer::singleShot(0, snacks, [snacks, text] {
    if (!snacks->holds(text)) snacks->show(text, SnackKind::Error);
  });
}

QCoro::Task<> WriteFlow::settle(QString item, std::function<QCoro::Task<>()> read) {
  QPointer<WriteFlow> self(this);
  // An item already in flight is held by its own write; only one left free is entered here.
  const bool held = !m_items.contains(item);
  if (held) enter(item);
  auto release = qScopeGuard([self, item, held] {
    if (self && held) self->leave(item);
  });
  try {
    co_await withinTime(ran(std::move(read)), confirmTimeLimitMs());
  } catch (...) {
  }
}

void WriteFlow::enter(const QString& item) {
  m_items.insert(item);
  Q_EMIT changed();
}

void WriteFlow::leave(const QString& item) {
  m_items.remove(item);
  Q_EMIT changed();
}
