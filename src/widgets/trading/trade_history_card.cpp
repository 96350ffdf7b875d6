/*
 * Shows one exchange connection's past orders as a card: a header with scope chips, a sort menu,
 * export and refresh, a search field, a paged list of rows and a load pane for the spinner and
 * failures. The history is read through ExchangeService::orderHistory into a LoadState, for all
 * markets or only the chosen market (always per market on bitunix). Each read takes a generation
 * number, so only the latest answer is stored. Every change of scope, market, query, sort or page
 * updates the members and calls refresh(), which filters, sorts and pages the stored rows and
 * shows or hides each part. TradeHistoryList paints one page of rows itself.
 */
#include "widgets/trading/trade_history_card.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/table_search_field.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/table_controls.h"
#include "services/api_call.h"
#include "ui/detach.h"
#include "ui/tool_tip.h"
#include "ui/text_label.h"

namespace {
struct HistorySortItem {
  const char* key;
  const char* label;
};
// The sort menu's entries in menu order; each key is what filterAndSort matches, and a key it does
// not know, "time" among them, sorts newest first.
constexpr HistorySortItem kHistorySorts[] = {{"time", "Newest first"},
                                             {"time_asc", "Oldest first"},
                                             {"symbol", "Pair (A→Z)"},
                                             {"price", "Price: high → low"},
                                             {"qty", "Amount: high → low"}};


// A square 28-pixel outlined icon button for the pager's previous and next arrows.
Button* historyPagerButton(char16_t icon, QWidget* parent) {
  auto* b = new Button({}, Button::Variant::Outlined, parent);
  b->setIcon(icon);
  b->setHeight(28);
  b->setPaddingX(4);
  b->setRadius(7);
  b->setFixedWidth(28);
  return b;
}
}  // namespace

