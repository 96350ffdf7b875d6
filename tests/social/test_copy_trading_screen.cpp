// The copy trading screen over the development back end: what it lists, pausing, resuming and
// stopping a copy, and what it shows when a call fails.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "await_task.h"
#include "readable_labels.h"
#include "copy_test.h"
#include "screens/copy_trading_screen.h"
#include "services/auth_service.h"
#include "test_main.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/detach.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/write_flow.h"
#include "test_timing.h"
#include <QScopeGuard>

namespace {
const QString kScreenCopy = "/api/3006/exchange/copy-trading";

// The texts of the labels so named that show, in order.
QStringList screenTexts(QWidget* root, const char* name) {
  QStringList out;
  for (auto* l : root->findChildren<TextLabel*>(name))
    if (l->isVisibleTo(root)) out << l->text();
  return out;
}
bool showsNamed(QWidget* root, const char* name) {
  for (auto* w : root->findChildren<QWidget*>(name))
    if (w->isVisibleTo(root)) return true;
  return false;
}
// The status pill a card shows.
QString pillOf(QWidget* card) {
  for (Chip* c : card->findChildren<Chip*>())
    if (c->isVisibleTo(card)) return c->label();
  return {};
}
}  // namespace

class TestCopyTradingScreen : public CopyTest {
  Q_OBJECT

 private:
  CopyTradingScreen* open() {
    auto* screen = new CopyTradingScreen;
    m_s->window.nav->push(screen);
    TestWait::until([&] { return !screen->isLoading(); }, 5000);
    return screen;
  }
  // The card of the subscription at index i.
  static QWidget* card(CopyTradingScreen* s, int i) { return cards(s).value(i); }
  // The subscription cards shown, top to bottom.
  static QList<QWidget*> cards(CopyTradingScreen* s) {
    QList<QWidget*> out;
    for (QWidget* c : s->findChildren<QWidget*>("copySubscription"))
      if (c->isVisibleTo(s)) out << c;
    std::sort(out.begin(), out.end(), [s](QWidget* a, QWidget* b) { return a->mapTo(s, QPoint()).y() < b->mapTo(s, QPoint()).y(); });
    return out;
  }
  static Button* cardButton(CopyTradingScreen* s, int i, const char* name) {
    QWidget* c = card(s, i);
    return c ? c->findChild<Button*>(name) : nullptr;
  }
  // Presses a card's stop and answers the confirmation with `answer` (nothing: a click outside).
  void stopWith(CopyTradingScreen* s, int i, std::optional<bool> answer) {
    cardButton(s, i, "copyStop")->click();
    QTRY_VERIFY(m_s->window.overlays->topContent() &&
                m_s->window.overlays->topContent()->objectName() == QString("stopCopyDialog"));
    QWidget* dialog = m_s->window.overlays->topContent();
    if (!answer)
      m_s->window.overlays->dismissTop();
    else
      dialog->findChild<QAbstractButton*>(*answer ? "stopCopyConfirm" : "stopCopyCancel")->click();
  }

 private Q_SLOTS:
  void init() { setUp(); }
  void cleanup() { tearDown(); }

  // The demo's copies and mirrored positions, in reply order, each line as the screen draws it.
  void listsTheSample() {
    CopyTradingScreen* s = open();
    QCOMPARE(cards(s).size(), 2);
    QCOMPARE(cardButton(s, 0, "copyToggle")->label(), QString("Pause"));
    QCOMPARE(cardButton(s, 1, "copyToggle")->label(), QString("Resume"));
    QCOMPARE(pillOf(card(s, 0)), QString("ACTIVE"));
    QCOMPARE(pillOf(card(s, 1)), QString("PAUSED"));
    // The trader copied, with the account that places the trades beneath.
    QCOMPARE(screenTexts(s, "copyLeader"),
             QStringList({QString("@nova_quant"), QString("@kian_swing")}));
    QCOMPARE(screenTexts(s, "copyExchange"), QStringList({"KAVOSH", "BITUNIX"}));
    QCOMPARE(screenTexts(s, "copyMax"), QStringList({"Max $500 per trade", "Max $250 per trade"}));
    QCOMPARE(screenTexts(s, "copySymbol"),
             QStringList({"BTCUSDT", "ETHUSDT", "DOGEUSDT", "AVAXUSDT", "SOLUSDT", "XRPUSDT"}));
    QCOMPARE(screenTexts(s, "copySide"), QStringList({"LONG", "SHORT", "LONG", "LONG", "LONG", "SHORT"}));
    QCOMPARE(screenTexts(s, "copyState"), QStringList({"OPEN", "PENDING", "FAILED", "OPEN", "CLOSING", "CLOSED"}));
    // No leverage shown for 0, no size line for a quantity of 0.
    QCOMPARE(screenTexts(s, "copyLeverage"), QStringList({"10×", "5×", "20×", "3×"}));
    QCOMPARE(screenTexts(s, "copySize"), QStringList({"Size 0.015", "Size 2.0", "Size 1500.0", "Size 3.0", "Size 12.0"}));
    QCOMPARE(screenTexts(s, "copyPositionError"),
             QStringList({"Insufficient futures margin: needed $84.20, 12.05 available."}));
    QList<bool> borders;
    for (QWidget* row : s->findChildren<QWidget*>("copyPosition")) borders << row->property("failedBorder").toBool();
    QCOMPARE(borders, QList<bool>({false, false, true, false, false, false}));
  }

