/*
 * Paints three controls for the dashboard header: a source pill whose chevron turns as its
 * dropdown opens, a currency toggle, and the dropdown menu of sources. The pill keeps an open
 * fraction, m_openT, driven by m_anim from setOpen, and cross-fades its icon and texts through
 * m_iconSwap and m_textFade when setSource changes them. The menu is filled by setRows and opened
 * with play; rows with an empty value are dividers, which hit tests and keys skip. Picks leave
 * through onPick and presses elsewhere in the window through onOutsidePress, caught by an
 * application-wide event filter that is installed only while the menu is shown. Row geometry is
 * always derived from the scroll offset m_offset, clamped to maxScroll.
 */
#include "widgets/dashboard/dashboard_source_menu.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "services/currency.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"

namespace {
// Heights of a pickable row and of a divider, with kSourceMenuPad above the first and below the
// last: three sources and one divider make 2*6 + 3*44 + 9 = 153 px.
constexpr int kSourceRowHeight = 44;
constexpr int kSourceDividerHeight = 9;
constexpr int kSourceMenuPad = 6;

// At t = 0.5 the cubic curve gives 1 - 0.125 = 0.875 and the square one 1 - 0.25 = 0.75, so the
// box grows faster than it fades in.
double sourceEaseOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double sourceEaseOut(double t) { return 1 - (1 - t) * (1 - t); }
// Holds the progress at 1 once the elapsed time passes a span, so a finished part stays still
// while later rows still animate.
double sourceClamp01(double t) { return std::clamp(t, 0.0, 1.0); }
}  // namespace

// ---- pill ----

DashboardSourcePill::DashboardSourcePill(QWidget* parent)
    : Pressable(parent), m_iconSwap(this, 1.0), m_textFade(this, 1.0) {
  setObjectName("sourcePill");
  setFixedHeight(40);
  // Both swaps only repaint on each tick; paintEvent reads their values.
  m_iconSwap.onTick = [this] { update(); };
  m_textFade.onTick = [this] { update(); };
  m_anim.setDuration(220);
  m_anim.setEasingCurve(QEasingCurve::OutCubic);
  connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_openT = v.toDouble();
    update();
  });
}

// A first call is one made while no icon and no label are set yet; if it passes an icon of 0 and
// an empty label, the next call is still taken as first.
void DashboardSourcePill::setSource(char16_t icon, const QString& label, const QString& second) {
  // The first source appears as it is; later changes swap the icon with a scale and cross-fade
  // the texts.
  const bool first = m_icon == 0 && m_label.isEmpty();
  if (!first && icon != m_icon) {
    m_prevIcon = m_icon;
    // The old icon is kept so paintEvent can shrink it while the new one grows, over 250 ms.
    m_iconSwap.start(0, 1, 250, QEasingCurve::Linear);
  }
  if (!first && (label != m_label || second != m_second)) {
    m_prevLabel = m_label;
    m_prevSecond = m_second;
    m_textFade.start(0, 1, 200, QEasingCurve::Linear);
  }
  m_icon = icon;
  m_label = label;
  m_second = second;
  // The tooltip carries the whole label, since the painted one may be elided.
  setPlainToolTip(this, label);
  update();
}

void DashboardSourcePill::setOpen(bool open) {
  // Asking for the state already held returns early, so the animation is not restarted.
  if (open == m_open) return;
  m_open = open;
  m_anim.stop();
  // Starting from the current m_openT lets a close during an opening turn back from where it is,
  // without a jump.
  m_anim.setStartValue(m_openT);
  m_anim.setEndValue(open ? 1.0 : 0.0);
  m_anim.start();
}

QSize DashboardSourcePill::sizeHint() const { return {240, 40}; }

void DashboardSourcePill::keyPressEvent(QKeyEvent* e) {
  // A button takes Space by itself; Enter and Return open the menu too.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    e->accept();
    // m_byKey is true only for the length of this click() call, so a click fired by the key can be
    // told from one by the mouse.
    m_byKey = true;
    click();
    m_byKey = false;
    return;
  }
  Pressable::keyPressEvent(e);
}

