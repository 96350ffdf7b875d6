#pragma once
#include <QColor>
#include <QRectF>

class QPainter;

// The rounded box that dialogs, panels and floating bars draw themselves on: a fill and a 1-pixel
// border inside the box.
void paintCard(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border);
