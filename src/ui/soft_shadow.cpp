/*
 * blurredTint copies a mask's alpha into an int array, blurs it with three pairs of horizontal and
 * vertical box passes, and rewrites each pixel as the colour at that alpha, scaled by the colour's
 * own alpha. SoftShadow::paint draws a black rounded box into an image padded by reach(blur) on
 * every side, tints it through blurredTint, and keeps the result until the size, radius, blur or
 * colour changes. The offset dy is applied only when the image is drawn.
 */
#include "ui/soft_shadow.h"

#include <QPainter>
#include <vector>

namespace {
// Three box blurs of an alpha mask: close enough to a Gaussian for a soft shadow, and cheap for
// the boxes it is used on.
void blurAlpha(std::vector<int>& a, int w, int h, int radius) {
  // A radius below 1 leaves the alpha untouched.
  if (radius < 1) return;
  std::vector<int> line(std::max(w, h));
  const int span = 2 * radius + 1;
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, m = horizontal ? h : w;
    for (int j = 0; j < m; ++j) {
      auto at = [&](int i) -> int& { return horizontal ? a[j * w + i] : a[i * w + j]; };
      // The row is copied first, because results are written back in place while the running sum
      // still needs the unblurred values.
      for (int i = 0; i < n; ++i) line[i] = at(i);
      int sum = 0;
      // The window covers 2r+1 samples, and samples past either edge count as zero. Example: r =
      // 1, row [0, 255, 0] gives sums 255, 255, 255, so 85, 85, 85.
      for (int i = 0; i <= radius && i < n; ++i) sum += line[i];
      for (int i = 0; i < n; ++i) {
        at(i) = sum / span;
        const int out = i - radius, in = i + radius + 1;
        if (out >= 0) sum -= line[out];
        if (in < n) sum += line[in];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}
}  // namespace

QImage blurredTint(const QImage& mask, int boxRadius, const QColor& color) {
  QImage img = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = img.width(), h = img.height();
  std::vector<int> alpha(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = qAlpha(line[x]);
  }
  blurAlpha(alpha, w, h, boxRadius);
  const double strength = color.alphaF();
  const int cr = color.red(), cg = color.green(), cb = color.blue();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // The blurred alpha (0 to 255) is scaled by the colour's alpha, e.g. 200 × 0.35 = 70, then
      // premultiplied.
      const int a = int(alpha[size_t(y) * w + x] * strength);
      line[x] = qPremultiply(qRgba(cr, cg, cb, a));
    }
  }
  return img;
}

void SoftShadow::paint(QPainter& p, const QRectF& box, double radius, int blur, double dy, const QColor& color) {
  const QSize size = box.size().toSize();
  if (size.isEmpty()) return;
  // Example: blur 24 gives a box radius of 12 and a reach of 36 px of padding on each side, room
  // for the blur to spread.
  const int r = reach(blur);
  if (m_image.isNull() || m_size != size || m_radius != radius || m_blur != blur || m_color != color) {
    m_size = size;
    m_radius = radius;
    m_blur = blur;
    m_color = color;
    QImage img(size + QSize(2 * r, 2 * r), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.setPen(Qt::NoPen);
      ip.setBrush(QColor(0, 0, 0, 255));
      ip.drawRoundedRect(QRectF(r, r, size.width(), size.height()), radius, radius);
    }
    img = blurredTint(img, boxBlur(blur), color);
    m_image = img;
  }
  // The image is drawn r pixels up and left so the box lands where asked; dy moves the shadow
  // alone.
  p.drawImage(QPointF(box.left() - r, box.top() - r + dy), m_image);
}
