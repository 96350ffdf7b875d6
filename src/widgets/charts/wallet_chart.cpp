/*
 * Builds the wallet portfolio card: a value header with range chips, a wallet selector pop-up
 * shown when there is a choice, a stale-data line, and a body that is either the painted chart or
 * a loading, error or empty state. Changing the range or wallet goes through _reload, which
 * forgets the stored result, renders and starts doLoad. doLoad tags each request with a generation
 * so only the latest answer is stored, and render then derives the header and body from that
 * stored result. PortfolioLinePainter turns points into axis labels and a smoothed curve. The base
 * picture is handed to m_base under a key of series, range, size, colour, currency and pixel
 * ratio, while the hover crosshair is drawn on each move.
 */
#include "widgets/charts/wallet_chart.h"
#include "widgets/common/surface_card.h"

#include <QSet>
#include <QBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "ui/card_paint.h"
#include "ui/date_text.h"
#include "ui/server_text.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/charts/chart_hover.h"
#include "widgets/charts/chart_value_header.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/load_views.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "ui/tool_tip.h"
#include "ui/focus/after_swap.h"

namespace {

// Sentinel menu value for "All wallets". Every other entry carries a wallet id, and only those
// draw their second line in the held font.
const QString kAll = QStringLiteral("__all__");
// render pairs m_rangeButtons[i] with kRanges[i] by index, so the chips must be added in this
// order.
const QList<QPair<QString, QString>> kRanges = {{"24h", "24H"}, {"1w", "1W"}, {"1m", "1M"},
                                                {"3m", "3M"},   {"1y", "1Y"}, {"all", "ALL"}};

constexpr int kCardPad = 20;
constexpr double kCardRadius = 14;
constexpr int kChartHeight = 220;
constexpr double kLabelPx = 10;
// The axis top is 12% above the highest value, so the peak does not touch the top edge.
constexpr double kHeadroom = 1.12;
constexpr int kGridLines = 4;
constexpr double kLeftPad = 10;
constexpr double kTickLength = 4;
constexpr double kRightPad = 8;
constexpr double kTopPad = 8;
// Leaves room under the plot for the tick marks and the time labels, which are drawn 20 px up from
// the canvas bottom.
constexpr double kBottomPad = 26;
constexpr double kTimeLabelTop = 20;   // from the bottom of the canvas
constexpr double kTimeLabelGap = 18;
// A pointer up to 8 px left of the plot still picks the first point.
constexpr double kHoverSlack = 8;

QFont labelFont() { return Fonts::ui(kLabelPx); }




// The wallet pop-up's button: a wallet icon, the choice and a down arrow.
class WalletSelector : public Pressable {
 public:
  explicit WalletSelector(QWidget* parent) : Pressable(parent) {
    setObjectName("walletChartSelector");
    setPlainToolTip(this, "Choose wallet");
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }
  void set(const QString& text, bool chosen) {
    setText(text);
    m_chosen = chosen;
    updateGeometry();
    update();
  }
  // Mirrors paintEvent's layout: 12 px pad, 16 px icon, 8 px gap, text capped at 260 px, 6 px gap,
  // 18 px arrow, 10 px pad. That makes the widest button 334 px.
  QSize sizeHint() const override {
    // A few pixels of slack so that a text that fits is never cut by rounding.
    return {12 + 16 + 8 + std::min(260, QFontMetrics(Fonts::ui(13, QFont::DemiBold)).horizontalAdvance(text()) + 4) + 6 +
                18 + 10,
            38};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    p.setBrush(c.background());
    p.setPen(QPen(c.text(0.08), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    paintHighlight(p, c, 10);
    // The filled wallet icon marks a single chosen wallet; the outline marks "All wallets".
    Icons::paint(p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_chosen ? MI::account_balance_wallet : MI::wallet,
                 AppColors::accent(), 16);
    // Uses the same insets as sizeHint; a text that does not fit (past the 260 px cap) is elided.
    const QRect textRect(12 + 16 + 8, 0, width() - (12 + 16 + 8) - 6 - 18 - 10, height());
    p.setFont(Fonts::ui(13, QFont::DemiBold));
    p.setPen(c.text());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               TextLines::elided(text(), QFontMetrics(p.font()), textRect.width()));
    Icons::paint(p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18), MI::arrow_drop_down, c.text(0.5), 18);
  }

