/*
 * Finds a module's entry point: a test override first, then each absolute folder in order, loading
 * lib<name> and returning the first folder's symbol. The folder list and the overrides live in
 * function-local statics, made on first use.
 */
#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>

namespace {
QStringList& addedDirs() {
  static QStringList dirs;
  return dirs;
}

QHash<QString, QFunctionPointer>& overrides() {
  static QHash<QString, QFunctionPointer> o;
  return o;
}
}  // namespace

QStringList PlatformModule::searchDirs() { return QStringList{QCoreApplication::applicationDirPath()} + addedDirs(); }

void PlatformModule::addSearchDir(const QString& dir) {
  // A folder already listed is skipped, so each is tried only once.
  if (!addedDirs().contains(dir)) addedDirs().append(dir);
}

QFunctionPointer PlatformModule::resolve(const QString& name, const char* symbol, const QStringList& dirs) {
  // An override wins even when it is nullptr, which lets tests act as if the module were missing.
  if (const auto it = overrides().constFind(name); it != overrides().constEnd()) return *it;
  for (const QString& dir : dirs) {
    if (dir.isEmpty() || QDir::isRelativePath(dir)) continue;
    // Never unloaded: objects the module made live until the program ends.
    QLibrary lib(QDir(dir).absoluteFilePath("lib" + name));
    if (!lib.load()) continue;
    if (const QFunctionPointer fn = lib.resolve(symbol)) return fn;
    // A library without the symbol is released and the next folder is tried.
    lib.unload();
  }
  return nullptr;
}

void PlatformModule::overrideForTests(const QString& name, QFunctionPointer fn) { overrides().insert(name, fn); }

void PlatformModule::clearOverridesForTests() { overrides().clear(); }
