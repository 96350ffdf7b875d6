#pragma once
#include <QCoro/QCoroTask>

// The menu-bar (tray) presence. This desktop shows none: the dashboard tells it about each change
// of its source and relies on nothing from it.
class MenuBarService {
 public:
  static MenuBarService& instance();
  QCoro::Task<> update();

 private:
  MenuBarService() = default;
};
