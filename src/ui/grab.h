#pragma once
#include <QPixmap>

class QWidget;

// A picture of a widget and its children on a transparent ground, for animations that draw a
// widget's picture in its place: unlike QWidget::grab, what the widget does not paint itself (the
// corners outside a rounded card, the margins around a floating bar) stays see-through.
QPixmap grabPicture(QWidget* w);
