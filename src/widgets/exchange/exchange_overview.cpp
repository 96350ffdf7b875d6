/*
 * Shows one exchange connection's account in a stacked layout that holds a loading view, a content
 * column and, when needed, an error view; render picks one from m_loading and m_error. The
 * constructor routes the four reads through ExchangeService, starts a 30-second timer and runs a
 * first load with the spinner. doLoad reads balances, positions and orders together, then
 * transfers, and keeps each slice that came back. Section pages are built on first use and kept;
 * render hides the others and passes the shown page fresh slices through refresh. Hosted cards
 * reload the account through the callback from onChanged.
 */
#include "widgets/exchange/exchange_overview.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/exchange/allocation_donut.h"
#include "widgets/exchange/deposit_address_card.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/fade_slide_in.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/history/trading_stats_card.h"
#include "widgets/kit/button.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/paper_wallets_card.h"
#include "widgets/trading/trade_panel.h"

namespace {
// Shown when every read answered but none has ever brought balances, positions or orders, and the
// balances read gave no message of its own.
const QString kOverviewNoData = QStringLiteral("Could not load exchange data.");
// Shown when a read threw and no slice was kept from an earlier load; once any slice is kept, a
// throw leaves the old content on screen.
const QString kOverviewUnreachable = QStringLiteral("Connection error. Check your server.");
const QString kOverviewHint =
    QString::fromUtf8("Check the API key permissions \u2014 some exchanges also restrict API access by region.");
// Background reloads on this interval never show the spinner.
constexpr int kOverviewRefreshMs = 30'000;

// Zero-pads to two digits: 7 becomes "07", 12 stays "12".
QString overviewTwo(int v) { return QString::number(v).rightJustified(2, '0'); }
}  // namespace

// One section's blocks below the summary. Its hosted views are made once, when the section is
// first shown, and kept: a reload hands them the new slices instead of rebuilding them, so what
// a user typed into a hosted form survives the 30-second refresh.
class OverviewSection : public QWidget {
 public:
  // section chooses what build lays out: 0, 1 and 2 get blocks, any other index only the stretch.
  // The page is parented to the owner, and sectionPage then adds it to the content column.
  OverviewSection(ExchangeOverview* owner, int section) : QWidget(owner), m_owner(owner), m_section(section) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    build();
  }

  // Passes the owner's current holdings and positions to the views kept from build; a pointer left
  // null because that view was not built for this section is skipped. Cards built without a kept
  // pointer get nothing here.
  void refresh() {
    const QList<ExchangeHolding> holdings = m_owner->holdings();
    const QList<ExchangePosition> positions = m_owner->openPositions();
    if (m_trade) m_trade->setAccount(holdings, positions);
    if (m_withdraw) m_withdraw->setHoldings(holdings);
    if (m_toman) m_toman->setHoldings(holdings);
    if (m_donut) m_donut->setHoldings(holdings);
  }

 private:
  // Wraps child in a fade-and-slide-in that starts after delayMs, so blocks built together come in
  // one after another (40, 80, 120, 160 ms).
  QWidget* block(QWidget* child, int delayMs) {
    auto* b = new FadeSlideIn(child, delayMs, 380, 14, this);
    m_column->addWidget(b);
    return b;
  }

  // Runs once per page: the paper flag and capabilities read here decide the page's blocks for as
  // long as the page is kept.
  void build() {
    const ExchangeConnection& c = m_owner->connection();
    const auto onChanged = m_owner->onChanged();
    const QList<ExchangeHolding> holdings = m_owner->holdings();
    switch (m_section) {
      case 0:
        if (c.isPaper()) block(new PaperAccountCard(c, onChanged), 40);
        m_donut = new AllocationDonut;
        m_donut->setHoldings(holdings);
        block(m_donut, 80);
        block(new PnlCalendar(c.id, std::nullopt), 80);
        break;
      case 1:
        // A connection with internal transfers gets the wallets card alone; otherwise deposit and
        // withdraw cards, plus the fiat withdraw card when fiat withdrawals are allowed.
        if (c.capabilities.internalTransfers) {
          block(new PaperWalletsCard(c, onChanged), 120);
        } else {
          block(new DepositAddressCard(c.id), 120);
          m_withdraw = new WithdrawCard(c.id, holdings, onChanged);
          block(m_withdraw, 120);
          if (c.capabilities.fiatWithdrawals) {
            m_toman = new TomanWithdrawCard(c.id, holdings, onChanged);
            block(m_toman, 160);
          }
        }
        break;
      case 2:
        m_trade = new TradePanel(c, holdings, m_owner->openPositions(), onChanged);
        block(m_trade, 120);
        break;
      default:
        break;
    }
    // The stretch keeps the blocks packed at the top when the page is taller than they are.
    m_column->addStretch(1);
  }

  ExchangeOverview* m_owner;
  int m_section;
  QVBoxLayout* m_column;
  TradePanel* m_trade = nullptr;
  WithdrawCard* m_withdraw = nullptr;
  TomanWithdrawCard* m_toman = nullptr;
  AllocationDonut* m_donut = nullptr;
};

