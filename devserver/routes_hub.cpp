/*
 * Serves the idea board from the shared list of ideas in server state: a public list with search,
 * sort and paging, and signed-in posting, editing, deleting and voting. Posts and edits run
 * hubProblems first and call applyIdeaFields only when it finds nothing, so a refused body changes
 * no field. Every idea sent back is built by hubIdeaJson for the requesting user.
 */
#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

#include "dev_server.h"
#include "routes.h"

namespace {
const QString kHubBase = "/api/3010/hub/ideas";

// An idea whose userId matches no user gets an empty username. An empty viewer, as on an anonymous
// read, makes all three viewer flags false.
QJsonObject hubIdeaJson(const DevState& state, const DevIdea& i, const QString& viewer) {
  QString author;
  for (const DevUser& u : state.users)
    if (u.id == i.userId) author = u.username;
  return QJsonObject{
      {"id", i.id},
      {"userId", i.userId},
      {"username", author},
      {"title", i.title},
      {"description", i.description},
      {"category", i.category},
      {"status", i.status},
      {"upvotes", int(i.upvoters.size())},
      {"downvotes", int(i.downvoters.size())},
      {"hasUpvoted", !viewer.isEmpty() && i.upvoters.contains(viewer)},
      {"hasDownvoted", !viewer.isEmpty() && i.downvoters.contains(viewer)},
      {"isMine", !viewer.isEmpty() && i.userId == viewer},
      {"imageToken", i.imageToken.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(i.imageToken)},
      {"assetSymbol", i.assetSymbol.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(i.assetSymbol)},
      {"createdAt", i.createdAt.toString(Qt::ISODateWithMs)},
  };
}

// A refusal with every broken rule, the form the board's validation answers in.
DevResponse hubInvalid(const QStringList& problems) {
  return DevResponse::invalid(problems);
}

// The checks of a posted or edited idea; a member that is absent is not checked when editing.
QStringList hubProblems(const DevState& state, const QJsonObject& b, bool creating) {
  // Each field adds at most the first rule it breaks, and every field is checked, so all problems
  // come back at once.
  QStringList out;
  const QJsonValue title = b.value("title");
  const QJsonValue description = b.value("description");
  // The minimum counts the trimmed text and the maximum the raw text, so "  abc  " fails as 3
  // characters.
  if (creating || b.contains("title")) {
    if (!title.isString()) out << "title must be a string";
    else if (title.toString().trimmed().size() < 4) out << "title must be longer than or equal to 4 characters";
    else if (title.toString().size() > 140) out << "title must be shorter than or equal to 140 characters";
  }
  if (creating || b.contains("description")) {
    if (!description.isString()) out << "description must be a string";
    else if (description.toString().trimmed().size() < 10)
      out << "description must be longer than or equal to 10 characters";
    else if (description.toString().size() > 4000)
      out << "description must be shorter than or equal to 4000 characters";
  }
  // Category is checked only when present, even on create, where the default category then stands.
  // A non-string value reads as empty and fails.
  if (b.contains("category")) {
    static const QStringList categories{"feature", "improvement", "bug", "other"};
    if (!categories.contains(b.value("category").toString()))
      out << "category must be one of the following values: feature, improvement, bug, other";
  }
  // An empty token passes and, once applied, clears the image. Any other token must name an upload
  // in the file store.
  if (b.contains("imageToken")) {
    const QJsonValue t = b.value("imageToken");
    if (!t.isString()) out << "imageToken must be a string";
    else if (!t.toString().isEmpty() && !state.files.contains(t.toString())) out << "imageToken names no uploaded file";
  }
  // An empty symbol also passes and clears the symbol; "btc" passes and is stored as "BTC".
  if (b.contains("assetSymbol")) {
    static const QRegularExpression symbol("^[A-Za-z0-9]{1,12}$");
    const QJsonValue a = b.value("assetSymbol");
    if (!a.isString()) out << "assetSymbol must be a string";
    else if (!a.toString().isEmpty() && !symbol.match(a.toString()).hasMatch())
      out << "assetSymbol must be 1 to 12 letters or digits";
  }
  return out;
}

// Writes only the keys that are present and relies on hubProblems having passed. Trimming here
// matches the trimmed lengths the checks measured.
void applyIdeaFields(DevIdea& idea, const QJsonObject& b) {
  if (b.contains("title")) idea.title = b.value("title").toString().trimmed();
  if (b.contains("description")) idea.description = b.value("description").toString().trimmed();
  if (b.contains("category")) idea.category = b.value("category").toString();
  if (b.contains("imageToken")) idea.imageToken = b.value("imageToken").toString();
  if (b.contains("assetSymbol")) idea.assetSymbol = b.value("assetSymbol").toString().toUpper();
}
}  // namespace

