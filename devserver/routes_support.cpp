/*
 * Serves the signed-in user's support tickets over HTTP and runs the live ticket chat over
 * websockets. Tickets live in state.tickets, ordered by newest activity, and every handler looks
 * them up by id again instead of keeping pointers. SupportChat is parented to the server and found
 * again by object name. It accepts upgrades, checks path and token, tracks each socket's user and
 * subscribed ticket, and sends "message", "typing" and "status" frames to the peers of one ticket.
 * A user message, whether from the HTTP route or from a socket frame, goes into the ticket and
 * then through userWrote(). That echoes it and, when the agent is enabled, schedules the scripted
 * reply on two chained timers. The free functions give dev routes access to the chat and do
 * nothing while none exists.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QTcpSocket>
#include <QWebSocket>
#include <memory>

#include "dev_server.h"
#include "routes.h"

namespace {

// Used both to accept websocket upgrades and as the path under which chat faults are scripted.
const QString kChatPath = QStringLiteral("/api/3008/chat");
// A new ticket that names no category is filed as "general"; one that names any other value is
// refused.
const QStringList kCategories = {"general", "account", "billing", "technical", "exchange"};
// Limits count QString units; the HTTP routes measure the text as sent, the socket path after
// trimming.
constexpr int kSubjectMax = 200;
constexpr int kMessageMax = 5000;


QJsonObject messageJson(const DevTicketMessage& m) {
  return QJsonObject{{"sender", m.sender}, {"authorName", m.authorName}, {"body", m.body}, {"createdAt", isoUtc(m.createdAt)}};
}

// The id goes out under "_id", and lastMessageAt is left out entirely while it is unset.
QJsonObject ticketJson(const DevTicket& t) {
  QJsonArray messages;
  for (const DevTicketMessage& m : t.messages) messages.append(messageJson(m));
  QJsonObject o{{"_id", t.id},           {"subject", t.subject}, {"category", t.category},
                {"status", t.status},    {"username", t.username}, {"messages", messages}};
  if (t.lastMessageAt.isValid()) o.insert("lastMessageAt", isoUtc(t.lastMessageAt));
  return o;
}

// Returns a pointer into the QList; bringToTop() shifts elements, so after a move the pointer can
// address a different ticket.
DevTicket* findTicket(DevState& s, const QString& id) {
  for (DevTicket& t : s.tickets)
    if (t.id == id) return &t;
  return nullptr;
}

// The ticket of a route's ":id" when it is the caller's; else the refusal to answer.
std::pair<DevTicket*, std::optional<DevResponse>> ownTicket(DevServer& server, const DevRequest& req) {
  // Existence is checked before ownership, so a missing id gives 404 and someone else's gives 403.
  DevTicket* t = findTicket(server.state(), req.params.value("id"));
  if (!t) return {nullptr, DevResponse::error(404, "Ticket not found", "SUPPORT_TICKET_NOT_FOUND")};
  if (t->userId != req.userId)
    return {nullptr, DevResponse::error(403, "This ticket belongs to another user", "SUPPORT_TICKET_NOT_YOURS")};
  return {t, std::nullopt};
}

// First name when set, otherwise the username, and empty text for an unknown user.
QString displayName(DevServer& server, const QString& userId) {
  const DevUser* u = server.state().user(userId);
  if (!u) return {};
  return u->firstName.isEmpty() ? u->username : u->firstName;
}

// Moves a ticket with new activity to the top of the list, as the list is newest activity first.
void bringToTop(DevState& s, const QString& id) {
  // A ticket not found leaves the list as it is.
  for (qsizetype i = 0; i < s.tickets.size(); ++i)
    if (s.tickets[i].id == id) {
      s.tickets.move(i, 0);
      return;
    }
}

// The live side of the support service: websocket peers that subscribed to a ticket, and the
// scripted agent that answers users.
class SupportChat : public QObject {
 public:
  // Parenting to the server ties the chat's lifetime to it, and the object name is how chatOf()
  // finds it later.
  explicit SupportChat(DevServer& server) : QObject(&server), m_server(server) {
    setObjectName("supportChat");
    connect(&server.webSockets(), &QWebSocketServer::newConnection, this, &SupportChat::acceptPending);
  }

  // A user's message is in the thread (by request or over the socket): echo it to the ticket's
  // peers and let the agent answer.
  void userWrote(const QString& ticketId) {
    // Works from the ticket's last message, so it must be called right after a user message was
    // appended.
    DevTicket* t = findTicket(m_server.state(), ticketId);
    if (!t || t->messages.isEmpty()) return;
    broadcast(ticketId, frame("message", QJsonObject{{"ticketId", ticketId},
                                                     {"message", messageJson(t->messages.last())},
                                                     {"status", t->status}}));
    // Nothing is scheduled when the agent is off or the ticket is closed; the answer itself checks
    // for closing again.
    if (!m_server.state().supportAgent || t->status == "closed") return;
    // The timers capture only the ticket id and use this object as context, so they stop if the
    // chat is destroyed. The answer delay is read when the typing timer fires, so a change to it
    // in between takes effect.
    QTimer::singleShot(m_server.state().supportTypingAfterMs, this, [this, ticketId] {
      broadcast(ticketId, frame("typing", QJsonObject{{"ticketId", ticketId}, {"from", "support"}}));
      QTimer::singleShot(m_server.state().supportAnswerAfterMs, this, [this, ticketId] { answer(ticketId); });
    });
  }

  void statusChanged(const DevTicket& t) {
    broadcast(t.id, frame("status", QJsonObject{{"ticketId", t.id}, {"status", t.status}}));
  }

  // Goes to every connected socket, subscribed or not; the keys are copied first because sending
  // may end in a disconnect that edits m_peers.
  void sendRaw(const QString& text) {
    const auto peers = m_peers.keys();
    for (QWebSocket* s : peers) s->sendTextMessage(text);
  }
  const QStringList& log() const { return m_log; }
  int peers() const { return int(m_peers.size()); }

  void dropAll() {
    // abort() can trigger the disconnected handler, which removes the socket from m_peers, so the
    // loop walks a copy of the keys.
    const auto peers = m_peers.keys();
    for (QWebSocket* s : peers) s->abort();
  }

 private:
  struct Peer {
    QString userId;
    QString ticketId;  // empty until "subscribe"
  };

  // Frames are compact JSON of the form {"event": ..., "data": ...}.
  static QString frame(const QString& event, const QJsonObject& data) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"event", event}, {"data", data}}).toJson(QJsonDocument::Compact));
  }

  // Only sockets that subscribed to this exact ticket get the frame.
  void broadcast(const QString& ticketId, const QString& text) {
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it)
      if (it.value().ticketId == ticketId) it.key()->sendTextMessage(text);
  }

  void answer(const QString& ticketId) {
    DevTicket* t = findTicket(m_server.state(), ticketId);
    if (!t || t->status == "closed") return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The reply text and the agent's name are fixed; the ticket turns "answered" until the user
    // writes again.
    t->messages.append(DevTicketMessage{"support", "Mina",
                                        "Thanks for your message. I am looking into it and will get back to you shortly.",
                                        now});
    t->lastMessageAt = now;
    t->status = "answered";
    bringToTop(m_server.state(), ticketId);
    // bringToTop() moved list elements, so t may no longer point at this ticket and is looked up
    // again.
    t = findTicket(m_server.state(), ticketId);
    broadcast(ticketId, frame("message", QJsonObject{{"ticketId", ticketId},
                                                     {"message", messageJson(t->messages.last())},
                                                     {"status", t->status}}));
  }

  void acceptPending() {
    // Drains every pending connection in one call, since a single newConnection signal can stand
    // for several.
    while (QWebSocket* socket = m_server.webSockets().nextPendingConnection()) {
      // Reparenting makes the chat own the socket; the disconnected handler forgets the peer and
      // deletes it later.
      socket->setParent(this);
      connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_peers.remove(socket);
        socket->deleteLater();
      });
      // Every upgrade reaches this server whatever its path, so the path and the token are
      // checked here; anything else is closed at once.
      const QUrl url = socket->requestUrl();
      DevRequest check;
      const QString token = QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded);
      // One scripted GET fault is taken per upgrade, before the path check. A drop or a status in
      // it turns this connection away.
      const std::optional<DevFault> fault = m_server.takeFaultFor("GET", kChatPath);
      if (url.path() != kChatPath || !m_server.isValidAccess(token, &check) || (fault && (fault->drop || fault->status))) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        continue;
      }
      // A fresh peer has the user id its token resolved to and no ticket until it sends
      // "subscribe".
      m_peers.insert(socket, Peer{check.userId, {}});
      m_log.append("connect");
      connect(socket, &QWebSocket::textMessageReceived, this,
              [this, socket](const QString& text) { received(socket, text); });
    }
  }

  // Frames from unknown sockets and text that is not a JSON object are ignored without reply.
  void received(QWebSocket* socket, const QString& text) {
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return;
    const QString event = doc.object().value("event").toString();
    // The event is logged before the ticket checks, so refused frames still appear in the log.
    m_log.append(event);
    const QJsonObject data = doc.object().value("data").toObject();
    const QString ticketId = data.value("ticketId").toString();
    DevTicket* t = findTicket(m_server.state(), ticketId);
    // Any event, subscribe included, needs an existing ticket owned by the peer's user; otherwise
    // it is silently dropped.
    if (!t || t->userId != peer->userId) return;
    if (event == "subscribe") {
      peer->ticketId = ticketId;
      return;
    }
    // Nothing counts before the peer subscribed, and a peer speaks only for its own ticket.
    if (peer->ticketId != ticketId) return;
    if (event != "message") return;
    // A fault scripted for ("MESSAGE", the chat's path) stands for a frame that never comes back:
    // a status loses it unread, `drop` keeps the message and then cuts the socket before the
    // echo, and a delay or a gate holds it that long.
    const std::optional<DevFault> fault = m_server.takeFaultFor("MESSAGE", kChatPath);
    // A status without drop discards the frame: nothing is written, echoed or closed.
    if (fault && fault->status && !fault->drop) return;
    const QString userId = peer->userId;
    // QPointer turns null if the socket is deleted before a held write runs, so the later abort is
    // skipped.
    const QPointer<QWebSocket> from(socket);
    // With drop the message is stored but not echoed or answered by the agent, and then the
    // sender's socket is cut.
    const auto write = [this, ticketId, userId, data, from, drop = fault && fault->drop] {
      if (!writeMessage(ticketId, userId, data.value("body").toString(), !drop)) return;
      if (drop && from) from->abort();
    };
    // With a fault the write is handed to answerWhen() under the same key; without one it runs at
    // once.
    if (fault) m_server.answerWhen(*fault, QStringLiteral("MESSAGE"), kChatPath, write);
    else write();
  }

  // A user's message over the socket goes into the thread; false when it is refused.
  bool writeMessage(const QString& ticketId, const QString& userId, const QString& text, bool echo) {
    DevTicket* t = findTicket(m_server.state(), ticketId);
    const QString body = text.trimmed();
    if (!t || body.isEmpty() || body.size() > kMessageMax || t->status == "closed") return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    t->messages.append(DevTicketMessage{"user", displayName(m_server, userId), body, now});
    t->lastMessageAt = now;
    // Any user message reopens an answered ticket.
    t->status = "open";
    bringToTop(m_server.state(), ticketId);
    if (echo) userWrote(ticketId);
    return true;
  }

  DevServer& m_server;
  // Keyed by socket, so a socket has one subscribed ticket at a time and a later subscribe
  // replaces it.
  QHash<QWebSocket*, Peer> m_peers;
  QStringList m_log;  // "connect" for each accepted socket, then the event of each frame received
};

// Null until installSupportRoutes() created the chat; the helpers below then do nothing or return
// empty values.
SupportChat* chatOf(DevServer& server) { return server.findChild<SupportChat*>("supportChat"); }

}  // namespace

void dropSupportChat(DevServer& server) {
  if (SupportChat* chat = chatOf(server)) chat->dropAll();
}

void sendToSupportChat(DevServer& server, const QString& text) {
  if (SupportChat* chat = chatOf(server)) chat->sendRaw(text);
}

QStringList supportChatLog(DevServer& server) {
  SupportChat* chat = chatOf(server);
  return chat ? chat->log() : QStringList();
}

int supportChatPeers(DevServer& server) {
  SupportChat* chat = chatOf(server);
  return chat ? chat->peers() : 0;
}

// Support service (3008): the signed-in user's tickets, and the ticket chat on "/api/3008/chat".
void installSupportRoutes(DevServer& server) {
  // Owned by the server through its parent, so the bare new has an owner; the routes capture this
  // pointer.
  auto* chat = new SupportChat(server);

  server.routeAuth("GET", "/api/3008/tickets", [&server](const DevRequest& req) {
    // An empty result means queryInt rejected the query value, and either rejection answers 400.
    const auto page = req.queryInt("page", 1, 1, 100000);
    const auto limit = req.queryInt("limit", 20, 1, 100);
    if (!page || !limit) return DevResponse::badRequest("page and limit must be positive whole numbers");
    QList<const DevTicket*> mine;
    for (const DevTicket& t : server.state().tickets)
      if (t.userId == req.userId) mine.append(&t);
    // The pointers keep the list's order, newest activity first, and are used only while this
    // handler runs.
    return DevResponse::paged(int(mine.size()), *page, *limit, [&](int i) { return ticketJson(*mine[i]); });
  });

  server.routeAuth("POST", "/api/3008/tickets", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const QJsonValue subject = body.value("subject"), message = body.value("message"), category = body.value("category");
    QStringList problems;
    // Every field is checked and all problems are returned together; the emptiness checks trim,
    // the length checks do not.
    if (!subject.isString() || subject.toString().trimmed().isEmpty()) problems << "subject should not be empty";
    else if (subject.toString().size() > kSubjectMax) problems << QString("subject must be at most %1 characters").arg(kSubjectMax);
    if (!message.isString() || message.toString().trimmed().isEmpty()) problems << "message should not be empty";
    else if (message.toString().size() > kMessageMax) problems << QString("message must be at most %1 characters").arg(kMessageMax);
    // A category is optional; when present, a non-string value reads as empty text and is refused.
    if (!category.isUndefined() && !kCategories.contains(category.toString()))
      problems << "category must be one of: " + kCategories.join(", ");
    if (!problems.isEmpty())
      return DevResponse::invalid(problems, "SUPPORT_TICKET_INVALID");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DevTicket t;
    // The id is 14 zero-padded hex digits of the millisecond time followed by the ticket count
    // plus one in 10 digits, e.g. a first ticket ends in "0000000001".
    t.id = QString::number(now.toMSecsSinceEpoch(), 16).rightJustified(14, '0') +
           QString::number(server.state().tickets.size() + 1).rightJustified(10, '0');
    t.userId = req.userId;
    const DevUser* user = server.state().user(req.userId);
    t.username = user ? user->username : QString();
    t.subject = subject.toString().trimmed();
    t.category = category.isUndefined() ? "general" : category.toString();
    t.status = "open";
    t.messages.append(DevTicketMessage{"user", displayName(server, req.userId), message.toString().trimmed(), now});
    t.lastMessageAt = now;
    // Prepended because a new ticket is the newest activity.
    server.state().tickets.prepend(t);
    return DevResponse::json(201, QJsonObject{{"data", ticketJson(t)}});
  });

  server.routeAuth("GET", "/api/3008/tickets/:id", [&server](const DevRequest& req) {
    const auto [t, refusal] = ownTicket(server, req);
    return refusal ? *refusal : DevResponse::data(ticketJson(*t));
  });

  server.routeAuth("POST", "/api/3008/tickets/:id/messages", [&server, chat](const DevRequest& req) {
    const auto [t, refusal] = ownTicket(server, req);
    if (refusal) return *refusal;
    const QJsonValue message = req.jsonObject().value("message");
    if (!message.isString() || message.toString().trimmed().isEmpty())
      return DevResponse::error(400, "message should not be empty", "SUPPORT_TICKET_INVALID");
    if (message.toString().size() > kMessageMax)
      return DevResponse::error(400, QString("message must be at most %1 characters").arg(kMessageMax),
                                "SUPPORT_TICKET_INVALID");
    // Closed tickets refuse new messages with 409, but only after the body checked out.
    if (t->status == "closed") return DevResponse::error(409, "This ticket is closed", "SUPPORT_TICKET_CLOSED");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    t->messages.append(DevTicketMessage{"user", displayName(server, req.userId), message.toString().trimmed(), now});
    t->lastMessageAt = now;
    t->status = "open";
    // The id and the response are taken before bringToTop(), because moving the list can leave t
    // pointing at another ticket.
    const QString id = t->id;
    const DevResponse answer = DevResponse::json(201, QJsonObject{{"data", ticketJson(*t)}});
    bringToTop(server.state(), id);
    // Echoes the new message to the ticket's chat peers and, if enabled, schedules the agent's
    // reply.
    chat->userWrote(id);
    return answer;
  });

  server.routeAuth("PATCH", "/api/3008/tickets/:id/close", [&server, chat](const DevRequest& req) {
    const auto [t, refusal] = ownTicket(server, req);
    if (refusal) return *refusal;
    // Closing an already closed ticket succeeds again; a pending agent answer finds it closed and
    // does nothing.
    t->status = "closed";
    chat->statusChanged(*t);
    return DevResponse::data(ticketJson(*t));
  });

  // Dev only: closes every open chat socket, so that a running client shows its fallback.
  server.route("POST", "/api/dev/support/chat/drop", [&server](const DevRequest& req) {
    // Refuses any caller that did not reach the server over loopback.
    if (!req.fromLoopback) return DevResponse::error(403, "accepted from this machine only");
    dropSupportChat(server);
    return DevResponse::data(QJsonObject{{"dropped", true}});
  });
}
