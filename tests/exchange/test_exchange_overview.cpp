#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <memory>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "fixture.h"
#include "ui/shown_timer.h"
#include "services/api_call.h"
#include "await_task.h"
#include "overview_samples.h"
#include "services/api_error.h"
#include "services/http.h"
#include "test_main.h"
#include "test_window.h"
#include "readable_labels.h"
#include "ui/text_label.h"
#include "screens/exchange_overview.h"
#include "widgets/common/animated_count.h"
#include "widgets/common/closes_sent.h"
#include "widgets/common/tint_box.h"
#include "widgets/exchange/overview_cards.h"
#include "screens/overview_tables.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/button.h"
#include "widgets/common/load_views.h"
#include "widgets/markets/inline_symbol_chart.h"
#include "widgets/charts/tp_sl_gauge.h"
#include "widgets/exchange/deposit_address_card.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/table_search_field.h"
#include "widgets/common/toast.h"

namespace {

// Scripted answers of the account reads. Each read answers by a letter: v a value, e an error
// text, 0 neither, t a throw (no answer at all). Values carry the number of the load, so a test
// can tell which load a kept value came from.
struct OverviewScript {
  QString answers = "vvvv";
  QString balancesError = "Invalid API key.";
  int load = 0;
  int reads = 0;
  QList<ExchangePosition> positions;
  QList<ExchangeHolding> holdings;
  QList<ExchangeOrder> orders;
  // Close all: what was sent, and the answer for each order by its index (e error, t throw).
  QList<QStringList> closes;
  QString closeAnswers;
  std::optional<bool> confirm = true;
  std::function<void(int)> onClose;
  // The balances' read, once asked, answers only when this is let go.
  bool hold = false;
  // Rows each answer had but could not read: balances, positions, orders, transfers.
  int balancesLeftOut = 0, positionsLeftOut = 0, ordersLeftOut = 0, transfersLeftOut = 0;
  // The transfers listed; unset: as many as the load's number.
  std::optional<QList<TransferEntry>> transfers;

  QChar at(int i) const { return i < answers.size() ? answers[i] : QChar('v'); }
};

template <class T>
QCoro::Task<ReadPair<T>> overviewAnswer(QChar how, T value, QString error) {
  if (how == 't') throw NetworkFailure("offline");
  if (how == 'e') co_return ReadPair<T>{std::nullopt, error};
  if (how == '0') co_return ReadPair<T>{std::nullopt, std::nullopt};
  co_return ReadPair<T>{std::move(value), std::nullopt};
}

ExchangeOverview::Calls overviewCalls(std::shared_ptr<OverviewScript> s) {
  ExchangeOverview::Calls c;
  c.balances = [s](QString) -> QCoro::Task<ReadPair<ExchangeBalances>> {
    ++s->load;
    ++s->reads;
    ExchangeBalances b;
    b.totalValueUsd = s->load;
    b.balances = JsonRead::Rows<ExchangeHolding>(s->holdings, s->balancesLeftOut);
    b.fetchedAt = QDateTime(QDate(2026, 1, 2), QTime(9, 5, 3));
    while (s->hold) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return co_await overviewAnswer<ExchangeBalances>(s->at(0), b, s->balancesError);
  };
  c.positions = [s](QString) {
    ++s->reads;
    ExchangePositions p;
    p.positions = JsonRead::Rows<ExchangePosition>(s->positions, s->positionsLeftOut);
    p.totalUnrealizedPnl = s->load;
    return overviewAnswer<ExchangePositions>(s->at(1), p, "positions refused");
  };
  c.orders = [s](QString) {
    ++s->reads;
    ExchangeOrders o;
    o.orders = JsonRead::Rows<ExchangeOrder>(s->orders, s->ordersLeftOut);
    return overviewAnswer<ExchangeOrders>(s->at(2), o, "orders refused");
  };
  c.transfers = [s](QString) {
    ++s->reads;
    return overviewAnswer<JsonRead::Rows<TransferEntry>>(
        s->at(3),
        JsonRead::Rows<TransferEntry>(s->transfers.value_or(QList<TransferEntry>(s->load, TransferEntry{})),
                                      s->transfersLeftOut),
        "no transfers");
  };
  c.closeOrder = [s](QString id, QString qty, QString side, QString symbol) -> QCoro::Task<std::optional<QString>> {
    const int index = int(s->closes.size());
    s->closes << QStringList{id, qty, side, symbol};
    if (s->onClose) s->onClose(index);
    const QChar how = index < s->closeAnswers.size() ? s->closeAnswers[index] : QChar('v');
    if (how == 't') throw NetworkFailure("offline");
    if (how == 'l') throw ApiCall::AnswerLost();
    if (how == 'e') co_return QStringLiteral("Order rejected.");
    co_return std::nullopt;
  };
  c.confirmCloseAll = [s](QWidget*, int) -> QCoro::Task<std::optional<bool>> { co_return s->confirm; };
  return c;
}

ExchangeConnection overviewConnection(bool paper = false, bool internal = false, bool fiat = false) {
  ExchangeConnection c;
  c.id = "cx-1";
  c.exchange = paper ? "paper" : "kavosh";
  c.exchangeName = paper ? "Paper Trading" : "Kavosh";
  c.label = "Main";
  c.capabilities.internalTransfers = internal;
  c.capabilities.fiatWithdrawals = fiat;
  return c;
}

ExchangePosition overviewPosition(const QString& symbol, const QString& side, double size) {
  return samplePosition(side, size, 100, 100, 0, 10, symbol);
}

// An overview on its scripted reads, run until its first load has ended.
struct OverviewUnderTest {
  std::shared_ptr<OverviewScript> script = std::make_shared<OverviewScript>();
  std::unique_ptr<ExchangeOverview> overview;

  void make(const ExchangeConnection& c = overviewConnection(), int section = 0, int width = 1100) {
    // Rows share the session and the account: none starts with a close an earlier one held.
    ClosesSent::forgetHoldsForTests();
    ExchangeOverview::setCallsForTests(overviewCalls(script));
    overview = std::make_unique<ExchangeOverview>(c, AccountSection(section));
    ExchangeOverview::setCallsForTests(std::nullopt);
    overview->resize(width, 1600);
    overview->show();
    QVERIFY(TestWait::until([&] { return !overview->isLoading(); }, 5000));
  }
  void reload(const QString& answers) {
    script->answers = answers;
    TestAwait::finish(overview->_load());
  }
  QList<StatCard*> summary() const {
    return overview->findChild<OverviewSummary*>()->shownCards();
  }
};

}  // namespace

Q_DECLARE_METATYPE(std::optional<bool>)

