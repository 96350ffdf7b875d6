/*
 * Builds chips from a style that holds two looks, normal and selected, made of colour functions
 * read against the theme at paint time. Factory functions fix those styles for fact, status, side
 * and change chips and for the choice, range and toggle pickers. A chip sizes itself for the wider
 * of its two font weights. A chip with server text caps its width and may shrink to an ellipsis.
 * ChipRow puts the chips in a strip inside a sideways-scrolling area, owns them, and resizes as
 * the strip's layout changes.
 */
#include "widgets/kit/chip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/focus/reading_order.h"
#include "ui/icons.h"
#include "ui/text_lines.h"

// The colour is captured by value and the theme is ignored, so it is the same in both themes.
ChipLook::ColorFn ChipLook::fixed(QColor color) {
  return [color](const AppColors&) { return color; };
}
ChipLook::ColorFn ChipLook::tint(QColor color, double alpha) {
  return [color, alpha](const AppColors&) { return AppColors::withAlpha(color, alpha); };
}
// Reads the theme's text colour at each paint, so the look follows a theme change.
ChipLook::ColorFn ChipLook::textAt(double alpha) {
  return [alpha](const AppColors& c) { return c.text(alpha); };
}

// The look is copied into normal before it is moved into selected; moving first would leave normal
// empty.
ChipStyle ChipStyle::oneLook(ChipLook look) {
  ChipStyle s;
  s.highlight = false;
  s.wholePixelText = true;
  s.normal = look;
  s.selected = std::move(look);
  return s;
}

namespace {
// Shared by change() and setChange(), so a chip keeps the same metrics when its direction flips;
// the fixed height of 24 means padY plays no part.
ChipStyle chipChangeStyle(bool up) {
  const QColor color = up ? AppColors::up() : AppColors::down();
  ChipStyle s = ChipStyle::oneLook({ChipLook::fixed(color), ChipLook::tint(color, 0.12), {}, QFont::Bold});
  s.radius = 6;
  s.fontPx = 12.5;
  s.height = 24;
  s.padX = 8;
  s.iconGap = 3;
  return s;
}
}  // namespace

Chip::Chip(const QString& label, ChipStyle style, QWidget* parent) : Chip(label, std::move(style), Kind::Picks, parent) {}

Chip::Chip(const QString& label, ChipStyle style, Kind kind, QWidget* parent)
    : Pressable(parent), m_label(label), m_style(std::move(style)), m_kind(kind) {
  // Fixed makes the chip take exactly its sizeHint; setServerText relaxes this to Maximum.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCheckable(false);
  setAccessibleName(label);
  setFocusRing(true, m_style.radius);
  // A chip that picks is a field: a dialog may open on it. One that runs acts at once.
  if (kind == Kind::Picks)
    FocusOrder::setPicks(this);
  else
    FocusOrder::setActsAtOnce(this);
}

Chip* Chip::fact(char16_t icon, const QString& text, QWidget* parent) {
  ChipStyle s = ChipStyle::oneLook({ChipLook::textAt(0.7), ChipLook::textAt(0.05), {}, QFont::Medium});
  s.padX = 10;
  s.padY = 6;
  s.iconColor = ChipLook::textAt(0.5);
  auto* chip = new Chip(text, s, parent);
  chip->setIcon(icon);
  chip->setInteractive(false);
  // A fact is a record's (a network, a minimum in an asset): of any length.
  chip->setServerText(true);
  return chip;
}

Chip* Chip::status(const QString& text, QColor color, QWidget* parent) {
  // The text is in the full colour, the fill in the colour at 0.12 and the border at 0.35, which
  // gives a bordered pill.
  return status(text, {ChipLook::fixed(color), ChipLook::tint(color, 0.12), ChipLook::tint(color, 0.35), QFont::DemiBold}, parent);
}

