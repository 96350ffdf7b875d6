#include "widgets/common/page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme.h"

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
