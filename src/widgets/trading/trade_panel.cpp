#include "widgets/trading/trade_panel.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include "ui/shown_timer.h"
#include <algorithm>

#include "services/number_text.h"
#include "ui/anim.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "services/api_call.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "ui/text_label.h"
#include "widgets/kit/chip.h"
#include "widgets/common/write_flow.h"
#include "widgets/trading/trade_card.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/market_picker_dialog.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/order_book_card.h"
#include "widgets/trading/risk_calculator_dialog.h"
#include "widgets/trading/spot_ticket.h"
#include "widgets/trading/trade_history_card.h"
#include "ui/server_text.h"

namespace {
const QString kPanelConnectionError = QStringLiteral("Connection error.");
const QString kMarketsFailed = QStringLiteral("Could not fetch markets.");
constexpr int kPanelHeaderOneRow = 520;  // width inside the header card
constexpr int kPanelHeaderPad = 16;
}  // namespace

// ---- the market header: selector, BUY and SELL prices, Limit and Market

class TradeMarketSelector : public Pressable {
 public:
  TradeMarketSelector(QWidget* parent) : Pressable(parent) {
    setObjectName("tradeMarketSelector");
    setFixedHeight(40);
    setMinimumWidth(160);
    m_spinner = new Spinner(this, 16, 2);
  }
  void set(bool loading, const QString& symbol) {
    m_loading = loading;
    m_symbol = symbol;
    setEnabled(!loading);
    m_spinner->setVisible(loading);
    update();
  }
  QString shownText() const { return m_loading ? QString() : m_symbol.isEmpty() ? "Select market" : m_symbol; }
  bool loading() const { return m_loading; }

