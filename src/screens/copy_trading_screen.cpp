#include "screens/copy_trading_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "services/api_call.h"
#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/focus/after_disabled.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/account_dialog.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/common/page_column.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kCopyColumnWidth = 720;

// "PAUSED" in the secondary text on a faint ground.
Chip* pausedPill(QWidget* parent) {
  return Chip::status("PAUSED",
                      ChipLook{[](const AppColors& c) { return c.text(0.6); }, [](const AppColors& c) { return c.text(0.06); },
                               [](const AppColors& c) { return c.text(0.15); }, QFont::DemiBold},
                      parent);
}

// "Stop copying?": true for Stop copying, false for Cancel; a click outside answers nothing.
class StopCopyDialog : public DialogCard {
 public:
  explicit StopCopyDialog(QWidget* parent = nullptr) : DialogCard(380, parent) {
    setObjectName("stopCopyDialog");
    auto* col = column();
    col->addWidget(TextLabel::styled("Stop copying?", 17, QFont::Bold, 1, this));
    col->addSpacing(10);
    col->addWidget(TextLabel::styled(QStringLiteral("New trades will not be copied. Positions already open stay open "
                                                    "\u2014 you will need to close them yourself."),
                                     13, QFont::Normal, 0.6, this, true));
    col->addSpacing(22);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* cancel = Button::flat(std::nullopt, "Cancel", [](const AppColors& c) { return c.text(0.6); }, 14, this);
    cancel->setObjectName("stopCopyCancel");
    connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
    auto* confirm = Button::filled("Stop copying", AppColors::down(), 44, this);
    confirm->setObjectName("stopCopyConfirm");
    confirm->setRole(Button::Role::Danger);
    connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(confirm)}) {
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      row->addWidget(b, 1);
    }
    col->addLayout(row);
  }
};

QWidget* emptyCard(const QString& title, const QString& hint, char16_t icon, const QString& name, QWidget* parent) {
  auto* card = new SurfaceCard(parent, 14);
  card->setObjectName(name);
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(20, 24, 20, 24);
  EmptyMessage::Look look;
  look.iconPx = 32;
  lay->addWidget(new EmptyMessage(icon, title, hint, look, card));
  return card;
}

// A list inside the page column: the empty card first, the rows after it.
struct CopySection {
  QWidget* view;
  QVBoxLayout* layout;
};
CopySection copySection(QWidget* empty, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* lay = new QVBoxLayout(view);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  empty->setParent(view);
  lay->addWidget(empty);
  return {view, lay};
}
}  // namespace

// A subscription's card, drawn again in place when a reload brings its record back. Its right end
// shows a spinner while the copy's write is out, else the pause or resume and the stop buttons.
class CopyTradingScreen::SubscriptionCard : public SurfaceCard {
 public:
  SubscriptionCard(CopyTradingScreen* screen, QWidget* parent) : SurfaceCard(parent, 14) {
    setObjectName("copySubscription");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_active = statusPill("ACTIVE", AppColors::up(), this);
    m_paused = pausedPill(this);
    first->addWidget(m_active);
    first->addWidget(m_paused);
    m_name = TextLabel::server({}, 13, QFont::Bold, 1, this);
    m_name->setObjectName("copyLeader");
    first->addWidget(m_name, 1);
    left->addLayout(first);
    m_exchange = TextLabel::server({}, 12, QFont::DemiBold, 0.6, this);
    m_exchange->setObjectName("copyExchange");
    left->addWidget(m_exchange);
    m_max = TextLabel::styled({}, 12.5, QFont::Normal, 0.6, this);
    m_max->setObjectName("copyMax");
    left->addWidget(m_max);
    row->addLayout(left, 1);

    m_spinner = new Spinner(this, 18, 2);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_toggle = new Button("Pause", Button::Variant::Icon, this);
    m_toggle->setObjectName("copyToggle");
    // Pause and resume are sent at once, as a switch is: a page never opens on them.
    m_toggle->setRole(Button::Role::Sends);
    QObject::connect(m_toggle, &QAbstractButton::clicked, screen, [screen, this] {
      detachTask(screen, [s = m_sub](CopyTradingScreen* w) { return w->_togglePause(s); });
    });
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_stop = new Button("Stop copying", Button::Variant::Icon, this);
    m_stop->setObjectName("copyStop");
    m_stop->setIcon(MI::delete_outline);
    m_stop->setColor(AppColors::down());
    QObject::connect(m_stop, &QAbstractButton::clicked, screen, [screen, this] {
      detachTask(screen, [s = m_sub](CopyTradingScreen* w) { return w->_stop(s); });
    });
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    setBusy(false);
  }
  const QString& id() const { return m_sub.id; }
  void set(const CopySubscription& s) {
    m_sub = s;
    m_active->setVisible(s.isActive());
    m_paused->setVisible(!s.isActive());
    // The trader copied tells two copies on one account apart; the account goes beneath it. A
    // reply without the name keeps the account on the first line.
    const bool named = !s.leaderUsername.isEmpty();
    m_name->setText(named ? "@" + isolatedRun(s.leaderUsername) : isolatedRun(s.exchange).toUpper());
    m_exchange->setText(isolatedRun(s.exchange).toUpper());
    m_exchange->setVisible(named);
    m_max->setText("Max " + (s.maxPerTradeUsd ? "$" + NumberText::fixed(*s.maxPerTradeUsd, 0) : NumberText::kNoFigure) +
                   " per trade");
    m_toggle->setLabel(s.isActive() ? "Pause" : "Resume");
    m_toggle->setIcon(s.isActive() ? MI::pause : MI::play_arrow);
  }
  void setBusy(bool busy) {
    if (busy == !m_spinner->isHidden()) return;
    // The button pressed hides under the spinner; its focus waits in the card and comes back to it
    // when the write ends, unless the user moved on meanwhile.
    for (Button* b : {m_toggle, m_stop})
      if (busy && b->hasFocus()) FocusWhileDisabled::holdFor(b, b->keyboardFocused());
    m_spinner->setVisible(busy);
    m_toggle->setVisible(!busy);
    m_stop->setVisible(!busy);
  }

