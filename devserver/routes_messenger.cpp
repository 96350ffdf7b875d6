/*
 * Keeps a per-user link record for each of two messengers in server state and lets a client
 * request, poll and drop a link. A POST stores a fresh code and resets the read count. Each later
 * status read calls advance, which marks the link made on the third such read, and DELETE discards
 * the record.
 */
#include <QJsonObject>
#include <QRandomGenerator>

#include "dev_server.h"
#include "routes.h"

namespace {

// A link completes on this status read after a request, so a running client shows its waiting
// state for a few polls first.
constexpr int kReadsUntilLinked = 3;

QString randomCode(int length) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString code;
  // Subtracting one leaves out the array's closing NUL, so every index picks a character of the
  // alphabet.
  for (int i = 0; i < length; ++i) code += QChar(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
  return code;
}


// Reading the status moves a pending link on; the third read after a request completes it.
void advance(DevMessengerLink& link, const QString& account) {
  // Nothing moves without a pending code, so reads before any request, or after linking, change
  // nothing.
  if (link.linked || link.pendingCode.isEmpty()) return;
  // Counting up from the reset to zero, reads one and two return here and read three links.
  if (++link.readsSinceRequest < kReadsUntilLinked) return;
  link.linked = true;
  link.account = account;
  // Clearing the code makes every later read stop at the first check.
  link.pendingCode.clear();
  link.linkedAt = QDateTime::currentDateTimeUtc();
}

}  // namespace

// Messenger links (3007): the Telegram bot and the WhatsApp number of the signed-in user.
void installMessengerRoutes(DevServer& server) {
  server.routeAuth("GET", "/api/3007/telegram/link/status", [&server](const DevRequest& req) {
    // Indexing creates an entry for a user who has none, so the status read works before any
    // request.
    DevMessengerLink& link = server.state().telegram[req.userId];
    advance(link, "dara_trades");
    QJsonObject data{{"status", link.linked ? "linked" : "unlinked"}};
    if (link.linked) {
      data.insert("telegramUsername", link.account);
      data.insert("linkedAt", isoUtc(link.linkedAt));
    }
    return DevResponse::data(data);
  });

  server.routeAuth("POST", "/api/3007/telegram/link", [&server](const DevRequest& req) {
    DevMessengerLink& link = server.state().telegram[req.userId];
    if (link.linked) return DevResponse::error(409, "Telegram is already linked", "TELEGRAM_ALREADY_LINKED");
    // A second request before linking replaces the code and starts the count again.
    link.pendingCode = randomCode(16);
    link.readsSinceRequest = 0;
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{
        {"deepLink", "https://t.me/TavlenDevBot?start=" + link.pendingCode},
        {"code", link.pendingCode},
        {"expiresAt", isoUtc(QDateTime::currentDateTimeUtc().addSecs(600))}}}});
  });

  server.routeAuth("DELETE", "/api/3007/telegram/link", [&server](const DevRequest& req) {
    // Removing the whole record also drops any pending code, and the answer is the same when
    // nothing was linked.
    server.state().telegram.remove(req.userId);
    return DevResponse::data(QJsonObject{{"status", "unlinked"}});
  });

  server.routeAuth("GET", "/api/3007/whatsapp/link/status", [&server](const DevRequest& req) {
    DevMessengerLink& link = server.state().whatsapp[req.userId];
    advance(link, "+44 7700 900123");
    QJsonObject data{{"status", link.linked ? "linked" : "unlinked"}};
    if (link.linked) data.insert("phoneNumber", link.account);
    return DevResponse::data(data);
  });

  server.routeAuth("POST", "/api/3007/whatsapp/link", [&server](const DevRequest& req) {
    DevMessengerLink& link = server.state().whatsapp[req.userId];
    if (link.linked) return DevResponse::error(409, "WhatsApp is already linked", "WHATSAPP_ALREADY_LINKED");
    link.pendingCode = randomCode(6);
    link.readsSinceRequest = 0;
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{
        {"code", link.pendingCode},
        {"expiresAt", isoUtc(QDateTime::currentDateTimeUtc().addSecs(600))},
        {"instruction", "Send /link " + link.pendingCode + " to +44 20 7946 0321 on WhatsApp"}}}});
  });

  server.routeAuth("DELETE", "/api/3007/whatsapp/link", [&server](const DevRequest& req) {
    server.state().whatsapp.remove(req.userId);
    return DevResponse::data(QJsonObject{{"status", "unlinked"}});
  });
}
