/*
 * Shows one exchange connection's open and closed positions as a searchable, sortable list of
 * tiles; each tile has a journal button, and clicking it opens that position's chart under it.
 * _load fetches the history and the journal notes together and feeds m_positions, whose generation
 * numbers drop answers that a newer load has overtaken. render() updates the header buttons, the
 * stale, left-out and empty lines and the load pane, then calls renderList(). renderList() syncs
 * the row widgets by the keys from _rowKeys, so existing rows are updated in place rather than
 * rebuilt. Search and sort only call renderList(), and journal saves made during a load are
 * replayed over what that load read.
 */
#include "screens/position_history_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/focus/after_rebuild.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/server_text.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/load_views.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/common/page_header.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/table_search_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "ui/tool_tip.h"

namespace {

// The widest the page's centred column grows, in pixels.
constexpr int kHistoryMaxWidth = 900;
const QString kHistoryDash = QString::fromUtf8("\u2014");
const QString kHistoryDot = QString::fromUtf8(" \u00b7 ");

}  // namespace

// ---- formats and rows

const QList<PositionHistoryScreen::SortKey>& PositionHistoryScreen::sortKeys() {
  // The key is what m_sort holds and what _visibleOrder matches; the label is what the drop-down
  // shows. The list order is the drop-down's index order. Any key not matched here sorts newest
  // first.
  static const QList<SortKey> keys{{"recent", "Newest first"},
                                   {"oldest", "Oldest first"},
                                   {"pnl_desc", QString::fromUtf8("PnL: high \u2192 low")},
                                   {"pnl_asc", QString::fromUtf8("PnL: low \u2192 high")}};
  return keys;
}

// A position with no open time counts as 0, so it sorts as the oldest.
qint64 PositionHistoryScreen::_openTs(const PositionHistoryEntry& e) {
  return e.openedAt ? e.openedAt->toMSecsSinceEpoch() : 0;
}

// The exchange's id when there is one; otherwise the symbol and the open time in milliseconds,
// e.g. "ETH-0" for a position with no open time. Such keys can repeat, which _rowKeys resolves.
QString PositionHistoryScreen::_keyOf(const PositionHistoryEntry& e) {
  if (!e.id.isEmpty()) return e.id;
  return e.symbol + "-" + QString::number(_openTs(e));
}

// Decimals follow the size of the value, ignoring its sign: none from 1000 up, two from 1 up, four
// below. E.g. 12.3 gives "12.30" and 0.00123 gives "0.0012". An exact zero reads "0" rather than
// "0.0000".
QString PositionHistoryScreen::_fmtNum(std::optional<double> figure) {
  if (!figure) return kHistoryDash;
  const double v = *figure;
  if (v == 0) return "0";
  const double a = std::fabs(v);
  return QString::number(v, 'f', a >= 1000 ? 0 : a >= 1 ? 2 : 4);
}

// Converted to local time and written as year-month-day with the month and day in two digits, then
// the hour and minute.
QString PositionHistoryScreen::_fmtDate(const std::optional<QDateTime>& t) {
  if (!t) return kHistoryDash;
  const QDateTime l = t->toLocalTime();
  return QString::number(l.date().year()) + "-" + DateText::twoDigits(l.date().month()) + "-" +
         DateText::twoDigits(l.date().day()) + " " + DateText::hourMinute(l.time());
}

// Whole minutes, rounded down. Under 60 it reads in minutes ("· 45m"), up to 47 hours in hours ("·
// 47h"), and beyond that in whole days: 50 hours gives "· 2d". It is empty when either end is
// unknown.
QString PositionHistoryScreen::_duration(const std::optional<QDateTime>& opened, const std::optional<QDateTime>& closed) {
  if (!opened || !closed) return {};
  const qint64 minutes = (closed->toMSecsSinceEpoch() - opened->toMSecsSinceEpoch()) / 60000;
  if (minutes < 60) return kHistoryDot + QString::number(minutes) + "m";
  const qint64 hours = minutes / 60;
  if (hours <= 47) return kHistoryDot + QString::number(hours) + "h";
  return kHistoryDot + QString::number(hours / 24) + "d";
}

