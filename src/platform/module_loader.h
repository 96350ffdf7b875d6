#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The program's optional parts (the web engine, speech) are modules of their own beside it, loaded
// on first use, so that start-up never maps their libraries.
namespace PlatformModule {
// Where modules are looked for: beside the program, then one folder up (the test programs).
QStringList searchDirs();
// The entry point `symbol` of the module lib<name> in the first of dirs that holds it, or nullptr
// when none does (or it does not load). A module once loaded stays for the process.
QFunctionPointer resolve(const QString& name, const char* symbol, const QStringList& dirs = searchDirs());
}  // namespace PlatformModule
