#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

class Anim;
class QAbstractScrollArea;
class QTimer;

// Pull to refresh for a scroll area. Dragging the content down with the mouse, or scrolling up
// with the wheel, while the area is at its top pulls a round indicator down from the top edge;
// let go beyond kTrigger and the action runs while the indicator spins. Pulls are ignored while
// the action runs. The control holds the area in its layout.
class PullToRefresh : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;

  static constexpr double kTrigger = 80;   // pull that starts the action when let go
  static constexpr double kMaxPull = 130;
  static constexpr double kRestPull = 56;  // where the indicator waits while the action runs

  PullToRefresh(QAbstractScrollArea* area, Action action, QWidget* parent = nullptr);

  QAbstractScrollArea* area() const { return m_area; }
  bool isRefreshing() const { return m_running; }
  // How far the indicator is pulled down, in pixels; 0 at rest.
  double pull() const;

  // Runs the action with the indicator showing, as a completed pull does; ignored while it runs.
  void refresh();

 Q_SIGNALS:
  // After each run of the action, whatever its outcome.
  void refreshed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Indicator;

  bool atTop() const;
  bool inArea(QObject* o) const;
  void setPull(double px);
  // The pull ends: refresh when far enough, else slide back.
  void release();
  QCoro::Task<> _run();
  void placeIndicator();

  QPointer<QAbstractScrollArea> m_area;
  Action m_action;
  Indicator* m_indicator;
  Anim* m_pull;
  Anim* m_spin;
  QTimer* m_wheelSettle;
  bool m_running = false;
  // Mouse drag state.
  bool m_armed = false;
  bool m_dragging = false;
  double m_pressY = 0;
  QPointer<QWidget> m_pressTarget;
  bool m_cancelling = false;
};
