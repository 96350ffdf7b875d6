// The Markets tab as a user meets it, against the development back end.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include <QCoro/QCoroTask>

#include "platform/web_view.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/markets/symbol_chart_sheet.h"
#include "ui/theme.h"
#include "fixture.h"
#include "sample_markets.h"
#include "screens/markets_screen.h"
#include "services/http.h"
#include "services/auth_service.h"
#include "services/open_url/open_url.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/grid_keys.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/shown_timer.h"
#include "ui/snack_bar.h"
#include "widgets/common/load_views.h"
#include "widgets/common/table_controls.h"
#include "ui/text_label.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/markets/fear_greed_card.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/market_movers_card.h"
#include "widgets/markets/market_stats_row.h"
#include "widgets/markets/market_table.h"
#include "widgets/common/page_header.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/signals/signal_detail_sheet.h"

namespace {

const QString kAssetsPath = "/api/3004/assets";
const QString kOverview = "/api/3004/assets/overview";
const QString kFearGreed = "/api/3004/assets/fear-greed";
const QString kWatchlist = "/api/3004/assets/watchlist";
const QString kOpenSignals = "/api/3011/signals";

MarketAsset screenAsset(const QString& name, int rank, std::optional<double> price) {
  MarketAsset a;
  a.id = name.toLower();
  a.name = name;
  a.symbol = name.left(3).toUpper();
  a.rank = rank;
  a.price = price;
  return a;
}

QStringList names(const QList<MarketAsset>& assets) {
  QStringList out;
  for (const MarketAsset& a : assets) out << a.name;
  return out;
}

}  // namespace

// Client-side order of the watchlist view.
class TestWatchlistOrder : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void order_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("rank up, unranked last") << "rank" << true << QStringList{"beta", "Alpha", "Gamma", "delta"};
    QTest::newRow("rank down") << "rank" << false << QStringList{"delta", "Gamma", "Alpha", "beta"};
    QTest::newRow("name up, any case") << "name" << true << QStringList{"Alpha", "beta", "delta", "Gamma"};
    QTest::newRow("name Z to A") << "name" << false << QStringList{"Gamma", "delta", "beta", "Alpha"};
    QTest::newRow("price down") << "price" << false << QStringList{"Gamma", "Alpha", "delta", "beta"};
    QTest::newRow("unknown key is rank") << "whatever" << true << QStringList{"beta", "Alpha", "Gamma", "delta"};
  }
  void order() {
    QFETCH(QString, key);
    QFETCH(bool, ascending);
    const QList<MarketAsset> list{screenAsset("Alpha", 2, 50), screenAsset("beta", 1, 1), screenAsset("delta", 9999999, 10),
                                  screenAsset("Gamma", 3, 900)};
    QTEST(names(MarketsScreen::sortedWatchlist(list, key, ascending)), "order");
  }

  // A coin without a price has nothing to be ordered by: last, whichever way the prices run.
  void unpricedLast_data() {
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("price up") << true << QStringList{"beta", "Alpha", "Gamma", "Omega", "Zeta"};
    QTest::newRow("price down") << false << QStringList{"Gamma", "Alpha", "beta", "Omega", "Zeta"};
  }
  void unpricedLast() {
    QFETCH(bool, ascending);
    const QList<MarketAsset> list{screenAsset("Omega", 4, std::nullopt), screenAsset("Alpha", 2, 50),
                                  screenAsset("beta", 1, 1), screenAsset("Zeta", 5, std::nullopt),
                                  screenAsset("Gamma", 3, 900)};
    QTEST(names(MarketsScreen::sortedWatchlist(list, "price", ascending)), "order");
  }

  void sortByWire_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sortBy");
    QTest::newRow("change1h") << "change1h" << "priceChange1h";
    QTest::newRow("change24h") << "change24h" << "priceChange1d";
    QTest::newRow("marketCap") << "marketCap" << "marketCap";
    QTest::newRow("other") << "symbol" << "rank";
  }
  void sortByWire() {
    QFETCH(QString, key);
    QTEST(MarketsScreen::sortByFor(key), "sortBy");
  }
};

class TestMarketsScreen : public QObject {
  Q_OBJECT
  std::unique_ptr<SignedInWindow> m_s;

