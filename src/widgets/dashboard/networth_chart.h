#pragma once
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/charts/chart_value_header.h"
#include "widgets/dashboard/networth_candle_chart.h"
#include "widgets/charts/wallet_chart.h"

class ChartHoverArea;
class Chip;
class QAbstractButton;
class QStackedLayout;
class Spinner;
class TextLabel;

// The "Net Worth" card: the combined value of wallets and exchange accounts over a chosen range,
// as a smoothed line or as candles, with a hover crosshair. It loads one series per range; an
// answer for a range no longer selected is dropped.
class NetWorthChart : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  using Loader = std::function<QCoro::Task<ReadPair<WalletChartData>>(QString range)>;
  explicit NetWorthChart(QWidget* parent = nullptr, Loader loader = {});

  QString type() const { return _type; }
  bool candleView() const { return _candleView; }
  std::optional<WalletChartData> data() const {
    return m_chart.hasValue() ? std::optional<WalletChartData>(*m_chart.lastValue()) : std::nullopt;
  }
  // The failure shown in place of the chart: none while a series is shown, also a stale one.
  std::optional<QString> error() const {
    return m_chart.isFailed() && !m_chart.hasValue() ? std::optional<QString>(m_chart.error()) : std::nullopt;
  }
  ChartHoverArea* hoverArea() const { return m_body.area; }
  std::shared_ptr<const QList<NetWorthCandle>> candles() const { return m_candles; }
  QString valueText() const;
  QString changeText() const;
  bool changeIsUp() const;
  QString bodyMessage() const;

  void _setType(const QString& key);
  void setCandleView(bool candles);
  void _load();
  // Shown again: the same load, which keeps the series shown until the new one comes.
  // Not over a read still out: it answers for what is shown, and outdating it would hide a back end
  // that hangs.
  void refreshQuietly() override {
    if (!m_chart.isReading()) _load();
  }

  static QString caption(const QString& key);
  // The caption beside the figure: the range, and the time of the snapshot the figure is.
  static QString headerCaption(const QString& key, const QList<WalletChartPoint>& points);
  // The line painter's range key: "24h" for a day.
  static QString lineRange(const QString& key) { return key == "1d" ? QStringLiteral("24h") : key; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad();
  void render();
  void paintChart(QPainter& p, const QSizeF& size, std::optional<double> hoverX);
  QColor tooltipBg() const;

  Loader m_loader;
  QString _type = QStringLiteral("1w");
  bool _candleView = false;
  // The range's series; a quiet read that fails keeps it, said to be from before.
  LoadState<WalletChartData> m_chart;
  // The history shown is from before a read that failed: the line over it says so.
  QWidget* m_staleLine = nullptr;
  std::shared_ptr<const QList<NetWorthCandle>> m_candles;

  class QBoxLayout* m_topRow;
  ChartValueHeader m_head{};
  QList<Chip*> m_rangeChips;
  QList<Chip*> m_viewChips;
  ChartCardBody m_body{};

  ChartBaseCache m_base;
  std::optional<PortfolioLinePainter::Geometry> m_lineGeometry;
  std::optional<PortfolioCandlePainter::Geometry> m_candleGeometry;
};
