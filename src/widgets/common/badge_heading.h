#pragma once
#include <QString>

class QHBoxLayout;
class QWidget;
class TintBadge;

// The heading of many cards and dialogs: a tinted badge, then a bold title over a faded one-line
// subtitle that takes the rest of the row. The caller adds the row to its layout and may append
// actions to it.
struct BadgeHeading {
  QHBoxLayout* row;
  QWidget* title;
  QWidget* subtitle;
};

// Elide: the title and subtitle are ElidedLabels, which shorten to "…" so the row can grow narrower
// than its texts (a card in a grid); otherwise TextLabels, which keep the row as wide as the texts.
enum class HeadingTexts { Full, Elide };

BadgeHeading badgeHeading(TintBadge* badge, const QString& title, double titlePx, const QString& subtitle,
                          double subtitleAlpha, QWidget* parent, HeadingTexts texts = HeadingTexts::Full);
