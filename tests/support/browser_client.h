#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

// A stand-in for the user's browser during a browser sign-in: it fetches without following
// redirects and submits forms as a browser would.
namespace TestBrowser {
struct Fetched {
  int status = 0;
  QByteArray body;
  QByteArray location;
  QByteArray cacheControl;
  QByteArray frameOptions;
  QByteArray contentSecurityPolicy;
  QByteArray referrerPolicy;
};

// One request; form, when given, is sent as an application/x-www-form-urlencoded body; origin,
// when given, as the Origin header of the page that sends it.
Fetched fetch(const QByteArray& method, const QUrl& url, const QByteArray& form = QByteArray(),
              const QByteArray& origin = QByteArray());
// The hidden nonce of the form that the listener's callback page builds.
QByteArray nonceOf(const QByteArray& page);
QByteArray formBody(const QList<std::pair<QString, QString>>& fields);
// The listener's address for a path.
QUrl listenerUrl(const QString& path);
// What openUrl would have opened in the browser while this lives (nothing is opened).
class OpenedUrls {
 public:
  OpenedUrls();
  ~OpenedUrls();
  const QList<QUrl>& list() const { return m_urls; }
  int size() const { return int(m_urls.size()); }
  bool isEmpty() const { return m_urls.isEmpty(); }
  const QUrl& first() const { return m_urls.first(); }

 private:
  QList<QUrl> m_urls;
};

// The whole part of the browser: the back end's redirect, the callback page, and the form its
// script submits with the tokens of the fragment. Gives the answer to the form.
Fetched completeSignIn(const QUrl& signInPage);
}  // namespace TestBrowser
