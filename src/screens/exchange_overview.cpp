#include "screens/exchange_overview.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "ui/date_text.h"
#include "ui/focus/after_swap.h"
#include "ui/detach.h"
#include "ui/shown_timer.h"
#include "services/api_call.h"
#include "services/api_error.h"
#include "services/currency.h"
#include "services/number_text.h"
#include "ui/quiet_refresh.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/exchange/allocation_donut.h"
#include "widgets/exchange/deposit_address_card.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/load_views.h"
#include "ui/task_end.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/history/trading_stats_card.h"
#include "widgets/kit/button.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/toast.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/paper_wallets_card.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/trading/trade_panel.h"

namespace {
const QString kOverviewNoData = QStringLiteral("Could not load exchange data.");
const QString kOverviewHint =
    QString::fromUtf8("Check the API key permissions \u2014 some exchanges also restrict API access by region.");
constexpr int kOverviewRefreshMs = 30'000;
constexpr int kOverviewGap = 16;
constexpr int kOverviewChartsRowWidth = 800;
constexpr int kOverviewFundingRowWidth = 1000;
constexpr int kOverviewChartsRowHeight = 280;

void overviewSetRow(QBoxLayout* lay, QWidget* holder, bool row, std::optional<int> height) {
  lay->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  for (int i = 0; i < lay->count(); ++i) {
    QWidget* w = lay->itemAt(i)->widget();
    if (!w) continue;
    lay->setStretch(i, row ? 1 : 0);
    lay->setAlignment(w, row && !height ? Qt::AlignTop : Qt::Alignment());
    if (height && row) {
      w->setFixedHeight(*height);
    } else {
      w->setMinimumHeight(0);
      w->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }
  if (height && row)
    holder->setFixedHeight(*height);
  else {
    holder->setMinimumHeight(0);
    holder->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}
}  // namespace

// One section's blocks below the summary. The hosted views are made once, when the section is
// first shown, and kept: a reload hands them the new slices instead of rebuilding them, so what a
// user typed into a hosted form survives the 30-second refresh.
class OverviewSection : public QWidget {
 public:
  OverviewSection(ExchangeOverview* owner, AccountSection section) : QWidget(owner), m_owner(owner), m_section(section) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kOverviewGap);
    build();
  }

  // New data: blocks show or hide by their rule, hosted views get their slices, cards redraw.
  void refresh() {
    const QList<ExchangeHolding> holdings = m_owner->holdings();
    const QList<ExchangePosition> positions = m_owner->openPositions();
    if (m_pnlBlock) {
      // Hidden while it holds the focus, Qt would hand it to whatever follows in the window and
      // scroll the page there; it goes on to what stood under the block instead.
      if (positions.isEmpty() && FocusHandOn::holds(m_pnlBlock, nullptr)) FocusHandOn::past(m_pnlBlock, this);
      m_pnlBlock->setVisible(!positions.isEmpty());
      const ExchangePositions* kept = m_owner->m_positions.lastValue();
      m_pnl->setPositions(kept ? kept->totalUnrealizedPnl : std::nullopt, positions);
      setClosingAll(m_owner->m_closingAll);
    }
    if (m_positionsUnread.view) {
      // No positions were ever read here (a page made anew while their read fails): the place of
      // the position cards says so, rather than nothing, with Check again where a close is held.
      const LoadState<ExchangePositions>& read = m_owner->m_positions;
      const bool unread = read.isFailed() && !read.hasValue();
      m_positionsUnread.view->setVisible(unread);
      m_positionsUnread.retry->setLabel(m_owner->m_closes->isEmpty() ? QStringLiteral("Retry") : ClosesSent::kCheckAgain);
    }
    if (m_positionsLeftOut.view) m_positionsLeftOut.show(m_owner->positionsLeftOut(), "position", "positions");
    if (m_closeAllNotice) {
      m_closeAllNotice->setVisible(m_owner->m_closeAllNotice.has_value());
      m_closeAllNoticeText->setText(m_owner->m_closeAllNotice.value_or(QString()));
    }
    if (m_chartsBlock) {
      const ExchangeBalances* balances = m_owner->m_balances.lastValue();
      const QList<ExchangeHolding> shares =
          ExchangeOverview::allocationHoldings(balances ? std::optional<ExchangeBalances>(*balances) : std::nullopt);
      const bool charts = ExchangeOverview::_hasCharts(shares);
      m_chartsBlock->setVisible(charts);
      if (charts) {
        m_donut->setHoldings(shares);
        const QString partial = ExchangeOverview::unvaluedNote(ExchangeOverview::unvalued(shares));
        m_allocationNote->setText(partial);
        m_allocationNote->setVisible(!partial.isEmpty());
        const auto [free, used] = ExchangeOverview::_usdtMargin(holdings);
        m_stats->setAccount(positions, free, used);
      }
    }
    if (m_trade) m_trade->setAccount(m_owner->readHoldings(), positions);
    if (m_withdraw) m_withdraw->setHoldings(holdings);
    if (m_toman) m_toman->setHoldings(holdings);
    if (m_paperWallets) m_paperWallets->setHoldings(holdings);
    if (m_table) m_table->refresh();
  }