 private:
  CopySubscription m_sub;
  Chip* m_active;
  Chip* m_paused;
  TextLabel* m_name;
  TextLabel* m_exchange;
  TextLabel* m_max;
  Spinner* m_spinner;
  Button* m_toggle;
  Button* m_stop;
};

// A row of the position list: the surface with a border, in the "down" colour for a failed one.
class CopyTradingScreen::PositionRow : public QWidget {
 public:
  explicit PositionRow(QWidget* parent) : QWidget(parent) {
    setObjectName("copyPosition");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_symbol = TextLabel::server({}, 14, QFont::Bold, 1, this);
    m_symbol->setObjectName("copySymbol");
    first->addWidget(m_symbol);
    m_side = TextLabel::styled({}, 11.5, QFont::DemiBold, 1, this);
    m_side->setObjectName("copySide");
    m_side->setColorFn([this](const AppColors& c) { return m_p.isLong() ? c.upText() : c.downText(); });
    first->addWidget(m_side);
    m_leverage = TextLabel::styled({}, 11.5, QFont::Normal, 0.6, this);
    m_leverage->setObjectName("copyLeverage");
    first->addWidget(m_leverage);
    first->addStretch(1);
    m_state = TextLabel::styled({}, 11.5, QFont::DemiBold, 1, this);
    m_state->setObjectName("copyState");
    m_state->setColorFn([this](const AppColors& c) { return stateColor(m_p.state, c); });
    first->addWidget(m_state);
    col->addLayout(first);
    m_size = TextLabel::styled({}, 12.5, QFont::Normal, 0.6, this);
    m_size->setObjectName("copySize");
    col->addWidget(m_size);
    m_error = TextLabel::server({}, 12.5, QFont::Normal, 1, this, true);
    m_error->setObjectName("copyPositionError");
    m_error->setColorFn([](const AppColors& c) { return c.downText(); });
    col->addWidget(m_error);
  }
  void set(const CopiedPosition& p) {
    m_p = p;
    setProperty("failedBorder", p.failed());
    m_symbol->setText(isolatedRun(p.symbol));
    m_side->setText(p.isLong() ? "LONG" : "SHORT");
    m_leverage->setText(QString::number(p.leverage) + QStringLiteral("\u00d7"));
    m_leverage->setVisible(p.leverage > 0);
    m_state->setText(stateLabel(p.state));
    // A size of 0 is one not filled yet; one the answer did not give is shown as not read.
    m_size->setText("Size " + (p.qty ? NumberText::plain(*p.qty) : NumberText::kNoFigure));
    m_size->setVisible(!p.qty || *p.qty > 0);
    m_error->setText(isolatedRun(p.error.value_or(QString())));
    m_error->setVisible(p.error && !p.error->isEmpty());
    for (TextLabel* l : {m_side, m_state}) l->update();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    paintCard(p, rect(), 12, c.surface(), m_p.failed() ? AppColors::withAlpha(AppColors::down(), 0.3) : c.text(0.06));
  }

