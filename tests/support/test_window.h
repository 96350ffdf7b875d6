#pragma once
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "widgets/common/toast.h"

// A window as the application has it: the routes under the overlay host, with the toasts on the
// routes and the snack bars of this window.
// Delivers the answers a destroyed overlay host left for whoever awaited its dialogs, right after
// the window has gone, while the test's own state (declared before the window) still lives.
struct HostGoneAnswers {
  HostGoneAnswers() = default;
  HostGoneAnswers(const HostGoneAnswers&) = delete;
  HostGoneAnswers& operator=(const HostGoneAnswers&) = delete;
  ~HostGoneAnswers() { QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall); }
};

struct TestWindow {
  HostGoneAnswers answers;  // first, so it ends after root
  QWidget root;
  Navigator* nav;
  OverlayHost* overlays;
  SnackBarHost* snacks;
  explicit TestWindow(int width = 1100, int height = 900) {
    root.resize(width, height);
    nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    overlays = new OverlayHost(&root);
    overlays->setGeometry(root.rect());
    snacks = new SnackBarHost(&root);
    SnackBarHost::setRoot(snacks);
    AppToast::setNavigator(nav);
    root.show();
  }
  // The window at another size, its layers following it as they do in the application's window.
  void resize(int width, int height) {
    root.resize(width, height);
    nav->setGeometry(root.rect());
    overlays->setGeometry(root.rect());
  }
  ~TestWindow() {
    AppToast::setNavigator(nullptr);
    SnackBarHost::setRoot(nullptr);
  }
};

// The question whether to send a write again, when it is the top overlay on overlays; null when it
// is not (asked, it is the one overlay a press may answer).
inline QWidget* sendAgainAsked(const OverlayHost* overlays) {
  QWidget* top = overlays->topContent();
  return top && top->objectName() == QLatin1String("sendAgainDialog") ? top : nullptr;
}

// Drags the handle of the top sheet on overlays by dy pixels and lets go (down is positive).
inline void dragSheetHandle(OverlayHost* overlays, int dy) {
  auto* handle = overlays->findChild<QWidget*>("sheetHandle");
  QVERIFY(handle);
  const QPoint at = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, at);
  QTest::mouseMove(handle, at + QPoint(0, dy));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(0, dy));
}
