#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "comma_rows.h"
#include "fixture.h"
#include "services/exchange_service.h"
#include "services/number_text.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/elided_label.h"
#include "screens/exchange_overview.h"
#include "widgets/common/toast.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/paper_wallets_card.h"
#include "widgets/trading/trade_panel.h"

namespace {

const QString kPaperConnections = "/api/3006/exchange/connections/";

void paperClick(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QByteArray paperStatsBody(double totalPnl, double percent, qint64 resetCount, double spot = 0, double futures = 0,
                          double margin = 0) {
  const QJsonObject stats{{"startingUsd", 10000}, {"equityUsd", 10000 + totalPnl}, {"feesPaid", 3.5},
                          {"totalPnl", totalPnl}, {"totalPnlPercent", percent},     {"resetCount", resetCount},
                          {"spotUsdt", spot},     {"futuresUsdt", futures},         {"futuresMargin", margin}};
  return QJsonDocument(QJsonObject{{"data", stats}}).toJson(QJsonDocument::Compact);
}

ExchangeHolding paperHolding(const QString& asset, double total, double valueUsd) {
  ExchangeHolding h;
  h.asset = asset;
  h.total = total;
  h.free = total;
  h.valueUsd = valueUsd;
  return h;
}

// The demo user's paper account on the development back end, signed in, with a window for
// dialogs and toasts.
struct PaperBench : SignedInWindow {
  ExchangeConnection paper;

  PaperBench() : SignedInWindow(1100, 800) {
    ExchangeService service;
    const QList<ExchangeConnection> list = QCoro::waitFor(service.list()).value_or(QList<ExchangeConnection>());
    for (const ExchangeConnection& c : list)
      if (c.isPaper()) paper = c;
  }
  QString path(const QString& rest) const { return kPaperConnections + paper.id + rest; }
  int posts(const QString& rest) {
    int n = 0;
    for (const DevRequest& r : dev.server().requests()) n += r.method == "POST" && r.path == path(rest);
    return n;
  }
  QWidget* top() const { return window.overlays->topContent(); }
};

}  // namespace

// The paper account card: its figures, their signs and colours, and the reset behind its
// confirmation.
class TestPaperAccountCard : public QObject {
  Q_OBJECT

  std::unique_ptr<PaperBench> m_bench;

 private Q_SLOTS:
  void init() { m_bench = std::make_unique<PaperBench>(); }
  void cleanup() { m_bench.reset(); }

  void figures_data() {
    QTest::addColumn<double>("totalPnl");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("pnl");
    QTest::addColumn<QString>("ret");
    QTest::addColumn<bool>("gain");
    QTest::newRow("gain") << 12.5 << 0.125 << "+$12.50" << "+0.13%" << true;
    QTest::newRow("loss") << -250.5 << -2.5 << "-$250.50" << "-2.50%" << false;
    QTest::newRow("zero") << 0.0 << 0.0 << "+$0.00" << "+0.00%" << true;
    QTest::newRow("negative zero") << -0.0 << -0.0 << "+$0.00" << "+0.00%" << true;
    QTest::newRow("loss under a cent") << -0.004 << -0.00004 << "-$0.00" << "0.00%" << false;
    QTest::newRow("sign follows the P&L, not the percentage") << 5.0 << -1.0 << "+$5.00" << "-1.00%" << true;
  }
  void figures() {
    QFETCH(double, totalPnl);
    QFETCH(double, percent);
    QFETCH(QString, pnl);
    QFETCH(QString, ret);
    QFETCH(bool, gain);
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"),
                              DevFault{.status = 200, .body = paperStatsBody(totalPnl, percent, 0)});
    PaperAccountCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    auto* pnlLabel = child<TextLabel>(&card, "paperAccountPnl");
    auto* retLabel = child<TextLabel>(&card, "paperAccountReturn");
    QCOMPARE(pnlLabel->text(), pnl);
    QCOMPARE(retLabel->text(), ret);
    const QColor tone = gain ? AppColors::up() : AppColors::down();
    QCOMPARE(pnlLabel->currentColor(), tone);
    QCOMPARE(retLabel->currentColor(), tone);
    QCOMPARE(child<TextLabel>(&card, "paperAccountEquity")->currentColor(), AppColors::of(&card).text());
    QCOMPARE(child<TextLabel>(&card, "paperAccountFees")->text(), QString("$3.50"));
    QVERIFY(!child<TextLabel>(&card, "paperAccountResetCount")->isVisibleTo(&card));
    // Total P&L is the whole account against its start, not the closed trades the history sums.
    QCOMPARE(child<TextLabel>(&card, "paperAccountPnlNote")->text(),
             QString("Equity against the $10,000.00 start: fees and open positions count"));
  }

