/*
 * Builds the widget rows of the account tables. A shared row base lays its cells out in flex
 * shares and draws a bottom rule, an optional tint and an optional tap. Four subclasses fill those
 * cells from a holding, a transfer, a position or an order record. Each subclass makes its labels
 * once in its constructor; its set method only rewrites their text and colours, and rebuilds the
 * leading icon or chip only when the value that icon or chip depends on changes. The two key
 * functions at the end give transfers and orders an identity that lasts across reloads, so a new
 * record can find the row already showing it.
 */
#include "screens/overview_table_rows.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "screens/account_tables.h"
#include "services/currency.h"
#include "services/number_text.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/network_image.h"
#include "widgets/kit/chip.h"

namespace OverviewTableRows {
namespace {
using namespace AccountTables;

// A right-aligned one-line number cell: plain cells slightly faded, bold ones semi-bold in full.
TextLabel* tablesCell(const QString& text, QWidget* parent, bool bold = false) {
  // The bold flag sets both weight and fading: the holdings row passes true only for its last
  // (value) column, so that figure stands out in full ink while the others sit at 0.8 alpha.
  auto* l = TextLabel::styled(text, 13, bold ? QFont::DemiBold : QFont::Normal, 1, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (!bold) l->setTextAlpha(0.8);
  return l;
}

// A grey status chip for the orders table. Its normal and selected looks are the same and it takes
// no input, so it only displays its label; an empty status shows an em dash.
Chip* tablesNeutralChip(const QString& status, QWidget* parent) {
  ChipStyle s;
  s.radius = -1;
  s.fontPx = 11;
  s.padX = 9;
  s.padY = 3;
  ChipLook look;
  look.text = [](const AppColors& c) { return c.text(0.6); };
  look.fill = [](const AppColors& c) { return c.text(0.06); };
  s.normal = look;
  s.selected = look;
  auto* chip = new Chip(status.isEmpty() ? QString::fromUtf8("\u2014") : status, s, parent);
  chip->setInteractive(false);
  chip->setServerText(true);
  return chip;
}

// A cell holding one widget at one side of its column.
QHBoxLayout* tablesAligned(QWidget* w, Qt::Alignment align) {
  auto* lay = new QHBoxLayout;
  lay->setSpacing(0);
  // A stretch before the widget pushes it to the right edge; any other alignment puts the stretch
  // after it. AlignRight|AlignVCenter still passes the test and lands right.
  if (align & Qt::AlignRight) lay->addStretch(1);
  lay->addWidget(w);
  if (!(align & Qt::AlignRight)) lay->addStretch(1);
  return lay;
}

// A text over a smaller one, for the first column.
QVBoxLayout* tablesTwoLines(QWidget* top, QWidget* bottom) {
  auto* lay = new QVBoxLayout;
  lay->setSpacing(2);
  lay->addWidget(top);
  // A null bottom widget leaves a one-line cell.
  if (bottom) lay->addWidget(bottom);
  return lay;
}

// The transfers table's faded two-line text cell.
ElidedLabel* tablesWrapped(QWidget* parent) {
  auto* l = ElidedLabel::styled({}, 13, QFont::Normal, {}, parent);
  l->setMaxLines(2);
  return l;
}

// Faded text (0.45) is used for the dash placeholder, so a missing network reads lighter than a
// real one (0.8).
void tablesSetWrapped(ElidedLabel* l, const QString& text, bool faded) {
  l->setText(text);
  l->setColor([faded](const AppColors& c) { return c.text(faded ? 0.45 : 0.8); });
}
}  // namespace

// The round icon of a transfer: the image, else the asset's first letter in the row colour,
// with a small badge at its lower right pointing into (deposit) or out of the account.
class TablesTransferIcon : public QWidget {
 public:
  // The deposit flag and the letter are fixed at construction. The transfer row builds a new icon
  // whenever the URL, asset or type changes.
  TablesTransferIcon(const TransferEntry& t, QColor color, QWidget* parent)
      : QWidget(parent), m_url(t.iconUrl), m_letter(CoinIcon::letterFor(t.asset)), m_color(color),
        m_deposit(t.isDeposit()) {
    setFixedSize(32, 32);
    m_image = NetworkImageCache::cached(m_url);
    // An image already in the cache is used at once. A fetch starts only for a URL that is
    // fetchable and has not failed before, so a failed URL is not retried each time an icon is
    // built.
    if (m_image.isNull() && NetworkImageCache::isFetchable(m_url) && !NetworkImageCache::hasFailed(m_url)) fetch();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 28-pixel circle leaves the 32-pixel widget's lower-right corner for the badge, which
    // runs from 18 to 32 on both axes.
    const QRectF circle(0, 0, 28, 28);
    if (!m_image.isNull()) {
      NetworkImage::paintRound(p, circle, m_image, m_letter, &m_scaled);
    } else {
      p.setPen(Qt::NoPen);
      // Without an image, the circle is the row colour at 15% alpha, with the letter in an ink
      // derived from that colour.
      p.setBrush(AppColors::withAlpha(m_color, 0.15));
      p.drawEllipse(circle);
      p.setPen(AppColors::of(this).ink(m_color));
      p.setFont(Fonts::ui(12, QFont::Bold));
      p.drawText(circle, Qt::AlignCenter, m_letter);
    }
    const QRectF badge(18, 18, 14, 14);
    // The 2-pixel surface-coloured ring cuts the badge off from the circle it overlaps.
    p.setPen(QPen(AppColors::of(this).surface(), 2));
    p.setBrush(m_color);
    p.drawEllipse(badge);
    // The arrow points down-left for a deposit and up-right for a withdrawal.
    Icons::paint(p, badge, m_deposit ? MI::south_west : MI::north_east, Qt::white, 9);
  }

