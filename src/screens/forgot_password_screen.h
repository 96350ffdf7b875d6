#pragma once
#include "screens/placeholder_screen.h"

// Stand-in until this screen is built.
class ForgotPasswordScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit ForgotPasswordScreen(QWidget* parent = nullptr);
};