Chip* Chip::status(const QString& text, ChipLook look, QWidget* parent) {
  ChipStyle s = ChipStyle::oneLook(std::move(look));
  // A negative radius makes paintEvent use half the box height, which gives a pill.
  s.radius = -1;
  s.fontPx = 10;
  s.padX = 8;
  s.padY = 3;
  auto* chip = new Chip(text, s, parent);
  chip->setInteractive(false);
  return chip;
}

Chip* Chip::side(bool isLong, QWidget* parent) {
  const QColor color = isLong ? AppColors::up() : AppColors::down();
  ChipStyle s = ChipStyle::oneLook({ChipLook::fixed(color), ChipLook::tint(color, 0.14), {}, QFont::Bold});
  s.radius = 6;
  s.fontPx = 11;
  s.padX = 8;
  s.padY = 4;
  auto* chip = new Chip(isLong ? QStringLiteral("LONG") : QStringLiteral("SHORT"), s, parent);
  chip->setInteractive(false);
  return chip;
}

Chip* Chip::change(QWidget* parent) {
  // Starts with no label and the "up" look; setChange supplies the amount and direction later.
  auto* chip = new Chip({}, chipChangeStyle(true), parent);
  chip->setIcon(MI::arrow_upward);
  chip->setInteractive(false);
  return chip;
}

ChipStyle Chip::choice() {
  ChipStyle s;
  s.radius = 10;
  s.fontPx = 13;
  s.padX = 14;
  s.padY = 8;
  s.highlight = false;
  s.wholePixelText = true;
  s.selected = {[](const AppColors&) { return AppColors::accentLight(); },
                ChipLook::tint(AppColors::accent(), 0.18), ChipLook::fixed(AppColors::accent()), QFont::DemiBold};
  // An unselected choice is filled with the page background, so it hides whatever lies behind it.
  s.normal = {ChipLook::textAt(0.6), [](const AppColors& c) { return c.background(); }, ChipLook::textAt(0.08), QFont::Normal};
  return s;
}

ChipStyle Chip::range() {
  ChipStyle s;
  s.radius = 6;
  s.fontPx = 12;
  s.height = 28;
  s.padX = 10;
  s.wholePixelText = true;
  s.selected = {ChipLook::fixed(Qt::white), ChipLook::fixed(AppColors::accent()), {}, QFont::DemiBold};
  // An unselected range chip has no fill and no border, only text at 0.4.
  s.normal = {ChipLook::textAt(0.4), {}, {}, QFont::Normal};
  return s;
}

ChipStyle Chip::toggle(int height, double radius, double fontPx) {
  // Built on choice(), with a fixed height, the hover highlight turned on, and unselected text at
  // 0.55 instead of 0.6.
  ChipStyle s = choice();
  s.height = height;
  s.radius = radius;
  s.fontPx = fontPx;
  s.highlight = true;
  s.normal.text = ChipLook::textAt(0.55);
  return s;
}

void Chip::setLabel(const QString& label) {
  // An unchanged label returns early, which spares a relayout and a repaint.
  if (label == m_label) return;
  m_label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

void Chip::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  updateGeometry();  // the selected weight can be wider
  update();
}

void Chip::setIcon(std::optional<char16_t> glyph) {
  m_icon = glyph;
  updateGeometry();
  update();
}

