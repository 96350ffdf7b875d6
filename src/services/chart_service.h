#pragma once
#include <QString>
#include <exception>

#include <QCoro/QCoroTask>

// Writing or opening a chart page failed.
struct ChartOpenError : std::exception {
  explicit ChartOpenError(QString m) : message(std::move(m)) {}
  QString message;
  const char* what() const noexcept override { return "chart page not opened"; }
};

// The price chart of a market symbol comes from the outside chart provider's advanced-chart
// embed: the program writes a small page that loads it and opens the page in the browser.
class ChartService {
 public:
  // The page for a provider symbol ("BTCUSD") in the dark or the light look.
  static QString embedHtml(const QString& providerSymbol, bool dark);

  // Writes the page for the symbol (quoted against US dollars) and opens it in the default
  // browser. Throws ChartOpenError when the page can't be written or the browser not started.
  static QCoro::Task<> openAdvancedChart(QString symbol, bool dark);
  // The same for a provider symbol as it is ("BTCUSDT"), for the in-app chart's browser fallback.
  static QCoro::Task<> openProviderChart(QString providerSymbol, bool dark);

  // Where the page of a symbol goes: the program's private folder in the temporary folder,
  // "tavlen_chart_" + the symbol's lower-case letters and digits + "_dark.html" or "_light.html".
  static QString chartFilePath(const QString& symbol, bool dark);
  // The private folder itself (made on first use, owner-only, never a link).
  static QString chartFolder();

  // The provider's addresses and the fear-and-greed source's name: build settings.
  static QString providerHome();
  static QString providerScriptHost();
  static QString fearGreedSource();

 private:
  static QCoro::Task<> writeAndOpen(QString fileSymbol, QString providerSymbol, bool dark);
};
