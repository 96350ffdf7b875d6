#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "fixture.h"
#include "key_walk.h"
#include "services/market_service.h"
#include "services/signal_service.h"
#include "services/wallet_service.h"
#include "screens/wallets_screen.h"
#include "signed_in_window.h"
#include "services/http.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/anim.h"
#include "ui/dialog_body.h"
#include "ui/focus/reading_order.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "widgets/common/closes_sent.h"
#include "widgets/account/profile_dialog.h"
#include "screens/support_screen.h"
#include "services/exchange_service.h"
#include "widgets/common/write_flow.h"
#include "widgets/kit/text_area.h"
#include "widgets/account/sessions_dialog.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/auth/two_factor_verify_dialog.h"
#include "widgets/exchange/asset_picker_dialog.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/account/change_password_dialog.h"
#include "widgets/account/confirm_password_dialog.h"
#include "platform/open_file_dialog.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/markets/symbol_chart_sheet.h"
#include "widgets/shell/command_palette.h"
#include "widgets/signals/backtest_sheet.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/signals/signal_filter_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/support/messenger_dialogs.h"
#include "widgets/trading/futures_ticket.h"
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
  // The tables and their helpers serve the keyboard's walk of the same dialogs too.
 public:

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

  static TradeSignal sampleSignal() {
    TradeSignal s;
    s.id = "s1";
    s.symbol = "BTCUSDT";
    s.timeframe = "4h";
    s.entry = 64000;
    s.stopLoss = 62000;
    s.takeProfits = {66000, 68000, 70000};
    return s;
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
         [](const QList<Wallet>&) { return new SignalDetailSheet(sampleSignal()); }},
        {"paper reset", "resetConfirmReset", false,
         [](const QList<Wallet>&) {
           return new _ResetConfirmDialog(PaperStats{.startingUsd = 10000, .equityUsd = 10412.5, .feesPaid = 12.3,
                                                     .totalPnl = 412.5, .totalPnlPercent = 4.125, .resetCount = 2});
         }},
        {"close all positions", "closeAllConfirm", false, [](const QList<Wallet>&) { return new CloseAllDialog(3); }},
        {"two-factor setup", "twoFactorVerify", false, [](const QList<Wallet>&) { return new TwoFactorSetupDialog; }},
    };
    return all;
  }

  // Dialogs and sheets opened the way the program opens them (their own options, file-local
  // classes), with the control that must be reachable: the main button, or for a picker or a sheet
  // without one the list or the control lowest in it.
  struct Shown {
    const char* name;
    const char* primary;
    std::function<void(QWidget*, DevServer&)> open;
    // For a dialog that builds itself again as its reads arrive: a child that only its last build
    // has, so the control is taken from that build rather than one about to be deleted.
    const char* settled = nullptr;
  };

  template <class T>
  static void launch(QCoro::Task<T> task) {
    TestAwait::start(std::move(task));
  }
  static void launch(QCoro::Task<> task) { TestAwait::start(TestAwait::asInt(std::move(task))); }

  static QList<Market> sampleMarkets() {
    QList<Market> markets;
    for (const char* base : {"BTC", "ETH", "SOL", "XRP", "ADA", "DOGE", "DOT", "LINK", "LTC", "AVAX", "TRX", "ATOM"})
      markets.append(Market{QString(base) + "USDT", base, "USDT", 12.5, -1.2, 4, 2});
    return markets;
  }

  static QList<StrategyOption> sampleStrategyOptions() {
    return {{"trend_pullback", "trend_pullback"}, {"breakout", "breakout"}, {"mean_reversion", "mean_reversion"},
            {"user:us-1", "Oversold bounce"}, {"user:us-2", "Range fade"}};
  }

  static const QList<Shown>& shownCases() {
    static const QList<Shown> all = {
        {"review send", "reviewConfirm",
         [](QWidget* c, DevServer&) {
           launch(reviewSend(c, "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf", "1.5", true, "TRC20", "USDT"));
         }},
        {"symbol chart", "chartSheetClose",
         [](QWidget* c, DevServer&) { launch(SymbolChartSheet::show(c, "BTCUSDT", "Bitcoin")); }},
        {"command palette", "commandScroll", [](QWidget* c, DevServer&) { launch(CommandPalette::show(c, [](int) {})); }},
        {"risk calculator", "risk_leverage",
         [](QWidget* c, DevServer&) {
           launch(showRiskCalculator(c, 10000.0, 64000.0, "USDT"));
           // Every result row shown: the dialog at its tallest.
           QWidget* dialog = OverlayHost::of(c)->topContent();
           dialog->findChild<TextField*>("risk_stop")->setText("62000");
           dialog->findChild<TextField*>("risk_target")->setText("70000");
           dialog->findChild<TextField*>("risk_leverage")->setText("10");
         }},
        {"take profit and stop loss", "tpSlSave",
         [](QWidget* c, DevServer&) {
           const ExchangePosition p{.id = "pos-1", .symbol = "BTCUSDT", .side = "long", .size = 0.05,
                                    .entryPrice = 64000, .markPrice = 64500, .leverage = 10, .tp = 70000, .sl = 62000};
           launch(showTpSlEditor(c, "cx-1", p));
         }},
        {"market picker", "marketPickerScroll", [](QWidget* c, DevServer&) { launch(showMarketPicker(c, sampleMarkets())); }},
        {"network picker", "fundingNetworkPickerOption9",
         [](QWidget* c, DevServer&) {
           QList<DepositNetwork> networks;
           for (int i = 0; i < 10; ++i)
             networks.append(DepositNetwork{.network = "NET" + QString::number(i), .minDeposit = 1,
                                            .depositEnabled = i % 3 != 2, .fee = 0.3, .withdrawEnabled = i % 3 != 2});
           launch(fundingPickNetwork(c, networks, FundingUse::Withdraw));
         }},
        {"close again", "closeAgainConfirm",
         [](QWidget* c, DevServer&) {
           const ExchangePosition p{.id = "pos-1", .symbol = "SOLUSDT", .side = "long", .size = 3.0,
                                    .entryPrice = 150, .markPrice = 151, .leverage = 5};
           launch(ClosesSent::confirmCloseAgain(c, p, "SOLUSDT"));
         }},
        {"withdrawal confirmation", "fundingConfirmAction",
         [](QWidget* c, DevServer&) {
           launch(fundingConfirm(
               c, FundingConfirm{
                      .title = "Confirm withdrawal",
                      .sentence = "Check the address and the network: a withdrawal cannot be undone.",
                      .rows = {{"Asset", "USDT"}, {"Network", "TRC20"}, {"Amount", "250"}, {"Fee", "1"}, {"You receive", "249"}},
                      .to = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf",
                      .warning = "Sending to the wrong network loses the funds.",
                      .action = "Withdraw"}));
         }},
        {"asset picker", "assetPickerScroll",
         [](QWidget* c, DevServer&) {
           QList<DepositAsset> assets;
           for (int i = 0; i < 30; ++i) assets.append(DepositAsset{"A" + QString::number(i), "Asset " + QString::number(i), {}});
           launch(AssetPickerDialog::pick(c, assets));
         }},
        {"exchange connect", "exchangeConnectSubmit", [](QWidget* c, DevServer&) { launch(ExchangeConnectDialog::show(c)); }},
        {"exchange manage", "exchangeManageDelete",
         [](QWidget* c, DevServer&) {
           QList<ExchangeConnection> connections;
           for (int i = 0; i < 8; ++i)
             connections.append(ExchangeConnection{.id = "cx-" + QString::number(i),
                                                   .exchange = i == 0 ? "paper" : "binance",
                                                   .exchangeName = i == 0 ? "Paper" : "Exchange",
                                                   .label = "Account " + QString::number(i),
                                                   .apiKeyHint = "ab12"});
           launch(ExchangeManageDialog::show(c, connections));
         }},
        {"signal delivery", "subscriptionSave",
         [](QWidget* c, DevServer&) { launch(SignalSubscriptionDialog::show(c, sampleStrategyOptions())); }},
        {"strategy detail", "myStars", [](QWidget* c, DevServer&) { launch(StrategyDetailSheet::show(c, "trend_pullback")); }},
        {"signal filters", "filterApply",
         [](QWidget* c, DevServer&) { launch(SignalFilterSheet::show(c, SignalFilters{}, sampleStrategyOptions())); }},
        {"backtest", "sampleNext",
         [](QWidget* c, DevServer&) {
           launch(BacktestSheet::show(c, UserStrategy{.id = "us-1", .name = "Oversold bounce", .timeframe = "1h"}));
         }},
        {"trade journal", "journalSave",
         [](QWidget* c, DevServer&) {
           launch(showTradeJournalSheet(c, "cx-1", JournalEntry{"Entered on the retest.", {"breakout", "plan"}},
                                        "BTCUSDT", "ph-1-0", 12.5));
         }},
        {"p&l day", "dayList",
         [](QWidget* c, DevServer& server) {
           // Enough positions that the list scrolls inside the sheet.
           QByteArray positions;
           for (int i = 0; i < 12; ++i)
             positions += QString(R"(%1{"tradeId":"ph-1-%2","symbol":"BTCUSDT","side":"long","connectionId":"cx-1","pnl":3})")
                              .arg(i ? "," : "")
                              .arg(i)
                              .toUtf8();
           server.scriptFault("GET", "/api/3006/exchange/connections/pnl-calendar/2025-03-05",
                              DevFault{.status = 200, .body = R"({"data":{"pnl":36,"fee":1,"funding":0,"trades":12,"positions":[)" +
                                                positions + "]}}"});
           launch(showPnlDaySheet(c, std::nullopt, "2025-03-05"));
         },
         "dayTag"},
    };
    return all;
  }

  static void expectReachable(TestWindow& w, QWidget* button) {
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), TestTiming::held(5000));
    DialogBody* body = nullptr;
    for (QWidget* p = button->parentWidget(); p && !body; p = p->parentWidget()) body = qobject_cast<DialogBody*>(p);
    QVERIFY2(body, "the dialog is not inside a scrolling body");
    // The opening settles first: its first focus scrolls the body to the field that takes it.
    QCoreApplication::processEvents();
    body->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown(button->mapTo(&w.root, QPoint(0, 0)), button->size());
    const QRect window = w.root.rect();
    const QRect visibleBody(body->viewport()->mapTo(&w.root, QPoint(0, 0)), body->viewport()->size());
    QVERIFY2(window.contains(shown), qPrintable(QString("button at %1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                    .arg(shown.width()).arg(shown.height())));
    QVERIFY(visibleBody.contains(shown));
  }

  // The requests unanswered now: the ones an earlier test left behind (a stream, an answer the back
  // end held) are no concern of the dialog about to open.
  static QSet<const QNetworkReply*> openReplies() {
    QSet<const QNetworkReply*> open;
    QNetworkAccessManager* manager = Http::manager();
    if (!manager) return open;
    for (const QNetworkReply* r : manager->findChildren<QNetworkReply*>())
      if (!r->isFinished()) open.insert(r);
    return open;
  }

  // Waits until every read the dialog started has answered and what the answers changed has
  // reached the body's size: a read answering shows more rows in the card, and the body around it
  // grows only when its layout runs, a posted event later. A fixed wait checked that in-between
  // state whenever the machine was busy enough for the answer to land just before it ended.
  static void settle(const QSet<const QNetworkReply*>& before) {
    QTRY_VERIFY((openReplies() - before).isEmpty());
    for (int i = 0; i < 4; ++i) {
      TestWait::laidOut();
      QCoreApplication::processEvents();
    }
  }

  // A case's dialog or sheet, shown over the window the way the program shows it.
  static QWidget* showCase(TestWindow& w, const Case& c) {
    const QList<Wallet> wallets = *QCoro::waitFor(WalletService().list());
    QWidget* content = c.make(wallets);
    auto run = [](QWidget* context, QWidget* dialog, bool sheet) -> QCoro::Task<> {
      if (sheet)
        co_await showAppSheet<QVariant>(context, dialog);
      else
        co_await showAppDialog<QVariant>(context, dialog);
    };
    run(&w.root, content, c.sheet);
    return content;
  }

  // One row per case, by its index in the table.
  template <class T>
  static void addRows(const QList<T>& table) {
    QTest::addColumn<int>("index");
    for (int i = 0; i < table.size(); ++i) QTest::newRow(table[i].name) << i;
  }

 private Q_SLOTS:
  void primaryButtonReachable_data() { addRows(cases()); }
  void primaryButtonReachable() {
    QFETCH(int, index);
    const Case& c = cases()[index];
    SignedInWindow s(800, 600);
    QWidget* content = showCase(s.window, c);
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QAbstractButton* button = nullptr;
    QTRY_VERIFY((button = content->findChild<QAbstractButton*>(c.primary)) != nullptr);
    expectReachable(s.window, button);
    s.window.overlays->closeAll();
  }

  // The scroll bar lies inside the card, over its right padding, and the card keeps its width; a
  // window tall enough for the dialog shows it whole, with nothing to scroll.
  void barInsideTheCard_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("height");
    for (int i = 0; i < cases().size(); ++i) {
      QTest::addRow("%s, 800x600", cases()[i].name) << i << 600;
      QTest::addRow("%s, 1400x900", cases()[i].name) << i << 900;
    }
  }
  void barInsideTheCard() {
    QFETCH(int, index);
    QFETCH(int, height);
    const Case& c = cases()[index];
    SignedInWindow s(height == 600 ? 800 : 1400, height);
    const QSet<const QNetworkReply*> before = openReplies();
    QWidget* content = showCase(s.window, c);
    QTRY_COMPARE(s.window.overlays->count(), 1);
    auto* body = qobject_cast<DialogBody*>(content->parentWidget()->parentWidget());
    QVERIFY(body);
    settle(before);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(content->width(), body->viewport()->width());
    const bool scrolls = body->verticalScrollBar()->maximum() > 0;
    QCOMPARE(body->shownBar()->isVisible(), scrolls);
    if (scrolls) {
      const QRect bar(body->shownBar()->mapTo(body, QPoint(0, 0)), body->shownBar()->size());
      QVERIFY(body->viewport()->geometry().contains(bar));
      QVERIFY(bar.right() < body->width() - DialogBody::kBarInset);
    }
    // At 1400x900 everything here fits: not a pixel to scroll.
    if (height == 900)
      QVERIFY2(!scrolls, qPrintable(QString("scrolls by %1 px").arg(body->verticalScrollBar()->maximum())));
    s.window.overlays->closeAll();
  }

  void shownDialogReachable_data() { addRows(shownCases()); }
  void shownDialogReachable() {
    QFETCH(int, index);
    const Shown& c = shownCases()[index];
    SignedInWindow s(800, 600);
    c.open(&s.window.root, s.dev.server());
    QTRY_COMPARE(s.window.overlays->count(), 1);
    if (c.settled) QTRY_VERIFY(s.window.overlays->topContent()->findChild<QWidget*>(c.settled));
    // The last of its name: the option or row lowest in the dialog.
    QTRY_VERIFY(!s.window.overlays->topContent()->findChildren<QWidget*>(c.primary).isEmpty());
    expectReachable(s.window, s.window.overlays->topContent()->findChildren<QWidget*>(c.primary).last());
    s.window.overlays->closeAll();
  }

  // The notice after a send whose answer was lost, over the transfer dialog.
  void sendOutcomeNoticeFits() {
    SignedInWindow s(800, 600);
    const QList<Wallet> wallets = *QCoro::waitFor(WalletService().list());
    const Wallet tron = on(wallets, "TRC20");
    s.dev->scriptFault("POST", "/api/3005/web3/wallets/" + tron.id + "/transfer", DevFault{.status = 200});
    auto* dialog = new TransferDialog(tron, wallets);
    launch(showAppDialog<QVariant>(&s.window.root, dialog));
    QTRY_VERIFY(dialog->selectedAsset().has_value());
    child<TextField>(dialog, "transferAmount")->edit()->setText("1");
    dialog->_submit();
    QTRY_COMPARE(s.window.overlays->count(), 2);
    expectReachable(s.window, s.window.overlays->topContent()->findChild<QAbstractButton*>("sendOutcomeUnknownOk"));
    s.window.overlays->closeAll();
  }

  void secondFactorDialogFits() {
    SignedInWindow s(800, 600);
    showTwoFactorVerifyDialog(&s.window.root, "temp-token", false);
    QTRY_COMPARE(s.window.overlays->count(), 1);
    expectReachable(s.window, s.window.overlays->topContent()->findChild<QAbstractButton*>("twoFactorVerify"));
    s.window.overlays->closeAll();
  }

  // A window too short for a dialog: the body scrolls instead of squeezing or clipping it.
  void shortWindowScrolls() {
    SignedInWindow s(800, 360);
    auto* dialog = new WhitelistDialog;
    auto run = [](QWidget* context, QWidget* d) -> QCoro::Task<> { co_await showAppDialog<QVariant>(context, d); };
    run(&s.window.root, dialog);
    QTRY_COMPARE(s.window.overlays->count(), 1);
    auto* body = qobject_cast<DialogBody*>(dialog->parentWidget()->parentWidget());
    QVERIFY(body);
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    QVERIFY(dialog->height() >= dialog->sizeHint().height());
    expectReachable(s.window, dialog->findChild<QAbstractButton*>("whitelistAdd"));
    s.window.overlays->closeAll();
  }

  // The approved addresses are a list in the dialog: a lone address fills it whole, with nothing to
  // scroll under its top edge when Tab reaches its remove mark.
  void whitelistListHoldsItsRows() {
    SignedInWindow s(1400, 900);
    auto* dialog = new WhitelistDialog;
    auto run = [](QWidget* context, QWidget* d) -> QCoro::Task<> { co_await showAppDialog<QVariant>(context, d); };
    run(&s.window.root, dialog);
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QTRY_VERIFY(dialog->findChild<QAbstractButton*>("whitelistEntryRemove"));
    auto* remove = dialog->findChild<QAbstractButton*>("whitelistEntryRemove");
    QTRY_VERIFY(remove->isVisible());
    for (int i = 0; i < 12 && QApplication::focusWidget() != remove; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), remove);
    QScrollArea* list = nullptr;
    for (QWidget* w = remove; w && !list; w = w->parentWidget()) list = qobject_cast<QScrollArea*>(w);
    QVERIFY(list);
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    s.window.overlays->closeAll();
  }
};

