#pragma once
#include <QColor>
#include <QWidget>

// A rounded box washed in a colour, with a thin border of the same colour, to hold a row or a
// column of its own (a status, a plan, a step). The colour can change with what the box says.
class TintBox : public QWidget {
 public:
  TintBox(QColor color, double radius, double fillAlpha, double borderAlpha, QWidget* parent = nullptr);
  void setColor(QColor color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_color;
  double m_radius;
  double m_fillAlpha;
  double m_borderAlpha;
};
