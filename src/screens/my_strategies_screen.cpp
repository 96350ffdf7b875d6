#include "screens/my_strategies_screen.h"

#include <QAbstractButton>
#include <algorithm>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/strategy_builder_screen.h"
#include "services/api_call.h"
#include "services/signal_service.h"
#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_column.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "widgets/signals/backtest_sheet.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_delivery_notice.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

namespace {
constexpr int kMineMaxWidth = 700;

TextLabel* mineMark(char16_t glyph, QWidget* parent) {
  auto* l = new TextLabel(QString(QChar(glyph)), parent);
  l->setFont(Fonts::icons(14));
  l->setTextAlpha(0.45);
  return l;
}
}  // namespace

MyStrategiesScreen::MyStrategiesScreen(QWidget* parent) : Page(parent) {
  setObjectName("myStrategiesScreen");
  m_writes = new WriteFlow(this);
  // The list shows the switches and deletes, and what the builder open over it saves.
  m_writes->checksWhenRead(m_strategies);
  m_strategies.whenRead([this] {
    if (m_builder) m_builder->writes()->readSucceeded();
  });
  PageHeader::Options header;
  header.subtitle = "Your own price-action and smart-money rules";
  QAbstractButton* add = SignalControls::makePrimaryButton("New", MI::add);
  add->setObjectName("newStrategy");
  connect(add, &QAbstractButton::clicked, this, [this] { _openBuilder(); });
  header.actions = {add};
  m_header = new PageHeader("My strategies", header, this);
  QVBoxLayout* lay = columnUnder(m_header);

  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("strategyList");
  const PageColumn::Body list = PageColumn::centred(PageHeader::gutter(this), kMineMaxWidth, 4, 40, 12);
  m_listBody = list.body;
  m_listColumn = list.column;
  m_cardsLayout = list.layout;
  m_empty = new EmptyMessage(MI::rule, QString(), "No custom strategies yet.\nTap \"New\" to build your own setup.",
                             EmptyMessage::Look{.topInset = 80}, m_listColumn);
  m_empty->setObjectName("strategiesEmpty");
  m_cardsLayout->addWidget(m_empty);
  m_cardsLayout->addStretch(1);
  m_scroll->setWidget(m_listBody);
  m_listBody->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); });
  m_pane = new LoadPane(m_pull, [this] { _load(); }, {{0, 80, 0, 24}, MI::wifi_off, "strategies"}, this);
  lay->addWidget(m_pane, 1);
  render();
  _load();
}

QCoro::Task<> MyStrategiesScreen::_load() {
  QPointer<MyStrategiesScreen> self(this);
  const int generation = m_strategies.begin();
  render();
  SignalService service;
  StrategyChoices choices;
  std::optional<StrategyDeliveryReport> report;
  try {
    auto a = service.strategyChoices();
    auto b = service.deliveryReport();
    choices = co_await a;
    report = co_await b;
  } catch (...) {
  }
  // A pull and a reload after the builder can overlap: only the latest read is shown.
  if (!self || !m_strategies.isCurrent(generation)) co_return;
  // A report that could not be read leaves the notices shown: none would read as all fixed.
  if (report) m_report = std::move(report);
  m_options = choices.options();
  if (!choices.mine) m_strategies.fail(QStringLiteral("Could not load your strategies."));
  else
    m_strategies.succeed(std::move(*choices.mine));
  render();
  Q_EMIT loaded();
}

QCoro::Task<> MyStrategiesScreen::_openBuilder(std::optional<UserStrategy> existing) {
  if (!existing && strategies() && strategies()->size() >= kMaxStrategies) {
    AppToast::error("You can have at most 10 strategies.");
    co_return;
  }
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  QPointer<MyStrategiesScreen> self(this);
  auto* builder = new StrategyBuilderScreen(std::move(existing));
  m_builder = builder;
  connect(builder, &StrategyBuilderScreen::outcomeUnknown, this, [this] { _load(); });
  const QVariant result = co_await nav->push(builder);
  if (!self) co_return;
  if (result.toBool()) _load();
}

void MyStrategiesScreen::replaceById(const UserStrategy& s) {
  if (QList<UserStrategy>* list = m_strategies.lastValue())
    for (UserStrategy& e : *list)
      if (e.id == s.id) e = s;
}

QCoro::Task<std::optional<bool>> MyStrategiesScreen::_listedAs(QString id, std::optional<UserStrategy> written) {
  const std::optional<QList<UserStrategy>> now = co_await SignalService().myStrategies();
  if (!now) co_return std::nullopt;
  for (const UserStrategy& k : *now)
    if (k.id == id) co_return written && StrategyBuilderScreen::sameAsSent(k, *written);
  // Gone: deleted (what a delete wants; a switch did not land on it).
  co_return !written;
}

