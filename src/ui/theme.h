#pragma once
#include <QColor>
#include <QPalette>
#include <algorithm>

#include "ui/value_notifier.h"

class QWidget;

enum class ThemeMode { Dark, Light };

// One of the two application themes: what the toolkit's palette is made from.
struct AppTheme {
  bool dark;
  QColor pageBackground;
  QColor primary, onPrimary;
  QColor secondary, onSecondary;
  QColor error, onError;
  QColor surface, onSurface;
  QColor background, onBackground;
  QPalette palette() const;
};

// The palette of one place in the widget tree. Colours are read at paint time.
struct AppColors {
  bool isDark = true;

  QColor background() const { return isDark ? QColor(0xFF0D1117u) : QColor(0xFFF3F5F9u); }
  QColor surface() const { return isDark ? QColor(0xFF161B22u) : QColor(0xFFFFFFFFu); }
  QColor surfaceRaised() const { return isDark ? QColor(0xFF21262Du) : QColor(0xFFE7EAF0u); }
  QColor text() const { return isDark ? QColor(0xFFFFFFFFu) : QColor(0xFF171C26u); }
  // The text colour at a reduced alpha: secondary text, icons, dividers and borders.
  QColor text(double alpha) const {
    QColor c = text();
    c.setAlphaF(alpha);
    return c;
  }

  // Secondary text: the text colour at alpha, but never fainter than the least alpha that still
  // reads at 4.5:1 on every ground of the theme (the light theme's white leaves less room than the
  // dark theme's near-black). Icons, dividers and borders take text(alpha) as asked.
  QColor secondaryText(double alpha) const { return text(std::max(alpha, readableAlpha())); }
  double readableAlpha() const { return isDark ? 0.5 : 0.65; }
  // A colour given to text made readable: the text colour at too faint an alpha becomes its
  // secondary shade; any other colour comes back as it is.
  QColor readable(QColor color) const;

  static QColor accent() { return QColor(0xFF6C63FFu); }
  static QColor accentLight() { return QColor(0xFF9B94FFu); }
  static QColor up() { return QColor(0xFF00E5A0u); }
  static QColor down() { return QColor(0xFFFF5C5Cu); }
  static QColor amber() { return QColor(0xFFFFB020u); }
  // Text in a colour of meaning. The hues above are bright enough for fills, marks and lines on
  // both themes, but too light to read as text on the light theme's white; there the text takes a
  // darker shade of the same hue. The dark theme's accent text takes the light accent for the same
  // reason.
  QColor upText() const { return isDark ? up() : QColor(0xFF00704Eu); }
  QColor downText() const { return isDark ? down() : QColor(0xFFBF0000u); }
  QColor amberText() const { return isDark ? amber() : QColor(0xFF895800u); }
  QColor accentText() const { return isDark ? accentLight() : QColor(0xFF4135FFu); }
  // The text shade of a colour: up, down, amber and the accents become their text roles; any other
  // colour of a hue is darkened (light theme) or lightened (dark theme) within its hue until it reads
  // at 4.5:1 on every ground of the theme. White, black and greys come back as they are (the text
  // colour's alphas are readable's business, white on a fill is onFill's). The alpha given stays.
  QColor ink(QColor hue) const;
  // A dimmed caption in a colour (a target not set): the hue's text shade at alpha, but never
  // fainter than reads at 4.5:1 on every ground of the theme, as secondaryText is for the text colour.
  QColor faintInk(QColor hue, double alpha) const;
  // A line or mark of a colour drawn on the theme's cards (a chart's curve, a sparkline): the colour
  // itself where it stands out at 3:1 from the card, else its nearest shade that does.
  QColor graphic(QColor hue) const;
  // The nearest shade of a colour's hue that reads as text at the ratio on one fixed ground (a card
  // that keeps its own look in both themes): lighter on a dark ground, darker on a light one.
  static QColor shadeOn(QColor hue, QColor ground, double ratio = 4.5);
  // The text colour for a label drawn on an opaque fill: white where it reads, else near-black
  // where that reads. A see-through fill gives white; its owner knows the ground under it.
  static QColor onFill(QColor fill);
  // The fill of a control that carries a label (a filled button, a selected chip, a badge): the
  // accent is deepened a little so that its white label reads at 5:1; lines, icons and accent text
  // keep the accent itself. Any other colour comes back as it is.
  static QColor labelFill(QColor fill);
  static QColor accentFill() { return QColor(0xFF5C53FFu); }
  // The contrast ratio (1 to 21) of text over a ground, the text's alpha blended over the ground.
  static double contrast(QColor text, QColor ground);
  // What a see-through colour shows as over an opaque ground: its alpha blended in, opaque.
  static QColor over(QColor top, QColor ground);
  static QColor snackBar() { return QColor(0xFF2D333Bu); }
  static QColor snackBarError() { return QColor(0xFFB3392Fu); }
  // Any colour at an alpha, for the fixed roles.
  static QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
  }

  // The theme whose text colour this is (painters handed the text colour draw their labels in its roles).
  static AppColors forText(QColor text) { return AppColors{text.lightnessF() > 0.5f}; }
  // The nearest theme override above the widget, else the application's mode.
  static AppColors of(const QWidget* w);
  // A subtree that always shows one look, whatever the application's mode.
  static void setOverride(QWidget* w, ThemeMode mode);
  static void clearOverride(QWidget* w);

  static const AppTheme& darkTheme();
  static const AppTheme& lightTheme();
};

class ThemeController {
 public:
  static ValueNotifier<ThemeMode>& mode();
  // Reads "theme_mode": only the exact text "light" selects light.
  static void load();
  static void setDark(bool dark);
  static bool isDark();
};
