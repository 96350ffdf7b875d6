#include "screens/register_screen.h"

RegisterScreen::RegisterScreen(QWidget* parent) : PlaceholderScreen("Create account", "The sign-up screen arrives with the sign-in build.", parent) {}
