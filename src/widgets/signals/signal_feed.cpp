/*
 * Shows a paged list of trade signals in one list view. The model orders the rows as up to two
 * record rows, then the signal cards (or a single empty-message row in their place), then a last
 * tail row. The delegate paints signal cards from layouts the model measures and caches per width.
 * Every other row is a real widget set on its index, and syncRowWidgets rebuilds these whenever
 * the model's rows or data change. All content keeps to one centered column sized by the viewport
 * and the gutter, while each row spans the full viewport width.
 */
#include "widgets/signals/signal_feed.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/floating_room.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/load_views.h"
#include "widgets/signals/signal_scoreboard.h"

namespace {
// Distance in pixels from the scroll maximum within which every scroll change emits nearEnd.
constexpr int kFeedNearEnd = 400;
// Passed to the tail row's Spinner right after its parent.
constexpr int kFeedMoreSpinner = 22;
// The line of a next page that failed, above the room the tail keeps clear of the dock.
constexpr int kFeedMoreLine = 44;
// Fixed height of the row that stands in for the signals when there are none.
constexpr int kFeedEmptyHeight = 220;
}  // namespace

// ---- the model

int SignalFeedModel::headerRows() const { return (m_scoreboardRow ? 1 : 0) + (m_statsRow ? 1 : 0); }

// The list is flat, so child indexes have no rows. With both header rows and 3 signals this gives
// 2 + 3 + 1 = 6 rows; with no signals the body still takes one row, for the empty message.
int SignalFeedModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return headerRows() + std::max<int>(1, int(m_signals.size())) + 1;
}

// Header rows come first: row 0 is the scoreboard when that row is present, and otherwise the
// header row is stats. The last row is always the tail, and the body rows between are either all
// cards or the single empty row.
SignalFeedModel::Kind SignalFeedModel::kind(int row) const {
  const int h = headerRows();
  if (row < h) return (row == 0 && m_scoreboardRow) ? Kind::scoreboard : Kind::stats;
  if (row == rowCount() - 1) return Kind::tail;
  return m_signals.isEmpty() ? Kind::empty : Kind::signal;
}

// Null for any row that is not a card, so callers use it as the test for one.
const TradeSignal* SignalFeedModel::signalAt(int row) const {
  const int i = row - headerRows();
  if (kind(row) != Kind::signal || i < 0 || i >= m_signals.size()) return nullptr;
  return &m_signals[i];
}

// Only card rows carry text, their symbol for display and accessibility; every other row and role
// gives an empty variant.
QVariant SignalFeedModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    if (const TradeSignal* s = signalAt(index.row())) return isolatedRun(s->symbol);
  return {};
}

// Removes or inserts the row with the model notifications around the flag change, so rowCount
// already matches when the end call fires. A row that stays is reported changed, so its card takes
// the new figures.
void SignalFeedModel::setHeaderRow(int row, bool& present, bool wanted) {
  if (present && !wanted) {
    beginRemoveRows({}, row, row);
    present = false;
    endRemoveRows();
  } else if (!present && wanted) {
    beginInsertRows({}, row, row);
    present = true;
    endInsertRows();
  } else if (present) {
    Q_EMIT dataChanged(index(row), index(row));
  }
}

