/*
 * Starts the development back end. It reads the command-line options, stops with exit code 2 on
 * any value out of range, builds a DevServer with every route group, applies the options to it and
 * listens on 127.0.0.1. On Unix, SIGINT and SIGTERM reach the Qt event loop through a socket pair,
 * so the application quits through its normal path. Request logging goes to stderr. The single
 * "listening on" line is what this code writes to stdout.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "dev_server.h"
#include "routes.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Both ends of the socket pair. The signal handler writes to [1] and the notifier watches [0].
// Both stay -1 until quitOnSignals creates them.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it makes a single write() call, which may be used there. The value of
// the byte does not matter; writing it only makes [0] readable. The result of write() is
// discarded.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop, so the server closes its sockets on the way out.
void quitOnSignals(QCoreApplication& app) {
  // If the socket pair cannot be made, no handlers are installed, and both signals keep their
  // default action of ending the process at once.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  // Parented to app, so it is deleted along with the application. It fires on the event loop when
  // the handler's byte arrives.
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // With SA_RESTART, system calls that the signal interrupts are resumed instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace
#endif

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tavlen-devserver");
#ifdef Q_OS_UNIX
  quitOnSignals(app);
#endif

  QCommandLineParser parser;
  parser.setApplicationDescription("Development back end for Tavlen on 127.0.0.1.");
  parser.addHelpOption();
  // The default of "0" leaves the choice of port to the operating system. The port in use is then
  // reported through apiBase below.
  parser.addOption({"port", "Port to listen on (0 picks a free one).", "N", "0"});
  parser.addOption({"long-texts", "Send every name and text N characters long (10000 the longest trial), with line breaks.",
                    "N", "0"});
  parser.addOption({"unquoted", "Answer the coin SYMBOL with a null price (a coin not quoted yet).", "SYMBOL"});
  parser.addOption({"change-row",
                    "Change one row of every good answer under PATH: the objects whose KEY is the text ID get MEMBER "
                    "set to the JSON value (left out when none is given, null with null), or with no MEMBER the "
                    "whole row put in its place, e.g. '/api/3004/assets|symbol=ETH|priceChange1h=\"2.5\"'. May be "
                    "given more than once.",
                    "PATH|KEY=ID|MEMBER=JSON"});
  parser.addOption({"close-lag",
                    "Carry out a futures close MS milliseconds after answering it, listing the position unchanged "
                    "until then, as a live exchange's positions trail a market close.",
                    "MS", "0"});
  parser.addOption({"access-lifetime",
                    "Issue access tokens that run out after SECONDS (900 by default), to try a session past its "
                    "token's life without waiting a quarter of an hour.",
                    "SECONDS", "900"});
  // process() deals with --help and with unknown options itself, and exits before the checks below
  // run.
  parser.process(app);
  bool ok = false;
  const uint port = parser.value("port").toUInt(&ok);
  // toUInt accepts values up to 4294967295. This bound keeps the later quint16 cast from wrapping;
  // for example, 70000 would otherwise become 4464.
  if (!ok || port > 65535) {
    std::fprintf(stderr, "invalid --port: %s\n", qPrintable(parser.value("port")));
    return 2;
  }

  const int closeLag = parser.value("close-lag").toInt(&ok);
  // Allowed range is 0 to 600000 ms, which is at most ten minutes.
  if (!ok || closeLag < 0 || closeLag > 600000) {
    std::fprintf(stderr, "invalid --close-lag: %s\n", qPrintable(parser.value("close-lag")));
    return 2;
  }

  const int accessLifetime = parser.value("access-lifetime").toInt(&ok);
  // Allowed range is 1 second to 86400 seconds, which is one day.
  if (!ok || accessLifetime < 1 || accessLifetime > 86400) {
    std::fprintf(stderr, "invalid --access-lifetime: %s\n", qPrintable(parser.value("access-lifetime")));
    return 2;
  }

  DevServer server;
  installAllRoutes(server);
  server.setAccessLifetime(accessLifetime);
  server.setRequestLog(stderr);
  // Unlike the checked options, a non-numeric --long-texts is not rejected, because toInt returns
  // 0 for it.
  server.setLongTexts(parser.value("long-texts").toInt());
  server.setUnquoted(parser.value("unquoted"));
  // Each --change-row is parsed on its own. The first malformed one stops startup with exit code
  // 2. Valid changes are applied in command-line order.
  for (const QString& given : parser.values("change-row")) {
    QString error;
    std::optional<DevServer::RowChange> change = DevServer::readRowChange(given, &error);
    if (!change) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 2;
    }
    server.changeRow(std::move(*change));
  }
  server.state().closeLagMs = closeLag;
  // A return of 0 counts as a failure to bind. Exit code 1 keeps this case apart from bad options,
  // which exit with 2.
  if (server.listen(quint16(port)) == 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  // scripts/run reads the port from this one line.
  std::printf("listening on %s\n", qPrintable(server.apiBase()));
  // Flushed at once because stdout to a pipe is block-buffered, and app.exec() does not return
  // while the reader waits for this line.
  std::fflush(stdout);
  return app.exec();
}
