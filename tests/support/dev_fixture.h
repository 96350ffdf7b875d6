#pragma once
#include <memory>

#include "dev_server.h"
#include "routes.h"

// The development back end started in-process on a free loopback port, with every route
// installed and the client's API base pointed at it. One per test (or per test class).
// A loopback API base where nothing listens: every request to it fails without an HTTP answer.
QString unreachableApiBase();

class DevFixture {
 public:
  DevFixture();
  ~DevFixture();

  DevServer& server() { return *m_server; }
  DevServer* operator->() { return m_server.get(); }
  QString apiBase() const { return m_server->apiBase(); }

  // A loopback port where nothing listens, for requests that must find no server.
  static quint16 closedPort();

  // Tokens for the demo user (or another seeded user), issued by this server.
  DevTokens tokensFor(const QString& userId = "u-demo", std::optional<int> accessSeconds = {});
  // Signs the client in as that user with tokens from this server.
  void signIn(const QString& userId = "u-demo");
  // How many requests reached path (with method, when given) since the log was last cleared.
  int sent(const QString& path, const QString& method = {}) const;

 private:
  std::unique_ptr<DevServer> m_server;
  QString m_previousBase;
};