  void setClosingAll(bool closing) {
    if (m_trade) m_trade->closesChanged();
    if (!m_pnl) return;
    m_pnl->setClosingAll(closing);
    m_pnl->setCanCloseAll(m_owner->canCloseAll());
    m_pnl->setCloses(m_owner->closes(), m_owner->connection().id);
  }

  // The side-by-side rows for the overview's width.
  void relayout(int width) {
    if (m_chartsRow) {
      const bool row = width >= kOverviewChartsRowWidth;
      overviewSetRow(static_cast<QBoxLayout*>(m_chartsRow->layout()), m_chartsRow, row, kOverviewChartsRowHeight);
      m_calendar->setWidth(row ? std::optional<double>((width - kOverviewGap) / 2.0) : std::nullopt);
    }
    if (m_fundingRow)
      overviewSetRow(static_cast<QBoxLayout*>(m_fundingRow->layout()), m_fundingRow, width >= kOverviewFundingRowWidth,
                     std::nullopt);
  }

  UnrealizedPnlCard* pnlCard() const { return m_pnl; }
  OverviewTableCard* tableCard() const { return m_table; }

 private:
  FadeSlideIn* block(QWidget* child, int delayMs) {
    auto* b = new FadeSlideIn(child, delayMs, 380, 14, this);
    m_column->addWidget(b);
    return b;
  }

  QWidget* row(QWidget* first, QWidget* second) {
    auto* holder = new QWidget(this);
    auto* lay = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(kOverviewGap);
    lay->addWidget(first);
    lay->addWidget(second);
    return holder;
  }

  // A Close all's outcome that no answer told: it stays until read.
  QWidget* closeAllNotice() {
    auto* holder = new QWidget(this);
    holder->setObjectName("closeAllNotice");
    auto* lay = new QHBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    m_closeAllNoticeText = new TintBox(MI::info_outline, AppColors::amber(), 0.10, 0.30, holder);
    m_closeAllNoticeText->setObjectName("closeAllNoticeText");
    lay->addWidget(m_closeAllNoticeText, 1);
    auto* dismiss = new IconButton(MI::close, 18, IconButton::faint(0.5), "Dismiss", holder);
    dismiss->setObjectName("closeAllNoticeDismiss");
    QPointer<ExchangeOverview> owner(m_owner);
    connect(dismiss, &QAbstractButton::clicked, holder, [owner] {
      if (owner) owner->dismissCloseAllNotice();
    });
    lay->addWidget(dismiss, 0, Qt::AlignTop);
    holder->hide();
    return holder;
  }

  QWidget* allocationCard(QWidget* parent) {
    auto* card = new SurfaceCard(parent);
    card->setObjectName("allocationCard");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(10);
    auto* title = TextLabel::styled("Allocation", 16, QFont::Bold, 1, card);
    col->addWidget(title);
    m_donut = new AllocationDonut(card);
    col->addWidget(m_donut, 1);
    m_allocationNote = TextLabel::styled({}, 12, QFont::Normal, 0.6, card, true);
    m_allocationNote->setObjectName("allocationPartial");
    m_allocationNote->hide();
    col->addWidget(m_allocationNote);
    return card;
  }