 protected:
  void resizeEvent(QResizeEvent*) override { m_spinner->move(14, (height() - 16) / 2); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintCard(p, rect(), 10, c.background(), c.text(0.08));
    paintHighlight(p, c, 10);
    if (!m_loading) {
      p.setFont(m_symbol.isEmpty() ? Fonts::ui(14) : Fonts::ui(14, QFont::Bold));
      p.setPen(m_symbol.isEmpty() ? c.secondaryText(0.45) : c.text());
      p.drawText(rect().adjusted(14, 0, -36, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }
    Icons::paint(p, QRectF(width() - 32, (height() - 22) / 2.0, 22, 22), MI::arrow_drop_down, c.text(0.6), 22);
  }

 private:
  bool m_loading = true;
  QString m_symbol;
  Spinner* m_spinner;
};

class TradeMarketHeader : public TradeCard {
 public:
  explicit TradeMarketHeader(TradePanel* panel) : TradeCard(panel), m_panel(panel) {
    setObjectName("tradeMarketHeader");
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(kPanelHeaderPad, 12, kPanelHeaderPad, 12);
    m_grid->setHorizontalSpacing(18);
    m_grid->setVerticalSpacing(10);
    m_selector = new TradeMarketSelector(this);
    connect(m_selector, &QAbstractButton::clicked, panel, [panel] { panel->_openMarketPicker(); });
    m_tags = new QWidget(this);
    auto* tags = new QHBoxLayout(m_tags);
    tags->setContentsMargins(0, 0, 0, 0);
    tags->setSpacing(22);
    auto tag = [this, tags](const QString& label, ElidedLabel*& value, QColor color) {
      auto* box = new QVBoxLayout;
      box->setSpacing(1);
      auto* l = ElidedLabel::styled(
          label, 10.5, QFont::DemiBold, [](const AppColors& c) { return c.text(0.45); }, m_tags);
      box->addWidget(l);
      value = ElidedLabel::styled(
          {}, 15, QFont::Bold, [color](const AppColors&) { return color; }, m_tags);
      value->setMinimumWidth(70);
      // The prices change with each book: their column keeps its width while only digits change.
      value->setSteadyDigits(true);
      box->addWidget(value);
      tags->addLayout(box);
    };
    tag("BUY", m_buy, AppColors::up());
    m_buy->setObjectName("tradeBuyPrice");
    tag("SELL", m_sell, AppColors::down());
    m_sell->setObjectName("tradeSellPrice");
    tags->addStretch(1);
    m_chips = new QWidget(this);
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    m_limit = new Chip("Limit", tradeChoiceStyle(32, 12.5, 14), m_chips);
    m_limit->setObjectName("tradeLimitChip");
    m_market = new Chip("Market", tradeChoiceStyle(32, 12.5, 14), m_chips);
    m_market->setObjectName("tradeMarketChip");
    connect(m_limit, &QAbstractButton::clicked, panel, [panel] { panel->setLimit(true); });
    connect(m_market, &QAbstractButton::clicked, panel, [panel] { panel->setLimit(false); });
    chips->addWidget(m_limit);
    chips->addWidget(m_market);
    chips->addStretch(1);
    place(true);
  }
  void refresh() {
    const auto& market = m_panel->market();
    const LoadState<JsonRead::Rows<Market>>& markets = m_panel->markets();
    m_selector->set(!markets.hasValue() && !markets.isFailed(), market ? market->symbol : QString());
    const OrderBook* book = m_panel->bookState().lastValue();
    const int d = m_panel->priceDecimals();
    auto price = [d](bool has, double v) { return has && v != 0 ? NumberText::fixed(v, d) : QStringLiteral("—"); };
    m_buy->setText(price(book != nullptr, book ? book->buyPrice : 0));
    m_sell->setText(price(book != nullptr, book ? book->sellPrice : 0));
    // A longer price would be drawn cut until the queued layout passes reach the header, a frame
    // or two later: the labels' row and the header take the new widths before the next paint.
    if (m_buy->width() < m_buy->sizeHint().width() || m_sell->width() < m_sell->sizeHint().width()) {
      m_tags->layout()->activate();
      m_grid->activate();
    }
    m_limit->setSelected(m_panel->isLimit());
    m_market->setSelected(!m_panel->isLimit());
  }
  bool oneRow() const { return m_oneRow; }
  TradeMarketSelector* selector() const { return m_selector; }
  QString buyText() const { return m_buy->text(); }
  QString sellText() const { return m_sell->text(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    TradeCard::resizeEvent(e);
    place(width() - 2 * kPanelHeaderPad >= kPanelHeaderOneRow);
  }

 private:
  void place(bool oneRow) {
    if (oneRow == m_oneRow && m_placed) return;
    m_placed = true;
    m_oneRow = oneRow;
    for (QWidget* w : {static_cast<QWidget*>(m_selector), m_tags, m_chips}) m_grid->removeWidget(w);
    for (int i = 0; i < 4; ++i) m_grid->setColumnStretch(i, 0);
    if (oneRow) {
      m_selector->setFixedWidth(200);
      m_grid->addWidget(m_selector, 0, 0);
      m_grid->addWidget(m_tags, 0, 1);
      m_grid->setColumnStretch(2, 1);
      m_grid->addWidget(m_chips, 0, 3, Qt::AlignRight);
    } else {
      m_selector->setMinimumWidth(0);
      m_selector->setMaximumWidth(QWIDGETSIZE_MAX);
      m_grid->addWidget(m_selector, 0, 0, 1, 4);
      m_grid->addWidget(m_tags, 1, 0, 1, 4);
      m_grid->addWidget(m_chips, 2, 0, 1, 4);
    }
  }

  TradePanel* m_panel;
  QGridLayout* m_grid;
  TradeMarketSelector* m_selector;
  QWidget* m_tags;
  ElidedLabel* m_buy;
  ElidedLabel* m_sell;
  QWidget* m_chips;
  Chip* m_limit;
  Chip* m_market;
  bool m_oneRow = true;
  bool m_placed = false;
};

// One of the Spot and Futures tabs: its highlight (tint, accent border, icon and bold label)
// fades in and out over 150 ms.
class TradeModeTab : public Pressable {
 public:
  TradeModeTab(const QString& label, char16_t icon, QWidget* parent)
      : Pressable(parent), m_label(label), m_icon(icon), m_on(new Anim(this)) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_on->onTick = [this] { update(); };
  }
  void setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    m_on->animateTo(on ? 1 : 0, 150);
  }
  bool isSelected() const { return m_selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const double t = m_on->value();
    auto mix = [t](QColor a, QColor b) {
      return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                              a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    paintCard(p, rect(), 10, mix(c.surface(), AppColors::withAlpha(AppColors::accent(), 0.14)),
              mix(c.text(0.08), AppColors::accent()));
    paintHighlight(p, c, 10);
    const QColor ink = mix(c.secondaryText(0.6), c.accentText());
    const QFont font = Fonts::ui(13.5, t > 0.5 ? QFont::Bold : QFont::Medium);
    const int textW = QFontMetrics(font).horizontalAdvance(m_label);
    const double x = (width() - (16 + 6 + textW)) / 2.0;
    Icons::paint(p, QRectF(x, (height() - 16) / 2.0, 16, 16), m_icon, ink, 16);
    p.setFont(font);
    p.setPen(c.readable(ink));
    p.drawText(QRectF(x + 22, 0, textW + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
  }

 private:
  QString m_label;
  char16_t m_icon;
  Anim* m_on;
  bool m_selected = false;
};

// The Spot and Futures tabs of a connection with futures.
class TradeModeTabs : public QWidget {
 public:
  explicit TradeModeTabs(TradePanel* panel) : QWidget(panel) {
    setObjectName("tradeModeTabs");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spot = new TradeModeTab("Spot", MI::swap_horiz, this);
    m_spot->setObjectName("tradeSpotTab");
    m_futures = new TradeModeTab("Futures", MI::show_chart, this);
    m_futures->setObjectName("tradeFuturesTab");
    row->addWidget(m_spot, 1);
    row->addWidget(m_futures, 1);
    connect(m_spot, &QAbstractButton::clicked, panel, [panel] { panel->setFutures(false); });
    connect(m_futures, &QAbstractButton::clicked, panel, [panel] { panel->setFutures(true); });
  }
  void refresh(bool futures) {
    m_spot->setSelected(!futures);
    m_futures->setSelected(futures);
  }

 private:
  TradeModeTab* m_spot;
  TradeModeTab* m_futures;
};

// ---- the panel

TradePanel::TradePanel(const ExchangeConnection& connection, std::optional<QList<ExchangeHolding>> holdings,
                       QList<ExchangePosition> positions, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      m_connection(connection),
      m_holdings(std::move(holdings)),
      m_positions(std::move(positions)),
      m_onChanged(std::move(onChanged)) {
  m_writes = new WriteFlow(this);
  // The orders read checks the orders and the opens of the futures ticket beside them.
  m_writes->checksWhenRead(m_orders);
  m_orders.whenRead([this] {
    if (m_futuresTicket) m_futuresTicket->opens()->readSucceeded();
  });
  connect(m_writes, &WriteFlow::changed, this, [this] { rebuild(); });
  setObjectName("tradePanel");
  // The polls run while the panel is on screen; shown again after a period fell due (the overview
  // kept it hidden), each reads once at once rather than a whole period later.
  // A poll due while the book read before it is still out brings no book either: it counts
  // towards "Reconnecting…" as a failed one does.
  m_bookTimer = new ShownTimer(this, kBookPollMs);
  m_bookTimer->poll(m_book, [this] { _loadBook(); }, [this] { bookPollMissed(); });
  m_ordersTimer = new ShownTimer(this, kOrdersPollMs);
  m_ordersTimer->poll(m_orders, [this] { _loadOrders(); });

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  // A quiet read of the markets that fails keeps the figures drawn from the last list; without a
  // word they would pass for fresh.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "tradeMarkets", [this] {
    detachTask(this, [](TradePanel* self) { return self->loadMarkets(true); });
  });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  col->addWidget(m_staleLine);
  m_leftOut = LoadViews::leftOutLine(this, "tradeMarkets");
  col->addWidget(m_leftOut.view);
  m_header = new TradeMarketHeader(this);
  col->addWidget(m_header);
  if (_supportsFutures()) {
    m_tabs = new TradeModeTabs(this);
    col->addWidget(m_tabs);
  }
  m_tickets = new QWidget(this);
  m_ticketsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_tickets);
  m_ticketsLayout->setContentsMargins(0, 0, 0, 0);
  m_ticketsLayout->setSpacing(14);
  m_buyTicket = new SpotTicket(m_connection.id, m_writes, true, m_tickets);
  m_sellTicket = new SpotTicket(m_connection.id, m_writes, false, m_tickets);
  for (SpotTicket* t : {m_buyTicket, m_sellTicket})
    connect(t, &SpotTicket::orderSent, this, [this] { ordersChanged(); });
  m_ticketsLayout->addWidget(m_buyTicket, 1);
  m_ticketsLayout->addWidget(m_sellTicket, 1);
  col->addWidget(m_tickets);
  if (_supportsFutures()) {
    m_futuresTicket = new FuturesTicket(m_connection, [this] { ordersChanged(); }, this);
    m_futuresTicket->setInputs(m_market, book(), m_positions);
    col->addWidget(m_futuresTicket);
  }
  m_bookCard = new OrderBookCard(this, this);
  col->addWidget(m_bookCard);
  m_ordersCard = new OpenOrdersCard(this, this);
  col->addWidget(m_ordersCard);
  m_historyCard = new TradeHistoryCard(m_connection, this);
  col->addWidget(m_historyCard);
  col->addStretch(1);
  rebuild();
}

TradePanel::~TradePanel() = default;

void TradePanel::setAccount(std::optional<QList<ExchangeHolding>> holdings, QList<ExchangePosition> positions) {
  m_holdings = std::move(holdings);
  m_positions = std::move(positions);
  rebuild();
}

void TradePanel::shareCloses(ClosesSent* closes) {
  if (m_futuresTicket) m_futuresTicket->shareCloses(closes);
}

void TradePanel::closesChanged() {
  if (m_futuresTicket) m_futuresTicket->closesChanged();
}

std::optional<double> TradePanel::_free(const QString& asset) const {
  if (!m_holdings) return std::nullopt;
  const QString want = asset.toUpper();
  for (const ExchangeHolding& h : *m_holdings)
    if (h.asset.toUpper() == want) return h.free;
  return 0.0;
}

SpotTicketInputs TradePanel::spotInputs(bool isBuy) const {
  return {.market = m_market,
          .book = book(),
          .limit = m_isLimit,
          .free = _free(isBuy ? quoteAsset() : baseAsset()),
          .priceFromOldBook = priceFromOldBook(isBuy)};
}

bool TradePanel::ticketsSideBySide() const { return m_ticketsLayout->direction() == QBoxLayout::LeftToRight; }
bool TradePanel::headerOneRow() const { return m_header->oneRow(); }
bool TradePanel::pollsRunning() const { return m_bookTimer->isActive() || m_ordersTimer->isActive(); }

// ---- life

void TradePanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!m_started) {
    start();
    m_bookTimer->start();
    m_ordersTimer->start();
  } else if (m_markets.isFailed()) {
    // Shown again: a market list that failed to load gets another try.
    detachTask(this, [](TradePanel* self) { return self->loadMarkets(); });
  }
}

