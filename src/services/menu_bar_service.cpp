/*
 * One shared instance, built on first use; its update finishes at once.
 */
#include "services/menu_bar_service.h"

MenuBarService& MenuBarService::instance() {
  static MenuBarService s;
  return s;
}

QCoro::Task<> MenuBarService::update() { co_return; }
