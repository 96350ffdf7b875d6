#pragma once
#include "ui/pressable.h"
#include <QCoro/QCoroTask>
#include <functional>

class Anim;

// A refresh icon that runs an asynchronous action on a tap and spins (one turn per 700 ms,
// counter-clockwise) until it ends, then finishes the turn. Taps while it runs are ignored.
// A failing action shows nothing: whoever needs to report it does so inside the action.
class RefreshButton : public Pressable {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;

  explicit RefreshButton(Action action, int iconSize = 18, QWidget* parent = nullptr);

  bool isRunning() const { return m_running; }
  // The icon's turn, in whole turns (0 at rest).
  double spin() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void onTap();
  QCoro::Task<> _run();

  Action m_action;
  int m_iconSize;
  Anim* m_spin;
  bool m_running = false;
};
