#include "widgets/common/page.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "ui/focus/after_disabled.h"

QVBoxLayout* Page::columnUnder(QWidget* header) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  return column;
}

void Page::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}

bool Page::focusNextPrevChild(bool next) {
  // A control disabled while focused is handed on through here: the focus waits for it.
  if (FocusWhileDisabled::holdInsteadOfTab()) return true;
  // A page inside a page (a section, a tab's body) reads as part of the outermost one.
  QWidget* root = this;
  for (QWidget* p = parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<Page*>(p)) root = p;
  QWidget* to = FocusOrder::after(root, QApplication::focusWidget(), next);
  if (!to) return QWidget::focusNextPrevChild(next);
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}
