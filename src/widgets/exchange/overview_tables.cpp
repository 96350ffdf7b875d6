/*
 * Filters, sorts, formats and exports the account tables of an exchange overview, and builds the
 * card that shows one section of them: holdings, transfers, positions or orders. An
 * OverviewTableCard is made for a section number; refresh reads that section's data from the
 * ExchangeOverview, sets the updated time and the visibility of search and export, then has
 * buildBody pick a table builder. Each builder gets its header from tableFrame and adds one
 * TablesRow per item. The sort key, direction and search text live in the overview's
 * AccountTableSort fields, not in the card, so they survive every rebuild. A header tap, a search
 * edit or a position tap changes that state and then rebuilds the whole body, and _export runs the
 * same visible* functions so the file matches the screen.
 */
#include "widgets/exchange/overview_tables.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/currency.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/network_image.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/coin_icon.h"
#include "widgets/elided_label.h"
#include "widgets/empty_message.h"
#include "widgets/exchange/exchange_overview.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/refresh_button.h"
#include "widgets/surface_card.h"
#include "widgets/table_controls.h"
#include "widgets/table_search_field.h"
#include "ui/tool_tip.h"

// ---- what the tables show

namespace AccountTables {

// An empty or all-space query keeps every row; otherwise a row is kept when any one field contains
// the trimmed query, ignoring case. For example " btc " keeps a row whose symbol is "BTCUSDT".
bool matches(const QString& query, const QStringList& fields) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return true;
  for (const QString& f : fields)
    if (f.contains(q, Qt::CaseInsensitive)) return true;
  return false;
}

namespace {
// Sorts ascending by the compared value, then reverses for a descending table.
template <class T, class Less>
QList<T> tablesSorted(QList<T> list, bool ascending, Less less) {
  // The stable sort keeps equal rows in their incoming order; the reverse then lists them in the
  // opposite order in a descending table.
  std::stable_sort(list.begin(), list.end(), less);
  if (!ascending) std::reverse(list.begin(), list.end());
  return list;
}
// A transfer without a time counts as 0 ms, so it sorts as the oldest.
qint64 tablesMillis(const std::optional<QDateTime>& t) { return t ? t->toMSecsSinceEpoch() : 0; }
}  // namespace

// Only the asset name is searched. The keys "asset", "available", "orders" and "price" pick their
// own comparison; any other key, including "value", sorts by the USD value.
QList<ExchangeHolding> visibleHoldings(const QList<ExchangeHolding>& list, const AccountTableSort& s) {
  QList<ExchangeHolding> kept;
  for (const ExchangeHolding& h : list)
    if (matches(s.query, {h.asset})) kept << h;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const ExchangeHolding& a, const ExchangeHolding& b) {
    if (k == "asset") return a.asset.compare(b.asset, Qt::CaseInsensitive) < 0;
    if (k == "available") return a.free < b.free;
    if (k == "orders") return a.locked < b.locked;
    if (k == "price") return a.priceUsd < b.priceUsd;
    return a.valueUsd < b.valueUsd;
  });
}

// Asset, network, type and status are searched; "time" and any key not listed fall through to the
// time comparison.
QList<TransferEntry> visibleTransfers(const QList<TransferEntry>& list, const AccountTableSort& s) {
  QList<TransferEntry> kept;
  for (const TransferEntry& t : list)
    if (matches(s.query, {t.asset, t.network, t.type, t.status})) kept << t;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const TransferEntry& a, const TransferEntry& b) {
    if (k == "asset") return a.asset.compare(b.asset, Qt::CaseInsensitive) < 0;
    if (k == "network") return a.network.compare(b.network, Qt::CaseInsensitive) < 0;
    if (k == "amount") return a.amount < b.amount;
    if (k == "status") return a.status.compare(b.status, Qt::CaseInsensitive) < 0;
    return tablesMillis(a.time) < tablesMillis(b.time);
  });
}

// Symbol, side, type and status are searched, but there is no comparison by side; the "pair" key
// of the orders header and any unknown key sort by symbol.
QList<ExchangeOrder> visibleOrders(const QList<ExchangeOrder>& list, const AccountTableSort& s) {
  QList<ExchangeOrder> kept;
  for (const ExchangeOrder& o : list)
    if (matches(s.query, {o.symbol, o.side, o.type, o.status})) kept << o;
  const QString& k = s.key;
  return tablesSorted(kept, s.ascending, [&k](const ExchangeOrder& a, const ExchangeOrder& b) {
    if (k == "type") return a.type.compare(b.type, Qt::CaseInsensitive) < 0;
    if (k == "price") return a.price < b.price;
    if (k == "amount") return a.qty < b.qty;
    if (k == "status") return a.status.compare(b.status, Qt::CaseInsensitive) < 0;
    return a.symbol.compare(b.symbol, Qt::CaseInsensitive) < 0;
  });
}

// Tapping the column already sorted flips its direction; tapping another column makes it the key,
// starting in the given direction. For example, with "value" descending, tapping "value" gives
// ascending, while tapping "asset" with firstAscending false gives asset descending.
AccountTableSort tapped(AccountTableSort s, const QString& key, bool firstAscending) {
  if (s.key == key) {
    s.ascending = !s.ascending;
  } else {
    s.key = key;
    s.ascending = firstAscending;
  }
  return s;
}

