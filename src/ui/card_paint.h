#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>

// The rounded box that dialogs, panels and floating bars draw themselves on: a fill and a 1-pixel
// border inside the box.
void paintCard(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border);

// Loading placeholders (skeleton rows): sets the painter to fill smooth shapes without an outline
// in the theme's ink at 6 %.
void beginPlaceholderShapes(QPainter& p, const QColor& ink);

// The painter every rounded, painted control starts with: smooth edges.
class SmoothPainter : public QPainter {
 public:
  explicit SmoothPainter(QPaintDevice* device) : QPainter(device) { setRenderHint(QPainter::Antialiasing); }
};
