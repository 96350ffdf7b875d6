#include "ui/tool_tip.h"

#include <QToolTip>
#include <QWidget>

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Escaped and marked up on purpose: an escaped text alone would be read as plain and show its
  // entities. Spaces stay as typed and lines break only where the text does: a tooltip's label
  // shapes rich text to a near-square block, which would break "+$322.40" between sign and figure.
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  if (widget) widget->setToolTip(plainToolTip(text));
}

void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect,
                      int msecDisplayTime) {
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(globalPos, plainToolTip(text), widget, rect, msecDisplayTime);
}
