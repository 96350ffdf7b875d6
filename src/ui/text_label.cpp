#include "ui/text_label.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/theme.h"

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  m_color = [](const AppColors& c) { return c.text(); };
}

TextLabel* TextLabel::styled(const QString& text, double px, int weight, double alpha, QWidget* parent, bool wrap) {
  auto* l = new TextLabel(text, parent);
  l->setFont(Fonts::ui(px, weight));
  l->setTextAlpha(alpha);
  l->setWordWrap(wrap);
  return l;
}

void TextLabel::setTextAlpha(double alpha) {
  m_color = [alpha](const AppColors& c) { return c.text(alpha); };
  update();
}

void TextLabel::setColorFn(ColorFn f) {
  m_color = std::move(f);
  update();
}

QColor TextLabel::currentColor() const {
  const AppColors c = AppColors::of(this);
  const QColor color = c.ink(m_color(c));
  // A glyph of the icon font is a mark, not text to read: it keeps the faintness it was given.
  if (font().family() == Fonts::icons(1).family()) return color;
  return c.readable(color);
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(currentColor());
  p.setFont(font());
  const QRect r = contentsRect();
  int flags = int(alignment());
  if (wordWrap()) {
    p.drawText(r, flags | Qt::TextWordWrap, paintedText(text()));
    return;
  }
  const QString shown = m_elide ? fontMetrics().elidedText(text(), Qt::ElideRight, r.width()) : text();
  p.drawText(r, flags, paintedText(shown));
}

QString TextLabel::paintedText(const QString& shown) const {
  if (m_ltrFrom < 0 || m_ltrFrom >= shown.size()) return shown;
  // LEFT-TO-RIGHT ISOLATE … POP DIRECTIONAL ISOLATE
  return shown.left(m_ltrFrom) + QChar(0x2066) + shown.mid(m_ltrFrom) + QChar(0x2069);
}
