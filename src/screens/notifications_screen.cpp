#include "screens/notifications_screen.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/text_lines.h"
#include "ui/text_measure.h"
#include "services/api_call.h"
#include "ui/date_text.h"
#include "ui/card_list.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/server_text.h"
#include "ui/floating_room.h"

namespace {
constexpr int kCardPad = 14;
constexpr int kIconBox = 36;
constexpr int kActionBox = 30;
constexpr int kTitleLine = 20;
constexpr int kBodyLine = 17;
constexpr int kTimeLine = 16;

struct TypeStyle {
  char16_t icon;
  QColor color;
  QColor ink;  // the readable shade for the glyph on the card
};

TypeStyle _typeStyle(const QString& type, const AppColors& c) {
  if (type == "success") return {MI::check_circle, AppColors::up(), c.upText()};
  if (type == "warning") return {MI::warning, AppColors::amber(), c.amberText()};
  if (type == "error") return {MI::error, AppColors::down(), c.downText()};
  return {MI::info, AppColors::accent(), c.accentText()};
}

ChipStyle inboxPillStyle() {
  ChipStyle s = Chip::range();
  s.radius = -1;
  s.height = 32;
  s.padX = 16;
  s.fontPx = 13;
  s.selected.fill = [](const AppColors&) { return AppColors::accent(); };
  s.selected.text = [](const AppColors&) { return AppColors::onFill(AppColors::accent()); };
  s.normal.fill = [](const AppColors& c) { return c.text(0.06); };
  s.normal.text = [](const AppColors& c) { return c.text(0.7); };
  return s;
}

QFont bodyFont() { return Fonts::ui(12.5); }

int textWidth(const QRect& card) { return card.width() - 2 * kCardPad - kIconBox - 12 - 2 * kActionBox - 8; }

}  // namespace

// ---- model ----

int NotificationListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
  const AppNotification* n = at(index.row());
  if (!n) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return isolatedRun(n->title);
  return {};
}

const AppNotification* NotificationListModel::at(int row) const {
  return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

void NotificationListModel::setItems(QList<AppNotification> items) {
  beginResetModel();
  m_items = std::move(items);
  m_lines = QList<Lines>(m_items.size());
  endResetModel();
}

void NotificationListModel::append(const QList<AppNotification>& more) {
  if (more.isEmpty()) return;
  beginInsertRows({}, int(m_items.size()), int(m_items.size() + more.size() - 1));
  m_items.append(more);
  m_lines.resize(m_items.size());
  endInsertRows();
}

void NotificationListModel::replaceAt(int row, const AppNotification& n) {
  if (row < 0 || row >= m_items.size()) return;
  m_items[row] = n;
  m_lines[row] = Lines{};
  emit dataChanged(index(row), index(row));
}

void NotificationListModel::sync(const QList<AppNotification>& items) {
  for (int i = 0; i < items.size(); ++i) {
    const AppNotification& want = items[i];
    if (i < m_items.size() && m_items[i].key() == want.key()) {
      if (!(m_items[i] == want)) replaceAt(i, want);
      continue;
    }
    // Rows standing before the wanted one that the new list does not hold here go.
    int later = -1;
    for (int j = i + 1; j < m_items.size() && later < 0; ++j)
      if (m_items[j].key() == want.key()) later = j;
    if (later >= 0) {
      beginRemoveRows({}, i, later - 1);
      m_items.remove(i, later - i);
      m_lines.remove(i, later - i);
      endRemoveRows();
      if (!(m_items[i] == want)) replaceAt(i, want);
      continue;
    }
    beginInsertRows({}, i, i);
    m_items.insert(i, want);
    m_lines.insert(i, Lines{});
    endInsertRows();
  }
  if (m_items.size() > items.size()) {
    beginRemoveRows({}, int(items.size()), int(m_items.size() - 1));
    m_items.resize(items.size());
    m_lines.resize(items.size());
    endRemoveRows();
  }
}

void NotificationListModel::removeAt(int row) {
  if (row < 0 || row >= m_items.size()) return;
  beginRemoveRows({}, row, row);
  m_items.removeAt(row);
  m_lines.removeAt(row);
  endRemoveRows();
}

int NotificationListModel::rowOf(const QString& key) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items[i].key() == key) return i;
  return -1;
}

