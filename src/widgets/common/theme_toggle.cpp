/*
 * Draws a pill-shaped switch that shows the theme where it sits and flips the application's mode
 * when pressed. A click only asks ThemeController for the opposite of the current look. The toggle
 * itself changes through sync, which runs on mode changes, palette and parent changes, and when
 * the toggle is shown. m_dark is the look it currently shows and drives the accessible label and
 * the icons. sync moves two animations: m_knob slides the knob and blends the fill, and m_switch
 * cross-fades and turns the icons. Before the first show, sync jumps straight to the new state.
 */
#include "widgets/common/theme_toggle.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/icons.h"

namespace {
constexpr int kWidth = 64;
constexpr int kToggleHeight = 32;
constexpr double kToggleRadius = 20;  // more than half the height: a full pill
constexpr int kPadding = 3;
constexpr int kKnob = 26;
constexpr int kToggleIconPx = 16;
constexpr int kChangeMs = 350;
// The icons turn from 0.65 of a turn to a full turn as they enter.
constexpr double kIconStartTurn = 0.65;
const QColor kDarkFill(0xFF0D1117u);
const QColor kLightFill(0xFFE2E7F3u);

// Each channel, alpha included, is mixed linearly: t of 0 gives a, 1 gives b, and 0.5 gives the
// midpoint.
QColor toggleBlend(const QColor& a, const QColor& b, double t) {
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                          float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

void paintTurnedIcon(QPainter& p, const QPointF& centre, char16_t glyph, double turns, double opacity) {
  // A fully faded icon costs nothing to skip.
  if (opacity <= 0.0) return;
  p.save();
  // The opacity multiplies any opacity already set instead of replacing it.
  p.setOpacity(p.opacity() * opacity);
  p.translate(centre);
  p.rotate(360.0 * turns);
  Icons::paint(p, QRectF(-kToggleIconPx / 2.0, -kToggleIconPx / 2.0, kToggleIconPx, kToggleIconPx), glyph, Qt::white, kToggleIconPx);
  p.restore();
}
}  // namespace

ThemeToggle::ThemeToggle(QWidget* parent) : Pressable(parent) {
  setObjectName("themeToggle");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  // The first state is read here so the first paint is right; the knob rests at 0 for dark and 1
  // for light.
  m_dark = AppColors::of(this).isDark;
  m_knob = new Anim(this, m_dark ? 0.0 : 1.0);
  m_knob->onTick = [this] { update(); };
  // m_switch starts at 1: the current icon fully shown, with no outgoing icon.
  m_switch = new Anim(this, 1.0);
  m_switch->onTick = [this] { update(); };
  updateLabel();
  // The click requests the opposite of the look here, not of m_dark; the toggle moves only when
  // sync later sees the look change.
  connect(this, &QAbstractButton::clicked, this, [this] { ThemeController::setDark(!AppColors::of(this).isDark); });
  ThemeController::mode().listen(this, [this] { sync(); });
}

double ThemeToggle::knobPosition() const { return m_knob->value(); }

QSize ThemeToggle::sizeHint() const { return QSize(kWidth, kToggleHeight); }

void ThemeToggle::updateLabel() { setAccessibleName(m_dark ? "Switch to light mode" : "Switch to dark mode"); }

void ThemeToggle::sync() {
  const bool dark = AppColors::of(this).isDark;
  // An unchanged look does nothing, so the several events that call sync do not restart the
  // animation.
  if (dark == m_dark) return;
  m_dark = dark;
  updateLabel();
  if (m_shown) {
    // animateTo is given only a target, so a reversal mid-slide carries on from the knob's current
    // place.
    m_knob->animateTo(dark ? 0.0 : 1.0, kChangeMs, QEasingCurve::OutCubic);
    // The icon exchange always replays from 0, even when it interrupts an earlier one.
    m_switch->start(0.0, 1.0, kChangeMs, QEasingCurve::Linear);
  } else {
    // Not on screen yet: it simply starts in the right place.
    m_knob->setValue(dark ? 0.0 : 1.0);
    m_switch->setValue(1.0);
  }
  update();
}

void ThemeToggle::showEvent(QShowEvent* e) {
  // sync runs before m_shown is set, so a look that changed while hidden is simply placed rather
  // than animated.
  QAbstractButton::showEvent(e);
  sync();
  m_shown = true;
}

void ThemeToggle::changeEvent(QEvent* e) {
  QAbstractButton::changeEvent(e);
  // A theme override above it changes the palette of its subtree.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) sync();
}

void ThemeToggle::keyPressEvent(QKeyEvent* e) {
  // Return and Enter click like Space; every other key goes to the base class, which handles
  // Space.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    click();
    return;
  }
  QAbstractButton::keyPressEvent(e);  // Space
}


void ThemeToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // Clamped so that the fill blend and the knob's place stay in range whatever value the animation
  // reports.
  const double pos = std::clamp(m_knob->value(), 0.0, 1.0);

  const QRectF pill = QRectF(0, 0, kWidth, kToggleHeight).adjusted(0.5, 0.5, -0.5, -0.5);
  // The radius of 20 is capped at half the height, 15.5, which gives round ends.
  const double r = std::min(kToggleRadius, pill.height() / 2.0);
  // Keyboard focus shows as a 1.5 px accent ring in place of the faint 1 px border.
  p.setPen(QPen(keyboardFocused() ? AppColors::accentLight() : c.text(0.12), keyboardFocused() ? 1.5 : 1.0));
  p.setBrush(toggleBlend(kDarkFill, kLightFill, pos));
  p.drawRoundedRect(pill, r, r);

  // Travel is 64 - 6 - 26 = 32, so the knob centre runs from 3 + 13 = 16 at pos 0 to 48 at pos 1.
  const double travel = kWidth - 2 * kPadding - kKnob;
  const QPointF centre(kPadding + travel * pos + kKnob / 2.0, kToggleHeight / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::accent());
  p.drawEllipse(centre, kKnob / 2.0, kKnob / 2.0);

  // The incoming icon fades in while it turns from 0.65 to a full turn; the outgoing one plays
  // the same in reverse.
  const double s = std::clamp(m_switch->value(), 0.0, 1.0);
  const char16_t incoming = m_dark ? MI::dark_mode : MI::light_mode;
  const char16_t outgoing = m_dark ? MI::light_mode : MI::dark_mode;
  // Both icons share one turn and opacity: at s = 0.5 each is at 0.65 + 0.35 * 0.5 = 0.825 turns
  // and half opacity. At s = 0 the incoming icon is skipped, and at s = 1 the outgoing one is
  // skipped.
  if (s < 1.0) paintTurnedIcon(p, centre, outgoing, kIconStartTurn + (1.0 - kIconStartTurn) * (1.0 - s), 1.0 - s);
  paintTurnedIcon(p, centre, incoming, kIconStartTurn + (1.0 - kIconStartTurn) * s, s);
}
