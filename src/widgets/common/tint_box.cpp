/*
 * Draws a rounded box tinted with one colour and optionally holding a notice made of an icon and
 * wrapped text. The first constructor only paints. The notice constructor delegates to it with
 * radius 10 and adds a row with a glyph and a TextLabel, both of which take their colour from
 * m_color. The text setters check m_label, which only the notice constructor creates, so on a
 * plain box they do nothing and text() is empty.
 */
#include "widgets/common/tint_box.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/card_paint.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"

namespace {
constexpr double kNoticeRadius = 10;
}  // namespace

TintBox::TintBox(QColor color, double radius, double fillAlpha, double borderAlpha, QWidget* parent)
    : QWidget(parent), m_color(color), m_radius(radius), m_fillAlpha(fillAlpha), m_borderAlpha(borderAlpha) {}

TintBox::TintBox(char16_t icon, QColor color, double fillAlpha, double borderAlpha, QWidget* parent)
    : TintBox(color, kNoticeRadius, fillAlpha, borderAlpha, parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  // Icon and message read the colour when they paint, so setColor recolours the whole notice.
  const auto ownColor = [this](const AppColors&) { return m_color; };
  // The glyph is top-aligned so it stays level with the first line when the message wraps to
  // several lines.
  row->addWidget(new GlyphView(icon, 16, ownColor, this), 0, Qt::AlignTop);
  m_label = new TextLabel({}, this);
  m_label->setWordWrap(true);
  // A notice often carries a server's refusal, of any length: it wraps within the box.
  m_label->setServerText(true);
  m_label->setFont(Fonts::ui(13));
  m_label->setColorFn(ownColor);
  // Expanding lets the label take all the width the icon leaves, and wrapping happens within that
  // width.
  m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(m_label, 1);
}

void TintBox::setColor(QColor color) {
  m_color = color;
  update();
}

void TintBox::setText(const QString& text) {
  if (m_label) m_label->setText(text);
}
QString TintBox::text() const { return m_label ? m_label->text() : QString(); }
void TintBox::setTextAlpha(double alpha) {
  if (m_label) m_label->setTextAlpha(alpha);
}
void TintBox::setTextPx(double px) {
  // Changing the size replaces the whole font with the UI font at px.
  if (m_label) m_label->setFont(Fonts::ui(px));
}

void TintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fill and border both come from m_color at their own alphas, so setColor retints the whole box.
  paintCard(p, rect(), m_radius, AppColors::withAlpha(m_color, m_fillAlpha), AppColors::withAlpha(m_color, m_borderAlpha));
}
