#pragma once
#include <QWidget>

class QVBoxLayout;

// The root widget of a screen: it paints the theme's page background behind its children, so the
// screen shows the same ground in whatever holds it (a tab, a pushed route, a test window).
class Page : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  // Lays the page out as one column, edge to edge and without spacing, with header (the page's
  // heading or top bar) at the top; the rest of the page goes below it in the column returned.
  QVBoxLayout* columnUnder(QWidget* header);

  void paintEvent(QPaintEvent*) override;
  // Tab and Shift+Tab follow the page as it reads (FocusOrder), whatever order built it.
  bool focusNextPrevChild(bool next) override;
};
