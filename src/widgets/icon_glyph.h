#pragma once
#include <QWidget>
#include <functional>

struct AppColors;

// One glyph of the icon font in a square of its size, its colour read from the theme at paint time.
class IconGlyph : public QWidget {
  Q_OBJECT
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  IconGlyph(char16_t icon, double px, ColorFn color, QWidget* parent = nullptr);
  // The text colour at an alpha.
  IconGlyph(char16_t icon, double px, double textAlpha, QWidget* parent = nullptr);

  char16_t icon() const { return m_icon; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t m_icon;
  double m_px;
  ColorFn m_color;
};
