#include "platform/web_view.h"

#include <QChildEvent>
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

namespace {
// Keeps Tab out of the page: every widget the engine puts inside the view (it adds its drawing
// surface as the page loads) takes the focus from a click only. Tab inside the page would move
// through the page's own links and never show where the focus is, and the page's controls are the
// pointer's; what the view shows is also offered outside it (the chart opens in the browser).
class PointerOnlyInside : public QObject {
 public:
  explicit PointerOnlyInside(QWidget* root) : QObject(root) { watch(root); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded)
      if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) watch(w);
    // A widget is added before its own constructor has set its policy: once more when it is polished.
    if (e->type() == QEvent::Polish)
      if (auto* w = qobject_cast<QWidget*>(o); w && (w->focusPolicy() & Qt::TabFocus)) w->setFocusPolicy(Qt::ClickFocus);
    return false;
  }

 private:
  void watch(QWidget* w) {
    if (w->focusPolicy() & Qt::TabFocus) w->setFocusPolicy(Qt::ClickFocus);
    w->removeEventFilter(this);
    w->installEventFilter(this);
    for (QObject* child : w->children())
      if (auto* c = qobject_cast<QWidget*>(child)) watch(c);
  }
};
}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  if (const CreateWebViewFn create = webViewFactory()) {
    m_engine = create(this);
    lay->addWidget(m_engine);
    connect(m_engine, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    connect(m_engine, SIGNAL(linkRequested(QUrl)), this, SIGNAL(linkRequested(QUrl)));
    new PointerOnlyInside(m_engine);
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
