#pragma once
#include <QColor>
#include <QRectF>
#include <QString>

class Button;
class IconButton;
class QHBoxLayout;
class QPainter;
class QWidget;
class SoftShadow;

// The shared parts of the dismissible banners on a horizontal gradient (the goal invitation and
// the paid-plan invitation): the card, and the content right of its icon.

// Paints the card: its shadow, then the rounded box filled from `from` at the left to `to` at the
// right.
void paintGradientBanner(QPainter& p, SoftShadow& shadow, const QRectF& box, double radius, const QColor& shadowColor,
                         const QColor& from, const QColor& to);

struct GradientBannerContent {
  Button* action;
  IconButton* dismiss;
};

// Adds to row a white bold title over a line of at most two lines, a white action button with its
// text in actionText, and a dismiss cross; the line and the cross are white at whiteAlpha (0-255).
GradientBannerContent addGradientBannerContent(QHBoxLayout* row, const QString& title, const QString& line,
                                               int whiteAlpha, const QString& action, const QColor& actionText,
                                               QWidget* card);
