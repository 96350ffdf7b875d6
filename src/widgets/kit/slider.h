#pragma once
#include <QAbstractSlider>
#include <QColor>

// The one slider: a horizontal track whose part up to the value is filled in the accent, with a
// round accent thumb. Under the pointer or while dragged a soft halo surrounds the thumb; with
// keyboard focus a ring does. A press on the track moves the value there and a drag follows the
// pointer; the keys step it as any slider's do (arrows by singleStep, Page Up/Down by pageStep,
// Home and End to the ends). The wheel turns it only while it has the keyboard focus: a wheel that
// passes over it on its way down a page scrolls the page. Disabled, it shows at 40 %.
class Slider : public QAbstractSlider {
  Q_OBJECT
 public:
  explicit Slider(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The fill, thumb and rings in this colour instead of the accent (an order side's colour);
  // an invalid colour goes back to the accent.
  void setColor(const QColor& color);

  // The value a press at x (in the slider's coordinates) chooses.
  int valueAt(double x) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // Turned off while focused, it keeps the focus waiting nearby (as every kit control does) before
  // Qt would hand it on and scroll what holds it.
  bool focusNextPrevChild(bool next) override;

 private:
  // The thumb's centre on the track for the current value.
  double thumbX() const;
  bool m_keyboardFocus = false;
  QColor m_color;
};
