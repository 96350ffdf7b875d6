#include "screens/signals_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "services/api_call.h"
#include "ui/shown_timer.h"
#include "screens/marketplace_screen.h"
#include "screens/my_strategies_screen.h"
#include "services/market_service.h"
#include "services/signal_service.h"
#include "services/user_strategy.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/navigator.h"
#include "ui/server_text.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page_header.h"
#include "widgets/common/pull_to_refresh.h"
#include "widgets/signals/signal_controls.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/signal_feed.h"
#include "widgets/signals/signal_filter_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"

SignalsScreen::SignalsScreen(QWidget* parent) : Page(parent) {
  setObjectName("signalsScreen");
  PageHeader::Options header;
  header.subtitle = "Setups the strategies found, scored by what happened next";
  header.showBack = false;
  auto* market = new PageHeaderAction(MI::storefront, "Strategy marketplace", [this] {
    if (Navigator* nav = Navigator::of(this)) nav->push(new MarketplaceScreen);
  });
  market->setObjectName("marketplaceAction");
  auto* mine = new PageHeaderAction(MI::rule, "My strategies", [this] {
    if (Navigator* nav = Navigator::of(this)) nav->push(new MyStrategiesScreen);
  });
  mine->setObjectName("myStrategiesAction");
  auto* delivery = new PageHeaderAction(MI::tune, "Delivery preferences",
                                        [this] { SignalSubscriptionDialog::show(this, strategyOptions()); });
  delivery->setObjectName("deliveryAction");
  header.actions = {market, mine, delivery};
  m_header = new PageHeader("Signals", header, this);
  QVBoxLayout* lay = columnUnder(m_header);

  m_filterBar = new QWidget(this);
  auto* bar = new QHBoxLayout(m_filterBar);
  bar->setSpacing(12);
  m_filterButton = new SignalFilterButton(m_filters, [this] { _openFilterSheet(); }, m_filterBar);
  bar->addWidget(m_filterButton);
  m_summary = ElidedLabel::styled(
      {}, 12, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, m_filterBar);
  m_summary->setObjectName("filterSummary");
  bar->addWidget(m_summary, 1);
  lay->addWidget(m_filterBar);

  // The cards under the lines that say what of them is from before, each of its own read: the
  // feed's, the record's and the live prices'.
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto addLine = [&](const QString& prefix, std::function<void()> retry) {
    const LoadViews::StaleLine line = LoadViews::staleLine(content, prefix, std::move(retry));
    column->addWidget(line.view);
    return line;
  };
  m_feedStale = addLine("feed", [this] { _load(); });
  m_recordStale = addLine("record", [this] {
    if (!m_sidecars.isReading()) _loadSidecars(true);
  });
  m_pricesStale = addLine("prices", [this] { _loadPrices(); });
  m_feed = new SignalFeedView(content);
  m_feed->viewport()->installEventFilter(this);
  m_pull = new PullToRefresh(
      m_feed, [this]() -> QCoro::Task<> { return _pulled(); }, content);
  column->addWidget(m_pull, 1);
  m_pane = new LoadPane(
      content, [this] { _load(); },
      {.margins = {0, 120, 0, 24}, .icon = MI::wifi_off, .prefix = "feed", .staleLine = false}, this);
  if (auto* spinner = m_pane->findChild<Spinner*>()) spinner->setObjectName("feedSpinner");
  lay->addWidget(m_pane, 1);

  connect(m_feed, &SignalFeedView::nearEnd, this, &SignalsScreen::_onScroll);
  connect(m_feed, &SignalFeedView::moreRetried, this, [this] { _loadMore(); });
  connect(m_feed, &SignalFeedView::signalTapped, this,
          [this](const TradeSignal& s) { SignalDetailSheet::show(this, s); });

  m_reloadTimer = new ShownTimer(this, kReloadMs);
  m_reloadTimer->poll(m_list, [this] {
    _load(true);
    // A record whose read failed is read again with the feed, until a read answers.
    if (m_record.isFailed() && !m_sidecars.isReading()) _loadSidecars(true);
  });
  m_reloadTimer->start();
  m_priceTimer = new ShownTimer(this, kPriceMs);
  m_priceTimer->poll(m_prices, [this] { _loadPrices(); });
  m_priceTimer->start();
  // Time-derived texts follow the clock each period, whatever the reads did.
  connect(m_reloadTimer, &ShownTimer::timeout, this, &SignalsScreen::followClock);
  connect(m_priceTimer, &ShownTimer::timeout, this, &SignalsScreen::followClock);

  render();
  _load();
  _loadSidecars();
}

