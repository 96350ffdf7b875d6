/*
 * Shows how an exchange account's value is split, as a ring of segments beside or above a list of
 * rows. AllocationDonut turns holdings into segments, angles and rows, then hands each state to
 * DonutRing as a DonutPainter snapshot. DonutRing paints through DonutPaintCache, which keeps each
 * segment's blurred glow and, once the entrance ends, one finished ring image per hovered index. A
 * hover from the ring's pointer or from a row goes through AllocationDonut::setHovered, which
 * updates every row and pushes a new snapshot, so both sides always agree. The entrance animation
 * also pushes a snapshot on each tick, and the ring only pre-renders hover states once the
 * entrance has finished.
 */
#include "widgets/exchange/allocation_donut.h"

#include <QBoxLayout>
#include <QConicalGradient>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "services/currency.h"
#include "services/number_text.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "widgets/common/network_image.h"
#include "ui/server_text.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"

namespace {
constexpr double kDonutTwoPi = 2 * std::numbers::pi;
// Segment colours, cycled by colorFor with index % 8.
constexpr unsigned kDonutPalette[] = {0xFF6C63FFu, 0xFF00E5A0u, 0xFFFFB020u, 0xFF7B9CF4u,
                                      0xFFFF5C5Cu, 0xFF9945FFu, 0xFF00C2FFu, 0xFFF3BA2Fu};
// Holdings past this many are summed into "Other".
constexpr int kDonutOwnSegments = 5;
// Gaps between ring and list, wide and narrow; applyLayout subtracts the ring's glow room from
// them.
constexpr int kDonutWideGap = 22;
constexpr int kDonutNarrowGap = 16;
constexpr double kDonutBadge = 30;
constexpr int kDonutHoverFadeMs = 140;

// Linear blend of each RGB channel from a toward b, keeping a's alpha: t = 0.12 toward black
// lowers every channel by 12%.
QColor donutMix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF()));
}

// Degrees as the painter counts them (counter-clockwise from three o'clock) for an angle counted
// clockwise from twelve o'clock in radians.
double donutQtDegrees(double clockRadians) { return 90.0 - clockRadians * 180.0 / std::numbers::pi; }

// An open arc from start, sweeping clockwise by sweep radians. arcMoveTo starts the path on the
// circle, so no line runs from the centre. The sweep is negated because the painter's positive
// angles run counter-clockwise, so start 0 and sweep π/2 give 90° and -90°.
QPainterPath donutArc(QPointF centre, double radius, double start, double sweep) {
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath path;
  path.arcMoveTo(box, donutQtDegrees(start));
  path.arcTo(box, donutQtDegrees(start), -sweep * 180.0 / std::numbers::pi);
  return path;
}

// Where segment i starts and how far it reaches on screen at the current entrance.
struct DonutSpan {
  // Starts accumulate the scaled spans, so during the entrance the whole ring grows clockwise from
  // twelve o'clock.
  double start;  // the segment's start, clockwise from twelve o'clock
  double span;   // its angle times the entrance
  // The gap comes off each segment's end, so a span of 0.06 draws only 0.01 radians, and a span no
  // longer than kGap draws nothing.
  double drawnSweep() const { return std::max(0.0, span - DonutPainter::kGap); }
};

// With angles [π, π] at progress 0.5, the spans are {0, π/2} and {π/2, π/2}.
QList<DonutSpan> donutSpans(const DonutPainter& d) {
  QList<DonutSpan> out;
  double at = 0;
  for (double s : d.angles) {
    out.append({at, s * d.progress});
    at += s * d.progress;
  }
  return out;
}

// Only the hovered segment gets the thicker stroke.
double donutStroke(const DonutPainter& d, int i) {
  return d.hovered == i ? DonutPainter::kHoverStroke : DonutPainter::kStroke;
}
}  // namespace

// ---- painter ---------------------------------------------------------------------------------

bool DonutPainter::shouldRepaint(const DonutPainter& old) const {
  // Compares every field the ring is drawn from, so an unchanged snapshot repaints nothing.
  return track != old.track || progress != old.progress || hovered != old.hovered || angles != old.angles ||
         colors != old.colors;
}

