// The browser sign-in's callback page in a real browser engine: the page's own script must get
// the tokens from the fragment to the listener, and a page of another origin must get nothing;
// and the whole sign-in with the engine as the user's browser, and what the browser keeps.
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <unistd.h>

#include "await_task.h"
#include "dev_fixture.h"
#include "platform/web_view.h"
#include "services/auth_service.h"
#include "services/browser_sign_in.h"
#include "services/http.h"
#include "services/open_url/open_url.h"
#include "services/session_store/session_store.h"
#include "test_main.h"

namespace {

// The real listener, counting what reaches "/tokens".
class CountingListener : public BrowserSignInListener {
 public:
  int tokenRequests = 0;
  int callbackRequests = 0;
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

 protected:
  LoopbackHttpServer::Reply handleRequest(const LoopbackHttpServer::Request& request) override {
    if (request.path == QLatin1String("/tokens")) ++tokenRequests;
    if (request.path == QLatin1String("/callback")) ++callbackRequests;
    return BrowserSignInListener::handleRequest(request);
  }
};

QCoro::Task<BrowserSignInListener::Result> waitFor(Future<BrowserSignInListener::Result> f) { co_return co_await f; }

using TestAwait::finish;

// Asks the page for its text; the outcome fills in when the page's answer comes.
std::shared_ptr<TestAwait::Outcome<QString>> plainText(QWebEnginePage& page) {
  auto out = std::make_shared<TestAwait::Outcome<QString>>();
  page.toPlainText([out](const QString& text) {
    out->value = text;
    out->done = true;
  });
  return out;
}

}  // namespace

class CallbackPageTest : public QObject {
  Q_OBJECT
  QWebEngineProfile* m_profile = nullptr;

 private slots:
  void initTestCase() {
    if (!WebView::engineCanStart(geteuid() == 0))
      QSKIP("As root the web engine runs only with QTWEBENGINE_DISABLE_SANDBOX=1 (ctest sets it).");
    m_profile = new QWebEngineProfile(this);  // off the record
  }

  void theBrowserDeliversTheFragmentOnce() {
    CountingListener listener;
    QVERIFY(listener.listenOnLoopback(0));
    auto result = TestAwait::start(waitFor(listener.result(30000)));

    QWebEnginePage page(m_profile);
    // "+" and "/" as a real token holds them: the page must carry them through unchanged.
    page.load(QUrl(listener.url("/callback") + "#access_token=a%2Bb%2Fc.d&refresh_token=r-1"));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, 30000);
    QVERIFY(!result->error);
    QCOMPARE(int(result->value->outcome), int(BrowserSignInListener::Outcome::Tokens));
    QCOMPARE(result->value->accessToken, QStringLiteral("a+b/c.d"));
    QCOMPARE(result->value->refreshToken, QStringLiteral("r-1"));

