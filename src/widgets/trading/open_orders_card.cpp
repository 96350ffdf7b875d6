/*
 * Shows the trade panel's open orders. OpenOrdersCard reads the panel's order load state on each
 * refresh() and passes the rows to OpenOrdersList, which paints them and reports a cancel by mouse
 * or keyboard as cancelTapped. The card forwards each cancelTapped straight to the panel's
 * _cancel. The refresh button and the load pane's Retry both go back to the panel to reload. The
 * list keeps the drawn orders, the hovered cancel button and the order a press went down on, and
 * its GridKeys reads those orders through callbacks.
 */
#include "widgets/trading/open_orders_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/refresh_button.h"
#include "widgets/trading/trade_panel.h"
#include "ui/tool_tip.h"
#include "ui/text_label.h"

OpenOrdersCard::OpenOrdersCard(TradePanel* panel, QWidget* parent) : TradeCard(parent), m_panel(panel) {
  setObjectName("openOrdersCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  // m_count is handed by address to tradeCardHeader, and refresh() at the end reads it, so the
  // header has to be built first.
  QHBoxLayout* head = tradeCardHeader("Open Orders", &m_count, "openOrdersCount", this);
  auto* reload = new RefreshButton([this]() -> QCoro::Task<> { co_await m_panel->loadOrders(); }, 18, this);
  reload->setObjectName("openOrdersRefresh");
  setPlainToolTip(reload, "Refresh");
  head->addWidget(reload);
  col->addLayout(head);
  auto* body = new QWidget(this);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  m_empty = tradeNotice("No open orders", "openOrdersEmpty", body);
  rows->addWidget(m_empty, 0, Qt::AlignHCenter);
  m_list = new OpenOrdersList(body);
  rows->addWidget(m_list);
  m_pane = new LoadPane(body, [this] { m_panel->retryOrders(); }, {{0, 8, 0, 8}, std::nullopt, "openOrders", 20, 2.5},
                        this);
  col->addWidget(m_pane);
  connect(m_list, &OpenOrdersList::cancelTapped, this, [this](const ExchangeOrder& o) { m_panel->_cancel(o); });
  // refresh() comes last because it touches m_count, m_empty, m_list and m_pane, which are all
  // made above it.
  refresh();
}

bool OpenOrdersCard::showsSpinner() const { return m_pane->showsSpinner(); }
bool OpenOrdersCard::showsEmpty() const { return !m_empty->isHidden(); }
// The count label is hidden at zero orders, so this reads empty rather than "0" then.
QString OpenOrdersCard::countText() const { return m_count->isHidden() ? QString() : m_count->text(); }

void OpenOrdersCard::refresh() {
  // "No open orders" only from orders read: a read that failed says so, with Retry.
  const LoadState<ExchangeOrders>& state = m_panel->ordersState();
  const ExchangeOrders* orders = state.lastValue();
  // With no value read yet, n is 0: the count and list hide, and the empty notice stays hidden too
  // because orders is null.
  const int n = orders ? int(orders->orders.size()) : 0;
  // "No open orders" only from an answer that says so, not one whose rows could not be read.
  m_empty->setVisible(orders && n == 0 && orders->orders.whole());
  m_count->setVisible(n > 0);
  m_count->setText(QString::number(n));
  m_list->setVisible(n > 0);
  // Without a value the list is given no rows, which drops whatever rows it drew before.
  m_list->setOrders(orders ? QList<ExchangeOrder>(orders->orders) : QList<ExchangeOrder>{});
  // The pane gets the whole load state, while the rows and the notice above are decided from its
  // last value alone.
  m_pane->show(state);
}

// ---- the rows

OpenOrdersList::OpenOrdersList(QWidget* parent) : QWidget(parent) {
  setObjectName("openOrdersList");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The grid has one column and one row per order. A cell counts only inside the list, sits on its
  // order's cancel button and emits cancelTapped for that row's order when pressed. The row check
  // there guards a cell left over from a longer list.
  m_keys = new GridKeys(this, {[this] { return int(m_orders.size()); }, [] { return 1; },
                               [this](GridKeys::Cell c) { return c.col == 0 && c.row >= 0 && c.row < m_orders.size(); },
                               [this](GridKeys::Cell c) { return cancelRect(c.row); },
                               [this](GridKeys::Cell c) {
                                 if (c.row >= 0 && c.row < m_orders.size()) Q_EMIT cancelTapped(m_orders[c.row]);
                               }});
  // A poll may reorder the rows: the keyboard's place stays on its order, so Enter never cancels
  // another one that moved under the ring.
  m_keys->setRowKey([this](int row) { return m_orders[row].orderId; });
}

void OpenOrdersList::setOrders(QList<ExchangeOrder> orders) {
  // A poll that brings the orders as drawn repaints nothing.
  if (orders == m_orders) return;
  // sizeHint depends only on the row count, so geometry is recomputed only when the count changes;
  // a poll that edits orders in place only repaints.
  const bool resized = orders.size() != m_orders.size();
  m_orders = std::move(orders);
  // GridKeys's callbacks read m_orders, so it is revalidated only once the new rows are in place.
  m_keys->revalidate();
  if (resized) updateGeometry();
  update();
}

// One 56 px row per order: 3 orders ask for 168 px of height.
QSize OpenOrdersList::sizeHint() const { return {360, int(m_orders.size()) * kRowH}; }

QStringList OpenOrdersList::rowTexts(const ExchangeOrder& o) {
  // An absent price compares below 0, so a missing price and one of 0 or less both read "Market";
  // a missing quantity reads as NumberText::kNoFigure.
  return {o.isBuy() ? "BUY" : "SELL", isolatedRun(o.symbol), isolatedRun(o.type) + " · " + isolatedRun(o.status),
          o.price > 0 ? NumberText::plain(*o.price) : QStringLiteral("Market"),
          o.qty ? NumberText::plain(*o.qty) : NumberText::kNoFigure};
}

// The button is a 30 px square 2 px from the right edge, centred in its row: at width 400, row 2
// gives x 368 and y 2 * 56 + 13 = 125.
QRect OpenOrdersList::cancelRect(int row) const { return QRect(width() - 32, row * kRowH + (kRowH - 30) / 2, 30, 30); }

int OpenOrdersList::cancelAt(QPoint p) const {
  // Only the row under the point is checked, and then only its button: a point between buttons or
  // past the last row gives -1.
  const int row = p.y() / kRowH;
  if (row < 0 || row >= m_orders.size()) return -1;
  return cancelRect(row).contains(p) ? row : -1;
}

void OpenOrdersList::mouseMoveEvent(QMouseEvent* e) {
  const int row = cancelAt(e->position().toPoint());
  // The hand cursor shows only over a cancel button, and a repaint happens only when the hovered
  // button changes, since that one is drawn in a stronger tint.
  setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (row != m_hoverCancel) {
    m_hoverCancel = row;
    update();
  }
}

void OpenOrdersList::leaveEvent(QEvent*) {
  // Leaving the widget clears the hover tint, since no move event follows.
  m_hoverCancel = -1;
  update();
}

void OpenOrdersList::mousePressEvent(QMouseEvent* e) {
  // A right or middle press leaves the recorded press untouched.
  if (e->button() != Qt::LeftButton) return;
  const int row = cancelAt(e->position().toPoint());
  m_pressedCancel = row >= 0;
  m_pressedOrderId = row >= 0 ? m_orders[row].orderId : QString();
}

void OpenOrdersList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const bool pressed = m_pressedCancel;
  const QString pressedId = m_pressedOrderId;
  m_pressedCancel = false;
  // The press record is cleared before anything is emitted, so every left release ends the
  // gesture, even one that lands off the button.
  m_pressedOrderId.clear();
  const int row = cancelAt(e->position().toPoint());
  // A click on a cancel button: pressed and released on the button of the same order.
  if (pressed && row >= 0 && m_orders[row].orderId == pressedId) {
    // The keyboard ring moves to the clicked button, so Enter afterwards acts on the same order
    // the mouse chose.
    m_keys->setCurrent({row, 0});
    Q_EMIT cancelTapped(m_orders[row]);
  }
}

