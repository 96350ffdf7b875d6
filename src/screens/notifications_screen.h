#pragma once
#include "ui/text_measure.h"
#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/notification_service.h"
#include "ui/load_state.h"
#include "widgets/common/load_views.h"
#include "ui/quiet_refresh.h"
#include "ui/text_measure.h"
#include "widgets/common/page.h"

class Button;
class LoadMoreRow;
class Chip;
class EmptyMessage;
class PageHeader;
class LoadPane;
class QStackedWidget;
class TextLabel;
class WriteFlow;

// The inbox rows. Marking, deleting and paging change rows in place; only a fresh first page
// resets the model.
class NotificationListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const QList<AppNotification>& items() const { return m_items; }
  const AppNotification* at(int row) const;
  void setItems(QList<AppNotification> items);
  void append(const QList<AppNotification>& more);
  void replaceAt(int row, const AppNotification& n);
  // Brings the rows to `items` in place: rows whose item stays are kept (updated where it
  // changed), the others are removed or inserted where they stand, so nothing is reset.
  void sync(const QList<AppNotification>& items);
  void removeAt(int row);
  // The row of the item with this key (AppNotification::key), or -1.
  int rowOf(const QString& key) const;
  // The body of a row broken into at most two lines for a text width (the last one elided); kept
  // until the row or the width changes, so scrolling never lays text out again.
  const QStringList& bodyLines(int row, int width) const;
  // How many lines that body takes at a width, measured without laying it out (the rows' heights
  // need it for every item; only the rows in view lay their lines out), also kept per width.
  int bodyLineCount(int row, int width) const;
  // The row's title elided to a width in its font (bold while unread); kept until the row, the
  // width or the read state changes, so a repaint elides nothing again.
  const QString& elidedTitle(int row, int width) const;
  static QFont titleFont(bool unread);

 private:
  struct Lines {
    int width = -1;
    QStringList lines;
    int countWidth = -1;
    int count = 0;
    MeasuredParagraph paragraph;  // measured once, counted at every width
    bool measured = false;
    QString title;
    int titleWidth = -1;
    bool titleUnread = false;
  };
  QList<AppNotification> m_items;
  mutable QList<Lines> m_lines;
};

// Draws one inbox card: the type's icon, the title (an unread dot before it), two lines of body,
// the age, and at the right the tick (unread only) and delete buttons.
class NotificationCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kGap = 10;
  enum class Hit { none, card, tick, remove };
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // What a point in a row's rectangle lands on.
  static Hit hitAt(const QRect& row, bool unread, const QPoint& pos);
  static QRect cardRect(const QRect& row);
  static QRect tickRect(const QRect& row);
  static QRect removeRect(const QRect& row);
};

class NotificationsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 800;
  static constexpr int kCompactBelow = 700;

  explicit NotificationsScreen(QWidget* parent = nullptr);

  // The age of an item relative to now: "Just now", "5m ago", "3h ago", "6d ago", "Mar 5" or
  // "Mar 5 2025"; empty without a time.
  static QString _formatTime(const std::optional<QDateTime>& t, const QDateTime& now = QDateTime::currentDateTime());
  // The header's line: the unread count once it is read; while the first read is out, that it is
  // being checked; after a read that failed, that it could not be.
  static QString subtitleFor(int unread, NotificationService::CountRead count, bool listFailed = false);
  static inline const QString kCountUnknown = QStringLiteral("Could not check for unread notifications");
  static inline const QString kCountChecking = QString::fromUtf8("Checking for unread notifications\u2026");

  void _load();
  // Coming back to the tab: every page loaded so far and the unread count read again without the
  // spinner; a failed read keeps the inbox shown, and the reader keeps the card they were at.
  void refreshQuietly() override;
  void _setFilter(bool unreadOnly);
  void _loadMore();
  void _markRead(AppNotification n);
  void _delete(AppNotification n);
  void _markAllRead();

  const QList<AppNotification>& items() const { return m_model->items(); }
  int total() const { return extent().total; }
  int page() const { return extent().page; }
  int pages() const { return extent().pages; }
  bool unreadOnly() const { return m_unreadOnly; }
  bool loading() const { return m_inbox.isLoading(); }
  bool loadingMore() const { return m_inbox.isReadingMore(); }
  bool markingAll() const;
  // What "Mark all as read" says when no answer came and the unread count cannot be read again.
  static inline const QString kMayHaveMarkedAll =
      QStringLiteral("The notifications may have been marked as read. The list shows them as they are now.");
  // The failure shown in place of the inbox; none while the inbox shows, also when it is stale.
  std::optional<QString> error() const;
  static inline const QString kStale =
      QStringLiteral("The notifications could not be refreshed. These are from before.");
  // The inbox shown is from before a refresh that failed.
  bool showsStale() const { return m_inbox.isStale(); }
  // What the last "Load more" that failed said; the items loaded stay.
  std::optional<QString> moreError() const { return m_inbox.moreError(); }
  static inline const QString kLoadFailed =
      QStringLiteral("Could not load your notifications. Check that the notification service is running.");
  QListView* list() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // How far the inbox has been read: the last page, how many pages and items there are. Its rows
  // are the model's, which marking, deleting and paging change in place.
  struct Extent {
    int page = 1;
    int pages = 1;
    int total = 0;
    int leftOut = 0;  // items of the pages read that could not be read
  };
  Extent extent() const { return m_inbox.lastValue() ? *m_inbox.lastValue() : Extent{}; }
  QCoro::Task<> doLoad(int generation);
  QCoro::Task<> doRefresh(int generation);
  QCoro::Task<> doLoadMore(int generation);
  QCoro::Task<> doMarkRead(AppNotification n);
  // The keys of the items listed after the one with this key (older ones), as the inbox stands.
  QSet<QString> keysAfter(const QString& key) const;
  // Whether the inbox read shows the item with this key gone from where it stood: not listed, while
  // an item listed after it when `after` was taken still is (so it did not slip to a page not read).
  bool listsGone(const QString& key, const QSet<QString>& after) const;
  // Whether the unread count read again is none; nothing when it cannot be read.
  static QCoro::Task<std::optional<bool>> _noneUnread();
  QCoro::Task<> doDelete(AppNotification n);
  QCoro::Task<> doMarkAll();
  // The inbox and the unread count read again.
  void reloadAll();
  // Every page read so far read again, quietly.
  void refreshInbox();
  // A mark-read or a delete was answered: a read of the inbox asked before it would show the item
  // as it was, so it is asked again.
  void readAgainAfterWrite();
  void render();
  void renderHeader();
  void applyWidth();

  NotificationService m_service;
  NotificationListModel* m_model;
  QListView* m_list;
  PageHeader* m_header;
  Button* m_markAll;
  Chip* m_allChip;
  Chip* m_unreadChip;
  QWidget* m_column;
  LoadPane* m_pane;
  QWidget* m_staleLine;
  LoadViews::LeftOutLine m_leftOut;
  QStackedWidget* m_stack;  // the empty message or the list, once read
  QWidget* m_emptyHolder;
  EmptyMessage* m_empty = nullptr;
  QWidget* m_listView;
  TextLabel* m_totalLine;
  // "Load more", or in its place the line that says a further page failed, with Retry.
  LoadMoreRow* m_moreRow;
  bool m_unreadOnly = false;
  // A filter, Retry or a read after "Mark all as read" starts over with the spinner; a quiet
  // refresh keeps the inbox, which a failure marks stale. Its number also drops the page "Load
  // more" asked for under an earlier inbox, and a refresh that a later "Load more" overtook.
  LoadState<Extent> m_inbox;
  // A mark-read or delete per notification, and "Mark all as read", each one at a time.
  WriteFlow* m_writes = nullptr;
};