const QStringList& NotificationListModel::bodyLines(int row, int width) const {
  static const QStringList none;
  if (row < 0 || row >= m_items.size()) return none;
  Lines& cached = m_lines[row];
  if (cached.width != width) {
    cached.width = width;
    cached.lines = m_items[row].body.isEmpty() ? QStringList() : TextLines::wrap(isolatedRun(m_items[row].body), bodyFont(), width, 2);
  }
  return cached.lines;
}

int NotificationListModel::bodyLineCount(int row, int width) const {
  if (row < 0 || row >= m_items.size()) return 0;
  Lines& cached = m_lines[row];
  if (cached.width == width) return int(cached.lines.size());
  if (cached.countWidth != width) {
    cached.countWidth = width;
    if (m_items[row].body.isEmpty()) {
      cached.count = 0;
      return 0;
    }
    // Measured as it is drawn: through the server-text helper.
    if (!cached.measured) {
      cached.paragraph = MeasuredParagraph(isolatedRun(m_items[row].body), bodyFont());
      cached.measured = true;
    }
    const int counted = cached.paragraph.lineCount(width, 2);
    cached.count = counted >= 0 ? counted : int(TextLines::wrap(isolatedRun(m_items[row].body), bodyFont(), width, 2).size());
  }
  return cached.count;
}

QFont NotificationListModel::titleFont(bool unread) { return Fonts::ui(14, unread ? QFont::Bold : QFont::Medium); }

const QString& NotificationListModel::elidedTitle(int row, int width) const {
  static const QString none;
  if (row < 0 || row >= m_items.size()) return none;
  Lines& cached = m_lines[row];
  const bool unread = !m_items[row].isRead;
  if (cached.titleWidth != width || cached.titleUnread != unread) {
    cached.titleWidth = width;
    cached.titleUnread = unread;
    cached.title = TextLines::elided(isolatedRun(m_items[row].title), QFontMetrics(titleFont(unread)), width);
  }
  return cached.title;
}

// ---- card ----

QRect NotificationCardDelegate::cardRect(const QRect& row) { return row.adjusted(0, 0, 0, -kGap); }

QRect NotificationCardDelegate::removeRect(const QRect& row) {
  const QRect card = cardRect(row);
  return QRect(card.right() - kCardPad - kActionBox + 4, card.top() + kCardPad - 4, kActionBox, kActionBox);
}

QRect NotificationCardDelegate::tickRect(const QRect& row) { return removeRect(row).translated(-kActionBox - 4, 0); }

NotificationCardDelegate::Hit NotificationCardDelegate::hitAt(const QRect& row, bool unread, const QPoint& pos) {
  if (!cardRect(row).contains(pos)) return Hit::none;
  if (removeRect(row).contains(pos)) return Hit::remove;
  if (unread && tickRect(row).contains(pos)) return Hit::tick;
  return Hit::card;
}

QSize NotificationCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const NotificationListModel*>(index.model());
  const AppNotification* n = model ? model->at(index.row()) : nullptr;
  const int width = option.rect.width() > 0 ? option.rect.width() : 600;
  const int lines = n ? model->bodyLineCount(index.row(), textWidth(QRect(0, 0, width, 10))) : 0;
  const int h = 2 * kCardPad + kTitleLine + 4 + lines * kBodyLine + 4 + kTimeLine + kGap;
  return QSize(width, h);
}

void NotificationCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const NotificationListModel*>(index.model());
  const AppNotification* n = model ? model->at(index.row()) : nullptr;
  if (!n) return;
  const AppColors c = AppColors::of(option.widget);
  const QRect card = cardRect(option.rect);
  const bool unread = !n->isRead;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p->fillPath(path, c.surface());
  if (unread) p->fillPath(path, AppColors::withAlpha(AppColors::accent(), 0.06));
  p->setPen(QPen(unread ? AppColors::withAlpha(AppColors::accent(), 0.35) : c.text(0.06), 1));
  p->drawPath(path);
  if (option.state & QStyle::State_HasFocus) Pressable::paintFocusRing(*p, c, QRectF(card), 14);

  const TypeStyle ts = _typeStyle(n->type, c);
  const QRect iconBox(card.left() + kCardPad, card.top() + kCardPad, kIconBox, kIconBox);
  QPainterPath iconPath;
  iconPath.addRoundedRect(QRectF(iconBox), 10, 10);
  p->fillPath(iconPath, AppColors::withAlpha(ts.color, 0.14));
  Icons::paint(*p, QRectF(iconBox), ts.icon, ts.ink, 20);

  int x = iconBox.right() + 13;
  const int width = textWidth(card);
  int y = card.top() + kCardPad;
  if (unread) {
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::accent());
    p->drawEllipse(QRectF(x, y + kTitleLine / 2.0 - 4, 8, 8));
  }
  const int titleX = unread ? x + 14 : x;
  p->setFont(NotificationListModel::titleFont(unread));
  p->setPen(c.text());
  p->drawText(QRect(titleX, y, width - (titleX - x), kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
              model->elidedTitle(index.row(), width - (titleX - x)));
  y += kTitleLine + 4;
  if (!n->body.isEmpty()) {
    const int measured = model->bodyLineCount(index.row(), width);
    if (int(model->bodyLines(index.row(), width).size()) != measured) remeasureLater(this, index);
    p->setFont(bodyFont());
    p->setPen(c.secondaryText(0.7));
    for (const QString& line : model->bodyLines(index.row(), width)) {
      p->drawText(QRect(x, y, width, kBodyLine), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += kBodyLine;
    }
  }
  y += 4;
  p->setFont(Fonts::ui(11));
  p->setPen(c.secondaryText(0.6));
  p->drawText(QRect(x, y, width, kTimeLine), Qt::AlignLeft | Qt::AlignVCenter,
              NotificationsScreen::_formatTime(n->createdAt));

  if (unread) Icons::paint(*p, QRectF(tickRect(option.rect)), MI::done, c.accentText(), 20);
  Icons::paint(*p, QRectF(removeRect(option.rect)), MI::delete_outline, c.downText(), 20);
  p->restore();
}

bool NotificationCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
  auto* model = qobject_cast<const NotificationListModel*>(index.model());
  const AppNotification* n = model ? model->at(index.row()) : nullptr;
  if (!n || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  switch (hitAt(option.rect, !n->isRead, event->pos())) {
    case Hit::tick:
      showPlainToolTip(event->globalPos(), "Mark as read", view->viewport(), tickRect(option.rect));
      return true;
    case Hit::remove:
      showPlainToolTip(event->globalPos(), "Delete", view->viewport(), removeRect(option.rect));
      return true;
    default:
      showPlainToolTip(event->globalPos(), QString(), view->viewport());
      return true;
  }
}

// ---- screen ----

QString NotificationsScreen::_formatTime(const std::optional<QDateTime>& t, const QDateTime& now) {
  if (!t || !t->isValid()) return {};
  return DateText::ago(*t, now, QStringLiteral("Just now"));
}

QString NotificationsScreen::subtitleFor(int unread, NotificationService::CountRead count, bool listFailed) {
  using CountRead = NotificationService::CountRead;
  // A count kept from before a failed read is not the count now.
  if (count == CountRead::failed) return kCountUnknown;
  if (count == CountRead::notYet) return kCountChecking;
  if (unread >= 1) return QString::number(unread) + " unread";
  // A list that failed cannot say that all is read.
  return listFailed ? kCountUnknown : QStringLiteral("You're all caught up");
}

NotificationsScreen::NotificationsScreen(QWidget* parent) : Page(parent) {
  setObjectName("notificationsScreen");
  m_writes = new WriteFlow(this);
  m_writes->checksByRead(m_inbox);
  connect(m_writes, &WriteFlow::changed, this, [this] { renderHeader(); });
  m_markAll = new Button("Mark all as read", Button::Variant::Text);
  m_markAll->setObjectName("markAllRead");
  m_markAll->setIcon(MI::done_all);
  m_markAll->setCompact(true);
  connect(m_markAll, &QAbstractButton::clicked, this, [this] { _markAllRead(); });
  PageHeader::Options opts;
  opts.showBack = false;
  opts.subtitle = subtitleFor(NotificationService::unreadCount().value(), NotificationService::unreadCountState().value());
  opts.actions = {m_markAll};
  m_header = new PageHeader("Notifications", opts, this);
  QVBoxLayout* outer = columnUnder(m_header);

  m_column = new QWidget(this);
  auto* lay = new QVBoxLayout(m_column);
  lay->setSpacing(12);
  FloatingRoom::keepBottomMargin(m_column);
  outer->addWidget(m_column, 1);

  auto* chips = new QWidget(m_column);
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  m_allChip = new Chip("All", inboxPillStyle(), chips);
  m_allChip->setObjectName("filterAll");
  m_unreadChip = new Chip("Unread", inboxPillStyle(), chips);
  m_unreadChip->setObjectName("filterUnread");
  connect(m_allChip, &Chip::clicked, this, [this] { _setFilter(false); });
  connect(m_unreadChip, &Chip::clicked, this, [this] { _setFilter(true); });
  chipRow->addWidget(m_allChip);
  chipRow->addWidget(m_unreadChip);
  chipRow->addStretch(1);
  lay->addWidget(chips);

  // A refresh that fails keeps the inbox shown; without a word it would pass for fresh.
  const LoadViews::StaleLine stale = LoadViews::staleLine(m_column, "inbox", [this] { refreshQuietly(); });
  stale.text->setText(kStale);
  m_staleLine = stale.view;
  lay->addWidget(m_staleLine);
  m_leftOut = LoadViews::leftOutLine(m_column, "inbox");
  lay->addWidget(m_leftOut.view);

  // The inbox once read: the empty message or the list.
  m_stack = new QStackedWidget(m_column);
  // Retry reads the count too: the header cannot say what is unread while it stays unknown.
  m_pane = new LoadPane(m_stack, [this] { reloadAll(); }, {.margins = {0, 50, 0, 24}, .icon = MI::cloud_off, .prefix = "inbox", .staleLine = false}, m_column);
  lay->addWidget(m_pane, 1);

  m_emptyHolder = new QWidget(m_stack);
  auto* emptyLay = new QVBoxLayout(m_emptyHolder);
  emptyLay->addSpacing(50);
  emptyLay->addStretch(1);
  m_stack->addWidget(m_emptyHolder);

  m_listView = new QWidget(m_stack);
  auto* listLay = new QVBoxLayout(m_listView);
  listLay->setContentsMargins(0, 0, 0, 0);
  listLay->setSpacing(10);
  m_totalLine = TextLabel::styled(QString(), 12, QFont::Medium, 0.6, m_listView);
  m_totalLine->setObjectName("inboxTotal");
  listLay->addWidget(m_totalLine);
  m_model = new NotificationListModel(this);
  m_list = new CardList(m_listView);
  m_list->setObjectName("inboxList");
  setUpCardList(m_list, m_model, new NotificationCardDelegate(m_list));
  // The keyboard walks the cards: the arrows move, Enter marks the one with the ring read, Delete
  // removes it.
  m_list->setFocusPolicy(Qt::StrongFocus);
  m_list->installEventFilter(this);
  m_list->setMouseTracking(true);
  m_list->viewport()->installEventFilter(this);
  listLay->addWidget(m_list, 1);
  m_moreRow = new LoadMoreRow("inbox", [this] { _loadMore(); }, m_listView);
  listLay->addWidget(m_moreRow);
  m_stack->addWidget(m_listView);

  NotificationService::unreadCount().listen(this, [this] { renderHeader(); });
  NotificationService::unreadCountState().listen(this, [this] { renderHeader(); });
  applyWidth();
  render();
  _load();
  detachTask(this, [](NotificationsScreen*) { return NotificationService::refreshUnreadCount(); });
}

void NotificationsScreen::reloadAll() {
  _load();
  detachTask(this, [](NotificationsScreen*) { return NotificationService::refreshUnreadCount(); });
}

void NotificationsScreen::refreshQuietly() {
  // A load the user started (a filter, Retry) is already reading what this would.
  if (m_inbox.isReading()) return;
  refreshInbox();
  detachTask(this, [](NotificationsScreen*) { return NotificationService::refreshUnreadCount(); });
}

void NotificationsScreen::refreshInbox() {
  const int generation = m_inbox.beginQuiet();
  detachTask(this, [generation](NotificationsScreen* s) { return s->doRefresh(generation); });
}

void NotificationsScreen::readAgainAfterWrite() {
  if (m_inbox.isLoading())
    _load();
  else if (m_inbox.isReading())
    refreshInbox();
}

QCoro::Task<> NotificationsScreen::doRefresh(int generation) {
  QPointer self(this);
  // Every page the reader has opened is read again, so "Load more" is not undone by a visit.
  const bool unreadOnly = m_unreadOnly;
  const int upTo = m_inbox.hasValue() ? extent().page : 1;
  QList<AppNotification> fresh;
  QSet<QString> seen;
  NotificationPage last;
  int leftOut = 0;
  for (int page = 1; page <= upTo; ++page) {
    std::optional<NotificationPage> got;
    try {
      got = co_await m_service.list(unreadOnly, page);
    } catch (...) {
    }
    if (!self || !m_inbox.isCurrent(generation)) co_return;
    // The inbox shown stays, saying it is from before; the next visit or Retry tries again. A
    // failure shown in its place keeps its text.
    if (!got) {
      if (m_inbox.hasValue())
        m_inbox.fail(kStale);
      else
        m_inbox.endQuiet();
      render();
      co_return;
    }
    // An item that moved to the next page while they were read comes once; two alike on one page
    // are two items.
    const QSet<QString> earlier = seen;
    for (const AppNotification& n : got->data)
      if (!earlier.contains(n.key())) {
        seen.insert(n.key());
        fresh.append(n);
      }
    leftOut += got->data.leftOut;
    last = *got;
    if (got->page >= got->pages) break;
  }
  const Extent read{last.page, last.pages, last.total, leftOut};
  if (m_inbox.hasValue() && fresh == m_model->items() && read.total == total() && read.pages == pages() &&
      read.leftOut == extent().leftOut) {
    const bool wasStale = m_inbox.isStale();
    m_inbox.succeed(read);
    if (wasStale) render();
    co_return;
  }

  // The reader keeps the card at the top of the list where it stood; at the very top, what came
  // in since shows.
  QScrollBar* bar = m_list->verticalScrollBar();
  QString anchor;
  int anchorOffset = 0;
  if (bar->value() > 0) {
    const QModelIndex top = m_list->indexAt(QPoint(1, 1));
    if (const AppNotification* n = m_model->at(top.row())) {
      anchor = n->key();
      anchorOffset = m_list->visualRect(top).top();
    }
  }
  m_model->sync(fresh);
  m_inbox.succeed(read);
  render();
  m_list->doItemsLayout();
  const int row = anchor.isEmpty() ? -1 : m_model->rowOf(anchor);
  if (row >= 0) bar->setValue(bar->value() + m_list->visualRect(m_model->index(row)).top() - anchorOffset);
}

bool NotificationsScreen::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_list && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    const AppNotification* n = m_model->at(m_list->currentIndex().row());
    if (n && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
      if (!n->isRead) _markRead(*n);
      return true;
    }
    if (n && key == Qt::Key_Delete) {
      _delete(*n);
      return true;
    }
  }
  if (watched == m_list->viewport() && e->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(e);
    const QModelIndex index = m_list->indexAt(me->position().toPoint());
    const AppNotification* n = m_model->at(index.row());
    if (me->button() != Qt::LeftButton || !index.isValid() || !n) return false;
    const AppNotification copy = *n;
    const auto hit = NotificationCardDelegate::hitAt(m_list->visualRect(index), !copy.isRead, me->position().toPoint());
    if (hit == NotificationCardDelegate::Hit::remove)
      _delete(copy);
    else if (hit != NotificationCardDelegate::Hit::none)
      _markRead(copy);
    return false;
  }
  return Page::eventFilter(watched, e);
}

