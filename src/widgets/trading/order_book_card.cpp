/*
 * Shows the order book for the trade panel's market. On each refresh() OrderBookCard reads the
 * panel's book state, symbol, staleness and decimals, and hands the first nine bids and asks to
 * two OrderBookColumn widgets. Each column paints its title, header and rows over depth bars from
 * barFractions. A level chosen by mouse or keyboard is reported as levelTapped with its price,
 * which the card passes to the panel's takeLevelPrice along with the side. On every resize the
 * card stacks the columns, or lines them up side by side once its inner width reaches kSideBySide.
 */
#include "widgets/trading/order_book_card.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <utility>
#include <algorithm>

#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/grid_keys.h"
#include "ui/theme.h"
#include "widgets/common/color_dot.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/trading/trade_panel.h"
#include "ui/tool_tip.h"
#include "ui/text_label.h"

namespace {
// The card's horizontal padding; resizeEvent subtracts it twice to get the inner width.
constexpr int kBookPad = 16;

}  // namespace

OrderBookCard::OrderBookCard(TradePanel* panel, QWidget* parent) : TradeCard(parent), m_panel(panel) {
  setObjectName("orderBookCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kBookPad, 14, kBookPad, 14);
  col->setSpacing(10);
  QHBoxLayout* head = tradeCardHeader("Order Book", &m_symbol, "orderBookSymbol", this);
  auto* calc = new Button("Risk calculator", Button::Variant::Icon, this);
  calc->setObjectName("orderBookRiskCalculator");
  calc->setIcon(MI::calculate);
  setPlainToolTip(calc, "Risk calculator");
  connect(calc, &QAbstractButton::clicked, this, [this] { m_panel->openRiskCalculator(); });
  head->addWidget(calc);
  // The dot before "Live" follows the poll: green while books arrive, grey once they stop.
  m_liveDot = new ColorDot(
      [this](const AppColors& c) { return m_panel->bookStale() ? c.text(0.45) : AppColors::up(); }, 8, this);
  // The dot's colour comes from its lambda each time it paints, so refresh() has to ask it to
  // repaint when the staleness changes.
  m_liveDot->setObjectName("orderBookLiveDot");
  head->addWidget(m_liveDot);
  m_live = ElidedLabel::styled(
      "Live", 12, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, this);
  m_live->setObjectName("orderBookLive");
  head->addWidget(m_live);
  col->addLayout(head);

  auto* body = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(10);
  m_empty = tradeNotice("No order-book data", "orderBookEmpty", body);
  m_empty->setMinimumHeight(60);
  bodyCol->addWidget(m_empty, 0, Qt::AlignHCenter);

  m_columns = new QWidget(body);
  m_columnsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_columns);
  m_columnsLayout->setContentsMargins(0, 0, 0, 0);
  m_columnsLayout->setSpacing(16);
  m_bids = new OrderBookColumn(true, m_columns);
  m_asks = new OrderBookColumn(false, m_columns);
  m_columnsLayout->addWidget(m_bids, 1, Qt::AlignTop);
  m_columnsLayout->addWidget(m_asks, 1, Qt::AlignTop);
  bodyCol->addWidget(m_columns);
  // Retry in the load pane goes back to the panel to read the book again.
  m_pane = new LoadPane(body, [this] { m_panel->retryBook(); }, {{0, 8, 0, 8}, std::nullopt, "orderBook", 20, 2.5}, this);
  col->addWidget(m_pane);
  for (OrderBookColumn* c : {m_bids, m_asks}) {
    const bool bids = c == m_bids;
    // Each column's side is captured by value, so the panel learns whether the price came from the
    // bids or the asks.
    connect(c, &OrderBookColumn::levelTapped, this, [this, bids](double price) { m_panel->takeLevelPrice(price, bids); });
  }
  // refresh() runs last, once every widget it touches exists.
  refresh();
}

QList<double> OrderBookCard::runningSums(const QList<DepthLevel>& levels) {
  QList<double> out;
  double sum = 0;
  // Only the first kLevels levels count. For example, totals 2, absent and 3 give the sums 2, 2
  // and 5.
  for (int i = 0; i < std::min<qsizetype>(levels.size(), kLevels); ++i) {
    sum += levels[i].total.value_or(0);  // a level without its total draws no depth of its own
    out.append(sum);
  }
  return out;
}

QList<double> OrderBookCard::barFractions(const QList<DepthLevel>& levels) {
  const QList<double> sums = runningSums(levels);
  double most = 0;
  for (double s : sums) most = std::max(most, s);
  QList<double> out;
  // Each sum is divided by the largest: sums 2, 2 and 5 give 0.4, 0.4 and 1.0. With no totals at
  // all every bar is 0, so nothing is divided by zero.
  for (double s : sums) out.append(most > 0 ? std::clamp(s / most, 0.0, 1.0) : 0.0);
  return out;
}

