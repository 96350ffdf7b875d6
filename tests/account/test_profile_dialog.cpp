// The profile dialog's photo change against the development back end, and the open-file layer
// under it.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "platform/open_file_dialog.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "services/user_service.h"
#include "test_main.h"
#include "test_wait.h"
#include "signed_in_window.h"
#include "test_window.h"
#include "ui/detach.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/kit/button.h"
#include "widgets/common/toast.h"

using TestAwait::finish;

namespace {
// Paths the development server is told to fault or hold, and whose sent counts the tests check:
// kUpload carries the file itself, and kSetAvatar is the later request that makes the uploaded
// file the signed-in user's avatar.
const QString kUpload = "/api/3002/file/upload-file";
const QString kSetAvatar = "/api/3001/user/me/set-avatar";
}  // namespace

// Each test function gets a new SignedInWindow from init and loses it in cleanup. The open-file
// layer is reset on both sides, so a scripted pick or a pick count from one test never reaches the
// next.
class TestProfileDialog : public QObject {
  Q_OBJECT

 private:
  // Replaced in init and destroyed in cleanup, so every test function starts from a new instance.
  std::unique_ptr<SignedInWindow> m_s;
  // One temporary directory serves every test of this object. Names such as face.png are reused,
  // and a later writeFile truncates the earlier file because it opens with WriteOnly.
  QTemporaryDir m_dir;

