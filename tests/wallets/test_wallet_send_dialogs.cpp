#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QFontInfo>
#include <QTest>
#include <QTextEdit>
#include <QTextDocument>
#include <memory>

#include <QCoro/QCoroTask>

#include "fixture.h"
#include "services/api_config.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/text_label.h"
#include "widgets/common/address_text.h"
#include "widgets/common/qr_code.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/kit/button.h"
#include "screens/wallets_screen.h"
#include "dev_fixture.h"
#include "ui/icons.h"
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include "widgets/common/toast.h"
#include "widgets/wallets/wallet_deposit_dialog.h"
#include "widgets/kit/text_field.h"
#include "widgets/wallets/wallet_send_dialogs.h"
#include "widgets/charts/wallet_chart.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/drop_down.h"
#include "widgets/social/idea_composer.h"
#include "screens/support_screen.h"
#include "widgets/common/tint_box.h"
#include "signed_in_window.h"
#include "drawn_texts.h"
#include "services/number_text.h"
#include "test_main.h"
#include "test_timing.h"
#include "wallet_window.h"

namespace {

const QString kTron = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";
const QString kEvm = "0x52908400098527886E0F7030069857D2E4169EE7";

}  // namespace

// The rules the send dialogs share.
class TestSendRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void addressCheck_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("family");
    QTest::newRow("empty") << "TRC20" << "   " << int(AddrStatus::empty) << "";
    QTest::newRow("tron on tron, spaced") << "TRC20" << " " + kTron + " " << int(AddrStatus::valid) << "";
    QTest::newRow("tron on bsc") << "BSC" << kTron << int(AddrStatus::wrongNetwork) << "TRC20 (Tron)";
    QTest::newRow("evm on trc20") << "TRC20" << kEvm << int(AddrStatus::wrongNetwork) << "EVM (0x)";
    QTest::newRow("evm 39 digits") << "ERC20" << kEvm.left(41) << int(AddrStatus::invalid) << "";
    QTest::newRow("evm lower-case code") << "polygon" << kEvm << int(AddrStatus::valid) << "";
    QTest::newRow("solana checked as tron") << "SOLANA" << kTron << int(AddrStatus::valid) << "";
  }
  void addressCheck() {
    QFETCH(QString, network);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, family);
    const AddrCheck c = checkAddress(text, network);
    QCOMPARE(int(c.status), status);
    QCOMPARE(c.family, family);
  }

  // What a withdrawal refuses before anything is sent, for networks as an exchange names them:
  // hidden characters anywhere in the address or memo, and addresses not of a known network's
  // form. An empty error: it may be sent.
  void destinationRefusals_data() {
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("error");
    const QString hidden = kAddressHiddenCharacters;
    const QString sampleTron = "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG";
    const QString sampleBsc = "0x8617E340B3D01FA5F11F306F4090FD50E238070D";
    auto with = [](const QString& a, int at, char16_t c) { return a.left(at) + QChar(c) + a.mid(at); };
    QTest::newRow("sample TRC20") << "TRC20" << sampleTron << "" << "";
    QTest::newRow("sample ERC20") << "ERC20" << kEvm << "" << "";
    QTest::newRow("sample BSC") << "BSC" << sampleBsc << "" << "";
    QTest::newRow("sample BEP20, lower-case name") << "bep20" << sampleBsc << "" << "";
    QTest::newRow("wallet sample TRC20, spaced") << "TRC20" << "  " + kTron + " " << "" << "";
    QTest::newRow("other form left to the exchange") << "XRP" << "rDemoXrpAddress7hK2m9QpL4vN" << "104918" << "";
    QTest::newRow("empty is asked for elsewhere") << "TRC20" << "  " << "" << "";
    QTest::newRow("right-to-left override") << "ERC20" << with(kEvm, 10, 0x202E) << "" << hidden;
    QTest::newRow("left-to-right override") << "TRC20" << with(sampleTron, 3, 0x202D) << "" << hidden;
    QTest::newRow("isolate") << "ERC20" << QChar(0x2067) + kEvm + QChar(0x2069) << "" << hidden;
    QTest::newRow("zero-width space") << "TRC20" << with(sampleTron, 17, 0x200B) << "" << hidden;
    QTest::newRow("zero-width joiner") << "ERC20" << with(kEvm, 30, 0x200D) << "" << hidden;
    QTest::newRow("byte order mark") << "BEP20" << QChar(0xFEFF) + sampleBsc << "" << hidden;
    QTest::newRow("escape") << "TRC20" << "\x1b[31m" + sampleTron << "" << hidden;
    QTest::newRow("hidden in an unknown form too") << "XRP" << with("rDemoXrpAddress7hK2m9QpL4vN", 4, 0x200B) << ""
                                                  << hidden;
    QTest::newRow("hidden in the memo") << "XRP" << "rDemoXrpAddress7hK2m9QpL4vN" << with("104918", 2, 0x202E)
                                        << kMemoHiddenCharacters;
    QTest::newRow("hidden in both") << "TRC20" << with(sampleTron, 5, 0x200B) << with("104918", 2, 0x200B) << hidden;
    QTest::newRow("TRC20 one short") << "TRC20" << sampleTron.chopped(1) << "" << "That is not a valid TRC20 address.";
    QTest::newRow("TRC20 with a zero") << "TRC20" << sampleTron.left(33) + "0" << ""
                                       << "That is not a valid TRC20 address.";
    QTest::newRow("TRC20 given an EVM address") << "TRC20" << kEvm << "" << "That is not a valid TRC20 address.";
    QTest::newRow("ERC20 one digit short") << "ERC20" << kEvm.chopped(1) << "" << "That is not a valid ERC20 address.";
    QTest::newRow("ERC20 not hexadecimal") << "ERC20" << kEvm.chopped(1) + "G" << ""
                                           << "That is not a valid ERC20 address.";
    QTest::newRow("BEP20 given a Tron address") << "BEP20" << sampleTron << "" << "That is not a valid BEP20 address.";
    QTest::newRow("BEP20 without 0x") << "BEP20" << sampleBsc.mid(2) << "" << "That is not a valid BEP20 address.";
  }
  void destinationRefusals() {
    QFETCH(QString, network);
    QFETCH(QString, address);
    QFETCH(QString, memo);
    QFETCH(QString, error);
    QCOMPARE(destinationError(address, memo, network).value_or(QString()), error);
    // What is drawn shows every character that is there, and nothing that reorders it.
    const QString drawn = visibleAddress(address);
    QVERIFY(!hasHiddenCharacters(drawn));
    QCOMPARE(drawn.size(), address.size());
    QCOMPARE(drawn == address, !hasHiddenCharacters(address));
  }

  void amountFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<double>("value");  // -1: no amount
    QTest::newRow("digits") << "12" << "12" << 12.0;
    QTest::newRow("second point") << "1.2.3" << "1.2" << 1.2;
    QTest::newRow("letters") << "abc" << "" << -1.0;
    QTest::newRow("minus") << "-5" << "" << -1.0;
    // A "," is kept where it is typed and counts only as a thousands separator: cut there, "1,5"
    // typed key by key would become 15.
    QTest::newRow("a decimal comma") << "1,5"
                                     << "1,5" << -1.0;
    QTest::newRow("a decimal comma after 0") << "0,55"
                                             << "0,55" << -1.0;
    QTest::newRow("points for thousands") << "1.234,5"
                                          << "1.234,5" << -1.0;
    QTest::newRow("thousands") << "70,000"
                               << "70,000" << 70000.0;
    QTest::newRow("thousands and decimals") << "1,234.5"
                                            << "1,234.5" << 1234.5;
    QTest::newRow("trailing point") << "1." << "1." << 1.0;
    QTest::newRow("leading point") << ".5" << ".5" << 0.5;
    QTest::newRow("lone point") << "." << "." << -1.0;
  }
  void amountFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(double, value);
    QCOMPARE(amountPrefix(typed), kept);
    QCOMPARE(readAmount(kept).value_or(-1.0), value);
  }

  void knownAddresses() {
    QVERIFY(!KnownAddresses::isKnown(kEvm));
    KnownAddresses::remember("  " + kEvm + " ");
    KnownAddresses::remember(kEvm.toLower());
    KnownAddresses::remember("   ");
    QVERIFY(KnownAddresses::isKnown(kEvm.toUpper().replace("0X", "0x")));
    QCOMPARE(Prefs::getStringList("known_send_addresses"), QStringList{kEvm.toLower()});
  }

  // A Tron or BNB Chain wallet receives its network's tokens too: the notice names them.
  void depositNotice() {
    Wallet w;
    w.network = "trc20";
    QCOMPARE(WalletDepositDialog::notice(w),
             QString::fromUtf8("Send only TRX or TRC20 tokens (such as USDT) on the trc20 network to this address "
                               "\u2014 other assets may be lost."));
    w.network = "BSC";
    QCOMPARE(WalletDepositDialog::notice(w),
             QString::fromUtf8("Send only BNB or BEP20 tokens (such as USDT) on the BSC network to this address "
                               "\u2014 other assets may be lost."));
    w.network = "POLYGON";
    QVERIFY(WalletDepositDialog::notice(w).startsWith("Send only POL on the POLYGON network"));
    w.network = "FANTOM";
    QVERIFY(WalletDepositDialog::notice(w).startsWith("Send only ETH on the FANTOM network"));
  }

  void depositQrEncodesTheAddress() {
    Wallet w;
    w.network = "TRC20";
    w.address = kTron;
    WalletDepositDialog dialog(w);
    auto* qr = dialog.findChild<QWidget*>("walletDepositQr");
    QVERIFY(qr);
    QCOMPARE(qr->size(), QSize(184, 184));
    const QrMatrix m = QrMatrix::encode(kTron);
    QVERIFY(m.size >= 21);
    QVERIFY(m.dark(0, 0) && m.dark(6, 6) && !m.dark(7, 7));  // a finder pattern's corner and its separator
  }

  // A long address wraps and the box grows to show it whole.
  void depositLongAddressShowsWhole() {
    Wallet w;
    w.network = "SOLANA";
    w.address = QString(120, 'A');
    WalletDepositDialog dialog(w);
    dialog.resize(460, 900);
    dialog.show();
    auto* edit = dialog.findChild<QTextEdit*>("walletDepositAddress");
    QVERIFY(edit);
    QTRY_VERIFY(edit->document()->size().height() > QFontMetrics(edit->font()).lineSpacing() * 1.5);  // wrapped
    QTRY_VERIFY(edit->document()->size().height() <= edit->viewport()->height());
  }
};

