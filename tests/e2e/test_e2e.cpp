// The real program under an X server, animations on, against the development back end: a user's
// session from the first frame to sign-out, checking after every step what the screen shows.
// Pictures come from the X server (QScreen::grabWindow), not from QWidget::grab, so a widget that
// believes it painted but never reached the screen fails here.
//
// Without DISPLAY it starts its own Xvfb. TAVLEN_E2E_SIZE=WxH sets the window size,
// TAVLEN_E2E_LIGHT=1 starts in the light theme, TAVLEN_E2E_LONG_TEXTS=N has the back end send every
// name and text N characters long, with line breaks, TAVLEN_E2E_SHOTS=folder saves a PNG per step,
// TAVLEN_E2E_TIMES=1 prints when each step was reached. Its test functions run apart: `session`
// (the walk), `whole` (every tab and a few pages checked to fit the window), `shrunk` (the same
// after the window was shown wide, then shrunk, then widened) and `idle` (every tab made, then the
// program left alone), each in its own process under the test run.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/start_up.h"
#include "app/trading_app.h"
#include "dev_server.h"
#include "platform/module_loader.h"
#include "routes.h"
#include "screens/home_shell.h"
#include "widgets/shell/app_dock.h"
#include "widgets/dashboard/dashboard_source_menu.h"
#include "widgets/kit/chip.h"
#include "services/exchange_service.h"
#include "ui/grid_keys.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/markets/market_table.h"
#include "widgets/signals/strategy_stars.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/trade_panel.h"
#include <QCoro/QCoroTask>
#include <QTableView>
#include "services/session_store/session_store.h"
#include "ui/anim.h"
#include "ui/backdrop_blur.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/pressable.h"
#include "ui/style.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "widgets/common/surface_card.h"

namespace {
QElapsedTimer g_sinceStart;
pid_t g_xvfb = 0;

// ---- the X server

// Xvfb chooses a free display itself and names it on a pipe, so runs side by side never share
// one X server. Its output goes to a file of its own, never to the test's: an X server left
// holding the runner's pipe keeps the runner waiting after the test has ended. It is told to end
// when this process ends, however that happens (a crash, a kill at a time-out), so none is left.
int g_xvfbLog = -1;

void e2eXvfbChild(const char* displayFd, int readEnd, int log, pid_t parent) {
  // Only calls that are safe between fork and exec from here on.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);  // the test ended before the signal was set
  ::close(readEnd);
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(127);
  const char* argv[] = {"Xvfb", "-displayfd", displayFd, "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                        nullptr};
  ::execvp("Xvfb", const_cast<char**>(argv));
  ::_exit(127);
}

// What Xvfb wrote, for a start that failed.
void e2eShowXvfbLog() {
  if (g_xvfbLog < 0) return;
  char buf[4096];
  ::lseek(g_xvfbLog, 0, SEEK_SET);
  ssize_t n = 0;
  while ((n = ::read(g_xvfbLog, buf, sizeof buf)) > 0) std::fwrite(buf, 1, size_t(n), stderr);
}

bool e2eStartXvfb() {
  char logName[] = "/tmp/tavlen-e2e-xvfb-XXXXXX";
  g_xvfbLog = ::mkstemp(logName);
  if (g_xvfbLog < 0) return false;
  ::unlink(logName);  // read through the descriptor alone, gone with it
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Made before the fork: the child allocates nothing.
  const QByteArray displayFd = QByteArray::number(fds[1]);
  const pid_t parent = ::getpid();
  g_xvfb = ::fork();
  if (g_xvfb == 0) e2eXvfbChild(displayFd.constData(), fds[0], g_xvfbLog, parent);
  ::close(fds[1]);
  if (g_xvfb < 0) {
    g_xvfb = 0;
    ::close(fds[0]);
    return false;
  }
  QByteArray display;
  pollfd in{fds[0], POLLIN, 0};
  char c = 0;
  // A busy machine (a build beside the run) can keep a new X server from naming its display for
  // some time: wait for it, within a minute.
  while (::poll(&in, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') display.append(c);
  ::close(fds[0]);
  if (display.isEmpty()) {
    e2eShowXvfbLog();
    return false;
  }
  qputenv("DISPLAY", ":" + display.trimmed());
  return true;
}

void e2eStopXvfb() {
  if (!g_xvfb) return;
  ::kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
  g_xvfb = 0;
}

// CPU time this process has used so far (the program and the in-process back end), in ms.
double e2eCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

long e2eRssMb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
  return -1;
}

// ---- what the screen shows

QImage onScreen(QWidget* w) {
  QWidget* window = w->window();
  const QPoint at = w->mapTo(window, QPoint(0, 0));
  QScreen* screen = window->screen();
  return screen->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// Painted: shown, and its picture on the screen is more than one flat colour.
bool painted(QWidget* w) {
  if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0) return false;
  const QImage img = onScreen(w);
  if (img.isNull()) return false;
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixel(x, y) != first) return true;
  return false;
}

template <class T = QWidget>
T* find(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisible()) return w;
  return nullptr;
}

// The first shown widget of that name inside outer.
QWidget* shownIn(const QWidget* outer, const QString& name) {
  if (!outer) return nullptr;
  for (QWidget* w : outer->findChildren<QWidget*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// A small window scrolls: the control is brought into view as a user would scroll to it, clear of
// the dock that floats over the foot of the page.
void reveal(QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      area->ensureWidgetVisible(w, 0, std::min(120, area->viewport()->height() / 3));
      QTest::qWait(50);
      return;
    }
}

bool inside(const QWidget* outer, const QWidget* w) { return w && outer && (w == outer || outer->isAncestorOf(w)); }

// The mean grey of each column of rows [top, top + rows) of an image, from x0 to x1.
QList<double> columnGreys(const QImage& img, int x0, int x1, int top, int rows) {
  QList<double> out;
  for (int x = x0; x < x1; ++x) {
    double sum = 0;
    for (int y = top; y < top + rows; ++y) sum += qGray(img.pixel(x, y));
    out << sum / rows;
  }
  return out;
}

double largestStep(const QList<double>& v) {
  double most = 0;
  for (qsizetype i = 1; i < v.size(); ++i) most = std::max(most, std::abs(v[i] - v[i - 1]));
  return most;
}

double correlation(const QList<double>& a, const QList<double>& b) {
  const qsizetype n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (qsizetype i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (qsizetype i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// What of a page ends past what shows of it: a page scroller whose content is wider than its view,
// or asks for more than it (it is cut at the window's edge, as no sideways bar shows), and every card whose right edge lies
// past the window or past the view of a scroller around it, unless that scroller is one that scrolls
// sideways inside a card (a wide table). Named for the failure message.
QStringList pastTheWindow(QWidget* page) {
  QStringList out;
  if (!page || !page->isVisible()) return out;
  QWidget* top = page->window();
  const auto rightOf = [top](const QWidget* w) { return w->mapTo(top, QPoint(w->width(), 0)).x(); };
  const auto name = [](const QWidget* w) {
    return (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName());
  };
  for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || !area->widget() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) continue;
    const int room = area->viewport()->width();
    // A body that follows its view's width is never wider than it: what its parts ask for then
    // says whether they fit, squeezed into it or not.
    const QLayout* bodyLayout = area->widget()->layout();
    const int asks = bodyLayout ? bodyLayout->minimumSize().width() : 0;
    if (area->widget()->width() <= room + 1 && asks <= room + 1) continue;
    // The innermost widgets that ask for more than the view has: what widens the page.
    QStringList wide;
    std::function<void(QWidget*)> widest = [&](QWidget* w) {
      bool child = false;
      for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisible() && std::max(c->width(), c->minimumSizeHint().width()) > room + 1) {
          child = true;
          widest(c);
        }
      if (!child && wide.size() < 8)
        wide << QString("%1 (%2, asks %3)").arg(name(w)).arg(w->width()).arg(std::max(w->minimumSizeHint().width(), w->minimumWidth()));
    };
    widest(area->widget());
    if (QLayout* l = area->widget()->layout()) wide << QString("the content's layout asks %1").arg(l->minimumSize().width());
    out << QString("%1 is %2 wide in a view of %3: %4").arg(name(area)).arg(area->widget()->width()).arg(room).arg(wide.join(", "));
  }
  const int windowRight = top->width();
  for (SurfaceCard* card : page->findChildren<SurfaceCard*>()) {
    if (!card->isVisible() || card->width() <= 0) continue;
    const int right = rightOf(card);
    bool inSideways = false;
    int viewRight = windowRight;
    for (QWidget* p = card->parentWidget(); p && p != top; p = p->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(p);
      if (!area) continue;
      const bool sideways = area->horizontalScrollBar()->maximum() > 0;
      bool withinCard = false;
      for (QWidget* q = area->parentWidget(); q && !withinCard; q = q->parentWidget()) withinCard = qobject_cast<SurfaceCard*>(q);
      if (sideways && withinCard) {
        inSideways = true;
        break;
      }
      viewRight = std::min(viewRight, rightOf(area->viewport()));
    }
    if (inSideways) continue;
    if (right > viewRight + 1) out << QString("%1 ends at %2, past %3").arg(name(card)).arg(right).arg(viewRight);
  }
  return out;
}
}  // namespace

class E2eSession : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<DevServer> m_server;
  std::unique_ptr<TradingApp> m_app;
  QString m_shots;
  int m_shot = 0;
  bool m_tourSeen = false;  // the tour shows at a user's first sign-in only
  const bool m_times = qEnvironmentVariable("TAVLEN_E2E_TIMES") == "1";

