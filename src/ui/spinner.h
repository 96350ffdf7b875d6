#pragma once
#include <QColor>
#include <QWidget>
#include <optional>

class Anim;

// The indeterminate circular progress indicator.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(QWidget* parent = nullptr, int diameter = 36, double stroke = 4.0);
  void setColor(QColor c);  // defaults to the accent
  QSize sizeHint() const override { return {m_diameter, m_diameter}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int m_diameter;
  double m_stroke;
  std::optional<QColor> m_color;
  Anim* m_spin;
};