// Builds the card top to bottom: header, search field, body inside the load pane, pager. The
// closing refresh() draws the state before any answer; no read is started here.
TradeHistoryCard::TradeHistoryCard(const ExchangeConnection& connection, QWidget* parent)
    : TradeCard(parent), m_connection(connection) {
  setObjectName("tradeHistoryCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  QHBoxLayout* head = tradeCardHeader("Trade History", &m_symbol, "tradeHistorySymbol", this);
  m_all = new Chip("All", tradeChoiceStyle(28, 12, 10, false), this);
  m_all->setObjectName("tradeHistoryAll");
  m_thisMarket = new Chip("This market", tradeChoiceStyle(28, 12, 10, false), this);
  m_thisMarket->setObjectName("tradeHistoryThisMarket");
  connect(m_all, &QAbstractButton::clicked, this, [this] { _setHistoryScope(true); });
  connect(m_thisMarket, &QAbstractButton::clicked, this, [this] { _setHistoryScope(false); });
  head->addWidget(m_all);
  head->addWidget(m_thisMarket);
  m_sort = new Button("Sort", Button::Variant::Icon, this);
  m_sort->setObjectName("tradeHistorySort");
  m_sort->setIcon(MI::sort);
  setPlainToolTip(m_sort, "Sort");
  connect(m_sort, &QAbstractButton::clicked, this, [this] { openSortMenu(); });
  head->addWidget(m_sort);
  m_export = new ExportButton([this] { return _exportHistory(); }, 17, this);
  m_export->setObjectName("tradeHistoryExport");
  head->addWidget(m_export);
  // Refresh runs loadHistory, a quiet read, so the rows already shown stay in place until the
  // answer comes.
  auto* reload = new RefreshButton([this]() -> QCoro::Task<> { co_await loadHistory(); }, 18, this);
  reload->setObjectName("tradeHistoryRefresh");
  setPlainToolTip(reload, "Refresh");
  head->addWidget(reload);
  col->addLayout(head);

  m_search = new TableSearchField("Search pair, side, status…", [this](const QString& t) { setHistoryQuery(t); },
                                  240, this);
  m_search->setObjectName("tradeHistorySearch");
  col->addWidget(m_search, 0, Qt::AlignLeft);

  auto* body = new QWidget(this);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  m_leftOut = LoadViews::leftOutLine(body, "tradeHistory");
  rows->addWidget(m_leftOut.view);
  m_empty = tradeNotice({}, "tradeHistoryEmpty", body);
  rows->addWidget(m_empty, 0, Qt::AlignHCenter);
  m_list = new TradeHistoryList(body);
  rows->addWidget(m_list);
  // The pane is given the body and calls retryHistory on Retry, which reads afresh and shows the
  // spinner again.
  m_pane = new LoadPane(body, [this] { retryHistory(); }, {{0, 8, 0, 8}, std::nullopt, "tradeHistory", 20, 2.5},
                        this);
  col->addWidget(m_pane);

  m_pager = new QWidget(this);
  auto* pager = new QHBoxLayout(m_pager);
  pager->setContentsMargins(0, 0, 0, 0);
  pager->setSpacing(8);
  m_pagerText = ElidedLabel::styled(
      {}, 11.5, QFont::Normal, [](const AppColors& c) { return c.text(0.5); }, m_pager);
  m_pagerText->setObjectName("tradeHistoryPagerText");
  pager->addWidget(m_pagerText);
  pager->addStretch(1);
  m_prev = historyPagerButton(MI::chevron_left, m_pager);
  m_prev->setObjectName("tradeHistoryPrev");
  m_next = historyPagerButton(MI::chevron_right, m_pager);
  m_next->setObjectName("tradeHistoryNext");
  m_pageOf = ElidedLabel::styled({}, 12, QFont::Medium, {}, m_pager);
  // The arrows ask for the neighbouring page; _goToHistoryPage clamps it, so a click past either
  // end changes nothing.
  connect(m_prev, &QAbstractButton::clicked, this, [this] { _goToHistoryPage(m_historyPage - 1); });
  connect(m_next, &QAbstractButton::clicked, this, [this] { _goToHistoryPage(m_historyPage + 1); });
  pager->addWidget(m_prev);
  pager->addWidget(m_pageOf);
  pager->addWidget(m_next);
  col->addWidget(m_pager);
  refresh();
}

// Compares the status upper-cased: FILLED is up-green, either spelling of cancelled is down-red,
// anything starting with PARTIAL is amber, and every other status (an empty one too) takes the
// accent.
QColor TradeHistoryCard::statusColor(const QString& status) {
  const QString s = status.toUpper();
  if (s == "FILLED") return AppColors::up();
  if (s == "CANCELED" || s == "CANCELLED") return AppColors::down();
  if (s.startsWith("PARTIAL")) return AppColors::amber();
  return AppColors::accent();
}

namespace {
// A missing figure shows the shared no-figure mark rather than 0.
QString figureText(std::optional<double> v) { return v ? NumberText::fixedByMagnitude(*v) : NumberText::kNoFigure; }
}  // namespace

// The six texts of a row in a fixed order that paintEvent reads by index: side, pair, type, local
// time, "amount @ price", status. A missing time or an empty status shows a dash.
QStringList TradeHistoryCard::rowTexts(const TradeHistoryEntry& e) {
  const QString time = e.time ? e.time->toLocalTime().toString("yyyy-MM-dd HH:mm") : QStringLiteral("—");
  const QString status = isolatedRun(e.status.toUpper());
  return {e.isBuy() ? "BUY" : "SELL",
          isolatedRun(e.symbol),
          isolatedRun(e.type),
          time,
          figureText(shownAmount(e)) + " @ " + figureText(shownPrice(e)),
          status.isEmpty() ? QStringLiteral("—") : status};
}

// page is zero-based. For a page size of 20, page 2 with 45 visible rows gives first 41 and last
// min(60, 45) = 45: "41–45 of 45".
QString TradeHistoryCard::pagerText(int page, int visible) {
  const int first = page * kHistoryPageSize + 1;
  const int last = std::min(page * kHistoryPageSize + kHistoryPageSize, visible);
  return QString::number(first) + "–" + QString::number(last) + " of " + QString::number(visible);
}

// These accessors answer empty while their widget is hidden, so a stale text left in a hidden
// label reads as none.
bool TradeHistoryCard::showsSpinner() const { return m_pane->showsSpinner(); }
QString TradeHistoryCard::emptyText() const { return m_empty->isHidden() ? QString() : m_empty->text(); }
QString TradeHistoryCard::pagerLabel() const { return m_pager->isHidden() ? QString() : m_pagerText->text(); }
QString TradeHistoryCard::titleSymbol() const { return m_symbol->isHidden() ? QString() : m_symbol->text(); }

// The menu deletes itself once closed. The current key gets the accent check; the others get a
// transparent check of the same size, so all labels line up. It pops up just below the sort
// button.
void TradeHistoryCard::openSortMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QIcon check = Icons::icon(MI::check, AppColors::accent(), 16);
  const QIcon none = Icons::icon(MI::check, Qt::transparent, 16);
  for (const HistorySortItem& item : kHistorySorts) {
    const QString key = item.key;
    QAction* a = menu->addAction(key == m_historySort ? check : none, item.label);
    a->setObjectName("tradeHistorySort_" + key);
    connect(a, &QAction::triggered, this, [this, key] { setHistorySort(key); });
  }
  menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
}

