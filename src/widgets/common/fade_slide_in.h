#pragma once
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Anim;

// Shows its child once, when first shown: after the delay the child fades in while it moves the
// given distance into place (positive: rises from below; negative: comes down from above).
// While it plays, a picture of the child is drawn; the live child takes over at the end.
class FadeSlideIn : public QWidget {
  Q_OBJECT
 public:
  explicit FadeSlideIn(QWidget* child, int delayMs = 0, int durationMs = 380, double distance = 14,
                       QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  // The entrance's value: 0 before it starts and during the delay, 1 once in place.
  double progress() const;
  bool isPlaying() const;

  // The value t after elapsedMs of an entrance with this delay and duration: 0 until the delay
  // has passed, then ease-out-cubic up to 1 at delay + duration.
  static double valueAt(int elapsedMs, int delayMs, int durationMs);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  // t for the animation's linear progress (0..1 over delay + duration).
  double curve(double linear) const;
  void finishEntrance();

  QPointer<QWidget> m_child;
  int m_delayMs;
  int m_durationMs;
  double m_distance;
  Anim* m_anim;
  bool m_started = false;
  QPixmap m_shot;
};