  DevServer& server() { return m_s->dev.server(); }
  // The tab as the page of the signed-in window, at the given size.
  MarketsScreen* open(int width = 1400, int height = 900) {
    m_s->window.resize(width, height);
    auto* screen = new MarketsScreen;
    m_s->window.nav->push(screen);
    return screen;
  }
  // Clicks the star of the coin with this id in the table; false when no row shows it.
  static bool clickStar(MarketsScreen* s, const QString& id) {
    for (int i = 0; i < s->table()->model()->rowCount(); ++i) {
      if (s->table()->model()->asset(i).id != id) continue;
      QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, s->table()->starRect(i).center());
      return true;
    }
    return false;
  }
  QList<DevRequest> listRequests() {
    QList<DevRequest> out;
    for (const DevRequest& r : server().requests())
      if (r.method == "GET" && r.path == kAssetsPath) out << r;
    return out;
  }
  // The table's row of the coin with this symbol; -1 when none shows it.
  static int rowOf(MarketTableModel* model, const QString& symbol) {
    for (int i = 0; i < model->assets().size(); ++i)
      if (model->asset(i).symbol == symbol) return i;
    return -1;
  }
  static void waitLoaded(MarketsScreen* s) {
    QTRY_VERIFY(!s->isLoading());
    QTRY_VERIFY(s->watchIds().has_value());
    QTRY_VERIFY(!s->openSignals().isEmpty());
    QTRY_VERIFY(!s->sparklines().isEmpty());
  }

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(1400, 900); }
  void cleanup() {
    m_s.reset();
    ThemeController::setDark(true);
  }

  // Closed before any answer came: the late answers touch nothing, and nothing the screen made is
  // left behind (the sanitized run reports what leaks).
  void closedBeforeTheDataArrives() {
    QPointer<MarketsScreen> screen;
    {
      TestWindow w(1400, 900);
      screen = new MarketsScreen;
      w.nav->push(screen);
    }
    QVERIFY(!screen);
    QVERIFY(TestWait::noRequestOut());  // the late answers have come
  }

  void loadsEverything() {
    MarketsScreen* s = open();
    QVERIFY(child<LoadPane>(s, "marketsPane")->showsSpinner());
    waitLoaded(s);
    QCOMPARE(s->table()->model()->rowCount(), 20);
    QCOMPARE(s->page(), 1);
    QVERIFY(s->pages() > 1);
    QCOMPARE(child<QWidget>(s, "marketsPage")->property("text").toString(),
             "Page 1 of " + QString::number(s->pages()));
    QVERIFY(s->subtitle().startsWith("Live · updated "));
    QVERIFY(s->subtitle().endsWith(" · refreshes every 20s"));
    QCOMPARE(child<PageHeader>(s, "marketsHeader")->subtitle(), s->subtitle());
    QTRY_VERIFY(s->findChild<MarketStatsRow*>());
    QTRY_VERIFY(s->findChild<FearGreedCard*>());
    QVERIFY(s->findChild<MarketMoversCard*>());
    QVERIFY(s->table()->showsSparkColumn());
    QVERIFY(s->table()->showsActionColumn());
    QVERIFY(child(s, "watchlistToggle")->isVisible());
    const DevRequest first = listRequests().first();
    QCOMPARE(first.query.query(QUrl::FullyEncoded), "page=1&limit=20&sortBy=rank&sortOrder=asc");
    const DevRequest signalRequest = server().lastRequest("/api/3011/signals");
    QCOMPARE(signalRequest.query.queryItemValue("status"), "open");
    QCOMPARE(signalRequest.query.queryItemValue("limit"), "100");
  }

  void sortRules_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("sent");
    QTest::newRow("price first sorts down") << QStringList{"price"} << "price" << false << "sortBy=price&sortOrder=desc";
    QTest::newRow("price twice sorts up") << QStringList{"price", "price"} << "price" << true
                                         << "sortBy=price&sortOrder=asc";
    QTest::newRow("name sorts up") << QStringList{"name"} << "name" << true << "sortBy=name&sortOrder=asc";
    QTest::newRow("rank again flips") << QStringList{"rank"} << "rank" << false << "sortBy=rank&sortOrder=desc";
    QTest::newRow("24h down") << QStringList{"change24h"} << "change24h" << false
                              << "sortBy=priceChange1d&sortOrder=desc";
    QTest::newRow("new key after a flip") << QStringList{"name", "name", "volume"} << "volume" << false
                                          << "sortBy=volume&sortOrder=desc";
  }
  void sortRules() {
    QFETCH(QStringList, clicks);
    MarketsScreen* s = open();
    waitLoaded(s);
    s->_goToPage(3);
    QTRY_COMPARE(s->page(), 3);
    for (const QString& key : clicks) {
      s->_sortBy(key);
      QVERIFY(s->isLoading());
      QTRY_VERIFY(!s->isLoading());
      QCOMPARE(s->page(), 1);
    }
    QTEST(s->sortKey(), "key");
    QTEST(s->ascending(), "ascending");
    QFETCH(QString, sent);
    QCOMPARE(listRequests().last().query.query(QUrl::FullyEncoded), "page=1&limit=20&" + sent);
  }

  void searchDebounceRestarts() {
    MarketsScreen* s = open();
    waitLoaded(s);
    s->_goToPage(2);
    QTRY_VERIFY(!s->isLoading());
    const int before = int(listRequests().size());
    auto* field = child<TextField>(s, "marketsSearch")->edit();
    // Keys 250 ms apart; each pause is timed, as a slow build can stretch one past the 400 ms wait.
    QElapsedTimer pause;
    qint64 longest = 0;
    for (const char c : {'b', 't', 'c'}) {
      if (c != 'b') {
        QTest::qWait(250);
        longest = std::max(longest, pause.elapsed());
      }
      QTest::keyClick(field, c);
      pause.start();
    }
    if (longest >= 400) QSKIP("a pause between the keys outlasted the search wait on this machine");
    QCOMPARE(int(listRequests().size()), before);  // 500 ms of typing, no request yet
    QTRY_COMPARE(int(listRequests().size()), before + 1);
    QTest::qWait(500);
    QCOMPARE(int(listRequests().size()), before + 1);
    QCOMPARE(listRequests().last().query.queryItemValue("search"), "btc");
    QCOMPARE(listRequests().last().query.queryItemValue("page"), "1");
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(s->table()->model()->asset(0).symbol, "BTC");
  }

  void paging() {
    MarketsScreen* s = open();
    waitLoaded(s);
    auto* prev = child<QAbstractButton>(s, "marketsPrev");
    auto* next = child<QAbstractButton>(s, "marketsNext");
    QVERIFY(!prev->isEnabled());
    QVERIFY(next->isEnabled());
    const int requests = int(listRequests().size());
    s->_goToPage(0);
    s->_goToPage(1);
    s->_goToPage(s->pages() + 1);
    QCOMPARE(int(listRequests().size()), requests);
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE(s->table()->model()->asset(0).rank, 21);
    QCOMPARE(s->page(), 2);
    QVERIFY(prev->isEnabled());
    s->_goToPage(s->pages());
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(!next->isEnabled());
    // A search with one page disables both.
    child<TextField>(s, "marketsSearch")->setText("Bitcoin Cash");
    QTRY_COMPARE(s->total(), 1);
    QVERIFY(!prev->isEnabled());
    QVERIFY(!next->isEnabled());
    QCOMPARE(child<QWidget>(s, "marketsTotal")->property("text").toString(), "1 assets");
  }

  void staleAnswersAreDropped() {
    MarketsScreen* s = open();
    waitLoaded(s);
    // Page 2 is held until page 3, asked after it, has answered and must stay.
    server().scriptFault("GET", kAssetsPath, DevFault{.gated = true});
    s->_goToPage(2);
    // The held answer is page 2's: page 3 is asked for once page 2's read has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", kAssetsPath), 1);
    s->_goToPage(3);
    QTRY_COMPARE(s->table()->model()->asset(0).rank, 41);
    QCOMPARE(server().release("GET", kAssetsPath), 1);
    QVERIFY(TestWait::noRequestOut());  // page 2's answer has come
    QTest::qWait(0);
    QCOMPARE(s->page(), 3);
    QCOMPARE(s->table()->model()->asset(0).rank, 41);
    // A late silent refresh can't undo a sort either.
    server().scriptFault("GET", kAssetsPath, DevFault{.gated = true});
    s->_load(false);
    QTRY_COMPARE(server().heldAt("GET", kAssetsPath), 1);
    s->_sortBy("name");
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(server().release("GET", kAssetsPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the refresh's answer has come
    QTest::qWait(0);
    QCOMPARE(s->page(), 1);
    QCOMPARE(s->table()->model()->asset(0).name.left(1).toUpper(), "A");
  }

  void failuresKeepRowsAndTime() {
    server().scriptFault("GET", kAssetsPath, DevFault{.status = 503});
    MarketsScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(*s->error(), "Could not load market data. Check that the asset service is running.");
    QVERIFY(child(s, "marketsError")->isVisible());
    QCOMPARE(s->subtitle(), "Refreshes every 20s");
    QTest::mouseClick(child<QAbstractButton>(s, "marketsRetry"), Qt::LeftButton);
    QTRY_VERIFY(child(s, "marketsTableCard")->isVisible());
    const QString shown = s->subtitle();
    server().scriptFault("GET", kAssetsPath, DevFault{.status = 200, .body = "not json"});
    const qsizetype asked = listRequests().size();
    s->_load(false);
    QTRY_VERIFY(listRequests().size() > asked);
    QVERIFY(TestWait::noRequestOut());  // the unreadable answer has come
    QTest::qWait(0);
    QVERIFY(!s->error());
    // The rows and their time stay; they are no longer called live, nor said to be refreshing.
    QVERIFY2(shown.startsWith("Live · updated "), qPrintable(shown));
    QCOMPARE(s->subtitle(), "Updated " + shown.mid(QString("Live · updated ").size()).remove(" · refreshes every 20s"));
    QCOMPARE(s->table()->model()->rowCount(), 20);
  }

  // The header says "Live" only while nothing on the page is from before: a failure in the table's
  // place, the rows' stale line or the cards' drops it (the time of the rows stays); what mends it
  // brings it back.
  void headerIsLiveOnlyWhileNothingIsFromBefore_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("the first read fails") << "first";
    QTest::newRow("a search fails over the rows") << "search";
    QTest::newRow("the market cards fail") << "cards";
    QTest::newRow("a market card was never read") << "never";
  }
  void headerIsLiveOnlyWhileNothingIsFromBefore() {
    QFETCH(QString, fault);
    if (fault == "first") server().scriptFault("GET", kAssetsPath, DevFault{.status = 503});
    if (fault == "never")
      server().scriptFault("GET", "/api/3004/assets/fear-greed", DevFault{.status = 500, .body = "{}", .times = -1});
    MarketsScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    QString retry = "marketsRetry";
    if (fault == "search") {
      waitLoaded(s);
      QVERIFY(s->subtitle().startsWith("Live · updated "));
      server().scriptFault("GET", kAssetsPath, DevFault{.status = 500, .body = "{}"});
      child<TextField>(s, "marketsSearch")->setText("bitcoin");
      QTRY_VERIFY(s->staleError().has_value());
      retry = "marketsStaleRetry";
    } else if (fault == "cards") {
      waitLoaded(s);
      QTRY_VERIFY(s->findChild<FearGreedCard*>());
      QVERIFY(s->subtitle().startsWith("Live · updated "));
      server().scriptFault("GET", "/api/3004/assets/fear-greed", DevFault{.status = 500, .body = "{}"});
      s->refreshQuietly();
      QTRY_VERIFY(s->sentimentStale());
      retry = "marketCardsStaleRetry";
    } else if (fault == "never") {
      // The rows and the other cards are read; the missing card's own line says it is missing.
      waitLoaded(s);
      QTRY_VERIFY(s->overview() && !s->sentimentReading());
      QVERIFY(!s->fearGreed() && !s->findChild<FearGreedCard*>());
      QVERIFY(child(s, "marketCardsStale")->isVisible());
      server().clearFaults();
      retry = "marketCardsStaleRetry";
    }
    const QString stale = s->subtitle();
    QCOMPARE(child<PageHeader>(s, "marketsHeader")->subtitle(), stale);
    QVERIFY2(!stale.contains("Live"), qPrintable(stale));
    if (fault == "first")
      QCOMPARE(stale, "Refreshes every 20s");
    else if (fault == "cards" || fault == "never")
      QVERIFY2(stale.startsWith("Updated ") && stale.endsWith(" · refreshes every 20s"), qPrintable(stale));
    else  // the rows are from before: nothing is refreshing them
      QVERIFY2(stale.startsWith("Updated ") && !stale.contains("refreshes"), qPrintable(stale));
    QTRY_COMPARE(Http::inFlightForTests(), 0);
    QTest::mouseClick(child<QAbstractButton>(s, retry), Qt::LeftButton);
    QTRY_VERIFY(s->subtitle().startsWith("Live · updated "));
    QCOMPARE(child<PageHeader>(s, "marketsHeader")->subtitle(), s->subtitle());
  }

  // "Live" only while the rows are younger than a period: a quiet refresh that fails takes it away
  // at once, and so do rows grown older than that (the header follows by itself) while the read on
  // coming back is still out. The next read that answers brings it back.
  void headerIsLiveOnlyWhileTheRowsAreYoung_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a quiet refresh fails") << "fails";
    QTest::newRow("old rows, the read on coming back out") << "aged";
  }
  void headerIsLiveOnlyWhileTheRowsAreYoung() {
    QFETCH(QString, how);
    const int live = MarketsScreen::liveForMs();
    auto restore = qScopeGuard([live] { MarketsScreen::setLiveForMsForTests(live); });
    MarketsScreen* s = open();
    waitLoaded(s);
    auto* header = child<PageHeader>(s, "marketsHeader");
    const QString shown = header->subtitle();
    QVERIFY2(shown.startsWith("Live · updated "), qPrintable(shown));
    const QString notLive = "Updated " + shown.mid(QString("Live · updated ").size());
    // A refresh that failed leaves rows nothing is refreshing: the header does not say it is.
    const QString failed = QString(notLive).remove(" · refreshes every 20s");
    const qsizetype asked = listRequests().size();
    if (how == "fails") {
      server().scriptFault("GET", kAssetsPath, DevFault{.status = 500, .body = "{}"});
      s->_load(false);  // the period's quiet read
    } else {
      MarketsScreen::setLiveForMsForTests(200);
      s->_load(false);  // a read that answers starts the shorter period
      QTRY_VERIFY(listRequests().size() > asked);
      QTRY_VERIFY(!header->subtitle().contains("Live"));
      server().scriptFault("GET", kAssetsPath, DevFault{.gated = true});
      s->refreshQuietly();
    }
    QTRY_VERIFY(listRequests().size() > asked + (how == "aged" ? 1 : 0));
    QTRY_VERIFY2(!header->subtitle().contains("Live"), qPrintable(header->subtitle()));
    if (how == "fails") QCOMPARE(header->subtitle(), failed);
    QVERIFY(header->subtitle().startsWith("Updated "));
    QCOMPARE(s->table()->model()->rowCount(), 20);
    MarketsScreen::setLiveForMsForTests(live);
    if (how == "fails")
      s->_load(false);
    else
      QCOMPARE(server().release("GET", kAssetsPath), 1);
    QTRY_VERIFY2(header->subtitle().startsWith("Live · updated "), qPrintable(header->subtitle()));
  }

  // Two reads of the market cards overlap: the older fails after the newer drew its figures, and is
  // dropped rather than putting a "from before" line over them.
  void anOlderFailedCardsReadIsDropped() {
    MarketsScreen* s = open();
    waitLoaded(s);
    QTRY_VERIFY(s->findChild<FearGreedCard*>() && s->fearGreed());
    const QString path = "/api/3004/assets/fear-greed";
    // The older read is held and then refused; the newer answers at once with another figure.
    server().scriptFault("GET", path, DevFault{.status = 500, .body = "{}", .gated = true});
    server().scriptFault("GET", path, DevFault{.status = 200, .body = R"({"data":{"value":91,"label":"Extreme Greed"}})"});
    s->_loadSentiment();
    QTRY_COMPARE(server().heldAt("GET", path), 1);
    s->_loadSentiment();
    QTRY_COMPARE(s->fearGreed()->value, 91);
    QVERIFY(!s->sentimentStale());
    QCOMPARE(server().release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());  // the older refusal has come
    QTest::qWait(0);
    QVERIFY(!s->sentimentStale());
    QVERIFY(!child(s, "marketCardsStale")->isVisible());
    QCOMPARE(s->fearGreed()->value, 91);
  }

  void connectionErrorWithoutRows() {
    server().scriptFault("GET", kAssetsPath, DevFault{.status = 200, .body = "{broken"});
    MarketsScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(*s->error(), "Connection error. Check your server.");
  }

  void watchlistView() {
    MarketsScreen* s = open();
    waitLoaded(s);
    QCOMPARE(s->watchAssets().size(), 3);
    QTest::mouseClick(child<QAbstractButton>(s, "watchlistToggle"), Qt::LeftButton);
    QVERIFY(s->watchOnly());
    QVERIFY(!child(s, "marketsPagination")->isVisible());
    QCOMPARE(names(s->_visibleAssets()), (QStringList{"Bitcoin", "Ethereum", "Solana"}));
    s->_sortBy("name");
    QCOMPARE(names(s->_visibleAssets()), (QStringList{"Bitcoin", "Ethereum", "Solana"}));
    s->_sortBy("name");
    QCOMPARE(names(s->_visibleAssets()), (QStringList{"Solana", "Ethereum", "Bitcoin"}));
    QCOMPARE(s->page(), 1);
    // Removing every entry through the stars leaves the view and hides the toggle.
    MarketTable* t = s->table();
    while (!s->watchAssets().isEmpty()) {
      const int before = int(s->watchAssets().size());
      QTest::mouseClick(t->view()->viewport(), Qt::LeftButton, {}, t->starRect(0).center());
      QTRY_COMPARE(int(s->watchAssets().size()), before - 1);
    }
    QVERIFY(!s->watchOnly());
    QVERIFY(!child(s, "watchlistToggle")->isVisible());
  }

  void watchlistFailureTellsAndKeepsTheStar() {
    MarketsScreen* s = open();
    waitLoaded(s);
    const auto before = s->watchIds();
    server().scriptFault("PUT", "/api/3004/assets/watchlist/tether", DevFault{.status = 500});
    QVERIFY(clickStar(s, "tether"));
    QTRY_COMPARE(m_s->window.snacks->currentText(), "Could not update your watchlist");
    QCOMPARE(s->watchIds(), before);
  }

  // A star's change whose answer is lost, its confirming read failing too, may have landed: it says
  // so (never "could not"), and the stars show what the next watchlist read finds.
  void aStarWhoseAnswerIsLostShowsWhatTheNextReadFinds() {
    MarketsScreen* s = open();
    waitLoaded(s);
    QVERIFY(!s->watchIds()->contains("tether"));
    DevFault lost;
    lost.drop = true;  // carried out, the answer lost on the way back
    server().scriptFault("PUT", "/api/3004/assets/watchlist/tether", lost);
    server().scriptFault("GET", "/api/3004/assets/watchlist", DevFault{.status = 500, .body = "{}"});
    QVERIFY(clickStar(s, "tether"));
    QTRY_COMPARE(m_s->window.snacks->currentText(), MarketsScreen::kWatchMayHaveChanged);
    QTRY_VERIFY(s->watchIds() && s->watchIds()->contains("tether"));
    QCOMPARE(s->watchAssets().size(), 4);
  }

  // A change answered 200 without its list is settled by reading the watchlist again: the stars
  // follow what the server holds, and the watchlist view stays, instead of every star going out.
  void aChangeAnsweredWithoutItsListIsReadAgain_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("inWatchlistView");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("star on, data an object") << "PUT" << "tether" << false << QByteArray(R"({"data":{}})");
    QTest::newRow("star on, data null") << "PUT" << "tether" << false << QByteArray(R"({"data":null})");
    QTest::newRow("star off in the watchlist view") << "DELETE" << "bitcoin" << true << QByteArray(R"({"ok":true})");
  }
  void aChangeAnsweredWithoutItsListIsReadAgain() {
    QFETCH(QString, method);
    QFETCH(QString, id);
    QFETCH(bool, inWatchlistView);
    QFETCH(QByteArray, body);
    MarketsScreen* s = open();
    waitLoaded(s);
    QCOMPARE(s->watchAssets().size(), 3);
    if (inWatchlistView) {
      QTest::mouseClick(child<QAbstractButton>(s, "watchlistToggle"), Qt::LeftButton);
      QVERIFY(s->watchOnly());
    }
    const bool watching = method == "PUT";
    DevFault answered{.status = 200, .body = body};
    answered.carryOut = true;
    server().scriptFault(method, "/api/3004/assets/watchlist/" + id, answered);
    QVERIFY(clickStar(s, id));
    QTRY_COMPARE(s->watchIds() && s->watchIds()->contains(id), watching);
    QCOMPARE(s->watchAssets().size(), watching ? 4 : 2);
    QCOMPARE(s->watchOnly(), inWatchlistView);
    QVERIFY(m_s->window.snacks->currentText().isEmpty());
  }

  // A second press on a star whose change is still out sends nothing: a double-click stars the
  // market once, not once and then off again.
  void secondPressOnAStarStillOutSendsNothing() {
    MarketsScreen* s = open();
    waitLoaded(s);
    const QString path = "/api/3004/assets/watchlist/tether";
    // Held until released: the second press comes while the change is surely still out.
    server().scriptFault("PUT", path, DevFault{.gated = true});
    int row = -1;
    for (int i = 0; i < s->table()->model()->rowCount(); ++i)
      if (s->table()->model()->asset(i).id == "tether") row = i;
    QVERIFY(row >= 0);
    QVERIFY(!s->watchIds()->contains("tether"));
    const QPoint star = s->table()->starRect(row).center();
    QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, star);
    QTRY_COMPARE(server().lastRequest(path).method, QString("PUT"));
    QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, star);
    server().releaseHeld();
    QTRY_VERIFY(s->watchIds()->contains("tether"));
    QVERIFY(TestWait::noRequestOut());  // anything the second press sent has come
    QTest::qWait(0);
    int puts = 0, deletes = 0;
    for (const DevRequest& r : server().requests()) {
      if (r.path != path) continue;
      puts += r.method == "PUT";
      deletes += r.method == "DELETE";
    }
    QCOMPARE(puts, 1);
    QCOMPARE(deletes, 0);
    QVERIFY(s->watchIds()->contains("tether"));
  }

  // A quiet read asked while a star's change is out, and answered first, does not outrank the
  // change: the change's answer is the newer word, so the star shows it.
  void aChangeAnsweredAfterAQuietReadShowsTheChange() {
    MarketsScreen* s = open();
    waitLoaded(s);
    const QString path = "/api/3004/assets/watchlist/tether";
    server().scriptFault("PUT", path, DevFault{.gated = true});
    QVERIFY(clickStar(s, "tether"));
    QTRY_COMPARE(server().lastRequest(path).method, QString("PUT"));
    // Something else changes the list meanwhile, so the quiet read's answer can be seen landing.
    QVERIFY(QCoro::waitFor(MarketService().removeWatchlist("bitcoin")).has_value());
    s->refreshQuietly();
    QTRY_VERIFY(s->watchIds() && !s->watchIds()->contains("bitcoin"));
    QVERIFY(!s->watchIds()->contains("tether"));
    server().releaseHeld();
    QTRY_VERIFY(s->watchIds()->contains("tether"));
    QCOMPARE(s->watchAssets().size(), 3);
    QVERIFY(m_s->window.snacks->currentText().isEmpty());
  }

  // What the stars show is never undone by an older answer: a watchlist read asked before a star's
  // change answered, or a change sent before another whose answer came first; and a change that may
  // have landed, its reads failing, is read again by the next refresh, and only until one answers.
  void aStarIsNotUndoneByAnOlderAnswer_data() {
    QTest::addColumn<QString>("scene");
    QTest::newRow("a read out when the change answers") << "read";
    QTest::newRow("an older change answering last") << "change";
    QTest::newRow("a change that may have landed") << "doubt";
  }
  void aStarIsNotUndoneByAnOlderAnswer() {
    QFETCH(QString, scene);
    MarketsScreen* s = open();
    waitLoaded(s);
    const QString list = "/api/3004/assets/watchlist";
    // The watchlist as the back end held it before any star moved, with tether when asked.
    auto before = [](bool withTether) {
      QJsonArray rows;
      for (const QString& id : QStringList{"bitcoin", "ethereum", "solana"})
        rows.append(SampleMarkets::byId(id)->toJson());
      if (withTether) rows.append(SampleMarkets::byId("tether")->toJson());
      return DevResponse::data(rows).body;
    };
    auto shows = [s](const QString& id) { return s->watchIds() && s->watchIds()->contains(id); };
    QVERIFY(!shows("tether"));
    if (scene == "read") {
      server().scriptFault("GET", list, DevFault{.status = 200, .body = before(false), .gated = true});
      s->refreshQuietly();
      QTRY_COMPARE(server().heldAt("GET", list), 1);
      QVERIFY(clickStar(s, "tether"));
      QTRY_VERIFY(shows("tether"));
      QCOMPARE(server().release("GET", list), 1);
    } else if (scene == "change") {
      // The older change's answer is the list from before the newer change.
      server().scriptFault("PUT", list + "/tether", DevFault{.status = 200, .body = before(true), .gated = true});
      QVERIFY(clickStar(s, "tether"));
      QTRY_COMPARE(server().heldAt("PUT", list + "/tether"), 1);
      QVERIFY(clickStar(s, "bitcoin"));
      QTRY_VERIFY(!shows("bitcoin"));
      QCOMPARE(server().release("PUT", list + "/tether"), 1);
    } else {
      server().scriptFault("PUT", list + "/tether", DevFault{.drop = true});
      // The change's confirming read and the read after it both fail.
      server().scriptFault("GET", list, DevFault{.status = 500, .body = "{}", .times = 2});
      server().clearRequests();
      QVERIFY(clickStar(s, "tether"));
      QTRY_COMPARE(m_s->window.snacks->currentText(), MarketsScreen::kWatchMayHaveChanged);
      QTRY_COMPARE(m_s->dev.sent(list, "GET"), 2);
      QVERIFY(TestWait::noRequestOut());
      QVERIFY(!shows("tether"));
      server().clearRequests();
      for (ShownTimer* poll : s->findChildren<ShownTimer*>()) Q_EMIT poll->timeout();
      QTRY_VERIFY(shows("tether"));
      QCOMPARE(m_s->dev.sent(list, "GET"), 1);
      // Read once it answered, the list is no longer in doubt: the next refresh leaves it.
      QVERIFY(TestWait::noRequestOut());
      for (ShownTimer* poll : s->findChildren<ShownTimer*>()) Q_EMIT poll->timeout();
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(m_s->dev.sent(list, "GET"), 1);
      return;
    }
    QVERIFY(TestWait::noRequestOut());  // the older answer has come
    QTest::qWait(0);
    if (scene == "read") {
      QVERIFY(shows("tether"));
      QCOMPARE(s->watchAssets().size(), 4);
    } else {
      // The newer change's answer stands: bitcoin off, and tether as the back end held it then.
      QVERIFY(!shows("bitcoin"));
      QVERIFY(!shows("tether"));
      QCOMPARE(s->watchAssets().size(), 2);
    }
  }

  // A star's change whose answer was lost, its own confirming read failing, stays held: the snack
  // says it may have changed, and a press sends nothing (it asks whether to send again). A watchlist
  // read already out when the change was sent, answering after it, tells nothing; the page's next
  // poll tells it with nothing read for the hold: landed, the star as the list says; not landed,
  // a press sends the change as any first press does.
  void aStarInDoubtIsToldByThePagesOwnRead_data() {
    QTest::addColumn<bool>("landed");
    QTest::newRow("landed") << true;
    QTest::newRow("not landed") << false;
  }
  void aStarInDoubtIsToldByThePagesOwnRead() {
    QFETCH(bool, landed);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    auto restore = qScopeGuard([] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1); });
    MarketsScreen* s = open();
    waitLoaded(s);
    const QString list = kWatchlist;
    const QString path = list + "/tether";
    auto shows = [s](const QString& id) { return s->watchIds() && s->watchIds()->contains(id); };
    QVERIFY(!shows("tether"));
    // Out before the change, it reads what stands once it is let go.
    server().scriptFault("GET", list, DevFault{.gated = true});
    s->refreshQuietly();
    QTRY_COMPARE(server().heldAt("GET", list), 1);
    server().scriptFault("PUT", path, landed ? DevFault{.drop = true} : DevFault{.status = 500, .drop = true});
    server().scriptFault("GET", list, DevFault{.status = 500, .body = "{}", .times = 2});
    server().clearRequests();
    QVERIFY(clickStar(s, "tether"));
    QTRY_COMPARE(m_s->window.snacks->currentText(), MarketsScreen::kWatchMayHaveChanged);
    QTRY_COMPARE(m_s->dev.sent(list, "GET"), 2);
    QCOMPARE(server().release("GET", list), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(WriteFlow::heldCount(), 1);
    QVERIFY(!shows("tether"));
    // Held: a press sends nothing, it asks; the user keeps the first.
    QVERIFY(clickStar(s, "tether"));
    QTRY_VERIFY(sendAgainAsked(m_s->window.overlays));
    QTest::mouseClick(sendAgainAsked(m_s->window.overlays)->findChild<QAbstractButton*>("sendAgainCancel"),
                      Qt::LeftButton);
    QTRY_VERIFY(!sendAgainAsked(m_s->window.overlays));
    QCOMPARE(m_s->dev.sent(path, "PUT"), 1);
    QCOMPARE(WriteFlow::heldCount(), 1);

    // The poll reads the watchlist again, as it does: its answer tells.
    server().clearRequests();
    for (ShownTimer* poll : s->findChildren<ShownTimer*>()) Q_EMIT poll->timeout();
    QTRY_COMPARE(WriteFlow::heldCount(), 0);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent(list, "GET"), 1);
    QCOMPARE(shows("tether"), landed);
    if (landed) return;
    QVERIFY(clickStar(s, "tether"));
    QTRY_VERIFY(shows("tether"));
    QVERIFY(!sendAgainAsked(m_s->window.overlays));
    QCOMPARE(m_s->dev.sent(path, "PUT"), 1);
  }

  void withoutSessionNoWatchlistColumn() {
    QCoro::waitFor(AuthService::logout());
    MarketsScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(TestWait::quiet());
    QVERIFY(!s->watchIds());
    QVERIFY(!s->table()->showsActionColumn());
    QVERIFY(!child(s, "watchlistToggle")->isVisible());
    QVERIFY(s->openSignals().isEmpty());
  }

  void newestSignalWinsTheBadge() {
    MarketsScreen* s = open();
    waitLoaded(s);
    // SOL has two open signals; the first of the page (the newest) is kept.
    QVERIFY(s->openSignals().contains("SOL"));
    QCOMPARE(s->openSignals().value("SOL").timeframe, "1h");
    int row = -1;
    for (int i = 0; i < s->table()->model()->rowCount(); ++i)
      if (s->table()->model()->asset(i).symbol == "SOL") row = i;
    QVERIFY(row >= 0);
    QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, s->table()->badgeRect(row).center());
    auto* sheet = qobject_cast<SignalDetailSheet*>(m_s->window.overlays->topContent());
    QVERIFY(sheet);
    QCOMPARE(sheet->signal().id, s->openSignals().value("SOL").id);
    QTest::mouseClick(child<QAbstractButton>(sheet, "signalSheetClose"), Qt::LeftButton);
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
  }

  // A row opens the chart inside the application; the web engine starts only then. From the
  // sheet the chart opens in the browser.
  void rowOpensTheChart() {
    QList<QUrl> opened;
    setOpenerForTests([&](const QUrl& u) {
      opened << u;
      return true;
    });
    MarketsScreen* s = open();
    waitLoaded(s);
    QVERIFY(!s->window()->findChild<WebView*>());
    auto openRow = [&] {
      QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, QPoint(120, 20));
      QTRY_VERIFY(qobject_cast<SymbolChartSheet*>(m_s->window.overlays->topContent()));
    };
    openRow();
    auto* sheet = qobject_cast<SymbolChartSheet*>(m_s->window.overlays->topContent());
    QCOMPARE(sheet->chart()->symbol(), QString("BTC"));
    QCOMPARE(sheet->chart()->height(), 330);  // 320 and the bottom margin
    QTRY_VERIFY(sheet->chart()->initialised());
    QVERIFY(sheet->findChild<WebView*>("inlineChartView"));
    QVERIFY(opened.isEmpty());

    // Whether the snack bar came, not whether it still shows: a slowed build can take its four
    // seconds before the test looks.
    QSignalSpy snacks(m_s->window.snacks, &SnackBarHost::shown);
    QTest::mouseClick(child<QAbstractButton>(sheet, "chartSheetBrowser"), Qt::LeftButton);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(QFileInfo(opened[0].toLocalFile()).fileName(), "tavlen_chart_btc_dark.html");
    QTRY_COMPARE(snacks.size(), 1);
    QCOMPARE(snacks.at(0).at(0).toString(), "Opening BTC chart in your browser…");
    setOpenerForTests([](const QUrl&) { return false; });
    m_s->window.snacks->clear();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    openRow();
    sheet = qobject_cast<SymbolChartSheet*>(m_s->window.overlays->topContent());
    QTest::mouseClick(child<QAbstractButton>(sheet, "chartSheetBrowser"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_s->window.snacks->currentText(), "Could not open the chart", TestTiming::held(15000));
    setOpenerForTests({});
  }

  void bellSetsAnAlert() {
    MarketsScreen* s = open();
    waitLoaded(s);
    QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, s->table()->bellRect(1).center());
    auto* dialog = qobject_cast<QuickAlertDialog*>(m_s->window.overlays->topContent());
    QVERIFY(dialog);
    QTest::mouseClick(child<QAbstractButton>(dialog, "quickAlertSave"), Qt::LeftButton);
    QTRY_VERIFY(m_s->window.snacks->currentText().startsWith("Alert set — we will tell you when ETH rises above "));
  }

  // The keyboard's ring on a coin's star stays on that coin through a refresh that reorders the
  // table: Space then stars the coin that had the ring, not the one that moved into its row.
  void starUnderTheRingFollowsItsCoin() {
    MarketsScreen* s = open();
    waitLoaded(s);
    MarketTableModel* model = s->table()->model();
    QVERIFY(model->rowCount() >= 3);
    QStringList ids;
    for (int i = 0; i < model->rowCount(); ++i) ids << model->asset(i).id;
    const QString coin = ids[1];
    const bool watched = s->watchIds()->contains(coin);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QWidget* view = s->table()->view();
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    for (int i = 0; i < 3 && s->table()->keys()->ringRect() != s->table()->starRect(1); ++i)
      QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(s->table()->keys()->ringRect(), s->table()->starRect(1));
    // The next refresh answers the same coins in the opposite order.
    QStringList reordered = ids;
    std::reverse(reordered.begin(), reordered.end());
    const DevResponse page = DevResponse::paged(int(reordered.size()), 1, int(reordered.size()), [&](int i) {
      return QJsonValue(SampleMarkets::byId(reordered[i])->toJson());
    });
    server().scriptFault("GET", kAssetsPath, DevFault{.status = 200, .body = page.body});
    s->refreshQuietly();
    QTRY_COMPARE(model->asset(0).id, reordered[0]);
    QVERIFY(model->asset(1).id != coin);
    QTest::keyClick(view, Qt::Key_Space);
    const QString path = "/api/3004/assets/watchlist/" + coin;
    QTRY_COMPARE(s->watchIds()->contains(coin), !watched);
    for (const DevRequest& r : server().requests())
      QVERIFY2(!r.path.startsWith("/api/3004/assets/watchlist/") || r.path == path, qPrintable(r.path));
  }

  // In a window too narrow for the whole table, the cell the keys move to is scrolled into view
  // sideways, so the ring (and what Space acts on) is seen.
  void aCellMovedToByKeysIsScrolledIntoViewSideways() {
    MarketsScreen* s = open(800, 600);
    waitLoaded(s);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QWidget* view = s->table()->view();
    QScrollArea* across = nullptr;
    for (QWidget* p = s->table()->parentWidget(); p && !across; p = p->parentWidget())
      if (auto* a = qobject_cast<QScrollArea*>(p); a && a->horizontalScrollBar()->maximum() > 0) across = a;
    QVERIFY2(across && across->horizontalScrollBar()->maximum() > 0, "the table does not scroll sideways at 800 wide");
    QCOMPARE(across->horizontalScrollBar()->value(), 0);
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    for (int i = 0; i < 4 && s->table()->keys()->ringRect() != s->table()->starRect(1); ++i)
      QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(s->table()->keys()->ringRect(), s->table()->starRect(1));
    QTRY_VERIFY(across->horizontalScrollBar()->value() > 0);
    const QRect star(view->mapTo(across->viewport(), s->table()->starRect(1).topLeft()), s->table()->starRect(1).size());
    QVERIFY2(across->viewport()->rect().contains(star),
             qPrintable(QString("star at %1..%2 in a view %3 wide").arg(star.left()).arg(star.right()).arg(across->viewport()->width())));
  }

  void exportWritesTheShownRows() {
    QTemporaryDir downloads;
    ExportService::setTargetDirForTests(downloads.path() + "/Downloads");
    MarketsScreen* s = open();
    waitLoaded(s);
    s->_goToPage(2);
    QTRY_VERIFY(!s->isLoading());
    auto* button = child<ExportButton>(s, "exportButton");
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), "Saved to Downloads: tavlen-markets-page-2.xlsx");
    QJsonObject body = server().lastRequest("/api/3001/user/export/xlsx").jsonObject();
    QCOMPARE(body.value("sheetName").toString(), "Markets (page 2)");
    QCOMPARE(body.value("rows").toArray().size(), 20);
    QCOMPARE(body.value("rows").toArray().first().toObject().value("rank").toInt(), 21);
    QCOMPARE(body.value("columns").toArray().size(), 8);
    // In the watchlist view the watchlist's rows go out under the current page's names.
    QTest::mouseClick(child<QAbstractButton>(s, "watchlistToggle"), Qt::LeftButton);
    QTRY_VERIFY(!button->busy());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), "Saved to Downloads: tavlen-markets-page-2-1.xlsx");
    body = server().lastRequest("/api/3001/user/export/xlsx").jsonObject();
    QCOMPARE(body.value("sheetName").toString(), "Markets (page 2)");
    QCOMPARE(body.value("rows").toArray().size(), 3);
    ExportService::setTargetDirForTests({});
  }

  // One coin the server has not quoted yet (a null price) keeps the tab: its row shows a dash, the
  // others their prices, the stars and the movers stay, the watchlist sorts it last and the export
  // leaves its cell empty.
  void aCoinWithoutAPriceKeepsItsRow() {
    QTemporaryDir downloads;
    ExportService::setTargetDirForTests(downloads.path() + "/Downloads");
    server().setUnquoted("ETH");
    MarketsScreen* s = open();
    waitLoaded(s);
    QCOMPARE(s->table()->model()->rowCount(), 20);
    QVERIFY(s->table()->showsActionColumn());
    QTRY_VERIFY(s->findChild<MarketMoversCard*>());
    MarketTableModel* model = s->table()->model();
    const int eth = rowOf(model, "ETH"), btc = rowOf(model, "BTC");
    QVERIFY(eth >= 0 && btc >= 0);
    QCOMPARE(model->index(eth, MarketTableModel::Price).data().toString(), QString::fromUtf8("\u2014"));
    QVERIFY(model->index(btc, MarketTableModel::Price).data().toString().startsWith("$"));

    QTest::mouseClick(child<QAbstractButton>(s, "watchlistToggle"), Qt::LeftButton);
    QVERIFY(s->watchOnly());
    s->_sortBy("price");
    QCOMPARE(s->_visibleAssets().last().symbol, "ETH");
    s->_sortBy("price");
    QCOMPARE(s->_visibleAssets().last().symbol, "ETH");

    auto* button = child<ExportButton>(s, "exportButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!server().lastRequest("/api/3001/user/export/xlsx").path.isEmpty());
    const QJsonArray rows = server().lastRequest("/api/3001/user/export/xlsx").jsonObject().value("rows").toArray();
    QCOMPARE(rows.size(), 3);
    for (const QJsonValue& row : rows) {
      const bool unquoted = row.toObject().value("symbol").toString() == "ETH";
      QCOMPARE(row.toObject().value("price").isNull(), unquoted);
      QCOMPARE(row.toObject().value("price").isDouble(), !unquoted);
    }
    QTRY_VERIFY(!button->busy());
    ExportService::setTargetDirForTests({});
  }

  // One coin's figure of another kind (a change written as text, a price as an object or a flag)
  // costs that cell alone: the tab loads, the cell shows a dash, the other coins and the movers stay.
  void aFigureOfAnotherKindCostsItsCell_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("column");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("1h change as text") << "priceChange1h" << int(MarketTableModel::Change1h) << QJsonValue("2.5");
    QTest::newRow("24h change n/a") << "priceChange1d" << int(MarketTableModel::Change24h) << QJsonValue("n/a");
    QTest::newRow("price an object") << "price" << int(MarketTableModel::Price) << QJsonValue(QJsonObject{{"usd", 1}});
    QTest::newRow("cap a flag") << "marketCap" << int(MarketTableModel::MarketCap) << QJsonValue(true);
    // The rank comes in the movers too: a coin there with a rank of another kind is unranked.
    QTest::newRow("rank as text") << "rank" << int(MarketTableModel::Rank) << QJsonValue("2");
  }
  void aFigureOfAnotherKindCostsItsCell() {
    QFETCH(QString, member);
    QFETCH(int, column);
    QFETCH(QJsonValue, value);
    server().changeRow({"/api/3004/assets", "symbol", "ETH", member, value});
    MarketsScreen* s = open();
    waitLoaded(s);
    QVERIFY(!child<LoadPane>(s, "marketsPane")->showsFailure());
    QCOMPARE(s->table()->model()->rowCount(), 20);
    QTRY_VERIFY(s->findChild<MarketMoversCard*>());
    MarketTableModel* model = s->table()->model();
    const int eth = rowOf(model, "ETH"), btc = rowOf(model, "BTC");
    QVERIFY(eth >= 0 && btc >= 0);
    const QString dash = QString::fromUtf8("\u2014");
    QCOMPARE(model->index(eth, column).data().toString(), dash);
    QVERIFY(model->index(btc, column).data().toString() != dash);
  }

  // One coin the page cannot read (its name or icon of another kind, no id): that coin alone is
  // left out, the others and the movers stay, and a line says how many coins could not be read.
  void aCoinThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("name a number") << "name" << QJsonValue(5);
    QTest::newRow("icon a number") << "icon" << QJsonValue(5);
    QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
  }
  void aCoinThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    server().changeRow({"/api/3004/assets", "symbol", "ETH", member, value});
    MarketsScreen* s = open();
    waitLoaded(s);
    QVERIFY(!child<LoadPane>(s, "marketsPane")->showsFailure());
    MarketTableModel* model = s->table()->model();
    QCOMPARE(model->rowCount(), 19);
    QCOMPARE(rowOf(model, "ETH"), -1);
    QVERIFY(rowOf(model, "BTC") >= 0);
    QTRY_VERIFY(s->findChild<MarketMoversCard*>());
    QWidget* line = child<QWidget>(s, "marketsLeftOut");
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(child<TextLabel>(s, "marketsLeftOutText")->text(), "1 coin could not be read.");
    QVERIFY(!child<QWidget>(s, "marketsStale")->isVisible());
  }

  void exportRowReadsUnrankedAsTheMarker() {
    MarketAsset a;
    a.name = "New";
    const QJsonObject row = MarketsScreen::exportRow(a);
    QCOMPARE(row.value("rank").toInt(), 9999999);
    QCOMPARE(row.keys().size(), 8);
  }

  void cardsShareARowFrom1000_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("1000") << 1000 << true;
    QTest::newRow("999") << 999 << false;
  }
  void cardsShareARowFrom1000() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    MarketsScreen* s = open(width, 900);
    QTRY_VERIFY(s->findChild<MarketMoversCard*>() && s->findChild<FearGreedCard*>());
    QTest::qWait(50);
    auto* fg = s->findChild<FearGreedCard*>();
    auto* movers = s->findChild<MarketMoversCard*>();
    QCOMPARE(fg->y() == movers->y(), sideBySide);
    if (sideBySide) QCOMPARE(movers->width(), 340);
  }

  // The 30-minute sentiment reload updates the movers card in place: the chosen tab stays.
  void moversKeepTheirTabAcrossReload() {
    MarketsScreen* s = open();
    QTRY_VERIFY(s->findChild<MarketMoversCard*>());
    auto* movers = s->findChild<MarketMoversCard*>();
    movers->choose(2);
    const int reads = int(m_s->dev.server().requests().size());
    s->_loadSentiment();
    QTRY_VERIFY(m_s->dev.server().requests().size() >= reads + 2);
    QVERIFY(TestWait::noRequestOut());  // both answers have come
    QTest::qWait(0);
    QCOMPARE(s->findChild<MarketMoversCard*>(), movers);
    QCOMPARE(movers->shownTab(), 2);
  }

  // A read of the market cards that fails keeps the cards read before under the stale line with
  // Retry; Retry reads them again and the line goes.
  void failedCardsReadKeepsThemAndSaysSo_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("overview refused") << "/api/3004/assets/overview" << 500 << QByteArray("{}");
    QTest::newRow("overview with nothing in it") << "/api/3004/assets/overview" << 200 << QByteArray(R"({"data":{}})");
    QTest::newRow("fear and greed refused") << "/api/3004/assets/fear-greed" << 500 << QByteArray("{}");
  }
  void failedCardsReadKeepsThemAndSaysSo() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    MarketsScreen* s = open();
    QTRY_VERIFY(s->findChild<MarketStatsRow*>() && s->findChild<FearGreedCard*>() && s->findChild<MarketMoversCard*>());
    QVERIFY(!child(s, "marketCardsStale")->isVisible());
    const auto cardsShown = [s] {
      QList<QWidget*> cards{s->findChild<MarketStatsRow*>(), s->findChild<FearGreedCard*>(), s->findChild<MarketMoversCard*>()};
      return std::all_of(cards.begin(), cards.end(), [](QWidget* c) { return c && c->isVisible(); });
    };
    server().scriptFault("GET", path, DevFault{.status = status, .body = body});
    s->refreshQuietly();
    QTRY_VERIFY(s->sentimentStale());
    QVERIFY(child(s, "marketCardsStale")->isVisible());
    QCOMPARE(child<TextLabel>(s, "marketCardsStaleText")->text(), MarketsScreen::kSentimentStale);
    QTRY_VERIFY(cardsShown());
    QTest::mouseClick(child<QAbstractButton>(s, "marketCardsStaleRetry"), Qt::LeftButton);
    QTRY_VERIFY(!s->sentimentStale());
    QVERIFY(!child(s, "marketCardsStale")->isVisible());
    QTRY_VERIFY(cardsShown());
  }

  // The reads beside the rows that fail when the tab first opens (the market overview, Fear & Greed,
  // the watchlist; in some rows the rows too): what each would show is absent and a line names it.
  // Retry pressed from the keyboard, or the 20-second poll alone, reads each again once, and no read
  // that answered; what they show comes and the lines go.
  void firstFailedReadsBesideTheRowsComeBack_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("retry");  // the Retry pressed; empty for the poll's tick
    const QStringList everything{kAssetsPath, kOverview, kFearGreed, kWatchlist};
    QTest::newRow("everything, the page's Retry") << everything << "marketsRetry";
    QTest::newRow("everything, the poll") << everything << QString();
    QTest::newRow("the overview, the cards' Retry") << QStringList{kOverview} << "marketCardsStaleRetry";
    QTest::newRow("fear and greed, the cards' Retry") << QStringList{kFearGreed} << "marketCardsStaleRetry";
    QTest::newRow("both cards, the poll") << QStringList{kOverview, kFearGreed} << QString();
    QTest::newRow("the watchlist, its Retry") << QStringList{kWatchlist} << "watchlistStaleRetry";
    QTest::newRow("cards and watchlist, the poll") << QStringList{kOverview, kFearGreed, kWatchlist} << QString();
    QTest::newRow("the signal badges, their Retry") << QStringList{kOpenSignals} << "signalBadgesStaleRetry";
    QTest::newRow("badges and watchlist, the poll") << QStringList{kOpenSignals, kWatchlist} << QString();
  }
  void firstFailedReadsBesideTheRowsComeBack() {
    QFETCH(QStringList, failing);
    QFETCH(QString, retry);
    for (const QString& path : failing) server().scriptFault("GET", path, DevFault{.status = 503});
    MarketsScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    const bool overview = failing.contains(kOverview), fearGreed = failing.contains(kFearGreed);
    QCOMPARE(s->overview().has_value(), !overview);
    QCOMPARE(s->fearGreed().has_value(), !fearGreed);
    QCOMPARE(s->watchIds().has_value(), !failing.contains(kWatchlist));
    QCOMPARE(s->findChild<MarketStatsRow*>() != nullptr, !overview);
    QCOMPARE(s->findChild<FearGreedCard*>() != nullptr, !fearGreed);
    QCOMPARE(child(s, "marketCardsStale")->isVisible(), overview || fearGreed);
    const QString said = child<TextLabel>(s, "marketCardsStaleText")->text();
    QCOMPARE(said.contains(MarketsScreen::kOverviewFailed), overview);
    QCOMPARE(said.contains(MarketsScreen::kFearGreedFailed), fearGreed);
    QVERIFY2(!said.contains(MarketsScreen::kSentimentStale), qPrintable(said));  // nothing is from before
    QCOMPARE(child(s, "watchlistStale")->isVisible(), failing.contains(kWatchlist));
    // No badge is no open signal only when the badges were read; with the rows failed, no line over them.
    const bool badges = failing.contains(kOpenSignals);
    QCOMPARE(s->openSignals().isEmpty(), badges);
    QCOMPARE(child(s, "signalBadgesStale")->isVisible(), badges && !failing.contains(kAssetsPath));
    if (badges) QCOMPARE(child<TextLabel>(s, "signalBadgesStaleText")->text(), MarketsScreen::kSignalBadgesFailed);
    QCOMPARE(s->error().has_value(), failing.contains(kAssetsPath));

    server().clearRequests();
    if (retry.isEmpty()) {
      for (ShownTimer* poll : s->findChildren<ShownTimer*>())
        if (poll->interval() == 20 * 1000) Q_EMIT poll->timeout();
    } else {
      QWidget* button = child(s, retry);
      s->window()->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(s->window()));
      button->setFocus();
      QVERIFY(button->hasFocus());
      QTest::keyClick(button, Qt::Key_Space);
    }
    QTRY_VERIFY(s->overview() && s->fearGreed() && s->watchIds());
    QTRY_VERIFY(s->findChild<MarketStatsRow*>() && s->findChild<FearGreedCard*>() && s->findChild<MarketMoversCard*>());
    QTRY_VERIFY(!child(s, "marketCardsStale")->isVisible());
    QVERIFY(!child(s, "watchlistStale")->isVisible());
    QTRY_VERIFY(!s->openSignals().isEmpty());
    QVERIFY(!child(s, "signalBadgesStale")->isVisible());
    QVERIFY(!s->error());
    QVERIFY(TestWait::noRequestOut());
    for (const QString& path : {kOverview, kFearGreed, kWatchlist, kOpenSignals})
      QCOMPARE(m_s->dev.sent(path, "GET"), failing.contains(path) ? 1 : 0);
    QTRY_VERIFY2(s->subtitle().startsWith("Live · updated "), qPrintable(s->subtitle()));
  }

  // A card's read again still out when the next tick or Retry comes is left to answer: no second
  // read outdates it, and its answer shows the card.
  void aCardReadStillOutIsNotAskedAgain() {
    server().scriptFault("GET", kOverview, DevFault{.status = 503});
    MarketsScreen* s = open();
    QTRY_VERIFY(child(s, "marketCardsStale")->isVisible());
    QVERIFY(TestWait::noRequestOut());
    server().scriptFault("GET", kOverview, DevFault{.gated = true});
    server().clearRequests();
    ShownTimer* poll = nullptr;
    for (ShownTimer* t : s->findChildren<ShownTimer*>())
      if (t->interval() == 20 * 1000) poll = t;
    QVERIFY(poll);
    Q_EMIT poll->timeout();
    QTRY_COMPARE(server().heldAt("GET", kOverview), 1);
    Q_EMIT poll->timeout();
    QTest::mouseClick(child<QAbstractButton>(s, "marketCardsStaleRetry"), Qt::LeftButton);
    QCOMPARE(server().release("GET", kOverview), 1);
    QTRY_VERIFY(s->findChild<MarketStatsRow*>() && s->overview());
    QTRY_VERIFY(!child(s, "marketCardsStale")->isVisible());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent(kOverview, "GET"), 1);
  }

  // A search that fails from a later page leaves that page's rows shown under the stale line. A quiet
  // refresh (the 20-second poll, coming back to the tab) asks for the search the user asked for, not
  // the rows shown; the line and Retry stay until that search's rows are shown.
  void quietRefreshAfterAFailedSearchAsksForIt_data() {
    QTest::addColumn<bool>("refreshFailsToo");
    QTest::newRow("the refresh answers") << false;
    QTest::newRow("the refresh fails too") << true;
  }
  void quietRefreshAfterAFailedSearchAsksForIt() {
    QFETCH(bool, refreshFailsToo);
    MarketsScreen* s = open();
    waitLoaded(s);
    s->_goToPage(2);
    QTRY_COMPARE(s->page(), 2);
    QTRY_VERIFY(!s->isLoading());
    server().scriptFault("GET", kAssetsPath, DevFault{.status = 500, .body = "{}"});
    child<TextField>(s, "marketsSearch")->setText("bitcoin");
    QTRY_VERIFY(s->staleError().has_value());
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(s->shownSearch(), QString());
    if (refreshFailsToo) {
      server().scriptFault("GET", kAssetsPath, DevFault{.status = 500, .body = "{}"});
      server().clearRequests();
      s->refreshQuietly();
      QTRY_COMPARE(listRequests().size(), 1);
      QCOMPARE(listRequests().first().query.queryItemValue("search"), QString("bitcoin"));
      QTRY_COMPARE(Http::inFlightForTests(), 0);
      // Still the rows from before, still said so, with Retry.
      QVERIFY(s->staleError().has_value());
      QVERIFY(child(s, "marketsStale")->isVisible());
      QCOMPARE(s->page(), 2);
      QCOMPARE(s->table()->model()->asset(0).rank, 21);
    }
    server().clearRequests();
    s->refreshQuietly();
    QTRY_COMPARE(listRequests().size(), 1);
    const DevRequest asked = listRequests().first();
    QCOMPARE(asked.query.queryItemValue("page"), QString("1"));
    QCOMPARE(asked.query.queryItemValue("search"), QString("bitcoin"));
    QTRY_VERIFY(!s->staleError());
    QCOMPARE(s->shownSearch(), QString("bitcoin"));
    QCOMPARE(s->page(), 1);
    QCOMPARE(s->table()->model()->asset(0).name, QString("Bitcoin"));
    QVERIFY(!child(s, "marketsStale")->isVisible());
    QVERIFY(child(s, "marketsTableCard")->isVisible());
  }

  // The page loaded, wide and narrow, in each theme's colours (kept as pictures under TAVLEN_SHOTS).
  void screenshots() {
    for (int width : {1400, 800})
      for (bool dark : {true, false}) {
        ThemeController::setDark(dark);
        m_s.reset();  // one back end at a time: each gives the API base back as it goes
        m_s = std::make_unique<SignedInWindow>(width, 1200);
        waitLoaded(open(width, 1200));
        const QImage shot =
            takeShot(&m_s->window.root, QString("markets_%1_%2.png").arg(width).arg(dark ? "dark" : "light"));
        QCOMPARE(shot.size(), QSize(width, 1200) * shot.devicePixelRatio());
        const int lightness = meanLightness(shot);
        QVERIFY2(dark ? lightness < 96 : lightness > 160, qPrintable(QString::number(lightness)));
      }
  }
};

TAVLEN_TEST(TestWatchlistOrder);
TAVLEN_TEST(TestMarketsScreen);
#include "test_markets_screen.moc"
