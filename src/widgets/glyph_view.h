#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

struct AppColors;

// A decorative icon-font glyph in a colour read at paint time; mouse input passes through.
class GlyphView : public QWidget {
  Q_OBJECT
 public:
  GlyphView(char16_t glyph, double px, std::function<QColor(const AppColors&)> color, QWidget* parent = nullptr);
  void set(char16_t glyph, std::function<QColor(const AppColors&)> color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t m_glyph;
  double m_px;
  std::function<QColor(const AppColors&)> m_color;
};