  QWindow* window() const { return m_app->windowHandle(); }
  Navigator* nav() const { return m_app->navigator(); }

  // Once every page, tab and dialog transition has ended.
  void settle() {
    QTRY_VERIFY_WITH_TIMEOUT(!nav()->transitionRunning(), 3000);
    if (auto* shell = qobject_cast<HomeShell*>(currentShell())) QTRY_VERIFY_WITH_TIMEOUT(!shell->transitionRunning(), 3000);
    // A dialog's transition starts on the next turn of the loop and ends within its time; a price
    // flash or another ending animation may keep running, so the wait never grows past that time.
    QTest::qWait(30);
    (void)QTest::qWaitFor([] { return !Anim::anyEndingRunning(); }, Style::kDialogTransitionMs + 90);
    QTest::qWait(20);
  }

  QWidget* currentShell() const {
    QWidget* page = nav()->currentPage();
    if (auto* shell = qobject_cast<HomeShell*>(page)) return shell;
    return page ? page->findChild<HomeShell*>() : nullptr;
  }

  void expectPainted(const QStringList& names, const char* step) {
    for (const QString& name : names) {
      QWidget* w = nullptr;
      QTRY_VERIFY2_WITH_TIMEOUT((w = find(name)) != nullptr, qPrintable(QString("%1: no visible %2").arg(step, name)),
                                5000);
      reveal(w);
      QTRY_VERIFY2_WITH_TIMEOUT(painted(find(name)), qPrintable(QString("%1: %2 is blank on screen").arg(step, name)),
                                5000);
    }
    shoot(step);
  }

  void shoot(const char* step) {
    if (m_times) std::fprintf(stderr, "e2e step at %6lld ms: %s\n", static_cast<long long>(g_sinceStart.elapsed()), step);
    if (m_shots.isEmpty()) return;
    const QImage img = onScreen(m_app.get());
    img.save(QString("%1/%2-%3.png").arg(m_shots).arg(++m_shot, 2, 10, QChar('0')).arg(step));
  }

  // What the user sees now holds the keyboard focus: the pushed page, or the shell.
  void expectFocusIn(QWidget* outer, const char* step) {
    QTRY_VERIFY2_WITH_TIMEOUT(inside(outer, QApplication::focusWidget()),
                              qPrintable(QString("%1: the focus is outside %2 (on %3)")
                                             .arg(step, outer ? outer->objectName() : QString("nothing"),
                                                  QApplication::focusWidget()
                                                      ? QApplication::focusWidget()->objectName()
                                                      : QString("nothing"))),
                              3000);
  }

  // A step inside the shell: the named controls painted, the focus still in the shell.
  void expectShellStep(const QStringList& names, const char* step) {
    settle();
    expectPainted(names, step);
    expectFocusIn(currentShell(), step);
  }

