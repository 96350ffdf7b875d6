#include "test_main.h"

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "fixture.h"
#include "platform/module_loader.h"
#include "services/session_store/session_store.h"
#include "ui/anim.h"
#include "ui/icons.h"

namespace {
struct Entry {
  const char* name;
  TestRegistry::Factory make;
};
std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}
}  // namespace

int TestRegistry::add(const char* name, Factory f) {
  entries().push_back({name, std::move(f)});
  return int(entries().size());
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QApplication::setApplicationName("TavlenTests");
  // The modules are built beside the program, one folder above the test programs.
  PlatformModule::addSearchDir(QCoreApplication::applicationDirPath() + "/..");
  Fonts::init();
  Anim::setEnabled(false);
  // Tokens never touch the machine's credential store in tests.
  SessionStore::useMemoryBackend();
  // "-only ClassName" runs one class; the remaining arguments go to Qt Test.
  QStringList args = app.arguments();
  QString only;
  if (const int i = args.indexOf("-only"); i >= 0 && i + 1 < args.size()) {
    only = args[i + 1];
    args.remove(i, 2);
  }
  // "-shard i/n" runs every n-th class from the i-th (counted from 0), so a long suite can run as
  // several processes side by side; together the shards run every class once.
  int shard = 0;
  int shards = 1;
  if (const int i = args.indexOf("-shard"); i >= 0 && i + 1 < args.size()) {
    const QStringList parts = args[i + 1].split('/');
    if (parts.size() == 2) {
      shard = parts[0].toInt();
      shards = std::max(1, parts[1].toInt());
    }
    args.remove(i, 2);
  }
  int failed = 0;
  int index = -1;
  for (const auto& e : entries()) {
    ++index;
    if (!only.isEmpty() && only != e.name) continue;
    if (only.isEmpty() && index % shards != shard) continue;
    TempPrefs prefs;
    auto test = e.make();
    failed += QTest::qExec(test.get(), args);
  }
  return failed == 0 ? 0 : 1;
}
