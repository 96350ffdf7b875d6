#include "widgets/common/toast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/layers.h"
#include "ui/navigator.h"
#include "ui/soft_shadow.h"
#include "ui/style.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/fade_slide_in.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kTop = 28;
constexpr int kMaxWidth = 420;
constexpr int kToastPadX = 16;
constexpr int kPadY = 12;
constexpr double kToastRadius = 12;
constexpr int kToastIconPx = 18;
constexpr int kToastIconGap = 10;
constexpr int kShadowDown = 8;
constexpr int kShadowBlur = 24;
constexpr int kShadowReach = SoftShadow::reach(kShadowBlur);
constexpr int kEnterMs = 300;
constexpr double kEnterDistance = -14;
// Room around the box for its shadow. At the top the bubble starts at the window's edge, with the
// box 28 pixels down: the shadow, 8 pixels lower, fits in that, and so does the entrance from above.
constexpr int kShadowSide = kShadowReach;
constexpr int kShadowBottom = kShadowReach + kShadowDown;
static_assert(kShadowReach - kShadowDown <= kTop);

class ToastBubble : public QWidget {
 public:
  ToastBubble(const QString& message, bool success, int heldFrom, QWidget* parent = nullptr)
      : QWidget(parent), m_message(message), m_success(success) {
    setObjectName("appToastBubble");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadowSide + kToastPadX, kTop + kPadY, kShadowSide + kToastPadX, kShadowBottom + kPadY);
    row->setSpacing(0);
    m_text = ElidedLabel::styled(message, 13, QFont::Medium, {}, this);
    m_text->setObjectName("appToastText");
    m_text->setMaxLines(2);
    m_text->setHeldTail(heldFrom);
    // Layouts put no spacing next to a spacer: the gap after the icon is part of its room.
    row->addSpacing(kToastIconPx + kToastIconGap);
    row->addWidget(m_text, 1);
  }

  QString message() const { return m_message; }
  bool isSuccess() const { return m_success; }

  // The box: 28 down from the top, shadow room at the sides and below.
  QRectF box() const {
    return QRectF(rect()).adjusted(kShadowSide, kTop, -kShadowSide, -kShadowBottom);
  }

  // The bubble's full size for a window width: the box shrinks to its text, at most 420 wide and
  // never closer than 16 pixels to the window's sides.
  QSize sizeForWindow(int windowWidth) const {
    const int maxBox = std::max(kToastPadX * 2 + kToastIconPx + kToastIconGap + 1, std::min(kMaxWidth, windowWidth - 2 * kSideMargin));
    const int natural = kToastPadX * 2 + kToastIconPx + kToastIconGap + m_text->sizeHint().width();
    const int boxW = std::min(natural, maxBox);
    const int textW = boxW - 2 * kToastPadX - kToastIconPx - kToastIconGap;
    const int boxH = 2 * kPadY + std::max(kToastIconPx, m_text->heightForWidth(textW));
    return QSize(boxW + 2 * kShadowSide, boxH + kTop + kShadowBottom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors c = AppColors::of(this);
    const QRectF b = box();
    const QColor kind = m_success ? AppColors::up() : AppColors::down();

    paintShadow(p, b, c.isDark);
    p.setPen(QPen(AppColors::withAlpha(kind, 0.4), 1.0));
    p.setBrush(c.surface());
    p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius, kToastRadius);
    const QRectF icon(b.left() + kToastPadX, b.center().y() - kToastIconPx / 2.0, kToastIconPx, kToastIconPx);
    Icons::paint(p, icon, m_success ? MI::check_circle : MI::error, kind, kToastIconPx);
  }

 private:
  void paintShadow(QPainter& p, const QRectF& b, bool dark) {
    m_shadow.paint(p, b, kToastRadius, kShadowBlur, kShadowDown, QColor::fromRgbF(0, 0, 0, dark ? 0.4f : 0.12f));
  }

  QString m_message;
  bool m_success;
  ElidedLabel* m_text;
  SoftShadow m_shadow;
};

// The toast on screen and its removal timer; follows the window's size while it shows.
class ToastState : public QObject {
 public:
  static ToastState& get() {
    static ToastState* s = new ToastState(qApp);
    return *s;
  }

  QPointer<Navigator> navigator;
  QPointer<FadeSlideIn> entry;
  QPointer<ToastBubble> bubble;
  QPointer<QWidget> root;
  QTimer* timer;

  void show(const QString& message, bool success, int heldFrom) {
    Navigator* nav = navigator;
    QWidget* window = nav ? Layers::rootOf(nav) : nullptr;
    if (!window) return;
    removeCurrent();
    auto* b = new ToastBubble(message, success, heldFrom);
    auto* e = new FadeSlideIn(b, 0, kEnterMs, kEnterDistance);
    e->setObjectName("appToast");
    e->setAttribute(Qt::WA_TransparentForMouseEvents);
    Layers::place(window, e, Layers::Messages);
    entry = e;
    bubble = b;
    root = window;
    window->installEventFilter(this);
    place();
    e->show();
    timer->start(Style::kToastMs);
  }

  void removeCurrent() {
    timer->stop();
    if (root) root->removeEventFilter(this);
    if (entry) {
      entry->hide();
      entry->deleteLater();
    }
    entry = nullptr;
    bubble = nullptr;
    root = nullptr;
  }

  void place() {
    if (!entry || !bubble || !root) return;
    const int w = root->width();
    const QSize s = bubble->sizeForWindow(w);
    entry->setGeometry((w - s.width()) / 2, 0, s.width(), s.height());
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == root && e->type() == QEvent::Resize) place();
    return QObject::eventFilter(o, e);
  }

 private:
  explicit ToastState(QObject* parent) : QObject(parent) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse timer may end a toast 5% early
    // Replacing a toast restarts this one timer, so an old toast's time never ends a newer one.
    QObject::connect(timer, &QTimer::timeout, this, [this] { removeCurrent(); });
  }
};
}  // namespace

void AppToast::setNavigator(Navigator* navigator) {
  ToastState& s = ToastState::get();
  if (s.navigator) QObject::disconnect(s.navigator, &Navigator::backWaits, &s, nullptr);
  s.navigator = navigator;
  if (navigator) QObject::connect(navigator, &Navigator::backWaits, &s, [] { AppToast::error(kBackWaits); });
}
Navigator* AppToast::navigator() { return ToastState::get().navigator; }

void AppToast::success(const QString& message, int heldFrom) { _show(message, true, heldFrom); }
void AppToast::error(const QString& message) { _show(message, false); }

void AppToast::_show(const QString& message, bool success, int heldFrom) {
  ToastState::get().show(message, success, heldFrom);
}

QString AppToast::currentText() {
  const auto& s = ToastState::get();
  return s.bubble ? s.bubble->message() : QString();
}

bool AppToast::isShowing() { return bool(ToastState::get().bubble); }

bool AppToast::currentIsSuccess() {
  const auto& s = ToastState::get();
  return s.bubble && s.bubble->isSuccess();
}

int AppToast::remainingMs() {
  const auto& s = ToastState::get();
  return s.bubble && s.timer->isActive() ? s.timer->remainingTime() : -1;
}

QRect AppToast::boxGeometry() {
  const auto& s = ToastState::get();
  if (!s.bubble || !s.root) return {};
  return s.bubble->box().toRect().translated(s.bubble->mapTo(s.root, QPoint(0, 0)));
}