// The withdraw, transfer and whitelist dialogs against the development back end.
class TestSendDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  QList<Wallet> m_wallets;

  QWidget* top() { return m_s->window.overlays->topContent(); }
  template <class T>
  T* open(T* dialog) {
    auto run = [](QWidget* context, QWidget* content) -> QCoro::Task<> {
      co_await showAppDialog<QVariant>(context, content);
    };
    run(&m_s->window.root, dialog);
    return dialog;
  }
  // A withdrawal (with a valid address typed) or a transfer from `source`.
  SendDialog* openSend(const QString& kind, const Wallet& source) {
    if (kind == "transfer") return open(new TransferDialog(source, m_wallets));
    auto* dialog = open(new WithdrawDialog(source));
    child<TextField>(dialog, "withdrawAddress")->setText(kTron);
    return dialog;
  }
  Wallet walletOn(const QString& network) {
    for (const Wallet& w : m_wallets)
      if (w.network == network) return w;
    return {};
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    WalletService service;
    m_wallets = *QCoro::waitFor(service.list());
  }
  void cleanup() {
    m_s.reset();
  }

  void withdrawReviewsThenSends() {
    const Wallet tron = walletOn("TRC20");
    auto* dialog = open(new WithdrawDialog(tron));
    QTRY_COMPARE(dialog->selectedAsset() ? dialog->selectedAsset()->symbol : QString(), QString("TRX"));
    child<TextField>(dialog, "withdrawAddress")->setText("  " + kTron + " ");
    QCOMPARE(dialog->feedbackText(), QString("Valid TRC20 address."));
    child<TextField>(dialog, "withdrawAmount")->edit()->setText("0");
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_COMPARE(dialog->errorText(), std::optional<QString>("Enter an amount greater than zero."));

    child<TextField>(dialog, "withdrawAmount")->edit()->setText("1.");
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
    QCOMPARE(child<TextLabel>(top(), "reviewAmount")->text(), QString("1. TRX"));
    // The address is drawn in monospace as an isolated left-to-right run, trimmed.
    auto* shown = child<QWidget>(top(), "reviewAddress")->findChild<TextLabel*>();
    QCOMPARE(shown->text(), kTron);
    QCOMPARE(shown->paintedText(shown->text()), QChar(0x2066) + kTron + QChar(0x2069));
    QCOMPARE(shown->layoutDirection(), Qt::LeftToRight);
    QVERIFY(QFontInfo(shown->font()).fixedPitch());
    QVERIFY(child<TintBox>(top(), "reviewWarning")->text().startsWith("First time sending"));
    // Cancelling keeps the form and the earlier error.
    clickCentre(child(top(), "reviewCancel"));
    QTRY_COMPARE(top(), static_cast<QWidget*>(dialog));
    QCOMPARE(dialog->errorText(), std::optional<QString>("Enter an amount greater than zero."));

    clickCentre(child(dialog, "withdrawSend"));
    QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
    clickCentre(child(top(), "reviewConfirm"));
    QTRY_VERIFY(!top());
    QVERIFY(KnownAddresses::isKnown(kTron.toLower()));
    const DevRequest sent = m_s->dev.server().lastRequest("/api/3005/web3/wallets/" + tron.id + "/withdraw");
    QCOMPARE(sent.body, QByteArray(R"({"toAddress":"TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7","amount":1.0,"asset":"TRX"})"));
  }

  void withdrawSubmitOrder_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("enforced");
    QTest::addColumn<QString>("error");
    const QString notListed = "This address is not on your withdrawal whitelist. Add it under the withdraw button's "
                              "whitelist setting first.";
    QTest::newRow("no address") << "  " << "1" << false << "Enter the destination address.";
    QTest::newRow("other family") << kEvm << "1" << false
                                  << "That looks like a EVM (0x) address, but this wallet sends on TRC20. Sending would "
                                     "lose the funds.";
    QTest::newRow("not an address") << "T123" << "1" << false << "That is not a valid TRC20 address.";
    QTest::newRow("right-to-left override") << kTron.left(5) + QChar(0x202E) + kTron.mid(5) << "1" << false
                                            << kAddressHiddenCharacters;
    QTest::newRow("zero-width space") << kTron + QChar(0x200B) << "1" << false << kAddressHiddenCharacters;
    QTest::newRow("whitelist before amount") << kTron << "" << true << notListed;
    QTest::newRow("no amount") << kTron << "" << false << "Enter an amount greater than zero.";
    QTest::newRow("lone point") << kTron << "." << false << "Enter an amount greater than zero.";
    QTest::newRow("listed, then amount") << "listed" << "0" << true << "Enter an amount greater than zero.";
    // Too long for any figure: said so, not taken for a missing amount.
    QTest::newRow("400 digits") << kTron << QString(400, u'9') << false << "That amount is too large to send.";
  }
  void withdrawSubmitOrder() {
    QFETCH(QString, address);
    QFETCH(QString, amount);
    QFETCH(bool, enforced);
    QFETCH(QString, error);
    WalletService service;
    const WhitelistState state = *QCoro::waitFor(service.setWhitelistEnabled(enforced)).first;
    // The seeded whitelist entry.
    if (address == "listed") address = state.addresses.first().address;
    auto* dialog = open(new WithdrawDialog(walletOn("TRC20")));
    child<TextField>(dialog, "withdrawAddress")->setText(address);
    child<TextField>(dialog, "withdrawAmount")->edit()->setText(amount);
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_COMPARE(dialog->errorText().value_or(QString()), error);
    QCOMPARE(top(), static_cast<QWidget*>(dialog));  // no review
  }

  // A "," typed key by key into either amount counts only as a thousands separator. One anywhere
  // else is refused with its line, the text kept and nothing sent (read without it "1,5" would send
  // 15); "70,000" is sent as 70000.
  void typedCommaIsThousandsOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    for (const char* kind : {"withdraw", "transfer"}) {
      QTest::addRow("%s, a decimal comma", kind) << kind << "0,55" << false;
      QTest::addRow("%s, a comma after a digit", kind) << kind << "1,5" << false;
      QTest::addRow("%s, points for thousands", kind) << kind << "1.234,5" << false;
      QTest::addRow("%s, thousands", kind) << kind << "70,000" << true;
    }
  }
  void typedCommaIsThousandsOnly() {
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QCoro::waitFor(WalletService().setWhitelistEnabled(false));
    const Wallet tron = walletOn("TRC20");
    SendDialog* dialog = kind == "withdraw" ? static_cast<SendDialog*>(open(new WithdrawDialog(tron)))
                                            : static_cast<SendDialog*>(open(new TransferDialog(tron, m_wallets)));
    if (kind == "withdraw") child<TextField>(dialog, "withdrawAddress")->setText(kTron);
    QLineEdit* edit = child<TextField>(dialog, kind + "Amount")->edit();
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    const int before = int(m_s->dev.server().requests().size());
    QTest::keyClick(edit, Qt::Key_Return);
    const QString path = "/" + kind;
    auto posts = [&] {
      QList<DevRequest> out;
      const QList<DevRequest> requests = m_s->dev.server().requests();
      for (qsizetype i = before; i < requests.size(); ++i)
        if (requests[i].method == "POST" && requests[i].path.endsWith(path)) out.append(requests[i]);
      return out;
    };
    auto sent = [&] { return int(posts().size()); };
    if (!taken) {
      QTRY_COMPARE(dialog->errorText().value_or(QString()), NumberText::kCommaNotThousands);
      QCOMPARE(top(), static_cast<QWidget*>(dialog));
      QCOMPARE(edit->text(), typed);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sent(), 0);
      return;
    }
    if (kind == "withdraw") {
      QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
      clickCentre(child(top(), "reviewConfirm"));
    }
    QTRY_COMPARE(sent(), 1);
    QCOMPARE(posts().first().jsonObject().value("amount").toDouble(), 70000.0);
  }

  void oneAttemptAtATime() {
    const Wallet tron = walletOn("TRC20");
    auto* dialog = open(new WithdrawDialog(tron));
    child<TextField>(dialog, "withdrawAddress")->setText(kTron);
    child<TextField>(dialog, "withdrawAmount")->edit()->setText("2");
    clickCentre(child(dialog, "withdrawSend"));
    clickCentre(child(dialog, "withdrawSend"));
    QTest::keyClick(child<TextField>(dialog, "withdrawAmount")->edit(), Qt::Key_Return);
    QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_s->window.overlays->count(), 2);  // one review only
    clickCentre(child(top(), "reviewConfirm"));
    QTRY_VERIFY(!top());
    int withdrawals = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) withdrawals += r.path.endsWith("/withdraw");
    QCOMPARE(withdrawals, 1);

    // The same for a transfer between the two Tron wallets.
    Wallet second;
    for (const Wallet& w : m_wallets)
      if (w.network == "TRC20" && w.id != tron.id) second = w;
    auto* transfer = open(new TransferDialog(tron, m_wallets));
    QCOMPARE(transfer->target()->id, second.id);
    child<TextField>(transfer, "transferAmount")->edit()->setText("1");
    clickCentre(child(transfer, "transferSend"));
    clickCentre(child(transfer, "transferSend"));
    QTRY_VERIFY(!top());
    int transfers = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) transfers += r.path.endsWith("/transfer");
    QCOMPARE(transfers, 1);
  }

  void withdrawWrongNetworkAndWhitelist() {
    WalletService service;
    QCoro::waitFor(service.setWhitelistEnabled(true));
    const Wallet bsc = walletOn("BSC");
    auto* dialog = open(new WithdrawDialog(bsc));
    child<TextField>(dialog, "withdrawAddress")->setText(kTron);
    QCOMPARE(dialog->feedbackText(),
             QString::fromUtf8("Looks like a TRC20 (Tron) address \u2014 wrong network. Funds would be lost."));
    child<TextField>(dialog, "withdrawAmount")->edit()->setText("1");
    clickCentre(child(dialog, "withdrawSend"));
    QCOMPARE(dialog->errorText(),
             std::optional<QString>("That looks like a TRC20 (Tron) address, but this wallet sends on BSC. Sending would "
                                    "lose the funds."));
    // A valid address that the enforced whitelist does not hold: warned while typing, refused at Withdraw.
    child<TextField>(dialog, "withdrawAddress")->setText(kEvm);
    QTRY_VERIFY(!dialog->whitelistWarningText().isEmpty());
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_VERIFY(dialog->errorText() && dialog->errorText()->startsWith("This address is not on your withdrawal whitelist"));
    QCOMPARE(top(), static_cast<QWidget*>(dialog));
  }

  // The whitelist read on opening fails: the dialog claims nothing about the address, and Withdraw
  // still refuses one the enforced whitelist does not hold.
  void withdrawWhitelistUnknownOnOpening() {
    WalletService service;
    QCoro::waitFor(service.setWhitelistEnabled(true));
    m_s->dev.server().scriptFault("GET", "/api/3005/web3/wallets/whitelist", DevFault{.status = 500, .body = "{}"});
    auto* dialog = open(new WithdrawDialog(walletOn("BSC")));
    child<TextField>(dialog, "withdrawAddress")->setText(kEvm);
    child<TextField>(dialog, "withdrawAmount")->edit()->setText("1");
    QVERIFY(TestWait::noRequestOut());  // the failed whitelist read has been taken in
    QVERIFY(dialog->whitelistWarningText().isEmpty());
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_VERIFY(dialog->errorText() && dialog->errorText()->startsWith("This address is not on your withdrawal whitelist"));
    QCOMPARE(top(), static_cast<QWidget*>(dialog));  // no review
  }

  void transferCandidatesAndSend() {
    Wallet source = walletOn("TRC20");
    Wallet twin = source;
    Wallet other;
    other.id = "w-other";
    other.network = "trc20";
    other.address = kTron;
    TransferDialog filtered(source, {twin, other, walletOn("BSC")});
    QCOMPARE(filtered._candidates().size(), 1);
    QCOMPARE(filtered.target()->id, QString("w-other"));
    QCOMPARE(TransferDialog::entryText(other), QString::fromUtf8("trc20 wallet \u00b7 ") + other.shortAddress());

    TransferDialog alone(source, {source});
    QVERIFY(child(&alone, "transferNoCandidates"));
    QVERIFY(!alone.findChild<QWidget*>("transferSend"));

    // The generated BSC wallet sends to a fresh BSC wallet.
    WalletService service;
    const Wallet fresh = *QCoro::waitFor(service.generate("", "BSC")).first;
    auto* dialog = open(new TransferDialog(walletOn("BSC"), {walletOn("BSC"), fresh}));
    QCOMPARE(dialog->target()->id, fresh.id);
    child<TextField>(dialog, "transferAmount")->edit()->setText(".");
    clickCentre(child(dialog, "transferSend"));
    QCOMPARE(dialog->errorText(), std::optional<QString>("Enter an amount greater than zero."));
    child<TextField>(dialog, "transferAmount")->edit()->setText("0.5");
    QTRY_VERIFY(dialog->_symbol() == "BNB");
    clickCentre(child(dialog, "transferSend"));
    QTRY_VERIFY(!top());
  }

  void whitelistDialog() {
    auto* dialog = open(new WhitelistDialog);
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->enabled(), std::optional<bool>(false));
    QCOMPARE(dialog->entries().size(), 1);
    QCOMPARE(dialog->switchSubtitle(), QString::fromUtf8("Currently off \u2014 any address can receive."));
    QVERIFY(dialog->switchActive());

    dialog->selectNetwork("ERC20");
    child<TextField>(dialog, "whitelistAddress")->setText(kTron);
    clickCentre(child(dialog, "whitelistAdd"));
    QCOMPARE(dialog->errorText(), std::optional<QString>("Invalid ERC20 address."));
    child<TextField>(dialog, "whitelistAddress")->setText(kEvm.left(6) + QChar(0x200B) + kEvm.mid(6));
    clickCentre(child(dialog, "whitelistAdd"));
    QCOMPARE(dialog->errorText(), std::optional<QString>(kAddressHiddenCharacters));
    QVERIFY(m_s->dev.server().lastRequest("/api/3005/web3/wallets/whitelist/addresses").path.isEmpty());

    child<TextField>(dialog, "whitelistAddress")->setText(kEvm);
    child<TextField>(dialog, "whitelistLabel")->setText("   ");
    clickCentre(child(dialog, "whitelistAdd"));
    QTRY_COMPARE(dialog->entries().size(), 2);
    QVERIFY(!dialog->errorText());
    QVERIFY(child<TextField>(dialog, "whitelistAddress")->text().isEmpty());
    QVERIFY(!m_s->dev.server().lastRequest("/api/3005/web3/wallets/whitelist/addresses").jsonObject().contains("label"));

    dialog->_toggleEnabled(true);
    QTRY_COMPARE(dialog->enabled(), std::optional<bool>(true));
    QCOMPARE(dialog->switchSubtitle(), QString("Sends to unapproved addresses are blocked."));

    dialog->_remove(dialog->entries().last());
    QTRY_COMPARE(dialog->entries().size(), 1);
  }

  // Hidden characters are refused before anything is sent, with the message of the field that holds
  // them; the address's when both do.
  void whitelistRefusesHiddenCharacters_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("error");
    const QString evmHidden = kEvm.left(6) + QChar(0x200B) + kEvm.mid(6);
    QTest::newRow("in the address") << evmHidden << "Desk" << kAddressHiddenCharacters;
    QTest::newRow("in the label") << kEvm << QString("De") + QChar(0x202E) + "sk" << kLabelHiddenCharacters;
    QTest::newRow("a zero width in the label") << kEvm << QString("Desk") + QChar(0x200D) << kLabelHiddenCharacters;
    QTest::newRow("in both") << evmHidden << QString("De") + QChar(0x202E) + "sk" << kAddressHiddenCharacters;
  }
  void whitelistRefusesHiddenCharacters() {
    QFETCH(QString, address);
    QFETCH(QString, label);
    auto* dialog = open(new WhitelistDialog);
    QTRY_VERIFY(!dialog->isLoading());
    dialog->selectNetwork("ERC20");
    child<TextField>(dialog, "whitelistAddress")->setText(address);
    child<TextField>(dialog, "whitelistLabel")->setText(label);
    clickCentre(child(dialog, "whitelistAdd"));
    QTEST(dialog->errorText().value_or(QString()), "error");
    QVERIFY(m_s->dev.server().lastRequest("/api/3005/web3/wallets/whitelist/addresses").path.isEmpty());
    QCOMPARE(dialog->entries().size(), 1);
  }

  // An add or a remove updates the list where it stands: the other rows keep their widgets, the
  // focus stays on the remove of the row it was on, and that remove stays where it was in the list's
  // view.
  void whitelistRowsChangeInPlace_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("another address added") << "add";
    QTest::newRow("another address removed") << "remove";
  }
  void whitelistRowsChangeInPlace() {
    QFETCH(QString, change);
    WalletService service;
    auto evm = [](int i) { return "0x" + QString::number(i).repeated(40).left(40); };
    for (int i = 1; i <= 5; ++i) QVERIFY(QCoro::waitFor(service.addWhitelistAddress(evm(i), "Desk " + QString::number(i), "ERC20")).first);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    auto* dialog = open(new WhitelistDialog);
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->entries().size(), 6);
    QPointer<QWidget> kept = child(dialog, "whitelistEntry_" + evm(3));
    QVERIFY(kept);
    QPointer<QAbstractButton> remove = kept->findChild<QAbstractButton*>("whitelistEntryRemove");
    remove->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(remove.data()));
    QScrollArea* list = nullptr;
    for (auto* area : dialog->findChildren<QScrollArea*>())
      if (area->isAncestorOf(kept)) list = area;
    QVERIFY(list && list->verticalScrollBar()->maximum() > 40);
    list->verticalScrollBar()->setValue(30);
    TestWait::settled();
    // Where it stands in the list's view (the dialog around it may grow and move).
    const auto place = [&] { return remove->mapTo(list->viewport(), QPoint()).y(); };
    const int at = place();

    if (change == "add") {
      dialog->selectNetwork("ERC20");
      child<TextField>(dialog, "whitelistAddress")->setText(kEvm);
      dialog->_add();
    } else {
      dialog->_remove(dialog->entries().at(1));
    }
    QTRY_VERIFY(dialog->isBusy());
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->entries().size(), change == "add" ? 7 : 5);
    QTest::qWait(0);  // a row deleted later is gone by now
    QVERIFY2(kept, "the row was made anew");
    QCOMPARE(child(dialog, "whitelistEntry_" + evm(3)), kept.data());
    QVERIFY(remove);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(remove.data()));
    QCOMPARE(place(), at);
    // Every entry has one row shown, no more.
    QStringList shown;
    for (auto* row : dialog->findChildren<QWidget*>(QRegularExpression("^whitelistEntry_")))
      if (row->isVisible()) shown << row->objectName().mid(QString("whitelistEntry_").size());
    QCOMPARE(shown.size(), dialog->entries().size());
  }

  // A send whose answer is lost after the request left may have moved the funds: the user is told
  // so and cannot press again before acknowledging; a request that never left is a plain failure.
  void sendOutcome_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("error");
    const QString withdrawal = kWithdrawOutcomeUnknown;
    const QString transfer = kTransferOutcomeUnknown;
    QTest::newRow("withdraw, 200 not json") << "withdraw" << 200 << QByteArray("<html>ok") << false << withdrawal;
    QTest::newRow("withdraw, 201 data not an object") << "withdraw" << 201 << QByteArray(R"({"data":[1]})") << false
                                                      << withdrawal;
    QTest::newRow("withdraw, dropped after sending") << "withdraw" << 0 << QByteArray() << true << withdrawal;
    QTest::newRow("transfer, 200 empty body") << "transfer" << 200 << QByteArray() << false << transfer;
    QTest::newRow("transfer, dropped after sending") << "transfer" << 0 << QByteArray() << true << transfer;
    QTest::newRow("transfer, refused") << "transfer" << 400 << QByteArray(R"({"message":"Too much"})") << false
                                       << "Too much";
  }
  void sendOutcome() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, error);
    const Wallet tron = walletOn("TRC20");
    const QString path = "/api/3005/web3/wallets/" + tron.id + "/" + kind;
    // Only the first request is dropped: a send must never reach the back end twice.
    m_s->dev.server().scriptFault("POST", path, DevFault{.status = status, .body = body, .drop = drop});
    SendDialog* dialog = openSend(kind, tron);
    auto* amount = child<TextField>(dialog, kind + "Amount");
    amount->edit()->setText("1");
    clickCentre(child(dialog, kind + "Send"));
    if (kind == "withdraw") {
      QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
      clickCentre(child(top(), "reviewConfirm"));
    }
    QTRY_COMPARE(dialog->errorText().value_or(QString()), error);
    auto sends = [&] {
      int n = 0;
      for (const DevRequest& r : m_s->dev.server().requests()) n += r.path == path;
      return n;
    };
    const int sent = sends();
    QCOMPARE(sent, 1);
    if (error != kWithdrawOutcomeUnknown && error != kTransferOutcomeUnknown) {
      QVERIFY(!dialog->isSending());
      return;
    }
    // Closed to a second press until acknowledged; Esc does not count.
    QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("sendOutcomeUnknown"));
    QTest::keyClick(top(), Qt::Key_Escape);
    QCOMPARE(top()->objectName(), QString("sendOutcomeUnknown"));
    dialog->_submit();
    QTest::keyClick(amount->edit(), Qt::Key_Return);
    QVERIFY(TestWait::quiet());
    QCOMPARE(sends(), sent);
    clickCentre(child(top(), "sendOutcomeUnknownOk"));
    QTRY_COMPARE(top(), static_cast<QWidget*>(dialog));
    QVERIFY(!dialog->isSending());
    QCOMPARE(dialog->errorText().value_or(QString()), error);
    QCOMPARE(amount->text(), QString("1"));  // nothing the user typed is lost
  }

  // Requests that never reached a server are plain connection errors, also the whitelist re-read.
  void unreachableSends() {
    const Wallet tron = walletOn("TRC20");
    auto* withdraw = open(new WithdrawDialog(tron));
    child<TextField>(withdraw, "withdrawAddress")->setText(kTron);
    child<TextField>(withdraw, "withdrawAmount")->edit()->setText("1");
    ApiConfig::setApiBase(unreachableApiBase());
    clickCentre(child(withdraw, "withdrawSend"));
    QTRY_COMPARE(withdraw->errorText().value_or(QString()), QString("Connection error. Check your server."));
    QCOMPARE(top(), static_cast<QWidget*>(withdraw));  // no review
    ApiConfig::setApiBase(m_s->dev.apiBase());
    closeOverlay(withdraw, QVariant());
    QTRY_VERIFY(!top());

    auto* transfer = open(new TransferDialog(tron, m_wallets));
    child<TextField>(transfer, "transferAmount")->edit()->setText("1");
    ApiConfig::setApiBase(unreachableApiBase());
    clickCentre(child(transfer, "transferSend"));
    QTRY_COMPARE(transfer->errorText().value_or(QString()), QString("Connection error. Check your server."));
    QVERIFY(!transfer->isSending());
    ApiConfig::setApiBase(m_s->dev.apiBase());
  }

  // The review and the request name the asset chosen when Withdraw was pressed, even when the
  // asset list arrives while the review is open.
  void assetTakenBeforeReview() {
    const Wallet tron = walletOn("TRC20");
    // The asset list is held until the review is open.
    const QString assets = "/api/3005/web3/wallets/meta/assets";
    m_s->dev.server().scriptFault("GET", assets, DevFault{.gated = true});
    auto* dialog = open(new WithdrawDialog(tron));
    child<TextField>(dialog, "withdrawAddress")->setText(kTron);
    child<TextField>(dialog, "withdrawAmount")->edit()->setText("3");
    clickCentre(child(dialog, "withdrawSend"));
    QTRY_COMPARE(top() ? top()->objectName() : QString(), QString("reviewSendDialog"));
    QVERIFY(!dialog->selectedAsset());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", assets), 1);
    QCOMPARE(m_s->dev.server().release("GET", assets), 1);
    QTRY_VERIFY(dialog->selectedAsset());  // the list arrives under the review
    clickCentre(child(top(), "reviewConfirm"));
    QTRY_VERIFY(!top());
    const DevRequest sent = m_s->dev.server().lastRequest("/api/3005/web3/wallets/" + tron.id + "/withdraw");
    QVERIFY(!sent.jsonObject().contains("asset"));
  }

  // An asset list that cannot be read shows its failure with Retry, and Retry reads it again
  // without losing what was typed; a network with no assets says so. Either way the send goes in
  // the network's own coin, without an asset, and nothing spins on.
  void assetListOutcomes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("error");  // empty: the read answered no assets
    const QString unreachable = "Connection error. Check your server.";
    QTest::newRow("withdraw, refused") << "withdraw" << 500 << QByteArray("{}") << false << "Could not load the assets.";
    QTest::newRow("withdraw, server's text") << "withdraw" << 503 << QByteArray(R"({"message":"Maintenance"})") << false
                                              << "Maintenance";
    QTest::newRow("withdraw, connection dropped") << "withdraw" << 0 << QByteArray() << true << unreachable;
    QTest::newRow("transfer, not a list") << "transfer" << 200 << QByteArray(R"({"data":{"assets":1}})") << false
                                          << unreachable;
    QTest::newRow("transfer, refused") << "transfer" << 500 << QByteArray("{}") << false << "Could not load the assets.";
    QTest::newRow("withdraw, none listed") << "withdraw" << 200 << QByteArray(R"({"data":[]})") << false << "";
    QTest::newRow("transfer, none on this network") << "transfer" << 200
                                                    << QByteArray(R"({"data":[{"network":"BSC","symbol":"BNB","name":"BNB","isNative":true}]})")
                                                    << false << "";
  }
  void assetListOutcomes() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, error);
    const Wallet tron = walletOn("TRC20");
    // A dropped keep-alive connection is tried once more by the network layer: both attempts drop.
    m_s->dev.server().scriptFault("GET", "/api/3005/web3/wallets/meta/assets", DevFault{.status = status, .body = body, .times = drop ? 2 : 1, .drop = drop});
    SendDialog* dialog = openSend(kind, tron);
    auto* amount = child<TextField>(dialog, kind + "Amount");
    amount->edit()->setText("2.5");
    QTRY_VERIFY(!dialog->assets().isLoading());
    const auto loadingShown = [dialog] {
      for (TextLabel* label : dialog->findChildren<TextLabel*>())
        if (label->text() == QString::fromUtf8("Loading assets\u2026") && label->isVisibleTo(dialog)) return true;
      return false;
    };
    QVERIFY(!loadingShown());
    QVERIFY(!dialog->selectedAsset());
    QCOMPARE(dialog->_symbol(), QString("TRX"));
    auto* failure = child<TextLabel>(dialog, "sendAssetsError");
    auto* empty = child<TextLabel>(dialog, "sendAssetsEmpty");
    if (error.isEmpty()) {
      QVERIFY(dialog->assets().isLoaded());
      QVERIFY(!failure->isVisibleTo(dialog));
      QVERIFY(empty->isVisibleTo(dialog));
      QCOMPARE(empty->text(), QString("No assets are listed for TRC20. Sends go in TRX."));
      return;
    }
    QVERIFY(dialog->assets().isFailed());
    QVERIFY(failure->isVisibleTo(dialog));
    QCOMPARE(failure->text(), error);
    QVERIFY(!empty->isVisibleTo(dialog));

    // Pressed from the keyboard: Retry hides, and the keyboard goes on to the assets it brings.
    auto* retry = child(dialog, "sendAssetsRetry");
    retry->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(retry->hasFocus());
    QVERIFY(TestWait::noRequestOut());
    m_s->dev->clearRequests();
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_COMPARE(dialog->selectedAsset() ? dialog->selectedAsset()->symbol : QString(), QString("TRX"));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent("/api/3005/web3/wallets/meta/assets", "GET"), 1);  // one press, one read
    QVERIFY(!failure->isVisibleTo(dialog));
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName().startsWith("assetChip_"));
    QVERIFY(!loadingShown());
    QVERIFY(child(dialog, "assetChip_USDT")->isVisibleTo(dialog));
    QCOMPARE(amount->text(), QString("2.5"));
    if (kind == "withdraw") QCOMPARE(child<TextField>(dialog, "withdrawAddress")->text(), kTron);
  }

  // One asset of the list that the picker cannot read (no symbol, a name of another kind, not a
  // record): its chip is left out, the network's other asset keeps its chip and is chosen, the
  // list is not said to be empty, and a line under the chips says how many could not be read.
  void anAssetThatCannotBeReadIsLeftOutOfThePicker_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no symbol") << "symbol" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("name a number") << "name" << QJsonValue(5);
    QTest::newRow("not a record") << "" << QJsonValue(7);
  }
  void anAssetThatCannotBeReadIsLeftOutOfThePicker() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const Wallet tron = walletOn("TRC20");
    auto* whole = open(new WithdrawDialog(tron));
    QTRY_VERIFY(whole->assets().isLoaded());
    QVERIFY(child(whole, "assetChip_TRX")->isVisibleTo(whole));
    QVERIFY(!child(whole, "sendAssetsLeftOut")->isVisibleTo(whole));
    clickCentre(child(whole, "withdrawClose"));
    QTRY_VERIFY(!top());

    m_s->dev.server().changeRow({"/api/3005/web3/wallets/meta/assets", "symbol", "TRX", member, value});
    auto* dialog = open(new WithdrawDialog(tron));
    QTRY_VERIFY(dialog->assets().isLoaded());
    QCOMPARE(dialog->assets().value()->leftOut, 1);
    QTRY_VERIFY(child(dialog, "sendAssetsLeftOut")->isVisibleTo(dialog));
    QCOMPARE(child<TextLabel>(dialog, "sendAssetsLeftOutText")->text(), QString("1 asset could not be read."));
    QVERIFY(child(dialog, "assetChip_USDT")->isVisibleTo(dialog));
    QVERIFY(!dialog->findChild<QWidget*>("assetChip_TRX"));
    QCOMPARE(dialog->selectedAsset() ? dialog->selectedAsset()->symbol : QString(), QString("USDT"));
    QVERIFY(!child(dialog, "sendAssetsEmpty")->isVisibleTo(dialog));
  }

  // The destination list is a drop-down of plain texts that marks the chosen wallet.
  void transferDropDown() {
    Wallet source = walletOn("TRC20");
    Wallet a = source, b = source;
    a.id = "w-a";
    a.label = "Savings & Co";
    b.id = "w-b";
    b.label = "Cold";
    auto* dialog = open(new TransferDialog(source, {a, b}));
    auto* combo = child<QComboBox>(dialog, "transferTarget");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), TransferDialog::entryText(a));
    QVERIFY(combo->itemText(0).startsWith("Savings & Co"));
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(combo->itemData(0, Qt::FontRole).value<QFont>().weight() > QFont::Normal);
    Q_EMIT combo->activated(1);
    QCOMPARE(dialog->target()->id, QString("w-b"));
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->itemData(0, Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
    QVERIFY(combo->itemData(1, Qt::FontRole).value<QFont>().weight() > QFont::Normal);
  }

  void listedAddresses() {
    QCOMPARE(WhitelistDialog::listedAddress("123456789012345678"), QString("123456789012345678"));
    QCOMPARE(WhitelistDialog::listedAddress("1234567890123456789"), QString::fromUtf8("12345678\u2026456789"));
  }
};