// Zero is returned early as "0" so it does not read "0.000000". Decimals follow the magnitude and
// the sign is kept: 1234.56 reads "1235", -2 reads "-2.0000", 0.5 reads "0.500000".
QString fmtAmount(double v) {
  if (v == 0) return QStringLiteral("0");
  const double a = std::abs(v);
  return QString::number(v, 'f', a >= 1000 ? 0 : (a >= 1 ? 4 : 6));
}

QString fmtNum(double v) {
  if (v == 0) return QString::fromUtf8("\u2014");
  if (v >= 1000) return Currency::group(QString::number(v, 'f', 2));
  return QString::number(v, 'f', v >= 1 ? 2 : 6);
}

// Shown in the machine's local time to the minute; a transfer without a time shows a dash.
QString transferTime(const std::optional<QDateTime>& time) {
  if (!time) return QString::fromUtf8("\u2014");
  return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Statuses are compared in lower case, so "SUCCESS" and "success" both take the up colour;
// statuses that are not listed, such as an in-progress one, take the accent colour.
QColor transferStatusColor(const QString& status) {
  const QString s = status.toLower();
  if (s == "confirmed" || s == "done" || s == "success") return AppColors::up();
  if (s == "canceled" || s == "cancelled" || s == "failed" || s == "rejected") return AppColors::down();
  return AppColors::accent();
}

// Profit over notional, times 100, times the leverage (1 when none above 0), which gives the
// return on the margin put up. For example size 2, entry 100, profit 10, leverage 5 gives 10 / 200
// × 100 × 5 = 25. A notional of 0, below 0 or NaN fails the test and gives 0.
double positionReturn(const ExchangePosition& p) {
  const double notional = p.size * p.entryPrice;
  if (!(notional > 0)) return 0;
  return p.unrealizedPnl / notional * 100 * (p.leverage > 0 ? p.leverage : 1);
}

// Each position counts its size at the mark price, or at the entry when there is no mark above 0.
// Long 300 and short 100 give 0.75; without any notional the share is an even 0.5.
double longShare(const QList<ExchangePosition>& positions) {
  double longs = 0, shorts = 0;
  for (const ExchangePosition& p : positions) {
    const double notional = p.size * (p.markPrice > 0 ? p.markPrice : p.entryPrice);
    (p.isLong() ? longs : shorts) += notional;
  }
  const double sum = longs + shorts;
  return sum > 0 ? longs / sum : 0.5;
}

// Both sides are weighted in thousandths and clamped to 1..1000, so even a share of 1.0 gives
// (1000, 1) and the short side still gets a sliver of the bar. A share of 0.75 gives (750, 250).
QPair<int, int> exposureWeights(double share) {
  const int l = std::clamp(int(std::lround(share * 1000)), 1, 1000);
  const int s = std::clamp(int(std::lround((1 - share) * 1000)), 1, 1000);
  return {l, s};
}

// Each column is its key, its header and its kind; the keys must be the ones holdingRow writes, or
// the column stays empty.
QList<ExportColumn> holdingColumns() {
  return {{"asset", "Asset", "text"},          {"free", "Available", "number"},
          {"locked", "In orders", "number"},   {"total", "Total", "number"},
          {"priceUsd", "Price (USD)", "currency"}, {"valueUsd", "Value (USD)", "currency"}};
}

QList<ExportColumn> transferColumns() {
  return {{"time", "Time", "date"},         {"type", "Type", "text"},       {"asset", "Asset", "text"},
          {"amount", "Amount", "number"},   {"network", "Network", "text"}, {"address", "Address", "text"},
          {"txHash", "Tx Hash", "text"},    {"status", "Status", "text"}};
}

QList<ExportColumn> orderColumns() {
  return {{"symbol", "Pair", "text"},   {"side", "Side", "text"},     {"type", "Type", "text"},
          {"price", "Price", "number"}, {"qty", "Amount", "number"},  {"status", "Status", "text"},
          {"orderId", "Order ID", "text"}};
}

QJsonObject holdingRow(const ExchangeHolding& h) {
  return {{"asset", h.asset},   {"free", h.free},         {"locked", h.locked},
          {"total", h.total},   {"priceUsd", h.priceUsd}, {"valueUsd", h.valueUsd}};
}

// The type is written in upper case; a transfer without a time gets an empty string.
QJsonObject transferRow(const TransferEntry& t) {
  // The time as it was read, not turned to local time.
  return {{"time", t.time ? t.time->toString(Qt::ISODateWithMs) : QString()},
          {"type", t.type.toUpper()},
          {"asset", t.asset},
          {"amount", t.amount},
          {"network", t.network},
          {"address", t.address},
          {"txHash", t.txHash},
          {"status", t.status}};
}

QJsonObject orderRow(const ExchangeOrder& o) {
  return {{"symbol", o.symbol},       {"side", o.side.toUpper()}, {"type", o.type.toUpper()},
          {"price", o.price},         {"qty", o.qty},             {"status", o.status},
          {"orderId", o.orderId}};
}

// The sheet takes the connection's label, or the exchange name when the label is empty, followed
// by the suffix.
QString sheetName(const ExchangeConnection& c, const QString& suffix) {
  return (c.label.isEmpty() ? c.exchangeName : c.label) + suffix;
}

// The file name is built from the exchange id, never the label, with a fixed prefix.
QString fileName(const ExchangeConnection& c, const QString& suffix) { return "tavlen-" + c.exchange + suffix; }

}  // namespace AccountTables