void TradePanel::start() {
  m_started = true;
  detachTask(this, [](TradePanel* self) { return self->loadMarkets(); });
  _loadOrders();
  m_historyCard->_loadHistory();
}

void TradePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutTickets();
}

void TradePanel::layoutTickets() {
  const auto dir = width() >= kTicketsSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (m_ticketsLayout->direction() != dir) m_ticketsLayout->setDirection(dir);
}

void TradePanel::rebuild() {
  const bool stale = marketsStale();
  if (stale) m_staleText->setText(m_markets.error());
  m_staleLine->setVisible(stale);
  // Markets the list came with that could not be read: the others can be chosen, and the line says
  // how many.
  m_leftOut.show(m_markets.lastValue() ? m_markets.lastValue()->leftOut : 0, QStringLiteral("market"),
                 QStringLiteral("markets"));
  m_header->refresh();
  if (m_tabs) m_tabs->refresh(m_futures);
  m_tickets->setVisible(!m_futures);
  m_buyTicket->setInputs(spotInputs(true));
  m_sellTicket->setInputs(spotInputs(false));
  if (m_futuresTicket) {
    m_futuresTicket->setVisible(m_futures);
    m_futuresTicket->setInputs(m_market, book(), m_positions);
  }
  m_bookCard->refresh();
  m_ordersCard->refresh();
}

