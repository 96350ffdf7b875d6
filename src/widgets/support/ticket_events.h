#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

#include "services/support_service.h"
#include "services/ticket_chat_connection.h"

// How a ticket's page applies what arrives on its chat connection. The ticket is a value: every
// change replaces the status or appends to the thread of the page's copy.
namespace TicketEvents {

struct Outcome {
  bool changed = false;          // the ticket (status or thread) changed
  bool appended = false;         // a new message was added at the end of the thread
  bool supportMessage = false;   // that message is the support team's: the typing line ends
  bool supportTyping = false;    // the support team is typing: show the line for 3 s more
};

// The same message is already in the thread: the same body, sender and time (two messages
// without a time count as the same).
bool isDuplicate(const Ticket& ticket, const TicketMessage& message);

// Appends a live message unless the thread holds it already; the status that came with it is
// applied either way. The last-message time becomes `now`.
Outcome appendLiveMessage(Ticket& ticket, const TicketMessage& message, const std::optional<QString>& status,
                          const QDateTime& now);

// One event for the page of ticket `ticketId`; nothing changes without a loaded ticket. Events
// that name another ticket in "ticketId" change nothing: a "message" must name this one, and a
// "status" or "typing" may leave it out. ticket is null while none has loaded.
Outcome apply(Ticket* ticket, const QString& ticketId, const ChatEvent& event, const QDateTime& now);
inline Outcome apply(std::optional<Ticket>& ticket, const QString& ticketId, const ChatEvent& event,
                     const QDateTime& now) {
  return apply(ticket ? &*ticket : nullptr, ticketId, event, now);
}

// Typing is signalled when the whole seconds since the last signal are 2 or more.
bool typingDue(const QDateTime& lastSignal, const QDateTime& now);

}  // namespace TicketEvents