void SignalFeedModel::setContent(std::optional<StrategyStatsPage> stats, QList<TradeSignal> items) {
  m_stats = std::move(stats);
  // The scoreboard goes first; the stats row's position is read after it, as 1 once the scoreboard
  // row exists.
  setHeaderRow(0, m_scoreboardRow, m_stats && m_stats->overall);
  setHeaderRow(m_scoreboardRow ? 1 : 0, m_statsRow, m_stats && !m_stats->strategies.isEmpty());

  // The body: the rows both lists have are updated where they stand, the rest added or removed
  // at the end. The empty message and the first signal share one row.
  const int h = headerRows();
  const int had = int(m_signals.size());
  const int want = int(items.size());
  // Shrinking from 5 signals to 2 removes rows h+2 to h+4. Shrinking to none keeps one body row,
  // which becomes the empty message, so only h+1 to h+4 go. The list is cut to keep items before
  // endRemoveRows so the count agrees.
  if (want < had) {
    const int keep = std::max(want, 1);
    if (keep < had) {
      beginRemoveRows({}, h + keep, h + had - 1);
      m_signals.resize(keep);
      m_cache.resize(keep);
      endRemoveRows();
    }
  } else if (want > had) {
    const int from = std::max(had, 1);
    if (want > from) {
      beginInsertRows({}, h + from, h + want - 1);
      m_signals = items;
      m_cache.resize(want);
      endInsertRows();
    }
  }
  // The full new list and an all-new cache replace the old ones, so every row measures again.
  m_signals = std::move(items);
  m_cache = QList<Cached>(m_signals.size());
  // The rows that existed both before and after are reported changed: from 3 to 5 signals that is
  // h to h+2, and from none to some it is just row h, the former empty message.
  const int shared = std::max(1, std::min(had, want));
  Q_EMIT dataChanged(index(h), index(h + shared - 1));
}

void SignalFeedModel::appendSignals(const QList<TradeSignal>& more) {
  // Nothing to add sends no notifications.
  if (more.isEmpty()) return;
  // In an empty feed the empty row must become the first card, which setContent handles; the stats
  // are passed back unchanged.
  if (m_signals.isEmpty()) {
    setContent(m_stats, more);
    return;
  }
  // New rows go after the last card and before the tail.
  const int first = headerRows() + int(m_signals.size());
  beginInsertRows({}, first, first + int(more.size()) - 1);
  m_signals.append(more);
  m_cache.resize(m_signals.size());
  endInsertRows();
}

// Prices change what the cards show and can change their heights, so every cached height and
// layout is dropped and all card rows are reported changed.
void SignalFeedModel::setPrices(QMap<QString, double> prices, std::optional<QDateTime> at) {
  m_prices = std::move(prices);
  m_pricesAt = std::move(at);
  m_cache = QList<Cached>(m_signals.size());
  if (!m_signals.isEmpty()) Q_EMIT dataChanged(index(headerRows()), index(headerRows() + int(m_signals.size()) - 1));
}

// Called only for card rows, where signalAt is not null. The price is found under the upper-cased
// symbol, and a missing entry gives a layout without one. The clock is read on each build.
std::optional<SignalCardLayout> SignalFeedModel::makeLayout(int row, int width, bool measureOnly) const {
  const TradeSignal* s = signalAt(row);
  const auto price = m_prices.constFind(s->symbol.toUpper());
  return SignalCardLayout(*s, price == m_prices.constEnd() ? std::nullopt : std::optional<double>(*price), m_pricesAt,
                          width, QDateTime::currentDateTime(), measureOnly);
}

// Keeps one height and layout per card row for a single width. A new width drops the layout and
// measures the height again, rounded up to whole pixels, without building the full layout.
SignalFeedModel::Cached& SignalFeedModel::cached(int row, int width) const {
  Cached& c = m_cache[row - headerRows()];
  if (c.width != width) {
    c.layout.reset();
    c.height = int(std::ceil(makeLayout(row, width, true)->height()));
    c.width = width;
  }
  return c;
}

int SignalFeedModel::cardHeight(int row, int width) const {
  if (!signalAt(row)) return 0;
  return cached(row, width).height;
}

// Non-card rows get one shared default layout, so the returned reference stays valid.
const SignalCardLayout& SignalFeedModel::cardLayout(int row, int width) const {
  static const SignalCardLayout kNoCard;
  if (!signalAt(row)) return kNoCard;
  Cached& c = cached(row, width);
  // The full layout is built only when the row is first painted, then kept until the width or
  // content changes.
  if (!c.layout) c.layout = makeLayout(row, width, false);
  return *c.layout;
}

// ---- the view