// Called after every change of state; it reads only members and the stored history and never
// starts a read.
void TradeHistoryCard::refresh() {
  const bool perMarket = _historyPerMarket();
  m_symbol->setVisible(perMarket && m_market.has_value());
  m_symbol->setText(m_market ? isolatedRun(*m_market) : QString());
  // On bitunix the scope chips are hidden, since _historyPerMarket always answers true there.
  const bool bitunix = m_connection.exchange == "bitunix";
  m_all->setVisible(!bitunix);
  m_thisMarket->setVisible(!bitunix);
  m_all->setSelected(m_historyAll);
  m_thisMarket->setSelected(!m_historyAll);
  // The empty texts only from a history read: a read that failed says so, with Retry.
  const LoadState<JsonRead::Rows<TradeHistoryEntry>>& state = m_history;
  // history is null until a read has succeeded, so everything below that needs rows stays hidden
  // during a first load or after a first failure.
  const JsonRead::Rows<TradeHistoryEntry>* history = state.lastValue();
  // Orders the history came with that could not be read: the others show, and the line says how
  // many; never "no past orders" while some could not be read.
  m_leftOut.show(history ? history->leftOut : 0, QStringLiteral("order"), QStringLiteral("orders"));
  // Sort, export and search appear once a read gave at least one row, and stay while the query
  // hides every row so that the query can still be changed.
  const bool hasRows = history && !history->isEmpty();
  m_sort->setVisible(hasRows);
  m_export->setVisible(hasRows);
  m_search->setVisible(hasRows);
  // The field is written only when it differs from the query; edits made in the field already
  // match it and are not written back.
  if (m_search->text() != m_historyQuery) m_search->setText(m_historyQuery);
  const QList<TradeHistoryEntry> visible = _visibleHistory();
  QString notice;
  // "No past orders" needs an empty read with whole() true. An empty read with orders left out
  // shows only the left-out line. A read with rows that the query hides entirely gives the search
  // notice.
  if (history && history->isEmpty() && history->whole())
    notice = perMarket ? "No past orders for this market" : "No past orders yet";
  else if (hasRows && visible.isEmpty())
    notice = "No trades match your search";
  m_empty->setText(notice);
  m_empty->setVisible(!notice.isEmpty());
  const bool rows = history && !visible.isEmpty();
  m_list->setVisible(rows);
  m_list->setRows(rows ? _historyPageItems(visible) : QList<TradeHistoryEntry>{});
  m_pane->show(state);
  // The pager is shown only when the filtered rows exceed one page. The count rounds up: 45 rows
  // at 20 a page gives (45 + 19) / 20 = 3 pages.
  const bool paged = visible.size() > kHistoryPageSize;
  m_pager->setVisible(rows && paged);
  if (paged) {
    // Counted from the rows already filtered above rather than filtering and sorting them again.
    const int page = m_historyPage;
    const int count = int((visible.size() + kHistoryPageSize - 1) / kHistoryPageSize);
    m_pagerText->setText(pagerText(page, int(visible.size())));
    m_pageOf->setText(QString::number(page + 1) + " / " + QString::number(count));
    m_prev->setEnabled(page > 0);
    m_next->setEnabled(page < count - 1);
  }
}

