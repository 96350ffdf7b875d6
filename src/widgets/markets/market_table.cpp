/*
 * Shows the market's assets as a table: a QTableView whose built-in headers are hidden, a delegate
 * that paints every cell from the asset itself, and a separate header widget whose sort labels are
 * placed over the view's columns. MarketTableModel holds the assets, sparkline series keyed by
 * upper-cased symbol, the watched ids and the signal symbols, and builds per-row spark cells
 * lazily. MarketTable shares out column widths, grows tall enough to hold every row, and turns the
 * viewport's mouse events into hits (row, star, bell or badge) that drive hover repaints, actions
 * and the GridKeys keyboard ring. Painting and hit testing use the same geometry helpers
 * (assetCell, starIn, bellIn), so what is drawn is what gets clicked.
 */
#include "widgets/markets/market_table.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QFontMetricsF>
#include <cmath>

#include "ui/server_text.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "widgets/common/network_image.h"
#include "ui/pressable.h"
#include "ui/grid_keys.h"
#include "widgets/common/coin_icon.h"
#include "widgets/markets/market_format.h"
#include "widgets/charts/sparkline.h"
#include "widgets/common/table_controls.h"
#include "ui/tool_tip.h"

namespace {
// A row's sparkline is drawn once per series, size, colour (so theme) and pixel ratio, and kept as
// a picture in the process's pixmap cache: a repaint of the whole table copies pictures instead of
// stroking a few hundred antialiased paths.
void paintCachedSparkline(QPainter& p, const SparklinePainter& sp, const QRectF& box, MarketTableModel::SparkCell& cell) {
  // The negated comparisons also reject NaN sizes; such a box draws nothing and leaves the cell's
  // cached key as it was.
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  // The picture is drawn at a whole-pixel origin and the fraction is kept as an offset inside it,
  // so the line lands where a direct draw would: a box at x 20.4 gives origin 20 and offset 0.4.
  const QPoint origin(int(std::floor(box.left())), int(std::floor(box.top())));
  const QPointF offset = box.topLeft() - QPointF(origin);
  // The picture covers the box plus its offset, rounded up, plus one spare pixel: a width of 100.0
  // with offset 0.4 gives ceil(100.4) + 1 = 102.
  const QSize size(int(std::ceil(box.width() + offset.x())) + 1, int(std::ceil(box.height() + offset.y())) + 1);
  // A painter with no device counts as ratio 1.
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The key string is rebuilt only when one of its inputs changes, so most repaints skip the
  // formatting. The seed hashes the series values, so rows with identical series, size, colour and
  // ratio share one cached picture.
  if (cell.key.isEmpty() || cell.size != size || cell.offset != offset || cell.color != sp.color.rgba() ||
      cell.ratio != ratio) {
    cell.size = size;
    cell.offset = offset;
    cell.color = sp.color.rgba();
    cell.ratio = ratio;
    cell.key = QStringLiteral("spark:%1:%2x%3:%4,%5:%6:%7:%8")
                   .arg(cell.seed)
                   .arg(size.width())
                   .arg(size.height())
                   .arg(offset.x())
                   .arg(offset.y())
                   .arg(sp.color.rgba())
                   .arg(ratio)
                   .arg(sp.strokeWidth);
  }
  QPixmap picture;
  // The cache may evict an entry at any time; a miss simply redraws and reinserts the picture.
  if (!QPixmapCache::find(cell.key, &picture)) {
    // The pixmap is allocated in device pixels, and setting the ratio lets the painter below work
    // in logical coordinates.
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter into(&picture);
    // Drawn at the fractional offset, so once the pixmap is copied to the whole-pixel origin the
    // line sits at the box's true position.
    sp.paint(into, QRectF(offset, box.size()));
    into.end();
    QPixmapCache::insert(cell.key, picture);
  }
  p.drawPixmap(origin, picture);
}


constexpr int kRankWidth = 34;
constexpr double kRankFontPx = 12.5;
constexpr int kRankRightPad = 2;
// Holds the star and bell buttons (28 pixels each, 2 apart) with kCellPad kept on the right: 6 +
// 28 + 2 + 28 = 64 of its 72 pixels.
constexpr int kActionsWidth = 72;
// Below this table width the 7d sparkline column is hidden, even when series exist.
constexpr int kSparkMinTableWidth = 900;
constexpr int kCellPad = 6;
// The rank column: 34 pixels, widened when the font needs it so that three-digit ranks fit whole.
int rankColumnWidth() {
  // The width of "999" in the rank font, rounded up to whole pixels.
  const int digits = int(std::ceil(QFontMetricsF(Fonts::ui(kRankFontPx)).horizontalAdvance(QStringLiteral("999"))));
  // For example, if "999" measures 22.3 pixels it rounds to 23, and 6 + 23 + 2 = 31 is below 34,
  // so the column stays 34 wide.
  return std::max(kRankWidth, kCellPad + digits + kRankRightPad);
}
constexpr int kIconSize = 28;
constexpr int kIconGap = 10;
constexpr int kActionButton = 28;
constexpr int kActionIcon = 17;
constexpr int kSparkHeight = 26;
constexpr int kSparkInset = 14;
constexpr double kChangeFont = 12.5;
const QString kBadgeText = QStringLiteral("SIGNAL");

// The share of the remaining width each column takes; fixed columns have a share of 0.
int shareOf(int column) {
  // layoutColumns divides the width left after the fixed columns by the sum of the visible shares.
  // With every column shown that sum is 3 for Asset plus 2 for each of the six others, 15; with
  // the sparkline hidden it is 13.
  switch (column) {
    case MarketTableModel::Asset: return 3;
    case MarketTableModel::Rank:
    case MarketTableModel::Actions: return 0;
    default: return 2;
  }
}

QFont nameFont() { return Fonts::ui(13.5, QFont::Bold); }
QFont symbolFont() { return Fonts::ui(11.5); }
QFont badgeFont() { return Fonts::ui(9, QFont::Bold); }

// Where the parts of an asset cell go.
struct AssetCell {
  QRectF icon;
  QRectF name;
  QRectF symbol;
  QRectF badge;  // empty without a signal
};

// The icon is centred one pixel below the row's middle. Name and symbol form one block with a
// 2-pixel gap, centred on the same line. Hit testing uses this same function through badgeRect, so
// the clickable badge matches the painted one.
AssetCell assetCell(const QRect& r, const MarketAsset& a, bool signal) {
  AssetCell c;
  c.icon = QRectF(r.left() + kCellPad, r.center().y() + 1 - kIconSize / 2.0, kIconSize, kIconSize);
  const double textLeft = c.icon.right() + kIconGap;
  // Clamped at 0 so a very narrow column gives empty rather than negative text rects.
  const double textWidth = std::max(0.0, r.right() - kCellPad - textLeft);
  const QFontMetricsF nm(nameFont()), sm(symbolFont());
  const double block = nm.height() + 2 + sm.height();
  const double top = r.center().y() + 1 - block / 2;
  c.name = QRectF(textLeft, top, textWidth, nm.height());
  // The symbol gets its own advance plus one pixel, never more than the text width.
  double symbolWidth = std::min(textWidth, sm.horizontalAdvance(a.symbol) + 1);
  if (signal) {
    const QFontMetricsF bm(badgeFont());
    const QSizeF badge(bm.horizontalAdvance(kBadgeText) + 10, bm.height() + 3);
    // The symbol shrinks to leave room for the badge and its 6-pixel gap: with 100 pixels of text
    // width and a 50-pixel badge, the symbol gets at most 44.
    symbolWidth = std::min(symbolWidth, std::max(0.0, textWidth - badge.width() - 6));
    // The badge follows the symbol and is centred vertically on the symbol's line.
    c.badge = QRectF(textLeft + symbolWidth + 6, top + nm.height() + 2 + (sm.height() - badge.height()) / 2,
                     badge.width(), badge.height());
  }
  c.symbol = QRectF(textLeft, top + nm.height() + 2, symbolWidth, sm.height());
  return c;
}

QRect bellIn(const QRect& cell) {
  // The bell is the rightmost button, kCellPad inside the cell's right edge; the +1 is there
  // because QRect::right() is the last pixel, not one past it.
  return QRect(cell.right() - kCellPad - kActionButton + 1, cell.center().y() + 1 - kActionButton / 2, kActionButton,
               kActionButton);
}
// The star sits one button width plus a 2-pixel gap to the left of the bell.
QRect starIn(const QRect& cell) { return bellIn(cell).translated(-kActionButton - 2, 0); }

// The "#" column's header: the text "#" and, while the rank is the sort key, its direction.
class RankHeader : public Pressable {
 public:
  RankHeader(std::function<void()> onTap, QWidget* parent) : Pressable(parent) {
    setObjectName("marketSortrank");
    // The tap callback runs on every click.
    connect(this, &QAbstractButton::clicked, this, std::move(onTap));
  }
  void setState(bool active, bool ascending) {
    m_active = active;
    m_ascending = ascending;
    update();
  }
  // Up arrow while ascending, down arrow while descending; while another key sorts, only "#"
  // shows.
  QString label() const { return m_active ? QString("#") + (m_ascending ? u'\u2191' : u'\u2193') : QString("#"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c, 4);
    p.setFont(Fonts::ui(12, m_active ? QFont::Bold : QFont::Normal));
    p.setPen(m_active ? c.accentText() : c.secondaryText(0.4));
    // Pads the label by kCellPad itself, which is why the header places this cell with no padding.
    p.drawText(rect().adjusted(kCellPad, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label());
  }

 private:
  bool m_active = true;
  bool m_ascending = true;
};

// A header that sorts nothing ("7d").
class PlainHeader : public QWidget {
 public:
  PlainHeader(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(Fonts::ui(12));
    p.setPen(AppColors::of(this).secondaryText(0.4));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, m_text);
  }

