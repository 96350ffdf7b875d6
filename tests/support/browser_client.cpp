/*
 * Plays the browser's part in a browser sign-in from the test itself. Each fetch sends one request
 * on a shared network manager that never follows redirects, then waits for the answer through
 * TestAwait::finish. completeSignIn chains three fetches: the sign-in page's redirect, the
 * callback page that holds the form nonce, and a POST of the nonce and the callback fragment's
 * fields to the listener. OpenedUrls swaps in a recording opener for as long as it lives.
 */
#include "browser_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include "await_task.h"
#include "services/browser_sign_in.h"
#include "services/open_url/open_url.h"

namespace TestBrowser {
namespace {
QNetworkAccessManager& manager() {
  static QNetworkAccessManager* nam = [] {
    auto* m = new QNetworkAccessManager;
    // A 3xx answer comes back as it is, with its Location header, rather than the page it points
    // to; completeSignIn reads that header.
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return m;
  }();
  return *nam;
}

QCoro::Task<Fetched> send(QByteArray method, QUrl url, QByteArray form, QByteArray origin) {
  QNetworkRequest req(url);
  if (!origin.isEmpty()) req.setRawHeader("Origin", origin);
  // A null form sends no body; an empty but non-null form still sends the form content type with
  // an empty body.
  if (!form.isNull()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply* reply =
      form.isNull() ? manager().sendCustomRequest(req, method) : manager().sendCustomRequest(req, method, form);
  co_await reply;
  Fetched f;
  f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  f.body = reply->readAll();
  f.location = reply->rawHeader("Location");
  f.cacheControl = reply->rawHeader("Cache-Control");
  f.frameOptions = reply->rawHeader("X-Frame-Options");
  f.contentSecurityPolicy = reply->rawHeader("Content-Security-Policy");
  f.referrerPolicy = reply->rawHeader("Referrer-Policy");
  reply->deleteLater();
  co_return f;
}
}  // namespace

Fetched fetch(const QByteArray& method, const QUrl& url, const QByteArray& form, const QByteArray& origin) {
  return TestAwait::finish(send(method, url, form, origin));
}

QByteArray nonceOf(const QByteArray& page) {
  static const QRegularExpression re("name=\"nonce\" value=\"([^\"]+)\"");
  const auto m = re.match(QString::fromLatin1(page));
  // When no nonce is found this gives an empty one, and completeSignIn still posts it as the
  // field.
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
  QUrlQuery q;
  for (const auto& [k, v] : fields) q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
  return q.toString(QUrl::FullyEncoded).toLatin1();
}

QUrl listenerUrl(const QString& path) {
  return QUrl(QString("http://127.0.0.1:%1%2").arg(BrowserSignInListener::port()).arg(path));
}

OpenedUrls::OpenedUrls() {
  // Each URL is recorded and reported as opened, so no browser starts; the destructor clears the
  // opener with nullptr.
  setOpenerForTests([this](const QUrl& u) {
    m_urls.append(u);
    return true;
  });
}

OpenedUrls::~OpenedUrls() { setOpenerForTests(nullptr); }

Fetched completeSignIn(const QUrl& signInPage) {
  const QUrl callback = QUrl::fromEncoded(fetch("GET", signInPage).location);
  // The fragment is cut from the fetched address because it is not sent to the server; its items
  // are posted below, after the nonce.
  const QByteArray nonce = nonceOf(fetch("GET", callback.adjusted(QUrl::RemoveFragment)).body);
  const QUrlQuery fragment(callback.fragment(QUrl::FullyEncoded));
  QList<std::pair<QString, QString>> fields{{"nonce", QString::fromLatin1(nonce)}};
  for (const auto& [k, v] : fragment.queryItems(QUrl::FullyDecoded)) fields.append({k, v});
  return fetch("POST", listenerUrl("/tokens"), formBody(fields));
}
}  // namespace TestBrowser
