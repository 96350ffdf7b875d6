/*
 * The "My Assets" card: it reads held assets through its loader (by default
 * WalletService::heldAssets) with readCardFigures into m_state, and render then picks a body kind
 * and shows one of three stacked pages: the placeholder, the skeleton or the scrolled table. The
 * table is a QListView over AssetsTableModel whose rows AssetsRowDelegate paints in five weighted
 * columns, in the order visibleRows gives after searching and sorting. A load, a search, a header
 * click and a resize that changes the sideways decision all go through render. A currency change
 * only repaints, and icons reach the rows through NetworkImageCache once loadIcons has fetched
 * them.
 */
#include "widgets/dashboard/assets_table.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/currency.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "widgets/common/load_views.h"
#include "widgets/dashboard/card_read.h"
#include "ui/icons.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/network_image.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/table_search_field.h"

namespace {
// Used by the delegate's size hint and by render, which fixes the list's height at rows × 58.
constexpr int kAssetsRowHeight = 58;
// resizeEvent compares the card's width less its 40 px of margins with this to decide on the
// sideways scroll bar.
constexpr int kAssetsMinTableWidth = 560;
// Column weights out of 11, shared by the headers' stretch and the delegate's cells so that both
// line up; a 660 px row gives cells of 180, 120, 120, 120 and 120.
const int kAssetsFlex[] = {3, 2, 2, 2, 2};

// The cells of one row: icon, symbol and networks; price; change badge; holdings; value and share.
class AssetsRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
    // The width follows the view; only the height is fixed.
    return {o.rect.width(), kAssetsRowHeight};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    // The view is only ever given m_model, so the cast holds; the row is read straight from rows()
    // rather than through data().
    const auto* model = static_cast<const AssetsTableModel*>(index.model());
    const HeldAsset& a = model->rows()[index.row()];
    const AppColors c = AppColors::of(static_cast<const QWidget*>(o.widget));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = o.rect;
    // A faint one-pixel rule under each row separates it from the next.
    p->setPen(QPen(c.text(0.06), 1));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    QList<QRectF> cells;
    double x = r.left();
    for (int f : kAssetsFlex) {
      // Each cell is its weight's share of the row, laid left to right by accumulating x.
      const double w = r.width() * f / 11.0;
      cells << QRectF(x, r.top(), w, r.height());
      x += w;
    }
    // Asset: the lettered circle in the brand colour, or the icon when it has loaded.
    const QColor brand = AssetsTable::_brand(a.color);
    // The 30 px circle is centred in the 58 px row, 14 px from its top.
    const QRectF circle(cells[0].left(), r.top() + (r.height() - 30) / 2.0, 30, 30);
    // Paint only reads the cache; fetching is left to loadIcons so that painting never starts a
    // network request.
    const QImage image = a.icon.isEmpty() ? QImage() : NetworkImageCache::cached(a.icon);
    if (!image.isNull()) {
      NetworkImage::paintRound(*p, circle, image, QString());
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(AppColors::withAlpha(brand, 0.15));
      p->drawEllipse(circle);
      p->setPen(c.ink(brand));
      p->setFont(Fonts::ui(13, QFont::Bold));
      p->drawText(circle, Qt::AlignCenter, CoinIcon::letterFor(a.symbol));
    }
    // The text starts 40 px into the cell (30 for the circle plus a 10 px gap) and keeps 6 px
    // clear of the next cell.
    const QRectF text0 = cells[0].adjusted(40, 0, -6, 0);
    p->setPen(c.text());
    p->setFont(Fonts::ui(13, QFont::DemiBold));
    p->drawText(QRectF(text0.left(), r.top() + 10, text0.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                TextLines::elided(isolatedRun(a.symbol), p->fontMetrics(), int(text0.width())));
    p->setPen(c.secondaryText(0.45));
    p->setFont(Fonts::ui(11));
    // The second line lists the networks, or the asset's name when none came.
    const QString sub = isolatedRun(a.networks.isEmpty() ? a.name : a.networks.join(", "));
    p->drawText(QRectF(text0.left(), r.top() + 30, text0.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                TextLines::elided(sub, p->fontMetrics(), int(text0.width())));
    // Price.
    p->setPen(c.text());
    p->setFont(Fonts::ui(13));
    // A missing price goes through the optional overload of _price and shows the no-figure mark; 8
    // px keep it off the badge column.
    p->drawText(cells[1].adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, AssetsTable::_price(a.priceUsd));
    // Change badge.
    const auto [change, up] = AssetsTable::changeBadge(a.change24hPercent);
    // changeBadge reports a missing change as not up, so it takes the down colour.
    const QColor cc = up ? AppColors::up() : AppColors::down();
    p->setFont(Fonts::ui(12, QFont::DemiBold));
    // The badge is the text's width plus 8 px on each side, centred in its cell and 22 px tall
    // around the row's middle.
    const double bw = p->fontMetrics().horizontalAdvance(change) + 16;
    const QRectF badge(cells[2].center().x() - bw / 2, r.center().y() - 11, bw, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withAlpha(cc, 0.12));
    p->drawRoundedRect(badge, 6, 6);
    p->setPen(c.ink(cc));
    p->drawText(badge, Qt::AlignCenter, change);
    // Holdings.
    p->setPen(c.secondaryText(0.85));
    p->setFont(Fonts::ui(12.5));
    p->drawText(cells[3], Qt::AlignCenter,
                TextLines::elided(AssetsTable::_amount(a.amount) + " " + isolatedRun(a.symbol), p->fontMetrics(), int(cells[3].width()) - 4));
    // Value and share.
    p->setPen(c.text());
    p->setFont(Fonts::ui(13, QFont::DemiBold));
    p->drawText(QRectF(cells[4].left(), r.top() + 10, cells[4].width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                Currency::format(a.valueUsd, true));
    p->setPen(c.secondaryText(0.45));
    p->setFont(Fonts::ui(11));
    p->drawText(QRectF(cells[4].left(), r.top() + 30, cells[4].width(), 16), Qt::AlignRight | Qt::AlignVCenter,
                a.percent ? QString::number(*a.percent, 'f', 1) + "%" : NumberText::kNoFigure);
    // Restoring undoes the pen, brush, font and render hint set above, so the next row starts from
    // the view's own state.
    p->restore();
  }
};

// The loading form of the table: four faint rows, each a circle where the icon goes and three
// bars over equal thirds of the width beside it.
class AssetsSkeleton : public QWidget {
 public:
  static constexpr int kRows = 4;
  static constexpr int kRowHeight = 46;
  explicit AssetsSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName("assetsSkeleton");
  }
  // A hint, not a fixed height, so that the page takes no room while another is shown.
  QSize sizeHint() const override { return {0, kRows * kRowHeight}; }
  // The minimum equals the hint, so while shown the skeleton keeps its 4 × 46 = 184 px.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    beginPlaceholderShapes(p, AppColors::of(this).text());
    // How much of its third each bar fills, left to right.
    static const double fills[] = {0.55, 0.4, 0.35};
    for (int row = 0; row < kRows; ++row) {
      // Centres the 30 px circle in a 46 px row: 8 px below the row's top.
      const double top = row * kRowHeight + (kRowHeight - 30) / 2.0;
      p.drawEllipse(QRectF(0, top, 30, 30));
      const double left = 30 + 12;
      // The width right of the circle and its 12 px gap, split in three and clamped at zero so
      // that a narrow widget gives no negative bars.
      const double third = std::max(0.0, width() - left) / 3;
      for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(left + i * third, top + 10, third * fills[i], 10), 5, 5);
    }
  }
};

}  // namespace

