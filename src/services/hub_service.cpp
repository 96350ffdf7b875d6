/*
 * Reads and writes the idea board on the service at base 3010: one page of ideas by sort, search
 * and owner, then posting, editing, deleting and up- or down-voting an idea. Every request comes
 * from hubRequest, which sets 200 or 201 as success and a 12-second limit unless tests override
 * it, and goes through ApiCall::send. No reply gives kNetworkError, a refused status gives the
 * server's own "message" via _err, and an accepted body becomes an Idea through Idea::fromJson.
 * Writes and deletion rethrow ApiCall::AnswerLost so the caller can decide what to tell the user.
 */
#include "services/hub_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>

#include "services/api_config.h"
#include "services/http.h"
#include "services/json_read.h"
#include "services/signal_types.h"
#include "services/user_service.h"

namespace {
constexpr int kHubTimeLimitMs = 12000;
// Zero means no override; only setTimeLimitForTests changes it.
int hubTimeLimitOverride = 0;

// A positive override replaces the 12 seconds for every later hub request, reads and writes alike.
int hubTimeLimit() { return hubTimeLimitOverride > 0 ? hubTimeLimitOverride : kHubTimeLimitMs; }

// request.accepts later checks the status against the success set chosen here, so 201 counts as
// accepted for every hub call.
ApiRequest hubRequest(QByteArray method, const QString& address, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest r;
  r.method = std::move(method);
  r.url = QUrl(address);
  r.body = std::move(body);
  r.success = ApiRequest::k200or201;
  r.timeoutMs = hubTimeLimit();
  r.headers = HeaderForm::Optional;
  return r;
}

// The body of an accepted reply; a body that is not a JSON object fails the call.
QJsonObject hubBody(const HttpResponse& reply) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) throw ReplyParseError("reply is not a JSON object");
  return body.toObject();
}

// Any text not listed here, such as "archived", reads as open rather than failing the idea.
IdeaStatus statusFrom(const QString& s) {
  if (s == QLatin1String("planned")) return IdeaStatus::planned;
  if (s == QLatin1String("in_progress")) return IdeaStatus::inProgress;
  if (s == QLatin1String("done")) return IdeaStatus::done;
  if (s == QLatin1String("declined")) return IdeaStatus::declined;
  return IdeaStatus::open;
}

// Any text not listed here reads as feature, the category create always sends.
IdeaCategory categoryFrom(const QString& s) {
  if (s == QLatin1String("improvement")) return IdeaCategory::improvement;
  if (s == QLatin1String("bug")) return IdeaCategory::bug;
  if (s == QLatin1String("other")) return IdeaCategory::other;
  return IdeaCategory::feature;
}

// Keeps an absent field apart from a given one: absent is nothing, and anything else goes through
// JsonRead::text.
std::optional<QString> presentText(const QJsonValue& v) {
  if (JsonRead::absent(v)) return std::nullopt;
  return JsonRead::text(v);
}

}  // namespace

// The reverse of categoryFrom: feature leaves the switch, so the return after it covers it and any
// value outside the enum.
QString ideaCategoryWire(IdeaCategory category) {
  switch (category) {
    case IdeaCategory::improvement: return QStringLiteral("improvement");
    case IdeaCategory::bug: return QStringLiteral("bug");
    case IdeaCategory::other: return QStringLiteral("other");
    case IdeaCategory::feature: break;
  }
  return QStringLiteral("feature");
}

Idea Idea::fromJson(const QJsonObject& json) {
  Idea i;
  i.id = JsonRead::text(json.value("id"));
  i.userId = JsonRead::text(json.value("userId"));
  i.username = JsonRead::text(json.value("username"));
  i.title = JsonRead::shownText(json.value("title"));
  i.description = JsonRead::shownText(json.value("description"));
  i.category = categoryFrom(JsonRead::str(json.value("category")));
  i.status = statusFrom(JsonRead::str(json.value("status")));
  // Vote counts stay optional, so a missing count is not shown as 0.
  i.upvotes = JsonRead::maybeCount(json.value("upvotes"));
  i.downvotes = JsonRead::maybeCount(json.value("downvotes"));
  // Only a JSON true sets a flag; anything else leaves it false.
  i.hasUpvoted = JsonRead::trueOnly(json.value("hasUpvoted"));
  i.hasDownvoted = JsonRead::trueOnly(json.value("hasDownvoted"));
  i.isMine = JsonRead::trueOnly(json.value("isMine"));
  i.imageToken = presentText(json.value("imageToken"));
  i.assetSymbol = presentText(json.value("assetSymbol"));
  i.createdAt = JsonRead::localDateTime(json.value("createdAt"));
  return i;
}

