#include "screens/markets_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "services/api_call.h"
#include "ui/card_paint.h"
#include "ui/shown_timer.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "screens/spreads_screen.h"
#include "services/chart_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/pressable.h"
#include "ui/server_text.h"
#include "ui/snack_bar.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "widgets/markets/symbol_chart_sheet.h"
#include "widgets/markets/fear_greed_card.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/markets/market_movers_card.h"
#include "widgets/markets/market_stats_row.h"
#include "widgets/markets/market_table.h"
#include "widgets/common/page_header.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/page_column.h"
#include "widgets/common/write_flow.h"

namespace {

constexpr int kRefreshMs = 20 * 1000;
constexpr int kSentimentMs = 1800 * 1000;
// The time a refresh has to answer before the figures it replaces stop counting as live.
constexpr int kLiveGraceMs = 5 * 1000;
int gLiveForMs = kRefreshMs + kLiveGraceMs;
constexpr int kDebounceMs = 400;
constexpr int kPageSize = 20;
constexpr int kSignalLimit = 100;
constexpr int kMaxContentWidth = 1000;
constexpr int kCardsRowFrom = 1000;
constexpr int kMoversWidth = 340;
constexpr int kSearchHeight = 44;
constexpr int kMarketsSpinnerGap = 100;

const QString kListRefused = QStringLiteral("Could not load market data. Check that the asset service is running.");

// The watchlist toggle beside the search box.
class WatchToggle : public Pressable {
 public:
  explicit WatchToggle(QWidget* parent) : Pressable(parent) {
    setObjectName("watchlistToggle");
    setFixedHeight(kSearchHeight);
    setFont(Fonts::ui(13.5, QFont::DemiBold));
  }
  void setState(int count, bool on) {
    m_on = on;
    setText("Watchlist (" + QString::number(count) + ")");
    updateGeometry();
    update();
  }
  bool isOn() const { return m_on; }
  QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 56, kSearchHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(m_on ? AppColors::withAlpha(AppColors::accent(), 0.12) : c.surface());
    p.setPen(QPen(m_on ? AppColors::withAlpha(AppColors::accent(), 0.5) : c.text(0.1), 1));
    p.drawRoundedRect(box, 10, 10);
    paintHighlight(p, c, 10);
    Icons::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), m_on ? MI::star : MI::star_border,
                 m_on ? MarketTable::watchedStarColor() : c.text(0.5), 18);
    p.setFont(font());
    p.setPen(m_on ? c.accentText() : c.secondaryText(0.55));
    p.drawText(rect().adjusted(40, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  bool m_on = false;
};

// A small square button with a chevron for the pagination row.
class PageButton : public Pressable {
 public:
  PageButton(char16_t glyph, QWidget* parent) : Pressable(parent), m_glyph(glyph) { setFixedSize(32, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setPen(QPen(c.text(0.1), 1));
    p.setBrush(c.surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (isEnabled()) paintHighlight(p, c, 8);
    Icons::paint(p, rect(), m_glyph, isEnabled() ? c.text(0.8) : c.text(0.2), 20);
  }

 private:
  char16_t m_glyph;
};

// Scrolls its table sideways when the card is narrower than the table needs; as tall as the
// table (plus the scroll bar while it shows).
class SidewaysScroll : public QScrollArea {
 public:
  explicit SidewaysScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // No focus: a Tab stop would show nothing, and focused by a click on a row's star, the whole
    // table would be scrolled clear of the dock, moving the page under the pointer.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
  }
  void setContent(QWidget* w) {
    setWidget(w);
    w->setAutoFillBackground(false);  // the card shows through
    w->installEventFilter(this);
  }
  void fit() {
    if (!widget()) return;
    const bool sideways = widget()->minimumSizeHint().width() > viewport()->width() + 1 &&
                          widget()->minimumSizeHint().width() > width();
    const int h = widget()->height() + (sideways ? horizontalScrollBar()->sizeHint().height() : 0);
    if (height() != h) setFixedHeight(h);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)) fit();
    return QScrollArea::eventFilter(o, e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    fit();
  }
};

}  // namespace

// ---- creation and teardown

