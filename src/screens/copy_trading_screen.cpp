#include "screens/copy_trading_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/account/account_dialog.h"
#include "widgets/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/page_column.h"
#include "widgets/load_views.h"
#include "widgets/page_header.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/surface_card.h"
#include "widgets/toast.h"

namespace {
constexpr int kCopyColumnWidth = 720;

// "PAUSED" in the secondary text on a faint ground.
Chip* pausedPill(QWidget* parent) {
  return statusPill("PAUSED",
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
    connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(confirm)}) {
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      row->addWidget(b, 1);
    }
    col->addLayout(row);
  }
};

// A card of the position list: the surface with a border, in the "down" colour for a failed one.
class PositionCard : public QWidget {
 public:
  PositionCard(bool failed, QWidget* parent) : QWidget(parent), m_failed(failed) { setProperty("failedBorder", failed); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    paintCard(p, rect(), 12, c.surface(), m_failed ? AppColors::withAlpha(AppColors::down(), 0.3) : c.text(0.06));
  }

 private:
  bool m_failed;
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
}  // namespace

// A subscription's card. Its right end shows a spinner while the screen's busy id is its own, else
// the pause or resume and the stop buttons; only that part changes when the busy id moves.
class CopyTradingScreen::SubscriptionCard : public SurfaceCard {
 public:
  SubscriptionCard(const CopySubscription& s, CopyTradingScreen* screen, QWidget* parent)
      : SurfaceCard(parent, 14), m_id(s.id) {
    setObjectName("copySubscription");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(s.isActive() ? statusPill("ACTIVE", AppColors::up(), this) : pausedPill(this));
    auto* exchange = TextLabel::styled(s.exchange.toUpper(), 13, QFont::Bold, 1, this);
    exchange->setObjectName("copyExchange");
    first->addWidget(exchange, 1);
    left->addLayout(first);
    auto* max = TextLabel::styled("Max $" + NumberText::fixed(s.maxPerTradeUsd, 0) + " per trade", 12.5, QFont::Normal,
                                  0.6, this);
    max->setObjectName("copyMax");
    left->addWidget(max);
    row->addLayout(left, 1);

    m_spinner = new Spinner(this, 18, 2);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_toggle = new Button(s.isActive() ? "Pause" : "Resume", Button::Variant::Icon, this);
    m_toggle->setObjectName("copyToggle");
    m_toggle->setIcon(s.isActive() ? MI::pause : MI::play_arrow);
    QObject::connect(m_toggle, &QAbstractButton::clicked, screen, [screen, s] { detachTask(screen, [s](CopyTradingScreen* w) { return w->_togglePause(s); }); });
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_stop = new Button("Stop copying", Button::Variant::Icon, this);
    m_stop->setObjectName("copyStop");
    m_stop->setIcon(MI::delete_outline);
    m_stop->setColor(AppColors::down());
    QObject::connect(m_stop, &QAbstractButton::clicked, screen, [screen, s] { detachTask(screen, [s](CopyTradingScreen* w) { return w->_stop(s); }); });
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    setBusy(false);
  }
  const QString& id() const { return m_id; }
  void setBusy(bool busy) {
    m_spinner->setVisible(busy);
    m_toggle->setVisible(!busy);
    m_stop->setVisible(!busy);
  }

 private:
  QString m_id;
  Spinner* m_spinner;
  Button* m_toggle;
  Button* m_stop;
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
  PageHeader::Options header;
  header.subtitle = "Positions opened by traders you copy are mirrored on your own account.";
  m_header = new PageHeader("Copy trading", header, this);
  QVBoxLayout* lay = columnUnder(m_header);

  auto* body = new QWidget(this);
  m_stack = new QStackedLayout(body);
  m_spinnerPage = new QWidget(body);
  auto* sl = new QVBoxLayout(m_spinnerPage);
  sl->addWidget(new Spinner(m_spinnerPage, 24, 3), 0, Qt::AlignCenter);
  m_stack->addWidget(m_spinnerPage);
  m_scroll = PageColumn::scrollArea();
  m_scroll->setObjectName("copyTradingList");
  m_pull = new PullToRefresh(m_scroll, [this]() -> QCoro::Task<> { return _load(); }, body);
  m_stack->addWidget(m_pull);
  lay->addWidget(body, 1);
  render();
  detachTask(this, [](CopyTradingScreen* w) { return w->_load(); });
}

QCoro::Task<> CopyTradingScreen::_load() {
  QPointer<CopyTradingScreen> self(this);
  const int generation = ++m_generation;
  m_subscriptions.begin();
  m_positions.begin();
  // Both at once.
  QCoro::Task<std::optional<QList<CopySubscription>>> mine = m_service.mine();
  QCoro::Task<std::optional<QList<CopiedPosition>>> positions = m_service.positions();
  std::optional<QList<CopySubscription>> subscriptions = co_await std::move(mine);
  std::optional<QList<CopiedPosition>> mirrored = co_await std::move(positions);
  if (!self || generation != m_generation) co_return;
  if (subscriptions)
    m_subscriptions.succeed(std::move(*subscriptions));
  else
    m_subscriptions.fail(kSubscriptionsFailed);
  if (mirrored)
    m_positions.succeed(std::move(*mirrored));
  else
    m_positions.fail(kPositionsFailed);
  m_loading = false;
  render();
  Q_EMIT loaded();
}

