#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <memory>

#include "material_icons.h"

class QPainter;
class QTextLayout;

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
// (Inter draws an "x" between digits as "×", so "0x742d…" would read "0×742d…"). Only for what is
// an address, hash, key, code or typed figure: without shaping, Arabic and Persian letters do not
// join either, so names, labels and every text a person writes keep the plain font.
QFont asHeld(QFont f);
// One line of text whose run from `heldFrom` on is an address or hash after a name ("Main ·
// 0x742d…"): that run drawn as held, the text before it shaped. heldFrom < 0 or past the end:
// all shaped. The line's left edge is at 0, its top at 0.
std::unique_ptr<QTextLayout> heldTailLayout(const QString& text, const QFont& font, int heldFrom);
// Draws that line in the painter's font and pen, placed in rect by the alignment in flags.
void drawHeldTail(QPainter& p, const QRectF& rect, int flags, const QString& text, int heldFrom);
QFont icons(double px);
}  // namespace Fonts

namespace Icons {
// Draws a glyph of the icon font centred in rect.
void paint(QPainter& p, const QRectF& rect, char16_t glyph, const QColor& color, double px);
QPixmap pixmap(char16_t glyph, const QColor& color, double px, double dpr = 1.0);
QIcon icon(char16_t glyph, const QColor& color, double px);
}  // namespace Icons
