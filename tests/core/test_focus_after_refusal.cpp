// A form turns its controls off while its write runs; when the back end refuses, the control the
// user was in has the focus again, so Enter tries again and Esc leaves, in every form that writes.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "screens/forgot_password_screen.h"
#include "services/market_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_wait.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "widgets/account/confirm_password_dialog.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/kit/button.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_area.h"
#include "ui/focus/reading_order.h"
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include "widgets/kit/text_field.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/wallets/wallet_send_dialogs.h"
#include "services/exchange_service.h"

namespace {
const QString kTron = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";

// Address that both whitelist rows type into the whitelist address field.
struct Refusal {
  // Accounts other than "u-demo" are signed in before the form opens; the two-factor rows use
  // "u-demo2fa".
  QString user = "u-demo";
  // Opens the form in the window (a dialog over it, or a page pushed on it).
  std::function<void(TestWindow&)> open;
  QString control;                        // the field (or button) the user works in
  std::function<void(QWidget*)> fill;     // what the user typed before pressing Enter
  // HTTP method of the write, matched together with the path both when the fault is scripted and
  // when requests are counted.
  QString method;
  // A function rather than a string, so the take-profit row's connection id is looked up only
  // after the signed-in window and its dev server exist.
  std::function<QString()> path;          // the write's path, refused twice
  bool dialog = true;                     // Esc closes a dialog; a page stays (its back arrow leaves it)
};

// The name of a TextField gives its inner line edit, since that is what takes the focus and the
// keys; any other name gives the widget itself, or null if none has it.
QWidget* controlNamed(QWidget* form, const QString& name) {
  if (auto* f = form->findChild<TextField*>(name)) return f->edit();
  return form->findChild<QWidget*>(name);
}

// QVERIFY2 fails with the control's name when it is missing or not a line edit, but it only
// returns from this helper, so callers must check currentTestFailed afterwards.
void typeInto(QWidget* form, const QString& name, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(controlNamed(form, name));
  QVERIFY2(edit, qPrintable(name));
  edit->setText(text);
}

// Gives an empty string when the list request fails or lists nothing; each call sends its own list
// request.
QString firstConnection() {
  const auto list = TestAwait::finish(ExchangeService().list());
  return list && !list->isEmpty() ? list->first().id : QString();
}
}  // namespace

// Lets Refusal be carried in a QTest data column.
Q_DECLARE_METATYPE(Refusal)

class FocusAfterRefusalTest : public QObject {
  Q_OBJECT
  std::unique_ptr<SignedInWindow> m_s;

  // Counts the recorded requests with this method and path, so one refused Enter shows as 1 and
  // the retry as 2.
  int sent(const QString& method, const QString& path) const {
    int n = 0;
    for (const DevRequest& r : m_s->dev.server().requests())
      if (r.method == method && r.path == path) ++n;
    return n;
  }

 private Q_SLOTS:
  // Each row gets a new window, and with it a new dev server with no scripted fault left over.
  void cleanup() { m_s.reset(); }