 private:
  QCoro::Task<> fetch() {
    // The row deletes its icon when the transfer's icon key changes, so the icon can be gone
    // before the load finishes; the QPointer is checked after the await.
    QPointer<TablesTransferIcon> self(this);
    QImage image;
    try {
      image = co_await NetworkImageCache::load(m_url);
    } catch (...) {
      co_return;
    }
    if (!self) co_return;
    m_image = image;
    update();
  }

  QString m_url;
  QString m_letter;
  QColor m_color;
  bool m_deposit;
  QImage m_image;
  QPixmap m_scaled;
};

// ---- the row

TablesRow::TablesRow(QWidget* parent) : QWidget(parent) {
  m_lay = new QHBoxLayout(this);
  // The 4-pixel side margins and the shared spacing match the table header's, so each cell sits
  // under its heading.
  m_lay->setContentsMargins(4, 10, 4, 10);
  m_lay->setSpacing(kTablesSpacing);
}

void TablesRow::add(QWidget* cell, int flex) {
  // With the horizontal policy Ignored and no minimum width, a cell's width comes from its flex
  // share alone, never from its content. The header cells are set up the same way, so the columns
  // align. Holdings flexes 3,2,2,2,2 give the asset column 3/11 of the width.
  cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
  cell->setMinimumWidth(0);
  m_lay->addWidget(cell, flex);
}

void TablesRow::add(QLayout* cell, int flex) {
  // A layout cannot take a flex share directly, so it is wrapped in a holder widget with its
  // margins removed.
  auto* holder = new QWidget(this);
  holder->setLayout(cell);
  cell->setContentsMargins(0, 0, 0, 0);
  add(holder, flex);
}

void TablesRow::setTint(bool on) {
  m_tint = on;
  update();
}

// GridKeys is made only once. Its callback reads m_tap when it fires, so setting a new tap later
// replaces the action without adding a second key handler.
void TablesRow::setOnTap(std::function<void()> tap) {
  m_tap = std::move(tap);
  setCursor(Qt::PointingHandCursor);
  if (!m_keys) m_keys = GridKeys::card(this, [this] {
    if (m_tap) m_tap();
  }, 0);
}

void TablesRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  if (m_tint) p.fillRect(rect(), AppColors::withAlpha(AppColors::accent(), 0.07));
  // The row's bottom rule: one pixel at the last line, in the raised surface colour, drawn over
  // any tint.
  p.fillRect(QRect(0, height() - 1, width(), 1), c.surfaceRaised());
}

// Accepting the press keeps it from passing to the parent, so the matching release comes back to
// this row.
void TablesRow::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TablesRow::mouseReleaseEvent(QMouseEvent* e) {
  // The tap fires only on a left-button release inside the row, so a press dragged off the row
  // does nothing.
  if (m_tap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_tap();
}

// ---- one row per table

TablesHoldingRow::TablesHoldingRow(QWidget* parent) : TablesRow(parent) {
  setObjectName("holdingRow");
  m_asset = new QHBoxLayout;
  m_asset->setSpacing(10);
  // Made without a parent: it is adopted when the layout is placed into its holder by add().
  m_name = TextLabel::server({}, 13.5, QFont::DemiBold, 1, nullptr);
  m_asset->addWidget(m_name, 1);
  add(m_asset, 3);
  // Available, in orders, price and value. Only the last cell (i == 3) is bold.
  for (int i = 0; i < 4; ++i) {
    m_cells[i] = tablesCell({}, this, i == 3);
    add(m_cells[i], 2);
  }
}

void TablesHoldingRow::set(const ExchangeHolding& h) {
  const QString dash = QString::fromUtf8("\u2014");
  // The coin icon is rebuilt only when none exists or its URL or symbol changed; otherwise it
  // keeps what it has already loaded. It goes in at index 0, before the name.
  if (!m_icon || m_iconUrl != h.iconUrl || m_icon->symbol() != h.asset) {
    delete m_icon;
    m_icon = new CoinIcon(h.iconUrl, h.asset, 28);
    m_iconUrl = h.iconUrl;
    m_asset->insertWidget(0, m_icon);
  }
  m_name->setText(isolatedRun(h.asset));
  m_cells[0]->setText(fmtAmount(h.free));
  m_cells[1]->setText(fmtAmount(h.locked));
  // A price or value of zero or less shows an em dash rather than a formatted zero.
  m_cells[2]->setText(h.priceUsd > 0 ? Currency::format(h.priceUsd) : dash);
  m_cells[3]->setText(h.valueUsd > 0 ? Currency::format(h.valueUsd) : dash);
}

TablesTransferRow::TablesTransferRow(QWidget* parent) : TablesRow(parent) {
  setObjectName("transferRow");
  m_asset = new QHBoxLayout;
  m_asset->setSpacing(10);
  m_kind = TextLabel::styled({}, 11, QFont::Medium, 1, nullptr);
  m_name = TextLabel::server({}, 13.5, QFont::DemiBold, 1, nullptr);
  // The asset name sits over the deposit/withdraw label. The icon is inserted in front later, by
  // set.
  m_asset->addLayout(tablesTwoLines(m_name, m_kind), 1);
  add(m_asset, 3);
  m_network = tablesWrapped(this);
  add(m_network, 2);
  m_amount = TextLabel::styled({}, 13, QFont::DemiBold, 1, this);
  m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  add(m_amount, 2);
  m_time = TextLabel::styled({}, 13, QFont::Normal, 1, this);
  m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  add(m_time, 3);
  // The stretch comes first, so the chip that set appends after it sits at the right edge.
  m_status = new QHBoxLayout;
  m_status->setSpacing(0);
  m_status->addStretch(1);
  add(m_status, 2);
}

void TablesTransferRow::set(const TransferEntry& t) {
  const QString dash = QString::fromUtf8("\u2014");
  const QColor color = t.isDeposit() ? AppColors::up() : AppColors::down();
  const auto inColor = [color](const AppColors&) { return color; };
  // The icon depends on all three parts, the type setting its badge direction. So a key such as
  // "url|BTC|deposit" changes whenever any of them does.
  const QString iconKey = t.iconUrl + '|' + t.asset + '|' + t.type;
  if (!m_icon || m_iconKey != iconKey) {
    delete m_icon;
    m_icon = new TablesTransferIcon(t, color, nullptr);
    m_iconKey = iconKey;
    m_asset->insertWidget(0, m_icon);
  }
  m_name->setText(isolatedRun(t.asset));
  m_kind->setText(t.isDeposit() ? "Deposit" : "Withdraw");
  m_kind->setColorFn(inColor);
  tablesSetWrapped(m_network, t.network.isEmpty() ? dash : isolatedRun(t.network), t.network.isEmpty());
  // The sign comes from the direction. A deposit of 0.5 reads "+" followed by fmtAmount(0.5), and
  // a missing amount reads as a dash.
  m_amount->setText(t.amount ? (t.isDeposit() ? "+" : "-") + fmtAmount(*t.amount) : dash);
  m_amount->setColorFn(inColor);
  m_time->setText(transferTime(t.time));
  // A missing time is faded the same way as the missing network.
  m_time->setTextAlpha(t.time ? 0.8 : 0.45);
  // A status chip's colour is its status's: a new status makes a new chip.
  const QString status = t.status.isEmpty() ? dash : isolatedRun(t.status.toUpper());
  if (!m_chip || m_chip->label() != status) {
    delete m_chip;
    m_chip = Chip::status(status, transferStatusColor(t.status));
    m_chip->setObjectName("transferStatus");
    m_chip->setServerText(true);
    m_status->addWidget(m_chip);
  }
}

TablesPositionRow::TablesPositionRow(QWidget* parent) : TablesRow(parent) {
  setObjectName("positionRow");
  m_pair = new QHBoxLayout;
  m_pair->setSpacing(8);
  m_name = ElidedLabel::styled({}, 13.5, QFont::DemiBold, {}, nullptr);
  m_name->setMaxLines(2);
  m_leverage = TextLabel::styled({}, 11, QFont::Normal, 0.45, nullptr);
  m_pair->addLayout(tablesTwoLines(m_name, m_leverage), 1);
  add(m_pair, 3);
  // Size, entry and mark. The PnL column after them stacks the money figure over the percentage.
  for (int i = 0; i < 3; ++i) {
    m_cells[i] = tablesCell({}, this);
    add(m_cells[i], 2);
  }
  m_money = TextLabel::styled({}, 13, QFont::DemiBold, 1, nullptr);
  m_money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pct = TextLabel::styled({}, 11, QFont::Normal, 1, nullptr);
  m_pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  add(tablesTwoLines(m_money, m_pct), 3);
}

void TablesPositionRow::set(const ExchangePosition& p) {
  // Kept for symbol(), which the table uses to tint the row and toggle its chart.
  m_symbol = p.symbol;
  // The side chip is rebuilt only when the position flips between long and short.
  if (!m_side || m_long != p.isLong()) {
    delete m_side;
    m_side = Chip::status(p.isLong() ? "LONG" : "SHORT", p.isLong() ? AppColors::up() : AppColors::down());
    m_long = p.isLong();
    m_pair->insertWidget(0, m_side, 0, Qt::AlignVCenter);
  }
  m_name->setText(isolatedRun(p.symbol));
  // A missing leverage compares false against zero, so the label is hidden. Leverage 10 reads
  // "10x".
  m_leverage->setText(p.leverage > 0 ? QString::number(*p.leverage, 'f', 0) + "x" : QString());
  m_leverage->setVisible(p.leverage > 0);
  m_cells[0]->setText(fmtAmount(p.size));
  m_cells[1]->setText(fmtNum(p.entryPrice));
  m_cells[2]->setText(fmtNum(p.markPrice));
  // Without its P&L the row says so in the plain text colour, neither gain nor loss.
  const std::optional<QColor> color =
      p.unrealizedPnl ? std::optional<QColor>(*p.unrealizedPnl >= 0 ? AppColors::up() : AppColors::down())
                      : std::nullopt;
  const auto inColor = [color](const AppColors& c) { return color ? *color : c.text(); };
  // The sign is written separately from the absolute value. A P&L of -42.5 gives "-" plus
  // Currency::format(42.5), and zero counts as a gain.
  m_money->setText(p.unrealizedPnl
                       ? (*p.unrealizedPnl >= 0 ? "+" : "-") + Currency::format(std::abs(*p.unrealizedPnl))
                       : NumberText::kNoFigure);
  m_money->setColorFn(inColor);
  const std::optional<double> ret = positionReturn(p);
  // Only a non-negative return gets an explicit "+"; a negative one keeps the minus from
  // QString::number. So 3.456 gives "+3.46%" and -1.2 gives "-1.20%".
  m_pct->setText(ret ? (*ret >= 0 ? "+" : "") + QString::number(*ret, 'f', 2) + "%" : NumberText::kNoFigure);
  m_pct->setColorFn(inColor);
}

TablesOrderRow::TablesOrderRow(QWidget* parent) : TablesRow(parent) {
  setObjectName("orderRow");
  m_pair = new QHBoxLayout;
  m_pair->setSpacing(8);
  m_name = TextLabel::server({}, 13.5, QFont::DemiBold, 1, nullptr);
  m_pair->addWidget(m_name, 1);
  add(m_pair, 3);
  m_type = TextLabel::server({}, 13, QFont::Normal, 1, this);
  m_type->setObjectName("orderType");
  add(m_type, 2);
  m_price = tablesCell({}, this);
  add(m_price, 2);
  m_qty = tablesCell({}, this);
  add(m_qty, 2);
  // The status chip starts empty and set relabels it in place. Unlike the transfer chip, it stays
  // neutral whatever the status.
  m_status = tablesNeutralChip({}, nullptr);
  m_status->setObjectName("orderStatus");
  add(tablesAligned(m_status, Qt::AlignRight), 2);
}

void TablesOrderRow::set(const ExchangeOrder& o) {
  const QString dash = QString::fromUtf8("\u2014");
  // Rebuilt only when the order switches between buy and sell.
  if (!m_side || m_buy != o.isBuy()) {
    delete m_side;
    m_side = Chip::status(o.isBuy() ? "BUY" : "SELL", o.isBuy() ? AppColors::up() : AppColors::down());
    m_buy = o.isBuy();
    m_pair->insertWidget(0, m_side, 0, Qt::AlignVCenter);
  }
  m_name->setText(isolatedRun(o.symbol));
  m_type->setText(o.type.isEmpty() ? dash : isolatedRun(o.type));
  m_type->setTextAlpha(o.type.isEmpty() ? 0.45 : 0.8);
  // A missing price compares false against zero, so such an order, like one priced at zero or
  // less, reads "Market".
  m_price->setText(o.price > 0 ? fmtNum(*o.price) : QStringLiteral("Market"));
  m_qty->setText(fmtAmount(o.qty));
  m_status->setLabel(o.status.isEmpty() ? dash : isolatedRun(o.status));
}

QString tablesTransferKey(const TransferEntry& t) {
  // The type prefix keeps a deposit and a withdrawal that share a hash apart.
  if (!t.txHash.isEmpty()) return t.type + '|' + t.txHash;
  // Without a hash, the key joins the record's fields. The amount is written with 17 significant
  // digits so that distinct doubles give distinct text, and a missing time counts as 0.
  return t.type + '|' + t.asset + '|' + t.network + '|' + (t.amount ? QString::number(*t.amount, 'g', 17) : QString()) + '|' +
         QString::number(t.time ? t.time->toMSecsSinceEpoch() : 0);
}

QString tablesOrderKey(const ExchangeOrder& o) {
  // With no order id, the key is built from symbol, side and price, and a missing price is written
  // as 0.
  return o.orderId.isEmpty() ? o.symbol + '|' + o.side + '|' + QString::number(o.price.value_or(0), 'g', 17) : o.orderId;
}

}  // namespace OverviewTableRows