SignalFeedView::SignalFeedView(QWidget* parent) : QListView(parent), m_model(new SignalFeedModel(this)) {
  setObjectName("signalFeed");
  setModel(m_model);
  setItemDelegate(new SignalFeedDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Adjust lays the items out again on each resize, so the cards rewrap to the new column width.
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::NoSelection);
  // The keyboard walks the cards: the arrows move, Enter opens the one with the ring. A Tab stop
  // once it holds a card (syncRowWidgets).
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet("QListView { background: transparent; }");
  verticalScrollBar()->setSingleStep(24);
  // Clicks and activation both open only card rows; header, empty and tail rows are ignored.
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (const TradeSignal* s = m_model->signalAt(i.row())) Q_EMIT signalTapped(*s);
  });
  connect(this, &QListView::activated, this, [this](const QModelIndex& i) {
    if (const TradeSignal* s = m_model->signalAt(i.row())) Q_EMIT signalTapped(*s);
  });
  // This fires on every scroll change inside the last 400 pixels, not once, so one approach to the
  // end can emit it many times.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v > verticalScrollBar()->maximum() - kFeedNearEnd) Q_EMIT nearEnd();
  });
  // Row widgets are re-matched on every structural change, because inserts and removals shift rows
  // and can change their kinds.
  connect(m_model, &QAbstractItemModel::modelReset, this, &SignalFeedView::syncRowWidgets);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &SignalFeedView::syncRowWidgets);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SignalFeedView::syncRowWidgets);
  // New content or prices may change a card's height: the rows are placed again (from their
  // measured heights), where the list stands.
  connect(m_model, &QAbstractItemModel::dataChanged, this, &SignalFeedView::syncRowWidgets);
  // The tail row is the room at the page's end: it follows what floats over it.
  FloatingRoom::keep(this, [this](int) { scheduleDelayedItemsLayout(); });
}

void SignalFeedView::keyPressEvent(QKeyEvent* e) {
  // Space opens the card with the ring, as Enter does (the list would only select it).
  if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
    // A held key does not reopen the card, but the press is still consumed so the list does not
    // act on it.
    if (!e->isAutoRepeat())
      if (const TradeSignal* s = m_model->signalAt(currentIndex().row())) Q_EMIT signalTapped(*s);
    e->accept();
    return;
  }
  QListView::keyPressEvent(e);
}

// Margins follow the new column at once, and row heights are measured again on the next layout as
// cards rewrap.
void SignalFeedView::setGutter(int gutter) {
  if (gutter == m_gutter) return;
  m_gutter = gutter;
  fitRowWidgets();
  scheduleDelayedItemsLayout();
}

// The viewport less a gutter on each side, capped at kMaxColumn and never under 1: a 300 px
// viewport with a 16 px gutter gives 268 when that is under the cap.
int SignalFeedView::columnWidth() const {
  return std::max(1, std::min(kMaxColumn, viewport()->width() - 2 * m_gutter));
}

// Centers the column: with those numbers its left edge is at 16.
int SignalFeedView::columnLeft() const { return (viewport()->width() - columnWidth()) / 2; }

// Updates the tail row in place if it exists; otherwise makeRowWidget reads m_moreSpinner and
// m_moreFailed when it builds the row.
void SignalFeedView::showMore(bool reading, const std::optional<QString>& failed) {
  if (reading != m_moreSpinner) {
    m_moreSpinner = reading;
    if (QWidget* w = m_rowWidgets.value(m_model->tailRow())) w->findChild<Spinner*>()->setVisible(reading);
  }
  // The spinner alone does not change the tail's height, so only a change of the failure line goes
  // on to a relayout.
  if (failed == m_moreFailed) return;
  m_moreFailed = failed;
  if (QWidget* w = m_rowWidgets.value(m_model->tailRow())) {
    if (auto* text = w->findChild<TextLabel*>("feedMoreStaleText")) text->setText(m_moreFailed.value_or(QString()));
    if (QWidget* line = w->findChild<QWidget*>("feedMoreStale")) line->setVisible(m_moreFailed.has_value());
  }
  // The tail row grows by the line, and shrinks back.
  scheduleDelayedItemsLayout();
}

