/*
 * Implements a themed push button on top of Pressable, drawn in one of several variants (Filled,
 * Tonal, Outlined, Text, Icon, Link). Each setter stores a field and then calls updateGeometry and
 * update, so sizeHint and paintEvent always read the current values; labelFont, iconPx and height_
 * derive the sizes from those fields and shrink them in compact mode. Colour flows from tone, the
 * base colour, to ink, the colour of the label or glyph, and both paintBox and paintEvent use
 * them. While busy, the button is disabled, ignores presses, shows a lazily made Spinner child and
 * swaps its content for an optional busy label.
 */
#include "widgets/kit/button.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/focus/reading_order.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"

namespace {
// Alpha factors for a disabled Filled button's fill and label, and the painter opacity for other
// disabled variants; kButtonShade is the percentage given to darker() on press and lighter() on
// hover.
constexpr double kButtonDisabledFill = 0.6;
constexpr double kButtonDisabledInk = 0.85;
constexpr double kButtonDisabledOpacity = 0.5;
constexpr double kButtonTonalFill = 0.14;
constexpr double kButtonBorderAlpha = 0.12;
constexpr int kButtonShade = 108;
// Compact mode caps height, horizontal padding and text size at these values and never raises
// them.
constexpr int kLinkButtonPad = 2;
constexpr int kCompactHeight = 32;
constexpr int kCompactPadX = 12;
constexpr double kCompactTextPx = 13;
}  // namespace

