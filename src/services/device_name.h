#pragma once
#include <QByteArray>
#include <QString>

// How this desktop names itself to the back end and in its own lists.
namespace DeviceName {
// The operating system this program runs on, in the form user agents use ("Windows NT 10.0",
// "Macintosh; Mac OS X 14.4", "X11; Linux x86_64"); printable ASCII without parentheses.
QString systemPart();
// The user agent of every request: "Tavlen/1.0 (" + systemPart() + ")".
QByteArray userAgent();
// This device as the sessions list shows it when the back end names it not: the system's own
// name and the program ("Debian GNU/Linux 12 (bookworm) · Tavlen Desktop").
QString thisDevice();
}  // namespace DeviceName
