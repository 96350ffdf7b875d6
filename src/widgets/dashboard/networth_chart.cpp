/*
 * Builds the "Net Worth" card: a value header with line/candle and range chips, a stale line, and
 * a chart body that paints through a cached base picture. Each load goes through m_loader for the
 * selected range (ExchangeService when none is given) and is stamped with a generation in m_chart.
 * Only the latest answer for the still-selected range is applied. A successful answer also builds
 * the candles once and clears the cached base, and render() then picks what the body shows.
 * paintChart draws the line or candle painter through m_base under a key of every input, so moving
 * the pointer redraws only the hover.
 */
#include "widgets/dashboard/networth_chart.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "services/exchange_service.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/common/load_views.h"
#include "ui/theme.h"
#include "widgets/charts/chart_hover.h"
#include "ui/date_text.h"
#include "widgets/charts/chart_value_header.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/surface_card.h"
#include "widgets/common/dialog_controls.h"
#include "ui/tool_tip.h"

namespace {
const QList<QPair<QString, QString>> kNetWorthRanges = {
    {"1d", "1D"}, {"1w", "1W"}, {"1m", "1M"}, {"3m", "3M"}, {"all", "ALL"}};
constexpr int kNetWorthChartHeight = 220;
}  // namespace

NetWorthChart::NetWorthChart(QWidget* parent, Loader loader) : QWidget(parent), m_loader(std::move(loader)) {
  setObjectName("netWorthChart");
  // The default loader is used when the caller passes none.
  if (!m_loader)
    m_loader = [](QString range) -> QCoro::Task<ReadPair<WalletChartData>> {
      ExchangeService service;
      co_return co_await service.networthHistory(range);
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  m_head = ChartValueHeader::make(
      this, QStringLiteral("Net Worth"), QStringLiteral("Wallets + exchanges combined"),
      new GlyphView(MI::language, 18, [](const AppColors&) { return AppColors::accent(); }));
  m_head.value->setObjectName("netWorthChartValue");

  // The view switch and the range chips; the header wraps them under the figures when narrow.
  auto* controls = new QWidget(this);
  auto* right = new QHBoxLayout(controls);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(4);
  // The line chip comes first and the candle chip second. render() relies on this order when it
  // treats index 1 as the candle view.
  for (bool candles : {false, true}) {
    ChipStyle iconStyle = Chip::range();
    iconStyle.iconPx = 17;
    iconStyle.iconGap = 0;
    auto* chip = new Chip(QString(), iconStyle, controls);
    chip->setIcon(candles ? MI::candlestick_chart : MI::show_chart);
    setPlainToolTip(chip, candles ? QStringLiteral("Candles") : QStringLiteral("Line"));
    chip->setObjectName(candles ? "netWorthCandles" : "netWorthLine");
    connect(chip, &QAbstractButton::clicked, this, [this, candles] { setCandleView(candles); });
    right->addWidget(chip);
    m_viewChips << chip;
  }
  right->addSpacing(8);
  // The chips follow the order of kNetWorthRanges, which render() indexes in parallel to mark the
  // selected one.
  m_rangeChips = ChartValueHeader::addRangeChips(right, controls, kNetWorthRanges, "netWorthRange_",
                                                 [this](const QString& key) { _setType(key); });
  // Figures on the left, controls pushed right; narrow, the controls go under the figures.
  m_topRow = m_head.topRow(controls, Qt::AlignTop | Qt::AlignLeft);
  column->addLayout(m_topRow);
  column->addSpacing(16);
  // Retry on the stale line runs the same load as the body's retry button.
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "netWorthChart", [this] { _load(); });
  stale.text->setText(QStringLiteral("Net worth could not be refreshed. The chart is from before."));
  m_staleLine = stale.view;
  column->addWidget(m_staleLine);

  m_body = ChartCardBody::make(this, kNetWorthChartHeight, "netWorthChart",
                               [this](QPainter& p, const QSizeF& s, std::optional<double> x) { paintChart(p, s, x); });
  connect(m_body.retry, &QAbstractButton::clicked, this, [this] { _load(); });
  column->addWidget(m_body.box);

  // A theme or currency change alters the colours and the formatted axis labels, so the cached
  // base is dropped and redrawn.
  ThemeController::mode().listen(this, [this] {
    m_base.clear();
    render();
  });
  Currency::notifier().listen(this, [this] {
    m_base.clear();
    render();
  });
  render();
  _load();
}

QString NetWorthChart::caption(const QString& key) {
  if (key == "1d") return QStringLiteral("past 24h");
  if (key == "1w") return QStringLiteral("this week");
  if (key == "1m") return QStringLiteral("this month");
  if (key == "3m") return QStringLiteral("past 3 months");
  // Any key not listed, "all" among them, reads "all time".
  return QStringLiteral("all time");
}

QString NetWorthChart::headerCaption(const QString& key, const QList<WalletChartPoint>& points) {
  // The figure is the last recorded snapshot, not the live total over the dashboard: say when.
  if (points.isEmpty()) return caption(key);
  return caption(key) + QString::fromUtf8(" \u00b7 as of ") +
         DateText::monthDayTime(points.last().t, QDate::currentDate().year());
}

