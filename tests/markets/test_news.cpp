/*
 * Tests the news feature at three levels: reading headline and accuracy JSON into NewsItem and
 * NewsAccuracy, the NewsService client against a local development server, and the NewsScreen
 * widget as a user drives it. The service and screen classes build a fresh DevFixture in init and
 * drop it in cleanup, so replies scripted with scriptFault affect only one test function. The
 * screen class swaps the URL opener for a recorder in init and restores it in cleanup, so tapping
 * a headline only appends to m_opened. The helpers in the anonymous namespace build list replies
 * in the {"data":[...]} shape the list endpoint answers with.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "ui/theme.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "screens/home_tabs.h"
#include "screens/news_screen.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/news_service.h"
#include "services/open_url/open_url.h"
#include "test_main.h"
#include "test_wait.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/chip.h"
#include "widgets/news/news_tile.h"
#include "widgets/common/pull_to_refresh.h"

namespace {

// Paths the dev server records and scripts requests under; they are compared with sent.path and
// passed to scriptFault, so they must equal what NewsService requests exactly.
const QString kNews = "/api/3013/news";
const QString kAccuracy = "/api/3013/news/accuracy";

// An unreadable byte array gives a null document whose object() is empty, so broken test input
// reads as {} instead of aborting the test.
QJsonObject newsObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

QByteArray listBody(const QJsonArray& items) {
  // Compact JSON of {"data": items}, the body shape NewsService::list reads its headlines from.
  return QJsonDocument(QJsonObject{{"data", items}}).toJson(QJsonDocument::Compact);
}

QJsonObject story(const QString& source, const QString& title, const QJsonValue& classification = QJsonValue()) {
  QJsonObject o{{"title", title}, {"link", "https://news.example/" + title}, {"source", source}};
  if (!classification.isUndefined()) o.insert("classification", classification);
  return o;
}

// A classification with only a sentiment; with no "assets" key the parser gives an empty asset
// list, as the "assets missing" row shows.
QJsonObject labelled(const QString& sentiment) { return QJsonObject{{"sentiment", sentiment}}; }

}  // namespace

// Reading headlines and the accuracy reply, the age of a headline and the accuracy line.
class TestNewsTypes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Rows cover text coercion (the number 42 becomes the title "42"), asset filtering (empty and
  // null entries dropped, the number 7 kept as "7"), and the cases that clear the readable flag. A
  // classification given as text yields no label, while assets given as an object still keep the
  // sentiment, so an unreadable item can be partly filled.
  void item_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sentiment");  // empty: no classification
    QTest::addColumn<QStringList>("assets");

    QTest::newRow("texts in their text form") << QByteArray(R"({"title":42,"link":"x","source":null})") << true
                                              << "42" << "" << QStringList();
    QTest::newRow("labels") << QByteArray(R"({"title":"t","classification":{"sentiment":"bullish","impact":"high",)"
                                          R"("assets":["BTC","",7,null],"rationale":"r"}})")
                            << true << "t" << "bullish" << QStringList{"BTC", "7"};
    QTest::newRow("empty sentiment is no label")
        << QByteArray(R"({"classification":{"sentiment":"","assets":["BTC"]}})") << true << "" << "" << QStringList();
    QTest::newRow("classification null") << QByteArray(R"({"classification":null})") << true << "" << ""
                                         << QStringList();
    QTest::newRow("assets missing") << QByteArray(R"({"classification":{"sentiment":"neutral"}})") << true << ""
                                    << "neutral" << QStringList();
    QTest::newRow("classification a text") << QByteArray(R"({"classification":"bullish"})") << false << "" << ""
                                           << QStringList();
    QTest::newRow("assets an object") << QByteArray(R"({"classification":{"sentiment":"bearish","assets":{}}})")
                                      << false << "" << "bearish" << QStringList();
  }
  void item() {
    QFETCH(QByteArray, json);
    QFETCH(QString, sentiment);
    QFETCH(QStringList, assets);
    // Starts true so the test sees fromJson clear the flag, not merely leave an uninitialised
    // value.
    bool readable = true;
    const NewsItem item = NewsItem::fromJson(newsObject(json), &readable);
    QTEST(readable, "readable");
    QTEST(item.title, "title");
    // The sentiment column doubles as the expectation for whether a classification exists: empty
    // means none.
    QCOMPARE(item.classification.has_value(), !sentiment.isEmpty());
    if (item.classification) {
      QCOMPARE(item.classification->sentiment, sentiment);
      QCOMPARE(item.classification->assets, assets);
    }
  }

  // Sentiment and impact compare case-sensitively: "Bullish" and "High" set neither flag; only the
  // lower-case forms do.
  void derivedFlagsMatchExactly() {
    const NewsClassification upper{"Bullish", "High", {}};
    QVERIFY(!upper.isBullish());
    QVERIFY(!upper.isHighImpact());
    const NewsClassification exact{"bearish", "high", {}};
    QVERIFY(exact.isBearish());
    QVERIFY(exact.isHighImpact());
  }

  // Boundaries sit at 60 s, 3600 s and 86400 s, and units truncate: 3599 s is 59m, 86399 s is 23h,
  // 9 days and 5 s is 9d. A time in the future counts as "just now".
  void age_data() {
    QTest::addColumn<QVariant>("secondsAgo");  // null: no time
    QTest::addColumn<QString>("age");          // empty: nothing

    QTest::newRow("no time") << QVariant() << "";
    QTest::newRow("in the future") << QVariant(-3600) << "just now";
    QTest::newRow("59 seconds") << QVariant(59) << "just now";
    QTest::newRow("one minute") << QVariant(60) << "1m ago";
    QTest::newRow("59 minutes 59") << QVariant(3599) << "59m ago";
    QTest::newRow("60 minutes") << QVariant(3600) << "1h ago";
    QTest::newRow("23 hours 59") << QVariant(24 * 3600 - 1) << "23h ago";
    QTest::newRow("24 hours") << QVariant(24 * 3600) << "1d ago";
    QTest::newRow("nine days") << QVariant(9 * 24 * 3600 + 5) << "9d ago";
  }
  void age() {
    QFETCH(QVariant, secondsAgo);
    QFETCH(QString, age);
    // A fixed clock makes the age depend only on the offset; publishedAt is set to now minus
    // secondsAgo, e.g. 60 gives 11:59 and "1m ago".
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    NewsItem item;
    // With no offset publishedAt stays empty and age must return nothing at all, not an empty
    // string.
    if (secondsAgo.isValid()) item.publishedAt = now.addSecs(-secondsAgo.toLongLong());
    const auto shown = item.age(now);
    QCOMPARE(shown.has_value(), !age.isEmpty());
    if (shown) QCOMPARE(*shown, age);
  }

  // ISO text with milliseconds and a Z zone is read: 11:55 against a clock of 12:00 is 300 s,
  // hence "5m ago". Text that is not a date leaves publishedAt empty without failing the item.
  void publishedAtReadsIsoText() {
    const NewsItem item = NewsItem::fromJson(newsObject(R"({"publishedAt":"2026-03-01T11:55:00.000Z"})"));
    QVERIFY(item.publishedAt);
    QCOMPARE(*item.age(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)), QString("5m ago"));
    QVERIFY(!NewsItem::fromJson(newsObject(R"({"publishedAt":"yesterday"})")).publishedAt);
  }

  // The percentage rounds half up: 0.615 gives 61.5, shown as 62, while 0.6149 gives 61.49, shown
  // as 61. Below 30 stories, or with no hit rate at any total, the line says accuracy is still
  // being measured; 29 versus 30 pins that threshold.
  void label_data() {
    QTest::addColumn<QVariant>("hitRate");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("horizon");
    QTest::addColumn<QString>("label");

    const QString measuring = "AI-labelled · accuracy still being measured";
    QTest::newRow("half rounds up") << QVariant(0.615) << 30 << 24
                                    << "AI-labelled · 62% correct over 30 stories (24h after publication)";
    QTest::newRow("example") << QVariant(0.62) << 340 << 24
                             << "AI-labelled · 62% correct over 340 stories (24h after publication)";
    QTest::newRow("below a half rounds down") << QVariant(0.6149) << 100 << 48
                                              << "AI-labelled · 61% correct over 100 stories (48h after publication)";
    QTest::newRow("29 stories") << QVariant(0.615) << 29 << 24 << measuring;
    QTest::newRow("no hit rate") << QVariant() << 500 << 24 << measuring;
  }
  void label() {
    QFETCH(QVariant, hitRate);
    QFETCH(int, total);
    QFETCH(int, horizon);
    NewsAccuracy a;
    if (hitRate.isValid()) a.hitRate = hitRate.toDouble();
    a.total = total;
    a.horizonHours = horizon;
    QTEST(a.label(), "label");
  }

  // horizonHours is read only at the top level; one inside "overall" is ignored and gives 0. A hit
  // rate sent as text becomes absent but the reply is still read, whereas total, correct or the
  // horizon sent as text, or a missing "overall", reject the whole reply.
  void accuracy_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QVariant>("hitRate");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("horizon");

    QTest::newRow("whole") << QByteArray(R"({"overall":{"hitRate":0.62,"total":340,"correct":211},"horizonHours":24})")
                           << true << QVariant(0.62) << 340 << 24;
    QTest::newRow("horizon only at the top")
        << QByteArray(R"({"overall":{"hitRate":0.5,"total":40,"horizonHours":12}})") << true << QVariant(0.5) << 40 << 0;
    QTest::newRow("hit rate as text is none") << QByteArray(R"({"overall":{"hitRate":"0.6","total":40}})") << true
                                              << QVariant() << 40 << 0;
    QTest::newRow("no overall") << QByteArray(R"({"horizonHours":24})") << false << QVariant() << 0 << 0;
    QTest::newRow("total as text") << QByteArray(R"({"overall":{"hitRate":0.6,"total":"40"}})") << false << QVariant()
                                   << 0 << 0;
    QTest::newRow("correct as text") << QByteArray(R"({"overall":{"total":40,"correct":"x"}})") << false << QVariant()
                                     << 0 << 0;
    QTest::newRow("horizon as text") << QByteArray(R"({"overall":{"total":40},"horizonHours":"24"})") << false
                                     << QVariant() << 0 << 0;
  }
  void accuracy() {
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(QVariant, hitRate);
    const auto a = NewsAccuracy::fromJson(newsObject(json));
    QCOMPARE(a.has_value(), read);
    // Stops before dereferencing a reply that was rightly rejected.
    if (!a) return;
    QCOMPARE(a->hitRate.has_value(), hitRate.isValid());
    if (hitRate.isValid()) QCOMPARE(*a->hitRate, hitRate.toDouble());
    QTEST(a->total, "total");
    QTEST(a->horizonHours, "horizon");
  }
};

// The news client against the development back end.
class TestNewsService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  DevServer& server() { return m_dev->server(); }

 private Q_SLOTS:
  // A new fixture per test means a fault scripted in one test cannot answer a request in the next.
  void init() { m_dev = std::make_unique<DevFixture>(); }
  void cleanup() {
    // Waits for the logout before the fixture goes, so the session that signIn opens does not
    // carry into the following test.
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  // Even signed in, both reads go out with no authorization header, and the list read carries no
  // content-type and asks for exactly limit=120.
  void listAsksFor120WithoutHeaders() {
    // Even with a session the news service is asked anonymously.
    m_dev->signIn();
    NewsService service;
    const auto items = QCoro::waitFor(service.list());
    QVERIFY(items);
    const DevRequest sent = server().lastRequest(kNews);
    QCOMPARE(sent.method, "GET");
    QCOMPARE(sent.path, kNews);
    QCOMPARE(sent.query.query(), "limit=120");
    QVERIFY(!sent.headers.contains("authorization"));
    QVERIFY(!sent.headers.contains("content-type"));
    QVERIFY(QCoro::waitFor(service.accuracy()));
    QVERIFY(!server().lastRequest(kAccuracy).headers.contains("authorization"));
  }

  // Entries without a link, without a title, or that are not objects are dropped silently, and the
  // survivors keep the reply's order: sources B then A stay as they came, unsorted.
  void listKeepsOrderAndDropsIncompleteItems() {
    QJsonArray items{story("B", "first"), QJsonObject{{"title", "no link"}, {"source", "C"}}, "not an object",
                     QJsonObject{{"link", "https://x"}, {"source", "C"}}, story("A", "second")};
    // A scripted status of 200 serves the given body as a normal reply, not only as an error.
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody(items)});
    const auto got = QCoro::waitFor(NewsService().list());
    QVERIFY(got);
    QCOMPARE(got->size(), 2);
    QCOMPARE(got->at(0).title, "first");
    QCOMPARE(got->at(1).title, "second");
  }

  // Any of these must make list() return nothing: a non-success status, "data" that is not an
  // array, truncated JSON, or a single item whose classification is unreadable. That last case
  // fails the whole list, unlike incomplete items, which are only dropped.
  void listFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray(R"({"message":"down"})");
    QTest::newRow("data not a list") << 200 << QByteArray(R"({"data":{"items":[]}})");
    QTest::newRow("unreadable body") << 200 << QByteArray("{\"data\":[");
    QTest::newRow("one bad classification") << 200
                                            << QByteArray(R"({"data":[{"title":"a","link":"b","classification":3}]})");
  }
  void listFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server().scriptFault("GET", kNews, DevFault{.status = status, .body = body});
    QVERIFY(!QCoro::waitFor(NewsService().list()));
  }

  // The third call has no fault scripted and gets the server's own sample, so each scripted fault
  // here answered just one request. The body {"data":[1]} has no "overall" object and is rejected
  // like the 503.
  void accuracyFailures() {
    server().scriptFault("GET", kAccuracy, DevFault{.status = 503, .body = "{}"});
    QVERIFY(!QCoro::waitFor(NewsService().accuracy()));
    server().scriptFault("GET", kAccuracy, DevFault{.status = 200, .body = R"({"data":[1]})"});
    QVERIFY(!QCoro::waitFor(NewsService().accuracy()));
    const auto a = QCoro::waitFor(NewsService().accuracy());
    QVERIFY(a);
    QCOMPARE(a->label(), "AI-labelled · 62% correct over 340 stories (24h after publication)");
  }

  // Dropping the fixture frees the port, and pointing the API base at it makes both reads fail to
  // connect; both must then return nothing rather than hang or throw. A live fixture is made again
  // before cleanup runs.
  void unreachableServiceGivesNothing() {
    const quint16 port = server().port();
    m_dev.reset();  // nothing listens on the port any more
    ApiConfig::setApiBase(QString("http://127.0.0.1:%1/api").arg(port));
    QVERIFY(!QCoro::waitFor(NewsService().list()));
    QVERIFY(!QCoro::waitFor(NewsService().accuracy()));
    m_dev = std::make_unique<DevFixture>();
  }
};

// The News tab as a user sees it, loading from the development back end.
class TestNewsScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  QList<QUrl> m_opened;
  DevServer& server() { return m_dev->server(); }

  // The screen is sized and shown so layout runs; loading begins at once, as the first screen test
  // sees isLoading true straight after this returns.
  std::unique_ptr<NewsScreen> openScreen() {
    auto screen = std::make_unique<NewsScreen>();
    screen->resize(900, 1400);
    screen->show();
    return screen;
  }
  // Returns an empty list when the chip row is missing or hidden, so a hidden row and no chips
  // compare the same.
  static QStringList chipLabels(NewsScreen* s) {
    QStringList out;
    auto* row = s->findChild<ChipRow*>("sourceChips");
    if (!row || row->isHidden()) return out;
    for (Chip* c : row->chips()) out << c->label();
    return out;
  }
  // Sources in the order findChildren returns the tiles; with a filter applied only the matching
  // tiles remain to be found.
  static QStringList tileSources(NewsScreen* s) {
    QStringList out;
    for (NewsTile* t : s->findChildren<NewsTile*>()) out << t->item().source;
    return out;
  }
  static QString messageTitle(NewsScreen* s) {
    auto* m = s->findChild<EmptyMessage*>("newsMessage");
    return m ? m->title() : QString();
  }
  // Only pulls when no refresh is running, so tests that pull twice first wait for isRefreshing to
  // clear.
  static void pull(NewsScreen* s) {
    auto* p = s->findChild<PullToRefresh*>();
    QVERIFY(p && !p->isRefreshing());
    p->refresh();
  }
  // Taps a source chip once the row has been laid out.
  static void tapChip(NewsScreen* s, const QString& label) {
    Chip* c = chip(s, label);
    QVERIFY(c);
    // Laid out and not covered: a click at its centre reaches it.
    QTRY_VERIFY(c->window()->childAt(c->mapTo(c->window(), c->rect().center())) == c);
    QTest::mouseClick(c, Qt::LeftButton);
  }
  // Returns the first chip whose label matches exactly, or nullptr when none does.
  static Chip* chip(NewsScreen* s, const QString& label) {
    for (Chip* c : s->findChild<ChipRow*>("sourceChips")->chips())
      if (c->label() == label) return c;
    return nullptr;
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_opened.clear();
    // The recorder reports success so the screen treats the link as opened while nothing leaves
    // the test.
    setOpenerForTests([this](const QUrl& u) {
      m_opened << u;
      return true;
    });
  }
  void cleanup() {
    // The opener is reset before the fixture goes so no later test records into this object's
    // list.
    setOpenerForTests({});
    m_dev.reset();
  }

  // A spinner shows while the first read is out. The sample's link-less headline is dropped,
  // leaving 8 tiles, and the source chips follow an "All" chip that starts selected, sorted with
  // upper case before lower case.
  void showsHeadlinesWithSourcesAndAccuracy() {
    auto s = openScreen();
    QVERIFY(s->isLoading());
    QVERIFY(s->findChild<Spinner*>());
    QTRY_VERIFY(!s->isLoading());
    // The sample drops the headline without a link; sources sort upper case first.
    QCOMPARE(s->findChildren<NewsTile*>().size(), 8);
    QCOMPARE(chipLabels(s.get()), (QStringList{"All", "CoinDesk", "Decrypt", "The Block", "bitcoin.com"}));
    QVERIFY(chip(s.get(), "All")->isSelected());
    auto* accuracy = s->findChild<TextLabel*>("accuracyLabel");
    QVERIFY(accuracy);
    QCOMPARE(accuracy->text(), "AI-labelled · 62% correct over 340 stories (24h after publication)");
    QVERIFY(s->findChild<TextLabel*>("newsCredit"));
  }

  // Tapping a chip filters the tiles to that source, and tapping it again does not deselect it. A
  // refresh whose reply lacks the selected source clears the selection and rebuilds the chips from
  // the new sources.
  void chipsFilterAndResetWhenASourceDisappears() {
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    tapChip(s.get(), "Decrypt");
    QCOMPARE(s->selectedSource(), std::optional<QString>("Decrypt"));
    QCOMPARE(tileSources(s.get()), (QStringList{"Decrypt", "Decrypt"}));
    QVERIFY(chip(s.get(), "Decrypt")->isSelected());
    tapChip(s.get(), "Decrypt");  // tapping it again keeps it
    QCOMPARE(s->selectedSource(), std::optional<QString>("Decrypt"));

    // A reply without that source goes back to all sources.
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({story("A", "one"), story("B", "two")})});
    pull(s.get());
    QTRY_VERIFY(!s->findChild<PullToRefresh*>()->isRefreshing());
    QCOMPARE(s->selectedSource(), std::nullopt);
    QCOMPARE(tileSources(s.get()), (QStringList{"A", "B"}));
    QCOMPARE(chipLabels(s.get()), (QStringList{"All", "A", "B"}));
  }

  // A source's name is the feed's, of any length: its chip is cut within the cap the other chips
  // of server text keep, and still filters.
  void longSourcesKeepTheirChipsSmall() {
    // The server lengthens its texts to 10000 characters; each source chip keeps the full label
    // (over 1000 characters) yet its size hint and laid-out width stay within 300 px, and tapping
    // it still filters by the full text.
    server().setLongTexts(10000);
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    const QList<Chip*> chips = s->findChild<ChipRow*>("sourceChips")->chips();
    QCOMPARE(chips.size(), 5);
    for (Chip* c : chips.mid(1)) {
      QVERIFY(c->label().size() > 1000);  // the trial did lengthen it
      QVERIFY2(c->sizeHint().width() <= 300, qPrintable(QString::number(c->sizeHint().width())));
      QTRY_VERIFY(c->width() <= 300);
    }
    const QString decrypt = DevServer::longText("Decrypt", 10000);
    QVERIFY(chip(s.get(), decrypt));
    tapChip(s.get(), decrypt);
    QCOMPARE(s->selectedSource(), std::optional<QString>(decrypt));
    QCOMPARE(tileSources(s.get()).size(), 2);
  }

  // With a single source there is nothing to choose between, so the chip row is hidden.
  void oneSourceShowsNoChips() {
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({story("Only", "one"), story("Only", "two")})});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(tileSources(s.get()).size(), 2);
    QVERIFY(s->findChild<ChipRow*>("sourceChips")->isHidden());
  }

  // A failed pull removes the headlines and chips and shows an error message; a second pull, once
  // the first refresh has ended, gets the sample again, brings back 8 tiles, and deletes the
  // message widget rather than hiding it.
  void failedRefreshReplacesHeadlinesThenRetries() {
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(!s->findChildren<NewsTile*>().isEmpty());

    server().scriptFault("GET", kNews, DevFault{.status = 500, .body = "{}"});
    pull(s.get());
    QTRY_COMPARE(messageTitle(s.get()), QString("Could not load news."));
    QVERIFY(s->findChildren<NewsTile*>().isEmpty());
    QCOMPARE(s->findChild<EmptyMessage*>("newsMessage")->text(), "Check your connection and pull to retry.");
    QVERIFY(s->findChild<ChipRow*>("sourceChips")->isHidden());

    QTRY_VERIFY(!s->findChild<PullToRefresh*>()->isRefreshing());
    pull(s.get());
    QTRY_COMPARE(s->findChildren<NewsTile*>().size(), 8);
    QVERIFY(!s->findChild<EmptyMessage*>("newsMessage"));
  }

  // A return while a read of the headlines is out sends nothing: the read out answers for it, so a
  // feed that hangs is not asked again at every return. Once that read has answered with nothing
  // new, the next return reads again.
  void returnWaitsForTheReadOut() {
    // Counting starts only after the first load has no request out. The gated fault holds the read
    // at the server; three quiet refreshes while it is held add one request, the release answers
    // it, and only a refresh after that sends a second read.
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(TestWait::noRequestOut());
    const auto sent = [this] { return m_dev->sent(kNews, "GET"); };
    const int before = sent();
    server().scriptFault("GET", kNews, DevFault{.gated = true});
    s->refreshQuietly();
    QTRY_COMPARE(server().heldAt("GET", kNews), 1);
    s->refreshQuietly();
    s->refreshQuietly();
    QCOMPARE(server().release("GET", kNews), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent() - before, 1);
    QCOMPARE(s->findChildren<NewsTile*>().size(), 8);

    s->refreshQuietly();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent() - before, 2);
  }

  // A return whose read fails keeps the headlines and says so over them; Retry, pressed by key,
  // reads again and the line goes.
  void aFailedReturnSaysTheHeadlinesAreFromBefore() {
    // Unlike a failed pull, a failed quiet refresh keeps all 8 tiles and shows the stale line with
    // kRefreshFailed. Faults are cleared so the Retry, pressed with Space after tab focus,
    // succeeds and the line hides again.
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(TestWait::noRequestOut());
    auto* line = s->findChild<QWidget*>("newsStale");
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    server().scriptFault("GET", kNews, DevFault{.status = 503, .body = "{}"});
    s->refreshQuietly();
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(child<TextLabel>(s.get(), "newsStaleText")->text(), NewsScreen::kRefreshFailed);
    QCOMPARE(s->findChildren<NewsTile*>().size(), 8);
    server().clearFaults();
    auto* retry = child<QAbstractButton>(s.get(), "newsStaleRetry");
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(!line->isVisible());
    QCOMPARE(s->findChildren<NewsTile*>().size(), 8);
  }

  // An empty list shows the empty message and no credit line.
  void emptyReplySaysNothingNew() {
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({})});
    auto s = openScreen();
    QTRY_COMPARE(messageTitle(s.get()), QString("Nothing here yet."));
    QVERIFY(!s->findChild<TextLabel*>("newsCredit"));
  }

  // The accuracy line needs a labelled headline among those shown: filtering to the unlabelled
  // source removes it while the credit stays. Back on all sources it returns from the earlier
  // accuracy read; a pull whose accuracy read fails clears the screen's accuracy and removes the
  // line while the headlines stay.
  void accuracyNeedsALabelledHeadline() {
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({story("A", "one"), story("B", "two", labelled("bullish"))})});
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(s->findChild<TextLabel*>("accuracyLabel"));
    // Only the unlabelled headline remains visible: the line goes, the credit stays.
    tapChip(s.get(), "A");
    QVERIFY(!s->findChild<TextLabel*>("accuracyLabel"));
    QVERIFY(s->findChild<TextLabel*>("newsCredit"));
    // A failed accuracy read just hides the line.
    server().scriptFault("GET", kAccuracy, DevFault{.status = 500, .body = "{}"});
    tapChip(s.get(), "All");
    QVERIFY(s->findChild<TextLabel*>("accuracyLabel"));
    pull(s.get());
    QTRY_VERIFY(!s->findChild<PullToRefresh*>()->isRefreshing());
    QVERIFY(!s->accuracy());
    QVERIFY(!s->findChild<TextLabel*>("accuracyLabel"));
    QVERIFY(!s->findChildren<NewsTile*>().isEmpty());
  }

  // One click on each tile; only the https link reaches the opener, while the ftp and javascript
  // links are never passed to it.
  void tapsOpenOnlyWebAddresses() {
    QJsonObject web = story("A", "web");
    QJsonObject ftp = story("A", "ftp");
    ftp.insert("link", "ftp://mirror.example/file.txt");
    QJsonObject script = story("A", "script");
    script.insert("link", "javascript:alert(1)");
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({web, ftp, script})});
    auto s = openScreen();
    QTRY_COMPARE(s->findChildren<NewsTile*>().size(), 3);
    for (NewsTile* t : s->findChildren<NewsTile*>()) QTest::mouseClick(t, Qt::LeftButton);
    QCOMPARE(m_opened, QList<QUrl>{QUrl("https://news.example/web")});
  }

  // Neutral uses the theme text colour at 0.3, bullish the up colour and bearish the down colour.
  // The bolt follows exact "high", so the neutral headline's "High" shows none, matching the
  // case-sensitive impact flag.
  void badgeColoursAndBolt() {
    QJsonObject neutral = story("A", "n", QJsonObject{{"sentiment", "neutral"}, {"impact", "High"}});
    QJsonObject bull = story("A", "b", QJsonObject{{"sentiment", "bullish"}, {"impact", "high"}});
    QJsonObject bear = story("A", "r", QJsonObject{{"sentiment", "bearish"}});
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({neutral, bull, bear})});
    auto s = openScreen();
    QTRY_COMPARE(s->findChildren<SentimentBadge*>().size(), 3);
    const QList<SentimentBadge*> badges = s->findChildren<SentimentBadge*>();
    const AppColors c = AppColors::of(s.get());
    QCOMPARE(badges[0]->text(), "neutral");
    QCOMPARE(badges[0]->color(), c.text(0.3));
    QVERIFY(!badges[0]->showsBolt());
    QCOMPARE(badges[1]->color(), AppColors::up());
    QVERIFY(badges[1]->showsBolt());
    QCOMPARE(badges[2]->color(), AppColors::down());
  }

  // A headline's asset tags: one for each asset, in order; in a narrow tile they wrap onto more lines
  // inside it, and a tap on one is a tap on the headline.
  void assetTagsWrapInsideTheTile() {
    // Ten tags fit on one line at 900 px wide; at 260 px they must wrap onto more lines while
    // every tag stays inside the tile's rectangle.
    const QStringList assets{"BTC", "ETH", "SOL", "XRP", "DOGE", "AVAX", "LINK", "MATIC", "ARB", "OP"};
    const QJsonObject tagged =
        story("A", "tagged", QJsonObject{{"sentiment", "bullish"}, {"assets", QJsonArray::fromStringList(assets)}});
    server().scriptFault("GET", kNews, DevFault{.status = 200, .body = listBody({tagged})});
    auto s = openScreen();
    QTRY_COMPARE(s->findChildren<NewsTile*>().size(), 1);
    NewsTile* tile = s->findChild<NewsTile*>();
    const QList<Chip*> tags = tile->findChildren<Chip*>("assetTag");
    QStringList labels;
    for (Chip* t : tags) labels << t->label();
    QCOMPARE(labels, assets);
    // Counts lines as the number of distinct top edges among the tags, taken in tile coordinates.
    auto lines = [&] {
      QSet<int> tops;
      for (Chip* t : tags) tops << t->mapTo(tile, QPoint()).y();
      return tops.size();
    };
    auto allInside = [&] {
      for (Chip* t : tags)
        if (!tile->rect().contains(QRect(t->mapTo(tile, QPoint()), t->size()))) return false;
      return true;
    };
    QTRY_COMPARE(lines(), 1);
    QVERIFY(allInside());
    s->resize(260, 1400);
    QTRY_VERIFY(lines() > 1);
    QTRY_VERIFY(allInside());
    Chip* last = tags.last();
    // childAt skips widgets that are transparent for mouse events, so finding nothing at the last
    // tag's centre means a tap there goes to the tile.
    QCOMPARE(tile->childAt(last->mapTo(tile, last->rect().center())), nullptr);
  }

  void pullingWithTheMouseRefreshes() {
    auto s = openScreen();
    QTRY_VERIFY(!s->isLoading());
    // Clears recorded requests so the list read checked below can only come from this pull.
    server().clearRequests();
    auto* p = s->findChild<PullToRefresh*>();
    QWidget* target = s->findChildren<NewsTile*>().first();
    const QPoint start(20, 10);
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    // Moves of 20 to 200 px in steps of 20, built by hand so each event carries the left button as
    // held, as a drag needs.
    for (int dy = 20; dy <= 200; dy += 20) {
      QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), target->mapToGlobal(QPointF(start + QPoint(0, dy))),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &move);
    }
    // The drag must pass the trigger distance; the release then starts the refresh that sends the
    // list read.
    QVERIFY(p->pull() >= PullToRefresh::kTrigger);
    QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(0, 200));
    QTRY_VERIFY(server().lastRequest(kNews).method == "GET");
    QTRY_VERIFY(!p->isRefreshing());
    // The pull was not a tap: nothing opened.
    QVERIFY(m_opened.isEmpty());
  }

  void isHomeTabEight() {
    // A null parent leaves the tab owned solely by the unique_ptr, which deletes it at scope end.
    std::unique_ptr<QWidget> tab(createHomeTab(8, nullptr));
    QVERIFY(qobject_cast<NewsScreen*>(tab.get()));
  }

  // The feed wide, narrow and mid-pull, in each theme's colours (kept as pictures under
  // TAVLEN_SHOTS); the pull draws its indicator over the feed.
  void screenshots() {
    // Runs once per theme. inTheme checks mean lightness: a dark shot must fall in 0 to 95, a
    // light one above 160. Each shot's size equals the widget size times its device pixel ratio.
    // The mid-pull shot must differ from the narrow one, proving the indicator is drawn; the
    // release is awaited until refreshing ends, and the dark theme is set again after the loop.
    for (bool dark : {true, false}) {
      ThemeController::setDark(dark);
      const QString theme = dark ? "dark" : "light";
      auto inTheme = [dark](const QImage& shot) {
        const int lightness = meanLightness(shot);
        return dark ? lightness >= 0 && lightness < 96 : lightness > 160;
      };
      auto s = openScreen();
      s->resize(1000, 1400);
      QTRY_VERIFY(!s->isLoading());
      const QImage wide = takeShot(s.get(), "news-" + theme + ".png");
      QCOMPARE(wide.size(), QSize(1000, 1400) * wide.devicePixelRatio());
      QVERIFY2(inTheme(wide), qPrintable(QString::number(meanLightness(wide))));
      s->resize(420, 900);
      const QImage narrow = takeShot(s.get(), "news-narrow-" + theme + ".png");
      QCOMPARE(narrow.size(), QSize(420, 900) * narrow.devicePixelRatio());
      QVERIFY2(inTheme(narrow), qPrintable(QString::number(meanLightness(narrow))));
      // Mid-pull, with the indicator showing.
      QWidget* tile = s->findChildren<NewsTile*>().first();
      QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 10));
      QMouseEvent move(QEvent::MouseMove, QPointF(20, 150), tile->mapToGlobal(QPointF(20, 150)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tile, &move);
      QVERIFY(s->findChild<PullToRefresh*>()->pull() > 0);
      const QImage pulled = takeShot(s.get(), "news-pull-" + theme + ".png");
      QVERIFY(!pulled.isNull() && pulled != narrow);
      QVERIFY2(inTheme(pulled), qPrintable(QString::number(meanLightness(pulled))));
      QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(20, 150));
      QTRY_VERIFY(!s->findChild<PullToRefresh*>()->isRefreshing());
    }
    ThemeController::setDark(true);
  }
};

// Each class is registered as its own test object to be run by the shared test main.
TAVLEN_TEST(TestNewsTypes);
TAVLEN_TEST(TestNewsService);
TAVLEN_TEST(TestNewsScreen);

#include "test_news.moc"