 private:
  bool m_chosen = false;
};

// One entry of the wallet pop-up: two lines and a check mark when selected. The second line is
// drawn in the entry's font: held where it shows an address ("ERC20 · 0x742d…"). The name draws
// shaped (a Persian name joins).
class MenuEntry : public Pressable {
 public:
  MenuEntry(const QString& first, const QString& second, bool secondIsAddress, bool selected, QWidget* parent)
      : Pressable(parent), m_first(first), m_second(second), m_selected(selected) {
    // The entry's own font is held only when its second line is an address; the painter uses that
    // font for the second line.
    setFont(secondIsAddress ? Fonts::asHeld(Fonts::ui(11)) : Fonts::ui(11));
    setFixedHeight(48);
    setMinimumWidth(240);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    SmoothPainter p(this);
    const AppColors c = AppColors::of(this);
    paintHighlight(p, c, 8);
    // When selected, the right margin leaves room for the 16 px check mark and its gaps.
    const int right = m_selected ? 16 + 12 + 8 : 12;
    const QRect r(12, 6, width() - 12 - right, height() - 12);
    // Shaped by a choice of its own: a painter's font takes what it leaves unset from the widget's,
    // and the entry's font may be held.
    QFont name = Fonts::ui(13, QFont::DemiBold);
    name.setStyleStrategy(QFont::PreferDefault);
    p.setFont(name);
    p.setPen(m_selected ? c.accentText() : c.text());
    p.drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_first, QFontMetrics(p.font()), r.width()));
    p.setFont(font());
    p.setPen(c.secondaryText(0.4));
    p.drawText(QRect(r.left(), r.center().y(), r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_second, QFontMetrics(p.font()), r.width()));
    if (m_selected)
      Icons::paint(p, QRectF(width() - 12 - 16, (height() - 16) / 2.0, 16, 16), MI::check, AppColors::accent(), 16);
  }

 private:
  QString m_first, m_second;
  bool m_selected;
};

}  // namespace

// ---- painter

PortfolioLinePainter::PortfolioLinePainter(QColor ink_, std::optional<double> hoverX_,
                                           QList<WalletChartPoint> points_, QColor tooltipColor_, QString range_)
    : ink(ink_),
      hoverX(hoverX_),
      points(std::move(points_)),
      tooltipColor(tooltipColor_),
      range(std::move(range_)),
      currencyVersion(Currency::notifier().value()) {}