  void build() {
    const ExchangeConnection& c = m_owner->connection();
    const auto onChanged = m_owner->onChanged();
    const QList<ExchangeHolding> holdings = m_owner->holdings();
    const QList<ExchangePosition> positions = m_owner->openPositions();
    switch (m_section) {
      case AccountSection::Overview: {
        if (c.isPaper()) block(new PaperAccountCard(c, onChanged), 40);
        QPointer<ExchangeOverview> owner(m_owner);
        m_pnl = new UnrealizedPnlCard({[owner] {
                                         if (owner) owner->_closeAllPositions();
                                       },
                                       [owner](const ExchangePosition& p) {
                                         if (owner) owner->_editTargets(p);
                                       },
                                       [owner](const ExchangePosition& p) {
                                         if (owner) owner->_closeAgain(p);
                                       }});
        m_pnlBlock = block(m_pnl, 60);
        m_closeAllNotice = closeAllNotice();
        // Under the card: Close all keeps its place when the notice or the unread line comes.
        m_column->insertWidget(m_column->indexOf(m_pnlBlock) + 1, m_closeAllNotice);
        m_positionsUnread = LoadViews::staleLine(this, "overviewPositions", [owner] {
          // The positions read again tell a held close too.
          if (owner) owner->retryFailed();
        });
        m_positionsUnread.text->setText(ClosesSent::kNotRead);
        m_positionsUnread.view->hide();
        m_column->insertWidget(m_column->indexOf(m_closeAllNotice) + 1, m_positionsUnread.view);
        // Positions the answer had but that could not be read: the cards show the others.
        m_positionsLeftOut = LoadViews::leftOutLine(this, "overviewPositions");
        m_column->insertWidget(m_column->indexOf(m_positionsUnread.view) + 1, m_positionsLeftOut.view);
        auto* charts = new QWidget;
        auto* chartsCol = new QVBoxLayout(charts);
        chartsCol->setContentsMargins(0, 0, 0, 0);
        chartsCol->setSpacing(kOverviewGap);
        m_calendar = new PnlCalendar(c.id, std::nullopt);
        m_chartsRow = row(allocationCard(charts), m_calendar);
        m_chartsRow->setParent(charts);
        chartsCol->addWidget(m_chartsRow);
        const auto [free, used] = ExchangeOverview::_usdtMargin(holdings);
        m_stats = new TradingStatsCard(c.id, positions, free, used, charts);
        chartsCol->addWidget(m_stats);
        m_chartsBlock = block(charts, 80);
        break;
      }
      case AccountSection::Transfers:
        if (c.capabilities.internalTransfers) {
          m_paperWallets = new PaperWalletsCard(c, holdings, onChanged);
          block(m_paperWallets, 120);
        } else {
          m_withdraw = new WithdrawCard(c.id, holdings, onChanged);
          m_withdraw->writes()->checksWhenRead(m_owner->m_transfers);
          m_fundingRow = row(new DepositAddressCard(c.id), m_withdraw);
          block(m_fundingRow, 120);
          if (c.capabilities.fiatWithdrawals) {
            m_toman = new TomanWithdrawCard(c.id, holdings, onChanged);
            block(m_toman, 160);
          }
        }
        break;
      case AccountSection::Trade:
        m_trade = new TradePanel(c, m_owner->readHoldings(), positions, onChanged);
        m_trade->shareCloses(m_owner->m_closes);
        block(m_trade, 120);
        break;
      case AccountSection::Positions:
      case AccountSection::Orders:
        break;
    }
    if (m_section != AccountSection::Trade) {
      m_table = new OverviewTableCard(m_owner, m_section);
      block(m_table, 160);
    }
    m_column->addStretch(1);
  }

  ExchangeOverview* m_owner;
  AccountSection m_section;
  QVBoxLayout* m_column;
  UnrealizedPnlCard* m_pnl = nullptr;
  QWidget* m_pnlBlock = nullptr;
  QWidget* m_closeAllNotice = nullptr;
  TintBox* m_closeAllNoticeText = nullptr;
  LoadViews::StaleLine m_positionsUnread{};
  LoadViews::LeftOutLine m_positionsLeftOut{};
  QWidget* m_chartsBlock = nullptr;
  QWidget* m_chartsRow = nullptr;
  AllocationDonut* m_donut = nullptr;
  TextLabel* m_allocationNote = nullptr;
  PnlCalendar* m_calendar = nullptr;
  TradingStatsCard* m_stats = nullptr;
  QWidget* m_fundingRow = nullptr;
  TradePanel* m_trade = nullptr;
  WithdrawCard* m_withdraw = nullptr;
  TomanWithdrawCard* m_toman = nullptr;
  PaperWalletsCard* m_paperWallets = nullptr;
  OverviewTableCard* m_table = nullptr;
};

namespace {
std::optional<ExchangeOverview::Calls>& overviewTestCalls() {
  static std::optional<ExchangeOverview::Calls> calls;
  return calls;
}
}  // namespace

void ExchangeOverview::setCallsForTests(std::optional<Calls> calls) { overviewTestCalls() = std::move(calls); }

ExchangeOverview::Calls ExchangeOverview::defaultCalls() {
  if (overviewTestCalls()) return *overviewTestCalls();
  // Each call makes its own client (it keeps no state), so a call still running when the
  // overview goes does not reach into it.
  Calls calls;
  calls.balances = [](QString id) -> QCoro::Task<ReadPair<ExchangeBalances>> {
    ExchangeService s;
    co_return co_await s.balances(std::move(id));
  };
  calls.positions = [](QString id) -> QCoro::Task<ReadPair<ExchangePositions>> {
    ExchangeService s;
    co_return co_await s.positions(std::move(id));
  };
  calls.orders = [](QString id) -> QCoro::Task<ReadPair<ExchangeOrders>> {
    ExchangeService s;
    co_return co_await s.orders(std::move(id));
  };
  calls.transfers = [](QString id) -> QCoro::Task<ReadPair<JsonRead::Rows<TransferEntry>>> {
    ExchangeService s;
    co_return co_await s.transfers(std::move(id));
  };
  calls.closeOrder = [](QString id, QString qty, QString side, QString symbol) -> QCoro::Task<std::optional<QString>> {
    ExchangeService s;
    co_return co_await s.placeFuturesOrder(std::move(id), std::move(qty), std::move(side), std::move(symbol),
                                           QStringLiteral("CLOSE"));
  };
  calls.confirmCloseAll = [](QWidget* context, int count) -> QCoro::Task<std::optional<bool>> {
    co_return co_await showAppDialog<bool>(context, new CloseAllDialog(count));
  };
  return calls;
}

