#pragma once
#include <QColor>
#include <QPalette>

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

  static QColor accent() { return QColor(0xFF6C63FFu); }
  static QColor accentLight() { return QColor(0xFF9B94FFu); }
  static QColor up() { return QColor(0xFF00E5A0u); }
  static QColor down() { return QColor(0xFFFF5C5Cu); }
  static QColor amber() { return QColor(0xFFFFB020u); }
  static QColor snackBar() { return QColor(0xFF2D333Bu); }
  static QColor snackBarError() { return QColor(0xFFB3392Fu); }
  // Any colour at an alpha, for the fixed roles.
  static QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
  }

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
