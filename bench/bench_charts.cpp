// Chart painting figures: how long one hover repaint of the portfolio line, the net-worth line and
// the net-worth candles takes on a long series.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <cstdio>

#include "ui/icons.h"
#include "widgets/dashboard/networth_candle_chart.h"
#include "widgets/charts/wallet_chart.h"

namespace {
constexpr int kPoints = 2000;
constexpr int kRounds = 200;
const QSize kCanvas(900, 220);

QList<WalletChartPoint> series() {
  QList<WalletChartPoint> points;
  const QDateTime start = QDateTime::currentDateTime().addDays(-kPoints / 24);
  for (int i = 0; i < kPoints; ++i)
    points.append({start.addSecs(qint64(i) * 3600), 10000 + 2500 * std::sin(i / 40.0) + 300 * std::sin(i / 3.0)});
  return points;
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  Fonts::init();
  const QList<WalletChartPoint> points = series();
  const QColor ink = Qt::white;
  const QColor tooltip(0xFF2D333Bu);

  QImage target(kCanvas, QImage::Format_ARGB32_Premultiplied);
  // The full paint: layout, axes, line and fill.
  QElapsedTimer clock;
  clock.start();
  for (int r = 0; r < kRounds; ++r) {
    target.fill(Qt::transparent);
    QPainter p(&target);
    PortfolioLinePainter(ink, std::nullopt, points, tooltip, "1y").paint(p, QSizeF(kCanvas));
  }
  const double fullMs = clock.nsecsElapsed() / 1e6 / kRounds;

  // A hover move as the chart does it: the cached base picture, then the crosshair over it.
  const PortfolioLinePainter base(ink, std::nullopt, points, tooltip, "1y");
  const PortfolioLinePainter::Geometry geometry = base.layout(QSizeF(kCanvas));
  QImage picture(kCanvas, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    base.paintBase(p, QSizeF(kCanvas), geometry);
  }
  clock.restart();
  for (int r = 0; r < kRounds; ++r) {
    const double x = 60 + (r * 37) % 820;
    const PortfolioLinePainter hover(ink, x, points, tooltip, "1y");
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    hover.paintHover(p, QSizeF(kCanvas), geometry);
  }
  const double hoverMs = clock.nsecsElapsed() / 1e6 / kRounds;

  // The net-worth line as its chart draws it for the day range ("24h" labels).
  const PortfolioLinePainter netBase(ink, std::nullopt, points, tooltip, "24h");
  const PortfolioLinePainter::Geometry netGeometry = netBase.layout(QSizeF(kCanvas));
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    netBase.paintBase(p, QSizeF(kCanvas), netGeometry);
  }
  clock.restart();
  for (int r = 0; r < kRounds; ++r) {
    const PortfolioLinePainter hover(ink, 60 + (r * 37) % 820, points, tooltip, "24h");
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    hover.paintHover(p, QSizeF(kCanvas), netGeometry);
  }
  const double netHoverMs = clock.nsecsElapsed() / 1e6 / kRounds;

  // The candles of the same 2,000 points: made once, then a hover over the kept base picture.
  const auto candles = std::make_shared<const QList<NetWorthCandle>>(aggregateCandles(points));
  const PortfolioCandlePainter candleBase(ink, candles, std::nullopt, tooltip);
  const PortfolioCandlePainter::Geometry candleGeometry = candleBase.layout(QSizeF(kCanvas));
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    candleBase.paintBase(p, QSizeF(kCanvas), candleGeometry);
  }
  clock.restart();
  for (int r = 0; r < kRounds; ++r) {
    const PortfolioCandlePainter hover(ink, candles, 60 + (r * 37) % 820, tooltip);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, picture);
    hover.paintHover(p, QSizeF(kCanvas), candleGeometry);
  }
  const double candleHoverMs = clock.nsecsElapsed() / 1e6 / kRounds;

  std::printf("portfolio_line_full_paint_2000: %.3f ms\n", fullMs);
  std::printf("portfolio_line_hover_repaint_2000: %.3f ms\n", hoverMs);
  std::printf("networth_line_hover_repaint_2000: %.3f ms\n", netHoverMs);
  std::printf("networth_candle_hover_repaint_2000 (%d candles): %.3f ms\n", int(candles->size()), candleHoverMs);
  return 0;
}