// ---- the history

bool TradeHistoryCard::_historyPerMarket() const { return m_connection.exchange == "bitunix" || !m_historyAll; }

// Only a per-market history is dropped and sent back to page 0; an all-markets history stays valid
// across a change of market. No read is started here.
void TradeHistoryCard::setMarket(const std::optional<Market>& market) {
  m_market = market ? std::optional<QString>(market->symbol) : std::nullopt;
  // A market's history is another market's once another is chosen.
  if (_historyPerMarket()) {
    m_history.forget();
    m_historyPage = 0;
  }
  refresh();
}

// Starts loadHistory without waiting for it; the task is handed the card as self.
void TradeHistoryCard::_loadHistory() {
  detachTask(this, [](TradeHistoryCard* self) { return self->loadHistory(); });
}

// True while a per-market history has no market, or an empty symbol.
bool TradeHistoryCard::_waitsForMarket() const { return _historyPerMarket() && (!m_market || m_market->isEmpty()); }

QCoro::Task<> TradeHistoryCard::loadHistory() { return readHistory(false); }

QCoro::Task<> TradeHistoryCard::readHistory(bool afresh) {
  // A history of one market before a market is chosen is not read, and no read is marked out: the
  // panel reads it once the market comes, and a refresh meanwhile is not held up by a read never sent.
  if (_waitsForMarket()) co_return;
  // A symbol of nullopt asks for every market.
  const std::optional<QString> symbol = _historyPerMarket() ? m_market : std::nullopt;
  // The QPointer tells whether the card was destroyed during the await; if so, nothing of it is
  // touched after.
  QPointer<TradeHistoryCard> self(this);
  // Every load takes a number: the reload after an order, a quiet refresh, a Retry and a change of
  // market or scope overlap, and only the latest answer may draw. A quiet one leaves the state as
  // drawn until then; Retry shows the spinner again.
  const int gen = afresh ? m_history.begin() : m_history.beginQuiet();
  if (afresh) refresh();
  ReadPair<JsonRead::Rows<TradeHistoryEntry>> reply;
  // Any exception is swallowed and leaves reply empty, so it ends as a failed read below.
  try {
    reply = co_await ExchangeService().orderHistory(m_connection.id, symbol);
  } catch (...) {
  }
  if (!self) co_return;
  if (!m_history.isCurrent(gen)) co_return;  // a later load, or another scope or market, answers
  if (!reply.first) {
    // A refresh that fails keeps the history shown under the line that says it is from before; with
    // none read the card says so, with Retry. Either way the read has ended.
    m_history.fail(kHistoryFailed);
    refresh();
    co_return;
  }
  m_history.succeed(std::move(*reply.first));
  const int n = int(m_history.value()->size());
  // last is the zero-based last page of the unfiltered rows: 45 rows at 20 a page gives 44 / 20 =
  // 2. A page beyond it (the history shrank) is pulled back. A filter may leave fewer pages;
  // _historyPageItems clamps that case.
  const int last = n == 0 ? 0 : std::clamp((n - 1) / kHistoryPageSize, 0, 999);
  if (m_historyPage > last) m_historyPage = last;
  refresh();
}

// Retry either reads afresh, with the spinner shown, or, with no market yet, clears the old
// failure and waits.
void TradeHistoryCard::retryHistory() {
  if (_waitsForMarket()) {
    // Nothing to read until a market is chosen: the spinner until then, and the market's choice
    // reads it (the failure shown was another scope's or market's).
    m_history.forget();
    refresh();
    return;
  }
  detachTask(this, [](TradeHistoryCard* self) { return self->readHistory(true); });
}

// A click on the chip already chosen does nothing. Otherwise the old scope's rows are dropped and
// the page reset before the empty state is drawn and the new read starts.
void TradeHistoryCard::_setHistoryScope(bool all) {
  if (all == m_historyAll) return;
  m_historyAll = all;
  m_history.forget();
  m_historyPage = 0;
  refresh();
  _loadHistory();
}