void NotificationsScreen::resizeEvent(QResizeEvent* e) {
  Page::resizeEvent(e);
  applyWidth();
  renderHeader();
}

void NotificationsScreen::applyWidth() {
  const int gutter = PageHeader::gutter(this);
  const int side = std::max(gutter, (width() - kMaxWidth) / 2);
  m_column->layout()->setContentsMargins(side, 8, side, m_column->layout()->contentsMargins().bottom());
}

void NotificationsScreen::renderHeader() {
  const int unread = NotificationService::unreadCount().value();
  const bool listFailed = error().has_value();
  m_header->setSubtitle(subtitleFor(unread, NotificationService::unreadCountState().value(), listFailed));
  const bool compact = window() && window()->width() < kCompactBelow;
  const QString label = compact ? QStringLiteral("Read all") : QStringLiteral("Mark all as read");
  // The busy button keeps the label it has at this width.
  m_markAll->setLabel(label);
  m_markAll->setBusyLabel(label);
  m_markAll->setBusy(markingAll());
  m_markAll->setEnabled(unread >= 1 && !markingAll());
}

void NotificationsScreen::render() {
  renderHeader();
  m_allChip->setSelected(!m_unreadOnly);
  m_unreadChip->setSelected(m_unreadOnly);
  m_pane->show(m_inbox);
  m_staleLine->setVisible(m_inbox.isStale());
  m_leftOut.show(m_inbox.hasValue() ? extent().leftOut : 0, QStringLiteral("notification"),
                 QStringLiteral("notifications"));
  if (!m_inbox.hasValue()) return;
  // Items that could not be read are no empty inbox.
  if (m_model->rowCount() == 0 && extent().leftOut == 0) {
    delete m_empty;
    m_empty = m_unreadOnly ? new EmptyMessage(MI::mark_email_read, "No unread notifications",
                                              "You're all caught up. Nice!", EmptyMessage::Look{}, m_emptyHolder)
                           : new EmptyMessage(MI::notifications_none, "No notifications yet",
                                              "We'll let you know when something happens.", EmptyMessage::Look{},
                                              m_emptyHolder);
    m_empty->setObjectName("inboxEmpty");
    static_cast<QVBoxLayout*>(m_emptyHolder->layout())->insertWidget(1, m_empty);
    m_stack->setCurrentWidget(m_emptyHolder);
  } else {
    const Extent read = extent();
    m_totalLine->setText(QString::number(read.total) + " notification" + (read.total == 1 ? "" : "s"));
    m_moreRow->showState(read.page < read.pages, m_inbox);
    m_stack->setCurrentWidget(m_listView);
  }
}

