#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// A client websocket carrying text frames (the support chat). Qt WebSockets is a module of its
// own beside the program, loaded when the first socket is made, so that start-up never maps it.
// Without the module a socket fails at once (errorOccurred), as one whose server is unreachable.
class ChatSocket : public QObject {
  Q_OBJECT
 public:
  explicit ChatSocket(QObject* parent = nullptr);

  void open(const QUrl& url);
  // Closes with the closing handshake; disconnected() follows.
  void close();
  // Drops the connection at once, handshake or not.
  void abort();
  void sendTextMessage(const QString& text);

 Q_SIGNALS:
  void connected();
  void disconnected();
  void errorOccurred();
  void textMessageReceived(const QString& text);

 private:
  QPointer<QObject> m_engine;
};
