#pragma once
#include <QPointer>
#include <QWidget>

class Spinner;
class WebView;

// The chart of one market symbol inside the application: the provider's page in a web view,
// built once when the chart is first shown (for the theme in force then), with a spinner over it
// until the page reports that it has loaded. Where the installation has no web engine, the frame
// offers to open the chart in the browser instead; the hosting screen keeps working either way.
class InlineSymbolChart : public QWidget {
  Q_OBJECT
 public:
  InlineSymbolChart(QString symbol, double height, QWidget* parent = nullptr);

  // The provider symbol of a market symbol: upper case, letters and digits only, quoted against
  // USDT unless it already names a dollar quote (btc → BTCUSDT, eth-usd → ETHUSD).
  static QString tvSymbol(const QString& symbol);

  QString symbol() const { return m_symbol; }
  bool initialised() const { return m_initialised; }
  bool loaded() const { return m_loaded; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void initialise();
  void buildBrowserFallback();
  void openInBrowser();
  void layoutChildren();

  QString m_symbol;
  double m_height;
  bool m_initialised = false;
  bool m_loaded = false;
  bool m_opening = false;
  WebView* m_view = nullptr;
  Spinner* m_spinner = nullptr;
};
