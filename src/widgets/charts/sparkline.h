#pragma once
#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

// Draws a series of numbers as a line across a box: the first value on the left edge, the last
// on the right, the series centred in a vertical span of at least minRange.
struct SparklinePainter {
  QList<double> values;
  QColor color;
  bool fill = false;
  bool showDot = false;
  double strokeWidth = 1.5;
  double minRange = 0;

  void paint(QPainter& p, const QRectF& box) const;
  // Whether a painter with these settings draws something else than previous did. The values
  // count as changed unless they are the same shared list.
  bool shouldRepaint(const SparklinePainter& previous) const;
};

// A small line chart of a series, coloured by its direction. Takes no space with fewer than 2
// values.
class Sparkline : public QWidget {
  Q_OBJECT
 public:
  explicit Sparkline(SparklinePainter painter, QWidget* parent = nullptr);

  // The up colour for a series that ends above its start, the down colour for one that ends
  // below, and the fallback otherwise (also for fewer than 2 values).
  static QColor trendColor(const QList<double>& values, const QColor& fallback);

  const SparklinePainter& painter() const { return m_painter; }
  void setPainter(SparklinePainter painter);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SparklinePainter m_painter;
};