// An empty token gives no address, the same as a missing one.
std::optional<QString> Idea::imageUrl() const {
  if (!imageToken || imageToken->isEmpty()) return std::nullopt;
  return UserService::avatarUrl(*imageToken);
}

// Only the four vote fields change; every other field is copied from this idea.
Idea Idea::copyWith(std::optional<int> up, std::optional<int> down, bool hasUp, bool hasDown) const {
  Idea i = *this;
  i.upvotes = up;
  i.downvotes = down;
  i.hasUpvoted = hasUp;
  i.hasDownvoted = hasDown;
  return i;
}

const QString HubService::kNetworkError = QStringLiteral("Network error. Please try again.");
const QString HubService::kMayHavePosted =
    QStringLiteral("No answer came, so your idea may have been posted. Check the board before posting it again.");

const QString HubService::kVoteMayHaveCounted =
    QStringLiteral("Your vote may have been counted. Check the board before voting again.");
const QString HubService::kMayHaveDeleted =
    QStringLiteral("The idea may have been deleted. Check the board before deleting it again.");

QString HubService::_baseUrl() { return ApiConfig::serviceBase(3010); }

void HubService::setTimeLimitForTests(int ms) { hubTimeLimitOverride = ms; }

// The id is encoded as one path segment, so an id of ".." becomes "%2E%2E" and cannot move the
// request; rest is appended as given, for example "/upvote".
QString HubService::ideaPath(const QString& id, const QString& rest) {
  return _baseUrl() + "/hub/ideas/" + Http::segment(id) + rest;
}

// A list of messages becomes one line each: ["title too short", "description required"] gives two
// lines. A body that is not an object, or a message of another kind, gives the fallback.
QString HubService::_err(const HttpResponse& reply, const QString& fallback) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) return fallback;
  const QJsonValue message = body.toObject().value("message");
  if (message.isArray()) {
    QStringList lines;
    for (const QJsonValue& item : message.toArray()) lines << JsonRead::shownText(item);
    return lines.join('\n');
  }
  if (message.isString()) return JsonRead::shown(message);
  return fallback;
}

// Only the first page is asked for. For sort "new", search " btc " and mine, the query is
// "?sort=new&page=1&limit=<kPageLimit>&q=btc&mine=true"; a search that is empty after trimming
// adds no q.
QCoro::Task<ReadPair<IdeaPage>> HubService::list(QString sort, QString search, bool mine) {
  QString query = "?sort=" + Http::queryValue(sort) + "&page=1&limit=" + QString::number(kPageLimit);
  const QString q = search.trimmed();
  if (!q.isEmpty()) query += "&q=" + Http::queryValue(q);
  if (mine) query += "&mine=true";
  const QString fallback = QStringLiteral("Could not load ideas.");
  try {
    const ApiRequest request = hubRequest("GET", _baseUrl() + "/hub/ideas" + query);
    const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
    if (!reply) co_return ApiCall::failed<IdeaPage>(kNetworkError);
    if (reply->status != 200) co_return ApiCall::failed<IdeaPage>(_err(*reply, fallback));
    const QJsonValue data = hubBody(*reply).value("data");
    if (!data.isObject()) throw ReplyParseError("data is not an object");
    const QJsonObject page = data.toObject();
    // total, page and pages are read here and then dropped; IdeaPage keeps only the items.
    for (const char* key : {"total", "page", "pages"}) JsonRead::kindOnly(JsonRead::strictOptNum(page.value(key)));
    IdeaPage out;
    // A page without its list of ideas is unreadable, never an empty board; an idea that cannot be
    // read is left out and counted, and the others stay.
    out.items = JsonRead::requiredList<Idea>(page.value("items"));
    co_return ApiCall::succeeded(out);
  } catch (...) {
  }
  // Reached from the catch too, so a ReplyParseError from an unreadable page ends as the network
  // error text.
  co_return ApiCall::failed<IdeaPage>(kNetworkError);
}