void AssetsTableModel::setRows(QList<HeldAsset> rows) {
  // A full reset tells the view to drop every row and ask for the count again; setRows is always a
  // wholesale replacement.
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

QVariant AssetsTableModel::data(const QModelIndex& index, int role) const {
  // Rows past the end answer an empty variant rather than read outside the list.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  // Only the display role answers, with the symbol; the delegate paints everything else from
  // rows().
  if (role == Qt::DisplayRole) return isolatedRun(m_rows[index.row()].symbol);
  return {};
}

AssetsTable::AssetsTable(QWidget* parent, Loader loader) : SurfaceCard(parent, 14), m_loader(std::move(loader)) {
  setObjectName("assetsTable");
  // Without a loader the card reads from a WalletService of its own; a caller may pass another
  // that answers in the same way.
  if (!m_loader)
    m_loader = []() -> QCoro::Task<WalletResult<HeldAssets>> {
      WalletService service;
      co_return co_await service.heldAssets();
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(TextLabel::styled(QStringLiteral("My Assets"), 16, QFont::Bold, 1, this), 1);
  m_count = TextLabel::styled({}, 12, QFont::Normal, 0.5, this);
  head->addWidget(m_count);
  m_export = new ExportButton([this]() -> QCoro::Task<ExportResult> { co_return co_await _export(); }, 17, this);
  head->addWidget(m_export);
  head->addWidget(new RefreshButton([this]() -> QCoro::Task<> { co_await _load(); }, 17, this));
  column->addLayout(head);
  m_searchField = new TableSearchField(QStringLiteral("Search assets"), [this](const QString& t) { setSearch(t); },
                                       180, this);
  column->addWidget(m_searchField, 0, Qt::AlignLeft);
  // Retrying from the stale line is a full load, not a quiet one, so it shows the skeleton or the
  // error.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "assets", [this] { _load(); });
  stale.text->setText(QStringLiteral("Your assets could not be refreshed. These are from before."));
  m_staleLine = stale.view;
  column->addWidget(m_staleLine);

  auto* pagesBox = new QWidget(this);
  // The stacked pages are added in the order placeholder, skeleton, table; showPage switches among
  // them by widget.
  m_pages = new QStackedLayout(pagesBox);
  m_placeholder = new QWidget(pagesBox);
  auto* ph = new QVBoxLayout(m_placeholder);
  ph->setContentsMargins(0, 24, 0, 24);
  m_placeholderIcon = new GlyphView(MI::account_balance_wallet, 34, 0.3, m_placeholder);
  ph->addWidget(m_placeholderIcon, 0, Qt::AlignHCenter);
  m_placeholderText = TextLabel::styled({}, 13, QFont::Normal, 0.55, m_placeholder);
  m_placeholderText->setObjectName("assetsMessage");
  m_placeholderText->setAlignment(Qt::AlignCenter);
  m_placeholderText->setWordWrap(true);
  ph->addWidget(m_placeholderText);
  auto* retry = Button::flat(MI::refresh, QStringLiteral("Retry"), [](const AppColors&) { return AppColors::accent(); },
                             13, m_placeholder);
  // The retry button is only made visible by render when the body is an error.
  connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
  m_retry = retry;
  ph->addWidget(retry, 0, Qt::AlignHCenter);
  m_pages->addWidget(m_placeholder);
  m_skeleton = new AssetsSkeleton(pagesBox);
  m_pages->addWidget(m_skeleton);

  // The table keeps at least 560 wide and scrolls sideways inside a narrower card.
  m_scroller = new QScrollArea(pagesBox);
  m_scroller->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  m_scroller->setFrameShape(QFrame::NoFrame);
  m_scroller->setWidgetResizable(true);
  // Render fixes the scroller's height to the table's, so it never scrolls up and down.
  m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroller->viewport()->setAutoFillBackground(false);
  // The table widget has no parent until setWidget hands it to the scroller.
  m_table = new QWidget;
  m_table->setMinimumWidth(kAssetsMinTableWidth);
  auto* table = new QVBoxLayout(m_table);
  table->setContentsMargins(0, 0, 0, 0);
  table->setSpacing(8);
  auto* headers = new QHBoxLayout;
  headers->setSpacing(0);
  // Labels, sort keys and alignments follow the same order as kAssetsFlex and the delegate's
  // cells.
  const QList<std::tuple<QString, QString, Qt::Alignment>> cols = {
      {"Asset", "asset", Qt::AlignLeft}, {"Price", "price", Qt::AlignRight}, {"24h Change", "change", Qt::AlignHCenter},
      {"Holdings", "holdings", Qt::AlignHCenter}, {"Value", "value", Qt::AlignRight}};
  for (int i = 0; i < cols.size(); ++i) {
    const auto& [label, key, align] = cols[i];
    // The header of "value", the initial sort key, starts active; each header's click sorts by the
    // key copied into its handler.
    auto* h = new SortableHeader(label, kAssetsFlex[i], align, key == m_sortKey, false, [this, k = key] { _sortBy(k); },
                                 m_table);
    h->setObjectName("assetsHeader_" + key);
    // Render reads this property back to mark each header active and give it the direction.
    h->setProperty("sortKey", key);
    headers->addWidget(h, kAssetsFlex[i]);
    m_headers << h;
  }
  table->addLayout(headers);
  auto* divider = new QWidget(m_table);
  divider->setFixedHeight(1);
  divider->setObjectName("assetsDivider");
  table->addWidget(divider);
  m_model = new AssetsTableModel(this);
  m_view = new QListView(m_table);
  m_view->setModel(m_model);
  m_view->setItemDelegate(new AssetsRowDelegate(m_view));
  // Every row is 58 px tall, so the view may size them all from one.
  m_view->setUniformItemSizes(true);
  m_view->setFrameShape(QFrame::NoFrame);
  m_view->setSelectionMode(QAbstractItemView::NoSelection);
  // The list only displays: no selection, no focus and no scroll bars of its own, since the outer
  // scroller moves it sideways.
  m_view->setFocusPolicy(Qt::NoFocus);
  m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_view->viewport()->setAutoFillBackground(false);
  // Transparent so that the card's surface shows behind the rows.
  m_view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
  table->addWidget(m_view);
  m_scroller->setWidget(m_table);
  m_table->setAutoFillBackground(false);
  m_pages->addWidget(m_scroller);
  column->addWidget(pagesBox);
  m_leftOut = LoadViews::leftOutLine(this, "assets");
  column->addWidget(m_leftOut.view);

  // Figures are formatted in the current currency at paint time, so a change only needs a repaint;
  // the sort still runs on the USD figures.
  Currency::notifier().listen(this, [this] { m_view->viewport()->update(); });
  // Rendered once before any read, so the card shows its first state at once.
  render();
  detachTask(this, [](AssetsTable* self) { return self->_load(); });
}

QWidget* AssetsTable::tableScroller() const { return m_scroller; }

QWidget* AssetsTable::currentPage() const { return m_pages->currentWidget(); }

char16_t AssetsTable::placeholderIcon() const { return m_placeholderIcon->icon(); }

QString AssetsTable::bodyKind() const {
  // A refusal is shown even over holdings read before; a reload shows the ones held.
  if (showsCardFailure(m_state)) return "error";
  const HeldAssets* held = m_state.lastValue();
  if (!held) return "loading";
  // "No assets" only from an answer that says so: one whose assets were all left out unread shows
  // the table without rows, and the line under it says how many.
  if (held->assets.isEmpty()) return held->assets.whole() ? "empty" : "table";
  // Holdings exist but the search filters them all out.
  if (_visible(held->assets).isEmpty()) return "nomatch";
  return "table";
}

QList<HeldAsset> AssetsTable::visibleRows(const QList<HeldAsset>& assets, const QString& search, const QString& key,
                                         bool ascending) {
  // The search ignores case and outer spaces and matches within the symbol or the name, so " eth "
  // finds "Ethereum".
  const QString q = search.trimmed().toLower();
  QList<HeldAsset> rows;
  for (const HeldAsset& a : assets)
    if (q.isEmpty() || a.symbol.toLower().contains(q) || a.name.toLower().contains(q)) rows << a;
  // "value" and any key not named here sort on valueUsd.
  auto value = [&key](const HeldAsset& a) {
    if (key == "price") return a.priceUsd;
    if (key == "change") return a.change24hPercent;
    if (key == "holdings") return a.amount;
    return a.valueUsd;
  };
  // A row without the figure sorted on has nothing to order by: it goes last whichever way the list runs.
  QList<HeldAsset> unvalued;
  if (key != "asset") {
    // The stable partition keeps the valued rows first in their original order, then moves the
    // rest aside.
    const auto cut = std::stable_partition(rows.begin(), rows.end(), [&value](const HeldAsset& a) { return value(a).has_value(); });
    unvalued = QList<HeldAsset>(cut, rows.end());
    rows.erase(cut, rows.end());
  }
  if (key == "asset")
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HeldAsset& a, const HeldAsset& b) { return a.symbol.toLower() < b.symbol.toLower(); });
  else
    std::stable_sort(rows.begin(), rows.end(), [&value](const HeldAsset& a, const HeldAsset& b) { return *value(a) < *value(b); });
  // Descending is the whole ascending list reversed, equal keys included.
  if (!ascending) std::reverse(rows.begin(), rows.end());
  // Appended after the reverse, so rows without the figure stay last in either direction, in the
  // order they came.
  rows.append(unvalued);
  return rows;
}

