#pragma once

class QWidget;
struct AppColors;

// A frameless text editor drawn on a box of its own: text, hint and selection in the theme over a
// transparent base. Cheap enough for every paint of the box: it sets nothing when unchanged.
void applyEditorPalette(QWidget* editor, const AppColors& c);
