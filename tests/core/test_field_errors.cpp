// A form's message stays while the user types: it goes only when the form checks again (the next
// press of its button or Enter), in every form that shows one.
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "screens/forgot_password_screen.h"
#include "screens/login_screen.h"
#include "screens/register_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/wallets_screen.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/text_label.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/elided_label.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/kit/text_field.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/wallets/wallet_send_dialogs.h"
#include "services/wallet_service.h"
#include <QCoro/QCoroTask>
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

namespace {

// What one form shows as its error, wherever it draws it ("" when none is on show).
QString shownError(QWidget* form, const QString& name) {
  // findChild searches only the form's descendants, so when the error name is the form's own
  // object name (the connect dialog), the form itself is used. A name found nowhere gives a "<no
  // name>" marker, so the comparison fails with a readable value.
  QWidget* w = form->findChild<QWidget*>(name);
  if (!w) {
    if (form->objectName() != name) return "<no " + name + ">";
    w = form;
  }
  // The connect dialog's message is read through error() before the visibility check, so it counts
  // whether or not a widget draws it; no error reads as "".
  if (auto* d = qobject_cast<ExchangeConnectDialog*>(w)) return d->error().value_or(QString());
  // A hidden label may still hold old text: anything not visible within the form counts as no
  // message on show.
  if (!w->isVisibleTo(form)) return {};
  if (auto* l = qobject_cast<TextLabel*>(w)) return l->text();
  if (auto* l = qobject_cast<ElidedLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<AuthBanner*>(w)) return b->message();
  if (auto* n = qobject_cast<TintBox*>(w)) return n->text();
  // An error widget of a type not handled above gives a marker rather than "", so it can never
  // pass as an empty message.
  return "<unread " + name + ">";
}

// A name may belong to a kit TextField wrapping a line edit, or to a plain QLineEdit; null when
// neither exists, which callers check with QVERIFY2.
QLineEdit* editNamed(QWidget* form, const QString& name) {
  if (auto* f = form->findChild<TextField*>(name)) return f->edit();
  return form->findChild<QLineEdit*>(name);
}

// Either Enter is pressed in the field named submitIn, or submit is called when submitIn is empty;
// errorName names the widget, or the form, that shows the message.
struct FormCase {
  std::function<QWidget*(QWidget* host)> make;
  QString submitIn;  // the field Enter is pressed in (empty: `submit` runs)
  std::function<void(QWidget*)> submit;
  QString errorName;
  QString edited;  // the field the user then edits
};

}  // namespace

// Lets FormCase serve as a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(FormCase)

