#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <memory>

#include <QCoro/QCoroTask>

#include "fixture.h"
#include "screens/wallet_transactions_screen.h"
#include "services/export_service.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/text_label.h"
#include "widgets/common/toast.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "wallet_window.h"

namespace {

const QString kTransactionsBase = "/api/3005/web3/wallets";

WalletTransaction tx(const QString& json) {
  return WalletTransaction::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

}  // namespace

// The pure formats of the transactions page.
class TestWalletTxFormats : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void amounts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("usd");
    QTest::newRow("zero") << 0.0 << "0" << "0.00";
    QTest::newRow("12.5") << 12.5 << "12.5" << "12.50";
    QTest::newRow("small") << 0.00012 << "0.00012" << "0.00";
    QTest::newRow("whole") << 3.0 << "3" << "3.00";
    QTest::newRow("thousands") << 1234.5 << "1,234.50" << "1,234.50";
    QTest::newRow("millions") << 1234567.891 << "1,234,567.89" << "1,234,567.89";
  }
  void amounts() {
    QFETCH(double, value);
    QFETCH(QString, amount);
    QFETCH(QString, usd);
    QCOMPARE(WalletTransactionsScreen::_fmtAmount(value), amount);
    QCOMPARE(WalletTransactionsScreen::_fmtUsd(value), usd);
  }

  void times() {
    const QDateTime thisYear(QDate(QDate::currentDate().year(), 3, 5), QTime(9, 7));
    const WalletTransaction seconds = tx(QString(R"({"blockTimestamp":%1})").arg(thisYear.toSecsSinceEpoch()));
    const WalletTransaction millis = tx(QString(R"({"blockTimestamp":%1})").arg(thisYear.toMSecsSinceEpoch()));
    QCOMPARE(WalletTransactionsScreen::_formatTime(seconds), QString("Mar 5, 09:07"));
    QCOMPARE(WalletTransactionsScreen::_formatTime(millis), QString("Mar 5, 09:07"));
    const QDateTime old(QDate(2023, 12, 31), QTime(23, 59));
    QCOMPARE(WalletTransactionsScreen::_formatTime(tx(QString(R"({"blockTimestamp":%1})").arg(old.toSecsSinceEpoch()))),
             QString("Dec 31 2023, 23:59"));
    QCOMPARE(WalletTransactionsScreen::_formatTime(tx(R"({"blockNumber":812})")), QString("Block 812"));
    QCOMPARE(WalletTransactionsScreen::_formatTime(tx("{}")), QString::fromUtf8("\u2014"));
  }

  void amountOf() {
    QCOMPARE(WalletTransactionsScreen::_amountOf(tx(R"({"valueDecimal":"1.50"})")), 1.5);
    QCOMPARE(WalletTransactionsScreen::_amountOf(tx(R"({"valueDecimal":"","value":"42"})")), 42.0);
    QCOMPARE(WalletTransactionsScreen::_amountOf(tx(R"({"valueDecimal":"n/a"})")), 0.0);
  }
};