QList<HeldAsset> AssetsTable::_visible(const QList<HeldAsset>& assets) const {
  return visibleRows(assets, m_search, m_sortKey, m_ascending);
}

void AssetsTable::_sortBy(const QString& key) {
  // Clicking the active column flips the direction; a new column always starts descending.
  if (key == m_sortKey) {
    m_ascending = !m_ascending;
  } else {
    m_sortKey = key;
    m_ascending = false;
  }
  render();
}

void AssetsTable::setSearch(const QString& text) {
  m_search = text;
  render();
}

QString AssetsTable::_price(double priceUsd) {
  // In toman with a rate, Currency::format decides everything; otherwise the price is converted
  // into another currency when there is a rate and shown in dollars when there is none.
  if (Currency::isToman() && Currency::hasRate()) return Currency::format(priceUsd);
  const bool foreign = Currency::current() != DisplayCurrency::usd && Currency::hasRate();
  const QString symbol = foreign ? Currency::symbol() : QStringLiteral("$");
  const double v = foreign ? Currency::convert(priceUsd) : priceUsd;
  // Positive prices below 0.0001 read "<$0.0001"; zero is not positive and shows "$0.0000".
  if (v > 0 && v < 0.0001) return "<" + symbol + "0.0001";
  // 1234.4 gives "$1234", 2.5 gives "$2.50" and 0.5 gives "$0.5000".
  const int decimals = v >= 1000 ? 0 : (v >= 1 ? 2 : 4);
  return symbol + QString::number(v, 'f', decimals);
}