TAVLEN_TEST(DialogFitTest);

// Every dialog and sheet by keyboard, as a page is: it opens with the focus on its first control
// (or the field it names), drawn so the user sees where Enter goes; Tab goes round it as it reads
// (the close mark with the heading, a form's choices before its button); every control a click
// reaches, Tab reaches; and every stop shows that it holds the focus.
class DialogKeysTest : public QObject {
  Q_OBJECT

  // What the walk of the dialog or sheet on top finds wrong, each as a line of text.
  static QStringList faults(TestWindow& w) {
    QWidget* content = w.overlays->topContent();
    QStringList out;
    QWidget* first = QApplication::focusWidget();
    if (!first || !content->isAncestorOf(first))
      out << "opens with the focus on " + (first ? KeyWalk::nameOf(first) : QString("nothing"));
    else if (!KeyWalk::showsFocus(first, content))
      out << "opens on " + KeyWalk::nameOf(first) + ", which draws nothing for the focus";
    const QList<QWidget*> stops = KeyWalk::tabWalk(content);
    if (stops.isEmpty()) return out << "Tab reaches nothing";
    for (QWidget* stop : stops)
      if (!content->isAncestorOf(stop)) out << "Tab leaves the card for " + KeyWalk::nameOf(stop);
    const QStringList missed = KeyWalk::unreachable(content, stops);
    if (!missed.isEmpty()) out << "a click reaches, a key does not: " + missed.join(", ");
    const QStringList jumps = KeyWalk::againstReading(content, stops);
    if (!jumps.isEmpty()) out << "Tab goes back up the card: " + jumps.join(", ");
    const QStringList unseen = KeyWalk::unseenStops(content, stops);
    if (!unseen.isEmpty()) out << "no focus drawn on: " + unseen.join(", ");
    return out;
  }