ExchangeOverview::ExchangeOverview(const ExchangeConnection& connection, AccountSection section, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_section(section), m_calls(defaultCalls()) {
  setObjectName("exchangeOverview");
  m_closes = new ClosesSent(this, connection.id);
  // Its closes stay held by ClosesSent, whose reads tell by the position.
  m_closes->flow()->setUnknownHeldByCaller();
  // The positions read show what the take-profit and stop-loss editor saves.
  WriteFlow::checksWhenRead<TpSlEditor>(m_positions);
  // Check again reads what the overview shows, so the rows follow what it finds.
  m_closes->setCheck([this] {
    detachTask(this, [](ExchangeOverview* o) {
      return ClosesSent::readTelling(o->m_closes, o->openPositions(), [o] { return o->_load(); });
    });
  });
  connect(m_closes, &ClosesSent::changed, this, [this] {
    for (OverviewSection* page : m_pages)
      if (page) page->setClosingAll(m_closingAll);
  });
  m_content = new QWidget(this);
  m_content->setObjectName("overviewContent");
  m_contentColumn = new QVBoxLayout(m_content);
  m_contentColumn->setContentsMargins(0, 0, 0, 0);
  m_contentColumn->setSpacing(kOverviewGap);
  m_summary = new OverviewSummary;
  m_contentColumn->addWidget(new FadeSlideIn(m_summary, 0, 380, 14, m_content));
  // Figures kept from before a refresh that failed would pass for fresh: the line under the
  // summary says which, above the cards that show them, with Retry.
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_content, "overview", [this] { retryFailed(); });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  m_contentColumn->addWidget(m_staleLine);
  m_pane = new LoadPane(m_content, [this] { _load(true); }, {.margins = {0, 86, 0, 86}, .icon = MI::link_off, .prefix = "overview", .spinnerDiameter = 28, .spinnerStroke = 3, .staleLine = false}, this);
  m_pane->failureView().view->setMinimumHeight(280);
  // Under the failure: key permissions are worth checking only when the exchange refused the key.
  m_errorHint = TextLabel::styled(kOverviewHint, 12.5, QFont::Normal, 0.5, m_pane->failureView().view, true);
  m_errorHint->setObjectName("overviewErrorHint");
  m_errorHint->setAlignment(Qt::AlignCenter);
  m_errorHint->setMaximumWidth(420);
  if (auto* failureLay = qobject_cast<QVBoxLayout*>(m_pane->failureView().view->layout()))
    failureLay->insertWidget(failureLay->indexOf(m_pane->failureView().text) + 1, m_errorHint, 0, Qt::AlignHCenter);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(m_pane);

  // Money follows the display currency: the drawn cards and tables are drawn again.
  Currency::notifier().listen(this, [this] {
    if (hasContent()) renderContent();
  });

  m_timer = new ShownTimer(this, kOverviewRefreshMs);
  // The four reads start together, so the balances' state says whether the load is out.
  m_timer->poll(m_balances, [this] { _load(); });
  m_timer->start();
  _load(true);
}

void ExchangeOverview::refreshQuietly() {
  // A load is already out (the first, Retry, or a quiet one): it answers for this.
  m_timer->start();  // the next periodic read a whole period from now, not a catch-up as well
  if (m_balances.isReading()) return;
  _load();
}

void ExchangeOverview::retryFailed() {
  [](QPointer<ExchangeOverview> self) -> QCoro::Task<> {
    try {
      if (self) co_await self->doLoad(LoadLook::slices);
    } catch (...) {
    }
  }(QPointer<ExchangeOverview>(this));
}

ExchangeOverview::~ExchangeOverview() = default;

QList<ExchangeHolding> ExchangeOverview::holdings() const { return readHoldings().value_or(QList<ExchangeHolding>{}); }

std::optional<QList<ExchangeHolding>> ExchangeOverview::readHoldings() const {
  const ExchangeBalances* b = m_balances.lastValue();
  return b ? std::optional<QList<ExchangeHolding>>(b->balances) : std::nullopt;
}