  void focusBackAfterRefusal_data() {
    QTest::addColumn<Refusal>("form");
    // Turns a dialog factory into an opener; make runs only when the row opens its form, so each
    // run shows a new dialog.
    const auto overDialog = [](auto make) {
      return [make](TestWindow& w) { TestAwait::start(showAppDialog<QVariant>(&w.root, make())); };
    };
    // No fill, so Enter sends with whatever the dialog opens with.
    QTest::newRow("quick alert, its field")
        << Refusal{.open = [](TestWindow& w) { TestAwait::start(QuickAlertDialog::show(&w.root, MarketService(), "btc", 67250.42)); },
                   .control = "quickAlertTarget",
                   .method = "POST",
                   .path = [] { return QString("/api/3004/assets/alerts"); }};
    QTest::newRow("price alert, its target")
        << Refusal{.open = overDialog([] { return new AddAlertDialog; }),
                   .control = "addAlertTarget",
                   .fill = [](QWidget* f) { typeInto(f, "addAlertSymbol", "ETH"); typeInto(f, "addAlertTarget", "3500"); },
                   .method = "POST",
                   .path = [] { return QString("/api/3004/assets/alerts"); }};
    QTest::newRow("confirm password, its field")
        << Refusal{.open = overDialog([] { return new ConfirmPasswordDialog; }),
                   .control = "confirmPasswordField",
                   .fill = [](QWidget* f) {
                     // The content handed to fill is the dialog itself, so it can be cast; typing
                     // waits up to 5 s until accountRead() is true.
                     auto* d = qobject_cast<ConfirmPasswordDialog*>(f);
                     QVERIFY(TestWait::until([d] { return d->accountRead(); }, 5000));
                     typeInto(f, "confirmPasswordField", "not-the-password");
                   },
                   .method = "POST",
                   .path = [] { return QString("/api/3001/auth/login"); }};
    // Both two-factor rows fill both fields alike and differ only in which control holds the focus
    // when Enter is pressed.
    const auto disable2fa = [](const QString& control) {
      return Refusal{.user = "u-demo2fa",
                     .open = [](TestWindow& w) { TestAwait::start(showDisableTwoFactorDialog(&w.root)); },
                     .control = control,
                     .fill = [](QWidget* f) {
                       typeInto(f, "disableTwoFactorPassword", "not-the-password");
                       typeInto(f, "disableTwoFactorCode", "123456");
                     },
                     .method = "POST",
                     .path = [] { return QString("/api/3001/auth/2fa/disable"); }};
    };
    QTest::newRow("two-factor disable, its password") << disable2fa("disableTwoFactorPassword");
    QTest::newRow("two-factor disable, its code") << disable2fa("disableTwoFactorCode");
    // The Add-button row checks that Enter on a focused button sends too, and that the button gets
    // the focus back.
    const auto whitelist = [](const QString& control) {
      return Refusal{.open = [](TestWindow& w) { TestAwait::start(showAppDialog<QVariant>(&w.root, new WhitelistDialog)); },
                     .control = control,
                     .fill = [](QWidget* f) {
                       // Waits up to 5 s until the address field is visible before typing into it.
                       QVERIFY(TestWait::until([f] { return f->findChild<TextField*>("whitelistAddress")->isVisible(); }, 5000));
                       typeInto(f, "whitelistAddress", kTron);
                       typeInto(f, "whitelistLabel", "Cold");
                     },
                     .method = "POST",
                     .path = [] { return QString("/api/3005/web3/wallets/whitelist/addresses"); }};
    };
    QTest::newRow("whitelist, its label") << whitelist("whitelistLabel");
    QTest::newRow("whitelist, its Add button") << whitelist("whitelistAdd");
    QTest::newRow("take-profit and stop-loss, its take-profit")
        << Refusal{.open = [](TestWindow& w) {
                     // The demo account's first position, as the account view lists it.
                     const auto positions = TestAwait::finish(ExchangeService().positions(firstConnection()));
                     // A failure here only returns from the opener; the test then fails while
                     // waiting for the control to appear.
                     QVERIFY(positions.first && !positions.first->positions.isEmpty());
                     TestAwait::start(showTpSlEditor(&w.root, firstConnection(), positions.first->positions.first()));
                   },
                   .control = "tpSlTakeProfit",
                   .fill = [](QWidget* f) { typeInto(f, "tpSlTakeProfit", "70000"); },
                   .method = "POST",
                   .path = [] { return "/api/3006/exchange/connections/" + firstConnection() + "/positions/tpsl"; }};
    // A page pushed onto the navigation, not a dialog, so the test looks for it as the current
    // page and skips the Esc step.
    QTest::newRow("password reset, its e-mail")
        << Refusal{.open = [](TestWindow& w) { w.nav->push(new ForgotPasswordScreen(std::nullopt)); },
                   .control = "forgotEmail",
                   .fill = [](QWidget* f) { typeInto(f, "forgotEmail", "someone@example.com"); },
                   .method = "POST",
                   .path = [] { return QString("/api/3001/auth/forgot-password"); },
                   .dialog = false};
  }
  // Each row: script two refusals, open the form, fill it, focus the control, press Enter twice
  // and check after each refusal that the focus is back; dialogs are then left with Esc.
  void focusBackAfterRefusal() {
    QFETCH(Refusal, form);
    m_s = std::make_unique<SignedInWindow>();
    if (form.user != "u-demo") m_s->dev.signIn(form.user);
    // Built once, after the window exists, and reused for the fault and both counts.
    const QString path = form.path();
    // Two refusals, one for the first Enter and one for the retry, each answered 400 with a
    // message body.
    m_s->dev.server().scriptFault(form.method, path, DevFault{.status = 400, .body = R"({"message":"Refused for the row"})", .times = 2});
    TestWindow& w = m_s->window;
    form.open(w);
    QWidget* content = nullptr;
    // Polls up to 5 s: the top overlay's content for a dialog, the current page otherwise, until
    // it holds the named control.
    QVERIFY(TestWait::until([&] {
      content = form.dialog ? w.overlays->topContent() : w.nav->currentPage();
      return content && controlNamed(content, form.control);
    }, 5000));
    if (form.fill) form.fill(content);
    // A QVERIFY inside fill only returns from the lambda, so a failure there is caught here before
    // the control is used.
    if (QTest::currentTestFailed()) return;
    QWidget* control = controlNamed(content, form.control);
    QTRY_VERIFY(control->isEnabled() && control->isVisible());
    // Where the form opens the focus first, then where the user moves it.
    QTRY_VERIFY(QApplication::focusWidget() && content->isAncestorOf(QApplication::focusWidget()));
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasFocus());

