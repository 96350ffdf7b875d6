#include "dev_fixture.h"

#include "services/api_config.h"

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