// ---- drawing

namespace {
using namespace AccountTables;

// Indexed by section; the constructor takes sections 0, 1 and 3 as they are and gives every other
// section "Orders".
const char* const kTablesTitles[] = {"Holdings", "Transfers", "Trade", "Positions", "Orders"};
// Header cells and row cells share this spacing, so each column of cells sits under its header.
constexpr int kTablesSpacing = 12;

// A right-aligned one-line number cell: plain cells slightly faded, bold ones semi-bold in full.
TextLabel* tablesCell(const QString& text, QWidget* parent, bool bold = false) {
  auto* l = TextLabel::styled(text, 13, bold ? QFont::DemiBold : QFont::Normal, 1, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (!bold) l->setTextAlpha(0.8);
  return l;
}

TextLabel* tablesFaded(const QString& text, QWidget* parent, Qt::Alignment align) {
  auto* l = TextLabel::styled(text, 13, QFont::Normal, 1, parent);
  l->setAlignment(align | Qt::AlignVCenter);
  l->setTextAlpha(0.45);
  return l;
}

// A table row: cells in flex shares, a thin line below, an optional tint and an optional tap.
class TablesRow : public QWidget {
 public:
  // The horizontal margins of 4 match those of the header row in tableFrame so cells line up with
  // their headers.
  explicit TablesRow(QWidget* parent) : QWidget(parent) {
    m_lay = new QHBoxLayout(this);
    m_lay->setContentsMargins(4, 10, 4, 10);
    m_lay->setSpacing(kTablesSpacing);
  }
  void add(QWidget* cell, int flex) {
    // An Ignored horizontal policy and a zero minimum width let the stretch factor alone divide
    // the width, so a long text cannot widen its column past the header's.
    cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
    cell->setMinimumWidth(0);
    m_lay->addWidget(cell, flex);
  }
  void add(QLayout* cell, int flex) {
    // A layout is wrapped in a holder widget so it gets the same size rules as a single cell.
    auto* holder = new QWidget(this);
    holder->setLayout(cell);
    cell->setContentsMargins(0, 0, 0, 0);
    add(holder, flex);
  }
  void setTint(bool on) {
    m_tint = on;
    update();
  }
  void setOnTap(std::function<void()> tap) {
    m_tap = std::move(tap);
    // The pointing cursor is set only here, so rows without a tap keep the normal cursor.
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppColors c = AppColors::of(this);
    // The tint fills the whole row at 7% accent, then a 1 px line in the raised surface colour is
    // drawn along the bottom edge.
    if (m_tint) p.fillRect(rect(), AppColors::withAlpha(AppColors::accent(), 0.07));
    p.fillRect(QRect(0, height() - 1, width(), 1), c.surfaceRaised());
  }
  // Accepting the press makes the release come to this row instead of going to its parent.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap fires only on a left-button release inside the row, so a press dragged off the row
    // does nothing.
    if (m_tap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_tap();
  }

 private:
  QHBoxLayout* m_lay;
  bool m_tint = false;
  std::function<void()> m_tap;
};

// The round icon of a transfer: the image, else the asset's first letter in the row colour,
// with a small badge at its lower right pointing into (deposit) or out of the account.
class TablesTransferIcon : public QWidget {
 public:
  // The image is taken from the cache first; a fetch starts only when it is not cached, the URL
  // can be fetched and an earlier load of it has not failed.
  TablesTransferIcon(const TransferEntry& t, QColor color, QWidget* parent)
      : QWidget(parent), m_url(t.iconUrl), m_letter(CoinIcon::letterFor(t.asset)), m_color(color),
        m_deposit(t.isDeposit()) {
    setFixedSize(32, 32);
    m_image = NetworkImageCache::cached(m_url);
    if (m_image.isNull() && NetworkImageCache::isFetchable(m_url) && !NetworkImageCache::hasFailed(m_url)) fetch();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, 28, 28);
    if (!m_image.isNull()) {
      // m_scaled keeps the scaled image between paints so it is not scaled again on every repaint.
      NetworkImage::paintRound(p, circle, m_image, m_letter, &m_scaled);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(m_color, 0.15));
      p.drawEllipse(circle);
      p.setPen(AppColors::of(this).ink(m_color));
      p.setFont(Fonts::ui(12, QFont::Bold));
      p.drawText(circle, Qt::AlignCenter, m_letter);
    }
    // The 14 px badge sits in the lower right corner of the 32 px widget, overlapping the 28 px
    // circle; its 2 px outline in the surface colour separates it from the circle.
    const QRectF badge(18, 18, 14, 14);
    p.setPen(QPen(AppColors::of(this).surface(), 2));
    p.setBrush(m_color);
    p.drawEllipse(badge);
    Icons::paint(p, badge, m_deposit ? MI::south_west : MI::north_east, Qt::white, 9);
  }