std::optional<QString> NotificationsScreen::error() const {
  if (!m_inbox.isFailed() || m_inbox.hasValue()) return std::nullopt;
  return m_inbox.error();
}

void NotificationsScreen::_load() {
  // The inbox shown was read for another filter or is to be read again whole: the spinner.
  // A page still on its way belongs to the list being replaced.
  const int generation = m_inbox.beginAfresh();
  render();
  detachTask(this, [generation](NotificationsScreen* s) { return s->doLoad(generation); });
}

namespace {
// A page of the inbox, or the text that says why it could not be read.
struct InboxPage {
  std::optional<NotificationPage> got;
  QString error;
};
QCoro::Task<InboxPage> readInboxPage(NotificationService service, bool unreadOnly, int page) {
  InboxPage out;
  try {
    out.got = co_await service.list(unreadOnly, page);
    if (!out.got) out.error = NotificationsScreen::kLoadFailed;
  } catch (const ReplyParseError&) {
    // The server answered, with an inbox that cannot be read: no word about the connection.
    out.error = ApiCall::kUnexpected;
  } catch (...) {
    out.error = ApiCall::kUnreachable;
  }
  co_return out;
}
}  // namespace

QCoro::Task<> NotificationsScreen::doLoad(int generation) {
  QPointer self(this);
  const InboxPage read = co_await readInboxPage(m_service, m_unreadOnly, 1);
  const std::optional<NotificationPage>& got = read.got;
  if (!self || !m_inbox.isCurrent(generation)) co_return;
  if (!got) {
    m_inbox.fail(read.error);
  } else {
    m_model->setItems(got->data);
    m_inbox.succeed({got->page, got->pages, got->total, got->data.leftOut});
  }
  render();
}

