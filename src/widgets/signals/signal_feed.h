#pragma once
#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QMap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <optional>

#include "services/signal_types.h"
#include "ui/load_state.h"
#include "widgets/signals/signal_card.h"

// The rows of the feed: the record cards, one row per signal, the empty message, and the tail
// (room at the bottom, with the small spinner while the next page loads).
//
// New content changes the rows in place (rows updated, added or removed at their places), never
// by a reset: the view keeps its scroll offset and the record cards their widgets.
class SignalFeedModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Kind { scoreboard, stats, signal, empty, tail };
  using QAbstractListModel::QAbstractListModel;

  void setContent(std::optional<StrategyStatsPage> stats, QList<TradeSignal> items);
  void appendSignals(const QList<TradeSignal>& more);
  // Prices by upper-case symbol.
  void setPrices(QMap<QString, double> prices, std::optional<QDateTime> at);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Kind kind(int row) const;
  // The signal of a signal row.
  const TradeSignal* signalAt(int row) const;
  int signalCount() const { return int(m_signals.size()); }
  int firstSignalRow() const { return headerRows(); }
  int tailRow() const { return rowCount() - 1; }
  const std::optional<StrategyStatsPage>& stats() const { return m_stats; }
  // The card of a signal row laid out for a width; kept until the content, prices or width change.
  const SignalCardLayout& cardLayout(int row, int width) const;
  // Its height alone: a list sizing all its rows measures each card without drawing it; only
  // the cards that come into view are laid out in full.
  int cardHeight(int row, int width) const;

 private:
  int headerRows() const;
  void setHeaderRow(int row, bool& present, bool wanted);
  struct Cached {
    int width = -1;
    int height = 0;
    std::optional<SignalCardLayout> layout;
  };
  Cached& cached(int row, int width) const;
  std::optional<SignalCardLayout> makeLayout(int row, int width, bool measureOnly) const;
  bool m_scoreboardRow = false;
  bool m_statsRow = false;
  std::optional<StrategyStatsPage> m_stats;
  QList<TradeSignal> m_signals;
  mutable QList<Cached> m_cache;
  QMap<QString, double> m_prices;
  std::optional<QDateTime> m_pricesAt;
};

// The feed list: rows centred in a column at most 900 pixels wide between the page margins; signal
// cards are painted by the card's own paint routine, the record cards and messages are widgets.
class SignalFeedView : public QListView {
  Q_OBJECT
 public:
  static constexpr int kMaxColumn = 900;
  static constexpr int kCardGap = 12;

  explicit SignalFeedView(QWidget* parent = nullptr);
  SignalFeedModel* feed() const { return m_model; }
  void setGutter(int gutter);
  int gutter() const { return m_gutter; }
  // The column's left edge and width inside the viewport.
  int columnLeft() const;
  int columnWidth() const;
  // The feed's end as the list's further page stands: the small spinner while it is read, or why it
  // could not be read with Retry (moreRetried), which only a later page or a new list hides. The
  // cards above stay as they are.
  template <class T>
  void showMore(const LoadState<T>& list) {
    showMore(list.isReadingMore(), list.moreError());
  }
  const std::optional<QString>& moreFailed() const { return m_moreFailed; }
  // Re-creates the widgets of the record and message rows after the rows changed.
  void syncRowWidgets();
  QWidget* rowWidget(SignalFeedModel::Kind kind) const;
  // The record card of a header row, once its widget is made.
  QWidget* headerCard(SignalFeedModel::Kind kind) const;

 Q_SIGNALS:
  void signalTapped(const TradeSignal& signal);
  // Fewer than 400 pixels of list remain below the visible part.
  void nearEnd();
  // Retry on the line of a next page that failed.
  void moreRetried();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QWidget* makeRowWidget(SignalFeedModel::Kind kind);
  static QWidget* headerCardOf(QWidget* rowWidget);
  void fitRowWidgets();
  void showMore(bool reading, const std::optional<QString>& failed);
  SignalFeedModel* m_model;
  int m_gutter = 24;
  // What the tail shows of the list's further page, as last given by showMore: the tail's widgets
  // are made again whenever the rows change, and take it from here.
  bool m_moreSpinner = false;
  std::optional<QString> m_moreFailed;
  QMap<int, QPointer<QWidget>> m_rowWidgets;  // by row
};

class SignalFeedDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit SignalFeedDelegate(SignalFeedView* view);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  SignalFeedView* m_view;
};