 private:
  CopiedPosition m_p;
  TextLabel* m_symbol;
  TextLabel* m_side;
  TextLabel* m_leverage;
  TextLabel* m_state;
  TextLabel* m_size;
  TextLabel* m_error;
};

QString CopyTradingScreen::stopToast(int stillOpen) {
  if (stillOpen < 1) return QStringLiteral("Stopped copying");
  return QStringLiteral("Stopped \u2014 ") + QString::number(stillOpen) + " position" + (stillOpen == 1 ? "" : "s") +
         " still open";
}

QString CopyTradingScreen::stateLabel(const QString& state) {
  for (const char* known : {"open", "pending", "closing", "closed"})
    if (state == QLatin1String(known)) return state.toUpper();
  return QStringLiteral("FAILED");
}

QColor CopyTradingScreen::stateColor(const QString& state, const AppColors& c) {
  if (state == QLatin1String("open")) return c.upText();
  if (state == QLatin1String("pending")) return c.text(0.6);
  if (state == QLatin1String("closing")) return c.accentText();
  // Faded, yet still readable: the light theme's white leaves no room below the secondary shade.
  if (state == QLatin1String("closed")) return c.text(c.isDark ? 0.5 : 0.6);
  return c.downText();
}

CopyTradingScreen::CopyTradingScreen(QWidget* parent) : Page(parent) {
  setObjectName("copyTradingScreen");
  m_writes = new WriteFlow(this);
  // The copies read show what the copy dialog starts too.
  m_writes->checksWhenRead(m_subscriptions);
  WriteFlow::checksWhenRead<CopyTraderDialog>(m_subscriptions);
  connect(m_writes, &WriteFlow::changed, this, &CopyTradingScreen::showBusy);
  PageHeader::Options header;
  header.subtitle = "Positions opened by traders you copy are mirrored on your own account.";
  m_header = new PageHeader("Copy trading", header, this);
  QVBoxLayout* lay = columnUnder(m_header);

  auto* body = new QWidget(this);
  m_stack = new QStackedLayout(body);
  // Until both lists have answered once; then each section shows its own state.
  m_spinnerPage = LoadViews::spinner(body, {0, 80, 0, 0});
  m_stack->addWidget(m_spinnerPage);
  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("copyTradingList");

  // The column is built once; loads change what is in it.
  const PageColumn::Body b = PageColumn::centred(PageHeader::gutter(this), kCopyColumnWidth, 8, 32, 10);
  m_listBody = b.body;
  const auto retry = [this] { detachTask(this, [](CopyTradingScreen* w) { return w->_load(); }); };
  // A reload that fails keeps the lists read before; without a word they would pass for fresh.
  const LoadViews::StaleLine stale = LoadViews::staleLine(b.column, "copy", retry);
  stale.text->setText(kStale);
  m_staleLine = stale.view;
  b.layout->addWidget(m_staleLine);
  b.layout->addWidget(_sectionLabel("TRADERS YOU COPY", b.column));
  m_noSubscriptions = emptyCard("You are not copying anyone yet.", "Open a trader from the leaderboard and choose Copy.",
                                MI::people_outline, "copyNoSubscriptions", b.column);
  const CopySection cards = copySection(m_noSubscriptions, b.column);
  m_cardsLayout = cards.layout;
  m_subscriptionsLeftOut = LoadViews::leftOutLine(cards.view, "copySubscriptions");
  m_cardsLayout->addWidget(m_subscriptionsLeftOut.view);
  m_subscriptionsPane = new LoadPane(cards.view, retry, {.margins = {0, 8, 0, 8}, .icon = MI::cloud_off, .prefix = "copySubscriptions", .staleLine = false}, b.column);
  b.layout->addWidget(m_subscriptionsPane);
  b.layout->addSpacing(14);
  b.layout->addWidget(_sectionLabel("COPIED POSITIONS", b.column));
  m_noPositions = emptyCard("Nothing copied yet.", "Mirrored trades will appear here as they happen.", MI::content_copy,
                            "copyNoPositions", b.column);
  const CopySection rows = copySection(m_noPositions, b.column);
  m_rowsLayout = rows.layout;
  m_positionsLeftOut = LoadViews::leftOutLine(rows.view, "copyPositions");
  m_rowsLayout->addWidget(m_positionsLeftOut.view);
  m_positionsPane = new LoadPane(rows.view, retry, {.margins = {0, 8, 0, 8}, .icon = MI::cloud_off, .prefix = "copyPositions", .staleLine = false}, b.column);
  b.layout->addWidget(m_positionsPane);
  b.layout->addStretch(1);
  m_scroll->setWidget(m_listBody);
  m_listBody->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through

  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); }, body);
  m_stack->addWidget(m_pull);
  lay->addWidget(body, 1);
  render();
  detachTask(this, [](CopyTradingScreen* w) { return w->_load(); });
}

