#include "dev_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/browser_sign_in.h"
#include "test_wait.h"

DevFixture::DevFixture() : m_server(std::make_unique<DevServer>()) {
  installAllRoutes(*m_server);
  m_server->listen(0);
  m_previousBase = ApiConfig::apiBase();
  ApiConfig::setApiBase(m_server->apiBase());
  // The browser sign-in meets this back end on a free port, never the program's fixed one, which
  // another test run may hold at the same time.
  const quint16 browserPort = closedPort();
  m_server->setBrowserCallbackPort(browserPort);
  BrowserSignInListener::setPortForTests(browserPort);
}

DevFixture::~DevFixture() {
  BrowserSignInListener::setPortForTests(std::nullopt);
  ApiConfig::setApiBase(m_previousBase);
  // What the row still has out to this back end fails at once as it goes, and a load that goes on
  // from that failure to its next read meets the base given back: all of it ends here, in the row
  // that started it, not in the next row's session and back end. What a gate still holds goes first.
  m_server->releaseHeld();
  m_server.reset();
  TestWait::rowWorkEnded();
}

DevTokens DevFixture::tokensFor(const QString& userId, std::optional<int> accessSeconds) {
  return m_server->issueTokens(userId, accessSeconds);
}

void DevFixture::signIn(const QString& userId) {
  const DevTokens t = tokensFor(userId);
  QCoro::waitFor(AuthService::_storeSession(t.accessToken, t.refreshToken));
}

QString unreachableApiBase() { return QString("http://127.0.0.1:%1/api").arg(DevFixture::refusingPort()); }

quint16 DevFixture::refusingPort() {
  // Without the address shared, no socket elsewhere can bind the port while this one holds it.
  static QTcpSocket* const held = [] {
    auto* socket = new QTcpSocket;
    socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    return socket;
  }();
  return held->localPort();
}

quint16 DevFixture::closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

int DevFixture::sent(const QString& path, const QString& method) const {
  int n = 0;
  for (const DevRequest& r : m_server->requests())
    if (r.path == path && (method.isEmpty() || r.method == method)) ++n;
  return n;
}

QStringList DevFixture::writesSince(qsizetype from) const {
  QStringList out;
  const QList<DevRequest> all = m_server->requests();
  for (qsizetype i = from; i < all.size(); ++i)
    if (all[i].method != QLatin1String("GET")) out << all[i].method + " " + all[i].path;
  return out;
}
