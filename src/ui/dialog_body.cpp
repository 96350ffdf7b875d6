#include "ui/dialog_body.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include "ui/focus/into_view.h"

namespace {
// A control inside content that takes the focus from Tab, not a card that only holds it a while.
bool takesFocus(const QWidget* content, const QWidget* w) {
  return w && content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}
}  // namespace

DialogBody::DialogBody(QWidget* content, QWidget* parent) : QScrollArea(parent), m_content(content) {
  setObjectName("dialogBody");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area's own bar would take its width beside the card; the one shown lies over the card.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_bar = new QScrollBar(Qt::Vertical, this);
  m_bar->setObjectName("dialogBodyBar");
  m_bar->hide();
  QScrollBar* own = verticalScrollBar();
  connect(own, &QScrollBar::rangeChanged, this, [this](int min, int max) {
    m_bar->setRange(min, max);
    placeBar();
  });
  connect(own, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
  connect(m_bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  setWidgetResizable(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setWidget(content);
  // setWidget turns the fill on; the card paints its own background.
  content->setAutoFillBackground(false);
  content->installEventFilter(this);
  setFocusPolicy(Qt::NoFocus);
  // A field reached with Tab scrolls into view. Not what only holds the focus a while (a busy
  // control's card waiting for it, FocusWhileDisabled::holdFor): that would scroll the dialog away
  // from under the pointer, to the top of the card.
  m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    m_focused = takesFocus(m_content, now) ? now : nullptr;
    keepFocusShown();
  });
  // A card that arrives or grows above the control the user is on leaves that control where it was.
  keepFocusedPlace(this);
  // Something else moved the view: what it scrolled to stays, whatever the layout does next.
  connect(own, &QScrollBar::valueChanged, this, [this] {
    if (m_showingFocus) return;
    m_focused = nullptr;
    m_reveal = nullptr;
  });
}

DialogBody::~DialogBody() { disconnect(m_focusWatch); }

namespace {
// What the content asks for, within its own minimum and maximum sizes.
QSize dialogContentHint(const QWidget* content) {
  return content->sizeHint()
      .expandedTo(content->minimumSizeHint())
      .expandedTo(content->minimumSize())
      .expandedTo(QSize(0, 0))
      .boundedTo(content->maximumSize());
}
}  // namespace

int DialogBody::contentHeight(int width) const {
  const int hfw = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
  return std::clamp(hfw > 0 ? hfw : dialogContentHint(m_content).height(), m_content->minimumHeight(),
                    m_content->maximumHeight());
}

QSize DialogBody::sizeHint() const {
  const QSize hint = dialogContentHint(m_content);
  return {hint.width(), contentHeight(hint.width())};
}

QSize DialogBody::minimumSizeHint() const {
  return {m_content->minimumSizeHint().width(), 0};
}

bool DialogBody::hasHeightForWidth() const { return m_content->hasHeightForWidth(); }

int DialogBody::heightForWidth(int w) const { return contentHeight(w); }

void DialogBody::placeBar() {
  QScrollBar* own = verticalScrollBar();
  m_bar->setPageStep(own->pageStep());
  m_bar->setSingleStep(own->singleStep());
  const bool scrolls = own->maximum() > own->minimum();
  const int extent = m_bar->sizeHint().width();
  const int height = std::max(0, this->height() - 2 * kBarEndInset);
  m_bar->setGeometry(width() - kBarInset - extent, kBarEndInset, extent, height);
  m_bar->setVisible(scrolls && height > 0);
  if (scrolls) m_bar->raise();
}

void DialogBody::fit() {
  const int viewportHeight = maximumViewportSize().height();
  // The bar lies over the card: the content keeps the whole width.
  const int width = maximumViewportSize().width();
  const int height = std::clamp(viewportHeight, contentHeight(width), std::max(contentHeight(width), m_content->maximumHeight()));
  const QSize size = QSize(width, height).boundedTo(m_content->maximumSize()).expandedTo(m_content->minimumSize());
  if (m_content->size() != size) m_content->resize(size);
}

void DialogBody::resizeEvent(QResizeEvent* e) {
  // The focused control that showed before the window shrank shows after it too, once the content
  // is laid out at the new size.
  QWidget* now = QApplication::focusWidget();
  const bool shown = takesFocus(m_content, now) &&
                     QRect(QPoint(0, 0), e->oldSize()).intersects(QRect(now->mapTo(viewport(), QPoint(0, 0)), now->size()));
  QScrollArea::resizeEvent(e);
  fit();
  placeBar();
  if (shown && e->oldSize().isValid()) {
    m_focused = now;
    QMetaObject::invokeMethod(this, [this] { keepFocusShown(); }, Qt::QueuedConnection);
  }
}

bool DialogBody::eventFilter(QObject* o, QEvent* e) {
  if (o == m_content && e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    fit();
  }
  // The content resized by its own code (adjustSize after a change that altered nothing the layout
  // sees, a chip chosen again) would keep a size the body did not give it, its rows cut or drawn
  // over one another: it takes the body's size again once this resize has been laid out.
  if (o == m_content && e->type() == QEvent::Resize)
    QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
  // Once the content's layout has placed its rows (after this event), the focused control is
  // shown where it now stands.
  if (o == m_content && m_focused && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
    QMetaObject::invokeMethod(this, [this] { keepFocusShown(); }, Qt::QueuedConnection);
  if (o == m_content && m_reveal && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
    QMetaObject::invokeMethod(
        this, [this] { revealNow(); }, Qt::QueuedConnection);
  return QScrollArea::eventFilter(o, e);
}

void DialogBody::reveal(QWidget* line) {
  for (QWidget* p = line ? line->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* body = qobject_cast<DialogBody*>(p)) {
      body->m_reveal = line;
      QMetaObject::invokeMethod(
          body, [body] { body->revealNow(); }, Qt::QueuedConnection);
      return;
    }
}

void DialogBody::revealNow() {
  if (!m_reveal || !m_reveal->isVisible() || !m_content->isAncestorOf(m_reveal)) return;
  // Only what lies below the view: the control pressed above it rises by as little as shows it.
  const int over = m_reveal->mapTo(viewport(), QPoint(0, m_reveal->height())).y() - viewport()->height();
  if (over <= 0) return;
  m_showingFocus = true;
  verticalScrollBar()->setValue(verticalScrollBar()->value() + over);
  m_showingFocus = false;
}

void DialogBody::keepFocusShown() {
  QWidget* now = QApplication::focusWidget();
  if (!m_focused || now != m_focused) return;
  if (!now->isVisible() || !m_content->isAncestorOf(now)) return;
  m_showingFocus = true;
  ensureWidgetVisible(now, 0, 16);
  m_showingFocus = false;
}