// Returns early when nothing has changed, so kept glows and frames survive ordinary repaints.
void DonutPaintCache::refresh(const DonutPainter& d, QSizeF size, double dpr) {
  if (d.angles == m_angles && d.colors == m_colors && d.progress == m_progress && d.track == m_track &&
      size == m_size && dpr == m_dpr)
    return;
  // Glows do not use the track colour, so a theme change alone keeps them. Any change still clears
  // the finished frames, which include the track.
  const bool glowsHold = d.angles == m_angles && d.colors == m_colors && d.progress == m_progress && size == m_size &&
                         dpr == m_dpr;
  m_angles = d.angles;
  m_colors = d.colors;
  m_progress = d.progress;
  m_track = d.track;
  m_size = size;
  m_dpr = dpr;
  // One empty slot per segment, so glow() may index any segment of the current snapshot.
  if (!glowsHold) m_glows = QList<std::optional<QImage>>(d.angles.size());
  m_frames.clear();
}

// Expects refresh to have run for d, so that m_glows has a slot for index.
const QImage& DonutPaintCache::glow(const DonutPainter& d, int index, QSizeF size, double dpr) {
  std::optional<QImage>& slot = m_glows[index];
  if (!slot) {
    // The hovered arc in full on a mask, blurred and tinted once; later hovers draw the image. A
    // glow this soft loses nothing at half the resolution, and blurs in a quarter of the time.
    const int reach = int(std::ceil(3 * DonutPainter::kGlowSigma));
    const double res = dpr / 2;
    // With a 150 box and a pixel ratio of 2, res is 1 and the mask is (150 + 60) × 1 = 210 pixels
    // square.
    QImage mask(QSize(int(std::ceil((size.width() + 2 * reach) * res)), int(std::ceil((size.height() + 2 * reach) * res))),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter mp(&mask);
      mp.setRenderHint(QPainter::Antialiasing);
      mp.scale(res, res);
      const DonutSpan span = donutSpans(d)[index];
      const double w = DonutPainter::kHoverStroke;
      QPen pen(Qt::black, w, Qt::SolidLine, Qt::FlatCap);
      // The centre is shifted by the margin. A radius of (width − stroke) / 2 puts the stroke's
      // outer edge on the box's edge, as in draw.
      mp.strokePath(donutArc(QPointF(reach + size.width() / 2, reach + size.height() / 2), (size.width() - w) / 2,
                             span.start + DonutPainter::kGap / 2, span.drawnSweep()),
                    pen);
    }
    // The sigma is scaled to the mask's resolution with a floor of 1, and the tint is the segment
    // colour at 45% alpha.
    QImage img = blurredTint(mask, std::max(1, int(std::lround(DonutPainter::kGlowSigma * res))),
                             AppColors::withAlpha(d.colors.value(index), 0.45));
    slot = std::move(img);
  }
  return *slot;
}

void DonutPaintCache::paint(QPainter& p, const DonutPainter& d, QSizeF size) {
  // Falls back to a ratio of 1 when the painter has no device.
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Refreshes before either branch, so stale frames are dropped even while the entrance runs.
  refresh(d, size, dpr);
  if (d.progress < 1) {  // the entrance changes every frame: nothing to keep
    draw(p, d, size, dpr);
    return;
  }
  // The caller has already translated by kRoom, and the frame includes that room, so it is drawn
  // back by the same amount.
  p.drawPixmap(QPointF(-DonutPainter::kRoom, -DonutPainter::kRoom), frame(d, size, dpr));
}

const QPixmap& DonutPaintCache::frame(const DonutPainter& d, QSizeF size, double dpr) {
  // Frames are keyed by hovered index, with -1 for no hover.
  const int key = d.hovered.value_or(-1);
  auto it = m_frames.find(key);
  if (it == m_frames.end()) {
    const double room = DonutPainter::kRoom;
    // The pixmap covers the box plus the room on every side, in device pixels. Translating by the
    // room puts the box where draw expects it.
    QPixmap frame(QSize(int(std::ceil((size.width() + 2 * room) * dpr)), int(std::ceil((size.height() + 2 * room) * dpr))));
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    QPainter fp(&frame);
    fp.translate(room, room);
    draw(fp, d, size, dpr);
    fp.end();
    it = m_frames.insert(key, frame);
  }
  return *it;
}