QCoro::Task<> CopyTradingScreen::_load() {
  QPointer<CopyTradingScreen> self(this);
  // Loads can overlap (a pull while an action's reload runs): only the latest one's answers apply.
  const int subscriptionsRead = m_subscriptions.begin();
  const int positionsRead = m_positions.begin();
  render();  // a Retry after a failure shows the spinner in its place
  // Both at once.
  QCoro::Task<std::optional<JsonRead::Rows<CopySubscription>>> mine = m_service.mine();
  QCoro::Task<std::optional<JsonRead::Rows<CopiedPosition>>> positions = m_service.positions();
  std::optional<JsonRead::Rows<CopySubscription>> subscriptions = co_await std::move(mine);
  if (!self) co_return;
  std::optional<JsonRead::Rows<CopiedPosition>> mirrored = co_await std::move(positions);
  if (!self || !m_subscriptions.isCurrent(subscriptionsRead) || !m_positions.isCurrent(positionsRead)) co_return;
  if (subscriptions)
    m_subscriptions.succeed(std::move(*subscriptions));
  else
    m_subscriptions.fail(kSubscriptionsFailed);
  if (mirrored)
    m_positions.succeed(std::move(*mirrored));
  else
    m_positions.fail(kPositionsFailed);
  m_applied = true;
  render();
  Q_EMIT loaded();
  std::exchange(m_nextShown, Completer<bool>()).complete(true);
}

CopyTradingScreen::~CopyTradingScreen() {
  // A write waiting for the next load hears that none comes once the page is gone, not inside it.
  completeFromEventLoop(std::move(m_nextShown), false);
}

QCoro::Task<> CopyTradingScreen::applied(Future<bool> next) { co_await next; }

QCoro::Task<std::optional<bool>> CopyTradingScreen::_copyIs(QString id, std::optional<bool> active) {
  const std::optional<JsonRead::Rows<CopySubscription>> now = co_await CopyTradingService().mine();
  if (!now) co_return std::nullopt;
  for (const CopySubscription& s : *now)
    if (s.id == id) co_return active && s.isActive() == *active;
  // Not listed where copies were left out: it may be among them, in any state.
  if (!now->whole()) co_return std::nullopt;
  // Gone: stopped (what a stop wants; a pause or resume did not land on it).
  co_return !active;
}

bool CopyTradingScreen::isBusy(const QString& id) const { return m_writes->inFlight(id); }

QSet<QString> CopyTradingScreen::busyIds() const { return m_writes->items(); }

QCoro::Task<> CopyTradingScreen::_togglePause(CopySubscription subscription) {
  // One write per copy at a time; other copies stay usable.
  if (isBusy(subscription.id)) co_return;
  QPointer<CopyTradingScreen> self(this);
  const bool wasActive = subscription.isActive();
  WriteFlow::Write<std::optional<QString>> w;
  w.item = subscription.id;
  w.send = [id = subscription.id, wasActive] { return CopyTradingService().setPaused(id, wasActive); };
  w.landed = [id = subscription.id, wasActive] { return _copyIs(id, !wasActive); };
  // A refusal carries its own text; a copy read again in its old state says so in the action's words.
  w.texts = {
      .done = wasActive ? QStringLiteral("Copying paused") : QStringLiteral("Copying resumed"),
      .unknown = wasActive ? kMayHavePaused : kMayHaveResumed,
      .notLanded = wasActive ? QStringLiteral("Could not pause copying.") : QStringLiteral("Could not resume copying."),
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended || (ended->outcome == WriteFlow::Outcome::NotDone && !ended->confirmed)) co_return;
  // The card stays busy until the list read again shows the new state: a second press meanwhile
  // (the second click of a double-click) would act on the state from before this one.
  co_await _reloadAfterWrite(subscription.id);
}