QString PositionHistoryScreen::_countLine(qsizetype n) { return HistoryFormat::countOf(n, "position"); }

// The export's sheet name: the connection's label, or the exchange name when there is no label,
// followed by " Positions".
QString PositionHistoryScreen::_sheetName(const ExchangeConnection& c) {
  return (c.label.isEmpty() ? c.exchangeName : c.label) + " Positions";
}

QString PositionHistoryScreen::_subtitle(const ExchangeConnection& c) {
  // The connection's name, then the exchange it is on, even where the two read alike.
  const QString name = c.label.isEmpty() ? c.exchangeName : c.label;
  return isolatedRun(name) + kHistoryDot + isolatedRun(c.exchangeName);
}

// The keys run parallel to the list by index, and m_keys relies on that. A repeated key takes
// "#2", "#3" and so on in list order: three entries keyed "a" become "a", "a#2" and "a#3".
QStringList PositionHistoryScreen::_rowKeys(const QList<PositionHistoryEntry>& positions) {
  // A row stands for one position: two that shared a key would be drawn as one row.
  QStringList keys;
  QSet<QString> taken;
  for (const PositionHistoryEntry& e : positions) {
    const QString base = _keyOf(e);
    QString key = base;
    for (int n = 2; taken.contains(key); ++n) key = base + "#" + QString::number(n);
    taken.insert(key);
    keys.append(key);
  }
  return keys;
}

// Returns indexes into positions, not copies. The search is trimmed, case-insensitive and matches
// a substring of the symbol, side or status; an empty search keeps every entry. stable_sort keeps
// the received order among ties.
QList<int> PositionHistoryScreen::_visibleOrder(const QList<PositionHistoryEntry>& positions, const QString& search,
                                                const QString& sort) {
  const QString q = search.trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < positions.size(); ++i) {
    const PositionHistoryEntry& e = positions[i];
    if (q.isEmpty() || e.symbol.toLower().contains(q) || e.side.toLower().contains(q) || e.status.toLower().contains(q))
      out.append(i);
  }
  // The comparators hold positions by reference, so they are only used inside this call.
  auto byTime = [&](bool latestFirst) {
    return [&, latestFirst](int a, int b) {
      const qint64 ta = _openTs(positions[a]), tb = _openTs(positions[b]);
      return latestFirst ? ta > tb : ta < tb;
    };
  };
  auto byNet = [&](bool highFirst) {
    return [&, highFirst](int a, int b) {
      // A position without its result goes last whichever way the list runs.
      const std::optional<double> na = positions[a].net(), nb = positions[b].net();
      // When either result is missing, a goes first only if a has a result and b has none. Two
      // missing results compare equal and keep their order.
      if (!na || !nb) return na.has_value() && !nb.has_value();
      return highFirst ? *na > *nb : *na < *nb;
    };
  };
  // Any key other than the three named here, including "recent", sorts newest first.
  if (sort == "oldest")
    std::stable_sort(out.begin(), out.end(), byTime(false));
  else if (sort == "pnl_desc")
    std::stable_sort(out.begin(), out.end(), byNet(true));
  else if (sort == "pnl_asc")
    std::stable_sort(out.begin(), out.end(), byNet(false));
  else
    std::stable_sort(out.begin(), out.end(), byTime(true));
  return out;
}

QList<PositionHistoryEntry> PositionHistoryScreen::_visible(const QList<PositionHistoryEntry>& positions,
                                                            const QString& search, const QString& sort) {
  QList<PositionHistoryEntry> out;
  for (int i : _visibleOrder(positions, search, sort)) out.append(positions[i]);
  return out;
}

// Empty until a list has been loaded.
QList<PositionHistoryEntry> PositionHistoryScreen::_visible() const {
  return positions() ? _visible(*positions(), m_search, m_sort) : QList<PositionHistoryEntry>();
}

// Set only while the last load failed; a failed refresh can still leave the previous positions on
// screen.
std::optional<QString> PositionHistoryScreen::error() const {
  return m_positions.isFailed() ? std::optional<QString>(m_positions.error()) : std::nullopt;
}

