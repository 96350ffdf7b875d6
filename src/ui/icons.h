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
// The monospace face, for addresses, hashes, ids, keys and codes: drawn as held (below).
QFont mono(double px, int weight = QFont::Normal);
// The same font drawn as held: each character its own glyph, no contextual alternate or ligature
// (Inter draws an "x" between digits as "×", so "0x742d…" would read "0×742d…"). For text the user
// types or compares character by character.
QFont asHeld(QFont f);
QFont icons(double px);
}  // namespace Fonts

namespace Icons {
// Draws a glyph of the icon font centred in rect.
void paint(QPainter& p, const QRectF& rect, char16_t glyph, const QColor& color, double px);
QPixmap pixmap(char16_t glyph, const QColor& color, double px, double dpr = 1.0);
QIcon icon(char16_t glyph, const QColor& color, double px);
}  // namespace Icons