void DashboardSourcePill::keyReleaseEvent(QKeyEvent* e) {
  // Space clicks on its release.
  m_byKey = e->key() == Qt::Key_Space && !e->isAutoRepeat();
  Pressable::keyReleaseEvent(e);
  m_byKey = false;
}

void DashboardSourcePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  // The half-pixel inset puts the 1 px border on the pixel grid.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = r.height() / 2;
  QColor fill = c.surface();
  QColor accentFill = AppColors::withAlpha(AppColors::accent(), 0.12);
  const double t = m_openT;
  // Each channel moves linearly with t: at t = 0.25 a channel going from 0.2 to 0.6 reads 0.3.
  auto mix = [t](QColor a, QColor b) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
  };
  p.setPen(QPen(mix(c.text(0.1), AppColors::withAlpha(AppColors::accent(), 0.3)), 1));
  p.setBrush(mix(fill, accentFill));
  p.drawRoundedRect(r, radius, radius);
  paintHighlight(p, c, radius);
  double x = 14;
  // The icon takes the accent once the pill is more than half open.
  const QColor iconColor = t > 0.5 ? AppColors::accent() : c.text(0.8);
  // The old icon shrinks away while the new one grows in its place.
  auto scaledIcon = [&](char16_t glyph, double scale) {
    if (!glyph || scale <= 0) return;
    p.save();
    // Scaling about the icon's centre (x + 9) makes it shrink and grow in place.
    p.translate(x + 9, height() / 2.0);
    p.scale(scale, scale);
    Icons::paint(p, QRectF(-9, -height() / 2.0, 18, height()), glyph, iconColor, 18);
    p.restore();
  };
  const double iconT = m_iconSwap.value();
  // The old icon is drawn at scale 1 - iconT, and only while the swap runs.
  if (iconT < 1) scaledIcon(m_prevIcon, 1 - iconT);
  scaledIcon(m_icon, iconT);
  x += 26;
  const double arrowW = 20;
  // The texts end 12 px plus the 20 px chevron before the right edge.
  const double right = width() - 12 - arrowW;
  const QFont f = Fonts::ui(13, QFont::DemiBold);
  const QFontMetricsF fm(f);
  const QFont sf = Fonts::ui(11);
  const QFontMetricsF sfm(sf);
  auto texts = [&](const QString& label, const QString& second, double opacity) {
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    // The second text gets its width plus an 8 px gap, capped at 45% of the room; the label is
    // elided to what is left. With 190 px of room and a 120 px second text, it gets 85.5 px.
    const double secondW = second.isEmpty() ? 0 : std::min(sfm.horizontalAdvance(second) + 8, (right - x) * 0.45);
    const QString shown = TextLines::elided(label, fm, std::max(0.0, right - x - secondW));
    p.setFont(f);
    p.setPen(c.text());
    p.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    // The second text starts 8 px after the label as drawn, elided or not.
    const double sx = x + fm.horizontalAdvance(shown) + 8;
    if (!second.isEmpty()) {
      p.setFont(sf);
      p.setPen(c.secondaryText(0.45));
      p.drawText(QRectF(sx, 0, std::max(0.0, right - sx), height()), Qt::AlignVCenter | Qt::AlignLeft,
                 TextLines::elided(second, sfm, std::max(0.0, right - sx)));
    }
    p.restore();
  };
  const double textT = m_textFade.value();
  if (textT < 1) texts(m_prevLabel, m_prevSecond, 1 - textT);
  texts(m_label, m_second, textT);
  p.save();
  p.translate(width() - 12 - arrowW / 2, height() / 2.0);
  // The chevron turns from 0 to 180 degrees as t goes from 0 to 1.
  p.rotate(180 * t);
  Icons::paint(p, QRectF(-arrowW / 2, -arrowW / 2, arrowW, arrowW), MI::keyboard_arrow_down, c.text(0.6), 20);
  p.restore();
}

// ---- currency toggle ----

