#include "ui/overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/anim.h"
#include "ui/dialog_body.h"
#include "ui/focus/after_close.h"
#include "ui/focus/after_disabled.h"
#include "ui/focus/on_open.h"
#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"
#include "ui/grab.h"
#include "ui/layers.h"
#include "ui/theme.h"
#include "ui/write_hold.h"

namespace {
QPointer<OverlayHost> g_rootOverlays;

// The second half of a double click whose first half closed a dialog (its confirm, its close mark,
// the barrier) would land on what lay under the dialog and press it: a card or a row the user
// never aimed at. Until the next press, or the double-click interval, a double click without a
// press of its own, and the release after it, go nowhere.
class SecondHalfEater : public QObject {
 public:
  static void start() {
    auto* eater = new SecondHalfEater;
    qApp->installEventFilter(eater);
    QTimer::singleShot(QApplication::doubleClickInterval(), eater, [eater] { eater->end(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (m_ended) return false;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        // The second press of a double click comes as a press marked so, then as a double click.
        if (static_cast<QMouseEvent*>(e)->flags() & Qt::MouseEventCreatedDoubleClick) {
          m_eating = true;
          return true;
        }
        end();  // a click of its own: the user's
        return false;
      case QEvent::MouseButtonDblClick:
        m_eating = true;
        return true;
      case QEvent::MouseButtonRelease:
        if (!m_eating) return false;
        end();
        return true;
      default:
        return false;
    }
  }

 private:
  SecondHalfEater() : QObject(qApp) {}
  void end() {
    if (m_ended) return;
    m_ended = true;
    qApp->removeEventFilter(this);
    deleteLater();
  }
  bool m_eating = false;
  bool m_ended = false;
};
}  // namespace

// The grip at the top of a sheet that opens at a share of the window: a short bar; dragging it
// up or down resizes the sheet, and letting go below the lowest share closes it.
class SheetHandle : public QWidget {
 public:
  std::function<void(int dy)> onDrag;
  std::function<void()> onRelease;
  // The sheet's own panel, whose top the strip repeats so that what scrolls passes under it.
  QPointer<QWidget> panel;
  explicit SheetHandle(QWidget* parent) : QWidget(parent) {
    setObjectName("sheetHandle");
    setCursor(Qt::SizeVerCursor);
    setFixedHeight(kHeight);
  }
  static constexpr int kHeight = 18;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (panel && panel->width() > 0) {
      // The panel's own top edge (its fill, border and corners) as it looks unscrolled, without
      // its children: the strip is opaque where the panel is, and clear past its corners.
      const double dpr = devicePixelRatioF();
      QPixmap top(QSize(panel->width(), height()) * dpr);
      top.setDevicePixelRatio(dpr);
      top.fill(Qt::transparent);
      panel->render(&top, QPoint(), QRegion(0, 0, panel->width(), height()), QWidget::RenderFlags());
      p.drawPixmap(panel->mapTo(parentWidget(), QPoint(0, 0)).x() - x(), 0, top);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).text(0.25));
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 7, 36, 4), 2, 2);
  }
  void mousePressEvent(QMouseEvent* e) override {
    m_pressY = e->globalPosition().y();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (onDrag) onDrag(int(std::lround(e->globalPosition().y() - m_pressY)));
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onRelease) onRelease();
    e->accept();
  }

 private:
  double m_pressY = 0;
};

