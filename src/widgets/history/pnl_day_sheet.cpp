/*
 * Shows one day's closed positions in a sheet, with the day's P&L in the header and each
 * position's journal tags on its tile. The constructor builds the frame and starts _load(), which
 * reads the day's detail, replaces the body and then reads the journals of every connection the
 * positions belong to. render() rebuilds only the header and hands the load state to the pane. The
 * tiles are built once per answer, and journal changes reach them through syncJournals() and
 * syncTile(). m_journalSaves is shared by _openJournal() and _load(), so a note saved while a
 * journal read is out is not overwritten by that read.
 */
#include "widgets/history/pnl_day_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "ui/date_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/common/dialog_controls.h"
#include "ui/tool_tip.h"

namespace {

// Shown when the read throws, and when it fails without a message of its own.
const QString kDaySheetFailed = QStringLiteral("Could not load that day.");

}  // namespace

// ---- texts

QString PnlDaySheet::_longDate(const QString& day) {
  const QStringList parts = day.split('-');
  // Any text that is not three dash-separated parts, such as "today", is returned as it stands.
  if (parts.size() != 3) return day;
  const int month = parts[1].toInt();
  // A month outside 1 to 12, as in "2025-13-01", also returns the text unchanged; toInt() drops a
  // leading zero from the day, so "05" becomes "5".
  if (month < 1 || month > 12) return day;
  return DateText::longMonth(month) + " " + QString::number(parts[2].toInt()) + ", " + parts[0];
}

QString PnlDaySheet::_closeTime(const std::optional<QDateTime>& t) {
  if (!t) return {};
  // Converted to UTC first, so the same instant reads the same in every local zone.
  const QTime u = t->toUTC().time();
  // Each part is padded to two digits, so 7:05 becomes "07:05 UTC".
  return QString::number(u.hour()).rightJustified(2, '0') + ":" + QString::number(u.minute()).rightJustified(2, '0') +
         " UTC";
}

QString PnlDaySheet::_num(std::optional<double> figure) {
  if (!figure) return NumberText::kNoFigure;
  const double v = *figure;
  // An exact zero prints as "0" rather than "0.00000000".
  if (v == 0) return "0";
  const double a = std::fabs(v);
  // The decimals shrink as the size grows: 1234.5 gives "1234.50", 12 gives "12.0000" and 0.5
  // gives "0.50000000".
  return QString::number(v, 'f', a >= 1000 ? 2 : a >= 1 ? 4 : 8);
}

QString PnlDaySheet::_subtitle(const std::optional<PnlDayDetail>& detail, bool allAccounts) {
  // Before any answer, only the all-accounts sheet has a subtitle.
  if (!detail) return allAccounts ? "All accounts" : QString();
  // Singular only for exactly one trade: 1 gives "1 position closed", and 0 or 3 take "positions".
  return QString::number(detail->trades) + (detail->trades == 1 ? " position" : " positions") + " closed" +
         (allAccounts ? QString::fromUtf8(" \u00b7 all accounts") : QString());
}

QString PnlDaySheet::_feeLine(const PnlDayDetail& d) {
  // The line is dropped only when both figures are exactly zero.
  if (d.fee == 0 && d.funding == 0) return {};
  // The sum's sign is dropped, so a fee of -1.20 with funding of 0.30 reads "net of $0.90 fees &
  // funding".
  return "net of $" + QString::number(std::fabs(d.fee + d.funding), 'f', 2) + " fees & funding";
}

// A sheet without a connection id is the all-accounts sheet.
QString PnlDaySheet::subtitleText() const { return _subtitle(detail(), !m_connectionId); }

QString PnlDaySheet::journalConnectionOf(const PositionHistoryEntry& e) const {
  // In the all-accounts sheet each position carries its own connection, and that one takes
  // precedence.
  if (!e.connectionId.isEmpty()) return e.connectionId;
  return m_connectionId.value_or(QString());
}

bool PnlDaySheet::isJournalable(const PositionHistoryEntry& e) const {
  // A journal note needs both a trade id and a connection to be filed under.
  return !e.id.isEmpty() && !journalConnectionOf(e).isEmpty();
}