DashboardCurrencyToggle::DashboardCurrencyToggle(QWidget* parent) : Pressable(parent) {
  setObjectName("currencyToggle");
  setFixedHeight(40);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // With more than one currency available a press only cycles the currency.
    if (canSwitch()) return Currency::cycle();
    // The rates could not be read (at start, say): a press reads them again, one read at a time,
    // and the switcher turns on when they answer.
    if (m_reading) return;
    m_reading = true;
    detachTask(this, [](DashboardCurrencyToggle* toggle) -> QCoro::Task<> {
      // The toggle may be destroyed while the rate read is awaited; the guard keeps the flag from
      // being written then.
      const QPointer<DashboardCurrencyToggle> self(toggle);
      co_await Currency::refreshRate();
      if (self) self->m_reading = false;
    });
  });
  auto refresh = [this] {
    setPlainToolTip(this, canSwitch() ? QStringLiteral("Tap to switch currency")
                           : QStringLiteral("Other currencies unavailable right now"));
    // The code shown can change with the currency, so the size hint is asked again.
    updateGeometry();
    update();
  };
  Currency::notifier().listen(this, refresh);
  refresh();
}

QString DashboardCurrencyToggle::code() const {
  switch (Currency::current()) {
    case DisplayCurrency::toman:
      return QStringLiteral("TMN");
    case DisplayCurrency::eur:
      return QStringLiteral("EUR");
    case DisplayCurrency::gbp:
      return QStringLiteral("GBP");
    case DisplayCurrency::usd:
      break;
  }
  return QStringLiteral("USD");
}

bool DashboardCurrencyToggle::canSwitch() const { return Currency::available().size() > 1; }

QSize DashboardCurrencyToggle::sizeHint() const { return {84, 40}; }

void DashboardCurrencyToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.text(0.1), 1));
  p.setBrush(c.surface());
  p.drawRoundedRect(r, 20, 20);
  if (canSwitch()) paintHighlight(p, c, 20);
  // Without a second currency the icon and code are drawn dimmer and without the highlight.
  const bool on = canSwitch();
  Icons::paint(p, QRectF(12, 0, 18, height()), MI::currency_exchange, c.text(on ? 0.55 : 0.25), 16);
  p.setFont(Fonts::ui(13, QFont::DemiBold));
  p.setPen(c.text(on ? 0.75 : 0.3));
  p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, code());
}

// ---- menu ----

DashboardSourceMenu::DashboardSourceMenu(QWidget* parent) : QWidget(parent) {
  setObjectName("sourceMenu");
  setMouseTracking(true);
  // Given the focus when it opens; never a stop of the Tab chain.
  setFocusPolicy(Qt::ClickFocus);
  setFixedWidth(240);
  connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // m_ms is the time into the opening animation; paintEvent draws nothing while it is 0.
    m_ms = v.toInt();
    update();
  });
}

void DashboardSourceMenu::setRows(QList<SourceMenuRow> rows, const QString& selected) {
  m_rows = std::move(rows);
  m_selected = selected;
  // Old indexes mean nothing in the new rows, so scroll, hover and the keyboard mark start over.
  m_offset = 0;
  m_hover = -1;
  m_keyboard = false;
  applyHeight();
  update();
}

void DashboardSourceMenu::setMaxHeight(int px) {
  m_maxHeight = px;
  applyHeight();
}

void DashboardSourceMenu::applyHeight() {
  // Room for the shadow below the box; a window too short for every row gets a scrolling list.
  setFixedHeight(std::max(0, std::min(fullHeight() + kShadowRoom, m_maxHeight)));
  m_offset = std::clamp(m_offset, 0, maxScroll());
  update();
}

int DashboardSourceMenu::maxScroll() const { return std::max(0, fullHeight() - boxHeight()); }

void DashboardSourceMenu::wheelEvent(QWheelEvent* e) {
  e->accept();
  // One standard wheel notch (angle delta 120) scrolls 60 px. The row under the pointer is looked
  // up again, since the rows moved beneath it.
  const int next = std::clamp(m_offset - e->angleDelta().y() / 2, 0, maxScroll());
  if (next == m_offset) return;
  m_offset = next;
  m_hover = rowAt(mapFromGlobal(QCursor::pos()));
  m_keyboard = false;
  update();
}

