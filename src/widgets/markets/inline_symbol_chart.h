#pragma once
#include <QWidget>

// The chart of one market symbol inside the application. This build has no web view to show
// the provider's page in, so the frame says that the chart opens in the browser and offers a
// button that does so; the screens that host it keep working around it.
class InlineSymbolChart : public QWidget {
  Q_OBJECT
 public:
  InlineSymbolChart(QString symbol, double height, QWidget* parent = nullptr);

  // The provider symbol of a market symbol: upper case, letters and digits only, quoted against
  // USDT unless it already names a dollar quote (btc → BTCUSDT, eth-usd → ETHUSD).
  static QString tvSymbol(const QString& symbol);

  QString symbol() const { return m_symbol; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void openInBrowser();

  QString m_symbol;
  double m_height;
  bool m_opening = false;
};
