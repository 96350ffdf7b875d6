#pragma once
#include <QRect>
#include <QString>

class QPoint;
class QWidget;

// Qt reads a tooltip that looks like markup as rich text, so a connection name or a tag such as
// "<b>x</b>" would render as formatting. Every tooltip goes through these: the text shows exactly as
// given, on one line (line breaks kept), and an empty text clears the tooltip.
QString plainToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);
void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect = {},
                      int msecDisplayTime = -1);