QString AssetsTable::_amount(double amount) {
  if (amount == 0) return QStringLiteral("0");
  // From 1000 up two decimals are kept and no zeros are stripped: 1500.1 reads "1500.10".
  if (amount >= 1000) return QString::number(amount, 'f', 2);
  // Below 1000, four decimals from 1 up and six below, then trailing zeros go: 2.5 → "2.5000" →
  // "2.5", 3 → "3.0000" → "3." → "3", 0.000123 stays "0.000123".
  QString s = QString::number(amount, 'f', amount >= 1 || std::isnan(amount) ? 4 : 6);
  static const QRegularExpression zeros(QStringLiteral("0+$"));
  static const QRegularExpression point(QStringLiteral("\\.$"));
  // Zeros go before the point, so a whole number loses its bare point as well.
  s.remove(zeros);
  s.remove(point);
  return s;
}

QColor AssetsTable::_brand(const QString& color) {
  // Every '#' is removed and spaces trimmed; only exactly six hex digits are accepted, forced
  // opaque, so "#F7931A" gives an opaque colour and anything else gets the fallback.
  const QString hex = QString(color).remove('#').trimmed();
  bool ok = false;
  const uint rgb = hex.toUInt(&ok, 16);
  if (hex.size() == 6 && ok) return QColor::fromRgb(0xFF000000u | rgb);
  return QColor(0xFF6C63FFu);
}

