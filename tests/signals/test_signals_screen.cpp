#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <memory>

#include "await_task.h"
#include "fixture.h"
#include "signed_in_window.h"
#include "screens/signals_screen.h"
#include "services/api_call.h"
#include "services/http.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include <QLabel>
#include "test_main.h"
#include "ui/spinner.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/glyph_view.h"
#include "widgets/signals/painted_layout.h"
#include "widgets/signals/signal_card.h"
#include "widgets/signals/signal_feed.h"
#include "widgets/signals/signal_filter_sheet.h"
#include "test_timing.h"


namespace {
const QString kFeedPath = "/api/3011/signals";
const QString kPricesPath = "/api/3004/assets/prices";
constexpr int kFeedTotal = 73;  // the development back end's demo feed

// A page holding one signal that no real page has.
QByteArray stalePage(int page) {
  const QJsonObject signal{{"_id", "stale"}, {"symbol", "STALE"}, {"side", "long"}, {"status", "open"},
                           {"entry", 1.0}, {"stopLoss", 0.9}, {"takeProfits", QJsonArray{1.2}}};
  return QJsonDocument(QJsonObject{{"data", QJsonObject{{"data", QJsonArray{signal}}, {"total", 200},
                                                         {"limit", 20}, {"page", page}}}})
      .toJson(QJsonDocument::Compact);
}

// Every text the card of the signal with this id draws, at the width the feed lays it out at.
QStringList cardTexts(SignalFeedView* feed, const QString& id) {
  QStringList out;
  SignalFeedModel* model = feed->feed();
  for (int row = 0; row < model->rowCount(); ++row) {
    const TradeSignal* t = model->signalAt(row);
    if (!t || t->id != id) continue;
    const SignalCardLayout& card = model->cardLayout(row, feed->columnWidth());
    for (const PaintedText& text : card.texts().texts) out << text.text;
    for (const PaintedText& text : card.axis().texts().texts) out << text.text;
  }
  return out;
}

bool holdsStale(const SignalsScreen& s) {
  for (const TradeSignal& t : s.loadedSignals())
    if (t.symbol == "STALE") return true;
  return false;
}
}  // namespace

class TestSignalsScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  DevServer& server() { return m_s->dev.server(); }

  std::unique_ptr<SignalsScreen> openScreen() {
    auto s = std::make_unique<SignalsScreen>();
    s->resize(1000, 900);
    s->show();
    [&] { QTRY_VERIFY(!s->isLoading()); }();
    return s;
  }
  int feedRequests(int page) {
    int n = 0;
    for (const DevRequest& r : server().requests())
      if (r.path == kFeedPath && r.query.queryItemValue("page").toInt() == page) ++n;
    return n;
  }

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  // The feed by keyboard alone: it takes the focus, the arrows move from card to card and Enter
  // opens the card the ring is on, as a click does.
  void keyboardOpensASignal() {
    auto s = openScreen();
    SignalFeedView* feed = s->feedView();
    QVERIFY(feed->focusPolicy() & Qt::TabFocus);
    QVERIFY(QTest::qWaitForWindowActive(s.get()));
    std::optional<TradeSignal> opened;
    connect(feed, &SignalFeedView::signalTapped, this, [&](const TradeSignal& t) { opened = t; });
    feed->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(feed->currentIndex().isValid());
    const int first = feed->currentIndex().row();
    QTest::keyClick(feed, Qt::Key_Down);
    QVERIFY(feed->currentIndex().row() > first);
    // Past the scoreboard and the figures to the first signal's card.
    for (int i = 0; i < 5 && !feed->feed()->signalAt(feed->currentIndex().row()); ++i) QTest::keyClick(feed, Qt::Key_Down);
    const int row = feed->currentIndex().row();
    QVERIFY(feed->feed()->signalAt(row));
    QTest::keyClick(feed, Qt::Key_Return);
    QVERIFY(opened);
    QCOMPARE(opened->id, feed->feed()->signalAt(row)->id);
  }

  // A next page that cannot be read keeps the cards shown and says so at the feed's end, with
  // Retry; scrolling does not ask again meanwhile, Retry does and brings the page.
  void failedNextPageSaysSoWithRetry() {
    auto s = openScreen();
    QCOMPARE(s->loadedSignals().size(), 20);
    server().scriptFault("GET", kFeedPath, DevFault{.status = 500, .body = R"({"message":"down"})"});
    QScrollBar* bar = s->feedView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(s->feedView()->moreFailed().has_value());
    QVERIFY(!s->isLoadingMore());
    QCOMPARE(s->page(), 1);
    QCOMPARE(s->feedView()->feed()->signalCount(), 20);
    QWidget* line = s->feedView()->findChild<QWidget*>("feedMoreStale");
    QTRY_VERIFY(line && line->isVisible());
    QVERIFY(!s->feedView()->findChild<QLabel*>("feedMoreStaleText")->text().isEmpty());
    const int asked = feedRequests(2);
    // The ask would start at once, from the scroll itself.
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    QVERIFY(!s->isLoadingMore());
    QCOMPARE(feedRequests(2), asked);
    s->feedView()->findChild<QAbstractButton*>("feedMoreStaleRetry")->click();
    QTRY_COMPARE(s->page(), 2);
    QVERIFY(!s->feedView()->moreFailed());
    QTRY_VERIFY(!line->isVisible());
  }

  void pagesToTheLastPageAndNoFurther() {
    auto s = openScreen();
    QCOMPARE(s->loadedSignals().size(), 20);
    QCOMPARE(s->totalPages(), 4);
    QVERIFY(s->reloadTimer()->isActive() && s->reloadTimer()->interval() == 60'000);
    QVERIFY(s->priceTimer()->isActive() && s->priceTimer()->interval() == 20'000);
    // Scrolling near the end asks for the next page, as often as there is one.
    QScrollBar* bar = s->feedView()->verticalScrollBar();
    for (int page = 2; page <= 4; ++page) {
      QTRY_VERIFY(bar->maximum() > 0);
      bar->setValue(bar->maximum());
      QTRY_COMPARE(s->page(), page);
      QVERIFY(!s->isLoadingMore());
    }
    QCOMPARE(s->loadedSignals().size(), kFeedTotal);
    QCOMPARE(s->feedView()->feed()->signalCount(), kFeedTotal);
    bar->setValue(0);
    bar->setValue(bar->maximum());
    s->_loadMore();
    QVERIFY(TestWait::quiet());
    QCOMPARE(feedRequests(5), 0);
    // The silent reload shows page 1 alone again (read from the top, where the shorter list does
    // not reach its end and ask for page 2 at once).
    bar->setValue(0);
    int reloadedTo = -1;  // read as the reload lands: page 2 follows soon after, asked by the clamp
    const auto watch = connect(s.get(), &SignalsScreen::feedSettled, this, [&] {
      if (reloadedTo < 0) reloadedTo = int(s->loadedSignals().size());
    });
    s->_load(true);
    QTRY_VERIFY(reloadedTo >= 0);
    disconnect(watch);
    QCOMPARE(reloadedTo, 20);
    QCOMPARE(s->page(), 1);
    QCOMPARE(s->feedView()->feed()->signalCount(), 20);
    // Paging starts again from page 2.
    QTRY_VERIFY(!s->isLoadingMore());
    const int secondPages = feedRequests(2);
    bar->setValue(bar->maximum());
    QTRY_COMPARE(s->page(), 2);
    QCOMPARE(feedRequests(2), secondPages + 1);
    QCOMPARE(s->loadedSignals().size(), 40);
  }

  // The next page is asked for once the reader is closer than 400 pixels to the end, once, however
  // many scroll changes follow while it loads.
  void pagingDistance_data() {
    QTest::addColumn<int>("fromEnd");
    QTest::addColumn<int>("pages");
    QTest::newRow("401 px") << 401 << 0;
    QTest::newRow("400 px") << 400 << 0;
    QTest::newRow("399 px") << 399 << 1;
    QTest::newRow("at the end") << 0 << 1;
  }
  void pagingDistance() {
    QFETCH(int, fromEnd);
    QFETCH(int, pages);
    auto s = openScreen();
    QScrollBar* bar = s->feedView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 1000);
    QTRY_VERIFY(!s->prices().isEmpty());  // the open cards have their full height
    // The page is held so that the scroll changes below all arrive while it loads.
    server().scriptFault("GET", kFeedPath, DevFault{.gated = true});
    const int end = bar->maximum();
    bar->setValue(end - fromEnd - 30);
    bar->setValue(end - fromEnd);
    bar->setValue(end - fromEnd - 1);
    bar->setValue(end - fromEnd);
    QCOMPARE(s->isLoadingMore(), pages > 0);
    if (pages > 0) {
      QTRY_COMPARE(server().heldAt("GET", kFeedPath), 1);
      QCOMPARE(server().release("GET", kFeedPath), 1);
    }
    // Counted once every request sent has had its answer (the held page's included), however slowly
    // the machine gets them there.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(feedRequests(2), pages);
    QTRY_COMPARE(s->page(), 1 + pages);
  }

  // A feed of one page asks for no other, however often the reader reaches its end.
  void onePageAsksForNoMore() {
    auto s = openScreen();
    s->_applyFilters(SignalFilters{}.copyWith({.status = SignalStatus::open, .side = QString("short")}));
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(s->totalPages(), 1);
    QVERIFY(!s->loadedSignals().isEmpty());
    for (int i = 0; i < 3; ++i) s->_onScroll();
    s->feedView()->verticalScrollBar()->setValue(s->feedView()->verticalScrollBar()->maximum());
    QVERIFY(TestWait::quiet());
    QVERIFY(!s->isLoadingMore());
    QCOMPARE(feedRequests(2), 0);
  }

  // The price tick asks nothing while no open signal is shown; once the tab is gone, neither
  // timer asks anything.
  void timersAskOnlyWhatTheTabShows() {
    auto s = openScreen();
    s->_applyFilters(SignalFilters{}.copyWith({.status = SignalStatus::expired}));
    QTRY_VERIFY(!s->isLoading());
    server().clearRequests();
    s->priceTimer()->start(10);
    QTest::qWait(100);
    QCOMPARE(server().lastRequest(kPricesPath).method, QString());
    s->_applyFilters(SignalFilters{});
    QTRY_VERIFY(!s->isLoading());
    QTRY_VERIFY(server().lastRequest(kPricesPath).method == "GET");  // open signals again: asked
    s->reloadTimer()->start(10);
    QTRY_VERIFY(feedRequests(1) > 1);
    s.reset();
    // What the screen sent before it went has arrived once no request is out.
    QVERIFY(TestWait::noRequestOut());
    server().clearRequests();
    QTest::qWait(100);
    QVERIFY(server().requests().isEmpty());
  }

  void applyingFiltersClearsTheFeed() {
    auto s = openScreen();
    const int base = feedRequests(1);
    s->_applyFilters(SignalFilters{}.copyWith({.status = SignalStatus::open, .stackedOnly = true}));
    QVERIFY(s->loadedSignals().isEmpty());
    QVERIFY(s->isLoading());
    QVERIFY(s->findChild<Spinner*>("feedSpinner")->isVisible());
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(feedRequests(1), base + 1);
    const DevRequest last = server().lastRequest(kFeedPath);
    QCOMPARE(last.query.queryItemValue("status"), QString("open"));
    QCOMPARE(last.query.queryItemValue("stacked"), QString("true"));
    QVERIFY(!s->loadedSignals().isEmpty());
    for (const TradeSignal& t : s->loadedSignals()) QCOMPARE(t.status, SignalStatus::open);
    QCOMPARE(s->findChild<SignalFilterButton*>()->badge(), 2);
    // Nothing matches: the message under the record cards.
    s->_applyFilters(SignalFilters{}.copyWith({.symbol = "NOPE"}));
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(s->loadedSignals().isEmpty());
    QTRY_VERIFY(s->feedView()->rowWidget(SignalFeedModel::Kind::empty));
  }

  void staleAnswersAreDropped_data() {
    QTest::addColumn<int>("first");   // 0: a filtered load, 1: a next page, 2: a silent reload
    QTest::addColumn<int>("second");  // the same codes
    QTest::newRow("filters changed") << 0 << 0;
    QTest::newRow("reload racing a next page") << 1 << 2;
    QTest::newRow("older reload") << 2 << 2;
  }
  void staleAnswersAreDropped() {
    QFETCH(int, first);
    QFETCH(int, second);
    auto s = openScreen();
    QTRY_VERIFY(s->feedView()->feed()->stats().has_value());
    server().scriptFault("GET", kFeedPath, DevFault{.status = 200, .body = stalePage(first == 1 ? 2 : 1), .gated = true});
    auto start = [&](int code) {
      if (code == 0) s->_applyFilters(s->filters().copyWith({.side = QString("short")}));
      if (code == 1) s->_loadMore();
      if (code == 2) s->_load(true);
    };
    start(first);
    // The held answer is the first request's: the second leaves once the first has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", kFeedPath), 1);
    start(second);
    // The second lands first; the held answer after it.
    QVERIFY(TestWait::until([] { return Http::inFlightForTests() <= 1; }, 10000));
    QCOMPARE(server().release("GET", kFeedPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the held answer has come too
    QVERIFY(!holdsStale(*s));
    QCOMPARE(s->page(), 1);
    QCOMPARE(s->loadedSignals().size(), 20);
    QVERIFY(!s->isLoading());
    QVERIFY(!s->isLoadingMore());
  }

  // A silent reload (the timer's, a pull) changes the rows in place: the reader stays where they
  // were, as far as the new list reaches, and the record cards neither go nor enter again. A load
  // the user asked for (Retry, new filters) starts at the top.
  void feedKeepsItsPlace() {
    auto s = openScreen();
    QScrollBar* bar = s->feedView()->verticalScrollBar();
    QTRY_VERIFY(s->feedView()->rowWidget(SignalFeedModel::Kind::scoreboard));
    QTRY_VERIFY(bar->maximum() > 900);
    // With their prices the open cards are taller (the NOW row): measured once they are in.
    QTRY_VERIFY(!s->prices().isEmpty());
    QWidget* board = s->feedView()->rowWidget(SignalFeedModel::Kind::scoreboard);
    QWidget* stats = s->feedView()->rowWidget(SignalFeedModel::Kind::stats);
    QVERIFY(board && stats);
    auto cardTop = [&] {
      return s->feedView()->visualRect(s->feedView()->feed()->index(s->feedView()->feed()->firstSignalRow() + 3)).top();
    };

    bar->setValue(600);
    QApplication::processEvents();
    const int top = cardTop();
    auto reloaded = [&](auto&& start) {
      QSignalSpy settled(s.get(), &SignalsScreen::feedSettled);
      start();
      QVERIFY(settled.wait(5000));
      QApplication::processEvents();
    };
    reloaded([&] { s->_load(true); });
    QCOMPARE(bar->value(), 600);
    reloaded([&] {
      s->_load(true);
      s->_loadSidecars();
    });
    QTRY_VERIFY(s->feedView()->feed()->stats().has_value());
    QCOMPARE(bar->value(), 600);
    QCOMPARE(s->feedView()->rowWidget(SignalFeedModel::Kind::scoreboard), board);
    QCOMPARE(s->feedView()->rowWidget(SignalFeedModel::Kind::stats), stats);
    for (auto* entrance : s->feedView()->findChildren<FadeSlideIn*>()) QVERIFY(!entrance->isPlaying());
    QCOMPARE(cardTop(), top);

    // Two more pages, read far down: the reload's shorter list holds the offset at its end.
    for (int page = 2; page <= 3; ++page) {
      bar->setValue(bar->maximum());
      QTRY_COMPARE(s->page(), page);
    }
    QTRY_VERIFY(!s->isLoadingMore());
    const int deep = bar->maximum() - 500;  // not so near the end that page 4 is asked for
    bar->setValue(deep);
    QCOMPARE(s->page(), 3);
    int reloadedTo = -1;  // read as the reload lands: page 2 follows soon after, asked by the clamp
    const auto watch = connect(s.get(), &SignalsScreen::feedSettled, this, [&] {
      if (reloadedTo < 0) reloadedTo = int(s->loadedSignals().size());
    });
    s->_load(true);
    QTRY_VERIFY(reloadedTo >= 0);
    disconnect(watch);
    QCOMPARE(reloadedTo, 20);
    QTRY_VERIFY(bar->value() > 0 && bar->value() < deep);

    // Asked for by the user: the top.
    QTRY_VERIFY(!s->isLoadingMore());
    bar->setValue(300);
    s->_load();
    QVERIFY(s->isLoading());
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(bar->value(), 0);
    bar->setValue(300);
    s->_applyFilters(SignalFilters{}.copyWith({.side = QString("long")}));
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(bar->value(), 0);
  }

  // A 200 without the page's list is a failed read: the failure with Retry, never "no signals".
  void wrongShapedFeedShowsItsFailure_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("data empty") << QByteArray(R"({"data":{}})");
    QTest::newRow("data of another shape") << QByteArray(R"({"data":{"items":"x"}})");
    QTest::newRow("data null") << QByteArray(R"({"data":null})");
  }
  void wrongShapedFeedShowsItsFailure() {
    QFETCH(QByteArray, body);
    server().scriptFault("GET", kFeedPath, DevFault{.status = 200, .body = body, .times = -1});
    auto s = openScreen();
    auto shownChild = [&](const char* name) {
      auto* w = s->findChild<QWidget*>(name);
      return w && w->isVisible();
    };
    QTRY_VERIFY(shownChild("feedError"));
    QCOMPARE(*s->errorText(), "Connection error. Check your server.");
    QVERIFY(!shownChild("feedEmpty"));
    auto* retry = s->findChild<QAbstractButton*>("feedRetry");
    QVERIFY(retry && retry->isVisible());

    server().clearFaults();
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!s->loadedSignals().isEmpty());
    QVERIFY(!shownChild("feedError"));
  }

  void pricesComeFromOpenSymbolsOnly() {
    auto s = openScreen();
    QTRY_VERIFY(!s->prices().isEmpty());
    const QStringList asked =
        server().lastRequest(kPricesPath).query.queryItemValue("symbols", QUrl::FullyDecoded).split(',');
    QStringList open;
    for (const TradeSignal& t : s->loadedSignals())
      if (t.status == SignalStatus::open && !open.contains(t.symbol.toUpper())) open.append(t.symbol.toUpper());
    QCOMPARE(asked, open);
    // A feed without open signals asks nothing and keeps the prices held.
    const auto held = s->prices();
    server().clearRequests();
    s->_applyFilters(SignalFilters{}.copyWith({.status = SignalStatus::expired}));
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(TestWait::quiet());
    QCOMPARE(server().lastRequest(kPricesPath).method, QString());
    QCOMPARE(s->prices(), held);
  }

  // The texts that follow the clock (the expiry countdown, "closing", "delayed") move on with it
  // while every read fails, and the price poll sends nothing while its read is out.
  void timeTextsFollowTheClockWhileReadsFail() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject signal{{"_id", "soon"},        {"symbol", "BTCUSDT"}, {"side", "long"},
                             {"status", "open"},     {"entry", 1.0},        {"stopLoss", 0.9},
                             {"takeProfits", QJsonArray{1.2}},
                             {"expiresAt", now.addMSecs(TestTiming::held(1500)).toString(Qt::ISODateWithMs)}};
    const QByteArray page = QJsonDocument(QJsonObject{{"data", QJsonObject{{"data", QJsonArray{signal}}, {"total", 1},
                                                                           {"limit", 20}, {"page", 1}}}})
                                .toJson(QJsonDocument::Compact);
    server().scriptFault("GET", kFeedPath, DevFault{.status = 200, .body = page});
    // Prices a little younger than the age at which the card calls them delayed (90 s): they turn
    // delayed just after the signal expires, so the card's first look, which must come before the
    // expiry, finds them fresh however slow the build, and the row ends well inside a read's limit.
    const QDateTime pricedAt = now.addMSecs(TestTiming::held(1500) + 500 - 90000);
    const QByteArray prices = QJsonDocument(QJsonObject{{"data", QJsonObject{{"prices", QJsonObject{{"BTCUSDT", 1.1}}},
                                                                             {"at", pricedAt.toString(Qt::ISODateWithMs)}}}})
                                  .toJson(QJsonDocument::Compact);
    server().scriptFault("GET", kPricesPath, DevFault{.status = 200, .body = prices});
    auto s = openScreen();
    QTRY_VERIFY(!s->prices().isEmpty());
    QVERIFY(TestWait::noRequestOut());
    const QStringList before = cardTexts(s->feedView(), "soon");
    QVERIFY2(before.contains("in under a minute") && before.contains("NOW") && !before.contains("delayed"),
             qPrintable(before.join('|')));

    server().scriptFault("GET", kFeedPath, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    server().scriptFault("GET", kPricesPath, DevFault{.times = -1, .gated = true});
    QElapsedTimer heldFor;
    heldFor.start();
    // The feed's reload fails (and reads the prices, held from now on); then the price poll ticks on.
    Q_EMIT s->reloadTimer()->timeout();
    QTimer clock;
    clock.setInterval(100);
    connect(&clock, &QTimer::timeout, s.get(), [&] { Q_EMIT s->priceTimer()->timeout(); });
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(cardTexts(s->feedView(), "soon").contains("closing"), TestTiming::held(5000));
    QTRY_VERIFY_WITH_TIMEOUT(cardTexts(s->feedView(), "soon").contains("delayed"), TestTiming::held(5000));
    // The feed's read failed: the signals stay, said to be from before.
    QTRY_VERIFY(s->findChild<QWidget*>("feedStale")->isVisible());
    clock.stop();
    // However many ticks came, one price read was out at a time (the feed's failing reloads end
    // first, which a slowed build takes longer to see through). A read that passed its limit was
    // given up and the next tick sent another, so the back end may hold one per limit gone by.
    QVERIFY(TestWait::until([&] { return Http::inFlightForTests() <= 1; }, TestTiming::held(5000)));
    const qint64 limitsGoneBy = heldFor.elapsed() / ApiCall::readTimeLimitMs();
    const int held = server().heldAt("GET", kPricesPath);
    QVERIFY2(held >= 1 && held <= 1 + limitsGoneBy,
             qPrintable(QString("%1 price reads held after %2 ms").arg(held).arg(heldFor.elapsed())));
    // Two more ticks: one read out, whether or not the last one had been given up.
    Q_EMIT s->priceTimer()->timeout();
    Q_EMIT s->priceTimer()->timeout();
    QTRY_COMPARE(Http::inFlightForTests(), 1);
    // Whatever the ticks start has gone out by the time the count has stood still a while.
    QVERIFY(TestWait::atRest([] { return std::optional<int>(Http::inFlightForTests()); }, TestTiming::held(50)));
    QCOMPARE(Http::inFlightForTests(), 1);
    server().clearFaults();
    server().releaseHeld();
  }

  // The lines that say what is from before (the feed, the record, the live prices) stand where
  // the cards do: the mark a little inside the cards' left edge, Retry at their right, at a narrow
  // width, one where the page's margins hold the cards and one where their column is centred.
  void staleLinesStandWhereTheCardsDo_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 640;
    QTest::newRow("between the margins") << 900;
    QTest::newRow("centred") << 1500;
  }
  void staleLinesStandWhereTheCardsDo() {
    QFETCH(int, width);
    auto s = openScreen();
    s->resize(width, 900);
    SignalFeedView* feed = s->feedView();
    QTRY_VERIFY(!s->prices().isEmpty() && feed->headerCard(SignalFeedModel::Kind::scoreboard));
    QVERIFY(TestWait::noRequestOut());
    for (const QString& path : {kFeedPath, kFeedPath + "/stats", kPricesPath})
      server().scriptFault("GET", path, DevFault{.status = 500, .body = "{}", .times = -1});
    s->refreshQuietly();
    for (const char* prefix : {"feed", "record", "prices"}) {
      auto* line = child<QWidget>(s.get(), QString(prefix) + "Stale");
      QTRY_VERIFY2(line->isVisible(), prefix);
      const int left = feed->viewport()->mapTo(s.get(), QPoint(feed->columnLeft(), 0)).x();
      const int right = left + feed->columnWidth();
      auto* mark = child<GlyphView>(line, {});
      auto* retry = child<QWidget>(s.get(), QString(prefix) + "StaleRetry");
      QTRY_COMPARE(mark->mapTo(s.get(), QPoint(0, 0)).x(), left + 4);
      QCOMPARE(retry->mapTo(s.get(), QPoint(retry->width(), 0)).x(), right);
    }
    // The cards stay under the lines.
    QVERIFY(!s->loadedSignals().isEmpty());
    QVERIFY(s->feedView()->isVisible());
    QVERIFY(TestWait::noRequestOut());
    server().clearFaults();
  }

  // Prices asked while a read is out (a page read came meanwhile) wait for it: however often they
  // are asked, one more read goes once it has answered, and its prices are the ones that stay.
  void pricesAskedMeanwhileComeNext() {
    auto s = openScreen();
    QTRY_VERIFY(!s->prices().isEmpty());
    QVERIFY(TestWait::noRequestOut());
    const auto pricesSent = [this] { return m_s->dev.sent(kPricesPath, "GET"); };
    const int before = pricesSent();
    server().scriptFault("GET", kPricesPath,
                         DevFault{.status = 200,
                                  .body = R"({"data":{"prices":{"STALEUSDT":1.5},"at":"2026-01-01T00:00:00Z"}})",
                                  .gated = true});
    s->_loadPrices();
    QTRY_COMPARE(server().heldAt("GET", kPricesPath), 1);
    s->_loadPrices();
    s->_loadPrices();
    QCOMPARE(Http::inFlightForTests(), 1);
    QCOMPARE(server().release("GET", kPricesPath), 1);
    QTRY_COMPARE(pricesSent(), before + 2);
    QVERIFY(TestWait::noRequestOut());  // the one more read has answered too
    QCOMPARE(pricesSent(), before + 2);
    QVERIFY(!s->prices().isEmpty());
    QVERIFY(!s->prices().contains("STALEUSDT"));
  }

  void summaryAndCount_data() {
    QTest::addColumn<SignalFilters>("filters");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("summary");
    const SignalFilters none;
    QTest::newRow("default") << none << 0 << "Newest first";
    QTest::newRow("status, side, symbol")
        << none.copyWith({.status = SignalStatus::open, .side = QString("long"), .symbol = QString("BTCUSDT")}) << 3
        << "Open · Long · BTCUSDT  ·  Newest first";
    QTest::newRow("confidence and agreed")
        << none.copyWith({.minConfidence = 0.55, .stackedOnly = true}) << 2 << "≥ 55% confidence · Agreed  ·  Newest first";
    QTest::newRow("sort only counts nothing")
        << none.copyWith({.sortBy = SignalSort::confidence, .descending = false}) << 0
        << SignalSortX::ascendingText(SignalSort::confidence);
    QTest::newRow("empty symbol") << none.copyWith({.symbol = QString(""), .timeframe = QString("1h")}) << 1
                                  << "1h  ·  Newest first";
    QTest::newRow("unresolved strategy")
        << none.copyWith({.side = QString("short"), .strategy = QString("user:zz")}) << 2
        << "Short · user:zz  ·  Newest first";
    QTest::newRow("cleared") << none.copyWith({.status = SignalStatus::expired}).copyWith({.clearStatus = true}) << 0
                             << "Newest first";
  }
  void summaryAndCount() {
    QFETCH(SignalFilters, filters);
    QFETCH(int, count);
    QFETCH(QString, summary);
    auto s = openScreen();
    s->_applyFilters(filters);
    QCOMPARE(s->filters().activeCount(), count);
    QCOMPARE(s->findChild<SignalFilterButton*>()->badge(), count);
    QCOMPARE(s->_activeSummary(), summary);
    QCOMPARE(s->filters().isDefault(), summary == "Newest first");
  }

  void userStrategyLabelOnceOptionsLoad() {
    auto s = std::make_unique<SignalsScreen>();
    s->_applyFilters(SignalFilters{}.copyWith({.strategy = QString("user:us-1")}));
    QCOMPARE(s->_activeSummary(), QString("user:us-1  ·  Newest first"));
    QTRY_VERIFY(!s->strategyOptions().isEmpty());
    QCOMPARE(s->_activeSummary(), QString("Oversold bounce  ·  Newest first"));
  }

  // A sheet closed without "Apply" changes nothing: the feed keeps its filters and asks for nothing.
  void filterSheetDismissed_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("close icon") << "icon";
    QTest::newRow("dragged away") << "drag";
    QTest::newRow("barrier") << "barrier";
  }
  void filterSheetDismissed() {
    QFETCH(QString, way);
    TestWindow& w = m_s->window;
    auto* s = new SignalsScreen;
    w.nav->push(s);
    QTRY_VERIFY(!s->isLoading());
    const SignalFilters before = SignalFilters{}.copyWith({.side = QString("long")});
    s->_applyFilters(before);
    QTRY_VERIFY(!s->isLoading());
    const int asked = feedRequests(1);
    s->findChild<SignalFilterButton*>()->click();
    QTRY_COMPARE(w.overlays->count(), 1);
    w.overlays->findChildren<QAbstractButton*>("filterChip")[8]->click();  // status "Open"
    QTest::keyClicks(w.overlays->findChild<QLineEdit*>("filterSymbol"), "btc");
    if (way == "icon") {
      w.overlays->findChild<QAbstractButton*>("filterClose")->click();
    } else if (way == "barrier") {
      QTest::mouseClick(w.overlays->childAt(QPoint(5, 5)), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      dragSheetHandle(w.overlays, 500);
    }
    QTRY_COMPARE(w.overlays->count(), 0);
    QVERIFY(TestWait::quiet());
    QCOMPARE(s->filters(), before);
    QCOMPARE(feedRequests(1), asked);
  }

  void filterSymbol_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("symbol");  // empty: none
    QTest::newRow("spaces around") << " btc  " << "BTC";
    QTest::newRow("mixed case") << "EthUsdt" << "ETHUSDT";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
  }
  void filterSymbol() {
    QFETCH(QString, typed);
    QFETCH(QString, symbol);
    SignalFilterSheet sheet(SignalFilters{}.copyWith({.symbol = QString("SOL")}), {});
    auto* field = sheet.findChild<QLineEdit*>("filterSymbol");
    field->clear();
    QTest::keyClicks(field, typed);
    QCOMPARE(sheet.applied().symbol, symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol));
  }

  void filterSheetAppliesTrimmedSymbol() {
    SignalFilterSheet sheet(SignalFilters{}, {});
    QVERIFY(sheet.findChild<QAbstractButton*>("filterReset")->isHidden());
    auto* symbol = sheet.findChild<QLineEdit*>("filterSymbol");
    QTest::keyClicks(symbol, "  btcusdt ");
    QCOMPARE(sheet.applied().symbol, std::optional<QString>("BTCUSDT"));
    // "Reset" follows the working copy: a symbol typed and not applied is no change yet.
    QVERIFY(sheet.findChild<QAbstractButton*>("filterReset")->isHidden());
    symbol->clear();
    QCOMPARE(sheet.applied().symbol, std::nullopt);
    sheet.resize(560, 900);
    sheet.QWidget::show();
    auto* firstChip = sheet.findChild<QAbstractButton*>("filterChip");
    QTRY_VERIFY(firstChip->isVisible());
    const int chipsAt = firstChip->mapTo(&sheet, QPoint(0, 0)).y();
    sheet.findChild<QAbstractButton*>("filterStacked")->click();
    QVERIFY(sheet.draft().stackedOnly);
    QVERIFY(!sheet.findChild<QAbstractButton*>("filterReset")->isHidden());
    // The sections stay where they were as "Reset" comes and goes.
    TestWait::settled();
    QCOMPARE(firstChip->mapTo(&sheet, QPoint(0, 0)).y(), chipsAt);
  }

  // Any filter, another key or the ascending direction shows "Reset"; bringing the section back
  // hides it again. Chips by position: keys 0-4, directions 5-6, status 7-11, side 12-14,
  // timeframe 15-17; -1 is the agreement switch, -2 the confidence slider.
  void filterResetFollowsEachSection_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("undo");
    QTest::newRow("sort key") << 3 << 0;
    QTest::newRow("ascending") << 6 << 5;
    QTest::newRow("status") << 9 << 7;
    QTest::newRow("side") << 14 << 12;
    QTest::newRow("timeframe") << 17 << 15;
    QTest::newRow("agreement") << -1 << -1;
    QTest::newRow("confidence") << -2 << -2;
  }
  void filterResetFollowsEachSection() {
    QFETCH(int, change);
    QFETCH(int, undo);
    SignalFilterSheet sheet(SignalFilters{}, {});
    const QList<Chip*> chips = sheet.findChildren<Chip*>("filterChip");
    QCOMPARE(chips.size(), 18);
    auto* reset = sheet.findChild<QAbstractButton*>("filterReset");
    auto act = [&](int which, bool forth) {
      if (which == -1) sheet.findChild<QAbstractButton*>("filterStacked")->click();
      else if (which == -2) sheet.findChild<Slider*>("filterConfidence")->setValue(forth ? 4 : 0);
      else chips[which]->click();
    };
    QVERIFY(reset->isHidden());
    act(change, true);
    QVERIFY(!sheet.draft().isDefault());
    QVERIFY(!reset->isHidden());
    if (change >= 0) {
      chips[change]->click();  // a selected chip stays selected
      QVERIFY(chips[change]->isSelected() && !reset->isHidden());
    }
    act(undo, false);
    QVERIFY(sheet.draft().isDefault());
    QVERIFY(reset->isHidden());
  }

  // Opened with a symbol: emptying the field does not hide "Reset"; "Reset" empties the field,
  // turns the switch off and moves the confidence slider back with its label.
  void filterResetClearsEverything() {
    SignalFilterSheet sheet(
        SignalFilters{}.copyWith({.symbol = QString("ETH"), .minConfidence = 0.6, .stackedOnly = true}), {});
    auto* slider = sheet.findChild<Slider*>("filterConfidence");
    auto* value = sheet.findChild<QLabel*>("filterConfidenceValue");
    QCOMPARE(slider->value(), 12);
    QCOMPARE(value->text(), QString("60%"));
    auto* reset = sheet.findChild<QAbstractButton*>("filterReset");
    auto* symbol = sheet.findChild<QLineEdit*>("filterSymbol");
    QCOMPARE(symbol->text(), QString("ETH"));
    QVERIFY(sheet.findChild<QAbstractButton*>("filterStacked")->isChecked());
    symbol->clear();
    QVERIFY(!reset->isHidden());
    QTest::keyClicks(symbol, "sol");
    reset->click();
    QVERIFY(symbol->text().isEmpty());
    QVERIFY(!sheet.findChild<QAbstractButton*>("filterStacked")->isChecked());
    QCOMPARE(slider->value(), 0);
    QCOMPARE(value->text(), QString("Any"));
    QVERIFY(sheet.applied().isDefault());
    QVERIFY(reset->isHidden());
  }

  // Without choices there is no "Strategy" section; a stored value none of them holds selects
  // neither "Any" nor a chip, and is kept until something else is picked.
  void filterStrategyChoices() {
    SignalFilterSheet none(SignalFilters{}, {});
    QVERIFY(none.findChild<QLabel*>("filterStrategyTitle") == nullptr);
    const QList<StrategyOption> options{{"momentum_burst", "Momentum burst"}, {"user:us-1", "Oversold bounce"}};
    SignalFilterSheet sheet(SignalFilters{}.copyWith({.strategy = QString("gone")}), options);
    QVERIFY(sheet.findChild<QLabel*>("filterStrategyTitle"));
    const QList<Chip*> chips = sheet.findChildren<Chip*>("filterChip");
    QCOMPARE(chips.size(), 21);
    for (int i = 15; i <= 17; ++i) QVERIFY2(!chips[i]->isSelected(), qPrintable(chips[i]->label()));
    QCOMPARE(sheet.applied().strategy, std::optional<QString>("gone"));
    chips[17]->click();
    QCOMPARE(sheet.applied().strategy, std::optional<QString>("user:us-1"));
    QVERIFY(chips[17]->isSelected() && !chips[15]->isSelected());
  }

  // Enter in the symbol field applies; the close icon hands back nothing.
  void filterSheetAnswers() {
    for (const bool enter : {true, false}) {
      TestWindow w;  // each answer in a window of its own, with no closed sheet left in it
      auto answer = TestAwait::start(SignalFilterSheet::show(&w.root, SignalFilters{}, {}));
      QTRY_COMPARE(w.overlays->count(), 1);
      auto* symbol = w.overlays->findChild<QLineEdit*>("filterSymbol");
      QTest::keyClicks(symbol, " btc ");
      if (enter) QTest::keyClick(symbol, Qt::Key_Return);
      else w.overlays->findChild<QAbstractButton*>("filterClose")->click();
      QTRY_VERIFY(answer->done);
      QCOMPARE(answer->value->has_value(), enter);
      if (enter) QCOMPARE((*answer->value)->symbol, std::optional<QString>("BTC"));
    }
  }

  // The direction chips name the chosen key's directions; the note shows for "Result"; the
  // confidence reads "Any" at zero.
  void filterSheetTexts() {
    SignalFilterSheet sheet(SignalFilters{}.copyWith({.sortBy = SignalSort::result}), {});
    QList<Chip*> chips = sheet.findChildren<Chip*>("filterChip");
    QCOMPARE(chips[5]->label(), QString("Best first"));
    QCOMPARE(chips[6]->label(), QString("Worst first"));
    QVERIFY(!sheet.findChild<QWidget*>("filterResultNote")->isHidden());
    QCOMPARE(sheet.findChild<QLabel*>("filterConfidenceValue")->text(), QString("Any"));
    chips[4]->click();  // "Symbol"
    QCOMPARE(chips[5]->label(), QString("Z to A"));
    QVERIFY(sheet.findChild<QWidget*>("filterResultNote")->isHidden());
    sheet.findChild<Slider*>("filterConfidence")->setValue(1);
    QCOMPARE(sheet.findChild<QLabel*>("filterConfidenceValue")->text(), QString("5%"));
    QCOMPARE(sheet.draft().minConfidence, 0.05);
    sheet.findChild<Slider*>("filterConfidence")->setValue(20);
    QCOMPARE(sheet.findChild<QLabel*>("filterConfidenceValue")->text(), QString("100%"));
    QCOMPARE(sheet.draft().minConfidence, 1.0);
  }
};

TAVLEN_TEST(TestSignalsScreen);

#include "test_signals_screen.moc"