// The keys match the column keys in _export. Side and status are upper-cased, and times are ISO
// text with milliseconds, or empty when unknown.
QList<QJsonObject> PositionHistoryScreen::_exportRows(const QList<PositionHistoryEntry>& rows) {
  auto iso = [](const std::optional<QDateTime>& t) { return t ? t->toString(Qt::ISODateWithMs) : QString(); };
  QList<QJsonObject> out;
  for (const PositionHistoryEntry& e : rows)
    out.append(QJsonObject{{"symbol", e.symbol},
                           {"side", e.side.toUpper()},
                           {"status", e.status.toUpper()},
                           {"size", figureCell(e.size)},
                           {"entryPrice", figureCell(e.entryPrice)},
                           {"markPrice", figureCell(e.markPrice)},
                           {"leverage", figureCell(e.leverage)},
                           {"pnl", figureCell(e.pnl)},
                           {"fee", figureCell(e.fee)},
                           {"funding", figureCell(e.funding)},
                           {"net", figureCell(e.net())},
                           {"openedAt", iso(e.openedAt)},
                           {"closedAt", iso(e.closedAt)}});
  return out;
}

// ---- the page

// One position's row inside its entrance: its tile and, while open, its chart.
class PositionHistoryScreen::Row : public FadeSlideIn {
 public:
  // The body is made before the entrance wraps it, so body() returns it through child().
  Row(int delayMs, QWidget* parent) : FadeSlideIn(makeBody(), delayMs, 380, 14, parent) {}

  QWidget* body() const { return child(); }
  // Guarded pointers, so a tile or chart deleted elsewhere reads as null and is made again by
  // syncRow.
  QPointer<QWidget> tile;
  QPointer<QWidget> chart;
  QString journalLook;         // what of the journal the tile shows
  PositionHistoryEntry entry;  // what the tile shows of the position
  bool compact = false;        // whether the tile was laid out for a narrow window

 private:
  static QWidget* makeBody() {
    auto* body = new QWidget;
    auto* rowLay = new QVBoxLayout(body);
    rowLay->setContentsMargins(0, 0, 0, 0);
    rowLay->setSpacing(8);
    return body;
  }
};

// The search field is created before _buildBody, which places it in the list head. The first
// render() comes before the first load. Both the pane's retry and the stale line's retry launch
// _load detached from the caller.
PositionHistoryScreen::PositionHistoryScreen(const ExchangeConnection& connection, QWidget* parent)
    : Page(parent), m_connection(connection) {
  setObjectName("positionHistoryScreen");
  PageHeader::Options options;
  options.subtitle = _subtitle(m_connection);
  m_header = new PageHeader("Position History", options, this);
  QVBoxLayout* column = columnUnder(m_header);
  m_scroll = new CenteredScroll(kHistoryMaxWidth, this);
  column->addWidget(m_scroll, 1);

  m_searchField = new TableSearchField(QString::fromUtf8("Search symbol, side, status\u2026"),
                                       [this](const QString& t) { setSearchText(t); }, 260);
  m_searchField->setObjectName("positionSearch");

  // Worked out before the first render so the first tiles are laid out for the right width.
  m_compact = compact();
  m_scroll->setNarrow(m_compact);
  m_pane = new LoadPane(_buildBody(), [this] { detachTask(this, [](PositionHistoryScreen* s) { return s->_load(); }); },
                        {.margins = {0, 88, 0, 24}, .icon = MI::history, .prefix = "positionHistory", .spinnerDiameter = 36, .spinnerStroke = 2.0, .staleLine = false}, m_scroll->content());
  m_scroll->column()->insertWidget(0, m_pane);
  render();
  // A journal save whose answer was lost is checked again by each read of the history that succeeds.
  WriteFlow::checksWhenRead<TradeJournalSheet>(m_positions);
  detachTask(this, [](PositionHistoryScreen* s) { return s->_load(); });
}

// When the page sits in a larger window, the window's width decides. When the page is its own
// window, its own width decides, and a width of 0 (not yet laid out) counts as wide.
bool PositionHistoryScreen::compact() const {
  const QWidget* win = window();
  return win && win != this ? win->width() < Style::kNarrowWidth : width() > 0 && width() < Style::kNarrowWidth;
}