QList<ExchangePosition> ExchangeOverview::openPositions() const {
  const ExchangePositions* p = m_positions.lastValue();
  return p ? QList<ExchangePosition>(p->positions) : QList<ExchangePosition>{};
}

int ExchangeOverview::positionsLeftOut() const {
  const ExchangePositions* p = m_positions.lastValue();
  return p ? p->positions.leftOut : 0;
}

bool ExchangeOverview::canCloseAll() const {
  const QList<ExchangePosition> open = openPositions();
  return std::any_of(open.begin(), open.end(),
                     [this](const ExchangePosition& p) { return ClosesSent::sizeKnown(p) && !m_closes->has(p); });
}

void ExchangeOverview::setSection(AccountSection section) {
  if (section == m_section) return;
  m_section = section;
  OverviewSection* const page = m_pages[int(section)];
  const bool kept = page != nullptr;
  render();
  // A section shown before kept its views alive while hidden: they read their own figures again.
  if (kept && page->isVisibleTo(this)) refreshShownAgain(page);
  // The Overview section shows the account's own reads (positions, orders): shown again, they are
  // read again, or what changed meanwhile elsewhere would wait for the next periodic read.
  if (kept && section == AccountSection::Overview) refreshQuietly();
}

std::function<void()> ExchangeOverview::onChanged() {
  QPointer<ExchangeOverview> self(this);
  return [self] {
    if (self) self->_load();
  };
}

QCoro::Task<> ExchangeOverview::_load(bool showSpinner) {
  // Callers that fire and forget (the timer, onChanged) never await this: nothing may escape.
  try {
    co_await doLoad(showSpinner ? LoadLook::whole : LoadLook::quiet);
  } catch (...) {
  }
}

namespace {
// A read's answer into its slice: the value, or the failure with its text (the fallback when the
// back end gave none). A failure keeps the value an earlier read left.
template <class T>
void overviewSettle(LoadState<T>& state, const ReadPair<T>& answer) {
  if (answer.first)
    state.succeed(*answer.first);
  else
    state.fail(answer.second.value_or(kOverviewNoData));
}
}  // namespace

QCoro::Task<> ExchangeOverview::doLoad(LoadLook look) {
  QPointer<ExchangeOverview> self(this);
  // Each read is its own: it answers, fails or is overtaken alone, so one that fails (or throws)
  // costs its own slice and never the ones that answered beside it. A quiet load leaves everything
  // as drawn until it ends.
  const bool quiet = look == LoadLook::quiet;
  const auto start = [quiet](auto& state) { return quiet ? state.beginQuiet() : state.begin(); };
  const int balancesRead = start(m_balances);
  const int positionsRead = start(m_positions);
  const int ordersRead = start(m_orders);
  const int transfersRead = start(m_transfers);
  if (!quiet) render();
  const QString id = m_connection.id;
  const Calls calls = m_calls;
  const int read = m_closes->readStarted();
  // The four start before the first is awaited, so the load ends within one read's time limit
  // however the back end answers; each is awaited to its end, so none is left running unowned
  // when another throws. What a read ended in: its answer, or nothing when it threw (no answer).
  auto b = calls.balances(id);
  auto p = calls.positions(id);
  auto o = calls.orders(id);
  auto t = calls.transfers(id);
  const auto balances = co_await valueOrNothing(std::move(b));
  const auto positions = co_await valueOrNothing(std::move(p));
  const auto orders = co_await valueOrNothing(std::move(o));
  const auto transfers = co_await valueOrNothing(std::move(t));
  if (!self) co_return;
  // Held closes are settled by any positions answer read after their answer, whatever the other
  // reads did, even one a later load overtook.
  std::optional<JsonRead::Rows<ExchangePosition>> listed;
  if (positions && positions->first) listed = positions->first->positions;
  m_closes->readEnded(read, listed);
  settleCloseAll(read, listed);
  bool changed = false;
  const auto merge = [&changed](auto& state, int number, const auto& answer) {
    if (!state.isCurrent(number)) return false;
    changed = true;
    if (answer)
      overviewSettle(state, *answer);
    else
      state.fail(ApiCall::kUnreachable);
    return answer && answer->first;
  };
  merge(m_balances, balancesRead, balances);
  if (merge(m_positions, positionsRead, positions)) m_closes->keepOnly(positions->first->positions);
  merge(m_orders, ordersRead, orders);
  if (merge(m_transfers, transfersRead, transfers)) m_transfersAt = QDateTime::currentDateTime();
  if (!changed) co_return;
  render();
  const auto gone = [](const auto& answer) { return answer && _isGone(answer->second); };
  if (onGone && (gone(balances) || gone(positions) || gone(orders))) onGone();
}

