/*
 * Draws a fixed-size badge filled with a colour's tint, holding either a glyph or a bold letter.
 * The two constructors differ only in whether they set m_icon or m_letter. paintEvent draws the
 * fill, then the glyph if one was given, otherwise the letter, in the ink colour the theme gives
 * for that colour.
 */
#include "widgets/common/tint_badge.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/theme.h"

TintBadge::TintBadge(int side, double radius, QColor color, double fillAlpha, char16_t icon, double px, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_color(color), m_fillAlpha(fillAlpha), m_icon(icon), m_px(px) {
  setFixedSize(side, side);
}

TintBadge::TintBadge(int side, double radius, QColor color, double fillAlpha, const QString& letter, double px,
                     QWidget* parent)
    : QWidget(parent), m_radius(radius), m_color(color), m_fillAlpha(fillAlpha), m_letter(letter), m_px(px) {
  setFixedSize(side, side);
}

void TintBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::withAlpha(m_color, m_fillAlpha));
  // A negative radius selects the circle; any radius of 0 or more draws a rounded square.
  if (m_radius < 0)
    p.drawEllipse(QRectF(rect()));
  else
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
  const QColor ink = AppColors::of(this).ink(m_color);
  // Only the glyph constructor sets m_icon, so a letter badge always reaches the text drawing
  // below.
  if (m_icon) {
    Icons::paint(p, QRectF(rect()), *m_icon, ink, m_px);
    return;
  }
  // px serves as the letter's font size here and as the glyph size above.
  p.setFont(Fonts::ui(m_px, QFont::Bold));
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignCenter, m_letter);
}
