#include "widgets/common/page_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QChildEvent>
#include <QVariant>

#include "ui/floating_room.h"
#include "ui/layouts.h"

namespace {
const char* const kOwnBottom = "pageOwnBottom";

// Whatever body the page's scroll area holds (the first, and each that replaces it) ends with the
// room that floats over the page's end, or its own bottom margin where that is more.
class ScrollRoom : public QObject {
 public:
  explicit ScrollRoom(QScrollArea* scroll) : QObject(scroll), m_scroll(scroll) {
    scroll->viewport()->installEventFilter(this);
    FloatingRoom::keep(scroll, [this](int room) {
      m_room = room;
      apply(m_scroll->widget());
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // A body set on the area becomes a child of its viewport.
    if (e->type() == QEvent::ChildAdded)
      if (auto* body = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) apply(body);
    return false;
  }

 private:
  void apply(QWidget* body) {
    if (body) followViewWidth(body);
    QLayout* layout = body ? body->layout() : nullptr;
    if (!layout) return;
    QMargins m = layout->contentsMargins();
    QVariant own = body->property(kOwnBottom);
    if (!own.isValid()) {
      own = m.bottom();
      body->setProperty(kOwnBottom, own);
    }
    m.setBottom(std::max(own.toInt(), m_room));
    layout->setContentsMargins(m);
  }

  QScrollArea* m_scroll;
  int m_room = FloatingRoom::kOutsideHost;
};
}  // namespace

namespace PageColumn {

QScrollArea* scrollArea(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  // The page's controls take the focus from the keyboard; the area itself would be a Tab stop that
  // shows nothing. A click on the page still gives it the keys that scroll it.
  scroll->setFocusPolicy(Qt::ClickFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  new ScrollRoom(scroll);
  return scroll;
}

Body centred(int gutter, int maxWidth, int top, int bottom, int spacing) {
  auto* body = new QWidget;
  auto* outer = new QHBoxLayout(body);
  outer->setContentsMargins(gutter, top, gutter, bottom);
  auto* column = new QWidget(body);
  column->setMaximumWidth(maxWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  outer->addStretch(0);
  outer->addWidget(column, 1);
  outer->addStretch(0);
  return {body, column, layout};
}

void replace(QScrollArea* scroll, QWidget* body) {
  const int position = scroll->verticalScrollBar()->value();
  if (QWidget* old = scroll->takeWidget()) old->deleteLater();
  scroll->setWidget(body);
  body->setAutoFillBackground(false);  // setWidget turns the fill on; the page shows through
  scroll->verticalScrollBar()->setValue(position);
}

void setGutter(QScrollArea* scroll, int gutter) {
  QLayout* body = scroll->widget() ? scroll->widget()->layout() : nullptr;
  if (!body) return;
  const QMargins m = body->contentsMargins();
  if (m.left() != gutter) body->setContentsMargins(gutter, m.top(), gutter, m.bottom());
}

}  // namespace PageColumn
