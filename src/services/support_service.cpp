#include "services/support_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

namespace {

QUrl supportUrl(const QString& pathAndQuery) { return QUrl(ApiConfig::serviceBase(3008) + pathAndQuery); }

// Ticket ids come from the server, but each still goes into the path as one segment, so that
// nothing in it can reach another resource.
QString ticketPath(const QString& id) { return "/tickets/" + Http::segment(id); }

QByteArray jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The "data" of an accepted reply as one ticket; another shape fails the call.
Ticket ticketFrom(const HttpResponse& reply) {
  const QJsonValue data = ApiCall::data(reply);
  if (!data.isObject()) JsonRead::wrongKind("a ticket that is not an object");
  return Ticket::fromJson(data.toObject());
}

// Arguments of awaited calls are built into locals first: GCC 12 may destroy temporaries of an
// awaited expression twice.
QCoro::Task<std::optional<Ticket>> ticketCall(ApiRequest request) {
  const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
  if (!reply || !request.accepts(reply->status)) co_return std::nullopt;
  co_return ticketFrom(*reply);
}

}  // namespace

TicketMessage TicketMessage::fromJson(const QJsonObject& json) {
  TicketMessage m;
  m.sender = JsonRead::text(json.value("sender"), QStringLiteral("user"));
  m.authorName = JsonRead::strictShown(json.value("authorName"));
  m.body = JsonRead::strictShown(json.value("body"));
  m.createdAt = JsonRead::localDateTime(QJsonValue(JsonRead::text(json.value("createdAt"))));
  return m;
}

Ticket Ticket::fromJson(const QJsonObject& json) {
  Ticket t;
  t.id = JsonRead::text(JsonRead::either(json, "_id", "id"));
  t.subject = JsonRead::strictShown(json.value("subject"));
  t.category = JsonRead::strictShown(json.value("category"), QStringLiteral("general"));
  t.status = JsonRead::strictStr(json.value("status"), QStringLiteral("open"));
  t.username = JsonRead::strictShown(json.value("username"));
  t.messages = JsonRead::strictList<TicketMessage>(json.value("messages"));
  t.lastMessageAt = JsonRead::localDateTime(QJsonValue(JsonRead::text(json.value("lastMessageAt"))));
  return t;
}

std::optional<QString> Ticket::lastPreview() const {
  if (messages.isEmpty()) return std::nullopt;
  return messages.last().body;
}

QCoro::Task<std::optional<TicketPage>> SupportService::myTickets() {
  const ApiRequest request = ApiRequest::get(supportUrl(QStringLiteral("/tickets?page=1&limit=%1").arg(kPageSize)));
  const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
  if (!reply || !reply->isOk()) co_return std::nullopt;
  const QJsonValue data = ApiCall::data(*reply);
  if (!data.isObject()) JsonRead::wrongKind("a ticket page that is not an object");
  const QJsonObject payload = data.toObject();
  for (const char* key : {"total", "page", "pages"})
    JsonRead::kindOnly(JsonRead::strictInt(payload.value(QLatin1String(key))));
  TicketPage page;
  page.data = JsonRead::requiredList<Ticket>(payload.value("data"));
  co_return page;
}

QCoro::Task<QPair<std::optional<Ticket>, std::optional<QString>>> SupportService::create(QString subject,
                                                                                         QString message,
                                                                                         QString category) {
  using Answer = QPair<std::optional<Ticket>, std::optional<QString>>;
  // Written member by member: a JSON object would sort its keys, and the fields go in this order.
  const QByteArray body = "{\"subject\":" + Http::toBody(subject) + ",\"message\":" + Http::toBody(message) +
                          ",\"category\":" + Http::toBody(category) + "}";
  const ApiRequest request = ApiRequest::send("POST", supportUrl("/tickets"), body, ApiRequest::k200or201);
  const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
  if (!reply) co_return Answer{std::nullopt, ApiCall::kSessionExpired};
  if (!request.accepts(reply->status))
    co_return Answer{std::nullopt, ApiCall::errorText(*reply, QStringLiteral("Could not open the ticket."))};
  co_return Answer{ticketFrom(*reply), std::nullopt};
}

QCoro::Task<std::optional<Ticket>> SupportService::ticket(QString id) {
  const ApiRequest request = ApiRequest::get(supportUrl(ticketPath(id)));
  const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
  if (!reply || !request.accepts(reply->status)) co_return std::nullopt;
  // The conversation is what the ticket's page shows: a ticket read without it is unreadable, never
  // a ticket nobody has written in. (The ticket list's summaries may leave it out.)
  const QJsonValue data = ApiCall::data(*reply);
  if (data.isObject() && !data.toObject().value("messages").isArray()) JsonRead::wrongKind("a ticket without its messages");
  co_return ticketFrom(*reply);
}

QCoro::Task<std::optional<Ticket>> SupportService::reply(QString id, QString message) {
  const ApiRequest request = ApiRequest::send("POST", supportUrl(ticketPath(id) + "/messages"),
                                              jsonBody(QJsonObject{{"message", message}}), ApiRequest::k200or201);
  co_return co_await ticketCall(request);
}

QCoro::Task<std::optional<Ticket>> SupportService::close(QString id) {
  const ApiRequest request = ApiRequest::send("PATCH", supportUrl(ticketPath(id) + "/close"));
  co_return co_await ticketCall(request);
}
