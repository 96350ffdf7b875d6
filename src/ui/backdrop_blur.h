#pragma once
#include <QImage>
#include <QRect>

class QPainter;
class QRegion;
class QWidget;

// What lies under a floating widget, blurred, for the widget to paint as its backdrop (the toolkit
// has no backdrop filter). The widgets beneath it in its window (each ancestor's own paint, then the
// siblings stacked below, with their children) are rendered at a fraction of their size around the
// owner, then blurred; painting that back scaled up costs little and the scale-down is itself part
// of the blur.
//
// The owner calls refresh() from its paintEvent: Qt repaints a see-through widget whenever anything
// under it repaints (a scroll, a page switched, a spinner), so the backdrop is renewed exactly when
// what it shows changes, and an idle window paints nothing and grabs nothing.
class BackdropBlur {
 public:
  // radius: the blur's standard deviation in pixels of the window; scale: the grab's size.
  explicit BackdropBlur(QWidget* owner, double radius = 20, double scale = 0.25);

  // Grabs and blurs what lies under the owner now.
  void refresh();
  // The same from the owner's paintEvent, unless all it repaints lies on the owner's own child
  // widgets and the owner has not moved: a button's hover or press repaints only that button, and
  // what lies under the owner has not changed.
  void refreshFor(const QRegion& dirty);
  // Draws the backdrop in the owner's coordinates (the caller clips it to its shape).
  void paint(QPainter& p) const;

  // For tests and benchmarks: how many grabs were made, and the last one's cost.
  int refreshes() const { return m_refreshes; }
  double lastMs() const { return m_lastMs; }
  const QImage& image() const { return m_image; }

  // A separable box blur, three passes (close to a Gaussian of the given deviation), in place.
  static void blur(QImage& image, double sigma);

 private:
  QWidget* m_owner;
  double m_radius;
  double m_scale;
  QImage m_image;
  QRect m_area;     // in the owner's coordinates
  QPoint m_grabAt;  // the owner's place in its window at the last grab
  bool m_grabbing = false;
  int m_refreshes = 0;
  double m_lastMs = 0;
};
