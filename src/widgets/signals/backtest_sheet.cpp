#include "widgets/signals/backtest_sheet.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "services/signal_service.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/kit/chip.h"
#include "widgets/signals/signal_controls.h"

namespace {
constexpr double kEqLeft = 34, kEqRight = 6, kEqTop = 8, kEqBottom = 6;
constexpr int kEquityHeight = 150;
constexpr int kSampleHeight = 220;
constexpr int kBacktestWidth = 620;

QString rLabel(double v) { return (v >= 0 ? "+" : "") + QString::number(v, 'f', 1) + "R"; }

// The equity card's drawing surface.
class EquityView : public QWidget {
 public:
  EquityView(EquityPainter painter, QWidget* parent) : QWidget(parent), m_painter(std::move(painter)) {
    setFixedHeight(kEquityHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_painter.paint(p, size());
  }

 private:
  EquityPainter m_painter;
};

// One sample's drawing, from the server's SVG: drawn statically (no scripts), scaled to fit.
class SampleView : public QWidget {
 public:
  SampleView(const QString& svg, QWidget* parent) : QWidget(parent), m_svg(svg.toUtf8()) {
    setObjectName("backtestSampleChart");
    setFixedHeight(kSampleHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QSvgRenderer r(m_svg);
    if (!r.isValid()) return;
    QSizeF s = r.defaultSize();
    if (s.isEmpty()) s = size();
    s.scale(size(), Qt::KeepAspectRatio);
    r.render(&p, QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s));
  }

 private:
  QByteArray m_svg;
};

TextLabel* backtestText(const QString& text, double px, int weight, double alpha, QWidget* parent) {
  return TextLabel::styled(text, px, weight, alpha, parent, true);
}
}  // namespace

// ---- the equity painter

std::optional<EquityPainter::Geometry> EquityPainter::geometry(QSizeF size) const {
  if (!m_points || m_points->size() < 2) return std::nullopt;
  const double w = size.width() - (kEqLeft + kEqRight), h = size.height() - (kEqTop + kEqBottom);
  if (w <= 0 || h <= 0) return std::nullopt;
  double lo = 0, hi = 0;
  for (const BacktestEquityPoint& pt : *m_points) {
    lo = std::min(lo, pt.cumulativeR);
    hi = std::max(hi, pt.cumulativeR);
  }
  if (hi - lo < 0.0001) {
    hi += 1;
    lo -= 1;
  } else {
    const double pad = (hi - lo) * 0.12;
    hi += pad;
    lo -= pad;
  }
  Geometry g;
  g.lo = lo;
  g.hi = hi;
  auto y = [&](double v) { return kEqTop + h - (v - lo) / (hi - lo) * h; };
  g.zeroY = y(0);
  const int n = int(m_points->size());
  for (int i = 0; i < n; ++i) g.curve.append(QPointF(kEqLeft + double(i) / (n - 1) * w, y((*m_points)[i].cumulativeR)));
  g.labels = {rLabel(hi), rLabel(lo)};
  return g;
}

void EquityPainter::paint(QPainter& p, QSizeF size) const {
  const auto g = geometry(size);
  if (!g) return;
  const double right = size.width() - kEqRight;
  p.save();
  QColor zero = m_ink;
  zero.setAlphaF(0.18);
  p.setPen(QPen(zero, 1));
  p.drawLine(QPointF(kEqLeft, g->zeroY), QPointF(right, g->zeroY));
  QColor label = m_ink;
  label.setAlphaF(0.30);
  p.setPen(label);
  QFont f = Fonts::ui(9);
  p.setFont(f);
  const QFontMetricsF fm(f);
  const double h = size.height() - (kEqTop + kEqBottom);
  const double ys[2] = {kEqTop, kEqTop + h};
  for (int i = 0; i < 2; ++i)
    p.drawText(QPointF(2, ys[i] - fm.height() / 2 + fm.ascent()), g->labels[i]);
  QPainterPath curve(g->curve.first());
  for (int i = 1; i < g->curve.size(); ++i) curve.lineTo(g->curve[i]);
  QPainterPath fill = curve;
  fill.lineTo(right, g->zeroY);
  fill.lineTo(kEqLeft, g->zeroY);
  fill.closeSubpath();
  QColor tint = m_line;
  tint.setAlphaF(0.12);
  p.fillPath(fill, tint);
  QPen pen(m_line, 1.8);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
  p.restore();
}

bool EquityPainter::shouldRepaint(const EquityPainter& old) const {
  if (old.m_points != m_points) return true;
  return old.m_line != m_line;
}

// ---- the sheet

BacktestSheet::BacktestSheet(UserStrategy strategy, QWidget* parent)
    : SurfaceCard(parent, 18), m_strategy(std::move(strategy)) {
  setObjectName("backtestSheet");
  setMinimumWidth(kBacktestWidth);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 16, 20, 20);
  lay->setSpacing(12);
  SignalControls::addSheetHeader(lay, this, "Backtest", m_strategy.name, "backtestClose", [this] { closeOverlay(this); });
  m_chips = new QVBoxLayout;
  lay->addLayout(m_chips);
  m_body = new QVBoxLayout;
  lay->addLayout(m_body, 1);
  render();
  _run();
}

void BacktestSheet::_pick(int days) {
  if (days == m_days || m_running) return;
  m_days = days;
  render();
  _run();
}

