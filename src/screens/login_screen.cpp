#include "screens/login_screen.h"

LoginScreen::LoginScreen(QWidget* parent) : PlaceholderScreen("Sign in", "The sign-in screen arrives with the sign-in build.", parent) {}
