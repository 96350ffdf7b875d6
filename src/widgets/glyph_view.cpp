/*
 * Paints one icon-font glyph at a fixed square size, in a colour computed from the theme on each
 * paint; the widget lets mouse events through to what lies beneath.
 */
#include "widgets/glyph_view.h"

#include <QPainter>

#include "app/theme.h"
#include "ui/icons.h"

GlyphView::GlyphView(char16_t glyph, int px, std::function<QColor(const AppColors&)> color, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_px(px), m_color(std::move(color)) {
  setFixedSize(px, px);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Icons::paint(p, rect(), m_glyph, m_color(AppColors::of(this)), m_px);
}