// One dialog or sheet: the full-size barrier with the card inside.
class OverlayEntry : public QWidget {
 public:
  OverlayEntry(OverlayHost* host, QWidget* content, const OverlayOptions& o)
      : QWidget(host), m_host(host), m_content(content), m_options(o) {
    // It takes the focus only when given it (Esc before the card shows): a click on the barrier or
    // the card's ground leaves it on the control that had it, where the user goes on typing.
    setFocusPolicy(Qt::TabFocus);
    m_card = new QWidget(this);
    m_card->setObjectName("overlayCard");
    auto* lay = new QVBoxLayout(m_card);
    lay->setContentsMargins(0, 0, 0, 0);
    // Every dialog and sheet scrolls when the window is too short for it.
    lay->addWidget(new DialogBody(content, m_card));
    m_card->installEventFilter(this);
    content->installEventFilter(this);
    if (o.sheet && o.sheetHeight > 0) {
      m_share = std::clamp(o.sheetHeight, OverlayOptions::kSheetMin, OverlayOptions::kSheetMax);
      m_handle = new SheetHandle(m_card);
      m_handle->panel = content;
      // Content scrolled up ends below the strip: where the panel's own top edge is not opaque
      // (its border, its corners) the strip shows what is behind the sheet, not the content.
      if (auto* body = m_card->findChild<DialogBody*>())
        body->viewport()->setMask(QRegion(0, SheetHandle::kHeight, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
      m_handle->onDrag = [this](int dy) {
        if (!m_dragging) {
          m_dragging = true;
          // A sheet fitted to its content is dragged from where it stands, and from then on follows the drag.
          if (m_options.sheetFitsContent) m_share = double(m_card->height()) / std::max(1, height());
          m_fitted = false;
          m_dragFrom = m_share;
        }
        // Up to the highest share; down as far as the pointer goes, so a sheet let go low closes.
        m_share = std::min(OverlayOptions::kSheetMax, m_dragFrom - double(dy) / std::max(1, height()));
        place();
      };
      m_handle->onRelease = [this] {
        if (!m_dragging) return;
        m_dragging = false;
        // A sheet that opened lower than the lowest share (fitted to its content) goes back to where it
        // was, and closes when let go a quarter of its height below it.
        const double lowest = std::min(OverlayOptions::kSheetMin, m_dragFrom);
        if (m_share < lowest) {
          // A sheet that Esc and the barrier may not close now cannot be dragged away either: it
          // settles at its lowest share.
          if (m_share < std::min(OverlayOptions::kSheetMin, 0.75 * m_dragFrom) && mayDismiss()) {
            m_host->finish(this, QVariant());
            return;
          }
          m_share = lowest;
          place();
        }
      };
    }
    m_focus = new OpeningFocus(content, this, OpeningFocus::Kind::Card, this);
    m_anim = new Anim(this, 0.0);
    m_anim->onTick = [this] { update(); };
    m_anim->onFinished = [this] {
      m_shot = {};
      enter();
      update();
    };
  }

  QWidget* content() const { return m_content; }
  const OverlayOptions& options() const { return m_options; }
  Completer<QVariant> result;
  // What had the focus when it opened, and how it was opened: the focus goes back there.
  FocusReturn opener;
  // What Esc and the barrier answer.
  QVariant dismissAnswer() const { return m_options.dismissAnswer ? m_options.dismissAnswer() : QVariant(); }
  // Esc, the barrier, a close mark and a drag-away close it now.
  bool mayDismiss() const { return m_options.dismissible && !writing(); }
  bool writing() const { return holdsWrite(m_content); }

  void open() {
    setGeometry(m_host->rect());
    place();
    show();
    raise();
    setFocus();  // Esc works even before the card has focus
    if (Anim::enabled()) {
      m_card->ensurePolished();
      m_shot = grabPicture(m_card);
      m_card->hide();
      m_anim->start(0.0, 1.0, m_options.sheet ? Style::kSheetTransitionMs : Style::kDialogTransitionMs,
                    QEasingCurve::OutCubic);
    } else {
      m_anim->setValue(1.0);
      enter();
    }
  }

  // The card shows at the end of its entrance, placed by its alignment at the size it has then;
  // from then on it keeps its top.
  void enter() {
    // The content may have changed size while the card was hidden (behind its picture), and a
    // hidden card's layout does not always pass that on: what its reads brought meanwhile reaches
    // its size now, deepest first, so each layout hands its new size on to the one around it.
    m_card->show();
    const QList<QWidget*> inside = m_card->findChildren<QWidget*>();
    for (auto it = inside.rbegin(); it != inside.rend(); ++it)
      QCoreApplication::sendPostedEvents(*it, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_card, QEvent::LayoutRequest);
    place();
    m_entered = true;
    m_focus->open();
  }

  void place() {
    const QRect r = rect();
    QSize hint = m_card->sizeHint().expandedTo(m_card->minimumSizeHint());
    if (m_options.sheet) {
      const int w = std::min(r.width(), m_options.sheetMaxWidth);
      const int own = std::min(m_card->heightForWidth(w) > 0 ? m_card->heightForWidth(w) : hint.height(),
                               r.height() - 48);
      int h = m_handle ? std::max(0, int(std::lround(r.height() * m_share))) : own;
      if (m_handle && m_fitted) h = std::min(h, own);
      m_card->setGeometry((r.width() - w) / 2, r.height() - h, w, h);
      if (m_handle) {
        m_handle->setGeometry(0, 0, w, SheetHandle::kHeight);
        m_handle->raise();
      }
    } else {
      const int w = std::min(hint.width(), r.width() - kDialogMargin * 2);
      const int hw = m_card->heightForWidth(w);
      const int h = std::min(hw > 0 ? hw : hint.height(), r.height() - kDialogMargin * 2);
      const double alignY = std::clamp(m_options.alignY, -1.0, 1.0);
      int top = int((r.height() - h) / 2.0 * (1.0 + alignY));
      if (m_entered && !m_recentre) {
        // Shown, it grows or shrinks from its top: what the user aims at stays under the pointer.
        // Only what no longer fits below lifts it, by no more than it must, up to where the same
        // height would stand at its tallest.
        const int lowest = r.height() - int(std::lround(kDialogMargin * (1.0 - alignY))) - h;
        const int highest = int(std::lround(kDialogMargin * (1.0 + alignY)));
        top = std::max(std::min(m_card->y(), lowest), std::min(highest, lowest));
      }
      m_recentre = false;
      m_card->setGeometry((r.width() - w) / 2, top, w, h);
    }
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest && (o == m_card || o == m_content)) {
      place();
      m_focus->lookAgainSoon();
    }
    return QWidget::eventFilter(o, e);
  }

  // A new window size places it afresh, as its entrance did.
  void resizeEvent(QResizeEvent*) override {
    m_recentre = true;
    place();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double t = m_anim->value();
    QColor c = m_options.barrierColor;
    c.setAlphaF(std::clamp(m_options.barrierAlpha, 0.0, 1.0) * t);
    p.fillRect(rect(), c);
    if (!m_shot.isNull()) {
      p.setOpacity(m_options.sheet ? 1.0 : t);
      const QPoint at = m_card->geometry().topLeft();
      const double dy = m_options.sheet ? (1.0 - t) * m_card->height() : (1.0 - t) * 12.0;
      p.drawPixmap(QPointF(at.x(), at.y() + dy), m_shot);
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (!m_card->geometry().contains(e->position().toPoint())) m_pressedOutside = true;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool outside = !m_card->geometry().contains(e->position().toPoint());
    if (m_pressedOutside && outside && mayDismiss()) m_host->finish(this, dismissAnswer());
    m_pressedOutside = false;
    e->accept();
  }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }

  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      if (mayDismiss()) m_host->finish(this, dismissAnswer());
      e->accept();
      return;
    }
    QWidget::keyPressEvent(e);
  }

  // Tab and Shift+Tab go round the card in its reading order (FocusOrder, as on a page), whatever
  // order built it: the focus never reaches the routes below.
  bool focusNextPrevChild(bool next) override {
    // A control disabled while focused is handed on through here: the focus waits for it.
    if (FocusWhileDisabled::holdInsteadOfTab()) return true;
    QWidget* to = m_content ? FocusOrder::around(m_content, QApplication::focusWidget(), next) : nullptr;
    if (!to) {
      setFocus();
      return true;
    }
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

 private:
  OverlayHost* m_host;
  QWidget* m_card;
  QPointer<QWidget> m_content;
  OverlayOptions m_options;
  Anim* m_anim;
  QPixmap m_shot;
  bool m_pressedOutside = false;
  SheetHandle* m_handle = nullptr;
  double m_share = 0;
  double m_dragFrom = 0;
  bool m_dragging = false;
  bool m_fitted = m_options.sheetFitsContent;  // until the handle is dragged
  // A dialog is placed by its alignment until its card shows and when the window changes size;
  // in between it keeps its top.
  bool m_entered = false;
  bool m_recentre = false;
  static constexpr int kDialogMargin = 24;
  // Where the card opens the focus, and the watch for a field that shows after it opened.
  OpeningFocus* m_focus;
};

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {
  setObjectName("overlayHost");
  FocusRing::watchInput();
  hide();
}