 private:
  QString m_text;
};

// The order must follow the model's column numbers. Spark and Actions have no key, so the header
// gives them plain labels ("7d" and an empty one); "rank" is handled by RankHeader rather than by
// a SortableHeader.
const char* const kSortKeys[MarketTableModel::ColumnCount] = {"rank",      "name",   "price", "change1h", "change24h",
                                                              "marketCap", "volume", nullptr, nullptr};
const char* const kLabels[MarketTableModel::ColumnCount] = {"#",          "Asset",        "Price", "1h %", "24h %",
                                                            "Market Cap", "Volume (24h)", "7d",    ""};

}  // namespace

// ---- the model

int MarketTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_assets.size()); }
int MarketTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Ranks at or above kUnrankedAsset are shown as a dash instead of a number.
QString MarketTableModel::rankText(int rank) { return rank >= kUnrankedAsset ? QStringLiteral("—") : QString::number(rank); }

QVariant MarketTableModel::data(const QModelIndex& index, int role) const {
  // Only DisplayRole is answered; the delegate paints from the asset itself, not from this text.
  if (!index.isValid() || index.row() >= m_assets.size() || role != Qt::DisplayRole) return {};
  const MarketAsset& a = m_assets[index.row()];
  switch (index.column()) {
    case Rank: return rankText(a.rank);
    case Asset:
      // Name and symbol on two lines, with the badge word appended only when the row has a signal.
      return isolatedRun(a.name) + "\n" + isolatedRun(a.symbol) + (hasSignal(index.row()) ? " " + kBadgeText : QString());
    case Price: return fmtPrice(a.price);
    case Change1h: return fmtSignedPct(a.change1h);
    case Change24h: return fmtSignedPct(a.change24h);
    case MarketCap: return fmtCompact(a.marketCap);
    case Volume: return fmtCompact(a.volume);
    default: return {};
  }
}

