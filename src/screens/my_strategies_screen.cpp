#include "screens/my_strategies_screen.h"

MyStrategiesScreen::MyStrategiesScreen(QWidget* parent) : PlaceholderScreen("My strategies", "The strategies screen arrives with the signals build.", parent) {}