// Builds a widget that shows an address (under the signed-in back end) and gives the font it draws it in.
using DrawnFontOf = std::function<QFont(DevFixture&)>;
Q_DECLARE_METATYPE(DrawnFontOf)

// One line as a widget draws it: its font, its text, and where its held tail starts (-1: none).
struct DrawnLine {
  QFont font;
  QString text;
  int heldFrom = -1;
};
// Builds a widget (under a signed-in window) and gives a line it draws.
using DrawnLineOf = std::function<DrawnLine()>;
Q_DECLARE_METATYPE(DrawnLineOf)

namespace {
const QString kHeldAddress = "0x742d35Cc6634C0532925a3b844Bc454e4438f44e";

Wallet heldWallet(const QString& id, const QString& label) {
  Wallet w;
  w.id = id;
  w.network = "ERC20";
  w.address = kHeldAddress;
  w.origin = "generated";
  w.label = label;
  return w;
}

// Whether the line draws every "x" of `text` as the glyph of "x" itself (the interface font's
// contextual alternates draw an "x" between digits as "×"). `heldFrom`: where the text's held tail
// starts, as the widget draws it (-1: the font alone).
bool drawsEveryX(const QFont& font, const QString& text, int heldFrom = -1) {
  const auto layout = Fonts::heldTailLayout(text, font, heldFrom);
  qsizetype xs = 0;
  for (const QGlyphRun& run : layout->glyphRuns()) {
    const quint32 x = run.rawFont().glyphIndexesForString("x").value(0);
    xs += run.glyphIndexes().count(x);
  }
  return xs > 0 && xs == text.count(QLatin1Char('x'));
}

// The glyphs a text is drawn with in `font`, in order.
QList<quint32> glyphsOf(const QString& text, const QFont& font) {
  const auto layout = Fonts::heldTailLayout(text, font, -1);
  QList<quint32> glyphs;
  for (const QGlyphRun& run : layout->glyphRuns()) glyphs += run.glyphIndexes();
  return glyphs;
}

// "My wallet": its letters join when shaped, and stand apart when not.
const QString kPersianName = QString::fromUtf8("کیف پول من");

// A widget that is missing fails the row: the default font would pass for the wrong reason.
template <class T>
QFont fontOf(QWidget* host, const QString& name) {
  return child<T>(host, name)->font();
}
}  // namespace