// Only crossing the narrow threshold re-renders. The differing compact flag then makes syncRow
// refill every tile, with or without its size column.
void PositionHistoryScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool now = compact();
  if (now != m_compact) {
    m_compact = now;
    m_scroll->setNarrow(now);
    renderList();
  }
}

QCoro::Task<> PositionHistoryScreen::_load() {
  // A refresh leaves the list on screen (its scroll, the search being typed, an open chart) and
  // takes the answer in place; the first load and a retry after an error wait behind the spinner.
  const int generation = m_positions.hasValue() ? m_positions.beginQuiet() : m_positions.begin();
  render();
  QPointer<PositionHistoryScreen> self(this);
  const QString id = m_connection.id;
  // Marks where the journal saves made during this read start in m_journalSaves.
  const qsizetype savesBefore = m_journalSaves.size();
  std::optional<JsonRead::Rows<PositionHistoryEntry>> read;
  QString failure = QStringLiteral("Could not load position history.");
  try {
    ExchangeService exchange;
    JournalService journal;
    // Both requests run together; the journal never fails, so it is awaited first.
    QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> positions = exchange.positionHistory(id);
    QCoro::Task<JournalMap> notes = journal.list(id);
    JournalMap map = co_await std::move(notes);
    const ReadPair<JsonRead::Rows<PositionHistoryEntry>> answer = co_await std::move(positions);
    // Either the page is gone or a newer load has begun; in both cases this answer is dropped
    // without touching any state.
    if (!self || !m_positions.isCurrent(generation)) co_return;
    read = answer.first;
    // A failure text from the service replaces the default message.
    if (answer.second) failure = *answer.second;
    // A save taken in while this read was out is newer than what it read.
    for (const auto& [tradeId, entry] : m_journalSaves.mid(savesBefore)) {
      // An empty entry stands for a cleared note, so the note is removed rather than stored.
      if (entry.isEmpty()) map.remove(tradeId);
      else map.insert(tradeId, entry);
    }
    m_journal = std::move(map);
  } catch (...) {
    if (!self || !m_positions.isCurrent(generation)) co_return;
  }
  // A refresh that fails keeps the positions shown, under the line that says so.
  if (read) {
    // The keys are set before succeed() so that render() sees keys matching the new list.
    m_keys = _rowKeys(*read);
    m_positions.succeed(std::move(*read));
  } else {
    m_positions.fail(failure);
  }
  render();
}

void PositionHistoryScreen::setSearchText(const QString& text) {
  m_search = text;
  // Only the list follows the search, so the field keeps its focus while the user types.
  renderList();
}

// A key not in sortKeys() leaves the drop-down's mark unchanged and sorts newest first.
void PositionHistoryScreen::setSortKey(const QString& key) {
  m_sort = key;
  for (int i = 0; i < sortKeys().size(); ++i)
    if (sortKeys()[i].key == key) m_sortMenu->markCurrent(i);
  renderList();
}

// The entry is found by equality, so the first equal entry's row is toggled. Nothing happens when
// no list is loaded or the entry is not in it.
void PositionHistoryScreen::_toggleChart(const PositionHistoryEntry& e) {
  const qsizetype at = positions() ? positions()->indexOf(e) : -1;
  if (at >= 0) toggleChartOf(m_keys.value(at));
}

// Only one chart is open at a time: the same key closes it, and another key moves it to that row.
void PositionHistoryScreen::toggleChartOf(const QString& key) {
  if (m_openChart == key) m_openChart.reset();
  else m_openChart = key;
  renderList();
}

// Notes are keyed by the position's id, so a position without one cannot have a note. A closed
// sheet gives no value and changes nothing. A saved note is also logged in m_journalSaves so that
// a load already under way applies it over what it read.
QCoro::Task<> PositionHistoryScreen::_openJournal(PositionHistoryEntry e) {
  if (e.id.isEmpty()) {
    AppToast::error("This trade can't be journaled yet.");
    co_return;
  }
  QPointer<PositionHistoryScreen> self(this);
  const std::optional<JournalEntry> current =
      m_journal.contains(e.id) ? std::optional<JournalEntry>(m_journal.value(e.id)) : std::nullopt;
  const std::optional<JournalEntry> saved =
      co_await showTradeJournalSheet(this, m_connection.id, current, e.symbol, e.id, e.net());
  if (!self || !saved) co_return;
  m_journalSaves.append({e.id, *saved});
  if (saved->isEmpty()) m_journal.remove(e.id);
  else m_journal.insert(e.id, *saved);
  renderList();
}