// The overview's loads, merge, error view, sections and layouts.
class TestExchangeOverview : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Figures a refresh could not read again say so where they show: the line under the summary names
  // the slices whose figures are from before, above the P&L card, with Retry; the positions and
  // orders tables, right under it on their own sections, say it themselves.
  void staleFiguresSaySoUnderTheSummary_data() {
    QTest::addColumn<QString>("first");  // the first load's answers
    QTest::addColumn<QString>("later");  // a refresh's answers; empty: none
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("text");
    const QString after = " could not be refreshed. These are from before.";
    const QString unread = " could not be read.";
    QTest::newRow("positions, overview") << "vvvv"
                                         << "vevv" << 0 << "The positions" + after;
    QTest::newRow("orders, overview") << "vvvv"
                                      << "vvev" << 0 << "The orders" + after;
    QTest::newRow("balances, overview") << "vvvv"
                                        << "evvv" << 0 << "The balances" + after;
    QTest::newRow("balances unanswered") << "vvvv"
                                         << "tvvv" << 0 << "The balances" + after;
    QTest::newRow("none answered") << "vvvv"
                                   << "tttt" << 0 << "The balances, positions and orders" + after;
    QTest::newRow("positions, transfers") << "vvvv"
                                          << "vevv" << 1 << "The positions" + after;
    QTest::newRow("positions, their own table") << "vvvv"
                                                << "vevv" << 3 << "";
    QTest::newRow("positions and orders, orders") << "vvvv"
                                                  << "veev" << 4 << "The positions" + after;
    QTest::newRow("transfers only") << "vvvv"
                                    << "vvve" << 1 << "";
    QTest::newRow("all answer") << "vvvv"
                                << "vvvv" << 0 << "";
    // Slices never read: the summary's dash says nothing by itself.
    QTest::newRow("first load: balances refused") << "evvv"
                                                  << "" << 0 << "The balances" + unread;
    QTest::newRow("first load: balances unanswered") << "tvvv"
                                                     << "" << 0 << "The balances" + unread;
    QTest::newRow("first load: orders refused") << "vvev"
                                                << "" << 0 << "The orders" + unread;
    QTest::newRow("first load: orders, their own table") << "vvev"
                                                         << "" << 4 << "";
    // The overview's own line says it where the position cards would be.
    QTest::newRow("first load: positions, overview") << "vevv"
                                                     << "" << 0 << "";
    QTest::newRow("first load: positions, transfers") << "vevv"
                                                      << "" << 1 << "The positions" + unread;
    QTest::newRow("never read and from before")
        << "evvv"
        << "eeev" << 0 << "The balances" + unread + " The positions and orders" + after;
  }
  void staleFiguresSaySoUnderTheSummary() {
    QFETCH(QString, first);
    QFETCH(QString, later);
    QFETCH(int, section);
    QFETCH(QString, text);
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.script->answers = first;
    t.make(overviewConnection(), section);
    ExchangeOverview& o = *t.overview;
    auto* line = o.findChild<QWidget*>("overviewStale");
    QVERIFY(line);
    if (first == "vvvv") QVERIFY(!line->isVisibleTo(&o));
    if (!later.isEmpty()) t.reload(later);
    QCOMPARE(line->isVisibleTo(&o), !text.isEmpty());
    if (text.isEmpty()) return;
    QCOMPARE(o.findChild<TextLabel*>("overviewStaleText")->text(), text);
    // Between the summary and the cards that show the same figures.
    const auto top = [&o](const QWidget* w) { return w->mapTo(&o, QPoint(0, 0)).y(); };
    QVERIFY(top(line) > top(o.findChild<OverviewSummary*>()));
    if (section == 0) {
      auto* pnl = o.findChild<UnrealizedPnlCard*>();
      QVERIFY(pnl && pnl->isVisibleTo(&o));
      QVERIFY(top(line) < top(pnl));
    }
    // Retry reads everything again, and the line goes with the failure.
    t.script->answers = "vvvv";
    const int reads = t.script->reads;
    o.findChild<QAbstractButton*>("overviewStaleRetry")->click();
    QTRY_VERIFY(!line->isVisibleTo(&o));
    QCOMPARE(t.script->reads, reads + 4);
  }

  void mergeAndErrorView_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("firstError");
    QTest::addColumn<QString>("later");
    QTest::addColumn<QString>("laterError");
    QTest::addColumn<int>("balancesFrom");   // the load whose balances are kept at the end, 0 none
    QTest::addColumn<int>("transfersFrom");  // the load whose transfers are kept at the end, 0 none

    const QString unreachable = "Connection error. Check your server.";
    QTest::newRow("all answer") << "vvvv" << "" << "" << "" << 1 << 1;
    QTest::newRow("all refuse: the balances text") << "eeee" << "Invalid API key." << "" << "" << 0 << 0;
    QTest::newRow("refusals without text") << "0eee" << "Could not load exchange data." << "" << "" << 0 << 0;
    QTest::newRow("balances throw: the rest shows") << "tvvv" << "" << "" << "" << 0 << 1;
    QTest::newRow("transfers throw: the rest shows") << "vvvt" << "" << "" << "" << 1 << 0;
    QTest::newRow("all throw") << "tttt" << unreachable << "" << "" << 0 << 0;
    QTest::newRow("only positions answer") << "evee" << "" << "" << "" << 0 << 0;
    QTest::newRow("later load refused: content stays") << "vvvv" << "" << "eeee" << "" << 1 << 1;
    QTest::newRow("later load throws: content stays") << "vvvv" << "" << "ttvv" << "" << 1 << 2;
    QTest::newRow("later only transfers fail") << "vvvv" << "" << "vvve" << "" << 2 << 1;
    QTest::newRow("error, then a load that answers") << "eeee" << "Invalid API key." << "vvvv" << "" << 2 << 2;
    QTest::newRow("error, then still unreachable") << "eeee" << "Invalid API key." << "tttt" << unreachable << 0 << 0;
  }
  void mergeAndErrorView() {
    QFETCH(QString, first);
    QFETCH(QString, firstError);
    QFETCH(QString, later);
    QFETCH(QString, laterError);
    QFETCH(int, balancesFrom);
    QFETCH(int, transfersFrom);
    OverviewUnderTest t;
    t.script->answers = first;
    t.make();
    ExchangeOverview& o = *t.overview;
    QCOMPARE(o.error().value_or(QString()), firstError);
    if (!firstError.isEmpty()) {
      auto* text = o.findChild<TextLabel*>("overviewError");
      QVERIFY(text && text->isVisible());
      QCOMPARE(text->text(), firstError);
    }
    std::optional<QDateTime> firstTransfersAt = o.transfersAt();
    if (!later.isEmpty()) {
      QTest::qWait(5);
      t.reload(later);
      QCOMPARE(o.error().value_or(QString()), laterError);
    }
    QVERIFY(!o.isLoading());
    QCOMPARE(o.balances().lastValue() ? int(o.balances().lastValue()->totalValueUsd) : 0, balancesFrom);
    QCOMPARE(o.transfers().lastValue() ? int(o.transfers().lastValue()->size()) : 0, transfersFrom);
    // The transfers' time moves only with a transfers list.
    if (transfersFrom == 1 && !later.isEmpty()) QCOMPARE(o.transfersAt(), firstTransfersAt);
    QCOMPARE(o.findChild<QWidget*>("overviewContent")->isVisible(), o.error() == std::nullopt);
  }

  // A quiet read leaves what is drawn as it was until it ends: a redraw while it is out (another
  // section shown) keeps the line over figures from before, and a slice's failure with its Retry.
  void quietReadKeepsWhatIsDrawn_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");  // a quiet read before the one held
    QTest::addColumn<int>("section");    // shown while the held read is out
    QTest::newRow("balances from before") << "vvvv" << "evvv" << 1;
    QTest::newRow("positions never read") << "vevv" << "vevv" << 3;
  }
  void quietReadKeepsWhatIsDrawn() {
    QFETCH(QString, first);
    QFETCH(QString, later);
    QFETCH(int, section);
    OverviewUnderTest t;
    t.script->answers = first;
    t.make();
    t.reload(later);
    ExchangeOverview& o = *t.overview;
    auto letGo = qScopeGuard([&] { t.script->hold = false; });
    t.script->hold = true;
    t.script->answers = "vvvv";
    const int reads = t.script->reads;
    o.refreshQuietly();
    QTRY_VERIFY(t.script->reads > reads);
    o.setSection(AccountSection(section));
    OverviewTableCard* card = nullptr;
    for (auto* c : o.findChildren<OverviewTableCard*>())
      if (c->section() == AccountSection(section)) card = c;
    auto* line = o.findChild<QWidget*>("overviewStale");
    QVERIFY(line);
    if (section == 1) {
      QVERIFY(line->isVisibleTo(&o));
      QVERIFY(o.findChild<TextLabel*>("overviewStaleText")->text().startsWith("The balances could not be refreshed"));
    } else {
      QVERIFY(card && card->pane()->showsFailure());
      QCOMPARE(card->findChild<TextLabel*>("tableError")->text(), QStringLiteral("positions refused"));
    }
    t.script->hold = false;
    QTRY_VERIFY(o.positions().isLoaded() && o.balances().isLoaded());
    QVERIFY(!line->isVisibleTo(&o));
    if (card) QVERIFY(card->pane()->showsContent());
  }

  // Each slice that fails in turn, on the first load or on a later quiet one: a failed slice never
  // shows as data ($0.00, a 0 or "No …"): its figures read "—" and its table shows the failure
  // with Retry, which reads it again. A later read that fails keeps the figures it had.
  void failedSliceNeverDrawnAsData_data() {
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("dashed");  // summary cards that show a dash
    QTest::addColumn<bool>("later");          // the slice failed on a later load, after one that answered
    const QStringList none;
    QTest::newRow("balances") << "evvv" << 0 << "Invalid API key." << QStringList{"summaryTotal"} << false;
    QTest::newRow("positions") << "vevv" << 3 << "positions refused"
                               << QStringList{"summaryPnl", "summaryPositions"} << false;
    QTest::newRow("orders") << "vvev" << 4 << "orders refused" << QStringList{"summaryOrders"} << false;
    QTest::newRow("transfers") << "vvve" << 1 << "no transfers" << none << false;
    QTest::newRow("balances without a text") << "0vvv" << 0 << "Could not load exchange data."
                                             << QStringList{"summaryTotal"} << false;
    QTest::newRow("balances, later") << "evvv" << 0 << "" << none << true;
    QTest::newRow("positions, later") << "vevv" << 3 << "" << none << true;
    QTest::newRow("orders, later") << "vvev" << 4 << "" << none << true;
    QTest::newRow("transfers, later") << "vvve" << 1 << "" << none << true;
  }
  void failedSliceNeverDrawnAsData() {
    QFETCH(QString, answers);
    QFETCH(int, section);
    QFETCH(QString, error);
    QFETCH(QStringList, dashed);
    QFETCH(bool, later);
    OverviewUnderTest t;
    t.script->answers = later ? "vvvv" : answers;
    t.make(overviewConnection(), section);
    if (later) t.reload(answers);
    ExchangeOverview& o = *t.overview;
    QVERIFY(!o.error());
    OverviewTableCard* card = nullptr;
    for (auto* c : o.findChildren<OverviewTableCard*>())
      if (c->section() == AccountSection(section)) card = c;
    QVERIFY(card && card->isVisible());

    const QString dash = QString::fromUtf8("\u2014");
    for (StatCard* c : t.summary())
      QCOMPARE(c->valueText() == dash, dashed.contains(c->objectName()));
    // Nothing on screen reads as a figure or an empty list that was not read.
    const QStringList asData{"$0.00", "No balances on this account", "No open positions", "No open orders",
                             "No deposits or withdrawals yet"};
    for (QLabel* l : o.findChildren<QLabel*>())
      if (l->isVisibleTo(&o)) QVERIFY2(!asData.contains(l->text()) || later, qPrintable(l->text()));
    for (StatCard* c : t.summary()) QVERIFY(c->valueText() != "$0.00" || later);

    auto* stale = card->findChild<QWidget*>("tableStale");
    QVERIFY(stale);
    if (later) {
      // The old figures stay, with their table, and the card says they are from before; its Retry
      // reads again and the word goes with the failure.
      QVERIFY(card->pane()->showsContent());
      for (StatCard* c : t.summary()) QVERIFY(c->valueText() != dash);
      QVERIFY(stale->isVisibleTo(card));
      QVERIFY(card->findChild<TextLabel*>("tableStaleText")->text().contains("could not be refreshed"));
      t.script->answers = "vvvv";
      const int reads = t.script->reads;
      card->findChild<QAbstractButton*>("tableStaleRetry")->click();
      QTRY_VERIFY(!stale->isVisibleTo(card));
      QCOMPARE(t.script->reads, reads + 4);
      QVERIFY(card->pane()->showsContent());
      return;
    }
    QVERIFY(!stale->isVisibleTo(card));
    QVERIFY(card->pane()->showsFailure());
    // The failure takes its own height: the table not yet read holds no room open under it.
    const QWidget* failure = card->pane()->failureView().view;
    const auto needs = [&] {
      return failure->hasHeightForWidth() ? failure->heightForWidth(failure->width()) : failure->sizeHint().height();
    };
    QTRY_COMPARE(card->pane()->height(), needs());
    auto* text = card->findChild<TextLabel*>("tableError");
    QVERIFY(text && text->isVisibleTo(card));
    QCOMPARE(text->text(), error);
    QVERIFY(!card->exportShown());

    // Retry reads again; the slice's spinner shows meanwhile, then its table.
    t.script->answers = "vvvv";
    const int reads = t.script->reads;
    auto* retry = card->findChild<QAbstractButton*>("tableRetry");
    QVERIFY(retry && retry->isVisibleTo(card));
    retry->click();
    QTRY_VERIFY(card->pane()->showsContent());
    QCOMPARE(t.script->reads, reads + 4);
    for (StatCard* c : t.summary()) QVERIFY(c->valueText() != dash);
    QVERIFY(!card->rows().isEmpty() || card->findChild<QWidget*>("tableEmpty")->isVisibleTo(card));
  }

  // Rows an answer had but could not read: the rows read stay, a line says how many were left out,
  // and a list whose rows were all left out never says it is empty.
  void rowsLeftOutAreSaid_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("what");  // which answer: balances, positions, orders
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("line");  // the line's name
    QTest::addColumn<QString>("text");
    const int overview = int(AccountSection::Overview), positions = int(AccountSection::Positions),
              orders = int(AccountSection::Orders), transfers = int(AccountSection::Transfers);
    QTest::newRow("balances, one of two") << overview << "balances" << 1 << 1 << "tableLeftOut"
                                          << "1 balance could not be read.";
    QTest::newRow("balances, all") << overview << "balances" << 0 << 2 << "tableLeftOut"
                                   << "2 balances could not be read.";
    QTest::newRow("positions on the overview") << overview << "positions" << 1 << 1 << "overviewPositionsLeftOut"
                                               << "1 position could not be read.";
    QTest::newRow("positions, all") << positions << "positions" << 0 << 1 << "tableLeftOut"
                                    << "1 position could not be read.";
    QTest::newRow("orders, one of two") << orders << "orders" << 1 << 1 << "tableLeftOut"
                                        << "1 order could not be read.";
    QTest::newRow("orders, all") << orders << "orders" << 0 << 3 << "tableLeftOut"
                                 << "3 orders could not be read.";
    QTest::newRow("transfers, one of two") << transfers << "transfers" << 1 << 1 << "tableLeftOut"
                                           << "1 transfer could not be read.";
    QTest::newRow("transfers, all") << transfers << "transfers" << 0 << 2 << "tableLeftOut"
                                    << "2 transfers could not be read.";
  }
  void rowsLeftOutAreSaid() {
    QFETCH(int, section);
    QFETCH(QString, what);
    QFETCH(int, kept);
    QFETCH(int, leftOut);
    QFETCH(QString, line);
    QFETCH(QString, text);
    OverviewUnderTest t;
    ExchangeOrder order;
    order.orderId = "o1";
    order.symbol = "BTCUSDT";
    order.side = "buy";
    order.price = 1;
    order.qty = 1;
    if (what == "balances") {
      t.script->holdings = QList<ExchangeHolding>(kept, sampleHolding("BTC", 5));
      t.script->balancesLeftOut = leftOut;
    } else if (what == "positions") {
      t.script->positions = QList<ExchangePosition>(kept, samplePosition("long", 1, 100, 110, 10, 5));
      t.script->positionsLeftOut = leftOut;
    } else if (what == "transfers") {
      TransferEntry withdrawal;
      withdrawal.type = "withdraw";
      withdrawal.asset = "USDT";
      withdrawal.amount = 5;
      withdrawal.txHash = "0xabc";
      t.script->transfers = QList<TransferEntry>(kept, withdrawal);
      t.script->transfersLeftOut = leftOut;
    } else {
      t.script->orders = QList<ExchangeOrder>(kept, order);
      t.script->ordersLeftOut = leftOut;
    }
    t.make(overviewConnection(), section);
    ExchangeOverview& o = *t.overview;
    QWidget* shown = o.findChild<QWidget*>(line);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisibleTo(&o));
    QCOMPARE(o.findChild<TextLabel*>(line + "Text")->text(), text);
    // The section's table shows this answer's rows (on the overview, the positions are cards).
    const bool tabled = what != "positions" || section != int(AccountSection::Overview);
    for (auto* card : o.findChildren<OverviewTableCard*>()) {
      if (card->section() != AccountSection(section) || !tabled) continue;
      QCOMPARE(int(card->rows().size()), kept);
      // No "No balances on this account" or "No open orders" over rows that could not be read.
      QVERIFY(!card->findChild<QWidget*>("tableEmpty")->isVisibleTo(card));
    }
    // Read again with every row readable, the line goes.
    t.script->balancesLeftOut = t.script->positionsLeftOut = t.script->ordersLeftOut = t.script->transfersLeftOut = 0;
    t.reload("vvvv");
    QTRY_VERIFY(!shown->isVisibleTo(&o));
  }

  // An overview made while its positions cannot be read says so where the position cards would be,
  // with Retry, whatever the other reads did; once the positions are read the line goes.
  void unreadPositionsSaySoOnTheOverview_data() {
    QTest::addColumn<QString>("answers");
    QTest::newRow("refused") << "vevv";
    QTest::newRow("no answer") << "vtvv";
    QTest::newRow("no answer, nor for the balances") << "ttvv";
  }
  void unreadPositionsSaySoOnTheOverview() {
    QFETCH(QString, answers);
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.script->answers = answers;
    t.make();
    ExchangeOverview& o = *t.overview;
    auto* line = o.findChild<QWidget*>("overviewPositionsStale");
    QVERIFY(line && line->isVisibleTo(&o));
    QCOMPARE(o.findChild<TextLabel*>("overviewPositionsStaleText")->text(), ClosesSent::kNotRead);
    auto* retry = o.findChild<Button*>("overviewPositionsStaleRetry");
    QCOMPARE(retry->label(), QString("Retry"));
    t.script->answers = "vvvv";
    const int reads = t.script->reads;
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!line->isVisibleTo(&o));
    QVERIFY(t.script->reads > reads);
    QVERIFY(o.findChild<UnrealizedPnlCard*>()->isVisibleTo(&o));
  }

  // A line or block that goes while it holds the keyboard (a stale line's Retry pressed by a key,
  // the P&L card once no position is left) hands it on to the first control that stood under it,
  // not to the overview as a whole, nor to whatever follows in the window.
  void aPlaceThatGoesHandsTheKeyboardOn_data() {
    QTest::addColumn<QString>("made");   // the answers the overview is made with
    QTest::addColumn<QString>("later");  // the answers that take the place away
    QTest::addColumn<QString>("place");  // the place holding the keyboard
    QTest::addColumn<bool>("positionsLeft");
    QTest::newRow("the account's stale line") << "vvvv"
                                              << "vvvv"
                                              << "overviewStale" << true;
    QTest::newRow("the unread positions' line") << "vevv"
                                                << "vvvv"
                                                << "overviewPositionsStale" << true;
    QTest::newRow("the P&L card, its last position gone") << "vvvv"
                                                          << "vvvv"
                                                          << "pnl" << false;
  }
  void aPlaceThatGoesHandsTheKeyboardOn() {
    QFETCH(QString, made);
    QFETCH(QString, later);
    QFETCH(QString, place);
    QFETCH(bool, positionsLeft);
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.script->answers = made;
    t.make();
    ExchangeOverview& o = *t.overview;
    QApplication::setActiveWindow(&o);
    QVERIFY(QTest::qWaitForWindowActive(&o));
    if (place == "overviewStale") t.reload("veev");
    QWidget* gone = place == "pnl" ? child<UnrealizedPnlCard>(&o, {})->parentWidget() : o.findChild<QWidget*>(place);
    QVERIFY(gone && gone->isVisible());
    QWidget* held = nullptr;
    if (place == "pnl") {
      for (QWidget* w : gone->findChildren<QWidget*>())
        if (!held && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) held = w;
    } else {
      held = o.findChild<QAbstractButton*>(place + "Retry");
    }
    QVERIFY(held);
    held->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(held->hasFocus());
    const int top = gone->mapTo(&o, QPoint(0, 0)).y();
    if (!positionsLeft) t.script->positions.clear();
    t.script->answers = later;
    if (place == "pnl")
      t.reload(later);
    else
      QTest::keyClick(held, Qt::Key_Space);
    QTRY_VERIFY(!gone->isVisible());
    QWidget* focus = QApplication::focusWidget();
    const QString where = focus ? focus->metaObject()->className() + QStringLiteral(" ") + focus->objectName()
                                : QStringLiteral("nothing");
    QVERIFY2(focus && focus != &o && o.isAncestorOf(focus) && focus->isVisible(), qPrintable(where));
    QVERIFY2(focus->mapTo(&o, QPoint(0, 0)).y() >= top, qPrintable(where));
  }

  void keyHintOnlyForTheExchangesKeyRefusals_data() {
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("hint");
    QTest::newRow("key refused") << "eeee" << ApiError::textForCode("EXCHANGE_INVALID_API_KEY") << true;
    QTest::newRow("key lacks a scope") << "eeee" << ApiError::textForCode("EXCHANGE_WITHDRAW_SCOPE_REQUIRED") << true;
    QTest::newRow("server fault") << "eeee" << ApiError::textForCode("INTERNAL_ERROR") << false;
    QTest::newRow("fallback text") << "eeee" << "Could not fetch balances from the exchange." << false;
    QTest::newRow("no text") << "0eee" << "" << false;
    QTest::newRow("no answer") << "tttt" << "" << false;
  }
  void keyHintOnlyForTheExchangesKeyRefusals() {
    QFETCH(QString, answers);
    QFETCH(QString, error);
    QFETCH(bool, hint);
    OverviewUnderTest t;
    t.script->answers = answers;
    t.script->balancesError = error;
    t.make();
    auto* label = t.overview->findChild<TextLabel*>("overviewErrorHint");
    QVERIFY(label && t.overview->error());
    QCOMPARE(label->isVisibleTo(t.overview.get()), hint);
  }

  void retryShowsTheSpinnerAndLoadsAgain() {
    OverviewUnderTest t;
    t.script->answers = "eeee";
    t.make();
    t.script->answers = "vvvv";
    auto* retry = t.overview->findChild<QAbstractButton*>("overviewRetry");
    QVERIFY(retry);
    retry->click();
    QVERIFY(TestWait::until([&] { return t.overview->error() == std::nullopt && !t.overview->isLoading(); }, 5000));
    QCOMPARE(t.script->reads, 8);
  }

  // Another section is laid out from the data in hand; the Overview section shown again reads the
  // account again, quietly, so what changed elsewhere shows without waiting for the periodic read.
  void sectionSwitchReadsOnlyForTheOverview() {
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1), overviewPosition("ETHUSDT", "short", 2)};
    t.make();
    const int reads = t.script->reads;
    t.overview->setSection(AccountSection::Positions);
    QCOMPARE(t.script->reads, reads);
    QVERIFY(!t.overview->isLoading());
    OverviewTableCard* card = nullptr;
    for (auto* c : t.overview->findChildren<OverviewTableCard*>())
      if (c->section() == AccountSection::Positions) card = c;
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->rows().size(), 2);
    QCOMPARE(card->updatedText(), QString());
    t.overview->setSection(AccountSection::Overview);
    QVERIFY(!t.overview->isLoading());
    QTRY_COMPARE(t.script->reads, reads + 4);
    QVERIFY(!t.overview->isLoading());
    t.overview->setSection(AccountSection::Positions);
    QCOMPARE(t.script->reads, reads + 4);
  }

  // The time of the last refresh, to the second.
  void clockShowsSeconds() {
    QCOMPARE(ExchangeOverview::_clock(QDateTime(QDate(2025, 1, 2), QTime(9, 5, 7))), QString("09:05:07"));
    QCOMPARE(ExchangeOverview::_clock(QDateTime(QDate(2025, 1, 2), QTime(23, 59, 0))), QString("23:59:00"));
  }

  void summaryCards_data() {
    QTest::addColumn<bool>("withPositions");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("slotsPerRow");
    const QStringList three{"TOTAL VALUE", "OPEN POSITIONS", "OPEN ORDERS"};
    const QStringList four{"TOTAL VALUE", "UNREALIZED P&L", "OPEN POSITIONS", "OPEN ORDERS"};
    QTest::newRow("positions open, 1000 px: one row of three") << true << 1000 << three << 3;
    QTest::newRow("positions open, 600 px: rows of two") << true << 600 << three << 2;
    QTest::newRow("no positions, 900 px: four") << false << 900 << four << 4;
    QTest::newRow("no positions, 899 px: two a row") << false << 899 << four << 2;
    QTest::newRow("no positions, 519 px: one a row") << false << 519 << four << 1;
  }
  void summaryCards() {
    QFETCH(bool, withPositions);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    QFETCH(int, slotsPerRow);
    OverviewUnderTest t;
    if (withPositions) t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.make(overviewConnection(), 0, width);
    QStringList shown;
    for (StatCard* c : t.summary()) shown << c->fields().label;
    QCOMPARE(shown, labels);
    QCOMPARE(t.overview->findChild<OverviewSummary*>()->slotsPerRow(), slotsPerRow);
    if (!withPositions) QCOMPARE(t.summary()[1]->fields().subtitle, QString("Across open positions"));
    QCOMPARE(t.summary()[0]->fields().subtitle, QString("Kavosh account"));
    // The unrealized P&L card shows exactly while positions are open.
    auto* pnl = t.overview->findChild<UnrealizedPnlCard*>();
    QVERIFY(pnl);
    QCOMPARE(pnl->isVisibleTo(t.overview.get()), withPositions);
  }

  void sideBySideThresholds_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("charts at 800") << 0 << 800 << true;
    QTest::newRow("charts at 799") << 0 << 799 << false;
    QTest::newRow("funding at 1000") << 1 << 1000 << true;
    QTest::newRow("funding at 999") << 1 << 999 << false;
  }
  void sideBySideThresholds() {
    QFETCH(int, section);
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    OverviewUnderTest t;
    t.script->holdings = {sampleHolding("USDT", 50)};
    t.make(overviewConnection(), section, width);
    QWidget* first = section == 0 ? t.overview->findChild<QWidget*>("allocationCard")
                                  : static_cast<QWidget*>(t.overview->findChild<DepositAddressCard*>());
    QWidget* second = section == 0 ? static_cast<QWidget*>(t.overview->findChild<PnlCalendar*>())
                                   : static_cast<QWidget*>(t.overview->findChild<WithdrawCard*>());
    QVERIFY(first && second);
    QApplication::processEvents();
    const QPoint p1 = first->mapTo(t.overview.get(), QPoint());
    const QPoint p2 = second->mapTo(t.overview.get(), QPoint());
    QCOMPARE(p1.y() == p2.y(), sideBySide);
    if (sideBySide) QCOMPARE(first->width(), second->width());
  }

  void tablesScrollSidewaysWhenNarrow_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("holdings at 700") << 0 << 700 << false;
    QTest::newRow("holdings at 560") << 0 << 560 << true;
    QTest::newRow("orders at 760") << 4 << 760 << false;
    QTest::newRow("orders at 680") << 4 << 680 << true;
  }
  void tablesScrollSidewaysWhenNarrow() {
    QFETCH(int, section);
    QFETCH(int, width);
    QFETCH(bool, scrolls);
    OverviewUnderTest t;
    t.script->holdings = {sampleHolding("BTC", 5)};
    ExchangeOrder o;
    o.symbol = "BTCUSDT";
    t.script->orders = {o};
    t.make(overviewConnection(), section, width);
    QApplication::processEvents();
    OverviewTableCard* card = t.overview->findChild<OverviewTableCard*>();
    QScrollArea* side = card->findChild<QScrollArea*>();
    QVERIFY(side);
    QCOMPARE(side->horizontalScrollBar()->maximum() > 0, scrolls);
  }

  void paperCardOnlyOnThePaperAccount_data() {
    QTest::addColumn<bool>("paper");
    QTest::newRow("paper") << true;
    QTest::newRow("live") << false;
  }
  void paperCardOnlyOnThePaperAccount() {
    QFETCH(bool, paper);
    OverviewUnderTest t;
    t.make(overviewConnection(paper));
    bool found = false;
    for (QWidget* w : t.overview->findChildren<QWidget*>())
      if (QString(w->metaObject()->className()) == "PaperAccountCard") found = true;
    QCOMPARE(found, paper);
  }

  void positionRowTogglesItsChart() {
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1), overviewPosition("ETHUSDT", "short", 2)};
    t.make(overviewConnection(), 3);
    OverviewTableCard* card = t.overview->findChild<OverviewTableCard*>();
    const auto chart = [&]() -> InlineSymbolChart* {
      auto* c = card->findChild<InlineSymbolChart*>();
      return c && !c->isHidden() ? c : nullptr;
    };
    const auto tap = [&](int row) {
      QTest::mouseClick(card->rows()[row], Qt::LeftButton);
      // The rebuild runs once the tap has ended; its new body shows on the next round.
      QTest::qWait(1);
      QApplication::processEvents();
    };
    QVERIFY(!chart());
    tap(0);
    QVERIFY(chart());
    QCOMPARE(chart()->symbol(), QString("BTCUSDT"));
    // A reload keeps the open chart as it is.
    InlineSymbolChart* open = chart();
    t.reload("vvvv");
    QCOMPARE(chart(), open);
    tap(1);
    QCOMPARE(chart()->symbol(), QString("ETHUSDT"));
    tap(1);
    QVERIFY(!chart());
    // With no position left the chart goes with the table; the choice stays for when one opens.
    tap(0);
    t.script->positions.clear();
    t.reload("vvvv");
    QVERIFY(!chart());
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.reload("vvvv");
    QVERIFY(chart());
  }

  void tableSettingsSurviveReloads() {
    OverviewUnderTest t;
    t.script->holdings = {sampleHolding("BTC", 5), sampleHolding("ETH", 9)};
    t.make();
    OverviewTableCard* card = t.overview->findChild<OverviewTableCard*>();
    QVERIFY(card);
    QCOMPARE(card->updatedText(), QString("Updated 09:05:03"));
    QCOMPARE(card->rows().size(), 2);
    // A search that leaves nothing keeps the field and the export of the whole list.
    card->searchField()->setText("zzz");
    QCOMPARE(card->rows().size(), 0);
    QVERIFY(card->exportShown());
    QVERIFY(card->searchField()->isVisibleTo(card));
    // The no-match view sits under the field: its icon close below it, its text right under the icon.
    EmptyMessage* noMatch = nullptr;
    for (auto* m : card->findChildren<EmptyMessage*>())
      if (m->isVisibleTo(card)) noMatch = m;
    QVERIFY(noMatch);
    const auto top = [card](QWidget* w) { return w->mapTo(card, QPoint(0, 0)).y(); };
    QWidget* icon = noMatch->findChild<GlyphView*>();
    QWidget* text = noMatch->findChild<QWidget*>("messageText");
    QTRY_VERIFY(top(icon) - (top(card->searchField()) + card->searchField()->height()) <= 12 + 24);
    const int textMiddle = top(text) + text->height() / 2;
    QVERIFY2(textMiddle - (top(icon) + icon->height()) <= 12 + text->sizeHint().height(),
             qPrintable(QString::number(textMiddle - top(icon) - icon->height())));
    card->searchField()->setText("et");
    t.reload("vvvv");
    QCOMPARE(card->searchField()->text(), QString("et"));
    QCOMPARE(card->rows().size(), 1);
    // No holdings: the empty view, no export.
    t.script->holdings.clear();
    t.reload("vvvv");
    QVERIFY(!card->exportShown());
    QCOMPARE(card->rows().size(), 0);
  }

  // A header tap re-sorts the table in place: the header stays, turned to its new direction, and
  // the rows are the same widgets in the new order.
  void headerTapSortsInPlace() {
    OverviewUnderTest t;
    t.script->holdings = {sampleHolding("BTC", 5), sampleHolding("ETH", 9)};
    t.make();
    OverviewTableCard* card = t.overview->findChild<OverviewTableCard*>();
    QVERIFY(card);
    auto assets = [&] {
      QStringList out;
      for (QWidget* row : card->rows())
        for (auto* label : row->findChildren<QLabel*>())
          if (label->text() == "BTC" || label->text() == "ETH") out.append(label->text());
      return out;
    };
    QCOMPARE(assets(), QStringList({"ETH", "BTC"}));  // by value, highest first
    const QList<QWidget*> before = card->rows();
    SortableHeader* value = nullptr;
    for (auto* h : card->findChildren<SortableHeader*>())
      if (h->active()) value = h;
    QVERIFY(value);
    QPointer<SortableHeader> tapped(value);
    QTest::mouseClick(value, Qt::LeftButton, {}, value->rect().center());
    QTRY_COMPARE(assets(), QStringList({"BTC", "ETH"}));  // the same key again: lowest first
    QVERIFY(tapped && tapped->active() && tapped->ascending());
    QCOMPARE(card->rows(), QList<QWidget*>({before[1], before[0]}));
  }

  // A reload changes the rows where they stand: the row of a position still open is the same
  // widget with the new figures, and keeps the keyboard focus; a new position adds its row, a
  // closed one takes its row away. Two positions sharing a symbol and side keep a row each.
  void reloadChangesRowsInPlace() {
    OverviewUnderTest t;
    ExchangePosition btc = overviewPosition("BTCUSDT", "long", 1);
    ExchangePosition eth = overviewPosition("ETHUSDT", "short", 2);
    btc.id = "p-btc";
    eth.id = "p-eth";
    t.script->positions = {btc, eth};
    t.make(overviewConnection(), 0);
    auto* pnlCard = t.overview->findChild<UnrealizedPnlCard*>();
    QVERIFY(pnlCard && pnlCard->isVisible());
    QCOMPARE(pnlCard->rows().size(), 2);
    QWidget* btcRow = pnlCard->rows()[0];
    auto* edit = btcRow->findChild<Chip*>("pnlCardEdit");
    t.overview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.overview.get()));
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    btc.unrealizedPnl = 42;
    ExchangePosition sol = overviewPosition("SOLUSDT", "long", 3);
    sol.id = "p-sol";
    t.script->positions = {btc, sol};
    t.reload("vvvv");
    QCOMPARE(pnlCard->rows().size(), 2);
    QCOMPARE(pnlCard->rows()[0], btcRow);
    QVERIFY(edit->hasFocus());
    QCOMPARE(btcRow->findChild<TextLabel*>("pnlCardRowPnl")->text(), QString("+$42.00"));

    t.overview->setSection(AccountSection::Positions);
    OverviewTableCard* table = nullptr;
    for (auto* c : t.overview->findChildren<OverviewTableCard*>())
      if (c->section() == AccountSection::Positions) table = c;
    QVERIFY(table);
    QCOMPARE(table->rows().size(), 2);
    QWidget* tableBtc = table->rows()[0];
    ExchangePosition twin = btc;
    twin.id.clear();
    ExchangePosition twin2 = twin;
    twin2.size = 7;
    t.script->positions = {btc, twin, twin2};
    t.reload("vvvv");
    QCOMPARE(table->rows().size(), 3);
    QCOMPARE(table->rows()[0], tableBtc);
    QVERIFY(table->rows()[1] != table->rows()[2]);
  }

  void timerLoadsWithoutSpinnerAndStopsWithTheOverview() {
    OverviewUnderTest t;
    t.make();
    auto* timer = t.overview->findChild<ShownTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 30000);
    const int reads = t.script->reads;
    timer->start(10);
    QVERIFY(TestWait::until([&] { return t.script->reads >= reads + 4; }, 2000));
    QVERIFY(!t.overview->isLoading());
    // A load still running when the overview goes ends quietly.
    t.overview->_load();
    t.overview.reset();
    QVERIFY(TestWait::quiet());
  }
};

