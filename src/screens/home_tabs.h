#pragma once
class QWidget;

// The screen of one home tab (0 to 8, in tab order). Tabs not built yet come back as a plainly
// labelled placeholder. The home shell builds each tab through here on its first visit.
QWidget* createHomeTab(int tab, QWidget* parent = nullptr);
