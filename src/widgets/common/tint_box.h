#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

class TextLabel;

// A rounded box washed in a colour, with a thin border of the same colour. Built with a radius it
// holds a row or a column of its own (a status, a plan, a step); built with an icon it is a notice:
// the icon and a wrapping message in the box's colour. The colour can change with what the box says.
class TintBox : public QWidget {
  Q_OBJECT
 public:
  TintBox(QColor color, double radius, double fillAlpha, double borderAlpha, QWidget* parent = nullptr);
  // A notice, in the corners every notice of a dialog or a form has.
  TintBox(char16_t icon, QColor color, double fillAlpha, double borderAlpha, QWidget* parent = nullptr);
  void setColor(QColor color);

  // A notice's message (a box built with a radius has none).
  void setText(const QString& text);
  QString text() const;
  // The message in the theme's text at an alpha instead of the box's colour.
  void setTextAlpha(double alpha);
  void setTextPx(double px);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_color;
  double m_radius;
  double m_fillAlpha;
  double m_borderAlpha;
  TextLabel* m_label = nullptr;
};
