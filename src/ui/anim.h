#pragma once
#include <QEasingCurve>
#include <QObject>
#include <functional>

class QVariantAnimation;

// One animated number. Paint code reads value(); onTick asks for a repaint.
// Tests switch animations off globally: every start then jumps to its end at once.
class Anim : public QObject {
  Q_OBJECT
 public:
  explicit Anim(QObject* parent, double initial = 0.0);
  ~Anim() override;

  static void setEnabled(bool on);
  static bool enabled();
  // Jumps every running animation to its end (tests).
  static void finishAll();
  // Whether any animation that ends (not a spinner's loop) is still running (tests wait for it).
  static bool anyEndingRunning();

  // While it lives, pictures are taken to be shown over the next ms milliseconds, after which the
  // live widgets take over: an entrance draws itself as it will stand then, not as it stands now.
  class PictureAhead {
   public:
    explicit PictureAhead(int ms);
    ~PictureAhead();
    PictureAhead(const PictureAhead&) = delete;
    PictureAhead& operator=(const PictureAhead&) = delete;

   private:
    int m_previous;
  };
  // How far ahead a picture taken now stands (0: none is being taken).
  static int pictureAheadMs();

  void start(double from, double to, int ms, QEasingCurve curve = QEasingCurve::OutCubic);
  void animateTo(double to, int ms, QEasingCurve curve = QEasingCurve::OutCubic);
  // Runs from..to forever (spinners); stop() ends it.
  void loop(double from, double to, int ms);
  void stop();
  void setValue(double v);
  void finish();

  double value() const { return m_value; }
  bool running() const;

  std::function<void()> onTick;
  std::function<void()> onFinished;

 private:
  void apply(double v);
  void ensureAnim();
  QVariantAnimation* m_anim = nullptr;
  double m_value = 0.0;
  double m_target = 0.0;
};
