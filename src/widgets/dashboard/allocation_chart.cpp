/*
 * Shows the wallet allocation card: a donut ring with a total in its hole, and beside it one
 * legend row per holding, or a skeleton, an error with Retry, or an empty or dust message. A
 * loader coroutine fills m_state, and each read calls render(), which throws away the body and
 * builds it again for the kind that bodyKind() picks. _sweeps turns shares into arc lengths for
 * _DonutPainter, and _centreAmountRect fits the centre amount inside the hole. When the display
 * currency changes, the money labels and the ring repaint in place without a rebuild. A resize of
 * the body host flips the ring between beside and above the rows.
 */
#include "widgets/dashboard/allocation_chart.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "services/currency.h"
#include "ui/server_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "widgets/common/load_views.h"
#include "widgets/dashboard/card_read.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "widgets/common/network_image.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/refresh_button.h"

namespace {
// A full turn in radians; the sweeps of all drawn slices add up to about this.
constexpr double kAllocTwoPi = 2 * std::numbers::pi;
// Fallback slice colours, taken by a segment's position when its own colour does not parse.
const QRgb kAllocPalette[] = {0xFF6C63FF, 0xFF00E5A0, 0xFFF7931A, 0xFF7B9CF4, 0xFFFF5C5C, 0xFF9945FF};

// A placeholder row while the allocation loads: a faint dot and a faint bar over a share of the
// width left beside it.
class AllocSkeletonRow : public QWidget {
 public:
  // Eighteen pixels tall, the same as the dot's diameter, so the 9 px bar at y 4.5 sits centred
  // beside it.
  AllocSkeletonRow(int index, QWidget* parent) : QWidget(parent), m_index(index) {
    setObjectName("allocationSkeleton");
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // The index is wrapped into 0..3 even when negative, so the rows taper and then repeat: 5 gives
  // 0.75 and -1 gives 0.45.
  static double fraction(int index) {
    static const double fractions[] = {0.9, 0.75, 0.6, 0.45};
    return fractions[((index % 4) + 4) % 4];
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    beginPlaceholderShapes(p, AppColors::of(this).text());
    p.drawEllipse(QRectF(0, 0, 18, 18));
    // The width left after the 18 px dot and an 8 px gap, which is why the bar starts at x 26; it
    // is clamped to 0 when the row is narrower than that.
    const double free = std::max(0.0, width() - 18.0 - 8.0);
    p.drawRoundedRect(QRectF(26, 4.5, free * fraction(m_index), 9), 4.5, 4.5);
  }

 private:
  int m_index;
};

// A slice's icon: the image clipped to a circle once it has arrived; the dot in the slice's
// colour when there is no address, while it loads and when it fails.
class AllocIcon : public NetworkImage {
 public:
  AllocIcon(const QString& url, QColor color, QWidget* parent)
      : NetworkImage(url, QString(), 18, parent), m_color(color) {
    setObjectName("allocationIcon");
  }
  QColor color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (showsImage()) return NetworkImage::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(0, 0, 18, 18));
  }

 private:
  QColor m_color;
};

// The ring with "TOTAL" and an amount in its middle.
class AllocationRing : public QWidget {
 public:
  // amount: the centre text, asked for at each paint so that it follows the display currency.
  AllocationRing(_DonutPainter painter, std::function<QString()> amount, QWidget* parent)
      : QWidget(parent), m_painter(std::move(painter)), m_amount(std::move(amount)) {
    setObjectName("allocationRing");
    setFixedSize(130, 130);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A copy takes the track colour from the current theme at each paint and leaves the stored
    // painter untouched.
    _DonutPainter painter = m_painter;
    painter.track = AppColors::of(this).text(0.06);
    painter.paint(p, size());
    const AppColors c = AppColors::of(this);
    p.setFont(Fonts::ui(9.5, QFont::DemiBold));
    p.setPen(c.secondaryText(0.45));
    // The label fills the band from 40 to 56; the amount's line starts at 56, the kLineTop that
    // _centreAmountRect uses.
    p.drawText(QRectF(0, 40, 130, 16), Qt::AlignCenter, QStringLiteral("TOTAL"));
    QFont f;
    const QString amount = m_amount();
    // The font comes back shrunk until the amount fits the hole, and the box is at most as wide as
    // the hole allows.
    const QRectF box = AllocationChart::_centreAmountRect(amount, &f);
    p.setFont(f);
    p.setPen(c.text());
    // One extra pixel of allowance keeps a text whose measured width equals the box from being
    // elided by rounding.
    p.drawText(box, Qt::AlignCenter, TextLines::elided(amount, QFontMetricsF(f), box.width() + 1));
  }

