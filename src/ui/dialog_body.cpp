#include "ui/dialog_body.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

DialogBody::DialogBody(QWidget* content, QWidget* parent) : QScrollArea(parent), m_content(content) {
  setObjectName("dialogBody");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setWidget(content);
  // setWidget turns the fill on; the card paints its own background.
  content->setAutoFillBackground(false);
  content->installEventFilter(this);
  setFocusPolicy(Qt::NoFocus);
  // A field reached with Tab scrolls into view.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && m_content->isAncestorOf(now)) ensureWidgetVisible(now, 0, 16);
  });
}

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

void DialogBody::fit() {
  const int viewportHeight = maximumViewportSize().height();
  const int full = contentHeight(maximumViewportSize().width());
  // Room for the scroll bar only when the content is taller than the body.
  const int width = full > viewportHeight ? maximumViewportSize().width() - verticalScrollBar()->sizeHint().width()
                                          : maximumViewportSize().width();
  const int height = std::clamp(viewportHeight, contentHeight(width), std::max(contentHeight(width), m_content->maximumHeight()));
  const QSize size = QSize(width, height).boundedTo(m_content->maximumSize()).expandedTo(m_content->minimumSize());
  if (m_content->size() != size) m_content->resize(size);
}

void DialogBody::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  fit();
}

bool DialogBody::eventFilter(QObject* o, QEvent* e) {
  if (o == m_content && e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    fit();
  }
  return QScrollArea::eventFilter(o, e);
}
