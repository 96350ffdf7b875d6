#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QStringList>
#include <functional>

// The program's optional parts (the web engine, speech) are modules of their own beside it, loaded
// on first use, so that start-up never maps their libraries.
namespace PlatformModule {
// Where modules are looked for: beside the program, then the folders added below. Only beside it
// by default: a folder above the program may be anyone's (a download folder), and a library planted
// there would run inside the program.
QStringList searchDirs();
// One more folder to look in, after those already known (the test programs, which sit one folder
// below the modules they load).
void addSearchDir(const QString& dir);
// The entry point `symbol` of the module lib<name> in the first of dirs that holds it, or nullptr
// when none does (or it does not load). A module once loaded stays for the process. A folder given
// by a relative path (or none at all) is never looked in: it would mean the current directory.
QFunctionPointer resolve(const QString& name, const char* symbol, const QStringList& dirs = searchDirs());
// Tests: resolve answers fn for every entry point of lib<name> (nullptr: as if the module were
// missing) until clearOverridesForTests().
void overrideForTests(const QString& name, QFunctionPointer fn);
void clearOverridesForTests();
}  // namespace PlatformModule

// One answer of a module object: a signal of it carrying a QVariantMap, connected to take() with
// QObject::connect(source, SIGNAL(name(QVariantMap)), answer, SLOT(take(QVariantMap))). The program
// awaits answered(); the module shares no C++ type with it.
class ModuleAnswer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  QVariantMap value;
  bool arrived = false;

  // Hears source's signal (a SIGNAL() name). False when source has no such signal, as a module
  // built for another version of the program may not: then no answer would ever come.
  bool listenTo(QObject* source, const char* signal) {
    return source && QObject::connect(source, signal, this, SLOT(take(QVariantMap)));
  }

 public Q_SLOTS:
  void take(const QVariantMap& v) {
    value = v;
    arrived = true;
    Q_EMIT answered();
  }

 Q_SIGNALS:
  void answered();
};
