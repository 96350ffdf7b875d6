/*
 * Runs the stored asynchronous action, one run at a time. onTap starts the _run coroutine unless
 * one is active. _run loops the spin while it awaits the action, then eases the icon on to a full
 * turn, and the animation's finish handler puts it back at rest. paintEvent rotates the icon by
 * the current spin. m_running clears only when that finishing turn ends, so taps during the
 * wind-down are still ignored.
 */
#include "widgets/common/refresh_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPointer>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/icons.h"

namespace {
constexpr int kRefreshTurnMs = 700;
constexpr int kFinishMs = 300;
}  // namespace

RefreshButton::RefreshButton(Action action, int iconSize, QWidget* parent)
    : Pressable(parent), m_action(std::move(action)), m_iconSize(iconSize) {
  setObjectName("refreshButton");
  setAccessibleName("Refresh");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_spin = new Anim(this, 0.0);
  m_spin->onTick = [this] { update(); };
  connect(this, &QAbstractButton::clicked, this, &RefreshButton::onTap);
}

double RefreshButton::spin() const { return m_spin->value(); }

QSize RefreshButton::sizeHint() const { return QSize(m_iconSize + 16, m_iconSize + 16); }

void RefreshButton::onTap() {
  if (m_running) return;
  // The returned task is not awaited; the coroutine runs on by itself past its first suspension.
  _run();
}

QCoro::Task<> RefreshButton::_run() {
  // The action may end after the button is destroyed; this guard tells whether the button still
  // exists after the await.
  QPointer<RefreshButton> self(this);
  m_running = true;
  m_spin->loop(0.0, 1.0, kRefreshTurnMs);
  // The action is copied into this frame: it must outlive the button if the button goes first.
  const Action action = m_action;
  try {
    if (action) co_await action();
  } catch (...) {
    // A failed refresh shows nothing here; the action reports what it needs to.
  }
  // Past this point every line touches members, so a destroyed button must stop here.
  if (!self) co_return;
  // The handler clears itself first so later runs of m_spin do not repeat this reset.
  m_spin->onFinished = [this] {
    m_spin->onFinished = nullptr;
    m_spin->setValue(0.0);
    m_running = false;
    update();
  };
  // Goes on from wherever the loop stands, for example 0.4, to 1.0 in 300 ms, so the icon
  // completes its turn instead of snapping back.
  m_spin->start(m_spin->value(), 1.0, kFinishMs, QEasingCurve::OutCubic);
}

void RefreshButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QRectF r = rect();
  paintHighlight(p, c);
  p.translate(r.center());
  // A negative angle turns counter-clockwise. One whole turn looks the same as rest, so the reset
  // from 1.0 to 0 shows no jump.
  p.rotate(-360.0 * m_spin->value());
  const double s = m_iconSize;
  Icons::paint(p, QRectF(-s / 2.0, -s / 2.0, s, s), MI::refresh, c.text(0.4), s);
}