// Makes at most one frame per call and returns true only when it did, which lets warmNext spread
// the work over several turns of the event loop.
bool DonutPaintCache::prepare(const DonutPainter& d, QSizeF size, double dpr) {
  if (d.progress < 1) return false;
  refresh(d, size, dpr);
  if (m_frames.contains(d.hovered.value_or(-1))) return false;
  frame(d, size, dpr);
  return true;
}

void DonutPaintCache::draw(QPainter& p, const DonutPainter& d, QSizeF size, double dpr) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(size.width() / 2, size.height() / 2);
  // The track uses the base stroke's radius, so it lies under unhovered segments.
  const double trackR = (size.width() - DonutPainter::kStroke) / 2;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(d.track, DonutPainter::kStroke));
  p.drawEllipse(c, trackR, trackR);

  const QList<DonutSpan> spans = donutSpans(d);
  for (int i = 0; i < spans.size(); ++i) {
    const DonutSpan& s = spans[i];
    if (s.drawnSweep() <= 0) continue;
    const bool hovered = d.hovered == i;
    // Dimmed only while some other segment is hovered. With no hover, every segment is drawn at
    // full alpha.
    const bool dimmed = d.hovered && !hovered;
    const double w = donutStroke(d, i);
    // The glow is drawn first, so the arc sits on top of it.
    if (hovered) {
      const int reach = int(std::ceil(3 * DonutPainter::kGlowSigma));
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Drawn over its full logical box: the image is at half the resolution.
      p.drawImage(QRectF(-reach, -reach, size.width() + 2 * reach, size.height() + 2 * reach), glow(d, i, size, dpr));
      p.restore();
    }
    const QColor k = d.colors.value(i);
    const double alpha = dimmed ? 0.3 : 1.0;
    // The sweep gradient over the segment, clockwise: lighter at its start, its colour in the
    // middle, darker at its end. The painter's gradient runs counter-clockwise, hence 1 - t.
    QConicalGradient g(c, donutQtDegrees(s.start));
    // The share of a full turn, capped at 1. A quarter-turn segment gives stops at 0.75 (dark
    // end), 0.875 (colour) and 1 (light start). Stop 0 is also dark, so the range outside the
    // segment stays flat.
    const double frac = std::min(1.0, s.span / kDonutTwoPi);
    g.setColorAt(0, AppColors::withAlpha(donutMix(k, Qt::black, 0.12), alpha));
    g.setColorAt(1 - frac, AppColors::withAlpha(donutMix(k, Qt::black, 0.12), alpha));
    g.setColorAt(1 - frac / 2, AppColors::withAlpha(k, alpha));
    g.setColorAt(1, AppColors::withAlpha(donutMix(k, Qt::white, 0.18), alpha));
    // The stroke's width is in the radius, so a hovered arc thickens inward and keeps its outer
    // edge on the box's edge.
    p.strokePath(donutArc(c, (size.width() - w) / 2, s.start + DonutPainter::kGap / 2, s.drawnSweep()),
                 QPen(QBrush(g), w, Qt::SolidLine, Qt::FlatCap));
  }
  p.restore();
}

// ---- the ring --------------------------------------------------------------------------------

class DonutRing : public QWidget {
 public:
  DonutRing(AllocationDonut* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setObjectName("allocationDonutRing");
    // The box and room around it for the hovered arc's glow, which would otherwise end in a hard
    // edge where the widget clips it.
    setFixedSize(AllocationDonut::kBox + 2 * int(DonutPainter::kRoom), AllocationDonut::kBox + 2 * int(DonutPainter::kRoom));
    // Tracking reports movement without a pressed button, which hover needs.
    setMouseTracking(true);
  }

