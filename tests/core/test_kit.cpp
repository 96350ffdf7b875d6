#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "dev_fixture.h"
#include "fixture.h"
#include "services/auth_service.h"
#include "services/market_service.h"
#include "services/request_cache.h"
#include "services/signal_service.h"
#include "services/wallet_service.h"
#include "screens/wallets_screen.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/dialog_body.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/auth/two_factor_verify_dialog.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/wallets/wallet_deposit_dialog.h"
#include "widgets/wallets/wallet_send_dialogs.h"

namespace {
InputFilter kitFilter(const QString& name) {
  if (name == "code") return InputFilter::digits(6);
  if (name == "price") return InputFilter::decimal();
  if (name == "backup") return InputFilter::noSpaces(6);
  return {};
}
}  // namespace

// The kit's controls where they hold logic: the input filter, the busy button, the chips.
class KitTest : public QObject {
  Q_OBJECT

  static void filterCases() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code keeps the digits of a spaced paste") << "code" << " 123 456" << "123456";
    QTest::newRow("code stops at six digits") << "code" << "12345678" << "123456";
    QTest::newRow("code drops letters and dashes") << "code" << "12-ab-34" << "1234";
    QTest::newRow("price drops the sign and separators") << "price" << "$1,234.56" << "1234.56";
    QTest::newRow("price keeps the first point only") << "price" << "1.2.3" << "1.23";
    QTest::newRow("price takes no minus") << "price" << "-0" << "0";
    QTest::newRow("price of nothing allowed") << "price" << "abc" << "";
    QTest::newRow("backup code drops white space") << "backup" << " ab c1 2x" << "abc12x";
    QTest::newRow("no filter keeps everything") << "none" << " a-1 $" << " a-1 $";
  }

 private Q_SLOTS:
  void filterOnPaste_data() { filterCases(); }
  void filterOnPaste() {
    QFETCH(QString, filter);
    QFETCH(QString, input);
    TextField field;
    field.setInputFilter(kitFilter(filter));
    QApplication::clipboard()->setText(input);
    field.edit()->paste();
    QTEST(field.text(), "expected");
  }

  void filterOnKeystrokes_data() { filterCases(); }
  void filterOnKeystrokes() {
    QFETCH(QString, filter);
    QFETCH(QString, input);
    TextField field;
    field.setInputFilter(kitFilter(filter));
    field.show();
    QTest::keyClicks(field.edit(), input);
    QTEST(field.text(), "expected");
  }

  // A paste into the middle keeps what is around it, and the cursor lands after the pasted part.
  void filterPasteInTheMiddle() {
    TextField field;
    field.setInputFilter(InputFilter::digits(6));
    field.setText("1256");
    field.edit()->setCursorPosition(2);
    QApplication::clipboard()->setText(" 3 4 ");
    field.edit()->paste();
    QCOMPARE(field.text(), QString("123456"));
    QCOMPARE(field.edit()->cursorPosition(), 4);
  }

  void pasteActionFilters() {
    TextField field;
    field.setInputFilter(InputFilter::decimal());
    field.setText("9");
    QApplication::clipboard()->setText("  $1,000.5 ");
    field.addPasteAction()->click();
    QCOMPARE(field.text(), QString("1000.5"));
  }

  void obscuredFieldShowsAndHides() {
    TextField field;
    field.setObscured(true);
    QVERIFY(field.isObscured());
    QVERIFY(field.eye());
    field.eye()->click();
    QCOMPARE(field.edit()->echoMode(), QLineEdit::Normal);
    field.eye()->click();
    QVERIFY(field.isObscured());
  }

  void errorLineShowsAndHides() {
    TextField field;
    const int plain = field.sizeHint().height();
    field.setError("Enter a price above zero.");
    QCOMPARE(field.error(), QString("Enter a price above zero."));
    QVERIFY(field.sizeHint().height() > plain);
    field.setError({});
    QVERIFY(field.error().isEmpty());
  }

  // One attempt at a time: a busy button takes neither clicks nor keys, and works again after.
  void busyButtonIgnoresClicks() {
    Button button("Send");
    button.resize(button.sizeHint());
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.setBusy(true);
    QVERIFY(button.isBusy());
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    button.setBusy(false);
    QVERIFY(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
  }

  void compactButtonIsSmaller() {
    Button full("Add wallet");
    Button compact("Add wallet");
    compact.setCompact(true);
    QVERIFY(compact.sizeHint().height() < full.sizeHint().height());
    QVERIFY(compact.sizeHint().width() < full.sizeHint().width());
  }

  // Selecting a chip never moves its neighbours: its width is the same in both states.
  void chipKeepsItsWidthWhenSelected() {
    Chip chip("Toman premium", Chip::choice());
    const QSize before = chip.sizeHint();
    chip.setSelected(true);
    QCOMPARE(chip.sizeHint(), before);
  }

  void changeChipFollowsTheDirection() {
    std::unique_ptr<Chip> chip(Chip::change());
    chip->setChange("$12.00 (1.20%)", false);
    QCOMPARE(chip->label(), QString("$12.00 (1.20%)"));
    QVERIFY(!chip->isUp());
    chip->setChange("$3.00 (0.30%)", true);
    QVERIFY(chip->isUp());
  }

  void factChipTakesNoInput() {
    std::unique_ptr<Chip> chip(Chip::fact(MI::info, "TRC-20"));
    QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
    QVERIFY(chip->testAttribute(Qt::WA_TransparentForMouseEvents));
  }

  // The keys step the value and stop at the ends; each change is announced once.
  void sliderKeyboardSteps() {
    Slider slider;
    slider.setRange(0, 20);
    slider.setPageStep(5);
    QSignalSpy changed(&slider, &Slider::valueChanged);
    const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_Right, 1}, {Qt::Key_Up, 2},      {Qt::Key_PageUp, 7},
                                               {Qt::Key_Left, 6},  {Qt::Key_End, 20},    {Qt::Key_Right, 20},
                                               {Qt::Key_Home, 0},  {Qt::Key_Left, 0},    {Qt::Key_PageUp, 5}};
    for (const auto& [key, expected] : steps) {
      QTest::keyClick(&slider, key);
      QCOMPARE(slider.value(), expected);
    }
    QCOMPARE(changed.count(), 7);  // the two presses at an end change nothing
  }

  // A press on the track takes the value under it, a drag follows, and the ends clamp.
  void sliderFollowsThePointer() {
    Slider slider;
    slider.setRange(1, 10);
    slider.resize(224, slider.sizeHint().height());  // a track of 200 between insets of 12
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, y));
    QCOMPARE(slider.value(), 1);
    QTest::mouseMove(&slider, QPoint(112, y));
    QCOMPARE(slider.value(), slider.valueAt(112));
    QVERIFY(slider.value() == 5 || slider.value() == 6);
    QTest::mouseMove(&slider, QPoint(400, y));
    QCOMPARE(slider.value(), 10);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, y));
    QVERIFY(!slider.isSliderDown());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(-30, y));
    QCOMPARE(slider.value(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-30, y));
  }
};