// Close all: one order after another on the list taken at the tap, and the toast.
class TestOverviewCloseAll : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void closesEachPosition_data() {
    QTest::addColumn<QStringList>("sides");
    QTest::addColumn<QList<double>>("sizes");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("success");
    QTest::newRow("long and short") << QStringList{"long", "short"} << QList<double>{2, 0.5} << "vv"
                                    << QStringList{"2.0 SELL", "0.5 BUY"} << "Closed 2 positions" << true;
    QTest::newRow("buy and sell by isLong") << QStringList{"buy", "sell"} << QList<double>{1, 3} << "vv"
                                            << QStringList{"1.0 SELL", "3.0 BUY"} << "Closed 2 positions" << true;
    QTest::newRow("one position") << QStringList{"long"} << QList<double>{0.001} << "v" << QStringList{"0.001 SELL"}
                                  << "Closed 1 position" << true;
    QTest::newRow("one refused of three")
        << QStringList{"long", "short", "long"} << QList<double>{1, 2, 3} << "vev"
        << QStringList{"1.0 SELL", "2.0 BUY", "3.0 SELL"}
        << QString::fromUtf8("Closed 2 of 3 \u2014 1 could not be closed.") << false;
    QTest::newRow("a throw counts as a failure")
        << QStringList{"long", "short"} << QList<double>{1, 2} << "tt" << QStringList{"1.0 SELL", "2.0 BUY"}
        << QString::fromUtf8("Closed 0 of 2 \u2014 2 could not be closed.") << false;
    // Sent without an answer: neither closed nor failed while the reads after it list the position
    // unchanged, as they do while an exchange carries a close out; the notice stays (no toast), and
    // the position's row says it is still listed.
    QTest::newRow("an answer lost") << QStringList{"long", "short", "long"} << QList<double>{1, 2, 3} << "vlv"
                                    << QStringList{"1.0 SELL", "2.0 BUY", "3.0 SELL"}
                                    << QString::fromUtf8("Closed 2 of 3 \u2014 1 may have closed.") << false;
    QTest::newRow("refused and lost")
        << QStringList{"long", "short", "long"} << QList<double>{1, 2, 3} << "elt"
        << QStringList{"1.0 SELL", "2.0 BUY", "3.0 SELL"}
        << QString::fromUtf8("Closed 0 of 3 \u2014 2 could not be closed, 1 may have closed.") << false;
  }
  void closesEachPosition() {
    QFETCH(QStringList, sides);
    QFETCH(QList<double>, sizes);
    QFETCH(QString, answers);
    QFETCH(QStringList, sent);
    QFETCH(QString, toast);
    QFETCH(bool, success);
    TestWindow window;
    OverviewUnderTest t;
    for (int i = 0; i < sides.size(); ++i)
      t.script->positions << overviewPosition("P" + QString::number(i) + "USDT", sides[i], sizes[i]);
    t.script->closeAnswers = answers;
    t.make();
    const int reads = t.script->reads;
    TestAwait::finish(t.overview->_closeAllPositions());
    QStringList got;
    for (const QStringList& c : t.script->closes) {
      QCOMPARE(c[0], QString("cx-1"));
      got << c[1] + " " + c[2];
    }
    QCOMPARE(got, sent);
    QVERIFY(!t.overview->isClosingAll());
    // Then the account is read again.
    QCOMPARE(t.script->reads, reads + 4);
    if (answers.contains('l')) {
      // That read still lists the lost one unchanged: it tells nothing of it, however long ago the
      // close went, and its row says so.
      const ExchangePosition lost = t.script->positions[answers.indexOf('l')];
      QCOMPARE(t.overview->closeAllNotice(), std::optional<QString>(toast));
      QVERIFY(t.overview->closes()->stillListed(lost));
      QVERIFY(t.overview->closes()->has(lost));
      TestAwait::finish(t.overview->_load());
      QCOMPARE(t.overview->closeAllNotice(), std::optional<QString>(toast));
      QVERIFY(t.overview->closes()->stillListed(lost));
      return;
    }
    QTRY_COMPARE(AppToast::currentText(), toast);
    QCOMPARE(AppToast::currentIsSuccess(), success);
  }

  // A lost close's "may have closed" stays on the overview while no read of the positions tells (the
  // read after the run fails), then gives way to what a read shows: here, the position gone, read
  // in a load whose other reads answered or got no answer at all.
  void lostOutcomeStaysUntilRead_data() {
    QTest::addColumn<QString>("settling");
    QTest::newRow("all answer") << "vvvv";
    QTest::newRow("only the positions answer") << "tvtt";
  }
  void lostOutcomeStaysUntilRead() {
    QFETCH(QString, settling);
    TestWindow window;
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1), overviewPosition("ETHUSDT", "short", 2)};
    t.script->closeAnswers = "vl";
    t.make();
    t.script->answers = "vevv";
    TestAwait::finish(t.overview->_closeAllPositions());
    const QString mayHave = QString::fromUtf8("Closed 1 of 2 \u2014 1 may have closed.");
    QCOMPARE(t.overview->closeAllNotice(), std::optional<QString>(mayHave));
    auto* notice = t.overview->findChild<TintBox*>("closeAllNoticeText");
    QVERIFY(notice && notice->isVisibleTo(t.overview.get()));
    QCOMPARE(notice->text(), mayHave);
    // A read that fails tells nothing, however many fail: both stay held, and the lost one's row
    // offers Check again.
    QVERIFY(!t.overview->canCloseAll());
    for (int i = 0; i < 3; ++i) TestAwait::finish(t.overview->_load());
    QVERIFY(!t.overview->canCloseAll());
    QCOMPARE(t.overview->closeAllNotice(), std::optional<QString>(mayHave));
    QVERIFY(t.overview->closes()->unread(t.script->positions[1]));
    t.script->answers = settling;
    t.script->positions.clear();
    TestAwait::finish(t.overview->_load());
    QVERIFY(!t.overview->closeAllNotice());
    QVERIFY(!notice->isVisibleTo(t.overview.get()));
    QCOMPARE(AppToast::currentText(), QString("Closed 2 positions"));
    QVERIFY(AppToast::currentIsSuccess());
  }

  void declinedOrDismissedSendsNothing_data() {
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::newRow("cancel") << std::optional<bool>(false);
    QTest::newRow("dismissed") << std::optional<bool>();
  }
  void declinedOrDismissedSendsNothing() {
    QFETCH(std::optional<bool>, answer);
    TestWindow window;
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.script->confirm = answer;
    t.make();
    TestAwait::finish(t.overview->_closeAllPositions());
    QVERIFY(t.script->closes.isEmpty());
    QVERIFY(!AppToast::isShowing());
  }

  void worksOnTheListTakenAtTheTap() {
    TestWindow window;
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1), overviewPosition("ETHUSDT", "short", 2)};
    t.make();
    ExchangeOverview* o = t.overview.get();
    // A reload while the first order runs brings another list; the orders keep to the first.
    t.script->onClose = [&](int index) {
      if (index != 0) return;
      QVERIFY(o->isClosingAll());
      t.script->positions = {overviewPosition("SOLUSDT", "long", 9)};
      TestAwait::finish(o->_load());
    };
    TestAwait::finish(o->_closeAllPositions());
    QCOMPARE(t.script->closes.size(), 2);
    QCOMPARE(t.script->closes[0][3], QString("BTCUSDT"));
    QCOMPARE(t.script->closes[1][3], QString("ETHUSDT"));
  }

  void noToastOnceTheOverviewIsGone() {
    TestWindow window;
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1), overviewPosition("ETHUSDT", "short", 2)};
    t.make();
    t.script->onClose = [&](int index) {
      if (index == 0) t.overview.reset();
    };
    auto run = TestAwait::start(TestAwait::asInt(t.overview->_closeAllPositions()));
    QVERIFY(TestWait::until([&] { return run->done; }, 5000));
    QVERIFY(!run->error);
    // The orders already confirmed are all sent; nothing is shown for a view that is gone.
    QCOMPARE(t.script->closes.size(), 2);
    QVERIFY(!AppToast::isShowing());
  }

  void chipIgnoresTapsWhileRunning() {
    TestWindow window;
    OverviewUnderTest t;
    t.script->positions = {overviewPosition("BTCUSDT", "long", 1)};
    t.make();
    int started = 0;
    t.script->onClose = [&](int) {
      ++started;
      // A second run asked for while the first is sending does nothing.
      TestAwait::finish(t.overview->_closeAllPositions());
    };
    TestAwait::finish(t.overview->_closeAllPositions());
    QCOMPARE(started, 1);
  }
};

