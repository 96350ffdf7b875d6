/*
 * Reads and saves one exchange connection's trade journal. `read` fetches the journal and builds a
 * map keyed by trade id, skipping entries it cannot read, and answers nothing when the whole
 * journal cannot be read. `list` wraps `read`, turning that nothing into an empty map. `save` PUTs
 * one trade's entry and answers the stored entry or nothing; it lets `ApiCall::AnswerLost`
 * through, since the entry may then be stored.
 */
#include "services/journal_service.h"

#include <QJsonArray>
#include <QUrl>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

// `note` is read as shown text, so bidi controls are removed. Absent or null `tags` leave the list
// empty, and each tag is kept in its text form.
JournalEntry JournalEntry::fromJson(const QJsonObject& json) {
  JournalEntry e;
  e.note = JsonRead::shownText(json.value("note"));
  const QJsonValue tags = json.value("tags");
  if (!JsonRead::absent(tags)) {
    if (!tags.isArray()) JsonRead::wrongKind("tags that are not a list");
    for (const QJsonValue& t : tags.toArray()) e.tags.append(JsonRead::shownText(t));
  }
  return e;
}

QString JournalService::_baseUrl() { return ApiConfig::serviceBase(3006); }

QUrl JournalService::_journalUrl(const QString& connectionId) {
  return QUrl(_baseUrl() + "/exchange/connections/" + Http::segment(connectionId) + "/journal");
}

QCoro::Task<JournalMap> JournalService::list(QString connectionId) {
  // A caller of `list` cannot tell a journal that failed to load from an empty one; `read` keeps
  // that difference.
  co_return (co_await read(std::move(connectionId))).value_or(JournalMap());
}

QCoro::Task<std::optional<JournalMap>> JournalService::read(QString connectionId) {
  JournalMap out;
  try {
    ApiRequest request = ApiRequest::get(_journalUrl(connectionId));
    request.headers = HeaderForm::BearerThenJson;
    const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
    // No reply, or any status but 200, means the journal could not be read.
    if (!reply || reply->status != 200) co_return std::nullopt;
    const QJsonValue entries = JsonRead::obj(reply->data()).value("entries");
    if (!entries.isArray()) co_return std::nullopt;
    for (const QJsonValue& item : entries.toArray()) {
      if (!item.isObject()) continue;
      const QJsonObject o = item.toObject();
      try {
        // A numeric tradeId 5 becomes the key "5". A later entry with the same key replaces the
        // earlier one in the map.
        out.insert(JsonRead::text(o.value("tradeId")), JournalEntry::fromJson(o));
      } catch (const ReplyParseError&) {
        // One unreadable entry costs only that trade's tags, not the whole journal.
      }
    }
  } catch (...) {
    co_return std::nullopt;
  }
  co_return out;
}

QCoro::Task<std::optional<JournalEntry>> JournalService::save(QString connectionId, QString tradeId, QString note,
                                                              QStringList tags) {
  try {
    QJsonArray tagList;
    for (const QString& t : tags) tagList.append(t);
    const QByteArray body = "{\"tradeId\":" + Http::toBody(tradeId) + ",\"note\":" + Http::toBody(note) +
                            ",\"tags\":" + Http::toBody(tagList) + "}";
    ApiRequest request = ApiRequest::send("PUT", _journalUrl(connectionId), body, ApiRequest::k200or201);
    request.headers = HeaderForm::BearerThenJson;
    const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
    // `k200or201` accepts both 200 and 201; any other status answers nothing.
    if (!reply || !request.accepts(reply->status)) co_return std::nullopt;
    // Accepted, so the entry was stored: an answer that cannot be read is settled by reading the
    // journal again (AnswerLost), never told as a failure.
    co_return ApiCall::writtenAnswer([&] {
      return ReadPair<JournalEntry>{ApiCall::recordOrNothing<JournalEntry>()(ApiCall::data(*reply)), std::nullopt};
    }).first;
  } catch (const ApiCall::AnswerLost&) {
    throw;  // the entry may be saved: the caller reads the journal again
  } catch (...) {
    co_return std::nullopt;
  }
}