  // More states of the cards above, each as the back end leaves it.
  struct State {
    const char* name;
    std::function<void(QWidget*, DevServer&)> open;
    QSize window = {1400, 900};
  };
  static const QList<State>& states() {
    static const QList<State> all = {
        {"telegram, linked",
         [](QWidget* c, DevServer& server) {
           server.state().telegram["u-demo"] = DevMessengerLink{true, "dara_trades", {}, 0, QDateTime::currentDateTimeUtc()};
           DialogFitTest::launch(showTelegramDialog(c));
         }},
        {"telegram, not linked", [](QWidget* c, DevServer&) { DialogFitTest::launch(showTelegramDialog(c)); }},
        {"whatsapp, linked",
         [](QWidget* c, DevServer& server) {
           server.state().whatsapp["u-demo"] = DevMessengerLink{true, "+44 7700 900123", {}, 0, QDateTime::currentDateTimeUtc()};
           DialogFitTest::launch(showWhatsAppDialog(c));
         }},
        {"whatsapp, not linked", [](QWidget* c, DevServer&) { DialogFitTest::launch(showWhatsAppDialog(c)); }},
        {"whitelist, no addresses",
         [](QWidget* c, DevServer& server) {
           server.scriptFault("GET", "/api/3005/web3/wallets/whitelist",
                              DevFault{.status = 200, .body = R"({"data":{"enabled":false,"addresses":[]}})"});
           DialogFitTest::launch(showAppDialog<QVariant>(c, new WhitelistDialog));
         }},
        {"whitelist, enforced",
         [](QWidget* c, DevServer&) {
           QCoro::waitFor(WalletService().setWhitelistEnabled(true));
           DialogFitTest::launch(showAppDialog<QVariant>(c, new WhitelistDialog));
         }},
        {"signal sheet, from the feed at 800x600",
         [](QWidget* c, DevServer&) {
           DialogFitTest::launch(SignalDetailSheet::show(c, feedSignal()));
         },
         {800, 600}},
        {"strategy detail, rated",
         [](QWidget* c, DevServer&) {
           QCoro::waitFor(SignalService().rateStrategy("trend_pullback", 4));
           DialogFitTest::launch(StrategyDetailSheet::show(c, "trend_pullback"));
         }},
    };
    return all;
  }

  // A signal as the feed shows it, with the strategy's reasons: the sheet runs past a short window.
  static TradeSignal feedSignal() {
    TradeSignal t = DialogFitTest::sampleSignal();
    t.reason = "Higher lows on the 4h with a retest of the breakout level.";
    return t;
  }

  // Where each card opens: the control, as the keyboard walk names it.
  static const QHash<QString, QString>& opensOn() {
    static const QHash<QString, QString> on = {
        {"add wallet", R"(Chip "walletFormExisting")"},
        {"rename wallet", R"(QLineEdit "" in "renameWalletLabel")"},
        {"delete wallet", R"(Button "deleteWalletCancel")"},
        {"deposit", R"(IconButton "walletDepositClose")"},
        {"withdraw, read first", R"(Chip "assetChip_TRX")"},
        {"withdraw, read after", R"(QLineEdit "" in "withdrawAddress")"},
        {"transfer, read first", R"(Chip "assetChip_TRX")"},
        {"transfer, read after", R"(QComboBox "transferTarget")"},
        {"whitelist", R"(Chip "whitelistNetwork_TRC20")"},
        {"add alert", R"(QLineEdit "" in "addAlertSymbol")"},
        {"quick alert", R"(QLineEdit "" in "quickAlertTarget")"},
        {"profile", R"(PageHeaderAction "profileClose")"},
        {"signal sheet", R"(QLineEdit "signalSheetBalanceEdit")"},
        {"paper reset", R"(Button "resetConfirmCancel")"},
        {"close all positions", R"(Button "closeAllCancel")"},
        {"two-factor setup", R"(QLineEdit "" in "twoFactorCode")"},
        {"review send", R"(Button "reviewCancel")"},
        {"symbol chart", R"(Button "chartSheetClose")"},
        {"command palette", R"(QLineEdit "commandQuery")"},
        {"risk calculator", R"(Chip "riskLong")"},
        {"take profit and stop loss", R"(QLineEdit "" in "tpSlTakeProfit")"},
        {"market picker", R"(QLineEdit "" in "marketPickerSearch")"},
        {"network picker", R"(FundingOption "fundingNetworkPickerOption0")"},
        {"withdrawal confirmation", R"(Button "fundingConfirmCancel")"},
        {"close again", R"(Button "closeAgainCancel")"},
        {"asset picker", R"(QLineEdit "" in "assetPickerSearch")"},
        {"exchange connect, read first", R"(Chip "exchangeConnectChip_kavosh")"},
        {"exchange connect, read after", R"(QLineEdit "" in "exchangeConnectLabel")"},
        {"exchange manage", R"(IconButton "exchangeManageClose")"},
        {"signal delivery", R"(QLineEdit "subscriptionAssets")"},
        {"strategy detail", R"(Button "detailClose")"},
        {"signal filters", R"(Chip "filterChip")"},
        {"backtest", R"(Button "backtestClose")"},
        {"trade journal", R"(CappedTextEdit "journalNote")"},
        {"p&l day", R"(Pressable "dayPositionTile")"},
        {"telegram, linked", R"(PageHeaderAction "telegramClose")"},
        {"telegram, not linked", R"(PageHeaderAction "telegramClose")"},
        {"whatsapp, linked", R"(PageHeaderAction "whatsAppClose")"},
        {"whatsapp, not linked", R"(PageHeaderAction "whatsAppClose")"},
        {"whitelist, no addresses", R"(Chip "whitelistNetwork_TRC20")"},
        {"whitelist, enforced", R"(Chip "whitelistNetwork_TRC20")"},
        {"signal sheet, from the feed at 800x600", R"(Button "signalSheetClose")"},
        {"strategy detail, rated", R"(Button "detailClose")"},

    };
    return on;
  }

  // The cards whose first Enter is their save: a create that opens ready to go, as the user asked for it
  // from the row he was on (the quick alert, 5 % above the price).
  static const QStringList& savesOnEnter() {
    static const QStringList cards{"quick alert"};
    return cards;
  }

  // The entrance of the card on top, while it runs.
  static QVariantAnimation* entranceOf(OverlayHost* host) {
    for (auto* a : host->findChildren<QVariantAnimation*>())
      if (a->parent() && a->parent()->parent() && a->parent()->parent()->parent() == host &&
          a->state() == QAbstractAnimation::Running)
        return a;
    return nullptr;
  }

  // Also for the other tables of dialogs by keyboard.
 public:
  static void expectByKeys(TestWindow& w) {
    const QStringList found = faults(w);
    QVERIFY2(found.isEmpty(), qPrintable(found.join("; ")));
  }

  static bool active(TestWindow& w) {
    QApplication::setActiveWindow(&w.root);
    return QTest::qWaitForWindowActive(&w.root);
  }

