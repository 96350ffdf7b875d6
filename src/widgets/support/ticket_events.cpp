/*
 * Applies what arrives on a ticket's chat connection to the page's copy of the ticket, and reports
 * the effect in an Outcome. apply sorts events by name: "message" goes through appendLiveMessage,
 * which relies on isDuplicate to skip a message the thread already holds. "status" replaces the
 * status only when it differs. "typing" only sets a flag and never touches the ticket. Events with
 * other names return an empty Outcome. typingDue stands apart and only compares two times.
 */
#include "widgets/support/ticket_events.h"

#include "services/json_read.h"

namespace TicketEvents {

bool isDuplicate(const Ticket& ticket, const TicketMessage& message) {
  for (const TicketMessage& m : ticket.messages)
    if (m.body == message.body && m.sender == message.sender && m.createdAt == message.createdAt) return true;
  return false;
}

Outcome appendLiveMessage(Ticket& ticket, const TicketMessage& message, const std::optional<QString>& status,
                          const QDateTime& now) {
  Outcome out;
  // A repeated message can still bring a new status. It counts as a change only when that status
  // differs, and lastMessageAt keeps its old value.
  if (isDuplicate(ticket, message)) {
    if (status && *status != ticket.status) {
      ticket.status = *status;
      out.changed = true;
    }
    return out;
  }
  ticket.messages.append(message);
  // A new message sets the status it carries even when it is the same; changed is set below in any
  // case.
  if (status) ticket.status = *status;
  ticket.lastMessageAt = now;
  out.changed = out.appended = true;
  out.supportMessage = message.isSupport();
  return out;
}

namespace {
std::optional<QString> textOf(const QJsonValue& v) {
  // An absent field gives nullopt, so callers can tell "no status sent" apart from a text.
  if (JsonRead::absent(v)) return std::nullopt;
  return JsonRead::text(v);
}
// "status" and "typing" name their ticket or leave it out; one that names another is not ours.
bool forThisTicket(const QJsonObject& data, const QString& ticketId) {
  const QJsonValue id = data.value("ticketId");
  return JsonRead::absent(id) || JsonRead::text(id) == ticketId;
}
}  // namespace

Outcome apply(Ticket* ticket, const QString& ticketId, const ChatEvent& event, const QDateTime& now) {
  Outcome out;
  const QJsonObject& data = event.data;
  if (event.event == QLatin1String("message")) {
    const QJsonValue message = data.value("message");
    // Unlike "status" and "typing", a "message" must name this ticket: a missing ticketId does not
    // match a non-empty ticketId.
    if (!ticket || JsonRead::text(data.value("ticketId")) != ticketId || !message.isObject()) return out;
    try {
      return appendLiveMessage(*ticket, TicketMessage::fromJson(message.toObject()), textOf(data.value("status")), now);
    } catch (const NetworkFailure&) {
      return out;  // a message of the wrong shape changes nothing
    }
  }
  if (event.event == QLatin1String("status")) {
    const std::optional<QString> status = textOf(data.value("status"));
    // Each guard returns an unchanged Outcome: no loaded ticket, no status text, another ticket,
    // or the same status as shown.
    if (!ticket || !status || !forThisTicket(data, ticketId) || *status == ticket->status) return out;
    ticket->status = *status;
    out.changed = true;
    return out;
  }
  if (event.event == QLatin1String("typing")) {
    // No loaded ticket is needed here, because the flag only drives the typing line.
    out.supportTyping = JsonRead::text(data.value("from")) == QLatin1String("support") && forThisTicket(data, ticketId);
  }
  return out;
}

// secsTo counts whole seconds, so a signal exactly 2 s ago is due. A `now` earlier than lastSignal
// gives a negative count and is never due.
bool typingDue(const QDateTime& lastSignal, const QDateTime& now) { return lastSignal.secsTo(now) >= 2; }

}  // namespace TicketEvents
