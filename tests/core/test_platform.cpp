// The desktop platform services: source mode, the app lock and its screen, launch at login,
// opening addresses and the stored session.
#include <QAbstractButton>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include "ui/theme.h"
#include "fixture.h"
#include "platform/biometrics.h"
#include "platform/web_view.h"
#include "screens/lock_screen.h"
#include "services/auto_launch_service.h"
#include "services/biometric_lock.h"
#include "services/open_url/open_url.h"
#include "services/session_store/session_store.h"
#include "services/source_mode.h"
#include "test_main.h"
#include "ui/async.h"
#include "ui/prefs.h"
#include "ui/text_label.h"

namespace {
// The preference key under which BiometricLock keeps the user's choice. Tests read it and remove
// it directly, to check what setEnabled persisted and to start each case with no saved choice.
const QString kLockPref = QStringLiteral("biometric_lock_enabled");

// What the fake biometric prompt answers.
enum class Prompt { Fail, Pass, Throw };

// Installs a prompt that records its reasons and answers as told.
void fakePrompt(QStringList* reasons, Prompt answer) {
  // Each call replaces the process-wide prompt hook, so a later fakePrompt changes how the next
  // prompt answers while adding to the same reasons list. The reason is recorded before answering,
  // so a throwing prompt still counts as one prompt shown.
  Biometrics::setPromptForTests([reasons, answer](QString reason) -> QCoro::Task<bool> {
    reasons->append(reason);
    // The throw happens inside the coroutine body, so the error surfaces where the lock awaits the
    // prompt. That lets tests check that a platform error is handled like a refusal.
    if (answer == Prompt::Throw) throw std::runtime_error("platform error");
    co_return answer == Prompt::Pass;
  });
}

// The autostart entry as the desktop's start-up settings leave it after an edit.
void rewriteEntry(const QString& path, const QString& text) {
  QFile f(path);
  // Truncate makes the file hold exactly the given text, with no tail left from a longer earlier
  // entry. A failed QVERIFY here marks the test failed but returns only from this helper, so the
  // caller carries on.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// Answers an empty string for a missing or unreadable file, so checks such as startsWith and
// contains fail plainly when no entry was written.
QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}
}  // namespace

// Registers Prompt with the meta-type system so QTest::addColumn<Prompt> and QFETCH can carry it
// in data rows.
Q_DECLARE_METATYPE(Prompt)

class SourceModeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The spy is made only after forcing false, so the starting state is known. Setting the same
  // value again must emit nothing, so the count goes 0, then 1, then 2, once for each real flip.
  void listenersHearOnlyRealChanges() {
    SourceMode::set(false);
    QSignalSpy spy(&SourceMode::isExchange(), &NotifierBase::changed);
    SourceMode::set(false);
    QCOMPARE(spy.count(), 0);
    SourceMode::set(true);
    SourceMode::set(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(SourceMode::isExchange().value());
    SourceMode::set(false);
    QCOMPARE(spy.count(), 2);
  }
};

class BiometricLockTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Resets all the shared state BiometricLock reads here: its own state, the prompt hook (empty
  // means this desktop has no prompt), the availability override (nullopt means none) and the
  // saved preference. cleanup runs the same steps, so nothing carries into the next test.
  void init() {
    BiometricLock::resetForTests();
    Biometrics::setPromptForTests({});
    Biometrics::setAvailableForTests(std::nullopt);
    Prefs::remove(kLockPref);
  }
  void cleanup() { init(); }

  // With the empty prompt hook left by init, every call answers false. The lock set by hand stays
  // locked because unlock cannot prompt, and enabling is refused, leaving enabled() false.
  void thisDesktopHasNoPrompt() {
    BiometricLock::locked().setValue(true);
    QVERIFY(!QCoro::waitFor(BiometricLock::isAvailable()));
    QVERIFY(!QCoro::waitFor(BiometricLock::authenticate("Unlock Tavlen")));
    QVERIFY(!QCoro::waitFor(BiometricLock::unlock()));
    QVERIFY(BiometricLock::locked().value());
    QVERIFY(!QCoro::waitFor(BiometricLock::setEnabled(true)));
    QVERIFY(!BiometricLock::enabled());
  }

  // The rows cross the saved choice with prompt availability. Only the row with both true ends
  // enabled, which shows a saved "on" is ignored when there is no prompt.
  void initTakesTheSavedChoiceOnlyWithAPrompt_data() {
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("saved on, no prompt: stays off") << true << false << false;
    QTest::newRow("saved on, prompt available") << true << true << true;
    QTest::newRow("saved off, prompt available") << false << true << false;
  }
  void initTakesTheSavedChoiceOnlyWithAPrompt() {
    QFETCH(bool, saved);
    QFETCH(bool, available);
    QFETCH(bool, enabled);
    Prefs::setBool(kLockPref, saved);
    Biometrics::setAvailableForTests(available);
    // The spy on locked counts emissions during init. One change means an engaged lock; none means
    // the lock was left alone.
    QSignalSpy spy(&BiometricLock::locked(), &NotifierBase::changed);
    QCoro::waitFor(BiometricLock::init());
    QCOMPARE(BiometricLock::enabled(), enabled);
    // An engaged lock starts locked; otherwise the lock is left alone.
    QCOMPARE(BiometricLock::locked().value(), enabled);
    QCOMPARE(spy.count(), enabled ? 1 : 0);
  }

  // on is the requested state, prompt how the fake answers, answer both the expected result and
  // the later enabled() state, prompts how many prompts appear, persisted how often persistSession
  // ran, and saved the stored preference expected.
  void setEnabled_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<Prompt>("prompt");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("persisted");
    QTest::addColumn<QVariant>("saved");  // invalid: nothing written
    // Switching off needs no prompt and persists no session, yet still writes false to the
    // preference. Hence the row has a valid QVariant(false) with zero prompts and zero persist
    // calls.
    QTest::newRow("off needs no prompt") << false << Prompt::Pass << false << 0 << 0 << QVariant(false);
    QTest::newRow("on, prompt refused") << true << Prompt::Fail << false << 1 << 0 << QVariant();
    QTest::newRow("on, prompt errors") << true << Prompt::Throw << false << 1 << 0 << QVariant();
    QTest::newRow("on, prompt passed") << true << Prompt::Pass << true << 1 << 1 << QVariant(true);
  }
  void setEnabled() {
    QFETCH(bool, on);
    QFETCH(Prompt, prompt);
    QFETCH(bool, answer);
    QFETCH(int, prompts);
    QFETCH(int, persisted);
    QFETCH(QVariant, saved);
    QStringList reasons;
    fakePrompt(&reasons, prompt);
    int persistCalls = 0;
    // persistSession is a replaceable hook on BiometricLock. Counting its calls shows the session
    // is persisted only when enabling succeeds.
    BiometricLock::persistSession = [&persistCalls]() -> QCoro::Task<> {
      ++persistCalls;
      co_return;
    };

    QCOMPARE(QCoro::waitFor(BiometricLock::setEnabled(on)), answer);
    QCOMPARE(BiometricLock::enabled(), answer);
    QCOMPARE(reasons.size(), prompts);
    if (prompts) QCOMPARE(reasons.first(), QStringLiteral("Confirm to enable Touch ID unlock"));
    QCOMPARE(persistCalls, persisted);
    // contains() is checked on its own, so a refused or failed enable is shown to write no
    // preference at all, rather than writing false.
    QCOMPARE(Prefs::contains(kLockPref), saved.isValid());
    // The default given to getBool is the opposite of the expected value, so the comparison passes
    // only if a stored value really holds it.
    if (saved.isValid()) QCOMPARE(Prefs::getBool(kLockPref, !saved.toBool()), saved.toBool());
  }

  // After a passed enable, asking to enable again under a refusing prompt still answers true. A
  // refusal never switches an enabled lock off.
  void refusedPromptLeavesAnEnabledLockOn() {
    QStringList reasons;
    fakePrompt(&reasons, Prompt::Pass);
    QVERIFY(QCoro::waitFor(BiometricLock::setEnabled(true)));
    fakePrompt(&reasons, Prompt::Fail);
    QVERIFY(QCoro::waitFor(BiometricLock::setEnabled(true)));
    QVERIFY(BiometricLock::enabled());
  }

  void unlock_data() {
    QTest::addColumn<Prompt>("prompt");
    QTest::addColumn<bool>("stillLocked");
    QTest::newRow("passed") << Prompt::Pass << false;
    QTest::newRow("refused") << Prompt::Fail << true;
    QTest::newRow("platform error") << Prompt::Throw << true;
  }
  // Each row locks by hand and expects exactly one prompt, with the unlock reason. Only a passed
  // prompt clears locked; a refusal and a thrown error both answer false and leave it locked.
  void unlock() {
    QFETCH(Prompt, prompt);
    QFETCH(bool, stillLocked);
    QStringList reasons;
    fakePrompt(&reasons, prompt);
    BiometricLock::locked().setValue(true);
    QCOMPARE(QCoro::waitFor(BiometricLock::unlock()), !stillLocked);
    QCOMPARE(BiometricLock::locked().value(), stillLocked);
    QCOMPARE(reasons, QStringList{"Unlock Tavlen"});
  }
};

