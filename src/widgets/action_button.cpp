/*
 * Draws a text button, either a filled rounded pill or coloured text, with an optional leading
 * icon. The setters store state and schedule a repaint, plus a geometry update when the width can
 * change. sizeHint and paintEvent measure the same font, icon width, gap and padding, so the icon
 * and text block sits centred inside the hinted width.
 */
#include "widgets/action_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/theme.h"
#include "ui/icons.h"

namespace {
constexpr double kTextPx = 14;
constexpr int kHeight = 40;
constexpr int kPadX = 18;
constexpr int kIconPx = 18;
constexpr int kIconGap = 8;
constexpr double kRadius = 10;
constexpr double kDisabledOpacity = 0.5;
}  // namespace

ActionButton::ActionButton(const QString& text, Kind kind, QWidget* parent) : Pressable(parent), m_kind(kind) {
  setText(text);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ActionButton::setColorFn(ColorFn f) {
  m_color = std::move(f);
  update();
}

void ActionButton::setIcon(std::optional<char16_t> glyph) {
  m_icon = glyph;
  // An icon adds its size and gap to the width hint, so the layout must be told.
  updateGeometry();
  update();
}

void ActionButton::setLabel(const QString& text) {
  setText(text);
  updateGeometry();
  update();
}

QColor ActionButton::color(const AppColors& c) const {
  if (m_color) return m_color(c);
  // Without a colour function, the Filled kind takes the accent and the Text kind takes the text
  // colour at 0.7.
  return m_kind == Kind::Filled ? AppColors::accent() : c.text(0.7);
}

QSize ActionButton::sizeHint() const {
  const QFontMetricsF fm(Fonts::ui(kTextPx, QFont::DemiBold));
  const double iconW = m_icon ? kIconPx + kIconGap : 0;
  // For example, text 60 wide with an icon gives ceil(60 + 26 + 36) = 122 wide, always 40 high.
  return QSize(int(std::ceil(fm.horizontalAdvance(text()) + iconW + 2 * kPadX)), kHeight);
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  if (!isEnabled()) p.setOpacity(kDisabledOpacity);
  const QColor tone = color(c);
  QColor ink = tone;
  if (m_kind == Kind::Filled) {
    QColor fill = tone;
    // Pressing darkens the fill slightly (95) and hovering lightens it (110); a disabled button
    // keeps the plain tone.
    if (isEnabled() && highlighted()) fill = fill.lighter(isDown() ? 95 : 110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    ink = Qt::white;
  } else if (isEnabled()) {
    paintHighlight(p, c, kRadius);
  }
  const QFont font = Fonts::ui(kTextPx, QFont::DemiBold);
  const QFontMetricsF fm(font);
  const double iconW = m_icon ? kIconPx + kIconGap : 0;
  const double contentW = fm.horizontalAdvance(text()) + iconW;
  // Centres the icon and text as one block; the text then starts where the icon ends.
  double x = (width() - contentW) / 2.0;
  if (m_icon) {
    Icons::paint(p, QRectF(x, (height() - kIconPx) / 2.0, kIconPx, kIconPx), *m_icon, ink, kIconPx);
    x += iconW;
  }
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
