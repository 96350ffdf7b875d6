/*
 * Builds a heading row without attaching it: the given badge, vertically centred, then a column
 * with a bold title over a 12-pixel subtitle at the given alpha. Both labels belong to parent, and
 * the row waits for the caller's layout.
 */
#include "widgets/badge_heading.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/text_label.h"
#include "widgets/tint_badge.h"

BadgeHeading badgeHeading(TintBadge* badge, const QString& title, double titlePx, const QString& subtitle,
                          double subtitleAlpha, QWidget* parent) {
  BadgeHeading h;
  h.row = new QHBoxLayout;
  h.row->setSpacing(12);
  h.row->addWidget(badge, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  h.title = TextLabel::styled(title, titlePx, QFont::Bold, 1, parent);
  titles->addWidget(h.title);
  h.subtitle = TextLabel::styled(subtitle, 12, QFont::Normal, subtitleAlpha, parent);
  titles->addWidget(h.subtitle);
  h.row->addLayout(titles, 1);
  return h;
}