bool OrderBookCard::showsEmpty() const { return !m_empty->isHidden(); }
QString OrderBookCard::liveText() const { return m_live->text(); }
bool OrderBookCard::sideBySide() const { return m_columnsLayout->direction() == QBoxLayout::LeftToRight; }

void OrderBookCard::refresh() {
  const auto& market = m_panel->market();
  // Without a market the symbol is cleared and hidden.
  m_symbol->setText(market ? isolatedRun(market->symbol) : QString());
  m_symbol->setVisible(market.has_value());
  const bool stale = m_panel->bookStale();
  m_live->setText(stale ? QString::fromUtf8("Reconnecting\u2026") : QStringLiteral("Live"));
  // Only a change in staleness repaints the dot; m_drawnStale remembers what it last showed.
  if (stale != m_drawnStale) m_liveDot->update();
  m_drawnStale = stale;
  // "No order-book data" only for a book that came empty: a read that failed says so, with Retry.
  const LoadState<OrderBook>& state = m_panel->bookState();
  const OrderBook* book = state.lastValue();
  // Nothing is live before a book has been read: no word beside the spinner or the failure.
  m_live->setVisible(book != nullptr);
  m_liveDot->setVisible(book != nullptr);
  // A book with both sides empty counts as empty, like no book at all, but only the read-but-empty
  // book shows the notice.
  const bool empty = !book || (book->bids.isEmpty() && book->asks.isEmpty());
  m_empty->setVisible(book && empty);
  m_columns->setVisible(!empty);
  m_pane->show(state);
  // An empty book leaves the columns hidden and returns before setLevels.
  if (empty) return;
  const int pd = m_panel->priceDecimals(), ad = m_panel->amountDecimals();
  // mid trims each side to nine levels, and the decimals come from the panel, so prices and
  // amounts follow the market's precision.
  m_bids->setLevels(book->bids.mid(0, kLevels), pd, ad);
  m_asks->setLevels(book->asks.mid(0, kLevels), pd, ad);
}

void OrderBookCard::resizeEvent(QResizeEvent* e) {
  TradeCard::resizeEvent(e);
  // Inner width is the card's width less both pads: at 652 px it is 620, which reaches kSideBySide
  // and lines the columns up left to right.
  const bool wide = width() - 2 * kBookPad >= kSideBySide;
  const auto dir = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // The direction is set only when it changes, so a plain resize does not relayout the columns.
  if (m_columnsLayout->direction() != dir) m_columnsLayout->setDirection(dir);
}

// ---- one column

OrderBookColumn::OrderBookColumn(bool bids, QWidget* parent) : QWidget(parent), m_bids(bids) {
  setObjectName(bids ? "orderBookBids" : "orderBookAsks");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // One Tab stop: Up and Down move between the levels, Enter and Space take the price of the one
  // with the ring, as a tap does.
  m_keys = new GridKeys(this, {[this] { return rowCount(); }, [] { return 1; },
                               [this](GridKeys::Cell c) { return c.col == 0 && c.row >= 0 && c.row < rowCount(); },
                               [this](GridKeys::Cell c) { return rowRect(c.row); },
                               [this](GridKeys::Cell c) {
                                 // The range check guards a keyboard cell that points past a
                                 // shorter book.
                                 if (c.row >= 0 && c.row < rowCount()) Q_EMIT levelTapped(m_levels[c.row].price);
                               }});
  // Levels shift as the book moves: the ring stays on its price, and Enter never takes the price
  // of a level that slid into its row.
  m_keys->setRowKey([this](int row) { return QString::number(m_levels[row].price, 'g', 17); });
}

void OrderBookColumn::setLevels(QList<DepthLevel> levels, int priceDecimals, int amountDecimals) {
  // A poll that brings the book as drawn repaints nothing.
  if (levels == m_levels && priceDecimals == m_priceDecimals && amountDecimals == m_amountDecimals) return;
  // The decimals take part in the check above because they change the drawn texts. A different
  // level count changes sizeHint, so geometry is recomputed only then.
  const bool grew = levels.size() != m_levels.size();
  m_levels = std::move(levels);
  // The fractions are computed once per new book and then read by paintEvent.
  m_fractions = OrderBookCard::barFractions(m_levels);
  m_priceDecimals = priceDecimals;
  m_amountDecimals = amountDecimals;
  if (grew) updateGeometry();
  // GridKeys reads m_levels through its callbacks, so it is revalidated after the swap.
  m_keys->revalidate();
  update();
}

// Title 24 plus header 20 plus 26 px per level: nine levels ask for 278 px.
QSize OrderBookColumn::sizeHint() const { return {280, kTitleH + kHeaderH + int(m_levels.size()) * kRowH}; }

QRect OrderBookColumn::rowRect(int row) const { return QRect(0, kTitleH + kHeaderH + row * kRowH, width(), kRowH); }

