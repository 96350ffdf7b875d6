/*
 * Qt Test suite that drives the achievements, wrapped recap and trader card screens inside a
 * signed-in window whose development server answers the position-history request as each test
 * scripts it. init builds a fresh window and finds the first exchange connection's history path.
 * answerHistory scripts that path with a reply built by recapReply, and open pushes a screen and
 * waits for its load to end. Data-driven rows feed screen factories or TradeRecap values into
 * shared test bodies, while the page builder, grid columns and money formatting are checked as
 * plain functions. cleanup drops the window and clears the export service's folder overrides so no
 * test inherits another's setup.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "history_fixtures.h"
#include "screens/achievements_screen.h"
#include "screens/trader_card_screen.h"
#include "screens/wrapped_screen.h"
#include "services/exchange_service.h"
#include "services/export_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/text_label.h"
#include "widgets/history/achievement_grid.h"
#include "widgets/history/recap_pager.h"
#include "widgets/history/trader_card.h"
#include "widgets/kit/button.h"
#include "widgets/common/toast.h"

namespace {

using RecapScreenMaker = std::function<RecapLoadPage*(const QString& connectionId)>;

// A position-history reply holding closed positions with the given nets, a day apart; a NaN net
// is a position sent with a null pnl.
QByteArray recapReply(const QList<double>& nets) {
  // Each position's tradeId is its index, and its symbol alternates BTCUSDT for even and ETHUSDT
  // for odd indexes. The day is index + 1 padded to two digits, so index 0 gives day 01 and index
  // 9 gives day 10.
  QJsonArray positions;
  for (qsizetype i = 0; i < nets.size(); ++i) {
    positions.append(QJsonObject{{"tradeId", QString::number(i)},
                                 {"symbol", i % 2 ? "ETHUSDT" : "BTCUSDT"},
                                 {"side", "long"},
                                 {"size", 1},
                                 {"entryPrice", 100},
                                 {"leverage", 2},
                                 {"pnl", std::isnan(nets[i]) ? QJsonValue(QJsonValue::Null) : QJsonValue(nets[i])},
                                 {"fee", 0},
                                 {"funding", 0},
                                 {"status", "closed"},
                                 {"openedAt", QString("2026-03-%1T10:00:00Z").arg(i + 1, 2, 10, QChar('0'))},
                                 {"closedAt", QString("2026-03-%1T12:00:00Z").arg(i + 1, 2, 10, QChar('0'))}});
  }
  // The positions are wrapped as {"data":{"positions":[...]}}, the same envelope that
  // wrappedEmptyAndOpenOnly builds by hand.
  return QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", positions}}}}).toJson();
}

// The failure's text while it shows; empty otherwise.
QString recapErrorText(QWidget* page) {
  auto* text = page->findChild<TextLabel*>("recapError");
  // isVisibleTo(page) asks whether the label would show once the page shows, so the result does
  // not depend on the top-level window being on screen.
  return text && text->isVisibleTo(page) ? text->text() : QString();
}

}  // namespace

// Registering the std::function type lets QTest::addColumn and QFETCH carry screen factories
// through the data tables.
Q_DECLARE_METATYPE(RecapScreenMaker)

// The achievements, the recap pages and the trader card against the development back end.
class TestRecapScreens : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  // Id of the first connection ExchangeService lists when init runs; every screen under test is
  // opened for it.
  QString m_connectionId;
  // Endpoint on which the history faults are scripted; it must match the request the screens send,
  // or the real dev-server reply comes back instead.
  QString m_historyPath;

  // Answers the history request with a 200 and recapReply(nets), so a test picks the exact trades
  // a screen sees.
  void answerHistory(const QList<double>& nets) {
    m_s->dev.server().scriptFault("GET", m_historyPath, DevFault{.status = 200, .body = recapReply(nets)});
  }
  template <class Screen>
  Screen* open(Screen* screen) {
    m_s->window.nav->push(screen);
    // On a 10 s timeout this returns nullptr, and each caller's QVERIFY turns that into a failure
    // instead of a null dereference.
    if (!TestWait::until([&] { return !screen->isLoading(); }, 10000)) return nullptr;
    return screen;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1100, 800);
    // Blocks until the listing task finishes; with no connection at all, nothing can be opened, so
    // the test stops here.
    const auto connections = TestAwait::finish(ExchangeService().list());
    QVERIFY(connections && !connections->isEmpty());
    m_connectionId = connections->first().id;
    m_historyPath = "/api/3006/exchange/connections/" + m_connectionId + "/position-history";
  }
  void cleanup() {
    // Destroys the window and its screens before the next init builds a new one.
    m_s.reset();
    // Both saving tests point exports at temporary folders; resetting them here keeps later tests
    // on the defaults.
    ExportService::setTargetDirForTests({});
    ExportService::setStandardFoldersForTests({}, {});
  }

  // Each screen type meets two failures: a 503 whose message must appear word for word, and a
  // dropped request that must give the generic text.
  void failedLoadShowsTheErrorAndRetry_data() {
    QTest::addColumn<RecapScreenMaker>("make");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");
    const RecapScreenMaker achievements = [](const QString& id) { return new AchievementsScreen(id, "Achievements"); };
    const RecapScreenMaker wrapped = [](const QString& id) { return new WrappedScreen(id, "your account"); };
    const RecapScreenMaker card = [](const QString& id) { return new TraderCardScreen(id, "Tavlen Trader"); };
    const QString refused = "History is resting";
    const QString lost = "Could not load position history.";
    QTest::newRow("achievements refused") << achievements << false << refused;
    QTest::newRow("achievements no answer") << achievements << true << lost;
    QTest::newRow("wrapped refused") << wrapped << false << refused;
    QTest::newRow("wrapped no answer") << wrapped << true << lost;
    QTest::newRow("trader card refused") << card << false << refused;
    QTest::newRow("trader card no answer") << card << true << lost;
  }
  void failedLoadShowsTheErrorAndRetry() {
    QFETCH(RecapScreenMaker, make);
    QFETCH(bool, drop);
    QFETCH(QString, text);
    // In the drop case times is -1, and the fault is lifted only by clearFaults before the retry.
    m_s->dev->scriptFault("GET", m_historyPath,
                          drop ? DevFault{.times = -1, .drop = true} : DevFault{.status = 503, .body = R"({"message":"History is resting"})"});
    RecapLoadPage* page = open(make(m_connectionId));
    QVERIFY(page);
    // error() is optional; value_or("none") makes a missing error fail the comparison with a
    // readable value.
    QCOMPARE(page->error().value_or("none"), text);
    // Polled, since the label may be filled in after the load ends.
    QTRY_COMPARE(recapErrorText(page), text);
    // Nothing that reads as an empty history, and no way to save an image of nothing.
    QVERIFY(!page->findChild<AchievementGrid*>());
    QVERIFY(!page->findChild<QWidget*>("wrappedEmpty"));
    QVERIFY(!page->findChild<TraderCard*>());
    if (auto* a = qobject_cast<AchievementsScreen*>(page)) QVERIFY(a->subtitle().isEmpty());
    // Clearing the faults lets the retry reach the dev server's own history, so the reload should
    // succeed.
    m_s->dev.server().clearFaults();
    auto* retry = page->findChild<QAbstractButton*>("recapRetry");
    QVERIFY(retry);
    retry->click();
    // The spinner takes the failure's place at once: the two never show together.
    for (QWidget* w : page->findChildren<QWidget*>("recapError")) QVERIFY(!w->isVisibleTo(page));
    QVERIFY(page->isLoading());
    // The reload is asynchronous: the page stays in loading until the real reply arrives.
    QTRY_VERIFY(!page->isLoading() && !page->error());
    QVERIFY(recapErrorText(page).isEmpty());
    QVERIFY(page->content() && page->content()->isVisibleTo(page));
  }

  // A trade sent without its result: each page keeps the others' figures and says how many it left
  // out; a history whose every trade is whole says nothing.
  void aTradeWithoutItsResultIsSaid_data() {
    QTest::addColumn<RecapScreenMaker>("make");
    QTest::newRow("achievements") << RecapScreenMaker([](const QString& id) { return new AchievementsScreen(id, "Achievements"); });
    QTest::newRow("wrapped") << RecapScreenMaker([](const QString& id) { return new WrappedScreen(id, "your account"); });
    QTest::newRow("trader card") << RecapScreenMaker([](const QString& id) { return new TraderCardScreen(id, "Tavlen Trader"); });
  }
  void aTradeWithoutItsResultIsSaid() {
    QFETCH(RecapScreenMaker, make);
    // The middle net is NaN, so one position comes with a null pnl, and the note must count
    // exactly 1.
    answerHistory({5, std::nan(""), -2});
    RecapLoadPage* page = open(make(m_connectionId));
    QVERIFY(page && !page->error());
    auto* note = page->findChild<TextLabel*>("recapShort");
    QVERIFY(note && note->isVisibleTo(page));
    QCOMPARE(note->text(), "1 trade came without all its figures and is left out of the totals it lacks.");
    QVERIFY(page->content() && page->content()->isVisibleTo(page));
    // Read again whole, the line goes.
    answerHistory({5, 1, -2});
    // _load re-fetches directly, without going through the retry button.
    page->_load();
    QTRY_VERIFY(!page->isLoading() && page->content());
    // Polled, because the note goes away only once the whole reply has been applied.
    QTRY_VERIFY(!page->findChild<TextLabel*>("recapShort"));
  }

  void achievementsGrid() {
    // Ten closed trades, seven winning 5 and three losing 1; the screen is expected to unlock 6 of
    // its 11 achievements.
    answerHistory({5, 5, 5, -1, 5, 5, -1, 5, 5, -1});
    auto* screen = open(new AchievementsScreen(m_connectionId, "Achievements"));
    QVERIFY(screen);
    QCOMPARE(screen->subtitle(), QString("6 of 11 unlocked"));
    AchievementGrid* grid = nullptr;
    QTRY_VERIFY((grid = screen->findChild<AchievementGrid*>()));
    // One tile per achievement, matching the 11 in the subtitle.
    QCOMPARE(grid->tiles().size(), 11);
    // Waits for layout, so the width checks below are not made on unsized tiles.
    QTRY_VERIFY(grid->isVisible() && grid->tiles().first()->width() > 100);
    for (QWidget* tile : grid->tiles()) {
      QVERIFY(tile->width() <= AchievementGrid::kMaxTile);
      // Height must be width / 1.35 within one pixel, so a 270 px wide tile must be 199 to 201 px
      // tall.
      QVERIFY2(std::abs(tile->width() / 1.35 - tile->height()) <= 1,
               qPrintable(QString("%1x%2").arg(tile->width()).arg(tile->height())));
    }
  }

  void gridColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The rows sit on both sides of each threshold (240/241 and 492/493), so moving a boundary by
    // one pixel fails a row.
    QTest::newRow("240") << 240 << 1;
    QTest::newRow("241") << 241 << 2;
    QTest::newRow("492") << 492 << 2;
    QTest::newRow("493") << 493 << 3;
    QTest::newRow("1000") << 1000 << 5;
  }
  void gridColumns() {
    QFETCH(int, width);
    QTEST(AchievementGrid::columnsFor(width), "columns");
  }

  void recapPages_data() {
    QTest::addColumn<TradeRecap>("recap");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QString>("emoji");
    // Caption separator: a middle dot with a space on each side.
    const QString dot = QString::fromUtf8(" \u00b7 ");
    TradeRecap half;
    half.wins = 5;
    half.losses = 5;
    // At exactly 5 of 10 the rate is 50% and takes the first colour; at 4 wins of 9 trades (44.4%,
    // shown as 44%) the colour changes, so half counts on the upper side.
    QTest::newRow("exactly half") << half << 2 << "50%" << "win rate" + dot + "5W / 5L" << QColor(0xFF00E5A0u)
                                  << QString::fromUtf8("\U0001F3AF");
    TradeRecap fourFive;
    fourFive.wins = 4;
    fourFive.losses = 5;
    QTest::newRow("4 to 5") << fourFive << 2 << "44%" << "win rate" + dot + "4W / 5L" << QColor(0xFFFF8A5Cu)
                            << QString::fromUtf8("\U0001F3AF");
    TradeRecap evens;
    evens.trades = 3;
    // Three trades with no wins or losses give 0% and 0W / 0L, so the rate must survive a zero
    // denominator.
    QTest::newRow("evens only") << evens << 2 << "0%" << "win rate" + dot + "0W / 0L" << QColor(0xFFFF8A5Cu)
                                << QString::fromUtf8("\U0001F3AF");
    // With no win, the best-trade page still shows a signed zero rather than nothing.
    QTest::newRow("no win: best trade") << evens << 3 << "+$0.00" << "best trade" << QColor(0xFF11998Eu)
                                        << QString::fromUtf8("\U0001F3C6");
    TradeRecap noSymbols;
    noSymbols.trades = 2;
    noSymbols.mostTradedCount = 0;
    // A most-traded count of 0 shows an em dash in place of a symbol.
    QTest::newRow("no symbol") << noSymbols << 4 << QString::fromUtf8("\u2014")
                               << "most traded" + dot + "0" + QString::fromUtf8("\u00d7") << QColor(0xFFF7971Eu)
                               << QString::fromUtf8("\u2764\uFE0F");
    QTest::newRow("net 0") << evens << 6 << "+$0.00" << "net realized P&L" << QColor(0xFF00E5A0u)
                           << QString::fromUtf8("\U0001F911");
    TradeRecap lost;
    lost.net = -1234.5;
    // -1234.5 is shortened to one decimal in thousands: -$1.2K.
    QTest::newRow("net negative") << lost << 6 << "-$1.2K" << "net realized P&L" << QColor(0xFFFF5C5Cu)
                                  << QString::fromUtf8("\U0001F605");
    // The first page's caption is the name passed to build, not a figure from the recap.
    QTest::newRow("first page") << lost << 0 << "Tavlen\nWrapped" << "your account" << QColor(0xFF6C63FFu)
                                << QString::fromUtf8("\u2728");
  }
  void recapPages() {
    QFETCH(TradeRecap, recap);
    QFETCH(int, index);
    const QList<RecapPage> pages = RecapPage::build(recap, "your account");
    // Every row expects nine pages, whatever the recap holds.
    QCOMPARE(pages.size(), 9);
    QTEST(pages[index].value, "value");
    QTEST(pages[index].caption, "caption");
    QTEST(pages[index].from, "from");
    QTEST(pages[index].emoji, "emoji");
  }

  void wrappedTurnsPages() {
    answerHistory({5, -1, 5});
    auto* screen = open(new WrappedScreen(m_connectionId, "your account"));
    QVERIFY(screen);
    RecapPager* pager = screen->pager();
    QVERIFY(pager);
    // Drag coordinates below are fractions of the width, so the pager must be laid out first.
    QTRY_VERIFY(pager->width() > 0);
    QTest::keyClick(pager, Qt::Key_Right);
    QTRY_COMPARE(screen->currentPage(), 1);
    QCOMPARE(screen->dots()->current(), 1);
    QTest::keyClick(pager, Qt::Key_Left);
    QTRY_COMPARE(screen->currentPage(), 0);
    // A drag of 60 % of the width turns one page; one of 10 % springs back.
    const int w = pager->width();
    const int y = pager->height() / 2;
    // The drag starts 10 px from the right edge and moves left by 60% of the width; for w = 1000
    // that is from 990 to 390.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(w - 10, y));
    QTest::mouseMove(pager, QPoint(w - 10 - w * 6 / 10, y));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(w - 10 - w * 6 / 10, y));
    // position() is a double that must settle on exactly 1.0 once the page has turned.
    QTRY_COMPARE(pager->position(), 1.0);
    QCOMPARE(screen->currentPage(), 1);
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(w - 10, y));
    // A 10% drag (990 to 890 for w = 1000) stays below whatever threshold turns a page, so the
    // position must spring back to 1.0.
    QTest::mouseMove(pager, QPoint(w - 10 - w / 10, y));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(w - 10 - w / 10, y));
    QTRY_COMPARE(pager->position(), 1.0);
    // A wheel notch down (or right) turns forward; the last page stops the turn.
    QWheelEvent wheel(QPointF(w / 2, y), pager->mapToGlobal(QPointF(w / 2, y)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the wheel event at once; an angle delta of -120 on y is one notch down.
    QCoreApplication::sendEvent(pager, &wheel);
    QTRY_COMPARE(screen->currentPage(), 2);
    // 20 is past the last page, and the pager must stop at index 8, the last of the nine pages.
    pager->goTo(20);
    QTRY_COMPARE(screen->currentPage(), 8);
    QCOMPARE(screen->dots()->current(), 8);
  }

  void wrappedEmptyAndOpenOnly() {
    // A single open position with a pnl and no closed ones must give the empty state, not an error
    // and not a pager.
    QJsonArray onlyOpen{QJsonObject{{"tradeId", "o1"}, {"symbol", "BTCUSDT"}, {"status", "open"}, {"pnl", 4}}};
    m_s->dev.server().scriptFault(
        "GET", m_historyPath,
        DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", onlyOpen}}}}).toJson()});
    auto* screen = open(new WrappedScreen(m_connectionId, "your account"));
    QVERIFY(screen);
    QVERIFY(!screen->error());
    QVERIFY(screen->findChild<QWidget*>("wrappedEmpty"));
    QVERIFY(!screen->pager());
  }

  void money_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    // Sign only for negatives; under 1000 the amount keeps two decimals, from 1000 up it takes one
    // decimal with K, M or B.
    QTest::newRow("-1234.5") << -1234.5 << "-$1.2K";
    QTest::newRow("0") << 0.0 << "$0.00";
    QTest::newRow("-950") << -950.0 << "-$950.00";
    QTest::newRow("1000") << 1000.0 << "$1.0K";
    QTest::newRow("1e6") << 1e6 << "$1.0M";
    QTest::newRow("2.5e6") << 2.5e6 << "$2.5M";
    QTest::newRow("1e9") << 1e9 << "$1.0B";
  }
  void money() {
    QFETCH(double, amount);
    QTEST(TraderCard::_money(amount), "text");
  }

  void traderCardFigures() {
    TradeRecap r;
    r.net = -1234.5;
    r.bestStreak = 1;
    // Built straight from a TradeRecap, with no server involved.
    TraderCard card(r, "Tavlen Trader");
    QCOMPARE(card.netText(), QString("-$1.2K"));
    // The first row shows a signed zero, the second an em dash for no value, and the third the
    // streak, with 1 given in the singular.
    QCOMPARE(card.rows()[0].second, QString("+$0.00"));
    QCOMPARE(card.rows()[1].second, QString::fromUtf8("\u2014"));
    QCOMPARE(card.rows()[2].second, QString("1 win"));
    QCOMPARE(TraderCard::streakText(0), QString("0 wins"));
    QCOMPARE(TraderCard::signedMoney(0), QString("+$0.00"));
  }

  void saveImage_data() {
    QTest::addColumn<bool>("downloadsMissing");
    QTest::addColumn<QString>("toast");
    QTest::newRow("downloads") << false << "Saved to Downloads";
    QTest::newRow("documents when no downloads") << true << "Saved to Documents";
  }
  void saveImage() {
    QFETCH(bool, downloadsMissing);
    QFETCH(QString, toast);
    QTemporaryDir home;
    const QString downloads = home.path() + "/Downloads";
    const QString documents = home.path() + "/Documents";
    // An empty Downloads path makes the export fall back to Documents, and the toast must name
    // that folder.
    ExportService::setStandardFoldersForTests(downloadsMissing ? QString() : downloads, documents);
    answerHistory({5, -1, 5});
    auto* screen = open(new TraderCardScreen(m_connectionId, "Tavlen Trader"));
    QVERIFY(screen);
    QVERIFY(screen->saveButton());
    // Saved at once, with no dialog in between, and the toast names the folder used.
    screen->saveButton()->click();
    // Read straight after the click with no wait: the save finishes synchronously.
    QCOMPARE(AppToast::currentText(), toast);
    QVERIFY(AppToast::currentIsSuccess());
    QVERIFY(!screen->isSaving());
    // A second save in the same folder must add a file, not replace the first.
    screen->saveButton()->click();
    const QString folder = downloadsMissing ? documents : downloads;
    const QStringList files = QDir(folder).entryList({"tavlen-trader-card-*.png"}, QDir::Files);
    QCOMPARE(files.size(), 2);  // two saves, two files: neither replaced the other
    // Written through a temporary file that is renamed into place: nothing else is left there.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    const QImage image(folder + "/" + files.first());
    // The PNG is as wide as TraderCard::kWidth and as tall as the card on screen.
    QCOMPARE(image.width(), TraderCard::kWidth);
    QCOMPARE(image.height(), screen->card()->height());
  }

  void saveNeverOverwritesAndReportsFailure() {
    QTemporaryDir home;
    const QString downloads = home.path() + "/Downloads";
    ExportService::setStandardFoldersForTests(downloads, {});
    answerHistory({5});
    auto* screen = open(new TraderCardScreen(m_connectionId, "Tavlen Trader"));
    QVERIFY(screen);
    // The name taken never names a file that is there.
    const QString taken = TraderCardScreen::_suggestedPath(downloads, 42);
    QDir().mkpath(downloads);
    QFile old(taken);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    const QString next = TraderCardScreen::_suggestedPath(downloads, 42);
    QVERIFY(next != taken);
    QVERIFY(next.endsWith(".png"));
    // A folder that cannot be made (a file stands where it would be): a failure, shown as one,
    // and the earlier file is as it was.
    AppToast::setNavigator(m_s->window.nav);
    // The target lies below a regular file, so the folder can never be created and the save must
    // fail.
    ExportService::setTargetDirForTests(taken + "/inside-a-file");
    screen->saveButton()->click();
    QCOMPARE(AppToast::currentText(), QString("Could not save the image."));
    QVERIFY(!AppToast::currentIsSuccess());
    QVERIFY(!screen->isSaving());
    // After the failure the screen must leave its saving state and enable the button again, so the
    // user can retry.
    QVERIFY(screen->saveButton()->isEnabled());
    QFile again(taken);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The earlier file keeps its bytes: the failed save did not touch it.
    QCOMPARE(again.readAll(), QByteArray("earlier"));
  }
};

TAVLEN_TEST(TestRecapScreens);
#include "test_recap_screens.moc"
