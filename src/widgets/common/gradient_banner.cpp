/*
 * Draws and fills the gradient banners. paintGradientBanner paints the shadow before the gradient
 * box, so the box covers the shadow inside its rounded edge. addGradientBannerContent fills the
 * row with a stretching text column, the white action button and the dismiss cross, and returns
 * both buttons for the caller to connect. Every colour here is a fixed value rather than one from
 * the palette, so the banner looks the same in each theme.
 */
#include "widgets/common/gradient_banner.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/soft_shadow.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/dialog_controls.h"

void paintGradientBanner(QPainter& p, SoftShadow& shadow, const QRectF& box, double radius, const QColor& shadowColor,
                         const QColor& from, const QColor& to) {
  shadow.paint(p, box, radius, 4, 3, shadowColor);
  // Both ends of the gradient lie at y 0, so the colour depends on x alone: `from` at the box's
  // left edge, `to` at its right.
  QLinearGradient g(box.left(), 0, box.right(), 0);
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(box, radius, radius);
}

GradientBannerContent addGradientBannerContent(QHBoxLayout* row, const QString& title, const QString& line,
                                               int whiteAlpha, const QString& action, const QColor& actionText,
                                               QWidget* card) {
  // A whiteAlpha of 179 gives the line and the cross about 70 % white.
  const QColor faded(255, 255, 255, whiteAlpha);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* head = TextLabel::styled(title, 15, QFont::Bold, 1, card);
  head->setColorFn([](const AppColors&) { return QColor(Qt::white); });
  texts->addWidget(head);
  auto* body = TextLabel::styled(line, 12.5, QFont::Normal, 1, card, true);
  body->setColorFn([faded](const AppColors&) { return faded; });
  // The line is capped at two line spacings plus 2 pixels, so a 17-pixel spacing gives 36 pixels.
  body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2 + 2);
  texts->addWidget(body);
  // Stretch 1 gives the texts the room left over, which pushes the button and the cross to the
  // right edge.
  row->addLayout(texts, 1);
  GradientBannerContent parts;
  parts.action = Button::filled(action, Qt::white, 36, card);
  parts.action->setTextColor(actionText);
  row->addWidget(parts.action);
  parts.dismiss = new IconButton(MI::close, 18, IconButton::fixed(faded), "Dismiss", card);
  row->addWidget(parts.dismiss);
  return parts;
}