void OpenOrdersList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const int w = width();
  const QFont badgeFont = Fonts::ui(10.5, QFont::Bold), symFont = Fonts::ui(13.5, QFont::DemiBold),
              smallFont = Fonts::ui(11.5), priceFont = Fonts::ui(13, QFont::DemiBold);
  const QFontMetrics symMetrics(symFont), smallMetrics(smallFont);
  // Only rows meeting the dirty rectangle are painted: a rect from y 60 to 170 paints rows 1 to 3,
  // or fewer if the list is shorter.
  const int first = std::max(0, e->rect().top() / kRowH);
  const int last = std::min<int>(int(m_orders.size()) - 1, e->rect().bottom() / kRowH);
  for (int i = first; i <= last; ++i) {
    const ExchangeOrder& o = m_orders[i];
    const QStringList t = rowTexts(o);
    const QRect r(0, i * kRowH, w, kRowH);
    const QColor side = o.isBuy() ? AppColors::up() : AppColors::down();
    const QRectF badge(r.x(), r.center().y() - 11, 44, 22);
    paintTradeBadge(p, c, badge, t[0], side, badgeFont, 6);
    const int rightW = 130;
    const int textX = int(badge.right()) + 12;
    // The text column takes what is left after the 56 px badge area, the 130 px price column and
    // the 44 px kept for the cancel button. At width 400 that is 400 - 56 - 130 - 44 = 170 px, and
    // 0 rather than negative on a narrow list.
    const int textW = std::max(0, w - textX - rightW - 44);
    p.setFont(symFont);
    p.setPen(c.text());
    p.drawText(QRect(textX, r.y() + 9, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(t[1], symMetrics, textW));
    p.setFont(smallFont);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRect(textX, r.y() + 29, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(t[2], smallMetrics, textW));
    const QRect right(w - 44 - rightW, r.y(), rightW, r.height());
    p.setFont(priceFont);
    p.setPen(c.text());
    // Price and quantity are not elided; they are right-aligned in the fixed 130 px column.
    p.drawText(QRect(right.x(), r.y() + 9, rightW, 20), Qt::AlignRight | Qt::AlignVCenter, t[3]);
    p.setFont(smallFont);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRect(right.x(), r.y() + 29, rightW, 18), Qt::AlignRight | Qt::AlignVCenter, t[4]);
    const QRect x = cancelRect(i);
    p.setPen(Qt::NoPen);
    // The hovered button is drawn at twice the tint of the others.
    p.setBrush(AppColors::withAlpha(AppColors::down(), i == m_hoverCancel ? 0.24 : 0.12));
    p.drawRoundedRect(x, 8, 8);
    Icons::paint(p, x, MI::close, AppColors::down(), 17);
    p.fillRect(QRect(0, r.bottom(), w, 1), c.surfaceRaised());
  }
  // The keyboard ring is drawn last so it lies over the rows.
  m_keys->paintRing(p, 8);
}
