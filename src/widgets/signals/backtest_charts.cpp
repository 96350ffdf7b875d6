/*
 * Paints the backtest sheet's two charts. EquityPainter is built with its colours and the shared
 * equity points; geometry maps those points into fixed margins and paint draws the zero line,
 * range labels, tinted area and curve from it. SampleViewer keeps one parsed SVG per sample and a
 * fractional page position in an Anim, and painting, dragging, stepping and jumping all read or
 * write that single value. moved() turns changes of the rounded page into onPageChanged calls, and
 * the owner answers those by giving the SampleArrow buttons new actions or none.
 */
#include "widgets/signals/backtest_charts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/svg_picture.h"
#include "services/number_text.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tool_tip.h"

namespace {
// Plot margins in pixels; the left one leaves room for the range labels.
constexpr double kEqLeft = 34, kEqRight = 6, kEqTop = 8, kEqBottom = 6;

// geometry always passes a hi above zero and a lo below it, so the top label always carries a plus
// and the bottom one its own minus.
QString btAxisLabel(double v) { return (v >= 0 ? "+" : "") + NumberText::fixed(v, 1) + "R"; }

// The CSS ease-out: quick at first, settling gently.
QEasingCurve btEaseOut() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return c;
}
}  // namespace


// ---- the equity painter

std::optional<EquityPainter::Geometry> EquityPainter::geometry(QSizeF size) const {
  // A line needs two points, and the x spacing below divides by n − 1.
  if (!m_points || m_points->size() < 2) return std::nullopt;
  const double w = size.width() - (kEqLeft + kEqRight), h = size.height() - (kEqTop + kEqBottom);
  if (w <= 0 || h <= 0) return std::nullopt;
  // Starting both bounds at 0 keeps zero inside the range, so the zero line always falls within
  // the plot.
  double lo = 0, hi = 0;
  for (const BacktestEquityPoint& pt : *m_points) {
    lo = std::min(lo, pt.cumulativeR);
    hi = std::max(hi, pt.cumulativeR);
  }
  // A flat curve (every point near zero) gets a fixed ±1 range so the division in y never divides
  // by zero.
  if (hi - lo < 0.0001) {
    hi += 1;
    lo -= 1;
  } else {
    // Headroom of 12% of the range on each side: a range of −2 to 8 becomes −3.2 to 9.2.
    const double pad = (hi - lo) * 0.12;
    hi += pad;
    lo -= pad;
  }
  Geometry g;
  g.lo = lo;
  g.hi = hi;
  // Inverted mapping: hi lands on the top margin and lo on the bottom edge of the plot.
  auto y = [&](double v) { return kEqTop + h - (v - lo) / (hi - lo) * h; };
  g.zeroY = y(0);
  const int n = int(m_points->size());
  // Points are spread evenly by trade index, not by time.
  for (int i = 0; i < n; ++i) g.curve.append(QPointF(kEqLeft + double(i) / (n - 1) * w, y((*m_points)[i].cumulativeR)));
  g.labels = {btAxisLabel(hi), btAxisLabel(lo)};
  return g;
}

void EquityPainter::paint(QPainter& p, QSizeF size) const {
  const auto g = geometry(size);
  if (!g) return;
  const double right = size.width() - kEqRight;
  p.save();
  QColor zero = m_ink;
  zero.setAlphaF(0.18);
  p.setPen(QPen(zero, 1));
  p.drawLine(QPointF(kEqLeft, g->zeroY), QPointF(right, g->zeroY));
  p.setPen(AppColors::forText(m_ink).readable(m_labelInk));
  QFont f = Fonts::ui(9);
  p.setFont(f);
  const QFontMetricsF fm(f);
  const double h = size.height() - (kEqTop + kEqBottom);
  const double ys[2] = {kEqTop, kEqTop + h};
  // Each label is vertically centred on the plot's top or bottom edge: the baseline sits at that
  // edge minus half the line height plus the ascent.
  for (int i = 0; i < 2; ++i) p.drawText(QPointF(2, ys[i] - fm.height() / 2 + fm.ascent()), g->labels[i]);
  QPainterPath curve(g->curve.first());
  for (int i = 1; i < g->curve.size(); ++i) curve.lineTo(g->curve[i]);
  // The fill follows the curve, drops to the zero line at the right and returns along it, so the
  // tint covers the area on both sides of zero.
  QPainterPath fill = curve;
  fill.lineTo(right, g->zeroY);
  fill.lineTo(kEqLeft, g->zeroY);
  fill.closeSubpath();
  QColor tint = m_line;
  tint.setAlphaF(0.12);
  p.fillPath(fill, tint);
  QPen pen(m_line, 1.8);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
  p.restore();
}

// ---- the sample viewer

SampleArrow::SampleArrow(char16_t icon, QString tip, QWidget* parent)
    : Pressable(parent), m_icon(icon), m_tip(std::move(tip)) {
  setFixedSize(kSide, kSide);
  // A Tab stop while it has a trade to step to (disabled otherwise); Enter and Space step, and the
  // ring follows its round edge.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(m_tip);
  setFocusRing(true, -1);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the step it runs hands this button its next action.
    if (const auto action = m_action) action();
  });
  // Starts with no action: disabled, without tooltip and drawn faint.
  setAction(nullptr);
}

