#pragma once
#include <optional>
#include <QList>
#include <QWidget>

#include "widgets/trading/trade_card.h"

#include "services/exchange_service.h"
#include "widgets/common/load_views.h"

class TradePanel;
class ElidedLabel;
class QBoxLayout;
class OrderBookColumn;

// The order book of the trade panel: the first nine levels of each side with depth bars, Buyers
// and Sellers side by side from 620 px inside the card. A tap on a level takes its price into the
// ticket of that side; the calculator icon opens the risk calculator.
class OrderBookCard : public TradeCard {
  Q_OBJECT
 public:
  static constexpr int kLevels = 9;
  static constexpr int kSideBySide = 620;  // width inside the card

  explicit OrderBookCard(TradePanel* panel, QWidget* parent = nullptr);
  void refresh();
  bool sideBySide() const;
  OrderBookColumn* column(bool bids) const { return bids ? m_bids : m_asks; }
  bool showsEmpty() const;
  // "Live", or "Reconnecting…" while the book's polls fail.
  QString liveText() const;

  // The running sums of the first nine levels' totals, row by row.
  static QList<double> runningSums(const QList<DepthLevel>& levels);
  // The depth bar of each shown row: its running sum over the column's largest, 0..1.
  static QList<double> barFractions(const QList<DepthLevel>& levels);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  TradePanel* m_panel;
  ElidedLabel* m_symbol;
  ElidedLabel* m_empty;
  LoadPane* m_pane;
  ElidedLabel* m_live;
  QWidget* m_liveDot;
  bool m_drawnStale = false;  // the dot's colour as last drawn
  QWidget* m_columns;
  QBoxLayout* m_columnsLayout;
  OrderBookColumn* m_bids;
  OrderBookColumn* m_asks;
};

// One side of the book, painted: its title, the header row and up to nine rows over their bars.
// A new book repaints it in place.
class OrderBookColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTitleH = 24;
  static constexpr int kHeaderH = 20;
  static constexpr int kRowH = 26;

  OrderBookColumn(bool bids, QWidget* parent = nullptr);
  void setLevels(QList<DepthLevel> levels, int priceDecimals, int amountDecimals);
  int rowCount() const { return int(m_levels.size()); }
  QRect rowRect(int row) const;
  // The texts of a row as drawn: price, amount, total.
  QStringList rowTexts(int row) const;
  double barFraction(int row) const { return m_fractions.value(row); }
  class GridKeys* keys() const { return m_keys; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

 Q_SIGNALS:
  void levelTapped(double price);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  int rowAt(QPoint p) const;
  bool m_bids;
  QList<DepthLevel> m_levels;
  QList<double> m_fractions;
  int m_priceDecimals = 2;
  int m_amountDecimals = 6;
  int m_hover = -1;
  std::optional<double> m_pressedPrice;
  class GridKeys* m_keys = nullptr;
};
