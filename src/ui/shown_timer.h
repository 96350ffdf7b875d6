#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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
