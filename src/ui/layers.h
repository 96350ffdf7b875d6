#pragma once
class QWidget;

// The window's root holds a few full-window layers; each child widget of the root gets a level,
// and a higher level always stays above a lower one however often widgets are raised.
namespace Layers {
enum Level { Routes = 0, Overlays = 10, Messages = 20, Lock = 30, ThemeFade = 40 };
// Makes w a child of root at the level and restacks root's children.
void place(QWidget* root, QWidget* w, int level);
// Re-applies the order (after a child was raised or added).
void restack(QWidget* root);
// The top-level widget that holds the layers for w (the window).
QWidget* rootOf(const QWidget* w);
}  // namespace Layers