void DashboardSourceMenu::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The filter is installed only while the menu is shown, so presses elsewhere are not watched
  // when it is closed.
  qApp->installEventFilter(this);
}

void DashboardSourceMenu::hideEvent(QHideEvent* e) {
  qApp->removeEventFilter(this);
  QWidget::hideEvent(e);
}

bool DashboardSourceMenu::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible()) {
    auto* w = static_cast<QWidget*>(watched);
    // The anchor and its children count as inside, so a press on the anchor is not reported as
    // outside.
    const bool inside = w == this || isAncestorOf(w) || (m_anchor && (w == m_anchor || m_anchor->isAncestorOf(w)));
    // Queued: the press goes on to the control it was meant for, and closing the menu must not
    // pull the filter out from under the event being delivered.
    if (!inside && w->window() == window() && onOutsidePress)
      QTimer::singleShot(0, this, [this] {
        if (isVisible() && onOutsidePress) onOutsidePress();
      });
  }
  // The filter never consumes an event.
  return false;
}

// Skips dividers. Returns from when there is no pickable row that way, which lets callers tell
// that an end was reached: for [A, divider, B], stepRow(0, 1) is 2 and stepRow(2, 1) is 2.
int DashboardSourceMenu::stepRow(int from, int step) const {
  for (int i = from + step; i >= 0 && i < m_rows.size(); i += step)
    if (!m_rows[i].value.isEmpty()) return i;
  return from;
}

void DashboardSourceMenu::makeCurrent(int row) {
  m_hover = row;
  m_keyboard = row >= 0;
  // A current row scrolled out of the box comes into view.
  if (row >= 0) {
    const QRect r = rowRect(row);
    if (r.top() < kSourceMenuPad)
      m_offset = std::clamp(m_offset + r.top() - kSourceMenuPad, 0, maxScroll());
    else if (r.bottom() >= boxHeight() - kSourceMenuPad)
      m_offset = std::clamp(m_offset + r.bottom() - boxHeight() + kSourceMenuPad + 1, 0, maxScroll());
  }
  update();
}

void DashboardSourceMenu::takeKeyboard(bool markNow) {
  int row = -1;
  // The keyboard starts on the selected source, else on the first pickable row; markNow decides
  // whether that row is marked at once. The focus is taken either way.
  for (int i = 0; i < m_rows.size() && row < 0; ++i)
    if (!m_rows[i].value.isEmpty() && m_rows[i].value == m_selected) row = i;
  if (row < 0) row = stepRow(-1, 1);
  if (markNow && row >= 0 && row < m_rows.size()) {
    makeCurrent(row);
  } else {
    m_hover = -1;
    m_keyboard = false;
  }
  setFocus(Qt::OtherFocusReason);
}

