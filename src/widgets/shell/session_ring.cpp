/*
 * Draws a thin progress ring around a child widget and keeps it in step with the login session
 * read from AuthService. The constructor sizes the ring from the child size, gap and stroke,
 * reparents the child into its centre, and starts both a one-second ShownTimer and the start()
 * coroutine, which takes the first reading once the token has loaded. Each _tick reads progress
 * and time left, refreshes the tooltip, and asks for a repaint only when the arc would visibly
 * change. paintEvent records what it drew in m_painted, which the next tick compares against.
 */
#include "widgets/shell/session_ring.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "ui/shown_timer.h"
#include "ui/theme.h"
#include "services/auth_service.h"
#include "ui/tool_tip.h"

namespace {
constexpr int kTickMs = 1000;
constexpr double kTrackAlpha = 0.08;
// Share thresholds for colorFor, compared with a strict greater-than, so exactly 0.5 is amber and
// exactly 0.2 is already the down colour.
constexpr double kCalmAbove = 0.5;
constexpr double kWarnAbove = 0.2;
}  // namespace

SessionRing::SessionRing(QWidget* child, double childSize, double strokeWidth, double gap, QWidget* parent)
    : QWidget(parent), m_child(child), m_childSize(childSize), m_stroke(strokeWidth), m_gap(gap) {
  setObjectName("sessionRing");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // sizeHint only reads members set in the initialiser list, so it is already valid here; with the
  // defaults 30 + 2 × (3 + 2.5) gives a fixed 41 × 41.
  setFixedSize(sizeHint());
  if (m_child) {
    m_child->setParent(this);
    // The child lets mouse events through to the ring, and the ring does not handle them, so they
    // reach the ring's parent.
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Until the first reading the tooltip is the "Profile" text used for an unknown time left.
  setPlainToolTip(this, tooltipFor(std::nullopt));
  m_timer = new ShownTimer(this, kTickMs);
  connect(m_timer, &ShownTimer::timeout, this, [this] { _tick(); });
  m_timer->start();
  // Takes a first reading without waiting a full timer interval.
  start();
}

QSize SessionRing::sizeHint() const {
  const int side = int(std::ceil(m_childSize + 2 * (m_gap + m_stroke)));
  return QSize(side, side);
}

QCoro::Task<> SessionRing::start() {
  // The ring can be destroyed while the token request is pending; the guard stops _tick from
  // running on a dead widget.
  QPointer self(this);
  try {
    // Loads a remembered session into memory before the first reading.
    co_await AuthService::getToken();
  } catch (...) {
  }
  if (!self) co_return;
  _tick();
}

void SessionRing::_tick() {
  const auto progress = AuthService::sessionProgress();
  const auto remaining = AuthService::sessionRemaining();
  const QString tip = tooltipFor(remaining);
  if (plainToolTip(tip) != toolTip()) setPlainToolTip(this, tip);
  m_remaining = remaining;
  m_progress = progress;
  // A repaint of the ring repaints the dock and the page under it: it waits until the arc's end
  // has moved a visible step (a quarter of a pixel) or its colour changes, not every second.
  const double side = std::min(width(), height());
  // Moving the share by d moves the arc's end by about d × π × side pixels, so a quarter pixel
  // needs d ≥ 1 / (4π × side); for a 41-pixel ring that is about 0.0019.
  const double step = 1.0 / (4.0 * M_PI * std::max(1.0, side));
  // A repaint is needed when progress appears or disappears, when it drifts a visible step from
  // what was painted, or when it crosses a colour band even by less than a step.
  const bool moved = progress.has_value() != m_painted.has_value() ||
                     (progress && (std::abs(*progress - *m_painted) >= step ||
                                   colorFor(std::clamp(*progress, 0.0, 1.0)) != colorFor(std::clamp(*m_painted, 0.0, 1.0))));
  if (moved) update();
}

QColor SessionRing::colorFor(double progress) {
  if (progress > kCalmAbove) return AppColors::up();
  if (progress > kWarnAbove) return AppColors::amber();
  return AppColors::down();
}

QString SessionRing::tooltipFor(std::optional<std::chrono::seconds> remaining) {
  if (!remaining) return QStringLiteral("Profile");
  const qint64 seconds = remaining->count();
  const qint64 minutes = seconds / 60;
  if (minutes < 1) return QStringLiteral("Session · %1s left").arg(seconds);
  if (minutes < 60) return QStringLiteral("Session · %1m left").arg(minutes);
  return QStringLiteral("Session · %1h %2m left").arg(minutes / 60).arg(minutes % 60);
}

void SessionRing::resizeEvent(QResizeEvent*) {
  // Centres the child; with a 41-pixel ring and a 30-pixel child the offset 5.5 rounds to 6.
  if (!m_child) return;
  const double x = (width() - m_childSize) / 2.0;
  const double y = (height() - m_childSize) / 2.0;
  m_child->setGeometry(int(std::round(x)), int(std::round(y)), int(m_childSize), int(m_childSize));
}

void SessionRing::paintEvent(QPaintEvent*) {
  // Recorded before the early return, so a ring with no progress also counts as painted and _tick
  // stops asking for repaints.
  m_painted = m_progress;
  if (!m_progress) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const double side = std::min(width(), height());
  // The radius keeps the stroke inside the widget: (41 − 2.5) / 2 = 19.25 with the defaults.
  const double r = (side - m_stroke) / 2.0;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c.text(kTrackAlpha), m_stroke));
  p.drawEllipse(circle);
  const double share = std::clamp(*m_progress, 0.0, 1.0);
  // An empty session leaves only the faint track; a zero-length round-capped arc would otherwise
  // draw a dot.
  if (share <= 0.0) return;
  QPen arc(colorFor(share), m_stroke);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // From the top, clockwise (Qt's angles run counter-clockwise in sixteenths of a degree).
  p.drawArc(circle, 90 * 16, -int(std::round(share * 360.0 * 16)));
}
