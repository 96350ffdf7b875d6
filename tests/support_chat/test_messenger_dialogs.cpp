// The Telegram and WhatsApp link dialogs against the development back end: their states, the
// poll while a link is pending and its end when the dialog closes, and what may be opened.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>
#include <memory>

#include "dev_fixture.h"
#include "platform/clipboard.h"
#include "services/http.h"
#include "services/api_call.h"
#include "services/open_url/open_url.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/pressable.h"
#include "ui/shown_timer.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/common/toast.h"
#include "widgets/kit/button.h"
#include "widgets/support/messenger_dialogs.h"

namespace {
const QString kTgStatus = "/api/3007/telegram/link/status";
const QString kTgLink = "/api/3007/telegram/link";
const QString kWaStatus = "/api/3007/whatsapp/link/status";
const QString kWaLink = "/api/3007/whatsapp/link";
constexpr int kPollTestMs = 40;

QByteArray dataReply(const QJsonObject& data) {
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}
}  // namespace

class TestMessengerDialogs : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_s;
  QList<QUrl> m_opened;

  template <class D>
  D* show() {
    if constexpr (std::is_same_v<D, TelegramDialog>) showTelegramDialog(&m_s->window.root);
    else showWhatsAppDialog(&m_s->window.root);
    auto* d = qobject_cast<D*>(m_s->window.overlays->topContent());
    if (!d) return nullptr;
    if constexpr (std::is_same_v<D, WhatsAppDialog>) [&] { QTRY_VERIFY(!d->loading()); }();
    else [&] { QTRY_VERIFY(d->view() != TelegramDialog::View::loading); }();
    return d;
  }
  int reads(const QString& path) const { return m_s->dev.sent(path, "GET"); }
  static QString label(QWidget* d, const char* name) { return d->findChild<TextLabel*>(name)->text(); }
  static Button* button(QWidget* d, const char* name) { return d->findChild<Button*>(name); }
  static bool shown(QWidget* d, const char* name) {
    auto* w = d->findChild<QWidget*>(name);
    return w && w->isVisibleTo(d);
  }
  // Closing stops the poll: no read follows once the dialog is gone.
  void closeAndExpectQuiet(QWidget* d, const QString& statusPath) {
    closeOverlay(d);
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    // A poll sent just before the close may reach the server late on a busy machine: once no
    // request is out, it has. A poll still running sends again, so the comparison below fails.
    QVERIFY(TestWait::noRequestOut());
    const int after = reads(statusPath);
    QTest::qWait(4 * kPollTestMs);
    QCOMPARE(reads(statusPath), after);
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    m_opened.clear();
    setOpenerForTests([this](const QUrl& url) {
      m_opened.append(url);
      return true;
    });
    setMessengerPollMsForTests(kPollTestMs);
  }
  void cleanup() {
    m_s.reset();
    setOpenerForTests({});
    setMessengerPollMsForTests(0);
  }

  void telegramLinksWaitsAndUnlinks() {
    auto* d = show<TelegramDialog>();
    QCOMPARE(d->view(), TelegramDialog::View::notLinked);
    QCOMPARE(button(d, "telegramConnect")->label(), QString("Connect Telegram"));
    QVERIFY(!d->findChild<QWidget*>("telegramWaiting")->isVisible());
    button(d, "telegramConnect")->click();
    QTRY_VERIFY(d->waiting());
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened[0].scheme(), QString("https"));
    QCOMPARE(button(d, "telegramConnect")->label(), QString("Reopen Telegram"));
    QVERIFY(d->findChild<QWidget*>("telegramWaiting")->isVisible());
    QVERIFY(d->polling());
    // The back end links on the third read after the request.
    QTRY_COMPARE(d->view(), TelegramDialog::View::linked);
    QVERIFY(!d->polling());
    QVERIFY(!d->waiting());
    QCOMPARE(label(d, "telegramConnectedAs"), QString("Connected as @dara_trades"));

    // A status read that left before the link showed may still be on its way: counted once in.
    QVERIFY(TestWait::noRequestOut());
    const int before = reads(kTgStatus);
    button(d, "telegramUnlink")->click();
    QTRY_COMPARE(d->view(), TelegramDialog::View::notLinked);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent(kTgLink, "DELETE"), 1);
    QCOMPARE(reads(kTgStatus), before);  // nothing read again
  }

  void telegramLinkedViews_data() {
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("with a user name") << QJsonObject{{"status", "linked"}, {"telegramUsername", "mina"}} << "Connected as @mina";
    QTest::newRow("without one") << QJsonObject{{"status", "linked"}} << "Connected";
  }
  void telegramLinkedViews() {
    QFETCH(QJsonObject, status);
    m_s->dev->scriptFault("GET", kTgStatus, DevFault{.status = 200, .body = dataReply(status)});
    auto* d = show<TelegramDialog>();
    QCOMPARE(d->view(), TelegramDialog::View::linked);
    QTEST(label(d, "telegramConnectedAs"), "shown");
  }

  void telegramRefusalsAndFailures() {
    // A status read that fails shows the error with Retry, which reads again.
    m_s->dev->scriptFault("GET", kTgStatus, DevFault{.status = 500, .body = "{}"});
    auto* d = show<TelegramDialog>();
    QCOMPARE(d->view(), TelegramDialog::View::failed);
    QCOMPARE(label(d, "telegramError"), QString("Could not load Telegram status."));
    button(d, "telegramRetry")->click();
    QTRY_COMPARE(d->view(), TelegramDialog::View::notLinked);
  }

  void telegramUnlinkRefused() {
    m_s->dev->scriptFault("GET", kTgStatus, DevFault{.status = 200, .body = dataReply({{"status", "linked"}, {"telegramUsername", "x"}})});
    auto* d = show<TelegramDialog>();
    m_s->dev->scriptFault("DELETE", kTgLink, DevFault{.status = 500, .body = "{}"});
    button(d, "telegramUnlink")->click();
    QTRY_COMPARE(m_s->window.snacks->currentText(), QString("Failed to unlink Telegram."));
    QCOMPARE(d->view(), TelegramDialog::View::linked);
  }

  // Only an https address with a host is handed on; anything else counts as a failed link request.
  void telegramOpensOnlyHttpsLinks_data() {
    QTest::addColumn<QString>("deepLink");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://t.me/TavlenDevBot?start=abc" << true;
    QTest::newRow("tg scheme") << "tg://resolve?domain=TavlenDevBot&start=abc" << false;
    QTest::newRow("plain http") << "http://t.me/TavlenDevBot?start=abc" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "https:///start" << false;
    QTest::newRow("empty") << "" << false;
  }
  void telegramOpensOnlyHttpsLinks() {
    QFETCH(QString, deepLink);
    QFETCH(bool, opened);
    auto* d = show<TelegramDialog>();
    m_s->dev->scriptFault("POST", kTgLink, DevFault{.status = 201, .body = dataReply({{"deepLink", deepLink}, {"code", "abc"}})});
    button(d, "telegramConnect")->click();
    QTRY_VERIFY(!button(d, "telegramConnect")->isBusy());
    QCOMPARE(m_opened.size(), opened ? 1 : 0);
    QCOMPARE(d->polling(), opened);
    if (!opened) {
      QCOMPARE(d->view(), TelegramDialog::View::failed);
      QCOMPARE(label(d, "telegramError"), QString("Could not start Telegram linking. Please try again."));
      const int before = reads(kTgStatus);
      QTest::qWait(3 * kPollTestMs);
      QCOMPARE(reads(kTgStatus), before);
    }
  }

  void telegramClosingStopsThePoll() {
    auto* d = show<TelegramDialog>();
    // Never linked, so the poll would run on.
    m_s->dev->scriptFault("GET", kTgStatus, DevFault{.status = 200, .body = dataReply({{"status", "unlinked"}}), .times = -1});
    button(d, "telegramConnect")->click();
    QTRY_VERIFY(d->polling());
    QTRY_VERIFY(reads(kTgStatus) >= 3);
    closeAndExpectQuiet(d, kTgStatus);
  }

  void whatsAppCodeCopiesConnectsAndUnlinks() {
    auto* d = show<WhatsAppDialog>();
    QCOMPARE(label(d, "whatsAppIntro"), QString("Connect WhatsApp to receive alerts and use Tavlen bot commands."));
    QVERIFY(button(d, "whatsAppCreate")->isVisible());
    QVERIFY(!button(d, "whatsAppUnlink")->isVisible());
    // Hold the link back until the code has been checked.
    m_s->dev->scriptFault("GET", kWaStatus, DevFault{.status = 200, .body = dataReply({{"status", "unlinked"}}), .times = 2});
    button(d, "whatsAppCreate")->click();
    QTRY_VERIFY(d->waiting());
    const QString message = label(d, "whatsAppCodeText");
    QVERIFY2(QRegularExpression("^/link [A-Z0-9]{6}$").match(message).hasMatch(), qPrintable(message));
    // Where to send it: the back end's instruction, which alone carries the number.
    QVERIFY(d->findChild<QWidget*>("whatsAppInstruction")->isVisible());
    QCOMPARE(label(d, "whatsAppInstruction"), "Send " + message + " to +44 20 7946 0321 on WhatsApp");
    QTest::mouseClick(d->findChild<QWidget*>("whatsAppCode"), Qt::LeftButton);
    QCOMPARE(Clipboard::text(), message);
    // Copied without a word: no toast (where the program says "copied") and no snack bar.
    QVERIFY(!AppToast::isShowing());
    QCOMPARE(m_s->window.snacks->currentText(), QString());
    QTRY_VERIFY(d->status() && d->status()->isLinked());
    QVERIFY(!d->polling());
    QVERIFY(shown(d, "whatsAppConnected") && !shown(d, "whatsAppIntro"));
    QCOMPARE(label(d, "whatsAppConnected"), QString("Connected to Tavlen."));
    QCOMPARE(label(d, "whatsAppConnectedNumber"), QString("Connected number: +44 7700 900123"));
    QVERIFY(button(d, "whatsAppUnlink")->isVisible());

    // A status read sent before the link was seen may still be on its way: counted once it is in.
    QVERIFY(TestWait::noRequestOut());
    const int before = reads(kWaStatus);
    button(d, "whatsAppUnlink")->click();
    QVERIFY(!button(d, "whatsAppUnlink")->isEnabled());  // busy, shared with the code request
    QVERIFY(d->findChild<QAbstractButton*>("whatsAppClose")->isEnabled());
    QTRY_VERIFY(!d->busy());
    QVERIFY(shown(d, "whatsAppIntro") && !shown(d, "whatsAppConnected"));
    QCOMPARE(label(d, "whatsAppIntro"), QString("Connect WhatsApp to receive alerts and use Tavlen bot commands."));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(reads(kWaStatus), before);
  }

  void whatsAppStatusViews_data() {
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("linked");
    QTest::newRow("linked, number as a number") << QJsonObject{{"status", "linked"}, {"phoneNumber", 447700900123.0}}
                                                << "Connected number: 447700900123" << true;
    QTest::newRow("unlinked with a number") << QJsonObject{{"status", "unlinked"}, {"phoneNumber", "+1 555"}}
                                            << "Connected number: +1 555" << false;
  }
  void whatsAppStatusViews() {
    QFETCH(QJsonObject, status);
    QFETCH(bool, linked);
    m_s->dev->scriptFault("GET", kWaStatus, DevFault{.status = 200, .body = dataReply(status)});
    auto* d = show<WhatsAppDialog>();
    const char* number = linked ? "whatsAppConnectedNumber" : "whatsAppNumber";
    QVERIFY(shown(d, number));
    QTEST(label(d, number), "number");
    QCOMPARE(button(d, "whatsAppUnlink")->isVisible(), linked);
    QCOMPARE(button(d, "whatsAppCreate")->isVisible(), !linked);
  }

  void whatsAppErrorsShowInline_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("status") << "GET" << kWaStatus << "Could not load WhatsApp status.";
    QTest::newRow("code") << "POST" << kWaLink << "Could not create a WhatsApp link code.";
  }
  void whatsAppErrorsShowInline() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    m_s->dev->scriptFault(method, path, DevFault{.status = 500, .body = "{}"});
    auto* d = show<WhatsAppDialog>();
    if (method == "POST") {
      button(d, "whatsAppCreate")->click();
      QTRY_VERIFY(!d->busy());
    }
    QTEST(label(d, "whatsAppError"), "error");
    QVERIFY(d->findChild<QWidget*>("whatsAppError")->isVisible());
    QVERIFY(button(d, "whatsAppCreate")->isVisible());
    QVERIFY(!d->polling());
  }

  // Once a code is out, "Create link code" is no longer offered (by mouse or keys): the code to
  // send is on screen, and the keys move on to it. A failed request keeps the button for another try.
  void whatsAppOffersOneCode_data() {
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<bool>("refused");
    QTest::newRow("clicked") << false << false;
    QTest::newRow("by keys") << true << false;
    QTest::newRow("refused: offered again") << false << true;
  }
  void whatsAppOffersOneCode() {
    QFETCH(bool, byKeys);
    QFETCH(bool, refused);
    auto* d = show<WhatsAppDialog>();
    m_s->dev->scriptFault("GET", kWaStatus, DevFault{.status = 200, .body = dataReply({{"status", "unlinked"}}), .times = -1});
    if (refused) m_s->dev->scriptFault("POST", kWaLink, DevFault{.status = 500, .body = "{}"});
    Button* create = button(d, "whatsAppCreate");
    QTRY_VERIFY(create->isVisible());
    if (byKeys) {
      create->setFocus(Qt::TabFocusReason);
      QTest::keyClick(create, Qt::Key_Space);
    } else {
      create->click();
    }
    QTRY_VERIFY(!d->busy());
    QCOMPARE(m_s->dev.sent(kWaLink, "POST"), 1);
    QCOMPARE(d->waiting(), !refused);
    QCOMPARE(create->isVisible(), refused);
    QCOMPARE(shown(d, "whatsAppCode"), !refused);
    if (byKeys) QVERIFY(d->findChild<Pressable*>("whatsAppCode")->keyboardFocused());
    if (!refused) closeAndExpectQuiet(d, kWaStatus);
  }

  // The first poll after a link request hangs: the poll sends nothing more while it is out, it
  // ends at its time limit without ending the wait, the next poll sees the link, and the hung
  // poll's "unlinked", answered at last, changes nothing.
  void aPollWaitsForTheOneOut_data() {
    QTest::addColumn<bool>("telegram");
    QTest::newRow("Telegram") << true;
    QTest::newRow("WhatsApp") << false;
  }
  void aPollWaitsForTheOneOut() {
    QFETCH(bool, telegram);
    // Long enough that the poll surely hangs past the ticks below, however slow the machine.
    ApiCall::setReadTimeLimitForTests(TestTiming::held(2000));
    const auto restore = qScopeGuard([] { ApiCall::setReadTimeLimitForTests(0); });
    QWidget* d = telegram ? static_cast<QWidget*>(show<TelegramDialog>()) : show<WhatsAppDialog>();
    const QString status = telegram ? kTgStatus : kWaStatus;
    const auto linked = [d, telegram] {
      if (telegram) return qobject_cast<TelegramDialog*>(d)->view() == TelegramDialog::View::linked;
      const auto s = qobject_cast<WhatsAppDialog*>(d)->status();
      return s && s->isLinked();
    };
    const auto waiting = [d, telegram] {
      return telegram ? qobject_cast<TelegramDialog*>(d)->waiting() : qobject_cast<WhatsAppDialog*>(d)->waiting();
    };
    m_s->dev->scriptFault("GET", status,
                          DevFault{.status = 200, .body = dataReply({{"status", "unlinked"}}), .gated = true});
    button(d, telegram ? "telegramConnect" : "whatsAppCreate")->click();
    QTRY_COMPARE(m_s->dev->heldAt("GET", status), 1);
    const int sent = reads(status);
    // Six of the poll's ticks go by while the read hangs, however slowly the machine runs them.
    auto* poll = d->findChild<ShownTimer*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(poll);
    QSignalSpy ticks(poll, &ShownTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 6 || reads(status) != sent);
    QCOMPARE(reads(status), sent);
    QVERIFY(waiting());
    QVERIFY(!linked());
    QTRY_VERIFY_WITH_TIMEOUT(linked(), TestTiming::held(5000));
    QVERIFY(reads(status) > sent);
    QCOMPARE(m_s->dev->release("GET", status), 1);
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    QVERIFY(linked());
    QCOMPARE(label(d, telegram ? "telegramConnectedAs" : "whatsAppConnected"),
             telegram ? QString("Connected as @dara_trades") : QString("Connected to Tavlen."));
  }
};

TAVLEN_TEST(TestMessengerDialogs);

#include "test_messenger_dialogs.moc"