void TradePanel::refreshBook() {
  m_header->refresh();
  m_buyTicket->setInputs(spotInputs(true));
  m_sellTicket->setInputs(spotInputs(false));
  if (m_futuresTicket) m_futuresTicket->setInputs(m_market, book(), m_positions);
  m_bookCard->refresh();
}

// ---- markets

void TradePanel::refreshQuietly() {
  detachTask(this, [](TradePanel* self) { return self->loadMarkets(true); });
  // A history read still out answers for this return: another would outdate it, and a back end
  // that hangs would never be said.
  if (!m_historyCard->historyState().isReading()) m_historyCard->_loadHistory();
}

QCoro::Task<> TradePanel::loadMarkets(bool quiet) {
  // One load at a time: the selector shows its spinner until it answers.
  if (m_markets.isReading()) co_return;
  QPointer<TradePanel> self(this);
  // A quiet read keeps the list on screen, and keeps it when it fails, until a new one comes.
  quiet = quiet && m_markets.hasValue();
  const int generation = quiet ? m_markets.beginQuiet() : m_markets.begin();
  if (!quiet) {
    m_header->refresh();
    if (m_picker) m_picker->setMarkets(m_markets);
  }
  ReadPair<JsonRead::Rows<Market>> reply;
  try {
    reply = co_await ExchangeService().markets(m_connection.id);
  } catch (...) {
    reply.second = kPanelConnectionError;
  }
  if (!self || !m_markets.isCurrent(generation)) co_return;
  // A failure keeps the list read before (a quiet read or not), under the line that says so.
  if (reply.first)
    m_markets.succeed(*reply.first);
  else
    m_markets.fail(reply.second.value_or(kMarketsFailed));
  // The market selected takes its figures from the list read now (its price is the risk
  // calculator's entry and the futures ticket's price before the book comes); what was typed and
  // the book shown stay.
  if (const JsonRead::Rows<Market>* fresh = m_markets.value(); fresh && m_market) {
    const auto same = std::find_if(fresh->begin(), fresh->end(),
                                   [this](const Market& m) { return m.symbol == m_market->symbol; });
    if (same != fresh->end()) m_market = *same;
  }
  rebuild();
  if (m_picker) m_picker->setMarkets(m_markets);
  const JsonRead::Rows<Market>* markets = m_markets.value();
  if (!m_market && markets && !markets->isEmpty()) {
    const auto btc = std::find_if(markets->begin(), markets->end(),
                                  [](const Market& m) { return m.symbol == QLatin1String("BTCUSDT"); });
    _selectMarket(btc != markets->end() ? *btc : markets->first());
  }
}