// Each accessor returns an empty string while its widget is hidden, so a hidden stale value is
// never reported.
QString NetWorthChart::valueText() const { return m_head.value->isVisibleTo(this) ? m_head.value->text() : QString(); }
QString NetWorthChart::changeText() const { return m_head.changeRow->isVisibleTo(this) ? m_head.chip->label() : QString(); }
bool NetWorthChart::changeIsUp() const { return m_head.chip->isUp(); }
QString NetWorthChart::bodyMessage() const { return m_body.message->isVisibleTo(this) ? m_body.message->text() : QString(); }

void NetWorthChart::_setType(const QString& key) {
  // Picking the range already selected does nothing, so no extra load starts.
  if (key == _type) return;
  _type = key;
  // The old range's series and candles are dropped, so the body shows loading rather than another
  // range's history under the new chip.
  m_chart.forget();
  m_candles.reset();
  render();
  _load();
}

void NetWorthChart::setCandleView(bool candles) {
  // Switching views loads nothing, because the candles are already built with each answer. Only
  // the cached picture has to be redrawn.
  if (candles == _candleView) return;
  _candleView = candles;
  m_base.clear();
  render();
}

void NetWorthChart::_load() { doLoad(); }

QCoro::Task<> NetWorthChart::doLoad() {
  // What is drawn stays until the answer; a range change or Retry drops an older answer by its
  // number.
  const int generation = m_chart.beginQuiet();
  const QString range = _type;
  // The widget can be destroyed during the await. The guard is checked before any member is
  // touched.
  QPointer<NetWorthChart> self(this);
  ReadPair<WalletChartData> answer;
  try {
    answer = co_await m_loader(range);
  } catch (...) {
    answer = {std::nullopt, std::nullopt};
  }
  // The answer is dropped if the widget is gone, if a newer load began, or if the range changed
  // while it was out.
  if (!self || !m_chart.isCurrent(generation) || range != _type) co_return;
  if (answer.first) {
    m_chart.succeed(*answer.first);
    // The candles are built once per answer and held by shared pointer, so painting never rebuilds
    // them.
    m_candles = std::make_shared<const QList<NetWorthCandle>>(aggregateCandles(m_chart.lastValue()->points));
    m_base.clear();
  } else {
    m_chart.fail(answer.second.value_or(QStringLiteral("Could not load net worth.")));
  }
  render();
}

void NetWorthChart::render() {
  for (int i = 0; i < m_rangeChips.size(); ++i) m_rangeChips[i]->setSelected(kNetWorthRanges[i].first == _type);
  for (int i = 0; i < m_viewChips.size(); ++i) {
    m_viewChips[i]->setSelected((i == 1) == _candleView);
  }
  const WalletChartData* data = m_chart.lastValue();
  const QList<WalletChartPoint> points = data ? data->points : QList<WalletChartPoint>{};
  m_head.show(points, headerCaption(_type, points));
  if (m_staleLine) m_staleLine->setVisible(m_chart.isStale());
  // Returns when the body shows a spinner or error instead. Past this point data is dereferenced,
  // so this must return whenever no series is held.
  if (m_body.showUnloaded(error(), data != nullptr)) return;
  if (data->points.size() < 2)
    m_body.show(false, false, QStringLiteral("Net-worth history is building up.\nCheck back soon for the curve."), false);
  else if (_candleView && (!m_candles || m_candles->size() < 2))
    m_body.show(false, false,
                QStringLiteral("Not enough snapshots in this window to build candles.\nTry a longer period, or the line view."),
                false);
  else
    m_body.show(true, false, QString(), false);
}

QColor NetWorthChart::tooltipBg() const { return chartTooltipColor(this); }

void NetWorthChart::paintChart(QPainter& p, const QSizeF& size, std::optional<double> hoverX) {
  const WalletChartData* data = m_chart.lastValue();
  if (!data) return;
  const QColor ink = AppColors::of(this).text();
  const qreal dpr = devicePixelRatioF();
  // Cache key for the base picture: the points' storage address, the range, the view, the size,
  // the ink colour, the currency revision and the pixel ratio. Any change redraws the base.
  const QString key = QString("%1|%2|%3|%4x%5|%6|%7|%8")
                          .arg(quintptr(data->points.constData()))
                          .arg(_type)
                          .arg(_candleView)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(ink.name(QColor::HexArgb))
                          .arg(Currency::notifier().value())
                          .arg(dpr);
  // The series, axes and candles are drawn once per input; a pointer move draws only the
  // crosshair over that picture.
  if (_candleView)
    m_base.paint(p, size, dpr, key, PortfolioCandlePainter(ink, m_candles, hoverX, tooltipBg()), m_candleGeometry);
  else
    m_base.paint(p, size, dpr, key, PortfolioLinePainter(ink, hoverX, data->points, tooltipBg(), lineRange(_type)),
                 m_lineGeometry);
}

void NetWorthChart::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Below 640 px wide, the controls move under the figures.
  ChartValueHeader::stackTopRow(m_topRow, width() < 640);
}

void NetWorthChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Paints the card's surface behind the child widgets.
  SurfaceCard::paintCard(p, this, 14, 0.08);
}