bool ExchangeOverview::_isGone(const std::optional<QString>& error) {
  return error && *error == ApiError::textForCode(QStringLiteral("EXCHANGE_CONNECTION_NOT_FOUND"));
}

QCoro::Task<> ExchangeOverview::_closeAllPositions() {
  try {
    co_await doCloseAll();
  } catch (...) {
  }
}

QCoro::Task<> ExchangeOverview::sendRestOfCloseAll(Calls calls, QString id, QList<ExchangePosition> rest) {
  for (const ExchangePosition& p : rest) {
    try {
      co_await calls.closeOrder(id, NumberText::plain(*p.size), OverviewFigures::closeSide(p), p.symbol);
    } catch (...) {
    }
  }
}

QCoro::Task<> ExchangeOverview::doCloseAll() {
  // One run at a time: the chip ignores taps while one runs, and so does this.
  if (m_closingAll) co_return;
  QPointer<ExchangeOverview> self(this);
  // The list as it is now; a reload while the orders go out does not change what is closed. A
  // position whose close already went out is left alone.
  QList<ExchangePosition> list = openPositions();
  ClosesSent* closes = m_closes;
  const auto leaveSent = [closes](const ExchangePosition& p) { return closes->has(p); };
  list.removeIf(leaveSent);
  // A position whose size the answer did not give is left open: a close names the size it closes.
  const int unsized = int(list.removeIf([](const ExchangePosition& p) { return !ClosesSent::sizeKnown(p); }));
  // Rows the answer had but that could not be read are not seen, so not closed: the outcome says so.
  const int unread = positionsLeftOut();
  if (list.isEmpty()) {
    if (unsized > 0 || unread > 0)
      WriteFlow::tell(WriteFlow::Outcome::NotDone, OverviewFigures::closeAllOutcome(0, 0, 0, unsized, unread).first);
    co_return;
  }
  const Calls calls = m_calls;
  const QString id = m_connection.id;
  std::optional<bool> confirmed;
  try {
    confirmed = co_await calls.confirmCloseAll(this, int(list.size()));
  } catch (...) {
    confirmed.reset();
  }
  if (!self || confirmed != true || m_closingAll) co_return;
  // A close the trade ticket sent while the question was open is its own.
  list.removeIf(leaveSent);
  if (list.isEmpty()) co_return;
  // The whole run counts as sent from its start: the ticket cannot close a position that waits its
  // turn here.
  for (const ExchangePosition& p : list) closes->queue(p);
  m_closingAll = true;
  m_closeAllNotice.reset();
  m_closeAllPending.reset();
  for (OverviewSection* page : m_pages)
    if (page) page->setClosingAll(true);

  int failures = 0;
  QSet<QString> lost;
  const QPointer<ClosesSent> held(closes);
  for (qsizetype i = 0; i < list.size(); ++i) {
    const ExchangePosition& p = list[i];
    if (!self || !held) {
      // The overview went away mid-run: the closes the user confirmed still go out, untold.
      co_await sendRestOfCloseAll(calls, id, list.mid(i));
      co_return;
    }
    // The run's outcome is told as one, below.
    auto w = ClosesSent::closeWrite({id, p}, calls.closeOrder);
    auto sending = closes->flow()->run(std::move(w));
    // Its own close holds it from here.
    if (held) closes->release(p);
    const auto ended = co_await std::move(sending);
    if (!self) {
      co_await sendRestOfCloseAll(calls, id, list.mid(i + 1));
      co_return;
    }
    if (!ended || ended->outcome == WriteFlow::Outcome::NotDone) {
      ++failures;
    } else if (ended->done()) {
      // Accepted, or found gone by the read after its lost answer.
      closes->hold(p, ended->confirmed ? ClosesSent::Held::Gone : ClosesSent::Held::Accepted);
    } else {
      // Sent, but no answer: the position may be closed, so it is neither counted closed nor failed
      // until a read of the positions tells; its row says so meanwhile.
      closes->hold(p, ClosesSent::Held::Lost);
      lost.insert(p.identity());
    }
  }
  m_closingAll = false;
  for (OverviewSection* page : m_pages)
    if (page) page->setClosingAll(false);
  const auto [text, failed] =
      OverviewFigures::closeAllOutcome(int(list.size()), failures, int(lost.size()), unsized, unread);
  if (lost.isEmpty()) {
    WriteFlow::tell(failed ? WriteFlow::Outcome::NotDone : WriteFlow::Outcome::Done, text);
  } else {
    m_closeAllNotice = text;
    m_closeAllPending = CloseAllPending{int(list.size()), failures, lost, closes->readsStarted(), unsized, unread};
    if (hasContent()) renderContent();
  }
  co_await _load();
}

