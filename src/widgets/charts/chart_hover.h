#pragma once
#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>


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

// The picture of a hovered chart without the pointer: a painter's base (series, axes, fills) is laid
// out and drawn into a pixmap once per key, which names everything the base depends on (series,
// size, theme, currency, pixel ratio); a pointer move only draws the painter's hover over it.
class ChartBaseCache {
 public:
  // Draws the base, again only when key changed, then the hover. geometry keeps the painter's
  // layout between paints (one per kind of painter when a chart switches between them).
  template <typename Painter, typename Geometry>
  void paint(QPainter& p, const QSizeF& size, qreal dpr, const QString& key, const Painter& painter,
             std::optional<Geometry>& geometry) {
    if (key != m_key || m_base.isNull() || !geometry) {
      geometry = painter.layout(size);
      m_base = QPixmap((size * dpr).toSize());
      m_base.setDevicePixelRatio(dpr);
      m_base.fill(Qt::transparent);
      QPainter base(&m_base);
      painter.paintBase(base, size, *geometry);
      m_key = key;
    }
    p.drawPixmap(0, 0, m_base);
    painter.paintHover(p, size, *geometry);
  }
  // The next paint draws the base again (the theme or the data changed).
  void clear() { m_key.clear(); }

 private:
  QPixmap m_base;
  QString m_key;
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