void NotificationsScreen::_setFilter(bool unreadOnly) {
  if (unreadOnly == m_unreadOnly) return;
  m_unreadOnly = unreadOnly;
  _load();
}

void NotificationsScreen::_loadMore() {
  if (m_inbox.isReadingMore() || !m_inbox.hasValue() || page() >= pages() || m_inbox.isLoading()) return;
  // The page asked for now is newer than what a quiet refresh still out would bring: its answer is
  // dropped, and the next visit refreshes.
  m_inbox.outdate();
  const int generation = m_inbox.beginMore();
  render();
  detachTask(this, [generation](NotificationsScreen* s) { return s->doLoadMore(generation); });
}

QCoro::Task<> NotificationsScreen::doLoadMore(int generation) {
  QPointer self(this);
  const InboxPage read = co_await readInboxPage(m_service, m_unreadOnly, page() + 1);
  const std::optional<NotificationPage>& got = read.got;
  if (!self || !m_inbox.isMoreCurrent(generation)) co_return;
  // The items loaded stay; the failure shows where the button was, so the press is answered.
  if (!got) m_inbox.moreFailed(read.error);
  if (got) {
    m_inbox.moreLoaded();
    // Items that came in since page 1 push older ones onto the next page: those shown stay once.
    QList<AppNotification> more;
    for (const AppNotification& n : got->data)
      if (m_model->rowOf(n.key()) < 0) more.append(n);
    m_model->append(more);
    const int leftOut = extent().leftOut + got->data.leftOut;
    *m_inbox.lastValue() = {got->page, got->pages, got->total, leftOut};
  }
  render();
}