OverlayHost::~OverlayHost() {
  // Whoever awaits a dialog still open hears "nothing" from the event loop, once this host and
  // the window around it are gone: resumed here, it would run inside a window half taken apart.
  auto entries = std::move(m_entries);
  m_entries.clear();
  for (auto& e : entries)
    if (e) completeFromEventLoop(e->result, QVariant());
}

OverlayHost* OverlayHost::inWindowOf(const QWidget* w) {
  QWidget* win = w ? w->window() : nullptr;
  return win ? win->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

OverlayHost* OverlayHost::of(const QWidget* w) {
  if (OverlayHost* h = inWindowOf(w)) return h;
  return g_rootOverlays;
}

bool OverlayHost::covers(const QWidget* w) const {
  QWidget* win = parentWidget();
  if (!w || !win) return false;
  const auto open = [this](auto from) {
    return std::any_of(from, m_entries.end(), [](const QPointer<OverlayEntry>& e) { return !e.isNull(); });
  };
  const QWidget* branch = w;
  while (branch && branch->parentWidget() != win) {
    if (auto* e = dynamic_cast<const OverlayEntry*>(branch); e && e->parentWidget() == this) {
      const auto at = std::find(m_entries.begin(), m_entries.end(), e);
      return at != m_entries.end() && open(at + 1);
    }
    branch = branch->parentWidget();
  }
  if (!branch || branch == this) return false;
  // A layer of the window: under the overlays when it comes before them among the window's children.
  const QObjectList& layers = win->children();
  return layers.indexOf(branch) < layers.indexOf(this) && open(m_entries.begin());
}

OverlayHost* OverlayHost::root() { return g_rootOverlays; }
void OverlayHost::setRoot(OverlayHost* h) { g_rootOverlays = h; }

QWidget* OverlayHost::topContent() const {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (*it) return (*it)->content();
  return nullptr;
}

Future<QVariant> OverlayHost::show(QWidget* content, const OverlayOptions& options) {
  auto* e = new OverlayEntry(this, content, options);
  e->opener = FocusReturn::here();
  m_entries.push_back(e);
  if (parentWidget()) {
    setGeometry(parentWidget()->rect());
    Layers::restack(parentWidget());
  }
  QWidget::show();
  raise();
  if (parentWidget()) Layers::restack(parentWidget());
  auto f = e->result.future();
  e->open();
  Q_EMIT stackChanged();
  return f;
}

void OverlayHost::finish(OverlayEntry* e, const QVariant& result) {
  auto it = std::find(m_entries.begin(), m_entries.end(), e);
  if (it == m_entries.end()) return;
  m_entries.erase(it);
  const FocusReturn opener = e->opener;
  // The focus goes back only from the dialog that held it (not from one closed under another).
  QWidget* focus = QApplication::focusWidget();
  const bool hadFocus = !focus || focus == e || e->isAncestorOf(focus);
  // It waits, without a ring, near the opener while whoever awaits the answer acts on it: they may
  // hide the opener for a while (a switch that shows a spinner while its state is read again) or
  // build it anew, and Qt would hand the focus of a widget it hides, ringed, to the next one.
  if (hadFocus) opener.park();
  e->hide();
  e->deleteLater();
  SecondHalfEater::start();
  if (m_entries.empty()) hide();
  Q_EMIT stackChanged();
  const QPointer<OverlayHost> self(this);
  e->result.complete(result);
  // Unless what answered put the focus somewhere of its own (another dialog, a field).
  if (self && hadFocus && opener.parked()) opener.restore();
}

bool OverlayHost::close(const QWidget* w, QVariant result) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* e = dynamic_cast<const OverlayEntry*>(p)) {
      if (e->parentWidget() != this) return false;
      // Whatever asks (a control that looked disabled, a click while the window had no focus), a
      // write that runs keeps its card: its outcome is told there.
      if (e->writing()) return false;
      finish(const_cast<OverlayEntry*>(e), result);
      return true;
    }
  return false;
}

