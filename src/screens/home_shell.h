#pragma once
#include <QWidget>

class QStackedWidget;

// Interim home: a plain row of tab buttons over the tab screens, each built on first visit.
// The full shell (dock, palette, tour) replaces this.
class HomeShell : public QWidget {
  Q_OBJECT
 public:
  explicit HomeShell(int tab, QWidget* parent = nullptr);
  int tab() const { return m_tab; }
  void select(int tab);

 private:
  int m_tab = -1;
  QStackedWidget* m_stack;
  QWidget* m_pages[9] = {};
};
