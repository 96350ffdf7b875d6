#pragma once
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/charts/chart_hover.h"
#include "widgets/charts/chart_value_header.h"

class QPainter;
class QBoxLayout;
class QAbstractButton;
class ChartHoverArea;
class TextLabel;
class Spinner;

// The smoothed value line with axes, gradient fill and a hover crosshair, shared by the wallet
// chart and the net-worth chart. Everything it draws comes from its inputs; paint lays it all out
// afresh. A chart that repaints often for the pointer alone draws the base once (paintBase) and
// then only paintHover over it.
struct PortfolioLinePainter {
  QColor ink;
  std::optional<double> hoverX;
  QList<WalletChartPoint> points;  // reply order, never sorted
  QColor tooltipColor;
  QString range;  // "24h" gives hour labels; "all" starts the line from zero
  int currencyVersion = 0;

  PortfolioLinePainter(QColor ink, std::optional<double> hoverX, QList<WalletChartPoint> points,
                       QColor tooltipColor, QString range);

  static QColor lineColor() { return QColor(0xFF7C73FFu); }

  // Everything paint works out before drawing.
  struct Geometry {
    bool drawable = false;  // there is a plot box
    double lo = 0, hi = 1;
    QStringList valueLabels;
    double labelWidth = 0;  // L, the widest value label
    double left = 0, width = 0, height = 0, bottom = 0;
    int shift = 0;  // 1 when a zero leads the series
    QList<double> series;
    QList<QPointF> curve;  // empty with fewer than two values
  };
  Geometry layout(const QSizeF& size) const;
  void paint(QPainter& p, const QSizeF& size) const;
  void paintBase(QPainter& p, const QSizeF& size, const Geometry& g) const;
  void paintHover(QPainter& p, const QSizeF& size, const Geometry& g) const;

  // The arithmetic, on its own for tests and for the net-worth chart.
  static QPair<double, double> valueRange(const QList<double>& values);
  static int timeLabelCount(double plotWidth, double firstLabelWidth);
  static int timeLabelIndex(int j, int labelCount, int pointCount);
  static int smoothingWindow(int seriesLength);
  static QList<double> _smoothed(const QList<double>& values, int window);
  // The point nearest to hoverX (the first of equally near ones), or nothing left of left − 8.
  static std::optional<int> nearestPoint(double hoverX, double left, double plotWidth, int shift, int pointCount,
                                         int seriesLength);
  static QPainterPath curvePath(const QList<QPointF>& points);
  QString _fmtTime(const QDateTime& t) const;
  static QString _fmtStamp(const QDateTime& t);
};

// The body of a value chart card: the chart area, or a centred state page with a spinner, a
// message and "Retry". Object names start with the given prefix ("<prefix>Area", …).
struct ChartCardBody {
  QWidget* box;
  class QStackedLayout* pages;
  ChartHoverArea* area;
  QWidget* statePage;
  Spinner* spinner;
  TextLabel* message;
  QAbstractButton* retry;
  static ChartCardBody make(QWidget* parent, int height, const QString& prefix,
                            std::function<void(QPainter&, const QSizeF&, std::optional<double>)> paint);
  // Shows the chart, or the state page with what is set.
  void show(bool chart, bool spinner, const QString& message, bool retry) const;
  // Before there is data: the load's error over Retry, or the spinner; true when it showed one.
  // With data it shows nothing and leaves the rest to the card.
  bool showUnloaded(const std::optional<QString>& error, bool loaded) const;
};

// The tooltip colour of the value charts: the ink at 10 % over the card's surface, made opaque.
QColor chartTooltipColor(const QWidget* w);

// The "Portfolio Value" card: the value of the user's on-chain wallets over a chosen range, for
// all of them or for one, with a hover crosshair. It loads its own history, and again, behind the
// series shown, when it is shown again or the parent's list gains or loses a wallet.
class WalletChart : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  explicit WalletChart(JsonRead::Rows<Wallet> wallets = {}, QWidget* parent = nullptr);

  // The parent's new list; a chosen wallet that is no longer there returns the card to all wallets.
  // Wallets the list left out unread are counted in the pop-up, which says how many.
  void setWallets(JsonRead::Rows<Wallet> wallets);

  QString range() const { return _range; }
  std::optional<QString> walletId() const { return _walletId; }
  std::optional<WalletChartData> data() const {
    return m_chart.hasValue() ? std::optional<WalletChartData>(*m_chart.lastValue()) : std::nullopt;
  }
  // The failure shown in place of the chart: none while a series is shown, also a stale one.
  std::optional<QString> error() const {
    return m_chart.isFailed() && !m_chart.hasValue() ? std::optional<QString>(m_chart.error()) : std::nullopt;
  }
  ChartHoverArea* hoverArea() const { return m_area; }
  // The change chip's text and direction as shown ("$50 (25.00%)").
  QString changeText() const;
  bool changeIsUp() const;
  // The message the body shows in place of a chart (empty while the chart or spinner shows).
  QString bodyMessage() const;

  void _setType(const QString& key);
  void _setWallet(std::optional<QString> id);
  void _load();
  // Not over a read still out: it answers for what is shown, and outdating it would hide a back end
  // that hangs.
  void refreshQuietly() override {
    if (!m_chart.isReading()) _load();
  }

  static QString rangeCaption(const QString& key);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad();
  void _reload();
  void render();
  void paintChart(QPainter& p, const QSizeF& size, std::optional<double> hoverX);
  void openWalletMenu();

  JsonRead::Rows<Wallet> m_wallets;
  bool m_walletsGiven = false;  // a real list came (an empty one at creation is a placeholder)
  QString _range = "1w";
  std::optional<QString> _walletId;
  // The series of the range and wallet chosen; a read that fails keeps it, and the line over it
  // says it is from before.
  LoadState<WalletChartData> m_chart;
  QWidget* m_staleLine = nullptr;

  QBoxLayout* m_topRow;
  ChartValueHeader m_head{};
  QWidget* m_chips;
  QList<QAbstractButton*> m_rangeButtons;
  QWidget* m_selectorGap;
  QAbstractButton* m_selector;
  QWidget* m_bodyBox;
  class QStackedLayout* m_bodyPages;
  QWidget* m_statePage;
  ChartHoverArea* m_area;
  Spinner* m_spinner;
  TextLabel* m_message;
  QAbstractButton* m_retry;

  // The base picture of the chart, drawn again only when what it shows changes.
  ChartBaseCache m_base;
  std::optional<PortfolioLinePainter::Geometry> m_geometry;
};
