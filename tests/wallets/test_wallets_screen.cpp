#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "ui/theme.h"
#include "fixture.h"
#include "screens/wallets_screen.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/charts/chart_hover.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "test_timing.h"
#include "widgets/charts/wallet_chart.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/dialog_controls.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "wallet_window.h"

namespace {

const QString kScreenBase = "/api/3005/web3/wallets";
const QString kScreenTron = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";

QList<QWidget*> cards(QWidget* screen) {
  QList<QWidget*> out;
  for (QWidget* w : screen->findChildren<QWidget*>())
    if (w->objectName().startsWith("walletCard_")) out.append(w);
  return out;
}

}  // namespace

// The Wallets tab and its dialogs against the development back end.
class TestWalletsScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  QPointer<WalletsScreen> m_screen;

  DevServer& server() { return m_s->dev.server(); }
  WalletsScreen* open() {
    m_screen = new WalletsScreen;
    m_s->window.nav->push(m_screen);
    return m_screen;
  }
  void waitLoaded() { QTRY_VERIFY(m_screen && !m_screen->isLoading()); }
  QWidget* dialog() { return m_s->window.overlays->topContent(); }
  WalletFormDialog* openAddForm() {
    QTest::mouseClick(child(m_screen, "walletsAddButton"), Qt::LeftButton);
    (void)TestWait::until([&] { return qobject_cast<WalletFormDialog*>(dialog()) != nullptr; });
    return qobject_cast<WalletFormDialog*>(dialog());
  }
  int requestsTo(const QString& path, const QString& method = "GET") {
    int n = 0;
    for (const DevRequest& r : server().requests()) n += r.path == path && r.method == method;
    return n;
  }

 private Q_SLOTS:
  void init() {
    WalletService::resetNetworkCacheForTests();
    m_s = std::make_unique<SignedInWindow>();
  }
  void cleanup() { m_s.reset(); }

  void listsTheWallets() {
    open();
    waitLoaded();
    QCOMPARE(m_screen->header()->subtitle(), QString("7 wallets added"));
    const QList<Wallet> wallets = *m_screen->wallets();
    QTRY_COMPARE(cards(m_screen).size(), 7);
    // A generated wallet has the three fund icons; a watched one only four.
    auto actions = [&](const Wallet& w) {
      QWidget* card = child(m_screen, "walletCard_" + w.id);
      int n = 0;
      for (QWidget* a : card->findChildren<QWidget*>())
        n += a->objectName().startsWith("walletAction_");
      return n;
    };
    QCOMPARE(actions(wallets[0]), 7);
    QCOMPARE(actions(wallets[1]), 4);
    // The BSC wallet has no label.
    QWidget* unnamed = child(m_screen, "walletCard_" + wallets[2].id);
    QCOMPARE(child<TextLabel>(unnamed, "walletName")->text(), QString("Unnamed wallet"));
    QCOMPARE(child<TextLabel>(child(m_screen, "walletCard_" + wallets[0].id), "walletName")->text(), QString("Main USDT"));
    // The network list is read at start for the add form.
    QTRY_VERIFY(WalletService::cachedOrFallbackNetworks().size() > 2);
  }

  // The row icons are graphics: every one stands out at 3:1 from the card, in both themes.
  void rowIconsStandOutFromTheCard_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
  }
  void rowIconsStandOutFromTheCard() {
    QFETCH(bool, dark);
    ThemeController::setDark(dark);
    auto restore = qScopeGuard([] { ThemeController::setDark(true); });
    open();
    waitLoaded();
    QWidget* card = child(m_screen, "walletCard_" + m_screen->wallets()->first().id);
    const QColor ground = AppColors::of(card).surface();
    int seen = 0;
    for (auto* action : card->findChildren<IconButton*>()) {
      if (!action->objectName().startsWith("walletAction_")) continue;
      ++seen;
      QVERIFY2(AppColors::contrast(action->color(), ground) >= 3.0,
               qPrintable(action->objectName() + " " + QString::number(AppColors::contrast(action->color(), ground))));
    }
    QCOMPARE(seen, 7);
  }

  void errorViewAndRetry() {
    server().scriptFault("GET", kScreenBase, DevFault{.status = 500, .body = R"({"message":"down"})"});
    open();
    waitLoaded();
    QCOMPARE(m_screen->error(), std::optional<QString>("Could not load your wallets. Check that the web3 service is running."));
    QCOMPARE(child<TextLabel>(m_screen, "walletsError")->text(), *m_screen->error());
    QCOMPARE(m_screen->header()->subtitle(), QString("Your crypto addresses"));
    clickCentre(child(m_screen, "walletsRetry"));
    waitLoaded();
    QTRY_COMPARE(cards(m_screen).size(), 7);
    QVERIFY(!m_screen->error());
  }

  void unreachableKeepsTheList() {
    open();
    waitLoaded();
    ApiConfig::setApiBase(unreachableApiBase());
    m_screen->_load();
    QTRY_VERIFY(!m_screen->isLoading());
    QCOMPARE(m_screen->error(), std::optional<QString>("Connection error. Check your server."));
    QCOMPARE(m_screen->wallets()->size(), 7);
    QCOMPARE(m_screen->header()->subtitle(), QString("7 wallets added"));
    // The cards stay, under a line that says they could not be read again, with Retry.
    QCOMPARE(cards(m_screen).size(), 7);
    QVERIFY(child(m_screen, "walletCard_" + m_screen->wallets()->first().id)->isVisibleTo(m_screen));
    QVERIFY(child(m_screen, "walletsStale")->isVisibleTo(m_screen));
    QCOMPARE(child<TextLabel>(m_screen, "walletsStaleText")->text(), *m_screen->error());
    QVERIFY(child(m_screen, "walletsStaleRetry")->isVisibleTo(m_screen));
    // A reload answered with nothing clears it.
    ApiConfig::setApiBase(m_s->dev.apiBase());
    server().scriptFault("GET", kScreenBase, DevFault{.status = 404, .body = "{}"});
    m_screen->_load();
    QTRY_VERIFY(!m_screen->isLoading());
    QVERIFY(!m_screen->wallets());
    QCOMPARE(m_screen->header()->subtitle(), QString("Your crypto addresses"));
  }

  // A quiet read that overtakes a load still out (the add form reading the list again while the
  // screen loads it) ends that load when it fails: the spinner goes, over a list or over nothing.
  void aQuietReadThatOvertakesALoadEndsIt_data() {
    QTest::addColumn<bool>("listShown");
    QTest::newRow("over the list") << true;
    QTest::newRow("over a failure") << false;
  }
  void aQuietReadThatOvertakesALoadEndsIt() {
    QFETCH(bool, listShown);
    if (!listShown) server().scriptFault("GET", kScreenBase, DevFault{.status = 500, .body = R"({"message":"down"})"});
    open();
    waitLoaded();
    QCOMPARE(m_screen->wallets() != nullptr, listShown);
    WalletFormDialog* form = openAddForm();
    QVERIFY(form);
    // The screen's load, slow; while it is out, the form's read finds no server.
    server().scriptFault("GET", kScreenBase, DevFault{.gated = true});
    m_screen->_load();
    QVERIFY(m_screen->isLoading());
    QTRY_COMPARE(server().heldAt("GET", kScreenBase), 1);
    ApiConfig::setApiBase(unreachableApiBase());
    Q_EMIT form->listRead({});
    QTRY_VERIFY(!m_screen->isLoading());
    QCOMPARE(m_screen->error(), std::optional<QString>("Connection error. Check your server."));
    QCOMPARE(m_screen->wallets() != nullptr, listShown);
    QVERIFY(child(m_screen, listShown ? "walletsStale" : "walletsError")->isVisibleTo(m_screen));
    // The overtaken load's answer changes nothing.
    ApiConfig::setApiBase(m_s->dev.apiBase());
    QCOMPARE(server().release("GET", kScreenBase), 1);
    QTRY_COMPARE(Http::inFlightForTests(), 0);
    QVERIFY(!m_screen->isLoading());
    QVERIFY(child(m_screen, listShown ? "walletsStale" : "walletsError")->isVisibleTo(m_screen));
  }

  // Adding, renaming or deleting a wallet changes its card alone: the card with the focus is the
  // same widget, keeps the focus, and stays at its height on screen: the list does not move under
  // the reader.
  void changesKeepTheFocusedCardAndThePlace_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << "add";
    QTest::newRow("rename the focused one") << "rename";
    QTest::newRow("delete a later one") << "delete";
  }
  void changesKeepTheFocusedCardAndThePlace() {
    QFETCH(QString, change);
    m_s->window.root.resize(900, 560);
    m_s->window.nav->setGeometry(m_s->window.root.rect());
    open();
    waitLoaded();
    QTRY_COMPARE(cards(m_screen).size(), 7);
    auto* scroll = m_screen->findChild<QScrollArea*>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
    const Wallet fifth = m_screen->wallets()->at(4);
    QPointer<QWidget> card = child(m_screen, "walletCard_" + fifth.id);
    scroll->ensureWidgetVisible(card);
    card->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(card->hasFocus());
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    const int place = card->mapTo(card->window(), QPoint()).y();

    if (change == "add") {
      QVERIFY(!QCoro::waitFor(WalletService().create(kScreenTron, "Added meanwhile", "TRC20")));
    } else if (change == "rename") {
      QVERIFY(!QCoro::waitFor(WalletService().updateLabel(fifth.id, "Renamed in place")));
    } else {
      QVERIFY(!QCoro::waitFor(WalletService().deleteWallet(m_screen->wallets()->at(6).id)));
    }
    m_screen->_load();  // what the tab does after each of its own writes
    // No spinner in place of the cards while it reads.
    QVERIFY(card && card->isVisibleTo(m_screen));
    waitLoaded();
    QTRY_COMPARE(cards(m_screen).size(), change == "add" ? 8 : change == "delete" ? 6 : 7);
    QVERIFY(card);
    QCOMPARE(QApplication::focusWidget(), card.data());
    QCOMPARE(card->mapTo(card->window(), QPoint()).y(), place);
    if (change == "rename") QCOMPARE(child<TextLabel>(card, "walletName")->text(), QString("Renamed in place"));
  }

  void emptyList() {
    server().scriptFault("GET", kScreenBase, DevFault{.status = 200, .body = R"({"data":[]})"});
    open();
    waitLoaded();
    QCOMPARE(m_screen->header()->subtitle(), QString("0 wallets added"));
    QVERIFY(child(m_screen, "walletsEmpty"));
  }

  void formValidation_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("error");
    const QString longLabel(61, QChar('x'));
    QTest::newRow("empty address") << "TRC20" << "   " << "" << "Please enter the wallet address.";
    QTest::newRow("bad tron") << "TRC20" << "T123" << ""
                              << QString::fromUtf8("Invalid TRC20 address \u2014 expected T followed by 33 base58 characters.");
    QTest::newRow("bad bsc") << "BSC" << kScreenTron << ""
                             << QString::fromUtf8("Invalid BSC address \u2014 expected 0x followed by 40 hex characters.");
    QTest::newRow("bad polygon") << "POLYGON" << "0x12" << ""
                                 << QString::fromUtf8("Invalid POLYGON address \u2014 expected 0x followed by 40 hex characters.");
    QTest::newRow("bad solana") << "SOLANA" << "abc" << ""
                                << QString::fromUtf8("Invalid Solana address \u2014 expected 32\u201344 base58 characters.");
    QTest::newRow("label too long") << "TRC20" << kScreenTron << longLabel << "Label must be at most 60 characters.";
    QTest::newRow("trimmed address passes") << "TRC20" << "  " + kScreenTron + "  " << QString(60, QChar('y')) << "";
  }
  void formValidation() {
    QFETCH(QString, network);
    QFETCH(QString, address);
    QFETCH(QString, label);
    QFETCH(QString, error);
    WalletFormDialog form;
    QTRY_VERIFY(form.networks().size() > 2);
    for (const NetworkInfo& n : form.networks())
      if (n.network == network) form.chooseNetwork(n);
    QCOMPARE(form.network(), network);
    child<TextField>(&form, "walletFormAddress")->setText(address);
    child<TextField>(&form, "walletFormLabel")->setText(label);
    QCOMPARE(form._validate().value_or(QString()), error);
    // Generating checks nothing, not even the label.
    if (!form._watchOnlyNetwork()) {
      form.setGenerate(true);
      QVERIFY(!form._validate());
    }
  }

  void formWatchOnlyNetworks() {
    QCoro::waitFor(AuthService::logout());
    WalletFormDialog form;  // signed out: the two-entry fallback, TRC20 chosen
    QCOMPARE(form.networks(), WalletService::fallbackNetworks());
    QCOMPARE(form.network(), QString("TRC20"));
    form.setGenerate(true);
    QVERIFY(form.generate());
    // A watch-only network turns generation off and explains why.
    form.chooseNetwork(NetworkInfo{"SOLANA", "SOL", "solana"});
    QVERIFY(!form.generate());
    QVERIFY(form._watchOnlyNetwork());
    QVERIFY(!child<QWidget>(&form, "walletFormGenerate")->isEnabled());
    QCOMPARE(child<TextLabel>(&form, "walletFormWatchNote")->text(),
             QString::fromUtf8("Solana is tracked watch-only \u2014 add an address you already control."));
    QCOMPARE(child<TextField>(&form, "walletFormAddress")->edit()->placeholderText(), QString::fromUtf8("Base58 address\u2026"));
    // The watch-only rule goes by the address type, the hint by the code.
    form.chooseNetwork(NetworkInfo{"TRC20", "TRX", "tron"});
    QVERIFY(!form._watchOnlyNetwork());
    QCOMPARE(child<TextField>(&form, "walletFormAddress")->edit()->placeholderText(), QString::fromUtf8("T\u2026"));
  }

  void formSwitchesToTheServicesFirstNetwork() {
    server().scriptFault("GET", kScreenBase + "/meta/networks", DevFault{.status = 200, .body = R"({"data":[{"network":"BSC","nativeSymbol":"BNB","addressType":"evm"}]})"});
    WalletFormDialog form;
    QTRY_COMPARE(form.network(), QString("BSC"));
    QCOMPARE(child<TextField>(&form, "walletFormAddress")->edit()->placeholderText(), QString::fromUtf8("0x\u2026"));
  }

  void addWatchedWallet() {
    open();
    waitLoaded();
    WalletFormDialog* form = openAddForm();
    QVERIFY(form);
    // A refused add keeps the dialog open with what was typed.
    child<TextField>(form, "walletFormAddress")->setText("T123");
    clickCentre(child(form, "walletFormSubmit"));
    QVERIFY(form->errorText());
    QCOMPARE(requestsTo(kScreenBase, "POST"), 0);

    child<TextField>(form, "walletFormAddress")->setText(kScreenTron);
    child<TextField>(form, "walletFormLabel")->setText("Ledger");
    clickCentre(child(form, "walletFormSubmit"));
    QTRY_VERIFY(!dialog());
    QCOMPARE(AppToast::currentText(), QString("Wallet added"));
    QTRY_COMPARE(m_screen->wallets() ? m_screen->wallets()->size() : 0, 8);
    QCOMPARE(m_screen->header()->subtitle(), QString("8 wallets added"));

    // The same address again: the back end refuses and the dialog says why.
    form = openAddForm();
    QVERIFY(form);
    child<TextField>(form, "walletFormAddress")->setText(kScreenTron);
    clickCentre(child(form, "walletFormSubmit"));
    QTRY_VERIFY(form->errorText());
    QVERIFY(!form->isSaving());
    QCOMPARE(child<TextField>(form, "walletFormAddress")->text(), kScreenTron);
  }

  void generateOpensTheDepositStep() {
    open();
    waitLoaded();
    WalletFormDialog* form = openAddForm();
    QVERIFY(form);
    clickCentre(child(form, "walletFormGenerate"));
    QVERIFY(form->generate());
    clickCentre(child(form, "walletFormSubmit"));
    QTRY_COMPARE(AppToast::currentText(), QString("Wallet generated"));
    // The deposit step follows over the tab while the list reloads underneath.
    QTRY_VERIFY(dialog() && !qobject_cast<WalletFormDialog*>(dialog()));
    QTRY_COMPARE(m_screen->wallets() ? m_screen->wallets()->size() : 0, 8);
  }

  void renameDialog() {
    open();
    waitLoaded();
    const Wallet first = m_screen->wallets()->first();
    clickCentre(child(child(m_screen, "walletCard_" + first.id), "walletAction_Rename"));
    QTRY_VERIFY(qobject_cast<RenameWalletDialog*>(dialog()));
    auto* rename = static_cast<RenameWalletDialog*>(dialog());
    QCOMPARE(child<TextField>(rename, "renameWalletLabel")->text(), QString("Main USDT"));
    child<TextField>(rename, "renameWalletLabel")->setText(QString(61, QChar('x')));
    clickCentre(child(rename, "renameWalletSave"));
    QCOMPARE(rename->errorText(), std::optional<QString>("Label must be at most 60 characters."));
    QCOMPARE(requestsTo(kScreenBase + "/" + first.id, "PATCH"), 0);
    // An empty label is sent: the wallet becomes unnamed.
    child<TextField>(rename, "renameWalletLabel")->setText("");
    clickCentre(child(rename, "renameWalletSave"));
    QTRY_VERIFY(!dialog());
    QCOMPARE(AppToast::currentText(), QString("Wallet updated"));
    QTRY_VERIFY(!m_screen->isLoading() && m_screen->wallets() && !m_screen->wallets()->first().label);
    QTRY_COMPARE(child<TextLabel>(child(m_screen, "walletCard_" + first.id), "walletName")->text(), QString("Unnamed wallet"));
  }

  void deleteAfterConfirmation() {
    open();
    waitLoaded();
    const Wallet target = m_screen->wallets()->at(1);
    clickCentre(child(child(m_screen, "walletCard_" + target.id), "walletAction_Delete"));
    QTRY_VERIFY(qobject_cast<DeleteWalletDialog*>(dialog()));
    QCOMPARE(child<TextLabel>(dialog(), "deleteWalletMessage")->text(),
             QString("\"Cold storage\" and all of its stored transactions will be removed. This cannot be undone."));
    clickCentre(child(dialog(), "deleteWalletCancel"));
    QTRY_VERIFY(!dialog());
    QCOMPARE(requestsTo(kScreenBase + "/" + target.id, "DELETE"), 0);

    clickCentre(child(child(m_screen, "walletCard_" + target.id), "walletAction_Delete"));
    QTRY_VERIFY(qobject_cast<DeleteWalletDialog*>(dialog()));
    clickCentre(child(dialog(), "deleteWalletConfirm"));
    QTRY_COMPARE(AppToast::currentText(), QString("Wallet deleted"));
    QTRY_COMPARE(m_screen->wallets() ? m_screen->wallets()->size() : 0, 6);

    // No connection: said plainly, and the list stays.
    const Wallet other = m_screen->wallets()->first();
    QTRY_VERIFY(child(m_screen, "walletCard_" + other.id));
    clickCentre(child(child(m_screen, "walletCard_" + other.id), "walletAction_Delete"));
    QTRY_VERIFY(qobject_cast<DeleteWalletDialog*>(dialog()));
    ApiConfig::setApiBase(unreachableApiBase());
    clickCentre(child(dialog(), "deleteWalletConfirm"));
    QTRY_COMPARE(AppToast::currentText(), QString("Connection error. Check your server."));
    QCOMPARE(m_screen->wallets()->size(), 6);
  }

  // One wallet the list cannot read (no id, a network of another kind, not a record): that wallet
  // alone is left out, the other cards stay, and a line says how many.
  void aWalletThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no id") << "_id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("network a number") << "network" << QJsonValue(20);
    QTest::newRow("not a record") << "" << QJsonValue("w");
  }
  void aWalletThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    open();
    waitLoaded();
    const QList<Wallet> all = *m_screen->wallets();
    QTRY_COMPARE(cards(m_screen).size(), 7);
    auto* line = child(m_screen, "walletsLeftOut");
    QVERIFY(!line->isVisibleTo(m_screen));
    QCOMPARE(m_screen->header()->subtitle(), QString("7 wallets added"));
    server().changeRow({kScreenBase, "_id", all[1].id, member, value});
    // The tab opened again reads the changed list.
    open();
    waitLoaded();
    QVERIFY(!m_screen->error());
    QCOMPARE(m_screen->wallets()->size(), 6);
    QTRY_COMPARE(cards(m_screen).size(), 6);
    QVERIFY(!m_screen->findChild<QWidget*>("walletCard_" + all[1].id));
    QVERIFY(child(m_screen, "walletCard_" + all[2].id)->isVisibleTo(m_screen));
    line = child(m_screen, "walletsLeftOut");
    QTRY_VERIFY(line->isVisibleTo(m_screen));
    QCOMPARE(child<TextLabel>(m_screen, "walletsLeftOutText")->text(), QString("1 wallet could not be read."));
    QVERIFY(!child(m_screen, "walletsEmpty")->isVisibleTo(m_screen));
    // The header counts every wallet added, and says how many of them could not be read.
    QCOMPARE(m_screen->header()->subtitle(), QString::fromUtf8("7 wallets added \u00b7 1 could not be read"));
  }

  // A delete whose answer is lost is checked by reading the list again; a list with a wallet left out
  // cannot say the deleted one is gone (it may be the one left out), so the outcome stays unknown.
  void aDeleteIsNotSeenLandedInAListWithWalletsLeftOut() {
    open();
    waitLoaded();
    const Wallet target = m_screen->wallets()->at(1);
    QTRY_VERIFY(child(m_screen, "walletCard_" + target.id));
    // The check gives up soon, so the row does not sit out the program's limit.
    WriteFlow::setConfirmTimeLimitForTests(TestTiming::held(400));
    const auto restore = qScopeGuard([] { WriteFlow::setConfirmTimeLimitForTests(0); });
    // The delete never reaches the back end, and the wallet's row comes back unreadable.
    server().scriptFault("DELETE", kScreenBase + "/" + target.id, DevFault{.status = 503, .drop = true});
    server().changeRow({kScreenBase, "_id", target.id, "network", QJsonValue(20)});
    clickCentre(child(child(m_screen, "walletCard_" + target.id), "walletAction_Delete"));
    QTRY_VERIFY(qobject_cast<DeleteWalletDialog*>(dialog()));
    clickCentre(child(dialog(), "deleteWalletConfirm"));
    QTRY_VERIFY(m_screen->isDeleting(target.id));
    QTRY_VERIFY_WITH_TIMEOUT(!m_screen->isDeleting(target.id), 10000);
    QCOMPARE(AppToast::currentText(), WalletsScreen::kMayHaveDeleted);
    QVERIFY(!AppToast::currentIsSuccess());
  }

  // A generate whose answer is lost takes a deposit wallet on its network that was not known before
  // as the new one. Wallets known from a list with one left out are not what was there: the one
  // left out, read now, would pass for the new one, so nothing is taken and the outcome stays unknown.
  void aGenerateIsNotSeenInAWalletLeftOutBefore() {
    open();
    waitLoaded();
    const QList<Wallet> all = *m_screen->wallets();
    const auto custodial = std::find_if(all.begin(), all.end(), [](const Wallet& w) { return w.isCustodial(); });
    QVERIFY(custodial != all.end());
    const Wallet held = *custodial;
    // The tab opened again reads the deposit wallet as a row it cannot read.
    server().scriptFault("GET", kScreenBase,
                         DevFault{.status = 200, .body = R"({"data":[{"_id":")" + held.id.toUtf8() + R"(","network":5}]})"});
    open();
    waitLoaded();
    QTRY_VERIFY(child(m_screen, "walletsLeftOut")->isVisibleTo(m_screen));
    WriteFlow::setConfirmTimeLimitForTests(TestTiming::held(400));
    const auto restore = qScopeGuard([] { WriteFlow::setConfirmTimeLimitForTests(0); });
    // The generate never reaches the back end.
    server().scriptFault("POST", kScreenBase + "/generate", DevFault{.status = 503, .drop = true});
    QPointer<WalletFormDialog> form = openAddForm();
    QVERIFY(form);
    clickCentre(child(form, "walletFormGenerate"));
    if (form->network() != held.network) clickCentre(child(form, "walletFormNetwork_" + held.network));
    QCOMPARE(form->network(), held.network);
    clickCentre(child(form, "walletFormSubmit"));
    QTRY_VERIFY(!form || form->isSaving());
    QTRY_VERIFY_WITH_TIMEOUT(!form || !form->isSaving(), 10000);
    QVERIFY(AppToast::currentText() != QString("Wallet generated"));
    QVERIFY(form);
    QCOMPARE(qobject_cast<WalletFormDialog*>(dialog()), form);
    QVERIFY(child(form, "walletFormError")->isVisibleTo(form));
  }

  void deleteMessageNamesUnnamedByAddress() {
    Wallet w;
    w.address = "0123456789abcdefXYZ";
    QCOMPARE(DeleteWalletDialog::message(w),
             QString::fromUtf8("\"01234567\u2026defXYZ\" and all of its stored transactions will be removed. This cannot be undone."));
  }

  void copyAddress() {
    open();
    waitLoaded();
    const Wallet first = m_screen->wallets()->first();
    clickCentre(child(child(m_screen, "walletCard_" + first.id), "walletAction_Copy"));
    QCOMPARE(AppToast::currentText(), QString("Address copied to clipboard"));
  }

  void narrowWhitelistButton() {
    m_s->window.resize(650, 700);
    open();
    waitLoaded();
    auto* button = child<QWidget>(m_screen, "walletsWhitelistButton");
    QTRY_COMPARE(shownToolTip(button), QString("Withdrawal whitelist"));
  }

  void txShort_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << QByteArray("{}") << "";
    QTest::newRow("14 whole") << QByteArray(R"({"txHash":"0x123456789abc"})") << "0x123456789abc";
    QTest::newRow("15 shortened") << QByteArray(R"({"txHash":"0x123456789abcd"})")
                                  << QString::fromUtf8("0x123456\u202689abcd");
    QTest::newRow("number") << QByteArray(R"({"txHash":12})") << "12";
  }
  void txShort() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QCOMPARE(WalletsScreen::_txShort(QJsonDocument::fromJson(reply).object()), shown);
  }

  void networkColours_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QRgb>("rgb");
    QTest::newRow("erc20") << "erc20" << QRgb(0xFF7B9CF4u);
    QTest::newRow("bsc") << "BSC" << QRgb(0xFFF0B90Bu);
    QTest::newRow("polygon") << "POLYGON" << QRgb(0xFF8247E5u);
    QTest::newRow("base") << "BASE" << QRgb(0xFF0052FFu);
    QTest::newRow("trc20") << "TRC20" << QRgb(0xFFFF5C5Cu);
    QTest::newRow("arbitrum") << "ARBITRUM" << QRgb(0xFFFF5C5Cu);
    QTest::newRow("solana") << "SOLANA" << QRgb(0xFFFF5C5Cu);
  }
  void networkColours() {
    QFETCH(QString, network);
    QFETCH(QRgb, rgb);
    QCOMPARE(WalletsScreen::_networkColorFor(network).rgba(), rgb);
  }
};