std::optional<JournalEntry> PnlDaySheet::journalOf(const PositionHistoryEntry& e) const {
  // A connection with no journals loaded yet gives an empty map, so the result is nullopt.
  const JournalMap map = m_journals.value(journalConnectionOf(e));
  if (!map.contains(e.id)) return std::nullopt;
  return map.value(e.id);
}

QString PnlDaySheet::tooltipOf(const PositionHistoryEntry& e) const {
  if (!isJournalable(e)) return {};
  const auto entry = journalOf(e);
  // The hint is "Edit" only when the note has tags; a note without tags still reads "Add a note or
  // tags".
  return entry && !entry->tags.isEmpty() ? "Edit note and tags" : "Add a note or tags";
}

// ---- the sheet

PnlDaySheet::PnlDaySheet(std::optional<QString> connectionId, QString day, QWidget* parent)
    : SurfaceCard(parent, 18), m_connectionId(std::move(connectionId)), m_day(std::move(day)) {
  setObjectName("pnlDaySheet");
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(20, 22, 20, 16);
  m_column->setSpacing(14);
  m_content = new QWidget(this);
  auto* contentLay = new QVBoxLayout(m_content);
  contentLay->setContentsMargins(0, 0, 0, 0);
  // Retry starts _load() again the same way the constructor does, detached from this sheet.
  m_pane = new LoadPane(m_content, [this] { detachTask(this, [](PnlDaySheet* s) { return s->_load(); }); },
                        {{0, 30, 0, 30}, std::nullopt, "day", 28, 2.0}, this);
  m_column->addWidget(m_pane, 1);
  // The header is drawn before the first read starts, so the title shows at once.
  render();
  detachTask(this, [](PnlDaySheet* s) { return s->_load(); });
}

QCoro::Task<> PnlDaySheet::_load() {
  // Each load takes a new generation; the checks after every await drop answers from a load that
  // has since been superseded.
  const int generation = m_detail.beginAfresh();
  render();
  // The sheet can be closed and deleted while the coroutine waits; this pointer turns null then.
  QPointer<PnlDaySheet> self(this);
  ReadPair<PnlDayDetail> answer;
  try {
    ExchangeService service;
    const QString day = m_day;
    if (m_connectionId) {
      const QString id = *m_connectionId;
      answer = co_await service.pnlCalendarDay(id, day);
    } else {
      answer = co_await service.pnlCalendarAllDay(day);
    }
  } catch (...) {
    answer = ReadPair<PnlDayDetail>{std::nullopt, kDaySheetFailed};
  }
  // Nothing is touched when the sheet is gone or a newer load has begun.
  if (!self || !m_detail.isCurrent(generation)) co_return;
  if (answer.first)
    m_detail.succeed(*answer.first);
  else
    m_detail.fail(answer.second.value_or(kDaySheetFailed));
  // The previous answer's body is taken out of the layout now and deleted later, so it never
  // stands beside the new one.
  if (m_bodyWidget) {
    m_content->layout()->removeWidget(m_bodyWidget);
    m_bodyWidget->deleteLater();
  }
  // The old tiles must go before the new body appends its own, because syncJournals() pairs tiles
  // and positions by index.
  m_tiles.clear();
  const PnlDayDetail* shown = m_detail.lastValue();
  if (shown) {
    m_bodyWidget = _body(*shown);
    m_content->layout()->addWidget(m_bodyWidget);
  }
  render();
  // Without positions there is no tile to show journals on, so no journal read is made.
  if (!shown || shown->positions.isEmpty()) co_return;

  // Every distinct connection among the positions (the sheet's own for one account), read together.
  QStringList connections;
  if (m_connectionId) {
    // A sheet whose connection id is empty reads no journals, and none of its tiles is journalable
    // unless a position has its own connection.
    if (!m_connectionId->isEmpty()) connections.append(*m_connectionId);
  } else {
    // Duplicates are skipped, so each connection is read once however many of its positions closed
    // that day.
    for (const PositionHistoryEntry& p : shown->positions)
      if (!p.connectionId.isEmpty() && !connections.contains(p.connectionId)) connections.append(p.connectionId);
  }
  JournalService journal;
  // Saves appended after this mark arrive while the reads are out.
  const qsizetype savesBefore = m_journalSaves.size();
  std::vector<QCoro::Task<JournalMap>> reads;
  // All the reads are created before any is awaited; each answer is then stored under the
  // connection it was started for.
  for (const QString& c : connections) reads.push_back(journal.list(c));
  QHash<QString, JournalMap> maps;
  for (size_t i = 0; i < reads.size(); ++i) maps.insert(connections[qsizetype(i)], co_await std::move(reads[i]));
  // The same guard as above, since the sheet may have closed or reloaded during the journal reads.
  if (!self || !m_detail.isCurrent(generation)) co_return;
  // A save taken in while these reads were out is newer than what they read.
  for (const JournalSave& save : m_journalSaves.mid(savesBefore)) {
    // An empty entry means the note was cleared, so it is removed rather than stored empty.
    if (save.entry.isEmpty()) maps[save.connection].remove(save.tradeId);
    else maps[save.connection].insert(save.tradeId, save.entry);
  }
  // The whole map is replaced, which also drops journals of connections no longer on the day.
  m_journals = maps;
  syncJournals();
}