// ---- loads

const QList<TradeSignal>& SignalsScreen::loadedSignals() const {
  static const QList<TradeSignal> none;
  return m_list.lastValue() ? m_list.lastValue()->items : none;
}

std::optional<QString> SignalsScreen::errorText() const {
  if (m_list.isFailed() && !m_list.hasValue()) return m_list.error();
  return std::nullopt;
}

const QList<StrategyOption>& SignalsScreen::strategyOptions() const {
  static const QList<StrategyOption> none;
  return m_sidecars.lastValue() ? m_sidecars.lastValue()->options : none;
}

std::optional<StrategyStatsPage> SignalsScreen::stats() const {
  return m_record.lastValue() ? std::optional(*m_record.lastValue()) : std::nullopt;
}

QCoro::Task<> SignalsScreen::_load(bool silent) {
  QPointer<SignalsScreen> self(this);
  // A further page still out answers to the feed being replaced: dropped.
  const int generation = silent ? m_list.beginQuiet() : m_list.begin();
  if (!silent) render();
  SignalService service;
  SignalService::Result<SignalPage> answer;
  try {
    answer = co_await service.list(m_filters.query(1));
  } catch (...) {
    answer = {std::nullopt, ApiCall::kUnreachable};
  }
  if (!self) co_return;
  if (!m_list.isCurrent(generation)) {
    Q_EMIT feedSettled();
    co_return;
  }
  // So does one asked while this read was out.
  m_list.forgetMore();
  if (answer.first) {
    m_list.succeed({answer.first->items, answer.first->page, answer.first->totalPages});
    m_feed->showMore(m_list);
    // In place: a silent reload leaves the reader where they were (as far as the new list
    // reaches); a load the user asked for starts at the top.
    m_feed->feed()->setContent(stats(), loadedSignals());
    if (!silent) m_feed->scrollToTop();
  } else {
    // An empty feed whose reload failed shows the failure, not an empty feed; signals shown stay.
    const QString error = answer.second.value_or(QStringLiteral("Could not load signals."));
    if (const Feed* kept = m_list.lastValue(); kept && kept->items.isEmpty())
      m_list.failForgetting(error);
    else
      m_list.fail(error);
  }
  render();
  Q_EMIT feedSettled();
  _loadPrices();
}

QCoro::Task<> SignalsScreen::_loadMore() {
  if (m_list.isReadingMore() || m_list.isLoading() || page() >= totalPages()) co_return;
  QPointer<SignalsScreen> self(this);
  const int number = m_list.beginMore();
  m_feed->showMore(m_list);
  SignalService service;
  SignalService::Result<SignalPage> answer;
  try {
    answer = co_await service.list(m_filters.query(page() + 1));
  } catch (...) {
    answer = {std::nullopt, ApiCall::kUnreachable};
  }
  if (!self) co_return;
  Feed* feed = m_list.lastValue();
  if (!feed || !m_list.isMoreCurrent(number)) {
    m_feed->showMore(m_list);
    Q_EMIT feedSettled();
    co_return;
  }
  if (answer.first) {
    m_list.moreLoaded();
    feed->items.append(answer.first->items);
    feed->page = answer.first->page;
    feed->totalPages = answer.first->totalPages;
    m_feed->feed()->appendSignals(answer.first->items);
  } else {
    // The cards shown stay; the feed's end says the next ones could not be read, with Retry, so
    // a failure does not read as the end of the feed.
    m_list.moreFailed(answer.second && !answer.second->isEmpty() ? *answer.second : ApiCall::kUnreachable);
  }
  m_feed->showMore(m_list);
  Q_EMIT feedSettled();
  _loadPrices();
}

