// The web engine behind WebView, built as a module of its own and loaded on the first view. It
// links only Qt: nothing of the program is duplicated in it.
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

// Qt's own, exported without a public header: the context every window's drawing shares.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

// The engine draws through a context shared with the window. Qt makes one at start when asked to,
// which would load the graphics driver for every session; here it is made with the first view.
void ensureShareContext() {
  if (qt_gl_global_share_context()) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->create();
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// No page reads local files: requests for file: and qrc: addresses are refused outright.
class LocalFileBlock : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc")) info.block(true);
  }
};

// One profile for the process, kept in memory only (no storage name: off the record).
QWebEngineProfile* chartProfile() {
  static QWebEngineProfile* profile = [] {
    ensureShareContext();
    auto* p = new QWebEngineProfile(QCoreApplication::instance());
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    p->setUrlRequestInterceptor(new LocalFileBlock(p));
    return p;
  }();
  return profile;
}

}  // namespace

// A page opened for a new window: it never shows; its first address is handed on and it goes.
class WebLinkCatcher : public QWebEnginePage {
  Q_OBJECT
 public:
  using QWebEnginePage::QWebEnginePage;
 Q_SIGNALS:
  void caught(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    Q_EMIT caught(url);
    deleteLater();
    return false;
  }
};

// The page: it shows only the text it was given. Its frames (the provider's chart) load freely;
// a link or any other navigation of the page itself is refused, links are handed on.
class WebChartPage : public QWebEnginePage {
  Q_OBJECT
 public:
  WebChartPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  }
  void expectOwnLoad() { m_ownLoad = true; }

 Q_SIGNALS:
  void linkRequested(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame) return true;
    if (type == NavigationTypeLinkClicked) {
      Q_EMIT linkRequested(url);
      return false;
    }
    if (m_ownLoad && type != NavigationTypeRedirect) {
      m_ownLoad = false;
      return true;
    }
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override {
    auto* catcher = new WebLinkCatcher(profile(), this);
    connect(catcher, &WebLinkCatcher::caught, this, &WebChartPage::linkRequested);
    return catcher;
  }

 private:
  bool m_ownLoad = false;
};

class WebEngineView : public QWidget {
  Q_OBJECT
 public:
  explicit WebEngineView(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new WebChartPage(chartProfile(), m_view);
    m_view->setPage(m_page);
    lay->addWidget(m_view);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEngineView::loadFinished);
    connect(m_page, &WebChartPage::linkRequested, this, &WebEngineView::linkRequested);
  }
  Q_INVOKABLE void loadHtml(const QString& html, const QUrl& baseUrl) {
    m_page->expectOwnLoad();
    m_page->setHtml(html, baseUrl);
  }

 Q_SIGNALS:
  void loadFinished(bool ok);
  void linkRequested(const QUrl& url);

 private:
  QWebEngineView* m_view;
  WebChartPage* m_page;
};

extern "C" Q_DECL_EXPORT QWidget* tavlen_create_web_view(QWidget* parent) { return new WebEngineView(parent); }

#include "web_view_engine.moc"
