#include "widgets/common/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>

#include "ui/theme.h"
#include "ui/anim.h"

namespace {
constexpr int kIndicatorSize = 40;
constexpr double kStroke = 2.5;
constexpr double kDragSlop = 8;          // movement before a press becomes a pull
constexpr double kDragResistance = 0.6;  // the indicator moves slower than the pointer
constexpr double kWheelStep = 30;        // pixels per wheel notch
constexpr int kWheelSettleMs = 220;      // a pause in wheel events lets go of the pull
constexpr int kSlideMs = 200;
constexpr int kTurnMs = 1333;
}  // namespace

// The round badge that follows the pull: an accent arc on the surface colour, growing with the
// pull and turning while the action runs.
class PullToRefresh::Indicator : public QWidget {
 public:
  explicit Indicator(PullToRefresh* owner) : QWidget(owner), m_owner(owner) {
    setFixedSize(kIndicatorSize + 8, kIndicatorSize + 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const double pull = m_owner->pull();
    const bool running = m_owner->isRefreshing();
    const double reach = std::clamp(pull / kTrigger, 0.0, 1.0);
    p.setOpacity(running ? 1.0 : std::clamp(reach * 1.5, 0.0, 1.0));

    const QRectF disc(4, 3, kIndicatorSize, kIndicatorSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, c.isDark ? 140 : 50));
    p.drawEllipse(disc.adjusted(-1, 0, 1, 2.5));
    p.setBrush(c.surface());
    // A hairline keeps the disc apart from cards of the same colour underneath.
    p.setPen(QPen(c.text(0.1), 1));
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);

    const QRectF ring = disc.adjusted(11, 11, -11, -11);
    QPen pen(AppColors::accent(), kStroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (running) {
      const double t = m_owner->m_spin->value();
      const double sweep = 30.0 + 240.0 * (0.5 - 0.5 * qCos(t * 2.0 * M_PI));
      const double start = 90.0 - t * 720.0;
      p.drawArc(ring, int(start * 16), int(-sweep * 16));
    } else {
      // The arc closes as the pull nears the point where letting go refreshes.
      const double sweep = 20.0 + 250.0 * reach;
      const double start = 90.0 - 180.0 * std::clamp(pull / kMaxPull, 0.0, 1.0);
      p.drawArc(ring, int(start * 16), int(-sweep * 16));
    }
  }

 private:
  PullToRefresh* m_owner;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Action action, QWidget* parent)
    : QWidget(parent), m_area(area), m_action(std::move(action)) {
  setObjectName("pullToRefresh");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(area);

  m_pull = new Anim(this, 0.0);
  m_pull->onTick = [this] { placeIndicator(); };
  m_spin = new Anim(this, 0.0);
  m_spin->onTick = [this] { m_indicator->update(); };
  m_indicator = new Indicator(this);
  m_indicator->setObjectName("pullIndicator");
  m_indicator->hide();

  m_wheelSettle = new QTimer(this);
  m_wheelSettle->setSingleShot(true);
  m_wheelSettle->setInterval(kWheelSettleMs);
  connect(m_wheelSettle, &QTimer::timeout, this, &PullToRefresh::release);

  area->viewport()->installEventFilter(this);
  // Presses on the content's children never reach the viewport, so the drag is watched
  // application-wide and matched against the area.
  qApp->installEventFilter(this);
}

double PullToRefresh::pull() const { return m_pull->value(); }

bool PullToRefresh::atTop() const {
  const QScrollBar* bar = m_area ? m_area->verticalScrollBar() : nullptr;
  return !bar || bar->value() <= bar->minimum();
}

bool PullToRefresh::inArea(QObject* o) const {
  if (!m_area || !o->isWidgetType()) return false;
  QWidget* viewport = m_area->viewport();
  auto* w = static_cast<QWidget*>(o);
  return w == viewport || viewport->isAncestorOf(w);
}

void PullToRefresh::setPull(double px) {
  m_pull->stop();
  m_pull->setValue(std::clamp(px, 0.0, kMaxPull));
}

void PullToRefresh::placeIndicator() {
  const double pull = m_pull->value();
  const bool visible = pull > 0.5 || m_running;
  m_indicator->setVisible(visible);
  if (!visible) return;
  const int x = (width() - m_indicator->width()) / 2;
  const int y = int(std::round(pull)) - m_indicator->height();
  m_indicator->move(x, y);
  m_indicator->raise();
  m_indicator->update();
}

void PullToRefresh::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeIndicator();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      if (m_cancelling || !inArea(watched)) break;
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) break;
      m_armed = !m_running && atTop() && isVisible();
      m_dragging = false;
      m_pressY = me->globalPosition().y();
      m_pressTarget = static_cast<QWidget*>(watched);
      break;
    }
    case QEvent::MouseMove: {
      if (!m_armed || m_cancelling || !inArea(watched)) break;
      auto* me = static_cast<QMouseEvent*>(e);
      if (!(me->buttons() & Qt::LeftButton)) {
        m_armed = m_dragging = false;
        break;
      }
      const double dy = me->globalPosition().y() - m_pressY;
      if (!m_dragging) {
        if (dy < -kDragSlop) m_armed = false;
        if (dy <= kDragSlop) break;
        m_dragging = true;
        // Whatever was pressed lets go without a click: the gesture is a pull, not a tap.
        if (m_pressTarget) {
          m_cancelling = true;
          const QPointF away(-100000, -100000);
          QMouseEvent cancel(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton,
                             me->modifiers());
          QApplication::sendEvent(m_pressTarget, &cancel);
          m_cancelling = false;
        }
      }
      setPull((dy - kDragSlop) * kDragResistance);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (m_cancelling || !inArea(watched)) break;
      const bool wasDragging = m_dragging;
      m_armed = m_dragging = false;
      if (!wasDragging) break;
      release();
      return true;
    }
    case QEvent::Wheel: {
      if (!m_area || watched != m_area->viewport() || m_running) break;
      auto* we = static_cast<QWheelEvent*>(e);
      const double step = !we->pixelDelta().isNull() ? we->pixelDelta().y() : we->angleDelta().y() / 120.0 * kWheelStep;
      if (step > 0 && atTop()) {
        setPull(pull() + step * kDragResistance);
        m_wheelSettle->start();
        return true;
      }
      if (step < 0 && pull() > 0) {
        setPull(pull() + step);
        m_wheelSettle->start();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

void PullToRefresh::release() {
  m_wheelSettle->stop();
  if (m_running) return;
  if (pull() >= kTrigger) {
    refresh();
    return;
  }
  m_pull->animateTo(0.0, kSlideMs);
}

void PullToRefresh::refresh() {
  if (m_running) return;
  m_running = true;
  _run();
}

QCoro::Task<> PullToRefresh::_run() {
  QPointer<PullToRefresh> self(this);
  m_pull->animateTo(kRestPull, kSlideMs);
  m_spin->loop(0.0, 1.0, kTurnMs);
  placeIndicator();
  // The action is copied into this frame: it must outlive the control if the control goes first.
  const Action action = m_action;
  try {
    if (action) co_await action();
  } catch (...) {
    // The owner of the action reports its own failures.
  }
  if (!self) co_return;
  m_running = false;
  m_spin->stop();
  m_pull->animateTo(0.0, kSlideMs);
  placeIndicator();
  Q_EMIT refreshed();
}
