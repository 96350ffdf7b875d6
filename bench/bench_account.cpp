// The inbox list: 1,000 notifications laid out, and one viewport's repaint after a scroll step
// (the figure to keep under 8 ms). Prints one line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "screens/notifications_screen.h"
#include "ui/backdrop_blur.h"
#include "ui/anim.h"
#include "ui/icons.h"
#include "bench_support.h"

namespace {
constexpr int kItems = 1000;
constexpr int kSteps = 40;

AppNotification sample(int i) {
  static const char* const types[] = {"success", "warning", "error", "info"};
  AppNotification n;
  n.id = QString::number(i);
  n.type = types[i % 4];
  n.title = QString("Take-profit %1 filled on BTC/USDT").arg(i);
  n.body = i % 3 ? "Your limit order filled at 64,210.50. The position is now half its size and its stop sits at "
                   "the entry price, so the rest of the trade cannot lose."
                 : "Short note.";
  n.isRead = i % 5 != 0;
  if (i % 17) n.createdAt = QDateTime::currentDateTime().addSecs(-qint64(i) * 3600);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  benchPlatform();
  QApplication app(argc, argv);
  benchStart();

  QList<AppNotification> items;
  for (int i = 0; i < kItems; ++i) items.append(sample(i));

  {
    // The program is warm by the time the inbox shows: fonts loaded, a window painted once.
    NotificationListModel warmModel;
    QListView warm;
    warm.setModel(&warmModel);
    warm.setItemDelegate(new NotificationCardDelegate(&warm));
    warm.resize(800, 900);
    warm.show();
    warmModel.setItems(items.mid(0, 8));
    warm.doItemsLayout();
    QApplication::processEvents();
  }

  NotificationListModel model;
  QListView view;
  view.setModel(&model);
  view.setItemDelegate(new NotificationCardDelegate(&view));
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setResizeMode(QListView::Adjust);
  view.resize(800, 900);
  view.show();

  QElapsedTimer laid;
  laid.start();
  model.setItems(items);
  view.doItemsLayout();
  QApplication::processEvents();
  benchPrint("inbox of 1000 laid out", laid.nsecsElapsed() / 1e6);

  QPixmap target(view.viewport()->size());
  QScrollBar* bar = view.verticalScrollBar();
  QList<double> times;
  for (int i = 0; i < kSteps; ++i) {
    QElapsedTimer t;
    t.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + 120 + i));
    view.viewport()->render(&target);
    times.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  benchPrint("inbox viewport repaint after a scroll step, median", times[kSteps / 2]);
  benchPrint("inbox viewport repaint after a scroll step, worst", times.last());

  // The same list under a dock-sized bar that blurs it: a scroll step repaints the list and the bar
  // grabs and blurs what lies under it again; the two together must stay well under a 16 ms frame.
  {
    QWidget window;
    window.resize(800, 900);
    view.setParent(&window);
    view.setGeometry(window.rect());
    view.show();
    QWidget dockBar(&window);
    dockBar.setGeometry(145, 900 - 12 - 66, 510, 66);
    BackdropBlur blur(&dockBar);
    window.show();
    QApplication::processEvents();
    QPixmap frame(window.size());
    QList<double> grabs, frames;
    for (int i = 0; i < kSteps; ++i) {
      bar->setValue(std::max(0, bar->value() - 100 - i));
      QElapsedTimer t;
      t.start();
      view.viewport()->render(&frame);
      blur.refresh();
      frames.append(t.nsecsElapsed() / 1e6);
      grabs.append(blur.lastMs());
    }
    std::sort(grabs.begin(), grabs.end());
    std::sort(frames.begin(), frames.end());
    benchPrint("dock backdrop grab and blur after a scroll step, median", grabs[kSteps / 2]);
    benchPrint("dock backdrop grab and blur after a scroll step, worst", grabs.last());
    benchPrint("scroll frame with the blurred dock (viewport + backdrop), median", frames[kSteps / 2]);
    benchPrint("scroll frame with the blurred dock (viewport + backdrop), worst", frames.last());
    view.setParent(nullptr);
  }
  return model.rowCount() == kItems ? 0 : 1;
}