 private:
  // A failed load leaves the letter in place. The QPointer tells whether the widget was deleted
  // during the await, as a table rebuild can do.
  QCoro::Task<> fetch() {
    QPointer<TablesTransferIcon> self(this);
    QImage image;
    try {
      image = co_await NetworkImageCache::load(m_url);
    } catch (...) {
      co_return;
    }
    // Nothing is written or repainted once the widget is gone.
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

// A table at the full width when there is room for its minimum, else at the minimum inside a
// sideways scroller.
class TablesSideScroll : public QScrollArea {
 public:
  // With a resizable widget the table fills the viewport whenever the viewport is wider than its
  // minimum width; below that width the table keeps the minimum and the horizontal bar appears.
  TablesSideScroll(QWidget* table, int minWidth, QWidget* parent) : QScrollArea(parent), m_minWidth(minWidth) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    table->setMinimumWidth(minWidth);
    setWidget(table);
    // setWidget turns the widget's background on; the card's surface shows through instead.
    table->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // The height of the bar is added only while the width is below the minimum, when the bar
    // shows, so it never covers the last row.
    const int bar = width() < m_minWidth ? horizontalScrollBar()->sizeHint().height() : 0;
    return {m_minWidth, widget()->sizeHint().height() + bar};
  }
  // A minimum width of 0 lets the card shrink below the table's width and scroll instead.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // Whether the bar shows depends on the width, so the height is fixed again after each resize.
    setFixedHeight(sizeHint().height());
  }

 private:
  int m_minWidth;
};

// The minimum height of 150 keeps an empty table from collapsing the card.
QWidget* tablesEmpty(char16_t icon, const QString& text, QWidget* parent) {
  EmptyMessage::Look look;
  auto* empty = new EmptyMessage(icon, QString(), text, look, parent);
  empty->setObjectName("tableEmpty");
  empty->setMinimumHeight(150);
  return empty;
}

// The same look is used for normal and selected, and the chip takes no input, so it always reads
// as a plain label; an empty status shows a dash.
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
  return chip;
}

// A cell holding one widget at one side of its column.
QHBoxLayout* tablesAligned(QWidget* w, Qt::Alignment align) {
  auto* lay = new QHBoxLayout;
  lay->setSpacing(0);
  if (align & Qt::AlignRight) lay->addStretch(1);
  lay->addWidget(w);
  if (!(align & Qt::AlignRight)) lay->addStretch(1);
  return lay;
}

// A text over a smaller one, for the first column.
QVBoxLayout* tablesTwoLines(QWidget* top, QWidget* bottom) {
  // The bottom line is optional: a null bottom leaves only the top text.
  auto* lay = new QVBoxLayout;
  lay->setSpacing(2);
  lay->addWidget(top);
  if (bottom) lay->addWidget(bottom);
  return lay;
}

// The long/short exposure bar over the positions table.
class TablesExposureBar : public QWidget {
 public:
  // The 34 px hold an 18 px line of text and the 6 px bar starting at y 24.
  TablesExposureBar(double share, QWidget* parent) : QWidget(parent), m_share(share) {
    setObjectName("exposureBar");
    setFixedHeight(34);
  }
  // Each side is rounded on its own, so the two may not add up to 100: a share of 0.125 reads
  // "Long 13%" and "Short 88%".
  QString longText() const { return "Long " + QString::number(std::lround(m_share * 100)) + "%"; }
  QString shortText() const { return "Short " + QString::number(std::lround((1 - m_share) * 100)) + "%"; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(Fonts::ui(12, QFont::DemiBold));
    const AppColors c = AppColors::of(this);
    p.setPen(c.upText());
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, longText());
    p.setPen(c.downText());
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignRight | Qt::AlignVCenter, shortText());
    // The long part takes width × l ÷ (l + s): at 400 px wide and a share of 0.75 that is 300 px
    // of up colour and 100 px of down colour.
    const auto [l, s] = exposureWeights(m_share);
    const QRectF bar(0, 24, width(), 6);
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    // Clipping to the rounded rectangle rounds the outer ends of both fills without rounding the
    // split between them.
    p.setClipPath(clip);
    const double split = bar.width() * l / double(l + s);
    p.fillRect(QRectF(bar.left(), bar.top(), split, bar.height()), AppColors::up());
    p.fillRect(QRectF(bar.left() + split, bar.top(), bar.width() - split, bar.height()), AppColors::down());
  }

 private:
  double m_share;
};
}  // namespace

// ---- the card

