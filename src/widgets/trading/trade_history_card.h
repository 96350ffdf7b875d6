#pragma once
#include <QList>
#include <QWidget>

#include "widgets/trading/trade_card.h"

#include "services/exchange_service.h"
#include "widgets/common/load_views.h"

class TradePanel;
class ElidedLabel;
class Chip;
class Button;
class TextField;
class ExportButton;
class TradeHistoryList;

// The "Trade History" card of the trade panel: all markets or this market, a search over pair,
// side, type and status, five sort orders, pages of 10 and the export of every visible row.
class TradeHistoryCard : public TradeCard {
  Q_OBJECT
 public:
  explicit TradeHistoryCard(TradePanel* panel, QWidget* parent = nullptr);
  void refresh();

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
  TradePanel* m_panel;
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
