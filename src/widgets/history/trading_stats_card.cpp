#include "widgets/color_dot.h"
#include "widgets/history/trading_stats_card.h"

#include <QHBoxLayout>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "material_icons.h"
#include "services/currency.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/empty_message.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/recap_history.h"
#include "widgets/history/stats_charts.h"
#include "widgets/kit/chip.h"
#include "widgets/page_header.h"
#include "widgets/table_controls.h"
#include "ui/tool_tip.h"

namespace {

constexpr int kStatsTileGap = 10;
constexpr int kStatsTileHeight = 66;
const QString kStatsDash = QString::fromUtf8("\u2014");

QString statsCompact(double usd) { return Currency::format(usd, true); }

// "+" for 0 and above, "-" below, then the compact absolute amount.
QString statsSignedText(double usd) { return (usd >= 0 ? "+" : "-") + statsCompact(std::abs(usd)); }

QColor statsSignColor(double usd) { return usd >= 0 ? AppColors::up() : AppColors::down(); }

TextLabel* statsSigned(double usd, double px, QWidget* parent) {
  auto* l = HistoryWidgets::text(statsSignedText(usd), px, QFont::Bold, 1, parent);
  l->setObjectName("signedAmount");
  const QColor color = statsSignColor(usd);
  l->setColorFn([color](const AppColors&) { return color; });
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

TextLabel* statsHeading(const QString& text, QWidget* parent) {
  auto* l = HistoryWidgets::text(text, 11, QFont::Bold, 0.45, parent);
  l->setObjectName("statsHeading");
  return l;
}

// One tile: the label, the value in its colour and an optional note, each one line.
class StatsTileView : public QWidget {
 public:
  StatsTileView(StatTile tile, QWidget* parent) : QWidget(parent), m_tile(std::move(tile)) {
    setObjectName("statTile");
    setAccessibleName(m_tile.label);
  }
  const StatTile& tile() const { return m_tile; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors c = AppColors::of(this);
    paintCard(p, QRectF(rect()), 10, c.text(0.03), c.text(0.06));
    const QRectF inner = QRectF(rect()).adjusted(10, 8, -10, -8);
    const QFont labelFont = Fonts::ui(11);
    const QFont valueFont = Fonts::ui(15, QFont::Bold);
    const QFont noteFont = Fonts::ui(10);
    const QFontMetricsF lm(labelFont), vm(valueFont), nm(noteFont);
    double y = inner.top();
    p.setFont(labelFont);
    p.setPen(c.secondaryText(0.5));
    p.drawText(QRectF(inner.left(), y, inner.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(m_tile.label, Qt::ElideRight, inner.width()));
    y += lm.height() + 2;
    p.setFont(valueFont);
    p.setPen(m_tile.color ? c.ink(*m_tile.color) : c.text());
    p.drawText(QRectF(inner.left(), y, inner.width(), vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               vm.elidedText(m_tile.value, Qt::ElideRight, inner.width()));
    y += vm.height();
    if (!m_tile.note.isEmpty()) {
      p.setFont(noteFont);
      p.setPen(c.secondaryText(0.4));
      p.drawText(QRectF(inner.left(), y, inner.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 nm.elidedText(m_tile.note, Qt::ElideRight, inner.width()));
    }
  }

 private:
  StatTile m_tile;
};

// The tiles flowing into rows of 4, 3 or 2 columns by the width they have.
class StatsTileGrid : public QWidget {
 public:
  StatsTileGrid(const QList<StatTile>& tiles, QWidget* parent) : QWidget(parent) {
    setObjectName("statTiles");
    for (const StatTile& t : tiles) m_tiles.append(new StatsTileView(t, this));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int cols = TradingStatsCard::_columnsFor(w);
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return rows * kStatsTileHeight + std::max(0, rows - 1) * kStatsTileGap;
  }
  QSize sizeHint() const override { return {560, heightForWidth(560)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 560)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int cols = TradingStatsCard::_columnsFor(width());
    const double tileW = double(width() - (cols - 1) * kStatsTileGap) / cols;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
      const int row = int(i / cols);
      const int col = int(i % cols);
      const int x = int(std::lround(col * (tileW + kStatsTileGap)));
      const int right = int(std::lround(col * (tileW + kStatsTileGap) + tileW));
      m_tiles[i]->setGeometry(x, row * (kStatsTileHeight + kStatsTileGap), right - x, kStatsTileHeight);
    }
    setMinimumHeight(heightForWidth(width()));
  }

 private:
  QList<QWidget*> m_tiles;
};

// An exposure tile tinted with its colour.
class StatsExposureTile : public QWidget {
 public:
  StatsExposureTile(QString label, QString value, QColor color, QWidget* parent)
      : QWidget(parent), m_label(std::move(label)), m_value(std::move(value)), m_color(color) {
    setObjectName("exposureTile");
    setAccessibleName(m_label);
    setFixedHeight(58);
  }
  QString value() const { return m_value; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors c = AppColors::of(this);
    paintCard(p, QRectF(rect()), 10, AppColors::withAlpha(m_color, 0.08), AppColors::withAlpha(m_color, 0.25));
    const QRectF inner = QRectF(rect()).adjusted(12, 8, -12, -8);
    p.setFont(Fonts::ui(11));
    p.setPen(c.secondaryText(0.55));
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const QFont vf = Fonts::ui(15, QFont::Bold);
    p.setFont(vf);
    p.setPen(c.ink(m_color));
    p.drawText(QRectF(inner.left(), inner.top() + 18, inner.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(vf).elidedText(m_value, Qt::ElideRight, inner.width()));
  }

 private:
  QString m_label;
  QString m_value;
  QColor m_color;
};

QHBoxLayout* statsRow(QVBoxLayout* column, int spacing = 8) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  column->addLayout(row);
  return row;
}

}  // namespace

// ---- pure pieces

QList<StatTile> TradingStatsCard::_tiles(const TradeStats& s) {
  const QColor up = AppColors::up();
  const QColor down = AppColors::down();
  const auto fmt = [](std::optional<double> usd) { return usd ? statsCompact(*usd) : kStatsDash; };
  QString riskReward = kStatsDash;
  if (s.avgWin > 0 && s.avgLoss > 0) riskReward = QString::number(s.avgWin / s.avgLoss, 'f', 2);
  QString profitFactor = kStatsDash;
  if (s.grossLoss > 0) profitFactor = QString::number(s.grossProfit / s.grossLoss, 'f', 2);
  else if (s.grossProfit > 0) profitFactor = QString::fromUtf8("\u221e");
  std::optional<QColor> streakColor;
  if (s.streak >= 1) streakColor = up;
  else if (s.streak < 0) streakColor = down;
  std::optional<QColor> fundingColor;
  if (s.totalFunding > 0) fundingColor = up;
  else if (s.totalFunding < 0) fundingColor = down;
  return {
      {"Best trade", s.wins == 0 || !s.best ? kStatsDash : fmt(s.best->net()),
       s.wins == 0 ? std::nullopt : std::optional<QColor>(up), s.wins == 0 || !s.best ? QString() : s.best->symbol},
      {"Worst trade", s.losses == 0 || !s.worst ? kStatsDash : fmt(s.worst->net()),
       s.losses == 0 ? std::nullopt : std::optional<QColor>(down),
       s.losses == 0 || !s.worst ? QString() : s.worst->symbol},
      {"Avg win", s.wins == 0 ? kStatsDash : statsCompact(s.avgWin),
       s.wins == 0 ? std::nullopt : std::optional<QColor>(up), {}},
      {"Avg loss", s.losses == 0 ? kStatsDash : statsCompact(-s.avgLoss),
       s.losses == 0 ? std::nullopt : std::optional<QColor>(down), {}},
      {"Risk / reward", riskReward, std::nullopt, {}},
      {"Profit factor", profitFactor, std::nullopt, {}},
      {"Expectancy", statsCompact(s.expectancy), s.expectancy >= 0 ? up : down, "per trade"},
      {"Max drawdown", s.maxDrawdown > 0 ? statsCompact(-s.maxDrawdown) : kStatsDash,
       s.maxDrawdown > 0 ? std::optional<QColor>(down) : std::nullopt, {}},
      {"Current DD", s.currentDrawdown > 0 ? statsCompact(-s.currentDrawdown) : kStatsDash,
       s.currentDrawdown > 0 ? std::optional<QColor>(down) : std::nullopt, {}},
      {"Streak", s.streakLabel(), streakColor, {}},
      {"Avg leverage", s.avgLeverage > 0 ? QString::number(s.avgLeverage, 'f', 1) + "x" : kStatsDash, std::nullopt, {}},
      {"Avg hold", s.avgHoldLabel(), std::nullopt, {}},
      {"Total fees", s.totalFees > 0 ? statsCompact(-s.totalFees) : kStatsDash,
       s.totalFees > 0 ? std::optional<QColor>(down) : std::nullopt, {}},
      {"Funding", s.totalFunding != 0 ? statsCompact(s.totalFunding) : kStatsDash, fundingColor, {}},
  };
}

int TradingStatsCard::_columnsFor(int width) {
  if (width >= 560) return 4;
  if (width >= 360) return 3;
  return 2;
}

QList<TagStat> TradingStatsCard::_byTag(const QList<PositionHistoryEntry>& closed, const JournalMap& journal) {
  QList<TagStat> stats;
  QMap<QString, qsizetype> index;
  for (const PositionHistoryEntry& p : closed) {
    const auto entry = journal.constFind(p.id);
    if (p.id.isEmpty() || entry == journal.constEnd()) continue;
    const double net = p.net();
    for (const QString& tag : entry->tags) {
      auto at = index.constFind(tag);
      if (at == index.constEnd()) at = index.insert(tag, stats.size()), stats.append(TagStat{tag});
      TagStat& t = stats[*at];
      ++t.count;
      if (net > 0) ++t.wins;
      t.pnl += net;
    }
  }
  std::stable_sort(stats.begin(), stats.end(), [](const TagStat& a, const TagStat& b) { return a.count > b.count; });
  return stats.mid(0, 6);
}

TradingStatsCard::Exposure TradingStatsCard::_exposure(const QList<ExchangePosition>& positions) {
  Exposure e;
  for (const ExchangePosition& p : positions) (p.isLong() ? e.longUsd : e.shortUsd) += p.size * p.markPrice;
  return e;
}

QColor TradingStatsCard::_marginColor(double usage) { return usage > 0.8 ? AppColors::down() : AppColors::accent(); }

QString TradingStatsCard::_tradesText(int count) { return HistoryFormat::countOf(count, "trade"); }

QList<ExportColumn> TradingStatsCard::_exportColumns() {
  return {{"symbol", "Pair", "text"},
          {"side", "Side", "text"},
          {"size", "Size", "number"},
          {"entry", "Entry", "number"},
          {"close", "Close", "number"},
          {"leverage", "Leverage", "number"},
          {"pnl", "Realized PnL (USD)", "currency"},
          {"fee", "Fee (USD)", "currency"},
          {"funding", "Funding (USD)", "currency"},
          {"net", "Net PnL (USD)", "currency"},
          {"openedAt", "Opened", "date"},
          {"closedAt", "Closed", "date"}};
}

QList<QJsonObject> TradingStatsCard::_exportRows(const QList<PositionHistoryEntry>& closed) {
  const auto iso = [](const std::optional<QDateTime>& t) { return t ? t->toString(Qt::ISODateWithMs) : QString(); };
  QList<QJsonObject> rows;
  for (const PositionHistoryEntry& p : closed) {
    rows.append(QJsonObject{{"symbol", p.symbol},
                            {"side", p.side.toUpper()},
                            {"size", p.size},
                            {"entry", p.entryPrice},
                            {"close", p.markPrice},
                            {"leverage", p.leverage},
                            {"pnl", p.pnl},
                            {"fee", p.fee},
                            {"funding", p.funding},
                            {"net", p.net()},
                            {"openedAt", iso(p.openedAt)},
                            {"closedAt", iso(p.closedAt)}});
  }
  return rows;
}

QCoro::Task<ExportResult> TradingStatsCard::_export() {
  const QList<QJsonObject> rows = _exportRows(m_closed);
  ExportService service;
  co_return co_await service.exportXlsx(_exportColumns(), rows, "Trade History", "tavlen-trade-history");
}

// ---- the card

TradingStatsCard::TradingStatsCard(const QString& connectionId, QList<ExchangePosition> positions, double freeMargin,
                                   double usedMargin, QWidget* parent)
    : SurfaceCard(parent),
      m_connectionId(connectionId),
      m_positions(std::move(positions)),
      m_free(freeMargin),
      m_used(usedMargin) {
  setObjectName("tradingStatsCard");
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(18, 16, 18, 18);
  m_column->setSpacing(12);
  auto* header = statsRow(m_column);
  header->addWidget(HistoryWidgets::text("Trading Stats", 15, QFont::Bold, 1, this));
  header->addStretch(1);
  m_actions = new QHBoxLayout;
  m_actions->setSpacing(2);
  header->addLayout(m_actions);
  Currency::notifier().listen(this, [this] { render(); });
  render();
  _load();
}

void TradingStatsCard::setAccount(QList<ExchangePosition> positions, double freeMargin, double usedMargin) {
  // The overview hands the account over on every refresh; only a change is drawn again.
  const auto same = [](const QList<ExchangePosition>& a, const QList<ExchangePosition>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].side != b[i].side || a[i].size != b[i].size || a[i].markPrice != b[i].markPrice) return false;
    return true;
  };
  if (freeMargin == m_free && usedMargin == m_used && same(positions, m_positions)) return;
  m_positions = std::move(positions);
  m_free = freeMargin;
  m_used = usedMargin;
  render();
}

void TradingStatsCard::setConnectionId(const QString& connectionId) {
  if (connectionId == m_connectionId) return;
  m_connectionId = connectionId;
  _load();
}

void TradingStatsCard::_load() { doLoad(); }

QCoro::Task<> TradingStatsCard::doLoad() {
  // Only the newest request's answer is shown: an answer for a connection the card no longer
  // shows is dropped.
  const quint64 generation = ++m_generation;
  const QString id = m_connectionId;
  QPointer<TradingStatsCard> self(this);
  try {
    // Both requests run at once.
    QCoro::Task<ReadPair<QList<PositionHistoryEntry>>> history = RecapHistory::load(id);
    JournalService journalService;  // in this frame: it outlives the card if the card goes first
    QCoro::Task<JournalMap> journal = journalService.list(id);
    const ReadPair<QList<PositionHistoryEntry>> answer = co_await std::move(history);
    JournalMap entries = co_await std::move(journal);
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    if (answer.first) {
      m_error.reset();
      m_closed.clear();
      for (const PositionHistoryEntry& p : *answer.first)
        if (!p.isOpen()) m_closed.append(p);
      m_journal = std::move(entries);
    } else {
      m_error = answer.second.value_or(RecapHistory::kNoAnswer);
      m_closed.clear();
      m_journal.clear();
    }
  } catch (...) {
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    m_error = RecapHistory::kNoAnswer;
  }
  render();
}

void TradingStatsCard::open(const QString& route, const QString& label) {
  if (Navigator* nav = Navigator::of(this)) nav->pushNamed(route, RecapHistory::args(m_connectionId, label));
}

void TradingStatsCard::renderHeaderActions() {
  // The buttons stay while they are wanted, so a redraw never drops an export under way.
  const bool wanted = !m_loading && !m_error && !m_closed.isEmpty();
  if (wanted == m_actionsShown) return;
  m_actionsShown = wanted;
  clearLayout(m_actions);
  if (!wanted) return;
  auto* trophy = new PageHeaderAction(MI::emoji_events, "Achievements",
                                      [this] { open(RecapHistory::kAchievementsRoute, "Achievements"); }, this);
  trophy->setObjectName("statsAchievements");
  auto* gift = new PageHeaderAction(MI::card_giftcard, "Wrapped",
                                    [this] { open(RecapHistory::kWrappedRoute, "your account"); }, this);
  gift->setObjectName("statsWrapped");
  auto* share = new PageHeaderAction(MI::share, "Share card",
                                     [this] { open(RecapHistory::kTraderCardRoute, "Tavlen Trader"); }, this);
  share->setObjectName("statsShare");
  auto* exportButton = new ExportButton([this] { return _export(); }, 17, this);
  exportButton->setObjectName("statsExport");
  setPlainToolTip(exportButton, "Export to Excel");
  for (QWidget* w : {static_cast<QWidget*>(trophy), static_cast<QWidget*>(gift), static_cast<QWidget*>(share),
                     static_cast<QWidget*>(exportButton)})
    m_actions->addWidget(w);
}

void TradingStatsCard::render() {
  renderHeaderActions();
  if (m_body) m_body->deleteLater();
  m_tileGrid = nullptr;
  m_tileColumns = nullptr;
  if (m_loading) {
    m_body = new QWidget(this);
    auto* l = new QVBoxLayout(m_body);
    l->setContentsMargins(0, 16, 0, 16);
    l->addWidget(new Spinner(m_body), 0, Qt::AlignCenter);
  } else {
    m_body = _body();
  }
  m_column->addWidget(m_body);
}

bool TradingStatsCard::hasAccountSection() const {
  const Exposure e = _exposure(m_positions);
  return m_free + m_used > 0 || e.longUsd != 0 || e.shortUsd != 0;
}

QWidget* TradingStatsCard::_body() {
  auto* body = new QWidget(this);
  body->setObjectName("statsBody");
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const bool account = hasAccountSection();

  if (m_error || m_closed.isEmpty()) {
    // A failed load is told as one, never as an empty history; the account figures stay.
    if (m_error) {
      column->addWidget(new RecapErrorView(*m_error, [this] { _load(); }, body));
    } else {
      EmptyMessage::Look look;
      look.iconPx = 34;
      auto* empty = new EmptyMessage(MI::insights, QString(), "No closed trades yet.", look, body);
      empty->setObjectName("statsEmpty");
      column->addWidget(empty);
    }
    if (account) column->addWidget(_accountSection());
    return body;
  }

  const TradeStats s = TradeStats::from(m_closed);
  // 1. Win rate and net.
  {
    auto* row = statsRow(column);
    const int decided = s.wins + s.losses;
    const double rate = decided > 0 ? double(s.wins) / decided * 100 : 0;
    auto* winRate = HistoryWidgets::text(QString::number(rate, 'f', 0) + "%", 26, QFont::Bold, 1, body);
    winRate->setObjectName("statsWinRate");
    row->addWidget(winRate, 0, Qt::AlignBaseline);
    row->addWidget(HistoryWidgets::text("win rate", 12, QFont::Normal, 0.5, body), 0, Qt::AlignBaseline);
    row->addStretch(1);
    auto* net = statsSigned(s.netPnl, 22, body);
    net->setObjectName("statsNet");
    row->addWidget(net, 0, Qt::AlignBaseline);
  }
  // 2. and 3. The ratio bar and its legend.
  column->addWidget(new WinLossBar(s.wins, s.losses, body));
  {
    auto* legend = statsRow(column, 6);
    const auto item = [&](std::function<QColor(const AppColors&)> color, const QString& text) {
      legend->addWidget(new ColorDot(std::move(color), 8, body), 0, Qt::AlignVCenter);
      auto* label = HistoryWidgets::text(text, 11.5, QFont::Normal, 0.7, body);
      label->setObjectName("statsLegend");
      legend->addWidget(label);
      legend->addSpacing(8);
    };
    item([](const AppColors&) { return AppColors::up(); }, "Wins " + QString::number(s.wins));
    item([](const AppColors&) { return AppColors::down(); }, "Losses " + QString::number(s.losses));
    if (s.evens > 0) item([](const AppColors& c) { return c.text(0.3); }, "Even " + QString::number(s.evens));
    legend->addStretch(1);
  }
  // 4. The curve.
  column->addSpacing(4);
  column->addWidget(statsHeading("REALIZED P&L", body));
  auto* curve = new EquityCurveView(body);
  curve->setPainter({s.equity, s.netPnl >= 0, AppColors::of(this).text(0.12)});
  column->addWidget(curve);
  // 5. The tiles.
  column->addSpacing(4);
  auto* grid = new StatsTileGrid(_tiles(s), body);
  m_tileGrid = grid;
  m_tileColumns = [grid] { return TradingStatsCard::_columnsFor(grid->width()); };
  column->addWidget(grid);
  // 6. Long against short.
  column->addSpacing(4);
  column->addWidget(statsHeading("LONG vs SHORT", body));
  const auto sideRow = [&](bool isLong, int count, double rate, double pnl) {
    auto* row = statsRow(column, 10);
    const QColor color = isLong ? AppColors::up() : AppColors::down();
    row->addWidget(Chip::status(isLong ? "Long" : "Short", color, body));
    row->addWidget(HistoryWidgets::text(_tradesText(count), 12.5, QFont::Normal, 0.8, body));
    if (count >= 1) row->addWidget(HistoryWidgets::text(QString::number(rate * 100, 'f', 0) + "% win", 12.5, QFont::Normal, 0.5, body));
    row->addStretch(1);
    row->addWidget(statsSigned(pnl, 13, body));
  };
  sideRow(true, s.longCount, s.longWinRate, s.longPnl);
  sideRow(false, s.shortCount, s.shortWinRate, s.shortPnl);
  // 7. Weekdays.
  if (std::any_of(s.byWeekday.cbegin(), s.byWeekday.cend(), [](double d) { return d != 0; })) {
    column->addSpacing(4);
    column->addWidget(statsHeading("BY WEEKDAY", body));
    column->addWidget(new WeekdayChart(s.byWeekday, body));
  }
  // 8. Journal tags.
  const QList<TagStat> tags = _byTag(m_closed, m_journal);
  if (!tags.isEmpty()) {
    column->addSpacing(4);
    column->addWidget(statsHeading("BY TAG", body));
    for (const TagStat& t : tags) {
      auto* row = statsRow(column, 10);
      auto* chip = Chip::status(t.tag, AppColors::accent(), body);
      chip->setObjectName("statsTag");
      row->addWidget(chip);
      row->addWidget(HistoryWidgets::text(QString::number(t.count) + QString::fromUtf8(" \u00b7 ") +
                                   QString::number(double(t.wins) / t.count * 100, 'f', 0) + "% win",
                               12, QFont::Normal, 0.6, body));
      row->addStretch(1);
      row->addWidget(statsSigned(t.pnl, 13, body));
    }
  }
  // 9. Pairs.
  if (!s.topPairs.isEmpty()) {
    column->addSpacing(4);
    column->addWidget(statsHeading("P&L BY PAIR", body));
    for (const PairPnl& pair : s.topPairs) {
      auto* row = statsRow(column, 10);
      auto* symbol = HistoryWidgets::text(pair.symbol, 12.5, QFont::DemiBold, 1, body);
      symbol->setFixedWidth(84);
      row->addWidget(symbol);
      const double share = s.topPairMax > 0 ? std::abs(pair.pnl) / s.topPairMax : 0;
      row->addWidget(new FillBar(share, statsSignColor(pair.pnl), 8, body), 1, Qt::AlignVCenter);
      auto* amount = statsSigned(pair.pnl, 12.5, body);
      amount->setFixedWidth(74);
      row->addWidget(amount);
    }
  }
  // 10. The account.
  if (account) {
    column->addSpacing(4);
    column->addWidget(statsHeading("ACCOUNT", body));
    column->addWidget(_accountSection());
  }
  return body;
}

QWidget* TradingStatsCard::_accountSection() {
  auto* section = new QWidget(this);
  section->setObjectName("statsAccount");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const Exposure e = _exposure(m_positions);
  const double total = m_free + m_used;
  if (total > 0) {
    const double usage = std::clamp(m_used / total, 0.0, 1.0);
    auto* row = statsRow(column);
    row->addWidget(HistoryWidgets::text("Margin usage", 12.5, QFont::Normal, 0.8, section));
    row->addStretch(1);
    auto* figure = HistoryWidgets::text(QString::number(usage * 100, 'f', 0) + QString::fromUtf8("%  \u00b7  ") +
                                 statsCompact(m_free) + " free",
                             12.5, QFont::DemiBold, 1, section);
    figure->setObjectName("statsMarginText");
    row->addWidget(figure);
    auto* bar = new FillBar(usage, _marginColor(usage), 6, section);
    bar->setObjectName("statsMarginBar");
    column->addWidget(bar);
  }
  if (e.longUsd > 0 || e.shortUsd > 0) {
    auto* row = statsRow(column, 10);
    row->addWidget(new StatsExposureTile("Long exposure", statsCompact(e.longUsd), AppColors::up(), section), 1);
    row->addWidget(new StatsExposureTile("Short exposure", statsCompact(e.shortUsd), AppColors::down(), section), 1);
  }
  return section;
}
