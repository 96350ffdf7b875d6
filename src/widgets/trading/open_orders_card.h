#pragma once
#include <QList>
#include <QWidget>

#include "widgets/trading/trade_card.h"

#include "services/exchange_service.h"
#include "widgets/common/load_views.h"

class TradePanel;
class ElidedLabel;
class GridKeys;
class OpenOrdersList;

// The open orders of the trade panel: a spinner until the first read succeeds, then the rows
// with a cancel button each (no confirmation, no busy state). A poll repaints the rows in place.
class OpenOrdersCard : public TradeCard {
  Q_OBJECT
 public:
  explicit OpenOrdersCard(TradePanel* panel, QWidget* parent = nullptr);
  void refresh();
  OpenOrdersList* list() const { return m_list; }
  bool showsSpinner() const;
  bool showsEmpty() const;
  QString countText() const;

 private:
  TradePanel* m_panel;
  ElidedLabel* m_count;
  LoadPane* m_pane;
  ElidedLabel* m_empty;
  OpenOrdersList* m_list;
};

// The rows of the open orders, painted: side badge, symbol over type · status, price ("Market"
// at 0) over quantity in the plain number text, the cancel button.
class OpenOrdersList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowH = 56;
  explicit OpenOrdersList(QWidget* parent = nullptr);
  void setOrders(QList<ExchangeOrder> orders);
  const QList<ExchangeOrder>& orders() const { return m_orders; }
  // badge, symbol, "type · status", price, quantity
  static QStringList rowTexts(const ExchangeOrder& o);
  QRect cancelRect(int row) const;
  // The keyboard's place: the list is one Tab stop, Up and Down move between the orders' cancel
  // buttons, Enter and Space press the one with the ring.
  GridKeys* keys() const { return m_keys; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {240, sizeHint().height()}; }

 Q_SIGNALS:
  void cancelTapped(const ExchangeOrder& order);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  int cancelAt(QPoint p) const;
  QList<ExchangeOrder> m_orders;
  int m_hoverCancel = -1;
  // The order whose cancel button the press went down on: a poll may move other orders under
  // the pointer before the release, and only that order may be cancelled.
  QString m_pressedOrderId;
  bool m_pressedCancel = false;
  GridKeys* m_keys = nullptr;
};
