// The Settings tab against the development back end: its rows and switches, the login history,
// and the security dialogs it opens.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QScrollArea>
#include <memory>

#include "await_task.h"
#include "fixture.h"
#include "platform/biometrics.h"
#include "platform/clipboard.h"
#include "screens/goal_planner_screen.h"
#include "screens/settings_screen.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/auto_launch_service.h"
#include "services/biometric_lock.h"
#include "services/http.h"
#include "services/request_cache.h"
#include "services/user_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/account/change_password_dialog.h"
#include "widgets/account/confirm_password_dialog.h"
#include "app/app_routes.h"
#include "screens/login_screen.h"
#include "widgets/account/sessions_dialog.h"
#include "widgets/account/settings_row.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/switch.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "services/device_name.h"

using TestAwait::finish;

namespace {
// Path of the second-factor status read. `sent(kStatus)` counts these reads. Opening the screen
// sends exactly one, and each close of a second-factor dialog is expected to send one more.
const QString kStatus = "/api/3001/auth/2fa/status";
// Path of the paged login-history read. It is sent only once the history tab is chosen. Each page
// that is read, whether the first, a further one or a refresh, counts as one request.
const QString kLogs = "/api/3001/user/me/login-logs";
// Path of the session list. Revoking one session is a DELETE on this path followed by a slash and
// the session id, which is the form `sent` and `scriptFault` use in the session tests.
const QString kSessions = "/api/3001/user/me/sessions";
// The password confirmation posts here. `confirmPassword` reads back `username` and `rememberMe`
// from the last body sent to it.
const QString kLogin = "/api/3001/auth/login";
// Id of a session that the development back end lists for the demo user besides the current one.
// The session tests revoke it and then check that `deviceSessions` no longer holds it.
const QString kPhone = "c4f0e8b2-91a7-4d6e-8b53-2f7e1d9a6c44";
// Id of a third listed session. Its card and its revoke button must outlive changes to the other
// sessions.
const QString kWindows = "7d1c2a4e-5b8f-4c3d-9e21-0a6b3f5c8d10";

// Casts the overlay host's top content to T. qobject_cast gives null when that content is null or
// of another type, so `awaitTop` can poll it until a dialog of the right type is on top.
template <class T>
T* top(const TestWindow& w) {
  return qobject_cast<T*>(w.overlays->topContent());
}
// Clears first so the text replaces what was there instead of being appended, which is why typing
// the same value twice leaves it once. keyClicks sends real key events, so the field's own limits
// act as they would for a user: "1234567" typed into the six-character code field leaves "123456".
void type(TextField* f, const QString& text) {
  f->edit()->clear();
  QTest::keyClicks(f->edit(), text);
}
}  // namespace

// The formats and rules that need no screen.
class TestSettingsRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Zero takes the plural like any count above one; only exactly 1 gives "sign-in".
  void recorded_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "1 sign-in recorded";
    QTest::newRow("none, total omitted") << 0 << "0 sign-ins recorded";
    QTest::newRow("many") << 57 << "57 sign-ins recorded";
  }
  // QTEST compares the formatted count with the row's "text" column.
  void recorded() {
    QFETCH(int, total);
    QTEST(SettingsScreen::recordedText(total), "text");
  }

  // Each instant is checked in three formats: the history line, a session seen only at creation,
  // and a session with a later activity. With 2026 passed as the current year, dates of that year
  // drop the year, and an earlier one keeps it, as in "Dec 30 2025, 23:41". Hours use a 24-hour
  // clock with two digits, so midnight reads 00:00.
  void times_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("created");  // a session never seen since sign-in
    QTest::addColumn<QString>("seen");     // a session last active then
    QTest::newRow("this year") << QDateTime(QDate(2026, 3, 7), QTime(9, 5)) << "Mar 7, 09:05" << "Created Mar 7, 09:05"
                               << "Last active Mar 7, 09:05";
    QTest::newRow("earlier year") << QDateTime(QDate(2025, 12, 30), QTime(23, 41)) << "Dec 30 2025, 23:41"
                                  << "Created Dec 30 2025, 23:41" << "Last active Dec 30 2025, 23:41";
    QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "Jan 1, 00:00" << "Created Jan 1, 00:00"
                              << "Last active Jan 1, 00:00";
  }
  // The current year is passed in as 2026 instead of being read from the clock, so the rows keep
  // their meaning in any year.
  void times() {
    QFETCH(QDateTime, at);
    QTEST(SettingsScreen::logTimeText(at, 2026), "log");
    // With no last activity the creation time is shown, with the prefix "Created ".
    QTEST(SessionsDialog::timeText(at, std::nullopt, 2026), "created");
    // The last activity wins over the creation time.
    QTEST(SessionsDialog::timeText(QDateTime(QDate(2020, 2, 2), QTime(2, 2)), at, 2026), "seen");
  }
  // An absent time and an invalid QDateTime both show the dash.
  void noTime() {
    QCOMPARE(SettingsScreen::logTimeText(std::nullopt, 2026), QString("—"));
    QCOMPARE(SettingsScreen::logTimeText(QDateTime(), 2026), QString("—"));
  }

  // `validate` returns a message for the first rule broken, or nothing. Read across the rows, the
  // order is: every field filled, then a new length of 8 to 128 inclusive, then a new password
  // different from the current one, then the confirmation matching. The texts are compared as
  // typed, with no trimming.
  void passwordRules_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");  // empty: passes
    // A valid current password of nine characters, so in most rows only the new fields decide the
    // outcome.
    const QString c = "old-pass1";
    QTest::newRow("all empty") << "" << "" << "" << "Please fill in all fields.";
    QTest::newRow("confirmation empty") << c << "abcdefgh" << "" << "Please fill in all fields.";
    QTest::newRow("7") << c << QString(7, 'a') << QString(7, 'a') << "New password must be at least 8 characters.";
    QTest::newRow("8") << c << QString(8, 'a') << QString(8, 'a') << "";
    QTest::newRow("128") << c << QString(128, 'a') << QString(128, 'a') << "";
    QTest::newRow("129") << c << QString(129, 'a') << QString(129, 'a') << "New password must be at most 128 characters.";
    // "short" is five characters and also equals the current password. The length message wins, so
    // length is checked before sameness.
    QTest::newRow("same and short: length first") << "short" << "short" << "short"
                                                  << "New password must be at least 8 characters.";
    QTest::newRow("same") << c << c << c << "The new password must be different from the current one.";
    // Both same-as-current and mismatched: sameness is reported, so it is checked before the
    // match.
    QTest::newRow("same and mismatched: same first") << c << c << "other-one" << "The new password must be different from the current one.";
    QTest::newRow("mismatch") << c << "abcdefgh" << "abcdefgi" << "New passwords do not match.";
    // Three blanks count as a filled current password, and " abcdefg" is eight characters counting
    // its leading blank, so this passes.
    QTest::newRow("blanks count as typed") << "   " << " abcdefg" << " abcdefg" << "";
  }
  void passwordRules() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    // value_or turns "no message" into an empty string, so rows that pass compare equal to the
    // empty column.
    QCOMPARE(ChangePasswordDialog::validate(current, next, confirmation).value_or(QString()), message);
  }

  // `pngBytes` makes a real 4×4 black PNG, which is then base64-encoded. The rows show that only
  // the text after the last comma is decoded; the media type before it plays no part. Text that is
  // not base64, base64 that is not an image, and an empty address all give a null image.
  void qrImage_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("image");
    const QString b64 = QString::fromLatin1(pngBytes({4, 4}, Qt::black).toBase64());
    QTest::newRow("png") << "data:image/png;base64," + b64 << true;
    QTest::newRow("after the last comma") << "data:x,y;base64," + b64 << true;
    QTest::newRow("not base64") << QString("data:image/png;base64,@@@not*base64") << false;
    QTest::newRow("base64, no image") << "data:image/png;base64," + QString::fromLatin1(QByteArray("hello").toBase64())
                                      << false;
    QTest::newRow("empty") << QString() << false;
  }
  // The row passes when "the decoded image is not null" agrees with the "image" column.
  void qrImage() {
    QFETCH(QString, address);
    QTEST(!TwoFactorSetupDialog::qrImage(address).isNull(), "image");
  }
};

// The screen and its dialogs, as a user drives them.
class TestSettingsScreen : public QObject {
  Q_OBJECT

 private:
  TempPrefs m_prefs;  // read back to prove no token lands in it
  // A signed-in window with its own development back end. It is made in `init` and destroyed in
  // `cleanup`, so every row starts with a fresh window, server and request log.
  std::unique_ptr<SignedInWindow> m_s;
  // A temporary directory that `init` points XDG_CONFIG_HOME at, so the autostart entry the launch
  // switch writes lands under it. It lives as long as the test object, so `init` removes the entry
  // left by an earlier row.
  QTemporaryDir m_config;
  // The caller's XDG_CONFIG_HOME, saved in `init` and put back in `cleanup`.
  QByteArray m_savedXdg;
  // Counts calls to AuthService::onSessionExpired during a row. A sign-out the user chose must
  // leave it at zero.
  int m_expired = 0;
  // The reasons handed to the biometric prompt hook in `touchId`, in call order.
  QStringList m_prompts;

