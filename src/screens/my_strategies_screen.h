#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until this screen is built.
class MyStrategiesScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit MyStrategiesScreen(QWidget* parent = nullptr);
};
