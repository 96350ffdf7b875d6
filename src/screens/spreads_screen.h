#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until this screen is built.
class SpreadsScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit SpreadsScreen(QWidget* parent = nullptr);
};