// initTestCase points XDG_CONFIG_HOME at m_config for the whole class, so the service writes its
// autostart entry under a temporary folder rather than the user's configuration.
class AutoLaunchTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_config;
  // The earlier value of XDG_CONFIG_HOME. cleanupTestCase puts it back, or unsets the variable
  // when it was empty.
  QByteArray m_savedXdg;
  // The path holds a space, so the tests show how the Exec line quotes it.
  const QString m_exe = QStringLiteral("/opt/Tavlen App/bin/tavlen");

  // The entry file the service is expected to manage: autostart/tavlen.desktop under the config
  // folder.
  QString entry() const { return m_config.path() + "/autostart/tavlen.desktop"; }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_config.isValid());
    m_savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
  }
  void cleanupTestCase() {
    if (m_savedXdg.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", m_savedXdg);
    AutoLaunchService::setExecutablePathForTests({});
  }
  // Every test starts with no entry and with m_exe as the executable, since some tests switch the
  // path.
  void init() {
    QFile::remove(entry());
    AutoLaunchService::setExecutablePathForTests(m_exe);
  }

  // setEnabled answers the resulting state, so a successful setEnabled(false) answers false. The
  // written entry must carry each key on its own line, with the executable path quoted.
  void enableWritesAnEntryForThisExecutable() {
    QVERIFY(!QCoro::waitFor(AutoLaunchService::enabled()));
    QVERIFY(QCoro::waitFor(AutoLaunchService::setEnabled(true)));
    QVERIFY(QCoro::waitFor(AutoLaunchService::enabled()));
    const QString text = readAll(entry());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nName=Tavlen\n"));
    QVERIFY(text.contains("\nExec=\"/opt/Tavlen App/bin/tavlen\"\n"));

    QVERIFY(!QCoro::waitFor(AutoLaunchService::setEnabled(false)));
    QVERIFY(!QFile::exists(entry()));
    QVERIFY(!QCoro::waitFor(AutoLaunchService::enabled()));
    // Disabling what is not there is no failure.
    QVERIFY(!QCoro::waitFor(AutoLaunchService::setEnabled(false)));
  }

  // Edits made outside the program: the user's start-up settings, or another program's entry.
  void entryChangedOutside_data() {
    // extra is appended after the Exec line, exec replaces the service's Exec value, and enabled
    // is what enabled() must then report.
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("enabled");
    const QString ours = "\"/opt/Tavlen App/bin/tavlen\"";
    QTest::newRow("untouched") << "" << ours << true;
    QTest::newRow("hidden by the user") << "Hidden=true\n" << ours << false;
    QTest::newRow("switched off in GNOME") << "X-GNOME-Autostart-enabled=false\n" << ours << false;
    QTest::newRow("switched on in GNOME") << "X-GNOME-Autostart-enabled=true\n" << ours << true;
    QTest::newRow("another executable") << "" << "\"/usr/bin/other\"" << false;
    // Exec must start exactly this executable and nothing more. An added argument, a field code, a
    // broken quote or an unquoted path with a space all make the entry count as not enabled.
    QTest::newRow("extra argument") << "" << ours + " --evil" << false;
    QTest::newRow("field code") << "" << ours + " %u" << false;
    QTest::newRow("unterminated quote") << "" << "\"/opt/Tavlen App/bin/tavlen" << false;
    QTest::newRow("unquoted path with a space") << "" << "/opt/Tavlen App/bin/tavlen" << false;
  }
  void entryChangedOutside() {
    QFETCH(QString, extra);
    QFETCH(QString, exec);
    QFETCH(bool, enabled);
    QVERIFY(QCoro::waitFor(AutoLaunchService::setEnabled(true)));
    // Rewrites the whole entry with the row's Exec and extra lines, after the service wrote its
    // own.
    rewriteEntry(entry(), "[Desktop Entry]\nType=Application\nName=Tavlen\nExec=" + exec + "\n" + extra);
    QCOMPARE(QCoro::waitFor(AutoLaunchService::enabled()), enabled);
    // Switching on again repairs whatever was changed.
    QVERIFY(QCoro::waitFor(AutoLaunchService::setEnabled(true)));
  }

  // An unquoted Exec still counts when the path has no space, since it names exactly this
  // executable.
  void plainExecOfThisExecutableCounts() {
    AutoLaunchService::setExecutablePathForTests("/usr/bin/tavlen");
    QVERIFY(QCoro::waitFor(AutoLaunchService::setEnabled(true)));
    rewriteEntry(entry(), "[Desktop Entry]\nType=Application\nName=Tavlen\nExec=/usr/bin/tavlen\n");
    QVERIFY(QCoro::waitFor(AutoLaunchService::enabled()));
  }

  // Whatever the path holds, the entry starts exactly that program and nothing else.
  void execQuoting_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/tavlen" << R"("/usr/bin/tavlen")";
    QTest::newRow("spaces") << "/home/a b/My Apps/tavlen" << R"("/home/a b/My Apps/tavlen")";
    // Inside the quotes, a double quote, backtick, dollar sign and backslash each get a backslash.
    // Because of the desktop entry's string escaping, that backslash is itself doubled in the
    // file, so a quote is written as backslash, backslash, quote.
    QTest::newRow("double quote") << R"(/opt/a"; rm -rf ~; "/tavlen)" << R"("/opt/a\\"; rm -rf ~; \\"/tavlen")";
    QTest::newRow("backtick") << "/opt/`id`/tavlen" << R"("/opt/\\`id\\`/tavlen")";
    QTest::newRow("dollar") << "/opt/$HOME/tavlen" << R"("/opt/\\$HOME/tavlen")";
    QTest::newRow("backslash") << R"(/opt/a\b/tavlen)" << R"("/opt/a\\\\b/tavlen")";
    // Percent signs are doubled so the launcher reads them as literal characters and not as field
    // codes such as %f.
    QTest::newRow("percent") << "/opt/100%/%f/tavlen" << R"("/opt/100%%/%%f/tavlen")";
    // A newline in the path is written as the two characters backslash and n, which keeps the Exec
    // value on one line.
    QTest::newRow("newline") << "/opt/a\nb/tavlen" << R"("/opt/a\nb/tavlen")";
  }
  void execQuoting() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    AutoLaunchService::setExecutablePathForTests(path);
    QVERIFY(QCoro::waitFor(AutoLaunchService::setEnabled(true)));
    QVERIFY(readAll(entry()).contains("\nExec=" + exec + "\n"));
    QVERIFY(QCoro::waitFor(AutoLaunchService::enabled()));
    // Exactly that program: the same entry for a neighbouring path does not count.
    AutoLaunchService::setExecutablePathForTests(path + "x");
    QVERIFY(!QCoro::waitFor(AutoLaunchService::enabled()));
  }

  // A regular file standing where the config folder should be makes the write fail, and setEnabled
  // must answer false. The variable is restored before the check, so a failed QVERIFY cannot leave
  // it pointing at the blocker.
  void unwritableConfigFolderAnswersFalse() {
    QTemporaryDir dir;
    const QString blocker = dir.path() + "/not-a-folder";
    rewriteEntry(blocker, "x");
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    const bool answer = QCoro::waitFor(AutoLaunchService::setEnabled(true));
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QVERIFY(!answer);
  }
};

