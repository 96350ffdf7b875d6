#include "services/browser_sign_in.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include "ui/theme.h"

namespace {

using Reply = LoopbackHttpServer::Reply;

const QByteArray kHtml = "text/html; charset=utf-8";

// At least 128 bits; 256 from the system generator.
QByteArray newNonce() {
  QByteArray bytes(32, Qt::Uninitialized);
  for (char& c : bytes) c = char(QRandomGenerator::system()->bounded(256));
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Compares without stopping at the first difference, so timing tells nothing about the nonce.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QByteArray cssColor(const QColor& c) {
  if (c.alpha() == 255) return c.name().toLatin1();
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2).toLatin1();
}

// The page wears the program's dark theme, its texts in the theme's text roles, so each reads on
// the ground as the program's own do.
QByteArray page(const QByteArray& body) {
  const AppColors c{true};
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavlen</title><style>"
         "body{background:" + cssColor(c.background()) + ";color:" + cssColor(c.text()) +
         ";font-family:sans-serif;display:flex;flex-direction:column;"
         "align-items:center;justify-content:center;height:100vh;margin:0}"
         "h2{margin-bottom:8px}p{color:" + cssColor(c.secondaryText(0.55)) + "}.accent{color:" +
         cssColor(c.accentText()) + "}"
         "</style></head><body>" +
         body + "</body></html>";
}

QUrlQuery formBody(const QByteArray& body) {
  // application/x-www-form-urlencoded: "+" stands for a space.
  QByteArray text = body;
  text.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(text));
}

Reply answer(int status, const QByteArray& body) {
  return Reply{status,
                  {{"Content-Type", body.isEmpty() ? QByteArray("text/plain") : kHtml},
                   {"Cache-Control", "no-store"},
                   // A browser names the sender of the page's own form only under this policy; under
                   // "no-referrer" it posts with "Origin: null", which "/tokens" must refuse. The
                   // tokens ride in the form body and the fragment, which no Referer ever carries.
                   {"Referrer-Policy", "same-origin"},
                   // No other page may hold these in a (hidden) frame.
                   {"Content-Security-Policy", "frame-ancestors 'none'"},
                   {"X-Frame-Options", "DENY"}},
                  body};
}

std::optional<quint16>& portOverride() {
  static std::optional<quint16> port;
  return port;
}

}  // namespace

quint16 BrowserSignInListener::port() { return portOverride().value_or(kPort); }
void BrowserSignInListener::setPortForTests(std::optional<quint16> port) { portOverride() = port; }

BrowserSignInListener::BrowserSignInListener(QObject* parent)
    : QObject(parent),
      m_server([this](const LoopbackHttpServer::Request& r) { return handleRequest(r); }),
      m_nonce(newNonce()),
      m_timer(new QTimer(this)) {
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [this] { finish(Result{Outcome::TimedOut, {}, {}}); });
}

BrowserSignInListener::~BrowserSignInListener() {
  close();
}

bool BrowserSignInListener::listenOnLoopback(quint16 port) { return m_server.listen(port); }

Future<BrowserSignInListener::Result> BrowserSignInListener::result(int timeoutMs) {
  if (!m_done.isCompleted()) m_timer->start(timeoutMs);
  return m_done.future();
}

bool BrowserSignInListener::isListening() const { return m_server.isListening(); }

void BrowserSignInListener::close() {
  m_timer->stop();
  m_server.close();
  // Closed before anything arrived: nobody is left waiting.
  if (!m_done.isCompleted()) finish(Result{Outcome::Closed, {}, {}});
}

void BrowserSignInListener::finish(Result r) {
  m_timer->stop();
  // Whoever waits may close this listener at once; that must not happen inside a request handler.
  QTimer::singleShot(0, this, [this, r] { m_done.complete(r); });
}

LoopbackHttpServer::Reply BrowserSignInListener::handleRequest(const LoopbackHttpServer::Request& request) {
  // After "/tokens" the listener only waits to be closed.
  if (m_served) return {};

  if (request.path == QLatin1String("/callback") && request.method == "GET") return answer(200, callbackPage(m_nonce));
  if (request.path == QLatin1String("/tokens")) {
    const QUrlQuery form = formBody(request.body);
    // A browser names the page that posts: only our own callback page (or no page at all, as a
    // program that is not a browser). "null" (an opaque origin: a sandboxed frame, a data: page)
    // and every other origin are refused.
    const quint16 port = m_server.serverPort() ? m_server.serverPort() : BrowserSignInListener::port();
    const bool ownOrigin = request.origin.isEmpty() || request.origin == "http://127.0.0.1:" + QByteArray::number(port);
    const bool genuine = request.method == "POST" && request.fromThisMachine && ownOrigin &&
                         sameSecret(form.queryItemValue("nonce", QUrl::FullyDecoded).toLatin1(), m_nonce);
    // Not the page this listener served: refused, and the real one may still arrive.
    if (!genuine) return answer(403, failurePage());
    m_served = true;
    m_nonce.clear();
    const QString access = form.queryItemValue("access_token", QUrl::FullyDecoded);
    const QString refresh = form.queryItemValue("refresh_token", QUrl::FullyDecoded);
    finish(access.isEmpty() ? Result{Outcome::NoTokens, {}, {}} : Result{Outcome::Tokens, access, refresh});
    // The page reaches the browser before the connection can be dropped: the module flushes it, and
    // the outcome is delivered later, outside this handler.
    return answer(200, access.isEmpty() ? failurePage() : successPage());
  }
  return answer(404, {});
}

QByteArray BrowserSignInListener::callbackPage(const QByteArray& nonce) {
  // The nonce is base64url, so it needs no escaping inside the attribute.
  return page("<p>Completing sign-in&hellip;</p>"
              "<form id=\"f\" method=\"POST\" action=\"/tokens\">"
              "<input type=\"hidden\" name=\"nonce\" value=\"" +
              nonce +
              "\"></form>"
              "<script>(function(){"
              "var h=location.hash.replace(/^#/,'');var p=new URLSearchParams(h);"
              "history.replaceState(null,'','/callback');"
              "var f=document.getElementById('f');"
              "['access_token','refresh_token'].forEach(function(k){if(p.has(k)){"
              "var i=document.createElement('input');i.type='hidden';i.name=k;i.value=p.get(k);"
              "f.appendChild(i);}});"
              "f.submit();})();</script>");
}

QByteArray BrowserSignInListener::successPage() {
  return page("<h2><span class=\"accent\">Tavlen</span> \xe2\x80\x94 signed in!</h2>"
              "<p>You can close this tab and return to the app.</p>");
}

QByteArray BrowserSignInListener::failurePage() {
  return page("<h2>Sign-in failed</h2><p>No tokens were received. Close this tab and try again from the app.</p>");
}
