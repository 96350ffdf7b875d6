#include "ui/shown_again.h"

#include <QEvent>
#include <QWidget>

namespace {
class ShownAgainWatch : public QObject {
 public:
  ShownAgainWatch(QWidget* widget, std::function<void()> reload, bool firstToo)
      : QObject(widget), m_reload(std::move(reload)) {
    m_seen = firstToo || widget->isVisible();
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show && !e->spontaneous()) {
      if (m_seen && m_reload) m_reload();
      m_seen = true;
    }
    return false;
  }

 private:
  std::function<void()> m_reload;
  bool m_seen = false;
};
}  // namespace

void onShownAgain(QWidget* widget, std::function<void()> reload) {
  new ShownAgainWatch(widget, std::move(reload), false);
}

void onEveryShow(QWidget* widget, std::function<void()> load) { new ShownAgainWatch(widget, std::move(load), true); }
