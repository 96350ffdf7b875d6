#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

struct AppColors;

// A small solid mark in a colour before a legend text, a side or a state: round, or a rounded
// square when radius >= 0. It takes no clicks, so the row it sits in gets them.
class ColorDot : public QWidget {
  Q_OBJECT
 public:
  ColorDot(QColor color, int side, QWidget* parent = nullptr, double radius = -1);
  // A colour that follows the theme.
  ColorDot(std::function<QColor(const AppColors&)> color, int side, QWidget* parent = nullptr, double radius = -1);
  QColor color() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QColor(const AppColors&)> m_color;
  double m_radius;
};
