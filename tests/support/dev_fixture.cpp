#include "dev_fixture.h"

#include <QTcpServer>

#include <QCoro/QCoroTask>

#include "services/api_config.h"
#include "services/auth_service.h"

DevFixture::DevFixture() : m_server(std::make_unique<DevServer>()) {
  installAllRoutes(*m_server);
  m_server->listen(0);
  m_previousBase = ApiConfig::apiBase();
  ApiConfig::setApiBase(m_server->apiBase());
}

DevFixture::~DevFixture() { ApiConfig::setApiBase(m_previousBase); }

DevTokens DevFixture::tokensFor(const QString& userId, std::optional<int> accessSeconds) {
  return m_server->issueTokens(userId, accessSeconds);
}

void DevFixture::signIn(const QString& userId) {
  const DevTokens t = tokensFor(userId);
  QCoro::waitFor(AuthService::_storeSession(t.accessToken, t.refreshToken));
}

QString unreachableApiBase() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return QString("http://127.0.0.1:%1/api").arg(port);
}