class TestFieldErrors : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

 private Q_SLOTS:
  // QtTest runs init and cleanup around each data row, so every form starts in a fresh signed-in
  // window and is destroyed with it.
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  void staysWhileTyping_data() {
    QTest::addColumn<FormCase>("form");
    QTest::addColumn<QString>("error");
    const auto plain = [](auto factory) { return std::function<QWidget*(QWidget*)>(factory); };
    QTest::newRow("connect dialog") << FormCase{plain([](QWidget* host) -> QWidget* {
                                                  auto* d = new ExchangeConnectDialog(host);
                                                  // Waits up to 5000 ms for loading to end, so Enter
                                                  // is not pressed into a form that is still loading.
                                                  TestWait::until([d] { return !d->isLoading(); }, 5000);
                                                  return d;
                                                }),
                                                "exchangeConnectSecret", {}, "exchangeConnectDialog",
                                                "exchangeConnectKey"}
                                    << "Please enter the API key.";
    // This form has no field to press Enter in: submit runs _save() and waits for its task to
    // finish.
    QTest::newRow("strategy builder")
        << FormCase{plain([](QWidget* host) -> QWidget* { return new StrategyBuilderScreen(std::nullopt, host); }), {},
                    [](QWidget* w) { TestAwait::finish(static_cast<StrategyBuilderScreen*>(w)->_save()); },
                    "builderError", "strategyName"}
        << "Give the strategy a name.";
    QTest::newRow("sign-in") << FormCase{plain([](QWidget* host) -> QWidget* { return new LoginScreen(host); }),
                                         "loginPassword", {}, "loginError", "loginUsername"}
                             << "Please enter email and password.";
    QTest::newRow("sign-up") << FormCase{plain([](QWidget* host) -> QWidget* { return new RegisterScreen(host); }),
                                         "registerConfirm", {}, "registerError", "registerEmail"}
                             << "Please fill in all fields.";
    QTest::newRow("add wallet") << FormCase{plain([](QWidget* host) -> QWidget* { return new WalletFormDialog(std::nullopt, host); }),
                                            "walletFormLabel", {}, "walletFormError", "walletFormAddress"}
                                << "Please enter the wallet address.";
    QTest::newRow("quick alert") << FormCase{plain([](QWidget* host) -> QWidget* {
                                               auto* d = new QuickAlertDialog(MarketService(), "BTC", 100, host);
                                               // Clearing the target field is what makes the check
                                               // report an empty target.
                                               d->findChild<TextField*>("quickAlertTarget")->setText({});
                                               return d;
                                             }),
                                             "quickAlertTarget", {}, "quickAlertError", "quickAlertTarget"}
                                 << "Enter a price above zero.";
    QTest::newRow("price alert") << FormCase{plain([](QWidget* host) -> QWidget* { return new AddAlertDialog(host); }),
                                             "addAlertTarget", {}, "addAlertError", "addAlertSymbol"}
                                 << "Enter an asset symbol (e.g. BTC).";
    QTest::newRow("password reset") << FormCase{plain([](QWidget* host) -> QWidget* { return new ForgotPasswordScreen(std::nullopt, host); }),
                                                "forgotEmail", {}, "forgotError", "forgotEmail"}
                                    << "Please enter a valid email address.";
    QTest::newRow("withdraw") << FormCase{plain([](QWidget* host) -> QWidget* {
                                            // Blocks until the wallet list arrives and keeps the
                                            // last TRC20 wallet. With none, or a failed list, a
                                            // default Wallet is used. The amount is set to "1", so
                                            // the address is the gap the check reports.
                                            const auto wallets = QCoro::waitFor(WalletService().list());
                                            Wallet tron;
                                            for (const Wallet& w : wallets.value_or(QList<Wallet>()))
                                              if (w.network == "TRC20") tron = w;
                                            auto* d = new WithdrawDialog(tron, host);
                                            d->findChild<TextField*>("withdrawAmount")->setText("1");
                                            return d;
                                          }),
                                          "withdrawAmount", {}, "withdrawError", "withdrawAddress"}
                              << "Enter the destination address.";
    // A default position leaves both take-profit and stop-loss empty.
    QTest::newRow("take-profit and stop-loss")
        << FormCase{plain([](QWidget* host) -> QWidget* { return new TpSlEditor("cx-1", ExchangePosition{}, host); }),
                    "tpSlTakeProfit", {}, "tpSlError", "tpSlStopLoss"}
        << "Enter a take-profit or a stop-loss.";
  }
  void staysWhileTyping() {
    QFETCH(FormCase, form);
    QFETCH(QString, error);
    QWidget* w = form.make(&m_s->window.root);
    QVERIFY(w);
    // Shown, so key clicks go to a visible widget.
    w->resize(600, 800);
    w->show();
    if (form.submit) {
      form.submit(w);
    } else {
      QLineEdit* in = editNamed(w, form.submitIn);
      QVERIFY2(in, qPrintable(form.submitIn));
      QTest::keyClick(in, Qt::Key_Return);
    }
    // Polls until the message appears, because some forms check asynchronously.
    QTRY_COMPARE(shownError(w, form.errorName), error);
    // A change the program makes is not the user's edit: the message stays.
    QLineEdit* edited = editNamed(w, form.edited);
    QVERIFY2(edited, qPrintable(form.edited));
    // Setting the same text is a change made by the program, not typing; the message must survive
    // it.
    edited->setText(edited->text());
    QCOMPARE(shownError(w, form.errorName), error);
    // Waits until the field is enabled, because key clicks into a disabled field are lost.
    QTRY_VERIFY(edited->isEnabled());  // a form still loading takes no typing yet
    edited->setFocus();
    QTest::keyClicks(edited, "7");
    // Proves the key really reached the field, so the next comparison is not passing merely
    // because nothing was typed.
    QCOMPARE(edited->text().right(1), QString("7"));
    // Nor is the user's: the message goes only with the form's next check.
    QCOMPARE(shownError(w, form.errorName), error);
    // Emptying the field outright still leaves the message until the next check.
    edited->setText({});
    QCOMPARE(shownError(w, form.errorName), error);
  }

  // A server's answer is not about what is being typed: editing leaves it on show.
  void refusalStaysOnEdit() {
    // The dev server answers the connect request with a 400 and a message, so the error comes from
    // the server and not from the dialog's own check.
    m_s->dev.server().scriptFault("POST", "/api/3006/exchange/connections",
                                DevFault{.status = 400, .body = R"({"message":"Key rejected by the exchange"})"});
    auto* d = new ExchangeConnectDialog(&m_s->window.root);
    // Shown through QWidget*, so QWidget::show runs.
    static_cast<QWidget*>(d)->show();
    QTRY_VERIFY_WITH_TIMEOUT(!d->isLoading(), 5000);
    QLineEdit* key = editNamed(d, "exchangeConnectKey");
    key->setFocus();
    // A key is typed so the dialog's own empty-key check passes and the request is actually sent.
    QTest::keyClicks(key, "abc");
    QTest::keyClick(editNamed(d, "exchangeConnectSecret"), Qt::Key_Return);
    QTRY_COMPARE(d->error().value_or(QString()), QString("Key rejected by the exchange"));
    // Typing more after the server's refusal must not clear it.
    QTest::keyClicks(key, "d");
    QCOMPARE(d->error().value_or(QString()), QString("Key rejected by the exchange"));
  }
};

TAVLEN_TEST(TestFieldErrors);

#include "test_field_errors.moc"