// Addresses, keys and codes are drawn as they are held, in every field and label that shows them:
// each "x" of an address is the glyph of "x", never the "×" the interface font puts between digits.
class TestDrawnAsHeld : public QObject {
  Q_OBJECT
  using FontOf = DrawnFontOf;

 private Q_SLOTS:
  void addressKeepsItsCharacters_data() {
    QTest::addColumn<FontOf>("fontOf");
    QTest::addColumn<QString>("text");
    Wallet wallet;
    wallet.id = "w1";
    wallet.network = "ERC20";
    wallet.address = kHeldAddress;
    wallet.origin = "generated";
    const auto edit = [](QWidget* host, const QString& name) {
      const std::unique_ptr<QWidget> held(host);
      return child<TextField>(host, name)->edit()->font();
    };
    QTest::newRow("add wallet address")
        << FontOf([edit](DevFixture&) { return edit(new WalletFormDialog, "walletFormAddress"); }) << kHeldAddress;
    QTest::newRow("withdraw address")
        << FontOf([edit, wallet](DevFixture&) { return edit(new WithdrawDialog(wallet), "withdrawAddress"); })
        << kHeldAddress;
    QTest::newRow("whitelist address")
        << FontOf([edit](DevFixture&) { return edit(new WhitelistDialog, "whitelistAddress"); }) << kHeldAddress;
    QTest::newRow("API key") << FontOf([edit](DevFixture&) {
      return edit(new ExchangeConnectDialog, "exchangeConnectKey");
    }) << "0x9f3b2x7";
    QTest::newRow("API secret") << FontOf([edit](DevFixture&) {
      return edit(new ExchangeConnectDialog, "exchangeConnectSecret");
    }) << "4x4x9Q0x1";
    QTest::newRow("two-factor secret") << FontOf([](DevFixture&) {
      const auto d = std::make_unique<TwoFactorSetupDialog>();
      return child<Button>(d.get(), "twoFactorSecret")->labelFont();
    }) << "JBSWY3DP2x7Q0x1";
    QTest::newRow("deposit address") << FontOf([wallet](DevFixture&) {
      const auto d = std::make_unique<WalletDepositDialog>(wallet);
      return fontOf<QWidget>(d.get(), "walletDepositAddress");
    }) << kHeldAddress;
    QTest::newRow("a wallet named by its address") << FontOf([wallet](DevFixture&) {
      const auto d = std::make_unique<DeleteWalletDialog>(wallet);
      return fontOf<QWidget>(d.get(), "deleteWalletMessage");
    }) << wallet.shortAddress();
    QTest::newRow("an address on a copy row") << FontOf([](DevFixture&) {
      TextLabel label;
      showAddress(&label, kHeldAddress, 12, "To: ");
      return label.font();
    }) << kHeldAddress;
    // A field where figures are typed draws them as typed too: one that says so, one with a number filter.
    QTest::newRow("withdraw amount")
        << FontOf([edit, wallet](DevFixture&) { return edit(new WithdrawDialog(wallet), "withdrawAmount"); })
        << "1920x1080";
    QTest::newRow("a number-filtered field") << FontOf([](DevFixture&) {
      TextField field("0.0", TextFieldStyle::dialog());
      field.setInputFilter(InputFilter::decimal());
      return field.edit()->font();
    }) << "1920x1080";
    QTest::newRow("wallet chart menu") << FontOf([wallet](DevFixture&) {
      Wallet other = wallet;
      other.id = "w2";
      WalletChart chart({wallet, other});
      // The selector shows with two wallets or more.
      if (auto* selector = chart.findChild<QAbstractButton*>("walletChartSelector")) selector->click();
      return fontOf<QWidget>(&chart, "walletChartMenu_w1");
    }) << wallet.shortAddress();
  }
  void addressKeepsItsCharacters() {
    QFETCH(FontOf, fontOf);
    QFETCH(QString, text);
    DevFixture dev;
    dev.signIn();
    const QFont font = fontOf(dev);
    QVERIFY(drawsEveryX(font, text));
    // The interface font alone would not: the row would pass without the mend otherwise.
    QVERIFY(!drawsEveryX(Fonts::ui(font.pixelSize() > 0 ? font.pixelSize() : 13), text));
  }

