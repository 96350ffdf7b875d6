#pragma once
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/trading/trade_card.h"

#include "services/exchange_service.h"
#include "services/export_service.h"
#include "ui/load_state.h"
#include "widgets/common/load_views.h"

class ElidedLabel;
class Chip;
class Button;
class TextField;
class ExportButton;
class TradeHistoryList;

// The "Trade History" card of the trade panel: all markets or this market, a search over pair,
// side, type and status, five sort orders, pages of 10 and the export of every visible row. It
// reads the connection's history itself; the panel tells it the market chosen and when an order
// may have changed the history.
class TradeHistoryCard : public TradeCard {
  Q_OBJECT
 public:
  static constexpr int kHistoryPageSize = 10;
  static inline const QString kHistoryFailed = QStringLiteral("Could not load your trade history.");

  explicit TradeHistoryCard(const ExchangeConnection& connection, QWidget* parent = nullptr);
  void refresh();
  // The panel chose a market: a history read per market starts again on it.
  void setMarket(const std::optional<Market>& market);

  // ---- the history as read, and what of it shows
  std::optional<QList<TradeHistoryEntry>> history() const {
    const JsonRead::Rows<TradeHistoryEntry>* v = m_history.lastValue();
    return v ? std::optional<QList<TradeHistoryEntry>>(*v) : std::nullopt;
  }
  const LoadState<JsonRead::Rows<TradeHistoryEntry>>& historyState() const { return m_history; }
  bool historyAll() const { return m_historyAll; }
  int historyPage() const { return m_historyPage; }
  QString historyQuery() const { return m_historyQuery; }
  QString historySort() const { return m_historySort; }
  bool _historyPerMarket() const;
  void _setHistoryScope(bool all);
  void setHistoryQuery(const QString& query);
  void setHistorySort(const QString& key);
  void _goToHistoryPage(int page);
  QList<TradeHistoryEntry> _visibleHistory() const;
  int _historyPageCount() const;
  QList<TradeHistoryEntry> _historyPageItems(const QList<TradeHistoryEntry>& visible) const;
  QCoro::Task<ExportResult> _exportHistory();
  // The sort and search rules on their own.
  static QList<TradeHistoryEntry> filterAndSort(QList<TradeHistoryEntry> rows, const QString& query, const QString& key);
  // Nothing when the figure that stands is one the answer lacked. A price of 0 is none either: a
  // market order cancelled before it filled has no price, and "@ 0" would be a price never paid.
  static std::optional<double> shownPrice(const TradeHistoryEntry& e) {
    if (e.avgPrice > 0) return e.avgPrice;
    return e.price && *e.price > 0 ? e.price : std::nullopt;
  }
  static std::optional<double> shownAmount(const TradeHistoryEntry& e) {
    return e.filledQty > 0 ? std::optional<double>(e.filledQty) : e.qty;
  }
  static QList<QJsonObject> exportRows(const QList<TradeHistoryEntry>& rows);

  // ---- reads
  void _loadHistory();
  // The awaitable form (tests, the refresh button).
  QCoro::Task<> loadHistory();
  // Retry on a failed first read: the spinner again, then the read (one of one market waits for
  // the market).
  void retryHistory();

  // The colour of a status: FILLED up, CANCELED/CANCELLED down, PARTIAL… amber, else the accent.
  static QColor statusColor(const QString& status);
  // badge, symbol, type, local time (or "—"), "amount @ price", status chip text
  static QStringList rowTexts(const TradeHistoryEntry& e);
  // "11–20 of 23"
  static QString pagerText(int page, int visible);

  TradeHistoryList* list() const { return m_list; }
  TextField* search() const { return m_search; }
  Chip* scopeChip(bool all) const { return all ? m_all : m_thisMarket; }
  Button* sortButton() const { return m_sort; }
  ExportButton* exportButton() const { return m_export; }
  Button* pagerButton(bool next) const { return next ? m_next : m_prev; }
  bool showsSpinner() const;
  QString emptyText() const;  // the body's notice, empty when rows show
  QString pagerLabel() const;  // empty when no pager shows
  QString titleSymbol() const;
  void openSortMenu();

 private:
  // Reads the history of the scope chosen; afresh shows the spinner (Retry), else it is quiet.
  QCoro::Task<> readHistory(bool afresh);
  // The history is one market's and no market is chosen yet: nothing can be read.
  bool _waitsForMarket() const;

  ExchangeConnection m_connection;
  std::optional<QString> m_market;  // the symbol of the market chosen on the panel
  LoadState<JsonRead::Rows<TradeHistoryEntry>> m_history;
  LoadViews::LeftOutLine m_leftOut;  // the past orders the history read could not read
  bool m_historyAll = true;
  int m_historyPage = 0;
  QString m_historyQuery;
  QString m_historySort = QStringLiteral("time");

  ElidedLabel* m_symbol;
  Chip* m_all;
  Chip* m_thisMarket;
  Button* m_sort;
  ExportButton* m_export;
  TextField* m_search;
  LoadPane* m_pane;
  ElidedLabel* m_empty;
  TradeHistoryList* m_list;
  QWidget* m_pager;
  ElidedLabel* m_pagerText;
  ElidedLabel* m_pageOf;
  Button* m_prev;
  Button* m_next;
};

// The rows of one page, painted.
class TradeHistoryList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowH = 58;
  explicit TradeHistoryList(QWidget* parent = nullptr);
  void setRows(QList<TradeHistoryEntry> rows);
  const QList<TradeHistoryEntry>& rows() const { return m_rows; }
  QSize sizeHint() const override { return {360, int(m_rows.size()) * kRowH}; }
  QSize minimumSizeHint() const override { return {240, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<TradeHistoryEntry> m_rows;
};
