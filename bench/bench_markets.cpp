// The market table under load: 5,000 assets with 7-day series. Prints one line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "ui/theme.h"
#include "screens/markets_screen.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "widgets/markets/market_table.h"
#include "bench_support.h"

namespace {
// 168 points are 7 days of hourly values.
constexpr int kAssets = 5000;
constexpr int kPoints = 168;
constexpr int kRuns = 15;

// With 15 runs the sorted times' index 7 is the middle one, so a few runs slowed by other work on
// the machine do not move the figure.
double medianMs(const std::function<void()>& work) {
  QList<double> times;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    times.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();

  // A fixed seed gives every run the same assets and series, so figures from different runs
  // compare.
  QRandomGenerator g(42);
  QList<MarketAsset> assets;
  QMap<QString, QList<double>> series;
  for (int i = 0; i < kAssets; ++i) {
    MarketAsset a;
    a.id = QString("asset-%1").arg(i);
    a.symbol = QString("S%1").arg(i);
    a.name = QString("Coin %1").arg(QString::number(g.bounded(1000000)), 6, QChar('0'));
    // Every 50th asset (i = 49, 99, …) is unranked; the others take ranks 1 to 5000 by position.
    a.rank = i % 50 == 49 ? kUnrankedAsset : i + 1;
    // exp(u·12 − 4) spreads prices from about 0.018 to about 2981, so their magnitudes vary
    // widely.
    a.price = std::exp(g.generateDouble() * 12 - 4);
    a.change1h = g.generateDouble() * 4 - 2;
    a.change24h = g.generateDouble() * 20 - 10;
    a.marketCap = g.generateDouble() * 1e11;
    a.volume = g.generateDouble() * 1e9;
    assets.append(a);
    QList<double> points(kPoints);
    double p = *a.price;
    // A random walk from the asset's price: each point is the previous one times a factor within
    // ±1%.
    for (double& v : points) v = p *= 1 + (g.generateDouble() - 0.5) * 0.02;
    series.insert(a.symbol, points);
  }

  QScrollArea window;
  window.resize(1000, 900);
  auto* table = new MarketTable({});
  window.setWidget(table);
  window.setWidgetResizable(true);
  window.show();
  table->setWatchedIds(QSet<QString>{"asset-1", "asset-7"});

  QElapsedTimer load;
  load.start();
  table->setAssets(assets);
  table->setSparklines(series);
  benchPrint("load 5000 rows with series", load.nsecsElapsed() / 1e6);

  bool ascending = true;
  benchPrint("sort change (client-side, 5000 rows)", medianMs([&] {
          // Flipping the direction each run means every sort really reorders the rows instead of
          // meeting a list already in order.
          ascending = !ascending;
          table->setSort("change24h", ascending);
          table->setAssets(MarketsScreen::sortedWatchlist(assets, "change24h", ascending));
        }));

  int round = 0;
  benchPrint("search filter (5000 rows)", medianMs([&] {
          // The needle cycles "11", "21", … "91", "01", so successive runs filter on different
          // text.
          const QString needle = QString::number(++round % 10) + "1";
          QList<MarketAsset> hits;
          for (const MarketAsset& a : assets)
            if (a.name.contains(needle, Qt::CaseInsensitive) || a.symbol.contains(needle, Qt::CaseInsensitive))
              hits.append(a);
          table->setAssets(hits);
        }));

  // The search left only a subset in the table, so the full list goes back in before the repaint
  // is timed.
  table->setAssets(assets);
  QPixmap target(window.size());
  benchPrint("full repaint with sparklines (1000x900)", medianMs([&] { window.render(&target); }));
  return 0;
}