OverviewTableCard::OverviewTableCard(ExchangeOverview* overview, int section, QWidget* parent)
    : QWidget(parent), m_overview(overview), m_section(section) {
  // The constructor builds the header and the search field once; everything below them is the body
  // that refresh replaces.
  setObjectName("overviewTableCard");
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(20, 16, 20, 16);
  m_column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  // Sections 0, 1 and 3 pick their own title, every other section reads "Orders".
  auto* title = ElidedLabel::styled(kTablesTitles[section == 0 || section == 1 || section == 3 ? section : 4], 16,
                                    QFont::Bold, {}, this);
  title->setObjectName("tableCardTitle");
  header->addWidget(title, 1);
  // Only the positions card has a History button, which opens the position history for the
  // overview's connection.
  if (section == 3) {
    auto* history = Button::flat(MI::history, "History", [](const AppColors&) { return AppColors::accent(); }, 13, this);
    history->setObjectName("tableCardHistory");
    connect(history, &QAbstractButton::clicked, this, [this] {
      if (Navigator* nav = Navigator::of(this))
        nav->pushNamed("/position-history", QVariant::fromValue(m_overview->connection()));
    });
    header->addWidget(history);
  }
  m_updated = TextLabel::styled({}, 11.5, QFont::Normal, 1, this);
  m_updated->setObjectName("tableCardUpdated");
  m_updated->setTextAlpha(0.4);
  header->addWidget(m_updated);
  // Positions have no export, so m_export stays null for them and exportShown reads false.
  if (section != 3) {
    m_export = new ExportButton([this]() { return _export(); }, 17, this);
    m_export->setObjectName("tableCardExport");
    header->addWidget(m_export);
  }
  // The refresh coroutine can outlive the overview, so it holds a QPointer and loads only while
  // the overview still exists.
  QPointer<ExchangeOverview> owner(overview);
  auto* refreshButton = new RefreshButton(
      [owner]() -> QCoro::Task<> {
        if (owner) co_await owner->_load();
      },
      18, this);
  refreshButton->setObjectName("tableCardRefresh");
  setPlainToolTip(refreshButton, "Refresh");
  header->addWidget(refreshButton);
  m_column->addLayout(header);

  // Positions get no search field; the others get a placeholder naming what their rows search, 180
  // px wide for holdings and 240 px for the rest.
  if (section != 3) {
    const bool transfers = section == 1;
    const bool holdings = section == 0;
    m_search = new TableSearchField(holdings ? "Search assets"
                                             : (transfers ? QString::fromUtf8("Search asset, network, status\u2026")
                                                          : QString::fromUtf8("Search pair, type, status\u2026")),
                                    [this](const QString& text) {
                                      // The overview's query is written, and the body rebuilt,
                                      // only when the text differs from the stored query.
                                      if (AccountTableSort* s = sortState(); s && s->query != text) {
                                        s->query = text;
                                        refresh();
                                      }
                                    },
                                    holdings ? 180 : 240, this);
    // The field starts from the stored query so a recreated card shows the search still in force;
    // it stays hidden until refresh finds a list.
    m_search->setText(sortState()->query);
    m_search->hide();
    m_column->addWidget(m_search, 0, Qt::AlignLeft);
  }
  // Builds the first body and sets the updated time and the visibility of search and export.
  refresh();
}

// Positions have no sort state, so callers must check for null; every section other than 0, 1 and
// 3 shares the orders state.
AccountTableSort* OverviewTableCard::sortState() {
  switch (m_section) {
    case 0:
      return &m_overview->m_holdingsTable;
    case 1:
      return &m_overview->m_transfersTable;
    case 3:
      return nullptr;
    default:
      return &m_overview->m_ordersTable;
  }
}

