#include "platform/web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QVBoxLayout>

#include <unistd.h>

namespace {
using CreateWebViewFn = QWidget* (*)(QWidget*);
bool gWebEngineLoaded = false;

// The module sits beside the program (or one folder up, for the test programs).
CreateWebViewFn webViewFactory() {
  static const CreateWebViewFn factory = []() -> CreateWebViewFn {
    if (!WebView::engineCanStart(geteuid() == 0)) return nullptr;
    const QString here = QCoreApplication::applicationDirPath();
    // Kept for the process: the engine never unloads.
    static QLibrary* lib = nullptr;
    for (const QString& dir : {here, here + "/.."}) {
      delete lib;
      lib = new QLibrary(QDir(dir).absoluteFilePath("libtavlen_webview"));
      if (!lib->load()) continue;
      if (auto fn = reinterpret_cast<CreateWebViewFn>(lib->resolve("tavlen_create_web_view"))) {
        gWebEngineLoaded = true;
        return fn;
      }
    }
    return nullptr;
  }();
  return factory;
}
}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  if (const CreateWebViewFn create = webViewFactory()) {
    m_engine = create(this);
    lay->addWidget(m_engine);
    connect(m_engine, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    connect(m_engine, SIGNAL(linkRequested(QUrl)), this, SIGNAL(linkRequested(QUrl)));
  }
}

void WebView::loadHtml(const QString& html, const QUrl& baseUrl) {
  if (m_engine)
    QMetaObject::invokeMethod(m_engine, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, baseUrl));
}

bool WebView::engineLoaded() { return gWebEngineLoaded; }

bool WebView::engineCanStart(bool asRoot) {
  if (!asRoot) return true;
  if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) return true;
  return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}