class OpenUrlTest : public QObject {
  Q_OBJECT
  QList<QUrl> m_opened;
  QTemporaryDir m_dir;

  // Creates a real file in the class's folder; registerOwnFile accepts only files that exist, as
  // the never-written case shows.
  QString writeFile(const QString& name) {
    const QString path = m_dir.path() + "/" + name;
    rewriteEntry(path, "report");
    return path;
  }

 private Q_SLOTS:
  void initTestCase() {
    // The real opener is replaced by one that records each URL and reports success, so tests see
    // exactly which addresses openUrl passes on.
    setOpenerForTests([this](const QUrl& u) {
      m_opened << u;
      return true;
    });
  }
  void cleanupTestCase() { setOpenerForTests({}); }
  void init() { m_opened.clear(); }

  // Only http and https addresses with a host are passed on, whatever the letter case of the
  // scheme. Other schemes, unregistered files, and relative or empty addresses are refused, and
  // the opener is never called.
  void onlyWebAddressesAndOwnFiles_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://example.com/a?b=c" << true;
    QTest::newRow("https") << "https://t.me/tavlen" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
    QTest::newRow("ftp") << "ftp://example.com/file" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("mailto") << "mailto:a@example.com" << false;
    QTest::newRow("web address without host") << "http:/etc/passwd" << false;
    QTest::newRow("file not written by us") << "file:///etc/passwd" << false;
    QTest::newRow("relative") << "example.com/path" << false;
    QTest::newRow("empty") << "" << false;
  }
  void onlyWebAddressesAndOwnFiles() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QCOMPARE(openUrl(QUrl(address)), opened);
    QCOMPARE(m_opened.size(), opened ? 1 : 0);
    if (opened) QCOMPARE(m_opened.first(), QUrl(address));
  }

  void ownFiles() {
    const QString mine = writeFile("export.csv");
    const QString other = writeFile("other.csv");
    QVERIFY(!registerOwnFile(m_dir.path() + "/never-written.csv"));
    QVERIFY(registerOwnFile(mine));

    // The registered file opens even under another spelling of its path, so paths are compared
    // after resolving. An unregistered file in the same folder is refused.
    QVERIFY(openUrl(QUrl::fromLocalFile(mine)));
    QVERIFY(!openUrl(QUrl::fromLocalFile(other)));
    // Another spelling of the same file is the same file.
    QVERIFY(openUrl(QUrl::fromLocalFile(m_dir.path() + "/./export.csv")));
    QCOMPARE(m_opened, (QList<QUrl>{QUrl::fromLocalFile(mine), QUrl::fromLocalFile(mine)}));

    // A link put in place of our file afterwards leads elsewhere and is refused.
    QVERIFY(QFile::remove(mine));
    // With a symbolic link to other now standing in place of the registered file, the opener list
    // staying at two shows the opener was never called.
    QVERIFY(QFile::link(other, mine));
    QVERIFY(!openUrl(QUrl::fromLocalFile(mine)));
    QCOMPARE(m_opened.size(), 2);
  }
};