void MarketTableModel::setAssets(QList<MarketAsset> assets) {
  // An equal row count is taken as a refresh: the view gets dataChanged over every cell instead of
  // a reset, even if the rows now hold other assets.
  const bool sameRows = assets.size() == m_assets.size();
  if (sameRows) {
    // A refresh of the same number of rows repaints them in place (no reset, no flicker).
    m_assets = std::move(assets);
    // Spark cells are per row index, so they are cleared on both paths; a stale cell would show
    // another coin's line.
    m_sparkCells.clear();
    // Guarded because index(-1, …) on an empty model would be invalid.
    if (!m_assets.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    return;
  }
  beginResetModel();
  m_assets = std::move(assets);
  m_sparkCells.clear();
  endResetModel();
}

void MarketTableModel::setSparklines(QMap<QString, QList<double>> sparklines) {
  QMap<QString, QList<double>> upper;
  // Keys are upper-cased to match sparkCell's lookup by symbol.toUpper(). Two keys that differ
  // only in case collapse into one, and the later one in the map's order wins.
  for (auto it = sparklines.cbegin(); it != sparklines.cend(); ++it) upper.insert(it.key().toUpper(), it.value());
  m_sparklines = std::move(upper);
  m_sparkCells.clear();
  // Only the Spark column repaints; whether the column shows at all is decided by
  // MarketTable::setSparklines.
  if (!m_assets.isEmpty()) Q_EMIT dataChanged(index(0, Spark), index(rowCount() - 1, Spark));
}

void MarketTableModel::setWatchedIds(std::optional<QSet<QString>> ids) {
  m_watched = std::move(ids);
  // Only the Actions column repaints; a change in whether that column shows is handled by
  // MarketTable::setWatchedIds.
  if (!m_assets.isEmpty()) Q_EMIT dataChanged(index(0, Actions), index(rowCount() - 1, Actions));
}

void MarketTableModel::setSignalSymbols(QSet<QString> symbols) {
  m_signals = std::move(symbols);
  if (!m_assets.isEmpty()) Q_EMIT dataChanged(index(0, Asset), index(rowCount() - 1, Asset));
}

QList<double> MarketTableModel::series(int row) const { return sparkCell(row).values; }

// Const, yet it fills the cached cells. The size check catches both a clear() and a change in row
// count, and it rebuilds all cells at once. Each cell looks up its series only on first use, and a
// symbol with no series gets an empty list.
MarketTableModel::SparkCell& MarketTableModel::sparkCell(int row) const {
  if (m_sparkCells.size() != m_assets.size()) m_sparkCells = QList<SparkCell>(m_assets.size());
  SparkCell& cell = m_sparkCells[row];
  if (!cell.looked) {
    cell.looked = true;
    cell.values = m_sparklines.value(m_assets[row].symbol.toUpper());
    // The seed identifies the series in paintCachedSparkline's pixmap key.
    cell.seed = qHashRange(cell.values.cbegin(), cell.values.cend());
  }
  return cell;
}
// Without a known watch set, no row counts as watched.
bool MarketTableModel::isWatched(int row) const { return m_watched && m_watched->contains(m_assets[row].id); }
bool MarketTableModel::hasSignal(int row) const { return m_signals.contains(m_assets[row].symbol.toUpper()); }

// ---- the delegate

class MarketRowDelegate : public QStyledItemDelegate {
 public:
  MarketRowDelegate(MarketTable* table) : QStyledItemDelegate(table), m_table(table) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const MarketTableModel* m = m_table->model();
    const int row = index.row();
    const MarketAsset& a = m->asset(row);
    const QRect r = option.rect;
    const AppColors c = AppColors::of(m_table);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    // The hover tint covers the row whichever part of it is under the mouse, so each of the row's
    // cells draws it.
    if (m_table->m_hover.row == row) p->fillRect(r, c.text(0.025));
    // The row's hairline: half a pixel over its last pixel row, filled at half strength rather than
    // stroked, which costs a tenth as much over a full repaint.
    QColor hairline = c.surfaceRaised();
    hairline.setAlphaF(hairline.alphaF() * 0.5f);
    // Fills the cell's last pixel row, r.bottom(), so adjacent rows never overlap their lines.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), hairline);

    // Text columns keep kCellPad clear on both sides, matching the header's label padding.
    const QRect inner = r.adjusted(kCellPad, 0, -kCellPad, 0);
    switch (index.column()) {
      case MarketTableModel::Rank:
        p->setFont(Fonts::ui(kRankFontPx));
        p->setPen(c.secondaryText(0.5));
        p->drawText(r.adjusted(kCellPad, 0, -kRankRightPad, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    MarketTableModel::rankText(a.rank));
        break;
      case MarketTableModel::Asset: paintAsset(*p, r, a, m->hasSignal(row), c); break;
      case MarketTableModel::Price: {
        p->setFont(Fonts::ui(13, QFont::DemiBold));
        p->setPen(c.text());
        // At most two lines, broken only before the unit.
        p->drawText(inner, Qt::AlignVCenter | Qt::AlignRight, fitFigure(fmtPrice(a.price), QFontMetricsF(p->font()), inner.width()));
        break;
      }
      case MarketTableModel::Change1h: ChangeText::paint(*p, inner, a.change1h, kChangeFont); break;
      case MarketTableModel::Change24h: ChangeText::paint(*p, inner, a.change24h, kChangeFont); break;
      case MarketTableModel::MarketCap:
      case MarketTableModel::Volume: {
        p->setFont(Fonts::ui(12.5));
        p->setPen(c.secondaryText(0.7));
        const QString text = fmtCompact(index.column() == MarketTableModel::MarketCap ? a.marketCap : a.volume);
        p->drawText(inner, Qt::AlignVCenter | Qt::AlignRight,
                    TextLines::elided(text, QFontMetrics(p->font()), inner.width()));
        break;
      }
      case MarketTableModel::Spark: {
        MarketTableModel::SparkCell& cell = m->sparkCell(row);
        // A series of fewer than two points leaves the cell blank.
        if (cell.values.size() >= 2) {
          SparklinePainter sp{cell.values, Sparkline::trendColor(cell.values, c.text(0.5)), false, false, 1.3, 0};
          // The line's box starts kSparkInset into the cell, is 26 pixels high, is centred one
          // pixel below the middle and ends kCellPad short of the right edge.
          paintCachedSparkline(*p, sp, QRectF(r.left() + kSparkInset, r.center().y() + 1 - kSparkHeight / 2.0,
                                              std::max(0, r.width() - kSparkInset - kCellPad), kSparkHeight),
                               cell);
        }
        break;
      }
      case MarketTableModel::Actions: {
        const QRect star = starIn(r), bell = bellIn(r);
        const auto hover = m_table->m_hover;
        // The round hover backdrop appears only behind the button under the mouse, not behind both
        // buttons.
        if (hover.row == row && (hover.part == MarketTable::Part::Star || hover.part == MarketTable::Part::Bell)) {
          p->setPen(Qt::NoPen);
          p->setBrush(c.text(0.06));
          p->drawEllipse(hover.part == MarketTable::Part::Star ? star : bell);
        }
        const bool watched = m->isWatched(row);
        // A filled star in the watched colour marks a watched coin; otherwise an outlined star is
        // drawn in muted text.
        Icons::paint(*p, star, watched ? MI::star : MI::star_border, watched ? MarketTable::watchedStarColor() : c.text(0.45), kActionIcon);
        Icons::paint(*p, bell, MI::notifications_none, c.text(0.45), kActionIcon);
        break;
      }
      default: break;
    }
    // The keyboard's cell: each cell draws its share of the ring, so a row's ring runs whole
    // across its cells.
    if (const QRect ring = m_table->m_keys->ringRect(); !ring.isEmpty() && ring.intersects(r)) {
      p->setClipRect(r);
      // GridKeys' column numbers are Part values, which is why the column count given to it is
      // int(Part::Bell) + 1.
      const auto part = MarketTable::Part(m_table->m_keys->current().col);
      m_table->m_keys->paintRing(*p, part == MarketTable::Part::Row ? 10 : part == MarketTable::Part::Badge ? 4 : -1);
    }
    p->restore();
  }

  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Tips come from the same hit test as clicks, so a tip names the action a click there would
    // take.
    const auto hit = m_table->hitAt(e->pos());
    QString tip;
    if (hit.part == MarketTable::Part::Star)
      tip = m_table->model()->isWatched(hit.row) ? "Remove from watchlist" : "Add to watchlist";
    else if (hit.part == MarketTable::Part::Bell)
      tip = "Set a price alert";
    else if (hit.part == MarketTable::Part::Badge)
      tip = "Open signal";
    if (tip.isEmpty()) {
      // Hiding explicitly keeps a button's tip from lingering once the mouse moves onto the plain
      // row.
      QToolTip::hideText();
      return QStyledItemDelegate::helpEvent(e, view, option, index);
    }
    showPlainToolTip(e->globalPos(), tip, view);
    return true;
  }

 private:
  void paintAsset(QPainter& p, const QRect& r, const MarketAsset& a, bool signal, const AppColors& c) const {
    const AssetCell cell = assetCell(r, a, signal);
    QImage image;
    // Only fetchable URLs are looked up or loaded. A fetch starts only when no image is cached and
    // the URL has neither failed nor is loading, so repaints do not queue duplicate loads.
    if (NetworkImageCache::isFetchable(a.icon)) {
      image = NetworkImageCache::cached(a.icon);
      if (image.isNull() && !NetworkImageCache::hasFailed(a.icon) && !NetworkImageCache::isLoading(a.icon))
        fetch(a.icon);
    }
    // The image may be null here; the symbol's letter from CoinIcon::letterFor is passed along
    // with it.
    NetworkImage::paintRound(p, cell.icon, image, CoinIcon::letterFor(a.symbol));
    p.setFont(nameFont());
    p.setPen(c.text());
    p.drawText(cell.name, Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(isolatedRun(a.name), QFontMetricsF(p.font()), cell.name.width()));
    p.setFont(symbolFont());
    p.setPen(c.secondaryText(0.5));
    p.drawText(cell.symbol, Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(isolatedRun(a.symbol), QFontMetricsF(p.font()), cell.symbol.width()));
    if (signal) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(AppColors::accent(), 0.15));
      p.drawRoundedRect(cell.badge, 4, 4);
      p.setFont(badgeFont());
      p.setPen(c.accentText());
      p.drawText(cell.badge, Qt::AlignCenter, kBadgeText);
    }
  }

  // Coin images load once for the run; the rows repaint when one arrives.
  void fetch(const QString& url) const {
    // The lambda captures nothing and takes its arguments by value, so they are copied into the
    // coroutine frame and outlive this call. The QPointer is null if the view is destroyed before
    // the load ends, and then nothing is updated.
    [](QPointer<QTableView> view, QString u) -> QCoro::Task<> {
      co_await NetworkImageCache::load(u);
      // The whole viewport repaints, since the same icon URL may appear in more than one row.
      if (view) view->viewport()->update();
    }(QPointer<QTableView>(m_table->view()), url);
  }

  MarketTable* m_table;
};