MarketsScreen::MarketsScreen(QWidget* parent) : Page(parent) {
  setObjectName("marketsScreen");
  m_watchWrites = new WriteFlow(this);
  m_watchWrites->checksByRead(m_watchlist);
  _refreshTimer = new ShownTimer(this, kRefreshMs);
  // Each read not over one of its own still out: a stalled read would be replaced before its time
  // limit, and its failure never shown. A star whose change may have landed is settled by the first
  // watchlist read that answers, and a card whose read failed comes back with the first that does.
  _refreshTimer->poll([] { return false; },
                      [this] {
                        if (!m_list.isReading()) _load(false);
                        _readAgainWhatFailed();
                      });
  _sentimentTimer = new ShownTimer(this, kSentimentMs);
  // Not over a read of the cards still out, for the same reason.
  _sentimentTimer->poll([this] { return sentimentReading(); }, [this] { _loadSentiment(); });
  m_liveEnds = new QTimer(this);
  m_liveEnds->setSingleShot(true);
  // A coarse timer may end a little early: then the figures are still young, and it waits out the rest.
  m_liveEnds->setTimerType(Qt::PreciseTimer);
  connect(m_liveEnds, &QTimer::timeout, this, [this] {
    if (m_readAge.isValid() && m_readAge.elapsed() < gLiveForMs) {
      m_liveEnds->start(int(gLiveForMs - m_readAge.elapsed()) + 1);
      return;
    }
    m_header->setSubtitle(subtitle());
  });
  _debounce = new QTimer(this);
  _debounce->setSingleShot(true);
  _debounce->setInterval(kDebounceMs);
  connect(_debounce, &QTimer::timeout, this, [this] {
    m_wanted.page = 1;
    m_wanted.search = m_search->text();
    _load(true);
  });

  buildUi();
  render();

  _load(true);
  _refreshTimer->start();
  _loadSentiment();
  _sentimentTimer->start();
  _loadWatchlist();
  _loadOpenSignals();
}

MarketsScreen::~MarketsScreen() {
  _refreshTimer->stop();
  _sentimentTimer->stop();
  _debounce->stop();
}

// ---- pure helpers

QString MarketsScreen::sortByFor(const QString& key) {
  static const QMap<QString, QString> map{{"rank", "rank"},         {"name", "name"},
                                          {"price", "price"},       {"change1h", "priceChange1h"},
                                          {"change24h", "priceChange1d"}, {"marketCap", "marketCap"},
                                          {"volume", "volume"}};
  return map.value(key, "rank");
}

QList<MarketAsset> MarketsScreen::sortedWatchlist(QList<MarketAsset> assets, const QString& key, bool ascending) {
  auto figure = [&key](const MarketAsset& a) -> std::optional<double> {
    if (key == "price") return a.price;
    if (key == "change1h") return a.change1h;
    if (key == "change24h") return a.change24h;
    if (key == "marketCap") return a.marketCap;
    if (key == "volume") return a.volume;
    return a.rank;
  };
  // A coin without the figure sorted on has nothing to order by: it goes last whichever way the
  // list runs.
  QList<MarketAsset> unvalued;
  if (key != "name") {
    const auto cut = std::stable_partition(assets.begin(), assets.end(),
                                           [&](const MarketAsset& a) { return figure(a).has_value(); });
    unvalued = QList<MarketAsset>(cut, assets.end());
    assets.erase(cut, assets.end());
  }
  if (key == "name") {
    std::stable_sort(assets.begin(), assets.end(),
                     [](const MarketAsset& a, const MarketAsset& b) { return a.name.toLower() < b.name.toLower(); });
  } else {
    std::stable_sort(assets.begin(), assets.end(),
                     [&](const MarketAsset& a, const MarketAsset& b) { return *figure(a) < *figure(b); });
  }
  if (!ascending) std::reverse(assets.begin(), assets.end());
  assets.append(unvalued);
  return assets;
}

QList<MarketAsset> MarketsScreen::_visibleAssets() const {
  if (!_watchOnly) return assets();
  // The watchlist is sorted here, at once, by the sort the user chose.
  return sortedWatchlist(watchAssets(), m_wanted.sortKey, m_wanted.ascending);
}

int MarketsScreen::liveForMs() { return gLiveForMs; }
void MarketsScreen::setLiveForMsForTests(int ms) { gLiveForMs = ms; }