void SampleArrow::setAction(std::function<void()> action) {
  m_action = std::move(action);
  const bool active = bool(m_action);
  // Disabling also takes the button out of the Tab order and stops its clicks.
  setEnabled(active);
  setPlainToolTip(this, active ? m_tip : QString());
  if (active)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  update();
}

void SampleArrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(isActive() ? 1.0 : 0.35);
  p.setPen(Qt::NoPen);
  // Darker fill under the pointer, only while there is an action to run.
  p.setBrush(QColor(0, 0, 0, isActive() && underMouse() ? 150 : 110));
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  Icons::paint(p, QRectF(rect()), m_icon, Qt::white, 22);
}

SampleViewer::SampleViewer(const QList<BacktestSample>& samples, QWidget* parent) : QWidget(parent) {
  setObjectName("backtestSampleChart");
  // One picture per sample in the given order, so page i shows samples[i].
  for (const BacktestSample& s : samples) m_charts.append(std::make_shared<SvgPicture>(s.svg.toUtf8()));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Height follows width at 520:900 through heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  m_pos = new Anim(this, 0.0);
  m_pos->onTick = [this] { moved(); };
  m_prev = new SampleArrow(MI::chevron_left, "Previous trade", this);
  m_prev->setObjectName("samplePrev");
  m_next = new SampleArrow(MI::chevron_right, "Next trade", this);
  m_next->setObjectName("sampleNext");
}

SampleViewer::~SampleViewer() = default;

double SampleViewer::position() const { return m_pos->value(); }
// Rounds the fractional position to the page most in view (1.4 gives 1, 1.6 gives 2), clamped so
// it stays 0 with no charts.
int SampleViewer::page() const { return std::clamp(int(std::lround(m_pos->value())), 0, std::max(0, count() - 1)); }
bool SampleViewer::animating() const { return m_pos->running(); }

void SampleViewer::jumpToPage(int page) {
  m_pos->stop();
  // Stops any animation first so it cannot overwrite the jump on its next tick.
  m_pos->setValue(std::clamp(page, 0, std::max(0, count() - 1)));
  moved();
}

void SampleViewer::animateToPage(int page, int ms) {
  // Starts from the current, possibly fractional, position, so a step after a drag continues from
  // where the drag left off; targets past either end land on the end page.
  m_pos->start(m_pos->value(), std::clamp(page, 0, std::max(0, count() - 1)), ms, btEaseOut());
}

void SampleViewer::moved() {
  update();
  const int now = page();
  // Repaints always, but notifies only when the rounded page changes; m_shown starts at 0, so page
  // 0 at creation sends nothing.
  if (now == m_shown) return;
  m_shown = now;
  if (onPageChanged) onPageChanged(now);
}

void SampleViewer::resizeEvent(QResizeEvent*) {
  const int y = (height() - SampleArrow::kSide) / 2;
  m_prev->move(8, y);
  m_next->move(width() - 8 - SampleArrow::kSide, y);
}

void SampleViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), pos = m_pos->value();
  for (int i = 0; i < count(); ++i) {
    // Page i sits (i − pos) widths from the left: at pos 1.5 in a 500-pixel view, page 1 starts at
    // −250 and page 2 at 250, and every other page is skipped.
    const double left = (i - pos) * w;
    if (left >= w || left + w <= 0) continue;
    const SvgPicture& chart = *m_charts[i];
    if (!chart.isValid()) continue;
    QSizeF s = chart.defaultSize();
    // A picture without an intrinsic size is fitted as if it were the view's size.
    if (s.isEmpty()) s = size();
    s.scale(size(), Qt::KeepAspectRatio);
    const QRectF box(left + (w - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    QPainterPath rounded;
    rounded.addRoundedRect(box, 10, 10);
    p.save();
    p.setClipPath(rounded);
    chart.render(&p, box);
    p.restore();
  }
}

void SampleViewer::mousePressEvent(QMouseEvent* e) {
  // Only the left button drags, and only when there is more than one page.
  if (e->button() != Qt::LeftButton || count() < 2) return;
  // Takes over from a running animation at its current position.
  m_pos->stop();
  m_pressX = e->position().x();
  m_pressPos = m_pos->value();
}

void SampleViewer::mouseMoveEvent(QMouseEvent* e) {
  if (!m_pressX || width() <= 0) return;
  // Dragging right by a full width goes back one page; the position stays within the first and
  // last pages.
  m_pos->setValue(std::clamp(m_pressPos - (e->position().x() - *m_pressX) / width(), 0.0, double(count() - 1)));
  moved();
}

void SampleViewer::mouseReleaseEvent(QMouseEvent*) {
  if (!m_pressX) return;
  m_pressX.reset();
  // A fifth of a page is enough to turn it, the way a finger flicks a page.
  const double moved = m_pos->value() - m_pressPos;
  // Turning is counted from the page nearest the press: released at 2.25 after pressing at 2 goes
  // to 3, at 2.15 it settles back on 2.
  int target = int(std::lround(m_pressPos));
  if (moved > 0.2) target += 1;
  if (moved < -0.2) target -= 1;
  animateToPage(target, kStepMs);
}