    // Enter sends; the refusal hands the focus back to where the user was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(sent(form.method, path), 1);
    // The check for the focus is only meaningful once the form has ended its write hold.
    QTRY_VERIFY(!holdsWrite(content));
    // On failure the message names the widget that has the focus instead, or "nothing".
    QTRY_VERIFY2(control->isEnabled() && control->hasFocus(),
                 qPrintable("the focus is on " + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                               : QString("nothing"))));
    // So Enter tries again at once, and Esc then leaves the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(sent(form.method, path), 2);
    QTRY_VERIFY(!holdsWrite(content));
    QTRY_VERIFY(control->isEnabled() && control->hasFocus());
    // A page has no Esc step; it is left by its back arrow.
    if (!form.dialog) return;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(w.overlays->count(), 0);
  }

  // Every kind of control of the kit, turned off while focused in a dialog and on again (as a form
  // does around its write), has the focus back; while it is off the focus waits in the dialog, on
  // no other control, so Esc still reaches the dialog.
  void kitControlsHaveTheirFocusBack_data() {
    QTest::addColumn<QString>("kind");
    // The kind string is both the row name and the data the test branches on.
    for (const char* kind : {"text field", "text area", "drop-down", "slider", "button", "switch"}) QTest::newRow(kind) << QString(kind);
  }
  // Builds a form with a leading text field, the control under test and a Cancel button, then
  // shows it as a dialog over the window.
  void kitControlsHaveTheirFocusBack() {
    QFETCH(QString, kind);
    m_s = std::make_unique<SignedInWindow>();
    TestWindow& w = m_s->window;
    auto* form = new QWidget;
    form->resize(360, 240);
    auto* column = new QVBoxLayout(form);
    auto* first = new TextField("First", TextFieldStyle::dialog(), form);
    column->addWidget(first);
    // For the text field and text area these differ: the wrapper is turned off while its inner
    // edit holds the focus.
    QWidget* control = nullptr;  // what is turned off and on
    QWidget* focus = nullptr;    // what holds the focus in it
    if (kind == "text field") {
      auto* f = new TextField("Amount", TextFieldStyle::dialog(), form);
      control = f, focus = f->edit();
    } else if (kind == "text area") {
      auto* a = new TextArea("Note", 2, 4, form);
      control = a, focus = a->edit();
    } else if (kind == "drop-down") {
      control = focus = new DropDown({"One", "Two"}, 46, form);
    } else if (kind == "slider") {
      control = focus = new Slider(form);
    } else if (kind == "button") {
      control = focus = Button::dialogAction("Save", true, form);
    } else {
      control = focus = new Switch(form);
    }
    // Far down a dialog taller than the window: waiting for it scrolls nothing.
    column->addSpacing(1200);
    column->addWidget(control);
    column->addWidget(Button::dialogAction("Cancel", false, form));
    auto answer = TestAwait::start(showAppDialog<QVariant>(&w.root, form));
    QTRY_VERIFY(QApplication::focusWidget() && form->isAncestorOf(QApplication::focusWidget()));
    focus->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focus->hasFocus());
    auto* body = w.overlays->findChild<QScrollArea*>("dialogBody");
    QVERIFY(body);
    // A value above 0 shows that focusing the control scrolled the body down to it.
    QTRY_VERIFY(body->verticalScrollBar()->value() > 0);
    // Lets pending scrolling settle before the position is recorded for the comparison below.
    QCoreApplication::processEvents();
    const int scrolled = body->verticalScrollBar()->value();

    // Turning the control off must not move the scroll position, checked right after the events it
    // causes have run.
    control->setEnabled(false);
    QCoreApplication::processEvents();
    QCOMPARE(body->verticalScrollBar()->value(), scrolled);
    QWidget* waiting = QApplication::focusWidget();
    // The focus must wait on the form itself or inside it, on something outside the Tab order; on
    // failure the message gives its class and name.
    QVERIFY2(waiting && (waiting == form || form->isAncestorOf(waiting)) && !FocusOrder::takesTab(waiting),
             qPrintable("the focus went to " + (waiting ? waiting->metaObject()->className() + QString(" ") + waiting->objectName() : QString("nothing"))));
    // Turning it on again gives the focus back at once, with no events processed in between.
    control->setEnabled(true);
    QVERIFY(focus->hasFocus());
    // Turned off again so that Esc is pressed on the waiting focus; the dialog must still close
    // and leave no overlay.
    control->setEnabled(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(w.overlays->count(), 0);
  }
};

TAVLEN_TEST(FocusAfterRefusalTest);

#include "test_focus_after_refusal.moc"
