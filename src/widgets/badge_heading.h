#pragma once
#include <QString>

class QHBoxLayout;
class QWidget;
class TextLabel;
class TintBadge;

// The heading of many cards and dialogs: a tinted badge, then a bold title over a faded one-line
// subtitle that takes the rest of the row. The caller adds the row to its layout and may append
// actions to it.
struct BadgeHeading {
  QHBoxLayout* row;
  TextLabel* title;
  TextLabel* subtitle;
};

BadgeHeading badgeHeading(TintBadge* badge, const QString& title, double titlePx, const QString& subtitle,
                          double subtitleAlpha, QWidget* parent);