QCoro::Task<> PnlDaySheet::_openJournal(PositionHistoryEntry e) {
  // Tiles that are not journalable are disabled, but this guard also covers direct calls.
  if (!isJournalable(e)) co_return;
  QPointer<PnlDaySheet> self(this);
  const QString connection = journalConnectionOf(e);
  const std::optional<JournalEntry> saved =
      co_await showTradeJournalSheet(this, connection, journalOf(e), e.symbol, e.id, e.net());
  // A null result means the journal sheet was dismissed without saving.
  if (!self || !saved) co_return;
  // Recorded so that a journal read already in flight in _load() applies this save on top of what
  // it reads.
  m_journalSaves.append({connection, e.id, *saved});
  JournalMap map = m_journals.value(connection);
  // The local map is updated at once so the tile shows the new tags without a reload.
  if (saved->isEmpty()) map.remove(e.id);
  else map.insert(e.id, *saved);
  m_journals.insert(connection, map);
  syncJournals();
}

void PnlDaySheet::render() {
  // The header depends on the answer (P&L, fees, subtitle), so it is rebuilt on every render
  // rather than updated.
  if (m_headerWidget) {
    m_column->removeWidget(m_headerWidget);
    m_headerWidget->deleteLater();
  }
  m_headerWidget = _header();
  // Inserted at index 0 so it stays above the pane.
  m_column->insertWidget(0, m_headerWidget);
  m_pane->show(m_detail);
  // The height limit is set again after each render.
  fitHeight();
}

QWidget* PnlDaySheet::_header() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  left->setSpacing(3);
  auto* title = HistoryWidgets::text(_longDate(m_day), 18, QFont::Bold, 1, header);
  title->setObjectName("dayTitle");
  left->addWidget(title);
  const QString sub = subtitleText();
  if (!sub.isEmpty()) {
    auto* s = HistoryWidgets::text(sub, 12.5, QFont::Normal, 0.5, header);
    s->setObjectName("daySubtitle");
    left->addWidget(s);
  }
  row->addLayout(left, 1);
  // The right-hand P&L column appears only once an answer has arrived.
  if (const PnlDayDetail* shown = m_detail.lastValue()) {
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    // A day of exactly zero takes the up color.
    const QColor color = shown->pnl >= 0 ? AppColors::up() : AppColors::down();
    auto* pnl = HistoryWidgets::text(HistoryFormat::signedUsd(shown->pnl), 18, QFont::Bold, 1, header);
    pnl->setObjectName("dayPnl");
    pnl->setColorFn([color](const AppColors&) { return color; });
    pnl->setAlignment(Qt::AlignRight);
    right->addWidget(pnl);
    const QString fees = _feeLine(*shown);
    if (!fees.isEmpty()) {
      auto* f = HistoryWidgets::text(fees, 11, QFont::Normal, 0.45, header);
      f->setObjectName("dayFees");
      f->setAlignment(Qt::AlignRight);
      right->addWidget(f);
    }
    row->addLayout(right);
  }
  return header;
}