// ---- the header

class MarketTableHeader : public QWidget {
 public:
  // One header cell per column: RankHeader for the rank, a SortableHeader for each keyed column,
  // and a plain label for the rest. Every tap reports its key through onSort.
  MarketTableHeader(MarketTable* table, std::function<void(const QString&)> onSort) : QWidget(table) {
    setFixedHeight(MarketTable::kHeaderHeight);
    for (int col = 0; col < MarketTableModel::ColumnCount; ++col) {
      const char* key = kSortKeys[col];
      QWidget* cell = nullptr;
      if (col == MarketTableModel::Rank) {
        m_rank = new RankHeader([onSort] { onSort("rank"); }, this);
        cell = m_rank;
      } else if (key) {
        cell = makeSortable(col, onSort);
      } else {
        cell = new PlainHeader(QString::fromLatin1(kLabels[col]), this);
      }
      m_cells[col] = cell;
    }
  }

  void setSort(const QString& key, bool ascending) {
    // The rank header is active only when the key is "rank"; each sortable header compares the key
    // with its own.
    m_rank->setState(key == "rank", ascending);
    for (const auto& [k, h] : m_sortable) h->setState(key == k, ascending);
  }

  // Mirrors the view's column widths. x advances only over visible columns, and the labels of
  // hidden columns are hidden too.
  void place(const QTableView* view) {
    int x = 0;
    for (int col = 0; col < MarketTableModel::ColumnCount; ++col) {
      const bool hidden = view->isColumnHidden(col);
      m_cells[col]->setVisible(!hidden);
      if (hidden) continue;
      const int w = view->columnWidth(col);
      // The labels line up with the cells' text, which keeps kCellPad from the column's edges.
      const int pad = col == MarketTableModel::Rank ? 0 : kCellPad;
      m_cells[col]->setGeometry(x + pad, 0, std::max(0, w - 2 * pad), height());
      x += w;
    }
  }