  // Counts the requests the current window's development server has logged with exactly this path,
  // since that window was made. An empty method counts every method; otherwise only requests with
  // that method are counted.
  int sent(const QString& path, const QString& method = {}) const {
    int n = 0;
    for (const DevRequest& r : m_s->dev.server().requests())
      if (r.path == path && (method.isEmpty() || r.method == method)) ++n;
    return n;
  }
  // The fixture signs the demo user in; another user takes its place.
  void signInAs(const QString& user) {
    // Signing in the fixture's own user again is skipped. Any other id replaces it through the
    // development back end.
    if (user != QLatin1String("u-demo")) m_s->dev.signIn(user);
  }
  // Pushes a new Settings screen and waits until the second-factor spinner hides, that is, until
  // the first status read has answered, so tests start from a settled row. QTRY_VERIFY returns
  // from its function on failure and may only do so from a void function, hence the lambda inside
  // this one, which returns a pointer.
  SettingsScreen* open(const QString& user = "u-demo") {
    signInAs(user);
    auto* screen = new SettingsScreen;
    m_s->window.nav->push(screen);
    [&] { QTRY_VERIFY(!screen->findChild<Spinner*>("settingsTwoFactorSpinner")->isVisible()); }();
    return screen;
  }
  // Finds a row by object name; the result is null when no such row exists.
  SettingsRow* row(QWidget* screen, const QString& name) { return screen->findChild<SettingsRow*>(name); }
  // Prefs::sync comes first so that pending writes are in the file before it is read back. A file
  // that cannot be opened reads as empty bytes.
  QByteArray prefsFile() {
    Prefs::sync();
    QFile f(m_prefs.path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Waits for a dialog of type T on top and answers it.
  template <class T>
  T* awaitTop() {
    // `d` is assigned inside the polled condition, so the pointer from the last, successful poll
    // is the one returned. The lambda lets QTRY_VERIFY return on failure, as in `open`.
    T* d = nullptr;
    [&] { QTRY_VERIFY((d = top<T>(m_s->window)) != nullptr); }();
    return d;
  }

 private Q_SLOTS:
  // Runs before every row. XDG_CONFIG_HOME is redirected before the window is made, and the
  // executable path is set, so that any autostart entry is written under `m_config`. The desktop
  // entry a previous row left behind is removed so the launch switch starts off. The expiry hook
  // is installed after the window exists.
  void init() {
    BiometricLock::resetForTests();
    m_expired = 0;
    m_prompts.clear();
    m_savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QFile::remove(m_config.path() + "/autostart/tavlen.desktop");
    AutoLaunchService::setExecutablePathForTests(QCoreApplication::applicationFilePath());
    m_s = std::make_unique<SignedInWindow>();
    AuthService::onSessionExpired = [this] { ++m_expired; };
  }
  // Undoes `init` and every hook a row may set: the window goes first, then the expiry, prompt,
  // availability and persist hooks. The lock and auth state are reset, and the environment and
  // executable path are restored, so no row's choices reach the next one.
  void cleanup() {
    m_s.reset();
    AuthService::onSessionExpired = nullptr;
    Biometrics::setPromptForTests({});
    Biometrics::setAvailableForTests(std::nullopt);
    BiometricLock::persistSession = nullptr;
    BiometricLock::resetForTests();
    AuthService::resetForTests();
    qputenv("XDG_CONFIG_HOME", m_savedXdg);
    AutoLaunchService::setExecutablePathForTests({});
  }

  // The screen is pushed directly instead of through `open`, so the "Checking…" subtitle can be
  // seen before the status answers. The demo user has the second factor off, the launch row may
  // appear a moment later, and the history tab stays unread until it is chosen: no kLogs request
  // and one status read.
  void rowsAndFirstReads() {
    auto* screen = new SettingsScreen;
    m_s->window.nav->push(screen);
    // The first read of the second factor shows as checking.
    QCOMPARE(row(screen, "settingsTwoFactor")->subtitle(), QString("Checking…"));
    // Once the status answers, the subtitle says the factor is off and the switch is unchecked.
    QTRY_COMPARE(row(screen, "settingsTwoFactor")->subtitle(), QString("Add an extra layer of security"));
    QVERIFY(!screen->findChild<Switch*>("settingsTwoFactorSwitch")->isChecked());
    QTRY_VERIFY(row(screen, "settingsLaunch")->isVisible());
    QCOMPARE(row(screen, "settingsLaunch")->subtitle(), QString("Open manually after login"));
    // No biometric prompt on this desktop: the switch is off and cannot be used.
    auto* touch = screen->findChild<Switch*>("settingsBiometricSwitch");
    QVERIFY(!touch->isEnabled());
    QVERIFY(!touch->isChecked());
    QCOMPARE(row(screen, "settingsBiometric")->subtitle(), QString("Available on macOS only"));
    QCOMPARE(row(screen, "settingsVersion")->subtitle(), QString("Tavlen 1.0.0"));
    QCOMPARE(row(screen, "settingsCopyTrading")->subtitle(), QString("Traders you copy and the trades mirrored for you"));
    // Tab 0 is the first tab, the one that holds these rows.
    QCOMPARE(screen->selectedTab(), 0);
    QCOMPARE(sent(kLogs), 0);
    QCOMPARE(sent(kStatus), 1);
  }

  // A status that could not be read is never shown as "off": the row says so, offers Retry and
  // no switch, and Retry brings the status.
  void statusThatCannotBeReadOffersNoSwitch_data() {
    // `status` and `body` are the scripted answer. `drop` is passed to DevFault unchanged, and
    // `held` sets its `.gated` so the read is kept waiting.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("held");  // until the row ends: the read runs out of time
    QTest::addColumn<bool>("drop");
    // A server error, a body that is not JSON, and an `enabled` that is the text "no" rather than
    // a boolean all count as a status that could not be read.
    QTest::newRow("500") << 500 << QByteArray("{}") << false << false;
    QTest::newRow("malformed 200") << 200 << QByteArray("{oops") << false << false;
    QTest::newRow("200 without a yes or no") << 200 << QByteArray(R"({"data":{"enabled":"no"}})") << false << false;
    QTest::newRow("time-out") << 0 << QByteArray() << true << false;
  }
  // The time limit is capped so that the held read in the time-out row gives up quickly. The scope
  // guard lifts the cap even when a check returns early from the row. The scripted answer affects
  // only the first read here: the Retry below gets the back end's real status, and sent(kStatus)
  // reaches 2.
  void statusThatCannotBeReadOffersNoSwitch() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, held);
    QFETCH(bool, drop);
    Http::setTimeLimitCapForTests(300);
    const auto uncap = qScopeGuard([] { Http::setTimeLimitCapForTests(0); });
    m_s->dev.server().scriptFault("GET", kStatus, DevFault{.status = status, .body = body, .drop = drop, .gated = held});
    auto* screen = new SettingsScreen;
    m_s->window.nav->push(screen);
    // `kTwoFactorUnread` is the screen's own subtitle for an unread status. Neither the switch nor
    // the spinner shows; only Retry does.
    QTRY_COMPARE(row(screen, "settingsTwoFactor")->subtitle(), SettingsScreen::kTwoFactorUnread);
    QVERIFY(!screen->findChild<Switch*>("settingsTwoFactorSwitch")->isVisible());
    QVERIFY(!screen->findChild<Spinner*>("settingsTwoFactorSpinner")->isVisible());
    auto* retry = screen->findChild<Button*>("settingsTwoFactorRetry");
    QVERIFY(retry->isVisible());
    // Only the read meant to run out of time had a short limit; the ones after it keep the
    // program's, which a busy machine needs.
    Http::setTimeLimitCapForTests(0);
    // Retry reads it again, with "Checking…".
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(row(screen, "settingsTwoFactor")->subtitle(), QString("Add an extra layer of security"));
    QVERIFY(screen->findChild<Switch*>("settingsTwoFactorSwitch")->isVisible());
    QVERIFY(!retry->isVisible());
    // Two reads: the one that failed and the one Retry sent.
    QCOMPARE(sent(kStatus), 2);
    // Known once, a quiet read that fails keeps it.
    m_s->dev.server().scriptFault("GET", kStatus, DevFault{.status = 500, .body = "{}"});
    // A quiet refresh shows no "Checking…", and its failure leaves the status already known on the
    // row.
    screen->refreshQuietly();
    QTRY_COMPARE(sent(kStatus), 3);
    QVERIFY(TestWait::noRequestOut());  // its failure has been taken in
    QCOMPARE(row(screen, "settingsTwoFactor")->subtitle(), QString("Add an extra layer of security"));
    QVERIFY(screen->findChild<Switch*>("settingsTwoFactorSwitch")->isVisible());
  }

  // `usable` decides whether the autostart folder is blocked, and `on` is the switch state
  // expected after one click. The refusal's snack text is checked against the data tag in the test
  // body.
  void launchOnLogin_data() {
    QTest::addColumn<bool>("usable");  // whether the autostart folder can be written
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("snack");
    QTest::newRow("accepted") << true << true << "";
    QTest::newRow("refused") << false << false << "Could not update auto-launch setting.";
  }
  // One click asks the service to write or remove the desktop entry. The switch, the entry on disk
  // and the subtitle must all follow what actually happened, and a refusal also shows a snack.
  void launchOnLogin() {
    QFETCH(bool, usable);
    QFETCH(bool, on);
    if (!usable) {
      // A plain file where the autostart folder belongs: the entry cannot be written.
      QFile block(m_config.path() + "/autostart");
      // A folder left by an earlier row is removed first, since a file cannot be created where a
      // folder stands; opening for writing then creates the blocking file.
      QDir(m_config.path() + "/autostart").removeRecursively();
      QVERIFY(block.open(QIODevice::WriteOnly));
    }
    SettingsScreen* screen = open();
    QTRY_VERIFY(row(screen, "settingsLaunch")->isVisible());
    auto* sw = screen->findChild<Switch*>("settingsLaunchSwitch");
    sw->click();
    QTRY_COMPARE(sw->isChecked(), on);
    // The entry exists exactly when the switch ended on.
    QCOMPARE(QFile::exists(m_config.path() + "/autostart/tavlen.desktop"), on);
    QCOMPARE(row(screen, "settingsLaunch")->subtitle(),
             QString(on ? "Opens Tavlen when you sign in" : "Open manually after login"));
    // A snack appears only in the refused row; an accepted change shows none.
    QCOMPARE(m_s->window.snacks->currentText(), QTest::currentDataTag() == QByteArray("refused")
                                                  ? QString("Could not update auto-launch setting.")
                                                  : QString());
    // Turning the switch off again removes the entry.
    if (on) {
      sw->click();
      QTRY_VERIFY(!sw->isChecked());
      QVERIFY(!QFile::exists(m_config.path() + "/autostart/tavlen.desktop"));
    }
    // Removes the blocking file so later rows can create the folder. The desktop entry itself is
    // removed by `init`.
    QFile::remove(m_config.path() + "/autostart");
  }