QWidget* PnlDaySheet::_body(const PnlDayDetail& detail) {
  auto* body = new QWidget(m_content);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  // Positions the answer had but that could not be read: the line says how many, above the others,
  // and the day never reads as one without trades.
  const LoadViews::LeftOutLine leftOut = LoadViews::leftOutLine(body, "day");
  leftOut.show(detail.positions.leftOut, "position", "positions");
  col->addWidget(leftOut.view);
  // The empty message needs both no positions and no left-out ones; a day with only unreadable
  // positions gets the left-out line over an empty list instead.
  if (detail.positions.isEmpty() && detail.positions.whole()) {
    col->addSpacing(20);
    EmptyMessage::Look look;
    look.iconPx = 40;
    look.textPx = 14;
    look.textAlpha = 0.6;
    auto* none = new EmptyMessage(MI::event_busy, QString(), "No positions closed on this day.", look, body);
    none->setObjectName("dayEmpty");
    col->addWidget(none);
    col->addSpacing(20);
    return body;
  }
  auto* scroll = new QScrollArea(body);
  scroll->setFocusPolicy(Qt::ClickFocus);  // a Tab stop that shows nothing otherwise
  scroll->setObjectName("dayList");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // The list is given to the scroll area below, which becomes its parent.
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* listLay = new QVBoxLayout(list);
  listLay->setContentsMargins(0, 0, 4, 0);
  listLay->setSpacing(8);
  for (const PositionHistoryEntry& e : detail.positions) {
    // m_tiles follows the same order as detail.positions, which syncJournals() relies on.
    QWidget* tile = _tile(e);
    m_tiles.append(tile);
    listLay->addWidget(tile);
  }
  // The stretch keeps a short list at the top instead of spreading the tiles out.
  listLay->addStretch(1);
  scroll->setWidget(list);
  list->setAutoFillBackground(false);
  col->addWidget(scroll, 1);
  return body;
}

