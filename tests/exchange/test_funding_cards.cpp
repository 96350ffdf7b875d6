/*
 * Tests the exchange funding widgets in three groups. TestFundingRules covers the pure rules with
 * no server: picker filtering, network choice, number reading, withdrawal checks and money
 * formatting. The other two classes drive the deposit and crypto withdrawal cards, and the toman
 * withdrawal card, inside a signed-in window that talks to the development back end. Each card
 * class builds a new SignedInWindow in init and destroys it in cleanup, so scripted answers, held
 * requests and the m_changed counter start fresh for every test function and data row.
 * Out-of-order answers are forced by holding a request on the server (gated), sending a later one,
 * then releasing the first.
 */
#include <QApplication>
#include <algorithm>
#include <QJsonDocument>
#include <QLineEdit>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QScopeGuard>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "fixture.h"
#include "routes_exchange.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/number_text.h"
#include "services/api_error.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/prefs.h"
#include "services/address_check.h"
#include "ui/text_label.h"
#include "widgets/exchange/asset_picker_dialog.h"
#include "widgets/exchange/deposit_address_card.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/qr_code.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

namespace {

// Joined with kConnPath, this id forms every route the toman tests script answers on, such as
// kConnPath + kTomanConn + "/orderbook".
const QString kTomanConn = "cx-1";  // toman withdrawals, three bank accounts
// The connection whose deposit-assets, deposit-address, withdraw and transfers routes the
// selector-card tests script and count.
const QString kIntlConn = "cx-2";
// A destination the exchange takes, so that a withdrawal whose answer is dropped is carried out.
const QString kBtcAddress = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
// Prefix shared by every scripted route: connection id plus a tail, for example kConnPath +
// kIntlConn + "/withdraw".
const QString kConnPath = "/api/3006/exchange/connections/";

// Clicks at the centre of the widget so the press lands on the widget itself, as a user's would; a
// null widget is recorded as a failure before any click is sent.
void fundClick(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Builds an asset from its code and an optional display name; the third member stays
// default-constructed, which is all the picker and card selection read in these tests.
DepositAsset fundAsset(const QString& code, const QString& name = {}) { return DepositAsset{code, name, {}}; }

// Keeps the codes in list order, so comparing the result also checks the order the filter or
// dialog returned.
QStringList fundCodes(const QList<DepositAsset>& assets) {
  QStringList out;
  for (const DepositAsset& a : assets) out << a.asset;
  return out;
}

// Sets only the asset and its free amount. The asset case varies between tests ("usdt" and
// "USDT"), and the cards still match it to the chosen asset, as the MAX labels below show.
ExchangeHolding fundHolding(const QString& asset, double free) {
  ExchangeHolding h;
  h.asset = asset;
  h.free = free;
  return h;
}

QString fundLabel(QWidget* parent, const QString& name) {
  auto* l = parent ? parent->findChild<TextLabel*>(name) : nullptr;
  return l ? l->text() : QString("<none>");
}

}  // namespace

// The rules the funding cards are built on, without a server.
class TestFundingRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The query is trimmed and matched without regard to case against both code and name, and
  // matches keep the input order: "  BTC " gives BTC and WBTC, "wrapped" hits only the name
  // "Wrapped BTC", and "usd" hits USDT and USDC ahead of anything later in the list.
  void pickerFilter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty shows all, in order") << "" << QStringList{"USDT", "BTC", "WBTC", "USDC"};
    QTest::newRow("blanks and capitals") << "  BTC " << QStringList{"BTC", "WBTC"};
    QTest::newRow("name match keeps order") << "wrapped" << QStringList{"WBTC"};
    QTest::newRow("inside a word") << "usd" << QStringList{"USDT", "USDC"};
    QTest::newRow("no match") << "doge" << QStringList{};
  }
  // Calls the static filter directly on a fixed four-asset list, so only the filtering rule is
  // tested, not the dialog.
  void pickerFilter() {
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    const QList<DepositAsset> assets{fundAsset("USDT", "Tether"), fundAsset("BTC", "Bitcoin"),
                                     fundAsset("WBTC", "Wrapped BTC"), fundAsset("USDC", "USD Coin")};
    QCOMPARE(fundCodes(AssetPickerDialog::filter(assets, query)), shown);
  }

  // The placeholder counts every asset given to the dialog ("Search 3 assets…"), not the rows
  // currently shown. The empty-state label appears when a query matches nothing and hides again
  // when the query is cleared. The dialog's size hint stays within kMaxHeight.
  void pickerDialog() {
    AssetPickerDialog dialog({fundAsset("USDT", "Tether"), fundAsset("BTC", "Bitcoin"), fundAsset("ETH", "Ether")});
    dialog.show();
    QCOMPARE(dialog.search()->edit()->placeholderText(), QString::fromUtf8("Search 3 assets\u2026"));
    dialog.search()->setText("zzz");
    QVERIFY(dialog.shown().isEmpty());
    QVERIFY(child(&dialog, "assetPickerEmpty")->isVisibleTo(&dialog));
    // The hint keeps counting all assets while filtering; clearing restores the whole list.
    QCOMPARE(dialog.search()->edit()->placeholderText(), QString::fromUtf8("Search 3 assets\u2026"));
    dialog.search()->setText("");
    QCOMPARE(fundCodes(dialog.shown()), (QStringList{"USDT", "BTC", "ETH"}));
    QVERIFY(!child(&dialog, "assetPickerEmpty")->isVisibleTo(&dialog));
    QVERIFY(dialog.sizeHint().height() <= AssetPickerDialog::kMaxHeight);

    // With no assets at all the placeholder says 0 and the empty-state label shows at once,
    // without any query typed.
    AssetPickerDialog none({});
    QCOMPARE(none.search()->edit()->placeholderText(), QString::fromUtf8("Search 0 assets\u2026"));
    QVERIFY(child(&none, "assetPickerEmpty")->isVisibleTo(&none));
  }

  // Enter in the search takes the only match, or the first of several; with none, or nothing typed
  // (the first row is no choice of the user's), it stays open.
  void pickerEnterPicks_data() {
    // Each row's query is typed into the search box and then Return is pressed.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("picked");  // empty: nothing picked, the picker stays
    QTest::newRow("only match") << "bitcoin" << "BTC";
    QTest::newRow("first of several") << "btc" << "BTC";
    QTest::newRow("nothing typed") << "" << "";
    QTest::newRow("no match") << "doge" << "";
  }
  // pick is an asynchronous task, started through TestAwait so the test can watch it. Its value is
  // an optional holding an optional: the outer one is set once the task has returned, the inner
  // one once an asset was chosen. When nothing should be picked, the test lets events settle and
  // checks that the task is still running and the dialog is still the one open overlay.
  void pickerEnterPicks() {
    QFETCH(QString, query);
    QFETCH(QString, picked);
    TestWindow window(900, 700);
    auto outcome = TestAwait::start(AssetPickerDialog::pick(
        window.nav, {fundAsset("USDT", "Tether"), fundAsset("BTC", "Bitcoin"), fundAsset("WBTC", "Wrapped BTC"),
                     fundAsset("ETH", "Ether")}));
    AssetPickerDialog* dialog = nullptr;
    // The dialog opens asynchronously under the window root, so the lookup is retried until it
    // appears.
    QTRY_VERIFY((dialog = window.root.findChild<AssetPickerDialog*>()) != nullptr);
    dialog->search()->setText(query);
    QTest::keyClick(dialog->search()->edit(), Qt::Key_Return);
    if (picked.isEmpty()) {
      QVERIFY(TestWait::quiet());
      QVERIFY(!outcome->done);
      QCOMPARE(window.overlays->count(), 1);
      return;
    }
    QTRY_VERIFY(outcome->done);
    QVERIFY(outcome->value && outcome->value->has_value());
    // For "btc" both BTC and WBTC match; Return takes the first in list order, which is BTC.
    QCOMPARE((*outcome->value)->asset, picked);
  }

  // A network count of -1 means no address information at all; an index of -1 means nothing is
  // selected. Both give no network, as does an empty list. An index past the end is clamped to the
  // last network: three networks with index 7 gives N2.
  void selectedNetwork_data() {
    QTest::addColumn<int>("networks");  // -1: no information
    QTest::addColumn<int>("index");     // -1: none selected
    QTest::addColumn<QString>("expected");
    QTest::newRow("no information") << -1 << 0 << "";
    QTest::newRow("no index") << 2 << -1 << "";
    QTest::newRow("empty list") << 0 << 0 << "";
    QTest::newRow("in range") << 3 << 1 << "N1";
    QTest::newRow("past the end is the last") << 3 << 7 << "N2";
  }
  // Builds networks named N0 up to N(n-1), so the expected name shows which position
  // fundingSelectedNetwork returned.
  void selectedNetwork() {
    QFETCH(int, networks);
    QFETCH(int, index);
    QFETCH(QString, expected);
    std::optional<DepositAddressInfo> info;
    if (networks >= 0) {
      info = DepositAddressInfo{};
      for (int i = 0; i < networks; ++i) info->networks.append(DepositNetwork{"N" + QString::number(i)});
    }
    const auto n = fundingSelectedNetwork(info, index >= 0 ? std::optional<int>(index) : std::nullopt);
    QCOMPARE(n ? n->network : QString(), expected);
  }

  // fundingReadNumber returns 0 for any text it cannot read as a finite number. "1,5" gives 0
  // because a comma is no decimal point here. "1e999" overflows to infinity and also gives 0. A
  // sign is kept, so "-3" reads as -3 and is left for the amount check to refuse.
  void readNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "12" << 12.0;
    QTest::newRow("decimal") << "0.5" << 0.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("comma") << "1,5" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("infinite") << "1e999" << 0.0;
  }
  // Exact equality is compared, which holds because every value in the table can be represented
  // exactly as a double.
  void readNumber() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(fundingReadNumber(text), value);
  }

  // The checks run in order: a blank address is reported first, even when the amount is also 0.
  // Next the amount must be above 0. Then it must reach the network minimum: 9.99 fails, 10.0
  // passes, and the message prints the minimum as "10.0". Last it must not exceed the available
  // balance: 50.0001 against 50 fails. An available balance of 0 skips that last check, so 1000
  // passes.
  void withdrawChecks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("available");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank address first") << "" << 0.0 << 5.0 << "Enter the destination address.";
    QTest::newRow("zero") << "addr" << 0.0 << 5.0 << "Enter a valid amount.";
    QTest::newRow("negative") << "addr" << -1.0 << 5.0 << "Enter a valid amount.";
    QTest::newRow("below minimum") << "addr" << 9.99 << 50.0 << "Minimum withdrawal is 10.0 USDT.";
    QTest::newRow("exactly the minimum") << "addr" << 10.0 << 50.0 << "";
    QTest::newRow("above available") << "addr" << 50.0001 << 50.0 << "Amount exceeds your available USDT balance.";
    QTest::newRow("all that is free") << "addr" << 50.0 << 50.0 << "";
    QTest::newRow("nothing held skips the balance") << "addr" << 1000.0 << 0.0 << "";
  }
  // Only the network's minimum is set; check returns an optional message, which is turned into an
  // empty string when there is no error.
  void withdrawChecks() {
    QFETCH(QString, address);
    QFETCH(double, amount);
    QFETCH(double, available);
    QFETCH(QString, error);
    DepositNetwork n;
    n.network = "TRC20";
    n.minWithdraw = 10;
    QCOMPARE(WithdrawCard::check(address, amount, n, "USDT", available).value_or(QString()), error);
  }

  // _money rounds to whole tomans with halves going away from zero and groups thousands with
  // commas: 1234567.5 becomes "1,234,568", -2.5 becomes "-3", and 0.4 becomes "0".
  void money_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << 999.0 << "999";
    QTest::newRow("1000") << 1000.0 << "1,000";
    QTest::newRow("half rounds away") << 1234567.5 << "1,234,568";
    QTest::newRow("0.4") << 0.4 << "0";
    QTest::newRow("negative") << -2500.0 << "-2,500";
    QTest::newRow("negative half") << -2.5 << "-3";
  }
  void money() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(TomanWithdrawCard::_money(x), text);
  }

  // _usdtMoney prints at most six decimals with trailing zeros dropped, so 0.1234567 rounds to
  // "0.123457". _floorTo cuts toward zero at the given number of places instead: 0.1234567 to six
  // places is 0.123456, and to zero places is 0. The "1.001 stays" row checks that the floor at
  // six places keeps 1.001 and does not drop a step through floating-point error.
  void usdtAndMax_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("usdt");
    QTest::addColumn<double>("floor6");
    QTest::addColumn<double>("floor0");
    QTest::newRow("12.5") << 12.5 << "12.5" << 12.5 << 12.0;
    QTest::newRow("3") << 3.0 << "3" << 3.0 << 3.0;
    QTest::newRow("seven decimals") << 0.1234567 << "0.123457" << 0.123456 << 0.0;
    QTest::newRow("toman 5000.6") << 5000.6 << "5000.6" << 5000.6 << 5000.0;
    QTest::newRow("1.001 stays") << 1.001 << "1.001" << 1.001 << 1.0;
  }
  // The floor is also checked to never exceed its input, which is what keeps MAX from writing more
  // than is held.
  void usdtAndMax() {
    QFETCH(double, x);
    QFETCH(QString, usdt);
    QFETCH(double, floor6);
    QFETCH(double, floor0);
    QCOMPARE(TomanWithdrawCard::_usdtMoney(x), usdt);
    QCOMPARE(TomanWithdrawCard::_floorTo(x, 6), floor6);
    QVERIFY(TomanWithdrawCard::_floorTo(x, 6) <= x);
    QCOMPARE(TomanWithdrawCard::_floorTo(x, 0), floor0);
  }
};

