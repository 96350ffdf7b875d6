#pragma once
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <algorithm>

class QPainter;

// A mask's alpha blurred by three box blurs of boxRadius (close to a Gaussian of that sigma) and
// filled with color, whose alpha scales the result: shadows and glows of any shape. Same size.
QImage blurredTint(const QImage& mask, int boxRadius, const QColor& color);

// The soft shadow of a rounded box ("black at 0.35, 8 pixels down, blur 24"). The blurred image is
// made once per size, radius, blur and colour and reused for every paint.
class SoftShadow {
 public:
  // How far the shadow of a given blur reaches beyond its box (before any offset).
  static constexpr int reach(int blur) { return 3 * boxBlur(blur); }

  void paint(QPainter& p, const QRectF& box, double radius, int blur, double dy, const QColor& color);

 private:
  // A design's blur is close to a Gaussian of half that; three box blurs of that radius match it.
  static constexpr int boxBlur(int blur) { return std::max(1, blur / 2); }
  QImage m_image;
  QSize m_size;
  double m_radius = -1;
  int m_blur = -1;
  QColor m_color;
};
