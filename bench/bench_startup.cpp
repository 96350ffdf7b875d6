// Start-up against a bare Qt window: the program (its sign-in window, the API base at a closed
// loopback port) and a bare one-widget window are started in turn under the same X display, ten
// runs each. A run's time is from the start of the process to its window being mapped, found by
// asking the X server every 2 ms; its memory is the resident set half a second after that. Prints
// the medians' ratios. Runs under the display in DISPLAY, or an Xvfb of its own when there is none.
// Not part of the test run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {
constexpr int kRuns = 10;
constexpr int kPollUs = 2000;
constexpr int kGiveUpMs = 20000;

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

// The top-level window of a process that is mapped, if there is one yet.
struct Screen {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t pidAtom = 0;

  bool open() {
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) return false;
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const char name[] = "_NET_WM_PID";
    auto* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof(name) - 1, name), nullptr);
    if (!reply) return false;
    pidAtom = reply->atom;
    free(reply);
    return true;
  }
  bool mapped(pid_t pid) {
    auto* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
    if (!tree) return false;
    bool found = false;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && !found; ++i) {
      auto* attrs = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, kids[i]), nullptr);
      const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attrs);
      if (!viewable) continue;
      auto* prop = xcb_get_property_reply(conn, xcb_get_property(conn, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                          nullptr);
      if (prop && xcb_get_property_value_length(prop) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(prop)) == uint32_t(pid))
        found = true;
      free(prop);
    }
    free(tree);
    return found;
  }
};

long rssKb(pid_t pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

struct Run {
  double ms = -1;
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
  while (clock.elapsed() < kGiveUpMs) {
    if (screen.mapped(pid)) {
      run.ms = clock.nsecsElapsed() / 1e6;
      break;
    }
    usleep(kPollUs);
  }
  if (run.ms >= 0) {
    QThread::msleep(500);
    run.rss = rssKb(pid);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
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

  QList<double> programMs, bareMs;
  QList<long> programRss, bareRss;
  // One run of each first, not counted: the files both read are in the page cache for all.
  runOnce(screen, program);
  runOnce(screen, bare);
  for (int i = 0; i < kRuns; ++i) {
    const Run p = runOnce(screen, program);
    const Run b = runOnce(screen, bare);
    if (p.ms < 0 || b.ms < 0) {
      std::fprintf(stderr, "bench_startup: a window never showed\n");
      return 1;
    }
    programMs << p.ms;
    bareMs << b.ms;
    programRss << p.rss;
    bareRss << b.rss;
  }
  std::printf("first window, program median: %.1f ms\n", median(programMs));
  std::printf("first window, bare median: %.1f ms\n", median(bareMs));
  std::printf("first window, ratio to bare: %.2f\n", median(programMs) / median(bareMs));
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