// Only the rows the current search shows are exported, in the current sort order.
QCoro::Task<ExportResult> PositionHistoryScreen::_export() {
  const QList<ExportColumn> columns{
      {"symbol", "Symbol", "text"},         {"side", "Side", "text"},
      {"status", "Status", "text"},         {"size", "Size", "number"},
      {"entryPrice", "Entry", "number"},    {"markPrice", "Exit / Mark", "number"},
      {"leverage", "Leverage", "number"},   {"pnl", "PnL (USD)", "currency"},
      {"fee", "Fee (USD)", "currency"},     {"funding", "Funding (USD)", "currency"},
      {"net", "Net PnL (USD)", "currency"}, {"openedAt", "Opened", "date"},
      {"closedAt", "Closed", "date"}};
  ExportService service;
  co_return co_await service.exportXlsx(columns, _exportRows(_visible()), _sheetName(m_connection),
                                        "tavlen-position-history");
}

// ---- building

void PositionHistoryScreen::renderHeader() {
  // The two buttons live as long as the page: a redraw (a new sort, a refresh) must not drop an
  // export or a refresh that is under way, nor the outcome it reports.
  if (!m_export) {
    m_export = new ExportButton([this]() { return _export(); }, 20);
    m_export->setObjectName("positionExport");
    m_refresh = new RefreshButton([this]() { return _load(); });
    m_refresh->setObjectName("positionRefresh");
    m_header->setActions({m_export, m_refresh});
  }
  // Hidden until a list is loaded, and while that list is empty.
  m_export->setVisible(positions() && !positions()->isEmpty());
}

void PositionHistoryScreen::render() {
  renderHeader();
  const JsonRead::Rows<PositionHistoryEntry>* shown = positions();
  const bool any = shown && !shown->isEmpty();
  // Positions the history came with that could not be read: the others show, and the line says
  // how many; never "no position history" while some could not be read.
  m_leftOut.show(shown ? shown->leftOut : 0, QStringLiteral("position"), QStringLiteral("positions"));
  // The empty message shows only for a list that is both empty and whole; when some entries were
  // left out, the left-out line speaks instead.
  m_empty->setVisible(shown && shown->isEmpty() && shown->whole());
  m_listHead->setVisible(any);
  m_list->setVisible(any);
  if (shown) {
    m_count->setText(_countLine(shown->size()));
    const QSet<QString> keys(m_keys.begin(), m_keys.end());
    // After a reload, an open chart whose key is no longer in the list is closed.
    if (m_openChart && !keys.contains(*m_openChart)) m_openChart.reset();
  }
  renderList();
  // Shown only when a refresh failed while a previous list is still on screen.
  LoadViews::showStale(m_stale, m_staleText, m_positions.isFailed() && shown, m_positions.error());
  m_pane->show(m_positions);
}

