#pragma once
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "ui/value_notifier.h"

class ChatSocket;

// One frame received on the ticket chat: its event name ("" when absent) and its data (empty
// when absent or null).
struct ChatEvent {
  QString event;
  QJsonObject data;
};

// The live channel of one support ticket: a websocket that subscribes to the ticket, sends the
// user's replies and typing signals and hands every frame it receives to onEvent. It keeps
// itself open until dispose, reconnecting after every failure after 2, 4, 8, 16 and then 30 s.
// The count of failures starts again only once a socket has stayed open (its first frame, or
// kStableSeconds without a close): a server that accepts and at once closes is not asked again
// every 2 s for ever. Frames sent while it is down are dropped; the owner falls back on requests.
class TicketChatConnection : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const ChatEvent&)>;

  // Starts connecting at once.
  TicketChatConnection(Handler onEvent, QString ticketId, QObject* parent = nullptr);
  ~TicketChatConnection() override;

  // True exactly while a socket is open and subscribed.
  ValueNotifier<bool>& connected() { return m_connected; }
  bool isConnected() const { return m_connected.value(); }
  const QString& ticketId() const { return m_ticketId; }
  // A socket open this long without closing has stayed open.
  static constexpr int kStableSeconds = 10;

  // Reconnects scheduled since a socket last stayed open.
  int attempts() const { return m_attempts; }
  bool reconnectPending() const { return m_retry.isActive(); }
  // A socket is in its opening handshake.
  bool handshaking() const { return m_pending != nullptr; }

  // False when there is no open socket to hand the reply to (nothing is sent then).
  bool sendMessage(const QString& body);
  void sendTyping();
  // Ends the connection for good: no timer stays, an open socket is closed, a socket still in
  // its handshake is closed as soon as it opens, and nothing is reported any more.
  void dispose();

  // The wait before the next attempt after `attempts` reconnects in a row, in seconds.
  static int reconnectDelaySeconds(int attempts);
  // How long one of those seconds lasts, so tests need not wait them out; 0 puts it back.
  static void setSecondForTests(int ms);

  // The chat's address with the token as one query value, whatever characters it holds. It
  // carries a live token, so it is never logged, shown or put into an error text.
  static QUrl chatUrl(const QString& token);

  // A frame as the connection decodes it; nothing for one it drops.
  static std::optional<ChatEvent> decode(const QString& frame);

 private:
  void connectNow();
  void opened(ChatSocket* socket);
  void failed(ChatSocket* socket);
  void scheduleReconnect();
  bool send(const QString& event, const QJsonObject& data);
  void received(const QString& frame);
  void stayedOpen();

  Handler m_onEvent;
  QString m_ticketId;
  ValueNotifier<bool> m_connected{false};
  ChatSocket* m_socket = nullptr;   // open and subscribed
  ChatSocket* m_pending = nullptr;  // in its handshake
  bool m_disposed = false;
  int m_attempts = 0;
  QTimer m_retry;
  QTimer m_stable;  // runs while a socket is open and has not yet proved it stays open
};
