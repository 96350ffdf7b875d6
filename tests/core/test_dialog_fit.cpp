#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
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
#include "ui/overlay_host.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/auth/two_factor_verify_dialog.h"
#include "widgets/exchange/asset_picker_dialog.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/markets/symbol_chart_sheet.h"
#include "widgets/shell/command_palette.h"
#include "widgets/signals/backtest_sheet.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/signal_filter_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/trading/market_picker_dialog.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/risk_calculator_dialog.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/wallets/wallet_deposit_dialog.h"
#include "widgets/wallets/wallet_send_dialogs.h"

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

TAVLEN_TEST(DialogFitTest);

#include "test_dialog_fit.moc"
