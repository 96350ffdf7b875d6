#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until this screen is built.
class RegisterScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit RegisterScreen(QWidget* parent = nullptr);
};