QString MarketsScreen::subtitle() const {
  // While a line says figures are from before, a failure stands in the table's place, the last
  // refresh failed or none has answered for longer than a period (a back end that hangs, a re-read
  // on coming back still out), nothing on the page is live: the header says only when the rows
  // were read.
  const bool fresh = !_lastUpdated || (m_readAge.isValid() && m_readAge.elapsed() < gLiveForMs);
  // A card whose read ended without ever bringing figures is missing, not live: its line says so.
  const bool cardMissing =
      (m_fearGreed.isFailed() && !m_fearGreed.hasValue()) || (m_overview.isFailed() && !m_overview.hasValue());
  const bool live = !m_failed && !sentimentStale() && !cardMissing && !m_list.isFailed() && fresh;
  // The period said is the one the page refreshes by.
  const QString every = QStringLiteral("every %1s").arg(kRefreshMs / 1000);
  if (!_lastUpdated) return live ? "Live prices · refreshes " + every : "Refreshes " + every;
  // While the rows are from before a read that failed, nothing is refreshing them: the header does
  // not say it is.
  const QString updated = _lastUpdated->toString("HH:mm:ss") + (m_list.isStale() ? QString() : " · refreshes " + every);
  return live ? "Live · updated " + updated : "Updated " + updated;
}

QList<ExportColumn> MarketsScreen::exportColumns() {
  return {{"rank", "Rank", "number"},
          {"name", "Name", "text"},
          {"symbol", "Symbol", "text"},
          {"price", "Price (USD)", "currency"},
          {"change1h", "1h %", "percent"},
          {"change24h", "24h %", "percent"},
          {"marketCap", "Market Cap (USD)", "currency"},
          {"volume", "Volume 24h (USD)", "currency"}};
}

QJsonObject MarketsScreen::exportRow(const MarketAsset& a) {
  return {{"rank", a.rank},
          {"name", a.name},
          {"symbol", a.symbol},
          {"price", figureCell(a.price)},
          {"change1h", figureCell(a.change1h)},
          {"change24h", figureCell(a.change24h)},
          {"marketCap", figureCell(a.marketCap)},
          {"volume", figureCell(a.volume)}};
}

QCoro::Task<ExportResult> MarketsScreen::_export() {
  QList<QJsonObject> rows;
  for (const MarketAsset& a : _visibleAssets()) rows.append(exportRow(a));
  const QString page = QString::number(this->page());
  const QString sheet = "Markets (page " + page + ")";
  const QString file = "tavlen-markets-page-" + page;
  ExportService service;
  const ExportResult result = co_await service.exportXlsx(exportColumns(), rows, sheet, file);
  co_return result;
}

// ---- loads

void MarketsScreen::_load(bool showSpinner) { doLoad(showSpinner); }

const QList<MarketAsset>& MarketsScreen::assets() const {
  static const QList<MarketAsset> none;
  return m_list.lastValue() ? m_list.lastValue()->data : none;
}