bool OverlayHost::dismiss(const QWidget* w, std::optional<QVariant> answer) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* e = dynamic_cast<const OverlayEntry*>(p)) {
      if (e->parentWidget() != this) return false;
      auto* entry = const_cast<OverlayEntry*>(e);
      if (entry->writing()) return false;
      finish(entry, answer ? *answer : entry->dismissAnswer());
      return true;
    }
  return false;
}

bool OverlayHost::dismissTop() {
  if (m_entries.empty() || !m_entries.back()) return false;
  if (!m_entries.back()->mayDismiss()) return false;
  finish(m_entries.back(), m_entries.back()->dismissAnswer());
  return true;
}

void OverlayHost::closeAll() {
  while (!m_entries.empty()) {
    if (m_entries.back())
      finish(m_entries.back(), QVariant());
    else
      m_entries.pop_back();
  }
}

void OverlayHost::resizeEvent(QResizeEvent*) {
  for (auto& e : m_entries)
    if (e) e->setGeometry(rect());
}

void closeOverlay(const QWidget* w, QVariant result) {
  if (OverlayHost* h = OverlayHost::of(w)) h->close(w, std::move(result));
}

void dismissOverlay(const QWidget* w) {
  if (OverlayHost* h = OverlayHost::of(w)) h->dismiss(w);
}

void dismissOverlay(const QWidget* w, QVariant answer) {
  if (OverlayHost* h = OverlayHost::of(w)) h->dismiss(w, std::move(answer));
}