class SessionStoreTest : public QObject {
  Q_OBJECT
  using Tokens = SessionStore::Tokens;

 private Q_SLOTS:
  // Each test ends on a fresh, available memory backend, so a backend left unavailable or hanging
  // does not reach the next test.
  void cleanup() { SessionStore::useMemoryBackend(); }

  // A session written with writeSession is not read back by readSession here, and clearing it
  // leaves that answer unchanged.
  void sessionNotRememberedIsNotKept() {
    SessionStore::useMemoryBackend();
    QCoro::waitFor(SessionStore::writeSession("access", "refresh"));
    QCOMPARE(QCoro::waitFor(SessionStore::readSession()), std::nullopt);
    QCoro::waitFor(SessionStore::clearSession());
    QCOMPARE(QCoro::waitFor(SessionStore::readSession()), std::nullopt);
  }

  void rememberedSessionRoundTrip() {
    // useMemoryBackend returns the backend, so the test can check the raw entries it holds:
    // access_token and refresh_token.
    MemorySecretBackend& store = SessionStore::useMemoryBackend();
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), std::nullopt);
    QVERIFY(QCoro::waitFor(SessionStore::writeRemembered("a1", "r1")));
    QCOMPARE(store.values(), (QHash<QString, QString>{{"access_token", "a1"}, {"refresh_token", "r1"}}));
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), (Tokens{"a1", "r1"}));

    // A session without a refresh token leaves no earlier one behind.
    QVERIFY(QCoro::waitFor(SessionStore::writeRemembered("a2", "")));
    // An empty refresh token removes the refresh_token entry rather than storing it empty, while
    // readRemembered still answers an empty refresh token.
    QCOMPARE(store.values(), (QHash<QString, QString>{{"access_token", "a2"}}));
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), (Tokens{"a2", ""}));

    QCoro::waitFor(SessionStore::clearRemembered());
    QVERIFY(store.values().isEmpty());
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), std::nullopt);
    // A working store never makes the unavailable notice due.
    QVERIFY(!SessionStore::unavailableNoticeDue());
  }

  void withoutACredentialStoreTheSessionLastsThisRun() {
    // useMemoryBackend(false) gives a store that refuses to save. writeRemembered answers false
    // and stores nothing, yet readRemembered still returns the tokens, which last for this run
    // only.
    MemorySecretBackend& store = SessionStore::useMemoryBackend(false);
    QVERIFY(!SessionStore::unavailableNoticeDue());
    QVERIFY(!QCoro::waitFor(SessionStore::writeRemembered("a1", "r1")));
    QVERIFY(store.values().isEmpty());
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), (Tokens{"a1", "r1"}));

    // Told once per run, however often it happens.
    QVERIFY(SessionStore::unavailableNoticeDue());
    QVERIFY(!SessionStore::unavailableNoticeText().isEmpty());
    // Once the notice is marked shown, a second failed write does not make it due again. The newer
    // tokens still replace the first ones in memory.
    SessionStore::markUnavailableNoticeShown();
    QVERIFY(!QCoro::waitFor(SessionStore::writeRemembered("a2", "r2")));
    QVERIFY(!SessionStore::unavailableNoticeDue());
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), (Tokens{"a2", "r2"}));

    // clearRemembered drops the tokens held for this run as well.
    QCoro::waitFor(SessionStore::clearRemembered());
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), std::nullopt);
  }

  // Signing out while the credential store is out of reach (gone, or not answering within its
  // limit) leaves the remembered session in it; the user signed out, so it must not sign them in
  // again once the store is back.
  void aSignOutTheStoreMissedHoldsWhenItReturns_data() {
    // hanging makes the store stop answering until the time limit runs out; otherwise it reports
    // itself unavailable at once. Both rows must end alike.
    QTest::addColumn<bool>("hanging");
    QTest::newRow("no store") << false;
    QTest::newRow("no answer") << true;
  }
  void aSignOutTheStoreMissedHoldsWhenItReturns() {
    QFETCH(bool, hanging);
    MemorySecretBackend& store = SessionStore::useMemoryBackend();
    // A 50 ms limit keeps the hanging row short. The scope guard sets the limit back to 0 even
    // when a QVERIFY returns early.
    SessionStore::setTimeLimitForTests(50);
    const auto restore = qScopeGuard([] { SessionStore::setTimeLimitForTests(0); });
    QVERIFY(QCoro::waitFor(SessionStore::writeRemembered("a1", "r1")));
    if (hanging)
      store.setHanging(true);
    else
      store.setAvailable(false);
    QCoro::waitFor(SessionStore::clearRemembered());
    // Both tokens are still in the store after the clear, so the sign-out has to be kept somewhere
    // else if it is to hold.
    QCOMPARE(store.values().size(), 2);

    // Still out of reach at the next start: nothing comes back, and no word of a lost session.
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), std::nullopt);
    QVERIFY(!SessionStore::unavailableNoticeDue());

    // Once the store answers again, readRemembered answers nullopt and the store ends empty. The
    // missed sign-out is carried out on this read instead of the old tokens coming back.
    store.setAvailable(true);
    store.setHanging(false);
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), std::nullopt);
    QVERIFY(store.values().isEmpty());

    // A session remembered afterwards comes back as usual.
    QVERIFY(QCoro::waitFor(SessionStore::writeRemembered("a2", "r2")));
    QCOMPARE(QCoro::waitFor(SessionStore::readRemembered()), (Tokens{"a2", "r2"}));
  }
};

