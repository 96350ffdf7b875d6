// The idea board client against the development back end: the requests it sends (query, body,
// headers, path), how it reads replies and refusals, and the board's own rules on the back end.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/hub_service.h"
#include "services/number_text.h"
#include "test_main.h"

using TestAwait::finish;

// Lets optional<QString> be a QTest data column and a QFETCH type, which bodies_data and bodies
// need for the image and coin columns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Every path check and scripted fault in TestHubService is built from this base, e.g. kIdeas +
// "/idea-01/upvote" for a vote or kIdeas + "/idea-06" for an edit or delete.
const QString kIdeas = "/api/3010/hub/ideas";
// A writeReplies row whose accepted answer cannot be read: the call throws ReplyParseError.
const QString kUnreadable = "(unreadable)";

// Wraps a value in the board's reply envelope, so hubBody(QJsonArray{a}) gives
// {"data":[{"id":"a"}]}. It is used to script replies whose "data" has the right or the wrong
// shape.
QByteArray hubBody(const QJsonValue& data) { return QJsonDocument(QJsonObject{{"data", data}}).toJson(); }
}  // namespace

// Each test gets a fresh DevFixture and session state from init, drives one HubService call
// through finish, and then inspects either the result pair (value, error text) or the request the
// development server recorded.
class TestHubService : public QObject {
  Q_OBJECT

 private:
  // Owned here and reset in cleanup, so requests, scripted faults and the board's data from one
  // test cannot reach the next.
  std::unique_ptr<DevFixture> m_dev;
  // Counts AuthService::onSessionExpired calls; headers checks that it stays 0 after a refusal
  // made without a session.
  int m_expired = 0;

  void signIn() { m_dev->signIn(); }
  // Reads the newest recorded request, so it must be called right after the call under test,
  // before anything else sends.
  DevRequest last() const { return m_dev->server().requests().last(); }

 private Q_SLOTS:
  void init() {
    // The reset happens before the fixture is built, so no session left by an earlier test reaches
    // the new back end.
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_expired = 0;
    // The hook captures this, which is why cleanup clears it before the fixture is destroyed.
    AuthService::onSessionExpired = [this] { ++m_expired; };
  }
  void cleanup() {
    // Undoes the shortened limit that timeLimit sets, so it cannot make later tests fail early.
    HubService::setTimeLimitForTests(0);
    AuthService::onSessionExpired = nullptr;
    AuthService::resetForTests();
    m_dev.reset();
  }

