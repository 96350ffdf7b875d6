#include "services/notification_service.h"

#include <QUrl>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/paging.h"
#include "ui/answer_order.h"

namespace {

QUrl notificationUrl(const QString& pathAndQuery) { return QUrl(ApiConfig::serviceBase(3003) + pathAndQuery); }

// A present value of the wrong kind fails the item (the inbox leaves it out and counts it); a missing
// or null one takes the default, so one item without a title keeps its place with what it has.
QString strictText(const QJsonObject& o, const char* key, const QString& fallback) {
  return JsonRead::strictStr(o.value(QLatin1String(key)), fallback);
}

int strictWhole(const QJsonObject& o, const char* key, int fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined()) return fallback;
  const std::optional<int> whole = v.isDouble() ? JsonRead::wholeNumber(v.toDouble()) : std::nullopt;
  if (!whole) JsonRead::wrongKind("a count of the wrong kind");
  return *whole;
}

// Arguments of awaited calls are built into locals first: GCC 12 may destroy temporaries of an
// awaited expression twice.

// The writes without a body: true on 200. The id comes from the server, but it still goes into the
// path as one segment so that nothing in it can reach another resource.
QCoro::Task<bool> bodilessWrite(const char* method, QString path) {
  const ApiRequest request = ApiRequest::send(method, notificationUrl(path));
  const std::optional<HttpResponse> r = co_await ApiCall::send(request);
  co_return r && r->isOk();
}

// The count reads, which may overlap one another and the writes that change the count: a read
// answering after a newer one, or after a write that changed the count, is dropped.
AnswerOrder& unreadReads() {
  static AnswerOrder order;
  return order;
}

void lowerUnreadCount() {
  unreadReads().outdate();
  auto& count = NotificationService::unreadCount();
  if (count.value() > 0) count.setValue(count.value() - 1);
}

}  // namespace

AppNotification AppNotification::fromJson(const QJsonObject& json) {
  AppNotification n;
  n.id = JsonRead::text(JsonRead::either(json, "_id", "id"));
  n.title = withoutBidiControls(strictText(json, "title", {}));
  n.body = withoutBidiControls(strictText(json, "body", {}));
  const QString type = strictText(json, "type", QStringLiteral("info"));
  n.type = (type == "success" || type == "warning" || type == "error") ? type : QStringLiteral("info");
  n.isRead = JsonRead::strictBool(json.value("isRead"));
  n.createdAt = JsonRead::localDateTime(json.value("createdAt"));
  return n;
}

NotificationPage NotificationPage::fromJson(const QJsonObject& payload, int asked) {
  // One item that cannot be read costs that item: the others of the page stay.
  return readPage<NotificationPage>(payload, asked, &JsonRead::requiredList<AppNotification>, &strictWhole);
}

QString AppNotification::key() const {
  if (!id.isEmpty()) return id;
  const QString when = createdAt ? QString::number(createdAt->toMSecsSinceEpoch()) : QString();
  return QStringList{QString(), type, title, body, when}.join(QChar(0x1F));
}

namespace {
// Counts session changes, so that a count read for one session never lands on the next.
int& unreadSessionEpoch() {
  static int epoch = 0;
  return epoch;
}
}  // namespace

ValueNotifier<int>& NotificationService::unreadCount() {
  static ValueNotifier<int> count(0);
  static QString account = AuthService::currentAccountId();
  static const bool listening = [] {
    // Signing out, or in as someone else, leaves no badge of the previous account behind; a new
    // session of the same account (a password confirmed again) keeps it.
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, &count, [] {
      const QString now = AuthService::currentAccountId();
      const bool sameAccount = !now.isEmpty() && now == account;
      account = now;
      if (sameAccount) return;
      ++unreadSessionEpoch();
      count.setValue(0);
      unreadCountState().setValue(CountRead::notYet);
    });
    return true;
  }();
  Q_UNUSED(listening);
  return count;
}

ValueNotifier<NotificationService::CountRead>& NotificationService::unreadCountState() {
  static ValueNotifier<CountRead> state(CountRead::notYet);
  return state;
}

QCoro::Task<std::optional<int>> NotificationService::refreshUnreadCount() {
  unreadCount();  // listening to the session from now on
  const int epoch = unreadSessionEpoch();
  for (;;) {
    const int number = unreadReads().ask();
    std::optional<int> whole;
    try {
      const ApiRequest request = ApiRequest::get(notificationUrl("/notifications/unread-count"));
      const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
      const QJsonValue data = r && r->isOk() ? r->data() : QJsonValue();
      const QJsonValue count = data.isObject() ? data.toObject().value("count") : QJsonValue();
      if (count.isDouble()) whole = JsonRead::wholeNumber(count.toDouble());
    } catch (...) {
    }
    // An answer for another account says nothing of this one.
    if (epoch != unreadSessionEpoch()) co_return std::nullopt;
    if (!unreadReads().take(number)) {
      // Dropped by a write that changed the count while no later read was out: a count that was
      // not read yet would stay unread with nothing asking for it, so it is asked for again.
      if (unreadReads().isLatest(number) && unreadCountState().value() != CountRead::read) continue;
      co_return whole;
    }
    // A read that failed leaves the count as it was, but no longer the server's word: the views
    // say it could not be read instead of showing it.
    if (whole) unreadCount().setValue(*whole);
    unreadCountState().setValue(whole ? CountRead::read : CountRead::failed);
    co_return whole;
  }
}

QCoro::Task<std::optional<NotificationPage>> NotificationService::list(bool unreadOnly, int page) {
  const QString path = QStringLiteral("/notifications?page=%1&limit=%2&unreadOnly=%3")
                           .arg(page)
                           .arg(kPageSize)
                           .arg(unreadOnly ? "true" : "false");
  const ApiRequest request = ApiRequest::get(notificationUrl(path));
  const std::optional<HttpResponse> r = co_await ApiCall::send(request);
  if (!r || !r->isOk()) co_return std::nullopt;
  const QJsonValue data = r->data();
  // The server answered: a body of another shape is unreadable, not a lost connection.
  if (!data.isObject()) JsonRead::wrongKind("data that is not an object");
  co_return NotificationPage::fromJson(data.toObject(), page);
}

QCoro::Task<bool> NotificationService::markRead(QString id) {
  const QString path = "/notifications/" + Http::segment(id) + "/read";
  const bool ok = co_await bodilessWrite("PATCH", path);
  if (ok) lowerUnreadCount();
  co_return ok;
}

QCoro::Task<bool> NotificationService::markAllRead() {
  const QString path = QStringLiteral("/notifications/read-all");
  const bool ok = co_await bodilessWrite("PATCH", path);
  if (ok) {
    unreadReads().outdate();
    unreadCount().setValue(0);
    unreadCountState().setValue(CountRead::read);
  }
  co_return ok;
}

QCoro::Task<bool> NotificationService::remove(QString id, bool wasUnread) {
  const QString path = "/notifications/" + Http::segment(id);
  const bool ok = co_await bodilessWrite("DELETE", path);
  if (ok && wasUnread) lowerUnreadCount();
  co_return ok;
}