class LockScreenTest : public QObject {
  Q_OBJECT
  QStringList m_reasons;
  // The fake prompt sets this each time it opens and then awaits it, so a prompt stays pending
  // until answer() completes it. It is empty while no prompt is open.
  std::optional<Completer<bool>> m_attempt;

  // The prompt stays open until the test answers it.
  void answer(bool passed) {
    QVERIFY(m_attempt);
    // The completer is moved out and the member reset before completing. Work run on completion
    // may then open a new prompt that fills m_attempt afresh without it being wiped.
    auto attempt = std::move(*m_attempt);
    m_attempt.reset();
    attempt.complete(passed);
  }

 private Q_SLOTS:
  void init() {
    BiometricLock::resetForTests();
    m_reasons.clear();
    m_attempt.reset();
    // Every test starts locked, with a prompt that waits for the test to answer.
    Biometrics::setPromptForTests([this](QString reason) -> QCoro::Task<bool> {
      m_reasons << reason;
      m_attempt.emplace();
      co_return co_await m_attempt->future();
    });
    BiometricLock::locked().setValue(true);
  }
  void cleanup() {
    // A prompt still open is refused, so its coroutine finishes before the hook and the lock are
    // reset.
    if (m_attempt) answer(false);
    Biometrics::setPromptForTests({});
    BiometricLock::resetForTests();
  }