  // The expected query keeps a fixed order: sort, page, limit, then q, then mine. For example "
  // dark  " is trimmed to q=dark, and a search of only spaces sends no q at all.
  void listQuery_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<QString>("query");
    QTest::newRow("top, all") << "top" << "" << false << "sort=top&page=1&limit=20";
    QTest::newRow("only spaces send no q") << "new" << "   " << false << "sort=new&page=1&limit=20";
    QTest::newRow("a word is trimmed") << "top" << "  dark  " << false << "sort=top&page=1&limit=20&q=dark";
    QTest::newRow("mine comes after q") << "new" << "stop" << true << "sort=new&page=1&limit=20&q=stop&mine=true";
    QTest::newRow("mine alone") << "top" << "" << true << "sort=top&page=1&limit=20&mine=true";
    // "a&b c" must arrive as q=a%26b%20c: if "&" were left raw, it would split the search into a
    // second parameter named "b c".
    QTest::newRow("q is one encoded value") << "top" << "a&b c" << false << "sort=top&page=1&limit=20&q=a%26b%20c";
  }
  void listQuery() {
    QFETCH(QString, sort);
    QFETCH(QString, search);
    QFETCH(bool, mine);
    signIn();
    finish(HubService().list(sort, search, mine));
    const DevRequest r = last();
    QCOMPARE(r.path, kIdeas);
    // The fully encoded string is compared whole, so both the order of the parameters and their
    // percent-encoding are checked.
    QTEST(r.query.toString(QUrl::FullyEncoded), "query");
  }

  // Without a session the board is still asked, without "Authorization", and nothing ends a session.
  void headers() {
    // Signed out, list still succeeds and sends no Authorization header.
    const auto signedOut = finish(HubService().list("top", "", false));
    QVERIFY(signedOut.first);
    QVERIFY(!last().headers.contains("authorization"));
    QCOMPARE(last().header("content-type"), QByteArray("application/json"));
    // Signed out, the refusal comes back as the error text "Unauthorized", yet m_expired stays 0:
    // a refusal without a session does not fire onSessionExpired.
    const auto refused = finish(HubService().toggleUpvote("idea-01"));
    QCOMPARE(refused.second, std::optional<QString>("Unauthorized"));
    QCOMPARE(m_expired, 0);

    signIn();
    finish(HubService().list("top", "", false));
    QVERIFY(last().header("authorization").startsWith("Bearer "));
  }

  // An absent value (none) and an empty one (empty) mean different things. A create leaves out
  // both keys either way, while an update leaves out absent keys and sends "" for empty ones,
  // which removes the image or the coin. Bodies are compared byte for byte, so key order counts
  // too.
  void bodies_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<std::optional<QString>>("image");
    QTest::addColumn<std::optional<QString>>("asset");
    QTest::addColumn<QByteArray>("body");
    const std::optional<QString> none;
    const std::optional<QString> empty = QString();
    QTest::newRow("create, neither") << false << none << none
                                     << QByteArray(R"({"title":"Tabs","description":"Add more tabs","category":"feature"})");
    QTest::newRow("create, both empty send neither")
        << false << empty << empty << QByteArray(R"({"title":"Tabs","description":"Add more tabs","category":"feature"})");
    QTest::newRow("create, both") << false << std::optional<QString>("idea-shot-1") << std::optional<QString>("BTC")
                                  << QByteArray(R"({"title":"Tabs","description":"Add more tabs","category":"feature",)"
                                                R"("imageToken":"idea-shot-1","assetSymbol":"BTC"})");
    // An update sends no category, unlike a create.
    QTest::newRow("update, neither leaves both") << true << none << none
                                                 << QByteArray(R"({"title":"Tabs","description":"Add more tabs"})");
    QTest::newRow("update, both empty remove both")
        << true << empty << empty
        << QByteArray(R"({"title":"Tabs","description":"Add more tabs","imageToken":"","assetSymbol":""})");
    QTest::newRow("update, coin only") << true << none << std::optional<QString>("ETH")
                                       << QByteArray(R"({"title":"Tabs","description":"Add more tabs","assetSymbol":"ETH"})");
  }
  void bodies() {
    QFETCH(bool, editing);
    QFETCH(std::optional<QString>, image);
    QFETCH(std::optional<QString>, asset);
    signIn();
    // The demo's own idea with a screenshot and a coin, so that an edit can remove both.
    const QString id = "idea-06";
    // A create ignores id; the PATCH path is only checked in the editing rows.
    const auto got = editing ? finish(HubService().update(id, "Tabs", "Add more tabs", image, asset))
                             : finish(HubService().create("Tabs", "Add more tabs", image, asset));
    // On failure, the back end's error text is printed with the message.
    QVERIFY2(got.first, qPrintable(got.second.value_or("")));
    QCOMPARE(last().method, editing ? QString("PATCH") : QString("POST"));
    QCOMPARE(last().path, editing ? kIdeas + "/" + id : kIdeas);
    QTEST(last().body, "body");
    // Only the "both empty" update row gets here: the returned idea must show that the image and
    // the coin are gone, not just that the request asked for it.
    if (editing && image && image->isEmpty()) {
      QVERIFY(!got.first->imageUrl());
      QVERIFY(!got.first->assetSymbol);
    }
  }

  // An id from outside stays one path segment; ordinary ids are sent as they are.
  void idPath_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "idea-01" << kIdeas + "/idea-01/upvote";
    QTest::newRow("slash") << "a/../b" << kIdeas + "/a%2F..%2Fb/upvote";
    // The network layer would fold it into the folder above: it is not sent at all.
    QTest::newRow("dot dot") << ".." << QString();
    QTest::newRow("query mark") << "x?y=1" << kIdeas + "/x%3Fy%3D1/upvote";
  }
  void idPath() {
    QFETCH(QString, id);
    signIn();
    // Cleared after signIn, so the sign-in requests do not count toward the 0 or 1 checked below.
    m_dev->server().clearRequests();
    QFETCH(QString, path);
    const auto got = finish(HubService().toggleUpvote(id));
    QCOMPARE(m_dev->server().requests().size(), path.isEmpty() ? 0 : 1);
    // An id of ".." is refused before anything is sent, and the caller gets the network error
    // text.
    if (path.isEmpty()) QCOMPARE(got.second, std::optional<QString>(HubService::kNetworkError));
    else QCOMPARE(last().path, path);
  }

  // How a reply is read: the ideas kept, or the error text.
  void listReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("error");
    const QJsonObject a{{"id", "a"}};
    // A numeric id is read as text, so 7 shows as "7".
    const QJsonObject b{{"id", 7}};
    QTest::newRow("items in order") << 200 << hubBody(QJsonObject{{"items", QJsonArray{a, b}}, {"total", 2}})
                                    << QStringList{"a", "7"} << "";
    // An idea that cannot be read is left out and counted; the ideas beside it stay.
    QTest::newRow("an item that is not an idea") << 200
                                                 << hubBody(QJsonObject{{"items", QJsonArray{a, 3, "x", b}}, {"total", 2}})
                                                 << QStringList{"a", "7", "2 left out"} << "";
    QTest::newRow("an idea without its id")
        << 200 << hubBody(QJsonObject{{"items", QJsonArray{QJsonObject{{"title", "t"}}, b}}})
        << QStringList{"7", "1 left out"} << "";
    // A page without its list is unreadable, never an empty board.
    QTest::newRow("no items") << 200 << hubBody(QJsonObject{{"total", 0}}) << QStringList{} << HubService::kNetworkError;
    QTest::newRow("no ideas") << 200 << hubBody(QJsonObject{{"items", QJsonArray{}}, {"total", 0}}) << QStringList{} << "";
    QTest::newRow("items not a list") << 200 << hubBody(QJsonObject{{"items", "a"}}) << QStringList{}
                                      << HubService::kNetworkError;
    QTest::newRow("data not an object") << 200 << hubBody(QJsonArray{a}) << QStringList{} << HubService::kNetworkError;
    // A mistyped "total" fails the whole page, while a mistyped vote count (next row) costs only
    // that count.
    QTest::newRow("total as text") << 200 << hubBody(QJsonObject{{"items", QJsonArray{a}}, {"total", "1"}})
                                   << QStringList{} << HubService::kNetworkError;
    // A vote count of another kind costs its cell: the idea stays, without that count.
    QTest::newRow("a vote count as text")
        << 200 << hubBody(QJsonObject{{"items", QJsonArray{a, QJsonObject{{"id", "c"}, {"upvotes", "3"}}}}})
        << QStringList{"a", "c"} << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList{} << HubService::kNetworkError;
    // A list reply is accepted only with 200; a 201 gets the general error text, even though its
    // body is well formed.
    QTest::newRow("201 is not a list") << 201 << hubBody(QJsonObject{{"items", QJsonArray{a}}}) << QStringList{}
                                       << "Could not load ideas.";
    QTest::newRow("message list on two lines")
        << 400 << QByteArray(R"({"message":["sort is wrong","limit is wrong"]})") << QStringList{}
        << "sort is wrong\nlimit is wrong";
    // The error is present but empty: value_or gives "", and the check at the end still requires
    // the error to be set, since no page came back.
    QTest::newRow("empty message text") << 500 << QByteArray(R"({"message":""})") << QStringList{} << "";
    QTest::newRow("message a number") << 500 << QByteArray(R"({"message":5})") << QStringList{}
                                      << "Could not load ideas.";
    QTest::newRow("refusal not JSON") << 502 << QByteArray("Bad gateway") << QStringList{} << "Could not load ideas.";
  }
  // No signIn is needed here, because list is also sent without a session (see headers).
  void listReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, ids);
    QFETCH(QString, error);
    m_dev->server().scriptFault("GET", kIdeas, DevFault{.status = status, .body = body});
    const auto got = finish(HubService().list("top", "", false));
    QStringList shown;
    if (got.first) {
      for (const Idea& i : got.first->items) shown << i.id;
      // The leftOut count is shown only when the page reports itself not whole.
      if (!got.first->items.whole()) shown << QString("%1 left out").arg(got.first->items.leftOut);
    }
    QCOMPARE(shown, ids);
    QCOMPARE(got.second.value_or(QString()), error);
    // Exactly one of result and error is set, in every row.
    QVERIFY(bool(got.first) != bool(got.second));
  }

  // A write accepts both 200 and 201, unlike a list.
  void writeReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("200 with the idea") << 200 << hubBody(QJsonObject{{"id", "idea-01"}, {"upvotes", 9}}) << "";
    QTest::newRow("201 with the idea") << 201 << hubBody(QJsonObject{{"id", "idea-01"}}) << "";
    // Accepted, the vote was counted: an answer that cannot be read says so to the caller, which
    // reads the board again, rather than telling a failure.
    QTest::newRow("200, null data") << 200 << QByteArray(R"({"data":null})") << kUnreadable;
    // Even with a "message" next to null data, an accepted write throws ReplyParseError rather
    // than returning that message as a failure.
    QTest::newRow("200, null data, a message") << 200 << QByteArray(R"({"data":null,"message":"Voting is closed"})")
                                               << kUnreadable;
    QTest::newRow("404 with a message") << 404 << QByteArray(R"({"message":"Idea not found"})") << "Idea not found";
    QTest::newRow("accepted but not JSON") << 200 << QByteArray("ok") << kUnreadable;
  }
  void writeReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    signIn();
    m_dev->server().scriptFault("POST", kIdeas + "/idea-01/upvote", DevFault{.status = status, .body = body});
    // Rows that must throw return early, so the second call below never runs for them.
    if (error == kUnreadable) {
      QVERIFY_THROWS_EXCEPTION(ReplyParseError, finish(HubService().toggleUpvote("idea-01")));
      return;
    }
    const auto got = finish(HubService().toggleUpvote("idea-01"));
    QCOMPARE(got.second.value_or(QString()), error);
    if (error.isEmpty()) QCOMPARE(got.first->id, QString("idea-01"));
  }

  void deleteReplies() {
    signIn();
    // idea-06 belongs to the demo account, so deleting it gives true with no error. The back end
    // refuses idea-01 with its own text, and a bare 500 gets the general delete error text.
    const auto mine = finish(HubService().deleteIdea("idea-06"));
    QCOMPARE(mine.first, true);
    QVERIFY(!mine.second);
    const auto others = finish(HubService().deleteIdea("idea-01"));
    QCOMPARE(others.first, false);
    QCOMPARE(others.second, std::optional<QString>("You can only delete your own ideas"));
    m_dev->server().scriptFault("DELETE", kIdeas + "/idea-12", DevFault{.status = 500, .body = "{}"});
    QCOMPARE(finish(HubService().deleteIdea("idea-12")).second, std::optional<QString>("Could not delete your idea."));
  }

  // The 12-second limit, shortened: a late answer to a read is a network error; an unanswered
  // write may have been carried out, so it reaches the caller as a lost answer. Every answer is
  // held until the row ends.
  void timeLimit() {
    signIn();
    // With every answer gated (held), each call runs out the shortened limit. Reads return
    // kNetworkError, while the four writes throw ApiCall::AnswerLost instead of returning an
    // error.
    HubService::setTimeLimitForTests(200);
    m_dev->server().scriptFault("GET", kIdeas, DevFault{.gated = true});
    QCOMPARE(finish(HubService().list("top", "", false)).second, std::optional<QString>(HubService::kNetworkError));
    m_dev->server().scriptFault("POST", kIdeas, DevFault{.gated = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(HubService().create("Tabs", "Add more tabs", {}, {})));
    m_dev->server().scriptFault("PATCH", kIdeas + "/idea-06", DevFault{.gated = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost,
                             finish(HubService().update("idea-06", "Tabs", "Add more tabs", {}, {})));
    m_dev->server().scriptFault("POST", kIdeas + "/idea-06/upvote", DevFault{.gated = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(HubService().toggleUpvote("idea-06")));
    m_dev->server().scriptFault("DELETE", kIdeas + "/idea-06", DevFault{.gated = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(HubService().deleteIdea("idea-06")));
  }

  void unreachable() {
    // The base is saved here and set back at the end, so later tests reach the development back
    // end again.
    const QString base = ApiConfig::apiBase();
    ApiConfig::setApiBase(unreachableApiBase());
    QCOMPARE(finish(HubService().list("top", "", false)).second, std::optional<QString>(HubService::kNetworkError));
    // Where nothing could connect, even delete returns kNetworkError; it does not throw AnswerLost
    // as it does after a timeout.
    QCOMPARE(finish(HubService().deleteIdea("idea-06")).second, std::optional<QString>(HubService::kNetworkError));
    ApiConfig::setApiBase(base);
  }

  // The development board: validation answers a "message" list; votes toggle and move.
  void boardRules() {
    signIn();
    // "  ab " is five characters long, yet it is refused as shorter than four, so the padding is
    // not counted. Both validation messages arrive together, joined by a newline.
    const auto refused = finish(HubService().create("  ab ", "short", {}, {}));
    QCOMPARE(refused.second, std::optional<QString>("title must be longer than or equal to 4 characters\n"
                                                    "description must be longer than or equal to 10 characters"));
    // idea-07 by another trader, no vote of the demo yet.
    const Idea before = finish(HubService().list("new", "crosshair", false)).first->items.value(0);
    QCOMPARE(before.id, QString("idea-07"));
    QVERIFY(!before.hasUpvoted && !before.hasDownvoted);
    const Idea up = *finish(HubService().toggleUpvote("idea-07")).first;
    // Both counts are checked as present before they are dereferenced in the expected tuples.
    QVERIFY(before.upvotes && before.downvotes);
    QCOMPARE(std::tuple(up.upvotes, up.downvotes, up.hasUpvoted),
             std::tuple(std::optional(*before.upvotes + 1), before.downvotes, true));
    // Downvoting while upvoted moves the vote: upvotes go back to the count before, and downvotes
    // rise by one.
    const Idea moved = *finish(HubService().toggleDownvote("idea-07")).first;
    QCOMPARE(std::tuple(moved.upvotes, moved.downvotes, moved.hasUpvoted, moved.hasDownvoted),
             std::tuple(before.upvotes, std::optional(*before.downvotes + 1), false, true));
    // A second downvote withdraws it, so both counts return to their values before the first vote.
    const Idea withdrawn = *finish(HubService().toggleDownvote("idea-07")).first;
    QCOMPARE(std::tuple(withdrawn.upvotes, withdrawn.downvotes, withdrawn.hasDownvoted),
             std::tuple(before.upvotes, before.downvotes, false));

    const auto mine = finish(HubService().list("new", "", true)).first->items;
    QVERIFY(!mine.isEmpty());
    for (const Idea& i : mine) QVERIFY(i.isMine);
    const auto all = finish(HubService().list("top", "", false)).first->items;
    // The page limit is 20, so "top" fills a page. Each idea's upvotes minus downvotes must be no
    // less than the next idea's; value() throws if a count is missing.
    QCOMPARE(all.size(), 20);
    for (int i = 1; i < all.size(); ++i)
      QVERIFY(all[i - 1].upvotes.value() - all[i - 1].downvotes.value() >=
              all[i].upvotes.value() - all[i].downvotes.value());

    // A trader profile lists the author's newest ideas from the board, a new one first.
    const Idea posted = *finish(HubService().create("Tabs in the dock", "Let me reorder the dock tabs", {}, "ETH")).first;
    // recentIdeas must start with the idea just posted, followed by mine.value(0), which was the
    // demo's newest idea before the post, since mine was listed by "new".
    const auto profile = finish(ExchangeService().traderProfile("demo", 30, false));
    QVERIFY(profile.first);
    QCOMPARE(profile.first->recentIdeas.value(0).title, posted.title);
    QCOMPARE(profile.first->recentIdeas.value(0).assetSymbol, std::optional<QString>("ETH"));
    QCOMPARE(profile.first->recentIdeas.value(1).title, mine.value(0).title);
  }
};

// Reads single idea records with Idea::fromJson, without a back end.
class TestIdeaRecord : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Absent fields show as "-". A present coin is prefixed with "=", so an empty coin ("=") differs
  // from no coin ("-"), while an empty imageToken gives no image at all.
  void reading_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // expected: id|username|status|category|up|down|hasUp|mine|image|asset|date
    QTest::newRow("empty object") << QByteArray("{}") << "||0|0|0|0|0|0|-|-|-";
    QTest::newRow("numbers as ids") << QByteArray(R"({"id":12,"username":null})") << "12||0|0|0|0|0|0|-|-|-";
    QTest::newRow("in_progress") << QByteArray(R"({"status":"in_progress"})") << "||2|0|0|0|0|0|-|-|-";
    QTest::newRow("unknown status is open") << QByteArray(R"({"status":"shipped"})") << "||0|0|0|0|0|0|-|-|-";
    // A status of declined reads as 4 and a category of bug reads as 2; statuses and categories
    // that are not known read as 0.
    QTest::newRow("declined, bug") << QByteArray(R"({"status":"declined","category":"bug"})")
                                   << "||4|2|0|0|0|0|-|-|-";
    QTest::newRow("unknown category is feature") << QByteArray(R"({"category":"wish"})") << "||0|0|0|0|0|0|-|-|-";
    // Fractions are cut toward zero: 3.9 becomes 3 and -1.5 becomes -1.
    QTest::newRow("counts cut toward zero") << QByteArray(R"({"upvotes":3.9,"downvotes":-1.5})")
                                            << "||0|0|3|-1|0|0|-|-|-";
    // Null counts read as 0, whereas a count of another type, such as the text "5", reads as no
    // count at all.
    QTest::newRow("null counts are 0") << QByteArray(R"({"upvotes":null,"downvotes":null})") << "||0|0|0|0|0|0|-|-|-";
    // A count of another kind, or beyond a whole number's range, is no count ("—"); the idea stays.
    QTest::newRow("counts of another kind") << QByteArray(R"({"id":"k","upvotes":"5","downvotes":true})")
                                            << QString::fromUtf8("k||0|0|\u2014|\u2014|0|0|-|-|-");
    QTest::newRow("a count as an object")
        << QByteArray(R"({"upvotes":{"n":5},"downvotes":2})") << QString::fromUtf8("||0|0|\u2014|2|0|0|-|-|-");
    QTest::newRow("a count out of range")
        << QByteArray(R"({"upvotes":1e12})") << QString::fromUtf8("||0|0|\u2014|0|0|0|-|-|-");
    // Only JSON true sets a flag; the text "true" and the number 1 leave it false.
    QTest::newRow("true as text is false") << QByteArray(R"({"hasUpvoted":"true","isMine":1})")
                                           << "||0|0|0|0|0|0|-|-|-";
    QTest::newRow("flags") << QByteArray(R"({"hasUpvoted":true,"isMine":true})") << "||0|0|0|0|1|1|-|-|-";
    QTest::newRow("empty token has no image") << QByteArray(R"({"imageToken":"","assetSymbol":""})")
                                              << "||0|0|0|0|0|0|-|=|-";
    QTest::newRow("token and coin") << QByteArray(R"({"imageToken":"t1","assetSymbol":"BTC"})")
                                    << "||0|0|0|0|0|0|/file/download/t1|=BTC|-";
    QTest::newRow("bad date") << QByteArray(R"({"createdAt":"yesterday"})") << "||0|0|0|0|0|0|-|-|-";
    QTest::newRow("date") << QByteArray(R"({"createdAt":"2026-03-07T09:05:00Z"})")
                          << "||0|0|0|0|0|0|-|-|2026-03-07T09:05:00Z";
  }
  void reading() {
    QFETCH(QByteArray, json);
    const Idea i = Idea::fromJson(QJsonDocument::fromJson(json).object());
    const auto image = i.imageUrl();
    // One pipe-joined line is built per row, so a failing row shows every field at once.
    const QStringList parts{i.id,
                            i.username,
                            QString::number(int(i.status)),
                            QString::number(int(i.category)),
                            NumberText::count(i.upvotes),
                            NumberText::count(i.downvotes),
                            QString::number(i.hasUpvoted),
                            QString::number(i.isMine),
                            image ? image->mid(image->indexOf("/file/")) : "-",
                            i.assetSymbol ? "=" + *i.assetSymbol : "-",
                            i.createdAt ? i.createdAt->toUTC().toString(Qt::ISODate) : "-"};
    QTEST(parts.join('|'), "expected");
  }

  void copyWithKeepsTheRest() {
    Idea i = Idea::fromJson(QJsonDocument::fromJson(R"({"id":"x","title":"T","imageToken":"t","upvotes":4})").object());
    // copyWith replaces only the two counts and the two vote flags. The check below also shows
    // that i keeps its upvotes of 4, so a new Idea is returned.
    const Idea c = i.copyWith(5, 1, true, false);
    QCOMPARE(std::tuple(c.id, c.title, *c.imageToken, c.upvotes, c.downvotes, c.hasUpvoted, c.hasDownvoted),
             std::tuple(QString("x"), QString("T"), QString("t"), 5, 1, true, false));
    QCOMPARE(i.upvotes, 4);
  }
};

TAVLEN_TEST(TestHubService);
TAVLEN_TEST(TestIdeaRecord);

#include "test_hub_service.moc"
