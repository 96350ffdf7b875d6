/*
 * Opens web addresses and files registered by registerOwnFile in the desktop's default handler,
 * refusing anything else. Registration and openUrl share a set of canonical paths; a test hook can
 * replace the desktop opener.
 */
#include "services/open_url/open_url.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>

namespace {
QSet<QString>& ownFiles() {
  static QSet<QString> s;
  return s;
}

std::function<bool(const QUrl&)>& opener() {
  static std::function<bool(const QUrl&)> f;
  return f;
}

// A test opener, when set, takes the call instead of the desktop.
bool open(const QUrl& url) {
  if (opener()) return opener()(url);
  return QDesktopServices::openUrl(url);
}
}  // namespace

bool registerOwnFile(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // A path to no existing file has no canonical path and is not registered.
  if (canonical.isEmpty()) return false;
  ownFiles().insert(canonical);
  return true;
}

bool openUrl(const QUrl& url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (url.host().isEmpty()) return false;
    return open(url);
  }
  if (scheme == QLatin1String("file")) {
    // Any other local file could be a program or a script that its default handler would run.
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonical.isEmpty() || !ownFiles().contains(canonical)) return false;
    // Opens the canonical path that matched, not the address as given.
    return open(QUrl::fromLocalFile(canonical));
  }
  return false;
}

// An empty function tests false in open, which sends calls to the desktop again.
void setOpenerForTests(std::function<bool(const QUrl&)> fn) { opener() = std::move(fn); }
