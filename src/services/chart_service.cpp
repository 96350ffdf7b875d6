/*
 * Builds a page that loads the chart provider's advanced-chart script for one symbol and opens it
 * in the default browser. writeAndOpen runs the chain in order: chartFolder makes a per-user
 * folder, privateFolder checks it before anything is written, chartFilePath names the file,
 * embedHtml renders the page, and a worker thread writes it through QSaveFile. Only after that is
 * the file handed to registerOwnFile and openUrl. The provider's addresses are build settings that
 * default to empty strings, and a failed check, write or launch raises ChartOpenError.
 */
#include "services/chart_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <memory>

#include <QCoro/QCoroThread>

#include "services/open_url/open_url.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef TAVLEN_CHART_HOME
#define TAVLEN_CHART_HOME ""
#endif
#ifndef TAVLEN_CHART_SCRIPT_HOST
#define TAVLEN_CHART_SCRIPT_HOST ""
#endif
#ifndef TAVLEN_FEAR_GREED_SOURCE
#define TAVLEN_FEAR_GREED_SOURCE ""
#endif

namespace {

const QString kEmbedPath = QStringLiteral("/external-embedding/embed-widget-advanced-chart.js");

// A JSON string that is also safe inside a script element: no "<", ">" or "&" survive as such.
QString scriptString(const QString& s) {
  // QJsonDocument escapes quotes, backslashes and control characters inside a one-element array;
  // mid then strips the brackets, so ["AB"] leaves "AB" with its quotes.
  QString json = QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact));
  json = json.mid(1, json.size() - 2);
  json.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
  return json;
}

QString fileSymbol(const QString& symbol) {
  QString out;
  // Only ASCII lower-case letters and digits survive, so "BTC-USD" and "btcusd" share one file,
  // and a symbol with neither gives "tavlen_chart__dark.html".
  for (const QChar c : symbol.toLower())
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// The folder must be a real directory of this user that nobody else can read or write into.
bool privateFolder(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat st{};
  // lstat does not follow links, so a link to a directory fails the S_ISDIR test; mode 0700
  // passes, while 0755 fails because 0755 & 077 is 055.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
  const QFileInfo fi(path);
  return fi.isDir() && !fi.isSymLink();
#endif
}

}  // namespace

QString ChartService::providerHome() { return QStringLiteral(TAVLEN_CHART_HOME); }
QString ChartService::providerScriptHost() { return QStringLiteral(TAVLEN_CHART_SCRIPT_HOST); }
QString ChartService::fearGreedSource() { return QStringLiteral(TAVLEN_FEAR_GREED_SOURCE); }

QString ChartService::embedHtml(const QString& providerSymbol, bool dark) {
  const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const QString background = dark ? QStringLiteral("#0D1117") : QStringLiteral("#F3F5F9");
  QString scriptHost = providerScriptHost();
  while (scriptHost.endsWith('/')) scriptHost.chop(1);
  // The symbol and the support host go in as escaped JSON strings, while the theme is one of two
  // fixed words. Multi-argument arg substitutes every marker in one pass, so a % in the symbol is
  // never taken for a marker.
  const QString config = QStringLiteral(
                             "{\n"
                             "      \"autosize\": true,\n"
                             "      \"symbol\": %1,\n"
                             "      \"interval\": \"D\",\n"
                             "      \"timezone\": \"Etc/UTC\",\n"
                             "      \"theme\": \"%2\",\n"
                             "      \"style\": \"1\",\n"
                             "      \"locale\": \"en\",\n"
                             "      \"allow_symbol_change\": true,\n"
                             "      \"calendar\": false,\n"
                             "      \"support_host\": %3\n"
                             "    }")
                             .arg(scriptString(providerSymbol), theme, scriptString(providerHome()));
  // Text in the title and in the href and src attributes is HTML-escaped; the config is not, since
  // scriptString has already made it safe inside the script element.
  return QStringLiteral(
             "<!DOCTYPE html>\n"
             "<html>\n"
             "<head>\n"
             "  <meta charset=\"utf-8\">\n"
             "  <title>%1 \u2014 Tavlen</title>\n"
             "  <style>html, body { height: 100%; margin: 0; background: %2; }</style>\n"
             "</head>\n"
             "<body>\n"
             "  <!-- TradingView Widget BEGIN -->\n"
             "  <div class=\"tradingview-widget-container\" style=\"height:100%;width:100%\">\n"
             "    <div class=\"tradingview-widget-container__widget\" "
             "style=\"height:calc(100% - 32px);width:100%\"></div>\n"
             "    <div class=\"tradingview-widget-copyright\"><a href=\"%3\" rel=\"noopener nofollow\" "
             "target=\"_blank\"><span class=\"blue-text\">Track all markets on TradingView</span></a></div>\n"
             "    <script type=\"text/javascript\" src=\"%4\" async>\n"
             "    %5\n"
             "    </script>\n"
             "  </div>\n"
             "  <!-- TradingView Widget END -->\n"
             "</body>\n"
             "</html>\n")
      .arg(providerSymbol.toHtmlEscaped(), background, providerHome().toHtmlEscaped(),
           (scriptHost + kEmbedPath).toHtmlEscaped(), config);
}

QString ChartService::chartFolder() {
#ifdef Q_OS_UNIX
  // The temporary folder is shared by every user here: the pages go into a folder of our own.
  const QString path = QDir::tempPath() + "/tavlen-" + QString::number(::geteuid());
#else
  const QString path = QDir::tempPath() + "/tavlen";
#endif
  // QFileInfo::exists follows links, so a dangling link reports false; the isSymLink test keeps
  // mkdir off such a path. Anything already at the path is left for privateFolder to judge.
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
    QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

QString ChartService::chartFilePath(const QString& symbol, bool dark) {
  return chartFolder() + "/tavlen_chart_" + fileSymbol(symbol) + (dark ? "_dark" : "_light") + ".html";
}

QCoro::Task<> ChartService::openAdvancedChart(QString symbol, bool dark) {
  // The file is named from the bare symbol, while the provider gets it quoted in dollars: "btc"
  // loads "BTCUSD" into tavlen_chart_btc_dark.html when dark.
  co_await writeAndOpen(symbol, symbol.toUpper() + "USD", dark);
}

QCoro::Task<> ChartService::openProviderChart(QString providerSymbol, bool dark) {
  co_await writeAndOpen(providerSymbol, providerSymbol, dark);
}

QCoro::Task<> ChartService::writeAndOpen(QString symbol, QString providerSymbol, bool dark) {
  const QString folder = chartFolder();
  if (!privateFolder(folder)) throw ChartOpenError("The chart folder is not private");
  const QString path = chartFilePath(symbol, dark);
  const QByteArray page = embedHtml(providerSymbol, dark).toUtf8();

  // Off the interface thread. The page is written beside its place and renamed over it, so a
  // link put where the page goes is replaced, never followed.
  auto ok = std::make_shared<bool>(false);
  std::unique_ptr<QThread> worker(QThread::create([path, page, ok] {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    // A short write is cancelled, leaving any earlier page at the path untouched, and ok stays
    // false.
    if (file.write(page) != page.size()) {
      file.cancelWriting();
      return;
    }
    *ok = file.commit();
  }));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  if (!*ok) throw ChartOpenError("The chart page could not be written");
  // openUrl is not tried when registerOwnFile answers false; either failure raises the same error.
  if (!registerOwnFile(path) || !openUrl(QUrl::fromLocalFile(path)))
    throw ChartOpenError("The browser could not be started");
}