QPair<QString, bool> AssetsTable::changeBadge(std::optional<double> change) {
  if (!change) return {NumberText::kNoFigure, false};
  // Zero counts as a rise and gets a plus: 0 reads "+0.00%", and -1.234 reads "-1.23%".
  const bool up = *change >= 0;
  return {(up ? QStringLiteral("+") : QString()) + QString::number(*change, 'f', 2) + "%", up};
}

QList<ExportColumn> AssetsTable::exportColumns() {
  // The keys match those of the records _export builds; the third field names how each column is
  // written.
  return {{"symbol", "Asset", "text"},          {"name", "Name", "text"},
          {"networks", "Networks", "text"},     {"priceUsd", "Price (USD)", "currency"},
          {"change24hPercent", "24h Change", "percent"}, {"amount", "Holdings", "number"},
          {"valueUsd", "Value (USD)", "currency"}, {"percent", "Portfolio %", "percent"}};
}

QCoro::Task<ExportResult> AssetsTable::_export() {
  const HeldAssets* held = m_state.lastValue();
  // The export holds exactly the rows shown, searched and sorted; with nothing held it is empty.
  const QList<HeldAsset> rows = held ? _visible(held->assets) : QList<HeldAsset>();
  QList<QJsonObject> records;
  for (const HeldAsset& a : rows)
    records << QJsonObject{{"symbol", a.symbol},       {"name", a.name},
                           {"networks", a.networks.join(", ")}, {"priceUsd", figureCell(a.priceUsd)},
                           {"change24hPercent", figureCell(a.change24hPercent)}, {"amount", figureCell(a.amount)},
                           {"valueUsd", figureCell(a.valueUsd)},   {"percent", figureCell(a.percent)}};
  ExportService service;
  co_return co_await service.exportXlsx(exportColumns(), records, QStringLiteral("My Assets"),
                                        QStringLiteral("tavlen-my-assets"));
}