  // Puts the focus on the control as Tab would and presses it with a key.
  static void press(QWidget* control, Qt::Key key) {
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, key);
  }

 private Q_SLOTS:
  void everyDialog_data() {
    QTest::addColumn<int>("table");  // 0: built and shown, 1: opened as the program opens it
    QTest::addColumn<int>("index");
    for (int i = 0; i < DialogFitTest::cases().size(); ++i) QTest::newRow(DialogFitTest::cases()[i].name) << 0 << i;
    // Not yet by keyboard like the rest: the command palette (its rows follow the arrows typed in
    // its field, and the field draws no focus of its own).
    const QStringList notYet{"command palette"};
    for (int i = 0; i < DialogFitTest::shownCases().size(); ++i)
      if (!notYet.contains(DialogFitTest::shownCases()[i].name)) QTest::newRow(DialogFitTest::shownCases()[i].name) << 1 << i;
  }
  void everyDialog() {
    QFETCH(int, table);
    QFETCH(int, index);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    const QSet<const QNetworkReply*> before = DialogFitTest::openReplies();
    if (table == 0) {
      DialogFitTest::showCase(s.window, DialogFitTest::cases()[index]);
    } else {
      const DialogFitTest::Shown& c = DialogFitTest::shownCases()[index];
      c.open(&s.window.root, s.dev.server());
      if (c.settled) QTRY_VERIFY(s.window.overlays->topContent()->findChild<QWidget*>(c.settled));
    }
    QTRY_COMPARE(s.window.overlays->count(), 1);
    DialogFitTest::settle(before);
    expectByKeys(s.window);
    s.window.overlays->closeAll();
  }

  // Where every dialog and sheet opens, in its loaded state: where the first key sends nothing (the
  // control its code names, else its first field, else its close mark), ringed, never on a control
  // that acts at once, and with the card at its top. "read first": its answers arrive before its
  // opening ends (animations on, the opening held until they have); "read after": it opens at once
  // on its spinner and its controls come after.
  void opensWhereTheFirstKeySendsNothing_data() {
    QTest::addColumn<int>("table");  // 0, 1: the tables above; 2: the states below
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<QString>("opensOn");
    QTest::addColumn<bool>("savesOnEnter");
    // Where a card's controls come with its read, the one it opens on may differ by when they came
    // (a choice above the field its spinner stood over): a row of its own names each.
    const auto add = [](const char* name, int table, int index) {
      for (const bool first : {true, false}) {
        const QString row = QString("%1, %2").arg(name, first ? "read first" : "read after");
        QTest::newRow(qPrintable(row)) << table << index << first << opensOn().value(row, opensOn().value(name))
                                       << savesOnEnter().contains(QString(name));
      }
    };
    for (int i = 0; i < DialogFitTest::cases().size(); ++i) add(DialogFitTest::cases()[i].name, 0, i);
    for (int i = 0; i < DialogFitTest::shownCases().size(); ++i) add(DialogFitTest::shownCases()[i].name, 1, i);
    for (int i = 0; i < states().size(); ++i) add(states()[i].name, 2, i);
  }
  void opensWhereTheFirstKeySendsNothing() {
    QFETCH(int, table);
    QFETCH(int, index);
    QFETCH(bool, readFirst);
    QFETCH(QString, opensOn);
    QFETCH(bool, savesOnEnter);
    const QSize size = table == 2 ? states()[index].window : QSize(1400, 900);
    SignedInWindow s(size.width(), size.height());
    QVERIFY(active(s.window));
    Anim::setEnabled(readFirst);
    const auto animationsOff = qScopeGuard([] { Anim::setEnabled(false); });
    const QSet<const QNetworkReply*> before = DialogFitTest::openReplies();
    if (table == 0)
      DialogFitTest::showCase(s.window, DialogFitTest::cases()[index]);
    else if (table == 1)
      DialogFitTest::shownCases()[index].open(&s.window.root, s.dev.server());
    else
      states()[index].open(&s.window.root, s.dev.server());
    QTRY_COMPARE(s.window.overlays->count(), 1);
    if (readFirst) {
      // The card's entrance waits until every read it started has answered.
      QVariantAnimation* entrance = entranceOf(s.window.overlays);
      if (entrance) entrance->pause();
      DialogFitTest::settle(before);
      if (entrance) entrance->resume();
      QTRY_VERIFY(!Anim::anyEndingRunning());
    }
    DialogFitTest::settle(before);
    QWidget* content = s.window.overlays->topContent();
    // A card that read after it opened moves on to its field once the field shows.
    QTRY_COMPARE(QApplication::focusWidget() ? KeyWalk::nameOf(QApplication::focusWidget()) : QString(), opensOn);
    QWidget* on = QApplication::focusWidget();
    QVERIFY2(on && content->isAncestorOf(on), qPrintable("opens on " + (on ? KeyWalk::nameOf(on) : QString("nothing"))));
    QVERIFY2(!FocusOrder::actsAtOnce(on), qPrintable("opens on " + KeyWalk::nameOf(on) + ", which acts at once"));
    // The command palette's field draws no focus of its own (its rows follow the arrows typed in it).
    if (content->objectName() != QLatin1String("commandPalette"))
      QVERIFY2(KeyWalk::showsFocus(on, content), qPrintable("opens on " + KeyWalk::nameOf(on) + ", not ringed"));
    QCOMPARE(KeyWalk::nameOf(on), opensOn);
    auto* body = s.window.overlays->findChild<DialogBody*>();
    QVERIFY(body);
    QVERIFY2(body->verticalScrollBar()->value() == 0,
             qPrintable(QString("opens scrolled %1 px down").arg(body->verticalScrollBar()->value())));
    // The first keys there send no write and start no run.
    QVERIFY(TestWait::noRequestOut());
    const qsizetype logged = s.dev->requests().size();
    QVERIFY(KeyWalk::pressFirstKeys(on));
    const QStringList sent = s.dev.writesSince(logged);
    if (savesOnEnter)
      QVERIFY2(sent.size() == 1 && s.window.overlays->count() == 0, qPrintable(sent.join(", ")));
    else
      QVERIFY2(sent.isEmpty(), qPrintable("the first keys on " + opensOn + " sent " + sent.join(", ")));
    s.window.overlays->closeAll();
  }

  // A control that turns busy hands the focus to its card a while (it takes no key meanwhile): the
  // dialog stays where the user had it, when it turns busy and when it comes back, so a second
  // click lands where the first did.
  void busyControlScrollsNothing() {
    SignedInWindow s(640, 480);
    QVERIFY(active(s.window));
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->addSpacing(700);
    auto* busy = new Button("Close position", Button::Variant::Filled, card);
    busy->setObjectName("busy");
    column->addWidget(busy);
    column->addSpacing(300);
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, card));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    auto* body = s.window.overlays->findChild<DialogBody*>();
    QVERIFY(body);
    busy->setFocus(Qt::TabFocusReason);
    TestWait::laidOut();
    QTRY_VERIFY(body->verticalScrollBar()->value() > 0);
    const int at = body->verticalScrollBar()->value();
    busy->setBusy(true);
    QVERIFY(!busy->hasFocus());
    for (int i = 0; i < 3; ++i) {
      TestWait::laidOut();
      QApplication::processEvents();
    }
    QCOMPARE(body->verticalScrollBar()->value(), at);
    busy->setBusy(false);
    QTRY_VERIFY(busy->hasFocus());
    TestWait::laidOut();
    QApplication::processEvents();
    QCOMPARE(body->verticalScrollBar()->value(), at);
    s.window.overlays->closeAll();
  }

  // A sheet keeps its focused control in view as the window shrinks, as pages and centre dialogs do.
  void sheetKeepsItsFocusShownAsTheWindowShrinks_data() {
    QTest::addColumn<bool>("signal");  // else the backtest sheet
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("to");
    for (const QSize to : {QSize(1000, 700), QSize(640, 480)}) {
      const QString size = QString("%1x%2").arg(to.width()).arg(to.height());
      QTest::addRow("signal sheet on its balance field, %s", qPrintable(size)) << true << "signalSheetBalanceEdit" << to;
      QTest::addRow("backtest sheet on its next trade, %s", qPrintable(size)) << false << "sampleNext" << to;
    }
  }
  void sheetKeepsItsFocusShownAsTheWindowShrinks() {
    QFETCH(bool, signal);
    QFETCH(QString, control);
    QFETCH(QSize, to);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    const QSet<const QNetworkReply*> before = DialogFitTest::openReplies();
    if (signal) {
      DialogFitTest::launch(SignalDetailSheet::show(&s.window.root, feedSignal()));
    } else {
      DialogFitTest::launch(BacktestSheet::show(&s.window.root, UserStrategy{.id = "us-1", .name = "Oversold bounce", .timeframe = "1h"}));
    }
    QTRY_COMPARE(s.window.overlays->count(), 1);
    DialogFitTest::settle(before);
    QWidget* focused = nullptr;
    QTRY_VERIFY((focused = s.window.overlays->topContent()->findChild<QWidget*>(control)) && focused->isVisible());
    focused->setFocus(Qt::TabFocusReason);
    auto* body = s.window.overlays->findChild<DialogBody*>();
    QVERIFY(body);
    const auto shown = [&] {
      return body->viewport()->rect().contains(QRect(focused->mapTo(body->viewport(), QPoint(0, 0)), focused->size()));
    };
    TestWait::laidOut();
    QTRY_VERIFY(shown());
    s.window.resize(to.width(), to.height());
    for (int i = 0; i < 3; ++i) {
      TestWait::laidOut();
      QApplication::processEvents();
    }
    QTRY_VERIFY2(shown(), qPrintable(QString("%1 at %2 in a view %3 high")
                                         .arg(control)
                                         .arg(focused->mapTo(body->viewport(), QPoint(0, 0)).y())
                                         .arg(body->viewport()->height())));
    QVERIFY(focused->hasFocus());
    s.window.overlays->closeAll();
  }

  // The question before a session is revoked, opened by keyboard from the sessions dialog.
  void revokeConfirmation() {
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new SessionsDialog));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QWidget* sessions = s.window.overlays->topContent();
    QWidget* revoke = nullptr;
    QTRY_VERIFY((revoke = sessions->findChild<QWidget*>("sessionRevoke")) && revoke->isVisible());
    expectByKeys(s.window);
    press(revoke, Qt::Key_Return);
    QTRY_COMPARE(s.window.overlays->count(), 2);
    QCOMPARE(s.window.overlays->topContent()->objectName(), QString("revokeConfirm"));
    expectByKeys(s.window);
    s.window.overlays->closeAll();
  }

  // A card whose first control would close a position at once opens on the field after it, or on
  // its close mark when it has none, so a first Enter or Space after opening sends nothing.
  void neverOpensOnAControlThatActsAtOnce_data() {
    QTest::addColumn<bool>("anotherAfter");
    QTest::addColumn<QString>("opensOn");
    QTest::newRow("a field after it") << true << "other";
    QTest::newRow("nothing else but the close mark") << false << "mark";
  }
  void neverOpensOnAControlThatActsAtOnce() {
    QFETCH(bool, anotherAfter);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    auto* mark = new QPushButton("x", card);
    mark->setObjectName("mark");
    FocusOrder::setCloseMark(mark);
    auto* acts = new QPushButton("Close position", card);
    acts->setObjectName("acts");
    FocusOrder::setActsAtOnce(acts);
    column->addWidget(mark);
    column->addWidget(acts);
    if (anotherAfter) {
      auto* other = new QLineEdit(card);
      other->setObjectName("other");
      column->addWidget(other);
    }
    for (auto* b : card->findChildren<QPushButton*>()) b->setFocusPolicy(Qt::StrongFocus);
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, card));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QTRY_VERIFY(QApplication::focusWidget() && card->isAncestorOf(QApplication::focusWidget()));
    QTEST(QApplication::focusWidget()->objectName(), "opensOn");
    s.window.overlays->closeAll();
  }

  // A card that opened on its close mark, its form still to come, moves to its field as soon as the
  // field shows, even where the form asks for no layout of the card (a box of fixed size); it
  // waits for that without a clock, and stays where the user put the focus meanwhile.
  void movesToItsFieldOnceItShows_data() {
    QTest::addColumn<QString>("comes");
    QTest::addColumn<bool>("userMoved");
    for (const char* comes : {"shown", "enabled", "added"}) {
      QTest::addRow("a field %s in a box of fixed size", comes) << QString(comes) << false;
      QTest::addRow("a field %s after the user moved the focus", comes) << QString(comes) << true;
    }
  }
  void movesToItsFieldOnceItShows() {
    QFETCH(QString, comes);
    QFETCH(bool, userMoved);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    auto* mark = new QPushButton("x", card);
    mark->setObjectName("mark");
    mark->setFocusPolicy(Qt::StrongFocus);
    FocusOrder::setCloseMark(mark);
    auto* other = new QPushButton("Help", card);
    other->setObjectName("other");
    other->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(mark);
    column->addWidget(other);
    // A box that places its field itself: nothing it does asks for a layout of the card.
    auto* box = new QWidget(card);
    box->setFixedSize(300, 60);
    column->addWidget(box);
    const auto place = [box] {
      auto* field = new QLineEdit(box);
      field->setObjectName("field");
      field->setGeometry(0, 10, 300, 40);
      return field;
    };
    QLineEdit* field = nullptr;
    if (comes != "added") {
      field = place();
      if (comes == "shown") field->hide();
      else field->setEnabled(false);
    }
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, card));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QTRY_VERIFY(mark->hasFocus());
    TestWait::settled();
    // Waiting on its close mark for as long as the card stays open, nothing in it ticks.
    for (const QTimer* t : s.window.overlays->findChildren<QTimer*>())
      QVERIFY2(!t->isActive(), qPrintable("a timer ticks every " + QString::number(t->interval()) + " ms"));
    if (userMoved) other->setFocus(Qt::TabFocusReason);
    if (comes == "added") {
      field = place();
      field->show();
    } else if (comes == "shown") {
      field->show();
    } else {
      field->setEnabled(true);
    }
    if (userMoved) {
      TestWait::settled();
      QVERIFY(other->hasFocus());
    } else {
      QTRY_VERIFY(field->hasFocus());
    }
    s.window.overlays->closeAll();
  }

  // A dialog that focuses its field before what stands above it has its height (two-factor setup,
  // its QR code read) keeps that field in view as the rows above grow, until the user scrolls.
  void focusedFieldStaysShownWhileTheDialogGrows_data() {
    QTest::addColumn<bool>("userScrolls");
    QTest::newRow("the rows above grow") << false;
    QTest::newRow("the user scrolled first") << true;
  }
  void focusedFieldStaysShownWhileTheDialogGrows() {
    QFETCH(bool, userScrolls);
    SignedInWindow s(640, 480);
    QVERIFY(active(s.window));
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    auto* above = new QWidget(card);
    above->setFixedHeight(40);
    auto* field = new QLineEdit(card);
    field->setObjectName("field");
    column->addWidget(above);
    column->addWidget(field);
    column->addSpacing(600);  // taller than the window: the body scrolls from the start
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, card));
    QTRY_VERIFY(field->hasFocus());
    auto* body = s.window.overlays->findChild<DialogBody*>();
    QVERIFY(body);
    TestWait::laidOut();
    if (userScrolls) {
      body->shownBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      QVERIFY(body->verticalScrollBar()->value() > 0);
    }
    const int before = body->verticalScrollBar()->value();
    above->setFixedHeight(900);  // the read came: a tall picture above the field
    TestWait::laidOut();
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 600);
    const auto shown = [&] {
      return body->viewport()->rect().contains(QRect(field->mapTo(body->viewport(), QPoint(0, 0)), field->size()));
    };
    if (userScrolls) {
      QApplication::processEvents();
      QCOMPARE(body->verticalScrollBar()->value(), before);
    } else {
      QTRY_VERIFY2(shown(), qPrintable(QString("field at %1 in a view %2 high")
                                           .arg(field->mapTo(body->viewport(), QPoint(0, 0)).y())
                                           .arg(body->viewport()->height())));
    }
    s.window.overlays->closeAll();
  }

  // The step with the backup codes, reached by keyboard: it starts on its first control, ringed.
  void twoFactorBackupCodes() {
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    auto* dialog = new TwoFactorSetupDialog;
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, dialog));
    QTRY_VERIFY(dialog->findChild<QLabel*>("twoFactorQr")->pixmap().width() > 0);
    auto* code = child<TextField>(dialog, "twoFactorCode");
    QTRY_VERIFY(code->edit()->hasFocus());
    QTest::keyClicks(code->edit(), "123456");
    press(child<QWidget>(dialog, "twoFactorVerify"), Qt::Key_Return);
    QTRY_VERIFY(dialog->backupCodes());
    TestWait::laidOut();
    // On the step's own controls, not left on the form's hidden Verify.
    QWidget* step = child<QWidget>(dialog, "twoFactorDone")->parentWidget();
    QWidget* first = QApplication::focusWidget();
    QVERIFY2(first && step->isAncestorOf(first), qPrintable(first ? KeyWalk::nameOf(first) : QString("nothing")));
    expectByKeys(s.window);
    s.window.overlays->closeAll();
  }

  // An edit of what exists opens on the values saved: Enter there saves once a field was changed, and
  // on the form as it opened (or changed back to it) sends nothing.
  void editFormSavesOnEnterOnceChanged_data() {
    QTest::addColumn<bool>("tpSl");  // else the wallet's rename
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");  // appended to what the field opened with
    QTest::addColumn<bool>("back");      // the typing taken back before Enter
    QTest::addColumn<int>("writes");
    QTest::newRow("take profit and stop loss, as opened") << true << "tpSlTakeProfit" << "" << false << 0;
    QTest::newRow("take profit and stop loss, stop loss changed") << true << "tpSlStopLoss" << "5" << false << 1;
    QTest::newRow("take profit and stop loss, changed back") << true << "tpSlTakeProfit" << "5" << true << 0;
    QTest::newRow("rename wallet, as opened") << false << "renameWalletLabel" << "" << false << 0;
    QTest::newRow("rename wallet, label changed") << false << "renameWalletLabel" << " 2" << false << 1;
    QTest::newRow("rename wallet, changed back") << false << "renameWalletLabel" << " 2" << true << 0;
  }
  void editFormSavesOnEnterOnceChanged() {
    QFETCH(bool, tpSl);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, back);
    QFETCH(int, writes);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    const QSet<const QNetworkReply*> before = DialogFitTest::openReplies();
    if (tpSl) {
      DialogFitTest::shownCases()[4].open(&s.window.root, s.dev.server());
      QCOMPARE(QString(DialogFitTest::shownCases()[4].name), QString("take profit and stop loss"));
    } else {
      QCOMPARE(QString(DialogFitTest::cases()[1].name), QString("rename wallet"));
      DialogFitTest::showCase(s.window, DialogFitTest::cases()[1]);
    }
    QTRY_COMPARE(s.window.overlays->count(), 1);
    DialogFitTest::settle(before);
    QLineEdit* edit = child<TextField>(s.window.overlays->topContent(), field)->edit();
    QVERIFY(!edit->text().isEmpty());
    edit->setFocus(Qt::TabFocusReason);
    edit->end(false);
    QTest::keyClicks(edit, typed);
    if (back)
      for (int i = 0; i < typed.size(); ++i) QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(TestWait::noRequestOut());
    const qsizetype from = s.dev->requests().size();
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(TestWait::noRequestOut());
    const QStringList sent = s.dev.writesSince(from);
    QVERIFY2(sent.size() == writes, qPrintable(sent.join(", ")));
    s.window.overlays->closeAll();
  }

  // Enter in a picker's search (the market's, the deposit asset's) takes the first match of what was
  // typed; with nothing typed it takes nothing (the first row is no choice of the user's), and the
  // choice shown stays.
  void pickerEnterTakesOnlyWhatWasTyped_data() {
    QTest::addColumn<bool>("markets");  // else the deposit assets
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("takes");  // empty: nothing, the picker still open
    for (const bool markets : {true, false}) {
      const char* picker = markets ? "market picker" : "asset picker";
      QTest::addRow("%s, nothing typed", picker) << markets << "" << "";
      QTest::addRow("%s, blanks typed", picker) << markets << "   " << "";
      QTest::addRow("%s, a query", picker) << markets << " sol" << (markets ? "SOLUSDT" : "SOL");
    }
  }
  void pickerEnterTakesOnlyWhatWasTyped() {
    QFETCH(bool, markets);
    QFETCH(QString, typed);
    QFETCH(QString, takes);
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    const auto chosen = TestAwait::start([](QWidget* c, bool markets) -> QCoro::Task<QString> {
      if (markets) {
        const std::optional<Market> m = co_await showMarketPicker(c, DialogFitTest::sampleMarkets());
        co_return m ? m->symbol : QString();
      }
      const QList<DepositAsset> assets{{"BTC", "Bitcoin", {}}, {"ETH", "Ethereum", {}}, {"SOL", "Solana", {}}};
      const std::optional<DepositAsset> a = co_await AssetPickerDialog::pick(c, assets);
      co_return a ? a->asset : QString();
    }(&s.window.root, markets));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    auto* search = static_cast<QLineEdit*>(QApplication::focusWidget());
    QTest::keyClicks(search, typed);
    QTest::keyClick(search, Qt::Key_Return);
    if (takes.isEmpty()) {
      TestWait::settled();
      QCOMPARE(s.window.overlays->count(), 1);
      QVERIFY(!chosen->done);
      QVERIFY(search->hasFocus());
    } else {
      QTRY_VERIFY(chosen->done);
      QCOMPARE(chosen->value.value_or(QString()), takes);
    }
    s.window.overlays->closeAll();
  }

  // Space on the marketplace sheet's switch: the switch that comes back with the saved state keeps
  // the keyboard and its ring.
  void subscribeSwitchAfterSpace() {
    SignedInWindow s(1400, 900);
    QVERIFY(active(s.window));
    DialogFitTest::launch(StrategyDetailSheet::show(&s.window.root, "trend_pullback"));
    QTRY_COMPARE(s.window.overlays->count(), 1);
    QWidget* sheet = s.window.overlays->topContent();
    QWidget* toggle = nullptr;
    QTRY_VERIFY((toggle = sheet->findChild<QWidget*>("subscriptionSwitch")) && toggle->isVisible());
    const bool was = static_cast<QAbstractButton*>(toggle)->isChecked();
    press(toggle, Qt::Key_Space);
    QAbstractButton* again = nullptr;
    QTRY_VERIFY((again = sheet->findChild<QAbstractButton*>("subscriptionSwitch")) && again->isChecked() != was &&
                again->isEnabled() && again->hasFocus());
    auto* ringed = qobject_cast<Pressable*>(again);
    QVERIFY(ringed);
    QVERIFY(ringed->showsFocusRing());
    s.window.overlays->closeAll();
  }
};