// The deposit and crypto withdrawal cards against the development back end.
class TestFundingSelectorCards : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  // Counts calls to the callback each withdrawal card is given; tests compare it to the number of
  // times the card should have reported a change to holdings.
  int m_changed = 0;

  DevServer& server() { return m_s->dev.server(); }
  // The content of the topmost open overlay, or null when none is open; tests compare its object
  // name to tell which dialog is showing.
  QWidget* top() { return m_s->window.overlays->topContent(); }
  // Parents the card to the window root, gives it a width (620 unless stated), shows it, and waits
  // until its asset list has been read, so every test starts from a card that has answered its
  // first request.
  template <class Card>
  Card* place(Card* card, int width = 620) {
    card->setParent(&m_s->window.root);
    card->resize(width, 700);
    card->show();
    // QTRY_VERIFY returns from the enclosing function on failure, and place returns a pointer, so
    // the check runs inside a void lambda; on a timeout the failure is recorded and the card is
    // still returned.
    [&] { QTRY_VERIFY(card->assetList().has_value()); }();
    return card;
  }
  // Selects the asset directly, without the picker, then waits up to TestTiming::held(5000) for
  // the network read to finish; tests that need the picker itself open it explicitly.
  void choose(FundingSelectorCard* card, const QString& code) {
    card->_selectAsset(fundAsset(code));
    QVERIFY(TestWait::until([&] { return !card->isLoadingNetworks(); }, TestTiming::held(5000)));
  }
  // A crypto withdrawal card for kIntlConn holding the given holdings, whose callback adds to
  // m_changed.
  WithdrawCard* withdrawCard(QList<ExchangeHolding> holdings) {
    return place(new WithdrawCard(kIntlConn, holdings, [this] { ++m_changed; }));
  }
  // Counts POST requests to any path ending in "/withdraw" among those the server has recorded
  // since it was last cleared.
  int withdrawPosts() {
    int n = 0;
    for (const DevRequest& r : server().requests())
      if (r.method == "POST" && r.path.endsWith("/withdraw")) ++n;
    return n;
  }

 private Q_SLOTS:
  // QtTest runs init before every test function and every data row, so each row gets its own
  // window and back-end session.
  void init() {
    m_s = std::make_unique<SignedInWindow>(1100, 900);
    m_changed = 0;
  }
  // Destroying the window also destroys the cards parented to its root.
  void cleanup() { m_s.reset(); }

  // Before an asset is chosen the network field is dimmed and says "Select asset first". BTC on
  // the development back end has one network, so that network is selected by itself as index 0.
  // Its address panel shows a 132-pixel code, the address, a copy button that raises a toast, and
  // a warning naming the asset and network.
  void depositSingleNetworkSelectsItself() {
    auto* card = place(new DepositAddressCard(kIntlConn));
    QCOMPARE(card->networkField()->contentText(), QString("Select asset first"));
    QVERIFY(card->networkField()->isDimmed());
    choose(card, "BTC");
    QCOMPARE(card->selectedIndex(), std::optional<int>(0));
    QVERIFY(card->addressPanel());
    auto* qr = card->addressPanel()->findChild<QrCodeView*>("depositQr");
    QVERIFY(qr);
    QCOMPARE(qr->text(), QString("bc1qdemo0000000000000000000000000000000"));
    QCOMPARE(qr->width(), 132);
    QCOMPARE(fundLabel(card, "depositAddress"), QString("bc1qdemo0000000000000000000000000000000"));
    fundClick(card->addressPanel()->findChild<QWidget*>("depositCopy"));
    QCOMPARE(AppToast::currentText(), QString("Deposit address copied"));
    auto* warning = card->addressPanel()->findChild<TintBox*>("depositWarning");
    QCOMPARE(warning->text(),
             QString::fromUtf8("Send only BTC on the BTC network to this address \u2014 other assets may be lost."));

    // Several networks: none is chosen until the user picks one.
    choose(card, "USDT");
    QCOMPARE(card->selectedIndex(), std::nullopt);
    QVERIFY(!card->addressPanel());
    QCOMPARE(card->networkField()->contentText(), QString("Select network"));
    QVERIFY(card->networkField()->isTappable());
    // Opens the picker directly and waits for the overlay to come up; option 1's side label shows
    // that network's minimum, and clicking it selects index 1, ERC20.
    card->_openNetworkPicker();
    QTRY_VERIFY(top() && top()->objectName() == "fundingNetworkPicker");
    QCOMPARE(fundLabel(top()->findChild<QWidget*>("fundingNetworkPickerOption1"), "fundingNetworkSide"),
             QString("min 5.0"));
    fundClick(top()->findChild<QWidget*>("fundingNetworkPickerOption1"));
    QTRY_COMPARE(card->selectedIndex(), std::optional<int>(1));
    QCOMPARE(card->networkField()->contentText(), QString("ERC20"));
  }

  // The deposit code carries the memo or tag only where the network's payment link has a field
  // for it; elsewhere it holds the address and the memo shown beside it is the one to type.
  void depositQrCarriesTheMemo_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("qr");
    const QString a = "rDemoXrpAddress7hK2m9QpL4vN";
    QTest::newRow("no memo") << "XRP" << "" << a;
    // A numeric XRP tag becomes the dt parameter of a ripple link. "10a" is not a number, so the
    // code carries only the address.
    QTest::newRow("XRP tag") << "XRP" << "104918" << "ripple:" + a + "?dt=104918";
    QTest::newRow("XRP tag that is no number") << "XRP" << "10a" << a;
    // The Stellar memo is percent-encoded (a space becomes %20) and sent with MEMO_TEXT. The TON
    // comment encodes "&" as %26 so it cannot split the query.
    QTest::newRow("Stellar memo") << "XLM" << "pay me" << "web+stellar:pay?destination=" + a + "&memo=pay%20me&memo_type=MEMO_TEXT";
    QTest::newRow("TON comment") << "ton" << "c&d" << "ton://transfer/" + a + "?text=c%26d";
    // ATOM has no link with a memo field, and a memo holding a zero-width space (U+200B) is not
    // put in the code, so both rows encode only the address.
    QTest::newRow("no field for it") << "ATOM" << "555" << a;
    QTest::newRow("hidden character in the memo") << "XRP" << QString("1049") + QChar(0x200B) + "18" << a;
  }
  // qrText is static, so this runs without a card or any server answer.
  void depositQrCarriesTheMemo() {
    QFETCH(QString, network);
    QFETCH(QString, memo);
    DepositNetwork n;
    n.network = network;
    n.address = "rDemoXrpAddress7hK2m9QpL4vN";
    n.memo = memo;
    QTEST(DepositAddressCard::qrText(n), "qr");
  }

  // On the development back end, DOGE deposits are disabled, SOL has no address, and XRP needs a
  // tag. The disabled network still shows its address with a copy button, under a warning not to
  // send, and its dot is drawn in the down colour. With no address the panel becomes
  // depositNoAddress. XRP shows at least two chips, the tag with its own copy button, and a code
  // that carries the tag.
  void depositDisabledAndMissingAddress() {
    auto* card = place(new DepositAddressCard(kIntlConn));
    choose(card, "DOGE");
    auto* warning = card->addressPanel()->findChild<TintBox*>("depositWarning");
    QCOMPARE(warning->text(), QString("Deposits on DOGE are currently disabled by the exchange. Do not send funds to "
                                      "this address."));
    QCOMPARE(card->networkField()->content()->findChild<FundingDot*>()->color(), AppColors::down());
    QVERIFY(card->addressPanel()->findChild<QWidget*>("depositCopy"));
    choose(card, "SOL");
    QCOMPARE(card->addressPanel()->objectName(), QString("depositNoAddress"));
    choose(card, "XRP");
    QVERIFY(card->addressPanel()->findChildren<Chip*>().size() >= 2);  // network, min
    // The tag stands beside the address as required, and the code carries it.
    QCOMPARE(card->addressPanel()->findChild<TextLabel*>("depositMemo")->text(), QString("104918"));
    QVERIFY(card->addressPanel()->findChild<QWidget*>("depositCopyMemo")->isEnabled());
    QCOMPARE(card->addressPanel()->findChild<QrCodeView*>("depositQr")->text(), QString("ripple:rDemoXrpAddress7hK2m9QpL4vN?dt=104918"));
  }

  // An asset list that could not be read is not offered as an empty picker: a tap reads it again.
  void assetsNotReadAreReadAgainOnATap() {
    const QString path = kConnPath + kIntlConn + "/deposit-assets";
    server().scriptFault("GET", path, DevFault{.status = 500});
    auto* card = place(new DepositAddressCard(kIntlConn));
    QVERIFY(card->assetList() && card->assetList()->isEmpty());
    const int asked = m_s->dev.sent(path, "GET");
    // The tapped signal is emitted directly, so the re-read is tested apart from any mouse
    // handling of the field.
    emit card->findChild<FundingSelectField*>("fundingAssetField")->tapped();
    QTRY_COMPARE(m_s->dev.sent(path, "GET"), asked + 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->window.overlays->count(), 0);
    QVERIFY(card->assetList() && !card->assetList()->isEmpty());
  }

  // An asset the list gave but could not read is left out: the card says how many, and its picker
  // offers the others.
  void anAssetThatCannotBeReadIsLeftOut_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    // changeRow edits the BTC row of the deposit-assets answer in one of three ways: the asset
    // code is dropped, the name becomes the number 5, or the whole row is replaced by the number
    // 7.
    QTest::newRow("no asset") << "asset" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("name a number") << "name" << QJsonValue(5);
    QTest::newRow("not a record") << "" << QJsonValue(7);
  }
  // Whatever way the row breaks, the list drops BTC, counts one row as leftOut and still holds the
  // other assets. The card shows "1 asset could not be read.", and the picker offers exactly the
  // rows that were read, under the same line.
  void anAssetThatCannotBeReadIsLeftOut() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    server().changeRow({kConnPath + kIntlConn + "/deposit-assets", "asset", "BTC", member, value});
    auto* card = place(new DepositAddressCard(kIntlConn));
    const JsonRead::Rows<DepositAsset> assets = *card->assetList();
    QCOMPARE(assets.leftOut, 1);
    QVERIFY(!assets.isEmpty());
    for (const DepositAsset& a : assets) QVERIFY(a.asset != "BTC");
    QTRY_VERIFY(card->findChild<QWidget*>("fundingAssetsLeftOut")->isVisibleTo(card));
    QCOMPARE(card->findChild<TextLabel*>("fundingAssetsLeftOutText")->text(), QString("1 asset could not be read."));
    // The click goes to the asset field's select box, which opens the picker; Escape closes it
    // again.
    QTest::mouseClick(card->assetField()->findChild<QWidget*>("fundingSelectBox"), Qt::LeftButton);
    AssetPickerDialog* picker = nullptr;
    QTRY_VERIFY((picker = m_s->window.root.findChild<AssetPickerDialog*>()) != nullptr);
    QCOMPARE(picker->shown().size(), assets.size());
    QVERIFY(picker->findChild<QWidget*>("assetPickerLeftOut")->isVisibleTo(picker));
    QCOMPARE(picker->findChild<TextLabel*>("assetPickerLeftOutText")->text(), QString("1 asset could not be read."));
    QTest::keyClick(picker, Qt::Key_Escape);
    QTRY_VERIFY(!m_s->window.root.findChild<AssetPickerDialog*>());
  }

  void networksOfAnotherAssetAreDropped() {
    auto* card = place(new DepositAddressCard(kIntlConn));
    // The first asset's networks are held until the second asset's have answered.
    const QString path = kConnPath + kIntlConn + "/deposit-address";
    // The first deposit-address read is held on the server until it is released; the next read,
    // for BTC, is answered normally.
    server().scriptFault("GET", path, DevFault{.gated = true});
    card->_selectAsset(fundAsset("USDT"));
    // The held answer is the first asset's: the second is chosen once its read has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", path), 1);
    card->_selectAsset(fundAsset("BTC"));
    QTRY_VERIFY(!card->isLoadingNetworks());
    // release returns how many held requests it let go; exactly one, the USDT read, was waiting.
    QCOMPARE(server().release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());  // the first asset's answer has come
    // A zero-length wait lets the released answer be delivered and handled before the card's state
    // is checked, so a late USDT answer that overwrote BTC would show up here.
    QTest::qWait(0);
    QCOMPARE(card->selectedAsset()->asset, QString("BTC"));
    QCOMPARE(card->addressInfo()->asset, QString("BTC"));
    QCOMPARE(card->selectedIndex(), std::optional<int>(0));
  }

  void layoutBreakpoints_data() {
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<bool>("side");
    QTest::newRow("459 stacks") << 459 << false;
    QTest::newRow("460 side by side") << 460 << true;
  }
  // The card is made 40 pixels wider than the content width in the row, so its content is exactly
  // 459 or 460 wide: at 460 the two selectors sit side by side, below it they stack. The address
  // panel works the same way with 32 pixels of padding: its code moves beside the address at a
  // content width of 480.
  void layoutBreakpoints() {
    QFETCH(int, contentWidth);
    QFETCH(bool, side);
    auto* card = place(new DepositAddressCard(kIntlConn), contentWidth + 40);
    QCOMPARE(card->selectorsSideBySide(), side);
    choose(card, "BTC");
    auto* panel = qobject_cast<DepositAddressPanel*>(card->addressPanel());
    QVERIFY(panel);
    for (int w : {479, 480}) {
      panel->resize(w + 32, 400);
      QCOMPARE(panel->qrBeside(), w >= 480);
    }
  }

  // A holding of "usdt" counts for USDT, and MAX shows it to four decimals ("100.0000"). The
  // address is trimmed and a memo of only spaces counts as none, so the POST carries no memo
  // member. With TRC20's fee of 1, the confirmation shows 50.0 sent and 49.0 to receive. After the
  // send there is exactly one POST and a toast. The address and amount are cleared, but the asset
  // stays selected.
  void withdrawDialogRowsThenSendsOnce() {
    auto* card = withdrawCard({fundHolding("usdt", 100)});
    choose(card, "USDT");
    card->selectNetwork(0);  // TRC20: fee 1, minimum 10
    QVERIFY(card->form()->isVisibleTo(card));
    QCOMPARE(card->maxLink()->label(), QString("MAX 100.0000"));
    card->amountField()->setText("50");
    fundClick(card->withdrawButton());
    QCOMPARE(card->errorText().value_or(""), QString("Enter the destination address."));
    card->addressField()->setText("  TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG ");
    card->memoField()->setText("   ");
    fundClick(card->withdrawButton());
    QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
    QVERIFY(!card->errorText());
    QCOMPARE(fundLabel(top(), "fundingConfirmValue0"), QString::fromUtf8("USDT \u00b7 TRC20"));
    QCOMPARE(fundLabel(top(), "fundingConfirmValue1"), QString("50.0 USDT"));
    QCOMPARE(fundLabel(top(), "fundingConfirmLabel2"), QString("Network fee"));
    QCOMPARE(fundLabel(top(), "fundingConfirmValue3"), QString("49.0 USDT"));
    QCOMPARE(fundLabel(top(), "fundingConfirmTo"), QString("To: TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG"));
    // The address is an isolated left-to-right monospace run: nothing in it reorders "To: ".
    auto* to = top()->findChild<TextLabel*>("fundingConfirmTo");
    // U+2066 and U+2069 are Unicode's left-to-right isolate and pop directional isolate marks,
    // which keep the address's characters from reordering the text around it.
    QCOMPARE(to->paintedText(to->text()),
             "To: " + QString(QChar(0x2066)) + "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG" + QChar(0x2069));
    QCOMPARE(to->layoutDirection(), Qt::LeftToRight);
    QVERIFY(QFontInfo(to->font()).fixedPitch());
    // A second press, or Enter, while the first attempt waits does nothing.
    card->_confirmAndSubmit();
    QTest::keyClick(card->amountField()->edit(), Qt::Key_Return);
    QCOMPARE(m_s->window.overlays->count(), 1);
    // Only the confirm button in the dialog sends; the requests counted afterwards show that the
    // earlier press and Return added no second withdrawal.
    fundClick(top()->findChild<QWidget*>("fundingConfirmAction"));
    QTRY_VERIFY(!card->isSubmitting() && !card->isAttempting());
    QCOMPARE(withdrawPosts(), 1);
    QVERIFY(!server().lastRequest(kConnPath + kIntlConn + "/withdraw").jsonObject().contains("memo"));
    QCOMPARE(AppToast::currentText(), QString("Withdrawal request submitted"));
    QVERIFY(card->addressField()->text().isEmpty() && card->amountField()->text().isEmpty());
    QCOMPARE(card->selectedAsset()->asset, QString("USDT"));
    QCOMPARE(m_changed, 1);
  }

  // A "," typed into the amount counts only as a thousands separator: one anywhere else is refused
  // with its line, the text kept and nothing sent; "70,000" goes to the confirmation as 70000.
  void withdrawAmountCommaIsThousandsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirmed");  // empty: refused
    // The three refused rows put a comma where it cannot be a thousands separator; each is refused
    // with NumberText::kCommaNotThousands.
    QTest::newRow("a decimal comma") << "0,55" << QString();
    QTest::newRow("a comma after a digit") << "1,5" << QString();
    QTest::newRow("points for thousands") << "1.234,5" << QString();
    // A comma before a group of exactly three digits is read as a thousands separator: "70,000" is
    // 70000 and passes, since the holding is 100000.
    QTest::newRow("thousands") << "70,000"
                               << "70000.0 USDT";
  }
  // The amount is typed key by key, so the field's own handling of each key runs, and the text
  // must stay exactly as typed. Return submits. Whether the amount is refused or the confirmation
  // is cancelled, no withdrawal is sent.
  void withdrawAmountCommaIsThousandsOnly() {
    QFETCH(QString, typed);
    QFETCH(QString, confirmed);
    auto* card = withdrawCard({fundHolding("usdt", 100000)});
    choose(card, "USDT");
    card->selectNetwork(0);  // TRC20
    card->addressField()->setText("TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG");
    QLineEdit* edit = card->amountField()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    QTest::keyClick(edit, Qt::Key_Return);
    if (confirmed.isEmpty()) {
      QCOMPARE(card->errorText().value_or(""), NumberText::kCommaNotThousands);
      QVERIFY(!top());
      QCOMPARE(edit->text(), typed);
    } else {
      QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
      QCOMPARE(fundLabel(top(), "fundingConfirmValue1"), confirmed);
      fundClick(top()->findChild<QWidget*>("fundingConfirmCancel"));
      QTRY_VERIFY(!top());
    }
    QCOMPARE(withdrawPosts(), 0);
  }

  // An address not in its network's form is refused in words about the address. A message stays
  // while the user types; the next press checks again.
  void withdrawMalformedAddress() {
    auto* card = withdrawCard({fundHolding("USDT", 100)});
    choose(card, "USDT");
    card->selectNetwork(0);  // TRC20
    card->amountField()->setText("50");
    fundClick(card->withdrawButton());
    QCOMPARE(card->errorText().value_or(""), QString("Enter the destination address."));
    QLineEdit* address = card->addressField()->edit();
    address->setFocus();
    // Typing a new address does not clear the earlier blank-address message; only the next press
    // runs the checks again.
    QTest::keyClicks(address, "Tshort123456");
    QCOMPARE(card->errorText().value_or(""), QString("Enter the destination address."));
    // The form of a known network's address is checked before anything is sent.
    fundClick(card->withdrawButton());
    // The press ends without a dialog: the TRC20 form check refuses "Tshort123456" and nothing is
    // posted.
    QTRY_VERIFY(!card->isAttempting());
    QCOMPARE(card->errorText().value_or(""), QString("That is not a valid TRC20 address."));
    QVERIFY(!top());
    QCOMPARE(withdrawPosts(), 0);
    // Edits of either field leave it on show.
    card->amountField()->edit()->setFocus();
    // Adding a digit to the amount, or deleting a character of the address, leaves the address
    // message in place.
    QTest::keyClicks(card->amountField()->edit(), "0");
    QVERIFY(card->errorText());
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Backspace);
    QCOMPARE(card->errorText().value_or(""), QString("That is not a valid TRC20 address."));
  }

  void withdrawWithoutFeeAndCancel() {
    auto* card = withdrawCard({});
    server().scriptFault("GET", kConnPath + kIntlConn + "/deposit-address",
                         DevFault{.status = 200, .body = R"({"data":{"asset":"BTC","networks":[{"network":"BTC","address":"bc1q",
                                  "minWithdraw":0.001,"fee":0,"withdrawEnabled":true}]}})"});
    choose(card, "BTC");
    // Requests are cleared after the network read, so withdrawPosts counts only what the press and
    // the dialog send.
    server().clearRequests();
    QVERIFY(!card->maxLink()->isVisibleTo(card));
    card->addressField()->setText("bc1qabc");
    card->amountField()->setText("1");
    fundClick(card->withdrawButton());
    QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
    QCOMPARE(fundLabel(top(), "fundingConfirmValue1"), QString("1.0 BTC"));
    QCOMPARE(fundLabel(top(), "fundingConfirmLabel2"), QString("<none>"));
    fundClick(top()->findChild<QWidget*>("fundingConfirmCancel"));
    QTRY_VERIFY(!card->isAttempting());
    QCOMPARE(withdrawPosts(), 0);
    QVERIFY(!card->errorText());
  }

  // A destination that reads differently from what would be sent, or is not of its network's
  // form, is refused before the confirmation; nothing is sent and the fields keep what was typed.
  void withdrawRefusesHiddenAndMalformedAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("error");
    const QString tron = "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG";
    // U+202E, the right-to-left override, is placed after the fourth character, so the address
    // would display in a different order from the one sent.
    QTest::newRow("override") << tron.left(4) + QChar(0x202E) + tron.mid(4) << "" << kAddressHiddenCharacters;
    // A zero-width space (U+200B) at the end of the memo is refused with the memo's own message,
    // not the address's.
    QTest::newRow("zero width in the memo") << tron << QString("12") + QChar(0x200B) << kMemoHiddenCharacters;
    // Dropping two characters leaves an address that no longer fits the TRC20 form; the
    // hexadecimal 0x address is well formed but of another family, and gets the same refusal.
    QTest::newRow("malformed") << tron.chopped(2) << "" << "That is not a valid TRC20 address.";
    QTest::newRow("other family") << "0x52908400098527886E0F7030069857D2E4169EE7" << ""
                                  << "That is not a valid TRC20 address.";
  }
  // Every row ends with no overlay open, no POST, and the address field holding exactly what was
  // set.
  void withdrawRefusesHiddenAndMalformedAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, memo);
    QFETCH(QString, error);
    auto* card = withdrawCard({fundHolding("usdt", 100)});
    choose(card, "USDT");
    card->selectNetwork(0);  // TRC20
    card->addressField()->setText(address);
    card->memoField()->setText(memo);
    card->amountField()->setText("50");
    fundClick(card->withdrawButton());
    QTRY_VERIFY(!card->isAttempting());
    QCOMPARE(card->errorText().value_or(""), error);
    QCOMPARE(m_s->window.overlays->count(), 0);
    QCOMPARE(withdrawPosts(), 0);
    QCOMPARE(card->addressField()->text(), address);
  }

  // An address from the back end with hidden characters is drawn with them marked and is
  // neither copied nor encoded as it is.
  void depositAddressWithHiddenCharacters() {
    // The scripted address carries a right-to-left override (U+202E) in its middle.
    server().scriptFault("GET", kConnPath + kIntlConn + "/deposit-address",
                         DevFault{.status = 200, .body = R"({"data":{"asset":"USDT","networks":[{"network":"TRC20",
                                  "address":"TQ4dYx9cV1m\u202eZ3bN8kLp2wR7sT6uH5jE4fG","depositEnabled":true}]}})"});
    auto* card = place(new DepositAddressCard(kIntlConn));
    choose(card, "USDT");
    QTRY_VERIFY(card->findChild<TextLabel*>("depositAddress"));
    auto* address = card->findChild<TextLabel*>("depositAddress");
    // The override is shown as U+FFFD, the replacement character, so it is visible. The drawn text
    // is wrapped in isolate marks, and the copy button is disabled so the altered address cannot
    // be pasted anywhere.
    QCOMPARE(address->text(), QString::fromUtf8("TQ4dYx9cV1m\uFFFDZ3bN8kLp2wR7sT6uH5jE4fG"));
    QCOMPARE(address->paintedText(address->text()), QChar(0x2066) + address->text() + QChar(0x2069));
    QVERIFY(!card->findChild<QWidget*>("depositCopy")->isEnabled());
  }

  // The MAX label rounds the holding to four decimals (0.123456789 shows as 0.1235), while
  // clicking writes every digit held, which never rounds up past the balance.
  void withdrawMaxWritesAllDigits() {
    auto* card = withdrawCard({fundHolding("ETH", 0.123456789)});
    choose(card, "ETH");
    QCOMPARE(card->maxLink()->label(), QString("MAX 0.1235"));
    fundClick(card->maxLink());
    QCOMPARE(card->amountField()->text(), QString("0.123456789"));
    // The overview reloads: the link follows the new holdings.
    card->setHoldings({});
    QVERIFY(!card->maxLink()->isVisibleTo(card));
  }

  // Tab runs down the form as it reads: the address, the amount, then the MAX link above it.
  void withdrawTabOrder() {
    // The window is activated so that focus and Tab keys reach it. Two Tabs from the address field
    // land on the amount edit and then on the MAX link, even though MAX is drawn above the amount.
    auto* card = withdrawCard({fundHolding("usdt", 100)});
    choose(card, "USDT");
    card->selectNetwork(0);
    QVERIFY(card->maxLink()->isVisibleTo(card));
    m_s->window.root.activateWindow();
    card->addressField()->edit()->setFocus();
    QTRY_VERIFY(card->addressField()->edit()->hasFocus());
    QList<QWidget*> stops;
    for (int i = 0; i < 2; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      stops << QApplication::focusWidget();
    }
    QCOMPARE(stops[0], card->amountField()->edit());
    QCOMPARE(stops[1], static_cast<QWidget*>(card->maxLink()));
  }

  // On the development back end LTC withdrawals are disabled: the button is off and a line says
  // so.
  void withdrawDisabledNetwork() {
    auto* card = withdrawCard({});
    choose(card, "LTC");
    QVERIFY(!card->withdrawButton()->isEnabled());
    QCOMPARE(fundLabel(card, "withdrawDisabled"),
             QString("Withdrawals on LTC are currently disabled by the exchange."));
  }

  // A withdrawal of exactly what was sent, listed now, proves nothing when the list read before the
  // send left a transfer out: that one may be the same withdrawal, made earlier.
  void aWithdrawalIsNotToldNewFromAListThatLeftATransferOut_data() {
    QTest::addColumn<int>("leftOutBefore");
    QTest::newRow("the list before whole") << 0;
    QTest::newRow("a transfer left out before") << 1;
  }
  // First a real BTC withdrawal is sent, so the transfers list now holds one that matches. The
  // "before" list is an already-completed empty list with leftOutBefore unreadable rows.
  // _withdrawalListed answers true when the list before was whole. When the list before left a row
  // out, it answers no value at all (unknown), because the match might be that unread row.
  void aWithdrawalIsNotToldNewFromAListThatLeftATransferOut() {
    QFETCH(int, leftOutBefore);
    QVERIFY(!QCoro::waitFor(ExchangeService().exchangeWithdraw(kIntlConn, kBtcAddress, "BTC", {}, "BTC", 0.01)).error);
    Completer<std::optional<JsonRead::Rows<TransferEntry>>> before;
    before.complete(JsonRead::Rows<TransferEntry>(QList<TransferEntry>{}, leftOutBefore));
    const std::optional<bool> listed =
        QCoro::waitFor(WithdrawCard::_withdrawalListed(kIntlConn, "BTC", "BTC", kBtcAddress, 0.01, before.future()));
    QCOMPARE(listed, leftOutBefore == 0 ? std::optional<bool>(true) : std::nullopt);
  }

  void withdrawOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("changed");
    // After a lost answer: the transfers unreadable, or the same withdrawal already listed before
    // this one was sent (which this one never reaches: its request is held past the limit).
    QTest::addColumn<bool>("transfersFail");
    QTest::addColumn<bool>("listedBefore");
    // A 400 refusal shows the back end's message as a plain error; nothing is reported as changed.
    QTest::newRow("refused") << 400 << QByteArray(R"({"message":"Address is blocked"})") << false << false
                             << "Address is blocked" << false << 0 << false << false;
    // The back end carried it out: the transfers read again list it, so it is submitted.
    QTest::newRow("answer lost after sending, listed after") << 0 << QByteArray() << true << false << "" << false << 1
                                                             << false << false;
    // The answer is dropped and the transfers read fails as well, so the card cannot tell whether
    // the withdrawal went. It shows kFundingMayHaveGone as a warning and reports a change anyway.
    QTest::newRow("answer lost after sending, transfers unreadable")
        << 0 << QByteArray() << true << false << kFundingMayHaveGone << true << 1 << true << false;
    QTest::newRow("answer lost, the same withdrawal listed before")
        << 0 << QByteArray() << false << false << kFundingMayHaveGone << true << 1 << false << true;
    // Pointing the API base at an unreachable address stops the request from being sent at all,
    // which gives a plain connection error and no change.
    QTest::newRow("never sent") << 0 << QByteArray() << false << true << "Connection error. Try again." << false << 0
                                << false << false;
  }
  // For listedBefore, an identical withdrawal is sent first. The write time limit is then cut to
  // TestTiming::held(300) and the POST is held, so this attempt ends with no answer. The scope
  // guard sets the limit back to 0 when the function returns, on failure too. drop with times -1
  // loses every POST answer, and transfersFail makes every transfers read answer 500.
  void withdrawOutcomes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(bool, unreachable);
    QFETCH(QString, error);
    QFETCH(bool, warning);
    QFETCH(int, changed);
    QFETCH(bool, transfersFail);
    QFETCH(bool, listedBefore);
    auto* card = withdrawCard({});
    choose(card, "BTC");
    if (listedBefore) {
      QVERIFY(!QCoro::waitFor(ExchangeService().exchangeWithdraw(kIntlConn, kBtcAddress, "BTC", {}, "BTC", 0.01)).error);
      // The write's own limit ends it: never answered within the row.
      ApiCall::setWriteTimeLimitForTests(TestTiming::held(300));
      server().scriptFault("POST", kConnPath + kIntlConn + "/withdraw", DevFault{.gated = true});
    }
    auto limit = qScopeGuard([] { ApiCall::setWriteTimeLimitForTests(0); });
    if (status || drop)
      server().scriptFault("POST", kConnPath + kIntlConn + "/withdraw", DevFault{.status = status, .body = body, .times = drop ? -1 : 1, .drop = drop});
    if (transfersFail) server().scriptFault("GET", kConnPath + kIntlConn + "/transfers", DevFault{.status = 500, .body = "{}", .times = -1});
    card->addressField()->setText(kBtcAddress);
    card->amountField()->setText("0.01");
    fundClick(card->withdrawButton());
    QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
    const QString base = ApiConfig::apiBase();
    // The base is swapped only once the confirmation is open, so the card's earlier reads used the
    // real back end; it is set back before the checks.
    if (unreachable) ApiConfig::setApiBase(unreachableApiBase());
    fundClick(top()->findChild<QWidget*>("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(!card->isSubmitting() && !card->isAttempting(), 10000);
    ApiConfig::setApiBase(base);
    QCOMPARE(card->errorText().value_or(""), error);
    QCOMPARE(card->errorIsWarning(), warning);
    // Kept for the user unless it was submitted.
    QCOMPARE(card->amountField()->text(), QString(error.isEmpty() ? "" : "0.01"));
    if (error.isEmpty()) QCOMPARE(AppToast::currentText(), QString("Withdrawal request submitted"));
    QCOMPARE(m_changed, changed);
    QVERIFY(card->withdrawButton()->isEnabled());
  }

};