  QWidget* cell(int col) const { return m_cells[col]; }

 private:
  QWidget* makeSortable(int col, const std::function<void(const QString&)>& onSort);

  RankHeader* m_rank = nullptr;
  QList<QPair<QString, SortableHeader*>> m_sortable;
  QWidget* m_cells[MarketTableModel::ColumnCount] = {};
};

QWidget* MarketTableHeader::makeSortable(int col, const std::function<void(const QString&)>& onSort) {
  const QString key = QString::fromLatin1(kSortKeys[col]);
  const Qt::Alignment align = col == MarketTableModel::Asset ? Qt::AlignLeft : Qt::AlignRight;
  auto* h = new SortableHeader(QString::fromLatin1(kLabels[col]), shareOf(col), align, false, true,
                               [onSort, key] { onSort(key); }, this);
  // The object name carries the sort key, for example "marketSortprice", following the rank
  // header's "marketSortrank".
  h->setObjectName("marketSort" + key);
  m_sortable.append({key, h});
  return h;
}

// ---- the table

MarketTable::MarketTable(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
  // The view's own headers and scroll bars are turned off: MarketTableHeader supplies the labels,
  // and updateHeight makes the view tall enough for every row.
  setObjectName("marketTable");
  m_model = new MarketTableModel(this);
  m_view = new QTableView(this);
  m_view->setObjectName("marketTableView");
  m_delegate = new MarketRowDelegate(this);
  m_view->setModel(m_model);
  m_view->setItemDelegate(m_delegate);
  m_view->horizontalHeader()->hide();
  m_view->verticalHeader()->hide();
  m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // A minimum of 0 keeps the view from clamping the widths that layoutColumns sets.
  m_view->horizontalHeader()->setMinimumSectionSize(0);
  m_view->setShowGrid(false);
  // Nothing is selected or edited; clicks reach the actions only through the event filter on the
  // viewport.
  m_view->setSelectionMode(QAbstractItemView::NoSelection);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setTabKeyNavigation(false);
  m_view->setFrameShape(QFrame::NoFrame);
  m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_view->setMouseTracking(true);
  // Hover comes from mouse tracking and eventFilter, which repaint only the rows involved, rather
  // than from the style's hover state.
  m_view->setAttribute(Qt::WA_Hover, false);
  m_view->viewport()->setAutoFillBackground(false);
  m_view->viewport()->setCursor(Qt::PointingHandCursor);
  m_view->viewport()->installEventFilter(this);
  QPalette pal = m_view->palette();
  // A transparent base lets the table's parent show through behind the rows.
  pal.setColor(QPalette::Base, Qt::transparent);
  m_view->setPalette(pal);

  m_header = new MarketTableHeader(this, [this](const QString& key) {
    if (m_actions.onSort) m_actions.onSort(key);
  });
  // GridKeys is given the row count, the part count, a test that a cell exists (a part counts only
  // where its rect is non-empty, so there is no badge without a signal and no star or bell without
  // the action column), the part's rect and the action to run.
  m_keys = new GridKeys(
      m_view, {[this] { return m_model->rowCount(); }, [] { return int(Part::Bell) + 1; },
               [this](GridKeys::Cell cell) {
                 return cell.row >= 0 && cell.row < m_model->rowCount() && !partRect({cell.row, Part(cell.col)}).isEmpty();
               },
               [this](GridKeys::Cell cell) { return partRect({cell.row, Part(cell.col)}); },
               [this](GridKeys::Cell cell) { act({cell.row, Part(cell.col)}); }, true});
  // A refresh reorders the rows: the ring stays on its coin, so Space toggles the star it was on.
  m_keys->setRowKey([this](int row) { return m_model->asset(row).id; });
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateHeight(); });
  // Prices and sizes are drawn in the display currency.
  Currency::notifier().listen(this, [this] { m_view->viewport()->update(); });
  // Pushes the initial sort state into the header's labels.
  setSort(m_sortKey, m_ascending);
  layoutColumns();
  updateHeight();
}

