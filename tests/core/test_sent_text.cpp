// Free text the user types and the back end stores (labels, names, tags, notes, symbols) leaves
// without control characters other than line breaks and tabs, and a limit or an emptiness check
// counts what is sent, not what was pasted.
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "screens/strategy_builder_screen.h"
#include "screens/wallets_screen.h"
#include "services/exchange_service.h"
#include "services/wallet_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/text_field.h"
#include "widgets/signals/signal_subscription_dialog.h"

namespace {

const QString kTronAddress = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";

// One sender, opened on its form: the field the text is typed into, how it is sent, and where
// the back end receives it (the path a write starts with, and the member of its body).
struct Sender {
  QLineEdit* field = nullptr;
  std::function<void()> send;
  QString path;
  QString member;
};
using OpenSender = std::function<Sender(SignedInWindow&)>;

QLineEdit* editIn(QWidget* form, const QString& name) {
  if (auto* f = form->findChild<TextField*>(name)) return f->edit();
  return form->findChild<QLineEdit*>(name);
}

void press(QWidget* form, const QString& name) { form->findChild<QAbstractButton*>(name)->click(); }

template <typename T>
T* shown(T* w) {
  w->resize(600, 900);
  static_cast<QWidget*>(w)->show();
  return w;
}

Sender newWallet(SignedInWindow& s) {
  auto* form = shown(new WalletFormDialog(std::nullopt, &s.window.root));
  editIn(form, "walletFormAddress")->setText(kTronAddress);
  return {editIn(form, "walletFormLabel"), [form] { press(form, "walletFormSubmit"); }, "/api/3005/web3/wallets",
          "label"};
}

Sender renamedWallet(SignedInWindow& s) {
  const QList<Wallet> wallets = QCoro::waitFor(WalletService().list()).value_or(QList<Wallet>());
  auto* form = shown(new RenameWalletDialog(wallets.value(0), &s.window.root));
  editIn(form, "renameWalletLabel")->clear();
  return {editIn(form, "renameWalletLabel"), [form] { press(form, "renameWalletSave"); },
          "/api/3005/web3/wallets/" + wallets.value(0).id, "label"};
}

Sender strategyName(SignedInWindow& s) {
  auto* builder = shown(new StrategyBuilderScreen(std::nullopt, &s.window.root));
  return {builder->findChild<QLineEdit*>("strategyName"), [builder] { builder->_save(); },
          "/api/3011/signals/user-strategies", "name"};
}

Sender journalTag(SignedInWindow& s) {
  const QList<ExchangeConnection> list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
  const QString id = list.value(0).id;
  auto* sheet = shown(new TradeJournalSheet(id, std::nullopt, "BTCUSDT", "ph-1-7", 12.5, &s.window.root));
  QLineEdit* tag = editIn(sheet, "journalTagEdit");
  return {tag,
          [sheet, tag] {
            QTest::keyClick(tag, Qt::Key_Return);
            press(sheet, "journalSave");
          },
          "/api/3006/exchange/connections/" + id + "/journal", "tags"};
}

Sender connectionLabel(SignedInWindow& s) {
  auto* dialog = shown(new ExchangeConnectDialog(&s.window.root));
  (void)TestWait::until([dialog] { return !dialog->isLoading(); }, 5000);
  press(dialog, "exchangeConnectChip_kavosh");
  editIn(dialog, "exchangeConnectKey")->setText("kv-new-key-1234");
  return {editIn(dialog, "exchangeConnectLabel"), [dialog] { press(dialog, "exchangeConnectSubmit"); },
          "/api/3006/exchange/connections", "label"};
}

Sender deliverySymbols(SignedInWindow& s) {
  auto* dialog = shown(new SignalSubscriptionDialog({}, &s.window.root));
  (void)TestWait::until([dialog] { return !dialog->isLoading(); }, 5000);
  editIn(dialog, "subscriptionAssets")->clear();
  return {editIn(dialog, "subscriptionAssets"), [dialog] { press(dialog, "subscriptionSave"); },
          "/api/3011/signals/subscription", "symbols"};
}

Sender alertNote(SignedInWindow& s) {
  auto* dialog = shown(new AddAlertDialog(&s.window.root));
  editIn(dialog, "addAlertSymbol")->setText("ETH");
  editIn(dialog, "addAlertTarget")->setText("4200");
  return {editIn(dialog, "addAlertNote"), [dialog] { press(dialog, "addAlertCreate"); }, "/api/3004/assets/alerts",
          "note"};
}

// The member as the last write to the path carried it (a list joined with ","); nothing when no
// write reached it.
std::optional<QString> received(DevFixture& dev, const QString& path, const QString& member) {
  std::optional<QString> out;
  for (const DevRequest& r : dev->requests()) {
    if (r.method == "GET" || r.path != path) continue;
    const QJsonValue v = r.json.toObject().value(member);
    if (v.isArray()) {
      QStringList parts;
      for (const QJsonValue& e : v.toArray()) parts << e.toString();
      out = parts.join(',');
    } else {
      out = v.toString();
    }
  }
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(OpenSender)

class TestSentText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // "%L" stands for the longest wallet label the form takes, in "w"; "<none>" for no write.
  void controlCharactersNeverLeave_data() {
    QTest::addColumn<OpenSender>("open");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QString controls = QString::fromUtf8("Main\x07 desk\x1b[0m\x7f\xc2\x85");
    const QString kept = "Main desk[0m";
    QTest::newRow("new wallet label") << OpenSender(newWallet) << controls << kept;
    QTest::newRow("new wallet label at its longest, and a bell") << OpenSender(newWallet) << "%L\x07" << "%L";
    QTest::newRow("renamed wallet") << OpenSender(renamedWallet) << controls << kept;
    QTest::newRow("renamed wallet at its longest, and an escape") << OpenSender(renamedWallet) << "\x1b%L" << "%L";
    QTest::newRow("strategy name") << OpenSender(strategyName) << controls << kept;
    QTest::newRow("strategy name of control characters only")
        << OpenSender(strategyName) << QString::fromUtf8("\x01\x02\x1b") << "<none>";
    QTest::newRow("journal tag") << OpenSender(journalTag) << QString::fromUtf8("fomo\x08\x7f") << "fomo";
    QTest::newRow("exchange connection label") << OpenSender(connectionLabel) << controls << kept;
    QTest::newRow("signal delivery symbols")
        << OpenSender(deliverySymbols) << QString::fromUtf8("BTC\x07, E\x1bTH") << "BTC,ETH";
    QTest::newRow("price alert note") << OpenSender(alertNote) << controls << kept;
    // Direction controls are text the user meant: they leave as typed (the checks of what was
    // written compare them as the readers clean them).
    const QString directed = QString::fromUtf8("\u202e123 \u202bسلام\u202c \u2067x\u2069");
    QTest::newRow("renamed wallet with direction controls") << OpenSender(renamedWallet) << directed << directed;
    QTest::newRow("strategy name with direction controls") << OpenSender(strategyName) << directed << directed;
  }
  void controlCharactersNeverLeave() {
    QFETCH(OpenSender, open);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    SignedInWindow s;
    const Sender sender = open(s);
    QVERIFY(sender.field);
    const QString longest(60, 'w');
    typed.replace("%L", longest);
    sent.replace("%L", longest);
    s.dev->clearRequests();
    sender.field->insert(typed);  // as a paste: the form hears it as an edit
    sender.send();
    if (sent == "<none>") {
      QVERIFY(TestWait::quiet());
      QCOMPARE(received(s.dev, sender.path, sender.member), std::nullopt);
      return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(received(s.dev, sender.path, sender.member).has_value(), 5000);
    QCOMPARE(*received(s.dev, sender.path, sender.member), sent);
  }
};

TAVLEN_TEST(TestSentText);

#include "test_sent_text.moc"