QCoro::Task<> AssetsTable::_load(bool quiet) {
  // Render is drawn when the read starts (unless quiet) and when it ends, so the skeleton and the
  // result follow the state.
  return readCardFigures(this, &m_state, m_loader, quiet, QStringLiteral("Could not load your assets."),
                         [this] { render(); });
}

void AssetsTable::render() {
  const HeldAssets* held = m_state.lastValue();
  const bool hasAssets = held && !held->assets.isEmpty();
  // The count, export and search only appear once there are assets.
  m_count->setVisible(hasAssets);
  m_export->setVisible(hasAssets);
  m_searchField->setVisible(hasAssets);
  if (hasAssets) m_count->setText(QStringLiteral("%1 held").arg(held->assets.size()));
  for (SortableHeader* h : m_headers) h->setState(h->property("sortKey").toString() == m_sortKey, m_ascending);
  const QString kind = bodyKind();
  // An error with a text takes the body itself, so the stale line is kept off then.
  m_staleLine->setVisible(m_state.isStale() && kind != "error");
  // No holdings or an error pass zero assets left out.
  m_leftOut.show(held && kind != "error" ? held->assets.leftOut : 0, QStringLiteral("asset"), QStringLiteral("assets"));
  if (kind == "table") {
    // Rows are set before the icons are fetched, since loadIcons walks the model; three rows fix
    // the list at 174 px.
    m_model->setRows(_visible(held->assets));
    loadIcons();
    m_view->setFixedHeight(int(m_model->rows().size()) * kAssetsRowHeight);
    // The card grows with its rows; only the sideways bar may add to that.
    m_scroller->setFixedHeight(m_table->sizeHint().height() + (m_sideways ? 12 : 0));
    showPage(m_scroller);
    return;
  }
  // Other pages leave the model empty, so a hidden list holds no rows.
  m_model->setRows({});
  if (kind == "loading") {
    showPage(m_skeleton);
    return;
  }
  QString text;
  if (kind == "error") text = m_state.error();
  if (kind == "empty") text = QStringLiteral("No assets yet.\nAdd a wallet to see your holdings here.");
  if (kind == "nomatch") text = QStringLiteral("No assets match your search.");
  m_placeholderText->setText(text);
  // Error, a search with no match and the empty wallet each get their own glyph.
  const char16_t glyph = kind == "error" ? MI::error_outline : kind == "nomatch" ? MI::search_off : MI::account_balance_wallet;
  m_placeholderIcon->set(glyph, [](const AppColors& c) { return c.text(0.3); });
  m_retry->setVisible(kind == "error");
  showPage(m_placeholder);
}