  // Figures the answer lacked are dashes, never $0.00: on the account card, on the wallets (whose
  // totals say they are partial, and whose split is left out) and on the ticket's margin strip.
  void figuresTheAnswerLackedShowDashes() {
    const QByteArray body = R"({"data":{"equityUsd":10000,"spotUsdt":100,"futuresMargin":null}})";
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 200, .body = body, .times = -1});
    PaperAccountCard account(m_bench->paper, [] {}, &m_bench->window.root);
    account.show();
    QTRY_VERIFY(!account.isLoading());
    const QString dash = NumberText::kNoFigure;
    QCOMPARE(child<TextLabel>(&account, "paperAccountEquity")->text(), QString("$10,000.00"));
    QCOMPARE(child<TextLabel>(&account, "paperAccountPnl")->text(), dash);
    QCOMPARE(child<TextLabel>(&account, "paperAccountReturn")->text(), dash);
    QCOMPARE(child<TextLabel>(&account, "paperAccountFees")->text(), dash);
    QCOMPARE(child<TextLabel>(&account, "paperAccountPnlNote")->text(),
             "Equity against the " + dash + " start: fees and open positions count");

    PaperWalletsCard wallets(m_bench->paper, {paperHolding("USDT", 100, 100)}, [] {}, &m_bench->window.root);
    wallets.resize(900, 600);
    wallets.show();
    QTRY_VERIFY(!wallets.isLoading());
    QCOMPARE(child<TextLabel>(&wallets, "paperWalletsSpotTotal")->text(), QString("$100.00"));
    QCOMPARE(child<TextLabel>(&wallets, "paperWalletsFuturesTotal")->text(), QString("$0.00 (partial)"));
    QStringList values;
    for (auto* v : wallets.findChildren<TextLabel*>("paperWalletsRowValue"))
      if (v->isVisibleTo(&wallets)) values << v->text();
    QCOMPARE(values.count(dash), 2);
    QVERIFY(!child<TextLabel>(&wallets, "paperWalletsSplitEmpty")->isVisibleTo(&wallets));
    QVERIFY(!child<QWidget>(&wallets, "paperWalletsBar")->isVisibleTo(&wallets));
  }

  // A refresh that fails keeps the figures, under a line that says they are from before, with
  // Retry; the next read that answers takes the line away.
  void failedRefreshSaysTheFiguresAreFromBefore() {
    PaperAccountCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const QString equity = child<TextLabel>(&card, "paperAccountEquity")->text();
    auto* line = child<QWidget>(&card, "paperAccountStale");
    QVERIFY(!line->isVisibleTo(&card));
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 500, .body = R"({"message":"down"})"});
    card.refreshQuietly();
    QTRY_VERIFY(line->isVisibleTo(&card));
    QCOMPARE(child<TextLabel>(&card, "paperAccountStaleText")->text(), PaperAccountCard::kStale);
    QCOMPARE(child<TextLabel>(&card, "paperAccountEquity")->text(), equity);
    QVERIFY(child<QWidget>(&card, "paperAccountGrid")->isVisibleTo(&card));
    child<QAbstractButton>(&card, "paperAccountStaleRetry")->click();
    QTRY_VERIFY(!card.isLoading());
    QVERIFY(!line->isVisibleTo(&card));
    QVERIFY(child<QWidget>(&card, "paperAccountGrid")->isVisibleTo(&card));
  }

  void resetCountText_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("never") << qint64(0) << "";
    QTest::newRow("once") << qint64(1) << QString::fromUtf8("reset 1\u00D7");
    QTest::newRow("twice") << qint64(2) << QString::fromUtf8("reset 2\u00D7");
  }
  void resetCountText() {
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(PaperAccountCard::resetCountText(count), text);
  }

  void confirmationText() {
    PaperStats stats;
    stats.startingUsd = 10000;
    stats.totalPnl = -250.5;
    QCOMPARE(_ResetConfirmDialog::explanation(stats),
             QString("Every open position will be closed and every order cancelled. The balance goes back to "
                     "$10000, and the -$250.50 this account has made is cleared from your record and the paper "
                     "leaderboard."));
    stats.totalPnl = -0.0;
    QVERIFY(_ResetConfirmDialog::explanation(stats).contains(", and the +$0.00 this account"));
    QCOMPARE(_ResetConfirmDialog::explanation(std::nullopt),
             QString("Every open position will be closed and every order cancelled. The balance goes back to the "
                     "starting amount and the P&L history is cleared."));
  }

  // Cancel and a dismissal send nothing; a second press while the confirmation is open opens no
  // second one.
  void cancelOrDismissSendsNothing() {
    PaperAccountCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    auto* reset = child<Button>(&card, "paperAccountReset");
    reset->click();
    QTRY_COMPARE(m_bench->top() ? m_bench->top()->objectName() : QString(), QString("resetConfirmDialog"));
    reset->click();
    QCOMPARE(m_bench->window.overlays->count(), 1);
    paperClick(child(m_bench->top(), "resetConfirmCancel"));
    QTRY_VERIFY(!m_bench->top());
    reset->click();
    QTRY_VERIFY(m_bench->top());
    QVERIFY(m_bench->window.overlays->dismissTop());
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_bench->posts("/paper/reset"), 0);
    QVERIFY(!card.isBusy());
  }

  // A confirmed reset: the toast, the card's fresh figures, then the host's reload, once.
  void resetReloadsThenCallsHost() {
    int calls = 0;
    qint64 countSeenByHost = -1;
    PaperAccountCard* cardPtr = nullptr;
    PaperAccountCard card(
        m_bench->paper,
        [&] {
          ++calls;
          countSeenByHost = cardPtr->stats() ? cardPtr->stats()->resetCount : -1;
        },
        &m_bench->window.root);
    cardPtr = &card;
    card.show();
    QTRY_VERIFY(!card.isLoading());
    QVERIFY(card.stats());
    const qint64 before = card.stats()->resetCount;
    child<Button>(&card, "paperAccountReset")->click();
    QTRY_VERIFY(m_bench->top());
    QVERIFY(child<TextLabel>(m_bench->top(), "resetConfirmText")->text().contains("goes back to $10000"));
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_COMPARE(calls, 1);
    QCOMPARE(countSeenByHost, before + 1);
    QCOMPARE(AppToast::currentText(), QString("Paper account reset"));
    QCOMPARE(child<TextLabel>(&card, "paperAccountResetCount")->text(),
             PaperAccountCard::resetCountText(before + 1));
    QCOMPARE(m_bench->posts("/paper/reset"), 1);
    QVERIFY(TestWait::quiet());
    QCOMPARE(calls, 1);
  }

  // A reset started while the first figures are still on their way: the first answer, taken
  // before the reset and held until after it, must not replace the figures loaded after it.
  void slowFirstFiguresDoNotReplaceTheReset() {
    const QString stats = m_bench->path("/paper/stats");
    m_bench->dev->scriptFault("GET", stats, DevFault{.status = 200, .body = paperStatsBody(0, 0, 0), .gated = true});
    int calls = 0;
    PaperAccountCard card(m_bench->paper, [&] { ++calls; }, &m_bench->window.root);
    card.show();
    QVERIFY(card.isLoading());
    QTRY_COMPARE(m_bench->dev->heldAt("GET", stats), 1);
    child<Button>(&card, "paperAccountReset")->click();
    QTRY_VERIFY(m_bench->top());
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_COMPARE(calls, 1);
    QVERIFY(card.stats());
    const qint64 afterReset = card.stats()->resetCount;
    QVERIFY(afterReset > 0);
    QCOMPARE(m_bench->dev->release("GET", stats), 1);
    QVERIFY(TestWait::noRequestOut());  // the first answer has landed
    QTest::qWait(0);
    QVERIFY(!card.isLoading());
    QCOMPARE(card.stats()->resetCount, afterReset);
    QCOMPARE(child<TextLabel>(&card, "paperAccountResetCount")->text(), PaperAccountCard::resetCountText(afterReset));
  }

  // A refusal keeps the figures and the host untouched; the next confirmed reset clears it first.
  // The focused button, turned off while the reset runs, has the focus back after it.
  void refusalShowsUnderTheCard() {
    int calls = 0;
    PaperAccountCard card(m_bench->paper, [&] { ++calls; }, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const QString equity = child<TextLabel>(&card, "paperAccountEquity")->text();
    m_bench->dev->scriptFault("POST", m_bench->path("/paper/reset"),
                              DevFault{.status = 400, .body = R"({"message":"Resets are paused"})"});
    child<Button>(&card, "paperAccountReset")->click();
    QTRY_VERIFY(m_bench->top());
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_COMPARE(card.error(), std::optional<QString>("Resets are paused"));
    QVERIFY(child<ElidedLabel>(&card, "paperAccountError")->isVisibleTo(&card));
    QCOMPARE(child<TextLabel>(&card, "paperAccountEquity")->text(), equity);
    QVERIFY(!card.isBusy());
    QCOMPARE(calls, 0);

    const QString resetPath = m_bench->path("/paper/reset");
    m_bench->dev->scriptFault("POST", resetPath, DevFault{.gated = true});
    QApplication::setActiveWindow(&m_bench->window.root);
    child<Button>(&card, "paperAccountReset")->setFocus();
    child<Button>(&card, "paperAccountReset")->click();
    QTRY_VERIFY(m_bench->top());
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_VERIFY(card.isBusy());
    // The disabled button leaves focus on the card, not on a control further down the page.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&card));
    QCOMPARE(card.error(), std::nullopt);
    QVERIFY(!child<Button>(&card, "paperAccountReset")->isEnabled());
    QTRY_COMPARE(m_bench->dev->heldAt("POST", resetPath), 1);
    QCOMPARE(m_bench->dev->release("POST", resetPath), 1);
    QTRY_COMPARE(calls, 1);
    // Usable again, the button has the focus back.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<Button>(&card, "paperAccountReset")));
  }

  // A reset is asked for once and sent once: while its question is open or its request is out, a
  // second press (a queued click reaching the card) opens no second question and sends nothing.
  void aSecondResetWhileOneRunsSendsNothing() {
    PaperAccountCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    // The button's own signal: it reaches the card even while the button is off.
    auto* reset = child<Button>(&card, "paperAccountReset");
    const auto press = [reset] { Q_EMIT reset->clicked(); };
    const QString resetPath = m_bench->path("/paper/reset");
    m_bench->dev->scriptFault("POST", resetPath, DevFault{.gated = true});
    press();
    QTRY_VERIFY(m_bench->top());
    press();
    QCOMPARE(m_bench->window.overlays->count(), 1);
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_VERIFY(card.isBusy());
    QTRY_COMPARE(m_bench->dev->heldAt("POST", resetPath), 1);
    // A press that asks opens its question at once.
    press();
    QVERIFY(!m_bench->top());
    QCOMPARE(m_bench->dev->release("POST", resetPath), 1);
    QTRY_VERIFY(!card.isBusy());
    QCOMPARE(m_bench->posts("/paper/reset"), 1);
    // Once it has ended, figures read again and all, the next press asks again.
    press();
    QTRY_VERIFY(m_bench->top());
    paperClick(child(m_bench->top(), "resetConfirmCancel"));
    QTRY_VERIFY(!m_bench->top());
    QCOMPARE(m_bench->posts("/paper/reset"), 1);
  }

  // Without figures the confirmation has no figures and the reset still goes through; a reset
  // that fails without an answer frees the button.
  void noStatsAndLostAnswer() {
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 500, .body = R"({"message":"down"})"});
    int calls = 0;
    PaperAccountCard card(m_bench->paper, [&] { ++calls; }, &m_bench->window.root);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    QVERIFY(!card.stats());
    QVERIFY(!child<QWidget>(&card, "paperAccountGrid")->isVisibleTo(&card));
    auto* reset = child<Button>(&card, "paperAccountReset");
    QVERIFY(reset->isEnabled());
    reset->click();
    QTRY_VERIFY(m_bench->top());
    QCOMPARE(child<TextLabel>(m_bench->top(), "resetConfirmText")->text(),
             _ResetConfirmDialog::explanation(std::nullopt));
    m_bench->dev->scriptFault("POST", m_bench->path("/paper/reset"), DevFault{.times = -1, .drop = true});
    // A read again, held: Reset stays busy until it has answered, even a failure.
    const QString stats = m_bench->path("/paper/stats");
    m_bench->dev->scriptFault("GET", stats, DevFault{.status = 500, .body = R"({"message":"down"})", .gated = true});
    paperClick(child(m_bench->top(), "resetConfirmReset"));
    QTRY_VERIFY(m_bench->posts("/paper/reset") >= 1);
    QTRY_VERIFY(card.error());
    QTRY_COMPARE(m_bench->dev->heldAt("GET", stats), 1);
    QVERIFY(card.isBusy());
    QVERIFY(!reset->isEnabled());
    QCOMPARE(m_bench->dev->release("GET", stats), 1);
    QTRY_VERIFY(!card.isBusy());
    QVERIFY(reset->isEnabled());
    // The reset may have happened: the card says so, never as a plain failure, and reads again.
    QCOMPARE(card.error(), std::optional<QString>("The reset may have gone through. Check the balance before resetting again."));
    QTRY_COMPARE(calls, 1);
  }
};