// Every dialog and sheet at the smallest window size: its main button can be scrolled into view
// and then lies inside the window and inside the dialog's visible body.
class DialogFitTest : public QObject {
  Q_OBJECT

  struct Case {
    const char* name;
    const char* primary;
    bool sheet;
    std::function<QWidget*(const QList<Wallet>&)> make;
  };

  static Wallet on(const QList<Wallet>& wallets, const QString& network) {
    for (const Wallet& w : wallets)
      if (w.network == network) return w;
    return wallets.isEmpty() ? Wallet{} : wallets.first();
  }

  static const QList<Case>& cases() {
    static const QList<Case> all = {
        {"add wallet", "walletFormSubmit", false, [](const QList<Wallet>&) { return new WalletFormDialog; }},
        {"rename wallet", "renameWalletSave", false,
         [](const QList<Wallet>& w) { return new RenameWalletDialog(on(w, "TRC20")); }},
        {"delete wallet", "deleteWalletConfirm", false,
         [](const QList<Wallet>& w) { return new DeleteWalletDialog(on(w, "TRC20")); }},
        {"deposit", "walletDepositCopy", false,
         [](const QList<Wallet>& w) { return new WalletDepositDialog(on(w, "TRC20")); }},
        {"withdraw", "withdrawSend", false, [](const QList<Wallet>& w) { return new WithdrawDialog(on(w, "TRC20")); }},
        {"transfer", "transferSend", false,
         [](const QList<Wallet>& w) { return new TransferDialog(on(w, "TRC20"), w); }},
        {"whitelist", "whitelistAdd", false, [](const QList<Wallet>&) { return new WhitelistDialog; }},
        {"add alert", "addAlertCreate", false, [](const QList<Wallet>&) { return new AddAlertDialog; }},
        {"quick alert", "quickAlertSave", false,
         [](const QList<Wallet>&) { return new QuickAlertDialog(MarketService(), "btc", 70613.0); }},
        {"profile", "profileSignOut", false, [](const QList<Wallet>&) { return new ProfileDialog; }},
        {"signal sheet", "signalSheetClose", true,
         [](const QList<Wallet>&) {
           TradeSignal s;
           s.id = "s1";
           s.symbol = "BTCUSDT";
           s.timeframe = "4h";
           s.entry = 64000;
           s.stopLoss = 62000;
           s.takeProfits = {66000, 68000, 70000};
           return new SignalDetailSheet(s);
         }},
    };
    return all;
  }