namespace {
// The item of "Mark all as read" among the notifications' ids.
const QString kAllItem = QStringLiteral("*all");
}  // namespace

bool NotificationsScreen::markingAll() const { return m_writes->inFlight(kAllItem); }

QSet<QString> NotificationsScreen::keysAfter(const QString& key) const {
  QSet<QString> after;
  bool past = false;
  for (const AppNotification& n : m_model->items()) {
    if (past) after.insert(n.key());
    past = past || n.key() == key;
  }
  return after;
}

bool NotificationsScreen::listsGone(const QString& key, const QSet<QString>& after) const {
  // An item left out may be the one.
  if (extent().leftOut > 0) return false;
  bool older = false;
  for (const AppNotification& n : m_model->items()) {
    if (n.key() == key) return false;
    older = older || after.contains(n.key());
  }
  return older;
}

// One write per notification at a time: a second press, or a delete while its mark-read runs,
// sends nothing, so the unread count drops once for it.
void NotificationsScreen::_markRead(AppNotification n) {
  // An item the back end sent without an id cannot be named in a request.
  if (n.isRead || n.id.isEmpty() || m_writes->inFlight(n.id)) return;
  detachTask(this, [n](NotificationsScreen* s) { return s->doMarkRead(n); });
}

QCoro::Task<> NotificationsScreen::doMarkRead(AppNotification n) {
  QPointer self(this);
  WriteFlow::Write<bool> w;
  w.item = n.id;
  w.send = [service = m_service, id = n.id]() mutable { return service.markRead(id); };
  // The inbox's own read tells: the item listed read or not, or in the unread view gone from where
  // it stood (read, or deleted: no longer unread either way).
  w.shownByRead = [self, key = n.key(), after = keysAfter(n.key())]() -> std::optional<bool> {
    if (!self) return std::nullopt;
    for (const AppNotification& listed : self->m_model->items())
      if (listed.key() == key) return listed.isRead;
    if (self->m_unreadOnly && self->listsGone(key, after)) return true;
    return std::nullopt;
  };
  // Nothing is said either way; after a lost answer the inbox and the count read again show it.
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    reloadAll();
    co_return;
  }
  if (!ended->done()) co_return;
  readAgainAfterWrite();
  const int row = m_model->rowOf(n.key());
  if (row < 0) co_return;
  if (m_unreadOnly) {
    // The count line counts the unread items, and this one no longer is.
    m_model->removeAt(row);
    if (Extent* read = m_inbox.lastValue()) read->total = std::max(0, read->total - 1);
  } else {
    AppNotification copy = *m_model->at(row);
    copy.isRead = true;
    m_model->replaceAt(row, copy);
  }
  render();
}