bool MyStrategiesScreen::isSwitching(const QString& id) const { return m_writes->inFlight(id); }

QCoro::Task<> MyStrategiesScreen::_toggleEnabled(UserStrategy strategy) {
  if (m_writes->inFlight(strategy.id)) {
    render();  // a switch that flipped on this press shows the strategy as it stands again
    co_return;
  }
  QPointer<MyStrategiesScreen> self(this);
  const UserStrategy flipped = strategy.copyWith(!strategy.enabled);
  replaceById(flipped);
  render();
  WriteFlow::Write<SignalService::Result<UserStrategy>> w;
  w.item = strategy.id;
  w.send = [flipped] { return SignalService().updateStrategy(flipped.id, flipped); };
  // The strategy read back tells whether the switch was stored.
  w.landed = [flipped] { return _listedAs(flipped.id, flipped); };
  w.texts = {.refused = QStringLiteral("Could not update the strategy."), .unknown = kMayHaveSwitched};
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (!ended->done()) replaceById(strategy);
  render();
  if (ended->confirmed || ended->outcome == WriteFlow::Outcome::Unknown) {
    // The answer was lost: the list read again shows where the strategy stands.
    _load();
    co_return;
  }
  if (!ended->done()) co_return;
  std::optional<StrategyDeliveryReport> report;
  try {
    report = co_await SignalService().deliveryReport();
  } catch (...) {
  }
  if (!self || !report) co_return;
  m_report = std::move(report);
  render();
}

