#include <QApplication>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dev_fixture.h"
#include "drawn_texts.h"
#include "signed_in_window.h"
#include "screens/leaderboard_screen.h"
#include "screens/trader_profile_screen.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"

namespace {
const QString kBoardPath = "/api/3006/exchange/leaderboard";
// An answer that only a stale request could bring: no such trader is on the development board.
const QByteArray kStaleBody = R"({"data":{"entries":[{"rank":1,"username":"stale_answer","pnl":1}]}})";

LeaderboardEntry boardEntry(qint64 rank, double pnl, double pnlPercent) {
  LeaderboardEntry e;
  e.rank = rank;
  e.pnl = pnl;
  if (!std::isnan(pnlPercent)) e.pnlPercent = pnlPercent;  // NaN: the answer gave none
  return e;
}

QStringList boardNames(const LeaderboardScreen* s) {
  QStringList out;
  for (const LeaderboardEntry& e : s->entries().value_or(QList<LeaderboardEntry>())) out << e.username;
  return out;
}

void fireTimer(LeaderboardScreen* s) { QMetaObject::invokeMethod(s->reloadTimer(), "timeout"); }
}  // namespace

class TestLeaderboardRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void medalsAndSigns_data() {
    QTest::addColumn<qint64>("rank");
    QTest::addColumn<double>("pnl");
    QTest::addColumn<double>("pnlPercent");
    QTest::addColumn<QColor>("medal");  // invalid: none
    QTest::addColumn<QString>("pnlText");
    QTest::addColumn<QString>("percentText");
    QTest::addColumn<bool>("up");
    QTest::newRow("gold") << qint64(1) << 1234.5 << 12.345 << QColor(0xFFFFC94Du) << "+$1,234.50" << "+12.35%" << true;
    QTest::newRow("millions, grouped") << qint64(5) << -1234567.891 << -1234.5 << QColor() << "-$1,234,567.89"
                                       << "-1,234.50%" << false;
    QTest::newRow("silver, zero is a gain") << qint64(2) << 0.0 << 0.0 << QColor(0xFFB8C4D0u) << "+$0.00" << "+0.00%"
                                            << true;
    QTest::newRow("bronze, loss with a positive percent")
        << qint64(3) << -12.5 << 3.2 << QColor(0xFFCD8A4Eu) << "-$12.50" << "-3.20%" << false;
    QTest::newRow("fourth, gain with a negative percent")
        << qint64(4) << 10.0 << -2.0 << QColor() << "+$10.00" << "+2.00%" << true;
    QTest::newRow("no percent read") << qint64(6) << 5.0 << std::nan("") << QColor() << "+$5.00" << QString::fromUtf8("\u2014")
                                     << true;
    QTest::newRow("no rank is bronze") << qint64(0) << -0.004 << -0.5 << QColor(0xFFCD8A4Eu) << "-$0.00" << "-0.50%"
                                        << false;
  }
  void medalsAndSigns() {
    QFETCH(qint64, rank);
    QFETCH(double, pnl);
    QFETCH(double, pnlPercent);
    QFETCH(QColor, medal);
    QFETCH(QString, pnlText);
    QFETCH(QString, percentText);
    QFETCH(bool, up);
    const LeaderboardEntry e = boardEntry(rank, pnl, pnlPercent);
    QCOMPARE(LeaderboardRow::medalColor(rank).value_or(QColor()), medal);
    QCOMPARE(LeaderboardRow::pnlText(e), pnlText);
    QCOMPARE(LeaderboardRow::percentText(e), percentText);
    QCOMPARE(LeaderboardRow::resultColor(e).value_or(QColor()), up ? AppColors::up() : AppColors::down());
  }

  void sparklinePoints_data() {
    QTest::addColumn<QList<double>>("series");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("up");
    QTest::newRow("rising") << QList<double>{1, 2, 3} << 82.0 << QList<QPointF>{{0, 28}, {41, 15}, {82, 2}} << true;
    QTest::newRow("falling, compact") << QList<double>{10, -10} << 58.0 << QList<QPointF>{{0, 2}, {58, 28}} << false;
    QTest::newRow("flat at mid-height") << QList<double>{5, 5, 5} << 82.0 << QList<QPointF>{{0, 15}, {41, 15}, {82, 15}}
                                        << true;
    QTest::newRow("last equals first is up") << QList<double>{2, 0, 4, 2} << 60.0
                                             << QList<QPointF>{{0, 15}, {20, 28}, {40, 2}, {60, 15}} << true;
  }
  void sparklinePoints() {
    QFETCH(QList<double>, series);
    QFETCH(double, width);
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, up);
    const QList<QPointF> got = GrowthSparklinePainter::points(series, width, 30);
    QCOMPARE(got.size(), points.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      QVERIFY2(qAbs(got[i].x() - points[i].x()) < 1e-9 && qAbs(got[i].y() - points[i].y()) < 1e-9,
               qPrintable(QString("point %1: %2,%3").arg(i).arg(got[i].x()).arg(got[i].y())));
    }
    QCOMPARE(GrowthSparklinePainter::colorFor(series), up ? AppColors::up() : AppColors::down());
  }

  void sparklineOnlyFromTwoValues_data() {
    QTest::addColumn<QList<double>>("growth");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("none") << QList<double>{} << false;
    QTest::newRow("one value") << QList<double>{3} << false;
    QTest::newRow("two values") << QList<double>{3, 4} << true;
  }
  void sparklineOnlyFromTwoValues() {
    QFETCH(QList<double>, growth);
    QFETCH(bool, drawn);
    LeaderboardEntry e = boardEntry(5, 1, 1);
    e.growth = growth;
    LeaderboardRow row(e);
    row.resize(700, row.sizeHint().height());
    QCOMPARE(!row.sparklineRect().isEmpty(), drawn);
    if (drawn) QCOMPARE(row.sparklineRect().size(), QSizeF(82, 30));
  }

  void entranceDelayCap_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delay");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("second") << 1 << 45;
    QTest::newRow("thirteenth") << 12 << 540;
    QTest::newRow("fourteenth waits no longer") << 13 << 540;
    QTest::newRow("far down") << 80 << 540;
  }
  void entranceDelayCap() {
    QFETCH(int, index);
    QFETCH(int, delay);
    QCOMPARE(LeaderboardScreen::entranceDelayMs(index), delay);
  }

  // The rank's text stays readable on the row in both themes.
  void medalTextReadable_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qint64>("rank");
    for (const bool dark : {true, false})
      for (const qint64 rank : {1, 2, 3}) QTest::addRow("%s #%lld", dark ? "dark" : "light", rank) << dark << rank;
  }
  void medalTextReadable() {
    QFETCH(bool, dark);
    QFETCH(qint64, rank);
    const AppColors c{dark};
    const QColor medal = *LeaderboardRow::medalColor(rank);
    QVERIFY(AppColors::contrast(LeaderboardRow::medalInk(c, medal), c.surface()) >= 4.5);
  }
};

