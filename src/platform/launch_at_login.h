#pragma once
#include <QString>

// The per-user start-up entry of the platform.
// Windows: the "Run" value and its "StartupApproved" companion, both named after the app.
// Linux: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<name>.desktop.
// Every operation answers false on any failure; nothing works before setup().
class LaunchAtLogin {
 public:
  static void setup(const QString& appName, const QString& executablePath);
  static bool enable();
  static bool disable();
  // The entry exists, starts this executable and the user has not switched it off.
  static bool isEnabled();
};