    // The browser shows the success page, and the form went once.
    const auto shown = TestAwait::readUntil([&] { return plainText(page); },
                                            [](const QString& text) { return text.contains("signed in!"); }, 10000);
    QVERIFY2(shown && shown->contains("signed in!"), qPrintable(shown.value_or("<no answer>")));
    QVERIFY(TestWait::atRest([&] { return std::optional<int>(listener.tokenRequests); }, 300));
    QCOMPARE(listener.tokenRequests, 1);
    QVERIFY(!page.url().toString().contains("access_token"));
  }

  void aPageOfAnotherOriginGetsNothing() {
    CountingListener listener;
    QVERIFY(listener.listenOnLoopback(0));
    auto result = TestAwait::start(waitFor(listener.result(30000)));

    // Another page on this machine: it frames the callback with its own tokens, tries to read the
    // callback page's nonce, and posts a form of its own.
    const QString callback = listener.url("/callback");
    const QString html =
        "<!DOCTYPE html><html><head><title>start</title></head><body>"
        "<iframe src=\"" + callback + "#access_token=planted&refresh_token=p\"></iframe>"
        "<form id=\"f\" method=\"POST\" action=\"" + listener.url("/tokens") + "\" target=\"sink\">"
        "<input type=\"hidden\" name=\"access_token\" value=\"planted\"></form>"
        "<iframe name=\"sink\"></iframe>"
        "<script>"
        "document.getElementById('f').submit();"
        "fetch('" + callback + "').then(function(r){return r.text();})"
        ".then(function(t){document.title='read';},function(){document.title='blocked';});"
        "</script></body></html>";
    QHttpServer other;
    other.route("/", [html] {
      return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
    });
    auto* tcp = new QTcpServer(&other);
    QVERIFY(tcp->listen(QHostAddress::LocalHost, 0));
    other.bind(tcp);

    QWebEnginePage page(m_profile);
    page.load(QUrl(QStringLiteral("http://localhost:%1/").arg(tcp->serverPort())));
    QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("blocked"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(listener.callbackRequests >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listener.tokenRequests >= 1, 10000);  // the forged form arrived...
    QVERIFY(TestWait::atRest(
        [&] {
          return std::optional<std::pair<bool, int>>({result->done, listener.tokenRequests});
        },
        1000));
    QVERIFY(!result->done);  // ...and delivered nothing; the framed callback never ran
    QCOMPARE(listener.tokenRequests, 1);

    // The listener still waits for the real callback page.
    QWebEnginePage real(m_profile);
    real.load(QUrl(callback + "#access_token=genuine"));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, 30000);
    QCOMPARE(result->value->accessToken, QStringLiteral("genuine"));
  }

  // The refresh token the browser saw is spent the moment the sign-in completes: read from every
  // address the browser went through, it mints nothing; its back list holds no token at all.
  void theBrowsersCopyOfTheTokensIsDeadAfterSignIn() {
    DevFixture dev;
    SessionStore::useMemoryBackend();
    AuthService::resetForTests();
    QWebEnginePage page(m_profile);
    QStringList visited;
    connect(&page, &QWebEnginePage::urlChanged, &page, [&visited](const QUrl& url) { visited << url.toString(); });
    setOpenerForTests([&page](const QUrl& url) {
      page.load(url);
      return true;
    });
    bool asked = false;
    auto confirm = [&asked]() -> QCoro::Task<bool> {
      asked = true;
      co_return true;
    };
    auto signedIn = TestAwait::start(AuthService().loginWithGoogle(confirm));
    QTRY_VERIFY_WITH_TIMEOUT(signedIn->done, 30000);
    setOpenerForTests(nullptr);
    QVERIFY(!signedIn->error);
    QVERIFY(*signedIn->value);
    QVERIFY(asked);

    QString browserRefresh;
    for (const QString& address : std::as_const(visited)) {
      const QUrlQuery fragment(QUrl(address).fragment());
      if (fragment.hasQueryItem("refresh_token")) browserRefresh = fragment.queryItemValue("refresh_token", QUrl::FullyDecoded);
    }
    QVERIFY2(!browserRefresh.isEmpty(), "the browser was sent the tokens in the callback's address");
    const QJsonObject payload{{"refreshToken", browserRefresh}};
    const HttpResponse reply =
        finish(Http::sendJson("POST", QUrl(dev.apiBase() + "/3001/auth/refresh"), {{"Content-Type", "application/json"}},
                              payload, 5000));
    QCOMPARE(reply.status, 401);
    // The program's own session lives on.
    QVERIFY(!finish(AuthService::getValidToken()).isEmpty());

    for (const QWebEngineHistoryItem& item : page.history()->items())
      QVERIFY2(!item.url().toString().contains("_token"), qPrintable(item.url().toString()));
    QVERIFY(!page.url().toString().contains("_token"));
    finish(AuthService::logout());
    AuthService::resetForTests();
  }
};

TAVLEN_TEST(CallbackPageTest);

#include "test_callback_page.moc"
