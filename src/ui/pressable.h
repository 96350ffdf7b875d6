#pragma once
#include <QAbstractButton>

class QPainter;
struct AppColors;

// A custom-painted button: pointer cursor, hover tracking, and a soft fill under hover, press
// or keyboard focus (a mouse click does not leave the focus fill behind).
class Pressable : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Pressable(QWidget* parent = nullptr);
  // Focused from the keyboard (Tab), not by a click.
  bool keyboardFocused() const { return m_keyboardFocus; }

 protected:
  bool highlighted() const { return isDown() || underMouse() || m_keyboardFocus; }
  // The text colour at 0.1 while pressed, 0.06 under hover or keyboard focus; nothing otherwise.
  // radius < 0 draws a circle.
  void paintHighlight(QPainter& p, const AppColors& c, double radius = -1) const;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool m_keyboardFocus = false;
};