void Chip::setInteractive(bool on) {
  // Mouse events pass through to the widget beneath, and NoFocus takes the chip out of the Tab
  // order.
  setAttribute(Qt::WA_TransparentForMouseEvents, !on);
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  if (on)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void Chip::setServerText(bool on) {
  if (on == m_server) return;
  m_server = on;
  // Maximum lets a layout shrink the chip below its sizeHint, down to minimumSizeHint; Fixed holds
  // it at exactly its sizeHint.
  setSizePolicy(on ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

void Chip::setChange(const QString& text, bool up) {
  // chipChangeStyle would reset padX to 8, so the caller's padding is kept and restored
  // afterwards.
  const int padX = m_style.padX;
  m_up = up;
  m_style = chipChangeStyle(up);
  m_style.padX = padX;
  // The focus ring is re-fitted to the radius of the style that just replaced the old one.
  setFocusRing(true, m_style.radius);
  m_icon = up ? MI::arrow_upward : MI::arrow_downward;
  m_label = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QFont Chip::labelFont() const {
  // Painting uses the weight of the current state; sizeHint measures both weights.
  const ChipLook& look = m_selected ? m_style.selected : m_style.normal;
  return Fonts::ui(m_style.fontPx, look.weight);
}

QSize Chip::sizeHint() const {
  // Sized for the wider of the two weights, so selecting a chip never moves its neighbours.
  const QFont selected = Fonts::ui(m_style.fontPx, m_style.selected.weight);
  const QFont normal = Fonts::ui(m_style.fontPx, m_style.normal.weight);
  double text = 0;
  double lineHeight = 0;
  if (m_style.wholePixelText) {
    // For example, if the bold text is 52 pixels wide and the normal text 47, the chip is sized
    // for 52.
    text = std::max(QFontMetrics(selected).horizontalAdvance(m_label), QFontMetrics(normal).horizontalAdvance(m_label));
    lineHeight = QFontMetrics(selected).height();
  } else {
    text = std::max(QFontMetricsF(selected).horizontalAdvance(m_label), QFontMetricsF(normal).horizontalAdvance(m_label));
    lineHeight = std::ceil(QFontMetricsF(selected).height());
  }
  // With the default style, an icon adds 13 + 6 = 19 pixels.
  if (m_icon) text += m_style.iconPx + m_style.iconGap;
  if (m_icon && m_style.wholePixelText) lineHeight = std::max(lineHeight, m_style.iconPx);
  // A fixed height wins. Otherwise, a 16-pixel line with padY 7 gives 16 + 14 = 30.
  const int h = m_style.height > 0 ? m_style.height : int(lineHeight) + 2 * m_style.padY;
  // A server's text never asks for more than a page could give.
  if (m_server) text = std::min(text, 240.0);
  return QSize(int(std::ceil(text)) + 2 * m_style.padX, h);
}

QSize Chip::minimumSizeHint() const {
  const QSize whole = sizeHint();
  if (!m_server) return whole;
  // An ellipsis after a letter or two: whatever the column leaves.
  const QFontMetrics fm(Fonts::ui(m_style.fontPx, std::max(m_style.selected.weight, m_style.normal.weight)));
  // Measured in the heavier of the two weights, so the ellipsis fits in either state.
  int narrow = fm.horizontalAdvance(QStringLiteral("Mm\u2026")) + 2 * m_style.padX;
  if (m_icon) narrow += int(std::ceil(m_style.iconPx)) + m_style.iconGap;
  // The minimum never exceeds the full width, so a short label keeps its whole size.
  return QSize(std::min(whole.width(), narrow), whole.height());
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // A disabled chip is drawn at 40 % opacity, and the highlight below is skipped.
  if (!isEnabled()) p.setOpacity(0.4);
  const ChipLook& look = m_selected ? m_style.selected : m_style.normal;
  const bool bordered = bool(look.border);
  // The half-pixel inset makes a 1-pixel border land on whole pixels; whole-pixel chips without a
  // border fill the full rectangle.
  const bool inset = bordered || !m_style.wholePixelText;
  const QRectF r = inset ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
  // For a 24-pixel bordered pill, the inset rectangle is 23 pixels high, so the radius is 11.5.
  const double radius = m_style.radius < 0 ? r.height() / 2 : m_style.radius;
  p.setPen(bordered ? QPen(look.border(c), 1) : QPen(Qt::NoPen));
  p.setBrush(look.fill ? QBrush(look.fill(c)) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(r, radius, radius);
  if (m_style.highlight && isEnabled()) paintHighlight(p, c, radius);
  // The look's text colour goes through ink() and readable(); a look with no text function uses
  // the theme's text colour.
  const QColor ink = look.text ? c.readable(c.ink(look.text(c))) : c.text();
  const QFont font = labelFont();
  p.setFont(font);
  if (!m_icon) {
    p.setPen(ink);
    // Without an icon, the label is centred in the chip less 6 pixels on each side and elided to
    // that width.
    const QRect room = rect().adjusted(6, 0, -6, 0);
    p.drawText(room, Qt::AlignCenter, TextLines::elided(m_label, QFontMetrics(font), room.width()));
    return;
  }
  const double icon = m_style.iconPx;
  // The icon and the text centred together; a text longer than the room left beside the icon is cut.
  // The room reaches into the padding, as the text alone does above: the size is worked out in whole
  // pixels, which may round a text's width down.
  const int textInset = std::clamp(m_style.padX - 2, 0, 6);
  // For example, a width of 100 with an inset of 6, a 13-pixel icon and a gap of 6 leaves 100 - 12
  // - 13 - 6 = 69 pixels of room.
  const double room = std::max(0.0, width() - 2.0 * textInset - icon - m_style.iconGap);
  const QString label = TextLines::elided(m_label, QFontMetricsF(font), room);
  const double content = icon + m_style.iconGap + QFontMetricsF(font).horizontalAdvance(label);
  // Content wider than the chip starts at 0 rather than at a negative x.
  const double x = std::max(0.0, (width() - content) / 2.0);
  Icons::paint(p, QRectF(x, (height() - icon) / 2.0, icon, icon), *m_icon,
               look.icon ? c.ink(look.icon(c)) : m_style.iconColor ? c.ink(m_style.iconColor(c)) : ink, icon);
  p.setPen(ink);
  p.drawText(QRectF(x + icon + m_style.iconGap, 0, room + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

ChipRow::ChipRow(int spacing, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // With both scroll bars hidden, only wheelEvent scrolls the row.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip is stretched to at least the viewport's width, and the trailing stretch keeps the
  // chips to the left.
  setWidgetResizable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The chips take the focus; the row itself would be a Tab stop that shows nothing.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  m_strip = new QWidget;
  m_layout = new QHBoxLayout(m_strip);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(spacing);
  m_layout->addStretch(1);
  setWidget(m_strip);
  // The row shows the page behind it (setWidget turns the fill on).
  m_strip->setAutoFillBackground(false);
  // The row's height follows its chips, which live inside the viewport.
  m_strip->installEventFilter(this);
}

bool ChipRow::eventFilter(QObject* o, QEvent* e) {
  // When the strip's layout changes, the row calls updateGeometry so that its parent asks again
  // for sizeHint, which reads the strip.
  if (o == m_strip && e->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(o, e);
}

void ChipRow::setChips(const QList<Chip*>& chips) {
  // The previous chips are deleted before the new ones go in. Each new chip is inserted at index
  // i, ahead of the trailing stretch.
  qDeleteAll(m_chips);
  m_chips = chips;
  for (int i = 0; i < chips.size(); ++i) {
    m_layout->insertWidget(i, chips[i]);
    // A widget added to a strip that is already visible stays hidden until it is shown.
    chips[i]->show();
  }
  updateGeometry();
}

void ChipRow::setMargins(const QMargins& margins) {
  m_layout->setContentsMargins(margins);
  updateGeometry();
}

QSize ChipRow::sizeHint() const { return m_strip->sizeHint(); }

// A width of 0 lets the row shrink to any width and scroll, while its height stays that of the
// chips.
QSize ChipRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ChipRow::wheelEvent(QWheelEvent* e) {
  QScrollBar* bar = horizontalScrollBar();
  // When there is nothing to scroll, the event is ignored so that an enclosing scroll area
  // receives the wheel.
  if (bar->maximum() <= 0) {
    e->ignore();
    return;
  }
  // Without pixel deltas, one 120-unit wheel notch becomes 30 pixels.
  const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() / 4 : e->pixelDelta();
  // The larger axis wins, so a vertical wheel scrolls the row sideways; wheeling down gives a
  // negative step, which moves the row to the right.
  const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
  bar->setValue(bar->value() - step);
  e->accept();
}