QCoro::Task<> CopyTradingScreen::_stop(CopySubscription subscription) {
  if (isBusy(subscription.id)) co_return;
  QPointer<CopyTradingScreen> self(this);
  // A stop that may have gone through asks whether to send it again before its own question.
  const bool again = co_await m_writes->askFirst(subscription.id);
  if (!self || !again) co_return;
  const std::optional<bool> confirmed = co_await showAppDialog<bool>(this, new StopCopyDialog);
  if (!self || confirmed != true || isBusy(subscription.id)) co_return;
  WriteFlow::Write<std::optional<int>> w;
  w.item = subscription.id;
  w.send = [id = subscription.id] { return CopyTradingService().stop(id); };
  w.landed = [id = subscription.id] { return _copyIs(id, std::nullopt); };
  w.texts = {
      .done = QStringLiteral("Stopped copying"),
      .refused = QStringLiteral("Could not stop copying."),
      .unknown = kMayHaveStopped,
  };
  w.tell = WriteFlow::Tell::Caller;
  // The page is held while the stop runs: Esc and the back arrow wait for its outcome.
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done() && ended->answer && *ended->answer)
    AppToast::success(stopToast(**ended->answer));
  else
    WriteFlow::tell(ended->outcome, ended->text);
  // The card stays busy until the list read again takes it away: a press meanwhile would act on a
  // copy that has already stopped. A refusal reads it again too: it may say the copy is not there
  // (an earlier press whose answer was lost stopped it), and its card must not stay.
  co_await _reloadAfterWrite(subscription.id);
}

QCoro::Task<> CopyTradingScreen::_reloadAfterWrite(QString id) {
  // The load below drops every load begun before it, so the next one applied is it or a newer one
  // (a pull, another card's reload), which also started after this write's answer: whichever lands
  // shows the truth. A load that never answers lets the card go at the read's limit.
  const Future<bool> next = m_nextShown.future();
  detachTask(this, [](CopyTradingScreen* s) { return s->_load(); });
  co_await m_writes->settle(id, [next] { return applied(next); });
}

void CopyTradingScreen::showBusy() {
  for (SubscriptionCard* card : m_cards.rows()) card->setBusy(isBusy(card->id()));
}

TextLabel* CopyTradingScreen::_sectionLabel(const QString& text, QWidget* parent) {
  TextLabel* label = fieldCaption(text, parent, 1.2, 0.65);
  label->setObjectName("copySection");
  return label;
}

CopyTradingScreen::SubscriptionCard* CopyTradingScreen::_subscriptionCard(QWidget* parent) {
  return new SubscriptionCard(this, parent);
}

CopyTradingScreen::PositionRow* CopyTradingScreen::_positionRow(QWidget* parent) { return new PositionRow(parent); }

void CopyTradingScreen::render() {
  m_stack->setCurrentWidget(m_applied ? static_cast<QWidget*>(m_pull) : m_spinnerPage);
  if (!m_applied) return;
  // The rows of records still there stay where they are (with their focus and hover); the empty
  // cards come only from a list that loaded empty, the failure views from one that never loaded.
  // After each section's empty card and its line of records left out.
  if (const JsonRead::Rows<CopySubscription>* subs = m_subscriptions.lastValue()) {
    QWidget* column = m_cardsLayout->parentWidget();
    m_cards.sync(
        *subs, m_cardsLayout, 2, [](const CopySubscription& s) { return s.id; },
        [this, column] { return _subscriptionCard(column); });
    // Copies the answer gave that could not be read: the others stay, and the line says how many.
    m_subscriptionsLeftOut.show(subs->leftOut, QStringLiteral("copied trader"), QStringLiteral("copied traders"));
    m_noSubscriptions->setVisible(subs->isEmpty() && subs->whole());
    showBusy();
  }
  if (const JsonRead::Rows<CopiedPosition>* positions = m_positions.lastValue()) {
    QWidget* column = m_rowsLayout->parentWidget();
    m_rows.sync(
        *positions, m_rowsLayout, 2, [](const CopiedPosition& p) { return p.id; },
        [this, column] { return _positionRow(column); });
    m_positionsLeftOut.show(positions->leftOut, QStringLiteral("copied position"), QStringLiteral("copied positions"));
    m_noPositions->setVisible(positions->isEmpty() && positions->whole());
  }
  m_subscriptionsPane->show(m_subscriptions);
  m_positionsPane->show(m_positions);
  m_staleLine->setVisible(showsStale());
}

bool CopyTradingScreen::showsStale() const {
  return m_subscriptions.isStale() || m_positions.isStale();
}

void CopyTradingScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  const int gutter = PageHeader::gutter(this);
  m_listBody->layout()->setContentsMargins(gutter, 8, gutter, 32);
}
