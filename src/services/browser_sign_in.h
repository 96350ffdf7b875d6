#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/loopback_http.h"
#include "ui/async.h"

class QTimer;

// The local end of the browser sign-in: a small HTTP listener on 127.0.0.1 that the back end
// sends the browser to when the sign-in is done, with the tokens in the address fragment.
//
// A fragment never reaches a server, so "/callback" answers a page whose script moves the tokens
// into a POST form body (never a query string, so they stay out of the browser history) together
// with a random per-attempt nonce. "/tokens" accepts only that nonce, once, from 127.0.0.1; any
// other page or process on the machine cannot plant a session. Requests are answered one at a
// time; every other path gets 404.
class BrowserSignInListener : public QObject {
  Q_OBJECT
 public:
  static constexpr quint16 kPort = 53131;
  // The port a sign-in listens on: kPort, or a free one that a test and its back end agree on, so
  // that two test runs at once never collide.
  static quint16 port();
  static void setPortForTests(std::optional<quint16> port);

  enum class Outcome { Tokens, NoTokens, TimedOut, Closed };
  struct Result {
    Outcome outcome = Outcome::Closed;
    QString accessToken;
    QString refreshToken;  // empty when the back end sent none
  };

  explicit BrowserSignInListener(QObject* parent = nullptr);
  ~BrowserSignInListener() override;

  // Binds 127.0.0.1:port. False when the port cannot be bound.
  bool listenOnLoopback(quint16 port);
  // Completes once: with the tokens, without them, when timeoutMs pass, or when closed first.
  Future<Result> result(int timeoutMs);
  // Stops listening and drops every open connection at once.
  void close();
  bool isListening() const;
  // The port bound, 0 before.
  quint16 serverPort() const { return m_server.serverPort(); }

  // The pages, exposed for tests.
  static QByteArray callbackPage(const QByteArray& nonce);
  static QByteArray successPage();
  static QByteArray failurePage();

 protected:
  // The answer to one request that reached the listener.
  virtual LoopbackHttpServer::Reply handleRequest(const LoopbackHttpServer::Request& request);

 private:
  void finish(Result r);

  LoopbackHttpServer m_server;
  QByteArray m_nonce;
  bool m_served = false;  // "/tokens" was accepted; later requests go unanswered
  Completer<Result> m_done;
  QTimer* m_timer;
};
