#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

// A small HTTP listener on 127.0.0.1 (the browser sign-in's callback). Qt HTTP Server is a module
// of its own beside the program, loaded on the first listen, so that start-up never maps it.
// Every request goes to the handler; its answer is written back and flushed at once.
class LoopbackHttpServer : public QObject {
  Q_OBJECT
 public:
  struct Request {
    QByteArray method;  // "GET", "POST", …
    QString path;
    QByteArray origin;  // the Origin header, empty when absent
    QByteArray body;
    bool fromThisMachine = false;  // the peer is 127.0.0.1
  };
  struct Reply {
    int status = 0;  // 0: no answer at all
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit LoopbackHttpServer(Handler handler, QObject* parent = nullptr);
  ~LoopbackHttpServer() override;

  // Binds 127.0.0.1:port (0: any free port). False when the port cannot be bound, or the module
  // is missing.
  bool listen(quint16 port);
  bool isListening() const;
  quint16 serverPort() const;
  // Stops listening and drops every open connection at once.
  void close();

  // Called by the module for each request.
  Q_INVOKABLE QVariantMap answerRequest(const QVariantMap& request);

 private:
  Handler m_handler;
  QPointer<QObject> m_engine;
};
