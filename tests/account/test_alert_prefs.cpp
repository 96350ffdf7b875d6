// The alert preferences frame and the two screens over it: optimistic saves, refusals that snap
// back to the server's record, reads and saves that fail outright, and the steppers' rules.
#include <QJsonDocument>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "screens/notification_settings_screen.h"
#include "screens/trade_settings_screen.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "test_window.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/account/alert_prefs_builder.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/switch.h"
#include "widgets/common/toast.h"

using TestAwait::finish;

namespace {
const QString kPrefs = "/api/3006/exchange/connections/alert-prefs";
}  // namespace

class TestAlertPrefsRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pnlStepper_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");
    QTest::newRow("default 5") << 5.0 << 10.0 << 4.0;
    QTest::newRow("4") << 4.0 << 5.0 << 3.0;
    QTest::newRow("6") << 6.0 << 11.0 << 1.0;
    QTest::newRow("10") << 10.0 << 15.0 << 5.0;
    QTest::newRow("floor 1") << 1.0 << 2.0 << 1.0;
    QTest::newRow("ceiling 50") << 50.0 << 50.0 << 45.0;
    QTest::newRow("47 clamps up") << 47.0 << 50.0 << 42.0;
    QTest::newRow("7.5 from the server") << 7.5 << 12.5 << 2.5;
    QTest::newRow("2.5 from the server") << 2.5 << 3.5 << 1.5;
  }
  void pnlStepper() {
    QFETCH(double, from);
    QTEST(NotificationSettingsScreen::stepUp(from), "up");
    QTEST(NotificationSettingsScreen::stepDown(from), "down");
  }

  void stepText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 5.0 << "5";
    QTest::newRow("half rounds up") << 7.5 << "8";
    QTest::newRow("2.5 away from zero") << 2.5 << "3";
    QTest::newRow("below half") << 12.4 << "12";
  }
  void stepText() {
    QFETCH(double, value);
    QTEST(NotificationSettingsScreen::stepText(value), "text");
  }

  void bump_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");
    QTest::newRow("default 1") << 1.0 << 2.0 << 0.5;
    QTest::newRow("0.5") << 0.5 << 1.0 << 0.1;
    QTest::newRow("0.1 snaps to 0") << 0.1 << 0.5 << 0.1;
    QTest::newRow("2.5 snaps to 3") << 2.5 << 4.0 << 2.0;
    QTest::newRow("3") << 3.0 << 4.0 << 2.0;
    QTest::newRow("50") << 50.0 << 50.0 << 49.0;
    QTest::newRow("0.995") << 0.995 << 1.5 << 0.5;
  }
  void bump() {
    QFETCH(double, from);
    QFETCH(double, up);
    QFETCH(double, down);
    QCOMPARE(TradeSettingsScreen::_bump(+1, from), up);
    QCOMPARE(TradeSettingsScreen::_bump(-1, from), down);
  }

  void fmt_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("rounded") << 2.26 << "2.3";
    QTest::newRow("near a whole") << 0.995 << "1.0";
  }
  void fmt() {
    QFETCH(double, value);
    QTEST(TradeSettingsScreen::_fmt(value), "text");
  }

  void presetChips_data() {
    QTest::addColumn<double>("trigger");
    QTest::addColumn<QString>("selected");  // the presets shown as chosen
    QTest::newRow("on a preset") << 2.0 << "2";
    QTest::newRow("0.995 within 0.01 of 1") << 0.995 << "1";
    QTest::newRow("1.5 between") << 1.5 << "";
    QTest::newRow("0.98 too far") << 0.98 << "";
  }
  void presetChips() {
    QFETCH(double, trigger);
    QStringList chosen;
    for (double p : TradeSettingsScreen::kPresets)
      if (TradeSettingsScreen::presetSelected(p, trigger)) chosen << TradeSettingsScreen::_fmt(p);
    QTEST(chosen.join(","), "selected");
  }
};

