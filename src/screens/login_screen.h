#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until this screen is built.
class LoginScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit LoginScreen(QWidget* parent = nullptr);
};
