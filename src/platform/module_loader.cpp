#include "platform/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QStringList PlatformModule::searchDirs() {
  const QString here = QCoreApplication::applicationDirPath();
  return {here, here + "/.."};
}

QFunctionPointer PlatformModule::resolve(const QString& name, const char* symbol, const QStringList& dirs) {
  for (const QString& dir : dirs) {
    // Never unloaded: objects the module made live until the program ends.
    QLibrary lib(QDir(dir).absoluteFilePath("lib" + name));
    if (!lib.load()) continue;
    if (const QFunctionPointer fn = lib.resolve(symbol)) return fn;
    lib.unload();
  }
  return nullptr;
}
