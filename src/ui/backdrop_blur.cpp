#include "ui/backdrop_blur.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// One box pass along rows (or, with the strides swapped, columns) of premultiplied pixels; edges
// repeat the outermost pixel.
void boxPass(uchar* bits, int count, int length, int lineStride, int pixelStride, int r, std::vector<uint32_t>& line) {
  line.resize(size_t(length));
  const int width = 2 * r + 1;
  for (int i = 0; i < count; ++i) {
    uchar* start = bits + qsizetype(i) * lineStride;
    for (int k = 0; k < length; ++k) line[size_t(k)] = *reinterpret_cast<const uint32_t*>(start + qsizetype(k) * pixelStride);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](uint32_t px, int sign) {
      for (int ch = 0; ch < 4; ++ch) sum[ch] += sign * int((px >> (8 * ch)) & 0xFF);
    };
    for (int k = -r; k <= r; ++k) add(line[size_t(std::clamp(k, 0, length - 1))], 1);
    for (int k = 0; k < length; ++k) {
      uint32_t out = 0;
      for (int ch = 0; ch < 4; ++ch) out |= uint32_t((sum[ch] + width / 2) / width) << (8 * ch);
      *reinterpret_cast<uint32_t*>(start + qsizetype(k) * pixelStride) = out;
      add(line[size_t(std::clamp(k + r + 1, 0, length - 1))], 1);
      add(line[size_t(std::clamp(k - r, 0, length - 1))], -1);
    }
  }
}
}  // namespace

BackdropBlur::BackdropBlur(QWidget* owner, double radius, double scale)
    : m_owner(owner), m_radius(radius), m_scale(scale) {}

void BackdropBlur::blur(QImage& image, double sigma) {
  if (image.isNull() || sigma <= 0) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three boxes of width w come within a few per cent of a Gaussian: sigma² = 3 (w² - 1) / 12.
  const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<uint32_t> line;
  const int w = image.width(), h = image.height(), stride = int(image.bytesPerLine());
  uchar* bits = image.bits();
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(bits, h, w, stride, 4, r, line);
    boxPass(bits, w, h, 4, stride, r, line);
  }
}

void BackdropBlur::refreshFor(const QRegion& dirty) {
  if (!m_image.isNull() && m_owner->mapTo(m_owner->window(), QPoint(0, 0)) == m_grabAt) {
    QRegion own;
    for (QObject* o : m_owner->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (child && !child->isWindow() && child->isVisible()) own += child->geometry();
    }
    if (dirty.subtracted(own).isEmpty()) return;
  }
  refresh();
}

void BackdropBlur::refresh() {
  if (m_grabbing || !m_owner->isVisible()) return;
  m_grabbing = true;
  QElapsedTimer timer;
  timer.start();
  QWidget* window = m_owner->window();
  // Wide enough around the owner that its edges blur with what lies beside them.
  const int margin = int(std::ceil(2 * m_radius));
  const QRect area = QRect(m_owner->mapTo(window, QPoint(0, 0)), m_owner->size())
                         .adjusted(-margin, -margin, margin, margin)
                         .intersected(window->rect());
  const QSize size(std::max(1, int(std::ceil(area.width() * m_scale))), std::max(1, int(std::ceil(area.height() * m_scale))));
  if (m_image.size() != size) m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  m_image.fill(Qt::transparent);
  {
    QPainter p(&m_image);
    p.scale(m_scale, m_scale);
    // The chain from the window down to the owner; at each level the ancestor's own paint, then
    // its children stacked below the next link, with theirs.
    QList<QWidget*> chain;
    for (QWidget* w = m_owner; w; w = w->parentWidget()) {
      chain.prepend(w);
      if (w == window) break;
    }
    auto draw = [&](QWidget* w, QWidget::RenderFlags flags) {
      const QPoint at = w->mapTo(window, QPoint(0, 0));
      const QRegion region = QRegion(area.translated(-at)).intersected(w->rect());
      if (region.isEmpty()) return;
      // render() puts the region's top left corner, not the widget's, at the offset it is given.
      w->render(&p, at + region.boundingRect().topLeft() - area.topLeft(), region, flags);
    };
    // Only the window lays down its ground: asked to, any other widget would fill its whole rect
    // with the window's colour (even a see-through one, such as a container or a shadow) and hide
    // all drawn before it. Those that fill their background of their own accord still do.
    for (int level = 0; level + 1 < chain.size(); ++level) {
      QWidget* parent = chain[level];
      draw(parent, parent == window ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
      for (QObject* o : parent->children()) {
        if (o == chain[level + 1]) break;
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
        draw(sibling, QWidget::DrawChildren);
      }
    }
  }
  blur(m_image, m_radius * m_scale);
  m_area = QRect(m_owner->mapFrom(window, area.topLeft()), area.size());
  m_grabAt = m_owner->mapTo(window, QPoint(0, 0));
  ++m_refreshes;
  m_lastMs = double(timer.nsecsElapsed()) / 1e6;
  m_grabbing = false;
}

void BackdropBlur::paint(QPainter& p) const {
  if (m_image.isNull()) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(m_area), m_image);
  p.restore();
}