  void failedThenPassedUnlock() {
    LockScreen screen;
    screen.resize(800, 600);
    auto* button = child<QAbstractButton>(&screen, "lockUnlockButton");
    auto* message = child<TextLabel>(&screen, "lockMessage");
    QVERIFY(button && message);
    QCOMPARE(message->text(), QStringLiteral("Unlock with Touch ID to continue"));
    // Before any attempt, the message is drawn in the theme's text colour at 0.5, and no prompt
    // has opened yet.
    QCOMPARE(message->currentColor(), AppColors::of(&screen).text(0.5));
    QVERIFY(m_reasons.isEmpty());

    // The first attempt starts by itself once the screen has shown.
    screen.show();
    QTRY_COMPARE(m_reasons.size(), 1);
    QCOMPARE(button->text(), QStringLiteral("Authenticating\u2026"));
    QVERIFY(!button->isEnabled());
    // One attempt at a time: Enter and the button are ignored while it runs.
    QTest::keyClick(&screen, Qt::Key_Return);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_reasons.size(), 1);

    // A failed attempt turns the message to the down colour, enables the button again with its
    // plain label, and keeps the lock on.
    answer(false);
    QCOMPARE(message->text(), QStringLiteral("Authentication failed. Try again."));
    QCOMPARE(message->currentColor(), AppColors::down());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("Unlock"));
    QVERIFY(BiometricLock::locked().value());

    // A click starts the second attempt and brings back the first message while it runs.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_reasons.size(), 2);
    QCOMPARE(message->text(), QStringLiteral("Unlock with Touch ID to continue"));
    QVERIFY(!button->isEnabled());
    answer(true);
    QVERIFY(!BiometricLock::locked().value());
    QCOMPARE(m_reasons, (QStringList{"Unlock Tavlen", "Unlock Tavlen"}));
  }

  // Unlock pressed from the keyboard: the button, off while the prompt is out, has the focus back
  // (with its ring) after a failed prompt, so the next Enter or Space goes to it again.
  void failedPromptGivesTheButtonItsFocusBack() {
    LockScreen screen;
    screen.resize(800, 600);
    auto* button = child<QAbstractButton>(&screen, "lockUnlockButton");
    screen.show();
    // The window is made active so the button can hold keyboard focus at all.
    QApplication::setActiveWindow(&screen);
    QTRY_COMPARE(m_reasons.size(), 1);
    answer(false);
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(m_reasons.size(), 2);
    QVERIFY(!button->isEnabled());
    // The disabled button loses the focus while the prompt is out, and gets it back when the
    // prompt fails.
    QVERIFY(!button->hasFocus());
    answer(false);
    QVERIFY(button->hasFocus());
    // Space goes to whatever has the focus, and a third prompt opening shows that this is the
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(m_reasons.size(), 3);
  }

  // The screen is deleted while its prompt is still open. The passing answer given afterwards
  // still unlocks BiometricLock.
  void closedWhileThePromptIsOpen() {
    auto* screen = new LockScreen;
    screen->show();
    QTRY_COMPARE(m_reasons.size(), 1);
    delete screen;
    answer(true);
    QVERIFY(!BiometricLock::locked().value());
  }
};