  void setPainter(DonutPainter painter) {
    // The owner's snapshots carry no track. Copying the current one keeps that from counting as a
    // change on every push.
    painter.track = m_painter.track;  // the track follows the theme at paint time
    // Unchanged snapshots cause neither a repaint nor a count in m_updates.
    if (!painter.shouldRepaint(m_painter)) return;
    m_painter = std::move(painter);
    requestRepaint();
  }
  void setCentre(QStringList lines, QColor firstColor) {
    if (lines == m_lines && firstColor == m_firstColor) return;
    m_lines = std::move(lines);
    m_firstColor = firstColor;
    requestRepaint();
  }
  const DonutPainter& painter() const { return m_painter; }
  int updates() const { return m_updates; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppColors c = AppColors::of(this);
    // Read from the theme on each paint. A new value makes the cache drop its frames on this
    // paint.
    m_painter.track = c.text(0.06);
    QPainter p(this);
    p.translate(DonutPainter::kRoom, DonutPainter::kRoom);
    m_cache.paint(p, m_painter, boxSize());
    paintCentre(p, c);
    // Once the entrance is over, schedules at most one warming pass at a time.
    if (m_painter.progress >= 1 && !m_warmPending) {
      m_warmPending = true;
      QTimer::singleShot(0, this, [this] { warmNext(); });
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Converts to the box's coordinates, since the widget has the glow's room around the box.
    m_owner->setHovered(AllocationDonut::_sliceAt(e->position() - QPointF(DonutPainter::kRoom, DonutPainter::kRoom),
                                                  m_painter.angles));
  }
  void leaveEvent(QEvent*) override { m_owner->setHovered(std::nullopt); }

 private:
  // Makes the ring of one more hover state while the program is idle, one per turn of the event
  // loop, so that even the first hover of a segment only draws an image.
  void warmNext() {
    // Tries no hover first, then each segment. It makes the first missing frame, then reschedules
    // itself, and stops once prepare finds nothing left to make.
    m_warmPending = false;
    DonutPainter d = m_painter;
    for (int i = -1; i < d.angles.size(); ++i) {
      d.hovered = i < 0 ? std::nullopt : std::optional<int>(i);
      if (m_cache.prepare(d, boxSize(), devicePixelRatioF())) {
        m_warmPending = true;
        QTimer::singleShot(0, this, [this] { warmNext(); });
        return;
      }
    }
  }

  static QSizeF boxSize() { return QSizeF(AllocationDonut::kBox, AllocationDonut::kBox); }

  void requestRepaint() {
    // Counted for tests and the benchmark, together with the update.
    ++m_updates;
    update();
  }

  void paintCentre(QPainter& p, const AppColors& c) {
    // Draws nothing until centerLines' three lines are set.
    if (m_lines.size() < 3) return;
    // The hole's usable width is 2 × (53 − 4) = 98 pixels, starting at (150 − 98) / 2 = 26.
    const double hole = 2 * (AllocationDonut::kHoleRadius - 4);
    const double left = (AllocationDonut::kBox - hole) / 2;
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont small = Fonts::ui(9.5, QFont::DemiBold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QFont big = Fonts::ui(20, QFont::Bold);
    // The amount on one line, smaller when it would not fit inside the hole.
    const double bigW = QFontMetricsF(big).horizontalAdvance(m_lines[1]);
    const double room = hole - 10;
    // With 88 pixels of room, an amount 110 pixels wide gets floor(20 × 88 / 110) = 16, never
    // below 9.
    if (bigW > room) big.setPixelSize(std::max(9, int(std::floor(20 * room / bigW))));
    const QFont third = Fonts::ui(11, QFont::Medium);
    const double h1 = 14, h2 = QFontMetricsF(big).height(), h3 = 15;
    // Centres the three lines as a block.
    double y = AllocationDonut::kBox / 2.0 - (h1 + h2 + h3) / 2;
    p.setFont(small);
    // The first line takes the hovered segment's colour, and a faint text colour otherwise.
    p.setPen(m_firstColor.isValid() ? c.ink(m_firstColor) : c.secondaryText(0.45));
    p.drawText(QRectF(left, y, hole, h1), Qt::AlignCenter,
               TextLines::elided(m_lines[0], QFontMetricsF(small), hole - 12));
    y += h1;
    p.setFont(big);
    p.setPen(c.text());
    // The amount's rectangle reaches 10 pixels past the hole on each side, so a scaled amount is
    // not clipped.
    p.drawText(QRectF(left - 10, y, hole + 20, h2), Qt::AlignCenter, m_lines[1]);
    y += h2;
    p.setFont(third);
    p.setPen(c.secondaryText(0.55));
    p.drawText(QRectF(left, y, hole, h3), Qt::AlignCenter, m_lines[2]);
  }

  AllocationDonut* m_owner;
  DonutPainter m_painter;
  DonutPaintCache m_cache;
  QStringList m_lines;
  QColor m_firstColor;
  int m_updates = 0;
  bool m_warmPending = false;
};

// ---- a list row ------------------------------------------------------------------------------

class DonutAssetRow : public QWidget {
 public:
  DonutAssetRow(AllocationDonut* owner, QWidget* parent, int index, bool divider)
      : QWidget(parent), m_owner(owner), m_index(index) {
    setObjectName("allocationDonutRow");
    setAttribute(Qt::WA_Hover);
    // The hover tint's strength, from 0 to 1.
    m_fade = new Anim(this, 0);
    m_fade->onTick = [this] { update(); };
    auto* row = new QHBoxLayout(this);
    // A row with a divider gets one more pixel at the bottom, for the line.
    row->setContentsMargins(8, 9, 8, divider ? 10 : 9);
    row->setSpacing(10);
    row->addSpacing(int(kDonutBadge) + 10);  // the badge is painted here; no layout spacing follows a spacer
    m_label = ElidedLabel::styled(
        {}, 13, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this);
    // A long name wraps onto a second line rather than being cut short at once.
    m_label->setMaxLines(2);
    row->addWidget(m_label, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(1);
    m_value = ElidedLabel::styled(
        {}, 13, QFont::DemiBold, [](const AppColors& c) { return c.text(); }, this);
    m_share = ElidedLabel::styled(
        {}, 11, QFont::Normal, [](const AppColors& c) { return c.text(0.45); }, this);
    right->addWidget(m_value, 0, Qt::AlignRight);
    right->addWidget(m_share, 0, Qt::AlignRight);
    row->addLayout(right);
    m_divider = divider;
  }

  // The index stays fixed. The segment, the total and the icon can change on every rebuild.
  void set(const DonutSegment& seg, double total) {
    m_segment = seg;
    m_label->setText(seg.label);
    m_value->setText(Currency::format(seg.value, true));
    // A zero total shows 0.0% instead of dividing by zero.
    m_share->setText(AllocationDonut::_fmtPct(total > 0 ? seg.value / total * 100 : 0));
    // Keeps the amount and the share from being elided when the name is long.
    m_value->setMinimumWidth(m_value->sizeHint().width());
    m_share->setMinimumWidth(m_share->sizeHint().width());
    // The icon is reloaded only when its URL changes, so a rebuild keeps images that are already
    // loaded.
    if (seg.iconUrl != m_url) {
      m_url = seg.iconUrl;
      m_image = {};
      m_scaled = {};
      loadIcon();
    }
    update();
  }
  void setHovered(bool on) {
    if (on == m_hovered) return;
    m_hovered = on;
    // Animates the tint over 140 ms, in either direction.
    m_fade->animateTo(on ? 1 : 0, kDonutHoverFadeMs);
  }
  bool isHovered() const { return m_hovered; }

 protected:
  // Hover goes through the owner, so the ring and the other rows follow.
  void enterEvent(QEnterEvent*) override { m_owner->setHovered(m_index); }
  void leaveEvent(QEvent*) override {
    // Clears the hover only if it is still this row's, so that moving straight onto a row whose
    // enter arrived first is not undone.
    if (m_owner->hovered() == m_index) m_owner->setHovered(std::nullopt);
  }
  void paintEvent(QPaintEvent*) override {
    const AppColors c = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, m_divider ? -2 : -1);
    // The tint is the segment's colour at up to 10% alpha, scaled by the fade.
    if (m_fade->value() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::withAlpha(m_segment.color, 0.10 * m_fade->value()));
      p.drawRoundedRect(box, 10, 10);
    }
    if (m_divider) p.fillRect(QRectF(8, height() - 1, width() - 16, 1), c.text(0.06));
    paintBadge(p, QRectF(8, (height() - kDonutBadge) / 2, kDonutBadge, kDonutBadge));
  }

 private:
  // A rounded square: the coin's image when it has arrived, else its letter on a tint of the
  // segment's colour.
  void paintBadge(QPainter& p, const QRectF& sq) {
    QPainterPath clip;
    clip.addRoundedRect(sq, 9, 9);
    if (!m_image.isNull()) {
      const double dpr = devicePixelRatioF();
      // The target is in device pixels. The image is rescaled only when that size changes, such as
      // on a new pixel ratio.
      const QSize target(int(std::ceil(sq.width() * dpr)), int(std::ceil(sq.height() * dpr)));
      if (m_scaled.size() != target) {
        // Expanding fills the whole square, and the clip trims whatever overflows.
        m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
      }
      p.save();
      p.setClipPath(clip);
      p.drawPixmap(sq.topLeft(), m_scaled);
      p.restore();
      return;
    }
    p.fillPath(clip, AppColors::withAlpha(m_segment.color, 0.16));
    p.setFont(Fonts::ui(13, QFont::Bold));
    p.setPen(AppColors::of(this).ink(m_segment.color));
    // The fallback when no image is ready: the segment's letter on a 16% tint of its colour.
    p.drawText(sq, Qt::AlignCenter, CoinIcon::letterFor(m_segment.label).toUpper());
  }

  void loadIcon() {
    // URLs that cannot be fetched, including the empty one for "Other", keep the letter.
    if (!NetworkImageCache::isFetchable(m_url)) return;
    const QImage ready = NetworkImageCache::cached(m_url);
    if (!ready.isNull()) {
      m_image = ready;
      return;
    }
    fetchIcon(m_url);
  }
  // A coroutine: the row can be deleted by rebuild, or given another URL, while the load is
  // pending.
  QCoro::Task<> fetchIcon(QString url) {
    QPointer<DonutAssetRow> self(this);
    QImage img;
    try {
      img = co_await NetworkImageCache::load(url);
    } catch (...) {
      co_return;  // the letter stays
    }
    // Drops the result when the row is gone or its URL has changed since the request.
    if (!self || url != m_url) co_return;
    m_image = img;
    // Clears the scaled copy, so paintBadge scales the new image.
    m_scaled = {};
    update();
  }

  AllocationDonut* m_owner;
  int m_index;
  bool m_divider = false;
  bool m_hovered = false;
  DonutSegment m_segment;
  QString m_url;
  QImage m_image;
  QPixmap m_scaled;
  Anim* m_fade;
  ElidedLabel* m_label;
  ElidedLabel* m_value;
  ElidedLabel* m_share;
};

// ---- the view --------------------------------------------------------------------------------

AllocationDonut::AllocationDonut(QWidget* parent) : QWidget(parent) {
  setObjectName("allocationDonut");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);  // as tall as its content
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Holds the ring and the list, and is hidden as a whole when there is nothing to show.
  m_content = new QWidget(this);
  outer->addWidget(m_content);
  m_box = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
  m_box->setContentsMargins(0, 0, 0, 0);
  m_ring = new DonutRing(this, m_content);
  m_list = new QWidget(m_content);
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(0, 0, 0, 0);
  m_listLayout->setSpacing(0);
  m_listLayout->addStretch(1);  // rows keep their height; the ring may be the taller side
  m_entrance = new Anim(this, 0);
  // Each tick of the entrance pushes a snapshot with the new progress.
  m_entrance->onTick = [this] { pushPainter(); };
  // The layout must exist before rebuild inserts rows into the list.
  applyLayout();
  rebuild();
  // Amounts follow the display currency.
  Currency::notifier().listen(this, [this] { rebuild(); });
}