void TradePanel::_selectMarket(const Market& market) {
  m_market = market;
  // The book and the open orders are the market's own: what was read for the one left is no
  // figure of this one, kept or not. Every read still out is dropped, and the cards show loading
  // (then this market's rows, or its failure with Retry) rather than the other market's rows.
  m_orders.forget();
  m_book.forget();
  m_bookFailures = 0;
  m_priceFromOldBook[0] = m_priceFromOldBook[1] = false;
  for (SpotTicket* t : {m_buyTicket, m_sellTicket}) t->marketChosen(market);
  m_historyCard->setMarket(m_market);
  rebuild();
  _loadBook();
  _loadOrders();
  m_historyCard->_loadHistory();
}

void TradePanel::_openMarketPicker() {
  if (m_picker || (!m_markets.hasValue() && !m_markets.isFailed())) return;
  doOpenPicker();
}

QCoro::Task<> TradePanel::doOpenPicker() {
  QPointer<TradePanel> self(this);
  try {
    auto* dialog = new MarketPickerDialog(m_markets, [self] {
      if (self) detachTask(self.data(), [](TradePanel* panel) { return panel->loadMarkets(); });
    });
    m_picker = dialog;
    // A list that failed to load is asked for again as the picker opens; it shows the outcome.
    if (!m_markets.hasValue()) detachTask(this, [](TradePanel* panel) { return panel->loadMarkets(); });
    const std::optional<Market> chosen = co_await showMarketPicker(this, dialog);
    if (self && chosen) _selectMarket(*chosen);
  } catch (...) {
  }
}

