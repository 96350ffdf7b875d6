#include "widgets/signals/signal_feed.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "widgets/empty_message.h"
#include "widgets/fade_slide_in.h"
#include "widgets/signals/signal_scoreboard.h"

namespace {
constexpr int kFeedNearEnd = 400;
constexpr int kFeedMoreSpinner = 22;
constexpr int kFeedEmptyHeight = 220;
}  // namespace

// ---- the model

int SignalFeedModel::headerRows() const {
  if (!m_stats) return 0;
  return (m_stats->overall ? 1 : 0) + (m_stats->strategies.isEmpty() ? 0 : 1);
}

int SignalFeedModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return headerRows() + std::max<int>(1, int(m_signals.size())) + 1;
}

SignalFeedModel::Kind SignalFeedModel::kind(int row) const {
  const int h = headerRows();
  if (row < h) return (row == 0 && m_stats->overall) ? Kind::scoreboard : Kind::stats;
  if (row == rowCount() - 1) return Kind::tail;
  return m_signals.isEmpty() ? Kind::empty : Kind::signal;
}

const TradeSignal* SignalFeedModel::signalAt(int row) const {
  const int i = row - headerRows();
  if (kind(row) != Kind::signal || i < 0 || i >= m_signals.size()) return nullptr;
  return &m_signals[i];
}

QVariant SignalFeedModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    if (const TradeSignal* s = signalAt(index.row())) return s->symbol;
  return {};
}

void SignalFeedModel::setContent(std::optional<StrategyStatsPage> stats, QList<TradeSignal> items) {
  beginResetModel();
  m_stats = std::move(stats);
  m_signals = std::move(items);
  m_cache = QList<Cached>(m_signals.size());
  endResetModel();
}

void SignalFeedModel::appendSignals(const QList<TradeSignal>& more) {
  if (more.isEmpty()) return;
  if (m_signals.isEmpty()) {
    setContent(m_stats, more);
    return;
  }
  const int first = headerRows() + int(m_signals.size());
  beginInsertRows({}, first, first + int(more.size()) - 1);
  m_signals.append(more);
  m_cache.resize(m_signals.size());
  endInsertRows();
}

void SignalFeedModel::setPrices(QMap<QString, double> prices, std::optional<QDateTime> at) {
  m_prices = std::move(prices);
  m_pricesAt = std::move(at);
  m_cache = QList<Cached>(m_signals.size());
  if (!m_signals.isEmpty()) Q_EMIT dataChanged(index(headerRows()), index(headerRows() + int(m_signals.size()) - 1));
}

const SignalCardLayout& SignalFeedModel::cardLayout(int row, int width) const {
  static const SignalCardLayout kNoCard;
  const TradeSignal* s = signalAt(row);
  if (!s) return kNoCard;
  Cached& c = m_cache[row - headerRows()];
  if (c.width != width) {
    const auto price = m_prices.constFind(s->symbol.toUpper());
    c.layout = SignalCardLayout(*s, price == m_prices.constEnd() ? std::nullopt : std::optional<double>(*price),
                                m_pricesAt, width);
    c.width = width;
  }
  return c.layout;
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
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet("QListView { background: transparent; }");
  verticalScrollBar()->setSingleStep(24);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (const TradeSignal* s = m_model->signalAt(i.row())) Q_EMIT signalTapped(*s);
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v > verticalScrollBar()->maximum() - kFeedNearEnd) Q_EMIT nearEnd();
  });
  connect(m_model, &QAbstractItemModel::modelReset, this, &SignalFeedView::syncRowWidgets);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &SignalFeedView::syncRowWidgets);
}

void SignalFeedView::setGutter(int gutter) {
  if (gutter == m_gutter) return;
  m_gutter = gutter;
  fitRowWidgets();
  scheduleDelayedItemsLayout();
}

int SignalFeedView::columnWidth() const {
  return std::max(1, std::min(kMaxColumn, viewport()->width() - 2 * m_gutter));
}

int SignalFeedView::columnLeft() const { return (viewport()->width() - columnWidth()) / 2; }

void SignalFeedView::setLoadingMore(bool on) {
  if (on == m_loadingMore) return;
  m_loadingMore = on;
  if (QWidget* w = m_rowWidgets.value(m_model->tailRow())) w->findChild<Spinner*>()->setVisible(on);
}

QWidget* SignalFeedView::makeRowWidget(SignalFeedModel::Kind kind) {
  auto* holder = new QWidget;
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QHBoxLayout(holder);
  lay->setContentsMargins(0, 0, 0, 0);
  QWidget* inner = nullptr;
  switch (kind) {
    case SignalFeedModel::Kind::scoreboard:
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
    case SignalFeedModel::Kind::tail: {
      auto* spinner = new Spinner(nullptr, kFeedMoreSpinner, 2.5);
      spinner->setVisible(m_loadingMore);
      lay->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
      return holder;
    }
    case SignalFeedModel::Kind::signal:
      break;
  }
  lay->addWidget(inner, 0, Qt::AlignTop);
  return holder;
}

void SignalFeedView::syncRowWidgets() {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const auto kind = m_model->kind(row);
    if (kind == SignalFeedModel::Kind::signal) continue;
    const QModelIndex i = m_model->index(row);
    QWidget* current = indexWidget(i);
    if (current && current->property("feedKind").toInt() == int(kind)) continue;
    QWidget* w = makeRowWidget(kind);
    w->setProperty("feedKind", int(kind));
    setIndexWidget(i, w);
  }
  m_rowWidgets.clear();
  for (int row = 0; row < m_model->rowCount(); ++row)
    if (QWidget* w = indexWidget(m_model->index(row))) m_rowWidgets.insert(row, w);
  fitRowWidgets();
  scheduleDelayedItemsLayout();
}

QWidget* SignalFeedView::rowWidget(SignalFeedModel::Kind kind) const {
  for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end(); ++it)
    if (*it && (*it)->property("feedKind").toInt() == int(kind)) return *it;
  return nullptr;
}

void SignalFeedView::fitRowWidgets() {
  // The row widgets keep to the column.
  for (QWidget* w : m_rowWidgets)
    if (w) w->layout()->setContentsMargins(columnLeft(), 0, viewport()->width() - columnLeft() - columnWidth(), 0);
}

void SignalFeedView::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  fitRowWidgets();
}

// ---- the delegate

SignalFeedDelegate::SignalFeedDelegate(SignalFeedView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize SignalFeedDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const SignalFeedModel* m = m_view->feed();
  const int w = m_view->columnWidth();
  const int full = m_view->viewport()->width();
  switch (m->kind(index.row())) {
    case SignalFeedModel::Kind::signal:
      return {full, int(std::ceil(m->cardLayout(index.row(), w).height())) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::scoreboard:
      return {full, SignalScoreboardCard(*m->stats()).heightForWidth(w) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::stats:
      return {full, StrategyStatsCard(*m->stats()).heightForWidth(w) + SignalFeedView::kCardGap};
    case SignalFeedModel::Kind::empty:
      return {full, kFeedEmptyHeight};
    case SignalFeedModel::Kind::tail:
      return {full, SignalFeedView::kBottomRoom};
  }
  return {};
}

void SignalFeedDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const SignalFeedModel* m = m_view->feed();
  if (m->kind(index.row()) != SignalFeedModel::Kind::signal) return;
  const SignalCardLayout& card = m->cardLayout(index.row(), m_view->columnWidth());
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  card.paint(*p, AppColors::of(m_view), QPointF(m_view->columnLeft(), option.rect.top()));
  p->restore();
}
