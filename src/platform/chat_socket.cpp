#include "platform/chat_socket.h"

#include "platform/module_loader.h"

namespace {
using CreateChatSocketFn = QObject* (*)(QObject*);
}  // namespace

ChatSocket::ChatSocket(QObject* parent) : QObject(parent) {
  const auto create =
      reinterpret_cast<CreateChatSocketFn>(PlatformModule::resolve("tavlen_chat_socket", "tavlen_create_chat_socket"));
  if (!create) return;
  m_engine = create(this);
  connect(m_engine, SIGNAL(connected()), this, SIGNAL(connected()));
  connect(m_engine, SIGNAL(disconnected()), this, SIGNAL(disconnected()));
  connect(m_engine, SIGNAL(failed()), this, SIGNAL(errorOccurred()));
  connect(m_engine, SIGNAL(textReceived(QString)), this, SIGNAL(textMessageReceived(QString)));
}

void ChatSocket::open(const QUrl& url) {
  if (m_engine) QMetaObject::invokeMethod(m_engine, "open", Q_ARG(QUrl, url));
  else QMetaObject::invokeMethod(this, &ChatSocket::errorOccurred, Qt::QueuedConnection);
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