// Built once; render() and renderList() only change what is visible and what is in it. From the
// top: the stale line, the left-out line, the empty message, the count row with the sort menu and
// the search field, and the list. The no-match label starts as the list's only widget.
QWidget* PositionHistoryScreen::_buildBody() {
  auto* body = new QWidget;
  body->setObjectName("positionHistoryBody");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(12);
  const LoadViews::StaleLine stale = LoadViews::staleLine(
      body, "positionHistory", [this] { detachTask(this, [](PositionHistoryScreen* s) { return s->_load(); }); });
  m_stale = stale.view;
  m_staleText = stale.text;
  col->addWidget(m_stale);
  m_leftOut = LoadViews::leftOutLine(body, "positionHistory");
  col->addWidget(m_leftOut.view);

  EmptyMessage::Look look;
  look.topInset = 80;
  look.iconPx = 44;
  look.textPx = 14;
  look.textAlpha = 0.6;
  m_empty = new EmptyMessage(
      MI::history, QString(),
      "No position history yet.\nPositions are tracked from the moment they appear on this connection.", look, body);
  m_empty->setObjectName("positionHistoryEmpty");
  col->addWidget(m_empty);

  m_listHead = new QWidget(body);
  auto* head = new QVBoxLayout(m_listHead);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(12);
  auto* countRow = new QHBoxLayout;
  m_count = HistoryWidgets::text(QString(), 13, QFont::DemiBold, 0.6, m_listHead);
  m_count->setObjectName("positionCount");
  countRow->addWidget(m_count, 1);
  countRow->addWidget(_sortMenu());
  head->addLayout(countRow);
  // The field was made parentless in the constructor and is adopted here by the list head.
  m_searchField->setParent(m_listHead);
  head->addWidget(m_searchField, 0, Qt::AlignLeft);
  col->addWidget(m_listHead);

  m_list = new QWidget(body);
  m_list->setObjectName("positionList");
  auto* lay = new QVBoxLayout(m_list);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  auto* none = HistoryWidgets::text("No positions match your search.", 13, QFont::Normal, 0.5, m_list);
  none->setObjectName("positionNoMatch");
  none->setAlignment(Qt::AlignCenter);
  none->setContentsMargins(0, 30, 0, 0);
  m_noMatch = none;
  lay->addWidget(m_noMatch);
  col->addWidget(m_list);
  col->addStretch(1);
  return body;
}

void PositionHistoryScreen::renderList() {
  auto* lay = static_cast<QVBoxLayout*>(m_list->layout());
  const QList<PositionHistoryEntry>* all = positions();
  const QList<int> rows = all ? _visibleOrder(*all, m_search, m_sort) : QList<int>();
  // The rows shown, in their order, then those the search hides: they stay made (hidden), so
  // clearing the search brings them back as they were. The message follows them.
  QList<int> ordered = rows;
  const QSet<int> shown(rows.begin(), rows.end());
  for (int i = 0; all && i < all->size(); ++i)
    if (!shown.contains(i)) ordered.append(i);
  // The final argument, rows.size(), is how many of the ordered indexes are shown; the rest are
  // the rows the search hides.
  m_rows.syncWith(
      ordered, lay, 0, [this](int i) { return m_keys.value(i); },
      // Rows enter once, the first ones a little after each other.
      [&](int i) {
        // The delay is the row's place in the visible order times 40 ms, capped at 12 steps (480
        // ms): the third visible row (place 2) waits 80 ms. A row made while hidden takes the cap.
        const qsizetype at = rows.indexOf(i);
        return new Row(int(at < 0 ? 12 : std::min<qsizetype>(at, 12)) * 40, m_list);
      },
      [this, all](Row* row, int i) { syncRow(*row, m_keys.value(i), all->at(i)); }, int(rows.size()));
  // Shown only when some positions exist but the search hides all of them.
  m_noMatch->setVisible(all && !all->isEmpty() && rows.isEmpty());
}

// A fingerprint of the note: "-" or "+" for whether a note exists, then its tags joined by the
// unit separator. Tags "fomo" and "late" give "+fomo", the separator, then "late". A change of
// either part makes syncRow refill the tile.
QString PositionHistoryScreen::journalLook(const PositionHistoryEntry& e) const {
  const JournalEntry note = m_journal.value(e.id);
  return (note.isEmpty() ? QStringLiteral("-") : QStringLiteral("+")) + note.tags.join(QChar(0x1F));
}