  // A line that names a wallet and then shows its address: the address held, however the name is drawn.
  void addressAfterANameKeepsItsCharacters_data() {
    QTest::addColumn<DrawnLineOf>("lineOf");
    Wallet main = heldWallet("w1", "Main");
    Wallet cold = heldWallet("w2", "Cold");
    QTest::newRow("transfer list entry") << DrawnLineOf([main, cold] {
      TransferDialog d(main, {main, cold});
      auto* list = child<DropDown>(&d, "transferTarget");
      return DrawnLine{list->font(), list->itemText(0), list->addressFrom(0)};
    });
    QTest::newRow("withdraw From line") << DrawnLineOf([main] {
      WithdrawDialog d(main);
      auto* from = child<TextLabel>(&d, "withdrawFrom");
      return DrawnLine{from->font(), from->text(), from->heldTail()};
    });
    QTest::newRow("withdrawal toast") << DrawnLineOf([] {
      WalletsScreen::_sentToast(false, QJsonObject{{"txHash", "0x9f3b2c7d4e5f60718293a4b5c6d7e8f90a1b2c3d"}});
      auto* text = AppToast::navigator()->window()->findChild<ElidedLabel*>("appToastText");
      if (!text) return DrawnLine{};
      return DrawnLine{text->font(), text->text(), text->heldTail()};
    });
  }
  void addressAfterANameKeepsItsCharacters() {
    QFETCH(DrawnLineOf, lineOf);
    SignedInWindow s;
    const DrawnLine line = lineOf();
    QVERIFY2(line.heldFrom > 0, qPrintable(line.text));
    QVERIFY2(drawsEveryX(line.font, line.text, line.heldFrom), qPrintable(line.text));
    // Drawn without its held tail, the same line reads "0×".
    QVERIFY(!drawsEveryX(line.font, line.text));
  }