Button::Button(const QString& text, Variant variant, QWidget* parent) : Pressable(parent), m_variant(variant) {
  setText(text);
  // A Link takes focus only by Tab, so clicking it leaves focus where it was; the other variants
  // also take focus on click.
  setFocusPolicy(variant == Variant::Link ? Qt::TabFocus : Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
  setFocusRing(true, m_radius);
  // An Icon button never paints its text, so the text becomes its tooltip; a height of 0 lets
  // height_ size the square from the icon plus padding.
  if (variant == Variant::Icon) {
    setPlainToolTip(this, text);
    m_padX = 4;
    m_height = 0;
  }
  // A Link keeps the width of its text and does not stretch in a layout.
  if (variant == Variant::Link) setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Button* Button::dialogAction(const QString& text, bool primary, QWidget* parent) {
  auto* b = new Button(text, primary ? Variant::Filled : Variant::Outlined, parent);
  b->setTextPx(13.5);
  b->setPaddingX(16);
  b->setIconPx(16);
  return b;
}

Button* Button::filled(const QString& text, QColor fill, int height, QWidget* parent) {
  auto* b = new Button(text, Variant::Filled, parent);
  b->setColor(fill);
  b->setHeight(height);
  b->setIconGap(6);
  // Only records the spinner size; the spinner itself is created when the button first turns busy.
  b->setSpinner(20);
  return b;
}

Button* Button::flat(std::optional<char16_t> icon, const QString& text, ColorFn color, double fontPx, QWidget* parent) {
  auto* b = new Button(text, Variant::Text, parent);
  b->setIcon(icon);
  b->setColorFn(std::move(color));
  b->setTextPx(fontPx);
  b->setIconGap(6);
  b->setPaddingX(8);
  b->setRadius(8);
  // Example: at 14 px, with a line height of 18, max(18, 18) + 12 gives a 30 px height.
  b->setHeight(std::max(QFontMetrics(Fonts::ui(fontPx, QFont::DemiBold)).height(), int(fontPx + 4)) + 12);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

void Button::setVariant(Variant v) {
  m_variant = v;
  // ink depends on the variant, so an existing spinner is recoloured to match.
  if (m_spinner) m_spinner->setColor(ink(AppColors::of(this)));
  updateGeometry();
  update();
}

void Button::setLabel(const QString& text) {
  // The same label again (a refresh of the view around it) lays out and repaints nothing.
  const bool changed = text != this->text();
  setText(text);
  setAccessibleName(text);
  // The tooltip follows the label even when nothing changed, since it costs no layout.
  if (m_variant == Variant::Icon) setPlainToolTip(this, text);
  if (!changed) return;
  updateGeometry();
  update();
}

void Button::setColorFn(ColorFn f) {
  m_color = std::move(f);
  update();
}

void Button::setColor(QColor c) {
  // The colour is fixed and ignores theme changes, unlike a colour function.
  setColorFn([c](const AppColors&) { return c; });
}

void Button::setTextColor(QColor c) {
  m_textColor = c;
  // ink reads m_textColor only for Filled, so only there does the spinner follow it.
  if (m_spinner && m_variant == Variant::Filled) m_spinner->setColor(c);
  update();
}

void Button::setDanger(bool on) {
  m_danger = on;
  // A danger button deletes, revokes or unlinks at once: no dialog opens on it.
  if (on && m_role == Role::Plain) setRole(Role::Danger);
  update();
}

void Button::setRole(Role role) {
  m_role = role;
  // Only a role marks: a glyph that deletes keeps its own mark on a Plain button.
  if (role != Role::Plain) FocusOrder::setActsAtOnce(this);
}

void Button::setCompact(bool on) {
  m_compact = on;
  updateGeometry();
  update();
}

void Button::setIcon(std::optional<char16_t> glyph) {
  m_icon = glyph;
  // Clearing the icon makes no call here, so any mark FocusOrder set from an earlier glyph stays.
  if (glyph) FocusOrder::actsAtOnceFor(this, *glyph);
  updateGeometry();
  update();
}

void Button::setTrailingIcon(std::optional<char16_t> glyph) {
  m_trailing = glyph;
  updateGeometry();
  update();
}

void Button::setIconPx(double px) {
  m_iconPx = px;
  updateGeometry();
  update();
}

void Button::setIconGap(int px) {
  m_iconGap = px;
  updateGeometry();
  update();
}

void Button::setTextPx(double px, int weight) {
  m_textPx = px;
  m_weight = weight;
  updateGeometry();
  update();
}

void Button::setHeight(int px) {
  m_height = px;
  updateGeometry();
  update();
}

void Button::setRadius(double r) {
  m_radius = r;
  // The focus ring follows the corner radius; the size does not change, so no geometry update is
  // needed.
  setFocusRing(true, r);
  update();
}

void Button::setPaddingX(int px) {
  m_padX = px;
  updateGeometry();
  update();
}

void Button::setSpinner(int diameter, double stroke) {
  m_spinnerSize = diameter;
  m_spinnerStroke = stroke;
  // The old spinner is dropped so that the next one uses the new size and stroke.
  delete m_spinner;
  m_spinner = nullptr;
  if (!m_busy) return;
  // When already busy, setBusy sees no change and skips placement, so the spinner is placed and
  // repainted here.
  setBusy(true);
  placeSpinner();
  update();
}

void Button::setBusy(bool busy) {
  const bool changed = busy != m_busy;
  m_busy = busy;
  // The spinner is made once and then only hidden or shown.
  if (busy && !m_spinner) {
    m_spinner = new Spinner(this, m_spinnerSize, m_spinnerStroke);
    m_spinner->setColor(ink(AppColors::of(this)));
  }
  if (m_spinner) m_spinner->setVisible(busy);
  // Focused, its focus waits nearby while it is busy and comes back after (Pressable).
  setEnabled(!busy);
  // Repeating the same state still reapplies visibility and the enabled state, but skips placement
  // and repaint.
  if (!changed) return;
  placeSpinner();
  update();
}

void Button::setBusyLabel(const QString& label) {
  m_busyLabel = label;
  placeSpinner();
  update();
}

QFont Button::labelFont() const {
  // Example: compact 15 px text is drawn at 13 px, while 12 px text stays at 12 px.
  const double px = m_compact ? std::min(m_textPx, kCompactTextPx) : m_textPx;
  return m_monospace ? Fonts::mono(px, m_weight) : Fonts::ui(px, m_weight);
}

void Button::setMonospace(bool on) {
  m_monospace = on;
  updateGeometry();
  update();
}

// An explicit size wins; a Link matches its label's line height; otherwise the icon is text size
// plus 4, so 14 px text gives an 18 px icon.
double Button::iconPx() const {
  if (m_iconPx) return *m_iconPx;
  if (m_variant == Variant::Link) return QFontMetrics(labelFont()).height();
  return (m_compact ? std::min(m_textPx, kCompactTextPx) : m_textPx) + 4;
}

int Button::height_() const {
  // An Icon button with no set height is a square of icon plus padding, e.g. 18 + 2 × 4 = 26; this
  // uses the uncapped padding.
  if (m_variant == Variant::Icon && m_height <= 0) return int(iconPx()) + 2 * m_padX;
  return m_compact ? std::min(m_height, kCompactHeight) : m_height;
}

QSize Button::sizeHint() const {
  const QFontMetrics fm(labelFont());
  const double icon = iconPx();
  if (m_variant == Variant::Link) {
    const int lead = m_icon ? int(icon) + 4 : 0;
    // Width is text, plus icon and a 4 px gap, plus 2 px on each side; height is the line height
    // plus 6.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + lead + 2 * kLinkButtonPad, QFontMetrics(labelFont()).height() + 6};
  }
  const int pad = m_compact ? std::min(m_padX, kCompactPadX) : m_padX;
  if (m_variant == Variant::Icon) return {int(icon) + 2 * pad, height_()};
  double content = std::ceil(fm.horizontalAdvance(text()));
  if (m_icon) content += icon + m_iconGap;
  if (m_trailing) content += icon + m_iconGap;
  // Example: 60 px of text, a leading 18 px icon with a 6 px gap and 16 px padding give 60 + 24 +
  // 32 = 116 px.
  return {int(std::ceil(content)) + 2 * pad, height_()};
}

QSize Button::minimumSizeHint() const {
  // An eliding button may shrink to a square of its height, because paintEvent shortens the text
  // to fit.
  if (m_elide) return {height_(), height_()};
  return sizeHint();
}

QColor Button::tone(const AppColors& c) const {
  // Order of precedence: danger, then a colour function, then the variant's default; the return
  // after the switch covers only values the switch does not list.
  if (m_danger) return AppColors::down();
  if (m_color) return m_color(c);
  switch (m_variant) {
    case Variant::Filled:
    case Variant::Tonal:
    case Variant::Link:
      return AppColors::accent();
    case Variant::Outlined:
      return c.text(0.85);
    case Variant::Text:
      return c.text(0.7);
    case Variant::Icon:
      return c.text(0.6);
  }
  return AppColors::accent();
}

void Button::setReadableWhenDisabled(bool on) {
  if (on == m_readableWhenDisabled) return;
  m_readableWhenDisabled = on;
  update();
}

QColor Button::ink(const AppColors& c) const {
  if (m_variant == Variant::Filled) {
    // A readable disabled Filled button picks its label colour against the faded fill composited
    // over the surface, so the label keeps contrast.
    if (!isEnabled() && m_readableWhenDisabled) {
      // The faded fill over the card it stands on is the ground the label is read on.
      QColor fill = AppColors::labelFill(tone(c));
      fill.setAlphaF(fill.alphaF() * kButtonDisabledFill);
      return AppColors::onFill(AppColors::over(fill, c.surface()));
    }
    // A set text colour overrides the colour derived from the fill; when disabled it fades to 85 %
    // of its alpha.
    QColor label = m_textColor.value_or(AppColors::onFill(AppColors::labelFill(tone(c))));
    if (!isEnabled()) label.setAlphaF(label.alphaF() * kButtonDisabledInk);
    return label;
  }
  // An icon alone is a mark and keeps its faintness; a label is read.
  return m_variant == Variant::Icon ? c.ink(tone(c)) : c.readable(c.ink(tone(c)));
}

QColor Button::currentInk() const { return ink(AppColors::of(this)); }

void Button::resizeEvent(QResizeEvent*) { placeSpinner(); }

void Button::placeSpinner() {
  if (!m_spinner) return;
  // The spinner and busy label are centred as one group with the spinner on the left. Example:
  // width 120 and spinner 20 put it at x = 50; a 40 px label with a 6 px gap moves it to (120 − 20
  // − 46) / 2 = 27.
  const int label = m_busyLabel.isEmpty() ? 0 : m_iconGap + QFontMetrics(labelFont()).horizontalAdvance(m_busyLabel);
  m_spinner->move((width() - m_spinnerSize - label) / 2, (height() - m_spinnerSize) / 2);
}

void Button::mousePressEvent(QMouseEvent* e) {
  // Presses are consumed while busy so that Pressable never registers a press.
  if (m_busy) {
    e->accept();
    return;
  }
  Pressable::mousePressEvent(e);
}

void Button::keyPressEvent(QKeyEvent* e) {
  // Only the activation keys are swallowed; Tab and other keys still reach Pressable.
  if (m_busy && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    e->accept();
    return;
  }
  Pressable::keyPressEvent(e);
}

void Button::paintBox(QPainter& p, const AppColors& c) const {
  const QRectF r = QRectF(rect());
  switch (m_variant) {
    case Variant::Filled: {
      // State order is disabled, then pressed, then hover; Filled returns before paintHighlight
      // because the shading already marks those states.
      QColor fill = AppColors::labelFill(tone(c));
      if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * kButtonDisabledFill);
      else if (isDown())
        fill = fill.darker(kButtonShade);
      else if (underMouse())
        fill = fill.lighter(kButtonShade);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, m_radius, m_radius);
      return;
    }
    case Variant::Tonal:
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(tone(c), kButtonTonalFill));
      p.drawRoundedRect(r, m_radius, m_radius);
      break;
    case Variant::Outlined:
      p.setPen(QPen(c.text(kButtonBorderAlpha), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
      break;
    case Variant::Link:
      return;
    case Variant::Text:
    case Variant::Icon:
      break;
  }
  // Tonal, Outlined, Text and Icon get the hover highlight only when enabled; Link never gets a
  // box.
  if (isEnabled()) paintHighlight(p, c, m_radius);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // Disabled Filled buttons fade through their colours instead, so the whole painter is dimmed
  // only for the other variants.
  if (!isEnabled() && m_variant != Variant::Filled && !m_readableWhenDisabled) p.setOpacity(kButtonDisabledOpacity);
  paintBox(p, c);
  const QColor color = ink(c);
  const QFont font = labelFont();
  const QFontMetrics fm(font);
  const double icon = iconPx();
  if (m_busy) {
    // The spinner is a child widget and paints itself, so with no busy label only the box remains.
    if (m_busyLabel.isEmpty()) return;
    // Same left edge as placeSpinner, so the label starts just after the spinner.
    const double left = (width() - m_spinnerSize - m_iconGap - fm.horizontalAdvance(m_busyLabel)) / 2.0;
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(left + m_spinnerSize + m_iconGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_busyLabel);
    return;
  }
  if (m_variant == Variant::Icon) {
    const QRectF box((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon);
    // Falls back to '?' when an Icon button has no glyph.
    Icons::paint(p, box, m_icon.value_or(u'?'), color, icon);
    return;
  }
  if (m_variant == Variant::Link) {
    double x = kLinkButtonPad;
    if (m_icon) {
      Icons::paint(p, QRectF(x, (height() - icon) / 2.0, icon, icon), *m_icon, color, icon);
      x += icon + 4;
    }
    QFont f = font;
    // The underline shows on hover or keyboard focus, never on a disabled link.
    f.setUnderline(isEnabled() && (underMouse() || keyboardFocused()));
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    return;
  }
  const double lead = m_icon ? icon + m_iconGap : 0;
  const double trail = m_trailing ? icon + m_iconGap : 0;
  const int pad = m_compact ? std::min(m_padX, kCompactPadX) : m_padX;
  const QString shown =
      m_elide ? TextLines::elided(text(), fm, int(std::max(0.0, width() - 2 * pad - lead - trail))) : text();
  const double textWidth = fm.horizontalAdvance(shown);
  // Leading icon, text and trailing icon are centred together as one run.
  double x = (width() - lead - textWidth - trail) / 2.0;
  if (m_icon) {
    Icons::paint(p, QRectF(x, (height() - icon) / 2.0, icon, icon), *m_icon, color, icon);
    x += lead;
  }
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  if (m_trailing)
    Icons::paint(p, QRectF(x + textWidth + m_iconGap, (height() - icon) / 2.0, icon, icon), *m_trailing, color, icon);
}
