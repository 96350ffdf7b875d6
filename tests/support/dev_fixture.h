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

  // A free loopback port, for a listener of the test's own to take.
  static quint16 closedPort();
  // A loopback port that refuses every connection for the whole run: held bound and never
  // listening, so no other server (another test's back end on port 0, in this process or beside
  // it) can be given it, as a port found free and let go can.
  static quint16 refusingPort();

  // Tokens for the demo user (or another seeded user), issued by this server.
  DevTokens tokensFor(const QString& userId = "u-demo", std::optional<int> accessSeconds = {});
  // Signs the client in as that user with tokens from this server.
  void signIn(const QString& userId = "u-demo");
  // How many requests reached path (with method, when given) since the log was last cleared.
  int sent(const QString& path, const QString& method = {}) const;
  // What reached the back end after its first `from` requests that writes or runs something: every
  // method but a read, as "POST /path".
  QStringList writesSince(qsizetype from) const;

 private:
  std::unique_ptr<DevServer> m_server;
  QString m_previousBase;
};
