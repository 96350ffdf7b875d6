#pragma once
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"
#include "widgets/trading/spot_ticket.h"

class MarketPickerDialog;
class ShownTimer;
class QGridLayout;
class QBoxLayout;
class OrderBookCard;
class OpenOrdersCard;
class TradeHistoryCard;
class ClosesSent;
class WriteFlow;
class FuturesTicket;
class TradeMarketHeader;
class TradeModeTabs;
class TextLabel;

// The Trade section of one exchange connection: the market, the buy and sell tickets (or the
// futures ticket), the order book, the open orders and the trade history. The panel owns the
// selected market, its book and the open orders; its sections read them from here and call back
// into it. The tickets place their own orders and the history card reads its own rows: the panel
// hands them the market (and the tickets the book and the balances), and reads its lists again
// when a ticket says an order went out. While it is shown it polls the book every 4 s and the
// open orders every 3 s; the polls stop while it is hidden and when it goes, and a new show reads
// both at once.
//
// Answers are tied to what they were asked for: the book and the orders polls are numbered, and a
// market selection forgets the book and the order list it shows and outdates every one asked
// before it, so nothing of a previous market is drawn as, or lands on, the market now selected. A poll answer older than the one drawn is dropped, and
// so is an orders answer asked before a cancel or an order was answered (it would bring back a
// cancelled order until the next poll).
//
// Kept by the overview while other sections show; shown again by it, the panel reads its market
// list and its trade history again behind what it shows.
class TradePanel : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  // The holdings are nothing while the account's balances could not be read: no free amount is
  // then 0, each is unknown.
  TradePanel(const ExchangeConnection& connection, std::optional<QList<ExchangeHolding>> holdings,
             QList<ExchangePosition> positions, std::function<void()> onChanged, QWidget* parent = nullptr);
  ~TradePanel() override;
  // The overview reloaded: fresh balances and positions; everything else is kept.
  void setAccount(std::optional<QList<ExchangeHolding>> holdings, QList<ExchangePosition> positions);
  void refreshQuietly() override;
  // The host's closes of the same account's positions, shared with the futures ticket (see
  // FuturesTicket::shareCloses); closesChanged after the host sent or ended some.
  void shareCloses(ClosesSent* closes);
  void closesChanged();

  static constexpr int kBookPollMs = 4000;
  static constexpr int kBookStaleAfter = 2;  // failed book polls in a row
  static constexpr int kOrdersPollMs = 3000;
  static inline const QString kBookFailed = QStringLiteral("Could not load the order book.");
  static inline const QString kOrdersFailed = QStringLiteral("Could not load your open orders.");
  static constexpr int kTicketsSideBySide = 720;  // panel width

  // ---- state
  const ExchangeConnection& connection() const { return m_connection; }
  const std::optional<QList<ExchangeHolding>>& holdings() const { return m_holdings; }
  const QList<ExchangePosition>& positions() const { return m_positions; }
  // The asset's free balance: 0 when the account's balances list none of it, nothing when they
  // could not be read or its row came without a free amount the panel could read (never taken for 0).
  std::optional<double> _free(const QString& asset) const;
  bool _supportsFutures() const { return m_connection.capabilities.futures; }
  const LoadState<JsonRead::Rows<Market>>& markets() const { return m_markets; }
  const std::optional<Market>& market() const { return m_market; }
  // The book and the open orders as last read: kept through a poll or a refresh
  // that fails; failed (shown with Retry) when no read has answered.
  std::optional<OrderBook> book() const { return lastOf(m_book); }
  const LoadState<OrderBook>& bookState() const { return m_book; }
  // The last read of the markets failed; the market's figures are from the list read before.
  bool marketsStale() const { return m_markets.isStale(); }
  QWidget* marketsStaleLine() const { return m_staleLine; }
  QWidget* marketsLeftOutLine() const { return m_leftOut.view; }
  // The last polls of the book failed: its prices are no longer live.
  bool bookStale() const { return m_bookFailures >= kBookStaleAfter; }
  // A price was taken from the book of that side's ticket while the book was stale, and no poll
  // has succeeded since.
  bool priceFromOldBook(bool isBuy) const { return m_priceFromOldBook[isBuy ? 0 : 1]; }
  bool isLimit() const { return m_isLimit; }
  bool isFutures() const { return m_futures; }
  bool cancelling(const QString& orderId) const;
  // The panel's writes: the cancels, and the spot orders of both tickets, so one order runs at a
  // time across them; one held by a lost answer offers Check again at its ticket.
  WriteFlow* writes() const { return m_writes; }
  std::optional<ExchangeOrders> orders() const { return lastOf(m_orders); }
  const LoadState<ExchangeOrders>& ordersState() const { return m_orders; }
  int priceDecimals() const { return m_market ? m_market->pricePrecision : 2; }
  int amountDecimals() const { return m_market ? m_market->amountPrecision : 6; }
  QString quoteAsset() const { return m_market ? m_market->quoteAsset : QStringLiteral("USDT"); }
  QString baseAsset() const { return m_market ? m_market->baseAsset : QString(); }

  // ---- actions
  void _selectMarket(const Market& market);
  void _openMarketPicker();
  void setLimit(bool limit);
  void setFutures(bool futures);
  // A tap on a level of the book: Limit, and its price into the ticket of that side.
  void takeLevelPrice(double price, bool bids);
  void _loadBook();
  // A book the poll read for the market selected, drawn (also the benchmark's way in).
  void showBook(OrderBook book);
  void _loadOrders();
  // Retry on a failed first read: the read, with the spinner again.
  void retryBook();
  void retryOrders();
  void _cancel(const ExchangeOrder& order);
  void openRiskCalculator();
  // The awaitable forms (tests, the refresh buttons); afresh shows the spinner while it reads (Retry).
  QCoro::Task<> loadBook(bool afresh = false);
  QCoro::Task<> loadOrders(bool afresh = false);
  // Quietly, the list on screen stays until the new one comes, and stays when the read fails.
  QCoro::Task<> loadMarkets(bool quiet = false);

  // The sections, for the overview's layout checks and tests.
  SpotTicket* ticket(bool isBuy) const { return isBuy ? m_buyTicket : m_sellTicket; }
  FuturesTicket* futuresTicket() const { return m_futuresTicket; }
  OrderBookCard* orderBookCard() const { return m_bookCard; }
  OpenOrdersCard* openOrdersCard() const { return m_ordersCard; }
  TradeHistoryCard* historyCard() const { return m_historyCard; }
  bool ticketsSideBySide() const;
  bool headerOneRow() const;
  bool pollsRunning() const;
  ShownTimer* bookTimer() const { return m_bookTimer; }
  ShownTimer* ordersTimer() const { return m_ordersTimer; }

  // Repaints every section from the state.
  void rebuild();
  // Repaints the sections that show the book: header prices, the tickets and the book itself.
  void refreshBook();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void start();
  void layoutTickets();
  QCoro::Task<> doCancel(ExchangeOrder order);
  // The orders read again after a write's answer: every read asked before it is stale.
  QCoro::Task<> loadOrdersAfterWrite();
  QCoro::Task<> doOpenPicker();
  void bookPollFailed();
  void bookPollMissed();
  // An order was placed, closed or may have been: the orders, the history and the host read again.
  void ordersChanged();
  // What the ticket of that side is handed from the panel's state.
  SpotTicketInputs spotInputs(bool isBuy) const;

  template <class T>
  static std::optional<T> lastOf(const LoadState<T>& state) {
    const T* v = state.lastValue();
    return v ? std::optional<T>(*v) : std::nullopt;
  }

  ExchangeConnection m_connection;
  std::optional<QList<ExchangeHolding>> m_holdings;
  QList<ExchangePosition> m_positions;
  std::function<void()> m_onChanged;

  LoadState<JsonRead::Rows<Market>> m_markets;
  // The picker opened while the list was not there: it shows each load's outcome.
  QPointer<MarketPickerDialog> m_picker;
  std::optional<Market> m_market;
  LoadState<OrderBook> m_book;
  int m_bookFailures = 0;  // book polls in a row without a book: failed, or due while one was out
  bool m_priceFromOldBook[2] = {false, false};  // buy, sell
  bool m_isLimit = true;
  bool m_futures = false;
  // Items: a spot order's side and market ("BUY BTCUSDT"), and "cancel:" and an order's id for a
  // cancel on its way, until the orders read after it answer (a second click on the same order
  // sends nothing).
  WriteFlow* m_writes = nullptr;
  LoadState<ExchangeOrders> m_orders;

  bool m_started = false;
  ShownTimer* m_bookTimer;
  ShownTimer* m_ordersTimer;

  QWidget* m_staleLine;
  TextLabel* m_staleText;
  LoadViews::LeftOutLine m_leftOut;  // the markets the list shown could not read
  TradeMarketHeader* m_header;
  TradeModeTabs* m_tabs = nullptr;
  QWidget* m_tickets;
  QBoxLayout* m_ticketsLayout;
  SpotTicket* m_buyTicket;
  SpotTicket* m_sellTicket;
  FuturesTicket* m_futuresTicket = nullptr;
  OrderBookCard* m_bookCard;
  OpenOrdersCard* m_ordersCard;
  TradeHistoryCard* m_historyCard;
};