// Does nothing for positions, whose header has no keys to sort by.
void OverviewTableCard::sortBy(const QString& key) {
  AccountTableSort* s = sortState();
  if (!s) return;
  // Holdings and transfers start a new key highest or newest first; orders from A to Z.
  *s = tapped(*s, key, m_section != 0 && m_section != 1);
  // The header that was tapped is part of what is rebuilt: rebuild once its tap has ended.
  QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

QString OverviewTableCard::updatedText() const { return m_updated->text(); }

// False for positions, which have no export button.
bool OverviewTableCard::exportShown() const { return m_export && !m_export->isHidden(); }

// The time and whether the list has items are read per section; for positions the list is never
// checked, as they have neither search nor export.
void OverviewTableCard::refresh() {
  std::optional<QDateTime> at;
  bool hasList = false;
  switch (m_section) {
    case 0:
      if (m_overview->balances()) at = m_overview->balances()->fetchedAt;
      hasList = !m_overview->holdings().isEmpty();
      break;
    case 1:
      at = m_overview->transfersAt();
      hasList = m_overview->transfers() && !m_overview->transfers()->isEmpty();
      break;
    case 3:
      if (m_overview->positions()) at = m_overview->positions()->fetchedAt;
      break;
    default:
      if (m_overview->orders()) at = m_overview->orders()->fetchedAt;
      hasList = m_overview->orders() && !m_overview->orders()->orders.isEmpty();
      break;
  }
  // With no fetch time the updated label is emptied and hidden.
  m_updated->setText(at ? "Updated " + ExchangeOverview::_clock(*at) : QString());
  m_updated->setVisible(at.has_value());
  // Shown for the whole list, also while the search leaves none of it.
  if (m_export) m_export->setVisible(hasList);
  if (m_search) m_search->setVisible(hasList);

  // The open chart is hidden and moved onto the card before the old body is deleted, so it
  // outlives the body and buildBody can take it back without reloading it.
  if (m_chart) {
    m_chart->hide();
    m_chart->setParent(this);
  }
  QWidget* body = buildBody();
  // A chart the new body did not take (closed, or no position left) goes.
  if (m_chart && m_chart->parentWidget() == this) delete m_chart;
  // The old body goes only after the new one is built, as building the new one can take the chart
  // out of it first.
  if (m_body) {
    m_column->removeWidget(m_body);
    delete m_body;
  }
  m_body = body;
  m_column->addWidget(m_body);
}

// The old rows go with the old body, so m_rows is emptied before new rows are added. An empty list
// and a search that leaves nothing get different messages.
QWidget* OverviewTableCard::buildBody() {
  m_rows.clear();
  switch (m_section) {
    case 0: {
      const QList<ExchangeHolding> all = m_overview->holdings();
      if (all.isEmpty()) return tablesEmpty(MI::savings, "No balances on this account", this);
      const QList<ExchangeHolding> rows = visibleHoldings(all, m_overview->m_holdingsTable);
      if (rows.isEmpty()) return tablesEmpty(MI::search_off, "No assets match your search", this);
      return scrollable(holdingsTable(rows), 620);
    }
    case 1: {
      // A transfers list that was never read shows a spinner; one read and found empty shows the
      // empty message.
      if (!m_overview->transfers()) {
        auto* wait = new QWidget(this);
        auto* lay = new QVBoxLayout(wait);
        lay->addWidget(new Spinner(wait, 22, 2.5), 0, Qt::AlignCenter);
        wait->setMinimumHeight(80);
        return wait;
      }
      const QList<TransferEntry>& all = *m_overview->transfers();
      if (all.isEmpty()) return tablesEmpty(MI::swap_vert, "No deposits or withdrawals yet", this);
      const QList<TransferEntry> rows = visibleTransfers(all, m_overview->m_transfersTable);
      if (rows.isEmpty()) return tablesEmpty(MI::search_off, "No transfers match your search", this);
      return scrollable(transfersTable(rows), 680);
    }
    case 3: {
      // Positions are shown as read: no search and no sort.
      const QList<ExchangePosition> all = m_overview->openPositions();
      if (all.isEmpty()) return tablesEmpty(MI::candlestick_chart, "No open positions", this);
      return positionsBody(all);
    }
    default: {
      const QList<ExchangeOrder> all = m_overview->orders() ? m_overview->orders()->orders : QList<ExchangeOrder>{};
      if (all.isEmpty()) return tablesEmpty(MI::receipt, "No open orders", this);
      const QList<ExchangeOrder> rows = visibleOrders(all, m_overview->m_ordersTable);
      if (rows.isEmpty()) return tablesEmpty(MI::search_off, "No orders match your search", this);
      return scrollable(ordersTable(rows), 680);
    }
  }
}

// The table is placed in a side scroller so it keeps its minimum width and scrolls on narrow
// cards.
QWidget* OverviewTableCard::scrollable(QWidget* table, int minWidth) { return new TablesSideScroll(table, minWidth, this); }

namespace {
// A 1 px line at 8% of the text colour under the header row.
class TablesLine : public QWidget {
 public:
  explicit TablesLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).text(0.08));
  }
};
QWidget* tablesDivider(QWidget* parent) { return new TablesLine(parent); }
}  // namespace

// The box is made without a parent and gets one when the scroller or layout takes it. Its layout
// is a QVBoxLayout holding the header and the divider, and the table builders add their rows to it
// after these.
QWidget* OverviewTableCard::tableFrame(const QList<std::tuple<QString, QString, int, Qt::Alignment>>& columns) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QWidget(box);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(4, 0, 4, 6);
  lay->setSpacing(kTablesSpacing);
  const AccountTableSort* s = sortState();
  for (const auto& [label, key, flex, align] : columns) {
    QWidget* cell;
    // With a sort state each header is a SortableHeader showing the current key and direction;
    // without one, as for positions, it is a faded 12 px label.
    if (s) {
      // The key is captured by value so each header sorts by its own column when tapped.
      cell = new SortableHeader(label, flex, align, s->key == key, s->ascending, [this, key] { sortBy(key); }, row);
    } else {
      cell = tablesFaded(label, row, align);
      static_cast<TextLabel*>(cell)->setFont(Fonts::ui(12));
    }
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cell->setMinimumWidth(0);
    lay->addWidget(cell, flex);
  }
  column->addWidget(row);
  column->addWidget(tablesDivider(box));
  return box;
}

// The header keys match the comparisons in visibleHoldings; the widgets made without a parent are
// adopted once their layout is put on its holder in TablesRow::add.
QWidget* OverviewTableCard::holdingsTable(const QList<ExchangeHolding>& rows) {
  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
  QWidget* box = tableFrame({{"Asset", "asset", 3, L},
                             {"Available", "available", 2, R},
                             {"In orders", "orders", 2, R},
                             {"Price", "price", 2, R},
                             {"Value", "value", 2, R}});
  auto* lay = static_cast<QVBoxLayout*>(box->layout());
  const QString dash = QString::fromUtf8("\u2014");
  for (const ExchangeHolding& h : rows) {
    auto* row = new TablesRow(box);
    row->setObjectName("holdingRow");
    auto* asset = new QHBoxLayout;
    asset->setSpacing(10);
    asset->addWidget(new CoinIcon(h.iconUrl, h.asset, 28));
    auto* name = TextLabel::styled(h.asset, 13.5, QFont::DemiBold, 1, nullptr);
    asset->addWidget(name, 1);
    row->add(asset, 3);
    row->add(tablesCell(fmtAmount(h.free), row), 2);
    row->add(tablesCell(fmtAmount(h.locked), row), 2);
    // A price or value up to 0 reads as a dash, and the value is the one bold column.
    row->add(tablesCell(h.priceUsd > 0 ? Currency::format(h.priceUsd) : dash, row), 2);
    row->add(tablesCell(h.valueUsd > 0 ? Currency::format(h.valueUsd) : dash, row, true), 2);
    lay->addWidget(row);
    m_rows << row;
  }
  return box;
}

