#include "test_main.h"

#include <QApplication>
#include <QStyleHints>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "dev_fixture.h"
#include "fixture.h"
#include "platform/module_loader.h"
#include "services/api_config.h"
#include "services/session_store/session_store.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/focus/ring.h"

namespace {
struct Entry {
  const char* name;
  TestRegistry::Factory make;
};
std::vector<Entry>& entries() {
  static std::vector<Entry> e;
  return e;
}

// The rows of each named class as Qt Test selects them ("function:tag", or "function" for one
// without rows), in the order they run. Qt Test lists a class's rows and then ends its process, so
// a child per class lists them, all side by side. A class whose list could not be read is missing.
QHash<QString, QStringList> rowsOf(const QStringList& names) {
  std::vector<std::unique_ptr<QProcess>> children;
  for (const QString& name : names) {
    auto child = std::make_unique<QProcess>();
    child->start(QCoreApplication::applicationFilePath(), {"-only", name, "-datatags"});
    children.push_back(std::move(child));
  }
  QHash<QString, QStringList> out;
  for (size_t i = 0; i < children.size(); ++i) {
    QProcess& child = *children[i];
    // Generous: under the sanitizers and on a busy machine a start-up takes seconds.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      child.kill();
      child.waitForFinished(5000);
      continue;
    }
    QStringList rows;
    const QString prefix = names[int(i)] + ' ';
    for (QString line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
      if (!line.startsWith(prefix)) continue;
      line = line.mid(prefix.size());
      // "function" or "function tag": the tag is the rest of the line, spaces and all.
      const qsizetype space = line.indexOf(' ');
      rows << (space < 0 ? line : line.left(space) + ':' + line.mid(space + 1));
    }
    if (!rows.isEmpty()) out.insert(names[int(i)], rows);
  }
  return out;
}
}  // namespace

void TestRegistry::callGuarded(QMetaObject::Data::StaticMetacallFunction call, QObject* o, QMetaObject::Call c,
                               int id, void** a) {
  try {
    call(o, c, id, a);
  } catch (const RowFailed&) {
    // The helper that threw it has failed the row with its own words.
  } catch (const std::exception& e) {
    QTest::qFail(qPrintable(QStringLiteral("the row threw: ") + QString::fromLocal8Bit(e.what())), __FILE__, __LINE__);
  } catch (...) {
    QTest::qFail("the row threw", __FILE__, __LINE__);
  }
}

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
  // A focused edit shows its cursor for as long as it has the focus: a look at it never depends on
  // how long a busy machine took to get there (half a blink).
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  // The program's window watches which the user pressed last, a key or the pointer, from its first
  // frame; a screen a test builds without the window's layers would otherwise start the watch at
  // the first look, after the key it should have seen, and only a row run earlier would hide that.
  FocusRing::watchInput();
  // Tokens never touch the machine's credential store in tests.
  SessionStore::useMemoryBackend();
  // A test without a back end of its own (a route built, a screen signed in by hand) reaches one
  // that refuses at once, not the service's own host, which a closed network leaves hanging until
  // each request's limit: those would still be out when the next class counts its own.
  ApiConfig::setApiBase(unreachableApiBase());
  // "-only ClassName" runs one class; the remaining arguments go to Qt Test.
  QStringList args = app.arguments();
  QString only;
  if (const int i = args.indexOf("-only"); i >= 0 && i + 1 < args.size()) {
    only = args[i + 1];
    args.remove(i, 2);
  }
  // "-shard i/n" runs every n-th class from the i-th (counted from 0), so a long suite can run as
  // several processes side by side; together the shards run every class once. "-rows A,B" spreads
  // the rows of the long classes A and B over the shards instead, one row at a time, so one long
  // table does not hold the run: rows added to them later are spread as well.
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
  QStringList spread;
  if (const int i = args.indexOf("-rows"); i >= 0 && i + 1 < args.size()) {
    spread = args[i + 1].split(',', Qt::SkipEmptyParts);
    args.remove(i, 2);
  }
  int failed = 0;
  // A misspelt name would otherwise run nothing and pass.
  if (!only.isEmpty() &&
      std::none_of(entries().begin(), entries().end(), [&](const Entry& e) { return only == QLatin1String(e.name); })) {
    std::fprintf(stderr, "FAIL!  : -only names %s, which this program does not hold\n", qPrintable(only));
    return 1;
  }
  for (const QString& name : spread) {
    if (std::none_of(entries().begin(), entries().end(), [&](const Entry& e) { return name == QLatin1String(e.name); })) {
      std::fprintf(stderr, "FAIL!  : -rows names %s, which this program does not hold\n", qPrintable(name));
      ++failed;
    }
  }
  const QHash<QString, QStringList> spreadRows = only.isEmpty() && shards > 1 ? rowsOf(spread) : QHash<QString, QStringList>();
  int unit = -1;  // classes, and the rows of the spread classes, dealt out in turn
  for (const auto& e : entries()) {
    if (!only.isEmpty() && only != e.name) continue;
    QStringList selected;
    if (only.isEmpty() && shards > 1 && spread.contains(QLatin1String(e.name))) {
      const QStringList rows = spreadRows.value(QLatin1String(e.name));
      if (rows.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : %s could not list its rows for the shards\n", e.name);
        ++failed;
        continue;
      }
      for (const QString& row : rows)
        if (++unit % shards == shard) selected << row;
      if (selected.isEmpty()) continue;
    } else if (only.isEmpty() && ++unit % shards != shard) {
      continue;
    }
    TempPrefs prefs;
    auto test = e.make();
    failed += QTest::qExec(test.get(), args + selected);
  }
  return failed == 0 ? 0 : 1;
}