void TradePanel::setLimit(bool limit) {
  m_isLimit = limit;
  rebuild();
}

void TradePanel::setFutures(bool futures) {
  if (!_supportsFutures()) return;
  m_futures = futures;
  rebuild();
}

void TradePanel::takeLevelPrice(double price, bool bids) {
  m_isLimit = true;
  if (bookStale()) m_priceFromOldBook[bids ? 0 : 1] = true;
  ticket(bids)->takePrice(price);
  rebuild();
}

void TradePanel::openRiskCalculator() {
  std::optional<double> account, entry;
  if (m_market) {
    account = _free(m_market->quoteAsset);
    entry = m_market->price;
  }
  detachTask(this, [account, entry, quote = quoteAsset()](TradePanel* self) {
    return showRiskCalculator(self, account, entry, quote);
  });
}

// ---- book and orders

void TradePanel::_loadBook() {
  detachTask(this, [](TradePanel* self) { return self->loadBook(); });
}

QCoro::Task<> TradePanel::loadBook(bool afresh) {
  // No market, no book to read, and no read marked out: choosing the market reads it, and the poll
  // is not held up meanwhile by a read never sent.
  if (!m_market) co_return;
  QPointer<TradePanel> self(this);
  const QString symbol = m_market->symbol;
  const int asked = afresh ? m_book.begin() : m_book.beginQuiet();
  if (afresh) refreshBook();
  ReadPair<OrderBook> reply;
  bool failed = false;
  try {
    reply = co_await ExchangeService().orderbook(m_connection.id, symbol);
  } catch (...) {
    failed = true;  // the poll keeps what is shown, but no longer as live
  }
  // One asked before another market was chosen (or a Retry) is that market's, or overtaken.
  if (!self || !m_book.isCurrent(asked)) co_return;
  // Only a book of the market asked for, and only while that selection still stands.
  if (failed || !reply.first || reply.first->symbol != symbol) {
    bookPollFailed();
    co_return;
  }
  showBook(std::move(*reply.first));
}

void TradePanel::showBook(OrderBook book) {
  m_book.succeed(std::move(book));
  m_bookFailures = 0;
  m_priceFromOldBook[0] = m_priceFromOldBook[1] = false;
  // A book arrives every few seconds: the orders and the history it does not touch stay as drawn,
  // and in the sections it does touch only the figures that changed are drawn again.
  refreshBook();
}