QCoro::Task<> MyStrategiesScreen::_delete(UserStrategy strategy) {
  if (m_writes->inFlight(strategy.id)) co_return;
  QPointer<MyStrategiesScreen> self(this);
  if (QList<UserStrategy>* list = m_strategies.lastValue())
    list->removeIf([&](const UserStrategy& s) { return s.id == strategy.id; });
  render();
  WriteFlow::Write<bool> w;
  w.item = strategy.id;
  w.send = [id = strategy.id] { return SignalService().deleteStrategy(id); };
  // It may be gone after all: the list read back tells.
  w.landed = [id = strategy.id] { return _listedAs(id, std::nullopt); };
  w.texts = {
      .done = QStringLiteral("Strategy deleted"),
      .refused = QStringLiteral("Could not delete the strategy"),
      .unknown = kMayHaveDeleted,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  QList<UserStrategy>* list = m_strategies.lastValue();
  if (list && !ended->done()) list->append(strategy);
  // Deleted: a read asked before the delete ended may have put it back, and one still out would.
  const bool readOut = m_strategies.isReading();
  if (list && ended->done()) list->removeIf([&](const UserStrategy& s) { return s.id == strategy.id; });
  render();
  // Anything but done, the list read again shows what the back end holds: a lost answer, and a
  // refusal that may say the strategy is not there (an earlier press whose answer was lost
  // deleted it), which must not put it back. Done, a read still out is replaced by one asked now.
  if (!ended->done() || ended->confirmed || readOut) _load();
}

QCoro::Task<> MyStrategiesScreen::_clearBlocker(DeliveryBlocker blocker) {
  QPointer<MyStrategiesScreen> self(this);
  const bool preferences = fixesPreferences(blocker);
  // One fix of the preferences at a time: a second press while one runs sends nothing.
  if (preferences && m_writes->inFlight(kPreferences)) co_return;
  // The action that started it spins until the notices are read again, on every way out.
  const auto fixed = qScopeGuard([self, preferences] {
    if (preferences && self && self->m_fixing) {
      self->m_fixing.reset();
      self->renderFixing();
    }
  });
  if (preferences) {
    if (blocker == DeliveryBlocker::signalsDisabled)
      co_await _setSubscription([](const SignalSubscription& s) { return s.copyWith(true); });
    else
      co_await _setSubscription([](const SignalSubscription& s) { return s.copyWith({}, {}, {}, {}, true); });
  } else {
    co_await SignalSubscriptionDialog::show(this, m_options);
  }
  if (!self) co_return;
  SignalService service;
  std::optional<StrategyDeliveryReport> report;
  try {
    report = co_await service.deliveryReport();
  } catch (...) {
  }
  if (!self) co_return;
  if (report) m_report = std::move(report);
  if (preferences) m_fixing.reset();
  render();
}

QCoro::Task<> MyStrategiesScreen::_setSubscription(std::function<SignalSubscription(const SignalSubscription&)> change) {
  QPointer<MyStrategiesScreen> self(this);
  // The preferences are read and sent back changed as one write: every other preference goes back
  // exactly as read.
  auto current = std::make_shared<std::optional<SignalSubscription>>();
  auto wanted = std::make_shared<std::optional<SignalSubscription>>();
  WriteFlow::Write<std::optional<QString>> w;
  w.item = kPreferences;
  // Its values are the coroutines' own: they may outlive the write's limit and these lambdas.
  // The read runs before the write's limit: a read that hangs leaves nothing sent, which is plainly
  // not done, never a write that may have landed.
  w.before = [current] {
    return [](std::shared_ptr<std::optional<SignalSubscription>> current) -> QCoro::Task<> {
      *current = co_await SignalService().subscription();
    }(current);
  };
  w.send = [change, current, wanted]() -> QCoro::Task<std::optional<QString>> {
    if (!*current) co_return QStringLiteral("Could not read your delivery preferences.");
    *wanted = change(**current);
    co_return co_await SignalService().saveSubscription(**wanted);
  };
  // Preferences read back that hold what was sent show it was stored.
  w.landed = [wanted] {
    return [](std::shared_ptr<std::optional<SignalSubscription>> wanted) -> QCoro::Task<std::optional<bool>> {
      if (!*wanted) co_return std::nullopt;
      const std::optional<SignalSubscription> now = co_await SignalService().subscription();
      if (!now) co_return std::nullopt;
      co_return *now == **wanted;
    }(wanted);
  };
  w.texts = {
      .done = QStringLiteral("Signal delivery updated"),
      .refused = QStringLiteral("Could not save your preferences."),
      .unknown = kMayHaveUpdatedDelivery,
  };
  co_await m_writes->run(std::move(w));
}

// ---- view

// One strategy's card. It stays while its strategy is listed and takes each change in place;
// its actions read the strategy it shows at the moment they are pressed.
class MyStrategiesScreen::StrategyCard : public SurfaceCard {
 public:
  using SurfaceCard::SurfaceCard;
  UserStrategy strategy;
  std::optional<StrategyDelivery> delivery;
  QVBoxLayout* column = nullptr;
  TextLabel* badge = nullptr;
  TextLabel* name = nullptr;
  QAbstractButton* toggle = nullptr;
  ElidedLabel* conditions = nullptr;
  QPointer<StrategyDeliveryNotice> notice;
  TextLabel* timeframe = nullptr;
  TextLabel* stop = nullptr;
};

MyStrategiesScreen::StrategyCard* MyStrategiesScreen::_strategyCard(QWidget* parent) {
  auto* card = new StrategyCard(parent, 14);
  card->setObjectName("strategyCard");
  auto* lay = new QVBoxLayout(card);
  card->column = lay;
  lay->setContentsMargins(16, 14, 16, 12);
  lay->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  card->badge = TextLabel::styled(QString(), 10, QFont::Bold, 1, card);
  top->addWidget(card->badge);
  card->name = TextLabel::server(QString(), 15, QFont::DemiBold, 1, card);
  top->addWidget(card->name, 1);
  card->toggle = SignalControls::makeSwitch(false, card);
  card->toggle->setObjectName("strategySwitch");
  connect(card->toggle, &QAbstractButton::clicked, this, [this, card] { switchPressed(card); });
  top->addWidget(card->toggle);
  lay->addLayout(top);

  card->conditions =
      ElidedLabel::styled(QString(), 12, QFont::Normal, [](const AppColors& c) { return c.text(0.6); }, card);
  card->conditions->setObjectName("strategyConditions");
  card->conditions->setMaxLines(2);
  lay->addWidget(card->conditions);

  auto* foot = new QHBoxLayout;
  foot->setSpacing(4);
  foot->addWidget(mineMark(MI::schedule, card));
  card->timeframe = TextLabel::server(QString(), 12, QFont::Normal, 0.6, card);
  foot->addWidget(card->timeframe);
  foot->addSpacing(12);
  foot->addWidget(mineMark(MI::shield, card));
  card->stop = TextLabel::styled(QString(), 12, QFont::Normal, 0.6, card);
  foot->addWidget(card->stop);
  foot->addStretch(1);
  auto* backtest = new Button("Backtest", Button::Variant::Link, card);
  backtest->setIcon(MI::history);
  backtest->setTextPx(13);
  backtest->setObjectName("strategyBacktest");
  connect(backtest, &QAbstractButton::clicked, this, [this, card] { BacktestSheet::show(this, card->strategy); });
  foot->addWidget(backtest);
  // The edit and delete marks are bare glyphs; the text of each is its hover tip.
  auto* edit = new Button("Edit", Button::Variant::Icon, card);
  edit->setIcon(MI::edit);
  edit->setObjectName("strategyEdit");
  connect(edit, &QAbstractButton::clicked, this, [this, card] { _openBuilder(card->strategy); });
  foot->addWidget(edit);
  auto* remove = new Button("Delete", Button::Variant::Icon, card);
  remove->setIcon(MI::delete_outline);
  remove->setObjectName("strategyDelete");
  connect(remove, &QAbstractButton::clicked, this, [this, card] { _delete(card->strategy); });
  foot->addWidget(remove);
  lay->addLayout(foot);
  return card;
}

void MyStrategiesScreen::fill(StrategyCard* card, const UserStrategy& s) {
  card->strategy = s;
  card->badge->setText(s.isLong() ? "LONG" : "SHORT");
  const QColor sideInk = s.isLong() ? AppColors::up() : AppColors::down();
  card->badge->setColorFn([sideInk](const AppColors&) { return sideInk; });
  card->badge->setStyleSheet(QString("background: rgba(%1,%2,%3,30); border-radius: 4px; padding: 2px 6px;")
                                 .arg(sideInk.red())
                                 .arg(sideInk.green())
                                 .arg(sideInk.blue()));
  card->name->setText(isolatedRun(s.name));
  card->toggle->setChecked(s.enabled);
  QStringList described;
  for (const StrategyCondition& c : s.conditions) described.append(c.describe());
  card->conditions->setText(described.join(QStringLiteral("  ·  ")));
  card->timeframe->setText(isolatedRun(s.timeframe));
  card->stop->setText(QString::number(s.stopAtrMultiple, 'f', 1) + "x ATR stop");

  std::optional<StrategyDelivery> delivery;
  if (m_report && m_report->strategies.contains(s.id)) delivery = m_report->strategies.value(s.id);
  if (delivery == card->delivery && bool(card->notice) == bool(delivery)) return;
  card->delivery = delivery;
  if (card->notice) dropLater(card->column, card->notice);  // its action may be what asked for this
  if (delivery) {
    card->notice = new StrategyDeliveryNotice(
        *delivery, [this, card](DeliveryBlocker b) { fixPressed(card->strategy.id, b); }, card);
    card->column->insertWidget(2, card->notice);
  }
}

void MyStrategiesScreen::switchPressed(StrategyCard* card) {
  // The switch has flipped already; the strategy it stands for has not.
  if (!strategies()) return;
  for (const UserStrategy& s : *strategies())
    if (s.id == card->strategy.id) {
      _toggleEnabled(s);
      return;
    }
}

// The blockers whose fix is a change of the delivery preferences, made here, not in the dialog.
bool MyStrategiesScreen::fixesPreferences(DeliveryBlocker blocker) {
  return blocker == DeliveryBlocker::signalsDisabled || blocker == DeliveryBlocker::paperMirrorOff;
}

void MyStrategiesScreen::fixPressed(const QString& id, DeliveryBlocker blocker) {
  const bool preferences = fixesPreferences(blocker);
  // One fix of the preferences at a time: a second press while one runs sends nothing.
  if (preferences && (m_fixing || m_writes->inFlight(kPreferences))) return;
  if (preferences) {
    m_fixing = id;
    renderFixing();
  }
  _clearBlocker(blocker);
}

void MyStrategiesScreen::renderFixing() {
  for (StrategyCard* card : m_cards.rows())
    if (card->notice) card->notice->setBusy(m_fixing && *m_fixing == card->strategy.id);
}

void MyStrategiesScreen::renderList() {
  const QList<UserStrategy>& list = *strategies();
  m_cards.syncWith(
      list, m_cardsLayout, 1 /* after the empty message */, [](const UserStrategy& s) { return s.id; },
      [this] { return _strategyCard(m_listColumn); },
      [this](StrategyCard* card, const UserStrategy& s) { fill(card, s); });
  renderFixing();
  m_empty->setVisible(list.isEmpty());
}

void MyStrategiesScreen::render() {
  if (strategies()) renderList();
  m_pane->show(m_strategies);
}

void MyStrategiesScreen::applyGutter() {
  const int gutter = PageHeader::gutter(this);
  m_listBody->layout()->setContentsMargins(gutter, 4, gutter, m_listBody->layout()->contentsMargins().bottom());
}

void MyStrategiesScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyGutter();
}