TAVLEN_TEST(DialogKeysTest);

// A press that brings a line (a check of what was typed, a refusal, a write whose outcome is not
// known) leaves the control it pressed where it was: the card keeps its top as it grows and the
// line comes below the control, so a second click aimed at it lands on it.
class PressedControlStaysTest : public QObject {
  Q_OBJECT

  struct Row {
    const char* name;
    // Opens the card the way the program does and readies what the press meets (what is typed, the
    // back end's answer); answers the card once it shows.
    std::function<QWidget*(SignedInWindow&)> open;
    const char* control;
    // What the press brings, once it has come: a line of the card, shown.
    const char* line;
    // The press itself when it is not a key on the control (the sixth digit of a code).
    std::function<void(QWidget*)> press;
    // What the press opens on its way to the line, answered (a withdrawal's confirmation).
    std::function<bool(SignedInWindow&)> then = {};
    // The controls around the one pressed, which stay where they were too.
    QList<const char*> around = {};
  };

  static QWidget* top(SignedInWindow& s) {
    (void)TestWait::until([&] { return s.window.overlays->topContent() != nullptr; });
    return s.window.overlays->topContent();
  }
  // The card on top once its control `ready` shows (its reads in).
  static QWidget* topOnce(SignedInWindow& s, const char* ready) {
    QWidget* card = top(s);
    if (!card || !TestWait::until([&] {
          auto* w = card->findChild<QWidget*>(ready);
          return w && w->isVisible();
        }))
      return nullptr;
    return card;
  }
  static void type(QWidget* card, const char* field, const QString& text) {
    auto* box = card->findChild<TextField*>(field);
    QVERIFY2(box, field);
    QLineEdit* edit = box->edit();
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, text);
  }
  static QWidget* newTicket(SignedInWindow& s, const QString& subject, const QString& message) {
    auto* screen = new SupportScreen;
    s.window.nav->push(screen);
    if (!TestWait::until([&] { return !screen->loading(); })) return nullptr;
    DialogKeysTest::press(screen->newButton(), Qt::Key_Return);
    if (!TestWait::until([&] { return qobject_cast<NewTicketDialog*>(s.window.overlays->topContent()) != nullptr; }))
      return nullptr;
    auto* d = qobject_cast<NewTicketDialog*>(s.window.overlays->topContent());
    type(d, "newTicketSubject", subject);
    d->messageField()->edit()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(d->messageField()->edit(), message);
    return d;
  }
  static QWidget* exchangeConnect(SignedInWindow& s, const QString& key) {
    DialogFitTest::launch(ExchangeConnectDialog::show(&s.window.root));
    QWidget* card = topOnce(s, "exchangeConnectChips");
    if (card && !key.isEmpty()) type(card, "exchangeConnectKey", key);
    return card;
  }
  static QWidget* whatsApp(SignedInWindow& s, bool linked) {
    if (linked)
      s.dev->state().whatsapp["u-demo"] =
          DevMessengerLink{true, "+44 7700 900123", {}, 0, QDateTime::currentDateTimeUtc()};
    DialogFitTest::launch(showWhatsAppDialog(&s.window.root));
    return topOnce(s, linked ? "whatsAppUnlink" : "whatsAppCreate");
  }

  // The profile once read, with the photo the file dialog will give; the fault meets its change.
  static QWidget* profile(SignedInWindow& s, DevFault setAvatar, bool profileUnread) {
    static QTemporaryDir dir;
    const QString photo = dir.filePath("face.png");
    QFile file(photo);
    if (!file.open(QIODevice::WriteOnly) || file.write(pngBytes()) <= 0) return nullptr;
    file.close();
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new ProfileDialog));
    QWidget* card = topOnce(s, "profileChangePhoto");
    if (!card) return nullptr;
    s.dev->scriptFault("POST", "/api/3001/user/me/set-avatar", setAvatar);
    if (profileUnread) s.dev->scriptFault("GET", "/api/3001/user/me", DevFault{.status = 500, .times = -1});
    OpenFileDialog::setNextForTests(photo);
    return card;
  }
  static QWidget* whitelist(SignedInWindow& s, const QString& address) {
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new WhitelistDialog));
    QWidget* card = topOnce(s, "whitelistAdd");
    if (card) type(card, "whitelistAddress", address);
    return card;
  }
  // A card at the top of a page that scrolls, at its own height.
  template <class Card>
  static Card* onPage(SignedInWindow& s, Card* card) {
    auto* page = new QScrollArea(&s.window.root);
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setGeometry(s.window.root.rect());
    auto* column = new QWidget;
    auto* lay = new QVBoxLayout(column);
    lay->addWidget(card);
    lay->addStretch(1);
    page->setWidget(column);
    page->show();
    return card;
  }
  // The exchange's withdraw card, its form filled for a BTC withdrawal.
  static QWidget* exchangeWithdraw(SignedInWindow& s, DevFault send, bool transfersUnread) {
    ExchangeHolding btc;
    btc.asset = "BTC";
    btc.free = btc.total = 1;
    auto* card = onPage(s, new WithdrawCard("cx-2", {btc}, [] {}));
    if (!TestWait::until([card] { return card->assetList().has_value(); })) return nullptr;
    card->_selectAsset(DepositAsset{"BTC", {}, {}});
    if (!TestWait::until([card] { return !card->isLoadingNetworks() && card->withdrawButton()->isVisible(); }))
      return nullptr;
    card->addressField()->setText("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4");
    card->amountField()->setText("0.01");
    s.dev->scriptFault("POST", "/api/3006/exchange/connections/cx-2/withdraw", send);
    if (transfersUnread)
      s.dev->scriptFault("GET", "/api/3006/exchange/connections/cx-2/transfers", DevFault{.status = 500, .times = -1});
    return card;
  }
  // The toman card, its amount typed; the fault meets the withdrawal.
  static QWidget* tomanWithdraw(SignedInWindow& s, const QString& amount, std::optional<DevFault> send) {
    ExchangeHolding usdt;
    usdt.asset = "USDT";
    usdt.free = usdt.total = 2450.75;
    auto* card = onPage(s, new TomanWithdrawCard("cx-1", {usdt}, [] {}));
    if (!TestWait::until([card] { return !card->isLoadingAccounts() && card->fastHistory().has_value(); }))
      return nullptr;
    card->amountField()->setText(amount);
    if (send) s.dev->scriptFault("POST", "/api/3006/exchange/connections/cx-1/fiat-withdraw", *send);
    return card;
  }
  static void typeInto(QWidget* card, std::initializer_list<std::pair<const char*, QString>> fields) {
    for (const auto& [name, text] : fields) type(card, name, text);
  }
  static QWidget* changePassword(SignedInWindow& s, DevFault change) {
    s.dev->scriptFault("POST", "/api/3001/user/me/change-password", change);
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new ChangePasswordDialog));
    QWidget* card = topOnce(s, "changePasswordSubmit");
    if (card)
      typeInto(card, {{"changePasswordCurrent", "demo1234"},
                      {"changePasswordNew", "a-longer-one-9"},
                      {"changePasswordConfirm", "a-longer-one-9"}});
    return card;
  }
  // A confirmation of the password once the account is read; the fault meets the sign-in it sends.
  static QWidget* confirmPassword(SignedInWindow& s, const QString& password, std::optional<DevFault> login) {
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new ConfirmPasswordDialog));
    auto* card = qobject_cast<ConfirmPasswordDialog*>(topOnce(s, "confirmPasswordConfirm"));
    if (!card || !TestWait::until([card] { return card->accountRead(); })) return nullptr;
    if (login) s.dev->scriptFault("POST", "/api/3001/auth/login", *login);
    typeInto(card, {{"confirmPasswordField", password}});
    return card;
  }
  // The rename of the first wallet, a refusal of its save ready; text is added to the label shown.
  static QWidget* renameWallet(SignedInWindow& s, const QString& added, std::optional<DevFault> save) {
    const QList<Wallet> wallets = QCoro::waitFor(WalletService().list()).value_or(QList<Wallet>());
    if (wallets.isEmpty()) return nullptr;
    if (save) s.dev->scriptFault("PATCH", "/api/3005/web3/wallets/" + wallets.first().id, *save);
    DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new RenameWalletDialog(wallets.first())));
    QWidget* card = topOnce(s, "renameWalletSave");
    if (card) type(card, "renameWalletLabel", added);
    return card;
  }
  // The futures ticket on the first account's BTC market, as wide as the trade panel gives it, with
  // a long position when asked; the fault meets its order.
  static QWidget* futuresTicket(SignedInWindow& s, const QString& quantity, std::optional<DevFault> order,
                                bool positionsUnread = false, bool withPosition = false) {
    ExchangeConnection account;
    account.id = "cx-1";
    account.exchange = "kavosh";
    account.capabilities.futures = true;
    // The column the trade panel gives it, laid out at its height for that width.
    auto* column = new QWidget;
    auto* across = new QHBoxLayout(column);
    across->setContentsMargins(0, 0, 0, 0);
    auto* ticket = new FuturesTicket(
        account, [] {}, column);
    ticket->setFixedWidth(440);
    across->addWidget(ticket);
    across->addStretch(1);
    onPage(s, column);
    Market btc;
    btc.symbol = "BTCUSDT";
    btc.baseAsset = "BTC";
    btc.quoteAsset = "USDT";
    btc.price = 60000;
    OrderBook book;
    book.symbol = btc.symbol;
    book.buyPrice = book.sellPrice = 60000;
    QList<ExchangePosition> positions;
    if (withPosition) {
      ExchangePosition held;
      held.id = "p-btc-long";
      held.symbol = btc.symbol;
      held.side = "long";
      held.size = 0.01;
      held.entryPrice = 59000;
      held.markPrice = 60000;
      held.leverage = 5;
      positions << held;
    }
    ticket->setInputs(btc, book, positions);
    if (!quantity.isEmpty()) ticket->quantityField()->setText(quantity);
    if (order) s.dev->scriptFault("POST", "/api/3006/exchange/connections/cx-1/futures/orders", *order);
    if (positionsUnread)
      s.dev->scriptFault("GET", "/api/3006/exchange/connections/cx-1/positions", DevFault{.status = 500, .times = -1});
    return ticket;
  }
  // A refusal in the exchange's own long words, three lines at the ticket's width.
  static DevFault longRefusal() {
    const QString words = QString::fromUtf8(
        "سفارش شما توسط صرافی رد شد زیرا حساب معاملات آتی شما برای این بازار فعال نیست و حد اعتبار حساب "
        "شما کمتر از مقدار لازم است؛ لطفاً پیش از ارسال دوباره، تنظیمات حساب و موجودی کیف پول را بررسی کنید "
        "و در صورت نیاز با پشتیبانی صرافی تماس بگیرید تا محدودیت برداشته شود.");
    return DevFault{.status = 400,
                    .body = QJsonDocument(QJsonObject{{"message", words}}).toJson(QJsonDocument::Compact)};
  }

  static bool confirmWithdrawal(SignedInWindow& s) {
    QWidget* dialog = nullptr;
    if (!TestWait::until([&] {
          return (dialog = s.window.overlays->topContent()) && dialog->objectName() == "fundingConfirmDialog";
        }))
      return false;
    auto* go = dialog->findChild<QWidget*>("fundingConfirmAction");
    if (!go) return false;
    QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
    return true;
  }

  static const QList<Row>& rows() {
    static const QList<Row> all = {
        {"new ticket, no message", [](SignedInWindow& s) { return newTicket(s, "Card declined", ""); },
         "newTicketSubmit", "newTicketError"},
        {"new ticket, refused",
         [](SignedInWindow& s) {
           s.dev->scriptFault("POST", "/api/3008/tickets",
                              DevFault{.status = 400, .body = R"({"message":"Tickets are closed for today."})"});
           return newTicket(s, "Card declined", "It was declined twice.");
         },
         "newTicketSubmit", "newTicketError"},
        {"new ticket, answer lost and the list unread",
         [](SignedInWindow& s) {
           s.dev->scriptFault("POST", "/api/3008/tickets", DevFault{.status = 503, .drop = true});
           s.dev->scriptFault("GET", "/api/3008/tickets", DevFault{.status = 500, .times = -1});
           return newTicket(s, "Card declined", "It was declined twice.");
         },
         "newTicketSubmit", "checkAgain"},
        {"exchange connect, no key", [](SignedInWindow& s) { return exchangeConnect(s, ""); }, "exchangeConnectSubmit",
         "exchangeConnectError"},
        {"wallet transfer, refused",
         [](SignedInWindow& s) -> QWidget* {
           const QList<Wallet> wallets = QCoro::waitFor(WalletService().list()).value_or(QList<Wallet>());
           if (wallets.size() < 2) return nullptr;
           const Wallet from = DialogFitTest::on(wallets, "TRC20");
           s.dev->scriptFault("POST", "/api/3005/web3/wallets/" + from.id + "/transfer",
                              DevFault{.status = 400, .body = R"({"message":"Transfers are paused."})"});
           DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new TransferDialog(from, wallets)));
           QWidget* card = top(s);
           auto* amount = card ? card->findChild<TextField*>("transferAmount") : nullptr;
           if (!amount || !TestWait::until([card] {
                 auto* send = card->findChild<QWidget*>("transferSend");
                 return send && send->isEnabled();
               }))
             return card;
           amount->edit()->setText("1");
           return card;
         },
         "transferSend", "transferError"},
        {"exchange connect, refused",
         [](SignedInWindow& s) {
           s.dev->scriptFault("POST", "/api/3006/exchange/connections",
                              DevFault{.status = 400, .body = R"({"message":"The key was refused by the exchange."})"});
           return exchangeConnect(s, "ab12cd34");
         },
         "exchangeConnectSubmit", "exchangeConnectError"},
        {"exchange connections, removal refused",
         [](SignedInWindow& s) -> QWidget* {
           const QList<ExchangeConnection> all =
               QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
           if (all.isEmpty()) return nullptr;
           s.dev->scriptFault("DELETE", "/api/3006/exchange/connections/" + all.first().id, DevFault{.status = 500});
           DialogFitTest::launch(ExchangeManageDialog::show(&s.window.root, {all.first()}));
           return top(s);
         },
         "exchangeManageDelete", "exchangeManageError"},
        {"whatsapp, link code refused",
         [](SignedInWindow& s) {
           s.dev->scriptFault("POST", "/api/3007/whatsapp/link", DevFault{.status = 500});
           return whatsApp(s, false);
         },
         "whatsAppCreate", "whatsAppError"},
        {"whatsapp, unlink refused",
         [](SignedInWindow& s) {
           s.dev->scriptFault("DELETE", "/api/3007/whatsapp/link", DevFault{.status = 500});
           return whatsApp(s, true);
         },
         "whatsAppUnlink", "whatsAppError"},
        {"second factor at sign-in, wrong code",
         [](SignedInWindow& s) {
           showTwoFactorVerifyDialog(&s.window.root, "temp-token", false);
           return top(s);
         },
         "twoFactorVerify", "twoFactorError",
         // The code checks itself once its sixth digit is typed: that key is the press.
         [](QWidget* card) {
           auto* code = card->findChild<QLineEdit*>("twoFactorCode");
           if (!code) return;  // the line never comes: the row fails where it waits for it
           code->setFocus(Qt::TabFocusReason);
           QTest::keyClicks(code, "000000");
         }},
        {"two-factor setup, wrong code",
         [](SignedInWindow& s) -> QWidget* {
           DialogFitTest::launch(showAppDialog<bool>(&s.window.root, new TwoFactorSetupDialog));
           QWidget* card = topOnce(s, "twoFactorCode");
           if (card) type(card, "twoFactorCode", "000000");
           return card;
         },
         "twoFactorVerify", "twoFactorEnableError"},
        {"profile, new photo refused",
         [](SignedInWindow& s) { return profile(s, DevFault{.status = 400}, false); },
         "profileChangePhoto",
         "profileNotice",
         {},
         {},
         {"profileSignOut"}},
        {"profile, new photo's answer lost and the profile unread",
         [](SignedInWindow& s) { return profile(s, DevFault{.times = -1, .drop = true}, true); },
         "profileChangePhoto",
         "checkAgain",
         {},
         {},
         {"profileSignOut"}},
        {"whitelist, address refused by its check",
         [](SignedInWindow& s) { return whitelist(s, "Tnot-an-address"); },
         "whitelistAdd",
         "whitelistError",
         {},
         {},
         {"whitelistSwitch", "whitelistAddress"}},
        {"whitelist, address refused",
         [](SignedInWindow& s) {
           s.dev->scriptFault("POST", "/api/3005/web3/wallets/whitelist/addresses",
                              DevFault{.status = 400, .body = R"({"message":"Whitelist changes are paused."})"});
           return whitelist(s, "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf");
         },
         "whitelistAdd",
         "whitelistError",
         {},
         {},
         {"whitelistSwitch", "whitelistAddress"}},
        {"whitelist, answer lost and the list unread",
         [](SignedInWindow& s) {
           QWidget* card = whitelist(s, "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf");
           s.dev->scriptFault("POST", "/api/3005/web3/wallets/whitelist/addresses",
                              DevFault{.times = -1, .drop = true});
           s.dev->scriptFault("GET", "/api/3005/web3/wallets/whitelist", DevFault{.status = 500, .times = -1});
           return card;
         },
         "whitelistAdd",
         "checkAgain",
         {},
         {},
         {"whitelistSwitch", "whitelistAddress"}},
        {"toman withdrawal, refused",
         [](SignedInWindow& s) {
           return tomanWithdraw(s, "1000", DevFault{.status = 400, .body = R"({"message":"Bank is closed"})"});
         },
         "tomanSubmit",
         "tomanError",
         {},
         confirmWithdrawal,
         {"fastSubmit", "tomanAmount"}},
        {"toman withdrawal, answer lost",
         [](SignedInWindow& s) { return tomanWithdraw(s, "1000", DevFault{.times = -1, .drop = true}); },
         "tomanSubmit",
         "tomanError",
         {},
         confirmWithdrawal,
         {"fastSubmit", "tomanAmount"}},
        {"fast toman withdrawal, amount refused by its check",
         [](SignedInWindow& s) { return tomanWithdraw(s, "1000", std::nullopt); },
         "fastSubmit",
         "fastError",
         {},
         {},
         {"tomanSubmit"}},
        {"rename wallet, label refused by its check",
         [](SignedInWindow& s) { return renameWallet(s, QString(61, QChar('x')), std::nullopt); },
         "renameWalletSave",
         "renameWalletError",
         {},
         {},
         {"renameWalletCancel"}},
        {"rename wallet, refused",
         [](SignedInWindow& s) {
           return renameWallet(s, " 2", DevFault{.status = 400, .body = R"({"message":"Labels are locked"})"});
         },
         "renameWalletSave",
         "renameWalletError",
         {},
         {},
         {"renameWalletCancel"}},
        {"change password, refused",
         [](SignedInWindow& s) {
           return changePassword(s, DevFault{.status = 400, .body = R"({"message":"Current password is incorrect"})"});
         },
         "changePasswordSubmit",
         "changePasswordError",
         {},
         {},
         {"changePasswordConfirm"}},
        {"change password, answer lost",
         [](SignedInWindow& s) { return changePassword(s, DevFault{.times = -1, .drop = true}); },
         "changePasswordSubmit",
         "changePasswordError",
         {},
         {},
         {"changePasswordConfirm"}},
        {"disable two-factor, refused",
         [](SignedInWindow& s) -> QWidget* {
           s.dev->scriptFault("POST", "/api/3001/auth/2fa/disable",
                              DevFault{.status = 400, .body = R"({"message":"Invalid code"})"});
           DialogFitTest::launch(showDisableTwoFactorDialog(&s.window.root));
           QWidget* card = topOnce(s, "disableTwoFactorSubmit");
           if (card) typeInto(card, {{"disableTwoFactorPassword", "demo1234"}, {"disableTwoFactorCode", "123456"}});
           return card;
         },
         "disableTwoFactorSubmit",
         "disableTwoFactorError",
         {},
         {},
         {"disableTwoFactorCancel"}},
        {"confirm password, refused",
         [](SignedInWindow& s) { return confirmPassword(s, "not-the-password", std::nullopt); },
         "confirmPasswordConfirm",
         "confirmPasswordError",
         {},
         {},
         {"confirmPasswordCancel"}},
        {"confirm password, answer lost",
         [](SignedInWindow& s) { return confirmPassword(s, "demo1234", DevFault{.times = -1, .drop = true}); },
         "confirmPasswordConfirm",
         "confirmPasswordError",
         {},
         {},
         {"confirmPasswordCancel"}},
        {"exchange withdrawal, refused",
         [](SignedInWindow& s) {
           return exchangeWithdraw(s, DevFault{.status = 400, .body = R"({"message":"Address is blocked"})"}, false);
         },
         "withdrawSubmit",
         "withdrawError",
         {},
         confirmWithdrawal,
         {"withdrawAmount", "withdrawAddress"}},
        {"futures ticket, no quantity",
         [](SignedInWindow& s) { return futuresTicket(s, "", std::nullopt); },
         "futuresLong",
         "futuresError",
         {},
         {},
         {"futuresShort"}},
        {"futures ticket, a long refusal",
         [](SignedInWindow& s) { return futuresTicket(s, "0.001", longRefusal()); },
         "futuresLong",
         "futuresError",
         {},
         {},
         {"futuresShort"}},
        {"futures ticket, answer lost and the positions unread",
         [](SignedInWindow& s) { return futuresTicket(s, "0.001", DevFault{.times = -1, .drop = true}, true); },
         "futuresLong",
         "futuresError",
         {},
         {},
         {"futuresShort"}},
        {"futures ticket, close refused at length",
         [](SignedInWindow& s) { return futuresTicket(s, "", longRefusal(), false, true); },
         "futuresClosePosition",
         "futuresCloseNote",
         {},
         {},
         {"futuresLong", "futuresShort"}},
        {"exchange withdrawal, answer lost and the transfers unread",
         [](SignedInWindow& s) { return exchangeWithdraw(s, DevFault{.times = -1, .drop = true}, true); },
         "withdrawSubmit",
         "checkAgain",
         {},
         confirmWithdrawal,
         {"withdrawAmount", "withdrawAddress"}},
    };
    return all;
  }

 private Q_SLOTS:
  void init() {
    WriteFlow::forgetHoldsForTests();
    OpenFileDialog::resetForTests();
  }
  void cleanup() {
    WriteFlow::forgetHoldsForTests();
    OpenFileDialog::resetForTests();
  }

  // The host's rule on a card of its own: shown, a dialog keeps its top as it grows or shrinks, and
  // rises only by what no longer fits above the window's margin; its entrance and a new window size
  // place it by its alignment; a sheet stays on the window's bottom edge.
  void aShownCardKeepsItsTop_data() {
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<double>("alignY");
    QTest::addColumn<int>("grows");     // pixels added under the button once it shows (less: taken away)
    QTest::addColumn<bool>("resized");  // the window made 40 pixels taller afterwards
    QTest::addColumn<QString>("then");  // keeps, rises to fit, placed anew, on the bottom edge
    QTest::newRow("grows and fits") << false << 0.0 << 120 << false << "keeps";
    QTest::newRow("shrinks") << false << 0.0 << -120 << false << "keeps";
    QTest::newRow("grows past the window's margin") << false << 0.0 << 320 << false << "rises to fit";
    QTest::newRow("grows taller than the window") << false << 0.0 << 900 << false << "rises to fit";
    QTest::newRow("aligned high, grows") << false << -0.5 << 120 << false << "keeps";
    QTest::newRow("grows, then the window is resized") << false << 0.0 << 120 << true << "placed anew";
    QTest::newRow("a sheet grows") << true << 0.0 << 120 << false << "on the bottom edge";
  }
  void aShownCardKeepsItsTop() {
    QFETCH(bool, sheet);
    QFETCH(double, alignY);
    QFETCH(int, grows);
    QFETCH(bool, resized);
    QFETCH(QString, then);
    constexpr int kMargin = 24;
    TestWindow w(1000, 600);
    auto* content = new QWidget;
    content->setMinimumWidth(400);
    auto* column = new QVBoxLayout(content);
    auto* button = new QPushButton("Send", content);
    auto* below = new QWidget(content);
    below->setFixedHeight(200);
    column->addWidget(button);
    column->addWidget(below);
    OverlayOptions options;
    options.alignY = alignY;
    DialogFitTest::launch(sheet ? showAppSheet<bool>(&w.root, content, options)
                                : showAppDialog<bool>(&w.root, content, options));
    auto* card = w.overlays->findChild<QWidget*>("overlayCard");
    QVERIFY(card);
    QTRY_VERIFY(button->isVisible());
    TestWait::settled();
    const QRect opened = card->geometry();
    const int room = w.root.height() - opened.height();
    QCOMPARE(opened.top(), sheet ? room : int(room / 2.0 * (1.0 + alignY)));
    below->setFixedHeight(200 + grows);
    TestWait::settled();
    QTRY_VERIFY(card->height() != opened.height());
    if (resized) {
      w.resize(1000, 640);
      TestWait::settled();
    }
    const QRect now = card->geometry();
    const int limit = w.root.height() - kMargin;
    if (then == "keeps") {
      QCOMPARE(now.top(), opened.top());
    } else if (then == "rises to fit") {
      QCOMPARE(now.bottom() + 1, limit);
      QVERIFY(now.top() < opened.top());
      QVERIFY(now.top() >= kMargin);
    } else if (then == "placed anew") {
      QCOMPARE(now.top(), (w.root.height() - now.height()) / 2);
    } else {
      QCOMPARE(now.bottom() + 1, w.root.height());
    }
    w.overlays->closeAll();
  }

  void aPressedControlStaysWhereItWas_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("key");  // 0: a click of the mouse
    for (int i = 0; i < rows().size(); ++i) {
      QTest::addRow("%s, 1400x900, Enter", rows()[i].name) << i << QSize(1400, 900) << int(Qt::Key_Return);
      QTest::addRow("%s, 1100x800, Space", rows()[i].name) << i << QSize(1100, 800) << int(Qt::Key_Space);
      QTest::addRow("%s, 800x600, Space", rows()[i].name) << i << QSize(800, 600) << int(Qt::Key_Space);
      if (!rows()[i].press) QTest::addRow("%s, 1400x900, click", rows()[i].name) << i << QSize(1400, 900) << 0;
    }
  }
  void aPressedControlStaysWhereItWas() {
    QFETCH(int, index);
    QFETCH(QSize, window);
    QFETCH(int, key);
    const Row& row = rows()[index];
    SignedInWindow s(window.width(), window.height());
    QVERIFY(DialogKeysTest::active(s.window));
    const QSet<const QNetworkReply*> before = DialogFitTest::openReplies();
    QWidget* card = row.open(s);
    QVERIFY(card);
    DialogFitTest::settle(before);
    auto* control = card->findChild<QWidget*>(row.control);
    QVERIFY(control && control->isVisible());
    // Where the user aims: the control as Tab brings it into view, the card come to rest.
    control->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    const auto at = [control] { return control->mapToGlobal(QPoint(0, 0)); };
    QVERIFY(TestWait::atRest([&] { return std::optional<QPoint>(at()); }, 100));
    QList<QPointer<QWidget>> stays{control};
    for (const char* name : row.around) {
      auto* w = card->findChild<QWidget*>(name);
      QVERIFY2(w && w->isVisible(), name);
      stays.append(w);
    }
    const auto places = [&stays] {
      QList<QPoint> at;
      for (QWidget* w : stays) at.append(w ? w->mapToGlobal(QPoint(0, 0)) : QPoint(-1, -1));
      return at;
    };
    const QList<QPoint> were = places();
    const int grown = card->height();
    auto* line = card->findChild<QWidget*>(row.line);
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    if (row.press)
      row.press(card);
    else if (key)
      QTest::keyClick(control, Qt::Key(key));
    else
      QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    if (row.then) QVERIFY(row.then(s));
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), TestTiming::held(10000));
    TestWait::settled();
    // The line comes below the control pressed, not above it.
    QVERIFY2(line->mapToGlobal(QPoint(0, 0)).y() >= at().y() + control->height(),
             qPrintable(QString("line at %1, control at %2").arg(line->mapToGlobal(QPoint(0, 0)).y()).arg(at().y())));
    // The line shows: where the window is too short for the card, the card (or its body) rises by
    // no more than the line needs, never more than what came. A card on a page does not move.
    DialogBody* body = nullptr;
    for (QWidget* p = card; p && !body; p = p->parentWidget()) body = qobject_cast<DialogBody*>(p);
    const bool onPage = !s.window.overlays->isAncestorOf(card);
    QVERIFY(body || onPage);
    if (body) {
      const QRect view(body->viewport()->mapToGlobal(QPoint(0, 0)), body->viewport()->size());
      QTRY_VERIFY(view.contains(QRect(line->mapToGlobal(QPoint(0, 0)), line->size())));
    }
    TestWait::settled();
    const QList<QPoint> now = places();
    for (int i = 0; i < stays.size(); ++i) {
      const char* name = i ? row.around[i - 1] : row.control;
      if (window.height() > 600 || onPage) {
        QVERIFY2(now[i] == were[i], qPrintable(QString("%1 from %2,%3 to %4,%5")
                                                   .arg(name)
                                                   .arg(were[i].x())
                                                   .arg(were[i].y())
                                                   .arg(now[i].x())
                                                   .arg(now[i].y())));
      } else {
        QCOMPARE(now[i].x(), were[i].x());
        QVERIFY2(now[i].y() <= were[i].y() && were[i].y() - now[i].y() <= card->height() - grown,
                 qPrintable(QString("%1 from %2 to %3, the card grown by %4")
                                .arg(name)
                                .arg(were[i].y())
                                .arg(now[i].y())
                                .arg(card->height() - grown)));
      }
    }
    s.window.overlays->closeAll();
  }
};

TAVLEN_TEST(PressedControlStaysTest);

#include "test_dialog_fit.moc"
