#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

struct AppColors;

// A decorative icon-font glyph in a square of its size, its colour read at paint time; mouse
// input passes through (a glyph that carries a tooltip turns WA_TransparentForMouseEvents off).
class GlyphView : public QWidget {
  Q_OBJECT
 public:
  using ColorFn = std::function<QColor(const AppColors&)>;
  GlyphView(char16_t glyph, double px, ColorFn color, QWidget* parent = nullptr);
  // The text colour at an alpha.
  GlyphView(char16_t glyph, double px, double textAlpha, QWidget* parent = nullptr);
  void set(char16_t glyph, ColorFn color);
  char16_t icon() const { return m_glyph; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  char16_t m_glyph;
  double m_px;
  ColorFn m_color;
};