void NotificationsScreen::_delete(AppNotification n) {
  if (n.id.isEmpty() || m_writes->inFlight(n.id)) return;
  detachTask(this, [n](NotificationsScreen* s) { return s->doDelete(n); });
}

QCoro::Task<> NotificationsScreen::doDelete(AppNotification n) {
  QPointer self(this);
  WriteFlow::Write<bool> w;
  w.item = n.id;
  w.send = [service = m_service, id = n.id, unread = !n.isRead]() mutable { return service.remove(id, unread); };
  // The inbox's own read tells: still listed, or gone from where it stood (the unread view leaves
  // out an item read, so only the whole inbox can say it was deleted).
  w.shownByRead = [self, key = n.key(), after = keysAfter(n.key())]() -> std::optional<bool> {
    if (!self) return std::nullopt;
    for (const AppNotification& listed : self->m_model->items())
      if (listed.key() == key) return false;
    if (!self->m_unreadOnly && self->listsGone(key, after)) return true;
    return std::nullopt;
  };
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    // It may have gone: the inbox and the count read again show whether it did.
    reloadAll();
    co_return;
  }
  if (!ended->done()) {
    // A refusal is said; a request that never left changed nothing.
    if (!ended->answer) co_return;
    AppToast::error("Could not delete the notification");
    // The refusal may say the notification is not there (an earlier press whose answer was lost
    // deleted it): the inbox and the count read again show what the back end holds.
    if (m_inbox.isLoading())
      _load();
    else
      refreshInbox();
    detachTask(this, [](NotificationsScreen*) { return NotificationService::refreshUnreadCount(); });
    co_return;
  }
  readAgainAfterWrite();
  for (int row = m_model->rowOf(n.key()); row >= 0; row = m_model->rowOf(n.key())) m_model->removeAt(row);
  if (Extent* read = m_inbox.lastValue()) read->total = std::max(0, read->total - 1);
  AppToast::success("Notification deleted");
  render();
}

void NotificationsScreen::_markAllRead() {
  if (markingAll()) return;
  detachTask(this, [](NotificationsScreen* s) { return s->doMarkAll(); });
}

QCoro::Task<std::optional<bool>> NotificationsScreen::_noneUnread() {
  // The badge's own read: the unread count read again says whether none is left.
  const std::optional<int> unread = co_await NotificationService::refreshUnreadCount();
  if (!unread) co_return std::nullopt;
  co_return *unread == 0;
}

QCoro::Task<> NotificationsScreen::doMarkAll() {
  QPointer self(this);
  WriteFlow::Write<bool> w;
  w.item = kAllItem;
  w.send = [service = m_service]() mutable { return service.markAllRead(); };
  w.landed = [] { return _noneUnread(); };
  // The inbox's own read tells by the items unread when it was sent: one of them listed unread, it
  // did not land; each listed read, or in an unread view read whole none listed, it did. Items that
  // came since are not its business.
  QSet<QString> unread;
  for (const AppNotification& n : m_model->items())
    if (!n.isRead) unread.insert(n.key());
  w.shownByRead = [self, unread]() -> std::optional<bool> {
    if (!self || unread.isEmpty()) return std::nullopt;
    int seenRead = 0;
    for (const AppNotification& listed : self->m_model->items()) {
      if (!unread.contains(listed.key())) continue;
      if (!listed.isRead) return false;
      ++seenRead;
    }
    if (seenRead == unread.size()) return true;
    const Extent read = self->extent();
    if (self->m_unreadOnly && seenRead == 0 && read.leftOut == 0 && read.page >= read.pages) return true;
    return std::nullopt;
  };
  w.texts = {
      .done = QStringLiteral("All notifications marked as read"),
      .refused = QStringLiteral("Could not mark all as read"),
      .unknown = kMayHaveMarkedAll,
      .unreachable = ApiCall::kUnreachable,
  };
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  // Marked, or maybe: the inbox read again shows them as they are.
  if (ended->done() || ended->outcome == WriteFlow::Outcome::Unknown || ended->confirmed) _load();
}
