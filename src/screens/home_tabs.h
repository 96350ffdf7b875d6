#pragma once
class QWidget;

// The screen of one home tab (0 to 8, in tab order; a number outside is taken as the nearest
// end). The home shell builds each tab through here on its first visit.
QWidget* createHomeTab(int tab, QWidget* parent = nullptr);