QWidget* MarketTable::header() const { return m_header; }

void MarketTable::setAssets(QList<MarketAsset> assets) {
  // Hover is cleared because the old row index may now point to another asset.
  m_hover = {};
  m_model->setAssets(std::move(assets));
  updateHeight();
  // After the rows change the keyboard cell is checked again, following its coin by the row key.
  m_keys->revalidate();
}

void MarketTable::setSort(const QString& sortKey, bool ascending) {
  m_sortKey = sortKey;
  m_ascending = ascending;
  m_header->setSort(sortKey, ascending);
}

void MarketTable::setSparklines(QMap<QString, QList<double>> sparklines) {
  m_model->setSparklines(std::move(sparklines));
  // The sparkline column shows only when some series exist, so widths are shared out again.
  layoutColumns();
}

void MarketTable::setWatchedIds(std::optional<QSet<QString>> ids) {
  const bool shownBefore = showsActionColumn();
  m_model->setWatchedIds(std::move(ids));
  // A watch set that becomes known or unknown adds or removes the Actions column, which changes
  // the column widths and the size hint (830 against 760).
  if (shownBefore != showsActionColumn()) {
    layoutColumns();
    updateGeometry();
  }
  m_keys->revalidate();
}

void MarketTable::setSignalSymbols(QSet<QString> symbols) {
  m_model->setSignalSymbols(std::move(symbols));
  m_keys->revalidate();
}

