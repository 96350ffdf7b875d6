/*
 * Hands a text websocket to an engine object made by a function looked up in a separately loaded
 * module. The constructor joins the engine's signals to this object's own and keeps the engine
 * only if all four connections succeed. The other methods call the engine's methods by name.
 * Without an engine, open still fails through errorOccurred, while close, abort and
 * sendTextMessage do nothing.
 */
#include "platform/chat_socket.h"

#include "platform/module_loader.h"

namespace {
using CreateChatSocketFn = QObject* (*)(QObject*);
}  // namespace

ChatSocket::ChatSocket(QObject* parent) : QObject(parent) {
  const auto create =
      reinterpret_cast<CreateChatSocketFn>(PlatformModule::resolve("tavlen_chat_socket", "tavlen_create_chat_socket"));
  if (!create) return;
  // The engine is made as a child of this socket, so it goes when the socket does.
  QObject* engine = create(this);
  // A module of another version that cannot be heard is no socket: the chat would wait on it
  // forever instead of failing and trying again.
  const bool heard = engine && connect(engine, SIGNAL(connected()), this, SIGNAL(connected())) &&
                     connect(engine, SIGNAL(disconnected()), this, SIGNAL(disconnected())) &&
                     connect(engine, SIGNAL(failed()), this, SIGNAL(errorOccurred())) &&
                     connect(engine, SIGNAL(textReceived(QString)), this, SIGNAL(textMessageReceived(QString)));
  if (heard) m_engine = engine;
  else delete engine;
}

void ChatSocket::open(const QUrl& url) {
  // Queued, so errorOccurred arrives after open has returned and the caller is already listening
  // for it.
  if (!m_engine || !QMetaObject::invokeMethod(m_engine, "open", Q_ARG(QUrl, url)))
    QMetaObject::invokeMethod(this, &ChatSocket::errorOccurred, Qt::QueuedConnection);
}

void ChatSocket::close() {
  if (m_engine) QMetaObject::invokeMethod(m_engine, "close");
}

void ChatSocket::abort() {
  if (m_engine) QMetaObject::invokeMethod(m_engine, "abort");
}

void ChatSocket::sendTextMessage(const QString& text) {
  if (m_engine) QMetaObject::invokeMethod(m_engine, "sendText", Q_ARG(QString, text));
}