void DashboardSourceMenu::keyPressEvent(QKeyEvent* e) {
  // Any modifier other than the keypad's leaves the key to the base handler.
  if (e->modifiers() & ~Qt::KeypadModifier) {
    QWidget::keyPressEvent(e);
    return;
  }
  // Without a marked row (opened by the mouse), the arrows move on from the selected source, as
  // if it were marked: the first press already moves.
  const int marked = m_keyboard ? m_hover : -1;
  int current = marked;
  if (current < 0)
    for (int i = 0; i < m_rows.size() && current < 0; ++i)
      if (!m_rows[i].value.isEmpty() && m_rows[i].value == m_selected) current = i;
  // The last pickable row, reached by stepping back from past the end.
  const int last = stepRow(int(m_rows.size()), -1);
  switch (e->key()) {
    case Qt::Key_Down:
      // Down wraps: for [A, divider, B] with B current, stepRow(2, 1) returns 2, which equals
      // current, so the mark goes to row 0.
      makeCurrent(current < 0 ? stepRow(-1, 1)
                  : stepRow(current, 1) == current ? stepRow(-1, 1)
                                                   : stepRow(current, 1));
      break;
    case Qt::Key_Up:
      makeCurrent(current < 0 ? last : stepRow(current, -1) == current ? last : stepRow(current, -1));
      break;
    case Qt::Key_Home:
      makeCurrent(stepRow(-1, 1));
      break;
    case Qt::Key_End:
      makeCurrent(last);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Only a row marked by the keyboard is picked; without one the key is still accepted and
      // nothing happens.
      if (marked >= 0 && marked < m_rows.size() && onPick) {
        e->accept();
        onPick(m_rows[marked].value);
        return;
      }
      break;
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

int DashboardSourceMenu::fullHeight() const {
  int h = 2 * kSourceMenuPad;
  for (const SourceMenuRow& r : m_rows) h += r.value.isEmpty() ? kSourceDividerHeight : kSourceRowHeight;
  return h;
}

QRect DashboardSourceMenu::rowRect(int index) const {
  // Rows start at the pad minus the scroll offset, so rows scrolled past get a negative top.
  int y = kSourceMenuPad - m_offset;
  for (int i = 0; i < m_rows.size(); ++i) {
    const int h = m_rows[i].value.isEmpty() ? kSourceDividerHeight : kSourceRowHeight;
    if (i == index) return QRect(0, y, width(), h);
    y += h;
  }
  // An index outside the rows gives an empty rect.
  return {};
}

int DashboardSourceMenu::rowAt(QPoint p) const {
  // Points outside the box, such as the shadow room below it, hit no row; dividers are never
  // returned.
  if (p.y() < 0 || p.y() >= boxHeight()) return -1;
  for (int i = 0; i < m_rows.size(); ++i)
    if (!m_rows[i].value.isEmpty() && rowRect(i).contains(p)) return i;
  return -1;
}

void DashboardSourceMenu::play() {
  // With n pickable rows the animation lasts 180 + 40n ms, at least 220: for 3 rows 300 ms, while
  // the last row's own ramp ends at 260 ms.
  int last = 0;
  for (const SourceMenuRow& r : m_rows)
    if (!r.value.isEmpty()) ++last;
  m_anim.stop();
  m_anim.setStartValue(0);
  m_anim.setEndValue(std::max(220, 180 + 40 * last));
  m_anim.setDuration(std::max(220, 180 + 40 * last));
  m_ms = 0;
  m_anim.start();
}

// Height and opacity are full at 220 ms; row k reaches full at 180 + 40k ms, which staggers the
// rows.
double DashboardSourceMenu::heightAt(int ms) { return sourceEaseOutCubic(sourceClamp01(ms / 220.0)); }
double DashboardSourceMenu::opacityAt(int ms) { return sourceEaseOut(sourceClamp01(ms / 220.0)); }
double DashboardSourceMenu::rowAt(int ms, int index) {
  return sourceEaseOut(sourceClamp01(ms / double(180 + 40 * index)));
}

void DashboardSourceMenu::paintEvent(QPaintEvent*) {
  if (m_ms <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const double full = boxHeight();
  const QRectF box(0.5, 0.5, width() - 1, full - 1);
  p.setOpacity(opacityAt(m_ms));
  // The clip follows the growing box, with 12 px more so the shadow shows beneath it.
  p.setClipRect(QRectF(0, 0, width(), full * heightAt(m_ms) + 12));
  // A soft shadow under the box.
  for (int i = 1; i <= 6; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(box.adjusted(-i / 2.0, i, i / 2.0, i), 10 + i, 10 + i);
  }
  p.setClipRect(QRectF(0, 0, width(), full * heightAt(m_ms)));
  p.setPen(QPen(c.text(0.08), 1));
  p.setBrush(c.surface());
  p.drawRoundedRect(box, 10, 10);
  {
    // Rows scrolled out of the box are cut at its rounded edge.
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    p.setClipPath(inner, Qt::IntersectClip);
  }
  if (const int range = maxScroll(); range > 0) {
    // A thin bar says there is more: its length is the share on show, its place the offset.
    const double track = full - 16;
    // With a 200 px box and 100 px of range the track is 184 px and the bar max(24, 184*200/300) =
    // 122.7 px; at offset 50 it starts at 8 + 61.3*0.5 = 38.7.
    const double len = std::max(24.0, track * full / (full + range));
    const double y = 8 + (track - len) * m_offset / range;
    p.setPen(Qt::NoPen);
    p.setBrush(c.text(0.18));
    p.drawRoundedRect(QRectF(width() - 6, y, 3, len), 1.5, 1.5);
  }
  int index = 0;
  for (int i = 0; i < m_rows.size(); ++i) {
    const SourceMenuRow& row = m_rows[i];
    const QRect rr = rowRect(i);
    if (row.value.isEmpty()) {
      p.setPen(QPen(c.text(0.08), 1));
      p.drawLine(QPointF(10, rr.center().y() + 0.5), QPointF(width() - 10, rr.center().y() + 0.5));
      continue;
    }
    // Only pickable rows count for the stagger, so dividers do not delay the rows after them.
    const double t = rowAt(m_ms, index++);
    p.save();
    p.setOpacity(p.opacity() * t);
    // Each row slides up 8 px as it fades in.
    p.translate(0, 8 * (1 - t));
    if (i == m_hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.text(0.05));
      p.drawRoundedRect(QRectF(rr).adjusted(4, 1, -4, -1), 8, 8);
      // The keyboard's row also carries a ring, so it reads as the focus.
      if (m_keyboard && hasFocus()) {
        p.setPen(QPen(AppColors::withAlpha(AppColors::accent(), 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rr).adjusted(4.75, 1.75, -4.75, -1.75), 7.25, 7.25);
      }
    }
    const bool selected = row.value == m_selected;
    const QColor ink = selected ? c.accentText() : c.secondaryText(0.85);
    const QRectF iconBox(12, rr.top() + (rr.height() - 26) / 2.0, 26, 26);
    if (row.badge) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(AppColors::accent(), 0.15));
      p.drawRoundedRect(iconBox, 6, 6);
      Icons::paint(p, iconBox, row.icon, AppColors::accent(), 16);
    } else {
      Icons::paint(p, iconBox, row.icon, selected ? AppColors::accent() : c.text(0.6), 18);
    }
    const double textX = 48;
    // The selected row leaves room on its right for the check mark.
    const double textRight = width() - (selected ? 36 : 12);
    QFont f = Fonts::ui(13, QFont::DemiBold);
    QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(ink);
    if (row.second.isEmpty()) {
      p.drawText(QRectF(textX, rr.top(), textRight - textX, rr.height()), Qt::AlignVCenter | Qt::AlignLeft,
                 TextLines::elided(row.label, fm, textRight - textX));
    } else {
      p.drawText(QRectF(textX, rr.top() + 5, textRight - textX, 18), Qt::AlignVCenter | Qt::AlignLeft,
                 TextLines::elided(row.label, fm, textRight - textX));
      QFont sf = Fonts::ui(11);
      p.setFont(sf);
      p.setPen(c.secondaryText(0.45));
      p.drawText(QRectF(textX, rr.top() + 23, textRight - textX, 15), Qt::AlignVCenter | Qt::AlignLeft,
                 TextLines::elided(row.second, QFontMetricsF(sf), textRight - textX));
    }
    if (selected) Icons::paint(p, QRectF(width() - 32, rr.top(), 20, rr.height()), MI::check, AppColors::accent(), 18);
    p.restore();
  }
}

void DashboardSourceMenu::mouseMoveEvent(QMouseEvent* e) {
  const int h = rowAt(e->position().toPoint());
  // Moving the mouse also repaints while a keyboard mark is shown, handing the mark back to the
  // pointer.
  if (h != m_hover || m_keyboard) {
    m_hover = h;
    m_keyboard = false;
    setCursor(h >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void DashboardSourceMenu::leaveEvent(QEvent*) {
  // The keyboard's row stays when the pointer leaves.
  if (m_keyboard) return;
  m_hover = -1;
  update();
}

void DashboardSourceMenu::mousePressEvent(QMouseEvent* e) {
  e->accept();
  const int i = rowAt(e->position().toPoint());
  // A press on a divider or outside the rows is accepted and does nothing.
  if (i >= 0 && onPick) onPick(m_rows[i].value);
}
