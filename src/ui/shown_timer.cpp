/*
 * A single-shot QTimer is started by hand for only the time left in the current period, which
 * m_since measures from start() or the last tick. An event filter on the owner stops the QTimer on
 * hide and calls arm() on show, so time spent hidden still counts toward the period.
 */
#include "ui/shown_timer.h"

#include <QEvent>
#include <algorithm>

ShownTimer::ShownTimer(QWidget* owner, int intervalMs) : QObject(owner), m_owner(owner), m_interval(intervalMs) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &ShownTimer::fire);
  owner->installEventFilter(this);
}

void ShownTimer::poll(std::function<bool()> reading, std::function<void()> read, std::function<void()> whileOut) {
  connect(this, &ShownTimer::timeout, this,
          [reading = std::move(reading), read = std::move(read), whileOut = std::move(whileOut)] {
            if (!reading())
              read();
            else if (whileOut)
              whileOut();
          });
}

void ShownTimer::start() {
  m_wanted = true;
  m_since.start();
  arm();
}

void ShownTimer::start(int intervalMs) {
  m_interval = intervalMs;
  start();
}

void ShownTimer::stop() {
  m_wanted = false;
  m_timer.stop();
}

void ShownTimer::setInterval(int ms) {
  m_interval = ms;
  if (m_wanted) start();
}

void ShownTimer::arm() {
  // Example: interval 1000 ms, hidden 300 ms into a period and shown 2000 ms later, elapsed is
  // 2300, so the timer starts at 0 and ticks once on the next pass.
  if (!m_wanted || !m_owner || !m_owner->isVisible()) {
    m_timer.stop();
    return;
  }
  // Time spent hidden counts: a period that ended meanwhile ends now, once.
  m_timer.start(int(std::max<qint64>(0, m_interval - m_since.elapsed())));
}

void ShownTimer::fire() {
  // The next period begins at the tick itself, before timeout() is emitted; a single-shot timer
  // stops being wanted here, so arm() leaves it stopped.
  m_since.start();
  if (m_single) m_wanted = false;
  arm();
  Q_EMIT timeout();
}

bool ShownTimer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_owner) {
    if (event->type() == QEvent::Show) arm();
    else if (event->type() == QEvent::Hide) m_timer.stop();
  }
  return false;
}