// A new query or a new sort returns to the first page, since the old page number counted rows in
// another order.
void TradeHistoryCard::setHistoryQuery(const QString& query) {
  if (query == m_historyQuery) return;
  m_historyQuery = query;
  m_historyPage = 0;
  refresh();
}

void TradeHistoryCard::setHistorySort(const QString& key) {
  m_historySort = key;
  m_historyPage = 0;
  refresh();
}

// The query is trimmed, lower-cased and matched as a substring of pair, side, type or status.
// stable_sort keeps the incoming order among ties. Rows with no time count as 0, so they come last
// when newest first and first when oldest first.
QList<TradeHistoryEntry> TradeHistoryCard::filterAndSort(QList<TradeHistoryEntry> rows, const QString& query,
                                                         const QString& key) {
  const QString q = query.trimmed().toLower();
  if (!q.isEmpty())
    rows.removeIf([&q](const TradeHistoryEntry& e) {
      return !(e.symbol.toLower().contains(q) || e.side.toLower().contains(q) || e.type.toLower().contains(q) ||
               e.status.toLower().contains(q));
    });
  auto ms = [](const TradeHistoryEntry& e) { return e.time ? e.time->toMSecsSinceEpoch() : qint64(0); };
  if (key == "time_asc")
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return ms(a) < ms(b); });
  else if (key == "symbol")
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.symbol.toLower() < b.symbol.toLower(); });
  else if (key == "price")
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return shownPrice(a) > shownPrice(b); });
  else if (key == "qty")
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return shownAmount(a) > shownAmount(b); });
  else
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return ms(a) > ms(b); });
  return rows;
}

// Recomputed from history() on each call: refresh computes it once and passes it on, while
// _historyPageCount and export compute it again.
QList<TradeHistoryEntry> TradeHistoryCard::_visibleHistory() const {
  return filterAndSort(history().value_or(QList<TradeHistoryEntry>{}), m_historyQuery, m_historySort);
}

// At least 1 even with nothing visible, so the clamp in _goToHistoryPage always gets a valid range
// (0 to 0 at least).
int TradeHistoryCard::_historyPageCount() const {
  const qsizetype n = _visibleHistory().size();
  return n == 0 ? 1 : int((n + kHistoryPageSize - 1) / kHistoryPageSize);
}

// Both bounds are clamped to the row count, so a page number past the end gives an empty list and
// never reads out of range.
QList<TradeHistoryEntry> TradeHistoryCard::_historyPageItems(const QList<TradeHistoryEntry>& visible) const {
  const int n = int(visible.size());
  const int start = std::clamp(m_historyPage * kHistoryPageSize, 0, n);
  const int end = std::clamp(start + kHistoryPageSize, 0, n);
  return visible.mid(start, end - start);
}

void TradeHistoryCard::_goToHistoryPage(int page) {
  const int clamped = std::clamp(page, 0, _historyPageCount() - 1);
  if (clamped == m_historyPage) return;
  m_historyPage = clamped;
  refresh();
}

// Time in ISO form with milliseconds, blank when missing; price, qty and fee go through
// figureCell, and price uses shownPrice as the painted rows do.
QList<QJsonObject> TradeHistoryCard::exportRows(const QList<TradeHistoryEntry>& rows) {
  QList<QJsonObject> out;
  for (const TradeHistoryEntry& e : rows)
    out.append(QJsonObject{{"time", e.time ? e.time->toString(Qt::ISODateWithMs) : QString()},
                           {"symbol", e.symbol},
                           {"side", e.side},
                           {"type", e.type},
                           {"price", figureCell(shownPrice(e))},
                           {"qty", figureCell(e.qty)},
                           {"filledQty", e.filledQty},
                           {"status", e.status},
                           {"fee", figureCell(e.fee)},
                           {"feeAsset", e.feeAsset}});
  return out;
}

