/*
 * ShowWatch is parented to the widget, so it is deleted with it; it filters the widget's events
 * and runs load on each show the program itself causes.
 */
#include "ui/shown_again.h"

#include <QEvent>
#include <QWidget>

namespace {
class ShowWatch : public QObject {
 public:
  ShowWatch(QWidget* widget, std::function<void()> load) : QObject(widget), m_load(std::move(load)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Spontaneous shows come from the window system, such as a restore from minimised; the event
    // is never consumed.
    if (e->type() == QEvent::Show && !e->spontaneous() && m_load) m_load();
    return false;
  }

 private:
  std::function<void()> m_load;
};
}  // namespace

void onEveryShow(QWidget* widget, std::function<void()> load) { new ShowWatch(widget, std::move(load)); }