// Shown only at 900 pixels of width or more, and only when the model has series.
bool MarketTable::showsSparkColumn() const { return width() >= kSparkMinTableWidth && m_model->hasSeries(); }
bool MarketTable::showsActionColumn() const { return m_model->watchlistKnown(); }

void MarketTable::layoutColumns() {
  const bool spark = showsSparkColumn(), actions = showsActionColumn();
  m_view->setColumnHidden(MarketTableModel::Spark, !spark);
  m_view->setColumnHidden(MarketTableModel::Actions, !actions);
  // Fixed width: the rank column, plus 72 pixels when the Actions column shows.
  int fixed = rankColumnWidth() + (actions ? kActionsWidth : 0);
  int shares = 0;
  for (int col = 0; col < MarketTableModel::ColumnCount; ++col)
    if (!m_view->isColumnHidden(col)) shares += shareOf(col);
  const int room = std::max(0, width() - fixed);
  int used = 0, lastShared = -1;
  for (int col = 0; col < MarketTableModel::ColumnCount; ++col) {
    if (m_view->isColumnHidden(col)) continue;
    int w = col == MarketTableModel::Rank      ? rankColumnWidth()
            : col == MarketTableModel::Actions ? kActionsWidth
                                               : room * shareOf(col) / std::max(1, shares);
    if (shareOf(col) > 0) {
      used += w;
      lastShared = col;
    }
    m_view->setColumnWidth(col, w);
  }
  // The rounding remainder goes to the last shared column so the row ends at the right edge.
  if (lastShared >= 0) m_view->setColumnWidth(lastShared, m_view->columnWidth(lastShared) + room - used);
  // The header labels follow the new widths.
  m_header->place(m_view);
}

void MarketTable::updateHeight() {
  const int rows = m_model->rowCount();
  // The view is exactly as tall as its rows, so it never scrolls; with no rows only the header and
  // divider remain.
  m_view->setFixedHeight(rows * kRowHeight);
  // Header, then a 1-pixel divider that paintEvent fills, then the rows.
  setFixedHeight(kHeaderHeight + 1 + rows * kRowHeight);
  m_view->setGeometry(0, kHeaderHeight + 1, width(), rows * kRowHeight);
}

// The width hint depends on whether the Actions column shows. Since minimumSizeHint returns the
// same size, layouts do not shrink the table below it.
QSize MarketTable::sizeHint() const { return QSize(showsActionColumn() ? 830 : 760, height()); }
QSize MarketTable::minimumSizeHint() const { return sizeHint(); }

void MarketTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, kHeaderHeight, width(), 1), AppColors::of(this).surfaceRaised());
}