QCoro::Task<> ExchangeOverview::_closeAgain(ExchangePosition position) {
  try {
    if (m_closingAll || !m_closes->mayCloseAgain(position)) co_return;
    QPointer<ExchangeOverview> self(this);
    const bool confirmed = co_await ClosesSent::confirmCloseAgain(this, position);
    if (!self || !confirmed || m_closingAll || !m_closes->mayCloseAgain(position)) co_return;
    const QPointer<ClosesSent> closes(m_closes);
    const auto ended = co_await closes->flow()->run(ClosesSent::closeWrite({m_connection.id, position}, m_calls.closeOrder));
    if (!self || !closes || !ended) co_return;
    if (ended->outcome == WriteFlow::Outcome::NotDone) {
      // Refused: the first is still held; a read that found part of it left gives it back.
      if (ended->confirmed) closes->release(position);
      closes->setNote(position, ended->text);
      co_return;
    }
    if (ended->done()) AppToast::success(ended->text);
    closes->hold(position, ended->done() ? (ended->confirmed ? ClosesSent::Held::Gone : ClosesSent::Held::Accepted)
                                         : ClosesSent::Held::Lost);
    co_await _load();
  } catch (...) {
  }
}

void ExchangeOverview::settleCloseAll(int read, const std::optional<JsonRead::Rows<ExchangePosition>>& listed) {
  if (!m_closeAllPending || !listed || read <= m_closeAllPending->after) return;
  // Told only once every close whose answer was lost is: a read that still lists one unchanged
  // tells nothing of it.
  for (const QString& identity : m_closeAllPending->lost)
    if (m_closes->settling(identity)) return;
  int stillOpen = 0;
  for (const ExchangePosition& p : *listed) stillOpen += m_closeAllPending->lost.contains(p.identity());
  const auto [text, failed] =
      OverviewFigures::closeAllOutcome(m_closeAllPending->total, m_closeAllPending->failures + stillOpen, 0,
                                       m_closeAllPending->unsized, m_closeAllPending->unread);
  m_closeAllPending.reset();
  m_closeAllNotice.reset();
  if (hasContent()) renderContent();
  // The read shows what became of them: told as a run whose answers all came.
  WriteFlow::tell(failed ? WriteFlow::Outcome::NotDone : WriteFlow::Outcome::Done, text);
}

void ExchangeOverview::dismissCloseAllNotice() {
  m_closeAllNotice.reset();
  m_closeAllPending.reset();
  if (hasContent()) renderContent();
}

QCoro::Task<> ExchangeOverview::_editTargets(ExchangePosition position) {
  QPointer<ExchangeOverview> self(this);
  bool saved = false;
  try {
    saved = co_await showTpSlEditor(this, m_connection.id, position);
  } catch (...) {
    saved = false;
  }
  if (self && saved) _load();
}

namespace {
// "The balances, positions and orders", or empty when no slice is named.
QString namedSlices(bool balances, bool positions, bool orders) {
  QStringList names;
  if (balances) names << QStringLiteral("balances");
  if (positions) names << QStringLiteral("positions");
  if (orders) names << QStringLiteral("orders");
  if (names.isEmpty()) return {};
  const QString last = names.takeLast();
  return "The " + (names.isEmpty() ? last : names.join(QStringLiteral(", ")) + " and " + last);
}
}  // namespace

QString ExchangeOverview::staleText(bool balances, bool positions, bool orders) {
  const QString all = namedSlices(balances, positions, orders);
  return all.isEmpty() ? all : all + " could not be refreshed. These are from before.";
}

QString ExchangeOverview::unreadText(bool balances, bool positions, bool orders) {
  const QString all = namedSlices(balances, positions, orders);
  return all.isEmpty() ? all : all + " could not be read.";
}

QString ExchangeOverview::_clock(const QDateTime& time) {
  const QTime t = time.time();
  return DateText::hourMinute(t) + ":" + DateText::twoDigits(t.second());
}

QPair<double, double> ExchangeOverview::_usdtMargin(const QList<ExchangeHolding>& holdings) {
  // A share of margin in use needs both figures: with either not read, the card draws no margin
  // rather than one made up from a 0.
  const auto usdt = _usdtHolding(holdings);
  if (!usdt || !usdt->free || !usdt->locked) return {0, 0};
  return {*usdt->free, *usdt->locked};
}

std::optional<ExchangeHolding> ExchangeOverview::_usdtHolding(const QList<ExchangeHolding>& holdings) {
  for (const ExchangeHolding& h : holdings)
    if (h.asset.toUpper() == QLatin1String("USDT")) return h;
  return std::nullopt;
}