 private:
  _DonutPainter m_painter;
  std::function<QString()> m_amount;
};
}  // namespace

void _DonutPainter::paint(QPainter& p, const QSizeF& size) const {
  const QPointF centre(size.width() / 2, size.height() / 2);
  // Subtracting the 22 px stroke makes the stroke's outer edge meet the widget's edge: at 130 px
  // the radius is 54, and 54 + 11 = 65, half the side.
  const double radius = (size.width() - 22) / 2;
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPen pen(track, 22);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The full track is drawn first, so the slices cover it and the gaps between them show it.
  p.drawEllipse(box);
  // Angles run clockwise from twelve; Qt's arcs run counter-clockwise from three, in 1/16 degrees.
  double angle = -std::numbers::pi / 2;
  for (qsizetype i = 0; i < sweeps.size(); ++i) {
    // Each slice is shortened by 0.05 rad and starts 0.025 rad late, leaving a gap of 0.05 rad
    // between neighbours; a sweep of 0.05 or less draws nothing.
    const double length = std::max(0.0, sweeps[i] - 0.05);
    if (length > 0) {
      pen.setColor(colors.value(i));
      p.setPen(pen);
      const double start = angle + 0.025;
      // Radians become sixteenths of a degree and are negated for Qt's counter-clockwise arcs: a
      // start of -pi/2 gives 1440, twelve o'clock.
      p.drawArc(box, int(std::lround(-start * 180 / std::numbers::pi * 16)),
                int(std::lround(-length * 180 / std::numbers::pi * 16)));
    }
    // The angle moves on by the whole sweep, drawn or not, so each later slice keeps its place.
    angle += sweeps[i];
  }
}

