#include "screens/forgot_password_screen.h"

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent) : PlaceholderScreen("Reset password", "The password reset screen arrives with the sign-in build.", parent) {}
