/*
 * Draws a themed single-line text field: a filled rounded box whose border turns to the accent
 * while focused, with an optional icon and prefix painted before the text. Text margins are
 * widened to leave room for the icon and prefix. The palette is re-applied on theme and parent
 * changes.
 */
#include "widgets/form_field.h"

#include <QEvent>
#include <QPainter>

#include "ui/theme.h"
#include "ui/icons.h"

namespace {
constexpr int kFieldPadX = 12;
constexpr int kFieldIcon = 18;
}

FormField::FormField(QWidget* parent, double radius) : QLineEdit(parent), m_radius(radius) {
  setFrame(false);
  setFont(Fonts::ui(14));
  // Only the side padding is set here; applyMargins widens the left margin once an icon or prefix
  // is set.
  setTextMargins(kFieldPadX, 0, kFieldPadX, 0);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  applyPalette();
  // The listener re-reads the colours into the palette whenever the theme mode changes, so the
  // text and placeholder follow it.
  ThemeController::mode().listen(this, [this] { applyPalette(); });
}

void FormField::setPrefix(const QString& prefix) {
  m_prefix = prefix;
  applyMargins();
}

void FormField::setLeadingIcon(char16_t glyph) {
  m_icon = glyph;
  applyMargins();
}

void FormField::applyMargins() {
  // The left text margin covers the padding, the icon with its 8 px gap, and the prefix's width in
  // the field's font. With an icon and no prefix that is 12 + 18 + 8 = 38 px; without either it
  // stays at 12.
  const int icon = m_icon ? kFieldIcon + 8 : 0;
  setTextMargins(kFieldPadX + icon + QFontMetrics(font()).horizontalAdvance(m_prefix), 0, kFieldPadX, 0);
  update();
}

QSize FormField::sizeHint() const { return QSize(240, 44); }

void FormField::applyPalette() {
  const AppColors c = AppColors::of(this);
  QPalette pal = palette();
  // A transparent base keeps QLineEdit's own painting from covering the rounded box that
  // paintEvent draws first.
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, c.text());
  pal.setColor(QPalette::PlaceholderText, c.text(0.3));
  pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
  pal.setColor(QPalette::HighlightedText, c.text());
  setPalette(pal);
}

void FormField::changeEvent(QEvent* e) {
  // AppColors::of takes the widget itself, so the palette is read again when the field moves under
  // a new parent.
  if (e->type() == QEvent::ParentChange) applyPalette();
  QLineEdit::changeEvent(e);
}

void FormField::paintEvent(QPaintEvent* e) {
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    QColor fill = c.background();
    if (!isEnabled()) fill.setAlphaF(0.6);
    p.setBrush(fill);
    p.setPen(QPen(hasFocus() ? AppColors::accent() : c.text(0.1), hasFocus() ? 1.5 : 1.0));
    // Insetting by 0.75 px keeps the border stroke, up to 1.5 px wide, inside the widget instead
    // of clipped at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
    int left = kFieldPadX;
    if (m_icon) {
      Icons::paint(p, QRectF(left, (height() - kFieldIcon) / 2.0, kFieldIcon, kFieldIcon), m_icon, c.text(0.45), kFieldIcon);
      left += kFieldIcon + 8;
    }
    if (!m_prefix.isEmpty()) {
      p.setFont(font());
      p.setPen(c.text(0.6));
      p.drawText(rect().adjusted(left, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_prefix);
    }
  }
  QLineEdit::paintEvent(e);
}
