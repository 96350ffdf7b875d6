#pragma once
#include <QProxyStyle>

// The application's scroll bars in the theme: no arrows, a transparent track and a rounded handle
// in the text colour at a low alpha (stronger under the pointer and while dragged). Everything
// else is left to the platform style.
class ScrollStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit ScrollStyle(QStyle* base);
  // Installs the style on the application (once).
  static void install();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* ret = nullptr) const override;
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                       const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* option, QPainter* p,
                          const QWidget* widget = nullptr) const override;
};