QWidget* PnlDaySheet::_tile(const PositionHistoryEntry& e) {
  const bool journalable = isJournalable(e);
  // The two lambdas are given the theme's colors, so the tile follows theme changes.
  auto* tile = new HistoryWidgets::Tile([](const AppColors& c) { return c.background(); },
                                        [](const AppColors& c) { return c.text(0.07); });
  tile->setObjectName("dayPositionTile");
  // A disabled tile cannot be clicked, so only journalable positions open the journal.
  tile->setEnabled(journalable);
  tile->setCursor(journalable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (journalable) {
    connect(tile, &QAbstractButton::clicked, this,
            [this, e] { detachTask(this, [e](PnlDaySheet* s) { return s->_openJournal(e); }); });
  }
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(HistoryWidgets::sideBadge(e.isLong(), "daySide", tile), 0, Qt::AlignTop);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(3);
  QHBoxLayout* titleRow = HistoryWidgets::positionTitle(e, 13.5, "daySymbol", tile);
  // The exchange name is shown in upper case after the title only when the position has one.
  if (!e.exchange.isEmpty()) titleRow->addWidget(TextLabel::server(isolatedRun(e.exchange.toUpper()), 10, QFont::DemiBold, 0.4, tile));
  titleRow->addStretch(1);
  middle->addLayout(titleRow);
  // For example, size 0.5 entered at 1234.5 and marked at 1300 reads "0.50000000 @ 1234.50 →
  // 1300.00".
  auto* prices = HistoryWidgets::text(_num(e.size) + " @ " + _num(e.entryPrice) + QString::fromUtf8(" \u2192 ") + _num(e.markPrice),
                               11.5, QFont::Normal, 0.55, tile);
  prices->setObjectName("dayPrices");
  prices->setMinimumWidth(40);
  middle->addWidget(prices);
  // Left empty here; syncTile() finds it by object name and fills it with chips.
  auto* tags = new QWidget(tile);
  tags->setObjectName("dayTags");
  middle->addWidget(tags);
  row->addLayout(middle, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  const std::optional<double> net = e.net();
  auto* amount = HistoryWidgets::text(HistoryFormat::signedUsd(net), 13.5, QFont::Bold, 1, tile);
  amount->setObjectName("dayNet");
  amount->setColorFn([net](const AppColors& c) { return HistoryWidgets::resultColor(net, c); });
  amount->setAlignment(Qt::AlignRight);
  right->addWidget(amount);
  // An estimated close time is marked with a leading "~".
  auto* time = HistoryWidgets::text((e.closeIsEstimate ? "~" : "") + _closeTime(e.closedAt), 11, QFont::Normal, 0.45, tile);
  time->setObjectName("dayCloseTime");
  time->setAlignment(Qt::AlignRight);
  setPlainToolTip(time, e.closeIsEstimate ? "The exchange does not report a close time for this position, so it is "
                                       "estimated from when the sync saw it go."
                                     : "Close time reported by the exchange.");
  right->addWidget(time);
  row->addLayout(right);
  // The first sync fills the tags and the tooltip from whatever journals are already loaded.
  syncTile(tile, e);
  return tile;
}

void PnlDaySheet::syncJournals() {
  const PnlDayDetail* shown = m_detail.lastValue();
  if (!shown) return;
  // Both sizes bound the loop, and a tile that has been deleted reads as null and is skipped.
  for (qsizetype i = 0; i < m_tiles.size() && i < shown->positions.size(); ++i)
    if (m_tiles[i]) syncTile(m_tiles[i], shown->positions[i]);
}

void PnlDaySheet::syncTile(QWidget* tile, const PositionHistoryEntry& e) {
  // Only journalable tiles get a hint; the others keep no tooltip.
  if (isJournalable(e)) setPlainToolTip(tile, tooltipOf(e));
  auto* tags = tile->findChild<QWidget*>("dayTags");
  if (!tags) return;
  const auto entry = journalOf(e);
  const QStringList now = entry ? entry->tags : QStringList();
  // The row is rebuilt only when the tags changed; on the first call there is no layout yet, so
  // even an empty tag list builds once.
  if (tags->property("tags").toStringList() == now && tags->layout()) return;
  tags->setProperty("tags", now);
  // The chips are few and plain: the row of them is made again inside the tile that stays.
  delete tags->layout();
  qDeleteAll(tags->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  QHBoxLayout* chips = HistoryWidgets::tagChips(now, "dayTag", tags);
  chips->setContentsMargins(0, 0, 0, 0);
  tags->setLayout(chips);
  // A position without tags takes no room in the tile.
  tags->setVisible(!now.isEmpty());
}

void PnlDaySheet::fitHeight() {
  // At most three quarters of the window; the list scrolls inside.
  if (const QWidget* win = window(); win && win != this) setMaximumHeight(int(win->height() * 0.75));
}

void PnlDaySheet::showEvent(QShowEvent* e) {
  // The window's height is known once the sheet is shown, so the limit is fitted again here.
  SurfaceCard::showEvent(e);
  fitHeight();
}

void PnlDaySheet::paintEvent(QPaintEvent* e) {
  SurfaceCard::paintEvent(e);
  QPainter p(this);
  // The handle is drawn over the card's own painting.
  HistoryWidgets::paintSheetHandle(p, this);
}

QCoro::Task<> showPnlDaySheet(QWidget* context, std::optional<QString> connectionId, QString day) {
  // Created without a parent and handed to showAppSheet.
  auto* sheet = new PnlDaySheet(std::move(connectionId), std::move(day));
  OverlayOptions options;
  options.sheetMaxWidth = 620;
  // Awaited so that the caller resumes only when the sheet closes.
  co_await showAppSheet<QVariant>(context, sheet, options);
}