// The unrealized P&L card's rows: the gauge or the two target cells, and what they say.
class TestUnrealizedPnlCard : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A position the answer gave without its P&L, and a total it gave without its figure, show a dash;
  // the other position keeps its row and figures.
  void missingFiguresShowDashes() {
    UnrealizedPnlCard card(UnrealizedPnlCard::Actions{});
    ExchangePosition unread = samplePosition("long", 2, 100, 110, 0, 5, "ETHUSDT");
    unread.unrealizedPnl.reset();
    unread.leverage.reset();
    card.setPositions(std::nullopt, {samplePosition("short", 1, 100, 90, 10, 5), unread});
    card.resize(700, 400);
    card.show();
    QCOMPARE(card.rows().size(), 2);
    QStringList pnl;
    for (TextLabel* l : card.findChildren<TextLabel*>("pnlCardRowPnl")) pnl << l->text();
    QCOMPARE(pnl, (QStringList{"+$10.00", QString::fromUtf8("\u2014")}));
    QCOMPARE(card.findChild<AnimatedCount*>("pnlCardTotal")->displayedText(), QString::fromUtf8("\u2014"));
    QCOMPARE(card.returnLine(), QString::fromUtf8("\u2014"));
  }

  // The margin in use is drawn only from both USDT figures: with either not read, none is drawn.
  void marginNeedsBothFigures() {
    ExchangeHolding usdt;
    usdt.asset = "USDT";
    usdt.free = 750;
    usdt.locked = 250;
    QCOMPARE(ExchangeOverview::_usdtMargin({usdt}), qMakePair(750.0, 250.0));
    usdt.locked.reset();
    QCOMPARE(ExchangeOverview::_usdtMargin({usdt}), qMakePair(0.0, 0.0));
    usdt.locked = 250;
    usdt.free.reset();
    QCOMPARE(ExchangeOverview::_usdtMargin({usdt}), qMakePair(0.0, 0.0));
  }

  // A holding without a value is left out of the allocation, with a line saying so, and what is left
  // of the account's worth is no longer taken for the futures wallet.
  void allocationWithoutAValueIsPartial() {
    ExchangeBalances b;
    b.totalValueUsd = 100;
    ExchangeHolding doge;
    doge.asset = "DOGE";
    b.balances = {sampleHolding("BTC", 60), doge};
    const QList<ExchangeHolding> shares = ExchangeOverview::allocationHoldings(b);
    QStringList assets;
    for (const ExchangeHolding& h : shares) assets << h.asset;
    QCOMPARE(assets, (QStringList{"BTC", "DOGE"}));
    QCOMPARE(ExchangeOverview::unvalued(shares), 1);
    QVERIFY(ExchangeOverview::unvaluedNote(1).startsWith("1 holding came without a value"));
    QVERIFY(ExchangeOverview::unvaluedNote(0).isEmpty());
    b.balances = {sampleHolding("BTC", 60)};
    QCOMPARE(ExchangeOverview::allocationHoldings(b).size(), 2);  // with every value read, the rest is the futures wallet
  }

  void targets_data() {
    QTest::addColumn<double>("tp");
    QTest::addColumn<double>("sl");
    QTest::addColumn<double>("mark");
    QTest::addColumn<bool>("gauge");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("distances");
    QTest::newRow("both set: the gauge") << 120.0 << 90.0 << 100.0 << true << QStringList() << 0;
    QTest::newRow("both set without mark: still the gauge") << 120.0 << 90.0 << 0.0 << true << QStringList() << 0;
    QTest::newRow("take profit only") << 110.0 << 0.0 << 100.0 << false << QStringList{"$110.0000", "Not set"} << 1;
    QTest::newRow("stop loss only") << 0.0 << 95.0 << 100.0 << false << QStringList{"Not set", "$95.0000"} << 1;
    QTest::newRow("no mark: prices without distance") << 110.0 << 0.0 << 0.0 << false
                                                        << QStringList{"$110.0000", "Not set"} << 0;
    QTest::newRow("none set") << 0.0 << 0.0 << 100.0 << false << QStringList{"Not set", "Not set"} << 0;
  }
  void targets() {
    QFETCH(double, tp);
    QFETCH(double, sl);
    QFETCH(double, mark);
    QFETCH(bool, gauge);
    QFETCH(QStringList, texts);
    QFETCH(int, distances);
    int edits = 0;
    UnrealizedPnlCard card({{}, [&](const ExchangePosition&) { ++edits; }});
    ExchangePosition p = samplePosition("long", 2, 100, mark, 10, 5);
    p.tp = tp;
    p.sl = sl;
    card.setPositions(10, {p});
    card.resize(700, 400);
    card.show();
    QCOMPARE(card.rows().size(), 1);
    QCOMPARE(card.findChildren<TpSlGauge*>().size(), gauge ? 1 : 0);
    QStringList shown;
    for (TextLabel* l : card.findChildren<TextLabel*>("pnlCardTargetText")) shown << l->text();
    QCOMPARE(shown, texts);
    QCOMPARE(card.findChildren<TextLabel*>("pnlCardTargetDistance").size(), distances);
    // A tap on the target area opens the editor, as the chip does.
    QWidget* area = card.findChild<QWidget*>("pnlCardTargets");
    QTest::mouseClick(area, Qt::LeftButton);
    card.findChild<QAbstractButton*>("pnlCardEdit")->click();
    QCOMPARE(edits, 2);
  }

  // A target not set keeps its caption dimmed, yet readable on the card in both themes.
  void unsetTargetCaptionsRead_data() { addThemeRows(); }
  void unsetTargetCaptionsRead() {
    QFETCH(bool, dark);
    const ThemeForTest theme(dark);
    UnrealizedPnlCard card({});
    card.setPositions(10, {samplePosition("long", 2, 100, 100, 10, 5)});
    card.resize(700, 400);
    card.show();
    const AppColors c{dark};
    const QStringList unreadable = unreadableLabels(&card, c.surface());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(", ")));
  }

  void headerFigures() {
    UnrealizedPnlCard card({});
    card.setPositions(0, {samplePosition("long", 0, 100, 0, 0, 5)});
    QCOMPARE(card.returnLine(), QString("+0.00% on margin"));
    card.setPositions(-5, {samplePosition("long", 1, 100, 0, -5, 2)});
    QCOMPARE(card.returnLine(), QString("-10.00% on margin"));
    card.setClosingAll(true);
    QCOMPARE(card.closeAllChip()->label(), QString());
    card.setClosingAll(false);
    QCOMPARE(card.closeAllChip()->label(), QString("Close all"));
  }
};

TAVLEN_TEST(TestExchangeOverview);
TAVLEN_TEST(TestUnrealizedPnlCard);
TAVLEN_TEST(TestOverviewCloseAll);

#include "test_exchange_overview.moc"