AllocationDonut::~AllocationDonut() = default;

QColor AllocationDonut::colorFor(int index) { return QColor(kDonutPalette[index % 8]); }

QList<DonutSegment> AllocationDonut::_segmentsFrom(const QList<ExchangeHolding>& holdings) {
  QList<ExchangeHolding> valued;
  // Holdings without a value, or with zero or less, are left out.
  for (const ExchangeHolding& h : holdings)
    if (h.valueUsd > 0) valued.append(h);
  // The sort is stable, so holdings of equal value keep their input order.
  std::stable_sort(valued.begin(), valued.end(),
                   [](const ExchangeHolding& a, const ExchangeHolding& b) { return a.valueUsd > b.valueUsd; });
  QList<DonutSegment> out;
  double rest = 0;
  // With seven valued holdings, the five largest get their own segments and "Other" holds the sum
  // of the last two.
  for (int i = 0; i < valued.size(); ++i) {
    if (i < kDonutOwnSegments)
      out.append({isolatedRun(valued[i].asset), *valued[i].valueUsd, colorFor(i), valued[i].iconUrl});
    else
      rest += *valued[i].valueUsd;
  }
  // "Other" is grey and has no icon URL, so its row shows a letter.
  if (rest > 0) out.append({QStringLiteral("Other"), rest, QColor(kOtherRgb), {}});
  return out;
}