// Idea board (3010): anyone may read it; posting, editing, deleting and voting need a session.
void installHubRoutes(DevServer& server) {
  DevServer* srv = &server;
  // The pointer points into the state's list and stays good only until that list grows or shrinks.
  auto find = [srv](const QString& id) -> DevIdea* {
    for (DevIdea& i : srv->state().ideas)
      if (i.id == id) return &i;
    return nullptr;
  };

  server.route("GET", kHubBase, [srv](const DevRequest& req) {
    const QString sort = req.query.queryItemValue("sort");
    const auto page = req.queryInt("page", 1, 1, 100000);
    const auto limit = req.queryInt("limit", 20, 1, 100);
    const QString mine = req.query.queryItemValue("mine");
    QStringList problems;
    if (sort != "top" && sort != "new") problems << "sort must be one of the following values: top, new";
    if (!page) problems << "page must be a positive whole number";
    if (!limit) problems << "limit must be a whole number from 1 to 100";
    if (!mine.isEmpty() && mine != "true" && mine != "false") problems << "mine must be true or false";
    if (!problems.isEmpty()) return hubInvalid(problems);
    // The list route is public, so userId is empty when no session came with the request, and
    // mine=true then answers 401.
    if (mine == "true" && req.userId.isEmpty()) return DevResponse::error(401, "Sign in to see your own ideas");
    const QString q = req.query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
    QList<const DevIdea*> shown;
    for (const DevIdea& i : srv->state().ideas) {
      if (mine == "true" && i.userId != req.userId) continue;
      // The query may match anywhere inside the title or description, ignoring case, but must
      // equal the whole asset symbol. So "et" finds a title containing "Ethereum" but not the
      // symbol "ETH".
      if (!q.isEmpty() && !i.title.contains(q, Qt::CaseInsensitive) && !i.description.contains(q, Qt::CaseInsensitive) &&
          i.assetSymbol.compare(q, Qt::CaseInsensitive) != 0)
        continue;
      shown.append(&i);
    }
    // Top ranks ideas by upvotes minus downvotes and then newest first, so 5 up and 1 down (4)
    // beats 3 up and none (3). New sorts by time alone.
    std::stable_sort(shown.begin(), shown.end(), [&sort](const DevIdea* a, const DevIdea* b) {
      if (sort == "top") {
        const qsizetype sa = a->upvoters.size() - a->downvoters.size();
        const qsizetype sb = b->upvoters.size() - b->downvoters.size();
        if (sa != sb) return sa > sb;
      }
      return a->createdAt > b->createdAt;
    });
    return DevResponse::paged(
        int(shown.size()), *page, *limit, [&](int i) { return hubIdeaJson(srv->state(), *shown[i], req.userId); },
        "items");
  });

  server.routeAuth("POST", kHubBase, [srv](const DevRequest& req) {
    if (!req.json.isObject()) return hubInvalid({"the body must be a JSON object"});
    const QJsonObject b = req.jsonObject();
    const QStringList problems = hubProblems(srv->state(), b, true);
    if (!problems.isEmpty()) return hubInvalid(problems);
    DevIdea idea;
    // The id is "idea-" plus the first 12 of the UUID's 32 hex digits.
    idea.id = "idea-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    idea.userId = req.userId;
    // Defaults are set before applyIdeaFields so that a category in the body replaces them. The
    // body has no way to set status.
    idea.category = "feature";
    idea.status = "open";
    idea.createdAt = QDateTime::currentDateTimeUtc();
    applyIdeaFields(idea, b);
    srv->state().ideas.append(idea);
    return DevResponse::json(201, QJsonObject{{"data", hubIdeaJson(srv->state(), idea, req.userId)}});
  });

  server.routeAuth("PATCH", kHubBase + "/:id", [srv, find](const DevRequest& req) {
    DevIdea* idea = find(req.params.value("id"));
    if (!idea) return DevResponse::error(404, "Idea not found");
    // Ownership is checked before the body, so another user's edit gets 403 whatever it sends.
    if (idea->userId != req.userId) return DevResponse::error(403, "You can only edit your own ideas");
    if (!req.json.isObject()) return hubInvalid({"the body must be a JSON object"});
    const QJsonObject b = req.jsonObject();
    // Only the keys sent are checked, so an empty object passes and returns the idea unchanged.
    const QStringList problems = hubProblems(srv->state(), b, false);
    if (!problems.isEmpty()) return hubInvalid(problems);
    applyIdeaFields(*idea, b);
    return DevResponse::data(hubIdeaJson(srv->state(), *idea, req.userId));
  });

  server.routeAuth("DELETE", kHubBase + "/:id", [srv](const DevRequest& req) {
    QList<DevIdea>& ideas = srv->state().ideas;
    for (qsizetype i = 0; i < ideas.size(); ++i) {
      if (ideas[i].id != req.params.value("id")) continue;
      // Another owner's idea answers 403 and stays in the list.
      if (ideas[i].userId != req.userId) return DevResponse::error(403, "You can only delete your own ideas");
      ideas.removeAt(i);
      return DevResponse::data(QJsonObject{{"deleted", true}});
    }
    return DevResponse::error(404, "Idea not found");
  });

  // A vote on the side already chosen withdraws it; one on the other side moves it.
  for (const bool up : {true, false}) {
    // One handler is registered per side, each with its own copy of up. A downvoter who upvotes is
    // moved across, and upvoting again withdraws the vote. Calling removeAll before append keeps
    // the user in at most one list, and only once.
    server.routeAuth("POST", kHubBase + "/:id" + (up ? "/upvote" : "/downvote"), [srv, find, up](const DevRequest& req) {
      DevIdea* idea = find(req.params.value("id"));
      if (!idea) return DevResponse::error(404, "Idea not found");
      QStringList& same = up ? idea->upvoters : idea->downvoters;
      QStringList& other = up ? idea->downvoters : idea->upvoters;
      if (same.contains(req.userId)) {
        same.removeAll(req.userId);
      } else {
        other.removeAll(req.userId);
        same.append(req.userId);
      }
      return DevResponse::data(hubIdeaJson(srv->state(), *idea, req.userId));
    });
  }
}