// Out-of-range sections are clamped: -1 becomes 0, 7 becomes 4.
ExchangeOverview::ExchangeOverview(const ExchangeConnection& connection, int section, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_section(qBound(0, section, 4)) {
  setObjectName("exchangeOverview");
  // The reads go through m_reads so setReadsForTests can replace them; these lambdas capture this,
  // which is why doLoad works from a copy.
  m_reads.balances = [this](QString id) { return m_service.balances(std::move(id)); };
  m_reads.positions = [this](QString id) { return m_service.positions(std::move(id)); };
  m_reads.orders = [this](QString id) { return m_service.orders(std::move(id)); };
  m_reads.transfers = [this](QString id) { return m_service.transfers(std::move(id)); };

  // The loading view is added first, so it is the one shown until the first render; the error view
  // is added later and replaced each time it is shown.
  m_stack = new QStackedLayout(this);
  m_loadingView = buildLoadingView();
  m_stack->addWidget(m_loadingView);
  m_content = new QWidget(this);
  m_contentColumn = new QVBoxLayout(m_content);
  m_contentColumn->setContentsMargins(0, 0, 0, 0);
  m_contentColumn->setSpacing(16);
  m_stack->addWidget(m_content);

  m_timer = new QTimer(this);
  m_timer->setInterval(kOverviewRefreshMs);
  // The returned task is dropped; _load catches everything, so a tick cannot let an exception out.
  connect(m_timer, &QTimer::timeout, this, [this] { _load(); });
  m_timer->start();
  _load(true);
}

ExchangeOverview::~ExchangeOverview() = default;

// Empty until some load has kept balances.
QList<ExchangeHolding> ExchangeOverview::holdings() const { return m_balances ? m_balances->balances : QList<ExchangeHolding>{}; }

QList<ExchangePosition> ExchangeOverview::openPositions() const {
  return m_positions ? m_positions->positions : QList<ExchangePosition>{};
}

// Clamped like the constructor; an unchanged section returns before render, so no page is hidden
// or refreshed.
void ExchangeOverview::setSection(int section) {
  section = qBound(0, section, 4);
  if (section == m_section) return;
  m_section = section;
  render();
}

// The callback holds only a QPointer, so a card may keep it past the overview's life: after the
// overview is destroyed a call does nothing.
std::function<void()> ExchangeOverview::onChanged() {
  QPointer<ExchangeOverview> self(this);
  return [self] {
    if (self) self->_load();
  };
}

QCoro::Task<> ExchangeOverview::_load(bool showSpinner) {
  // Fire-and-forget callers (timer, onChanged) never await this: nothing may escape it.
  try {
    co_await doLoad(showSpinner);
  } catch (...) {
  }
}

QCoro::Task<> ExchangeOverview::doLoad(bool showSpinner) {
  QPointer<ExchangeOverview> self(this);
  // Only a spinner load clears the error and shows the loading view; a quiet reload leaves the
  // current view up until it ends.
  if (showSpinner) {
    m_loading = true;
    m_error.reset();
    render();
  }
  const QString id = m_connection.id;
  // The copies keep the read functions alive should the overview go while they run.
  const Reads reads = m_reads;
  // One flag for all four reads: any throw discards every answer of this load, including those
  // that came back.
  bool threw = false;
  std::optional<ReadPair<ExchangeBalances>> balances;
  std::optional<ReadPair<ExchangePositions>> positions;
  std::optional<ReadPair<ExchangeOrders>> orders;
  std::optional<ReadPair<QList<TransferEntry>>> transfers;
  {
    // All three start before the first is awaited; each is awaited to its end so none is left
    // running unowned when another throws.
    auto b = reads.balances(id);
    auto p = reads.positions(id);
    auto o = reads.orders(id);
    try {
      balances = co_await std::move(b);
    } catch (...) {
      threw = true;
    }
    try {
      positions = co_await std::move(p);
    } catch (...) {
      threw = true;
    }
    try {
      orders = co_await std::move(o);
    } catch (...) {
      threw = true;
    }
  }
  // Transfers are read only after the other three answered without throwing, and only while the
  // overview still exists.
  if (!threw && self) {
    try {
      transfers = co_await reads.transfers(id);
    } catch (...) {
      threw = true;
    }
  }
  // The overview may have been destroyed during an await; everything below touches members, so the
  // load stops here.
  if (!self) co_return;
  m_loading = false;
  // On a throw the kept slices stay; the error is set only when none was ever kept, so a first
  // load that throws shows kOverviewUnreachable while a later one keeps the old content.
  if (threw) {
    if (!m_balances && !m_positions && !m_orders) m_error = kOverviewUnreachable;
  } else {
    // All four optionals hold a value here, since none threw; each slice is replaced only when its
    // read brought a value, so a failed read keeps the previous one.
    if (balances->first) m_balances = *balances->first;
    if (positions->first) m_positions = *positions->first;
    if (orders->first) m_orders = *orders->first;
    // m_transfersAt records, in local time, when the kept transfers were read.
    if (transfers->first) {
      m_transfers = *transfers->first;
      m_transfersAt = QDateTime::currentDateTime();
    }
    // With no slice kept at all, the balances read's own message is shown, or kOverviewNoData when
    // it gave none; otherwise any earlier error is cleared.
    if (!m_balances && !m_positions && !m_orders)
      m_error = balances->second.value_or(kOverviewNoData);
    else
      m_error.reset();
  }
  render();
}

// Formats the time of day only, e.g. 9:05:03 gives "09:05:03"; the date is ignored.
QString ExchangeOverview::_clock(const QDateTime& time) {
  const QTime t = time.time();
  return overviewTwo(t.hour()) + ":" + overviewTwo(t.minute()) + ":" + overviewTwo(t.second());
}

// The first holding whose asset is USDT in any letter case, e.g. "usdt"; nothing when none
// matches.
std::optional<ExchangeHolding> ExchangeOverview::_usdtHolding(const QList<ExchangeHolding>& holdings) {
  for (const ExchangeHolding& h : holdings)
    if (h.asset.toUpper() == QLatin1String("USDT")) return h;
  return std::nullopt;
}

QWidget* ExchangeOverview::buildLoadingView() {
  auto* view = new QWidget(this);
  auto* lay = new QVBoxLayout(view);
  lay->setAlignment(Qt::AlignCenter);
  lay->addWidget(new Spinner(view, 28, 3), 0, Qt::AlignCenter);
  view->setMinimumHeight(200);
  return view;
}

// Built from m_error each time it is shown, so its text matches the current error.
QWidget* ExchangeOverview::buildErrorView() {
  auto* view = new QWidget(this);
  view->setObjectName("overviewError");
  view->setMinimumHeight(280);
  auto* lay = new QVBoxLayout(view);
  lay->setAlignment(Qt::AlignCenter);
  lay->setSpacing(10);
  auto* icon = new TextLabel(QString(QChar(MI::link_off)), view);
  icon->setFont(Fonts::icons(44));
  icon->setTextAlpha(0.3);
  icon->setAlignment(Qt::AlignCenter);
  auto* text = new TextLabel(m_error.value_or(QString()), view);
  text->setObjectName("overviewErrorText");
  text->setFont(Fonts::ui(15, QFont::DemiBold));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  auto* hint = new TextLabel(kOverviewHint, view);
  hint->setFont(Fonts::ui(12.5));
  hint->setTextAlpha(0.5);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setMaximumWidth(420);
  auto* retry = Button::flat(MI::refresh, QStringLiteral("Retry"), [](const AppColors& c) { return c.accent(); });
  retry->setObjectName("overviewRetry");
  // Retry reloads with the spinner, which clears the error first.
  connect(retry, &Button::clicked, this, [this] { _load(true); });
  lay->addWidget(icon, 0, Qt::AlignCenter);
  lay->addWidget(text, 0, Qt::AlignCenter);
  lay->addWidget(hint, 0, Qt::AlignCenter);
  lay->addWidget(retry, 0, Qt::AlignCenter);
  return view;
}

// Creates a section's page on first use and appends it to the content column; pages are never
// removed, so each keeps its hosted views and what was typed in them.
OverviewSection* ExchangeOverview::sectionPage(int section) {
  if (!m_pages[section]) {
    m_pages[section] = new OverviewSection(this, section);
    m_contentColumn->addWidget(m_pages[section]);
  }
  return m_pages[section];
}

// Loading wins over an error, and an error over content.
void ExchangeOverview::render() {
  if (m_loading) {
    m_stack->setCurrentWidget(m_loadingView);
    return;
  }
  if (m_error) {
    // The previous error view is taken out of the stack and deleted before the new one is built.
    if (m_errorView) {
      m_stack->removeWidget(m_errorView);
      delete m_errorView;
    }
    m_errorView = buildErrorView();
    m_stack->addWidget(m_errorView);
    m_stack->setCurrentWidget(m_errorView);
    return;
  }
  renderContent();
  m_stack->setCurrentWidget(m_content);
}

// Hides every built page but the current one, then refreshes that one so it shows the slices from
// the latest load.
void ExchangeOverview::renderContent() {
  for (int s = 0; s < 5; ++s)
    if (m_pages[s] && s != m_section) m_pages[s]->hide();
  OverviewSection* page = sectionPage(m_section);
  page->refresh();
  page->show();
}

// Only forwards to QWidget.
void ExchangeOverview::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
