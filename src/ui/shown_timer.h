#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "ui/load_state.h"

// A periodic timer that runs only while its widget is on screen. A tab, page or sheet that is
// hidden (another tab chosen, a page pushed over it, the window minimised) wakes nothing; shown
// again, it ticks once at once when a tick fell due while it was away (however many did), and
// otherwise goes on where it was. Owners connect to timeout() as to a QTimer's.
//
// start() asks for ticks and begins a new period: an owner that has just done what a tick does
// (a quiet refresh reading the same figures) calls it, so the catch-up it would repeat is dropped.
// The catch-up is queued, so that refresh may come after the show in the same pass.
class ShownTimer : public QObject {
  Q_OBJECT
 public:
  ShownTimer(QWidget* owner, int intervalMs);

  // A poll: each tick runs read, unless reading says a read of the same figures is still out. That
  // tick is skipped, not queued (whileOut runs in its place, for a view that counts polls without
  // an answer): the read out ends at its own time limit, and a back end that hangs is said as a
  // failing one is, instead of each tick outdating the read before it.
  void poll(std::function<bool()> reading, std::function<void()> read, std::function<void()> whileOut = {});
  template <class T>
  void poll(const LoadState<T>& state, std::function<void()> read, std::function<void()> whileOut = {}) {
    poll([&state] { return state.isReading(); }, std::move(read), std::move(whileOut));
  }

  void start();
  void start(int intervalMs);
  void stop();
  void setInterval(int ms);
  int interval() const { return m_interval; }
  // One tick and no more: it ends when it has ticked (while shown).
  void setSingleShot(bool single) { m_single = single; }
  // Wanted by its owner (it may be waiting for the widget to be shown).
  bool isWanted() const { return m_wanted; }
  // Wanted and counting: the widget is on screen.
  bool isActive() const { return m_timer.isActive(); }

 Q_SIGNALS:
  void timeout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arm();
  void fire();

  QPointer<QWidget> m_owner;
  QTimer m_timer;
  QElapsedTimer m_since;  // since the period began (start or the last tick)
  int m_interval;
  bool m_wanted = false;
  bool m_single = false;
};
