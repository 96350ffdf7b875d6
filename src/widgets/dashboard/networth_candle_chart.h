#pragma once
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <optional>

#include "services/wallet_service.h"

class QPainter;

// One candle of the net-worth history: the bucket's start and its open, high, low and close.
struct NetWorthCandle {
  QDateTime time;  // local
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  bool operator==(const NetWorthCandle&) const = default;
};

// The bucket length for a span: the first of the fixed lengths that holds a thirtieth of it.
qint64 _bucketMs(qint64 spanMs);
// The snapshots grouped into buckets aligned to the epoch, oldest first; an empty bucket makes no
// candle and the next one opens at the previous close. Fewer than two points give nothing.
QList<NetWorthCandle> aggregateCandles(const QList<WalletChartPoint>& points);

// Draws candles with value and time axes, a dashed line at the last close and, under the
// pointer, a crosshair with the hovered candle's figures. The candles are shared, not copied, so
// a hover repaint compares them by identity; the base picture can be drawn once and the hover
// alone over it.
struct PortfolioCandlePainter {
  QColor ink;
  std::shared_ptr<const QList<NetWorthCandle>> candles;
  std::optional<double> hoverX;
  QColor tooltipBg;
  int currencyRevision = 0;

  PortfolioCandlePainter(QColor ink, std::shared_ptr<const QList<NetWorthCandle>> candles,
                         std::optional<double> hoverX, QColor tooltipBg);

  struct Geometry {
    bool drawable = false;
    double yMin = 0, yMax = 1;
    QStringList valueLabels;
    double labelWidth = 0;
    double left = 0, right = 0, top = 8, plotWidth = 0, plotHeight = 0, bottom = 0;
    double slot = 0, bodyWidth = 0;
    bool daily = false;  // a step of a day or more
    QList<int> timeIndexes;
  };
  Geometry layout(const QSizeF& size) const;
  void paint(QPainter& p, const QSizeF& size) const;
  void paintBase(QPainter& p, const QSizeF& size, const Geometry& g) const;
  void paintHover(QPainter& p, const QSizeF& size, const Geometry& g) const;

  // The arithmetic, on its own.
  static double headroom(double lo, double hi);
  static std::optional<int> hoverIndex(double hoverX, double left, double slot, int count);
  // The tooltip's lines for a candle.
  QStringList tooltipLines(const NetWorthCandle& c, bool daily) const;
  static QString _fmtTime(const QDateTime& t, bool daily);
  static QString _fmtStamp(const QDateTime& t, bool daily);
  double yOf(double v, const Geometry& g) const;
};
