// The signal feed: a page of 20 appended to a feed of every length up to 500 (the slowest),
// 500 cards laid out at once, and one viewport's repaint after a scroll step. Prints one line
// per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "ui/anim.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/signals/signal_feed.h"
#include "bench_support.h"

namespace {
constexpr int kCards = 500;
constexpr int kPage = 20;
constexpr int kRuns = 3;
constexpr int kSteps = 40;

QList<double> timesOf(const std::function<void(int)>& work) {
  QList<double> times;
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer t;
    t.start();
    work(i);
    times.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times;
}

TradeSignal sampleSignal(int i) {
  static const char* const symbols[] = {"BTC", "ETH", "SOL", "XRP", "ADA", "DOGE", "AVAX", "LINK"};
  TradeSignal s;
  s.id = QString::number(i);
  s.symbol = symbols[i % 8];
  s.timeframe = i % 3 ? "1h" : "15m";
  s.strategy = i % 5 ? "trend_pullback" : "user:us-1";
  s.side = i % 2 ? "long" : "short";
  const double entry = 100 + i;
  s.entry = entry;
  const double dir = s.isLong() ? 1 : -1;
  s.stopLoss = entry - dir * 2;
  s.takeProfits = {entry + dir * 3, entry + dir * 5, entry + dir * 8};
  s.riskReward = 2.5;
  s.riskPct = 0.02;
  s.confidence = 0.5 + (i % 10) * 0.05;
  s.reason = "Price came back to the level it broke and held it on rising volume.";
  s.status = SignalStatus(i % 4);
  if (s.status != SignalStatus::open) s.realisedR = (i % 4 == 1) ? 2.5 : -1.0;
  s.expiresAt = QDateTime::currentDateTime().addSecs(3600 * (1 + i % 5));
  if (i % 3 == 0) s.review = SignalReview{"agree", "Funding is calm and the trend agrees.", true, true};
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();

  QList<TradeSignal> items;
  for (int i = 0; i < kCards; ++i) items.append(sampleSignal(i));
  const QMap<QString, double> prices{{"BTC", 64000}, {"ETH", 3100}, {"SOL", 150}, {"DOGE", 0.16}};

  {
    // The program is warm by the time the feed shows: fonts loaded, a window painted once.
    SignalFeedView warm;
    warm.resize(1000, 900);
    warm.show();
    warm.feed()->setContent(std::nullopt, items.mid(0, 8));
    warm.doItemsLayout();
    QApplication::processEvents();
  }

  // Endless scrolling: each page lands under the ones already there. Each length is tried a few
  // times and its fastest kept (the machine's other work only adds); the slowest length counts.
  QList<double> appendMs(kCards / kPage, 1e9);
  for (int run = 0; run < kRuns; ++run) {
    SignalFeedView paged;
    paged.resize(1000, 900);
    paged.show();
    paged.feed()->setContent(std::nullopt, items.mid(0, kPage));
    paged.doItemsLayout();
    QApplication::processEvents();
    for (int page = 1; page < kCards / kPage; ++page) {
      QElapsedTimer t;
      t.start();
      paged.feed()->appendSignals(items.mid(page * kPage, kPage));
      paged.doItemsLayout();
      QApplication::processEvents();
      appendMs[page] = std::min(appendMs[page], t.nsecsElapsed() / 1e6);
    }
  }
  benchPrint("feed page of 20 appended", *std::max_element(appendMs.begin() + 1, appendMs.end()));

  double laidOut = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    SignalFeedView fresh;
    fresh.resize(1000, 900);
    fresh.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    fresh.feed()->setContent(std::nullopt, items);
    fresh.feed()->setPrices(prices, QDateTime::currentDateTime());
    fresh.doItemsLayout();
    QApplication::processEvents();
    laidOut = std::min(laidOut, t.nsecsElapsed() / 1e6);
  }
  benchPrint("feed of 500 cards laid out", laidOut);

  SignalFeedView view;
  view.resize(1000, 900);
  view.show();
  view.feed()->setContent(std::nullopt, items);
  view.feed()->setPrices(prices, QDateTime::currentDateTime());
  view.doItemsLayout();
  QApplication::processEvents();

  QPixmap target(view.viewport()->size());
  QScrollBar* bar = view.verticalScrollBar();
  const QList<double> times = timesOf([&](int i) {
    bar->setValue(std::min(bar->maximum(), bar->value() + 120 + i));
    view.viewport()->render(&target);
  });
  benchPrint("viewport repaint after a scroll step, median", times[kSteps / 2]);
  benchPrint("viewport repaint after a scroll step, worst", times.last());
  return view.feed()->signalCount() == kCards ? 0 : 1;
}
