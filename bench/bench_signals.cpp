// The signal feed holding 500 cards: one viewport's repaint after a scroll step. Prints one line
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

namespace {
constexpr int kCards = 500;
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

void print(const char* name, double ms) {
  std::printf("%s: %.2f ms\n", name, ms);
  std::fflush(stdout);
}

TradeSignal sampleSignal(int i) {
  static const char* const symbols[] = {"BTC", "ETH", "SOL", "XRP", "ADA", "DOGE", "AVAX", "LINK"};
  TradeSignal s;
  s.id = QString::number(i);
  s.symbol = symbols[i % 8];
  s.timeframe = i % 3 ? "1h" : "15m";
  s.strategy = i % 5 ? "trend_pullback" : "user:us-1";
  s.side = i % 2 ? "long" : "short";
  s.entry = 100 + i;
  const double dir = s.isLong() ? 1 : -1;
  s.stopLoss = s.entry - dir * 2;
  s.takeProfits = {s.entry + dir * 3, s.entry + dir * 5, s.entry + dir * 8};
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
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  Fonts::init();
  Anim::setEnabled(false);

  QList<TradeSignal> items;
  for (int i = 0; i < kCards; ++i) items.append(sampleSignal(i));
  SignalFeedView view;
  view.resize(1000, 900);
  view.show();
  QElapsedTimer laid;
  laid.start();
  view.feed()->setContent(std::nullopt, items);
  QMap<QString, double> prices{{"BTC", 64000}, {"ETH", 3100}, {"SOL", 150}, {"DOGE", 0.16}};
  view.feed()->setPrices(prices, QDateTime::currentDateTime());
  view.doItemsLayout();
  QApplication::processEvents();
  print("feed of 500 cards laid out", laid.nsecsElapsed() / 1e6);

  QPixmap target(view.viewport()->size());
  QScrollBar* bar = view.verticalScrollBar();
  const QList<double> times = timesOf([&](int i) {
    bar->setValue(std::min(bar->maximum(), bar->value() + 120 + i));
    view.viewport()->render(&target);
  });
  print("viewport repaint after a scroll step, median", times[kSteps / 2]);
  print("viewport repaint after a scroll step, worst", times.last());
  return view.feed()->signalCount() == kCards ? 0 : 1;
}