// The portfolio card: what it asks for and what its body shows.
class TestWalletChartCard : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  QString historyQuery() { return m_s->dev.server().lastRequest(kScreenBase + "/history").query.query(); }
  void answer(const QByteArray& data) {
    m_s->dev.server().scriptFault("GET", kScreenBase + "/history", DevFault{.status = 200, .body = "{\"data\":" + data + "}"});
  }

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  void loadsRangesAndWallets() {
    Wallet a, b;
    a.id = "65f1a9c00000000000000001";
    a.network = "TRC20";
    b.id = "65f1a9c00000000000000002";
    b.network = "ERC20";
    WalletChart chart({a, b});
    chart.resize(800, 420);
    chart.show();
    QTRY_VERIFY(chart.data());
    QCOMPARE(historyQuery(), QString("type=1w"));
    QVERIFY(chart.hoverArea()->isVisible());
    chart._setType("24h");
    QVERIFY(!chart.data());  // the spinner while the new range loads
    QTRY_VERIFY(chart.data());
    QCOMPARE(historyQuery(), QString("type=24h"));
    const int asked = int(m_s->dev.server().requests().size());
    chart._setType("24h");
    QCOMPARE(int(m_s->dev.server().requests().size()), asked);
    chart._setWallet(b.id);
    QTRY_VERIFY(chart.data());
    QCOMPARE(historyQuery(), "type=24h&walletId=" + b.id);
    // The chosen wallet is deleted: back to all wallets.
    chart.setWallets({a});
    QCOMPARE(chart.walletId(), std::nullopt);
    QTRY_VERIFY(chart.data());
    QCOMPARE(historyQuery(), QString("type=24h"));
  }

  void bodyStates_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    QTest::newRow("no points") << QByteArray(R"({"points":[]})")
                               << "No chart data yet.\nAdd a wallet and its history will appear here.";
    QTest::newRow("one point") << QByteArray(R"({"points":[{"t":1,"usd":5}]})")
                               << QString::fromUtf8("Not enough history yet \u2014 check back soon.");
    QTest::newRow("syncing") << QByteArray(R"({"syncing":true,"points":[]})")
                             << QString::fromUtf8("Indexing your wallets\u2026\nThis first sync can take a minute.");
    QTest::newRow("not an object") << QByteArray("[]") << "Unexpected response. Please try again.";
    QTest::newRow("unreadable points") << QByteArray(R"({"points":[{"usd":"5"}]})") << "Could not load the chart.";
  }
  void bodyStates() {
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    answer(data);
    WalletChart chart;
    chart.resize(800, 400);
    chart.show();
    QTRY_COMPARE(chart.bodyMessage(), message);
  }

  void changeChip() {
    answer(R"({"points":[{"t":1000,"usd":200},{"t":2000,"usd":150}]})");
    WalletChart chart;
    chart.show();
    QTRY_VERIFY(chart.data());
    QVERIFY(!chart.changeIsUp());
    QVERIFY(chart.changeText().endsWith(" (25.00%)"));
    QVERIFY(chart.changeText().contains("50"));
  }

  void errorKeepsTheSeriesAndRetry() {
    WalletChart chart;
    chart.show();
    QTRY_VERIFY(chart.data());
    m_s->dev.server().scriptFault("GET", kScreenBase + "/history", DevFault{.status = 500, .body = "{}"});
    const int asked = m_s->dev.sent(kScreenBase + "/history", "GET");
    chart._load();
    QTRY_VERIFY(m_s->dev.sent(kScreenBase + "/history", "GET") > asked);
    QVERIFY(TestWait::noRequestOut());  // the failure has come
    QTest::qWait(0);
    QVERIFY(chart.data());
    QVERIFY(!chart.error());
    // The series kept is said to be from before, with Retry.
    auto* line = chart.findChild<QWidget*>("walletChartStale");
    QVERIFY(line && line->isVisibleTo(&chart));
    clickCentre(chart.findChild<QWidget*>("walletChartStaleRetry"));
    QTRY_VERIFY(!line->isVisibleTo(&chart));
    QVERIFY(chart.data());
    // After a range change the error shows, with Retry.
    m_s->dev.server().scriptFault("GET", kScreenBase + "/history", DevFault{.status = 500, .body = "{}"});
    chart._setType("1m");
    QTRY_COMPARE(chart.error(), std::optional<QString>("Could not load the chart."));
    auto* retry = chart.findChild<QAbstractButton*>("walletChartRetry");
    QVERIFY(retry && retry->isVisible());
    clickCentre(retry);
    QTRY_VERIFY(chart.data());
    QVERIFY(!chart.error());
  }
};

TAVLEN_TEST(TestWalletsScreen);
TAVLEN_TEST(TestWalletChartCard);
#include "test_wallets_screen.moc"