// The page against the development back end.
class TestWalletTransactionsScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  Wallet m_wallet;

  WalletTransactionsScreen* open() {
    auto* screen = new WalletTransactionsScreen(m_wallet);
    m_s->window.nav->push(screen);
    (void)TestWait::until([&] { return !screen->isLoading() && !screen->balancesLoading(); });
    return screen;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1000, 800);
    WalletService service;
    m_wallet = QCoro::waitFor(service.list())->first();  // the Tron wallet with 46 transfers
  }
  void cleanup() {
    m_s.reset();
  }

  // A further page that cannot be read keeps the transactions shown and says so in the button's
  // place, with Retry; it never looks like the end of the history.
  void failedFurtherPageKeepsTheTransactions_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 500 << QByteArray("{}") << "Could not load more transactions.";
    QTest::newRow("another shape") << 200 << QByteArray(R"({"data":[]})") << "Connection error. Check your server.";
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\":") << "Connection error. Check your server.";
  }
  void failedFurtherPageKeepsTheTransactions() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    auto* screen = open();
    QCOMPARE(screen->transactions().size(), 20);
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions",
                                  DevFault{.status = status, .body = body});
    // Pressed by keyboard: the failure's Retry takes the focus from the button it replaces.
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QWidget* more = child(screen, "walletTxLoadMore");
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    QTRY_VERIFY(child(screen, "walletTxMoreStale")->isVisibleTo(screen));
    QCOMPARE(QApplication::focusWidget(), child(screen, "walletTxMoreStaleRetry"));
    QCOMPARE(child<TextLabel>(screen, "walletTxMoreStaleText")->text(), text);
    QVERIFY(!child(screen, "walletTxLoadMore")->isVisibleTo(screen));
    QCOMPARE(screen->transactions().size(), 20);
    QCOMPARE(screen->page(), 1);
    clickCentre(child(screen, "walletTxMoreStaleRetry"));
    QTRY_COMPARE(screen->transactions().size(), 40);
    QVERIFY(!child(screen, "walletTxMoreStale")->isVisibleTo(screen));
    QVERIFY(child(screen, "walletTxLoadMore")->isVisibleTo(screen));
  }

  void pagesSearchAndSort() {
    auto* screen = open();
    QCOMPARE(screen->transactions().size(), 20);
    QCOMPARE(screen->total(), 46);
    QCOMPARE(child<TextLabel>(screen, "walletTxCount")->text(), QString("46 transactions"));
    QVERIFY(screen->balances().value() && screen->balances().value()->size() == 2);
    clickCentre(child(screen, "walletTxLoadMore"));
    QTRY_COMPARE(screen->transactions().size(), 40);
    QCOMPARE(screen->page(), 2);

    // Sorting reorders what is shown, never the loaded list.
    const QString firstLoaded = screen->transactions().first().txHash;
    screen->setSortKey("oldest");
    const QList<WalletTransaction> oldest = screen->_visibleTx();
    QVERIFY(oldest.first().blockTimestamp.value_or(0) <= oldest.last().blockTimestamp.value_or(0));
    QCOMPARE(screen->transactions().first().txHash, firstLoaded);
    screen->setSortKey("amount_desc");
    const QList<WalletTransaction> byAmount = screen->_visibleTx();
    QVERIFY(WalletTransactionsScreen::_amountOf(byAmount.first()) >= WalletTransactionsScreen::_amountOf(byAmount.last()));

    // The search looks at the direction too, and hides "Load more".
    screen->setSearchText("in");
    for (const WalletTransaction& t : screen->_visibleTx()) {
      const QString all = (t.txHash + t.from + t.to + t.tokenSymbol + t.direction).toLower();
      QVERIFY(all.contains("in"));
    }
    QVERIFY(!child(screen, "walletTxLoadMore")->isVisibleTo(screen));
    screen->setSearchText("zzzz-nothing");
    QVERIFY(child(screen, "walletTxNoMatch")->isVisibleTo(screen));
    const ExportResult none = QCoro::waitFor(screen->_export());
    QCOMPARE(none.error, std::optional<QString>("Nothing to export."));
  }

  void exportRowsReadBothTimeUnits() {
    auto* screen = open();
    const QList<QJsonObject> rows = screen->exportRows();
    QCOMPARE(rows.size(), 20);
    for (const QJsonObject& row : rows) {
      QVERIFY(row.value("time").toString().contains('T'));
      QVERIFY(row.value("direction") == "IN" || row.value("direction") == "OUT");
      QVERIFY(row.value("amount").isDouble());
    }
  }

  void exportCoversEveryTransaction() {
    ExportService::setTargetDirForTests(QDir::tempPath() + "/tavlen-wallet-tx-export-test");
    auto cleanup = qScopeGuard([] {
      QDir(QDir::tempPath() + "/tavlen-wallet-tx-export-test").removeRecursively();
      ExportService::setTargetDirForTests({});
    });
    auto* screen = open();
    QCOMPARE(screen->transactions().size(), 20);
    const QString exportPath = "/api/3001/user/export/xlsx";
    auto exportedRows = [&] { return m_s->dev.server().lastRequest(exportPath).jsonObject().value("rows").toArray(); };

    ExportResult r = QCoro::waitFor(screen->_export());
    QVERIFY(r.path);
    QCOMPARE(exportedRows().size(), 46);
    QCOMPARE(screen->transactions().size(), 20);  // the page keeps what it showed

    // The search holds for the pages read for the workbook too.
    screen->setSearchText("in");
    r = QCoro::waitFor(screen->_export());
    QVERIFY(r.path);
    QList<WalletTransaction> all = screen->transactions();
    for (int page = 2; page <= 3; ++page) all.append(QCoro::waitFor(WalletService().transactions(m_wallet.id, page))->data);
    QCOMPARE(all.size(), 46);
    const int matching = int(screen->visibleOf(all).size());
    QVERIFY(matching > int(screen->_visibleTx().size()));
    QCOMPARE(exportedRows().size(), matching);

    // A page that cannot be read stops the export: no workbook of a part presented as the whole.
    screen->setSearchText({});
    m_s->dev.server().clearRequests();
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions", DevFault{.status = 500, .body = "{}"});
    r = QCoro::waitFor(screen->_export());
    QCOMPARE(r.error, std::optional<QString>("Could not load every transaction. Try again."));
    QVERIFY(m_s->dev.server().lastRequest(exportPath).method.isEmpty());
  }

  void errorViewAndRetry() {
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions", DevFault{.status = 500, .body = "{}"});
    auto* screen = open();
    QCOMPARE(screen->error(), std::optional<QString>("Could not load transactions."));
    clickCentre(child(screen, "walletTxRetry"));
    QTRY_COMPARE(screen->transactions().size(), 20);
    QVERIFY(!screen->error());
  }

  // A read again that fails keeps what was shown, under a line that says so and offers Retry:
  // the transfers when the first page is read again after a sync, the rows when the balances are
  // refreshed.
  void failedRefreshKeepsWhatIsShown_data() {
    QTest::addColumn<QString>("read");    // the path under the wallet that fails
    QTest::addColumn<QString>("prefix");  // what names the stale line
    QTest::addColumn<QString>("shown");   // the object name of what stays on screen
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");
    QTest::newRow("transfers after a sync") << "transactions" << "walletTx" << "walletTxCard" << 20
                                            << "Could not load transactions.";
    QTest::newRow("balances refreshed") << "balances" << "walletTxBalances" << "balanceAmount" << 2
                                        << "Could not load balances.";
  }
  void failedRefreshKeepsWhatIsShown() {
    QFETCH(QString, read);
    QFETCH(QString, prefix);
    QFETCH(QString, shown);
    QFETCH(int, count);
    QFETCH(QString, error);
    auto* screen = open();
    auto visible = [&] {
      int n = 0;
      for (QWidget* w : screen->findChildren<QWidget*>(shown)) n += w->isVisibleTo(screen);
      return n;
    };
    QTRY_COMPARE(visible(), count);  // a layout shows a row it takes in once the events run
    auto* stale = child(screen, prefix + "Stale");
    QVERIFY(!stale->isVisibleTo(screen));
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/" + read, DevFault{.status = 500, .body = "{}"});
    if (read == "transactions") {
      screen->_sync();
      QTRY_VERIFY(!screen->isSyncing());
      QCOMPARE(screen->error(), std::optional<QString>(error));
    } else {
      clickCentre(child(screen, "walletTxBalancesRefresh"));
      QTRY_VERIFY(screen->balances().isFailed());
    }
    QCOMPARE(visible(), count);
    QVERIFY(stale->isVisibleTo(screen));
    QCOMPARE(child<TextLabel>(screen, prefix + "StaleText")->text(), error);
    QVERIFY(!child(screen, prefix + "Error")->isVisibleTo(screen));

    clickCentre(child(screen, prefix + "StaleRetry"));
    QTRY_VERIFY(!stale->isVisibleTo(screen));
    QCOMPARE(visible(), count);
  }

  // One balance whose value came as a text that is no number (or another kind) costs that cell: the
  // card shows the balances, that one's value a dash, the other's its figure.
  void aValueOfAnotherKindCostsItsCell_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("n/a") << QJsonValue("n/a");
    QTest::newRow("an object") << QJsonValue(QJsonObject{{"usd", 1}});
    QTest::newRow("a flag") << QJsonValue(false);
  }
  void aValueOfAnotherKindCostsItsCell() {
    QFETCH(QJsonValue, value);
    auto* screen = open();
    QTRY_COMPARE(screen->findChildren<QWidget*>("balanceAmount").size(), 2);
    const QString first = screen->balances().value()->first().symbol;
    m_s->dev.server().changeRow({kTransactionsBase + "/" + m_wallet.id + "/balances", "symbol", first, "valueUsd", value});
    clickCentre(child(screen, "walletTxBalancesRefresh"));
    QTRY_VERIFY(screen->balances().isLoaded() && !screen->balances().value()->first().valueUsd);
    QVERIFY(!screen->balances().isFailed());
    QCOMPARE(screen->balances().value()->size(), 2);
    QVERIFY(screen->balances().value()->last().valueUsd);
    const auto shownValues = [screen] {
      QStringList out;
      for (auto* l : screen->findChildren<TextLabel*>("balanceValue"))
        if (l->isVisibleTo(screen)) out << l->text();
      return out;
    };
    QTRY_COMPARE(shownValues().count(QString::fromUtf8("\u2014")), 1);
    for (const QString& v : shownValues())
      QVERIFY2(v == QString::fromUtf8("\u2014") || v.startsWith("$"), qPrintable(v));
  }

  // One balance the card cannot read (no symbol, a name or flag of another kind, not a record): that
  // balance alone is left out, the other stays with its figures, and a line says how many.
  void aBalanceThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");  // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no symbol") << "symbol" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("name a number") << "name" << QJsonValue(5);
    QTest::newRow("native flag a text") << "isNative" << QJsonValue("yes");
    QTest::newRow("not a record") << "" << QJsonValue(7);
  }
  void aBalanceThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    auto* screen = open();
    QTRY_COMPARE(screen->findChildren<QWidget*>("balanceAmount").size(), 2);
    auto* line = child(screen, "walletTxBalancesLeftOut");
    QVERIFY(!line->isVisibleTo(screen));
    const QString first = screen->balances().value()->first().symbol;
    const QString other = screen->balances().value()->last().symbol;
    const std::optional<double> otherValue = screen->balances().value()->last().valueUsd;
    QVERIFY(otherValue && *otherValue > 0);
    auto* total = child<TextLabel>(screen, "walletTxBalancesTotal");
    QVERIFY(!total->text().contains("partial"));
    m_s->dev.server().changeRow({kTransactionsBase + "/" + m_wallet.id + "/balances", "symbol", first, member, value});
    clickCentre(child(screen, "walletTxBalancesRefresh"));
    QTRY_VERIFY(line->isVisibleTo(screen));
    QCOMPARE(child<TextLabel>(screen, "walletTxBalancesLeftOutText")->text(), QString("1 balance could not be read."));
    // The sum is of the balance read, and says it is not the whole.
    QCOMPARE(total->text(), QString::fromUtf8("\u2248 $") + WalletTransactionsScreen::_fmtUsd(*otherValue) +
                                QString::fromUtf8(" \u00b7 partial"));
    QVERIFY(!screen->balances().isFailed());
    QVERIFY(!child(screen, "walletTxBalancesStale")->isVisibleTo(screen));
    QCOMPARE(screen->balances().value()->size(), 1);
    QCOMPARE(screen->balances().value()->first().symbol, other);
    QTRY_COMPARE(screen->findChildren<QWidget*>("balanceAmount").size(), 1);
    QVERIFY(!screen->findChild<QWidget*>("walletTxBalancesMessage"));
  }

  // One transfer of the first page the list cannot read (no hash, a sender of another kind, not a
  // record): that transfer alone is left out, the others keep their cards and the count of the
  // whole history stays, and a line over the list says how many could not be read.
  void aTransferThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("no hash") << "txHash" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("sender a number") << "from" << QJsonValue(5);
    QTest::newRow("not a record") << "" << QJsonValue(7);
  }
  void aTransferThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    auto* whole = open();
    QCOMPARE(whole->transactions().size(), 20);
    QVERIFY(!child(whole, "walletTxLeftOut")->isVisibleTo(whole));
    const QList<WalletTransaction> before = whole->transactions();
    const QString count = child<TextLabel>(whole, "walletTxCount")->text();
    m_s->window.nav->pop();
    const QString unread = before[1].txHash;
    m_s->dev.server().changeRow(
        {kTransactionsBase + "/" + m_wallet.id + "/transactions", "txHash", unread, member, value});
    auto* screen = open();
    QVERIFY(!screen->error());
    QCOMPARE(screen->transactions().size(), 19);
    QCOMPARE(screen->transactions().first().txHash, before[0].txHash);
    QCOMPARE(screen->transactions().at(1).txHash, before[2].txHash);
    QTRY_COMPARE(screen->findChildren<QWidget*>("walletTxCard").size(), 19);
    QTRY_VERIFY(child(screen, "walletTxLeftOut")->isVisibleTo(screen));
    QCOMPARE(child<TextLabel>(screen, "walletTxLeftOutText")->text(), QString("1 transaction could not be read."));
    QCOMPARE(child<TextLabel>(screen, "walletTxCount")->text(), count);
    QVERIFY(!child(screen, "walletTxEmpty")->isVisibleTo(screen));
  }

  // Balances that cannot be read at all say so in the card, with Retry.
  void balancesFailureAndRetry() {
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/balances", DevFault{.status = 500, .body = "{}"});
    auto* screen = open();
    QVERIFY(screen->balances().isFailed());
    QCOMPARE(child<TextLabel>(screen, "walletTxBalancesError")->text(), QString("Could not load balances."));
    QVERIFY(child(screen, "walletTxBalancesError")->isVisibleTo(screen));
    clickCentre(child(screen, "walletTxBalancesRetry"));
    QTRY_COMPARE(screen->findChildren<QWidget*>("balanceAmount").size(), 2);
    QVERIFY(!child(screen, "walletTxBalancesError")->isVisibleTo(screen));
  }

  // A sync ends with the first page read again: the cards that stay are the same widgets, in
  // their places, and the search keeps its focus, text and cursor, the list its scroll offset.
  void syncKeepsTheSearchAndTheRows() {
    m_s->window.root.show();
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    auto* screen = open();
    auto cards = [&] {
      QList<QWidget*> out;
      for (QWidget* c : screen->findChildren<QWidget*>("walletTxCard"))
        if (c->isVisibleTo(screen)) out.append(c);
      std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
      return out;
    };
    auto* search = qobject_cast<QLineEdit*>(child(screen, "tableSearchInput"));
    QVERIFY(search);
    search->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(search, "t");  // every Tron address holds a T
    QTest::keyClick(search, Qt::Key_Home);
    QCOMPARE(screen->_visibleTx().size(), 20);
    QTRY_COMPARE(cards().size(), 20);
    const QList<QWidget*> before = cards();
    QList<QPointer<QWidget>> watched(before.begin(), before.end());
    auto* scroll = screen->findChild<QScrollArea*>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 300);
    scroll->verticalScrollBar()->setValue(300);

    screen->_sync();
    QTRY_VERIFY(!screen->isSyncing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& c : watched) QVERIFY(c);
    QCOMPARE(cards(), before);
    QCOMPARE(QApplication::focusWidget(), search);
    QCOMPARE(search->text(), QString("t"));
    QCOMPARE(search->cursorPosition(), 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), 300);

    // A page that differs: a new transfer gets a card, one that is gone loses its own, and two
    // alike transfers of one transaction are two cards.
    const WalletTransaction kept = screen->transactions().first();
    QJsonObject keptJson{{"txHash", kept.txHash}, {"from", kept.from}, {"to", kept.to}, {"value", kept.value},
                         {"valueDecimal", kept.valueDecimal}, {"direction", kept.direction},
                         {"tokenSymbol", kept.tokenSymbol}};
    if (kept.blockNumber) keptJson.insert("blockNumber", double(*kept.blockNumber));
    if (kept.blockTimestamp) keptJson.insert("blockTimestamp", double(*kept.blockTimestamp));
    QJsonObject twin{{"txHash", "0xfeed"}, {"from", "TFrom1"}, {"to", "TTo1"}, {"value", "5"},
                     {"direction", "in"}, {"tokenSymbol", "USDT"}, {"blockTimestamp", 1}};
    const QJsonObject page{{"data", QJsonArray{keptJson, twin, twin}}, {"total", 3}, {"page", 1}, {"pages", 1}};
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions",
                                DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", page}}).toJson()});
    QWidget* keptCard = nullptr;
    for (QWidget* c : before)
      if (c->findChild<TextLabel*>("walletTxTime")->text() == WalletTransactionsScreen::_formatTime(kept) &&
          c->findChild<TextLabel*>("walletTxAmount")->text().endsWith(kept.amount()))
        keptCard = c;
    QVERIFY(keptCard);
    screen->_sync();
    QTRY_VERIFY(!screen->isSyncing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget*> after = cards();
    QCOMPARE(after.size(), 3);
    QVERIFY(after.contains(keptCard));
    QCOMPARE(QApplication::focusWidget(), search);
  }

  // A page that mixes block times in seconds and in milliseconds: both sorts and the export follow
  // the moments, not the raw numbers.
  void mixedTimeUnitsSortByTheMoment_data() {
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("newest first") << "newest" << QStringList{"0xmar24", "0xnov23", "0xjul23"};
    QTest::newRow("oldest first") << "oldest" << QStringList{"0xjul23", "0xnov23", "0xmar24"};
  }
  void mixedTimeUnitsSortByTheMoment() {
    QFETCH(QString, sortKey);
    QFETCH(QStringList, order);
    auto transfer = [](const QString& hash, double time) {
      return QJsonObject{{"txHash", hash}, {"from", "TFrom1"}, {"to", "TTo1"}, {"value", "5"},
                         {"direction", "in"}, {"tokenSymbol", "USDT"}, {"blockTimestamp", time}};
    };
    const QJsonArray data{transfer("0xnov23", 1700000000), transfer("0xjul23", 1690000000000.0),
                          transfer("0xmar24", 1710000000)};
    const QJsonObject page{{"data", data}, {"total", 3}, {"page", 1}, {"pages", 1}};
    m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions",
                                  DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", page}}).toJson()});
    auto* screen = open();
    QTRY_COMPARE(screen->transactions().size(), 3);
    screen->setSortKey(sortKey);
    QStringList shown, exported, times;
    for (const WalletTransaction& t : screen->_visibleTx()) shown << t.txHash;
    for (const QJsonObject& row : screen->exportRows()) {
      exported << row.value("txHash").toString();
      times << row.value("time").toString();
    }
    QCOMPARE(shown, order);
    QCOMPARE(exported, order);
    QStringList sortedTimes = times;
    std::sort(sortedTimes.begin(), sortedTimes.end());
    if (sortKey == "newest") std::reverse(sortedTimes.begin(), sortedTimes.end());
    QCOMPARE(times, sortedTimes);
  }

  // Only a write holds the page: "Load more" reading a further page leaves it free to go at once,
  // by Esc or by its back arrow; a sync that writes keeps it, and says why.
  void onlyAWriteHoldsThePage_data() {
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("arrow");
    QTest::newRow("Load more, Esc") << false << false;
    QTest::newRow("Load more, back arrow") << false << true;
    QTest::newRow("Sync, Esc") << true << false;
    QTest::newRow("Sync, back arrow") << true << true;
  }
  void onlyAWriteHoldsThePage() {
    QFETCH(bool, sync);
    QFETCH(bool, arrow);
    m_s->window.nav->push(new QWidget);  // the Wallets tab it came from
    QPointer<WalletTransactionsScreen> screen = open();
    const int depth = m_s->window.nav->depth();
    // The answer held for the whole row: leaving must not wait for it.
    if (sync) {
      m_s->dev.server().scriptFault("POST", kTransactionsBase + "/" + m_wallet.id + "/sync", DevFault{.gated = true});
      screen->_sync();
      QTRY_VERIFY(screen->isSyncing());
    } else {
      m_s->dev.server().scriptFault("GET", kTransactionsBase + "/" + m_wallet.id + "/transactions", DevFault{.gated = true});
      clickCentre(child(screen, "walletTxLoadMore"));
      QTRY_VERIFY(screen->isLoadingMore());
    }
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    if (arrow)
      clickCentre(child(screen, "pageHeaderBack"));
    else
      QTest::keyClick(screen, Qt::Key_Escape);
    if (sync) {
      QVERIFY(screen && m_s->window.nav->isCurrent(screen));
      QCOMPARE(m_s->window.nav->depth(), depth);
      QCOMPARE(AppToast::currentText(), AppToast::kBackWaits);
    } else {
      QCOMPARE(m_s->window.nav->depth(), depth - 1);
      QVERIFY(!AppToast::isShowing());
    }
  }

  void syncReloadsTheFirstPage() {
    auto* screen = open();
    clickCentre(child(screen, "walletTxLoadMore"));
    QTRY_COMPARE(screen->transactions().size(), 40);
    screen->_sync();
    QTRY_VERIFY(!screen->isSyncing());
    QVERIFY(m_s->window.snacks->currentText().startsWith(QString::fromUtf8("Synced \u2014 ")));
    QCOMPARE(screen->transactions().size(), 20);
    // A refused sync says why.
    m_s->dev.server().scriptFault("POST", kTransactionsBase + "/" + m_wallet.id + "/sync", DevFault{.status = 400, .body = R"({"message":"Busy"})"});
    m_s->window.snacks->clear();
    screen->_sync();
    QTRY_VERIFY(!screen->isSyncing());
    QCOMPARE(m_s->window.snacks->currentText(), QString("Busy"));
  }
};

TAVLEN_TEST(TestWalletTxFormats);
TAVLEN_TEST(TestWalletTransactionsScreen);
#include "test_wallet_transactions.moc"
