/*
 * Builds this program's user-agent string and device label from QSysInfo: systemPart filters the
 * platform text down to header-safe ASCII, and userAgent wraps it once per process.
 */
#include "services/device_name.h"

#include <QSysInfo>

namespace {
// What a user agent's comment may hold: printable ASCII, its own brackets left out.
QString commentSafe(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'(' && c != u')' && c != u'\\') out.append(c);
  // Collapses the runs of spaces that the removed characters leave behind, and trims the ends.
  return out.simplified();
}

// "10.0.22631" -> "10.0".
QString majorMinor(const QString& version) { return version.section(u'.', 0, 1); }
}  // namespace

QString DeviceName::systemPart() {
  const QString kernel = QSysInfo::kernelType();
  QString part;
  if (kernel == QLatin1String("winnt"))
    part = "Windows NT " + majorMinor(QSysInfo::kernelVersion());
  else if (kernel == QLatin1String("darwin"))
    part = "Macintosh; Mac OS X " + QSysInfo::productVersion();
  else if (kernel == QLatin1String("linux"))
    part = "X11; Linux " + QSysInfo::currentCpuArchitecture();
  else
    part = QSysInfo::prettyProductName();
  part = commentSafe(part);
  // A name made wholly of filtered characters, such as an all non-ASCII product name, ends up
  // empty and falls back here.
  return part.isEmpty() ? QStringLiteral("Unknown OS") : part;
}

QByteArray DeviceName::userAgent() {
  // Built on the first call and kept; toLatin1 loses nothing because systemPart holds only
  // printable ASCII.
  static const QByteArray agent = "Tavlen/1.0 (" + systemPart().toLatin1() + ")";
  return agent;
}

QString DeviceName::thisDevice() {
  return QSysInfo::prettyProductName().simplified() + QString::fromUtf8(" \u00b7 Tavlen Desktop");
}