class TestLeaderboardScreen : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_bench;

  LeaderboardScreen* open() {
    auto* screen = new LeaderboardScreen;
    m_bench->window.nav->push(screen);
    return screen;
  }
  LeaderboardScreen* openLoaded() {
    LeaderboardScreen* s = open();
    [&] { QTRY_VERIFY(s->entries().has_value()); }();
    return s;
  }
  QList<LeaderboardEntry> boardFor(int days, bool paper) {
    return QCoro::waitFor(ExchangeService().leaderboard(days, paper)).first.value_or(QList<LeaderboardEntry>());
  }
  // held: the answer waits until the row lets it go (release).
  void fault(bool held, QByteArray body = {}, int status = 0) {
    DevFault f;
    f.gated = held;
    f.status = status;
    f.body = std::move(body);
    m_bench->dev.server().scriptFault("GET", kBoardPath, f);
  }
  int release(int most = -1) { return m_bench->dev->release("GET", kBoardPath, most); }
  int held() { return m_bench->dev->heldAt("GET", kBoardPath); }

 private Q_SLOTS:
  void init() {
    m_bench = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    m_bench.reset();
    AuthService::resetForTests();
  }

  void loadsTheLiveMonth() {
    LeaderboardScreen* s = openLoaded();
    const DevRequest r = m_bench->dev.server().lastRequest(kBoardPath);
    QCOMPARE(r.query.query(), QString("days=30&league=real"));
    const QList<LeaderboardEntry> expected = boardFor(30, false);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(boardNames(s).size(), expected.size());
    QTRY_COMPARE(s->rows().size(), expected.size());
    QCOMPARE(s->rows().first()->entry().username, expected.first().username);
    QVERIFY(s->reloadTimer()->isActive());
    QCOMPARE(s->reloadTimer()->interval(), 60000);
  }

  // Each switch shows the spinner at once, then the new board; the same choice sends nothing.
  void switches_data() {
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("paper");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("7D") << "leaderboardWindow7D" << 7 << false << "Top traders by profit & loss";
    QTest::newRow("90D") << "leaderboardWindow90D" << 90 << false << "Top traders by profit & loss";
    QTest::newRow("paper") << "leaderboardPaper" << 30 << true << "Top practice accounts by profit & loss";
  }
  void switches() {
    QFETCH(QString, chip);
    QFETCH(int, days);
    QFETCH(bool, paper);
    QFETCH(QString, subtitle);
    LeaderboardScreen* s = openLoaded();
    m_bench->dev.server().clearRequests();
    fault(true);
    QTest::mouseClick(s->findChild<Chip*>(chip), Qt::LeftButton);
    QTRY_COMPARE(held(), 1);
    QVERIFY(!s->entries());
    QVERIFY(s->findChild<Spinner*>()->isVisible());
    QCOMPARE(s->findChild<PageHeader*>()->subtitle(), subtitle);
    QVERIFY(s->findChild<Chip*>(chip)->isSelected());
    QCOMPARE(release(), 1);
    QTRY_VERIFY(s->entries().has_value());
    QCOMPARE(m_bench->dev.server().lastRequest(kBoardPath).query.query(),
             QString("days=%1&league=%2").arg(days).arg(paper ? "paper" : "real"));
    QCOMPARE(boardNames(s).size(), boardFor(days, paper).size());

    // Choosing what is shown again sends nothing and keeps the list.
    const int sent = m_bench->dev.sent(kBoardPath);
    QTest::mouseClick(s->findChild<Chip*>(chip), Qt::LeftButton);
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_bench->dev.sent(kBoardPath), sent);
    QVERIFY(s->entries().has_value());
  }

  // The chosen league's icon is drawn in the accent; the other's is not.
  void leagueIconInAccent() {
    LeaderboardScreen* s = openLoaded();
    const auto accentPixels = [](Chip* chip) {
      const QImage img = chip->grab().toImage();
      const QColor ink = AppColors::of(chip).ink(AppColors::accent());
      int n = 0;
      // The icon stands left of the label, inside the accent border: the left third of the chip's inside.
      for (int y = 4; y < img.height() - 4; ++y)
        for (int x = 4; x < img.width() / 3; ++x) {
          const QColor px = img.pixelColor(x, y);
          n += std::abs(px.red() - ink.red()) + std::abs(px.green() - ink.green()) + std::abs(px.blue() - ink.blue()) < 40;
        }
      return n;
    };
    QTRY_VERIFY(s->findChild<Chip*>("leaderboardLive")->width() > 0);
    QVERIFY(accentPixels(s->findChild<Chip*>("leaderboardLive")) > 10);
    QCOMPARE(accentPixels(s->findChild<Chip*>("leaderboardPaper")), 0);
  }

  // An answer for a window or league that is no longer on screen never shows, whichever request
  // it answers.
  void staleAnswersDropped_data() {
    QTest::addColumn<QString>("scene");
    QTest::newRow("first load overtaken by a window switch") << "window";
    QTest::newRow("first load overtaken by a league switch") << "league";
    QTest::newRow("timer reload sent before a switch") << "timer";
    QTest::newRow("window switched away and back") << "back";
  }
  void staleAnswersDropped() {
    QFETCH(QString, scene);
    LeaderboardScreen* s = nullptr;
    // The faults are dealt to the requests in the order they reach the back end: the next request
    // leaves once the one before it has arrived.
    int asked = m_bench->dev.sent(kBoardPath);
    const auto arrived = [&] {
      QTRY_VERIFY(m_bench->dev.sent(kBoardPath) > asked);
      asked = m_bench->dev.sent(kBoardPath);
    };
    if (scene == "timer") {
      s = openLoaded();
      asked = m_bench->dev.sent(kBoardPath);
      fault(true, kStaleBody, 200);  // the timer's reload of the live month
      fault(true);                   // the 7-day load after the switch
      fireTimer(s);
      arrived();
      s->_setWindow(7);
    } else if (scene == "back") {
      fault(true, kStaleBody, 200);  // the first load of the live month
      s = open();
      arrived();
      s->_setWindow(7);
      s->_setWindow(30);
    } else {
      fault(true, kStaleBody, 200);
      fault(true);
      s = open();
      arrived();
      if (scene == "window") s->_setWindow(7);
      if (scene == "league") s->_setLeague(true);
    }
    if (QTest::currentTestFailed()) return;
    // Until the stale answer has come, and every other: it did not show, not even for a moment.
    // Looked at on every pass of the event loop, beside the waits (which only read).
    bool staleShown = false;
    QTimer watch;
    watch.callOnTimeout([&] { staleShown = staleShown || boardNames(s).contains("stale_answer"); });
    watch.start(0);
    const auto watchUntil = [&](int out) {
      return TestWait::until([&] { return Http::inFlightForTests() <= out; }, 30000);
    };
    // Switched away and back, the later loads land first; else the stale answer lands while the
    // load after it is still held.
    if (scene == "back") QVERIFY(watchUntil(1));
    QTRY_COMPARE(held(), scene == "back" ? 1 : 2);
    QCOMPARE(release(1), 1);
    QVERIFY(watchUntil(held()));
    release();
    QVERIFY(watchUntil(0));
    QVERIFY2(!staleShown, qPrintable(scene));
    QTRY_VERIFY(s->entries().has_value());
    QVERIFY(!boardNames(s).contains("stale_answer"));
    QCOMPARE(boardNames(s).size(), boardFor(s->days(), s->paper()).size());
  }

  // The minute's reload keeps the rows (the same widgets, no spinner) and updates them in place.
  void timerReloadKeepsRows() {
    LeaderboardScreen* s = openLoaded();
    QTRY_VERIFY(!s->rows().isEmpty());
    const QList<LeaderboardRow*> before = s->rows();
    fault(true, R"({"data":{"entries":[{"rank":1,"username":"nova_quant","pnl":-5}]}})", 200);
    fireTimer(s);
    QTRY_COMPARE(held(), 1);  // the reload is out, its answer held
    QVERIFY(s->entries().has_value());
    QVERIFY(!s->findChild<Spinner*>()->isVisible());
    QCOMPARE(release(), 1);
    QTRY_COMPARE(s->rows().size(), 1);
    QCOMPARE(s->rows().first(), before.first());
    QCOMPARE(s->rows().first()->entry().pnl, std::optional<double>(-5.0));
  }

  // The first load's failures show in the error view; a failed reload keeps the ranking.
  void failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("refused with a message") << 503 << QByteArray(R"({"message":"Board is resting"})")
                                            << "Board is resting";
    QTest::newRow("markup in a message stays text") << 400 << QByteArray(R"({"message":"<b>No</b> board"})")
                                                    << "<b>No</b> board";
    QTest::newRow("refused without one") << 500 << QByteArray("{}") << "Could not fetch the leaderboard.";
    QTest::newRow("unreadable") << 200 << QByteArray("<html>") << "Could not load the leaderboard.";
    QTest::newRow("entries of another kind") << 200 << QByteArray(R"({"data":{"entries":{"pnl":1}}})")
                                             << "Unexpected response. Please try again.";
  }
  void failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    fault(false, body, status);
    LeaderboardScreen* s = open();
    QTRY_VERIFY(s->error().has_value());
    QCOMPARE(*s->error(), shown);
    QCOMPARE(s->findChild<TextLabel*>("leaderboardError")->text(), shown);
    QCOMPARE(s->findChild<TextLabel*>("leaderboardError")->textFormat(), Qt::PlainText);
    QVERIFY(!s->entries());

    // Retry keeps the error until its answer replaces it.
    fault(true);
    QTest::mouseClick(s->findChild<QWidget*>("leaderboardRetry"), Qt::LeftButton);
    QTRY_COMPARE(held(), 1);  // the retry is out, its answer held
    QVERIFY(s->error().has_value());
    QCOMPARE(release(), 1);
    QTRY_VERIFY(s->entries().has_value());
    QVERIFY(!s->error());

    // With a ranking on screen, a failed reload keeps it and says so in one quiet line, which the
    // next good answer takes away.
    auto* stale = s->findChild<QWidget*>("leaderboardStale");
    QVERIFY(!stale->isVisible());
    const QStringList names = boardNames(s);
    fault(false, body, status);
    fireTimer(s);
    QTRY_VERIFY(s->showsStale());
    QVERIFY(!s->error());
    QCOMPARE(boardNames(s), names);
    QVERIFY(stale->isVisible());
    QCOMPARE(s->findChild<TextLabel*>("leaderboardStaleText")->text(), LeaderboardScreen::kStale);
    QTest::mouseClick(s->findChild<QWidget*>("leaderboardStaleRetry"), Qt::LeftButton);
    QTRY_VERIFY(!stale->isVisible());
    QCOMPARE(boardNames(s), names);
  }

  // One trader's result that cannot be read costs that row its figures: the row draws a dash for the
  // P&L, and the board with its other traders stays.
  void oneResultUnreadable_data() {
    QTest::addColumn<QByteArray>("pnl");  // the middle entry's member, or empty for absent
    QTest::newRow("absent") << QByteArray();
    QTest::newRow("null") << QByteArray(R"("pnl":null,)");
    QTest::newRow("text") << QByteArray(R"("pnl":"n/a",)");
    QTest::newRow("flag") << QByteArray(R"("pnl":true,)");
    QTest::newRow("object") << QByteArray(R"("pnl":{"usd":5},)");
  }
  void oneResultUnreadable() {
    QFETCH(QByteArray, pnl);
    fault(false,
          R"({"data":{"entries":[{"rank":1,"username":"ann","pnl":12.5,"pnlPercent":3},)"
          R"({"rank":2,"username":"bob",)" + pnl + R"("pnlPercent":null},)"
          R"({"rank":3,"username":"cyd","pnl":-4,"pnlPercent":-1}]}})",
          200);
    LeaderboardScreen* s = openLoaded();
    QVERIFY(!s->error());
    QCOMPARE(boardNames(s), (QStringList{"ann", "bob", "cyd"}));
    QTRY_COMPARE(s->rows().size(), 3);
    const auto drawn = [](LeaderboardRow* row) {
      QStringList out;
      for (const DrawnText& t : DrawnTextRecorder::of(row)) out << t.text;
      return out;
    };
    const QString dash = QString::fromUtf8("\u2014");
    QVERIFY2(drawn(s->rows()[1]).count(dash) == 2, qPrintable(drawn(s->rows()[1]).join('|')));
    QVERIFY(!drawn(s->rows()[1]).join('|').contains('$'));
    QVERIFY(drawn(s->rows()[0]).contains("+$12.50"));
    QVERIFY(drawn(s->rows()[2]).contains("-$4.00"));
  }

  void emptyBoard() {
    fault(false, R"({"data":{"entries":[]}})", 200);
    LeaderboardScreen* s = open();
    QTRY_VERIFY(s->entries().has_value());
    auto* empty = s->findChild<EmptyMessage*>("leaderboardEmpty");
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QString("No trading history yet."));
    QCOMPARE(empty->text(), QString("Connect an exchange and the rankings will appear here."));
  }

  // The focus is on a trader, not on a place: a reload that reorders the board moves it with the
  // trader, and Enter opens that trader. Where the trader left, the focus stays on the row now
  // there, whose first Enter only shows who it is; the next opens.
  void focusFollowsItsTrader_data() {
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("opened");
    QTest::newRow("moved up") << QStringList{"x", "a", "b"} << 1 << "x";
    QTest::newRow("moved down") << QStringList{"a", "b", "x"} << 1 << "x";
    QTest::newRow("left: one press shows") << QStringList{"a", "b"} << 1 << "";
    QTest::newRow("left: the next opens") << QStringList{"a", "b"} << 2 << "b";
  }
  void focusFollowsItsTrader() {
    QFETCH(QStringList, after);
    QFETCH(int, presses);
    QFETCH(QString, opened);
    const auto board = [](const QStringList& names) {
      QByteArray entries;
      for (int i = 0; i < names.size(); ++i)
        entries += (i ? "," : "") + QString(R"({"rank":%1,"username":"%2","pnl":%3})").arg(i + 1).arg(names[i]).arg(90 - i).toUtf8();
      return R"({"data":{"entries":[)" + entries + "]}}";
    };
    fault(false, board({"a", "x", "b"}), 200);
    LeaderboardScreen* s = openLoaded();
    QTRY_COMPARE(s->rows().size(), 3);
    QVERIFY(QTest::qWaitForWindowActive(&m_bench->window.root));
    s->rows().at(1)->setFocus(Qt::TabFocusReason);
    QCOMPARE(s->rows().at(1)->entry().username, QString("x"));
    fault(false, board(after), 200);
    const int asked = m_bench->dev.sent(kBoardPath);
    fireTimer(s);
    QTRY_VERIFY(m_bench->dev.sent(kBoardPath) > asked);
    const auto shown = [s] {
      QStringList names;
      for (LeaderboardRow* row : s->rows()) names << row->entry().username;
      return names;
    };
    QTRY_COMPARE(shown(), after);
    for (int i = 0; i < presses; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A row's press opens its profile at once: nothing pushed now is nothing pushed.
    if (opened.isEmpty()) {
      QCOMPARE(m_bench->window.nav->depth(), 1);
      return;
    }
    QTRY_COMPARE(m_bench->window.nav->depth(), 2);
    auto* profile = qobject_cast<TraderProfileScreen*>(m_bench->window.nav->currentPage());
    QVERIFY(profile);
    QCOMPARE(profile->username, opened);
  }

  // A row opens the profile with the board's window and league.
  void rowOpensProfile() {
    LeaderboardScreen* s = openLoaded();
    s->_setWindow(7);
    s->_setLeague(true);
    QTRY_VERIFY(s->entries().has_value());
    QTRY_VERIFY(!s->rows().isEmpty());
    LeaderboardRow* row = s->rows().at(1);
    QTRY_VERIFY(row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(m_bench->window.nav->depth(), 2);
    auto* profile = qobject_cast<TraderProfileScreen*>(m_bench->window.nav->currentPage());
    QVERIFY(profile);
    QCOMPARE(profile->username, row->entry().username);
    QCOMPARE(profile->days, 7);
    QCOMPARE(profile->paper, true);
  }
};

TAVLEN_TEST(TestLeaderboardRules);
TAVLEN_TEST(TestLeaderboardScreen);

#include "test_leaderboard.moc"