QCoro::Task<> SignalsScreen::_loadPrices() {
  QStringList symbols;
  for (const TradeSignal& s : loadedSignals()) {
    if (s.status != SignalStatus::open) continue;
    const QString symbol = s.symbol.toUpper();
    if (!symbols.contains(symbol)) symbols.append(symbol);
  }
  if (symbols.isEmpty()) co_return;
  if (m_prices.isReading()) {
    m_pricesAskedWhileOut = true;
    co_return;
  }
  QPointer<SignalsScreen> self(this);
  const int number = m_prices.beginQuiet();
  MarketService markets;
  QPair<QMap<QString, double>, std::optional<QDateTime>> answer;
  try {
    answer = co_await markets.prices(symbols);
  } catch (...) {
    answer = {};
  }
  if (!self || !m_prices.isCurrent(number)) co_return;
  if (answer.first.isEmpty()) {
    // The prices shown stay; once no read has confirmed them for a while, the cards call them delayed.
    m_prices.fail(QString());
  } else {
    // Looked up case-blind: a server writing "btcusdt" still prices the card.
    Prices prices{.at = answer.second};
    for (auto it = answer.first.cbegin(); it != answer.first.cend(); ++it)
      prices.bySymbol.insert(it.key().toUpper(), it.value());
    prices.read.start();
    m_prices.succeed(std::move(prices));
    followClock();
  }
  showStaleLines();
  // Asked for again meanwhile (a page read brought other signals): those prices come next.
  if (std::exchange(m_pricesAskedWhileOut, false)) _loadPrices();
}

const QMap<QString, double>& SignalsScreen::prices() const {
  static const QMap<QString, double> none;
  return m_prices.lastValue() ? m_prices.lastValue()->bySymbol : none;
}

std::optional<QDateTime> SignalsScreen::pricesStamp() const {
  const Prices* held = m_prices.lastValue();
  if (!held || held->read.elapsed() > kPriceMs + ApiCall::readTimeLimitMs()) return std::nullopt;
  return held->at;
}

void SignalsScreen::followClock() { m_feed->feed()->setPrices(prices(), pricesStamp()); }

void SignalsScreen::refreshQuietly() {
  // A load is already on its way (the first, one the user asked for, or a poll).
  if (!m_list.isReading()) _load(true);
  if (!m_sidecars.isReading()) _loadSidecars(true);
  // A page load reads the prices too: the timers' next turns start from now.
  m_reloadTimer->start();
  m_priceTimer->start();
}

QCoro::Task<> SignalsScreen::_loadSidecars(bool quiet) {
  QPointer<SignalsScreen> self(this);
  // Nothing waits on them with a spinner: the feed shows without them.
  const int generation = m_sidecars.beginQuiet();
  const int recordRead = m_record.beginQuiet();
  SignalService service;
  Sidecars read;
  std::optional<StrategyStatsPage> record;
  try {
    auto a = service.strategyChoices();
    auto b = service.stats();
    read.choices = co_await a;
    record = co_await b;
  } catch (...) {
  }
  if (!self) co_return;
  if (m_record.isCurrent(recordRead)) {
    if (record)
      m_record.succeed(std::move(*record));
    else if (quiet)
      m_record.fail(ApiCall::kUnreachable);
    else
      m_record.failForgetting(ApiCall::kUnreachable);
  }
  if (!m_sidecars.isCurrent(generation)) co_return;
  if (const Sidecars* before = m_sidecars.lastValue(); quiet && before) {
    // A part that failed keeps the names it gave before.
    if (!read.choices.names) read.choices.names = before->choices.names;
    if (!read.choices.mine) read.choices.mine = before->choices.mine;
  }
  read.options = read.choices.options();
  m_sidecars.succeed(std::move(read));
  m_feed->feed()->setContent(stats(), loadedSignals());
  render();
}

QCoro::Task<> SignalsScreen::_pulled() {
  auto feed = _load(true);
  auto sidecars = _loadSidecars();
  co_await feed;
  co_await sidecars;
}

void SignalsScreen::_onScroll() {
  // After a next page failed, scrolling does not ask again at every step: Retry on its line does.
  if (!m_feed->moreFailed()) _loadMore();
}

// ---- filters

