#include "platform/web_view.h"

#include <QVBoxLayout>

#include <unistd.h>

#include "platform/module_loader.h"

namespace {
using CreateWebViewFn = QWidget* (*)(QWidget*);
bool gWebEngineLoaded = false;

CreateWebViewFn webViewFactory() {
  static const CreateWebViewFn factory = []() -> CreateWebViewFn {
    if (!WebView::engineCanStart(geteuid() == 0)) return nullptr;
    const auto fn = reinterpret_cast<CreateWebViewFn>(PlatformModule::resolve("tavlen_webview", "tavlen_create_web_view"));
    gWebEngineLoaded = fn != nullptr;
    return fn;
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
