/*
 * Leaves every control to the platform's style except scroll bars, which it makes thin and
 * arrowless, with a handle painted as a rounded, faint bar in the text colour. subControlRect lays
 * out the handle and the track on either side of it, and drawComplexControl draws the handle in
 * that same rectangle, so the two stay in step.
 */
#include "ui/scroll_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "ui/theme.h"

namespace {
// Pixel sizes: the bar's thickness, and the shortest the handle gets on a long list.
constexpr int kScrollBarExtent = 10;
constexpr int kScrollHandleMin = 32;
constexpr double kScrollHandleInset = 2;
// The handle's opacity over the text colour, at rest and while hovered or dragged.
constexpr double kScrollHandleAlpha = 0.18;
constexpr double kScrollHandleHoverAlpha = 0.32;
}  // namespace

ScrollStyle::ScrollStyle(QStyle* base) : QProxyStyle(base) {}

void ScrollStyle::install() {
  // A repeat call returns here rather than wrapping the scroll style in another.
  if (qobject_cast<ScrollStyle*>(QApplication::style())) return;
  // Everything but the scroll bars keeps the platform's own style.
  QStyle* base = QStyleFactory::create(QApplication::style()->name());
  // A style name the factory cannot create falls back to Fusion.
  QApplication::setStyle(new ScrollStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))));
}

int ScrollStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return kScrollHandleMin;
    // The bar sits beside the content rather than over it.
    case PM_ScrollView_ScrollBarOverlap:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int ScrollStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* ret) const {
  // A click on the track jumps to that place, as touch pads and most desktops do.
  if (hint == SH_ScrollBar_LeftClickAbsolutePosition) return true;
  // A right click on the bar opens no menu.
  if (hint == SH_ScrollBar_ContextMenu) return false;
  return QProxyStyle::styleHint(hint, option, widget, ret);
}

QRect ScrollStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                                  const QWidget* widget) const {
  if (cc != CC_ScrollBar) return QProxyStyle::subControlRect(cc, option, sc, widget);
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (!bar) return QProxyStyle::subControlRect(cc, option, sc, widget);
  const QRect r = bar->rect;
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const int length = horizontal ? r.width() : r.height();
  const int range = bar->maximum - bar->minimum;
  // The handle's share of the track is the page's share of all there is: for length 300, range 200
  // and page step 100 it is 300·100/300 = 100. Nothing to scroll fills the track; the 64-bit
  // product avoids overflow.
  int handle = range <= 0 ? length : int(qint64(length) * bar->pageStep / (range + bar->pageStep));
  // The lower bound drops to the length itself on a track shorter than the minimum, so the clamp's
  // bounds stay in order; for length 300, range 900 and page step 100 the computed 30 becomes 32.
  handle = std::clamp(handle, std::min(kScrollHandleMin, length), length);
  // Maps the slider's value onto 0 to length minus handle; with a handle of 100 on 300, the middle
  // value lands at 100.
  const int pos = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                          bar->upsideDown);
  switch (sc) {
    case SC_ScrollBarSlider:
      return horizontal ? QRect(r.x() + pos, r.y(), handle, r.height()) : QRect(r.x(), r.y() + pos, r.width(), handle);
    case SC_ScrollBarGroove:
      return r;
    // The tracks before and after the handle, where a click scrolls.
    case SC_ScrollBarSubPage:
      return horizontal ? QRect(r.x(), r.y(), pos, r.height()) : QRect(r.x(), r.y(), r.width(), pos);
    case SC_ScrollBarAddPage:
      return horizontal ? QRect(r.x() + pos + handle, r.y(), length - pos - handle, r.height())
                        : QRect(r.x(), r.y() + pos + handle, r.width(), length - pos - handle);
    default:
      return {};  // no arrows
  }
}

void ScrollStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* option, QPainter* p,
                                     const QWidget* widget) const {
  if (cc != CC_ScrollBar) return QProxyStyle::drawComplexControl(cc, option, p, widget);
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  // With nothing to scroll, neither handle nor track is drawn.
  if (!bar || bar->maximum <= bar->minimum) return;
  const AppColors c = widget ? AppColors::of(widget) : AppColors::of(nullptr);
  // Brightens only while the handle itself is hovered or pressed, not elsewhere on the bar.
  const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
  QRectF handle = subControlRect(cc, option, SC_ScrollBarSlider, widget);
  handle.adjust(kScrollHandleInset, kScrollHandleInset, -kScrollHandleInset, -kScrollHandleInset);
  // Half the shorter side rounds the handle's ends fully.
  const double radius = std::min(handle.width(), handle.height()) / 2.0;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(c.text(active ? kScrollHandleHoverAlpha : kScrollHandleAlpha));
  p->drawRoundedRect(handle, radius, radius);
  p->restore();
}
