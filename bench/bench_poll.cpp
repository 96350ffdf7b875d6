// One poll's answer applied to a page on screen: the paper account's overview in a 1400 × 900
// window, its Trade section shown (header, spot tickets, order book, open orders), as the Dashboard
// shows it. Each figure is the answer applied and the window's next paint done, so a poll that
// relays out or repaints more than what changed shows here. Prints one line per figure.
//  - the 4-second book poll: a book whose prices moved, and the same book again;
//  - the 30-second account reload with the same answers (the overview's sections told again).
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <algorithm>
#include <functional>

#include <QCoro/QCoroTask>

#include "bench_support.h"
#include "screens/exchange_overview.h"
#include "services/api_config.h"
#include "widgets/trading/trade_panel.h"

namespace {
constexpr int kPollSteps = 40;

ExchangeConnection paperConnection() {
  return {.id = "paper-1",
          .exchange = "paper",
          .exchangeName = "Paper Trading",
          .capabilities = {.futures = true, .internalTransfers = true}};
}

QList<ExchangeHolding> paperHoldings() {
  ExchangeHolding usdt;
  usdt.asset = "USDT";
  usdt.free = usdt.total = usdt.valueUsd = 8650;
  usdt.priceUsd = 1;
  ExchangeHolding btc;
  btc.asset = "BTC";
  btc.free = btc.total = 0.02;
  btc.priceUsd = 67300;
  btc.valueUsd = 1346;
  return {usdt, btc};
}

QCoro::Task<ReadPair<ExchangeBalances>> benchBalances(QString) {
  ExchangeBalances b;
  b.balances = paperHoldings();
  b.totalValueUsd = 9996;
  co_return ReadPair<ExchangeBalances>{b, std::nullopt};
}
QCoro::Task<ReadPair<ExchangePositions>> benchPositions(QString) {
  co_return ReadPair<ExchangePositions>{ExchangePositions{}, std::nullopt};
}
QCoro::Task<ReadPair<ExchangeOrders>> benchOrders(QString) {
  co_return ReadPair<ExchangeOrders>{ExchangeOrders{}, std::nullopt};
}
QCoro::Task<ReadPair<JsonRead::Rows<TransferEntry>>> benchTransfers(QString) {
  co_return ReadPair<JsonRead::Rows<TransferEntry>>{JsonRead::Rows<TransferEntry>{}, std::nullopt};
}

Market btcMarket() { return {.symbol = "BTCUSDT", .baseAsset = "BTC", .quoteAsset = "USDT", .price = 67300}; }

// The book of tick i: prices a few cents apart from one tick to the next, as the paper book moves.
OrderBook bookAt(int tick) {
  OrderBook b;
  b.symbol = "BTCUSDT";
  const double mid = 67300 + (tick % 2 ? 13.37 : -7.71) + tick * 0.01;
  b.buyPrice = mid + 12.5;
  b.sellPrice = mid - 12.5;
  for (int i = 0; i < 9; ++i) {
    b.asks.append(DepthLevel{b.buyPrice + i * 3.1, 0.2 + i * 0.05, (b.buyPrice + i * 3.1) * (0.2 + i * 0.05)});
    b.bids.append(DepthLevel{b.sellPrice - i * 3.1, 0.3 + i * 0.04, (b.sellPrice - i * 3.1) * (0.3 + i * 0.04)});
  }
  return b;
}

// Posted layout requests and the paint they lead to, as the event loop runs them after an answer.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

double median(QList<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double timeSteps(const std::function<void(int)>& step) {
  QList<double> times;
  for (int i = 0; i < kPollSteps; ++i) {
    QElapsedTimer t;
    t.start();
    step(i);
    settle();
    times.append(t.nsecsElapsed() / 1e6);
  }
  return median(times);
}
}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();
  // The panel's own reads (markets, orders, history) go to a loopback port where nothing listens:
  // no request leaves the machine, and the figures timed are the answers given here.
  ApiConfig::setApiBase(QStringLiteral("http://127.0.0.1:1/api"));

  ExchangeOverview::Calls calls;
  calls.balances = benchBalances;
  calls.positions = benchPositions;
  calls.orders = benchOrders;
  calls.transfers = benchTransfers;
  ExchangeOverview::setCallsForTests(calls);
  QScrollArea window;
  window.setWidgetResizable(true);
  auto* overview = new ExchangeOverview(paperConnection(), AccountSection::Trade);
  ExchangeOverview::setCallsForTests(std::nullopt);
  window.setWidget(overview);
  window.resize(1400, 900);
  window.show();
  QElapsedTimer wait;
  wait.start();
  TradePanel* panel = nullptr;
  while (wait.elapsed() < 3000 && !(panel = overview->findChild<TradePanel*>())) QApplication::processEvents();
  if (!panel) return 1;
  panel->_selectMarket(btcMarket());
  // The first reads fail at once against the refusing port; the page then stands as after a while.
  wait.restart();
  while (wait.elapsed() < 500) QApplication::processEvents();
  panel->showBook(bookAt(0));
  settle();

  const double moved = timeSteps([panel](int i) { panel->showBook(bookAt(i + 1)); });
  benchPrint("paper trade section 1400x900, book poll with moved prices applied and painted, median", moved);
  const OrderBook same = bookAt(kPollSteps + 1);
  panel->showBook(same);
  settle();
  const double unchanged = timeSteps([panel, &same](int) { panel->showBook(same); });
  benchPrint("paper trade section 1400x900, book poll with the same book applied and painted, median", unchanged);
  const double reload = timeSteps([overview](int) {
    QCoro::Task<> load = overview->_load();
    QCoro::waitFor(std::move(load));
  });
  benchPrint("paper trade section 1400x900, account reload with the same answers applied and painted, median", reload);
  return panel->bookState().hasValue() ? 0 : 1;
}
