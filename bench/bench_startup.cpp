// Start-up against a bare Qt window: the program (its sign-in window, the API base at a closed
// loopback port) and a bare one-widget window are started in turn under the same X display, ten
// runs each. Times run from the start of the process to its window being mapped, to the first
// thing drawn into it, and to the last change of its content (the text caret aside), as the X
// server reports them; memory is the resident set half a second after the map. Prints the medians
// and their ratios to the bare window's. Runs under the display in DISPLAY, or an Xvfb of its own when there is none.
// Not part of the test run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {
constexpr int kRuns = 10;
constexpr int kGiveUpMs = 20000;
// The content counts as drawn once nothing but the caret changed for this long.
constexpr int kSettledMs = 1500;
// The memory figure is taken this long after the map.
constexpr int kRssAfterMs = 500;

pid_t g_xvfb = 0;

bool startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const QByteArray fd = QByteArray::number(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                        nullptr};
  const int spawned = posix_spawnp(&g_xvfb, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    g_xvfb = 0;
    return false;
  }
  QByteArray display;
  pollfd in{fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&in, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') display.append(c);
  ::close(fds[0]);
  if (display.isEmpty()) return false;
  qputenv("DISPLAY", ":" + display.trimmed());
  return true;
}

// What the X server reports of the programs' top-level windows: which are created and mapped, and
// every rectangle drawn into them (the DAMAGE extension), each as the bench received it.
struct Screen {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t pidAtom = 0;
  uint8_t damageEvent = 0;

  bool open() {
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) return false;
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const char name[] = "_NET_WM_PID";
    auto* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof(name) - 1, name), nullptr);
    if (!reply) return false;
    pidAtom = reply->atom;
    free(reply);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn, &xcb_damage_id);
    if (!damage || !damage->present) return false;
    damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
    // Creation and mapping of every top-level window.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);
    return true;
  }
  pid_t pidOf(xcb_window_t w) {
    auto* prop = xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (prop && xcb_get_property_value_length(prop) == 4) pid = pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(prop)));
    free(prop);
    return pid;
  }
};

// A text field's caret blinks for as long as it has the focus: a rectangle this thin is the caret
// (or a part of the window as small), not the window's content changing.
bool caretSized(const xcb_rectangle_t& r) { return r.width <= 8 && r.height <= 48; }

long rssKb(pid_t pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

struct Run {
  double mapped = -1;     // the window is mapped
  double firstPaint = -1; // the first thing is drawn into it
  double drawn = -1;      // the last change of its content, the caret aside
  long rss = -1;
};

Run runOnce(Screen& screen, const QStringList& command) {
  QList<QByteArray> args;
  for (const QString& a : command) args << a.toLocal8Bit();
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  Run run;
  QHash<xcb_window_t, xcb_damage_damage_t> damages;
  xcb_window_t ours = 0;
  const auto now = [&] { return clock.nsecsElapsed() / 1e6; };
  pollfd in{xcb_get_file_descriptor(screen.conn), POLLIN, 0};
  while (now() < kGiveUpMs) {
    // Settled: nothing but the caret has changed for a while, and the memory figure is taken.
    if (run.drawn >= 0 && run.rss >= 0 && now() - run.drawn > kSettledMs) break;
    if (run.mapped >= 0 && run.rss < 0 && now() - run.mapped >= kRssAfterMs) run.rss = rssKb(pid);
    while (xcb_generic_event_t* e = xcb_poll_for_event(screen.conn)) {
      const double t = now();
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        // Watched from its creation, so not even the first paint after the map is missed.
        const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
        const xcb_damage_damage_t d = xcb_generate_id(screen.conn);
        xcb_damage_create(screen.conn, d, c->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        damages.insert(c->window, d);
        xcb_flush(screen.conn);
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (!ours && screen.pidOf(m->window) == pid) {
          ours = m->window;
          run.mapped = t;
        }
      } else if (type == screen.damageEvent) {
        const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        if (ours && d->drawable == ours) {
          if (run.firstPaint < 0) run.firstPaint = t;
          if (!caretSized(d->area)) run.drawn = t;
        }
      }
      free(e);
    }
    if (xcb_connection_has_error(screen.conn)) break;
    ::poll(&in, 1, 5);
  }
  for (xcb_damage_damage_t d : std::as_const(damages)) xcb_damage_destroy(screen.conn, d);
  xcb_flush(screen.conn);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Late events of this run's windows are not the next run's.
  while (xcb_generic_event_t* e = xcb_poll_for_event(screen.conn)) free(e);
  return run;
}

template <class T>
T median(QList<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("DISPLAY") && !startXvfb()) {
    std::fprintf(stderr, "bench_startup: no X display and no Xvfb\n");
    return 1;
  }
  Screen screen;
  if (!screen.open()) {
    std::fprintf(stderr, "bench_startup: cannot reach the X display\n");
    return 1;
  }
  const QString dir = QCoreApplication::applicationDirPath();
  // A loopback port where nothing listens: the sign-in window needs no back end to show.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 closed = probe.serverPort();
  probe.close();
  // A settings folder of its own: no remembered session, no tour, the same every run.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const QStringList program{dir + "/tavlen", "--api-base", QString("http://127.0.0.1:%1/api").arg(closed)};
  const QStringList bare{dir + "/bench_bare_window"};

  QList<double> programMs, bareMs, programFirst, bareFirst, programDrawn;
  QList<long> programRss, bareRss;
  // One run of each first, not counted: the files both read are in the page cache for all.
  runOnce(screen, program);
  runOnce(screen, bare);
  for (int i = 0; i < kRuns; ++i) {
    const Run p = runOnce(screen, program);
    const Run b = runOnce(screen, bare);
    if (p.mapped < 0 || b.mapped < 0 || p.drawn < 0 || b.firstPaint < 0) {
      std::fprintf(stderr, "bench_startup: a window never showed or was never drawn\n");
      return 1;
    }
    programMs << p.mapped;
    bareMs << b.mapped;
    programFirst << p.firstPaint;
    bareFirst << b.firstPaint;
    programDrawn << p.drawn;
    programRss << p.rss;
    bareRss << b.rss;
  }
  std::printf("first window, program median: %.1f ms\n", median(programMs));
  std::printf("first window, bare median: %.1f ms\n", median(bareMs));
  std::printf("first window, ratio to bare: %.2f\n", median(programMs) / median(bareMs));
  std::printf("first paint, program median: %.1f ms\n", median(programFirst));
  std::printf("first paint, bare median: %.1f ms\n", median(bareFirst));
  std::printf("first paint, ratio to bare: %.2f\n", median(programFirst) / median(bareFirst));
  std::printf("sign-in drawn, program median: %.1f ms\n", median(programDrawn));
  std::printf("sign-in drawn, ratio to bare first paint: %.2f\n", median(programDrawn) / median(bareFirst));
  std::printf("sign-in rss, program median: %.1f MB\n", median(programRss) / 1024.0);
  std::printf("sign-in rss, bare median: %.1f MB\n", median(bareRss) / 1024.0);
  std::printf("sign-in rss, ratio to bare: %.2f\n", double(median(programRss)) / double(median(bareRss)));
  std::fflush(stdout);
  xcb_disconnect(screen.conn);
  if (g_xvfb) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
  }
  return 0;
}
