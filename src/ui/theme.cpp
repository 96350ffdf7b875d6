#include "ui/theme.h"

#include <QHash>
#include <QWidget>
#include <algorithm>
#include <cmath>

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

namespace {
// The shade of a hue, moved in lightness away from the grounds (darker on the light theme, lighter
// on the dark one) until it reaches the ratio on every one of them; the hue and saturation stay.
QColor shadeThatReads(bool dark, QColor hue, double ratio, std::initializer_list<QColor> grounds) {
  QColor opaque(hue.rgb());
  auto reads = [&](const QColor& shade) {
    for (const QColor& g : grounds)
      if (AppColors::contrast(shade, g) < ratio) return false;
    return true;
  };
  float h = 0, s = 0, l = 0;
  opaque.getHslF(&h, &s, &l);
  for (int step = 0; step < 100 && !reads(opaque); ++step) {
    l = std::clamp(l + (dark ? 0.01f : -0.01f), 0.0f, 1.0f);
    opaque = QColor(QColor::fromHslF(h, s, l).rgb());  // measured as it will be drawn
  }
  opaque.setAlphaF(hue.alphaF());
  return opaque;
}

// Text shades are asked for on every paint; the colours in use are few.
QColor cachedTextShade(const AppColors& c, QColor hue) {
  static QHash<quint64, QRgb> cache;
  const quint64 key = (quint64(hue.rgb() & 0xFFFFFF) << 1) | (c.isDark ? 1 : 0);
  auto it = cache.constFind(key);
  if (it == cache.constEnd())
    it = cache.insert(key, shadeThatReads(c.isDark, hue, 4.5, {c.background(), c.surface(), c.surfaceRaised()}).rgb());
  QColor out = QColor::fromRgb(*it);
  out.setAlphaF(hue.alphaF());
  return out;
}
}  // namespace

QColor AppColors::ink(QColor hue) const {
  const QRgb rgb = hue.rgb();
  QColor out = hue;
  if (rgb == up().rgb()) out = upText();
  else if (rgb == down().rgb()) out = downText();
  else if (rgb == amber().rgb()) out = amberText();
  else if (rgb == accent().rgb() || rgb == accentLight().rgb() || rgb == accentFill().rgb()) out = accentText();
  // White and the near-black are the labels on fills (onFill's answers); the owner knows that ground.
  else if (!hue.isValid() || rgb == QColor(Qt::white).rgb() || rgb == QColor(0xFF0D1117u).rgb()) return hue;
  else return cachedTextShade(*this, hue);
  out.setAlphaF(hue.alphaF());
  return out;
}

QColor AppColors::faintInk(QColor hue, double alpha) const {
  QColor out = ink(QColor(hue.rgb()));
  const QColor grounds[] = {background(), surface(), surfaceRaised()};
  const auto reads = [&](const QColor& shade) {
    return std::all_of(std::begin(grounds), std::end(grounds),
                       [&](const QColor& g) { return contrast(shade, g) >= 4.5; });
  };
  for (double a = std::clamp(alpha, 0.0, 1.0); a < 1.0; a = std::min(1.0, a + 0.01)) {
    out.setAlphaF(float(a));
    if (reads(out)) return out;
  }
  out.setAlphaF(1.0f);
  return out;
}

QColor AppColors::graphic(QColor hue) const {
  // Lines stand on cards: measured against the card, not the page around it.
  if (!hue.isValid() || contrast(QColor(hue.rgb()), surface()) >= 3.0) return hue;
  return shadeThatReads(isDark, hue, 3.0, {surface()});
}

QColor AppColors::shadeOn(QColor hue, QColor ground, double ratio) {
  // Dark is what white reads better on than black (a saturated blue is dark at a middle lightness).
  const bool dark = contrast(Qt::white, ground) > contrast(Qt::black, ground);
  return shadeThatReads(dark, hue, ratio, {ground});
}

QColor AppColors::labelFill(QColor fill) {
  if (fill.alpha() == 255 && fill.rgb() == accent().rgb()) return accentFill();
  return fill;
}

QColor AppColors::readable(QColor color) const {
  if (color.rgb() != text().rgb() || color.alphaF() >= readableAlpha()) return color;
  return secondaryText(color.alphaF());
}

namespace {
double relativeLuminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

QColor AppColors::over(QColor top, QColor ground) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(a * top.redF() + (1 - a) * ground.redF()),
                          float(a * top.greenF() + (1 - a) * ground.greenF()),
                          float(a * top.blueF() + (1 - a) * ground.blueF()));
}

double AppColors::contrast(QColor text, QColor ground) {
  const QColor seen = over(text, ground);
  const double l1 = relativeLuminance(seen), l2 = relativeLuminance(ground);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QColor AppColors::onFill(QColor fill) {
  // White stays wherever it reads, and where neither reads (the accent comes within a hair of it);
  // on a bright fill (up, down, amber, mint) the near-black label reads instead.
  const QColor dark(0xFF0D1117u);
  // A see-through fill shows whatever lies under it; its owner picks the label for that ground.
  if (fill.alpha() < 255) return Qt::white;
  if (contrast(Qt::white, fill) < 4.5 && contrast(dark, fill) >= 4.5) return dark;
  return Qt::white;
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