  // The trader's name and the account come from the server: both lines draw them as server text,
  // and the account takes the first line when the reply leaves the name out.
  void namesAreServerText_data() {
    const QString override = QString(QChar(0x202E));
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QStringList>("firstLine");
    QTest::addColumn<QStringList>("secondLine");
    QTest::newRow("named") << override + "nova" << QStringList{"@" + isolatedRun(override + "nova")}
                           << QStringList{isolatedRun(override + "kavosh").toUpper()};
    QTest::newRow("unnamed") << QString() << QStringList{isolatedRun(override + "kavosh").toUpper()} << QStringList{};
  }
  void namesAreServerText() {
    QFETCH(QString, leader);
    QFETCH(QStringList, firstLine);
    QFETCH(QStringList, secondLine);
    const QJsonObject sub{{"id", "c1"}, {"leaderUsername", leader}, {"exchange", QString(QChar(0x202E)) + "kavosh"},
                          {"maxPerTradeUsd", 100}, {"status", "active"}};
    srv().scriptFault("GET", kScreenCopy,
                      DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"subscriptions", QJsonArray{sub}}}}}).toJson()});
    CopyTradingScreen* s = open();
    QCOMPARE(screenTexts(s, "copyLeader"), firstLine);
    QCOMPARE(screenTexts(s, "copyExchange"), secondLine);
  }

  // A copy or a copied position the answer gave without its figure shows a dash there, never $0 or
  // a size of 0; a size of 0 (not filled yet) still shows none.
  void figuresNotGivenShowADash() {
    const QJsonObject sub{{"id", "c1"}, {"leaderUsername", "nova"}, {"exchange", "kavosh"}, {"status", "active"}};
    srv().scriptFault("GET", kScreenCopy,
                      DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"subscriptions", QJsonArray{sub}}}}}).toJson()});
    const QJsonArray positions{QJsonObject{{"symbol", "BTCUSDT"}, {"state", "open"}},
                               QJsonObject{{"symbol", "ETHUSDT"}, {"state", "pending"}, {"qty", 0}},
                               QJsonObject{{"symbol", "SOLUSDT"}, {"state", "open"}, {"qty", 2}}};
    srv().scriptFault("GET", kScreenCopy + "/positions",
                      DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", positions}}}}).toJson()});
    CopyTradingScreen* s = open();
    const QString dash = QString::fromUtf8("\u2014");
    QCOMPARE(screenTexts(s, "copyMax"), QStringList{"Max " + dash + " per trade"});
    QCOMPARE(screenTexts(s, "copySize"), (QStringList{"Size " + dash, "Size 2.0"}));
  }

  void stateLabels_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("failedBorder");
    QTest::newRow("open") << "open" << "OPEN" << false;
    QTest::newRow("pending") << "pending" << "PENDING" << false;
    QTest::newRow("closing") << "closing" << "CLOSING" << false;
    QTest::newRow("closed") << "closed" << "CLOSED" << false;
    QTest::newRow("failed") << "failed" << "FAILED" << true;
    QTest::newRow("FAILED is another state") << "FAILED" << "FAILED" << false;
    QTest::newRow("OPEN is another state") << "OPEN" << "FAILED" << false;
    QTest::newRow("unknown") << "liquidated" << "FAILED" << false;
    QTest::newRow("empty") << "" << "FAILED" << false;
  }
  void stateLabels() {
    QFETCH(QString, state);
    QFETCH(QString, label);
    QFETCH(bool, failedBorder);
    const QJsonObject p{{"symbol", "BTCUSDT"}, {"state", state}, {"error", "<b>x</b>"}};
    srv().scriptFault("GET", kScreenCopy + "/positions",
                      DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positions", QJsonArray{p}}}}}).toJson()});
    CopyTradingScreen* s = open();
    QCOMPARE(screenTexts(s, "copyState"), QStringList{label});
    QCOMPARE(s->findChild<QWidget*>("copyPosition")->property("failedBorder").toBool(), failedBorder);
    // An error text shows whatever the state, as plain text.
    QCOMPARE(screenTexts(s, "copyPositionError"), QStringList{"<b>x</b>"});
    QCOMPARE(s->findChild<TextLabel*>("copyPositionError")->textFormat(), Qt::PlainText);
  }

  // Each state label reads on its card in both themes; "closed" is the faintest of them.
  void stateColoursRead_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    for (const char* state : {"open", "pending", "closing", "closed", "failed"})
      for (bool dark : {true, false}) QTest::addRow("%s, %s", state, dark ? "dark" : "light") << state << dark;
  }
  void stateColoursRead() {
    QFETCH(QString, state);
    QFETCH(bool, dark);
    const AppColors c{dark};
    const double ratio = AppColors::contrast(CopyTradingScreen::stateColor(state, c), c.surface());
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
  }

  // The section labels on the page and the texts on the cards read in both themes.
  void listReads_data() {
    addThemeRows();
  }
  void listReads() {
    QFETCH(bool, dark);
    const ThemeForTest theme(dark);
    CopyTradingScreen* s = open();
    QWidget* list = s->findChild<QWidget*>("copyTradingList");
    const AppColors c{dark};
    QCOMPARE(unreadableLabels(list, c.surface()).join(" / "), QString());
    for (TextLabel* section : list->findChildren<TextLabel*>("copySection")) {
      const double ratio = AppColors::contrast(section->currentColor(), c.background());
      QVERIFY2(ratio >= 4.5, qPrintable(section->text() + " " + QString::number(ratio, 'f', 2)));
    }
  }

  // The toast after a stop says how many copied positions stayed open, then the lists load again.
  void stopToasts_data() {
    QTest::addColumn<int>("stillOpen");
    QTest::addColumn<QString>("toast");
    QTest::newRow("none") << 0 << "Stopped copying";
    QTest::newRow("one") << 1 << "Stopped — 1 position still open";
    QTest::newRow("two") << 2 << "Stopped — 2 positions still open";
  }
  void stopToasts() {
    QFETCH(int, stillOpen);
    QFETCH(QString, toast);
    QCOMPARE(CopyTradingScreen::stopToast(stillOpen), toast);
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    srv().scriptFault("DELETE", kScreenCopy + "/" + id,
                      DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"positionsStillOpen", stillOpen}}}}).toJson()});
    srv().clearRequests();
    stopWith(s, 0, true);
    QTRY_COMPARE(AppToast::currentText(), toast);
    QVERIFY(AppToast::currentIsSuccess());
    QTRY_COMPARE(sent("GET", kScreenCopy), 1);
    QTRY_COMPARE(sent("GET", kScreenCopy + "/positions"), 1);
    QCOMPARE(sent("DELETE", kScreenCopy + "/" + id), 1);
  }

  // The real stop: the copy goes from the list; its open positions stay.
  void stopRemovesTheCopy() {
    CopyTradingScreen* s = open();
    stopWith(s, 0, true);
    QTRY_COMPARE(AppToast::currentText(), QString("Stopped — 2 positions still open"));
    QTRY_COMPARE(cards(s).size(), 1);
    QCOMPARE(screenTexts(s, "copySymbol").size(), 6);
    QVERIFY(s->busyIds().isEmpty());
  }

  // Cancel or a click outside the confirmation sends nothing.
  void stopNotConfirmed_data() {
    QTest::addColumn<bool>("dismissed");
    QTest::newRow("click outside") << true;
    QTest::newRow("cancel") << false;
  }
  void stopNotConfirmed() {
    QFETCH(bool, dismissed);
    CopyTradingScreen* s = open();
    srv().clearRequests();
    stopWith(s, 0, dismissed ? std::nullopt : std::optional<bool>(false));
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QVERIFY(TestWait::quiet());
    QCOMPARE(srv().requests().size(), 0);
    QVERIFY(s->busyIds().isEmpty());
  }

  // A failed stop says so, and the copies are read again once (a refusal may say the copy is not
  // there); this one, still there, keeps its card.
  void stopFails() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    srv().scriptFault("DELETE", kScreenCopy + "/" + id, DevFault{.status = 500, .body = R"({"message":"down"})"});
    srv().clearRequests();
    stopWith(s, 0, true);
    QTRY_COMPARE(AppToast::currentText(), QString("Could not stop copying."));
    QVERIFY(!AppToast::currentIsSuccess());
    QTRY_COMPARE(sent("GET", kScreenCopy), 1);
    QTRY_VERIFY(s->busyIds().isEmpty());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent("GET", kScreenCopy), 1);
    QCOMPARE(cards(s).size(), 2);
  }

  // Pausing and resuming: the card shows a spinner meanwhile (other cards stay usable), the toast
  // follows, and the reload shows the new state.
  void pauseThenResume() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    const QString status = kScreenCopy + "/" + id + "/status";
    srv().scriptFault("PATCH", status, DevFault{.gated = true});
    cardButton(s, 0, "copyToggle")->click();
    QTRY_VERIFY(s->busyIds().contains(id));
    QVERIFY(!cardButton(s, 0, "copyToggle")->isVisible());
    QVERIFY(cardButton(s, 1, "copyToggle")->isVisible());
    QTRY_COMPARE(srv().heldAt("PATCH", status), 1);
    QVERIFY(s->busyIds().contains(id));
    QVERIFY(!cardButton(s, 0, "copyToggle")->isVisible());
    QCOMPARE(srv().release("PATCH", status), 1);
    QTRY_COMPARE(AppToast::currentText(), QString("Copying paused"));
    QTRY_COMPARE(cardButton(s, 0, "copyToggle")->label(), QString("Resume"));
    QCOMPARE(srv().lastRequest(kScreenCopy + "/" + id).jsonObject(), QJsonObject({{"status", "paused"}}));
    cardButton(s, 0, "copyToggle")->click();
    QTRY_COMPARE(AppToast::currentText(), QString("Copying resumed"));
    QTRY_COMPARE(cardButton(s, 0, "copyToggle")->label(), QString("Pause"));
    QCOMPARE(srv().lastRequest(kScreenCopy + "/" + id).jsonObject(), QJsonObject({{"status", "active"}}));
  }

  // The card stays busy until the list read again shows the copy's new state: a second press
  // meanwhile (a double-click on Resume, a queued Stop) sends nothing, so it cannot act on the
  // state from before.
  void secondPressBeforeTheReloadSendsNothing_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("toast");
    QTest::newRow("resume") << false << "Copying resumed";
    QTest::newRow("stop") << true << "Stopped";
  }
  void secondPressBeforeTheReloadSendsNothing() {
    QFETCH(bool, stop);
    QFETCH(QString, toast);
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->at(1).id;
    QCOMPARE(cardButton(s, 1, "copyToggle")->label(), QString("Resume"));
    srv().scriptFault("GET", kScreenCopy, DevFault{.gated = true});
    srv().clearRequests();
    Button* toggle = cardButton(s, 1, "copyToggle");
    if (stop) {
      stopWith(s, 1, true);
    } else {
      m_s->window.root.activateWindow();
      QTRY_VERIFY(m_s->window.root.isActiveWindow());
      toggle->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(toggle->hasFocus());
      QTest::keyClick(toggle, Qt::Key_Space);
    }
    QTRY_VERIFY2(AppToast::currentText().startsWith(toast), qPrintable(AppToast::currentText()));
    QVERIFY(s->busyIds().contains(id));
    QVERIFY(!cardButton(s, 1, "copyToggle")->isVisible());
    QVERIFY(!cardButton(s, 1, "copyStop")->isVisible());
    // Resume pressed by a key hides under the spinner: its focus waits in its card meanwhile.
    if (!stop) QCOMPARE(QApplication::focusWidget(), card(s, 1));
    const CopySubscription before = s->subscriptions()->at(1);
    detachTask(s, [before, stop](CopyTradingScreen* w) { return stop ? w->_stop(before) : w->_togglePause(before); });
    QVERIFY(!m_s->window.overlays->topContent());  // no second confirmation either
    QTRY_COMPARE(srv().heldAt("GET", kScreenCopy), 1);
    QVERIFY(s->busyIds().contains(id));
    QCOMPARE(srv().release("GET", kScreenCopy), 1);
    QTRY_VERIFY(s->busyIds().isEmpty());
    if (stop) {
      QCOMPARE(cards(s).size(), 1);
      QCOMPARE(sent("DELETE", kScreenCopy + "/" + id), 1);
    } else {
      QCOMPARE(cardButton(s, 1, "copyToggle")->label(), QString("Pause"));
      QVERIFY(cardButton(s, 1, "copyToggle")->isVisible());
      QCOMPARE(sent("PATCH", kScreenCopy + "/" + id + "/status"), 1);
      // Shown again, it has the keyboard back, ringed.
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(toggle));
      QVERIFY(toggle->showsFocusRing());
    }
  }

  // A page closed while a card waits for the list read after its write: the wait ends once the page
  // is gone, so nothing of the write runs inside the page's destruction.
  void closedWhileAWriteWaitsForItsRead() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->at(1).id;
    srv().scriptFault("GET", kScreenCopy, DevFault{.gated = true});
    cardButton(s, 1, "copyToggle")->click();
    QTRY_VERIFY(AppToast::currentText().startsWith("Copying resumed"));
    QVERIFY(s->busyIds().contains(id));
    auto* writes = s->findChild<WriteFlow*>();
    QVERIFY(writes);
    int heardWhileGoing = 0;
    connect(writes, &WriteFlow::changed, [&heardWhileGoing] { ++heardWhileGoing; });
    delete s;
    QCOMPARE(heardWhileGoing, 0);
  }

  // A newer load that replaces the write's own re-read (a pull while it runs) keeps the card busy
  // until it lands: the buttons come back only with the state read after the write's answer.
  void busyUntilANewerLoadLands_data() { secondPressBeforeTheReloadSendsNothing_data(); }
  void busyUntilANewerLoadLands() {
    QFETCH(bool, stop);
    QFETCH(QString, toast);
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->at(1).id;
    srv().scriptFault("GET", kScreenCopy, DevFault{.times = 2, .gated = true});
    if (stop)
      stopWith(s, 1, true);
    else
      cardButton(s, 1, "copyToggle")->click();
    QTRY_VERIFY2(AppToast::currentText().startsWith(toast), qPrintable(AppToast::currentText()));
    QTRY_COMPARE(srv().heldAt("GET", kScreenCopy), 1);  // the write's re-read is out, its answer held
    detachTask(s, [](CopyTradingScreen* w) { return w->_load(); });
    QTRY_COMPARE(srv().heldAt("GET", kScreenCopy), 2);
    QVERIFY(s->busyIds().contains(id));
    // The write's own re-read answers first, then the newer load.
    QCOMPARE(srv().release("GET", kScreenCopy, 1), 1);
    QCOMPARE(srv().release("GET", kScreenCopy, 1), 1);
    QVERIFY(TestWait::until([&] { return !s->busyIds().contains(id); }, 3000));
    if (stop) {
      QCOMPARE(cards(s).size(), 1);
    } else {
      QCOMPARE(cardButton(s, 1, "copyToggle")->label(), QString("Pause"));
      QVERIFY(cardButton(s, 1, "copyToggle")->isVisible());
    }
  }

  // A refused pause shows the server's text; the card keeps its state and nothing is read again.
  void pauseRefused() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    srv().scriptFault("PATCH", kScreenCopy + "/" + id + "/status", DevFault{.status = 400, .body = R"({"message":["Not now"]})"});
    srv().clearRequests();
    cardButton(s, 0, "copyToggle")->click();
    QTRY_COMPARE(AppToast::currentText(), QString("Not now"));
    QVERIFY(!AppToast::currentIsSuccess());
    QVERIFY(TestWait::quiet());
    QCOMPARE(sent("GET", kScreenCopy), 0);
    QCOMPARE(cardButton(s, 0, "copyToggle")->label(), QString("Pause"));
    QVERIFY(cardButton(s, 0, "copyToggle")->isVisible());
  }

  // A failed reload keeps the lists shown; without a session nothing was read, and each list
  // shows its failure with Retry, never "You are not copying anyone yet.".
  // A reload that fails keeps both lists shown, under the stale line with Retry (never as empty
  // lists, never as fresh ones); Retry reads them again and the line goes. A first read that fails
  // shows each list's failure.
  void failuresAreNotEmptyLists() {
    CopyTradingScreen* s = open();
    QCOMPARE(cards(s).size(), 2);
    QVERIFY(!showsNamed(s, "copyStale"));
    const int positions = int(screenTexts(s, "copySymbol").size());
    srv().scriptFault("GET", kScreenCopy, DevFault{.status = 500, .body = "{}"});
    srv().scriptFault("GET", kScreenCopy + "/positions", DevFault{.status = 200, .body = "not json"});
    TestAwait::finish(s->_load());
    QCOMPARE(cards(s).size(), 2);
    QCOMPARE(screenTexts(s, "copySymbol").size(), positions);
    QVERIFY(!showsNamed(s, "copyNoSubscriptions"));
    QVERIFY(!showsNamed(s, "copySubscriptionsError"));
    QVERIFY(showsNamed(s, "copyStale"));
    QCOMPARE(screenTexts(s, "copyStaleText"), QStringList{CopyTradingScreen::kStale});
    s->findChild<QAbstractButton*>("copyStaleRetry")->click();
    QTRY_VERIFY(!showsNamed(s, "copyStale"));
    QCOMPARE(cards(s).size(), 2);

    AuthService::resetForTests();
    auto* fresh = open();
    QVERIFY(!showsNamed(fresh, "copyNoSubscriptions"));
    QVERIFY(!showsNamed(fresh, "copyNoPositions"));
    QCOMPARE(screenTexts(fresh, "copySubscriptionsError"), QStringList{CopyTradingScreen::kSubscriptionsFailed});
    QCOMPARE(screenTexts(fresh, "copyPositionsError"), QStringList{CopyTradingScreen::kPositionsFailed});
  }

  // The lists read again after a resume whose answer never came fail too: the copies stay, under
  // the stale line, beside the toast that says the resume may have gone through.
  void staleAfterALostResume() {
    CopyTradingScreen* s = open();
    const QList<CopySubscription> subs = *s->subscriptions();
    int paused = -1;
    for (int i = 0; i < subs.size(); ++i)
      if (!subs[i].isActive()) paused = i;
    QVERIFY(paused >= 0);
    QWidget* pausedCard = nullptr;
    for (QWidget* c : cards(s))
      if (c->findChild<Button*>("copyToggle")->label() == "Resume") pausedCard = c;
    QVERIFY(pausedCard);
    srv().scriptFault("PATCH", kScreenCopy + "/" + subs[paused].id + "/status", DevFault{.drop = true});
    // The confirming read and the reload after it.
    srv().scriptFault("GET", kScreenCopy, DevFault{.status = 500, .body = "{}", .times = 2});
    pausedCard->findChild<Button*>("copyToggle")->click();
    QTRY_COMPARE(AppToast::currentText(), CopyTradingScreen::kMayHaveResumed);
    QTRY_VERIFY(showsNamed(s, "copyStale"));
    QTRY_VERIFY(s->busyIds().isEmpty());
    QCOMPARE(cards(s).size(), 2);
    QVERIFY(!showsNamed(s, "copySubscriptionsError"));
    s->findChild<QAbstractButton*>("copyStaleRetry")->click();
    QTRY_VERIFY(!showsNamed(s, "copyStale"));
  }

  // A copy or a mirrored position the lists cannot read (no id, symbols or a date of another kind,
  // not a record) is left out and counted: the other cards and rows stay, and the section says how
  // many it could not show.
  void aRowThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<bool>("position");     // a position's row, else a copy's
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::addColumn<QString>("line");
    QTest::newRow("a copy without its id")
        << false << "id" << QJsonValue(QJsonValue::Undefined) << "1 copied trader could not be read.";
    QTest::newRow("a copy's symbols as text")
        << false << "symbols" << QJsonValue("BTC") << "1 copied trader could not be read.";
    QTest::newRow("a copy not a record") << false << "" << QJsonValue(1) << "1 copied trader could not be read.";
    QTest::newRow("a position's date unreadable")
        << true << "createdAt" << QJsonValue("yesterday") << "1 copied position could not be read.";
    QTest::newRow("a position not a record") << true << "" << QJsonValue("p") << "1 copied position could not be read.";
  }
  void aRowThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(bool, position);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QString, line);
    CopyTradingScreen* s = open();
    const QString id = position ? s->positions()->first().id : s->subscriptions()->first().id;
    const int copies = cards(s).size();
    const int rows = screenTexts(s, "copySymbol").size();
    const char* prefix = position ? "copyPositions" : "copySubscriptions";
    QVERIFY(!showsNamed(s, QByteArray(prefix) + "LeftOut"));
    srv().changeRow({kScreenCopy, "id", id, member, value});
    // The page opened again reads both lists afresh.
    s = open();
    QTRY_COMPARE(position ? screenTexts(s, "copySymbol").size() : cards(s).size(), (position ? rows : copies) - 1);
    QCOMPARE(position ? cards(s).size() : screenTexts(s, "copySymbol").size(), position ? copies : rows);
    QVERIFY(showsNamed(s, QByteArray(prefix) + "LeftOut"));
    QCOMPARE(screenTexts(s, QByteArray(prefix) + "LeftOutText"), QStringList{line});
    QVERIFY(!showsNamed(s, position ? "copySubscriptionsLeftOut" : "copyPositionsLeftOut"));
    QVERIFY(!showsNamed(s, "copyNoSubscriptions") && !showsNamed(s, "copyNoPositions"));
    QVERIFY(!showsNamed(s, "copyStale"));
  }

  // A stop whose answer is lost, checked against copies read back with one left out: the stopped
  // copy may be the one left out, so the stop is not taken as done.
  void aLostStopIsNotSettledByAListWithCopiesLeftOut() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    // The check gives up soon, so the row does not sit out the program's limit.
    WriteFlow::setConfirmTimeLimitForTests(TestTiming::held(400));
    const auto restore = qScopeGuard([] { WriteFlow::setConfirmTimeLimitForTests(0); });
    // The stop never reaches the back end, and the copy comes back unreadable.
    srv().scriptFault("DELETE", kScreenCopy + "/" + id, DevFault{.status = 503, .drop = true});
    srv().changeRow({kScreenCopy, "id", id, "symbols", QJsonValue("BTC")});
    stopWith(s, 0, true);
    QTRY_COMPARE_WITH_TIMEOUT(AppToast::currentText(), CopyTradingScreen::kMayHaveStopped, 10000);
    QVERIFY(!AppToast::currentIsSuccess());
  }

  // A list that could not be read shows its failure with Retry, never the empty card that invites
  // a second copy; Retry reads it again and shows the copies.
  void failedReadOffersRetry() {
    srv().scriptFault("GET", kScreenCopy, DevFault{.status = 500, .body = "{}"});
    CopyTradingScreen* s = open();
    QCOMPARE(screenTexts(s, "copySubscriptionsError"), QStringList{CopyTradingScreen::kSubscriptionsFailed});
    QVERIFY(!showsNamed(s, "copyNoSubscriptions"));
    QVERIFY(!showsNamed(s, "copySubscription"));
    // The positions read on their own and show.
    QCOMPARE(screenTexts(s, "copySymbol").size(), 6);
    QVERIFY(showsNamed(s, "copySubscriptionsRetry"));
    s->findChild<QAbstractButton*>("copySubscriptionsRetry")->click();
    QTRY_COMPARE(cards(s).size(), 2);
    QVERIFY(!showsNamed(s, "copySubscriptionsError"));
    QVERIFY(!showsNamed(s, "copyNoSubscriptions"));
  }

  // Busy is per copy: two copies paused at once both show their spinners, a second press on a busy
  // copy sends nothing, and each card gets its buttons back when its own write ends.
  void busyIsPerCopy() {
    CopyTradingScreen* s = open();
    const QString a = s->subscriptions()->at(0).id, b = s->subscriptions()->at(1).id;
    // Both answers are held until the test lets them go: the second copy's first.
    srv().scriptFault("PATCH", kScreenCopy + "/" + a + "/status", DevFault{.gated = true});
    srv().scriptFault("PATCH", kScreenCopy + "/" + b + "/status", DevFault{.gated = true});
    srv().clearRequests();
    cardButton(s, 0, "copyToggle")->click();
    QVERIFY(s->busyIds().contains(a));
    // The other card stays usable while the first one writes.
    QVERIFY(cardButton(s, 1, "copyToggle")->isVisible());
    cardButton(s, 1, "copyToggle")->click();
    QCOMPARE(s->busyIds(), QSet<QString>({a, b}));
    QVERIFY(!cardButton(s, 0, "copyToggle")->isVisible() && !cardButton(s, 1, "copyStop")->isVisible());
    // A press that reaches a busy copy (a queued click, Enter) starts nothing.
    detachTask(s, [x = s->subscriptions()->at(0)](CopyTradingScreen* w) { return w->_togglePause(x); });
    // The second copy's write ends first: its card is usable again while the first still writes.
    QTRY_COMPARE(srv().heldAt("PATCH", kScreenCopy + "/" + b + "/status"), 1);
    QCOMPARE(srv().release("PATCH", kScreenCopy + "/" + b + "/status"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!s->busyIds().contains(b), 10000);
    QVERIFY(s->busyIds().contains(a));
    QTRY_VERIFY(cardButton(s, 1, "copyToggle")->isVisible());
    QVERIFY(!cardButton(s, 0, "copyToggle")->isVisible());
    QCOMPARE(srv().release("PATCH", kScreenCopy + "/" + a + "/status"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(s->busyIds().isEmpty(), 10000);
    QTRY_VERIFY(cardButton(s, 0, "copyToggle")->isVisible());
    QCOMPARE(sent("PATCH", kScreenCopy + "/" + a + "/status"), 1);
    QCOMPARE(sent("PATCH", kScreenCopy + "/" + b + "/status"), 1);
  }

  // A reload changes the cards in place: the card and the button with the focus are the same
  // widgets after it, still focused, and a changed copy shows its new state.
  void reloadKeepsTheCards() {
    CopyTradingScreen* s = open();
    m_s->window.root.activateWindow();
    QWidget* first = card(s, 0);
    Button* stop = cardButton(s, 1, "copyStop");
    stop->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(stop->hasFocus());
    QVERIFY(TestAwait::finish(CopyTradingService().setPaused(s->subscriptions()->at(0).id, true)) == std::nullopt);
    TestAwait::finish(s->_load());
    QCOMPARE(card(s, 0), first);
    QCOMPARE(cardButton(s, 1, "copyStop"), stop);
    QVERIFY(stop->hasFocus());
    QCOMPARE(pillOf(first), QString("PAUSED"));
    QCOMPARE(cardButton(s, 0, "copyToggle")->label(), QString("Resume"));
  }

  // A stop the back end carried out but whose reply cannot be read ended copying: the copies read
  // again show it gone, so it is told as stopped (never as a failure), and the list shows what is left.
  void stopAcceptedUnreadable() {
    CopyTradingScreen* s = open();
    const QString id = s->subscriptions()->first().id;
    srv().scriptFault("DELETE", kScreenCopy + "/" + id, DevFault{.status = 200, .body = "deleted", .carryOut = true});
    srv().clearRequests();
    stopWith(s, 0, true);
    QTRY_COMPARE(AppToast::currentText(), QString("Stopped copying"));
    QVERIFY(AppToast::currentIsSuccess());
    QTRY_VERIFY(s->busyIds().isEmpty());
    QVERIFY(sent("GET", kScreenCopy) >= 1);
    const QList<CopySubscription> left = *s->subscriptions();
    for (const CopySubscription& c : left) QVERIFY(c.id != id);
  }

  // Two loads that overlap: the answers of the older one, arriving last, are dropped.
  void staleLoadDropped() {
    CopyTradingScreen* s = open();
    srv().scriptFault("GET", kScreenCopy, DevFault{.status = 200, .body = R"({"data":{"subscriptions":[]}})", .gated = true});
    auto older = TestAwait::start(TestAwait::asInt(s->_load()));
    QTRY_COMPARE(srv().heldAt("GET", kScreenCopy), 1);
    TestAwait::finish(s->_load());
    QCOMPARE(s->subscriptions()->size(), 2);
    QCOMPARE(srv().release("GET", kScreenCopy), 1);
    QTRY_VERIFY(older->done);
    QCOMPARE(s->subscriptions()->size(), 2);
    QCOMPARE(cards(s).size(), 2);
  }
};

TAVLEN_TEST(TestCopyTradingScreen);

#include "test_copy_trading_screen.moc"
