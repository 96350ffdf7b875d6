// The trading views' hot paths. Prints one line per figure ("name: value unit").
//  - The allocation donut with six segments: one hover repaint as the pointer moves to the next
//    segment (the hit test, the hover state of ring and list, and the ring's repaint).
//  - The trade panel's 4-second tick: an order book of 2 × 9 levels and 200 open orders, a new
//    book and new orders applied to the painted rows and both repainted (target under 4 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/exchange/allocation_donut.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/order_book_card.h"
#include "bench_support.h"

namespace {
constexpr int kTradeSteps = 60;

QList<double> tradeTimesOf(int steps, const std::function<void(int)>& work) {
  QList<double> times;
  for (int i = 0; i < steps; ++i) {
    QElapsedTimer t;
    t.start();
    work(i);
    times.append(t.nsecsElapsed() / 1e6);
  }
  return times;
}

double tradeMedian(QList<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void tradePrint(const char* name, double value, const char* unit = "ms") {
  std::printf("%s: %.3f %s\n", name, value, unit);
  std::fflush(stdout);
}

QList<ExchangeHolding> tradeHoldings() {
  static const char* const assets[] = {"BTC", "ETH", "USDT", "SOL", "XRP", "DOGE", "ADA", "LINK"};
  static const double values[] = {42000, 18000, 9000, 6000, 2500, 900, 400, 150};
  QList<ExchangeHolding> out;
  for (int i = 0; i < 8; ++i) {
    ExchangeHolding h;
    h.asset = assets[i];
    h.valueUsd = values[i];
    out.append(h);
  }
  return out;
}

// The middle of each segment on the ring's band, in the ring's box.
QList<QPointF> donutTargets(const QList<double>& angles) {
  QList<QPointF> out;
  double at = 0;
  for (double a : angles) {
    const double mid = at + a / 2;
    out.append(QPointF(75 + 65 * std::sin(mid), 75 - 65 * std::cos(mid)));
    at += a;
  }
  return out;
}

int benchDonutHover() {
  AllocationDonut donut;
  donut.setHoldings(tradeHoldings());
  donut.resize(460, 320);
  donut.show();
  // Shown and left alone for a moment, as a user would see it before pointing at it: the idle
  // turns after the first paint make the ring of every hover state.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 300) QApplication::processEvents();
  QWidget* ring = donut.ring();
  const QList<QPointF> targets = donutTargets(donut.angles());
  QPixmap target(ring->size() * ring->devicePixelRatio());
  target.setDevicePixelRatio(ring->devicePixelRatio());
  auto hoverNext = [&](int i) {
    const QPointF at = targets[i % targets.size()] + AllocationDonut::boxOrigin();
    QMouseEvent move(QEvent::MouseMove, at, ring->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ring, &move);
    target.fill(Qt::transparent);
    ring->render(&target);
  };
  target.fill(Qt::transparent);
  ring->render(&target);  // the ring as it is first drawn, before any pointer comes near
  // The first visit of each segment, then the pointer going round again.
  const QList<double> first = tradeTimesOf(int(targets.size()), hoverNext);
  const QList<double> later = tradeTimesOf(kTradeSteps, [&](int i) { hoverNext(i + int(targets.size())); });
  tradePrint("donut hover repaint, pointer to the next of 6 segments, median", tradeMedian(later));
  tradePrint("donut hover repaint, pointer to the next of 6 segments, worst", *std::max_element(later.begin(), later.end()));
  tradePrint("donut hover repaint, first visit of a segment, worst", *std::max_element(first.begin(), first.end()));
  return donut.segments().size() == 6 && donut.hovered().has_value() ? 0 : 1;
}

QList<DepthLevel> bookLevels(int tick, bool bids) {
  QList<DepthLevel> out;
  for (int i = 0; i < 9; ++i) {
    const double price = 67000 + (bids ? -1 : 1) * (i * 33.7 + tick % 7);
    out.append(DepthLevel{price, 0.5 + ((tick + i * 7) % 40) / 10.0, 1000.0 * (i + 1) + tick});
  }
  return out;
}

QList<ExchangeOrder> openOrders(int tick) {
  QList<ExchangeOrder> out;
  for (int i = 0; i < 200; ++i) {
    ExchangeOrder o;
    o.orderId = QString::number(i);
    o.symbol = i % 3 ? "BTCUSDT" : "ETHUSDT";
    o.side = i % 2 ? "buy" : "sell";
    o.type = "LIMIT";
    o.status = "NEW";
    o.price = i % 5 ? 60000 + i + tick : 0;
    o.qty = 0.001 * (i + 1);
    out.append(o);
  }
  return out;
}

int benchBookAndOrdersTick() {
  QWidget host;
  host.resize(1000, 200 * OpenOrdersList::kRowH + 400);
  auto* bids = new OrderBookColumn(true, &host);
  auto* asks = new OrderBookColumn(false, &host);
  auto* orders = new OpenOrdersList(&host);
  bids->setGeometry(0, 0, 480, 300);
  asks->setGeometry(500, 0, 480, 300);
  orders->setGeometry(0, 300, 1000, 200 * OpenOrdersList::kRowH);
  host.show();
  // The window is at most 900 high, so a repaint draws the rows inside it; the rows outside the
  // visible part are skipped by the list's paint.
  const QRegion onScreen(0, 0, 1000, 900);
  QPixmap bookTarget(480, 300), ordersTarget(1000, 900);
  // What the 4-second tick does to the panel's rows: apply the answers, repaint what they show.
  auto tick = [&](int i) {
    bids->setLevels(bookLevels(i, true), 2, 6);
    asks->setLevels(bookLevels(i, false), 2, 6);
    orders->setOrders(openOrders(i));
    bids->render(&bookTarget);
    asks->render(&bookTarget);
    orders->render(&ordersTarget, QPoint(), onScreen);
  };
  tick(0);
  const QList<double> times = tradeTimesOf(kTradeSteps, [&](int i) { tick(i + 1); });
  tradePrint("trade panel tick, new book 2x9 and 200 open orders applied and repainted (900 px on screen), median", tradeMedian(times));
  tradePrint("trade panel tick, new book 2x9 and 200 open orders applied and repainted (900 px on screen), worst",
             *std::max_element(times.begin(), times.end()));
  return bids->rowCount() == 9 && orders->orders().size() == 200 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();
  const int donut = benchDonutHover();
  const int tick = benchBookAndOrdersTick();
  return donut | tick;
}