TAVLEN_TEST(SourceModeTest);
TAVLEN_TEST(BiometricLockTest);
// The web engine ends the whole process when it starts as root with its sandbox on; the program must
// then fall back to the browser instead of making a view.
class WebViewStartTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The engine may start unless it runs as root with the sandbox on. A non-empty
  // QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox among the engine flags allows it, while another
  // flag such as --disable-gpu does not.
  void engineCanStart_data() {
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QByteArray>("disableSandbox");
    QTest::addColumn<QByteArray>("chromiumFlags");
    QTest::addColumn<bool>("canStart");
    QTest::newRow("user") << false << QByteArray() << QByteArray() << true;
    QTest::newRow("root, sandbox on") << true << QByteArray() << QByteArray("--disable-gpu") << false;
    QTest::newRow("root, sandbox switched off") << true << QByteArray("1") << QByteArray() << true;
    QTest::newRow("root, engine flag") << true << QByteArray() << QByteArray("--disable-gpu --no-sandbox") << true;
  }
  void engineCanStart() {
    QFETCH(bool, asRoot);
    QFETCH(QByteArray, disableSandbox);
    QFETCH(QByteArray, chromiumFlags);
    QFETCH(bool, canStart);
    // Both variables are saved and written back before the comparison, so a failing row still
    // leaves the environment as it found it.
    const QByteArray savedSandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", disableSandbox);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromiumFlags);
    // asRoot is passed in, so the root cases run without root rights.
    const bool result = WebView::engineCanStart(asRoot);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", savedSandbox);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
    QCOMPARE(result, canStart);
  }
};

TAVLEN_TEST(AutoLaunchTest);
TAVLEN_TEST(OpenUrlTest);
TAVLEN_TEST(SessionStoreTest);
TAVLEN_TEST(LockScreenTest);
TAVLEN_TEST(WebViewStartTest);
#include "test_platform.moc"