  // Names, labels and what a person writes are drawn shaped: a Persian name joins, in every field
  // and line that shows one, as it does in the plain interface font.
  void personsTextJoins_data() {
    QTest::addColumn<DrawnLineOf>("lineOf");
    const auto edit = [](QWidget* host, const QString& name) {
      const std::unique_ptr<QWidget> held(host);
      return DrawnLine{child<TextField>(host, name)->edit()->font(), kPersianName, -1};
    };
    Wallet persian = heldWallet("w1", kPersianName);
    Wallet other = heldWallet("w2", "Cold");
    QTest::newRow("a plain field") << DrawnLineOf([] {
      TextField field({}, TextFieldStyle::form());
      return DrawnLine{field.edit()->font(), kPersianName, -1};
    });
    QTest::newRow("add wallet label") << DrawnLineOf([edit] { return edit(new WalletFormDialog, "walletFormLabel"); });
    QTest::newRow("rename label")
        << DrawnLineOf([edit, persian] { return edit(new RenameWalletDialog(persian), "renameWalletLabel"); });
    QTest::newRow("whitelist label") << DrawnLineOf([edit] { return edit(new WhitelistDialog, "whitelistLabel"); });
    QTest::newRow("ticket subject")
        << DrawnLineOf([edit] { return edit(new NewTicketDialog([] {}), "newTicketSubject"); });
    QTest::newRow("idea title") << DrawnLineOf([edit] { return edit(new IdeaComposer, "ideaComposerTitle"); });
    QTest::newRow("transfer list, closed") << DrawnLineOf([persian, other] {
      TransferDialog d(other, {other, persian});
      auto* list = child<DropDown>(&d, "transferTarget");
      return DrawnLine{list->font(), list->itemText(0), list->addressFrom(0)};
    });
    QTest::newRow("transfer list, open") << DrawnLineOf([persian, other] {
      TransferDialog d(other, {other, persian});
      auto* list = child<DropDown>(&d, "transferTarget");
      list->markCurrent(0);
      return DrawnLine{list->itemData(0, Qt::FontRole).value<QFont>(), list->itemText(0), list->addressFrom(0)};
    });
    QTest::newRow("delete question") << DrawnLineOf([persian] {
      DeleteWalletDialog d(persian);
      auto* text = child<TextLabel>(&d, "deleteWalletMessage");
      return DrawnLine{text->font(), text->text(), -1};
    });
    QTest::newRow("withdraw From line") << DrawnLineOf([persian] {
      WithdrawDialog d(persian);
      auto* from = child<TextLabel>(&d, "withdrawFrom");
      return DrawnLine{from->font(), from->text(), from->heldTail()};
    });
    QTest::newRow("transfer From line") << DrawnLineOf([persian, other] {
      TransferDialog d(persian, {persian, other});
      auto* from = child<TextLabel>(&d, "transferFrom");
      return DrawnLine{from->font(), from->text(), from->heldTail()};
    });
    // Painted by hand, in the font the name is drawn in: the entry's own font holds its address line.
    QTest::newRow("wallet chart menu") << DrawnLineOf([persian, other] {
      WalletChart chart({persian, other});
      if (auto* selector = chart.findChild<QAbstractButton*>("walletChartSelector")) selector->click();
      auto* entry = chart.findChild<QWidget*>("walletChartMenu_w1");
      if (!entry) return DrawnLine{};
      // The painter hands the name over word by word: the words' font is the name's.
      for (const DrawnText& t : DrawnTextRecorder::of(entry))
        if (!t.text.trimmed().isEmpty() && kPersianName.contains(t.text)) return DrawnLine{t.font, kPersianName, -1};
      return DrawnLine{};
    });
  }
  void personsTextJoins() {
    QFETCH(DrawnLineOf, lineOf);
    SignedInWindow s;
    const DrawnLine line = lineOf();
    const qsizetype at = line.text.indexOf(kPersianName);
    QVERIFY2(at >= 0, qPrintable(line.text));
    // The name is before any held tail, so it is drawn in the line's own font.
    QVERIFY(line.heldFrom < 0 || at + kPersianName.size() <= line.heldFrom);
    const QFont plain = Fonts::ui(line.font.pixelSize() > 0 ? line.font.pixelSize() : 13, line.font.weight());
    QCOMPARE(glyphsOf(kPersianName, line.font), glyphsOf(kPersianName, plain));
    // Held, the same name would stand in separate letters: the row would pass without the mend otherwise.
    QVERIFY(glyphsOf(kPersianName, Fonts::asHeld(plain)) != glyphsOf(kPersianName, plain));
  }
};

TAVLEN_TEST(TestSendRules);
TAVLEN_TEST(TestDrawnAsHeld);
TAVLEN_TEST(TestSendDialogs);
#include "test_wallet_send_dialogs.moc"
