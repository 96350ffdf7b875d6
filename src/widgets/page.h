#pragma once
#include <QWidget>

// The root widget of a screen: it paints the theme's page background behind its children, so the
// screen shows the same ground in whatever holds it (a tab, a pushed route, a test window).
class Page : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override;
};