AllocationChart::AllocationChart(QWidget* parent, Loader loader) : SurfaceCard(parent, 14), m_loader(std::move(loader)) {
  setObjectName("allocationChart");
  // With no loader given, the card reads the allocation from a WalletService of its own.
  if (!m_loader)
    m_loader = []() -> QCoro::Task<WalletResult<WalletAllocation>> {
      WalletService service;
      co_return co_await service.allocation();
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(TextLabel::styled(QStringLiteral("Allocation"), 16, QFont::Bold, 1, this));
  m_subtitle = TextLabel::styled({}, 12, QFont::Normal, 0.5, this);
  m_subtitle->setObjectName("allocationSubtitle");
  texts->addWidget(m_subtitle);
  head->addLayout(texts, 1);
  head->addWidget(new RefreshButton([this]() -> QCoro::Task<> { co_await _load(); }, 18, this), 0, Qt::AlignTop);
  column->addLayout(head);
  // The stale line's own action reloads the card as well.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "allocation", [this] { _load(); });
  stale.text->setText(QStringLiteral("The allocation could not be refreshed. These figures are from before."));
  m_staleLine = stale.view;
  column->addWidget(m_staleLine);
  m_bodyHost = new QWidget(this);
  m_body = new QVBoxLayout(m_bodyHost);
  m_body->setContentsMargins(0, 0, 0, 0);
  // Through eventFilter, a resize of the body host re-runs applyFrame.
  m_bodyHost->installEventFilter(this);
  column->addWidget(m_bodyHost);
  // Only the amounts follow the currency: the legend values and the ring's centre.
  Currency::notifier().listen(this, [this] {
    m_money.refresh();
    if (m_ring) m_ring->update();
  });
  // Renders at once, before the first read finishes, so the card opens on its skeleton rows.
  render();
  detachTask(this, [](AllocationChart* self) { return self->_load(); });
}

// Worked example: shares 50, 30 and 20 give pi, 0.6 pi and 0.4 pi. A share too small to see is
// raised to 0.06 rad: with 99.9 and 0.1 the sweeps are about 6.277 and 0.06, and the 0.054 over a
// full turn is then taken from the larger one.
QList<double> AllocationChart::_sweeps(const QList<AllocationSegment>& segments) {
  // A segment without its share is not drawn: it has no arc to take.
  double sum = 0;
  for (const AllocationSegment& s : segments) sum += s.percent.value_or(0);
  QList<double> sweeps;
  // Zero or negative sums land here; a NaN sum skips this branch and goes on to the proportional
  // one.
  if (!(sum > 0) && !std::isnan(sum)) {
    // Shares that are all 0 split the ring evenly among themselves; with no share read at all the
    // ring is its bare track, never slices drawn from nothing.
    const auto shared = std::count_if(segments.begin(), segments.end(), [](const AllocationSegment& s) { return s.percent.has_value(); });
    // With three shares of 0 and one missing, each of the three gets 2pi/3 and the missing one
    // gets 0. With none read, the max with 1 only avoids dividing by zero, since no segment
    // receives the value.
    const double each = kAllocTwoPi / std::max<qsizetype>(1, shared);
    for (const AllocationSegment& s : segments) sweeps << (s.percent ? each : 0.0);
    return sweeps;
  }
  double total = 0;
  for (const AllocationSegment& s : segments) {
    if (!s.percent) {
      sweeps << 0;
      continue;
    }
    const double v = *s.percent / sum * kAllocTwoPi;
    // A NaN sweep is kept as it is and is not raised to the minimum.
    sweeps << (std::isnan(v) ? v : std::max(v, 0.06));
    total += sweeps.last();
  }
  const double excess = total - kAllocTwoPi;
  if (excess > 0 && !sweeps.isEmpty()) {
    qsizetype largest = 0;
    for (qsizetype i = 1; i < sweeps.size(); ++i)
      if (sweeps[i] > sweeps[largest]) largest = i;
    // Only the largest slice gives up the excess, and it never goes below 0.06, so the total can
    // still pass a full turn when that slice cannot absorb it all.
    sweeps[largest] = std::max(sweeps[largest] - excess, 0.06);
  }
  return sweeps;
}

// Counts segments with no share; an empty result tells render to leave the note out.
QString AllocationChart::unsharedNote(const QList<AllocationSegment>& segments) {
  const auto count = std::count_if(segments.begin(), segments.end(), [](const AllocationSegment& s) { return !s.percent; });
  if (count == 0) return {};
  return count == 1 ? QStringLiteral("1 holding came without its share and is not drawn in the ring.")
                    : QString::number(count) + " holdings came without their share and are not drawn in the ring.";
}

QColor AllocationChart::_colorFor(const AllocationSegment& segment, int position) {
  const QString hex = QString(segment.color).remove('#').trimmed();
  bool ok = false;
  const uint rgb = hex.toUInt(&ok, 16);
  // Only exactly six hex digits are accepted once '#' is removed and spaces are trimmed: "#1A2B3C"
  // becomes opaque 1A2B3C, while "FFF" or eight digits fall back to the palette, where position 7
  // takes entry 1.
  if (hex.size() == 6 && ok) return QColor::fromRgb(0xFF000000u | rgb);
  return QColor::fromRgba(kAllocPalette[((position % 6) + 6) % 6]);
}

QRectF AllocationChart::_centreAmountRect(const QString& amount, QFont* font) {
  // The amount's line sits in the ring's hole, below its centre; how wide it may be depends on
  // how far its top and bottom reach from the centre. A long toman total would otherwise run
  // into the ring at 92 px.
  constexpr double kCanvas = 130, kStroke = 22, kLineTop = 56, kLineHeight = 26, kClearance = 3;
  // The ring's radius (130 - 22) / 2 = 54, less half the stroke (11), is an inner radius of 43;
  // with 3 px of clearance the text may reach 40 from the centre.
  const double hole = (kCanvas - kStroke) / 2 - kStroke / 2 - kClearance;
  const double centre = kCanvas / 2;
  QFont f = Fonts::ui(15, QFont::Bold);
  double width = 0, height = 0, room = 0;
  for (;;) {
    const QFontMetricsF fm(f);
    width = fm.horizontalAdvance(amount);
    height = fm.height();
    const double mid = kLineTop + kLineHeight / 2;
    // The line's middle is 69, four pixels below the centre at 65, so reach works out to 4 +
    // height/2. A 20 px line reaches 14, giving a room of 2 * sqrt(1600 - 196), about 74.9.
    const double reach = std::max(std::abs(mid - height / 2 - centre), std::abs(mid + height / 2 - centre));
    room = std::min(92.0, 2 * std::sqrt(std::max(0.0, hole * hole - reach * reach)));
    // The font loses one pixel per pass until the amount fits or it reaches 8 px.
    if (width <= room || f.pixelSize() <= 8) break;
    f.setPixelSize(f.pixelSize() - 1);
  }
  if (font) *font = f;
  // At the smallest size a text that still overflows gets a box only as wide as the room; the
  // ring's paint then elides it.
  const double w = std::min(width, room);
  return QRectF(centre - w / 2, kLineTop + (kLineHeight - height) / 2, w, height);
}

QString AllocationChart::_pct(double percent) {
  // Positive values below 0.1 read "<0.1%". At 10 and above no decimal is shown (12.34 gives
  // "12%"); below that one is shown (3.456 gives "3.5%", 0 gives "0.0%").
  if (percent > 0 && percent < 0.1) return QStringLiteral("<0.1%");
  return QString::number(percent, 'f', percent >= 10 ? 0 : 1) + "%";
}

QString AllocationChart::dustLine(qint64 n) {
  return QStringLiteral("+ %1 dust %2 hidden").arg(n).arg(n == 1 ? "asset" : "assets");
}

QString AllocationChart::onlyDustMessage(qint64 n) {
  return QStringLiteral("Only dust balances\n%1 %2 under $0.01 in total").arg(n).arg(n == 1 ? "asset" : "assets");
}

QString AllocationChart::_subtitle() const {
  const WalletAllocation* allocation = m_state.lastValue();
  // The wallet count is added only when there is a non-empty allocation to describe.
  if (!allocation || allocation->isEmpty()) return QStringLiteral("On-chain breakdown");
  const qint64 n = allocation->walletCount;
  return QStringLiteral("On-chain breakdown \u00b7 ") +
         (n == 1 ? QStringLiteral("1 wallet") : QStringLiteral("%1 wallets").arg(n));
}

QString AllocationChart::bodyKind() const {
  // A refusal is shown even over an allocation read before; a reload shows the one held.
  if (showsCardFailure(m_state)) return "error";
  const WalletAllocation* allocation = m_state.lastValue();
  if (!allocation) return "loading";
  if (!allocation->isEmpty()) return "chart";
  // Checked only after isEmpty, so "dust" is always an empty allocation whose balances are all
  // dust.
  if (allocation->isOnlyDust()) return "dust";
  return "empty";
}

QCoro::Task<> AllocationChart::_load(bool quiet) {
  // The quiet flag and the failure text go to readCardFigures, which calls render after it updates
  // m_state.
  return readCardFigures(this, &m_state, m_loader, quiet, QStringLiteral("Could not load the allocation."),
                         [this] { render(); });
}

void AllocationChart::render() {
  m_subtitle->setText(_subtitle());
  // The old money labels are dropped before the body that holds them is deleted, so a currency
  // change cannot reach them.
  m_money.clear();
  // The body is made afresh in its own widget; the old one goes with its children.
  clearLayout(m_body);
  const QString kind = bodyKind();
  // In the error kind the message already stands in for the figures, so the stale line is hidden.
  m_staleLine->setVisible(m_state.isStale() && kind != "error");
  const WalletAllocation* allocation = m_state.lastValue();
  auto* host = new QWidget(m_bodyHost);
  auto* frame = new QBoxLayout(QBoxLayout::LeftToRight);
  frame->setSpacing(20);
  auto* content = new QVBoxLayout;
  content->setSpacing(8);
  // An em dash in the centre while loading or after an error.
  std::function<QString()> amount = [] { return QStringLiteral("\u2014"); };
  _DonutPainter painter;
  if (kind == "chart") {
    painter.sweeps = _sweeps(allocation->segments);
    for (int i = 0; i < allocation->segments.size(); ++i) {
      const AllocationSegment& s = allocation->segments[i];
      const QColor color = _colorFor(s, i);
      painter.colors << color;
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addWidget(new AllocIcon(s.icon, color, host));
      auto* sym = ElidedLabel::styled(isolatedRun(s.symbol), 13, QFont::DemiBold, {}, host);
      row->addWidget(sym, 1);
      row->addWidget(m_money.add(TextLabel::styled({}, 12.5, QFont::Normal, 0.6, host),
                                 [v = s.valueUsd] { return Currency::format(v, true); }));
      // A holding with no share shows the no-figure mark instead of a percentage.
      row->addWidget(TextLabel::styled(s.percent ? _pct(*s.percent) : NumberText::kNoFigure, 12.5, QFont::Bold, 1, host));
      content->addLayout(row);
    }
    if (const QString note = unsharedNote(allocation->segments); !note.isEmpty()) {
      auto* line = TextLabel::styled(note, 12, QFont::Normal, 0.45, host);
      line->setObjectName("allocationUnshared");
      line->setWordWrap(true);
      content->addWidget(line);
    }
    // Segments the answer sent that could not be read: not drawn, and the line says how many.
    const LoadViews::LeftOutLine leftOut = LoadViews::leftOutLine(host, "allocation");
    leftOut.show(allocation->segments.leftOut, QStringLiteral("holding"), QStringLiteral("holdings"));
    content->addWidget(leftOut.view);
    if (allocation->dustCount > 0) content->addWidget(TextLabel::styled(dustLine(allocation->dustCount), 12, QFont::Normal, 0.45, host));
    amount = [v = allocation->totalUsd] { return Currency::format(v, true); };
  } else if (kind == "loading") {
    for (int i = 0; i < 4; ++i) content->addWidget(new AllocSkeletonRow(i, host));
  } else {
    QString text;
    if (kind == "error") {
      text = m_state.error();
    } else {
      // Dust and empty both show a total of zero, in the current currency.
      amount = [] { return Currency::format(0, true); };
      text = kind == "dust" ? onlyDustMessage(allocation->dustCount)
                            : QStringLiteral("No on-chain balances yet.\nAdd a wallet to see your allocation.");
    }
    auto* msg = TextLabel::styled(text, 13, QFont::Normal, 0.55, host);
    msg->setObjectName("allocationMessage");
    msg->setWordWrap(true);
    content->addWidget(msg);
    if (kind == "error") {
      auto* retry = Button::flat(MI::refresh, QStringLiteral("Retry"),
                                 [](const AppColors&) { return AppColors::accent(); }, 13, host);
      connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
      content->addWidget(retry, 0, Qt::AlignLeft);
    }
  }
  content->addStretch(1);
  // A ring is built for every kind; away from the chart kind the painter has no sweeps, so only
  // the track is drawn.
  m_ring = new AllocationRing(painter, amount, host);
  frame->addWidget(m_ring, 0);
  frame->addLayout(content, 1);
  frame->setContentsMargins(0, 0, 0, 0);
  host->setLayout(frame);
  m_frame = frame;
  // Applied now so a new body takes the card's current width at once instead of waiting for the
  // next resize.
  applyFrame();
  m_body->addWidget(host);
  m_host = host;
}

QWidget* AllocationChart::bodyWidget() const { return m_host; }

// Bodies 340 px wide or more keep the ring beside the rows; a width of 0 or below also counts as
// beside.
bool AllocationChart::ringBeside(int bodyWidth) { return bodyWidth >= 340 || bodyWidth <= 0; }

bool AllocationChart::ringShownBeside() const {
  return m_frame && m_frame->direction() == QBoxLayout::LeftToRight;
}

void AllocationChart::applyFrame() {
  // Before the first render there is no frame or ring to arrange.
  if (!m_frame || !m_ring) return;
  // A narrow card stacks the ring above the rows, centred; a wide one keeps it at the left.
  const bool side = ringBeside(m_bodyHost->width());
  m_frame->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_frame->setAlignment(m_ring, side ? Qt::AlignTop : Qt::AlignHCenter);
}

bool AllocationChart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_bodyHost && event->type() == QEvent::Resize) applyFrame();
  // The event always goes on to the base class; this filter never consumes it.
  return SurfaceCard::eventFilter(watched, event);
}
