/*
 * Builds the badge heading row: the badge, vertically centred, then a column holding the bold
 * title over the subtitle. The helper below picks the label kind for both texts. The caller gets
 * the row and the two labels, and owns adding the row to a layout.
 */
#include "widgets/common/badge_heading.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/tint_badge.h"

namespace {
// Elide gives an ElidedLabel that draws in the text colour at the given alpha; any other value
// gives a TextLabel.
QWidget* badgeHeadingText(const QString& text, double px, int weight, double alpha, QWidget* parent,
                          HeadingTexts texts) {
  if (texts == HeadingTexts::Elide)
    return ElidedLabel::styled(text, px, weight, [alpha](const AppColors& c) { return c.text(alpha); }, parent);
  return TextLabel::styled(text, px, weight, alpha, parent);
}
}  // namespace

BadgeHeading badgeHeading(TintBadge* badge, const QString& title, double titlePx, const QString& subtitle,
                          double subtitleAlpha, QWidget* parent, HeadingTexts texts) {
  BadgeHeading h;
  h.row = new QHBoxLayout;
  h.row->setSpacing(12);
  h.row->addWidget(badge, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  h.title = badgeHeadingText(title, titlePx, QFont::Bold, 1, parent, texts);
  titles->addWidget(h.title);
  h.subtitle = badgeHeadingText(subtitle, 12, QFont::Normal, subtitleAlpha, parent, texts);
  titles->addWidget(h.subtitle);
  // The stretch of 1 lets the titles take the row's spare width.
  h.row->addLayout(titles, 1);
  return h;
}