QList<ExchangeHolding> ExchangeOverview::allocationHoldings(const std::optional<ExchangeBalances>& balances) {
  if (!balances) return {};
  QList<ExchangeHolding> out = balances->balances;
  double listed = 0;
  for (const ExchangeHolding& h : out)
    if (h.valueUsd > 0) listed += *h.valueUsd;
  // Less than a cent apart is the rounding of the figures, not a wallet. With a holding whose
  // value the answer lacks, what is left over is no wallet's either.
  const double rest = balances->totalValueUsd - listed;
  if (rest >= 0.01 && unvalued(out) == 0) {
    ExchangeHolding futures;
    futures.asset = QStringLiteral("Futures");
    futures.valueUsd = rest;
    futures.total = rest;
    out << futures;
  }
  return out;
}

int ExchangeOverview::unvalued(const QList<ExchangeHolding>& holdings) {
  return int(std::count_if(holdings.begin(), holdings.end(), [](const ExchangeHolding& h) { return !h.valueUsd; }));
}

QString ExchangeOverview::unvaluedNote(int count) {
  if (count <= 0) return {};
  return count == 1 ? QStringLiteral("1 holding came without a value and is not shown; the shares are of the rest.")
                    : QString::number(count) + " holdings came without a value and are not shown; the shares are of the rest.";
}

bool ExchangeOverview::_hasCharts(const QList<ExchangeHolding>& holdings) {
  for (const ExchangeHolding& h : holdings)
    if (h.valueUsd > 0) return true;
  return false;
}

bool ExchangeOverview::_isKeyRefusal(const QString& error) {
  for (const char* code : {"EXCHANGE_INVALID_API_KEY", "EXCHANGE_WITHDRAW_SCOPE_REQUIRED"})
    if (error == ApiError::textForCode(QString::fromLatin1(code))) return true;
  return false;
}

OverviewSection* ExchangeOverview::sectionPage(AccountSection section) {
  OverviewSection*& page = m_pages[int(section)];
  if (!page) {
    page = new OverviewSection(this, section);
    m_contentColumn->addWidget(page);
    page->relayout(m_layoutWidth);
  }
  return page;
}

bool ExchangeOverview::hasContent() const {
  return m_balances.hasValue() || m_positions.hasValue() || m_orders.hasValue();
}

bool ExchangeOverview::isLoading() const {
  return !hasContent() && !(m_balances.isFailed() && m_positions.isFailed() && m_orders.isFailed());
}

std::optional<QString> ExchangeOverview::error() const {
  if (hasContent() || isLoading()) return std::nullopt;
  return m_balances.error();
}

void ExchangeOverview::render() {
  // After a server fault or a lost connection the hint would send the user to change a key that works.
  if (const std::optional<QString> failure = error()) m_errorHint->setVisible(_isKeyRefusal(*failure));
  if (hasContent()) renderContent();
  m_pane->show(m_balances, m_positions, m_orders);
}

void ExchangeOverview::renderContent() {
  // A figure whose read never answered is not there to show: the card says so with a dash.
  const ExchangeBalances* b = m_balances.lastValue();
  const ExchangePositions* p = m_positions.lastValue();
  const ExchangeOrders* o = m_orders.lastValue();
  OverviewSummary::Figures figures;
  figures.exchangeName = m_connection.exchangeName;
  if (b) figures.totalValue = b->totalValueUsd;
  if (p) {
    figures.unrealizedPnl = p->totalUnrealizedPnl;
    figures.positions = int(p->positions.size());
  }
  if (o) figures.orders = int(o->orders.size());
  m_summary->setFigures(figures);
  m_summary->setAvailableWidth(m_layoutWidth);
  // The positions and orders tables say it themselves, right under the summary; so does the
  // overview's own line where its position cards would be, for positions never read.
  const auto unread = [](const auto& read) { return read.isFailed() && !read.hasValue(); };
  const QString never =
      unreadText(unread(m_balances),
                 unread(m_positions) && m_section != AccountSection::Positions && m_section != AccountSection::Overview,
                 unread(m_orders) && m_section != AccountSection::Orders);
  const QString old = staleText(m_balances.isStale(), m_positions.isStale() && m_section != AccountSection::Positions,
                                m_orders.isStale() && m_section != AccountSection::Orders);
  const QString stale = never.isEmpty() || old.isEmpty() ? never + old : never + " " + old;
  m_staleText->setText(stale);
  m_staleLine->setVisible(!stale.isEmpty());
  for (int s = 0; s < kAccountSectionCount; ++s)
    if (m_pages[s] && s != int(m_section)) m_pages[s]->hide();
  OverviewSection* page = sectionPage(m_section);
  page->refresh();
  page->show();
}

void ExchangeOverview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (e->size().width() == m_layoutWidth) return;
  m_layoutWidth = e->size().width();
  m_summary->setAvailableWidth(m_layoutWidth);
  for (OverviewSection* page : m_pages)
    if (page) page->relayout(m_layoutWidth);
}