QCoro::Task<> MarketsScreen::doLoad(bool showSpinner) {
  QPointer<MarketsScreen> self(this);
  // A quiet refresh over rows shown asks for the query the user asked for last: the one that failed
  // (a search, a page, a sort) while its line says so, else the rows' own; never a search still
  // being typed. A load the user starts asks for what the controls say.
  const bool held = !assets().isEmpty();
  const Query asked = !showSpinner && held ? (m_failed ? m_failed->query : m_shown) : m_wanted;
  const int generation = showSpinner ? m_list.begin() : m_list.beginQuiet();
  if (showSpinner) render();
  std::optional<MarketPage> page;
  bool failed = false;
  try {
    page = co_await _service.list(asked.page, kPageSize, asked.search, sortByFor(asked.sortKey),
                                  asked.ascending ? "asc" : "desc");
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  // A newer load (page, sort, search, retry or refresh) has started: this answer is stale.
  if (!m_list.isCurrent(generation)) co_return;
  if (failed || !page) {
    const QString error = failed ? ApiCall::kUnreachable : kListRefused;
    if (!held) {
      // No rows to keep: the failure takes the table's place.
      m_list.failForgetting(error);
    } else {
      // The rows shown stay with the query they came from; the controls step from it, and Retry
      // asks again for what failed. A quiet refresh that fails changes nothing: the line stays.
      if (showSpinner) m_failed = FailedAsk{asked, error};
      // A quiet refresh that fails leaves the rows and any line as they are, but they are no
      // longer live.
      m_list.fail(error);
      if (!_watchOnly) m_wanted = Query{this->page(), m_wanted.search, m_shown.sortKey, m_shown.ascending};
    }
    render();
    co_return;
  }
  m_list.succeed(*page);
  m_shown = asked;
  m_shown.page = this->page();
  m_wanted.page = m_shown.page;
  // The line goes once the query it is about is shown, or one the user asked for since.
  if (showSpinner || (m_failed && m_failed->query == asked)) m_failed.reset();
  _lastUpdated = QDateTime::currentDateTime();
  m_readAge.start();
  m_liveEnds->start(gLiveForMs);
  render();
  _loadSparklines(false);
}

QCoro::Task<> MarketsScreen::_loadSparklines(bool force) {
  QPointer<MarketsScreen> self(this);
  QStringList symbols;
  for (const MarketAsset& a : assets()) symbols.append(a.symbol);
  if (symbols.isEmpty()) co_return;
  const QString key = symbols.join(',');
  if (const Sparklines* shown = m_sparklines.lastValue(); !force && shown && shown->key == key) co_return;
  const int generation = m_sparklines.beginQuiet();
  QMap<QString, QList<double>> series;
  try {
    series = co_await _service.sparklines(symbols);
  } catch (...) {
  }
  if (!self || !m_sparklines.isCurrent(generation)) co_return;
  // No lines read: the ones drawn stay, and the read is over either way.
  if (series.isEmpty()) {
    m_sparklines.endQuiet();
    co_return;
  }
  m_sparklines.succeed({key, series});
  m_table->setSparklines(series);
}

void MarketsScreen::_loadSentiment() { doLoadSentiment(); }

QCoro::Task<> MarketsScreen::doLoadSentiment() {
  QPointer<MarketsScreen> self(this);
  // Both at once, each on its own: one that fails costs its own card, never the other.
  QCoro::Task<> fearGreedRead = _readFearGreed();
  QCoro::Task<> overviewRead = _readOverview();
  co_await fearGreedRead;
  if (!self) co_return;
  co_await overviewRead;
  if (!self) co_return;
  co_await _loadSparklines(true);
}

// A card kept from an earlier read would pass for fresh when its read fails: it says so, with
// Retry. A card that never loaded stays away, and the same line says it could not be read.
QCoro::Task<> MarketsScreen::_readFearGreed() {
  QPointer<MarketsScreen> self(this);
  const int number = m_fearGreed.beginQuiet();
  std::optional<FearGreedIndex> index;
  try {
    index = co_await _service.fearGreed();
  } catch (...) {
  }
  // An older read answering after a newer one was asked says nothing of the card shown.
  if (!self || !m_fearGreed.isCurrent(number)) co_return;
  if (index)
    m_fearGreed.succeed(*index);
  else
    m_fearGreed.fail(ApiCall::kUnreachable);
  _overviewStrip();
}

QCoro::Task<> MarketsScreen::_readOverview() {
  QPointer<MarketsScreen> self(this);
  const int number = m_overview.beginQuiet();
  std::optional<MarketOverview> overview;
  try {
    overview = co_await _service.overview();
  } catch (...) {
  }
  if (!self || !m_overview.isCurrent(number)) co_return;
  // An answer that holds neither the market figures nor a mover list has nothing to show: it would
  // take the cards away, so it counts as a read that failed.
  if (overview && !overview->global && !overview->hasLists()) overview.reset();
  if (overview)
    m_overview.succeed(*overview);
  else
    m_overview.fail(ApiCall::kUnreachable);
  _overviewStrip();
}

void MarketsScreen::_readFailedCards() {
  // A read still out answers for itself: another would only outdate it.
  if (m_fearGreed.isFailed() && !m_fearGreed.isReading()) _readFearGreed();
  if (m_overview.isFailed() && !m_overview.isReading()) _readOverview();
}

void MarketsScreen::_readAgainWhatFailed() {
  // Quietly: the stars and cards shown stay, and so does the line over them, until an answer comes.
  if (m_watchlist.isFailed() && !m_watchlist.isReading()) _loadWatchlist(true);
  if (m_openSignals.isFailed() && !m_openSignals.isReading()) _loadOpenSignals();
  _readFailedCards();
}

void MarketsScreen::refreshQuietly() {
  // A load still out (the first, a new page, sort or search, or a poll) already reads the page.
  if (!m_list.isReading()) _load(false);
  if (!m_watchlist.isReading()) _loadWatchlist(true);
  if (!m_openSignals.isReading()) _loadOpenSignals();
  // A read of the cards still out answers for this visit: another would outdate it, and cards
  // read before would never be said to be from before while the back end hangs.
  if (!sentimentReading()) _loadSentiment();
  // What the polls would read on coming back is read here: their next turns start from now.
  _refreshTimer->start();
  _sentimentTimer->start();
}

QCoro::Task<> MarketsScreen::_loadOpenSignals() {
  QPointer<MarketsScreen> self(this);
  const int generation = m_openSignals.beginQuiet();
  QPair<std::optional<SignalPage>, std::optional<QString>> result;
  try {
    SignalQuery query;
    query.status = SignalStatus::open;
    query.limit = kSignalLimit;
    result = co_await _signalService.list(query);
  } catch (...) {
  }
  // A failed read keeps the badges shown; an older read answering late is dropped.
  if (!self || !m_openSignals.isCurrent(generation)) co_return;
  if (!result.first) {
    m_openSignals.fail(result.second.value_or(ApiCall::kUnreachable));
    showSignalBadgesLine();
    co_return;
  }
  QMap<QString, TradeSignal> bySymbol;
  const QList<TradeSignal>& items = result.first->items;
  // From the last to the first, so the first of the page (the newest) wins each symbol.
  for (auto it = items.crbegin(); it != items.crend(); ++it) bySymbol.insert(it->symbol.toUpper(), *it);
  m_openSignals.succeed(bySymbol);
  m_table->setSignalSymbols(QSet<QString>(bySymbol.keyBegin(), bySymbol.keyEnd()));
  showSignalBadgesLine();
}

// ---- actions

void MarketsScreen::_openSignal(const MarketAsset& asset) {
  const QMap<QString, TradeSignal>* open = m_openSignals.lastValue();
  if (!open) return;
  const auto it = open->constFind(asset.symbol.toUpper());
  if (it == open->cend()) return;
  SignalDetailSheet::show(this, *it);
}

void MarketsScreen::_sortBy(const QString& key) {
  m_wanted.search = m_search->text();
  if (key == m_wanted.sortKey) {
    m_wanted.ascending = !m_wanted.ascending;
  } else {
    m_wanted.sortKey = key;
    m_wanted.ascending = key == "rank" || key == "name";
  }
  m_wanted.page = 1;
  render();
  _load(true);
}

void MarketsScreen::_goToPage(int p) {
  if (p < 1 || p > pages() || p == m_wanted.page) return;
  m_wanted.page = p;
  m_wanted.search = m_search->text();
  render();
  _load(true);
}

void MarketsScreen::_onSearchChanged(const QString&) { _debounce->start(); }

void MarketsScreen::_toggleWatchOnly() {
  _watchOnly = !_watchOnly;
  render();
}

QCoro::Task<> MarketsScreen::_openChart(MarketAsset asset) {
  QPointer<MarketsScreen> self(this);
  const bool toBrowser = co_await SymbolChartSheet::show(this, asset.symbol, asset.name);
  if (!self || !toBrowser) co_return;
  co_await _openChartInBrowser(asset);
}

QCoro::Task<> MarketsScreen::_openChartInBrowser(MarketAsset asset) {
  QPointer<MarketsScreen> self(this);
  bool ok = true;
  try {
    co_await ChartService::openAdvancedChart(asset.symbol, AppColors::of(this).isDark);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  if (ok)
    _snack("Opening " + isolatedRun(asset.symbol) + " chart in your browser…");
  else
    _snack("Could not open the chart", true);
}

void MarketsScreen::_openCoinChart(const OverviewCoin& coin) {
  MarketAsset a;
  a.id = coin.id;
  a.icon = coin.icon;
  a.name = coin.name;
  a.symbol = coin.symbol;
  a.rank = coin.rank;
  a.price = coin.price;
  a.marketCap = coin.marketCap;
  a.volume = coin.volume;
  // A mover carries no hourly change: it has none to show.
  a.change1h = std::nullopt;
  a.change24h = coin.priceChange1d;
  _openChart(a);
}

QCoro::Task<> MarketsScreen::_setAlert(MarketAsset asset) {
  QPointer<MarketsScreen> self(this);
  const std::optional<QString> text = co_await QuickAlertDialog::show(this, _service, asset.symbol, asset.price);
  if (!self || !text) co_return;
  _snack(*text);
}

void MarketsScreen::_snack(const QString& text, bool isError) {
  SnackBarHost::showInRoot(text, isError ? SnackKind::Error : SnackKind::Notice);
}

// ---- building

void MarketsScreen::buildUi() {
  QVBoxLayout* root = columnUnder(_buildTopBar());

  m_scroll = PageColumn::scrollArea(this);
  m_scroll->setObjectName("marketsScroll");
  auto* holder = new QWidget;
  auto* centring = new QHBoxLayout(holder);
  centring->setContentsMargins(24, 24, 24, 0);
  auto* column = new QWidget(holder);
  column->setMaximumWidth(kMaxContentWidth);
  centring->addWidget(column, 1);
  m_column = new QVBoxLayout(column);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(16);
  m_scroll->setWidget(holder);
  holder->setAutoFillBackground(false);  // the screen paints the page background
  root->addWidget(m_scroll, 1);

  m_column->addWidget(m_sentimentStaleBox = _sentimentStaleLine());
  m_strip = new QWidget(column);
  m_strip->setObjectName("overviewStrip");
  auto* strip = new QVBoxLayout(m_strip);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(12);
  m_cardsRow = new QBoxLayout(QBoxLayout::LeftToRight);
  m_cardsRow->setSpacing(12);
  // In the strip from the start, so the strip owns it even when no market data ever arrives.
  strip->addLayout(m_cardsRow);
  m_column->addWidget(m_strip);

  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(10);
  searchRow->addWidget(_searchField(), 1);
  searchRow->addWidget(_watchlistToggle());
  m_column->addLayout(searchRow);
  m_column->addWidget(m_watchlistFailedBox = _watchlistFailedLine());

  // The body: the spinner while a load the user asked for runs, the failure with Retry when no rows
  // are held, else the rows (or, for a page that loaded empty, the empty message).
  auto* body = new QWidget(column);
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(16);
  bodyLayout->addWidget(m_staleBox = _staleLine());
  bodyLayout->addWidget(m_signalBadgesStaleBox = _signalBadgesStaleLine());
  m_leftOut = LoadViews::leftOutLine(body, "markets");
  bodyLayout->addWidget(m_leftOut.view);
  bodyLayout->addWidget(m_emptyBox = _emptyState());
  bodyLayout->addWidget(m_tableCard = _tableCard());
  bodyLayout->addWidget(m_pagination = _buildPagination());
  // The page's Retry reads again whatever failed beside the rows too.
  m_pane = new LoadPane(
      body,
      [this] {
        _load(true);
        _readAgainWhatFailed();
      },
      {.margins = {0, kMarketsSpinnerGap - 16, 0, 0}, .icon = MI::cloud_off, .prefix = "markets", .staleLine = false},
      column);
  m_pane->setObjectName("marketsPane");
  m_column->addWidget(m_pane);
  m_column->addStretch(1);
}

QWidget* MarketsScreen::_buildTopBar() {
  auto* spreads = new PageHeaderAction(MI::swap_horiz, "Exchange spreads", [this] {
    if (Navigator* nav = Navigator::of(this)) nav->push(new SpreadsScreen);
  });
  spreads->setObjectName("spreadsButton");
  m_exportButton = new ExportButton([this] { return _export(); }, 20);
  m_header = new PageHeader("Markets", {.subtitle = subtitle(), .showBack = false, .actions = {spreads, m_exportButton}},
                            this);
  m_header->setObjectName("marketsHeader");
  return m_header;
}

QWidget* MarketsScreen::_searchField() {
  m_search = new TextField({}, TextFieldStyle::form(), this);
  m_search->setObjectName("marketsSearch");
  m_search->setLeadingIcon(MI::search);
  m_search->setHint("Search by name or symbol…");
  m_search->setBoxHeight(kSearchHeight);
  connect(m_search->edit(), &QLineEdit::textChanged, this, [this](const QString& t) { _onSearchChanged(t); });
  return m_search;
}

QWidget* MarketsScreen::_watchlistToggle() {
  auto* toggle = new WatchToggle(this);
  connect(toggle, &QAbstractButton::clicked, this, [this] { _toggleWatchOnly(); });
  m_watchToggle = toggle;
  return toggle;
}

QWidget* MarketsScreen::_tableCard() {
  auto* card = new SurfaceCard(this, 14);
  card->setObjectName("marketsTableCard");
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(10, 6, 10, 6);
  m_table = new MarketTable({.onSort = [this](const QString& key) { _sortBy(key); },
                             .onOpen = [this](const MarketAsset& a) { _openChart(a); },
                             .onToggleWatch = [this](const MarketAsset& a) { _toggleWatch(a); },
                             .onAlert = [this](const MarketAsset& a) { _setAlert(a); },
                             .onSignal = [this](const MarketAsset& a) { _openSignal(a); }});
  auto* scroll = new SidewaysScroll(card);
  scroll->setObjectName("marketsTableScroll");
  scroll->setContent(m_table);
  m_tableScroll = scroll;
  lay->addWidget(scroll);
  return card;
}

QWidget* MarketsScreen::_buildPagination() {
  auto* row = new QWidget(this);
  row->setObjectName("marketsPagination");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(4, 0, 4, 0);
  lay->setSpacing(10);
  auto* total = TextLabel::styled({}, 12.5, QFont::Normal, 0.55, row);
  total->setObjectName("marketsTotal");
  lay->addWidget(total, 1);
  m_totalText = total;
  auto* prev = new PageButton(MI::chevron_left, row);
  prev->setObjectName("marketsPrev");
  connect(prev, &QAbstractButton::clicked, this, [this] { _goToPage(page() - 1); });
  lay->addWidget(prev);
  auto* pageText = TextLabel::styled({}, 12.5, QFont::Medium, 0.8, row);
  pageText->setObjectName("marketsPage");
  lay->addWidget(pageText);
  m_pageText = pageText;
  auto* next = new PageButton(MI::chevron_right, row);
  next->setObjectName("marketsNext");
  connect(next, &QAbstractButton::clicked, this, [this] { _goToPage(page() + 1); });
  lay->addWidget(next);
  m_prev = prev;
  m_next = next;
  return row;
}

QWidget* MarketsScreen::_emptyState() {
  auto* box = new QWidget(this);
  box->setObjectName("marketsEmpty");
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 48, 0, 0);
  lay->addWidget(new EmptyMessage(MI::search_off, "No assets found", "Try a different name or symbol.",
                                  EmptyMessage::Look{.iconPx = 44, .iconAlpha = 0.3}, box));
  return box;
}

QWidget* MarketsScreen::_staleLine() {
  const LoadViews::StaleLine line = LoadViews::staleLine(this, "markets", [this] {
    if (m_failed) m_wanted = m_failed->query;
    _load(true);
    _readAgainWhatFailed();
  });
  m_staleText = line.text;
  return line.view;
}

QWidget* MarketsScreen::_sentimentStaleLine() {
  const LoadViews::StaleLine line = LoadViews::staleLine(this, "marketCards", [this] { _readFailedCards(); });
  m_sentimentStaleText = line.text;
  return line.view;
}

QWidget* MarketsScreen::_watchlistFailedLine() {
  const LoadViews::StaleLine line = LoadViews::staleLine(this, "watchlist", [this] {
    if (!m_watchlist.isReading()) _loadWatchlist(true);
  });
  m_watchlistFailedText = line.text;
  return line.view;
}

QWidget* MarketsScreen::_signalBadgesStaleLine() {
  const LoadViews::StaleLine line = LoadViews::staleLine(this, "signalBadges", [this] {
    if (!m_openSignals.isReading()) _loadOpenSignals();
  });
  m_signalBadgesStaleText = line.text;
  return line.view;
}

// ---- rendering

void MarketsScreen::render() {
  m_header->setSubtitle(subtitle());
  m_exportButton->setVisible(!assets().isEmpty());

  auto* toggle = static_cast<WatchToggle*>(m_watchToggle);
  const QList<MarketAsset> watched = watchAssets();
  toggle->setVisible(!watched.isEmpty());
  toggle->setState(int(watched.size()), _watchOnly);
  // A watchlist never read leaves no stars and no toggle: the line says why, with Retry. Stars kept
  // from before a read that failed, or in doubt after a change whose answer was lost, say so too.
  m_watchlistFailedText->setText(m_watchlist.hasValue() ? m_watchlist.error() : kWatchlistFailed);
  m_watchlistFailedBox->setVisible(m_watchlist.isFailed());

  const QList<MarketAsset> visible = _visibleAssets();
  // The watchlist view shows the watchlist whatever the page's load is doing.
  m_pane->showPhase(_watchOnly || (m_list.hasValue() && !m_list.isLoading()), !_watchOnly && m_list.isFailed(),
                    m_list.error());
  const bool table = !visible.isEmpty();
  // Coins of the page shown that could not be read: the others stay, and the line says how many.
  const MarketPage* shownPage = m_list.lastValue();
  const JsonRead::Rows<MarketAsset>* stars = m_watchlist.lastValue();
  const int leftOut = _watchOnly ? (stars ? stars->leftOut : 0) : (shownPage ? shownPage->data.leftOut : 0);
  m_leftOut.show(leftOut, QStringLiteral("coin"), QStringLiteral("coins"));
  // Never "no assets" for a page whose coins could not be read.
  m_emptyBox->setVisible(!table && leftOut == 0);
  m_tableCard->setVisible(table);
  m_pagination->setVisible(table && !_watchOnly);
  // A load the user asked for that failed over the rows, and a refresh that failed (or hung until
  // its time limit) alike: the rows stay, said to be from before.
  m_staleBox->setVisible(table && !_watchOnly && (m_failed.has_value() || m_list.isStale()));
  m_staleText->setText((m_failed ? m_failed->error : m_list.error()) + " The rows below are from before.");
  showSignalBadgesLine();

  // The mark is the sort of the rows shown: the watchlist's own, or the server's page's.
  if (_watchOnly)
    m_table->setSort(m_wanted.sortKey, m_wanted.ascending);
  else
    m_table->setSort(m_shown.sortKey, m_shown.ascending);
  m_table->setWatchedIds(watchIds());
  m_table->setAssets(visible);
  m_table->setMinimumWidth(m_table->minimumSizeHint().width());

  m_totalText->setText(QString::number(total()) + " assets");
  m_pageText->setText("Page " + QString::number(page()) + " of " + QString::number(pages()));
  m_prev->setEnabled(page() >= 2);
  m_next->setEnabled(page() < pages());
}

void MarketsScreen::showSignalBadgesLine() {
  // The badges kept from before a read of the open signals that failed: their own line, over the
  // rows that carry them, while rows show; the rows themselves are as fresh as their own read.
  // Never read, the badges are absent and said to be, as the cards and the watchlist are.
  m_signalBadgesStaleText->setText(m_openSignals.hasValue() ? kSignalBadgesStale : kSignalBadgesFailed);
  m_signalBadgesStaleBox->setVisible(m_tableCard->isVisibleTo(this) && m_openSignals.isFailed());
}

void MarketsScreen::_overviewStrip() {
  auto* strip = static_cast<QVBoxLayout*>(m_strip->layout());
  // The cards are made again from the new data; the row they sit in is kept.
  if (m_cardsRow->parent()) strip->removeItem(m_cardsRow);
  clearLayout(strip);
  // The movers card is updated in place, so that it keeps the tab the user chose.
  const MarketOverview* overview = m_overview.lastValue();
  const FearGreedIndex* fearGreed = m_fearGreed.lastValue();
  MarketMoversCard* movers = overview && overview->hasLists() ? m_moversCard : nullptr;
  while (QLayoutItem* item = m_cardsRow->takeAt(0)) {
    if (QWidget* w = item->widget(); w && w != movers) w->deleteLater();
    delete item;
  }
  m_stats = nullptr;
  m_fearGreedCard = nullptr;
  m_moversCard = movers;

  if (overview && overview->global) {
    m_stats = new MarketStatsRow(*overview->global, m_strip);
    strip->addWidget(m_stats);
  }
  if (fearGreed) m_fearGreedCard = new FearGreedCard(*fearGreed, m_strip);
  if (m_moversCard)
    m_moversCard->setOverview(*overview);
  else if (overview && overview->hasLists())
    m_moversCard = new MarketMoversCard(*overview, [this](const OverviewCoin& c) { _openCoinChart(c); }, m_strip);
  if (m_fearGreedCard) m_cardsRow->addWidget(m_fearGreedCard, 1);
  if (m_moversCard) m_cardsRow->addWidget(m_moversCard, 0);
  strip->addLayout(m_cardsRow);
  m_strip->setVisible(m_stats || m_fearGreedCard || m_moversCard);
  // One line for the cards: those that never loaded are named, those kept from before said so.
  QStringList said;
  if (m_overview.isFailed() && !m_overview.hasValue()) said << kOverviewFailed;
  if (m_fearGreed.isFailed() && !m_fearGreed.hasValue()) said << kFearGreedFailed;
  if (sentimentStale()) said << kSentimentStale;
  m_sentimentStaleText->setText(said.join(' '));
  m_sentimentStaleBox->setVisible(!said.isEmpty());
  if (m_header) m_header->setSubtitle(subtitle());
  placeCards();
}

void MarketsScreen::placeCards() {
  const QWidget* win = window();
  const bool wide = win && win->width() >= kCardsRowFrom && m_fearGreedCard && m_moversCard;
  m_cardsRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (m_moversCard) {
    if (wide)
      m_moversCard->setFixedWidth(kMoversWidth);
    else {
      m_moversCard->setMinimumWidth(0);
      m_moversCard->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
}

void MarketsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int gutter = width() < Style::kNarrowWidth ? 16 : 24;
  if (auto* holder = m_scroll->widget()) holder->layout()->setContentsMargins(gutter, gutter, gutter, holder->layout()->contentsMargins().bottom());
  placeCards();
}