QCoro::Task<> BacktestSheet::_run() {
  QPointer<BacktestSheet> self(this);
  m_running = true;
  m_error.reset();
  render();
  SignalService service;
  SignalService::Result<BacktestReport> answer;
  try {
    answer = co_await service.backtest(m_strategy.id, m_days);
  } catch (...) {
    answer = {std::nullopt, QStringLiteral("Connection error. Check your server.")};
  }
  if (!self) co_return;
  m_running = false;
  m_report = answer.first;
  m_points = m_report ? std::make_shared<const QList<BacktestEquityPoint>>(m_report->equity) : nullptr;
  m_error = answer.second;
  m_sample = 0;
  render();
  Q_EMIT runFinished();
}

void BacktestSheet::showSample(int index) {
  if (!m_report || index < 0 || index >= m_report->samples.size()) return;
  m_sample = index;
  render();
}

QWidget* BacktestSheet::reportView() {
  auto* view = new QWidget;
  auto* lay = new QVBoxLayout(view);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);
  const BacktestSummary& s = m_report->summary;
  auto* grid = new QGridLayout;
  const auto pct = [](std::optional<double> v) { return v ? QString::number(*v * 100, 'f', 1) + "%" : QString("—"); };
  const auto num = [](std::optional<double> v, const QString& unit) {
    return v ? QString::number(*v, 'f', 2) + unit : QString("—");
  };
  const QList<QPair<QString, QString>> figures{
      {"Trades", QString::number(s.total)},       {"Hit rate", pct(s.hitRate)},
      {"Total", rLabel(s.totalR)},                {"Expectancy", num(s.expectancy, "R")},
      {"Profit factor", num(s.profitFactor, "")}, {"Max drawdown", QString::number(s.maxDrawdownR, 'f', 1) + "R"}};
  for (int i = 0; i < figures.size(); ++i) {
    auto* cell = new QVBoxLayout;
    cell->addWidget(backtestText(figures[i].second, 16, QFont::Bold, 1.0, view));
    cell->addWidget(backtestText(figures[i].first, 11, QFont::Normal, 0.5, view));
    grid->addLayout(cell, i / 3, i % 3);
  }
  lay->addLayout(grid);
  if (m_report->equity.size() > 1) {
    auto* card = new SurfaceCard(view, 12);
    card->setObjectName("equityCard");
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 12, 14, 12);
    cl->addWidget(backtestText("Equity curve", 14, QFont::DemiBold, 1.0, card));
    cl->addWidget(backtestText("Cumulative R, one point per closed trade", 11, QFont::Normal, 0.5, card));
    const bool up = m_report->equity.last().cumulativeR >= 0;
    cl->addWidget(new EquityView(EquityPainter(m_points, up ? AppColors::up() : AppColors::down(),
                                               AppColors::of(this).text(1.0)),
                                 card));
    lay->addWidget(card);
  }
  if (!m_report->samples.isEmpty()) {
    const BacktestSample& sample = m_report->samples[m_sample];
    auto* pager = new QHBoxLayout;
    QAbstractButton* prev = SignalControls::makeTextButton(QString(), MI::chevron_left, view);
    prev->setObjectName("samplePrev");
    prev->setEnabled(m_sample > 0);
    connect(prev, &QAbstractButton::clicked, this, [this] { showSample(m_sample - 1); });
    pager->addWidget(prev);
    auto* caption = backtestText(QString("%1 · sample %2 of %3")
                                     .arg(sample.trade.symbol)
                                     .arg(m_sample + 1)
                                     .arg(m_report->samples.size()),
                                 12, QFont::Medium, 0.6, view);
    caption->setObjectName("sampleCaption");
    caption->setAlignment(Qt::AlignCenter);
    pager->addWidget(caption, 1);
    QAbstractButton* next = SignalControls::makeTextButton(QString(), MI::chevron_right, view);
    next->setObjectName("sampleNext");
    next->setEnabled(m_sample + 1 < m_report->samples.size());
    connect(next, &QAbstractButton::clicked, this, [this] { showSample(m_sample + 1); });
    pager->addWidget(next);
    lay->addLayout(pager);
    lay->addWidget(new SampleView(sample.svg, view));
  }
  return view;
}

void BacktestSheet::render() {
  clearLayout(m_chips);
  clearLayout(m_body);
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  for (int d : kWindows) {
    Chip* c = SignalControls::makeChip(QString("%1d").arg(d), this);
    c->setObjectName(QString("window%1").arg(d));
    c->setSelected(d == m_days);
    connect(c, &QAbstractButton::clicked, this, [this, d] { _pick(d); });
    chipRow->addWidget(c);
  }
  chipRow->addStretch(1);
  m_chips->addLayout(chipRow);
  if (m_running) {
    auto* spinner = new Spinner(this, 28, 3);
    m_body->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = backtestText(QString("Replaying %1 days, bar by bar…").arg(m_days), 13, QFont::Normal, 0.6, this);
    text->setObjectName("backtestRunning");
    text->setAlignment(Qt::AlignCenter);
    m_body->addWidget(text);
  } else if (m_error) {
    auto* text = backtestText(*m_error, 13, QFont::Normal, 0.7, this);
    text->setObjectName("backtestError");
    text->setAlignment(Qt::AlignCenter);
    m_body->addWidget(text);
    SignalControls::addRetry(m_body, this, "backtestRetry", [this] { _run(); });
  } else if (!m_report) {
    m_body->addWidget(backtestText("No result.", 13, QFont::Normal, 0.6, this));
  } else {
    m_body->addWidget(reportView());
  }
}

QCoro::Task<> BacktestSheet::show(QWidget* context, UserStrategy strategy) {
  OverlayOptions o;
  o.barrierAlpha = 0.54;
  o.sheetHeight = 0.85;
  co_await showAppSheet<bool>(context, new BacktestSheet(std::move(strategy)), o);
}