  // "true" confirms the password, "false" presses Cancel, and "nothing" closes the dialog from the
  // overlay host. Only confirming turns Touch ID on.
  void touchId_data() {
    QTest::addColumn<QString>("answer");  // how the password confirmation ends
    QTest::addColumn<bool>("on");
    QTest::newRow("confirmed") << "true" << true;
    QTest::newRow("cancelled") << "false" << false;
    QTest::newRow("dismissed") << "nothing" << false;
  }
  // Forces biometrics to be available and installs a prompt hook that records the reason and
  // approves. The persist hook saves the session through AuthService, so the row can check where
  // the remembered sign-in ends up.
  void touchId() {
    QFETCH(QString, answer);
    QFETCH(bool, on);
    Biometrics::setAvailableForTests(true);
    Biometrics::setPromptForTests([this](QString reason) -> QCoro::Task<bool> {
      m_prompts << reason;
      co_return true;
    });
    BiometricLock::persistSession = []() -> QCoro::Task<> { co_await AuthService::persistCurrentSession(); };
    SettingsScreen* screen = open();
    auto* sw = screen->findChild<Switch*>("settingsBiometricSwitch");
    QTRY_VERIFY(sw->isEnabled());
    sw->click();
    // The switch first asks for the password; the biometric prompt comes only after it.
    auto* confirm = awaitTop<ConfirmPasswordDialog>();
    // Nothing changes before the answer.
    QVERIFY(!sw->isChecked());
    if (answer == "true") {
      // The confirm press is used only once the dialog has read the account; `confirmPassword`
      // shows what a press before that does.
      QTRY_VERIFY(confirm->accountRead());
      type(confirm->findChild<TextField*>("confirmPasswordField"), "demo1234");
      confirm->findChild<Button*>("confirmPasswordConfirm")->click();
    } else if (answer == "false") {
      confirm->findChild<Button*>("confirmPasswordCancel")->click();
    } else {
      m_s->window.overlays->dismissTop();
    }
    // Every overlay is closed before the switch settles.
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(sw->isChecked(), on);
    // The prompt runs once, with this reason, and only after a confirmed password; Cancel and
    // dismissal never reach it.
    QCOMPARE(m_prompts, on ? QStringList{"Confirm to enable Touch ID unlock"} : QStringList{});
    QCOMPARE(BiometricLock::enabled(), on);
    QCOMPARE(m_s->window.snacks->currentText(), QString());
    // The remembered sign-in lives in the credential store, never in the preferences file.
    const QByteArray prefs = prefsFile();
    QVERIFY(!prefs.contains("access_token"));
    QVERIFY(!prefs.contains("refresh_token"));
    // `finish` runs the coroutine to its end. The token must be non-empty for the check after it
    // to mean anything.
    const QString token = finish(AuthService::getToken());
    QVERIFY(!token.isEmpty());
    QVERIFY(!prefs.contains(token.toUtf8()));
    // A Settings tab made later shows the stored choice from the start.
    auto* again = new SettingsScreen;
    m_s->window.nav->push(again);
    // Checked at once, with no waiting: a new screen reads the stored choice as it is made.
    QCOMPARE(again->findChild<Switch*>("settingsBiometricSwitch")->isChecked(), on);
  }