void TradePanel::bookPollFailed() {
  // A market with no book read yet shows the failure with Retry, never an empty book; one whose
  // book was read keeps it, and from the second miss in a row (one is not yet a lost feed) says it
  // is from before, beside "Reconnecting…". The sections change only when it turns stale.
  const bool firstFailure = !m_book.hasValue() && !m_book.isFailed();
  const bool wasStale = m_book.isStale();
  ++m_bookFailures;
  if (!m_book.hasValue() || m_bookFailures >= kBookStaleAfter)
    m_book.fail(kBookFailed);
  else
    m_book.endQuiet();
  if (m_bookFailures == kBookStaleAfter || firstFailure || m_book.isStale() != wasStale) refreshBook();
}

void TradePanel::bookPollMissed() {
  if (++m_bookFailures == kBookStaleAfter) refreshBook();
}

void TradePanel::retryBook() {
  if (!m_market) {
    // Nothing to read until a market is chosen: the spinner until then, and the choice reads it.
    m_book.forget();
    refreshBook();
    return;
  }
  detachTask(this, [](TradePanel* self) { return self->loadBook(true); });
}

void TradePanel::_loadOrders() {
  detachTask(this, [](TradePanel* self) { return self->loadOrders(); });
}

QCoro::Task<> TradePanel::loadOrders(bool afresh) {
  QPointer<TradePanel> self(this);
  const QString symbol = m_market ? m_market->symbol : QString();
  const int asked = afresh ? m_orders.begin() : m_orders.beginQuiet();
  if (afresh) m_ordersCard->refresh();
  ReadPair<ExchangeOrders> reply;
  try {
    reply = co_await ExchangeService().orders(m_connection.id, symbol);
  } catch (...) {
  }
  if (!self) co_return;
  // Older than the list shown, or asked before a cancel or an order was answered: it would bring
  // back an order that is gone (or hide one just placed) until the next poll. One asked before a
  // market was chosen (the unfiltered first read too) would show another market's orders.
  if (!m_orders.isCurrent(asked)) co_return;
  if (!reply.first) {
    // A poll that fails keeps the orders shown; with none read yet the card says so, with Retry.
    if (m_orders.hasValue() || m_orders.isFailed()) {
      m_orders.endQuiet();
      co_return;
    }
    m_orders.fail(kOrdersFailed);
  } else {
    m_orders.succeed(std::move(*reply.first));
  }
  m_ordersCard->refresh();
}

QCoro::Task<> TradePanel::loadOrdersAfterWrite() {
  m_orders.outdate();
  return loadOrders();
}

void TradePanel::retryOrders() {
  detachTask(this, [](TradePanel* self) { return self->loadOrders(true); });
}

void TradePanel::_cancel(const ExchangeOrder& order) {
  detachTask(this, [order](TradePanel* self) { return self->doCancel(order); });
}

bool TradePanel::cancelling(const QString& orderId) const { return m_writes->inFlight("cancel:" + orderId); }

QCoro::Task<> TradePanel::doCancel(ExchangeOrder order) {
  QPointer<TradePanel> self(this);
  WriteFlow::Write<std::optional<QString>> w;
  w.item = "cancel:" + order.orderId;
  w.send = [connection = m_connection.id, order] {
    return ExchangeService().cancelOrder(connection, order.orderId, order.symbol);
  };
  // An order gone from the list may as well have been filled: no read tells a cancel apart.
  w.texts = {
      .done = QStringLiteral("Order canceled"),
      .unknown = QStringLiteral("The order may have been cancelled. Check open orders before cancelling it again."),
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended || ended->outcome == WriteFlow::Outcome::NotDone) co_return;
  // A cancel that went through frees what the order held, so the balances are read again too.
  if (m_onChanged) m_onChanged();
  if (!self) co_return;
  co_await loadOrdersAfterWrite();
}

void TradePanel::ordersChanged() {
  detachTask(this, [](TradePanel* self) { return self->loadOrdersAfterWrite(); });
  m_historyCard->_loadHistory();
  if (m_onChanged) m_onChanged();
}
