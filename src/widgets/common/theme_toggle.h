#pragma once
#include "ui/pressable.h"

class Anim;

// The dark/light switch: a pill with a round knob that carries a moon (dark) or a sun (light).
// It shows the look of the place it sits in and flips the application's mode when pressed.
class ThemeToggle : public Pressable {
  Q_OBJECT
 public:
  explicit ThemeToggle(QWidget* parent = nullptr);

  // The look it shows: the theme of its place in the widget tree.
  bool showsDark() const { return m_dark; }
  // The knob's place: 0 at the left (dark), 1 at the right (light).
  double knobPosition() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Follows the theme of its place; animates when it changes while on screen.
  void sync();
  void updateLabel();

  bool m_dark = true;
  bool m_shown = false;
  Anim* m_knob;    // 0 dark .. 1 light: fill and knob position
  Anim* m_switch;  // 0 .. 1: the incoming icon's entrance
};