QString AllocationDonut::_fmtPct(double pct) {
  // 0.05 gives "<0.1%", while 0 gives "0.0%".
  if (pct > 0 && pct < 0.1) return QStringLiteral("<0.1%");
  return NumberText::fixed(pct, 1) + "%";
}

QList<double> AllocationDonut::_normalizedSweeps(const QList<DonutSegment>& segments, double total) {
  QList<double> angles;
  // A total of zero, less, or NaN gives no angles.
  if (!(total > 0)) return angles;
  double sum = 0;
  for (const DonutSegment& s : segments) {
    // Values of 999.5 and 0.5 give about 6.28004 and 0.00314 radians, and the second is raised to
    // 0.06.
    angles.append(std::max(kMinAngle, s.value / total * kDonutTwoPi));
    sum += angles.last();
  }
  // In that example the sum is 6.34004, so the largest drops by the 0.05685 excess to 6.22319, and
  // the sum becomes exactly one turn.
  if (sum > kDonutTwoPi && !angles.isEmpty()) {
    const auto largest = std::max_element(angles.begin(), angles.end());  // the first of equals
    *largest = std::max(kMinAngle, *largest - (sum - kDonutTwoPi));
  }
  return angles;
}

std::optional<int> AllocationDonut::_sliceAt(QPointF point, const QList<double>& angles) {
  const QPointF d = point - QPointF(kBox / 2.0, kBox / 2.0);
  const double dist = std::hypot(d.x(), d.y());
  // Outside the band, including the hole, nothing is hit.
  if (dist < kHoleRadius || dist > kOuterRadius) return std::nullopt;
  // atan2 counts from three o'clock and, with y downward, clockwise. Adding π/2 moves the zero to
  // twelve o'clock: a point straight above the centre, d = (0, −65), gives −π/2 + π/2 = 0.
  double angle = std::atan2(d.y(), d.x()) + std::numbers::pi / 2;
  if (angle < 0) angle += kDonutTwoPi;
  double at = 0;
  for (int i = 0; i < angles.size(); ++i) {
    // Uses the full angles, gaps included, so a point in a gap belongs to the segment before it.
    if (angle >= at && angle < at + angles[i]) return i;
    at += angles[i];
  }
  return std::nullopt;
}