QCoro::Task<ReadPair<Idea>> HubService::writeIdea(ApiRequest request, QString fallback) {
  std::optional<HttpResponse> reply;
  try {
    // Only the send is guarded: other exceptions from it become kNetworkError, while AnswerLost
    // goes up because the write may have been carried out.
    reply = co_await ApiCall::send(request);
  } catch (const ApiCall::AnswerLost&) {
    throw;
  } catch (...) {
    co_return ApiCall::failed<Idea>(kNetworkError);
  }
  if (!reply) co_return ApiCall::failed<Idea>(kNetworkError);
  if (!request.accepts(reply->status)) co_return ApiCall::failed<Idea>(_err(*reply, fallback));
  // Accepted: the write was carried out, whether or not its answer can be read.
  const QJsonValue data = hubBody(*reply).value("data");
  // This throw is outside any try, so a ReplyParseError after an accepted write reaches the caller
  // instead of becoming a failed pair.
  if (!data.isObject()) throw ReplyParseError("data is not an object");
  co_return ApiCall::succeeded(Idea::fromJson(data.toObject()));
}

// The category is always feature; an empty image token or asset symbol is left out of the body.
QCoro::Task<ReadPair<Idea>> HubService::create(QString title, QString description, std::optional<QString> imageToken,
                                               std::optional<QString> assetSymbol) {
  OrderedJson body;
  body.text("title", title).text("description", description).text("category", ideaCategoryWire(IdeaCategory::feature));
  if (imageToken && !imageToken->isEmpty()) body.text("imageToken", *imageToken);
  if (assetSymbol && !assetSymbol->isEmpty()) body.text("assetSymbol", *assetSymbol);
  co_return co_await writeIdea(hubRequest("POST", _baseUrl() + "/hub/ideas", body.bytes()), "Could not post your idea.");
}

// Unlike create, a given token or symbol is sent even when it is empty.
QCoro::Task<ReadPair<Idea>> HubService::update(QString id, QString title, QString description,
                                               std::optional<QString> imageToken, std::optional<QString> assetSymbol) {
  OrderedJson body;
  body.text("title", title).text("description", description);
  if (imageToken) body.text("imageToken", *imageToken);
  if (assetSymbol) body.text("assetSymbol", *assetSymbol);
  co_return co_await writeIdea(hubRequest("PATCH", ideaPath(id), body.bytes()), "Could not save your changes.");
}

// The pair is true with no text when the status is accepted; otherwise it is false with the
// server's message, or kNetworkError when no reply came or the call failed.
QCoro::Task<QPair<bool, std::optional<QString>>> HubService::deleteIdea(QString id) {
  const QString fallback = QStringLiteral("Could not delete your idea.");
  using Answer = QPair<bool, std::optional<QString>>;
  try {
    const ApiRequest request = hubRequest("DELETE", ideaPath(id));
    const std::optional<HttpResponse> reply = co_await ApiCall::send(request);
    if (!reply) co_return Answer{false, kNetworkError};
    if (request.accepts(reply->status)) co_return Answer{true, std::nullopt};
    co_return Answer{false, _err(*reply, fallback)};
  } catch (const ApiCall::AnswerLost&) {
    throw;
  } catch (...) {
  }
  co_return Answer{false, kNetworkError};
}

// The POST has no body, and the result is the idea as the server returns it after the toggle.
QCoro::Task<ReadPair<Idea>> HubService::toggleUpvote(QString id) {
  co_return co_await writeIdea(hubRequest("POST", ideaPath(id, "/upvote")), "Could not update your vote.");
}

QCoro::Task<ReadPair<Idea>> HubService::toggleDownvote(QString id) {
  co_return co_await writeIdea(hubRequest("POST", ideaPath(id, "/downvote")), "Could not update your vote.");
}
