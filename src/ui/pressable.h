#pragma once
#include <QAbstractButton>

class QKeyEvent;
class QPainter;
struct AppColors;

// Whether a key press is Enter or Return with no modifier but the keypad's.
bool isPlainEnter(const QKeyEvent* e);

// A custom-painted button: pointer cursor, hover tracking, and a soft fill under hover, press
// or keyboard focus (a mouse click does not leave the focus fill behind). Focused, it acts on Enter
// as on Space, like every button, row and card built on it. Focused from the keyboard,
// it also shows a ring in the text colour just inside its edge, over whatever it paints itself, so
// the focus can be seen on any fill.
class Pressable : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Pressable(QWidget* parent = nullptr);
  // Focused from the keyboard (Tab), not by a click.
  bool keyboardFocused() const { return m_keyboardFocus; }
  // One laid out over its texts shrinks to its layout's minimum, so elided texts elide; one drawn
  // by hand keeps its size hint.
  QSize minimumSizeHint() const override;
  // The ring's corner radius (a negative radius rounds the ends fully); off for a control that
  // shows its focus its own way.
  void setFocusRing(bool on, double radius = 10);
  bool showsFocusRing() const { return m_ring && m_keyboardFocus && isEnabled(); }
  // The ring, just inside edge, whose corners have the radius (negative: fully round ends); for a
  // control or card that paints its focus on a box of its own.
  static void paintFocusRing(QPainter& p, const AppColors& c, const QRectF& edge, double radius);

 protected:
  bool highlighted() const { return isDown() || underMouse() || m_keyboardFocus; }
  // The text colour at 0.1 while pressed, 0.06 under hover or keyboard focus; nothing otherwise.
  // radius < 0 draws a circle.
  void paintHighlight(QPainter& p, const AppColors& c, double radius = -1) const;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  bool m_keyboardFocus = false;
  bool m_ring = true;
  double m_ringRadius = 10;
};