// The toman card and its fast withdrawal against the development back end.
class TestTomanWithdrawCard : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  // Counts calls to the toman card's change callback.
  int m_changed = 0;

  DevServer& server() { return m_s->dev.server(); }
  QWidget* top() { return m_s->window.overlays->topContent(); }
  // A toman card holding 2450.75 USDT by default, parented to the window root. It is sized, shown,
  // and waited on until its accounts are read and its fast history is read. The wait runs in a
  // void lambda because QTRY_VERIFY returns from the enclosing function on failure.
  TomanWithdrawCard* card(QList<ExchangeHolding> holdings = {fundHolding("USDT", 2450.75)}) {
    auto* c = new TomanWithdrawCard(kTomanConn, holdings, [this] { ++m_changed; }, &m_s->window.root);
    c->resize(560, 900);
    c->show();
    [&] { QTRY_VERIFY(!c->isLoadingAccounts() && c->fastHistory().has_value()); }();
    c->statusTimer()->setInterval(5);  // the polls' pace, not their rules, is shortened here
    return c;
  }
  // Waits for the confirmation dialog and clicks the named button. It returns false rather than
  // failing, so each caller wraps it in QVERIFY and a missing dialog or button fails the test at
  // that call.
  bool confirmWith(const QString& action) {
    if (!TestWait::until([&] { return top() && top()->objectName() == "fundingConfirmDialog"; })) return false;
    auto* button = top()->findChild<Button*>(action);
    if (!button) return false;
    fundClick(button);
    return true;
  }
  // Counts recorded requests with this method whose path ends in the given tail.
  int sent(const QString& method, const QString& tail) {
    int n = 0;
    for (const DevRequest& r : server().requests())
      if (r.method == method && r.path.endsWith(tail)) ++n;
    return n;
  }
  int posts(const QString& tail) { return sent("POST", tail); }
  // Setting the USDT amount starts the debounced quote; waiting on the loading flag covers both
  // the debounce and the orderbook read.
  void quoteFor(TomanWithdrawCard* c, const QString& usdt) {
    c->usdtField()->setText(usdt);
    QTRY_VERIFY(!c->isQuoteLoading());
  }
  // Every later orderbook read answers with this book (times -1 repeats it), until faults are
  // cleared.
  void bookAnswers(const QByteArray& book) {
    server().scriptFault("GET", kConnPath + kTomanConn + "/orderbook", DevFault{.status = 200, .body = book, .times = -1});
  }

 private Q_SLOTS:
  // Resets the scripted fast-withdrawal status sequence and removes the saved bank and USDT amount
  // for kTomanConn, so no earlier test's choice sets this card's starting account or amount.
  void init() {
    m_s = std::make_unique<SignedInWindow>(1100, 900);
    m_changed = 0;
    DevExchange::scriptFastWithdraw({});
    Prefs::remove("fast_withdraw_bank_" + kTomanConn);
    Prefs::remove("fast_withdraw_usdt_" + kTomanConn);
  }
  void cleanup() {
    m_s.reset();
    DevExchange::scriptFastWithdraw({});
  }

  // With nothing saved the default account is selected. A saved id of 2 selects the second
  // account. A saved id of 99 matches none and falls back to the default. In the picker, option 1
  // shows that account's remaining daily limit, and picking it saves id 2.
  void accountsDefaultThenSaved() {
    auto* c = card();
    QCOMPARE(c->selected()->bankName, QString("Bank Melli"));
    QVERIFY(child<FundingSelectField>(c, "tomanAccountField")->isTappable());  // three accounts
    delete c;
    Prefs::setInt("fast_withdraw_bank_" + kTomanConn, 2);
    c = card();
    QCOMPARE(c->selected()->bankName, QString("Bank Saman"));
    delete c;
    Prefs::setInt("fast_withdraw_bank_" + kTomanConn, 99);  // no longer listed
    c = card();
    QCOMPARE(c->selected()->bankName, QString("Bank Melli"));
    c->_openAccountPicker();
    QTRY_VERIFY(top() && top()->objectName() == "tomanAccountPicker");
    QCOMPARE(fundLabel(top()->findChild<QWidget*>("tomanAccountPickerOption1"), "tomanAccountLeft"),
             QString("50,000,000 left"));
    fundClick(top()->findChild<QWidget*>("tomanAccountPickerOption1"));
    QTRY_COMPARE(c->selected()->id, qint64(2));
    QCOMPARE(Prefs::getInt("fast_withdraw_bank_" + kTomanConn), 2);
  }

  // Bank account ids are 64-bit on the back end: a saved pick comes back whole, never wrapped
  // into 32 bits (where 4294967298 reads as 2, another account).
  void savedAccountIdKeepsAll64Bits() {
    // 4294967298 is 2^32 + 2, so a 32-bit value would hold only the 2 of the first account;
    // reading it back with getInt64 checks that all 64 bits were saved.
    const QByteArray accounts = R"({"data":{"tomanBalance":1000,"accounts":[
        {"id":2,"iban":"IR0000000002","bankName":"Small","isDefault":true},
        {"id":4294967298,"iban":"IR0000000003","bankName":"Large"}]}})";
    server().scriptFault("GET", kConnPath + kTomanConn + "/bank-accounts", DevFault{.status = 200, .body = accounts, .times = -1});
    auto* c = card();
    QCOMPARE(c->selected()->bankName, QString("Small"));
    c->_openAccountPicker();
    QTRY_VERIFY(top() && top()->objectName() == "tomanAccountPicker");
    fundClick(top()->findChild<QWidget*>("tomanAccountPickerOption1"));
    QTRY_COMPARE(c->selected()->id, qint64(4294967298));
    QCOMPARE(Prefs::getInt64("fast_withdraw_bank_" + kTomanConn), qint64(4294967298));
    delete c;
    c = card();
    QCOMPARE(c->selected()->bankName, QString("Large"));
    QCOMPARE(c->selected()->id, qint64(4294967298));
  }

  // Reloads overlap when a plain and a fast withdrawal end close together: an answer asked for
  // earlier and arriving later must not bring back the older balance.
  void slowerEarlierReloadIsDropped() {
    auto* c = card();
    const double balance = c->_available();
    QVERIFY(balance > 1);
    const QString path = kConnPath + kTomanConn + "/bank-accounts";
    // The held answer reports a balance of 1 and a single account; the second load, sent after the
    // first has reached the server, gets the real accounts.
    server().scriptFault(
        "GET", path,
        DevFault{.status = 200,
                 .body = R"({"data":{"tomanBalance":1,"accounts":[{"id":1,"iban":"IR1","bankName":"Old","isDefault":true}]}})",
                 .gated = true});
    c->_loadAccounts();
    // The held answer is the earlier read's: the later one leaves once it has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", path), 1);
    c->_loadAccounts();
    QTRY_VERIFY(!c->isLoadingAccounts());
    // Once the earlier answer is released it arrives last, and the card ignores it: the balance
    // and the selected account stay as the later load left them.
    QCOMPARE(server().release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());  // the earlier answer has landed
    QTest::qWait(0);
    QVERIFY(!c->isLoadingAccounts());
    QCOMPARE(c->_available(), balance);
    QCOMPARE(c->selected()->bankName, QString("Bank Melli"));
  }

  // A quiet read that fails keeps the accounts and the balance, under a line that gives the back
  // end's reason and says they are from before, with Retry; the form is off meanwhile (Enter sends
  // nothing); a read that answers takes the line away and turns the form on.
  void quietFailureSaysTheBalanceIsFromBefore() {
    auto* c = card();
    const double balance = c->_available();
    // The stale line is hidden while the last read succeeded.
    auto* line = child<QWidget>(c, "tomanAccountsStale");
    QVERIFY(!line->isVisibleTo(c));
    const QString reason = "Your exchange profile is locked.";
    server().scriptFault("GET", kConnPath + kTomanConn + "/bank-accounts",
                         DevFault{.status = 403, .body = QJsonDocument(QJsonObject{{"message", reason}}).toJson()});
    c->refreshQuietly();
    QTRY_VERIFY(line->isVisibleTo(c));
    QVERIFY(child<TextLabel>(c, "tomanAccountsStaleText")->text().contains(reason));
    QVERIFY(child(c, "tomanForm")->isVisibleTo(c));
    QVERIFY(!child(c, "tomanForm")->isEnabled());
    QCOMPARE(c->_available(), balance);
    // A failed quiet read shows only the stale line: loadError stays empty, and the accounts and
    // balance stay on screen.
    QVERIFY(!c->loadError());
    // Counts every POST the server has recorded, so any kind of withdrawal would show up.
    const auto withdrawals = [this] {
      int n = 0;
      for (const DevRequest& r : server().requests()) n += r.method == "POST";
      return n;
    };
    const int sentBefore = withdrawals();
    c->amountField()->edit()->setText("1000");
    QTest::keyClick(c->amountField()->edit(), Qt::Key_Return);
    QTest::qWait(0);
    QCOMPARE(withdrawals(), sentBefore);
    QVERIFY(!c->isSubmitting());
    // Not even the confirmation opens, by the key or by the card's own submit (a press that reached
    // the button before it went off).
    QCOMPARE(m_s->window.overlays->count(), 0);
    c->_confirmAndSubmit();
    QCOMPARE(m_s->window.overlays->count(), 0);
    // Retry reads the accounts again; with no fault left scripted it succeeds, so the line goes
    // and the form is turned back on.
    fundClick(child<QAbstractButton>(c, "tomanAccountsStaleRetry"));
    QTRY_VERIFY(!line->isVisibleTo(c));
    QVERIFY(child(c, "tomanForm")->isVisibleTo(c));
    QVERIFY(child(c, "tomanForm")->isEnabled());
  }

  // One account with an empty bank name and owner: the field shows its IBAN and is neither
  // tappable nor faded. The holding is "irt" 5000.6, so MAX shows "MAX 5,000" and writes "5000"
  // (floored, not rounded up to 5001). 6000 is then refused as above the balance.
  void oneAccountAndNoAccount() {
    server().scriptFault("GET", kConnPath + kTomanConn + "/bank-accounts",
                         DevFault{.status = 200, .body = R"({"data":{"accounts":[{"id":7,"iban":"IR12","bankName":"","owner":""}],
                                  "tomanBalance":0}})"});
    auto* c = card({fundHolding("irt", 5000.6)});
    auto* field = child<FundingSelectField>(c, "tomanAccountField");
    QVERIFY(!field->isTappable());
    // The only account is the choice made, not an unavailable one: no chevron, no dimming.
    QVERIFY(!field->isDimmed());
    QCOMPARE(field->graphicsEffect() ? qobject_cast<QGraphicsOpacityEffect*>(field->graphicsEffect())->opacity() : 1.0,
             1.0);
    QCOMPARE(field->contentText(), QString("IR12"));
    // MAX never writes more than is there.
    QCOMPARE(child<Button>(c, "tomanMax")->label(), QString("MAX 5,000"));
    fundClick(child<Button>(c, "tomanMax"));
    QCOMPARE(c->amountField()->text(), QString("5000"));
    c->amountField()->setText("6000");
    fundClick(child<Button>(c, "tomanSubmit"));
    QCOMPARE(c->error().value_or(""), QString("Amount exceeds your available Toman balance."));

    // An empty account list hides the form and shows a notice whose text holds a term wrapped in
    // first-strong isolate marks (U+2068 and U+2069), with a "Check again" button.
    server().scriptFault("GET", kConnPath + kTomanConn + "/bank-accounts",
                         DevFault{.status = 200, .body = R"({"data":{"accounts":[],"tomanBalance":0}})"});
    c->_loadAccounts();
    QTRY_VERIFY(!c->isLoadingAccounts());
    QVERIFY(!child(c, "tomanForm")->isVisibleTo(c));
    QVERIFY(fundLabel(c, "tomanNoticeText").contains(QString::fromUtf8("\u2068شبا\u2069")));
    QCOMPARE(child<Button>(c, "tomanNoticeButton")->label(), QString("Check again"));
  }

  // Signs out, signs in as another development user, and takes the id of the last connection whose
  // capabilities allow fiat withdrawals.
  void userWithoutBankAccount() {
    // The second-factor demo user's toman account has no verified bank account.
    QCoro::waitFor(AuthService::logout());
    m_s->dev.signIn("u-demo2fa");
    const auto conns = QCoro::waitFor(ExchangeService().list());
    QVERIFY(conns);
    QString id;
    for (const ExchangeConnection& c : *conns)
      if (c.capabilities.fiatWithdrawals) id = c.id;
    auto* c = new TomanWithdrawCard(id, {}, [] {}, &m_s->window.root);
    c->show();
    QTRY_VERIFY(!c->isLoadingAccounts());
    QVERIFY(c->accounts() && c->accounts()->isEmpty());
    QVERIFY(!child(c, "tomanForm")->isVisibleTo(c));
    QVERIFY(child(c, "tomanNotice")->isVisibleTo(c));
  }

  // A "," typed into either amount counts only as a thousands separator. One anywhere else is
  // refused on the press with the line under the form, the text kept, no quote read from it and
  // nothing sent: read without it "1,5" would withdraw 15. "70,000" goes to the confirmation as
  // 70000.
  void typedCommaIsThousandsOnly_data() {
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirmed");  // empty: refused
    // Each refused spelling is added once for the toman field and once for the USDT field, so both
    // amounts share the same comma rule.
    for (const bool fast : {false, true}) {
      const char* field = fast ? "usdt" : "toman";
      QTest::addRow("%s, a decimal comma", field) << fast << "0,55" << QString();
      QTest::addRow("%s, a comma after a digit", field) << fast << "1,5" << QString();
      QTest::addRow("%s, points for thousands", field) << fast << "1.234,5" << QString();
    }
    QTest::newRow("toman, thousands") << false << "70,000"
                                      << "70,000 TMN";
    QTest::newRow("usdt, thousands") << true << "70,000"
                                     << "Sell 70000.000000 USDT";
  }
  // With a sell price of 50, 70,000 USDT comes to 3,500,000 TMN, within the selected account's
  // limit for the day, so the thousands row reaches the confirmation.
  void typedCommaIsThousandsOnly() {
    QFETCH(bool, fast);
    QFETCH(QString, typed);
    QFETCH(QString, confirmed);
    // A price at which 70,000 USDT stays within the bank account's limit for the day.
    bookAnswers(R"({"data":{"symbol":"USDTTMN","buyPrice":51,"sellPrice":50,"sellQty":0}})");
    auto* c = card();
    QLineEdit* edit = (fast ? c->usdtField() : c->amountField())->edit();
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    // The toman field takes no point: what stays of it keeps its comma out of place.
    const QString shown = fast ? typed : QString(typed).remove(u'.');
    QCOMPARE(edit->text(), shown);
    // Return in the USDT field starts the fast withdrawal only once a quote is in hand, so the
    // test waits for the quote first.
    if (fast && !confirmed.isEmpty()) QTRY_VERIFY(c->fastQuote() && !c->isQuoteLoading());
    QTest::keyClick(edit, Qt::Key_Return);
    if (!confirmed.isEmpty()) {
      QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
      QVERIFY(fundLabel(top(), fast ? "fundingConfirmSentence" : "fundingConfirmValue0").startsWith(confirmed));
      fundClick(top()->findChild<QWidget*>("fundingConfirmCancel"));
      QTRY_VERIFY(!top());
    } else {
      // Each field reports the refusal on its own line: the fast line for USDT, the plain line for
      // tomans.
      const QString line = fast ? c->fastError().value_or("") : c->error().value_or("");
      QCOMPARE(line, NumberText::kCommaNotThousands);
      QVERIFY(child(c, fast ? "fastError" : "tomanError")->isVisible());
      QVERIFY(!top());
      QCOMPARE(edit->text(), shown);
      // Nothing was priced from the misread figure.
      QVERIFY(!c->fastQuote() && !c->isQuoteLoading());
      QVERIFY(!child(c, "fastQuoteLines")->isVisible());
    }
    QCOMPARE(posts("/fiat-withdraw") + posts("/fast-toman-withdraw/operations"), 0);
  }

  // Account 1 is the default and has no daily limit; account 2 has 50,000,000 TMN left today.
  // 185,000,001 is above the balance, 60,000,000 is not. So 60,000,000 is refused on account 2
  // with the limit shown, and opens the confirmation on account 1.
  void plainChecks_data() {
    QTest::addColumn<qint64>("account");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error");  // empty: the confirm dialog opens
    QTest::newRow("empty") << qint64(1) << "" << "Enter a valid amount.";
    QTest::newRow("zero") << qint64(1) << "0" << "Enter a valid amount.";
    QTest::newRow("above the balance") << qint64(1) << "185000001" << "Amount exceeds your available Toman balance.";
    QTest::newRow("above today's limit") << qint64(2) << "60000000"
                                         << "Above today's remaining limit for this account (50,000,000 TMN).";
    QTest::newRow("no limit on the default") << qint64(1) << "60000000" << "";
  }
  // The account with the row's id is selected, the press runs the checks, and an opened
  // confirmation is cancelled, so no plain withdrawal is ever posted.
  void plainChecks() {
    QFETCH(qint64, account);
    QFETCH(QString, amount);
    QFETCH(QString, error);
    auto* c = card();
    for (const BankAccount& a : *c->accounts())
      if (a.id == account) c->selectAccount(a);
    c->amountField()->setText(amount);
    fundClick(child<Button>(c, "tomanSubmit"));
    QCOMPARE(c->error().value_or(""), error);
    if (error.isEmpty()) {
      QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
      fundClick(top()->findChild<QWidget*>("fundingConfirmCancel"));
    }
    QTRY_VERIFY(!top());
    QCOMPARE(posts("/fiat-withdraw"), 0);
  }

  // The confirmation shows the amount grouped with "TMN", the bank, the owner and the IBAN. A
  // second press and Return while it is open add no second dialog. After the send there is one
  // POST, a toast with a tracking code, and a cleared amount. The accounts are then read again,
  // which makes two bank-accounts reads in all.
  void plainSendsOnceAndReloads() {
    auto* c = card();
    c->amountField()->setText("1000000");
    fundClick(child<Button>(c, "tomanSubmit"));
    QTRY_VERIFY(top() && top()->objectName() == "fundingConfirmDialog");
    QCOMPARE(fundLabel(top(), "fundingConfirmValue0"), QString("1,000,000 TMN"));
    QCOMPARE(fundLabel(top(), "fundingConfirmValue1"), QString("Bank Melli"));
    QCOMPARE(fundLabel(top(), "fundingConfirmValue2"), QString("Dara Demo"));
    QCOMPARE(fundLabel(top(), "fundingConfirmTo"), QString("To: IR820540102680020817909002"));
    c->_confirmAndSubmit();
    QTest::keyClick(c->amountField()->edit(), Qt::Key_Return);
    QCOMPARE(m_s->window.overlays->count(), 1);
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY(!c->isSubmitting() && m_changed == 1);
    QCOMPARE(posts("/fiat-withdraw"), 1);
    QVERIFY(AppToast::currentText().startsWith(QString::fromUtf8("Withdrawal submitted \u00b7 tracking ")));
    QVERIFY(c->amountField()->text().isEmpty());
    QTRY_VERIFY(!c->isLoadingAccounts());
    int loads = 0;
    for (const DevRequest& r : server().requests()) loads += r.path.endsWith("/bank-accounts");
    QCOMPARE(loads, 2);  // the first load and the reload after the withdrawal
  }

  // A 200 whose data is a string instead of an object counts as sent but unreadable: the card
  // shows kFundingSentUnreadable as a warning, clears the amount and reports a change.
  void plainSentButUnreadable() {
    auto* c = card();
    server().scriptFault("POST", kConnPath + kTomanConn + "/fiat-withdraw", DevFault{.status = 200, .body = R"({"data":"ok"})"});
    c->amountField()->setText("1000");
    fundClick(child<Button>(c, "tomanSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY(!c->isSubmitting() && m_changed == 1);
    QCOMPARE(c->error().value_or(""), kFundingSentUnreadable);
    QVERIFY(c->errorIsWarning());
    QVERIFY(c->amountField()->text().isEmpty());
    // The warning is not a check of what was typed: the next keystroke leaves it.
    QTest::keyClick(c->amountField()->edit(), '5');
    QCOMPARE(c->error().value_or(""), kFundingSentUnreadable);
  }

  // A check's own message goes with the next keystroke in its field.
  void checkMessageGoesWithAKeystroke() {
    // "0" fails the amount check; typing "5" clears that message because it came from the check
    // itself.
    auto* c = card();
    c->amountField()->setText("0");
    fundClick(child<Button>(c, "tomanSubmit"));
    QCOMPARE(c->error().value_or(""), QString("Enter a valid amount."));
    QTest::keyClick(c->amountField()->edit(), '5');
    QVERIFY(!c->error());
  }

  // The base is swapped after the confirmation opens, so only the withdrawal fails to connect. The
  // amount is kept, the error says to try again, and no change is reported.
  void plainConnectionError() {
    auto* c = card();
    c->amountField()->setText("1000");
    fundClick(child<Button>(c, "tomanSubmit"));
    QTRY_VERIFY(top());
    const QString base = ApiConfig::apiBase();
    ApiConfig::setApiBase(unreachableApiBase());
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->isSubmitting(), 10000);
    ApiConfig::setApiBase(base);
    QCOMPARE(c->error().value_or(""), QString("Connection error. Try again."));
    QCOMPARE(c->amountField()->text(), QString("1000"));
    QCOMPARE(m_changed, 0);
  }

  // Typing starts a 350 ms debounce, and loading shows at once; exactly one orderbook read
  // follows. Emptying the field drops the quote with no further read.
  void quoteDebounceAndFallback() {
    auto* c = card();
    c->usdtField()->setText("10");
    QVERIFY(c->isQuoteLoading());
    QVERIFY(c->quoteDebounce()->isActive());
    QCOMPARE(c->quoteDebounce()->interval(), 350);
    QVERIFY(child(c, "fastQuoteLoading")->isVisibleTo(c));
    const int asked = sent("GET", "/orderbook");
    QTRY_VERIFY(!c->isQuoteLoading());
    QCOMPARE(sent("GET", "/orderbook"), asked + 1);
    QVERIFY(c->fastQuote() && c->fastQuote()->sellPrice > 0);
    QVERIFY(fundLabel(c, "fastEstimate").startsWith(QString::fromUtf8("\u2248 ")));
    // Emptying clears the quote at once.
    c->usdtField()->setText("");
    QVERIFY(!c->fastQuote() && !c->isQuoteLoading());
    QCOMPARE(sent("GET", "/orderbook"), asked + 1);

    // A book without a usable sell price: the market list's price, impact 0.
    bookAnswers(R"({"data":{"symbol":"USDTTMN","buyPrice":0,"sellPrice":0,"sellQty":0}})");
    server().scriptFault("GET", kConnPath + kTomanConn + "/markets",
                         DevFault{.status = 200, .body = R"({"data":{"markets":[{"symbol":"usdttmn","baseAsset":"USDT",
                                  "quoteAsset":"TMN","price":980}]}})"});
    quoteFor(c, "60");
    QCOMPARE(c->fastQuote()->sellPrice, 980.0);
    QCOMPARE(c->_impact(), 0.0);
    QVERIFY(!c->_fastSlippageWarning());
    QCOMPARE(fundLabel(c, "fastRate"), QString("Rate 980 TMN / USDT"));
  }

  void newerQuoteWins() {
    auto* c = card();
    // Faults answer in the order they were scripted: the held one first, once.
    const QString book = kConnPath + kTomanConn + "/orderbook";
    // The first orderbook read is held with a price of 50; every later read answers 100.
    server().scriptFault("GET", book,
                         DevFault{.status = 200,
                                  .body = R"({"data":{"symbol":"USDTTMN","buyPrice":51,"sellPrice":50,"sellQty":0}})",
                                  .gated = true});
    bookAnswers(R"({"data":{"symbol":"USDTTMN","buyPrice":101,"sellPrice":100,"sellQty":0}})");
    c->usdtField()->setText("1");
    // The held answer is the first quote's: the second is typed once its read has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", book), 1);
    c->usdtField()->setText("2");
    QTRY_VERIFY_WITH_TIMEOUT(!c->isQuoteLoading(), 3000);
    // The held answer for "1" is released after the answer for "2" has been handled; the card
    // drops it and keeps the price of 100.
    QCOMPARE(server().release("GET", book), 1);
    QVERIFY(TestWait::noRequestOut());  // the first answer has come last and was dropped
    QTest::qWait(0);
    QCOMPARE(c->fastQuote()->sellPrice, 100.0);
  }

  void quoteWarnings_data() {
    QTest::addColumn<double>("buy");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("usdt");
    QTest::addColumn<QString>("line");  // empty: no warning line
    QTest::addColumn<QString>("action");
    // Sell price is 100 in every row. A buy price of 101 gives the 0.99% row, 1 / 101, and shows
    // no line. 102 gives 2 / 102, 1.96%, which does warn.
    QTest::newRow("impact 0.99") << 101.0 << 0.0 << "10" << "" << "Start";
    QTest::newRow("impact 1.96") << 102.0 << 0.0 << "10" << "High price impact: 1.96%" << "Confirm despite warning";
    // sellQty 50 is the depth at the bid: selling 60 USDT is more than that and warns, 40 is
    // within it.
    QTest::newRow("deeper than the bid") << 100.5 << 50.0 << "60" << "Bid depth warning: order may slip"
                                         << "Confirm despite warning";
    QTest::newRow("within the bid") << 100.5 << 50.0 << "40" << "" << "Start";
  }
  // The confirmation carries a warning row and the "Confirm despite warning" action exactly when
  // the card shows a line. Its sentence states the amount fixed to six decimals. Cancelling posts
  // no operation.
  void quoteWarnings() {
    QFETCH(double, buy);
    QFETCH(double, qty);
    QFETCH(QString, usdt);
    QFETCH(QString, line);
    QFETCH(QString, action);
    bookAnswers(QJsonDocument(QJsonObject{{"data", QJsonObject{{"symbol", "USDTTMN"}, {"buyPrice", buy},
                                                                 {"sellPrice", 100}, {"sellQty", qty}}}})
                    .toJson());
    auto* c = card();
    quoteFor(c, usdt);
    auto* warning = child<TextLabel>(c, "fastQuoteWarning");
    QCOMPARE(warning->isVisibleTo(c) ? warning->text() : QString(), line);
    fundClick(child<Button>(c, "fastSubmit"));
    QTRY_VERIFY(top());
    QCOMPARE(top()->findChild<Button*>("fundingConfirmAction")->label(), action);
    QCOMPARE(top()->findChild<QWidget*>("fundingConfirmWarning") != nullptr, !line.isEmpty());
    QVERIFY(fundLabel(top(), "fundingConfirmSentence")
                .startsWith("Sell " + NumberText::fixed(usdt.toDouble(), 6) + " USDT at the live market quote"));
    fundClick(top()->findChild<QWidget*>("fundingConfirmCancel"));
    QTRY_VERIFY(!top());
    QCOMPARE(posts("/operations"), 0);
  }

  // With no amount, the press is refused. When both the orderbook and the markets answer 500, the
  // quote is empty, and the press says no live price could be had and shows Retry.
  void fastChecks() {
    auto* c = card();
    fundClick(child<Button>(c, "fastSubmit"));
    QCOMPARE(c->fastError().value_or(""), QString("Enter a valid USDT amount."));
    server().scriptFault("GET", kConnPath + kTomanConn + "/orderbook", DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    server().scriptFault("GET", kConnPath + kTomanConn + "/markets", DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    quoteFor(c, "5");
    QVERIFY(!c->fastQuote());
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(c->fastError()->startsWith("Could not get a live price for USDT/TMN."));
    QVERIFY(child(c, "fastRetry")->isVisibleTo(c));
    // With faults cleared, Retry gets a real price; 1000 USDT at that price is above account 2's
    // 50,000,000 TMN left today, so the press is refused with the limit.
    server().clearFaults();
    // Bank Saman may take 50,000,000 today: 1000 USDT at the live price is more.
    for (const BankAccount& a : *c->accounts())
      if (a.id == 2) c->selectAccount(a);
    fundClick(child<Button>(c, "fastRetry"));
    QTRY_VERIFY(c->fastQuote().has_value());
    c->usdtField()->setText("1000");
    QTRY_VERIFY(!c->isQuoteLoading());
    fundClick(child<Button>(c, "fastSubmit"));
    QCOMPARE(c->fastError().value_or(""),
             QString("This quote is above today's remaining bank limit (50,000,000 TMN)."));
  }

  // A past sale the answer gave without its figures shows a dash for each, never 0 TMN.
  void aSaleWithoutItsFiguresShowsADash() {
    // The operation gives usdtAmount only, as a string; the toman side is drawn as an em dash
    // (U+2014).
    server().scriptFault("GET", kConnPath + kTomanConn + "/fast-toman-withdraw/operations",
                         DevFault{.status = 200, .body = R"({"data":{"operations":[{"status":"completed","usdtAmount":"25"}]}})", .times = -1});
    auto* c = card();
    QCOMPARE(fundLabel(c, "fastHistoryLine0"), QString::fromUtf8("25 USDT -> \u2014 TMN"));
  }

  // A past sale the answer had but could not read costs its line, with a line saying how many; a
  // history of only such sales never says there were none.
  void aSaleThatCannotBeReadIsLeftOut_data() {
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<QString>("first");  // the first line shown; empty: none
    QTest::addColumn<QString>("line");   // empty: hidden
    // "7," puts a number ahead of a readable sale, which makes one unreadable row. "[],\"x\"" is
    // an array and a string, two rows and neither readable. The empty-history line stays hidden
    // even then.
    const QByteArray sale = R"({"status":"completed","usdtAmount":25,"executedToman":1500000})";
    const QString shown = "25 USDT -> 1,500,000 TMN";
    QTest::newRow("all read") << sale << shown << "";
    QTest::newRow("a number among them") << "7," + sale << shown << "1 withdrawal could not be read.";
    QTest::newRow("none readable") << QByteArray("[],\"x\"") << ""
                                   << "2 withdrawals could not be read.";
  }
  void aSaleThatCannotBeReadIsLeftOut() {
    QFETCH(QByteArray, operations);
    QFETCH(QString, first);
    QFETCH(QString, line);
    server().scriptFault(
        "GET", kConnPath + kTomanConn + "/fast-toman-withdraw/operations",
        DevFault{.status = 200, .body = R"({"data":{"operations":[)" + operations + "]}}", .times = -1});
    auto* c = card();
    QCOMPARE(fundLabel(c, "fastHistoryLine0"), first.isEmpty() ? QString("<none>") : first);
    auto* leftOut = c->findChild<QWidget*>("fastHistoryLeftOut");
    QCOMPARE(leftOut && leftOut->isVisibleTo(c), !line.isEmpty());
    if (!line.isEmpty()) QCOMPARE(fundLabel(c, "fastHistoryLeftOutText"), line);
    auto* none = c->findChild<QWidget*>("fastHistoryEmpty");
    QCOMPARE(none && none->isVisibleTo(c), false);
  }

  // A second press while the confirmation is open adds no dialog. The run polls until "completed".
  // It posts one start, saves the amount as "25.0" and the bank as 1, clears the field, stops the
  // timer and spinner, shows a toast, reports one change and reloads the history.
  void fastRunsToCompletion() {
    auto* c = card();
    quoteFor(c, "25");
    fundClick(child<Button>(c, "fastSubmit"));
    QTRY_VERIFY(top());
    c->_confirmFastWithdraw();  // a second press while the first waits
    QCOMPARE(m_s->window.overlays->count(), 1);
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(c->fastStatus() && c->fastStatus()->status == "completed", 5000);
    QCOMPARE(posts("/fast-toman-withdraw/operations"), 1);
    QCOMPARE(Prefs::getString("fast_withdraw_usdt_" + kTomanConn), QString("25.0"));
    QCOMPARE(Prefs::getInt("fast_withdraw_bank_" + kTomanConn), 1);
    QVERIFY(c->usdtField()->text().isEmpty());
    QVERIFY(!c->isPolling() && !c->statusTimer()->isActive());
    QVERIFY(!child(c, "fastStatusSpinner")->isVisibleTo(c));
    QCOMPARE(AppToast::currentText(), QString("Fast withdrawal completed"));
    QCOMPARE(m_changed, 1);
    // The history reloads after the final status.
    QTRY_COMPARE(fundLabel(c, "fastHistoryStatus0"), QString("completed"));
    QCOMPARE(fundLabel(c, "fastHistoryLine0").left(11), QString("25 USDT -> "));

    // The next card starts from the saved amount and asks for a quote.
    auto* next = card();
    QCOMPARE(next->usdtField()->text(), QString("25.0"));
    QTRY_VERIFY(next->fastQuote().has_value());
  }

  // On the development back end, account 3 ends in "recovery_required": there is no success toast
  // and polling stops. A QPointer checks that the recover button outlives its own click. Account 1
  // is selected before the click, and the recover POST names bankAccountId 1.
  void recoveryCompletesTheSale() {
    auto* c = card();
    for (const BankAccount& a : *c->accounts())
      if (a.id == 3) c->selectAccount(a);
    quoteFor(c, "10");
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(c->fastStatus() && c->fastStatus()->status == "recovery_required", 5000);
    QCOMPARE(fundLabel(c, "fastStatusText"), QString("Fast withdrawal: recovery required"));
    QVERIFY(!AppToast::currentIsSuccess());
    QVERIFY(!c->isPolling());
    // The button is updated in place as the status moves, never rebuilt inside its own click.
    const QPointer<Button> recover = child<Button>(c, "fastRecover");
    QVERIFY(recover && recover->isVisibleTo(c));
    for (const BankAccount& a : *c->accounts())
      if (a.id == 1) c->selectAccount(a);  // the account selected now receives it
    fundClick(recover);
    QVERIFY(recover);
    QVERIFY(recover->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(c->fastStatus()->status == "completed", 5000);
    QVERIFY(recover);
    QCOMPARE(c->findChildren<Button*>("fastRecover"), QList<Button*>{recover.data()});
    QVERIFY(!recover->isVisibleTo(c));
    QJsonValue bank;
    for (const DevRequest& r : server().requests())
      if (r.method == "POST" && r.path.endsWith("/recover")) bank = r.jsonObject().value("bankAccountId");
    QCOMPARE(bank, QJsonValue(1));
    QVERIFY(!c->isRecovering());
  }

  // The scripted statuses never reach a final state, so polling runs until kMaxPolls, 60. That
  // gives exactly 60 status reads, with the spinner still showing the last in-progress status.
  // Starting again resets the count to 0.
  void pollStopsAfterSixty() {
    DevExchange::scriptFastWithdraw({"submitted", "selling"});
    auto* c = card();
    quoteFor(c, "5");
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    // Sixty reads one after another: room for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!c->isPolling() && c->pollCount() == TomanWithdrawCard::kMaxPolls, TestTiming::held(60000));
    QVERIFY(TestWait::noRequestOut());  // a read after the last would be counted by now
    QCOMPARE(c->pollCount(), 60);
    int reads = 0;
    for (const DevRequest& r : server().requests())
      if (r.method == "GET" && r.path.contains("/fast-toman-withdraw/operations/")) ++reads;
    QCOMPARE(reads, 60);
    QVERIFY(child(c, "fastStatusSpinner")->isVisibleTo(c));  // the last status, still in progress
    // A new run counts from zero again.
    c->_startFastStatusPolling(c->fastStatus()->operationId);
    QCOMPARE(c->pollCount(), 0);
    QVERIFY(c->isPolling());
  }

  // A 40 ms poll interval makes sure the first operation polls during the 250 ms wait. The second
  // start is held: while it waits, the status stays cleared, so no poll of the first operation
  // came back into the panel. Once released, the new operation's id replaces the old one.
  void newWithdrawalEndsThePreviousRun() {
    DevExchange::scriptFastWithdraw({"submitted", "selling"});
    auto* c = card();
    c->statusTimer()->setInterval(40);
    quoteFor(c, "5");
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY(c->fastStatus().has_value() && c->isPolling());
    const QString first = c->fastStatus()->operationId;
    // The second start answers slowly (held until released); meanwhile the first operation's polls
    // must not come back.
    const QString start = kConnPath + kTomanConn + "/fast-toman-withdraw/operations";
    server().scriptFault("POST", start, DevFault{.gated = true});
    const int starts = m_s->dev.sent(start, "POST");
    quoteFor(c, "6");
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY(c->isFastSubmitting());
    QTRY_VERIFY(m_s->dev.sent(start, "POST") > starts);
    QTest::qWait(250);  // room for a poll of the first operation to come back
    QVERIFY(!c->fastStatus().has_value());
    server().releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(c->fastStatus().has_value(), 3000);
    QVERIFY(c->fastStatus()->operationId != first);
  }

  void pollFailuresEndTheRun_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("retryFollows");  // Retry polls the same operation again instead of quoting
    // The withdrawal was accepted: a status that could not be read is no failure of it, whether
    // the read was refused or got no answer, and Retry follows it again.
    QTest::newRow("refused") << 500 << false << "Still processing. Check your withdrawal history." << true;
    QTest::newRow("thrown") << 0 << true << "Still processing. Check your withdrawal history." << true;
  }
  // Four scripted statuses keep the operation "selling" long enough to fault its status path, with
  // a refusal or a dropped answer. Polling then stops with a warning, keeps "selling", and turns
  // the timer off. Typing does not clear the warning. Retry clears it and reads that same
  // operation's status path again.
  void pollFailuresEndTheRun() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(QString, error);
    QFETCH(bool, retryFollows);
    DevExchange::scriptFastWithdraw({"submitted", "selling", "selling", "selling"});
    auto* c = card();
    quoteFor(c, "5");
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY(c->fastStatus().has_value());
    QTRY_VERIFY(c->pollCount() >= 1);
    const QString op = c->fastStatus()->operationId;
    server().scriptFault("GET", kConnPath + kTomanConn + "/fast-toman-withdraw/operations/" + op,
                         DevFault{.status = status, .body = drop ? QByteArray() : QByteArray("{}"), .times = -1, .drop = drop});
    QTRY_VERIFY_WITH_TIMEOUT(!c->isPolling(), 10000);
    QCOMPARE(c->fastError().value_or(""), error);
    QCOMPARE(c->fastStatus()->status, QString("selling"));  // the panel keeps the last status
    QVERIFY(!c->statusTimer()->isActive());
    if (!retryFollows) return;
    QCOMPARE(c->fastErrorIsWarning(), true);
    // Typing another amount leaves it: the operation is still being followed by Retry.
    QTest::keyClick(c->usdtField()->edit(), '1');
    QCOMPARE(c->fastError().value_or(""), error);
    auto* retry = child<Button>(c, "fastRetry");
    QVERIFY(retry && retry->isVisible());
    server().clearFaults();
    server().clearRequests();
    fundClick(retry);
    QVERIFY(!c->fastError());
    const QString statusPath = kConnPath + kTomanConn + "/fast-toman-withdraw/operations/" + op;
    QTRY_VERIFY_WITH_TIMEOUT(c->pollCount() >= 1, 5000);
    const QList<DevRequest> sent = server().requests();
    QVERIFY(std::any_of(sent.cbegin(), sent.cend(),
                        [&](const DevRequest& r) { return r.method == "GET" && r.path == statusPath; }));
  }

  void fastStartOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("changed");
    // A refusal shows the back end's message with no change. A 201 whose data is an array is sent
    // but unreadable, a warning with a change reported.
    QTest::newRow("refused") << 400 << QByteArray(R"({"message":"Not now"})") << false << "Not now" << false << 0;
    QTest::newRow("unreadable") << 201 << QByteArray(R"({"data":[]})") << false << kFundingSentUnreadable << true
                                << 1;
    // An answer without an operation id is a plain error but still counts as a change, since the
    // start was accepted.
    QTest::newRow("no operation id") << 201 << QByteArray(R"({"data":{"trackingCode":"T1"}})") << false
                                     << "The exchange returned no operation ID. Check Fast withdrawal history for "
                                        "status."
                                     << false << 1;
    QTest::newRow("answer lost") << 0 << QByteArray() << true << kFundingMayHaveGone << true << 1;
  }
  // None of these outcomes starts polling, and the submit button is enabled again. A keystroke
  // clears a plain error, but a warning that the withdrawal may have gone stays.
  void fastStartOutcomes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, error);
    QFETCH(bool, warning);
    QFETCH(int, changed);
    auto* c = card();
    quoteFor(c, "5");
    server().scriptFault("POST", kConnPath + kTomanConn + "/fast-toman-withdraw/operations",
                         DevFault{.status = status, .body = body, .times = drop ? -1 : 1, .drop = drop});
    fundClick(child<Button>(c, "fastSubmit"));
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->isFastSubmitting(), 10000);
    QCOMPARE(c->fastError().value_or(""), error);
    QCOMPARE(c->fastErrorIsWarning(), warning);
    QVERIFY(!c->isPolling());
    QCOMPARE(m_changed, changed);
    QVERIFY(child<Button>(c, "fastSubmit")->isEnabled());
    // A keystroke takes a refusal away; a warning that the withdrawal may have gone stays.
    QTest::keyClick(c->usdtField()->edit(), '1');
    QCOMPARE(c->fastError().value_or(""), warning ? error : QString());
  }

  // Against an unreachable base, the quote's loading flag still clears, with no quote and no error
  // line. The fast submit ends with a connection error and its flag cleared. A history read ends
  // with no history. Nothing is reported as changed.
  void thrownCallsFreeTheirFlags() {
    auto* c = card();
    quoteFor(c, "5");
    const QString base = ApiConfig::apiBase();
    ApiConfig::setApiBase(unreachableApiBase());
    c->usdtField()->setText("6");
    QTRY_VERIFY_WITH_TIMEOUT(!c->isQuoteLoading(), 10000);
    QVERIFY(!c->fastQuote());
    QVERIFY(!c->fastError());  // a quote stays silent
    ApiConfig::setApiBase(base);
    quoteFor(c, "7");
    fundClick(child<Button>(c, "fastSubmit"));
    QTRY_VERIFY(top());
    ApiConfig::setApiBase(unreachableApiBase());
    QVERIFY(confirmWith("fundingConfirmAction"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->isFastSubmitting(), 10000);
    QCOMPARE(c->fastError().value_or(""), QString("Connection error. Try again."));
    c->_loadFastHistory();
    QTRY_VERIFY_WITH_TIMEOUT(!c->fastHistory().has_value(), 10000);
    ApiConfig::setApiBase(base);
    QCOMPARE(m_changed, 0);
  }

  // Deleting the card while the debounce runs destroys its timer (the QPointer goes null). No
  // orderbook read is sent in the 450 ms that follow, longer than the 350 ms debounce.
  void disposalStopsTimers() {
    auto* c = card();
    c->usdtField()->setText("3");
    QVERIFY(c->quoteDebounce()->isActive());
    QPointer<QTimer> debounce = c->quoteDebounce();
    delete c;
    QVERIFY(!debounce);
    server().clearRequests();
    QTest::qWait(450);
    for (const DevRequest& r : server().requests()) QVERIFY(!r.path.endsWith("/orderbook"));
  }
};

// Each class runs as its own test object; the moc include that follows is needed because these
// Q_OBJECT classes are declared in this .cpp.
TAVLEN_TEST(TestFundingRules);
TAVLEN_TEST(TestFundingSelectorCards);
TAVLEN_TEST(TestTomanWithdrawCard);

#include "test_funding_cards.moc"