  // Opens a page with the control named opener (inside the current page), checks that the page
  // (its root named screen) is painted and holds the focus, runs `onPage` there, and comes back
  // with the page's own back control to the page it was opened from, painted and focused again.
  void pushAndBack(const QString& opener, const QString& screen, const char* step,
                   const std::function<void()>& onPage = {}) {
    QWidget* from = nav()->currentPage();
    const int depth = nav()->depth();
    QWidget* control = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((control = shownIn(from, opener)) != nullptr,
                              qPrintable(QString("%1: no visible %2").arg(step, opener)), 8000);
    reveal(control);
    click(shownIn(from, opener));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth + 1, 5000);
    QWidget* page = nav()->currentPage();
    QTRY_VERIFY2_WITH_TIMEOUT(shownIn(page, screen) || page->objectName() == screen,
                              qPrintable(QString("%1: %2 did not open").arg(step, screen)), 8000);
    settle();
    QTRY_VERIFY2_WITH_TIMEOUT(painted(page), qPrintable(QString("%1: the page is blank").arg(step)), 5000);
    expectFocusIn(page, step);
    shoot(step);
    if (onPage) {
      onPage();
      if (QTest::currentTestFailed()) return;
      QCOMPARE(nav()->currentPage(), page);
    }
    // The recap's full-screen pages close with their own button; every other page has the header's.
    QWidget* back = shownIn(page, "wrappedClose");
    if (!back) back = shownIn(page, "pageHeaderBack");
    QVERIFY2(back, qPrintable(QString("%1: the page has no back control").arg(step)));
    click(back);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth, 5000);
    QCOMPARE(nav()->currentPage(), from);
    settle();
    const QString backStep = QString("back-from-") + step;
    QTRY_VERIFY2_WITH_TIMEOUT(painted(from), qPrintable(backStep + ": the page is blank"), 5000);
    expectFocusIn(from, qPrintable(backStep));
    shoot(qPrintable(backStep));
  }

  // Every tab has been made and kept: after a switch to the busiest one (the signals feed and its
  // prices), once its loads are in, the program should wake for next to nothing. Measured over
  // 10 s rather than 30 to keep the walk short.
  void idleAfterTabSwitch() {
    key(Qt::Key_5, Qt::MetaModifier);
    expectTab(4, "idle-signals");
    settle();
    QTest::qWait(2000);
    QElapsedTimer wall;
    const double cpu0 = e2eCpuMs();
    wall.start();
    // A plain event loop: qWait would itself wake a hundred times a second.
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double percent = 100.0 * (e2eCpuMs() - cpu0) / double(wall.elapsed());
    std::printf("e2e idle cpu: %.2f %%\n", percent);
    std::fflush(stdout);
    key(Qt::Key_1, Qt::MetaModifier);
    expectTab(0, "idle-back");
  }

  // The dock over the Dashboard's donut, as the X server shows it: inside the pill, clear of its
  // buttons and rounded ends, the page beneath shows through the fill blurred. Not one flat colour
  // (a backdrop that saw only the window's ground), and not sharp (no backdrop at all: the page
  // through the fill), but following a blur of what the screen shows there without the dock.
  void dockBlursThePage(const char* step) {
    auto* shell = qobject_cast<HomeShell*>(currentShell());
    QVERIFY(shell);
    QTRY_COMPARE_WITH_TIMEOUT(shell->tab(), 0, 3000);
    AppDock* dock = shell->dock();
    QWidget* ring = nullptr;
    // The wallets' donut, or an exchange account's.
    QTRY_VERIFY2_WITH_TIMEOUT((ring = shownIn(shell->page(0), "allocationRing")) != nullptr ||
                                  (ring = shownIn(shell->page(0), "allocationDonutRing")) != nullptr,
                              qPrintable(QString("%1: no donut on the Dashboard").arg(step)), 8000);
    // The strip above the dock's buttons, clear of its rounded ends.
    const int pad = int(std::lround(8 * dock->scale()));
    const int stripTop = 2, stripRows = std::max(2, pad - 3);
    const int ends = int(std::ceil(28 * dock->scale()));
    const int x0 = ends, x1 = dock->width() - ends;
    QScrollArea* area = nullptr;
    for (QWidget* p = ring->parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QScrollArea*>(p);
    QVERIFY(area && area->widget());
    QScrollBar* scroll = area->verticalScrollBar();
    const int scrolledFrom = scroll->value();
    const auto scrollBack = qScopeGuard([&] { scroll->setValue(scrolledFrom); });
    // Brought under the strip: the line through the donut, or just above or below it, that varies
    // most along the dock's width (at a small size the donut may lie mostly beside the dock).
    QWidget* content = area->widget();
    // On the window's ground, as the screen shows it.
    QImage page(content->size(), QImage::Format_RGB32);
    page.fill(AppColors::of(content).background());
    {
      QPainter p(&page);
      p.drawPixmap(0, 0, content->grab());
    }
    // The dock and the page are no kin: both placed in the window.
    QWidget* top = dock->window();
    const QPoint dockAt = dock->mapTo(top, QPoint(0, 0));
    const int stripInView = dockAt.y() + stripTop - area->viewport()->mapTo(top, QPoint(0, 0)).y();
    const int left = dockAt.x() + x0 - content->mapTo(top, QPoint(0, 0)).x(), right = left + x1 - x0;
    const QRect ringAt(ring->mapTo(content, QPoint(0, 0)), ring->size());
    int best = -1;
    double bestStep = -1;
    for (int y = ringAt.top() - ringAt.height() / 2; y < ringAt.bottom() + ringAt.height() / 2; y += 2) {
      const int value = y - stripInView;
      if (y < 0 || y + stripRows > page.height() || value < scroll->minimum() || value > scroll->maximum()) continue;
      const double varies = largestStep(columnGreys(page, std::max(0, left), std::min(page.width(), right), y, stripRows));
      if (varies > bestStep) bestStep = varies, best = value;
    }
    QVERIFY2(best >= 0, qPrintable(QString("%1: the donut cannot be brought under the dock").arg(step)));
    scroll->setValue(best);
    settle();
    const QRect at(dockAt, dock->size());
    // What the screen shows there, once it holds still and differs from `other`.
    const auto held = [&](const QRect& rect, const QImage& other) {
      QImage last, now;
      const bool still = QTest::qWaitFor(
          [&] {
            now = top->screen()->grabWindow(top->winId(), rect.x(), rect.y(), rect.width(), rect.height()).toImage();
            const bool same = now == last && now.copy(QRect(at.topLeft() - rect.topLeft(), at.size())) != other;
            last = now;
            return same;
          },
          3000);
      return still ? now : QImage();
    };
    QTRY_VERIFY_WITH_TIMEOUT(painted(dock), 3000);
    const QImage withDock = held(at, QImage());
    QVERIFY(!withDock.isNull());
    shoot(step);
    // Without the dock, with room around it for the blur's reach.
    const int reach = 40;
    const QRect around = at.adjusted(-reach, -reach, reach, reach).intersected(top->rect());
    const QPoint in = at.topLeft() - around.topLeft();
    dock->hide();
    const QImage beneath = held(around, withDock);
    dock->show();
    QVERIFY2(!beneath.isNull(), qPrintable(QString("%1: the page under the dock never held still").arg(step)));
    QTRY_VERIFY_WITH_TIMEOUT(painted(dock), 3000);
    QImage blurred = beneath.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BackdropBlur::blur(blurred, 20);
    const QList<double> shown = columnGreys(withDock, x0, x1, stripTop, stripRows);
    const QList<double> sharp = columnGreys(beneath, x0 + in.x(), x1 + in.x(), in.y() + stripTop, stripRows);
    const QList<double> soft = columnGreys(blurred, x0 + in.x(), x1 + in.x(), in.y() + stripTop, stripRows);
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    const QString figures = QString("%1: beneath steps by up to %2; the dock ranges %3..%4, steps by up to %5, "
                                    "follows the blur by %6 and the sharp page by %7")
                                .arg(step)
                                .arg(largestStep(sharp), 0, 'f', 1)
                                .arg(*low, 0, 'f', 1)
                                .arg(*high, 0, 'f', 1)
                                .arg(largestStep(shown), 0, 'f', 1)
                                .arg(correlation(shown, soft), 0, 'f', 2)
                                .arg(correlation(shown, sharp), 0, 'f', 2);
    if (m_times) std::fprintf(stderr, "%s\n", qPrintable(figures));
    // A page that varies under the strip, or the check proves nothing.
    QVERIFY2(largestStep(sharp) >= 30, qPrintable(figures));
    // Not one flat colour, no sharp edge, and closer to the blurred page than to the sharp one.
    QVERIFY2(*high - *low >= 3, qPrintable(figures));
    QVERIFY2(largestStep(shown) <= 4, qPrintable(figures));
    QVERIFY2(correlation(shown, soft) >= 0.9, qPrintable(figures));
    QVERIFY2(correlation(shown, soft) > correlation(shown, sharp), qPrintable(figures));
  }

  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window(), k, mods); }
  void type(const QString& text) {
    for (const QChar c : text) QTest::keyClick(window(), c.toLatin1());
  }
  void click(QWidget* w) {
    QVERIFY(w);
    const QString name = w->objectName();
    QVERIFY2(clickIfStillThere(w), qPrintable(name + " went before it could be clicked"));
  }

  // A click on w, unless it went while it was scrolled to (a dialog that closed itself meanwhile):
  // then nothing, and false.
  bool clickIfStillThere(QWidget* w) {
    const QPointer<QWidget> target(w);
    if (!target) return false;
    // A small window may hold it below the fold: a user scrolls to it first.
    reveal(target);
    if (!target || !target->isVisible()) return false;
    QWidget* top = target->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, target->rect().center()));
    return true;
  }

  // Every card of what shows, once its reads are in, lies inside the window.
  void expectWhole(QWidget* page, const char* step) {
    (void)QTest::qWaitFor(
        [page] {
          for (Spinner* s : page->findChildren<Spinner*>())
            if (s->isVisible()) return false;
          return true;
        },
        5000);
    settle();
    QStringList past;
    const bool whole = QTest::qWaitFor([&] { return (past = pastTheWindow(page)).isEmpty(); }, 3000);
    shoot(step);
    QVERIFY2(whole, qPrintable(QString("%1: %2").arg(step, past.join("; "))));
    // What stands pinned over a page (the Dashboard's net-worth band) leaves the page most of the
    // window, whatever the texts in it.
    if (auto* body = qobject_cast<QScrollArea*>(shownIn(page, "dashboardBody")))
      QVERIFY2(body->viewport()->height() * 2 > page->window()->height(),
               qPrintable(QString("%1: the page is %2 high in a window of %3")
                              .arg(step).arg(body->viewport()->height()).arg(page->window()->height())));
  }

  // A plan chosen by keys opens the payment sheet; closed by Esc, the focus is back on the plan's
  // button, ringed, once it takes presses again, and Space chooses the plan again (the page stays).
  void paymentSheetByKeys() {
    QWidget* page = nav()->currentPage();
    auto* choose = qobject_cast<Pressable*>(shownIn(page, "planButton_pro"));
    QVERIFY(choose);
    QTRY_VERIFY_WITH_TIMEOUT(choose->isEnabled(), 5000);
    reveal(choose);
    choose->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(find("paymentClose"), 8000);
    settle();
    shoot("payment-sheet");
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find("paymentClose"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(choose), 5000);
    QVERIFY(choose->showsFocusRing());
    settle();
    shoot("payment-sheet-closed");
    const int depth = nav()->depth();
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(find("paymentClose"), 8000);
    QCOMPARE(nav()->depth(), depth);
    settle();
    shoot("payment-sheet-space");
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find("paymentClose"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(choose), 5000);
    settle();
  }

  void expectTab(int tab, const char* step) {
    auto* shell = qobject_cast<HomeShell*>(currentShell());
    QVERIFY(shell);
    QTRY_COMPARE_WITH_TIMEOUT(shell->tab(), tab, 3000);
    settle();
    // The tab's own content, above the dock.
    QWidget* page = shell->page(tab);
    QVERIFY(page);
    QTRY_VERIFY2_WITH_TIMEOUT(painted(page), qPrintable(QString("%1: tab %2 is blank").arg(step).arg(tab)), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(inside(shell, QApplication::focusWidget()),
                              qPrintable(QString("%1: the focus is outside the shell").arg(step)), 3000);
    shoot(step);
  }

 private Q_SLOTS:
  void initTestCase() {
    m_shots = qEnvironmentVariable("TAVLEN_E2E_SHOTS");
    if (!m_shots.isEmpty()) QDir().mkpath(m_shots);
    m_server = std::make_unique<DevServer>();
    installAllRoutes(*m_server);
    m_server->setLongTexts(qEnvironmentVariable("TAVLEN_E2E_LONG_TEXTS").toInt());
    QVERIFY(m_server->listen(0) != 0);
    if (qEnvironmentVariable("TAVLEN_E2E_LIGHT") == "1") Prefs::setString("theme_mode", "light");
    QString error;
    QVERIFY2(StartUp::prepare({"tavlen", "--api-base", m_server->apiBase()}, &error), qPrintable(error));
  }

  void session() {
    signIn();
    if (QTest::currentTestFailed()) return;
    everyTab();
    if (QTest::currentTestFailed()) return;
    dockBlursThePage(ThemeController::isDark() ? "dock-dark" : "dock-light");
    if (QTest::currentTestFailed()) return;
    std::printf("e2e rss after tabs: %ld MB\n", e2eRssMb());
    std::fflush(stdout);
    exchangeSource();
    if (QTest::currentTestFailed()) return;
    pushedPages();
    if (QTest::currentTestFailed()) return;

    // Hidden tabs get their new size while hidden; each re-arranges once shown and stays painted.
    const QSize sizeBefore = m_app->size();
    m_app->resize(sizeBefore.width() > 1000 ? 820 : 1400, sizeBefore.width() > 1000 ? 640 : 900);
    QTest::qWait(200);
    for (int i : {1, 2, 8, 0}) {
      key(Qt::Key(Qt::Key_1 + i), Qt::MetaModifier);
      expectTab(i, "resized");
    }
    m_app->resize(sizeBefore);
    QTest::qWait(200);

    // A pushed page and back: the shell's shortcuts still answer.
    nav()->pushNamed("/spreads");
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(painted(nav()->currentPage()), 5000);
    shoot("spreads");
    nav()->pop();
    settle();
    key(Qt::Key_3, Qt::MetaModifier);
    expectTab(2, "back-from-spreads");

    // A dialog: the command palette, its empty state, and Esc back to the shell.
    key(Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(find("commandPalette"), 3000);
    settle();
    expectPainted({"commandQuery", "commandScroll"}, "palette");
    type("zzzz");
    expectPainted({"commandEmpty"}, "palette-empty");
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find("commandPalette"), 3000);
    settle();
    key(Qt::Key_2, Qt::MetaModifier);
    expectTab(1, "after-palette");

    // The theme toggle: the whole window re-themes and stays painted.
    const QRgb before = onScreen(m_app.get()).pixel(2, 2);
    ThemeController::setDark(!ThemeController::isDark());
    QTest::qWait(Style::kThemeFadeMs + 200);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(m_app.get()).pixel(2, 2) != before, 3000);
    expectTab(1, "theme");
    key(Qt::Key_1, Qt::MetaModifier);
    expectTab(0, "theme-dashboard");
    dockBlursThePage(ThemeController::isDark() ? "dock-dark" : "dock-light");
    if (QTest::currentTestFailed()) return;

    // Sign out through the profile dialog: the sign-in screen, painted and ready to type into.
    click(find("dockProfile"));
    QTRY_VERIFY_WITH_TIMEOUT(find("profileSignOut"), 5000);
    settle();
    expectPainted({"profileSignOut"}, "profile");
    click(find("profileSignOut"));
    QTRY_VERIFY_WITH_TIMEOUT(find("loginUsername") && !currentShell(), 5000);
    settle();
    expectPainted({"loginUsername", "loginPassword", "loginButton", "loginGoogle"}, "signed-out");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), find("loginUsername"), 3000);
  }

  // Every tab made and kept, then the program left alone on the busiest one. Its own test, so the
  // run can take it in its own process beside the walk.
  void idle() {
    signIn();
    if (QTest::currentTestFailed()) return;
    everyTab();
    if (QTest::currentTestFailed()) return;
    idleAfterTabSwitch();
  }

  // Tried with the keyboard alone after signing in: a coin starred and an alert set from the
  // Markets table, the last spreads card reached, an open paper order cancelled, a P&L day and its
  // journal opened, and a marketplace strategy opened, subscribed to and rated.
  void keyboard() {
    signIn();
    if (QTest::currentTestFailed()) return;
    keysOnMarkets();
    if (QTest::currentTestFailed()) return;
    keysOnPaper();
    if (QTest::currentTestFailed()) return;
    keysOnMarketplace();
  }

  // The window whole: every tab and the pages pushed from them at the window's size, in both
  // themes, every card inside the window (at 640 x 480, and with every text the back end sends
  // 10,000 characters long, by the entries that run it so).
  void whole() {
    // An inbox whose bodies hold line breaks, each drawn as the lines it counts.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_server->state().notifications["u-demo2fa"] = {
        DevNotification{"e2e-n1", "Order filled", "BTC/USDT buy filled.\nAmount 0.02 BTC at 64,210.50\nFee 0.6 USDT",
                        "success", false, now.addSecs(-300)},
        DevNotification{"e2e-n2", "Margin call\nETH/USDT", "Your position uses 81% of its margin.\r\nAdd funds or reduce it.",
                        "warning", false, now.addSecs(-3600)},
        DevNotification{"e2e-n3", "Weekly recap", "Seven trades, five won.", "info", true, now.addDays(-2)}};
    signIn();
    if (QTest::currentTestFailed()) return;
    const char* steps[] = {"whole-dashboard", "whole-wallets", "whole-markets", "whole-leaderboard", "whole-signals",
                           "whole-hub", "whole-notifications", "whole-settings", "whole-news"};
    for (int round = 0; round < 2; ++round) {
      for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        key(Qt::Key(Qt::Key_1 + i), Qt::MetaModifier);
        expectTab(i, steps[i]);
        if (QTest::currentTestFailed()) return;
        auto* shell = qobject_cast<HomeShell*>(currentShell());
        expectWhole(shell->page(i), qPrintable(QString("%1-%2").arg(steps[i], ThemeController::isDark() ? "dark" : "light")));
        if (QTest::currentTestFailed()) return;
      }
      if (round == 0) {
        key(Qt::Key_8, Qt::MetaModifier);
        expectTab(7, "whole-settings-pages");
        const auto whole = [this](const char* step) { return [this, step] { expectWhole(nav()->currentPage(), step); }; };
        pushAndBack("settingsSubscription", "subscriptionScreen", "whole-plans", [this] {
          expectWhole(nav()->currentPage(), "whole-plans");
          if (!QTest::currentTestFailed()) paymentSheetByKeys();
        });
        if (QTest::currentTestFailed()) return;
        pushAndBack("settingsGoalPlanner", "goalPlannerScreen", "whole-goal", whole("whole-goal"));
        if (QTest::currentTestFailed()) return;
        key(Qt::Key_5, Qt::MetaModifier);
        expectTab(4, "whole-signals-pages");
        pushAndBack("marketplaceAction", "marketplaceScreen", "whole-marketplace", whole("whole-marketplace"));
        if (QTest::currentTestFailed()) return;
        pushAndBack("myStrategiesAction", "myStrategiesScreen", "whole-my-strategies", whole("whole-my-strategies"));
        if (QTest::currentTestFailed()) return;
        ThemeController::setDark(!ThemeController::isDark());
        QTest::qWait(Style::kThemeFadeMs + 200);
      }
    }
  }

  // The window shrunk, not started, at its least size: every tab laid out at the entry's (wide)
  // size first, then the window shrunk to 640 x 480 and every tab and a few pages checked whole,
  // then widened again in the other theme and checked again.
  void shrunk() {
    signIn();
    if (QTest::currentTestFailed()) return;
    const QSize wide = m_app->size();
    everyTabWhole("wide");
    if (QTest::currentTestFailed()) return;
    m_app->resize(640, 480);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->size(), QSize(640, 480), 3000);
    everyTabWhole("shrunk");
    if (QTest::currentTestFailed()) return;
    key(Qt::Key_8, Qt::MetaModifier);
    expectTab(7, "shrunk-settings-pages");
    pushAndBack("settingsGoalPlanner", "goalPlannerScreen", "shrunk-goal",
                [this] { expectWhole(nav()->currentPage(), "shrunk-goal"); });
    if (QTest::currentTestFailed()) return;
    key(Qt::Key_5, Qt::MetaModifier);
    expectTab(4, "shrunk-signals-pages");
    pushAndBack("marketplaceAction", "marketplaceScreen", "shrunk-marketplace",
                [this] { expectWhole(nav()->currentPage(), "shrunk-marketplace"); });
    if (QTest::currentTestFailed()) return;
    ThemeController::setDark(!ThemeController::isDark());
    QTest::qWait(Style::kThemeFadeMs + 200);
    m_app->resize(wide);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->size(), wide, 3000);
    everyTabWhole("widened");
  }

  void cleanupTestCase() {
    m_app.reset();
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
  }

 private:
  // The program from its first frame to the shell, signed in with the second factor; the
  // first-run tour, when it shows, skipped.
  void signIn() {
    m_app.reset(StartUp::open());
    const QStringList size = qEnvironmentVariable("TAVLEN_E2E_SIZE").split('x');

    // The sign-in screen, painted, with the focus in the user-name field.
    QTRY_VERIFY_WITH_TIMEOUT(find("loginUsername"), 10000);
    if (!QTest::qWaitFor([&] { return painted(find("loginUsername")); }, 10000)) {
      shoot("first-frame");
      QFAIL("the sign-in screen's user-name field is blank on screen");
    }
    // From the process's start: the first sign-in's alone means it.
    if (!m_tourSeen) {
      std::printf("e2e first frame: %lld ms\n", static_cast<long long>(g_sinceStart.elapsed()));
      std::fflush(stdout);
    }
    QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
    if (size.size() == 2) {
      m_app->resize(size[0].toInt(), size[1].toInt());
      QTest::qWait(200);
    }
    settle();
    expectPainted({"loginUsername", "loginPassword", "loginButton", "loginGoogle", "loginStats"}, "sign-in");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), find("loginUsername"), 3000);

    // Password sign-in that asks for the second factor.
    type("demo2fa");
    click(find("loginPassword"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), find("loginPassword"), 3000);
    type("demo1234");
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(find("twoFactorDialog"), 5000);
    settle();
    expectPainted({"twoFactorCode", "twoFactorVerify"}, "second-factor");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), find("twoFactorCode"), 3000);
    type("123456");
    QTest::qWait(100);
    // The sixth digit may already have sent the code and the dialog be on its way out.
    clickIfStillThere(find("twoFactorVerify"));

    // The shell, with the first-run tour over it: skipping it leaves the shortcuts working.
    if (!QTest::qWaitFor([&] { return currentShell() != nullptr; }, 8000)) {
      shoot("no-shell");
      QFAIL("the second factor did not lead to the shell");
    }
    if (!m_tourSeen) {
      QTRY_VERIFY_WITH_TIMEOUT(find("appTutorial"), 8000);
      settle();
      expectPainted({"tutorialCard", "tutorialSkip", "appDock"}, "tour");
      click(find("tutorialSkip"));
      QTRY_VERIFY_WITH_TIMEOUT(!find("appTutorial"), 5000);
      m_tourSeen = true;
    }
    expectTab(0, "dashboard");
  }

  // Presses Tab until the focus is on a control that is; false after limit presses.
  bool tabUntil(const std::function<bool(QWidget*)>& is, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (QWidget* f = QApplication::focusWidget(); f && f->isVisible() && is(f)) return true;
      key(Qt::Key_Tab);
    }
    return false;
  }
  static std::function<bool(QWidget*)> named(const QString& name) {
    return [name](QWidget* w) { return w->objectName() == name; };
  }
  static std::function<bool(QWidget*)> chipLabelled(const QString& label) {
    return [label](QWidget* w) {
      auto* chip = qobject_cast<Chip*>(w);
      return chip && chip->label() == label;
    };
  }
  template <class T>
  T* shown() {
    for (T* w : m_app->findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }

  void keysOnMarkets() {
    key(Qt::Key_3, Qt::MetaModifier);
    expectTab(2, "keys-markets");
    MarketTable* table = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((table = shown<MarketTable>()) && table->model()->rowCount() > 0 &&
                                 table->showsActionColumn(),
                             8000);
    QVERIFY2(tabUntil(named("marketTableView")), "Tab never reaches the market table");
    QVERIFY(table->keys()->ringShown());
    key(Qt::Key_Down);
    const int row = table->keys()->current().row;
    const bool watched = table->model()->isWatched(row);
    for (int i = 0; i < 3 && table->keys()->current().col != 3; ++i) key(Qt::Key_Right);
    QCOMPARE(table->keys()->current().col, 3);  // the star
    settle();
    shoot("keys-markets-star");
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->isWatched(row) != watched, 5000);
    settle();
    shoot("keys-markets-starred");
    key(Qt::Key_Right);  // the bell
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(find("quickAlertDialog"), 5000);
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit*>(QApplication::focusWidget()) &&
                                 find("quickAlertDialog")->isAncestorOf(QApplication::focusWidget()),
                             3000);
    key(Qt::Key_A, Qt::ControlModifier);
    type("12345");
    shoot("keys-markets-alert");
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!find("quickAlertDialog"), 5000);
    settle();
    // The focus is back on the bell it left from.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(table->view()), 3000);
    QCOMPARE(table->keys()->current().col, 4);
    shoot("keys-markets-alert-set");

    // The spreads page from the header's button, and its last card by End.
    QVERIFY2(tabUntil(named("spreadsButton")), "Tab never reaches the spreads button");
    const int depth = nav()->depth();
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth + 1, 5000);
    settle();
    QWidget* page = nav()->currentPage();
    QTRY_VERIFY_WITH_TIMEOUT(shownIn(page, "spreadCard"), 8000);
    settle();
    key(Qt::Key_End);
    QList<QWidget*> cards;
    for (QWidget* w : page->findChildren<QWidget*>("spreadCard"))
      if (w->isVisible()) cards << w;
    QVERIFY(!cards.isEmpty());
    QWidget* last = cards.first();
    for (QWidget* w : cards)
      if (w->mapTo(page, QPoint(0, 0)).y() > last->mapTo(page, QPoint(0, 0)).y()) last = w;
    QTRY_VERIFY_WITH_TIMEOUT(last->mapTo(page, QPoint(0, last->height())).y() <= page->height(), 3000);
    settle();
    shoot("keys-spreads-end");
    key(Qt::Key_Home);
    key(Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth, 5000);
    settle();
  }

  void keysOnPaper() {
    key(Qt::Key_1, Qt::MetaModifier);
    expectTab(0, "keys-dashboard");
    // The source menu by keys: the paper account, then its Trade section.
    QVERIFY2(tabUntil(named("sourcePill")), "Tab never reaches the source picker");
    key(Qt::Key_Return);
    auto* menu = shown<DashboardSourceMenu>();
    QTRY_VERIFY_WITH_TIMEOUT((menu = shown<DashboardSourceMenu>()) != nullptr, 3000);
    // "Paper Trading" opens the paper account (a new user's first) and shows it.
    const auto marked = [menu] { return menu->currentRow() >= 0 ? menu->rows()[menu->currentRow()].label : QString(); };
    for (int i = 0; i < 30 && marked() != "Paper Trading"; ++i) key(Qt::Key_Down);
    QCOMPARE(marked(), QString("Paper Trading"));
    settle();
    shoot("keys-source-menu");
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 3000);
    expectShellStep({"exchangeOverview"}, "keys-paper");
    QVERIFY2(tabUntil(chipLabelled("Trade")), "Tab never reaches the Trade section");
    key(Qt::Key_Space);
    expectShellStep({"tradePanel"}, "keys-paper-trade");
    TradePanel* panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = shown<TradePanel>()) && panel->market(), 8000);
    // An open order far under the market, placed as the ticket would, to cancel by keys.
    const Market market = *panel->market();
    const QString paper = panel->connection().id;
    QCOMPARE(panel->connection().exchange, QString("paper"));
    const double price = std::max(0.01, market.price.value_or(0) * 0.5);
    const QString qty = QString::number(std::max(0.001, 20.0 / price), 'f', std::min(6, market.amountPrecision));
    const auto placed = QCoro::waitFor(
        ExchangeService().placeOrder(paper, QString::number(price, 'f', 2), qty, "BUY", market.symbol, "LIMIT"));
    QVERIFY2(!placed, qPrintable(placed.value_or(QString())));
    OpenOrdersList* orders = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((orders = shown<OpenOrdersList>()) && !orders->orders().isEmpty(), 10000);
    const int before = int(orders->orders().size());
    QVERIFY2(tabUntil(named("openOrdersList")), "Tab never reaches the open orders");
    QVERIFY(orders->keys()->ringShown());
    settle();
    shoot("keys-paper-order");
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(int(orders->orders().size()), before - 1, 10000);
    settle();
    shoot("keys-paper-cancelled");

    // The P&L calendar of an exchange account with trades behind it: a day with a closed trade,
    // and its journal.
    QVERIFY2(tabUntil(named("sourcePill")), "Tab never reaches the source picker");
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 3000);
    const auto value = [menu] { return menu->currentRow() >= 0 ? menu->rows()[menu->currentRow()].value : QString(); };
    const auto isAccount = [&] {
      const QString v = value();
      return !v.isEmpty() && v != paper && v != "paper" && v != "connect" && v != "manage" && v != "onchain" &&
             marked() != "Paper Trading" && menu->currentRow() >= 2;
    };
    for (int i = 0; i < 30 && !isAccount(); ++i) key(Qt::Key_Down);
    QVERIFY2(isAccount(), "the source menu lists no exchange account");
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 3000);
    expectShellStep({"exchangeOverview"}, "keys-account");
    QVERIFY2(tabUntil(chipLabelled("Overview")), "Tab never reaches the Overview section");
    key(Qt::Key_Space);
    expectShellStep({"pnlHeatMap"}, "keys-paper-overview");
    QVERIFY2(tabUntil(named("pnlHeatMap")), "Tab never reaches the calendar");
    auto* map = qobject_cast<PnlHeatMap*>(QApplication::focusWidget());
    QVERIFY(map && map->keys()->ringShown());
    bool journal = false;
    for (int day = 0; day < 60 && !journal; ++day) {
      key(Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(find("pnlDaySheet"), 5000);
      settle();
      // The day's positions come with its read.
      QTRY_VERIFY_WITH_TIMEOUT(shownIn(find("pnlDaySheet"), "dayPositionTile") || shownIn(find("pnlDaySheet"), "dayEmpty"),
                               5000);
      if (QWidget* tile = shownIn(find("pnlDaySheet"), "dayPositionTile"); tile && tile->isEnabled()) {
        shoot("keys-pnl-day");
        QVERIFY2(tabUntil(named("dayPositionTile"), 40), "Tab never reaches the day's trade");
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("tradeJournalSheet"), 5000);
        settle();
        shoot("keys-pnl-journal");
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find("tradeJournalSheet"), 5000);
        settle();
        journal = true;
      }
      key(Qt::Key_Escape);
      QTRY_VERIFY_WITH_TIMEOUT(!find("pnlDaySheet"), 5000);
      settle();
      QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(map), 3000);
      // The day before: up a row, or to the last day of the week before.
      const GridKeys::Cell at = map->keys()->current();
      key(at.row > 0 ? Qt::Key_Up : Qt::Key_Left);
      if (at.row == 0)
        for (int i = 0; i < 6; ++i) key(Qt::Key_Down);
    }
    QVERIFY2(journal, "no day of the last 60 opened a trade's journal");
  }

  void keysOnMarketplace() {
    key(Qt::Key_5, Qt::MetaModifier);
    expectTab(4, "keys-signals");
    QVERIFY2(tabUntil(named("marketplaceAction")), "Tab never reaches the marketplace");
    const int depth = nav()->depth();
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth + 1, 5000);
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(shownIn(nav()->currentPage(), "marketplaceCard"), 8000);
    QVERIFY2(tabUntil(named("marketplaceCard")), "Tab never reaches a strategy card");
    settle();
    shoot("keys-marketplace");
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(find("strategyDetailSheet") && find("subscriptionSwitch"), 8000);
    settle();
    auto* toggle = find<QAbstractButton>("subscriptionSwitch");
    const bool subscribed = toggle->isChecked();
    QVERIFY2(tabUntil(named("subscriptionSwitch"), 40), "Tab never reaches the subscription switch");
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT((toggle = find<QAbstractButton>("subscriptionSwitch")) && toggle->isEnabled() &&
                                 toggle->isChecked() != subscribed,
                             8000);
    settle();
    shoot("keys-marketplace-subscribed");
    QVERIFY2(tabUntil(named("myStars"), 40), "Tab never reaches the rating stars");
    auto* stars = find<StrategyStars>("myStars");
    for (int i = 0; i < 4; ++i) key(Qt::Key_Right);
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT((stars = find<StrategyStars>("myStars")) && stars->isEnabled() && stars->hasFocus(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(stars->stars().last() == StrategyStars::Star::full, 5000);
    settle();
    shoot("keys-marketplace-rated");
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find("strategyDetailSheet"), 5000);
    settle();
    key(Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->depth(), depth, 5000);
    settle();
  }

  // Every tab through its shortcut, each painted with the focus in the shell.
  void everyTab() {
    const char* steps[] = {"tab-dashboard", "tab-wallets", "tab-markets", "tab-leaderboard", "tab-signals",
                           "tab-hub", "tab-notifications", "tab-settings", "tab-news"};
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
      key(Qt::Key(Qt::Key_1 + i), Qt::MetaModifier);
      expectTab(i, steps[i]);
      if (QTest::currentTestFailed()) return;
      // A few tabs show their own content once painted.
      if (i == 7) expectPainted({"settingsHeader", "settingsTabGeneral", "settingsTheme"}, steps[i]);
      if (i == 3) expectPainted({"leaderboardHeader", "leaderboardWindows", "leaderboardLive"}, steps[i]);
      if (i == 5) expectPainted({"hubControls", "hubNewIdea", "ideaGrid"}, steps[i]);
    }

  }

  // Every tab shown and checked whole at the window's size; the Dashboard last, so that it is the
  // tab a resize finds shown.
  void everyTabWhole(const char* round) {
    const char* names[] = {"dashboard", "wallets", "markets", "leaderboard", "signals",
                           "hub", "notifications", "settings", "news"};
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
      const QString step = QString("%1-%2-%3").arg(round, names[i], ThemeController::isDark() ? "dark" : "light");
      key(Qt::Key(Qt::Key_1 + i), Qt::MetaModifier);
      expectTab(i, qPrintable(step));
      if (QTest::currentTestFailed()) return;
      auto* shell = qobject_cast<HomeShell*>(currentShell());
      expectWhole(shell->page(i), qPrintable(step));
      if (QTest::currentTestFailed()) return;
    }
  }

  // The Dashboard on an exchange account: the source menu, each section, the trade panel, and the
  // pages the sections open.
  void exchangeSource() {
    auto* pill = m_app->findChild<DashboardSourcePill*>();
    QVERIFY(pill && pill->isVisible());
    click(pill);
    auto* menu = m_app->findChild<DashboardSourceMenu*>();
    QTRY_VERIFY_WITH_TIMEOUT(menu && menu->isVisible(), 3000);
    settle();
    shoot("source-menu");
    // Below the on-chain wallets and the paper account: the first exchange account.
    int row = -1;
    for (int i = 2; i < menu->rows().size() && row < 0; ++i) {
      const QString value = menu->rows()[i].value;
      if (!value.isEmpty() && value != "connect" && value != "manage") row = i;
    }
    QVERIFY2(row >= 0, "the source menu lists no exchange account");
    const QString account = menu->rows()[row].label;
    QTest::mouseClick(window(), Qt::LeftButton, {}, menu->mapTo(m_app.get(), menu->rowRect(row).center()));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(pill->label(), account, 3000);
    expectShellStep({"exchangeOverview", "tradingStatsCard"}, "source-exchange");

    // Every section through its chip; the trade section shows the trade panel.
    auto* tabs = find<ChipRow>("dashboardTabs");
    QVERIFY(tabs);
    QTRY_VERIFY_WITH_TIMEOUT(tabs->chips().size() >= 3, 5000);
    const QList<Chip*> chips = tabs->chips();
    for (int i = 0; i < chips.size(); ++i) {
      const QString label = chips[i]->label();
      click(chips[i]);
      QTRY_VERIFY_WITH_TIMEOUT(chips[i]->isSelected(), 3000);
      const QString step = "section-" + label.toLower();
      if (label == "Trade")
        expectShellStep({"tradePanel", "tradeMarketSelector", "tradeModeTabs"}, qPrintable(step));
      else if (label == "Positions")
        expectShellStep({"overviewTableCard"}, qPrintable(step));
      else if (label == "Overview")
        expectShellStep({"tradingStatsCard"}, qPrintable(step));
      else
        expectShellStep({"exchangeOverview"}, qPrintable(step));
      if (QTest::currentTestFailed()) return;
      if (label == "Positions") pushAndBack("tableCardHistory", "positionHistoryScreen", "position-history");
      if (QTest::currentTestFailed()) return;
    }

    // The overview's trading statistics open the account's recap pages.
    click(chips.first());
    expectShellStep({"tradingStatsCard"}, "section-overview-again");
    pushAndBack("statsAchievements", "achievementsScreen", "achievements");
    if (QTest::currentTestFailed()) return;
    pushAndBack("statsWrapped", "wrappedScreen", "recap");
    if (QTest::currentTestFailed()) return;
    pushAndBack("statsShare", "traderCardScreen", "trader-card");
  }

  // The pages pushed from the other tabs, each left with its own back control.
  void pushedPages() {
    key(Qt::Key_8, Qt::MetaModifier);
    expectTab(7, "tab-settings-again");
    pushAndBack("settingsGoalPlanner", "goalPlannerScreen", "goal-planner");
    if (QTest::currentTestFailed()) return;
    // The followed traders: a dialog over Settings, closed with its cross.
    reveal(find("settingsFollowing"));
    click(find("settingsFollowing"));
    QTRY_VERIFY_WITH_TIMEOUT(find("followingDialog"), 5000);
    settle();
    expectPainted({"followingRow", "followingClose"}, "following");
    click(find("followingClose"));
    QTRY_VERIFY_WITH_TIMEOUT(!find("followingDialog"), 3000);
    settle();
    key(Qt::Key_5, Qt::MetaModifier);
    expectTab(4, "tab-signals-again");
    pushAndBack("myStrategiesAction", "myStrategiesScreen", "my-strategies",
                [this] { pushAndBack("newStrategy", "strategyBuilderScreen", "builder"); });
    if (QTest::currentTestFailed()) return;
    pushAndBack("marketplaceAction", "marketplaceScreen", "marketplace");
    if (QTest::currentTestFailed()) return;
    // With an exchange account on the dashboard, a leaderboard row opens the trader's profile.
    key(Qt::Key_4, Qt::MetaModifier);
    expectTab(3, "tab-leaderboard-again");
    pushAndBack("leaderboardRow", "traderProfileScreen", "trader-profile");
    if (QTest::currentTestFailed()) return;
    key(Qt::Key_1, Qt::MetaModifier);
    expectTab(0, "back-to-dashboard");
  }
};

int main(int argc, char** argv) {
  g_sinceStart.start();
  std::atexit(e2eStopXvfb);
  if (qEnvironmentVariableIsEmpty("DISPLAY") && !e2eStartXvfb()) {
    std::fprintf(stderr, "e2e: no DISPLAY and Xvfb could not be started\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  Anim::setEnabled(true);
  // The program's modules (the network among them) are built beside it, one folder above this one.
  PlatformModule::addSearchDir(QCoreApplication::applicationDirPath() + "/..");
  // Tokens stay in memory; the preferences live in a folder of their own.
  SessionStore::useMemoryBackend();
  QTemporaryDir prefs;
  Prefs::useFile(prefs.path() + "/prefs.ini");
  E2eSession test;
  const int failed = QTest::qExec(&test, argc, argv);
  e2eStopXvfb();
  return failed;
}

#include "test_e2e.moc"