// Builds the widget of a non-card row inside a holder whose margins fitRowWidgets later sets to
// the column.
QWidget* SignalFeedView::makeRowWidget(SignalFeedModel::Kind kind) {
  auto* holder = new QWidget;
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QHBoxLayout(holder);
  lay->setContentsMargins(0, 0, 0, 0);
  QWidget* inner = nullptr;
  switch (kind) {
    case SignalFeedModel::Kind::scoreboard:
      // Header cards sit inside an entrance wrapper, through which headerCardOf finds them; these
      // rows exist only while the model has stats.
      inner = new FadeSlideIn(new SignalScoreboardCard(*m_model->stats()));
      inner->setObjectName("signalScoreboard");
      break;
    case SignalFeedModel::Kind::stats:
      inner = new FadeSlideIn(new StrategyStatsCard(*m_model->stats()));
      inner->setObjectName("strategyStats");
      break;
    case SignalFeedModel::Kind::empty:
      inner = new EmptyMessage(MI::radar, QString(), "No signals match these filters yet.", EmptyMessage::Look{});
      inner->setObjectName("feedEmpty");
      break;
    // The tail stacks the spinner, the failed-page line whose Retry emits moreRetried, and a
    // stretch, filling the column instead of aligning to the top.
    case SignalFeedModel::Kind::tail: {
      auto* column = new QWidget(holder);
      auto* stack = new QVBoxLayout(column);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(0);
      auto* spinner = new Spinner(column, kFeedMoreSpinner, 2.5);
      spinner->setVisible(m_moreSpinner);
      stack->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
      const LoadViews::StaleLine more = LoadViews::staleLine(column, "feedMore", [this] { Q_EMIT moreRetried(); });
      more.text->setText(m_moreFailed.value_or(QString()));
      more.view->setVisible(m_moreFailed.has_value());
      stack->addWidget(more.view);
      stack->addStretch(1);
      lay->addWidget(column, 1);
      return holder;
    }
    // Cards have no widget because the delegate paints them, and syncRowWidgets never asks for
    // one.
    case SignalFeedModel::Kind::signal:
      break;
  }
  lay->addWidget(inner, 0, Qt::AlignTop);
  return holder;
}

// A widget whose stored kind still matches its row is kept. Any other widget is removed and,
// unless the row is a card, replaced by a new one tagged with its kind.
void SignalFeedView::syncRowWidgets() {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const auto kind = m_model->kind(row);
    const QModelIndex i = m_model->index(row);
    QWidget* current = indexWidget(i);
    if (current && current->property("feedKind").toInt() == int(kind)) {
      // A record card that stays takes the new figures; it does not enter again.
      if (auto* card = dynamic_cast<SignalScoreboardCard*>(headerCardOf(current))) card->setPage(*m_model->stats());
      if (auto* card = dynamic_cast<StrategyStatsCard*>(headerCardOf(current))) card->setPage(*m_model->stats());
      continue;
    }
    if (current) {
      // The row holds something else now (the empty message became the first signal).
      setIndexWidget(i, nullptr);
      current->hide();
      // Hidden at once; the deletion waits until control returns to the event loop.
      current->deleteLater();
    }
    if (kind == SignalFeedModel::Kind::signal) continue;
    QWidget* w = makeRowWidget(kind);
    w->setProperty("feedKind", int(kind));
    setIndexWidget(i, w);
  }
  // The row-to-widget map is rebuilt from scratch, since rows may have shifted.
  m_rowWidgets.clear();
  for (int row = 0; row < m_model->rowCount(); ++row)
    if (QWidget* w = indexWidget(m_model->index(row))) m_rowWidgets.insert(row, w);
  // Only a card can show the keyboard's ring: a feed without one is no Tab stop.
  setFocusPolicy(m_model->signalCount() > 0 ? Qt::StrongFocus : Qt::ClickFocus);
  // New widgets get the column margins, and the rows are measured again.
  fitRowWidgets();
  scheduleDelayedItemsLayout();
}

// The first shown row widget of that kind, or null when there is none.
QWidget* SignalFeedView::rowWidget(SignalFeedModel::Kind kind) const {
  for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end(); ++it)
    if (*it && (*it)->property("feedKind").toInt() == int(kind)) return *it;
  return nullptr;
}

