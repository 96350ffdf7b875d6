#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/market_service.h"

class GridKeys;
class QTableView;
class MarketRowDelegate;
class MarketTableHeader;

// The rows of the market table and what decorates them (series, watchlist, signals).
class MarketTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Rank, Asset, Price, Change1h, Change24h, MarketCap, Volume, Spark, Actions, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // The cell as text (what the cell shows, for tests and accessibility).
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void setAssets(QList<MarketAsset> assets);
  void setSparklines(QMap<QString, QList<double>> sparklines);
  void setWatchedIds(std::optional<QSet<QString>> ids);
  void setSignalSymbols(QSet<QString> symbols);

  const QList<MarketAsset>& assets() const { return m_assets; }
  const MarketAsset& asset(int row) const { return m_assets[row]; }
  // The 7-day series of a row (looked up under its symbol in upper case); empty without one.
  QList<double> series(int row) const;
  bool hasSeries() const { return !m_sparklines.isEmpty(); }
  // A row's series and the key of its drawn picture, looked up and built once per row (a repaint
  // builds nothing) until the rows or the series change, or the picture's size, colour or ratio.
  struct SparkCell {
    bool looked = false;
    QList<double> values;
    size_t seed = 0;
    QString key;
    QSize size;
    QPointF offset;
    QRgb color = 0;
    qreal ratio = 0;
  };
  SparkCell& sparkCell(int row) const;
  bool isWatched(int row) const;
  bool watchlistKnown() const { return m_watched.has_value(); }
  bool hasSignal(int row) const;

  // The rank text: the number, or "—" for an unranked asset.
  static QString rankText(int rank);

 private:
  QList<MarketAsset> m_assets;
  QMap<QString, QList<double>> m_sparklines;  // keyed in upper case
  mutable QList<SparkCell> m_sparkCells;  // one per row, filled as rows are drawn
  std::optional<QSet<QString>> m_watched;
  QSet<QString> m_signals;
};

// The market table: sortable headers, one row per asset with its icon, price, changes, sizes,
// 7-day line, the "SIGNAL" badge and the watchlist star and alert bell. It holds no state of its
// own: the owner gives the rows and the sort order and runs every action.
class MarketTable : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QString&)> onSort;
    std::function<void(const MarketAsset&)> onOpen;
    std::function<void(const MarketAsset&)> onToggleWatch;
    std::function<void(const MarketAsset&)> onAlert;
    std::function<void(const MarketAsset&)> onSignal;
  };

  explicit MarketTable(Actions actions, QWidget* parent = nullptr);

  void setAssets(QList<MarketAsset> assets);
  void setSort(const QString& sortKey, bool ascending);
  void setSparklines(QMap<QString, QList<double>> sparklines);
  void setWatchedIds(std::optional<QSet<QString>> ids);
  void setSignalSymbols(QSet<QString> symbols);

  QString sortKey() const { return m_sortKey; }
  bool ascending() const { return m_ascending; }
  bool showsSparkColumn() const;
  bool showsActionColumn() const;

  MarketTableModel* model() const { return m_model; }
  QTableView* view() const { return m_view; }
  QWidget* header() const;

  // Where the star, bell and badge of a row are, in the view's viewport (empty when not shown).
  QRect starRect(int row) const;
  QRect bellRect(int row) const;
  QRect badgeRect(int row) const;
  // The keyboard's place: the table is one Tab stop; Up and Down move between the rows, Left and
  // Right between a row and its badge, star and bell, Enter and Space act as a click there.
  GridKeys* keys() const { return m_keys; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kRowHeight = 56;
  static constexpr int kHeaderHeight = 36;
  // The star of a watched asset, in the rows and on the screen's watchlist toggle.
  static QColor watchedStarColor() { return QColor(0xFFFFC94Du); }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  friend class MarketRowDelegate;
  // In the order Left and Right walk them.
  enum class Part { None, Row, Badge, Star, Bell };
  struct Hit {
    int row = -1;
    Part part = Part::None;
    bool operator==(const Hit&) const = default;
  };
  Hit hitAt(const QPoint& viewportPos) const;
  void layoutColumns();
  void updateHeight();
  void repaintHit(const Hit& h);
  QRect partRect(const Hit& h) const;
  void act(const Hit& h);

  Actions m_actions;
  QString m_sortKey = "rank";
  bool m_ascending = true;
  MarketTableModel* m_model;
  MarketRowDelegate* m_delegate;
  QTableView* m_view;
  MarketTableHeader* m_header;
  Hit m_hover;
  Hit m_pressed;
  GridKeys* m_keys = nullptr;
};