// Called for every row on every renderList(), shown or hidden. The tile is made once and refilled
// only when something it shows has changed; the chart is added or dropped to follow m_openChart.
void PositionHistoryScreen::syncRow(Row& row, const QString& key, const PositionHistoryEntry& e) {
  auto* rowLay = static_cast<QVBoxLayout*>(row.body()->layout());
  // A journal save changes the tile's tags and its journal button, a refresh its figures: the
  // tile's texts are laid out anew inside it, so the tile keeps its place and its focus.
  const QString look = journalLook(e);
  if (!row.tile) {
    QWidget* tile = _positionTile(e, key);
    rowLay->insertWidget(0, tile);
    tile->show();
    row.tile = tile;
  } else if (look != row.journalLook || e != row.entry || row.compact != m_compact) {
    fillTile(row.tile, e);
  }
  row.journalLook = look;
  row.entry = e;
  row.compact = m_compact;
  // Compared by key rather than by entry, so the chart stays with its position when a search or
  // sort moves the row.
  const bool chartOpen = m_openChart == key;
  if (chartOpen && !row.chart) {
    auto* chart = new InlineSymbolChart(e.symbol, 320, row.body());
    chart->setObjectName("positionChart");
    rowLay->addWidget(chart);
    chart->show();
    row.chart = chart;
  } else if (!chartOpen && row.chart) {
    dropLater(rowLay, row.chart);
    row.chart = nullptr;  // a quick reopen makes a new chart instead of keeping the one going away
  }
}

// The initial mark comes from m_sort. The menu is kept in m_sortMenu so setSortKey can move the
// mark when the sort changes from code.
DropDown* PositionHistoryScreen::_sortMenu() {
  QStringList labels;
  int current = 0;
  for (int i = 0; i < sortKeys().size(); ++i) {
    labels.append(sortKeys()[i].label);
    if (sortKeys()[i].key == m_sort) current = i;
  }
  auto* menu = new DropDown(labels, 34);
  m_sortMenu = menu;
  menu->setObjectName("positionSort");
  setPlainToolTip(menu, "Sort");
  menu->setFixedWidth(214);
  menu->setLeadingIcon(MI::sort);
  menu->setCheckMarks(true);
  menu->markCurrent(current);
  connect(menu, &QComboBox::activated, this, [this](int i) {
    const QString key = sortKeys().value(i).key;
    // After the drop-down's own signal has returned: a sort may lay the page out anew.
    QMetaObject::invokeMethod(this, [this, key] { setSortKey(key); }, Qt::QueuedConnection);
  });
  return menu;
}

// A non-empty note gives an accent edit icon; otherwise a faint add icon. The click captures the
// entry as it was when the tile was filled; fillTile rebuilds the button whenever the entry
// changes.
QWidget* PositionHistoryScreen::_journalButton(const PositionHistoryEntry& e, QWidget* parent) {
  const bool has = m_journal.contains(e.id) && !m_journal.value(e.id).isEmpty();
  auto* b = new IconButton(has ? MI::edit_note : MI::note_add, 20,
                           has ? IconButton::fixed(AppColors::accent()) : IconButton::faint(0.4),
                           has ? "Edit journal" : "Add journal note", parent);
  b->setObjectName("positionJournal");
  connect(b, &QAbstractButton::clicked, this, [this, e] {
    detachTask(this, [e](PositionHistoryScreen* s) { return s->_openJournal(e); });
  });
  return b;
}

// The click toggles by key rather than by index, so it still finds the right row after the list is
// re-sorted or refreshed.
QWidget* PositionHistoryScreen::_positionTile(const PositionHistoryEntry& e, const QString& key) {
  auto* tile = new HistoryWidgets::Tile([](const AppColors& c) { return c.surface(); }, {});
  tile->setObjectName("positionTile");
  connect(tile, &QAbstractButton::clicked, this, [this, key] { toggleChartOf(key); });
  auto* lay = new QHBoxLayout(tile);
  lay->setContentsMargins(0, 0, 0, 0);
  fillTile(tile, e);
  return tile;
}

