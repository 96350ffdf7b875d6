/*
 * Paints one icon-font glyph in a fixed square of ceil(px) on each side (20.5 gives 21 by 21). Its
 * colour function is asked at every paint, so set() or a theme change needs only a repaint.
 */
#include "widgets/common/glyph_view.h"

#include <QPainter>
#include <cmath>

#include "ui/theme.h"
#include "ui/icons.h"

GlyphView::GlyphView(char16_t glyph, double px, ColorFn color, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_px(px), m_color(std::move(color)) {
  setFixedSize(int(std::ceil(px)), int(std::ceil(px)));
  // Presses and hover pass to the widget beneath, such as a button that holds the glyph.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

GlyphView::GlyphView(char16_t glyph, double px, double textAlpha, QWidget* parent)
    : GlyphView(glyph, px, [textAlpha](const AppColors& c) { return c.text(textAlpha); }, parent) {}

void GlyphView::set(char16_t glyph, ColorFn color) {
  m_glyph = glyph;
  m_color = std::move(color);
  update();
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A glyph reads like text: a colour of meaning takes its text shade.
  const AppColors c = AppColors::of(this);
  Icons::paint(p, QRectF(rect()), m_glyph, c.ink(m_color(c)), m_px);
}