void AllocationDonut::setHoldings(QList<ExchangeHolding> holdings) {
  const QList<DonutSegment> segments = _segmentsFrom(holdings);
  // The same segments cause no rebuild, so the entrance and the rows stay as they are.
  if (segments == m_segments) return;
  m_segments = segments;
  // Clears a hover whose segment no longer exists.
  if (m_hovered && *m_hovered >= m_segments.size()) m_hovered.reset();
  rebuild();
}

void AllocationDonut::rebuild() {
  m_total = 0;
  for (const DonutSegment& s : m_segments) m_total += s.value;
  m_angles = _normalizedSweeps(m_segments, m_total);
  // With nothing of value, the content is hidden and the height collapses to 0.
  const bool empty = !(m_total > 0);
  m_content->setVisible(!empty);
  setMaximumHeight(empty ? 0 : QWIDGETSIZE_MAX);
  while (m_rows.size() > m_segments.size()) delete m_rows.takeLast();
  for (int i = 0; i < m_segments.size(); ++i) {
    const bool divider = i + 1 < m_segments.size();
    if (i >= m_rows.size()) {
      m_rows.append(new DonutAssetRow(this, m_list, i, divider));
      // Inserting at i keeps the stretch after the last row.
      m_listLayout->insertWidget(i, m_rows.last());
    }
    m_rows[i]->set(m_segments[i], m_total);
    m_rows[i]->setHovered(m_hovered == i);
  }
  pushPainter();
  // A hidden widget starts its entrance later, from showEvent.
  if (isVisible()) startEntrance();
  updateGeometry();
}

