#pragma once
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "ui/anim.h"

// Counts the paints of one window's widgets, to show that a screen left alone draws nothing.
// The text cursor's blink is a real change; a caller that wants silence switches it off.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }

  int count() const { return m_count; }
  // The paints of one widget since the last reset.
  int paintsOf(const QWidget* w) const { return m_byWidget.value(w); }
  void reset() {
    m_count = 0;
    m_painted.clear();
    m_byWidget.clear();
  }
  // What painted and how often, for a failure message.
  QString painted() const {
    QStringList out;
    for (auto it = m_painted.begin(); it != m_painted.end(); ++it) out << QStringLiteral("%1 ×%2").arg(it.key()).arg(it.value());
    return out.join(QStringLiteral(", "));
  }

  // Lets the window settle (every ending animation over, then a short pause), then counts the
  // paints of ms of idling.
  int idlePaints(int ms = 1000) {
    (void)QTest::qWaitFor([] { return !Anim::anyEndingRunning(); }, 3000);
    QTest::qWait(300);
    reset();
    QTest::qWait(ms);
    return m_count;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->window() == m_window) {
        ++m_count;
        ++m_byWidget[w];
        ++m_painted[QString::fromLatin1(w->metaObject()->className()) + '/' + w->objectName()];
      }
    }
    return false;
  }

 private:
  QWidget* m_window;
  int m_count = 0;
  QMap<QString, int> m_painted;
  QHash<const QWidget*, int> m_byWidget;
};
