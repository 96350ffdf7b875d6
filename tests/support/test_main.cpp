#include "test_main.h"

#include <QApplication>
#include <QTest>

#include "fixture.h"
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
  int failed = 0;
  for (const auto& e : entries()) {
    if (!only.isEmpty() && only != e.name) continue;
    TempPrefs prefs;
    auto test = e.make();
    failed += QTest::qExec(test.get(), args);
  }
  return failed == 0 ? 0 : 1;
}