// Deposits take the up colour and withdrawals the down colour, for the icon, the kind line and the
// amount alike.
QWidget* OverviewTableCard::transfersTable(const QList<TransferEntry>& rows) {
  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
  QWidget* box = tableFrame({{"Asset", "asset", 3, L},
                             {"Network", "network", 2, L},
                             {"Amount", "amount", 2, R},
                             {"Time", "time", 3, R},
                             {"Status", "status", 2, R}});
  auto* lay = static_cast<QVBoxLayout*>(box->layout());
  const QString dash = QString::fromUtf8("\u2014");
  for (const TransferEntry& t : rows) {
    const QColor color = t.isDeposit() ? AppColors::up() : AppColors::down();
    const auto inColor = [color](const AppColors&) { return color; };
    auto* row = new TablesRow(box);
    row->setObjectName("transferRow");
    auto* asset = new QHBoxLayout;
    asset->setSpacing(10);
    asset->addWidget(new TablesTransferIcon(t, color, nullptr));
    auto* kind = TextLabel::styled(t.isDeposit() ? "Deposit" : "Withdraw", 11, QFont::Medium, 1, nullptr);
    kind->setColorFn(inColor);
    asset->addLayout(tablesTwoLines(TextLabel::styled(t.asset, 13.5, QFont::DemiBold, 1, nullptr), kind), 1);
    row->add(asset, 3);

    // Network names may wrap to two lines before they are elided; the alignment argument is not
    // used.
    const auto wrapped = [row](const QString& text, Qt::Alignment align, bool faded) {
      auto* l = ElidedLabel::styled(
          text, 13, QFont::Normal, [faded](const AppColors& c) { return c.text(faded ? 0.45 : 0.8); }, row);
      l->setMaxLines(2);
      Q_UNUSED(align);
      return l;
    };
    row->add(wrapped(t.network.isEmpty() ? dash : t.network, L, t.network.isEmpty()), 2);
    // The sign comes from the transfer's direction, not from the sign of the amount.
    auto* amount = TextLabel::styled((t.isDeposit() ? "+" : "-") + fmtAmount(t.amount), 13, QFont::DemiBold, 1, row);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setColorFn(inColor);
    row->add(amount, 2);
    auto* time = TextLabel::styled(transferTime(t.time), 13, QFont::Normal, 1, row);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A missing time shows a dash at the faded alpha.
    time->setTextAlpha(t.time ? 0.8 : 0.45);
    row->add(time, 3);
    // The chip shows the status in upper case but takes its colour from the status as read.
    row->add(tablesAligned(Chip::status(t.status.isEmpty() ? dash : t.status.toUpper(), transferStatusColor(t.status)), R),
             2);
    lay->addWidget(row);
    m_rows << row;
  }
  return box;
}

