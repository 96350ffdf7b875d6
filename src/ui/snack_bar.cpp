/*
 * Snack bars show one at a time. show() queues an Item, and showNext() turns the head of the queue
 * into a SnackBarView over the root widget, places it and starts a single-shot timer. When that
 * timer fires, hideCurrent() hides and deletes the view and shows the next item. place() sets the
 * bar's width from the root's width and rests its bottom above the root's lower margin or above
 * the highest visible widget passed to keepClearOf; each resize of the root places it again.
 */
#include "ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/layers.h"

namespace {
// A QPointer, so root() and showInRoot find no host once the registered one has been destroyed.
QPointer<SnackBarHost> g_rootSnackBars;
constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;
constexpr int kEnterMs = 250;

class SnackBarView : public QWidget {
 public:
  SnackBarView(const QString& text, SnackKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName("snackBar");
    // Clicks pass through the bar to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 14);
    auto* label = new QLabel(text, this);
    label->setObjectName("snackBarText");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::ui(14));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    lay->addWidget(label);
    // enter() runs m_anim from 0 to 1; each tick repaints, and paintEvent uses the value as the
    // opacity of the rounded background.
    m_anim = new Anim(this, 0.0);
    m_anim->onTick = [this] { update(); };
  }
  void enter() { m_anim->start(0.0, 1.0, kEnterMs, QEasingCurve::OutCubic); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_anim->value());
    p.setPen(Qt::NoPen);
    p.setBrush(m_kind == SnackKind::Error ? AppColors::snackBarError() : AppColors::snackBar());
    p.drawRoundedRect(rect(), 6, 6);
  }

 private:
  SnackKind m_kind;
  Anim* m_anim;
};
}  // namespace

SnackBarHost::SnackBarHost(QWidget* root) : QObject(root), m_root(root) {
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
  root->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() = default;

SnackBarHost* SnackBarHost::root() { return g_rootSnackBars; }

void SnackBarHost::showInRoot(const QString& text, SnackKind kind, int durationMs) {
  if (SnackBarHost* host = root()) host->show(text, kind, durationMs);
}
void SnackBarHost::setRoot(SnackBarHost* h) { g_rootSnackBars = h; }

void SnackBarHost::show(const QString& text, SnackKind kind, int durationMs) {
  m_queue.push_back(Item{text, kind, durationMs});
  // The item shows at once only when nothing is on screen; otherwise it waits until hideCurrent
  // calls showNext.
  if (!m_current) showNext();
}

void SnackBarHost::showNext() {
  if (m_queue.empty()) return;
  // The item is copied out before pop_front destroys the front element.
  const Item item = m_queue.front();
  m_queue.pop_front();
  auto* view = new SnackBarView(item.text, item.kind, m_root);
  m_current = view;
  Layers::place(m_root, view, Layers::Messages);
  place();
  view->show();
  view->enter();
  m_timer->start(item.durationMs);
  Q_EMIT shown(item.text);
}

void SnackBarHost::hideCurrent() {
  m_timer->stop();
  if (m_current) {
    m_current->hide();
    // deleteLater defers the delete to the event loop, while m_current is cleared at once so
    // showNext and place see no bar.
    m_current->deleteLater();
    m_current = nullptr;
  }
  showNext();
}

void SnackBarHost::clear() {
  // With the queue emptied first, hideCurrent's call to showNext finds nothing to show.
  m_queue.clear();
  hideCurrent();
}

QString SnackBarHost::currentText() const {
  if (!m_current) return {};
  // The text is read back from the label, found by its object name, rather than stored in the
  // host.
  auto* label = m_current->findChild<QLabel*>("snackBarText");
  return label ? label->text() : QString();
}

bool SnackBarHost::holds(const QString& text) const {
  return currentText() == text || std::any_of(m_queue.begin(), m_queue.end(), [&](const Item& i) { return i.text == text; });
}

QRect SnackBarHost::currentGeometry() const { return m_current ? m_current->geometry() : QRect(); }

void SnackBarHost::keepClearOf(QWidget* w) {
  // Pointers to destroyed widgets are pruned on each add, so the list does not keep dead entries.
  std::erase_if(m_clearOf, [](const QPointer<QWidget>& p) { return !p; });
  m_clearOf.emplace_back(w);
  place();
}

void SnackBarHost::place() {
  if (!m_current) return;
  // Example: a 500 px root gives min(500 - 32, 600) = 468 px; a 1000 px root is capped at 600 px.
  const int w = std::min(m_root->width() - 2 * kMargin, kMaxWidth);
  // The label wraps, so the height follows the width when the view reports a height for it;
  // otherwise the size hint's height is used.
  const int h = m_current->heightForWidth(w) > 0 ? m_current->heightForWidth(w) : m_current->sizeHint().height();
  int bottom = m_root->height() - kMargin;
  // Each visible clear-of widget inside the root raises the bottom to kMargin above its top edge;
  // the highest of these wins.
  for (const QPointer<QWidget>& clear : m_clearOf)
    if (clear && clear->isVisible() && m_root->isAncestorOf(clear))
      bottom = std::min(bottom, clear->mapTo(m_root, QPoint(0, 0)).y() - kMargin);
  m_current->setGeometry((m_root->width() - w) / 2, bottom - h, w, h);
}

bool SnackBarHost::eventFilter(QObject* o, QEvent* e) {
  if (o == m_root && e->type() == QEvent::Resize) place();
  // The resize is passed on, never consumed.
  return QObject::eventFilter(o, e);
}