class TestAlertPrefsScreens : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_s;

  void store(AlertPrefs::Changes c) {
    auto saved = finish(ExchangeService().saveAlertPrefs(AlertPrefs{}.copyWith(c)));
    QVERIFY(saved);
    m_s->dev.server().clearRequests();
  }
  // The prefs as the back end holds them now; a read that fails fails the row with its own words.
  AlertPrefs stored() {
    const std::optional<AlertPrefs> prefs = finish(ExchangeService().alertPrefs());
    if (!prefs) {
      QTest::qFail("the stored prefs could not be read", __FILE__, __LINE__);
      throw TestRegistry::RowFailed{};
    }
    return *prefs;
  }
  // The stored prefs once a read of them holds what the row waits for (a save still on its way);
  // the last read otherwise, or nothing when none answered.
  template <class Holds>
  std::optional<AlertPrefs> storedOnce(Holds holds) {
    return TestAwait::readUntil([] { return ExchangeService().alertPrefs(); },
                                [&](const std::optional<AlertPrefs>& p) { return p && holds(*p); })
        .value_or(std::nullopt);
  }
  template <class S>
  S* open() {
    auto* screen = new S;
    m_s->window.nav->push(screen);
    [&] { QTRY_VERIFY(!screen->frame()->loading()); }();
    return screen;
  }
  int puts() const { return m_s->dev.sent(kPrefs, "PUT"); }
  static PrefToggle* toggle(QWidget* s, const char* name) { return s->findChild<PrefToggle*>(name); }
  static QString text(QWidget* s, const char* name) { return s->findChild<TextLabel*>(name)->text(); }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    m_s.reset();
  }

  // Off, only the master switch; on, the rows come back with their stored values.
  void masterSwitchHidesWithoutResetting() {
    store({.enabled = false, .pnlMoves = true, .notifyEmail = false, .notifyTelegram = true});
    auto* screen = open<NotificationSettingsScreen>();
    QVERIFY(toggle(screen, "prefEnabled")->isVisible());
    QVERIFY(!toggle(screen, "prefEmail")->isVisible());
    QVERIFY(!screen->findChild<QWidget*>("pnlStepper")->isVisible());
    QTest::mouseClick(toggle(screen, "prefEnabled")->control(), Qt::LeftButton);
    QVERIFY(toggle(screen, "prefEmail")->isVisible());
    QVERIFY(!toggle(screen, "prefEmail")->value());
    QVERIFY(toggle(screen, "prefTelegram")->value());
    QVERIFY(screen->findChild<QWidget*>("pnlStepper")->isVisible());
    QTRY_COMPARE(puts(), 1);
    const AlertPrefs now = stored();
    QVERIFY(now.enabled);
    QVERIFY(!now.notifyEmail);
  }

  // A save that did not go through: the new value shows at once, then the toast and the server's
  // value (a refusal reads the record again behind a spinner; a lost answer's confirming read
  // already shows it). A lost answer whose save landed is in the lost-answers table.
  void refusedSaveSnapsBack_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("refused") << 400 << false << true;
    QTest::newRow("answer lost, not carried out") << 500 << true << false;
  }
  void refusedSaveSnapsBack() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(bool, reloads);
    store({.enabled = true, .pnlMoves = true});
    auto* screen = open<NotificationSettingsScreen>();
    m_s->dev.server().scriptFault("PUT", kPrefs, DevFault{.status = status, .body = "{\"message\":\"no\"}", .drop = drop, .gated = true});
    // The reload after a refusal is held until it has been seen.
    if (reloads) m_s->dev.server().scriptFault("GET", kPrefs, DevFault{.gated = true});
    QTest::mouseClick(toggle(screen, "prefPnl")->control(), Qt::LeftButton);
    QVERIFY(!toggle(screen, "prefPnl")->value());
    QVERIFY(!screen->findChild<QWidget*>("pnlStepper")->isVisible());
    QCOMPARE(screen->frame()->prefs()->pnlMoves, false);
    QTRY_COMPARE(m_s->dev.server().heldAt("PUT", kPrefs), 1);
    QVERIFY(!toggle(screen, "prefPnl")->value());
    QCOMPARE(m_s->dev.server().release("PUT", kPrefs), 1);
    QTRY_COMPARE(AppToast::currentText(), QString("Could not save settings"));
    QCOMPARE(screen->frame()->loading(), reloads);
    QCOMPARE(screen->findChild<Spinner*>("alertPrefsSpinner")->isVisible(), reloads);
    if (reloads) {
      QTRY_COMPARE(m_s->dev.server().heldAt("GET", kPrefs), 1);
      QCOMPARE(m_s->dev.server().release("GET", kPrefs), 1);
    }
    QTRY_VERIFY(!screen->frame()->loading());
    QVERIFY(toggle(screen, "prefPnl")->value());
    QVERIFY(screen->findChild<QWidget*>("pnlStepper")->isVisible());
    QVERIFY(!screen->findChild<Spinner*>("alertPrefsSpinner")->isVisible());
    QVERIFY(stored().pnlMoves);
  }

  // Quick changes while a save is out: none is dropped and no older save lands after a newer
  // one. The first save runs alone; the changes made meanwhile go as one save of the newest record
  // once it ends, and the back end ends up holding the last choice.
  void quickChangesWhileSaving() {
    store({.enabled = true, .notifyEmail = true, .notifyTelegram = true});
    auto* screen = open<NotificationSettingsScreen>();
    m_s->dev.server().scriptFault("PUT", kPrefs, DevFault{.gated = true});
    QTest::mouseClick(toggle(screen, "prefEmail")->control(), Qt::LeftButton);
    QTRY_COMPARE(m_s->dev.server().heldAt("PUT", kPrefs), 1);
    QVERIFY(screen->frame()->isSaving());
    QTest::mouseClick(toggle(screen, "prefTelegram")->control(), Qt::LeftButton);
    QTest::mouseClick(toggle(screen, "prefEmail")->control(), Qt::LeftButton);
    QVERIFY(toggle(screen, "prefEmail")->value());
    QVERIFY(!toggle(screen, "prefTelegram")->value());
    QCOMPARE(puts(), 1);
    QCOMPARE(m_s->dev.server().release("PUT", kPrefs), 1);
    QTRY_COMPARE(puts(), 2);
    // A change still queued goes out in the same turn the save before it ends, so the frame is
    // never seen idle with one left: idle here means no third save.
    QTRY_VERIFY(!screen->frame()->isSaving());
    QCOMPARE(puts(), 2);
    const AlertPrefs last = *screen->frame()->prefs();
    QVERIFY(last.notifyEmail && !last.notifyTelegram);
    QCOMPARE(stored(), last);
    QVERIFY(toggle(screen, "prefEmail")->value());
    QVERIFY(!toggle(screen, "prefTelegram")->value());
    QVERIFY(!AppToast::isShowing());
  }

  // An accepted save whose answer cannot be read was stored all the same: the record read again
  // shows it landed, so nothing is said and the choice stays.
  void unreadableAcceptedAnswer_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("<html>ok");
    QTest::newRow("data not an object") << QByteArray(R"({"data":[1]})");
    QTest::newRow("a field of the wrong kind") << QByteArray(R"({"data":{"enabled":1}})");
  }
  void unreadableAcceptedAnswer() {
    QFETCH(QByteArray, body);
    store({.enabled = true, .pnlMoves = true});
    auto* screen = open<NotificationSettingsScreen>();
    m_s->dev.server().scriptFault("PUT", kPrefs, DevFault{.status = 200, .body = body, .carryOut = true});
    const int reads = m_s->dev.sent(kPrefs, "GET");
    QTest::mouseClick(toggle(screen, "prefPnl")->control(), Qt::LeftButton);
    QTRY_COMPARE(m_s->dev.sent(kPrefs, "GET"), reads + 1);
    // An outcome is told in the turn the save ends in.
    QTRY_VERIFY(!screen->frame()->isSaving());
    QVERIFY(!AppToast::isShowing());
    QVERIFY(!toggle(screen, "prefPnl")->value());
    QVERIFY(!stored().pnlMoves);
  }

  // The stored copy in a successful answer is not put on screen.
  void replyCopyIgnored() {
    store({.enabled = true, .pnlStepPct = 5});
    auto* screen = open<NotificationSettingsScreen>();
    QJsonObject other = QJsonDocument::fromJson(AlertPrefs{}.toJson()).object();
    other.insert("pnlStepPct", 33);
    m_s->dev.server().scriptFault("PUT", kPrefs,
                                DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", other}}).toJson(QJsonDocument::Compact)});
    QTest::mouseClick(screen->findChild<QWidget*>("pnlStepPlus"), Qt::LeftButton);
    QTRY_COMPARE(puts(), 1);
    QVERIFY(TestWait::noRequestOut());  // the answer has come
    QTest::qWait(0);
    QCOMPARE(text(screen, "pnlStepBox"), QString("10%"));
    QCOMPARE(text(screen, "pnlStepLine"), QString("Alert every ±10% on margin"));
    QVERIFY(!AppToast::isShowing());
  }

  // Each tap sends the whole record, also at the ends of the range.
  void stepperSendsEachTap() {
    store({.enabled = true, .pnlMoves = true, .pnlStepPct = 1});
    auto* screen = open<NotificationSettingsScreen>();
    QTest::mouseClick(screen->findChild<QWidget*>("pnlStepMinus"), Qt::LeftButton);
    QTRY_COMPARE(puts(), 1);
    QCOMPARE(text(screen, "pnlStepBox"), QString("1%"));
    QTest::mouseClick(screen->findChild<QWidget*>("pnlStepPlus"), Qt::LeftButton);
    QTRY_COMPARE(puts(), 2);
    const QJsonObject body = QJsonDocument::fromJson(m_s->dev.server().lastRequest(kPrefs).body).object();
    QCOMPARE(body.size(), 9);
    QCOMPARE(body.value("pnlStepPct").toDouble(), 2.0);
    QCOMPARE(stored().pnlStepPct, 2.0);
  }

  // A read that fails outright, or a field of the wrong kind, shows the load error with Retry.
  void readFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::newRow("refused") << 500 << QByteArray() << false;
    QTest::newRow("no connection") << 0 << QByteArray() << true;
    QTest::newRow("data not an object") << 200 << QByteArray("{\"data\":[1]}") << false;
  }
  void readFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    DevFault fault{.status = status, .body = body};
    fault.drop = drop;
    fault.times = 3;  // a read may be tried again after a lost answer
    m_s->dev.server().scriptFault("GET", kPrefs, fault);
    auto* screen = open<TradeSettingsScreen>();
    QVERIFY(screen->frame()->failed());
    QVERIFY(screen->findChild<QWidget*>("alertPrefsError")->isVisible());
    QVERIFY(!screen->findChild<Spinner*>("alertPrefsSpinner")->isVisible());
    m_s->dev.server().clearFaults();
    QTest::mouseClick(screen->findChild<QWidget*>("alertPrefsRetry"), Qt::LeftButton);
    QTRY_VERIFY(!screen->frame()->loading());
    QVERIFY(!screen->frame()->failed());
    QVERIFY(toggle(screen, "prefAutoBreakeven")->isVisible());
  }

  // A refusal that comes back after the screen closed shows nothing.
  void refusalAfterClosing() {
    m_s->window.nav->push(new QWidget);
    auto* screen = open<TradeSettingsScreen>();
    m_s->dev.server().scriptFault("PUT", kPrefs, DevFault{.status = 400, .gated = true});
    QTest::mouseClick(toggle(screen, "prefAutoBreakeven")->control(), Qt::LeftButton);
    QVERIFY(m_s->window.nav->pop());
    QTRY_COMPARE(m_s->dev.server().heldAt("PUT", kPrefs), 1);
    QCOMPARE(m_s->dev.server().release("PUT", kPrefs), 1);
    QTRY_COMPARE(puts(), 1);
    QVERIFY(TestWait::noRequestOut());  // the refusal has come
    QTest::qWait(0);
    QVERIFY(!AppToast::isShowing());
  }

  void tradeSettingsChips() {
    store({.autoBreakeven = true, .breakevenTriggerPct = 0.995});
    auto* screen = open<TradeSettingsScreen>();
    QVERIFY(screen->findChild<Chip*>("preset1")->isSelected());
    QVERIFY(!screen->findChild<Chip*>("preset0.5")->isSelected());
    QCOMPARE(text(screen, "triggerBox"), QString("+1.0%"));
    QTest::mouseClick(screen->findChild<QWidget*>("triggerPlus"), Qt::LeftButton);
    QCOMPARE(text(screen, "triggerBox"), QString("+1.5%"));
    QVERIFY(!screen->findChild<Chip*>("preset1")->isSelected());
    QCOMPARE(text(screen, "triggerExplain"),
             QString("When your position is +1.5% in profit, Tavlen moves your stop-loss to the entry price — from "
                     "then on the trade can't lose."));
    QTest::mouseClick(screen->findChild<Chip*>("preset3"), Qt::LeftButton);
    QVERIFY(screen->findChild<Chip*>("preset3")->isSelected());
    QTRY_COMPARE(puts(), 2);
    const auto chosen = storedOnce([](const AlertPrefs& p) { return p.breakevenTriggerPct == 3.0; });
    QVERIFY(chosen);
    QCOMPARE(chosen->breakevenTriggerPct, 3.0);
    // The chip already chosen saves the same value again.
    QTest::mouseClick(screen->findChild<Chip*>("preset3"), Qt::LeftButton);
    QTRY_COMPARE(puts(), 3);
    // Off hides the trigger and keeps it.
    QTest::mouseClick(toggle(screen, "prefAutoBreakeven")->control(), Qt::LeftButton);
    QVERIFY(!screen->findChild<QWidget*>("triggerBox")->isVisible());
    QTRY_COMPARE(puts(), 4);
    const auto off = storedOnce([](const AlertPrefs& p) { return !p.autoBreakeven; });
    QVERIFY(off);
    QCOMPARE(off->autoBreakeven, false);
    QCOMPARE(off->breakevenTriggerPct, 3.0);
  }
};

TAVLEN_TEST(TestAlertPrefsRules);
TAVLEN_TEST(TestAlertPrefsScreens);
#include "test_alert_prefs.moc"
