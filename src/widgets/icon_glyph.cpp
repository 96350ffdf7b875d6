/*
 * Draws one icon-font glyph, antialiased, in a fixed square, asking the colour function for its
 * colour on every paint with the widget's current theme colours.
 */
#include "widgets/icon_glyph.h"

#include <QPainter>
#include <cmath>

#include "app/theme.h"
#include "ui/icons.h"

IconGlyph::IconGlyph(char16_t icon, double px, ColorFn color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_px(px), m_color(std::move(color)) {
  // Rounded up, so a 17.5 px glyph gets an 18 px square.
  const int side = int(std::ceil(px));
  setFixedSize(side, side);
}

IconGlyph::IconGlyph(char16_t icon, double px, double textAlpha, QWidget* parent)
    : IconGlyph(icon, px, [textAlpha](const AppColors& c) { return c.text(textAlpha); }, parent) {}

void IconGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Icons::paint(p, rect(), m_icon, m_color(AppColors::of(this)), m_px);
}
