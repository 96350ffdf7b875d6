/*
 * Hosts record the room at their bottom in a widget property. Pages find the nearest host by
 * walking up their parents. A keeper object on each page calls the page's apply function when that
 * value changes. publish updates the property and refreshes every keeper below the host.
 */
#include "ui/floating_room.h"

#include <QEvent>
#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace {
const char* const kRoomProperty = "floatingRoom";
// publish finds keepers by this object name.
const QString kKeeperName = QStringLiteral("floatingRoomKeeper");

// Lives as a child of the page it serves, so it goes with it.
class FloatingRoomKeeper : public QObject {
 public:
  FloatingRoomKeeper(QWidget* page, std::function<void(int)> apply) : QObject(page), m_apply(std::move(apply)) {
    setObjectName(kKeeperName);
    page->installEventFilter(this);
    // Applies the room at once when keep() is called.
    refresh();
  }
  void refresh() {
    const int room = FloatingRoom::of(static_cast<QWidget*>(parent()));
    // m_room starts at -1, so the first refresh applies any room other than -1; after that, apply
    // runs only on a real change.
    if (room == m_room) return;
    m_room = room;
    m_apply(room);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Moving into a host or being shown can change which host is nearest; returning false lets the
    // event go on.
    if (watched == parent() && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)) refresh();
    return false;
  }

 private:
  std::function<void(int)> m_apply;
  int m_room = -1;
};
}  // namespace

namespace FloatingRoom {

void publish(QWidget* host, int room) {
  // Publishing the same value again skips the refresh.
  if (const QVariant was = host->property(kRoomProperty); was.isValid() && was.toInt() == room) return;
  host->setProperty(kRoomProperty, room);
  // findChildren searches recursively, so keepers on pages nested at any depth below the host are
  // refreshed.
  for (QObject* keeper : host->findChildren<QObject*>(kKeeperName)) static_cast<FloatingRoomKeeper*>(keeper)->refresh();
}

int of(const QWidget* page) {
  // The nearest ancestor holding the property wins, starting with the page itself.
  for (const QWidget* w = page; w; w = w->parentWidget())
    if (const QVariant room = w->property(kRoomProperty); room.isValid()) return room.toInt();
  return kOutsideHost;
}

void keep(QWidget* page, std::function<void(int)> apply) { new FloatingRoomKeeper(page, std::move(apply)); }

void keepBottomMargin(QWidget* body) {
  keep(body, [body](int room) {
    if (QLayout* layout = body->layout()) {
      QMargins m = layout->contentsMargins();
      m.setBottom(room);
      layout->setContentsMargins(m);
    }
  });
}

}  // namespace FloatingRoom
