// The loopback HTTP listener behind LoopbackHttpServer, a module of its own (with Qt HTTP Server)
// loaded on the first browser sign-in. It only carries requests and answers: the program decides
// every answer through the handler it names, called with a QVariantMap
// {method, path, origin, body, local} and answering one {status, headers (a list of name-value pairs), body} (status 0: no answer).
#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

namespace {
const char* methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}
}  // namespace

class LoopbackHttpEngine : public QAbstractHttpServer {
  Q_OBJECT
 public:
  using QAbstractHttpServer::QAbstractHttpServer;

  Q_INVOKABLE void setHandler(QObject* handler) { m_handler = handler; }

  // Bound here rather than through listen(), so that a taken port is an answer, not a logged error.
  Q_INVOKABLE bool listenOnLoopback(int port) {
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
      delete server;
      return false;
    }
    bind(server);
    return true;
  }

  Q_INVOKABLE bool isListening() const {
    for (const QTcpServer* s : servers())
      if (s->isListening()) return true;
    return false;
  }

  Q_INVOKABLE int serverPort() const { return servers().isEmpty() ? 0 : servers().first()->serverPort(); }

  // The listening sockets own their connections: deleting them drops every open one.
  Q_INVOKABLE void close() {
    for (QTcpServer* s : servers()) {
      s->close();
      s->deleteLater();
    }
  }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    QVariantMap reply;
    if (m_handler) {
      const bool local = socket && socket->peerAddress().isEqual(QHostAddress(QHostAddress::LocalHost),
                                                                 QHostAddress::ConvertV4MappedToIPv4);
      const QVariantMap asked{{"method", QByteArray(methodName(request.method()))},
                              {"path", request.url().path()},
                              {"origin", request.value("Origin")},
                              {"body", request.body()},
                              {"local", local}};
      QMetaObject::invokeMethod(m_handler, "answerRequest", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, reply),
                                Q_ARG(QVariantMap, asked));
    }
    const int status = reply.value("status").toInt();
    if (status == 0) return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    const QByteArray body = reply.value("body").toByteArray();
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    const QVariantList headers = reply.value("headers").toList();
    for (const QVariant& h : headers) {
      const QVariantList pair = h.toList();
      if (pair.size() == 2) responder.writeHeader(pair[0].toByteArray(), pair[1].toByteArray());
    }
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
    // The page must reach the browser before the program may drop the connection.
    socket->flush();
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  QPointer<QObject> m_handler;
};

// The module's one entry point, looked up by name on the first browser sign-in.
extern "C" Q_DECL_EXPORT QObject* tavlen_create_loopback_http(QObject* parent) { return new LoopbackHttpEngine(parent); }

#include "loopback_http_engine.moc"
