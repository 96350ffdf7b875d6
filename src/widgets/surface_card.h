#pragma once
#include <QWidget>

// The plain card most panels sit on: the surface colour, a faint border in the text colour
// (alpha 0.06) and rounded corners.
class SurfaceCard : public QWidget {
  Q_OBJECT
 public:
  explicit SurfaceCard(QWidget* parent = nullptr, double radius = 14);
  void setRadius(double radius);
  // The alpha of the text colour the border is drawn in.
  void setBorderAlpha(double alpha);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double m_radius;
  double m_borderAlpha = 0.06;
};