// Exports what is visible now, filtered and sorted, across all pages. The sheet is named after the
// connection's label, or after the exchange name when the label is empty.
QCoro::Task<ExportResult> TradeHistoryCard::_exportHistory() {
  const QList<ExportColumn> columns{{"time", "Time", "date"},        {"symbol", "Pair", "text"},
                                    {"side", "Side", "text"},        {"type", "Type", "text"},
                                    {"price", "Price", "number"},    {"qty", "Amount", "number"},
                                    {"filledQty", "Filled", "number"}, {"status", "Status", "text"},
                                    {"fee", "Fee", "number"},        {"feeAsset", "Fee Asset", "text"}};
  const QString sheet =
      (m_connection.label.isEmpty() ? m_connection.exchangeName : m_connection.label) + " Trade History";
  co_return co_await ExportService().exportXlsx(columns, exportRows(_visibleHistory()), sheet,
                                                "tavlen-" + m_connection.exchange + "-trade-history");
}

// ---- rows

TradeHistoryList::TradeHistoryList(QWidget* parent) : QWidget(parent) {
  setObjectName("tradeHistoryList");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Geometry is recomputed only when the number of rows changes; otherwise a repaint is enough.
void TradeHistoryList::setRows(QList<TradeHistoryEntry> rows) {
  // The same page again (a refresh of the panel around it) repaints nothing.
  if (rows == m_rows) return;
  const bool resized = rows.size() != m_rows.size();
  m_rows = std::move(rows);
  if (resized) updateGeometry();
  update();
}

// Each row is kRowH tall at y = i × kRowH: the side badge at the left, pair and type on the first
// line with the time below, "amount @ price" at the top right with the status chip under it, and a
// 1-pixel line at the bottom.
void TradeHistoryList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const int w = width();
  const QFont badgeFont = Fonts::ui(10.5, QFont::Bold), symFont = Fonts::ui(13.5, QFont::DemiBold),
              smallFont = Fonts::ui(11.5), numFont = Fonts::ui(12.5, QFont::Medium), chipFont = Fonts::ui(10, QFont::Bold);
  const QFontMetrics symM(symFont), smallM(smallFont), numM(numFont), chipM(chipFont);
  for (int i = 0; i < m_rows.size(); ++i) {
    const TradeHistoryEntry& e = m_rows[i];
    const QStringList t = TradeHistoryCard::rowTexts(e);
    const QRect r(0, i * kRowH, w, kRowH);
    const QColor side = e.side.toUpper() == "BUY" ? AppColors::up() : AppColors::down();
    const QRectF badge(0, r.center().y() - 11, 44, 22);
    paintTradeBadge(p, c, badge, t[0], side, badgeFont, 6);
    // The right column takes the amount text's width plus 4, held between 120 and 220. The middle
    // text gets what is left after the 56-pixel left gutter and a 12-pixel gap.
    const int rightW = std::min(220, std::max(120, numM.horizontalAdvance(t[4]) + 4));
    const int textX = 56, textW = std::max(0, w - textX - rightW - 12);
    // The pair is elided to leave room for the type plus an 8-pixel gap; the type is then drawn 6
    // pixels after the pair's actual elided width.
    const QString sym = TextLines::elided(t[1], symM, std::max(0, textW - smallM.horizontalAdvance(t[2]) - 8));
    p.setFont(symFont);
    p.setPen(c.text());
    p.drawText(QRect(textX, r.y() + 9, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, sym);
    p.setFont(smallFont);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRect(textX + symM.horizontalAdvance(sym) + 6, r.y() + 9, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, t[2]);
    p.drawText(QRect(textX, r.y() + 31, textW, 18), Qt::AlignLeft | Qt::AlignVCenter, t[3]);
    p.setFont(numFont);
    p.setPen(c.text());
    p.drawText(QRect(w - rightW, r.y() + 8, rightW, 20), Qt::AlignRight | Qt::AlignVCenter,
               numM.elidedText(t[4], Qt::ElideLeft, rightW));
    const QColor sc = TradeHistoryCard::statusColor(e.status);
    // The chip is as wide as the status text plus 14 pixels of padding and sits flush with the
    // right edge.
    const int chipW = chipM.horizontalAdvance(t[5]) + 14;
    const QRectF chip(w - chipW, r.y() + 31, chipW, 18);
    paintTradeBadge(p, c, chip, t[5], sc, chipFont, 5);
    p.fillRect(QRect(0, r.bottom(), w, 1), c.surfaceRaised());
  }
}
