#pragma once
#include <QTest>
#include <QWidget>

#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "widgets/toast.h"

// A window as the application has it: the routes under the overlay host, toasts on the routes.
struct WalletTestWindow {
  QWidget root;
  Navigator* nav;
  OverlayHost* overlays;
  explicit WalletTestWindow(int width = 1100, int height = 900) {
    root.resize(width, height);
    nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    overlays = new OverlayHost(&root);
    overlays->setGeometry(root.rect());
    AppToast::setNavigator(nav);
    root.show();
  }
  ~WalletTestWindow() { AppToast::setNavigator(nullptr); }
};

inline void clickCentre(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