// The paper wallets card: what it derives from the figures and holdings, the transfer form's
// checks, and the transfer itself.
class TestPaperWalletsCard : public QObject {
  Q_OBJECT

  std::unique_ptr<PaperBench> m_bench;

 private Q_SLOTS:
  void init() { m_bench = std::make_unique<PaperBench>(); }
  void cleanup() { m_bench.reset(); }

  void otherSpotAssets() {
    const QList<ExchangeHolding> holdings{
        paperHolding("usdt", 50, 50),   paperHolding("USDT", 10, 10), paperHolding("Usdt", 1, 1),
        paperHolding("ETH", 0.5, 1500), paperHolding("DOGE", 0, 0),   paperHolding("BTC", 0.02, 1900),
        paperHolding("SOL", 2, 300)};
    const QList<ExchangeHolding> others = PaperWalletsCard::otherSpotAssets(holdings);
    QStringList assets;
    for (const ExchangeHolding& h : others) assets << h.asset;
    QCOMPARE(assets, (QStringList{"BTC", "ETH", "SOL"}));
  }

  void moreText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("five") << 5 << "";
    QTest::newRow("six") << 6 << "+1 more";
    QTest::newRow("seven") << 7 << "+2 more";
  }
  void moreText() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(PaperWalletsCard::moreText(count), text);
  }

  // A wallet's total is what its rows add up to as shown (cents), not the rounded exact sum.
  void totalsAddTheRowsAsShown_data() {
    QTest::addColumn<QList<double>>("parts");
    QTest::addColumn<QString>("total");
    QTest::newRow("two rows rounding up") << QList<double>{1.006, 2.006} << "$3.02";  // exact: 3.012
    QTest::newRow("two rows rounding down") << QList<double>{0.004, 0.004} << "$0.00";  // exact: 0.008
    QTest::newRow("whole cents, grouped") << QList<double>{9750, 250} << "$10,000.00";
    QTest::newRow("equity as the overview shows it") << QList<double>{9994.06} << "$9,994.06";
    QTest::newRow("millions") << QList<double>{1234567.891} << "$1,234,567.89";
    QTest::newRow("none") << QList<double>{} << "$0.00";
  }
  void totalsAddTheRowsAsShown() {
    QFETCH(QList<double>, parts);
    QFETCH(QString, total);
    QCOMPARE(PaperAccountState::money(PaperWalletsCard::shownSum(parts)), total);
  }

  // Six other assets list five and "+1 more"; the totals add the listed values.
  void spotWalletRows() {
    QList<ExchangeHolding> holdings{paperHolding("USDT", 100, 100)};
    for (int i = 0; i < 6; ++i) holdings << paperHolding(QString("C%1").arg(i), 1.5, 10 * (i + 1));
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 200, .body = paperStatsBody(0, 0, 0, 100)});
    PaperWalletsCard card(m_bench->paper, holdings, [] {}, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    QCOMPARE(child<TextLabel>(&card, "paperWalletsSpotTotal")->text(), QString("$310.00"));
    // Rows added to a shown card appear on the next pass of the event loop.
    const auto hints = [&card] {
      QStringList shown;
      for (auto* h : card.findChildren<ElidedLabel*>("paperWalletsHint"))
        if (h->isVisibleTo(&card)) shown << h->text();
      return shown;
    };
    QTRY_VERIFY(hints().contains("+1 more"));
    QVERIFY(hints().contains(QString::fromUtf8("Empty \u2014 move USDT across to trade futures.")));
    QCOMPARE(child<TextLabel>(&card, "paperWalletsSplitEmpty")->isVisibleTo(&card), false);
    // The split is of the USDT alone, and says so under the spot wallet's total of USDT and coins.
    QCOMPARE(child<TextLabel>(&card, "paperWalletsSpotLegend")->text(), QString("Spot USDT  $100.00  100%"));
    QCOMPARE(PaperWalletsCard::assetAmount(1.5), QString("1.5000"));
    QCOMPARE(PaperWalletsCard::assetAmount(0.5), QString("0.500000"));
  }

  // A reload changes the wallets' lines in place: the same figures keep every line where it
  // stands, and a figure that moved changes its own text in the line that shows it.
  void reloadChangesLinesInPlace() {
    QList<ExchangeHolding> holdings{paperHolding("USDT", 100, 100), paperHolding("BTC", 0.01, 600)};
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 200, .body = paperStatsBody(0, 0, 0, 100)});
    PaperWalletsCard card(m_bench->paper, holdings, [] {}, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const auto values = [&card] {
      QList<TextLabel*> shown;
      for (auto* v : card.findChildren<TextLabel*>("paperWalletsRowValue"))
        if (v->isVisibleTo(&card)) shown << v;
      return shown;
    };
    QTRY_COMPARE(values().size(), 4);  // USDT and BTC, free margin and posted margin
    const QList<TextLabel*> before = values();
    card.setHoldings(holdings);
    QCOMPARE(values(), before);
    holdings[1].valueUsd = 650;
    card.setHoldings(holdings);
    QCOMPARE(values(), before);
    QVERIFY(before[1]->text().endsWith("$650.00"));
  }

  void transferError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("free");  // NaN: the answer gave none the card could read
    QTest::addColumn<QString>("error");  // empty: accepted
    const QString enter = "Enter an amount to move.";
    QTest::newRow("empty") << "" << 100.0 << enter;
    QTest::newRow("blanks") << "   " << 100.0 << enter;
    QTest::newRow("zero") << "0" << 100.0 << enter;
    QTest::newRow("negative") << "-5" << 100.0 << enter;
    QTest::newRow("text") << "abc" << 100.0 << enter;
    QTest::newRow("above free") << "12.35" << 12.3456 << "Only $12.35 is free in that wallet.";
    QTest::newRow("nothing free") << "1" << 0.0 << "Only $0.00 is free in that wallet.";
    QTest::newRow("the MAX value") << PaperWalletsCard::maxAmountText(12.3456) << 12.3456 << "";
    QTest::newRow("spaced") << " 25 " << 100.0 << "";
    // Without a free amount read nothing goes out on a guess, however small the amount.
    QTest::newRow("free not read") << "0.01" << std::nan("") << PaperWalletsCard::kFreeNotRead;
    QTest::newRow("free not read, no amount") << "" << std::nan("") << enter;
  }
  void transferError() {
    QFETCH(QString, text);
    QFETCH(double, free);
    QFETCH(QString, error);
    const auto got =
        PaperWalletsCard::transferError(text, std::isnan(free) ? std::nullopt : std::optional<double>(free));
    QCOMPARE(got.value_or(QString()), error);
  }

  // The form's "avail" is the source wallet's free amount as read: one the answer left out (or gave
  // as something other than a number) is a dash, never $0.00, and MAX fills in no guess.
  void availIsTheFreeAmountRead_data() {
    QTest::addColumn<QByteArray>("stats");
    QTest::addColumn<bool>("toSpot");  // the form moves from futures to spot
    QTest::addColumn<QString>("avail");
    const QString dash = NumberText::kNoFigure;
    QTest::newRow("spot free read") << QByteArray(R"({"spotUsdt":120.5,"futuresUsdt":0})") << false << "avail $120.50";
    QTest::newRow("nothing free in futures")
        << QByteArray(R"({"spotUsdt":120.5,"futuresUsdt":0})") << true << "avail $0.00";
    QTest::newRow("spot free left out") << QByteArray(R"({"futuresUsdt":30})") << false << "avail " + dash;
    QTest::newRow("spot free null") << QByteArray(R"({"spotUsdt":null,"futuresUsdt":30})") << false << "avail " + dash;
    QTest::newRow("spot free as text") << QByteArray(R"({"spotUsdt":"n/a","futuresUsdt":30})") << false
                                       << "avail " + dash;
    QTest::newRow("futures free left out") << QByteArray(R"({"spotUsdt":120.5})") << true << "avail " + dash;
  }
  void availIsTheFreeAmountRead() {
    QFETCH(QByteArray, stats);
    QFETCH(bool, toSpot);
    QFETCH(QString, avail);
    const QByteArray body = R"({"data":{"equityUsd":10000,)" + stats.mid(1) + "}";
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 200, .body = body, .times = -1});
    PaperWalletsCard card(
        m_bench->paper, [] {}, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    if (toSpot) paperClick(child(&card, "paperWalletsDirection"));
    QCOMPARE(child<TextLabel>(&card, "paperWalletsAvail")->text(), avail);
    auto* max = child<Button>(&card, "paperWalletsMax");
    const bool someFree = avail != "avail " + NumberText::kNoFigure && avail != "avail $0.00";
    QCOMPARE(max->isEnabled(), someFree);
    paperClick(max);
    QCOMPARE(child<TextField>(&card, "paperWalletsAmount")->text(), someFree ? QString("120.50") : QString());
  }

  void maxAmountText_data() {
    QTest::addColumn<double>("free");
    QTest::addColumn<QString>("text");
    QTest::newRow("cut, not rounded") << 12.3456 << "12.34";
    QTest::newRow("just under a cent more") << 12.349999 << "12.34";
    QTest::newRow("binary 0.29") << 0.29 << "0.29";
    QTest::newRow("whole") << 100.0 << "100.00";
    QTest::newRow("under a cent") << 0.004 << "0.00";
  }
  void maxAmountText() {
    QFETCH(double, free);
    QFETCH(QString, text);
    QCOMPARE(PaperWalletsCard::maxAmountText(free), text);
    QVERIFY(PaperWalletsCard::maxAmountText(free).toDouble() <= free);
  }

  void split_data() {
    QTest::addColumn<double>("spot");
    QTest::addColumn<double>("futures");
    QTest::addColumn<int>("spotShare");
    QTest::addColumn<int>("futuresShare");
    QTest::addColumn<int>("spotWeight");     // -1: no segment
    QTest::addColumn<int>("futuresWeight");  // -1: no segment
    QTest::newRow("all spot") << 100.0 << 0.0 << 100 << 0 << 1000 << -1;
    QTest::newRow("all futures") << 0.0 << 100.0 << 0 << 100 << -1 << 1000;
    QTest::newRow("a share of 0.0004") << 0.04 << 99.96 << 0 << 100 << 1 << 1000;
    QTest::newRow("thirds, rounded apart") << 1.0 << 2.0 << 33 << 67 << 333 << 667;
    QTest::newRow("halves round away, each on its own") << 1.0 << 7.0 << 13 << 88 << 125 << 875;
    QTest::newRow("empty") << 0.0 << 0.0 << 0 << 0 << -1 << -1;
  }
  void split() {
    QFETCH(double, spot);
    QFETCH(double, futures);
    QFETCH(int, spotShare);
    QFETCH(int, futuresShare);
    QFETCH(int, spotWeight);
    QFETCH(int, futuresWeight);
    QCOMPARE(PaperWalletsCard::splitShares(spot, futures), qMakePair(spotShare, futuresShare));
    const auto w = PaperWalletsCard::splitWeights(spot, futures);
    QCOMPARE(w.spot.value_or(-1), spotWeight);
    QCOMPARE(w.futures.value_or(-1), futuresWeight);
  }

  // Moving both ways against the back end: the toast, the cleared field, fresh figures and then
  // the host's reload, once per transfer; MAX fills the source wallet's free amount.
  void transferBothWays() {
    int calls = 0;
    double freeSeenByHost = -1;
    PaperWalletsCard* cardPtr = nullptr;
    PaperWalletsCard card(
        m_bench->paper,
        [&] {
          ++calls;
          freeSeenByHost = cardPtr->sourceFree().value_or(-1);
        },
        &m_bench->window.root);
    cardPtr = &card;
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const double spotBefore = card.sourceFree().value_or(0);
    QVERIFY(spotBefore > 25);
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    amount->edit()->setText("25");
    paperClick(child(&card, "paperWalletsMove"));
    QTRY_COMPARE(calls, 1);
    QCOMPARE(AppToast::currentText(), QString("Moved $25.00 to futures"));
    QCOMPARE(amount->text(), QString());
    QVERIFY(qAbs(freeSeenByHost - (spotBefore - 25)) < 1e-6);
    QCOMPARE(m_bench->dev->lastRequest(m_bench->path("/paper/transfer")).body,
             QByteArray(R"({"amount":25,"direction":"toFutures"})"));

    paperClick(child(&card, "paperWalletsDirection"));
    QVERIFY(!card.toFutures());
    QCOMPARE(card.sourceFree(), std::optional<double>(25.0));
    paperClick(child(&card, "paperWalletsMax"));
    QCOMPARE(amount->text(), QString("25.00"));
    amount->edit()->setFocus();
    QTest::keyClick(amount->edit(), Qt::Key_Return);
    QTRY_COMPARE(calls, 2);
    QCOMPARE(AppToast::currentText(), QString("Moved $25.00 to spot"));
    QCOMPARE(card.sourceFree(), std::optional<double>(0.0));
    QVERIFY(!child<Button>(&card, "paperWalletsMax")->isEnabled());
  }

  // The checks run before anything is sent; an edit or a swap clears the message.
  void checksSendNothing() {
    PaperWalletsCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    paperClick(child(&card, "paperWalletsMove"));
    QCOMPARE(card.error(), std::optional<QString>("Enter an amount to move."));
    QTest::keyClicks(amount->edit(), "5");
    QCOMPARE(card.error(), std::nullopt);
    paperClick(child(&card, "paperWalletsDirection"));  // to spot: nothing free in futures
    paperClick(child(&card, "paperWalletsMove"));
    QCOMPARE(card.error(), std::optional<QString>("Only $0.00 is free in that wallet."));
    QVERIFY(child<QWidget>(&card, "paperWalletsError")->isVisibleTo(&card));
    paperClick(child(&card, "paperWalletsDirection"));
    QCOMPARE(card.error(), std::nullopt);
    QCOMPARE(m_bench->posts("/paper/transfer"), 0);
  }

  // A "," typed into the amount counts only as a thousands separator: one that separates none keeps
  // its text, is named under the form and nothing moves ("1,5" is never 15); "70,000" moves 70000.
  void transferReadsCommasAsThousandsOnly_data() { addCommaRows(); }
  void transferReadsCommasAsThousandsOnly() {
    QFETCH(QString, typed);
    QFETCH(double, sent);
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"),
                              DevFault{.status = 200, .body = paperStatsBody(0, 0, 0, 100000), .times = -1});
    PaperWalletsCard card(
        m_bench->paper, [] {}, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    QTest::keyClicks(amount->edit(), typed);
    QCOMPARE(amount->text(), typed);
    paperClick(child(&card, "paperWalletsMove"));
    if (sent == 0) {
      QCOMPARE(card.error(), std::optional<QString>(NumberText::kCommaNotThousands));
      QVERIFY(child<QWidget>(&card, "paperWalletsError")->isVisibleTo(&card));
      QCOMPARE(amount->text(), typed);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(m_bench->posts("/paper/transfer"), 0);
      return;
    }
    QTRY_COMPARE(m_bench->posts("/paper/transfer"), 1);
    const QByteArray body = m_bench->dev->lastRequest(m_bench->path("/paper/transfer")).body;
    QCOMPARE(QJsonDocument::fromJson(body).object().value("amount").toDouble(), sent);
  }

  // A transfer whose answer is lost, the balances read after it failing: the warning is read whole
  // (it wraps under the form instead of being cut), and editing the amount, swapping or MAX leave it
  // until the balances are read again and show the result.
  void unknownOutcomeWarningStays() {
    PaperWalletsCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.resize(420, 900);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    m_bench->dev->scriptFault("POST", m_bench->path("/paper/transfer"), DevFault{.drop = true});
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 500, .body = "{}"});
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    amount->edit()->setText("10");
    paperClick(child(&card, "paperWalletsMove"));
    QTRY_VERIFY(card.error() && card.error()->startsWith("The transfer may have gone through."));
    // Move stays busy until the balances read again have answered.
    QTRY_VERIFY(!card.isBusy());
    const std::optional<QString> warning = card.error();
    auto* label = child<TextLabel>(&card, "paperWalletsError");
    QTRY_VERIFY(label->isVisibleTo(&card) && label->width() > 0);
    QCOMPARE(label->text(), *warning);
    QVERIFY2(label->height() >= label->heightForWidth(label->width()), "the warning is cut");
    // Wider than the old cut, and on more than one line at this width.
    QVERIFY(label->width() > 240);
    QVERIFY2(label->height() >= 2 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(label->width())));

    amount->edit()->setFocus();
    QTest::keyClick(amount->edit(), Qt::Key_5);
    QCOMPARE(card.error(), warning);
    paperClick(child(&card, "paperWalletsDirection"));
    QCOMPARE(card.error(), warning);
    paperClick(child(&card, "paperWalletsDirection"));
    // The balances read again show what became of it: the warning goes.
    card.refreshQuietly();
    QTRY_COMPARE(card.error(), std::nullopt);
    // The next transfer's own check says what it has to say.
    amount->edit()->clear();
    paperClick(child(&card, "paperWalletsMove"));
    QCOMPARE(card.error(), std::optional<QString>("Enter an amount to move."));
    QTest::keyClick(amount->edit(), Qt::Key_5);
    QCOMPARE(card.error(), std::nullopt);
  }

  // Two presses and Enter while a transfer runs send one request; a refusal keeps the amount.
  void oneTransferAtATime() {
    int calls = 0;
    PaperWalletsCard card(m_bench->paper, [&] { ++calls; }, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const QString transfer = m_bench->path("/paper/transfer");
    m_bench->dev->scriptFault("POST", transfer, DevFault{.status = 400, .body = R"({"message":"Wallet locked"})", .gated = true});
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    amount->edit()->setText("10");
    auto* move = child<Button>(&card, "paperWalletsMove");
    QApplication::setActiveWindow(&m_bench->window.root);
    move->setFocus();
    move->click();
    QVERIFY(card.isBusy());
    // The disabled button hands focus to the field, not to whatever control follows it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(amount->edit()));
    move->click();
    QTest::keyClick(amount->edit(), Qt::Key_Return);
    QTRY_COMPARE(m_bench->dev->heldAt("POST", transfer), 1);
    QVERIFY(card.isBusy());
    move->click();
    QCOMPARE(m_bench->dev->release("POST", transfer), 1);
    QTRY_VERIFY(!card.isBusy());
    QCOMPARE(m_bench->posts("/paper/transfer"), 1);
    QCOMPARE(card.error(), std::optional<QString>("Wallet locked"));
    QCOMPARE(amount->text(), QString("10"));
    QCOMPARE(calls, 0);

    // A transfer whose answer was lost keeps the amount, says the funds may have moved and reads
    // the figures again; Move stays busy until that read has answered, so a second press meanwhile
    // cannot send the same transfer against the figures from before it.
    m_bench->dev->scriptFault("POST", m_bench->path("/paper/transfer"), DevFault{.times = -1, .drop = true});
    const QString stats = m_bench->path("/paper/stats");
    m_bench->dev->scriptFault("GET", stats, DevFault{.status = 200, .body = paperStatsBody(0, 0, 0, 100, 100), .gated = true});
    move->click();
    QTRY_VERIFY(card.error() && card.error()->startsWith("The transfer may have gone through."));
    QTRY_COMPARE(m_bench->dev->heldAt("GET", stats), 1);
    QVERIFY(card.isBusy());
    move->click();
    QCOMPARE(m_bench->dev->release("GET", stats), 1);
    QTRY_VERIFY(!card.isBusy());
    QCOMPARE(m_bench->posts("/paper/transfer"), 2);
    QVERIFY(move->isEnabled());
    QCOMPARE(amount->text(), QString("10"));
    // The balances read while Move was held show the result: the warning went with them.
    QCOMPARE(card.error(), std::nullopt);
    QTRY_COMPARE(calls, 1);
  }

  // Two moves in quick succession: the first move's reload, asked before the second move and held
  // until after it, must not replace the figures reloaded after it.
  void slowReloadDoesNotReplaceALaterOne() {
    int calls = 0;
    PaperWalletsCard card(m_bench->paper, [&] { ++calls; }, &m_bench->window.root);
    card.resize(900, 600);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    QVERIFY(card.sourceFree().value_or(0) > 20);
    const QString stats = m_bench->path("/paper/stats");
    m_bench->dev->scriptFault("GET", stats, DevFault{.status = 200, .body = paperStatsBody(0, 0, 0, 1, 1), .gated = true});
    auto* amount = child<TextField>(&card, "paperWalletsAmount");
    amount->edit()->setText("5");
    paperClick(child(&card, "paperWalletsMove"));
    QTRY_VERIFY(!card.isBusy());
    QTRY_COMPARE(amount->text(), QString());
    QTRY_COMPARE(m_bench->dev->heldAt("GET", stats), 1);
    amount->edit()->setText("5");
    paperClick(child(&card, "paperWalletsMove"));
    QTRY_COMPARE(calls, 1);
    const double latest = card.sourceFree().value_or(-1);
    QCOMPARE(m_bench->dev->release("GET", stats), 1);
    QTRY_COMPARE(calls, 2);
    QCOMPARE(card.sourceFree().value_or(-1), latest);
    QCOMPARE(m_bench->posts("/paper/transfer"), 2);
  }

  // A quiet refresh that fails keeps the figures read before: never zeros, never the failure view.
  void failedRefreshKeepsFigures() {
    PaperWalletsCard card(m_bench->paper, [] {}, &m_bench->window.root);
    card.resize(500, 900);
    card.show();
    QTRY_VERIFY(!card.isLoading());
    const QString total = child<TextLabel>(&card, "paperWalletsSpotTotal")->text();
    QVERIFY(total != "$0.00");
    m_bench->dev->scriptFault("GET", m_bench->path("/paper/stats"), DevFault{.status = 500, .body = R"({"message":"down"})"});
    const int reads = m_bench->dev.sent(m_bench->path("/paper/stats"), "GET");
    card.refreshQuietly();
    QTRY_COMPARE(m_bench->dev.sent(m_bench->path("/paper/stats"), "GET"), reads + 1);
    QVERIFY(TestWait::noRequestOut());  // the failure has come
    QTest::qWait(0);
    QCOMPARE(child<TextLabel>(&card, "paperWalletsSpotTotal")->text(), total);
    QVERIFY(child<QWidget>(&card, "paperWalletsSpot")->isVisibleTo(&card));
    QVERIFY(!child<QWidget>(&card, "paperWalletsReadError")->isVisibleTo(&card));
    QVERIFY(card.sourceFree().value_or(0) > 0);
    // Said to be from before, with Retry, until a read answers.
    auto* line = child<QWidget>(&card, "paperWalletsStale");
    QVERIFY(line->isVisibleTo(&card));
    QCOMPARE(child<TextLabel>(&card, "paperWalletsStaleText")->text(), PaperWalletsCard::kStale);
    child<QAbstractButton>(&card, "paperWalletsStaleRetry")->click();
    QTRY_VERIFY(!line->isVisibleTo(&card));
    QCOMPARE(child<TextLabel>(&card, "paperWalletsSpotTotal")->text(), total);
  }
};