QCoro::Task<> SignalsScreen::_openFilterSheet() {
  QPointer<SignalsScreen> self(this);
  const std::optional<SignalFilters> picked = co_await SignalFilterSheet::show(this, m_filters, strategyOptions());
  if (!self || !picked) co_return;
  _applyFilters(*picked);
}

void SignalsScreen::_applyFilters(SignalFilters filters) {
  m_filters = std::move(filters);
  m_list.forget();
  m_feed->feed()->setContent(stats(), loadedSignals());
  render();
  _load();
}

QString SignalsScreen::_strategyLabel(const QString& value) const {
  for (const StrategyOption& o : strategyOptions())
    if (o.value == value) return o.label;
  return isolatedRun(value);
}

QString SignalsScreen::_activeSummary() const {
  QStringList parts;
  const SignalFilters& f = m_filters;
  if (f.status) parts.append(SignalStatusX::label(*f.status));
  if (f.side) parts.append(*f.side == "long" ? QStringLiteral("Long") : QStringLiteral("Short"));
  if (f.symbol && !f.symbol->isEmpty()) parts.append(*f.symbol);
  if (f.strategy) parts.append(_strategyLabel(*f.strategy));
  if (f.timeframe) parts.append(*f.timeframe);
  if (f.minConfidence > 0)
    parts.append(QStringLiteral("≥ %1% confidence").arg(std::lround(f.minConfidence * 100)));
  if (f.stackedOnly) parts.append(QStringLiteral("Agreed"));
  const QString sort = f.descending ? SignalSortX::descendingText(f.sortBy) : SignalSortX::ascendingText(f.sortBy);
  if (parts.isEmpty()) return sort;
  return parts.join(QStringLiteral(" · ")) + QStringLiteral("  ·  ") + sort;
}

// ---- view

void SignalsScreen::render() {
  m_filterButton->setFilters(m_filters);
  m_summary->setText(_activeSummary());
  const int g = PageHeader::gutter(this);
  m_filterBar->layout()->setContentsMargins(g, 0, g, 12);
  m_feed->setGutter(g);
  // The feed stays on screen once it holds signals; an empty feed shows the spinner while it
  // loads and the failure with Retry when its read failed.
  m_pane->show(m_list);
  showStaleLines();
}

bool SignalsScreen::pricesShown() const {
  const QMap<QString, double>& held = prices();
  for (const TradeSignal& s : loadedSignals())
    if (s.status == SignalStatus::open && held.contains(s.symbol.toUpper())) return true;
  return false;
}

void SignalsScreen::showStaleLines() {
  LoadViews::showStale(m_feedStale.view, m_feedStale.text, m_list.isStale(), kFeedStale);
  // Each only while the cards show what it speaks for.
  LoadViews::showStale(m_recordStale.view, m_recordStale.text, m_record.isStale(), kRecordStale);
  LoadViews::showStale(m_pricesStale.view, m_pricesStale.text, m_prices.isStale() && pricesShown(), kPricesStale);
  alignStaleLines();
}

void SignalsScreen::alignStaleLines() {
  // The cards' column inside the list, as the lines' parent sees it; the line's own mark stands a
  // little in, as in every view.
  QWidget* holder = m_feedStale.view->parentWidget();
  const int left = m_feed->viewport()->mapTo(holder, QPoint(m_feed->columnLeft(), 0)).x();
  const int right = std::max(0, holder->width() - left - m_feed->columnWidth());
  for (const LoadViews::StaleLine& line : {m_feedStale, m_recordStale, m_pricesStale}) {
    QLayout* lay = line.view->layout();
    const QMargins m = lay->contentsMargins();
    if (m.left() != left + 4 || m.right() != right) lay->setContentsMargins(left + 4, m.top(), right, m.bottom());
  }
}

bool SignalsScreen::eventFilter(QObject* watched, QEvent* e) {
  // The list's width changes with the page's and with its scroll bar: the cards' column moves.
  if (watched == m_feed->viewport() && e->type() == QEvent::Resize) alignStaleLines();
  return Page::eventFilter(watched, e);
}

void SignalsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_filterBar->layout()->setContentsMargins(PageHeader::gutter(this), 0, PageHeader::gutter(this), 12);
  m_feed->setGutter(PageHeader::gutter(this));
  alignStaleLines();
}
