#include "screens/spreads_screen.h"

SpreadsScreen::SpreadsScreen(QWidget* parent) : PlaceholderScreen("Exchange spreads", "The spreads screen arrives with the markets build.", parent) {}
