#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until the home shell is built: names the tab it was opened on.
class HomeShell : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit HomeShell(int tab, QWidget* parent = nullptr);
  int tab() const { return m_tab; }

 private:
  int m_tab;
};
