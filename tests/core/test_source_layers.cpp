// The program's folders keep their order: a file includes only its own layer and the ones below it,
// and a widget area's folder is included only by that area, by screens and by the shell; pieces
// several areas use live in a shared room. Read from the source tree itself, so a move or a new
// include that breaks either rule fails here rather than in review.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "test_main.h"

namespace {
// Bottom to top; main.cpp stands with app/.
const QStringList kLayerOrder = {"ui", "platform", "services", "widgets", "screens", "app"};
// The widget folders that are no area: shared by every area.
const QStringList kSharedRooms = {"kit", "common", "charts"};

// A file's layer: the folder under src/ it lives in ("" for a file outside them).
QString layerOf(const QString& path) {
  if (path == "main.cpp") return "app";
  const QString top = path.section('/', 0, 0);
  return kLayerOrder.contains(top) ? top : QString();
}

// The folder under widgets/ of a widget file ("" for any other file).
QString widgetFolderOf(const QString& path) {
  return path.startsWith("widgets/") && path.count('/') >= 2 ? path.section('/', 1, 1) : QString();
}

// Why an include breaks the rules, or "" when it keeps them. Both paths are relative to src/; an
// include outside the layers (a generated file, a moc file) keeps them.
QString includeBreaks(const QString& from, const QString& included) {
  const QString fromLayer = layerOf(from), toLayer = layerOf(included);
  if (fromLayer.isEmpty() || toLayer.isEmpty()) return {};
  if (kLayerOrder.indexOf(toLayer) > kLayerOrder.indexOf(fromLayer))
    return QString("%1 includes %2 above it").arg(fromLayer, toLayer);
  // Screens and the app may include any area; within widgets/ the folders decide.
  const QString fromFolder = widgetFolderOf(from), toFolder = widgetFolderOf(included);
  if (fromFolder.isEmpty() || toFolder.isEmpty() || fromFolder == toFolder) return {};
  if (kSharedRooms.contains(toFolder)) return {};
  if (fromFolder == "shell") return {};  // the shell hosts every area's views
  if (kSharedRooms.contains(fromFolder))
    return QString("the shared room %1 includes the area %2").arg(fromFolder, toFolder);
  return QString("the area %1 includes the area %2").arg(fromFolder, toFolder);
}

// file:line: include: why, for every include under src/ that breaks the rules.
QStringList brokenIncludes(const QString& srcRoot) {
  QStringList found;
  static const QRegularExpression include("^\\s*#\\s*include\\s*\"([^\"]+)\"", QRegularExpression::MultilineOption);
  const QDir root(srcRoot);
  for (QDirIterator it(srcRoot, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      found << root.relativeFilePath(path) + ": unreadable";
      continue;
    }
    const QString text = QString::fromUtf8(f.readAll());
    const QString rel = root.relativeFilePath(path);
    for (auto m = include.globalMatch(text); m.hasNext();) {
      const auto hit = m.next();
      const QString why = includeBreaks(rel, hit.captured(1));
      if (!why.isEmpty()) {
        const int line = int(text.left(hit.capturedStart()).count('\n')) + 1;
        found << QString("%1:%2: %3: %4").arg(rel).arg(line).arg(hit.captured(1), why);
      }
    }
  }
  return found;
}
}  // namespace

class SourceLayersTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The rules themselves, on one include each.
  void tellsBreaks_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("included");
    QTest::addColumn<bool>("breaks");
    QTest::newRow("ui on ui") << "ui/theme.cpp" << "ui/icons.h" << false;
    QTest::newRow("ui on services") << "ui/theme.cpp" << "services/currency.h" << true;
    QTest::newRow("platform on ui") << "platform/clipboard.cpp" << "ui/theme.h" << false;
    QTest::newRow("platform on services") << "platform/clipboard.cpp" << "services/http.h" << true;
    QTest::newRow("services on platform") << "services/open_url/open_url.cpp" << "platform/web_view.h" << false;
    QTest::newRow("services on widgets") << "services/currency.cpp" << "widgets/common/toast.h" << true;
    QTest::newRow("widgets on screens") << "widgets/kit/button.cpp" << "screens/home_shell.h" << true;
    QTest::newRow("widgets on app") << "widgets/shell/dock.cpp" << "app/trading_app.h" << true;
    QTest::newRow("screens on app") << "screens/home_shell.cpp" << "app/app_routes.h" << true;
    QTest::newRow("app on screens") << "app/app_routes.cpp" << "screens/home_shell.h" << false;
    QTest::newRow("main on app") << "main.cpp" << "app/trading_app.h" << false;
    QTest::newRow("area on its own folder") << "widgets/markets/a.cpp" << "widgets/markets/b.h" << false;
    QTest::newRow("area on the kit") << "widgets/markets/a.cpp" << "widgets/kit/button.h" << false;
    QTest::newRow("area on common") << "widgets/markets/a.cpp" << "widgets/common/toast.h" << false;
    QTest::newRow("area on charts") << "widgets/wallets/a.cpp" << "widgets/charts/sparkline.h" << false;
    QTest::newRow("area on another area") << "widgets/dashboard/a.h" << "widgets/markets/b.h" << true;
    QTest::newRow("common on an area") << "widgets/common/a.cpp" << "widgets/account/b.h" << true;
    QTest::newRow("kit on an area") << "widgets/kit/a.cpp" << "widgets/trading/b.h" << true;
    QTest::newRow("the shell on an area") << "widgets/shell/a.cpp" << "widgets/account/b.h" << false;
    QTest::newRow("an area on the shell") << "widgets/account/a.cpp" << "widgets/shell/b.h" << true;
    QTest::newRow("screen on any area") << "screens/a_screen.cpp" << "widgets/trading/b.h" << false;
    QTest::newRow("generated file") << "widgets/history/a.cpp" << "material_icons.h" << false;
  }
  void tellsBreaks() {
    QFETCH(QString, from);
    QFETCH(QString, included);
    QFETCH(bool, breaks);
    QCOMPARE(!includeBreaks(from, included).isEmpty(), breaks);
  }

  // Every include in the program keeps them.
  void everyIncludeKeepsTheLayers() {
    const QString src = QStringLiteral(TAVLEN_SOURCE_DIR "/src");
    QVERIFY(QFile::exists(src + "/widgets/kit/button.h"));  // the scan reads the real tree
    const QStringList broken = brokenIncludes(src);
    for (const QString& line : broken) qWarning().noquote() << line;
    QVERIFY2(broken.isEmpty(), qPrintable(QString("%1 includes break the rules (listed above)").arg(broken.size())));
  }
};

TAVLEN_TEST(SourceLayersTest);
#include "test_source_layers.moc"