void AssetsTable::loadIcons() {
  // The rows paint an icon only once the shared cache holds it; fetch the ones still missing
  // here, never from the paint, and repaint the rows as each arrives. The cache asks for an
  // address once however often this runs and remembers the ones that failed.
  for (const HeldAsset& a : m_model->rows()) {
    const QString url = a.icon;
    // Skipped: addresses the cache won't fetch, ones that failed, ones already cached and ones
    // this table has already asked for.
    if (!NetworkImageCache::isFetchable(url) || NetworkImageCache::hasFailed(url) ||
        !NetworkImageCache::cached(url).isNull() || m_iconsAsked.contains(url))
      continue;
    m_iconsAsked.insert(url);
    // The coroutine holds the table through a QPointer and the address by value, since it outlives
    // this call; after the wait it checks the table still exists.
    [](QPointer<AssetsTable> self, QString url) -> QCoro::Task<> {
      try {
        const QImage image = co_await NetworkImageCache::load(url);
        if (!self) co_return;
        // The address is forgotten once answered, and the rows repaint only when an image arrived.
        self->m_iconsAsked.remove(url);
        if (!image.isNull()) self->m_view->viewport()->update();
      } catch (...) {
      }
    }(this, url);
  }
}

void AssetsTable::showPage(QWidget* page) {
  // The body takes the height of the page shown, not of the tallest page: the others are
  // ignored, and the table lets go of the fixed height it holds while shown.
  for (QWidget* w : {m_placeholder, m_skeleton, static_cast<QWidget*>(m_scroller)})
    w->setSizePolicy(QSizePolicy::Preferred, w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  // Leaving the table, the fixed height render gave the scroller is released in both directions so
  // it can't hold the body's size.
  if (page != m_scroller) {
    m_scroller->setMinimumHeight(0);
    m_scroller->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  m_pages->setCurrentWidget(page);
}

void AssetsTable::resizeEvent(QResizeEvent* e) {
  SurfaceCard::resizeEvent(e);
  // The sideways scroll bar shows only while the card is narrower than the table.
  // Decided from the card's own width (not the viewport's, which the bar itself changes), and
  // laid out again only when the decision changes.
  const bool sideways = width() > 0 && width() - 40 < kAssetsMinTableWidth;
  if (sideways == m_sideways) return;
  m_sideways = sideways;
  m_scroller->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Only the table's height depends on the bar (12 px more), so other pages need no render.
  if (bodyKind() == "table") render();
}
