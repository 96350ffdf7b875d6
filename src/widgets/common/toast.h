#pragma once
#include <QRect>
#include <QString>

class Navigator;

// Short messages at the top of the window of the root navigator, one at a time: a new toast
// replaces the one on screen at once, and each stays 2800 ms. Pointer input passes through.
class AppToast {
 public:
  // The root navigator (set at start-up). Until it is set, toasts show nothing.
  // The page of that navigator stays while it writes; leaving it then says why, in these words.
  static void setNavigator(Navigator* navigator);
  static Navigator* navigator();
  static inline const QString kBackWaits =
      QStringLiteral("This page is still sending a request. Go back once it is answered.");

  // heldFrom: where an address or hash at the end of the message starts ("Withdrawal sent ·
  // 0x9f3b…"), drawn as held; -1: none.
  static void success(const QString& message, int heldFrom = -1);
  static void error(const QString& message);

  // What is on screen, for tests: the message, or empty when no toast shows.
  static QString currentText();
  static bool isShowing();
  static bool currentIsSuccess();
  // Milliseconds until the toast on screen goes, or -1 when none shows.
  static int remainingMs();
  // The visible box of the toast on screen in its window's coordinates (empty when none shows).
  static QRect boxGeometry();

 private:
  static void _show(const QString& message, bool success, int heldFrom = -1);
};
