#pragma once
#include <QString>
#include <optional>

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

#ifndef Q_OS_WIN
  // Desktop Entry "Exec" quoting of one program path, and its reverse (nullopt unless the value
  // is exactly one quoted or plain argument). Public for tests.
  static QString quoteExec(const QString& path);
  static std::optional<QString> unquoteExec(const QString& exec);
  static QString entryPath();
#endif
};