QStringList OrderBookColumn::rowTexts(int row) const {
  const DepthLevel& l = m_levels[row];
  // The price always has priceDecimals places, a missing amount or total reads as
  // NumberText::kNoFigure, and the total is given a scale suffix.
  return {NumberText::fixed(l.price, m_priceDecimals),
          l.quantity ? NumberText::fixedTrimmedUnsignedZero(*l.quantity, m_amountDecimals) : NumberText::kNoFigure,
          l.total ? NumberText::withScaleSuffix(*l.total) : NumberText::kNoFigure};
}

int OrderBookColumn::rowAt(QPoint p) const {
  // Points over the title or header are no row. Below them each 26 px band is one row: y 100 gives
  // (100 - 44) / 26 = row 2, and a point past the last level gives -1.
  if (p.y() < kTitleH + kHeaderH) return -1;
  const int row = (p.y() - kTitleH - kHeaderH) / kRowH;
  return row < m_levels.size() ? row : -1;
}

void OrderBookColumn::mouseMoveEvent(QMouseEvent* e) {
  const int row = rowAt(e->position().toPoint());
  // Every level row takes a tap, so the hand cursor shows over all of them; the hover shade
  // repaints only when the row changes.
  setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (row != m_hover) {
    m_hover = row;
    update();
  }
}

void OrderBookColumn::leaveEvent(QEvent*) {
  // Clears the hover shade, since no move event follows leaving.
  m_hover = -1;
  update();
}

void OrderBookColumn::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The book refreshes under the pointer: the level pressed is the one the user chose, even when
  // another price sits in that row by the release.
  const int row = rowAt(e->position().toPoint());
  m_pressedPrice = row >= 0 ? std::optional<double>(m_levels[row].price) : std::nullopt;
}

void OrderBookColumn::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // std::exchange reads and clears the pressed price in one step, so each press yields at most one
  // tap.
  const std::optional<double> price = std::exchange(m_pressedPrice, std::nullopt);
  // Let go away from the rows (dragged off), the tap is withdrawn.
  const int row = rowAt(e->position().toPoint());
  if (price && row >= 0) {
    // The ring follows the tap to the row of the release, while the price emitted is the one
    // pressed.
    m_keys->setCurrent({row, 0});
    Q_EMIT levelTapped(*price);
  }
}

void OrderBookColumn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  const QColor side = m_bids ? AppColors::up() : AppColors::down();
  const int w = width();
  p.setFont(Fonts::ui(13, QFont::Bold));
  p.setPen(c.ink(side));
  p.drawText(QRect(0, 0, w, kTitleH - 4), Qt::AlignLeft | Qt::AlignVCenter, m_bids ? "Buyers" : "Sellers");
  // The width splits into three equal columns: at 300 px, price, amount and total start at 0, 100
  // and 200, with 6 px insets at both outer edges.
  const int cell = w / 3;
  const QRect head(0, kTitleH, w, kHeaderH);
  p.setFont(Fonts::ui(11));
  p.setPen(c.secondaryText(0.45));
  p.drawText(QRect(head.x() + 6, head.y(), cell, head.height()), Qt::AlignLeft | Qt::AlignVCenter, "Price");
  p.drawText(QRect(cell, head.y(), cell, head.height()), Qt::AlignRight | Qt::AlignVCenter, "Amount");
  p.drawText(QRect(2 * cell, head.y(), w - 2 * cell - 6, head.height()), Qt::AlignRight | Qt::AlignVCenter, "Total");
  const QFont priceFont = Fonts::ui(12.5, QFont::DemiBold), numFont = Fonts::ui(12.5);
  for (int i = 0; i < m_levels.size(); ++i) {
    const QRect r = rowRect(i);
    if (i == m_hover) p.fillRect(r, c.text(0.05));
    // value() gives 0 for a row without a fraction, which draws no bar.
    const double frac = m_fractions.value(i);
    // The bar grows from the left edge in proportion to the depth, inset 1 px from the row's top
    // and bottom.
    if (frac > 0) p.fillRect(QRectF(r.x(), r.y() + 1, r.width() * frac, r.height() - 2), AppColors::withAlpha(side, 0.1));
    const QStringList t = rowTexts(i);
    p.setFont(priceFont);
    p.setPen(c.ink(side));
    p.drawText(QRect(r.x() + 6, r.y(), cell - 6, r.height()), Qt::AlignLeft | Qt::AlignVCenter, t[0]);
    p.setFont(numFont);
    p.setPen(c.secondaryText(0.85));
    p.drawText(QRect(cell, r.y(), cell, r.height()), Qt::AlignRight | Qt::AlignVCenter, t[1]);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRect(2 * cell, r.y(), w - 2 * cell - 6, r.height()), Qt::AlignRight | Qt::AlignVCenter, t[2]);
  }
  // The ring is painted after the rows so it stays visible over the hover shade and the bars.
  m_keys->paintRing(p, 4);
}