void AllocationDonut::pushPainter() {
  DonutPainter d;
  d.angles = m_angles;
  for (const DonutSegment& s : m_segments) d.colors.append(s.color);
  // Progress stays 0 until the entrance starts, so no segment is drawn before then.
  d.progress = m_entered ? m_entrance->value() : 0;
  d.hovered = m_hovered;
  m_ring->setPainter(std::move(d));
  const QStringList lines = centerLines();
  m_ring->setCentre(lines, m_hovered ? m_segments[*m_hovered].color : QColor());
}

void AllocationDonut::setHovered(std::optional<int> index) {
  // Out-of-range indices are treated as no hover.
  if (index && (*index < 0 || *index >= m_segments.size())) index.reset();
  if (index == m_hovered) return;
  m_hovered = index;
  for (int i = 0; i < m_rows.size(); ++i) m_rows[i]->setHovered(m_hovered == i);
  pushPainter();
}

// For example "TOTAL", the amount, then "1 asset" or "3 assets". A hover shows the segment's name,
// amount and share.
QStringList AllocationDonut::centerLines() const {
  if (m_hovered && *m_hovered < m_segments.size()) {
    const DonutSegment& s = m_segments[*m_hovered];
    return {s.label.toUpper(), Currency::format(s.value, true), _fmtPct(m_total > 0 ? s.value / m_total * 100 : 0)};
  }
  const qsizetype n = m_segments.size();
  return {QStringLiteral("TOTAL"), Currency::format(m_total, true),
          QString::number(n) + (n == 1 ? " asset" : " assets")};
}

// Wide from 330 pixels up.
bool AllocationDonut::isWide() const { return width() >= kWideFrom; }

QWidget* AllocationDonut::ring() const { return m_ring; }

int AllocationDonut::ringUpdates() const { return m_ring->updates(); }

QList<QWidget*> AllocationDonut::rows() const {
  QList<QWidget*> out;
  for (DonutAssetRow* r : m_rows) out.append(r);
  return out;
}

void AllocationDonut::applyLayout() {
  const bool wide = isWide();
  while (m_box->count()) delete m_box->takeAt(0);
  if (wide) {
    m_box->setDirection(QBoxLayout::LeftToRight);
    // The ring widget already includes 20 pixels of room, so the wide gap becomes 22 − 20 = 2. The
    // narrow one, 16 − 20, is clamped to 0.
    m_box->setSpacing(kDonutWideGap - int(DonutPainter::kRoom));
    m_box->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_box->addWidget(m_list, 1);
  } else {
    m_box->setDirection(QBoxLayout::TopToBottom);
    m_box->setSpacing(std::max(0, kDonutNarrowGap - int(DonutPainter::kRoom)));
    m_box->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_box->addWidget(m_list);
  }
}

void AllocationDonut::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool wide = isWide();
  // Rebuilds the layout only when the width crosses kWideFrom.
  if (wide != (m_box->direction() == QBoxLayout::LeftToRight)) applyLayout();
}

void AllocationDonut::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // startEntrance ignores this when the entrance has already run or there is nothing to show.
  startEntrance();
}

// The entrance runs once, when the ring is first on screen with something to show.
void AllocationDonut::startEntrance() {
  // Once m_entered is set, later holdings and shows keep the ring fully drawn, without a new
  // entrance.
  if (m_entered || !(m_total > 0)) return;
  m_entered = true;
  m_entrance->start(0, 1, kEntranceMs, QEasingCurve::OutCubic);
  pushPainter();
}