  std::unique_ptr<DevFixture> m_dev;

  static void expectReachable(TestWindow& w, QAbstractButton* button) {
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    DialogBody* body = nullptr;
    for (QWidget* p = button->parentWidget(); p && !body; p = p->parentWidget()) body = qobject_cast<DialogBody*>(p);
    QVERIFY2(body, "the dialog is not inside a scrolling body");
    body->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown(button->mapTo(&w.root, QPoint(0, 0)), button->size());
    const QRect window = w.root.rect();
    const QRect visibleBody(body->viewport()->mapTo(&w.root, QPoint(0, 0)), body->viewport()->size());
    QVERIFY2(window.contains(shown), qPrintable(QString("button at %1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                    .arg(shown.width()).arg(shown.height())));
    QVERIFY(visibleBody.contains(shown));
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    RequestCache::clear();
    m_dev->signIn();
  }
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void primaryButtonReachable_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
  }
  void primaryButtonReachable() {
    QFETCH(int, index);
    const Case& c = cases()[index];
    const QList<Wallet> wallets = *QCoro::waitFor(WalletService().list());
    TestWindow w(800, 600);
    QWidget* content = c.make(wallets);
    auto run = [](QWidget* context, QWidget* dialog, bool sheet) -> QCoro::Task<> {
      if (sheet)
        co_await showAppSheet<QVariant>(context, dialog);
      else
        co_await showAppDialog<QVariant>(context, dialog);
    };
    run(&w.root, content, c.sheet);
    QTRY_COMPARE(w.overlays->count(), 1);
    QAbstractButton* button = nullptr;
    QTRY_VERIFY((button = content->findChild<QAbstractButton*>(c.primary)) != nullptr);
    expectReachable(w, button);
    w.overlays->closeAll();
  }

  void secondFactorDialogFits() {
    TestWindow w(800, 600);
    showTwoFactorVerifyDialog(&w.root, "temp-token");
    QTRY_COMPARE(w.overlays->count(), 1);
    expectReachable(w, w.overlays->topContent()->findChild<QAbstractButton*>("twoFactorVerify"));
    w.overlays->closeAll();
  }

  // A window too short for a dialog: the body scrolls instead of squeezing or clipping it.
  void shortWindowScrolls() {
    TestWindow w(800, 360);
    auto* dialog = new WhitelistDialog;
    auto run = [](QWidget* context, QWidget* d) -> QCoro::Task<> { co_await showAppDialog<QVariant>(context, d); };
    run(&w.root, dialog);
    QTRY_COMPARE(w.overlays->count(), 1);
    auto* body = qobject_cast<DialogBody*>(dialog->parentWidget()->parentWidget());
    QVERIFY(body);
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    QVERIFY(dialog->height() >= dialog->sizeHint().height());
    expectReachable(w, dialog->findChild<QAbstractButton*>("whitelistAdd"));
    w.overlays->closeAll();
  }
};

TAVLEN_TEST(KitTest);
TAVLEN_TEST(DialogFitTest);

#include "test_kit.moc"
