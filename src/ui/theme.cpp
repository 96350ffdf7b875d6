#include "ui/theme.h"

#include <QWidget>

#include "ui/prefs.h"

namespace {
const char* const kOverride = "tavlen_theme_override";
const QString kThemeKey = QStringLiteral("theme_mode");
}  // namespace

QPalette AppTheme::palette() const {
  QPalette p;
  const QColor fg = onSurface;
  QColor muted = fg;
  muted.setAlphaF(0.4);
  p.setColor(QPalette::Window, pageBackground);
  p.setColor(QPalette::WindowText, fg);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, dark ? QColor(0xFF21262Du) : QColor(0xFFE7EAF0u));
  p.setColor(QPalette::Text, fg);
  p.setColor(QPalette::Button, surface);
  p.setColor(QPalette::ButtonText, fg);
  p.setColor(QPalette::Highlight, primary);
  p.setColor(QPalette::HighlightedText, onPrimary);
  p.setColor(QPalette::ToolTipBase, dark ? QColor(0xFF2D333Bu) : QColor(0xFF171C26u));
  p.setColor(QPalette::ToolTipText, QColor(Qt::white));
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Link, primary);
  p.setColor(QPalette::BrightText, error);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

const AppTheme& AppColors::darkTheme() {
  static const AppTheme t{true,
                          QColor(0xFF0D1117u),
                          QColor(0xFF6C63FFu), QColor(Qt::black),
                          QColor(0xFF00E5A0u), QColor(Qt::black),
                          QColor(0xFFCF6679u), QColor(Qt::black),
                          QColor(0xFF161B22u), QColor(Qt::white),
                          QColor(0xFF121212u), QColor(Qt::white)};
  return t;
}

const AppTheme& AppColors::lightTheme() {
  static const AppTheme t{false,
                          QColor(0xFFF3F5F9u),
                          QColor(0xFF6C63FFu), QColor(Qt::white),
                          QColor(0xFF00E5A0u), QColor(Qt::black),
                          QColor(0xFFB00020u), QColor(Qt::white),
                          QColor(Qt::white), QColor(Qt::black),
                          QColor(Qt::white), QColor(Qt::black)};
  return t;
}

AppColors AppColors::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QVariant v = p->property(kOverride);
    if (v.isValid()) return AppColors{v.toString() == "dark"};
  }
  return AppColors{ThemeController::isDark()};
}

void AppColors::setOverride(QWidget* w, ThemeMode mode) {
  w->setProperty(kOverride, mode == ThemeMode::Dark ? "dark" : "light");
  const AppTheme& t = mode == ThemeMode::Dark ? darkTheme() : lightTheme();
  w->setPalette(t.palette());
  w->update();
}

void AppColors::clearOverride(QWidget* w) {
  w->setProperty(kOverride, QVariant());
  w->setPalette(QPalette());
  w->update();
}

ValueNotifier<ThemeMode>& ThemeController::mode() {
  static ValueNotifier<ThemeMode> m(ThemeMode::Dark);
  return m;
}

void ThemeController::load() {
  mode().setValue(Prefs::getString(kThemeKey) == "light" ? ThemeMode::Light : ThemeMode::Dark);
}

void ThemeController::setDark(bool dark) {
  mode().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
  Prefs::setString(kThemeKey, dark ? "dark" : "light");
}

bool ThemeController::isDark() { return mode().value() != ThemeMode::Light; }
