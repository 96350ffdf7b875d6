#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>

#include "material_icons.h"

class QPainter;

// The compiled-in resources (pictures, and the fonts where their packages are missing). Safe to
// call twice.
namespace Resources {
void init();
}  // namespace Resources

// The compiled-in fonts: Inter for text, Material Icons for icons.
namespace Fonts {
// Registers the compiled-in fonts and makes Inter the application font. Safe to call twice; the
// fonts below call it first.
void init();
QFont ui(double px, int weight = QFont::Normal);
QFont mono(double px, int weight = QFont::Normal);
QFont icons(double px);
}  // namespace Fonts

namespace Icons {
// Draws a glyph of the icon font centred in rect.
void paint(QPainter& p, const QRectF& rect, char16_t glyph, const QColor& color, double px);
QPixmap pixmap(char16_t glyph, const QColor& color, double px, double dpr = 1.0);
QIcon icon(char16_t glyph, const QColor& color, double px);
}  // namespace Icons
