#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class QTimer;
class ShownTimer;

// A thin ring around a child (the dock's avatar) showing how much of the login session is left,
// in the colour of its urgency, with the time left as its tooltip. It reads the session once a
// second and never changes it. Clicks pass through to the widget that holds it.
class SessionRing : public QWidget {
  Q_OBJECT
 public:
  SessionRing(QWidget* child, double childSize = 30, double strokeWidth = 2.5, double gap = 3,
              QWidget* parent = nullptr);

  // The ring's colour for a share of the session left: up above 0.5, amber above 0.2, else down.
  static QColor colorFor(double progress);
  // "Profile" while the time left is unknown, else "Session · 42s left", "· 10m left", "· 2h 5m left".
  static QString tooltipFor(std::optional<std::chrono::seconds> remaining);

  std::optional<double> progress() const { return m_progress; }
  QWidget* child() const { return m_child; }
  // Reads the session again now (the timer does it every second).
  void _tick();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> start();

  QPointer<QWidget> m_child;
  double m_childSize;
  double m_stroke;
  double m_gap;
  ShownTimer* m_timer;
  std::optional<double> m_progress;
  std::optional<double> m_painted;  // what the last paint drew
  std::optional<std::chrono::seconds> m_remaining;
};
