#pragma once
#include <QWidget>

class QPainter;

// The plain card most panels sit on: the surface colour, a faint border in the text colour
// (alpha 0.06) and rounded corners.
class SurfaceCard : public QWidget {
  Q_OBJECT
 public:
  explicit SurfaceCard(QWidget* parent = nullptr, double radius = 14);
  void setRadius(double radius);
  // The alpha of the text colour the border is drawn in.
  void setBorderAlpha(double alpha);
  // The card's look on any widget that draws itself: its whole rectangle in the surface colour
  // with the border (the text colour at borderAlpha) and rounded corners.
  static void paintCard(QPainter& p, const QWidget* widget, double radius, double borderAlpha = 0.06);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_radius;
  double m_borderAlpha = 0.06;
};