QCoro::Task<> CopyTradingScreen::_togglePause(CopySubscription subscription) {
  QPointer<CopyTradingScreen> self(this);
  const bool wasActive = subscription.isActive();
  setBusyId(subscription.id);
  const std::optional<QString> error = co_await m_service.setPaused(subscription.id, wasActive);
  if (!self) co_return;
  setBusyId(std::nullopt);
  if (error) {
    AppToast::error(*error);
    co_return;
  }
  AppToast::success(wasActive ? "Copying paused" : "Copying resumed");
  co_await _load();
}

QCoro::Task<> CopyTradingScreen::_stop(CopySubscription subscription) {
  QPointer<CopyTradingScreen> self(this);
  const std::optional<bool> confirmed = co_await showAppDialog<bool>(this, new StopCopyDialog);
  if (!self || confirmed != true) co_return;
  setBusyId(subscription.id);
  const std::optional<int> stillOpen = co_await m_service.stop(subscription.id);
  if (!self) co_return;
  setBusyId(std::nullopt);
  if (!stillOpen) {
    AppToast::error("Could not stop copying.");
    co_return;
  }
  AppToast::success(stopToast(*stillOpen));
  co_await _load();
}

void CopyTradingScreen::setBusyId(std::optional<QString> id) {
  m_busyId = std::move(id);
  for (SubscriptionCard* card : m_cards) card->setBusy(m_busyId && *m_busyId == card->id());
}

TextLabel* CopyTradingScreen::_sectionLabel(const QString& text, QWidget* parent) {
  TextLabel* label = fieldCaption(text, parent, 1.2, 0.65);
  label->setObjectName("copySection");
  return label;
}

QWidget* CopyTradingScreen::_subscriptionCard(const CopySubscription& s, QWidget* parent) {
  auto* card = new SubscriptionCard(s, this, parent);
  m_cards.append(card);
  return card;
}

QWidget* CopyTradingScreen::_positionRow(const CopiedPosition& p, QWidget* parent) {
  auto* card = new PositionCard(p.failed(), parent);
  card->setObjectName("copyPosition");
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* symbol = TextLabel::styled(p.symbol, 14, QFont::Bold, 1, card);
  symbol->setObjectName("copySymbol");
  first->addWidget(symbol);
  auto* side = TextLabel::styled(p.isLong() ? "LONG" : "SHORT", 11.5, QFont::DemiBold, 1, card);
  side->setObjectName("copySide");
  const bool isLong = p.isLong();
  side->setColorFn([isLong](const AppColors& c) { return isLong ? c.upText() : c.downText(); });
  first->addWidget(side);
  if (p.leverage > 0) {
    auto* leverage = TextLabel::styled(QString::number(p.leverage) + QStringLiteral("\u00d7"), 11.5, QFont::Normal, 0.6,
                                       card);
    leverage->setObjectName("copyLeverage");
    first->addWidget(leverage);
  }
  first->addStretch(1);
  auto* state = TextLabel::styled(stateLabel(p.state), 11.5, QFont::DemiBold, 1, card);
  state->setObjectName("copyState");
  state->setColorFn([s = p.state](const AppColors& c) { return stateColor(s, c); });
  first->addWidget(state);
  col->addLayout(first);
  if (p.qty > 0) {
    auto* size = TextLabel::styled("Size " + NumberText::plain(p.qty), 12.5, QFont::Normal, 0.6, card);
    size->setObjectName("copySize");
    col->addWidget(size);
  }
  if (p.error && !p.error->isEmpty()) {
    auto* error = TextLabel::styled(*p.error, 12.5, QFont::Normal, 1, card, true);
    error->setObjectName("copyPositionError");
    error->setColorFn([](const AppColors& c) { return c.downText(); });
    col->addWidget(error);
  }
  return card;
}

void CopyTradingScreen::render() {
  m_stack->setCurrentWidget(m_loading ? m_spinnerPage : static_cast<QWidget*>(m_pull));
  if (m_loading) return;
  m_cards.clear();
  const PageColumn::Body b = PageColumn::centred(PageHeader::gutter(this), kCopyColumnWidth, 8, 32, 10);
  b.layout->addWidget(_sectionLabel("TRADERS YOU COPY", b.column));
  auto failure = [&](const QString& error, const QString& prefix) {
    const LoadViews::Failure f = LoadViews::failure(b.column, MI::cloud_off, {0, 8, 0, 8}, prefix,
                                                    [this] { detachTask(this, [](CopyTradingScreen* w) { return w->_load(); }); });
    f.text->setText(error);
    b.layout->addWidget(f.view);
  };
  m_subscriptions.draw([] {}, [&](const QString& error) { failure(error, "copySubscriptions"); },
                       [&](const QList<CopySubscription>& subs) {
                         if (subs.isEmpty())
                           b.layout->addWidget(emptyCard("You are not copying anyone yet.",
                                                         "Open a trader from the leaderboard and choose Copy.",
                                                         MI::people_outline, "copyNoSubscriptions", b.column));
                         for (const CopySubscription& s : subs) b.layout->addWidget(_subscriptionCard(s, b.column));
                       });
  b.layout->addSpacing(14);
  b.layout->addWidget(_sectionLabel("COPIED POSITIONS", b.column));
  m_positions.draw([] {}, [&](const QString& error) { failure(error, "copyPositions"); },
                   [&](const QList<CopiedPosition>& positions) {
                     if (positions.isEmpty())
                       b.layout->addWidget(emptyCard("Nothing copied yet.", "Mirrored trades will appear here as they happen.",
                                                     MI::content_copy, "copyNoPositions", b.column));
                     for (const CopiedPosition& p : positions) b.layout->addWidget(_positionRow(p, b.column));
                   });
  b.layout->addStretch(1);
  PageColumn::replace(m_scroll, b.body);
  setBusyId(m_busyId);
}
