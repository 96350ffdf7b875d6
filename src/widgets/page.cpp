/*
 * Fills the page's whole rect with the theme background on every paint.
 */
#include "widgets/page.h"

#include <QPainter>

#include "ui/theme.h"

void Page::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}