void MarketTable::resizeEvent(QResizeEvent*) {
  m_header->setGeometry(0, 0, width(), kHeaderHeight);
  m_view->setGeometry(0, kHeaderHeight + 1, width(), m_model->rowCount() * kRowHeight);
  // Re-laid on every resize, since crossing 900 pixels shows or hides the sparkline column.
  layoutColumns();
  update();
}

QRect MarketTable::starRect(int row) const {
  // An empty rect when the column is hidden or the row is out of range; contains() is then false,
  // so hitAt never reports a star there.
  if (!showsActionColumn() || row < 0 || row >= m_model->rowCount()) return {};
  return starIn(m_view->visualRect(m_model->index(row, MarketTableModel::Actions)));
}

QRect MarketTable::bellRect(int row) const {
  if (!showsActionColumn() || row < 0 || row >= m_model->rowCount()) return {};
  return bellIn(m_view->visualRect(m_model->index(row, MarketTableModel::Actions)));
}

QRect MarketTable::badgeRect(int row) const {
  if (row < 0 || row >= m_model->rowCount() || !m_model->hasSignal(row)) return {};
  const QRect cell = m_view->visualRect(m_model->index(row, MarketTableModel::Asset));
  // Uses the same geometry as painting, rounded outward to whole pixels.
  return assetCell(cell, m_model->asset(row), true).badge.toAlignedRect();
}

QRect MarketTable::partRect(const Hit& h) const {
  if (h.row < 0 || h.row >= m_model->rowCount()) return {};
  switch (h.part) {
    case Part::Row: {
      const QRect first = m_view->visualRect(m_model->index(h.row, 0));
      // A whole row spans the viewport's width rather than a single cell, so its ring and hit area
      // cover every column.
      return QRect(0, first.top(), m_view->viewport()->width(), first.height());
    }
    case Part::Badge: return badgeRect(h.row);
    case Part::Star: return starRect(h.row);
    case Part::Bell: return bellRect(h.row);
    default: return {};
  }
}

void MarketTable::act(const Hit& h) {
  if (h.row < 0 || h.row >= m_model->rowCount()) return;
  const MarketAsset asset = m_model->asset(h.row);  // a copy: the action may replace the rows
  std::function<void(const MarketAsset&)> action;
  switch (h.part) {
    case Part::Star: action = m_actions.onToggleWatch; break;
    case Part::Bell: action = m_actions.onAlert; break;
    case Part::Badge: action = m_actions.onSignal; break;
    default: action = m_actions.onOpen; break;
  }
  if (action) action(asset);
}

MarketTable::Hit MarketTable::hitAt(const QPoint& pos) const {
  // A point below the last row gives -1 and an empty Hit. Star, bell and badge are tried before
  // falling back to the row.
  const int row = m_view->rowAt(pos.y());
  if (row < 0) return {};
  if (starRect(row).contains(pos)) return {row, Part::Star};
  if (bellRect(row).contains(pos)) return {row, Part::Bell};
  if (badgeRect(row).contains(pos)) return {row, Part::Badge};
  return {row, Part::Row};
}

void MarketTable::repaintHit(const Hit& h) {
  if (h.row < 0 || h.row >= m_model->rowCount()) return;
  const QRect first = m_view->visualRect(m_model->index(h.row, 0));
  // Repaints the full width of the row's band, since hover tints every cell of that row.
  m_view->viewport()->update(QRect(0, first.top(), m_view->viewport()->width(), first.height()));
}

bool MarketTable::eventFilter(QObject* o, QEvent* e) {
  if (o != m_view->viewport()) return QWidget::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::MouseMove: {
      const Hit h = hitAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      // Only a change of row or part triggers repaints; movement within one part costs nothing.
      if (!(h == m_hover)) {
        // Hover only repaints the rows it leaves and enters.
        const Hit old = m_hover;
        m_hover = h;
        repaintHit(old);
        repaintHit(h);
      }
      break;
    }
    case QEvent::Leave: {
      const Hit old = m_hover;
      m_hover = {};
      repaintHit(old);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      // Only the left button records a press. The event is always consumed, so the view never
      // moves a current index or selection of its own.
      if (me->button() == Qt::LeftButton) m_pressed = hitAt(me->position().toPoint());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) return true;
      const Hit h = hitAt(me->position().toPoint());
      const Hit pressed = m_pressed;
      m_pressed = {};
      // An action fires only when the release lands on the same row and part as the press, so
      // pressing the star and releasing on the row does nothing.
      if (h.row < 0 || !(h == pressed)) return true;
      // The keys go on from where the click went.
      m_keys->setCurrent({h.row, int(h.part)});
      act(h);
      return true;
    }
    // Swallowed, and m_pressed was cleared by the first release, so the release that ends a double
    // click matches no press: a double click acts once.
    case QEvent::MouseButtonDblClick: return true;
    default: break;
  }
  return QWidget::eventFilter(o, e);
}