// The overview keeps its sections' views while another section shows. Each view that shows paper
// figures reads them again when its section comes back, so a trade made meanwhile shows.
class TestKeptPaperViews : public QObject {
  Q_OBJECT

  std::unique_ptr<PaperBench> m_bench;

  // What the row's view shows of the paper figures; empty while the view is not there.
  static QString figure(ExchangeOverview* overview, const QString& name) {
    if (name == "futures") {
      auto* ticket = overview->findChild<FuturesTicket*>();
      return ticket && ticket->paperStats() ? ticket->marginText() : QString();
    }
    auto* label = overview->findChild<TextLabel*>(name);
    return label && label->isVisibleTo(overview) ? label->text() : QString();
  }

 private Q_SLOTS:
  void init() { m_bench = std::make_unique<PaperBench>(); }
  void cleanup() { m_bench.reset(); }

  void figuresNewAfterTradingElsewhere_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("shown");
    QTest::newRow("paper account card") << 0 << "paperAccountFees";
    QTest::newRow("paper wallets card") << 1 << "paperWalletsFuturesTotal";
    QTest::newRow("futures ticket") << 2 << "futures";
  }
  void figuresNewAfterTradingElsewhere() {
    QFETCH(int, section);
    QFETCH(QString, shown);
    ExchangeOverview overview(m_bench->paper, AccountSection(section), &m_bench->window.root);
    overview.resize(1000, 1400);
    overview.show();
    if (section == 2) {
      QTRY_VERIFY(overview.findChild<TradePanel*>());
      overview.findChild<TradePanel*>()->setFutures(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!figure(&overview, shown).isEmpty(), 5000);
    const QString before = figure(&overview, shown);

    // Elsewhere: a spot buy (a fee) and USDT moved into the futures wallet.
    ExchangeService service;
    QCOMPARE(QCoro::waitFor(service.placeOrder(m_bench->paper.id, std::nullopt, "0.01", "BUY", "BTCUSDT", "MARKET")),
             std::nullopt);
    QCOMPARE(QCoro::waitFor(service.paperTransfer(m_bench->paper.id, true, 250)), std::nullopt);
    QVERIFY(TestWait::quiet());
    QCOMPARE(figure(&overview, shown), before);

    overview.setSection(section == 3 ? AccountSection::Orders : AccountSection::Positions);
    overview.setSection(AccountSection(section));
    QTRY_VERIFY_WITH_TIMEOUT(figure(&overview, shown) != before, 5000);
  }

  // The trade panel makes the futures ticket hidden; chosen later, it shows the margin as it is
  // then, not as it was when the panel was made.
  void futuresTicketFirstShownLater() {
    ExchangeOverview overview(m_bench->paper, AccountSection::Trade, &m_bench->window.root);
    overview.resize(1000, 1400);
    overview.show();
    QTRY_VERIFY(overview.findChild<TradePanel*>());
    auto* panel = overview.findChild<TradePanel*>();
    QVERIFY(panel->futuresTicket());
    QVERIFY(TestWait::noRequestOut());  // the panel's first reads have answered
    ExchangeService service;
    QCOMPARE(QCoro::waitFor(service.paperTransfer(m_bench->paper.id, true, 250)), std::nullopt);
    const std::optional<PaperStats> now = QCoro::waitFor(service.paperStats(m_bench->paper.id));
    QVERIFY(now && now->futuresUsdt > 0);
    panel->setFutures(true);
    QTRY_VERIFY(panel->futuresTicket()->paperStats().has_value());
    QCOMPARE(panel->futuresTicket()->paperStats()->futuresUsdt, now->futuresUsdt);
  }
};

TAVLEN_TEST(TestPaperAccountCard);
TAVLEN_TEST(TestPaperWalletsCard);
TAVLEN_TEST(TestKeptPaperViews);

#include "test_paper_cards.moc"