QPair<double, double> PortfolioLinePainter::valueRange(const QList<double>& values) {
  // An empty series still gets a usable 0..1 axis.
  if (values.isEmpty()) return {0, 1};
  // lo starts at 0 so the axis always includes zero; only negative values push it lower. Example:
  // values 50 and 100 give 0..112.
  double lo = 0, hi = values.first();
  for (double v : values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A series with no positive value gets a top of 1, which keeps hi above lo and the division in
  // layout finite.
  hi = hi > 0 ? hi * kHeadroom : 1;
  return {lo, hi};
}

int PortfolioLinePainter::timeLabelCount(double plotWidth, double firstLabelWidth) {
  // Example: a 400 px plot with 40 px labels fits floor(400/58) = 6, clamped to 5. The minimum of
  // 2 keeps timeLabelIndex from dividing by zero.
  const int c = int(std::floor(plotWidth / (firstLabelWidth + kTimeLabelGap)));
  return std::clamp(c, 2, 5);
}

int PortfolioLinePainter::timeLabelIndex(int j, int labelCount, int pointCount) {
  // Spreads labels so the first and last points are always labelled. Example: 3 labels over 10
  // points give indexes 0, 5 (4.5 rounded) and 9.
  return int(std::round(double(j) * (pointCount - 1) / (labelCount - 1)));
}

int PortfolioLinePainter::smoothingWindow(int seriesLength) {
  // The window grows with the series: 28 points give 2, and 20 or fewer give 1, which _smoothed
  // treats as no smoothing.
  return std::max(1, int(std::round(seriesLength / 14.0)));
}

QList<double> PortfolioLinePainter::_smoothed(const QList<double>& values, int window) {
  const int count = int(values.size());
  if (window < 2 || count < 3) return values;
  // A centred moving average over i-half..i+half, cut short at the ends. Example: window 2
  // averages three points, so 0, 3, 6 give 3 in the middle.
  const int half = window / 2;
  // Running sums keep a wide window as cheap as a narrow one.
  QList<double> sums(count + 1, 0.0);
  for (int i = 0; i < count; ++i) sums[i + 1] = sums[i] + values[i];
  QList<double> out(count);
  for (int i = 0; i < count; ++i) {
    const int from = std::max(0, i - half);
    const int to = std::min(count - 1, i + half);
    out[i] = (sums[to + 1] - sums[from]) / (to - from + 1);
  }
  // The ends are pinned to the real values, so the curve starts and ends where the data does.
  out.first() = values.first();
  out.last() = values.last();
  return out;
}

std::optional<int> PortfolioLinePainter::nearestPoint(double hoverX, double left, double plotWidth, int shift,
                                                      int pointCount, int seriesLength) {
  // A pointer too far left, an empty point list, or a series with under two points yields no hover
  // point.
  if (hoverX < left - kHoverSlack || pointCount < 1 || seriesLength < 2) return std::nullopt;
  const double step = plotWidth / (seriesLength - 1);
  // The x of point k grows with k, so the nearest one is next to where hoverX falls.
  const double raw = (hoverX - left) / step - shift;
  int best = std::clamp(int(std::floor(raw)), 0, pointCount - 1);
  double bestDistance = std::fabs(left + (shift + best) * step - hoverX);
  // Checks the neighbours around the floor, and ties go to the lower index. Example: left 50,
  // width 300, 4 series points (step 100), hover 190 gives raw 1.4; point 1 at 150 is 40 away and
  // point 2 at 250 is 60 away, so the answer is 1. A pointer past the right end clamps to the last
  // point.
  for (int k = std::max(0, best - 1); k <= std::min(pointCount - 1, best + 2); ++k) {
    const double d = std::fabs(left + (shift + k) * step - hoverX);
    if (d < bestDistance || (d == bestDistance && k < best)) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

// A Catmull-Rom curve written as cubic Béziers: each control point moves by a sixth of the
// neighbours' difference. At the ends the index is clamped, so the end point stands in for the
// missing neighbour.
QPainterPath PortfolioLinePainter::curvePath(const QList<QPointF>& pts) {
  QPainterPath path;
  if (pts.isEmpty()) return path;
  path.moveTo(pts.first());
  const qsizetype k = pts.size() - 1;
  // Two points need only a straight line; a single point yields just a moveTo.
  if (pts.size() == 2) {
    path.lineTo(pts[1]);
    return path;
  }
  auto point = [&](qsizetype i) { return pts[std::clamp<qsizetype>(i, 0, k)]; };
  for (qsizetype i = 0; i < k; ++i) {
    const QPointF c1 = point(i) + (point(i + 1) - point(i - 1)) / 6.0;
    const QPointF c2 = point(i + 1) - (point(i + 2) - point(i)) / 6.0;
    path.cubicTo(c1, c2, point(i + 1));
  }
  return path;
}

QString PortfolioLinePainter::_fmtTime(const QDateTime& t) const {
  // The 24h range labels times of day; every other range labels dates.
  if (range == "24h") return DateText::hourMinute(t.time());
  return DateText::monthDay(t.date());
}

QString PortfolioLinePainter::_fmtStamp(const QDateTime& t) {
  return DateText::monthDay(t.date()) + ", " + DateText::hourMinute(t.time());
}

PortfolioLinePainter::Geometry PortfolioLinePainter::layout(const QSizeF& size) const {
  Geometry g;
  // With no points the geometry stays non-drawable and both paint passes return at once.
  if (points.isEmpty()) return g;
  QList<double> values;
  values.reserve(points.size() + 1);
  for (const WalletChartPoint& p : points) values.append(p.usd);
  const auto [lo, hi] = valueRange(values);
  g.lo = lo;
  g.hi = hi;
  const QFontMetricsF fm(labelFont());
  // One label for each of the 5 grid lines, bottom to top. The widest label sets the inset, so
  // labels right-align just before their ticks.
  for (int i = 0; i <= kGridLines; ++i) {
    g.valueLabels.append(Currency::format(lo + (hi - lo) * i / kGridLines, true));
    g.labelWidth = std::max(g.labelWidth, fm.horizontalAdvance(g.valueLabels.last()));
  }
  g.left = kLeftPad + g.labelWidth + kTickLength;
  g.width = size.width() - g.left - kRightPad;
  g.height = size.height() - kBottomPad - kTopPad;
  g.bottom = g.height + kTopPad;
  // A canvas smaller than the paddings leaves drawable false, so nothing is painted.
  if (g.width <= 0 || g.height <= 0) return g;
  g.drawable = true;

  g.series = values;
  // The "all" range gets a leading zero when its first value is above zero, so the line rises from
  // nothing; shift records that offset for the label and hover code.
  if (range == "all" && values.first() > 0) {
    g.series.prepend(0);
    g.shift = 1;
  }
  const int N = int(g.series.size());
  // One point draws the axes (drawable is true) but no curve.
  if (N < 2) return g;
  const int m = smoothingWindow(N);
  // Smoothed twice with the same window for a softer line. The curve uses the smoothed values
  // while labels and hover use the raw points.
  const QList<double> smooth = _smoothed(_smoothed(g.series, m), m);
  g.curve.reserve(N);
  for (int j = 0; j < N; ++j)
    g.curve.append(QPointF(g.left + double(j) / (N - 1) * g.width,
                           g.bottom - (smooth[j] - g.lo) / (g.hi - g.lo) * g.height));
  return g;
}

void PortfolioLinePainter::paint(QPainter& p, const QSizeF& size) const {
  const Geometry g = layout(size);
  paintBase(p, size, g);
  paintHover(p, size, g);
}

void PortfolioLinePainter::paintBase(QPainter& p, const QSizeF& size, const Geometry& g) const {
  if (!g.drawable) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(labelFont());
  const QFontMetricsF fm(p.font());
  const double W = size.width();
  const double H = size.height();
  // j = 0 is the bottom line, and valueLabels[j] was built in the same order.
  for (int j = 0; j <= kGridLines; ++j) {
    const double y = g.bottom - double(j) / kGridLines * g.height;
    p.setPen(QPen(AppColors::withAlpha(ink, 0.06), 1));
    p.drawLine(QPointF(g.left, y), QPointF(W - kRightPad, y));
    p.setPen(QPen(AppColors::withAlpha(ink, 0.25), 1));
    p.drawLine(QPointF(g.left - kTickLength, y), QPointF(g.left, y));
    const QString& label = g.valueLabels[j];
    const double w = fm.horizontalAdvance(label);
    p.setPen(AppColors::forText(ink).secondaryText(0.3));
    p.drawText(QRectF(g.labelWidth - w, y - fm.height() / 2, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
  }
  const int N = int(g.series.size());
  if (N < 2) {
    p.restore();
    return;
  }
  // Time labels index the real points (n), while their x also counts the shift into the series
  // (N).
  const int n = int(points.size());
  const double firstWidth = fm.horizontalAdvance(_fmtTime(points.first().t));
  const int c = timeLabelCount(g.width, firstWidth);
  for (int j = 0; j < c; ++j) {
    const int k = timeLabelIndex(j, c, n);
    const double x = g.left + double(g.shift + k) / (N - 1) * g.width;
    p.setPen(QPen(AppColors::withAlpha(ink, 0.25), 1));
    p.drawLine(QPointF(x, g.bottom), QPointF(x, g.bottom + kTickLength));
    const QString label = _fmtTime(points[k].t);
    const double w = fm.horizontalAdvance(label);
    // Keeps each label inside the canvas, so the first and last labels are not cut off.
    const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, W - w));
    p.setPen(AppColors::forText(ink).secondaryText(0.3));
    p.drawText(QRectF(left, H - kTimeLabelTop, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, label);
  }

  const QPainterPath curve = curvePath(g.curve);
  QPainterPath fill = curve;
  fill.lineTo(g.curve.last().x(), g.bottom);
  fill.lineTo(g.curve.first().x(), g.bottom);
  fill.closeSubpath();
  // The area under the curve fades from 35% accent at the top to none at the bottom.
  QLinearGradient gradient(0, kTopPad, 0, g.bottom);
  gradient.setColorAt(0, AppColors::withAlpha(AppColors::accent(), 0.35));
  gradient.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawPath(fill);

  QPen line(lineColor(), 2.5);
  line.setCapStyle(Qt::RoundCap);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);

  p.setPen(Qt::NoPen);
  p.setBrush(lineColor());
  // The last point gets a solid 4 px dot and a 7 px translucent halo.
  p.drawEllipse(g.curve.last(), 4, 4);
  p.setBrush(AppColors::withAlpha(lineColor(), 0.25));
  p.drawEllipse(g.curve.last(), 7, 7);
  p.restore();
}

void PortfolioLinePainter::paintHover(QPainter& p, const QSizeF& size, const Geometry& g) const {
  // Nothing is drawn without a pointer or a curve.
  if (!hoverX || !g.drawable || g.curve.isEmpty()) return;
  const int N = int(g.series.size());
  const auto k = nearestPoint(*hoverX, g.left, g.width, g.shift, int(points.size()), N);
  if (!k) return;
  const double x = g.left + double(g.shift + *k) / (N - 1) * g.width;
  // The crosshair's dot follows the smoothed curve, while the tooltip gives the raw point's time
  // and value.
  paintCrosshair(ink, p, lineColor(), {_fmtStamp(points[*k].t), Currency::format(points[*k].usd)}, size,
                 tooltipColor, g.bottom, g.curve[g.shift + *k].y(), x);
}

// ---- card

ChartCardBody ChartCardBody::make(QWidget* parent, int height, const QString& prefix,
                                  std::function<void(QPainter&, const QSizeF&, std::optional<double>)> paint) {
  ChartCardBody b;
  b.box = new QWidget(parent);
  b.box->setFixedHeight(height);
  // The stacked layout holds the chart area at index 0 and the state page at index 1.
  b.pages = new QStackedLayout(b.box);
  b.area = new ChartHoverArea(std::move(paint), b.box);
  b.area->setObjectName(prefix + "Area");
  b.pages->addWidget(b.area);
  b.statePage = new QWidget(b.box);
  b.pages->addWidget(b.statePage);
  auto* body = new QVBoxLayout(b.statePage);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  // The stretches before and after centre the spinner, message and Retry vertically.
  body->addStretch(1);
  b.spinner = new Spinner(b.statePage, 20, 2.0);
  b.spinner->setObjectName(prefix + "Spinner");
  body->addWidget(b.spinner, 0, Qt::AlignHCenter);
  body->addSpacing(12);
  b.message = TextLabel::styled({}, 13, QFont::Normal, 0.5, b.statePage);
  b.message->setObjectName(prefix + "Message");
  b.message->setAlignment(Qt::AlignCenter);
  b.message->setWordWrap(true);
  body->addWidget(b.message);
  body->addSpacing(8);
  b.retry = Button::flat(MI::refresh, "Retry", [](const AppColors&) { return AppColors::accent(); }, 14, b.statePage);
  b.retry->setObjectName(prefix + "Retry");
  body->addWidget(b.retry, 0, Qt::AlignHCenter);
  body->addStretch(1);
  return b;
}

void ChartCardBody::show(bool chart, bool spin, const QString& text, bool withRetry) const {
  // Retry pressed by keyboard hides with the failure: the focus waits on the card's body (Qt would
  // hand it to a control further down the page and scroll there), then goes on as a load pane's
  // does, to the first control of what shows now, or stays on the body.
  const bool heldFocus = FocusHandOn::holds(statePage, box);
  if (heldFocus) box->setFocus(Qt::OtherFocusReason);
  // chart picks the painted area; every other state uses the state page.
  QWidget* shown = chart ? static_cast<QWidget*>(area) : statePage;
  pages->setCurrentWidget(shown);
  spinner->setVisible(spin);
  spinner->setColor(AppColors::of(box).text(0.3));
  message->setVisible(!text.isEmpty());
  message->setText(text);
  retry->setVisible(withRetry);
  if (heldFocus) FocusHandOn::to(shown, box);
  // Repaints the area so a kept chart redraws after a theme or data change.
  area->update();
}

bool ChartCardBody::showUnloaded(const std::optional<QString>& error, bool loaded) const {
  // An error is checked first and shows its message with Retry. A missing result shows the spinner
  // alone.
  if (error) show(false, false, *error, true);
  else if (!loaded) show(false, true, QString(), false);
  // True whenever the state page was taken, so the caller stops there.
  return error || !loaded;
}

QColor chartTooltipColor(const QWidget* w) {
  const AppColors c = AppColors::of(w);
  // Blends the text colour at 10% over the surface into an opaque colour, for example 10% text and
  // 90% surface, so the tooltip looks like a raised tint without being see-through.
  const QColor over = c.text(0.1);
  const QColor surface = c.surface();
  const double a = over.alphaF();
  return QColor::fromRgbF(float(over.redF() * a + surface.redF() * (1 - a)),
                          float(over.greenF() * a + surface.greenF() * (1 - a)),
                          float(over.blueF() * a + surface.blueF() * (1 - a)));
}

QString WalletChart::rangeCaption(const QString& key) {
  static const QHash<QString, QString> captions{{"24h", "past 24h"},       {"1w", "this week"},
                                                {"1m", "this month"},      {"3m", "past 3 months"},
                                                {"1y", "this year"},       {"all", "all time"}};
  // An unknown key gives an empty caption.
  return captions.value(key);
}

WalletChart::WalletChart(JsonRead::Rows<Wallet> wallets, QWidget* parent)
    : QWidget(parent), m_wallets(std::move(wallets)) {
  setObjectName("walletChart");
  // Records whether a real list came with construction; setWallets uses it to tell a changed
  // portfolio from a first fill.
  m_walletsGiven = !m_wallets.isEmpty();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardPad, kCardPad, kCardPad, kCardPad);
  column->setSpacing(0);

  m_head = ChartValueHeader::make(this, QStringLiteral("Portfolio Value"), QStringLiteral("Across all on-chain wallets"));
  m_head.value->setObjectName("walletChartValue");
  m_head.chip->setObjectName("walletChartChange");

  m_chips = new QWidget(this);
  auto* chips = new QHBoxLayout(m_chips);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(4);
  for (Chip* chip : ChartValueHeader::addRangeChips(chips, m_chips, kRanges, "walletChartRange_",
                                                    [this](const QString& key) { _setType(key); }))
    m_rangeButtons.append(chip);

  m_topRow = m_head.topRow(m_chips);
  column->addLayout(m_topRow);

  m_selectorGap = new QWidget(this);
  m_selectorGap->setFixedHeight(14);
  column->addWidget(m_selectorGap);
  m_selector = new WalletSelector(this);
  // Every click builds a new pop-up from the current wallet list.
  connect(m_selector, &QAbstractButton::clicked, this, [this] { openWalletMenu(); });
  column->addWidget(m_selector, 0, Qt::AlignLeft);
  column->addSpacing(16);
  // The stale line's own retry loads again without forgetting the chart shown.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "walletChart", [this] { _load(); });
  stale.text->setText(QStringLiteral("The chart could not be refreshed. It is from before."));
  m_staleLine = stale.view;
  column->addWidget(m_staleLine);

  // The body is either the chart filling the area or a centred state (spinner, message, Retry).
  const ChartCardBody bodyParts = ChartCardBody::make(
      this, kChartHeight, "walletChart",
      [this](QPainter& p, const QSizeF& s, std::optional<double> x) { paintChart(p, s, x); });
  m_bodyBox = bodyParts.box;
  m_bodyPages = bodyParts.pages;
  m_area = bodyParts.area;
  m_statePage = bodyParts.statePage;
  m_spinner = bodyParts.spinner;
  m_message = bodyParts.message;
  m_retry = bodyParts.retry;
  connect(m_retry, &QAbstractButton::clicked, this, [this] { _load(); });
  column->addWidget(m_bodyBox);

  // Theme changes need only a new render; a currency change also clears the cached base, whose
  // axis labels are formatted in the currency.
  ThemeController::mode().listen(this, [this] { render(); });
  Currency::notifier().listen(this, [this] {
    m_base.clear();
    render();
  });
  // The first render shows the spinner, since nothing is stored yet, and then the load starts.
  render();
  _load();
}

void WalletChart::setWallets(JsonRead::Rows<Wallet> wallets) {
  QSet<QString> before, after;
  for (const Wallet& w : m_wallets) before.insert(w.id);
  for (const Wallet& w : wallets) after.insert(w.id);
  // Another set of wallets is another portfolio: a chart of the old one (or "Add a wallet…" over
  // a wallet just added) would be wrong. The first list only replaces the placeholder the card was
  // made with while its first load was already on its way.
  const bool otherWallets = m_walletsGiven && before != after;
  m_walletsGiven = true;
  m_wallets = std::move(wallets);
  // A selected wallet that is no longer in the list falls back to all wallets. _reload renders
  // itself, so the function returns here.
  if (_walletId) {
    const bool present = std::any_of(m_wallets.begin(), m_wallets.end(), [&](const Wallet& w) { return w.id == *_walletId; });
    if (!present) {
      _walletId.reset();
      _reload();
      return;
    }
  }
  render();
  // The same wallets only re-render; a different set fetches again.
  if (otherWallets) _load();
}

void WalletChart::_setType(const QString& key) {
  // Clicking the selected range does not fetch again.
  if (key == _range) return;
  _range = key;
  _reload();
}

void WalletChart::_setWallet(std::optional<QString> id) {
  if (id == _walletId) return;
  _walletId = std::move(id);
  _reload();
}

void WalletChart::_reload() {
  // The stored result is forgotten before render, so the body does not go on showing the previous
  // selection's chart.
  m_chart.forget();
  render();
  _load();
}

void WalletChart::_load() { doLoad(); }

QCoro::Task<> WalletChart::doLoad() {
  // Only the answer for what is selected now counts; an older one arriving late is dropped by its
  // number. What is drawn stays until the answer.
  const int generation = m_chart.beginQuiet();
  // The widget may be deleted while the request is pending; the QPointer tells the resumed
  // coroutine so.
  QPointer<WalletChart> self(this);
  WalletService service;
  WalletResult<WalletChartData> answer;
  try {
    answer = co_await service.balanceHistory(_range, _walletId);
  } catch (...) {
    answer = {std::nullopt, std::nullopt};
  }
  if (!self || !m_chart.isCurrent(generation)) co_return;
  if (answer.first) {
    m_chart.succeed(*answer.first);
    // A new series clears the cached base picture.
    m_base.clear();
  } else {
    m_chart.fail(answer.second.value_or(QStringLiteral("Could not load the chart.")));
  }
  render();
}

QString WalletChart::changeText() const { return m_head.chip->label(); }
bool WalletChart::changeIsUp() const { return m_head.chip->isUp(); }
QString WalletChart::bodyMessage() const { return m_message->isVisible() ? m_message->text() : QString(); }

void WalletChart::render() {
  // Selection is matched by index against kRanges.
  for (int i = 0; i < m_rangeButtons.size(); ++i)
    static_cast<Chip*>(m_rangeButtons[i])->setSelected(kRanges[i].first == _range);

  const WalletChartData* data = m_chart.lastValue();
  m_head.show(data ? data->points : QList<WalletChartPoint>{}, rangeCaption(_range));
  if (m_staleLine) m_staleLine->setVisible(m_chart.isStale());

  // Two wallets sent, one of them unread, still make a choice: the pop-up says of the other.
  const bool selector = m_wallets.size() + m_wallets.leftOut >= 2;
  m_selectorGap->setVisible(selector);
  m_selector->setVisible(selector);
  if (selector) {
    QString text = "All wallets";
    // An id missing from the list leaves the text at "All wallets".
    for (const Wallet& w : m_wallets)
      if (_walletId && w.id == *_walletId) text = w.displayName();
    static_cast<WalletSelector*>(m_selector)->set(text, _walletId.has_value());
  }

  // The body: error, spinner, syncing, chart or a message, first match wins.
  const ChartCardBody body{m_bodyBox, m_bodyPages, m_area, m_statePage, m_spinner, m_message, m_retry};
  // Order: error, loading, syncing, a drawable chart (two or more points), no points, and finally
  // a single point.
  if (body.showUnloaded(error(), data != nullptr)) return;
  if (data->syncing)
    body.show(false, true, QString::fromUtf8("Indexing your wallets\u2026\nThis first sync can take a minute."), false);
  else if (data->points.size() >= 2)
    body.show(true, false, QString(), false);
  else if (data->points.isEmpty())
    body.show(false, false, "No chart data yet.\nAdd a wallet and its history will appear here.", false);
  else
    body.show(false, false, QString::fromUtf8("Not enough history yet \u2014 check back soon."), false);
}

void WalletChart::paintChart(QPainter& p, const QSizeF& size, std::optional<double> hoverX) {
  const WalletChartData* data = m_chart.lastValue();
  if (!data) return;
  const QColor ink = AppColors::of(this).text();
  const QColor tooltip = chartTooltipColor(this);
  const PortfolioLinePainter painter(ink, hoverX, data->points, tooltip, _range);

  // The line, fill and axes are drawn once per series, size, theme and currency; a hover move
  // only draws the crosshair over that picture.
  const qreal dpr = devicePixelRatioF();
  // The points' data address changes with each new series, and dpr keeps a cached picture from
  // being reused at another screen scale.
  const QString key = QString("%1|%2|%3x%4|%5|%6|%7")
                          .arg(quintptr(data->points.constData()))
                          .arg(_range)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(ink.name(QColor::HexArgb))
                          .arg(painter.currencyVersion)
                          .arg(dpr);
  m_base.paint(p, size, dpr, key, painter, m_geometry);
}

void WalletChart::openWalletMenu() {
  auto* menu = new QMenu(this);
  // Deleted on close, so each opening starts from a new menu.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  menu->setWindowFlag(Qt::FramelessWindowHint);
  const AppColors c = AppColors::of(this);
  menu->setStyleSheet(QString("QMenu { background: %1; border: 1px solid %2; border-radius: 12px; padding: 4px; }"
                              "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
                          .arg(c.surface().name(), c.text(0.08).name(QColor::HexArgb)));
  auto addEntry = [&](const QString& first, const QString& second, bool selected, const QString& value) {
    auto* action = new QWidgetAction(menu);
    auto* entry = new MenuEntry(first, second, value != kAll, selected, menu);
    entry->setObjectName("walletChartMenu_" + value);
    action->setDefaultWidget(entry);
    // The menu closes before the wallet change triggers a reload.
    connect(entry, &QAbstractButton::clicked, this, [this, menu, value] {
      menu->close();
      _setWallet(value == kAll ? std::nullopt : std::optional<QString>(value));
    });
    menu->addAction(action);
  };
  // The service sums every wallet it holds, also those the list could not read.
  addEntry("All wallets", QString("Aggregated across %1 wallets").arg(m_wallets.size() + m_wallets.leftOut), !_walletId,
           kAll);
  menu->addSeparator();
  for (const Wallet& w : m_wallets)
    addEntry(w.label && !w.label->isEmpty() ? *w.label : isolatedRun(w.network) + " wallet",
             isolatedRun(w.network) + QString::fromUtf8(" \u00b7 ") + w.shortAddress(), _walletId == w.id, w.id);
  // Wallets that could not be read appear as a disabled line, so they cannot be picked.
  if (!m_wallets.whole()) {
    // Wallets that cannot be chosen, since they could not be read: said under the ones that can.
    auto* action = new QWidgetAction(menu);
    auto* line =
        TextLabel::styled(LoadViews::leftOutText(m_wallets.leftOut, "wallet", "wallets"), 11, QFont::Normal, 0.5, menu);
    line->setObjectName("walletChartMenuLeftOut");
    line->setContentsMargins(12, 6, 12, 6);
    action->setDefaultWidget(line);
    action->setEnabled(false);
    menu->addAction(action);
  }
  // Opens just under the 38 px button.
  menu->popup(m_selector->mapToGlobal(QPoint(0, 40)));
}

void WalletChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SurfaceCard::paintCard(p, this, kCardRadius);
}

void WalletChart::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int room = width() - 2 * kCardPad;
  // The chips move under the header when header, a 12 px gap and chips do not fit. Example: room
  // 400 with header 260 and chips 150 needs 422, so the row stacks.
  const bool wrap = room < m_head.box->sizeHint().width() + 12 + m_chips->sizeHint().width();
  ChartValueHeader::stackTopRow(m_topRow, wrap);
}
