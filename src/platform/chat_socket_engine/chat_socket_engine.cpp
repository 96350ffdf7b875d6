// The websocket behind ChatSocket, a module of its own (with Qt WebSockets) loaded when the first
// support chat opens. The program drives it through its invokable methods and signals only.
#include <QUrl>
#include <QWebSocket>

class ChatSocketEngine : public QObject {
  Q_OBJECT
 public:
  explicit ChatSocketEngine(QObject* parent)
      : QObject(parent), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    connect(m_socket, &QWebSocket::connected, this, &ChatSocketEngine::connected);
    connect(m_socket, &QWebSocket::disconnected, this, &ChatSocketEngine::disconnected);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { Q_EMIT failed(); });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &ChatSocketEngine::textReceived);
  }

  Q_INVOKABLE void open(const QUrl& url) { m_socket->open(url); }
  Q_INVOKABLE void close() { m_socket->close(); }
  Q_INVOKABLE void abort() { m_socket->abort(); }
  Q_INVOKABLE void sendText(const QString& text) { m_socket->sendTextMessage(text); }

 Q_SIGNALS:
  void connected();
  void disconnected();
  void failed();
  void textReceived(const QString& text);

 private:
  QWebSocket* m_socket;
};

// The module's one entry point, looked up by name when the first chat connects.
extern "C" Q_DECL_EXPORT QObject* tavlen_create_chat_socket(QObject* parent) { return new ChatSocketEngine(parent); }

#include "chat_socket_engine.moc"