// The card inside a header row's entrance wrapper, or null for rows without one.
QWidget* SignalFeedView::headerCardOf(QWidget* rowWidget) {
  auto* entrance = rowWidget ? rowWidget->findChild<FadeSlideIn*>() : nullptr;
  return entrance ? entrance->child() : nullptr;
}

QWidget* SignalFeedView::headerCard(SignalFeedModel::Kind kind) const { return headerCardOf(rowWidget(kind)); }

// The left margin is the column's left edge and the right margin is whatever the viewport has
// beyond the column, so the content spans exactly columnWidth.
void SignalFeedView::fitRowWidgets() {
  // The row widgets keep to the column.
  for (QWidget* w : m_rowWidgets)
    if (w) w->layout()->setContentsMargins(columnLeft(), 0, viewport()->width() - columnLeft() - columnWidth(), 0);
}

// The column moves with the width, so margins are refit after the list handles the resize.
void SignalFeedView::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  fitRowWidgets();
}

void SignalFeedView::focusInEvent(QFocusEvent* e) {
  QListView::focusInEvent(e);
  // Reached from the keyboard, the feed puts its ring on a card in sight (else the first): the list
  // would start on the record above the cards, which shows no ring.
  if (e->reason() == Qt::MouseFocusReason || m_model->signalAt(currentIndex().row())) return;
  // Ends as the first card that intersects the viewport, or the first card at all when none is in
  // sight. It stays -1 when there are no cards, which leaves the current index alone.
  int first = -1;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    if (!m_model->signalAt(row)) continue;
    if (first < 0) first = row;
    if (visualRect(m_model->index(row)).intersects(viewport()->rect())) {
      first = row;
      break;
    }
  }
  if (first >= 0) setCurrentIndex(m_model->index(first));
}

// ---- the delegate

SignalFeedDelegate::SignalFeedDelegate(SignalFeedView* view) : QStyledItemDelegate(view), m_view(view) {}

// Every row spans the full viewport width; the height depends on the row's kind.
QSize SignalFeedDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const SignalFeedModel* m = m_view->feed();
  const int w = m_view->columnWidth();
  const int full = m_view->viewport()->width();
  switch (m->kind(index.row())) {
    case SignalFeedModel::Kind::signal:
      // Card height at the column width, plus the gap below it.
      return {full, m->cardHeight(index.row(), w) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::scoreboard:
      // A shown header card measures itself; before one exists, a throwaway card built from the
      // same stats is used only for measuring.
      if (QWidget* card = m_view->headerCard(SignalFeedModel::Kind::scoreboard))
        return {full, card->heightForWidth(w) + SignalFeedView::kCardGap};
      return {full, SignalScoreboardCard(*m->stats()).heightForWidth(w) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::stats:
      if (QWidget* card = m_view->headerCard(SignalFeedModel::Kind::stats))
        return {full, card->heightForWidth(w) + SignalFeedView::kCardGap};
      return {full, StrategyStatsCard(*m->stats()).heightForWidth(w) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::empty:
      return {full, kFeedEmptyHeight};
    case SignalFeedModel::Kind::tail:
      // The tail keeps the room FloatingRoom reports, plus the failed-page line while that line
      // shows.
      return {full, FloatingRoom::of(m_view) + (m_view->moreFailed() ? kFeedMoreLine : 0)};
  }
  return {};
}

void SignalFeedDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const SignalFeedModel* m = m_view->feed();
  // Only cards are painted here; other rows show their index widgets.
  if (m->kind(index.row()) != SignalFeedModel::Kind::signal) return;
  const SignalCardLayout& card = m->cardLayout(index.row(), m_view->columnWidth());
  // The painter is saved and restored around the hint and the drawing, so the list's painter is
  // left as it was.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(m_view);
  // Drawn at the column's left edge, not the row's, because rows span the full viewport width.
  card.paint(*p, c, QPointF(m_view->columnLeft(), option.rect.top()));
  // The card the keyboard is on.
  if (option.state & QStyle::State_HasFocus)
    Pressable::paintFocusRing(*p, c, QRectF(m_view->columnLeft(), option.rect.top(), m_view->columnWidth(), card.height()),
                              SignalCardLayout::kRadius);
  p->restore();
}
