#pragma once
#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// Pointer tracking over a chart. It holds the x of the pointer (or nothing) and repaints the
// chart through its paint function only when that x really changes: a hover move, a press or a
// horizontal drag sets it; leaving, releasing and cancelling clear it. The y is never used.
class ChartHoverArea : public QWidget {
  Q_OBJECT
 public:
  using PaintFn = std::function<void(QPainter&, const QSizeF&, std::optional<double> hoverX)>;

  explicit ChartHoverArea(PaintFn paint, QWidget* parent = nullptr);

  // A new paint function is called with the position held.
  void setPaint(PaintFn paint);
  std::optional<double> hoverX() const { return m_hoverX; }
  // How many times the position changed (each change repaints once).
  int changeCount() const { return m_changes; }

  void _set(std::optional<double> x);

 Q_SIGNALS:
  void hoverChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  PaintFn m_paint;
  std::optional<double> m_hoverX;
  int m_changes = 0;
};

// Where the parts of a crosshair go: the dashes, the tooltip box and the top-left of each line.
struct CrosshairLayout {
  QList<QLineF> dashes;
  QRectF box;
  QList<QPointF> lineOrigins;
};

// The crosshair's geometry for text lines of the given sizes, on a canvas of the given width.
CrosshairLayout crosshairLayout(const QList<QSizeF>& lineSizes, double canvasWidth, double plotBottom,
                                double pointY, double x);
// The laid-out size of each tooltip line: a caption of 10, then value lines of 11.5 bold.
QList<QSizeF> crosshairLineSizes(const QStringList& lines);

// Draws the dashed vertical line at x down to plotBottom, the marker at (x, pointY) and the
// tooltip box with the lines (a caption, then values). Nothing at all when lines is empty.
void paintCrosshair(const QColor& ink, QPainter& p, const QColor& dotColor, const QStringList& lines,
                    const QSizeF& size, const QColor& tooltipColor, double plotBottom, double pointY, double x);
