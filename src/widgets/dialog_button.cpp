/*
 * Paints a 40 px high rounded dialog button, filled with the accent colour when primary and
 * outlined otherwise, with an optional icon and its text centred together as one block. While
 * busy, a spinner child covers the label, which is not drawn.
 */
#include "widgets/dialog_button.h"

#include <QPainter>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"

namespace {
constexpr int kIcon = 16;
constexpr double kDialogButtonRadius = 10;
}

DialogButton::DialogButton(const QString& text, bool primary, QWidget* parent) : Pressable(parent), m_primary(primary) {
  setText(text);
  setFont(Fonts::ui(13.5, QFont::DemiBold));
}

// The spinner is made on the first busy call only, so a later spinnerSize is ignored; it is then
// just hidden or shown, and centred now because no resize may follow.
void DialogButton::setBusy(bool busy, int spinnerSize) {
  m_busy = busy;
  if (busy && !m_spinner) {
    m_spinner = new Spinner(this, spinnerSize, 2);
    if (m_primary) m_spinner->setColor(Qt::white);
  }
  if (m_spinner) {
    m_spinner->setVisible(busy);
    resizeEvent(nullptr);
  }
  update();
}

// For example, 60 px of text with an icon gives 60 + 24 + 32 = 116 by 40.
QSize DialogButton::sizeHint() const {
  const int icon = m_icon ? kIcon + 8 : 0;
  return QSize(QFontMetrics(font()).horizontalAdvance(text()) + icon + 32, 40);
}

void DialogButton::resizeEvent(QResizeEvent*) {
  if (m_spinner) {
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  }
}

void DialogButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // A busy button keeps full opacity even while disabled.
  const double alpha = isEnabled() || m_busy ? 1.0 : 0.45;
  if (m_primary) {
    QColor fill = AppColors::accent();
    if (highlighted() && isEnabled()) fill = fill.lighter(112);
    fill.setAlphaF(alpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kDialogButtonRadius, kDialogButtonRadius);
  } else {
    p.setPen(QPen(c.text(0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kDialogButtonRadius, kDialogButtonRadius);
    if (isEnabled()) paintHighlight(p, c, kDialogButtonRadius);
  }
  if (m_busy) return;
  QColor ink = m_primary ? QColor(Qt::white) : c.text(0.85);
  ink.setAlphaF(ink.alphaF() * alpha);
  const QFontMetrics fm(font());
  const int iconRoom = m_icon ? kIcon + 8 : 0;
  const int textWidth = fm.horizontalAdvance(text());
  // For example, width 120, text 60 and an icon (24) give a left edge of 18.
  const double left = (width() - textWidth - iconRoom) / 2.0;
  if (m_icon) Icons::paint(p, QRectF(left, (height() - kIcon) / 2.0, kIcon, kIcon), *m_icon, ink, kIcon);
  p.setFont(font());
  p.setPen(ink);
  p.drawText(QRectF(left + iconRoom, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