// Replaces the tile's inner body with a new one while keeping the tile itself, so its place in the
// list and its click handler stay. An open position gets an accent border, a closed one a faint
// one.
void PositionHistoryScreen::fillTile(QWidget* tileWidget, const PositionHistoryEntry& e) {
  auto* tile = static_cast<HistoryWidgets::Tile*>(tileWidget);
  const bool open = e.isOpen();
  tile->setBorder([open](const AppColors& c) {
    return open ? AppColors::withAlpha(AppColors::accent(), 0.55) : c.text(0.08);
  });
  // The previous body is found by its object name among the tile's direct children. It is absent
  // on the first fill.
  QWidget* old = tile->findChild<QWidget*>("positionTileBody", Qt::FindDirectChildrenOnly);
  // The journal button goes with the old texts: its focus moves to the new one, by way of the tile
  // so that it never passes through another control.
  const FocusThroughRebuild focus(tile);
  focus.park();
  auto* body = new QWidget(tile);
  body->setObjectName("positionTileBody");
  if (old) {
    dropLater(tile->layout(), old);
    old->setParent(nullptr);  // out of the page at once: nothing finds the old texts while they go
  }
  tile->layout()->addWidget(body);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(14, 12, 10, 12);
  row->setSpacing(12);
  // Exchanges send the side in any capitals; a long position must never read as a short one.
  row->addWidget(HistoryWidgets::sideBadge(e.isLong(), "positionSide", body), 0, Qt::AlignTop);

  auto* middle = new QVBoxLayout;
  middle->setSpacing(4);
  QHBoxLayout* titleRow = HistoryWidgets::positionTitle(e, 14, "positionSymbol", body);
  titleRow->addStretch(1);
  middle->addLayout(titleRow);
  const JournalEntry note = m_journal.value(e.id);
  // Tags show only for a position with an id, since notes are looked up by id.
  if (!e.id.isEmpty() && !note.tags.isEmpty())
    middle->addLayout(HistoryWidgets::tagChips(note.tags, "positionTag", body));
  // An open position reads "Opened <date> · still open". A closed one reads "<opened> → <closed>",
  // with "~" before an estimated close, then the duration: a span of 2 h 30 m adds "· 2h".
  const QString times = e.isOpen() ? "Opened " + _fmtDate(e.openedAt) + kHistoryDot + "still open"
                                   : _fmtDate(e.openedAt) + QString::fromUtf8(" \u2192 ") +
                                         (e.closeIsEstimate ? "~" : "") + _fmtDate(e.closedAt) +
                                         _duration(e.openedAt, e.closedAt);
  auto* timeLine = HistoryWidgets::text(times, 11.5, QFont::Normal, 0.5, body);
  timeLine->setObjectName("positionTimes");
  timeLine->setMinimumWidth(40);
  middle->addWidget(timeLine);
  row->addLayout(middle, 1);

  // The narrow layout drops the size-and-price column, leaving the side, the title and the result.
  if (!m_compact) {
    auto* size = new QVBoxLayout;
    size->setSpacing(4);
    auto* entry = HistoryWidgets::text(_fmtNum(e.size) + " @ " + _fmtNum(e.entryPrice), 12, QFont::Medium, 0.85, body);
    entry->setAlignment(Qt::AlignRight);
    size->addWidget(entry);
    // A price the exchange did not give (no mark known yet) is a dash, not a price of 0.
    const std::optional<double> price = e.markPrice > 0 ? e.markPrice : std::nullopt;
    auto* exit = HistoryWidgets::text((e.isOpen() ? "mark " : "exit ") + _fmtNum(price), 11.5, QFont::Normal, 0.5, body);
    exit->setObjectName("positionExit");
    exit->setAlignment(Qt::AlignRight);
    size->addWidget(exit);
    row->addLayout(size);
  }

  auto* result = new QVBoxLayout;
  result->setSpacing(4);
  const std::optional<double> net = e.net();
  auto* amount = HistoryWidgets::text(HistoryFormat::signedUsd(net), 14, QFont::Bold, 1, body);
  amount->setObjectName("positionNet");
  amount->setColorFn([net](const AppColors& c) { return HistoryWidgets::resultColor(net, c); });
  amount->setAlignment(Qt::AlignRight);
  result->addWidget(amount);
  // OPEN uses the accent colour; CLOSED uses a fixed grey.
  auto* status = e.isOpen() ? Chip::status("OPEN", AppColors::accent(), body)
                            : Chip::status("CLOSED", QColor(0x8B, 0x94, 0x9E), body);
  status->setObjectName("positionStatus");
  result->addWidget(status, 0, Qt::AlignRight);
  row->addLayout(result);
  row->addWidget(_journalButton(e, body), 0, Qt::AlignVCenter);
  body->show();
  // Focus goes back only once the new body, with its new journal button, is shown.
  focus.restore();
}
