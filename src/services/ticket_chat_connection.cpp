/*
 * Keeps one websocket subscribed to a single ticket's chat and reopens it after every failure.
 * connectNow fetches a token and opens a ChatSocket held as m_pending. opened promotes it to
 * m_socket, starts m_stable and sends "subscribe". failed drops the socket from whichever slot
 * holds it, and scheduleReconnect arms m_retry, whose timeout calls connectNow again. m_attempts
 * grows with each scheduled reconnect and goes back to 0 in stayedOpen, which is reached by
 * m_stable's timeout or by the first received frame. After dispose, connectNow and
 * scheduleReconnect return at once, so no new socket is started.
 */
#include "services/ticket_chat_connection.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include <QCoro/QCoroTask>

#include "platform/chat_socket.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/json_read.h"

namespace {
// The length of one "second" for every delay in this file, shared by all connections: 1000 ms
// unless setSecondForTests has shortened it.
int& secondMs() {
  static int ms = 1000;
  return ms;
}

}  // namespace

QUrl TicketChatConnection::chatUrl(const QString& token) {
  QUrl url(ApiConfig::wsBase() + "/chat");
  QUrlQuery query;
  // Percent-encoded first, so that characters such as & or = stay inside the one token value.
  query.addQueryItem("token", QString::fromLatin1(QUrl::toPercentEncoding(token)));
  url.setQuery(query);
  return url;
}

TicketChatConnection::TicketChatConnection(Handler onEvent, QString ticketId, QObject* parent)
    : QObject(parent), m_onEvent(std::move(onEvent)), m_ticketId(std::move(ticketId)) {
  m_retry.setSingleShot(true);
  connect(&m_retry, &QTimer::timeout, this, &TicketChatConnection::connectNow);
  m_stable.setSingleShot(true);
  connect(&m_stable, &QTimer::timeout, this, &TicketChatConnection::stayedOpen);
  // The first attempt begins inside the constructor; no further call is needed to start it.
  connectNow();
}

TicketChatConnection::~TicketChatConnection() {
  dispose();
  // The owner is gone: a socket still in its handshake has no one left to close it later.
  if (m_pending) {
    m_pending->disconnect(this);
    m_pending->abort();
  }
}

int TicketChatConnection::reconnectDelaySeconds(int attempts) {
  // Attempts 0, 1, 2 and 3 give 2 << attempts, which is 2, 4, 8 and 16. From 4 on the result is
  // 30, so the shift never grows. A negative count counts as 0.
  if (attempts >= 4) return 30;
  return std::clamp(2 << std::max(0, attempts), 2, 30);
}

void TicketChatConnection::setSecondForTests(int ms) { secondMs() = ms > 0 ? ms : 1000; }

void TicketChatConnection::connectNow() {
  if (m_disposed) return;
  // The lambda takes a QPointer rather than a raw this: the connection may be destroyed while the
  // token is awaited, and self then reads as null.
  [](QPointer<TicketChatConnection> self) -> QCoro::Task<> {
    QString token;
    try {
      token = co_await AuthService::getValidToken();
    } catch (...) {
    }
    // A failed token fetch falls through with an empty token and is retried like any other
    // failure.
    if (!self || self->m_disposed) co_return;
    if (token.isEmpty()) {
      self->scheduleReconnect();
      co_return;
    }
    // Parented to the connection, so it is deleted with it. Each handler captures its own socket,
    // so that late signals from a replaced socket can be told apart from the current one's.
    auto* socket = new ChatSocket(self.data());
    self->m_pending = socket;
    TicketChatConnection* me = self.data();
    connect(socket, &ChatSocket::connected, me, [me, socket] { me->opened(socket); });
    connect(socket, &ChatSocket::disconnected, me, [me, socket] { me->failed(socket); });
    connect(socket, &ChatSocket::errorOccurred, me, [me, socket] { me->failed(socket); });
    socket->open(chatUrl(token));
  }(this);
}

void TicketChatConnection::opened(ChatSocket* socket) {
  // A signal from a socket that is no longer the pending one is ignored.
  if (socket != m_pending) return;
  m_pending = nullptr;
  // Disposed during the handshake: the socket is closed now that it has opened, as dispose
  // promises.
  if (m_disposed) {
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
    return;
  }
  m_socket = socket;
  // The count starts again only once this socket has stayed open, not at its handshake.
  m_stable.start(kStableSeconds * secondMs());
  connect(socket, &ChatSocket::textMessageReceived, this, &TicketChatConnection::received);
  m_connected.setValue(true);
  send("subscribe", QJsonObject{{"ticketId", m_ticketId}});
}

void TicketChatConnection::failed(ChatSocket* socket) {
  // Each socket ends once: the first of its error and its close stops listening to it.
  socket->disconnect(this);
  // deleteLater and not delete, because this runs inside one of the socket's own signals.
  socket->deleteLater();
  if (socket == m_pending) m_pending = nullptr;
  if (socket == m_socket) m_socket = nullptr;
  scheduleReconnect();
}

void TicketChatConnection::stayedOpen() {
  m_stable.stop();
  // Back to 0, so the next failure waits 2 s again.
  m_attempts = 0;
}

void TicketChatConnection::scheduleReconnect() {
  if (m_disposed) return;
  // Stopped so that a socket which fails before kStableSeconds can never reset the count
  // afterwards.
  m_stable.stop();
  m_socket = nullptr;
  m_connected.setValue(false);
  // The delay is taken from the count before it grows: the first reconnect waits 2 s, the fifth
  // and every later one 30 s.
  const int delay = reconnectDelaySeconds(m_attempts);
  ++m_attempts;
  m_retry.start(delay * secondMs());
}

bool TicketChatConnection::sendMessage(const QString& body) {
  return send("message", QJsonObject{{"ticketId", m_ticketId}, {"body", body}});
}

void TicketChatConnection::sendTyping() { send("typing", QJsonObject{{"ticketId", m_ticketId}}); }

bool TicketChatConnection::send(const QString& event, const QJsonObject& data) {
  // Nothing is queued: while there is no subscribed socket, the frame is dropped and false is
  // returned.
  if (!m_socket || m_disposed) return false;
  m_socket->sendTextMessage(
      QString::fromUtf8(QJsonDocument(QJsonObject{{"event", event}, {"data", data}}).toJson(QJsonDocument::Compact)));
  return true;
}

std::optional<ChatEvent> TicketChatConnection::decode(const QString& frame) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue data = o.value("data");
  // "data" may be absent, null or an object; toObject turns the first two into an empty object.
  // For example, {"event":"typing"} decodes to event "typing" with empty data, while {"data":[1]}
  // is dropped.
  if (!data.isUndefined() && !data.isNull() && !data.isObject()) return std::nullopt;
  ChatEvent e;
  e.event = JsonRead::text(o.value("event"));
  e.data = data.toObject();
  return e;
}

void TicketChatConnection::received(const QString& frame) {
  if (m_stable.isActive()) stayedOpen();  // any frame, even one dropped below, proves the socket
  const std::optional<ChatEvent> event = decode(frame);
  if (!event || !m_onEvent) return;
  try {
    m_onEvent(*event);
  } catch (...) {
    // A handler's failure costs that one frame; the channel stays open.
  }
}

void TicketChatConnection::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_retry.stop();
  m_stable.stop();
  if (m_socket) {
    m_socket->disconnect(this);
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
  }
  // m_pending is left as it is: opened closes it once its handshake finishes, and the destructor
  // aborts it. m_connected keeps its last value, but listeners hear no further change.
  m_connected.blockSignals(true);
}