  // `how` says whether a code is verified before closing and which way the dialog is closed;
  // `enabled` is the status expected after the re-read. The Done button is used only after
  // enabling.
  void twoFactorRereadAfterEveryClose_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("close icon before enabling") << "close" << false;
    QTest::newRow("barrier before enabling") << "barrier" << false;
    QTest::newRow("done after enabling") << "done" << true;
    QTest::newRow("close icon after enabling") << "enabled close" << true;
    QTest::newRow("barrier after enabling") << "enabled barrier" << true;
  }
  // `reads` is taken after `open`, so only reads caused by closing the dialog are counted. Each
  // way of closing must add exactly one.
  void twoFactorRereadAfterEveryClose() {
    QFETCH(QString, how);
    QFETCH(bool, enabled);
    SettingsScreen* screen = open();
    const int reads = sent(kStatus);
    auto* sw = screen->findChild<Switch*>("settingsTwoFactorSwitch");
    sw->click();
    auto* dialog = awaitTop<TwoFactorSetupDialog>();
    // The switch stays off while the setup dialog is open.
    QVERIFY(!sw->isChecked());
    if (how.startsWith("enabled") || how == "done") {
      auto* verify = dialog->findChild<Button*>("twoFactorVerify");
      // Waiting for the QR pixmap ensures the setup answer has arrived before the code is typed.
      // 123456 is accepted by the development back end here, as the backup codes that follow show.
      QTRY_VERIFY(dialog->findChild<QLabel*>("twoFactorQr")->pixmap().width() > 0);
      type(dialog->findChild<TextField*>("twoFactorCode"), "123456");
      QVERIFY(verify->isEnabled());
      verify->click();
      // `backupCodes` becomes set once enabling succeeds, and the success toast is shown.
      QTRY_VERIFY(dialog->backupCodes());
      QCOMPARE(AppToast::currentText(), QString("2FA enabled successfully!"));
    }
    // Names ending in "close" use the close icon, those ending in "barrier" dismiss from the
    // overlay host, and "done" presses Done.
    if (how.endsWith("close")) QTest::mouseClick(dialog->findChild<QWidget*>("twoFactorClose"), Qt::LeftButton);
    else if (how.endsWith("barrier")) m_s->window.overlays->dismissTop();
    else dialog->findChild<Button*>("twoFactorDone")->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    // Exactly one further status read, whatever the way of closing.
    QTRY_COMPARE(sent(kStatus), reads + 1);
    // The status read again has answered once the row no longer says it is checking.
    QTRY_COMPARE(row(screen, "settingsTwoFactor")->subtitle(),
                 QString(enabled ? "Protecting your account" : "Add an extra layer of security"));
    QCOMPARE(sw->isChecked(), enabled);
  }

  // The dialog answers true only when enabling succeeded and it was then closed by the close icon
  // or Done. A barrier dismissal answers false even after enabling, as does closing before
  // enabling.
  void setupResults_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("result");
    QTest::newRow("close before") << "close" << false;
    QTest::newRow("barrier after") << "enabled barrier" << false;
    QTest::newRow("close after") << "enabled close" << true;
    QTest::newRow("done") << "enabled done" << true;
  }
  // Drives the setup dialog on a plain page instead of the Settings screen.
  // `showTwoFactorSetupDialog` returns a task whose result is only read after the dialog closes.
  void setupResults() {
    QFETCH(QString, how);
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showTwoFactorSetupDialog(host);
    auto* dialog = awaitTop<TwoFactorSetupDialog>();
    // A non-empty secret label means the setup read has answered and the form is ready.
    QTRY_VERIFY(!dialog->findChild<Button*>("twoFactorSecret")->label().isEmpty());
    auto* code = dialog->findChild<TextField*>("twoFactorCode");
    auto* verify = dialog->findChild<Button*>("twoFactorVerify");
    // The setup opens with the focus in the code field: the code is typed at once.
    QTRY_VERIFY(code->edit()->hasFocus());
    // Six characters turn the button on. A paste keeps what shows, blanks too, and drops an invisible
    // mark, so a code is never shown turned around; six characters with a blank at an end enable
    // the button, and its press sends nothing, the code being five once trimmed.
    type(code, "12345");
    // Five characters keep Verify off.
    QVERIFY(!verify->isEnabled());
    code->edit()->clear();
    // The pasted text is an invisible reversing mark, a blank and five digits. The mark is dropped
    // and the blank kept, giving " 12345", six characters, so Verify turns on. Its press sends
    // nothing, since trimming leaves five digits.
    InputFilter::paste(code->edit(), QString::fromUtf8("\u202E 12345"));
    QCOMPARE(code->text(), QString(" 12345"));
    QVERIFY(verify->isEnabled());
    verify->click();
    // `quiet` waits for activity to settle, so a request sent late would already be counted.
    QVERIFY(TestWait::quiet());
    QCOMPARE(sent("/api/3001/auth/2fa/enable"), 0);
    code->edit()->clear();
    // The field takes six characters, so the seventh typed is refused.
    type(code, "1234567");
    QCOMPARE(code->text(), QString("123456"));
    // The secret goes to the clipboard as it is.
    dialog->findChild<Button*>("twoFactorSecret")->click();
    QCOMPARE(Clipboard::text(), dialog->findChild<Button*>("twoFactorSecret")->label());
    QCOMPARE(AppToast::currentText(), QString("Secret copied to clipboard"));
    // Only the rows named "enabled…" verify the code before closing.
    if (how.startsWith("enabled")) {
      verify->click();
      QTRY_VERIFY(dialog->backupCodes());
      // The enable request carries the six typed digits.
      QCOMPARE(m_s->dev.server().lastRequest("/api/3001/auth/2fa/enable").jsonObject().value("code").toString(),
               QString("123456"));
      dialog->findChild<Button*>("twoFactorCopyCodes")->click();
      // The codes are joined by newlines with none at the end, so n codes give n − 1 newlines.
      QCOMPARE(Clipboard::text(), dialog->backupCodes()->join('\n'));
      QVERIFY(!Clipboard::text().endsWith('\n'));
      QCOMPARE(Clipboard::text().count('\n'), int(dialog->backupCodes()->size()) - 1);
      QCOMPARE(AppToast::currentText(), QString("Backup codes copied"));
    }
    if (how.endsWith("close")) QTest::mouseClick(dialog->findChild<QWidget*>("twoFactorClose"), Qt::LeftButton);
    else if (how.endsWith("barrier")) m_s->window.overlays->dismissTop();
    else dialog->findChild<Button*>("twoFactorDone")->click();
    // QTEST compares the dialog's finished answer with the "result" column.
    QTEST(finish(std::move(answer)), "result");
  }

  // A setup that could not be read says why and offers Retry, which reads it again and shows the
  // form with the new secret.
  void unreadSetupOffersRetry_data() {
    // A 500, a dropped connection (status 0 with `drop`), and a 200 whose `qrCode` is a number
    // instead of text each leave the setup unread. The last two show the same "Connection error."
    // text.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 500 << false << "Could not generate 2FA setup.";
    QTest::newRow("no answer") << 0 << true << "Connection error.";
    QTest::newRow("accepted without its texts") << 200 << false << "Connection error.";
  }
  void unreadSetupOffersRetry() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    // The scripted answer covers every setup read until `clearFaults`, which runs just before
    // Retry so that Retry gets the real setup.
    m_s->dev.server().scriptFault("GET", "/api/3001/auth/2fa/setup",
                                DevFault{.status = status, .body = status == 200 ? R"({"data":{"qrCode":5}})" : R"({"message":"down"})", .times = -1, .drop = drop});
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showTwoFactorSetupDialog(host);
    auto* dialog = awaitTop<TwoFactorSetupDialog>();
    auto* error = dialog->findChild<QLabel*>("twoFactorLoadError");
    // isVisibleTo checks visibility within the dialog, which does not depend on whether the
    // overlay itself is shown yet.
    QTRY_VERIFY(error->isVisibleTo(dialog));
    QTEST(error->text(), "text");
    // The code field stays hidden while the load error shows.
    QVERIFY(!dialog->findChild<QWidget*>("twoFactorCode")->isVisibleTo(dialog));
    m_s->dev.server().clearFaults();
    dialog->findChild<QAbstractButton*>("twoFactorLoadRetry")->click();
    QTRY_VERIFY(!dialog->findChild<Button*>("twoFactorSecret")->label().isEmpty());
    QVERIFY(dialog->findChild<QWidget*>("twoFactorCode")->isVisibleTo(dialog));
    QVERIFY(!error->isVisibleTo(dialog));
    // Dismissed without enabling, the dialog answers false.
    m_s->window.overlays->dismissTop();
    QVERIFY(!finish(std::move(answer)));
  }

  void unreadableQrKeepsTheForm() {
    // The setup answer carries a readable secret with a QR address that does not decode to an
    // image. The form must still be usable: the tile shows but is empty, the code can be typed,
    // and the secret is sent along with it.
    m_s->dev.server().scriptFault(
        "GET", "/api/3001/auth/2fa/setup",
        DevFault{.status = 200, .body = R"({"data":{"qrCode":"data:image/png;base64,@@not-an-image","secret":"JBSWY3DPEHPK3PXP"}})"});
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showTwoFactorSetupDialog(host);
    auto* dialog = awaitTop<TwoFactorSetupDialog>();
    QTRY_COMPARE(dialog->findChild<Button*>("twoFactorSecret")->label(), QString("JBFHX9CSUMMI2IFV"));
    auto* tile = dialog->findChild<QLabel*>("twoFactorQr");
    QVERIFY(tile->isVisible());
    QVERIFY(tile->pixmap().isNull());
    type(dialog->findChild<TextField*>("twoFactorCode"), "123456");
    dialog->findChild<Button*>("twoFactorVerify")->click();
    // The back end never handed out this secret, so it refuses the code.
    QTRY_COMPARE(dialog->findChild<TextLabel*>("twoFactorEnableError")->text(), QString("Invalid code. Please try again."));
    // The enable request carries the secret that was shown.
    QCOMPARE(m_s->dev.server().lastRequest("/api/3001/auth/2fa/enable").jsonObject().value("secret").toString(),
             QString("JBFHX9CSUMMI2IFV"));
    // After the refusal the typed code stays in the field.
    QCOMPARE(dialog->findChild<TextField*>("twoFactorCode")->text(), QString("123456"));
    m_s->window.overlays->dismissTop();
    QVERIFY(!finish(std::move(answer)));
  }

  // Rows whose outcome has no '+' are refused in the dialog with that message. The others send a
  // body whose sorted keys, joined by '+', must match. A blank-only password and a code that is
  // too short after trimming are refused, and a backup code of seven is too short while eight and
  // ten pass.
  void disableChecks_data() {
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("outcome");  // the error shown, or the body's keys "password+code"
    QTest::newRow("no password") << false << "   " << "123456" << "Enter your password.";
    QTest::newRow("short code") << false << "demo1234" << "12345" << "Enter a valid 6-digit code.";
    QTest::newRow("short backup") << true << "demo1234" << "1234567" << "Enter a valid backup code.";
    // The back end judges a code: letters go as typed, a paste keeps its first six characters.
    QTest::newRow("letters in a code") << false << " demo1234 " << "ab12cd" << "code+password";
    QTest::newRow("a long paste keeps six") << false << "demo1234" << "12ab34cd56" << "code+password";
    QTest::newRow("a blank in six") << false << "demo1234" << "12 345" << "code+password";
    // "12345 " is six characters, but trimmed it is five, so the 6-digit message shows.
    QTest::newRow("a blank at an end") << false << "demo1234" << "12345 " << "Enter a valid 6-digit code.";
    QTest::newRow("code pasted with a reversing mark")
        << false << "demo1234" << QString::fromUtf8("\u202E123456") << "code+password";
    QTest::newRow("backup pasted with a reversing mark")
        << true << "demo1234" << QString::fromUtf8("\u202E4F7K9Q2M") << "backupCode+password";
    QTest::newRow("backup of 8") << true << "demo1234" << "4F7K9Q2M" << "backupCode+password";
    // "4F7K-9Q2M1" is ten characters, so the whole paste is kept as the backup code.
    QTest::newRow("backup of 10") << true << "demo1234" << "4F7K-9Q2M1" << "backupCode+password";
  }
  // Uses the user with the second factor on. The code goes in through the paste filter, which
  // drops the invisible mark and cuts to the field's length, before the local checks run.
  void disableChecks() {
    QFETCH(bool, backup);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(QString, outcome);
    signInAs("u-demo2fa");
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showDisableTwoFactorDialog(host);
    auto* dialog = awaitTop<DisableTwoFactorDialog>();
    // The kind button switches the code field from the six-digit code to a backup code.
    if (backup) dialog->findChild<Button*>("disableTwoFactorSwitchKind")->click();
    type(dialog->findChild<TextField*>("disableTwoFactorPassword"), password);
    InputFilter::paste(dialog->findChild<TextField*>("disableTwoFactorCode")->edit(), code);
    dialog->findChild<Button*>("disableTwoFactorSubmit")->click();
    // Locally refused: nothing is sent, switching the kind keeps the typed code and the error, and
    // dismissal answers NotDisabled.
    if (!outcome.contains('+')) {
      QCOMPARE(dialog->errorText(), outcome);
      QCOMPARE(sent("/api/3001/auth/2fa/disable"), 0);
      // Switching the kind of code keeps what was typed and the error.
      const QString typed = dialog->findChild<TextField*>("disableTwoFactorCode")->text();
      dialog->findChild<Button*>("disableTwoFactorSwitchKind")->click();
      QCOMPARE(dialog->findChild<TextField*>("disableTwoFactorCode")->text(), typed);
      QCOMPARE(dialog->errorText(), outcome);
      m_s->window.overlays->dismissTop();
      QCOMPARE(finish(std::move(answer)), DisableOutcome::NotDisabled);
      return;
    }
    // Exactly one disable request for an accepted row.
    QTRY_COMPARE(sent("/api/3001/auth/2fa/disable"), 1);
    const QJsonObject body = m_s->dev.server().lastRequest("/api/3001/auth/2fa/disable").jsonObject();
    QStringList keys = body.keys();
    keys.sort();
    QCOMPARE(keys.join('+'), outcome);
    QCOMPARE(body.value("password").toString(), password.trimmed());
    // The code goes as it shows, trimmed: an invisible mark is dropped, and so is what passed its
    // length.
    const QString kept = QString(code).remove(QChar(0x202E)).left(backup ? 10 : 6).trimmed();
    // Worked through: "12ab34cd56" keeps "12ab34", and the reversing mark with "4F7K9Q2M" as a
    // backup code keeps "4F7K9Q2M".
    QCOMPARE(body.value(backup ? "backupCode" : "code").toString(), kept);
  }

  // Opened as the user with the second factor on. Cancel must leave the status unread, the switch
  // on and no toast. A submit with a backup code then closes the dialog, shows the toast, sends
  // one status read and turns the switch off.
  void disableFromTheScreen() {
    SettingsScreen* screen = open("u-demo2fa");
    auto* sw = screen->findChild<Switch*>("settingsTwoFactorSwitch");
    QVERIFY(sw->isChecked());
    const int reads = sent(kStatus);
    // Cancelling neither toasts nor reads again.
    sw->click();
    awaitTop<DisableTwoFactorDialog>()->findChild<Button*>("disableTwoFactorCancel")->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    // `quiet` lets any late read arrive before the count is checked.
    QVERIFY(TestWait::quiet());
    QCOMPARE(sent(kStatus), reads);
    QVERIFY(sw->isChecked());
    QVERIFY(!AppToast::isShowing());

    sw->click();
    auto* dialog = awaitTop<DisableTwoFactorDialog>();
    // The switch stays on while the disable dialog is open.
    QVERIFY(sw->isChecked());
    dialog->findChild<Button*>("disableTwoFactorSwitchKind")->click();
    type(dialog->findChild<TextField*>("disableTwoFactorPassword"), "demo1234");
    // A backup code that the development back end accepts for this user, as the toast that follows
    // shows.
    type(dialog->findChild<TextField*>("disableTwoFactorCode"), "B8D3-L6XR");
    dialog->findChild<Button*>("disableTwoFactorSubmit")->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(AppToast::currentText(), QString("2FA has been disabled"));
    QTRY_COMPARE(sent(kStatus), reads + 1);
    QTRY_VERIFY(!sw->isChecked());
  }

  // The API base is made unreachable only after typing, so only the submit fails. The dialog must
  // leave its busy state, show the connection error and enable its fields again.
  void disableThatRaisesClearsBusy() {
    signInAs("u-demo2fa");
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showDisableTwoFactorDialog(host);
    auto* dialog = awaitTop<DisableTwoFactorDialog>();
    type(dialog->findChild<TextField*>("disableTwoFactorPassword"), "demo1234");
    type(dialog->findChild<TextField*>("disableTwoFactorCode"), "123456");
    ApiConfig::setApiBase(unreachableApiBase());
    dialog->findChild<Button*>("disableTwoFactorSubmit")->click();
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->errorText(), QString("Connection error. Check your server."));
    QVERIFY(dialog->findChild<TextField*>("disableTwoFactorPassword")->isEnabled());
    m_s->window.overlays->dismissTop();
    QCOMPARE(finish(std::move(answer)), DisableOutcome::NotDisabled);
  }

  // The first attempt uses a wrong current password. Return in the New field sends nothing, and
  // Return in Confirm submits and is refused. A second submit with the right password closes the
  // dialog with a toast and a snack, after which the old password no longer signs in and the new
  // one does.
  void changePassword() {
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, "settingsChangePassword"), Qt::LeftButton);
    auto* d = awaitTop<ChangePasswordDialog>();
    type(d->findChild<TextField*>("changePasswordCurrent"), "wrong-pass");
    type(d->findChild<TextField*>("changePasswordNew"), "brand-new-9");
    // `type` clears first, so typing the same value again leaves it once.
    type(d->findChild<TextField*>("changePasswordNew"), "brand-new-9");
    // Enter in the first two fields does nothing.
    QTest::keyClick(d->findChild<TextField*>("changePasswordNew")->edit(), Qt::Key_Return);
    QVERIFY(TestWait::quiet());
    QCOMPARE(sent("/api/3001/user/me/change-password"), 0);
    type(d->findChild<TextField*>("changePasswordConfirm"), "brand-new-9");
    QTest::keyClick(d->findChild<TextField*>("changePasswordConfirm")->edit(), Qt::Key_Return);
    QTRY_VERIFY(!d->errorText().isEmpty());
    // Exactly one change request, from the Return in Confirm.
    QCOMPARE(sent("/api/3001/user/me/change-password"), 1);
    // The fields keep their contents after a refusal.
    QCOMPARE(d->findChild<TextField*>("changePasswordCurrent")->text(), QString("wrong-pass"));
    type(d->findChild<TextField*>("changePasswordCurrent"), "demo1234");
    d->findChild<Button*>("changePasswordSubmit")->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QCOMPARE(AppToast::currentText(), QString("Password changed successfully"));
    QTRY_COMPARE(m_s->window.snacks->currentText(), QString("Password changed successfully"));
    // A fresh AuthService signs in without remembering, to test the stored password itself.
    QVERIFY(!finish(AuthService().login("demo", "demo1234", false)).success);
    QVERIFY(finish(AuthService().login("demo", "brand-new-9", false)).success);
  }

  // `fault` picks a scripted condition. A 429 refusal shows the same text as a wrong password.
  void confirmPassword_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("fault");  // "", "slow profile", "429", "unreachable"
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");  // empty: closed with true
    QTest::newRow("accepted") << "u-demo" << "" << "demo1234" << "";
    QTest::newRow("second factor asked") << "u-demo2fa" << "" << "demo1234" << "";
    QTest::newRow("wrong") << "u-demo" << "" << "demo12345" << "Incorrect password.";
    QTest::newRow("too many attempts") << "u-demo" << "429" << "demo1234" << "Incorrect password.";
    QTest::newRow("empty") << "u-demo" << "" << "" << "Enter your password.";
    QTest::newRow("no profile yet") << "u-demo" << "slow profile" << "demo1234"
                                    << "Could not read your account. Try again.";
    QTest::newRow("unreachable") << "u-demo" << "unreachable" << "demo1234" << "Connection error. Check your server.";
  }
  // The session id is taken before anything else, so a second-factor answer can be shown to leave
  // it unchanged. In the slow-profile row the user read is held, so the account is not read yet.
  // The unreachable base is set only after the account is read, so only the login request fails.
  void confirmPassword() {
    QFETCH(QString, user);
    QFETCH(QString, fault);
    QFETCH(QString, password);
    QFETCH(QString, error);
    signInAs(user);
    const QString sessionBefore = AuthService::currentSessionId();
    if (fault == "slow profile") m_s->dev.server().scriptFault("GET", "/api/3001/user/me", DevFault{.gated = true});
    if (fault == "429")
      m_s->dev.server().scriptFault("POST", kLogin, DevFault{.status = 429, .body = R"({"message":"Too many attempts"})"});
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    // The answer is an optional<bool>: true once the password is confirmed, and empty when the
    // dialog is dismissed.
    auto answer = showAppDialog<bool>(host, new ConfirmPasswordDialog);
    auto* d = awaitTop<ConfirmPasswordDialog>();
    if (fault != "slow profile") QTRY_VERIFY(d->accountRead());
    if (fault == "unreachable") ApiConfig::setApiBase(unreachableApiBase());
    type(d->findChild<TextField*>("confirmPasswordField"), password);
    d->findChild<Button*>("confirmPasswordConfirm")->click();
    if (error.isEmpty()) {
      QCOMPARE(finish(std::move(answer)), std::optional<bool>(true));
      const DevRequest login = m_s->dev.server().lastRequest(kLogin);
      // The login body names the user by username and asks to be remembered.
      QCOMPARE(login.jsonObject().value("username").toString(), user == "u-demo" ? QString("demo") : QString("demo2fa"));
      QCOMPARE(login.jsonObject().value("rememberMe").toBool(), true);
      // A second-factor answer installs nothing: the session in use stays.
      if (user == "u-demo2fa") QCOMPARE(AuthService::currentSessionId(), sessionBefore);
      else QVERIFY(AuthService::currentSessionId() != sessionBefore);
      // No token reaches the preferences file by this path either.
      QVERIFY(!prefsFile().contains("access_token"));
      return;
    }
    // After a refusal the dialog is no longer busy and the password stays as typed.
    QTRY_COMPARE(d->errorText(), error);
    QVERIFY(!d->isBusy());
    QCOMPARE(d->findChild<TextField*>("confirmPasswordField")->text(), password);
    if (fault == "slow profile") {
      // Once the profile has come, the same press goes on.
      QTRY_COMPARE(m_s->dev.server().heldAt("GET", "/api/3001/user/me"), 1);
      QCOMPARE(m_s->dev.server().release("GET", "/api/3001/user/me"), 1);
      QTRY_VERIFY(d->accountRead());
      d->findChild<Button*>("confirmPasswordConfirm")->click();
      QCOMPARE(finish(std::move(answer)), std::optional<bool>(true));
      return;
    }
    // Dismissed without confirming, the dialog answers with an empty optional.
    m_s->window.overlays->dismissTop();
    QCOMPARE(finish(std::move(answer)), std::optional<bool>());
  }

  // Each row's object name must open a page whose class name is the target.
  void rowsOpenTheirScreens_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::newRow("subscription") << "settingsSubscription" << "SubscriptionScreen";
    QTest::newRow("notifications") << "settingsNotifications" << "NotificationSettingsScreen";
    QTest::newRow("trade settings") << "settingsTradeSettings" << "TradeSettingsScreen";
    QTest::newRow("copy trading") << "settingsCopyTrading" << "CopyTradingScreen";
    QTest::newRow("support") << "settingsSupport" << "SupportScreen";
    QTest::newRow("goal planner") << "settingsGoalPlanner" << "GoalPlannerScreen";
  }
  void rowsOpenTheirScreens() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, name), Qt::LeftButton);
    // A pushed page makes the stack two deep above Settings.
    QTRY_COMPARE(m_s->window.nav->depth(), 2);
    QCOMPARE(QString(m_s->window.nav->currentPage()->metaObject()->className()), target);
  }

  // Each messenger row opens an overlay, not a page, so the stack stays one deep.
  void messengerRowsOpenTheirDialogs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("telegram") << "settingsTelegram" << "TelegramDialog";
    QTest::newRow("whatsapp") << "settingsWhatsApp" << "WhatsAppDialog";
  }
  void messengerRowsOpenTheirDialogs() {
    QFETCH(QString, name);
    QFETCH(QString, dialog);
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, name), Qt::LeftButton);
    QTRY_COMPARE(m_s->window.overlays->count(), 1);
    QCOMPARE(QString(m_s->window.overlays->topContent()->metaObject()->className()), dialog);
    QCOMPARE(m_s->window.nav->depth(), 1);
    m_s->window.overlays->dismissTop();
  }

  // Every dialog and page the screen opens, opened from the keyboard and closed each way, hands
  // the focus back to the row or switch that opened it, with its ring (none of the rows or
  // switches beside it catches it on the way), also when the switch hides for the status read
  // that follows the dialog.
  void keyboardFocusComesBack_data() {
    // `user` decides whether the second-factor switch opens the set-up dialog or the disable
    // dialog.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("close");  // Esc, or the object name of what closes it
    const QString demo = "u-demo";
    QTest::newRow("change password, Esc") << demo << "settingsChangePassword" << "Esc";
    QTest::newRow("change password, close mark") << demo << "settingsChangePassword" << "changePasswordClose";
    QTest::newRow("2FA set-up, Esc") << demo << "settingsTwoFactorSwitch" << "Esc";
    QTest::newRow("2FA set-up, close mark") << demo << "settingsTwoFactorSwitch" << "twoFactorClose";
    QTest::newRow("2FA disable, Esc") << "u-demo2fa" << "settingsTwoFactorSwitch" << "Esc";
    QTest::newRow("2FA disable, Cancel") << "u-demo2fa" << "settingsTwoFactorSwitch" << "disableTwoFactorCancel";
    QTest::newRow("sessions, Esc") << demo << "settingsSessions" << "Esc";
    QTest::newRow("sessions, close mark") << demo << "settingsSessions" << "sessionsClose";
    QTest::newRow("following, Esc") << demo << "settingsFollowing" << "Esc";
    QTest::newRow("telegram, Esc") << demo << "settingsTelegram" << "Esc";
    QTest::newRow("telegram, close mark") << demo << "settingsTelegram" << "telegramClose";
    QTest::newRow("whatsapp, Esc") << demo << "settingsWhatsApp" << "Esc";
    QTest::newRow("whatsapp, close mark") << demo << "settingsWhatsApp" << "whatsAppClose";
    QTest::newRow("support, Esc") << demo << "settingsSupport" << "Esc";
    QTest::newRow("support, back arrow") << demo << "settingsSupport" << "pageHeaderBack";
    QTest::newRow("subscription, Esc") << demo << "settingsSubscription" << "Esc";
    QTest::newRow("notifications, Esc") << demo << "settingsNotifications" << "Esc";
    QTest::newRow("trade settings, Esc") << demo << "settingsTradeSettings" << "Esc";
    QTest::newRow("goal planner, Esc") << demo << "settingsGoalPlanner" << "Esc";
    QTest::newRow("copy trading, Esc") << demo << "settingsCopyTrading" << "Esc";
  }
  // The window is made active and the test waits for it, so that focus moves and focusChanged is
  // emitted. The opener is focused with the Tab reason so it shows its keyboard ring, and Return
  // opens it. After closing, focus must come back to it with its ring. The watcher records every
  // control that took a ring on the way; all of them must be the opener.
  void keyboardFocusComesBack() {
    QFETCH(QString, user);
    QFETCH(QString, opener);
    QFETCH(QString, close);
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    SettingsScreen* screen = open(user);
    auto* control = screen->findChild<Pressable*>(opener);
    QVERIFY(control);
    QList<QString> ringed;
    // Records each Pressable that takes focus while showing its keyboard ring; the list is cleared
    // before closing so only the way back counts.
    auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
      if (auto* p = qobject_cast<Pressable*>(now); p && p->keyboardFocused()) ringed << now->objectName();
    });
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Return);
    // A page was pushed or one overlay opened, depending on the opener.
    QTRY_VERIFY(m_s->window.nav->depth() == 2 || m_s->window.overlays->count() == 1);
    QWidget* opened = m_s->window.overlays->count() == 1 ? m_s->window.overlays->topContent() : m_s->window.nav->currentPage();
    // Waits until focus is inside the opened view, so that closing has focus to hand back.
    QTRY_VERIFY(opened->isAncestorOf(QApplication::focusWidget()) || opened->hasFocus());
    ringed.clear();
    if (close == "Esc") {
      // Esc goes to the focused widget, or to the opened view when nothing has focus.
      QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : opened;
      QTest::keyClick(at, Qt::Key_Escape);
    } else {
      auto* button = opened->findChild<QAbstractButton*>(close);
      QVERIFY2(button, qPrintable(close));
      button->setFocus(Qt::TabFocusReason);
      // Cleared again because focusing the close button itself shows a ring.
      ringed.clear();
      QTest::keyClick(button, Qt::Key_Space);
    }
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(m_s->window.nav->depth(), 1);
    // The status of the second factor is read again after its dialogs: the switch comes back.
    QTRY_VERIFY(!screen->findChild<Spinner*>("settingsTwoFactorSpinner")->isVisible());
    // Focus must come back to the opener even when the switch was hidden during the status read.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(control));
    QVERIFY(control->keyboardFocused());
    disconnect(watch);
    for (const QString& name : ringed) QVERIFY2(name == opener, qPrintable(name));
  }

  // The demo user's history has 49 entries, read in pages of 20. Choosing the tab twice, or
  // leaving it and coming back, reads it once. Two quick presses of More load one page (40), a
  // third brings the last 9 (49) and hides More.
  void loginActivity() {
    SettingsScreen* screen = open();
    screen->selectTab(1);
    screen->selectTab(1);
    auto* recorded = screen->findChild<TextLabel*>("loginLogRecorded");
    QTRY_COMPARE(recorded->text(), QString("49 sign-ins recorded"));
    QCOMPARE(sent(kLogs), 1);
    screen->selectTab(0);
    screen->selectTab(1);
    QCOMPARE(sent(kLogs), 1);
    QCOMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 20);
    // Two quick presses load one further page.
    auto* more = screen->findChild<Button*>("loginLogLoadMore");
    more->click();
    more->click();
    // Two reads in all: the first page and one further page.
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 40);
    QCOMPARE(sent(kLogs), 2);
    QVERIFY(more->isVisible());
    more->click();
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 49);
    QVERIFY(!more->isVisible());
    QStringList ips, times;
    for (auto* l : screen->findChildren<ElidedLabel*>("loginLogIp")) ips << l->text();
    for (auto* l : screen->findChildren<TextLabel*>("loginLogTime")) times << l->text();
    // The history includes an entry with no address, one with no time and one from last year, and
    // the last card shown carries last year's number.
    QVERIFY(ips.contains("Unknown IP"));
    QVERIFY(times.contains("—"));
    QVERIFY(times.last().contains(QString::number(QDate::currentDate().year() - 1)));
    // The entry without an address has no user agent line either.
    QCOMPARE(screen->findChildren<QWidget*>("loginLogAgent").size(), 48);
  }

  // A sign-in the history cannot read (not a record) is left out, the others stay, and a line says
  // how many; the count holds over the pages read, each adding its own.
  void aSignInThatCannotBeReadIsLeftOutAndCounted() {
    // The one without an address is on the first page, the one from last year on the last.
    m_s->dev.server().changeRow({kLogs, "ipAddress", "", "", QJsonValue(7)});
    // Makes two entries unreadable. With one on the first page and one on the last, the cards go
    // 19, 39 and 47: the 20, 40 and 49 read, less those left out so far.
    m_s->dev.server().changeRow({kLogs, "ipAddress", "46.100.7.33", "", QJsonValue("x")});
    SettingsScreen* screen = open();
    screen->selectTab(1);
    // Nineteen, since one of the first twenty cannot be read.
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 19);
    auto* line = screen->findChild<QWidget*>("loginLogLeftOut");
    QTRY_VERIFY(line->isVisible());
    auto* text = screen->findChild<TextLabel*>("loginLogLeftOutText");
    // One entry takes the singular, and neither the error nor the empty state shows.
    QCOMPARE(text->text(), QString("1 sign-in could not be read."));
    QVERIFY(!screen->findChild<TextLabel*>("loginLogError")->isVisible());
    QVERIFY(!screen->findChild<QWidget*>("loginLogEmpty")->isVisible());
    auto* more = screen->findChild<Button*>("loginLogLoadMore");
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 39);
    QCOMPARE(text->text(), QString("1 sign-in could not be read."));
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 47);
    // The count adds up over pages: one on the first page plus one on the last makes two.
    QCOMPARE(text->text(), QString("2 sign-ins could not be read."));
    QVERIFY(line->isVisible());
  }

  // The first page fails, then Retry loads 20. A failed further page keeps the 20 and shows its
  // own line in place of More, whose Retry brings 40. A refresh whose body is cut off keeps the 40
  // and the recorded count under the shared line, and its Retry reads the first page again.
  void loginActivityFailures() {
    SettingsScreen* screen = open();
    m_s->dev.server().scriptFault("GET", kLogs, DevFault{.status = 500});
    screen->selectTab(1);
    auto* error = screen->findChild<TextLabel*>("loginLogError");
    QTRY_COMPARE(error->text(), QString("Could not load your login history."));
    screen->findChild<Button*>("loginLogRetry")->click();
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 20);
    // A failed further page keeps the entries and says so in the button's place, with Retry.
    m_s->dev.server().scriptFault("GET", kLogs, DevFault{.status = 500});
    screen->findChild<Button*>("loginLogLoadMore")->click();
    // Three reads: the failed first page, its Retry, and the failed further page.
    QTRY_COMPARE(sent(kLogs), 3);
    QTRY_VERIFY(screen->findChild<QWidget*>("loginLogMoreStale")->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("loginLogMoreStaleText")->text(),
             QString("Could not load more of your login history."));
    QCOMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 20);
    QVERIFY(!screen->findChild<Button*>("loginLogLoadMore")->isVisible());
    screen->findChild<Button*>("loginLogMoreStaleRetry")->click();
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 40);
    QVERIFY(!screen->findChild<QWidget*>("loginLogMoreStale")->isVisible());
    // A refresh that cannot reach the server keeps the entries, under the shared line with the
    // failure's text and Retry; Retry reads them again and the line goes.
    m_s->dev.server().scriptFault("GET", kLogs, DevFault{.status = 200, .body = "{\"data\":"});
    screen->findChild<QWidget*>("loginLogRefresh")->setFocus();
    QTest::mouseClick(screen->findChild<QWidget*>("loginLogRefresh"), Qt::LeftButton);
    auto* stale = screen->findChild<TextLabel*>("loginLogStaleText");
    QTRY_VERIFY(stale->isVisible());
    QCOMPARE(stale->text(), QString("Connection error. Check your server."));
    QVERIFY(!error->isVisible());
    QCOMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 40);
    QCOMPARE(screen->findChild<TextLabel*>("loginLogRecorded")->text(), QString("49 sign-ins recorded"));
    const int reads = sent(kLogs);
    screen->findChild<Button*>("loginLogStaleRetry")->click();
    QTRY_VERIFY(!stale->isVisible());
    QCOMPARE(sent(kLogs), reads + 1);
    // The refresh's Retry reads only the first page, so the list goes back to 20 cards.
    QCOMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 20);
  }

  // A refresh after a new sign-in changes the list in place: the cards of the entries still on the
  // first page stay the widgets they were, the new one comes in at the top, and the focus and the
  // scroll place stay.
  void loginActivityRefreshesInPlace() {
    // The window must be active for the focus checks. Card 5 is held by QPointer, the view is
    // scrolled to the bottom and More is focused. A newer entry is then added on the server and
    // the list refreshed.
    SettingsScreen* screen = open();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    screen->selectTab(1);
    QTRY_COMPARE(screen->findChildren<QWidget*>("loginLogCard").size(), 20);
    // Only visible cards count, sorted by their y so that the index follows screen order.
    auto visibleCards = [screen] {
      QList<QWidget*> out;
      for (QWidget* c : screen->findChildren<QWidget*>("loginLogCard"))
        if (c->isVisible()) out << c;
      std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
      return out;
    };
    const QList<QWidget*> before = visibleCards();
    // QPointer becomes null if the card is deleted, which tells whether the widget was kept.
    QPointer<QWidget> kept = before.at(5);
    auto* scroll = screen->findChild<QScrollArea*>("settingsActivity");
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int offset = scroll->verticalScrollBar()->value();
    auto* more = screen->findChild<Button*>("loginLogLoadMore");
    more->setFocus(Qt::TabFocusReason);
    QVERIFY(more->hasFocus());
    // Prepending makes the new entry the newest, so it comes first on the first page.
    m_s->dev.server().state().loginLogs["u-demo"].prepend(
        DevLoginLog{QDateTime::currentDateTime(), false, "203.0.113.77", "NewAgent/1.0"});
    const int reads = sent(kLogs);
    qobject_cast<QAbstractButton*>(screen->findChild<QWidget*>("loginLogRefresh"))->click();
    // The recorded count going from 49 to 50 shows that the refresh has answered.
    QTRY_COMPARE(screen->findChild<TextLabel*>("loginLogRecorded")->text(), QString("50 sign-ins recorded"));
    QCOMPARE(sent(kLogs), reads + 1);
    const QList<QWidget*> after = visibleCards();
    QCOMPARE(after.size(), 20);
    QCOMPARE(after.first()->findChild<ElidedLabel*>("loginLogIp")->text(), QString("203.0.113.77"));
    QVERIFY(kept);
    // The new card at the top moves the kept card from index 5 to index 6.
    QCOMPARE(after.at(6), kept.data());
    QVERIFY(more->hasFocus());
    QCOMPARE(scroll->verticalScrollBar()->value(), offset);
  }

  // A reply of the wrong shape is a connection error: never "No login activity yet", never "now
  // active" over an empty box of backup codes.
  void repliesOfTheWrongShape_data() {
    // "logs" sends the body as the history's answer; "enable" sends it as the answer to the
    // second-factor enable.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("history: data a text") << "logs" << QByteArray(R"({"data":"none"})");
    QTest::newRow("history: no list") << "logs" << QByteArray(R"({"data":{"total":0}})");
    QTest::newRow("history: list a text") << "logs" << QByteArray(R"({"data":{"data":"x"}})");
    QTest::newRow("enable: no codes") << "enable" << QByteArray(R"({"data":{}})");
    QTest::newRow("enable: empty codes") << "enable" << QByteArray(R"({"data":{"backupCodes":[]}})");
    QTest::newRow("enable: codes a text") << "enable" << QByteArray(R"({"data":{"backupCodes":"123"}})");
  }
  // A history of the wrong shape shows the connection error with no cards. An enable answer
  // without a usable list of codes shows "Connection error.", sets no backup codes and shows no
  // toast.
  void repliesOfTheWrongShape() {
    QFETCH(QString, read);
    QFETCH(QByteArray, body);
    if (read == "logs") {
      SettingsScreen* screen = open();
      m_s->dev.server().scriptFault("GET", kLogs, DevFault{.status = 200, .body = body});
      screen->selectTab(1);
      auto* error = screen->findChild<TextLabel*>("loginLogError");
      QTRY_COMPARE(error->text(), QString("Connection error. Check your server."));
      QVERIFY(error->isVisible());
      QVERIFY(screen->findChildren<QWidget*>("loginLogCard").isEmpty());
      return;
    }
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto answer = showTwoFactorSetupDialog(host);
    auto* dialog = awaitTop<TwoFactorSetupDialog>();
    // The enable answer is scripted only after the setup has loaded, so the setup read is not
    // affected.
    QTRY_VERIFY(!dialog->findChild<Button*>("twoFactorSecret")->label().isEmpty());
    m_s->dev.server().scriptFault("POST", "/api/3001/auth/2fa/enable", DevFault{.status = 200, .body = body});
    type(dialog->findChild<TextField*>("twoFactorCode"), "123456");
    dialog->findChild<Button*>("twoFactorVerify")->click();
    QTRY_COMPARE(dialog->findChild<TextLabel*>("twoFactorEnableError")->text(), QString("Connection error."));
    QVERIFY(!dialog->backupCodes());
    QCOMPARE(AppToast::currentText(), QString());
  }

  // A session without an id is shown, but is never this device and offers no revoke; the others
  // keep their order and their own cards.
  void sessionWithoutId() {
    // Four sessions, two of them with an empty id. All are shown in order, with one current pill.
    // A revoke button shows only where the id is non-empty, which makes 2 here: the current one
    // and the phone. Cards with an empty id keep the plain card name.
    const QString current = AuthService::currentSessionId();
    QVERIFY(!current.isEmpty());
    const QJsonArray list{QJsonObject{{"sessionId", ""}, {"deviceInfo", "Nameless"}},
                          QJsonObject{{"sessionId", current}, {"deviceInfo", "Here"}},
                          QJsonObject{{"sessionId", ""}, {"deviceInfo", "Nameless too"}},
                          QJsonObject{{"sessionId", kPhone}, {"deviceInfo", "Phone"}}};
    // The session list is built as a compact JSON body with the list under data.sessions.
    m_s->dev.server().scriptFault("GET", kSessions,
                                DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"sessions", list}}}})
                                                  .toJson(QJsonDocument::Compact)});
    auto* host = new QWidget;
    m_s->window.nav->push(host);
    auto done = showSessionsDialog(host);
    auto* d = awaitTop<SessionsDialog>();
    QTRY_COMPARE(d->sessions().size(), 4);
    QStringList devices;
    for (auto* l : d->findChildren<ElidedLabel*>("sessionDevice")) devices << l->text();
    QCOMPARE(devices, QStringList({"Nameless", "Here", "Nameless too", "Phone"}));
    QCOMPARE(d->findChildren<QWidget*>("sessionCurrentPill").size(), 1);
    int revocable = 0;
    for (QWidget* card : d->findChildren<QWidget*>()) {
      // Only cards carry the `sessionId` property, so other widgets are skipped.
      if (!card->property("sessionId").isValid()) continue;
      auto* revoke = card->findChild<Button*>("sessionRevoke");
      QCOMPARE(revoke->isVisible(), !card->property("sessionId").toString().isEmpty());
      revocable += revoke->isVisible();
      if (card->property("sessionId").toString().isEmpty()) QCOMPARE(card->objectName(), QString("sessionCard"));
    }
    QCOMPARE(revocable, 2);
  }

  // `target` picks the session to revoke, and `how` picks the answer to the confirmation.
  // "refused" scripts a 404, and the "close" row holds the DELETE while Esc is tried.
  void sessions_data() {
    QTest::addColumn<QString>("target");  // "phone" or "this"
    QTest::addColumn<QString>("how");     // "cancel", "revoke", "revoke, then close"
    QTest::newRow("cancel sends nothing") << "phone" << "cancel";
    QTest::newRow("another device") << "phone" << "revoke";
    QTest::newRow("already ended") << "phone" << "refused";
    QTest::newRow("this device") << "this" << "revoke";
    QTest::newRow("this device, Esc while it runs") << "this" << "revoke, then close";
  }
  // The demo user has three sessions. The current card is named after this device and only one
  // time reads "Created ". The confirmation's title depends on whether the current session is
  // chosen. Cancel sends nothing and keeps the three.
  void sessions() {
    QFETCH(QString, target);
    QFETCH(QString, how);
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, "settingsSessions"), Qt::LeftButton);
    auto* d = awaitTop<SessionsDialog>();
    QTRY_COMPARE(d->sessions().size(), 3);
    const QString id = target == "phone" ? kPhone : AuthService::currentSessionId();
    QCOMPARE(d->findChildren<QWidget*>("sessionCurrentPill").size(), 1);
    QWidget* card = nullptr;
    for (QWidget* c : d->findChildren<QWidget*>())
      if (c->property("sessionId").toString() == id) card = c;
    QVERIFY(card);
    QStringList devices, times;
    for (auto* l : d->findChildren<ElidedLabel*>("sessionDevice")) devices << l->text();
    for (auto* l : d->findChildren<TextLabel*>("sessionTime")) times << l->text();
    // The back end names no device for the session this program opened: it is this device.
    QCOMPARE(d->findChild<QWidget*>("sessionCardCurrent")->findChild<ElidedLabel*>("sessionDevice")->text(),
             DeviceName::thisDevice());
    QVERIFY(times.filter("Created ").size() == 1);
    if (how.contains("close")) m_s->dev.server().scriptFault("DELETE", kSessions + "/" + id, DevFault{.gated = true});
    if (how == "refused") m_s->dev.server().scriptFault("DELETE", kSessions + "/" + id, DevFault{.status = 404});
    card->findChild<Button*>("sessionRevoke")->click();
    // The pointer is read once at once, then polled until the confirmation is on top.
    auto* ask = qobject_cast<QWidget*>(m_s->window.overlays->topContent());
    QTRY_VERIFY((ask = m_s->window.overlays->topContent()) && ask->objectName() == "revokeConfirm");
    QCOMPARE(ask->findChild<TextLabel*>("dialogTitle")->text(),
             QString(target == "this" ? "Log out this device?" : "Revoke this session?"));
    if (how == "cancel") {
      ask->findChild<Button*>("revokeCancel")->click();
      QVERIFY(TestWait::quiet());
      QCOMPARE(sent(kSessions + "/" + id, "DELETE"), 0);
      QCOMPARE(d->sessions().size(), 3);
      return;
    }
    // The session number in use before the revoke, used at the end to deliver a late expiry for
    // that session.
    const quint64 sentUnder = AuthService::sessionNumber();
    // The application's window: its routes, and the navigator and overlays a sign-out reaches.
    m_s->window.nav->setRouteFactory(&routeFor);
    Navigator* const navBefore = Navigator::root();
    OverlayHost* const overlaysBefore = OverlayHost::root();
    Navigator::setRoot(m_s->window.nav);
    OverlayHost::setRoot(m_s->window.overlays);
    const auto restoreRoots = qScopeGuard([&] {
      Navigator::setRoot(navBefore);
      OverlayHost::setRoot(overlaysBefore);
    });
    ask->findChild<Button*>("revokeConfirmButton")->click();
    if (how.contains("close")) {
      // The list stays up while the session is being ended; the ending then closes it.
      QTRY_COMPARE(m_s->window.overlays->count(), 1);
      // While the revoke of this device runs, dismissTop refuses and the list stays; this is
      // checked both before and after the server holds the DELETE.
      QVERIFY(!m_s->window.overlays->dismissTop());
      QCOMPARE(m_s->window.overlays->count(), 1);
      QTRY_COMPARE(m_s->dev.server().heldAt("DELETE", kSessions + "/" + id), 1);
      QVERIFY(!m_s->window.overlays->dismissTop());
      QCOMPARE(m_s->window.overlays->count(), 1);
      QCOMPARE(m_s->dev.server().release("DELETE", kSessions + "/" + id), 1);
      QTRY_COMPARE(m_s->window.overlays->count(), 0);
    }
    if (how == "refused") {
      // A 404 shows the snack, keeps all three sessions, brings the revoke button back and hides
      // the revoking mark.
      QTRY_COMPARE(m_s->window.snacks->currentText(), QString("Session not found or already ended."));
      QCOMPARE(d->sessions().size(), 3);
      QTRY_VERIFY(card->findChild<Button*>("sessionRevoke")->isVisible());
      QVERIFY(!card->findChild<QWidget*>("sessionRevoking")->isVisible());
      return;
    }
    if (target == "phone") {
      // Revoking another device removes its card, leaves the list open and counts no expiry.
      QTRY_COMPARE(d->sessions().size(), 2);
      QCOMPARE(m_s->window.overlays->count(), 1);
      QCOMPARE(m_expired, 0);
      QVERIFY(!m_s->dev.server().state().deviceSessions.contains(kPhone));
      return;
    }
    // This device: signed out here too, as the sign-out the user chose: on the sign-in screen,
    // with no word of an expired session; a refusal that comes late for a request of that session
    // ends nothing again.
    QTRY_VERIFY(qobject_cast<LoginScreen*>(m_s->window.nav->currentPage()));
    QCOMPARE(m_s->window.nav->depth(), 1);
    QCOMPARE(m_s->window.overlays->count(), 0);
    // No token is left after the sign-out.
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    QCOMPARE(m_expired, 0);
    QCOMPARE(sent(kSessions + "/" + id, "DELETE"), 1);
    // An expiry for the old session number, arriving after the sign-out, must not count as an
    // expiry.
    finish(AuthService::_handleSessionExpired(sentUnder));
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_expired, 0);
  }

  // The cards follow the sessions where they stand: a revoke or a refresh that ends or adds other
  // sessions keeps the card of a session still there, and the focus on it.
  void sessionCardsChangeInPlace_data() {
    // `revoke` ends the phone session from the dialog. `refresh` removes the phone on the server,
    // adds a session through a new sign-in and refreshes the list.
    QTest::addColumn<QString>("change");
    QTest::newRow("another session revoked") << "revoke";
    QTest::newRow("refreshed after sessions changed elsewhere") << "refresh";
  }
  // The cards of the Windows and current sessions are held by QPointer, and the Windows revoke
  // button has focus. After the change both cards must be the same widgets, an added session must
  // have a card, there must be one current pill and as many visible cards as sessions, and focus
  // must not have moved.
  void sessionCardsChangeInPlace() {
    QFETCH(QString, change);
    SettingsScreen* screen = open();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QTest::mouseClick(row(screen, "settingsSessions"), Qt::LeftButton);
    auto* d = awaitTop<SessionsDialog>();
    QTRY_COMPARE(d->sessions().size(), 3);
    // Finds the visible card for an id; a hidden card for the same id is not returned.
    auto cardOf = [d](const QString& id) -> QWidget* {
      for (QWidget* c : d->findChildren<QWidget*>())
        if (c->property("sessionId").toString() == id && c->isVisible()) return c;
      return nullptr;
    };
    QPointer<QWidget> windows = cardOf(kWindows);
    QPointer<QWidget> current = cardOf(AuthService::currentSessionId());
    QVERIFY(windows && current);
    QPointer<Button> revoke = windows->findChild<Button*>("sessionRevoke");
    revoke->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(revoke.data()));

    QString added;
    if (change == "revoke") {
      cardOf(kPhone)->findChild<Button*>("sessionRevoke")->click();
      QWidget* ask = nullptr;
      QTRY_VERIFY((ask = m_s->window.overlays->topContent()) && ask->objectName() == "revokeConfirm");
      ask->findChild<Button*>("revokeConfirmButton")->click();
    } else {
      m_s->dev.server().state().deviceSessions.remove(kPhone);
      // Signing the demo user in again adds a session whose id the refreshed list must show.
      added = m_s->dev.tokensFor("u-demo").sessionId;
      d->findChild<QAbstractButton*>("sessionsRefresh")->click();
    }
    // The change has been applied once loading is over and the phone's card is gone.
    QTRY_VERIFY(!d->isLoading() && !cardOf(kPhone));
    QTest::qWait(0);  // a card deleted later is gone by now
    QVERIFY2(windows && current, "a card of a session still there was made anew");
    QCOMPARE(cardOf(kWindows), windows.data());
    QCOMPARE(cardOf(AuthService::currentSessionId()), current.data());
    if (!added.isEmpty()) QVERIFY(cardOf(added));
    QCOMPARE(d->findChildren<QWidget*>("sessionCurrentPill").size(), 1);
    int cards = 0;
    for (QWidget* c : d->findChildren<QWidget*>())
      cards += c->property("sessionId").isValid() && c->isVisible();
    QCOMPARE(cards, int(d->sessions().size()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(revoke.data()));
  }

  // A refresh asked before a revoke ended and answered after it (with the list as it stood when it
  // was read) never puts the revoked device back: its answer is dropped and the list is read again.
  void aRefreshOlderThanARevokeKeepsTheDeviceGone() {
    // The refresh answer is scripted as the list currently shown and held. While it is held the
    // phone is revoked, leaving two. The old answer is then released; it must not bring the phone
    // back, and the list ends with two sessions and no visible phone card.
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, "settingsSessions"), Qt::LeftButton);
    auto* d = awaitTop<SessionsDialog>();
    QTRY_COMPARE(d->sessions().size(), 3);
    QJsonArray before;
    // Copies the sessions as shown into the body of the held answer, so it holds the phone.
    for (const UserSession& s : d->sessions())
      before << QJsonObject{{"sessionId", s.sessionId}, {"deviceInfo", s.deviceInfo}};
    const QByteArray asRead =
        QJsonDocument(QJsonObject{{"data", QJsonObject{{"sessions", before}}}}).toJson(QJsonDocument::Compact);
    m_s->dev.server().scriptFault("GET", kSessions, DevFault{.status = 200, .body = asRead, .gated = true});
    d->findChild<QAbstractButton*>("sessionsRefresh")->click();
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSessions), 1);
    QWidget* phone = nullptr;
    for (QWidget* c : d->findChildren<QWidget*>())
      if (c->property("sessionId").toString() == kPhone) phone = c;
    QVERIFY(phone);
    phone->findChild<Button*>("sessionRevoke")->click();
    QWidget* ask = nullptr;
    QTRY_VERIFY((ask = m_s->window.overlays->topContent()) && ask->objectName() == "revokeConfirm");
    ask->findChild<Button*>("revokeConfirmButton")->click();
    QTRY_COMPARE(d->sessions().size(), 2);
    QVERIFY(!m_s->dev.server().state().deviceSessions.contains(kPhone));
    QCOMPARE(m_s->dev.server().release("GET", kSessions), 1);
    // Waits until the dropped answer and the read that follows it have both been taken in.
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    const auto listed = [d](const QString& id) {
      const QList<UserSession> shown = d->sessions();
      return std::any_of(shown.begin(), shown.end(), [&](const UserSession& s) { return s.sessionId == id; });
    };
    QVERIFY(!listed(kPhone));
    QCOMPARE(d->sessions().size(), 2);
    for (QWidget* c : d->findChildren<QWidget*>())
      QVERIFY(!(c->property("sessionId").toString() == kPhone && c->isVisibleTo(d)));
  }

  // A refresh that fails keeps the cards, under the shared line with the failure's text and
  // Retry; Retry reads the list again and the line goes.
  void aFailedSessionsRefreshKeepsTheCards_data() {
    // A 500 and a sessions value that is not a list both count as a failed refresh.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << QByteArray("{}") << 500;
    QTest::newRow("wrong shape") << QByteArray(R"({"data":{"sessions":"x"}})") << 200;
  }
  // The cards are tracked by QPointer. After the failed refresh the shared line shows with its
  // text, the full-page error stays hidden, and all three cards are still there and visible. Retry
  // hides the line and keeps the same cards.
  void aFailedSessionsRefreshKeepsTheCards() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    SettingsScreen* screen = open();
    QTest::mouseClick(row(screen, "settingsSessions"), Qt::LeftButton);
    auto* d = awaitTop<SessionsDialog>();
    QTRY_COMPARE(d->sessions().size(), 3);
    QList<QPointer<QWidget>> cards;
    for (QWidget* c : d->findChildren<QWidget*>())
      if (c->property("sessionId").isValid()) cards << c;
    auto* line = d->findChild<QWidget*>("sessionsStale");
    QVERIFY(line->isHidden());
    m_s->dev.server().scriptFault("GET", kSessions, DevFault{.status = status, .body = body});
    d->findChild<QAbstractButton*>("sessionsRefresh")->click();
    QTRY_VERIFY(line->isVisibleTo(d));
    QCOMPARE(d->findChild<TextLabel*>("sessionsStaleText")->text(), QString("Could not load sessions."));
    QVERIFY(!d->findChild<TextLabel*>("sessionsError")->isVisibleTo(d));
    QCOMPARE(d->sessions().size(), 3);
    for (const QPointer<QWidget>& c : cards) QVERIFY(c && c->isVisibleTo(d));
    d->findChild<Button*>("sessionsStaleRetry")->click();
    QTRY_VERIFY(line->isHidden());
    QCOMPARE(d->sessions().size(), 3);
    for (const QPointer<QWidget>& c : cards) QVERIFY(c && c->isVisibleTo(d));
  }
};

TAVLEN_TEST(TestSettingsRules);
TAVLEN_TEST(TestSettingsScreen);

#include "test_settings.moc"
