// Calendar painting figures: a 26-week heat map holding 182 days, painted whole.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/history/pnl_calendar.h"

namespace {
// 182 days are the 26 weeks of 7 days that the heat map below is built for.
constexpr int kDays = 182;
constexpr int kRounds = 200;

QList<PnlDay> benchDays() {
  QList<PnlDay> days;
  const QDate today = QDate::currentDate();
  for (int i = 0; i < kDays; ++i)
    days.append(PnlDay{QDateTime(today.addDays(-i), QTime(0, 0), Qt::UTC), 120 * std::sin(i / 3.0) + 15, 1 + i % 4});
  return days;
}
}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept; otherwise offscreen, so no display is
  // needed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  Fonts::init();
  QElapsedTimer clock;
  clock.start();
  // Each of the 20 rounds also builds its day list, so buildMs includes that cost.
  for (int r = 0; r < 20; ++r) PnlHeatMap build(benchDays(), 26, std::nullopt, true);
  const double buildMs = clock.nsecsElapsed() / 1e6 / 20;

  const PnlHeatMap map(benchDays(), 26, std::nullopt, true);
  QImage target(map.sizeHint(), QImage::Format_ARGB32_Premultiplied);
  const AppColors colors{true};
  clock.restart();
  for (int r = 0; r < kRounds; ++r) {
    // Each round starts from an empty image, and the fill counts in the timed figure.
    target.fill(Qt::transparent);
    QPainter p(&target);
    map.paintMap(p, colors);
  }
  const double paintMs = clock.nsecsElapsed() / 1e6 / kRounds;
  std::printf("pnl_calendar_build_26w_182d: %.3f ms\n", buildMs);
  std::printf("pnl_calendar_paint_26w_182d: %.3f ms\n", paintMs);
  return 0;
}