  // Returns the file's full path, or an empty QString when the file cannot be opened. Callers pass
  // the result straight to setNextForTests without checking it.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return f.fileName();
  }
  // Shows the dialog from a detached coroutine, so the test keeps control while showAppDialog
  // waits for the dialog's answer. It returns only once a profile has loaded, so callers may
  // dereference profile() right away.
  ProfileDialog* open() {
    auto* dialog = new ProfileDialog;
    detachTask(m_s->window.nav, [dialog](QWidget* w) -> QCoro::Task<> { co_await showAppDialog<bool>(w, dialog); });
    // QTRY_VERIFY leaves its function with a bare return on failure, which cannot compile in a
    // function returning a pointer. The lambda gives it a void function to leave, and the failure
    // is still recorded.
    [&] { QTRY_VERIFY(dialog->profile().has_value()); }();
    return dialog;
  }
  // Looks the button up by object name on each call, so a renamed button yields null here.
  static Button* changeButton(ProfileDialog* d) { return d->findChild<Button*>("profileChangePhoto"); }

 private Q_SLOTS:
  void init() {
    // Reset before the window is built, so nothing scripted earlier is waiting when the new window
    // starts.
    OpenFileDialog::resetForTests();
    m_s = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    m_s.reset();
    OpenFileDialog::resetForTests();
  }

  // A nullopt pick stands for the user cancelling the picker. The requests are cleared after
  // open() so that the profile read does not count. Then the test checks that the server saw
  // nothing, that no error shows and that the button is usable again.
  void cancelledPickSendsNothing() {
    auto* dialog = open();
    m_s->dev.server().clearRequests();
    OpenFileDialog::setNextForTests(std::nullopt);
    QTest::mouseClick(changeButton(dialog), Qt::LeftButton);
    QTRY_COMPARE(OpenFileDialog::pickCountForTests(), 1);
    QVERIFY(TestWait::quiet());
    QVERIFY(m_s->dev.server().requests().isEmpty());
    QVERIFY(dialog->errorText().isEmpty());
    QVERIFY(!dialog->isUploading());
    QVERIFY(changeButton(dialog)->isEnabled());
  }

  // A profile that cannot be read says why, with Retry in place of the profile, and Sign out, which
  // needs no profile; Retry reads it.
  void failedReadOffersRetry() {
    // Cleared so the profile read goes to the server and meets the scripted 500 rather than being
    // answered from the cache.
    RequestCache::clear();
    m_s->dev.server().scriptFault("GET", "/api/3001/user/me", DevFault{.status = 500, .body = R"({"message":"down"})"});
    auto* dialog = new ProfileDialog;
    detachTask(m_s->window.nav, [dialog](QWidget* w) -> QCoro::Task<> { co_await showAppDialog<bool>(w, dialog); });
    // Waits on isLoading, not on profile(), because after a failed read the profile never arrives.
    QTRY_VERIFY(!dialog->isLoading());
    QVERIFY(!dialog->profile());
    auto* error = dialog->findChild<TextLabel*>("profileError");
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->text(), dialog->errorText());
    QVERIFY(!error->text().isEmpty());
    QVERIFY(dialog->findChild<Button*>("profileSignOut")->isVisible());
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("profileRetry"), Qt::LeftButton);
    QTRY_VERIFY(dialog->profile());
    QVERIFY(dialog->errorText().isEmpty());
    QTRY_VERIFY(dialog->findChild<Button*>("profileSignOut")->isVisible());
    QVERIFY(!error->isVisible());
  }

  // Sign out stands where it was shown while the profile is read, whatever the answer, and Change
  // photo comes into a place of its own: a click aimed at Sign out never lands on it.
  void controlsStayAsTheProfileLoads_data() {
    QTest::addColumn<int>("status");  // 0: the profile
    QTest::addColumn<bool>("fullName");
    QTest::newRow("a profile with a full name") << 0 << true;
    QTest::newRow("a profile without one") << 0 << false;
    QTest::newRow("a failed read") << 500 << false;
  }
  void controlsStayAsTheProfileLoads() {
    QFETCH(int, status);
    QFETCH(bool, fullName);
    const QString me = "/api/3001/user/me";
    RequestCache::clear();
    // The full name is removed in the server's own state, so the dialog under test renders a
    // profile that has none.
    DevUser* demo = m_s->dev.server().state().user("u-demo");
    QVERIFY(demo);
    if (!fullName) {
      demo->firstName.clear();
      demo->lastName.clear();
    }
    // The gated fault holds the GET so the layout can be measured while the profile is still
    // loading. A status of 0 stands for a normal profile answer once the request is released, as
    // the column note says.
    m_s->dev.server().scriptFault("GET", me, DevFault{.status = status, .body = R"({"message":"down"})", .gated = true});
    auto* dialog = new ProfileDialog;
    detachTask(m_s->window.nav, [dialog](QWidget* w) -> QCoro::Task<> { co_await showAppDialog<bool>(w, dialog); });
    // The request must be parked at the server before the loading layout is measured, or the
    // measurement could catch the loaded state.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", me), 1);
    auto* signOut = dialog->findChild<Button*>("profileSignOut");
    TestWait::settled();
    QVERIFY(signOut->isVisible());
    // The position is mapped into root's coordinates, so a move of any parent between loading and
    // loaded also shows up in the comparison at the end.
    const QRect before(signOut->mapTo(&m_s->window.root, QPoint(0, 0)), signOut->size());

    QCOMPARE(m_s->dev.server().release("GET", me), 1);
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->profile().has_value(), status == 0);
    TestWait::settled();
    QCOMPARE(QRect(signOut->mapTo(&m_s->window.root, QPoint(0, 0)), signOut->size()), before);
    if (status != 0) return;
    auto* change = changeButton(dialog);
    QVERIFY(change->isVisible());
    // Change photo may appear only after the load, and it must not overlap the rectangle Sign out
    // held during loading.
    QVERIFY(!QRect(change->mapTo(&m_s->window.root, QPoint(0, 0)), change->size()).intersects(before));
  }

  void newPhotoBecomesTheAvatar() {
    auto* dialog = open();
    // The demo user starts with no avatar, so the has_value check below proves the change took
    // effect.
    QVERIFY(!dialog->profile()->avatar);
    OpenFileDialog::setNextForTests(writeFile("face.png", pngBytes()));
    QTest::mouseClick(dialog->findChild<QWidget*>("profileCameraBadge"), Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), QString("Profile photo updated"));
    QTRY_VERIFY(dialog->profile()->avatar.has_value());
    QVERIFY(!dialog->isUploading());
    // A fresh fetch is compared with the dialog's value, so the dialog shows exactly what the
    // server stored.
    QCOMPARE(finish(UserService().fetchMe())->avatar, dialog->profile()->avatar);
  }

  // Once the photo is chosen, the upload and the change of avatar run to their end even when the
  // dialog goes while "Uploading…" shows.
  void photoIsSetAfterTheDialogCloses() {
    QPointer<ProfileDialog> dialog = open();
    // The upload is gated so it is still pending when the dialog is closed.
    m_s->dev.server().scriptFault("POST", kUpload, DevFault{.gated = true});
    OpenFileDialog::setNextForTests(writeFile("face.png", pngBytes()));
    changeButton(dialog)->click();
    // Waiting for isUploading makes sure the pick is done and the upload has begun before the
    // dialog goes.
    QTRY_VERIFY(dialog->isUploading());
    m_s->window.overlays->closeAll();
    // The QPointer turns null when the dialog is deleted; QTRY waits for that deletion.
    QTRY_VERIFY(!dialog);
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", kUpload), 1);
    QCOMPARE(m_s->dev.server().release("POST", kUpload), 1);
    // The avatar is set on the server even though the dialog is gone, and exactly one set-avatar
    // request goes out.
    QTRY_COMPARE(m_s->dev.server().state().user("u-demo")->avatar.isEmpty(), false);
    QCOMPARE(m_s->dev.sent(kSetAvatar), 1);
    QTRY_COMPARE(AppToast::currentText(), QString("Profile photo updated"));
  }

  // A photo still uploading when the user signs out is set on no account: not on the one signed in
  // before its upload answers, which keeps its own photo, and nothing is told over the sign-in.
  void photoUploadingAtSignOutIsSetOnNoAccount() {
    OverlayHost::setRoot(m_s->window.overlays);
    // The scope guard resets the overlay root even when a failed check leaves the test early.
    const auto restore = qScopeGuard([] { OverlayHost::setRoot(nullptr); });
    QPointer<ProfileDialog> dialog = open();
    m_s->dev.server().scriptFault("POST", kUpload, DevFault{.gated = true});
    OpenFileDialog::setNextForTests(writeFile("face.png", pngBytes()));
    changeButton(dialog)->click();
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", kUpload), 1);
    QTest::mouseClick(dialog->findChild<Button*>("profileSignOut"), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    // A different user signs in before the held upload is released, so its answer arrives under
    // another session.
    m_s->dev.signIn("u-demo2fa");
    QCOMPARE(m_s->dev.server().release("POST", kUpload), 1);
    // After the release, neither user's avatar changes, no set-avatar is sent and no toast
    // appears.
    QVERIFY(TestWait::noRequestOut());
    TestWait::settled();
    QCOMPARE(m_s->dev.sent(kSetAvatar), 0);
    QVERIFY(m_s->dev.server().state().user("u-demo2fa")->avatar.isEmpty());
    QVERIFY(m_s->dev.server().state().user("u-demo")->avatar.isEmpty());
    QVERIFY2(!AppToast::isShowing(), qPrintable("told: " + AppToast::currentText()));
  }

  // Each failure keeps the old photo, says what went wrong and frees the buttons. An upload whose
  // answer was lost or cannot be read brought no file back to set, so nothing was set and the
  // change of avatar is never asked for.
  void failures_data() {
    // Rows with an empty faultPath script no server fault; their failure comes from the chosen
    // file alone.
    QTest::addColumn<QString>("file");  // "png", "text" (a file that is no image), "large" or "missing"
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");
    QTest::newRow("upload refused") << "png" << kUpload << 500 << QByteArray() << false << "Photo upload failed.";
    QTest::newRow("upload's answer lost") << "png" << kUpload << 0 << QByteArray() << true << "Photo upload failed.";
    // A 201 answer whose body cannot be parsed is reported as a connection error, not as an upload
    // failure.
    QTest::newRow("upload's answer unreadable")
        << "png" << kUpload << 201 << QByteArray("<html>ok") << false << "Connection error. Check your server.";
    QTest::newRow("not an image") << "text" << QString() << 0 << QByteArray() << false << "Photo upload failed.";
    QTest::newRow("set-avatar refused")
        << "png" << kSetAvatar << 400 << QByteArray() << false << "Could not save the new photo.";
    QTest::newRow("file unreadable")
        << "missing" << QString() << 0 << QByteArray() << false << "Connection error. Check your server.";
    QTest::newRow("file too large") << "large" << QString() << 0 << QByteArray() << false
                                    << "The picture is larger than 10 MB. Choose a smaller one.";
  }
  void failures() {
    QFETCH(QString, file);
    QFETCH(QString, faultPath);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    auto* dialog = open();
    if (!faultPath.isEmpty())
      m_s->dev.server().scriptFault("POST", faultPath, DevFault{.status = status, .body = body, .times = drop ? -1 : 1, .drop = drop, .carryOut = !body.isEmpty()});
    // "text" gives a .png name to content that is no image. "large" appends kUploadLimitBytes
    // bytes to a PNG, so it always exceeds the limit by the PNG's own length. "missing" names a
    // file that is never written.
    const QString path = file == "png"     ? writeFile("face.png", pngBytes())
                         : file == "text"  ? writeFile("notes.png", "just some words")
                         : file == "large" ? writeFile("huge.png", pngBytes() + QByteArray(UserService::kUploadLimitBytes, 'x'))
                                           : m_dir.filePath("gone.png");
    OpenFileDialog::setNextForTests(path);
    changeButton(dialog)->click();
    QTRY_VERIFY(!dialog->errorText().isEmpty());
    // QTEST compares the error with the row's "text" column, after the line above has waited for
    // any error to appear.
    QTEST(dialog->errorText(), "text");
    QTRY_VERIFY(!dialog->isUploading());
    QVERIFY(changeButton(dialog)->isEnabled());
    QCOMPARE(changeButton(dialog)->text(), QString("Change photo"));
    QVERIFY(!dialog->profile()->avatar);
    QVERIFY(!finish(UserService().fetchMe())->avatar);
    // A file that is too large is refused before any upload request is made.
    if (file == "large") QCOMPARE(m_s->dev.sent(kUpload), 0);
    if (faultPath == kUpload) QCOMPARE(m_s->dev.sent(kSetAvatar), 0);
  }

  // While a photo uploads, the badge and the button ignore taps.
  void tapsIgnoredWhileUploading() {
    auto* dialog = open();
    m_s->dev.server().scriptFault("POST", kUpload, DevFault{.gated = true});
    OpenFileDialog::setNextForTests(writeFile("face.png", pngBytes()));
    changeButton(dialog)->click();
    QTRY_VERIFY(dialog->isUploading());
    // During the upload the button shows "Uploading…" and is disabled.
    QCOMPARE(changeButton(dialog)->text(), QString("Uploading…"));
    QVERIFY(!changeButton(dialog)->isEnabled());
    // A direct call to changePhoto and a click on the badge both bypass the disabled button. The
    // pick count staying at 1 shows that neither opened the picker again.
    dialog->changePhoto();
    QTest::mouseClick(dialog->findChild<QWidget*>("profileCameraBadge"), Qt::LeftButton);
    QCOMPARE(OpenFileDialog::pickCountForTests(), 1);
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", kUpload), 1);
    QCOMPARE(m_s->dev.server().release("POST", kUpload), 1);
    QTRY_VERIFY(!dialog->isUploading());
    // Exactly one upload reached the server after the release.
    QCOMPARE(m_s->dev.sent(kUpload), 1);
  }

  // The real dialog, shown without a nested loop: the call returns to the event loop at once and
  // answers when the dialog finishes.
  void realDialogAnswers_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
  }
  void realDialogAnswers() {
    QFETCH(bool, accept);
    const QString path = writeFile("pick.png", pngBytes());
    OpenFileDialog::resetForTests();
    // The outer optional stays empty until pickImage answers, and the inner one is empty for a
    // cancel. This keeps "not answered yet" apart from "cancelled".
    std::optional<std::optional<QString>> got;
    detachTask(&m_s->window.root, [&got](QWidget* w) -> QCoro::Task<> { got = co_await OpenFileDialog::pickImage(w); });
    QFileDialog* shown = nullptr;
    // The dialog appears only once the event loop runs. The assignment inside the condition
    // captures it for the steps that follow.
    QTRY_VERIFY((shown = m_s->window.root.findChild<QFileDialog*>()) != nullptr);
    // Nothing has been answered while the dialog is on screen, which shows that pickImage returned
    // to the event loop instead of blocking.
    QVERIFY(!got);
    QCOMPARE(shown->nameFilters(), QStringList{OpenFileDialog::imageFilter()});
    if (accept) {
      shown->setDirectory(m_dir.path());
      shown->selectFile(path);
      static_cast<QDialog*>(shown)->accept();
    } else {
      shown->reject();
    }
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->has_value(), accept);
    // Canonical paths are compared, so a temporary directory reached through a symbolic link still
    // matches.
    if (accept) QCOMPARE(QFileInfo(**got).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
  }

  // The full name heads the card, else the user name; the "@" handle is always under it and the
  // full-name row always shows, "—" when no name is set. The e-mail's state is a pill of its own colour.
  void namesAndHandle_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fullName");
    QTest::newRow("full name, verified") << "Dana" << "Reyes" << true << "Dana Reyes" << "Dana Reyes";
    QTest::newRow("first name only") << "Dana" << "" << true << "Dana" << "Dana";
    // With no names set, the title falls back to the user name "demo" and the full-name row shows
    // "—".
    QTest::newRow("no full name, unverified") << "" << "" << false << "demo" << "—";
  }
  void namesAndHandle() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, verified);
    QFETCH(QString, title);
    QFETCH(QString, fullName);
    DevUser* user = m_s->dev->state().user("u-demo");
    QCOMPARE(user->username, QString("demo"));
    user->firstName = first;
    user->lastName = last;
    user->emailVerified = verified;
    // Cleared after the server-side user is edited, so the dialog reads the edited values rather
    // than a cached profile.
    RequestCache::clear();
    ProfileDialog* d = open();
    // isVisibleTo(d) judges visibility relative to the dialog, regardless of whether the dialog
    // itself is on screen.
    const auto shown = [d](const char* name) { return d->findChild<QWidget*>(name)->isVisibleTo(d); };
    QCOMPARE(d->findChild<TextLabel*>("profileName")->text(), title);
    QVERIFY(shown("profileHandle"));
    QCOMPARE(d->findChild<TextLabel*>("profileHandle")->text(), QString("@demo"));
    QVERIFY(shown("profileFullName"));
    QCOMPARE(d->findChild<TextLabel*>("profileFullName")->text(), fullName);
    QCOMPARE(shown("profileEmailVerified"), verified);
    QCOMPARE(shown("profileEmailUnverified"), !verified);
  }

  // The picker opens in the pictures folder, or at home when there is none.
  void pickerStartsInPictures() {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // HOME and XDG_CONFIG_HOME both point into an empty temporary home, so the pictures location
    // is not taken from the real user's setup.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    const auto restore = qScopeGuard([&] {
      qputenv("HOME", savedHome);
      qputenv("XDG_CONFIG_HOME", savedConfig);
    });
    // With no Pictures folder yet, the start folder is the home itself.
    QCOMPARE(QFileInfo(OpenFileDialog::startFolder()).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
    QVERIFY(QDir(home.path()).mkpath("Pictures"));
    QCOMPARE(QFileInfo(OpenFileDialog::startFolder()).canonicalFilePath(),
             QFileInfo(home.path() + "/Pictures").canonicalFilePath());
    // Reset so that the real QFileDialog is shown instead of a scripted answer.
    OpenFileDialog::resetForTests();
    detachTask(&m_s->window.root, [](QWidget* w) -> QCoro::Task<> { co_await OpenFileDialog::pickImage(w); });
    QFileDialog* shown = nullptr;
    QTRY_VERIFY((shown = m_s->window.root.findChild<QFileDialog*>()) != nullptr);
    QCOMPARE(QFileInfo(shown->directory().path()).canonicalFilePath(),
             QFileInfo(home.path() + "/Pictures").canonicalFilePath());
    // Rejected so the dialog closes and does not linger into later checks.
    shown->reject();
  }

  void dialogDeletedCountsAsCancel() {
    std::optional<std::optional<QString>> got;
    auto* host = new QWidget(&m_s->window.root);
    detachTask(&m_s->window.root, [&got, host](QWidget*) -> QCoro::Task<> { got = co_await OpenFileDialog::pickImage(host); });
    QTRY_VERIFY(m_s->window.root.findChild<QFileDialog*>() != nullptr);
    // The dialog is deleted without being accepted or rejected. The waiting coroutine must still
    // resume with a cancel, or got stays empty and the QTRY below times out.
    delete m_s->window.root.findChild<QFileDialog*>();
    QTRY_VERIFY(got.has_value());
    QVERIFY(!got->has_value());
  }
};

TAVLEN_TEST(TestProfileDialog);
#include "test_profile_dialog.moc"