// The exposure bar is drawn from all open positions. The header keys are empty because positions
// have no sort state, and the row of the charted symbol is tinted.
QWidget* OverviewTableCard::positionsBody(const QList<ExchangePosition>& positions) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(new TablesExposureBar(longShare(positions), body));

  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
  QWidget* box =
      tableFrame({{"Pair", "", 3, L}, {"Size", "", 2, R}, {"Entry", "", 2, R}, {"Mark", "", 2, R}, {"PnL", "", 3, R}});
  auto* lay = static_cast<QVBoxLayout*>(box->layout());
  const std::optional<QString>& chart = m_overview->m_chartSymbol;
  for (const ExchangePosition& p : positions) {
    auto* row = new TablesRow(box);
    row->setObjectName("positionRow");
    row->setTint(chart && *chart == p.symbol);
    QPointer<ExchangeOverview> owner(m_overview);
    const QString symbol = p.symbol;
    // A tap on the charted symbol closes its chart; a tap on any other row charts that symbol
    // instead.
    row->setOnTap([this, symbol] {
      std::optional<QString>& open = m_overview->m_chartSymbol;
      if (open && *open == symbol)
        open.reset();
      else
        open = symbol;
      // Rebuilding removes the row that is running this tap: do it once the tap has ended.
      QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    pair->addWidget(Chip::status(p.isLong() ? "LONG" : "SHORT", p.isLong() ? AppColors::up() : AppColors::down()), 0,
                    Qt::AlignVCenter);
    auto* name = ElidedLabel::styled(p.symbol, 13.5, QFont::DemiBold, {}, nullptr);
    name->setMaxLines(2);
    TextLabel* leverage = nullptr;
    // The leverage line shows only for a leverage above 0, as a whole number followed by "x".
    if (p.leverage > 0) {
      leverage = TextLabel::styled(QString::number(p.leverage, 'f', 0) + "x", 11, QFont::Normal, 0.45, nullptr);
    }
    pair->addLayout(tablesTwoLines(name, leverage), 1);
    row->add(pair, 3);
    row->add(tablesCell(fmtAmount(p.size), row), 2);
    row->add(tablesCell(fmtNum(p.entryPrice), row), 2);
    row->add(tablesCell(fmtNum(p.markPrice), row), 2);
    // A profit of exactly 0 counts as up and reads with "+".
    const QColor color = p.unrealizedPnl >= 0 ? AppColors::up() : AppColors::down();
    const auto inColor = [color](const AppColors&) { return color; };
    auto* money = TextLabel::styled((p.unrealizedPnl >= 0 ? "+" : "-") + Currency::format(std::abs(p.unrealizedPnl)), 13, QFont::DemiBold, 1, nullptr);
    money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    money->setColorFn(inColor);
    const double ret = positionReturn(p);
    // A negative return already carries its "-" from QString::number, so only the positive sign is
    // added.
    auto* pct = TextLabel::styled((ret >= 0 ? "+" : "") + QString::number(ret, 'f', 2) + "%", 11, QFont::Normal, 1, nullptr);
    pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pct->setColorFn(inColor);
    row->add(tablesTwoLines(money, pct), 3);
    lay->addWidget(row);
    m_rows << row;
  }
  col->addWidget(scrollable(box, 680));
  // The chart is kept when it already shows the chosen symbol, so it does not load again; a
  // different symbol replaces it.
  if (chart) {
    if (!m_chart || m_chartFor != *chart) {
      delete m_chart;
      m_chart = new InlineSymbolChart(*chart, 320, body);
      m_chart->setObjectName("positionsChart");
      m_chartFor = *chart;
    }
    // A reused chart moves from the card into the new body, which keeps refresh from deleting it.
    m_chart->setParent(body);
    col->addWidget(m_chart);
    m_chart->show();
  }
  return body;
}

// The "pair" header key has no comparison of its own and sorts by symbol through the fallback in
// visibleOrders.
QWidget* OverviewTableCard::ordersTable(const QList<ExchangeOrder>& rows) {
  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;
  QWidget* box = tableFrame({{"Pair", "pair", 3, L},
                             {"Type", "type", 2, L},
                             {"Price", "price", 2, R},
                             {"Amount", "amount", 2, R},
                             {"Status", "status", 2, R}});
  auto* lay = static_cast<QVBoxLayout*>(box->layout());
  for (const ExchangeOrder& o : rows) {
    auto* row = new TablesRow(box);
    row->setObjectName("orderRow");
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    pair->addWidget(Chip::status(o.isBuy() ? "BUY" : "SELL", o.isBuy() ? AppColors::up() : AppColors::down()), 0,
                    Qt::AlignVCenter);
    pair->addWidget(TextLabel::styled(o.symbol, 13.5, QFont::DemiBold, 1, nullptr), 1);
    row->add(pair, 3);
    TextLabel* type = TextLabel::styled(o.type.isEmpty() ? QString::fromUtf8("\u2014") : o.type, 13, QFont::Normal, 1, row);
    type->setTextAlpha(o.type.isEmpty() ? 0.45 : 0.8);
    row->add(type, 2);
    // An order with no price above 0 reads "Market".
    row->add(tablesCell(o.price > 0 ? fmtNum(o.price) : QStringLiteral("Market"), row), 2);
    row->add(tablesCell(fmtAmount(o.qty), row), 2);
    row->add(tablesAligned(tablesNeutralChip(o.status, nullptr), R), 2);
    lay->addWidget(row);
    m_rows << row;
  }
  return box;
}

// Section 3 never gets here, as the positions card has no export button; every section other than
// 0 and 1 exports orders.
QCoro::Task<ExportResult> OverviewTableCard::_export() {
  // The rows exactly as shown: the search applied, in the current order.
  const ExchangeConnection connection = m_overview->connection();
  QList<ExportColumn> columns;
  QList<QJsonObject> rows;
  QString sheetSuffix, fileSuffix;
  switch (m_section) {
    case 0:
      columns = holdingColumns();
      for (const ExchangeHolding& h : visibleHoldings(m_overview->holdings(), m_overview->m_holdingsTable))
        rows << holdingRow(h);
      sheetSuffix = " Balances";
      fileSuffix = "-balances";
      break;
    case 1:
      columns = transferColumns();
      // Transfers that were never read export an empty list of rows.
      for (const TransferEntry& t :
           visibleTransfers(m_overview->transfers().value_or(QList<TransferEntry>{}), m_overview->m_transfersTable))
        rows << transferRow(t);
      sheetSuffix = " Transfers";
      fileSuffix = "-transfers";
      break;
    default:
      columns = orderColumns();
      for (const ExchangeOrder& o :
           visibleOrders(m_overview->orders() ? m_overview->orders()->orders : QList<ExchangeOrder>{},
                         m_overview->m_ordersTable))
        rows << orderRow(o);
      sheetSuffix = " Orders";
      fileSuffix = "-orders";
      break;
  }
  // The workbook is written with the sheet and file names built from the connection and the
  // section's suffixes.
  ExportService service;
  co_return co_await service.exportXlsx(columns, rows, sheetName(connection, sheetSuffix),
                                        fileName(connection, fileSuffix));
}

// The card surface is drawn behind the header and the body.
void OverviewTableCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SurfaceCard::paintCard(p, this, 14);
}

