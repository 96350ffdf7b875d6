/*
 * Shows an account's trading statistics and, below them, its margin and exposure. The history and
 * journal load asynchronously into m_data, while the account figures come from the caller through
 * the constructor and setAccount. Every widget is built once, in buildStats and buildAccount.
 * render then decides which views show (spinner, failure, stale line, empty message, figures,
 * account) and refills them through renderStats and renderAccount from TradeStats and the static
 * helpers. doLoad guards each answer with a generation taken from m_data, so only the newest
 * request's result is drawn. The static underscore helpers build texts, tiles, tag rows and export
 * rows from plain data without touching widgets.
 */
#include "widgets/common/color_dot.h"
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
#include "ui/server_text.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/text_lines.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/common/load_views.h"
#include "widgets/history/history_format.h"
#include "widgets/history/history_widgets.h"
#include "widgets/history/recap_history.h"
#include "widgets/history/stats_charts.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"
#include "widgets/common/table_controls.h"
#include "ui/tool_tip.h"

namespace {

// Shared by the grid's heightForWidth and resizeEvent, so the height it asks for matches where it
// places the tiles.
constexpr int kStatsTileGap = 10;
constexpr int kStatsTileHeight = 66;
// Shown in place of any figure that has no value, such as risk/reward when there are no losses.
const QString kStatsDash = QString::fromUtf8("\u2014");

// Every amount on the card goes through this one call, so a currency change makes them all again
// alike.
QString statsCompact(double usd) { return Currency::format(usd, true); }

// "+" for 0 and above, "-" below, then the compact absolute amount.
QString statsSignedText(double usd) { return (usd >= 0 ? "+" : "-") + statsCompact(std::abs(usd)); }

// 0 takes the up colour, matching the plus sign that statsSignedText gives it.
QColor statsSignColor(double usd) { return usd >= 0 ? AppColors::up() : AppColors::down(); }

// The colour is captured by value, so the label keeps it until the next call. Each change of
// amount has to come through here to keep the text and colour together.
void statsSetSigned(TextLabel* l, double usd) {
  l->setText(statsSignedText(usd));
  const QColor color = statsSignColor(usd);
  l->setColorFn([color](const AppColors&) { return color; });
}

// Builds an empty, bold, right-aligned label and fills it through statsSetSigned, so its text and
// colour start out consistent.
TextLabel* statsSigned(double usd, double px, QWidget* parent) {
  auto* l = HistoryWidgets::text({}, px, QFont::Bold, 1, parent);
  l->setObjectName("signedAmount");
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statsSetSigned(l, usd);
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
  // The tile's label doubles as its accessible name, and setTile keeps the two in step.
  StatsTileView(StatTile tile, QWidget* parent) : QWidget(parent), m_tile(std::move(tile)) {
    setObjectName("statTile");
    setAccessibleName(m_tile.label);
  }
  const StatTile& tile() const { return m_tile; }
  void setTile(StatTile tile) {
    m_tile = std::move(tile);
    setAccessibleName(m_tile.label);
    update();
  }

 protected:
  // Stacks the label, the value and an optional note from the top of the inner rect, each on one
  // line and elided to the inner width.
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
               TextLines::elided(m_tile.label, lm, inner.width()));
    y += lm.height() + 2;
    p.setFont(valueFont);
    // A tile with a colour shows its value in that colour through ink; one without uses the plain
    // text colour.
    p.setPen(m_tile.color ? c.ink(*m_tile.color) : c.text());
    p.drawText(QRectF(inner.left(), y, inner.width(), vm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               TextLines::elided(m_tile.value, vm, inner.width()));
    y += vm.height();
    // Without a note, nothing is drawn below the value.
    if (!m_tile.note.isEmpty()) {
      p.setFont(noteFont);
      p.setPen(c.secondaryText(0.4));
      p.drawText(QRectF(inner.left(), y, inner.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 TextLines::elided(m_tile.note, nm, inner.width()));
    }
  }

 private:
  StatTile m_tile;
};

// The tiles flowing into rows of 4, 3 or 2 columns by the width they have.
class StatsTileGrid : public QWidget {
 public:
  // One view is made per tile here and none is added later, so the count passed at construction
  // stays the count for the grid's lifetime.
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
    // Rows round up. For example, fourteen tiles at 4 columns need 4 rows, giving 4 × 66 + 3 × 10
    // = 294; at 2 columns, 7 rows give 462 + 60 = 522.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return rows * kStatsTileHeight + std::max(0, rows - 1) * kStatsTileGap;
  }
  // 560 is the narrowest width with 4 columns, so the hint asks for the widest layout.
  QSize sizeHint() const override { return {560, heightForWidth(560)}; }
  // The same fourteen tiles with new figures.
  void setTiles(const QList<StatTile>& tiles) {
    // Matches tiles to views by index and ignores any beyond the shorter list, so the caller has
    // to keep the tile order that _tiles gives.
    for (qsizetype i = 0; i < tiles.size() && i < m_tiles.size(); ++i) static_cast<StatsTileView*>(m_tiles[i])->setTile(tiles[i]);
  }
  // The minimum height follows the current width, falling back to 560 before the first layout, so
  // the layout never squeezes a row away.
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 560)}; }

 protected:
  // Tiles share the width left after the gaps, and each edge is rounded on its own. For example,
  // 400 px at 3 columns gives (400 − 20) / 3 ≈ 126.7 per tile, so column 1 spans x 137 to 263.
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
    // The column count, and so the row count, can change with the width, so the minimum height is
    // set again here.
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
    // A fixed height so both tiles in the exposure row line up whatever their text.
    setFixedHeight(58);
  }
  QString value() const { return m_value; }
  void setValue(const QString& value) {
    // Skips the repaint when the text is unchanged, since renderAccount sets both tiles on every
    // render.
    if (value == m_value) return;
    m_value = value;
    update();
  }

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
               TextLines::elided(m_value, QFontMetricsF(vf), inner.width()));
  }

 private:
  QString m_label;
  QString m_value;
  QColor m_color;
};

// Appends a margin-free horizontal row to the column and returns it for filling.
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
  // Builds the fourteen tiles in grid order from the stats alone, with a dash wherever a figure
  // has no meaning.
  const QColor up = AppColors::up();
  const QColor down = AppColors::down();
  // Takes the optional net of the best or worst entry and shows a dash when it is empty.
  const auto fmt = [](std::optional<double> usd) { return usd ? statsCompact(*usd) : kStatsDash; };
  QString riskReward = kStatsDash;
  // Average win over average loss, both positive; 300 and 150 give "2.00". The figure is a dash
  // unless both exist.
  if (s.avgWin > 0 && s.avgLoss > 0) riskReward = QString::number(s.avgWin / s.avgLoss, 'f', 2);
  QString profitFactor = kStatsDash;
  // Gross profit over gross loss. With no losses but some profit it shows ∞; with neither it shows
  // a dash.
  if (s.grossLoss > 0) profitFactor = QString::number(s.grossProfit / s.grossLoss, 'f', 2);
  else if (s.grossProfit > 0) profitFactor = QString::fromUtf8("\u221e");
  std::optional<QColor> streakColor;
  // Up colour for a run of wins, down for a run of losses, and none at 0.
  if (s.streak >= 1) streakColor = up;
  else if (s.streak < 0) streakColor = down;
  std::optional<QColor> fundingColor;
  // Funding takes the up colour when positive and the down colour when negative; exactly 0 leaves
  // it uncoloured.
  if (s.totalFunding > 0) fundingColor = up;
  else if (s.totalFunding < 0) fundingColor = down;
  // Best trade shows a dash when no position won, even though best is then set to an even or
  // losing one; worst trade works the same way without losses. Fees and funding carry the partial
  // note when some values were not read.
  return {
      {"Best trade", s.wins == 0 || !s.best ? kStatsDash : fmt(s.best->net()),
       s.wins == 0 ? std::nullopt : std::optional<QColor>(up),
       s.wins == 0 || !s.best ? QString() : isolatedRun(s.best->symbol)},
      {"Worst trade", s.losses == 0 || !s.worst ? kStatsDash : fmt(s.worst->net()),
       s.losses == 0 ? std::nullopt : std::optional<QColor>(down),
       s.losses == 0 || !s.worst ? QString() : isolatedRun(s.worst->symbol)},
      {"Avg win",
       s.wins == 0 ? kStatsDash : statsCompact(s.avgWin),
       s.wins == 0 ? std::nullopt : std::optional<QColor>(up),
       {}},
      {"Avg loss",
       s.losses == 0 ? kStatsDash : statsCompact(-s.avgLoss),
       s.losses == 0 ? std::nullopt : std::optional<QColor>(down),
       {}},
      {"Risk / reward", riskReward, std::nullopt, {}},
      {"Profit factor", profitFactor, std::nullopt, {}},
      {"Expectancy", statsCompact(s.expectancy), s.expectancy >= 0 ? up : down, "per trade"},
      {"Max drawdown",
       s.maxDrawdown > 0 ? statsCompact(-s.maxDrawdown) : kStatsDash,
       s.maxDrawdown > 0 ? std::optional<QColor>(down) : std::nullopt,
       {}},
      {"Current DD",
       s.currentDrawdown > 0 ? statsCompact(-s.currentDrawdown) : kStatsDash,
       s.currentDrawdown > 0 ? std::optional<QColor>(down) : std::nullopt,
       {}},
      {"Streak", s.streakLabel(), streakColor, {}},
      {"Avg leverage", s.avgLeverage > 0 ? QString::number(s.avgLeverage, 'f', 1) + "x" : kStatsDash, std::nullopt, {}},
      {"Avg hold", s.avgHoldLabel(), std::nullopt, {}},
      {"Total fees", s.totalFees > 0 ? statsCompact(-s.totalFees) : kStatsDash,
       s.totalFees > 0 ? std::optional<QColor>(down) : std::nullopt, _partialNote(s.feesUnread)},
      {"Funding", s.totalFunding != 0 ? statsCompact(s.totalFunding) : kStatsDash, fundingColor,
       _partialNote(s.fundingUnread)},
  };
}

// 560 and wider gives 4 columns, 360 to 559 gives 3, and anything narrower gives 2.
int TradingStatsCard::_columnsFor(int width) {
  if (width >= 560) return 4;
  if (width >= 360) return 3;
  return 2;
}

// Counts each position that has an id, a journal entry and a net once for every tag on that entry,
// so a position with two tags adds to both. Only positive nets count as wins.
QList<TagStat> TradingStatsCard::_byTag(const QList<PositionHistoryEntry>& closed, const JournalMap& journal) {
  QList<TagStat> stats;
  QMap<QString, qsizetype> index;
  for (const PositionHistoryEntry& p : closed) {
    const auto entry = journal.constFind(p.id);
    if (p.id.isEmpty() || entry == journal.constEnd() || !p.net()) continue;
    const double net = *p.net();
    for (const QString& tag : entry->tags) {
      auto at = index.constFind(tag);
      // A tag seen for the first time gets the next slot in stats, which keeps first-seen order
      // before the sort.
      if (at == index.constEnd()) at = index.insert(tag, stats.size()), stats.append(TagStat{tag});
      TagStat& t = stats[*at];
      ++t.count;
      if (net > 0) ++t.wins;
      t.pnl += net;
    }
  }
  // A stable sort by count, most first, then the first six are kept; tags with equal counts keep
  // the order in which they were first met.
  std::stable_sort(stats.begin(), stats.end(), [](const TagStat& a, const TagStat& b) { return a.count > b.count; });
  return stats.mid(0, 6);
}

// Exposure per side is size times mark price, summed; for example, 2 at 50 and 1 at 100 make 200.
// A side with any position missing either figure is flagged as partial.
TradingStatsCard::Exposure TradingStatsCard::_exposure(const QList<ExchangePosition>& positions) {
  Exposure e;
  // A position without its size or mark adds nothing: its side's total says it is partial.
  for (const ExchangePosition& p : positions) {
    if (p.size && p.markPrice) (p.isLong() ? e.longUsd : e.shortUsd) += *p.size * *p.markPrice;
    else (p.isLong() ? e.longPartial : e.shortPartial) = true;
  }
  return e;
}

// 3 unread gives "partial · 3 not read"; 0 gives an empty string, which a tile takes as having no
// note.
QString TradingStatsCard::_partialNote(int unread) {
  return unread > 0 ? QString::fromUtf8("partial \u00b7 ") + QString::number(unread) + " not read" : QString();
}

// Appends " (partial)" when the side had a position that could not be valued.
QString TradingStatsCard::_exposureText(double usd, bool partial) {
  return statsCompact(usd) + (partial ? QStringLiteral(" (partial)") : QString());
}

// Usage above 0.8 turns the bar to the down colour; exactly 0.8 stays in the accent colour.
QColor TradingStatsCard::_marginColor(double usage) { return usage > 0.8 ? AppColors::down() : AppColors::accent(); }

QString TradingStatsCard::_tradesText(int count) { return HistoryFormat::countOf(count, "trade"); }

// Each key here matches a key written by _exportRows; the third value names the kind of cell for
// the export.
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
  // An ISO date with milliseconds, or an empty cell when the time is missing.
  const auto iso = [](const std::optional<QDateTime>& t) { return t ? t->toString(Qt::ISODateWithMs) : QString(); };
  QList<QJsonObject> rows;
  for (const PositionHistoryEntry& p : closed) {
    rows.append(QJsonObject{{"symbol", p.symbol},
                            {"side", p.side.toUpper()},
                            {"size", figureCell(p.size)},
                            {"entry", figureCell(p.entryPrice)},
                            {"close", figureCell(p.markPrice)},
                            {"leverage", figureCell(p.leverage)},
                            {"pnl", figureCell(p.pnl)},
                            {"fee", figureCell(p.fee)},
                            {"funding", figureCell(p.funding)},
                            {"net", figureCell(p.net())},
                            {"openedAt", iso(p.openedAt)},
                            {"closedAt", iso(p.closedAt)}});
  }
  return rows;
}

// Reads the closed positions at the moment of export, so it exports what is loaded at that time.
// The service lives in the coroutine frame until the export finishes.
QCoro::Task<ExportResult> TradingStatsCard::_export() {
  const QList<QJsonObject> rows = _exportRows(closed());
  ExportService service;
  co_return co_await service.exportXlsx(_exportColumns(), rows, "Trade History", "tavlen-trade-history");
}

// ---- the rows of tags and pairs, kept by their tag or symbol

namespace {
class StatsTagRow : public QWidget {
 public:
  // The row layout is text, stretch and amount; the chip is put in front on the first set.
  explicit StatsTagRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_row = row;
    m_text = HistoryWidgets::text({}, 12, QFont::Normal, 0.6, this);
    row->addWidget(m_text);
    row->addStretch(1);
    m_pnl = statsSigned(0, 13, this);
    row->addWidget(m_pnl);
  }
  void set(const TagStat& t) {
    // The chip is made once, on the first set. Rows are kept by tag, so later calls carry the same
    // tag and only the count and amount change.
    if (!m_chip) {
      m_chip = Chip::status(isolatedRun(t.tag), AppColors::accent(), this);
      m_chip->setObjectName("statsTag");
      m_chip->setServerText(true);
      m_row->insertWidget(0, m_chip);
    }
    // count is at least 1 for any tag that _byTag returns. For example, 4 trades with 3 wins give
    // "4 · 75% win".
    m_text->setText(QString::number(t.count) + QString::fromUtf8(" \u00b7 ") +
                    QString::number(double(t.wins) / t.count * 100, 'f', 0) + "% win");
    statsSetSigned(m_pnl, t.pnl);
  }

 private:
  QHBoxLayout* m_row;
  Chip* m_chip = nullptr;
  TextLabel* m_text;
  TextLabel* m_pnl;
};

// Carries the largest absolute net among the shown pairs, so each row can scale its bar on its
// own.
struct StatsPairLine {
  PairPnl pair;
  double max = 0;
};

class StatsPairRow : public QWidget {
 public:
  explicit StatsPairRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_symbol = HistoryWidgets::text({}, 12.5, QFont::DemiBold, 1, this);
    m_symbol->setServerText(true);
    // Fixed symbol and amount widths make the bars of every row start and end at the same x.
    m_symbol->setFixedWidth(84);
    row->addWidget(m_symbol);
    m_bar = new FillBar(0, AppColors::up(), 8, this);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_amount = statsSigned(0, 12.5, this);
    m_amount->setFixedWidth(74);
    row->addWidget(m_amount);
  }
  void set(const StatsPairLine& line) {
    m_symbol->setText(isolatedRun(line.pair.symbol));
    // The bar length is the pair's share of the largest; a net of -200 against a max of 400 fills
    // half the bar, in the down colour.
    m_bar->set(line.max > 0 ? std::abs(line.pair.pnl) / line.max : 0, statsSignColor(line.pair.pnl));
    statsSetSigned(m_amount, line.pair.pnl);
  }

 private:
  TextLabel* m_symbol;
  FillBar* m_bar;
  TextLabel* m_amount;
};

// A column whose rows a KeyedRows keeps.
QVBoxLayout* statsRowsColumn(QWidget* holder) {
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  return col;
}
}  // namespace

// The parts of the body, each made once and drawn again with new figures.
struct TradingStatsCard::Parts {
  QWidget* body = nullptr;
  QVBoxLayout* bodyColumn = nullptr;
  // The history's figures, or its spinner or failure, over the account.
  LoadPane* pane = nullptr;
  QVBoxLayout* paneColumn = nullptr;
  // Shown above figures that a failed reload left in place; staleText carries the error.
  QWidget* stale = nullptr;
  TextLabel* staleText = nullptr;
  // Shown when the history loaded but holds no closed positions.
  QWidget* empty = nullptr;
  // the statistics
  QWidget* stats = nullptr;
  TextLabel* winRate = nullptr;
  TextLabel* net = nullptr;
  WinLossBar* ratio = nullptr;
  TextLabel* wins = nullptr;
  TextLabel* losses = nullptr;
  // The dot is kept so the evens entry of the legend can hide together with its dot when there are
  // none.
  QWidget* evenDot = nullptr;
  TextLabel* evens = nullptr;
  TextLabel* unread = nullptr;
  EquityCurveView* curve = nullptr;
  StatsTileGrid* tiles = nullptr;
  // sides[0] is long and sides[1] is short, the order in which buildStats makes them and
  // renderStats fills them.
  struct Side {
    TextLabel* count;
    TextLabel* rate;
    TextLabel* pnl;
  } sides[2] = {};
  QWidget* weekdayHeading = nullptr;
  WeekdayChart* weekdays = nullptr;
  QWidget* tagHeading = nullptr;
  QWidget* tagHolder = nullptr;
  QVBoxLayout* tagColumn = nullptr;
  // Tag rows, kept by tag and synced from _byTag on each render.
  KeyedRows<StatsTagRow> tags;
  QWidget* pairHeading = nullptr;
  QWidget* pairHolder = nullptr;
  QVBoxLayout* pairColumn = nullptr;
  // Pair rows, kept by symbol and synced from the top pairs on each render.
  KeyedRows<StatsPairRow> pairs;
  // the account
  QWidget* accountHeading = nullptr;
  // The account section sits outside the pane, so it shows whatever state the history load is in.
  QWidget* account = nullptr;
  QWidget* marginRow = nullptr;
  TextLabel* marginText = nullptr;
  FillBar* marginBar = nullptr;
  QWidget* exposureRow = nullptr;
  StatsExposureTile* longTile = nullptr;
  StatsExposureTile* shortTile = nullptr;
};

// ---- the card

TradingStatsCard::TradingStatsCard(const QString& connectionId, QList<ExchangePosition> positions, double freeMargin,
                                   double usedMargin, QWidget* parent)
    : SurfaceCard(parent),
      m_connectionId(connectionId),
      m_positions(std::move(positions)),
      m_free(freeMargin),
      m_used(usedMargin),
      m_parts(std::make_unique<Parts>()) {
  // Builds every part once, hidden or empty, then renders and starts the first load; later changes
  // only refill those parts.
  setObjectName("tradingStatsCard");
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(18, 16, 18, 18);
  m_column->setSpacing(12);
  auto* header = statsRow(m_column);
  header->addWidget(HistoryWidgets::text("Trading Stats", 15, QFont::Bold, 1, this));
  header->addStretch(1);
  // Filled by renderHeaderActions once there are closed trades.
  m_actions = new QHBoxLayout;
  m_actions->setSpacing(2);
  header->addLayout(m_actions);

  Parts& p = *m_parts;
  p.body = new QWidget(this);
  p.body->setObjectName("statsBody");
  p.bodyColumn = new QVBoxLayout(p.body);
  p.bodyColumn->setContentsMargins(0, 0, 0, 0);
  p.bodyColumn->setSpacing(10);
  auto* history = new QWidget(p.body);
  p.paneColumn = new QVBoxLayout(history);
  p.paneColumn->setContentsMargins(0, 0, 0, 0);
  p.paneColumn->setSpacing(10);
  // The stale line's callback runs _load again.
  const LoadViews::StaleLine stale = LoadViews::staleLine(history, "stats", [this] { _load(); });
  p.stale = stale.view;
  p.staleText = stale.text;
  p.paneColumn->addWidget(p.stale);
  EmptyMessage::Look look;
  look.iconPx = 34;
  p.empty = new EmptyMessage(MI::insights, QString(), "No closed trades yet.", look, history);
  p.empty->setObjectName("statsEmpty");
  p.paneColumn->addWidget(p.empty);
  // The pane wraps the history column, and its own stale line is turned off because the column
  // already has one.
  p.pane = new LoadPane(history, [this] { _load(); }, {.margins = {16, 16, 16, 16}, .icon = MI::error_outline, .prefix = "stats", .staleLine = false}, p.body);
  p.bodyColumn->addWidget(p.pane);
  // buildStats puts its widgets into the pane's content and the pane column, so it has to run
  // after the pane exists.
  buildStats();
  buildAccount();
  m_column->addWidget(p.body);

  // When the currency notifier fires, the whole card renders again, so every amount is formatted
  // anew.
  Currency::notifier().listen(this, [this] { render(); });
  render();
  _load();
}

TradingStatsCard::~TradingStatsCard() = default;

// An empty static list while nothing has loaded, so callers can keep a reference either way.
const QList<PositionHistoryEntry>& TradingStatsCard::closed() const {
  static const QList<PositionHistoryEntry> kNone;
  return m_data.lastValue() ? m_data.lastValue()->closed : kNone;
}

const JournalMap& TradingStatsCard::journal() const {
  static const JournalMap kNone;
  return m_data.lastValue() ? m_data.lastValue()->journal : kNone;
}

// Null while the figures are hidden, in which case tileColumns reports 0.
QWidget* TradingStatsCard::tileGrid() const {
  return m_parts->stats->isHidden() ? nullptr : m_parts->tiles;
}

int TradingStatsCard::tileColumns() const {
  return tileGrid() ? TradingStatsCard::_columnsFor(m_parts->tiles->width()) : 0;
}

void TradingStatsCard::buildStats() {
  Parts& p = *m_parts;
  // Parented to the pane's content and added to the pane column at the end of this method.
  p.stats = new QWidget(p.pane->content());
  p.stats->setObjectName("statsFigures");
  auto* column = new QVBoxLayout(p.stats);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QWidget* body = p.stats;
  // 1. Win rate and net.
  {
    auto* row = statsRow(column);
    p.winRate = HistoryWidgets::text({}, 26, QFont::Bold, 1, body);
    p.winRate->setObjectName("statsWinRate");
    row->addWidget(p.winRate, 0, Qt::AlignBaseline);
    row->addWidget(HistoryWidgets::text("win rate", 12, QFont::Normal, 0.5, body), 0, Qt::AlignBaseline);
    row->addStretch(1);
    p.net = statsSigned(0, 22, body);
    p.net->setObjectName("statsNet");
    row->addWidget(p.net, 0, Qt::AlignBaseline);
  }
  // 2. and 3. The ratio bar and its legend.
  p.ratio = new WinLossBar(0, 0, body);
  column->addWidget(p.ratio);
  {
    auto* legend = statsRow(column, 6);
    // Adds a dot and a label to the legend and returns the label. Only the evens entry hands its
    // dot back, so the dot and label can hide together.
    const auto item = [&](std::function<QColor(const AppColors&)> color, QWidget** dot) {
      auto* d = new ColorDot(std::move(color), 8, body);
      legend->addWidget(d, 0, Qt::AlignVCenter);
      if (dot) *dot = d;
      auto* label = HistoryWidgets::text({}, 11.5, QFont::Normal, 0.7, body);
      label->setObjectName("statsLegend");
      legend->addWidget(label);
      legend->addSpacing(8);
      return label;
    };
    p.wins = item([](const AppColors&) { return AppColors::up(); }, nullptr);
    p.losses = item([](const AppColors&) { return AppColors::down(); }, nullptr);
    p.evens = item([](const AppColors& c) { return c.text(0.3); }, &p.evenDot);
    legend->addStretch(1);
  }
  p.unread = HistoryWidgets::text({}, 11.5, QFont::Normal, 0.45, body);
  p.unread->setObjectName("statsUnread");
  p.unread->setWordWrap(true);
  column->addWidget(p.unread);
  // 4. The curve.
  column->addSpacing(4);
  column->addWidget(statsHeading("REALIZED P&L", body));
  p.curve = new EquityCurveView(body);
  column->addWidget(p.curve);
  // 5. The tiles.
  column->addSpacing(4);
  // Starts from the tiles of empty stats, which fixes the grid at the fourteen tiles that _tiles
  // always returns; later renders change only their texts.
  p.tiles = new StatsTileGrid(_tiles(TradeStats::from({})), body);
  column->addWidget(p.tiles);
  // 6. Long against short.
  column->addSpacing(4);
  column->addWidget(statsHeading("LONG vs SHORT", body));
  // Long first and short second, matching the index of Parts::sides.
  for (const bool isLong : {true, false}) {
    auto* row = statsRow(column, 10);
    row->addWidget(Chip::status(isLong ? "Long" : "Short", isLong ? AppColors::up() : AppColors::down(), body));
    Parts::Side& side = p.sides[isLong ? 0 : 1];
    side.count = HistoryWidgets::text({}, 12.5, QFont::Normal, 0.8, body);
    row->addWidget(side.count);
    side.rate = HistoryWidgets::text({}, 12.5, QFont::Normal, 0.5, body);
    row->addWidget(side.rate);
    row->addStretch(1);
    side.pnl = statsSigned(0, 13, body);
    row->addWidget(side.pnl);
  }
  // 7. Weekdays.
  p.weekdayHeading = statsHeading("BY WEEKDAY", body);
  column->addWidget(p.weekdayHeading);
  p.weekdays = new WeekdayChart({}, body);
  column->addWidget(p.weekdays);
  // 8. Journal tags.
  p.tagHeading = statsHeading("BY TAG", body);
  column->addWidget(p.tagHeading);
  p.tagHolder = new QWidget(body);
  p.tagColumn = statsRowsColumn(p.tagHolder);
  column->addWidget(p.tagHolder);
  // 9. Pairs.
  p.pairHeading = statsHeading("P&L BY PAIR", body);
  column->addWidget(p.pairHeading);
  p.pairHolder = new QWidget(body);
  p.pairColumn = statsRowsColumn(p.pairHolder);
  column->addWidget(p.pairHolder);
  // Added last, so the figures sit below the stale line and the empty message in the pane column.
  p.paneColumn->addWidget(p.stats);
}

void TradingStatsCard::buildAccount() {
  Parts& p = *m_parts;
  // The heading and the account widget go straight into the body column, after the pane.
  p.accountHeading = statsHeading("ACCOUNT", p.body);
  p.bodyColumn->addWidget(p.accountHeading);
  p.account = new QWidget(p.body);
  p.account->setObjectName("statsAccount");
  auto* column = new QVBoxLayout(p.account);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  p.marginRow = new QWidget(p.account);
  auto* row = new QHBoxLayout(p.marginRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(HistoryWidgets::text("Margin usage", 12.5, QFont::Normal, 0.8, p.marginRow));
  row->addStretch(1);
  p.marginText = HistoryWidgets::text({}, 12.5, QFont::DemiBold, 1, p.marginRow);
  p.marginText->setObjectName("statsMarginText");
  row->addWidget(p.marginText);
  column->addWidget(p.marginRow);
  p.marginBar = new FillBar(0, AppColors::accent(), 6, p.account);
  p.marginBar->setObjectName("statsMarginBar");
  column->addWidget(p.marginBar);
  p.exposureRow = new QWidget(p.account);
  auto* tiles = new QHBoxLayout(p.exposureRow);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(10);
  p.longTile = new StatsExposureTile("Long exposure", {}, AppColors::up(), p.exposureRow);
  p.shortTile = new StatsExposureTile("Short exposure", {}, AppColors::down(), p.exposureRow);
  tiles->addWidget(p.longTile, 1);
  tiles->addWidget(p.shortTile, 1);
  column->addWidget(p.exposureRow);
  p.bodyColumn->addWidget(p.account);
}

void TradingStatsCard::setAccount(QList<ExchangePosition> positions, double freeMargin, double usedMargin) {
  // The overview hands the account over on every refresh; only a change is drawn again.
  const auto same = [](const QList<ExchangePosition>& a, const QList<ExchangePosition>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].side != b[i].side || a[i].size != b[i].size || a[i].markPrice != b[i].markPrice) return false;
    return true;
  };
  // The margins are compared exactly too, and only when all three match is the render skipped.
  if (freeMargin == m_free && usedMargin == m_used && same(positions, m_positions)) return;
  m_positions = std::move(positions);
  m_free = freeMargin;
  m_used = usedMargin;
  render();
}

void TradingStatsCard::setConnectionId(const QString& connectionId) {
  // The same id does nothing, keeping the figures and any read already under way.
  if (connectionId == m_connectionId) return;
  m_connectionId = connectionId;
  // Another account: the old one's figures go at once, the spinner shows until the new ones come.
  m_data.forget();
  render();
  _load();
}

void TradingStatsCard::refreshQuietly() {
  // A read still out answers for this return: another would outdate it, and a back end that hangs
  // would never be said.
  if (!m_data.isReading()) _load();
}

// Starts the coroutine and returns at once without awaiting it, so doLoad carries on through its
// own awaits.
void TradingStatsCard::_load() { doLoad(); }

QCoro::Task<> TradingStatsCard::doLoad() {
  // Only the newest request's answer is shown: an answer for a connection the card no longer
  // shows is dropped. A reload keeps what is shown until it answers.
  const int generation = m_data.begin();
  // The id is copied now, so a later setConnectionId does not change the request in flight.
  const QString id = m_connectionId;
  // Lets the code after each await tell whether the card was destroyed while it waited.
  QPointer<TradingStatsCard> self(this);
  try {
    // Both requests run at once.
    QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> history = RecapHistory::load(id);
    JournalService journalService;  // in this frame: it outlives the card if the card goes first
    // Both tasks are started before either is awaited, so the two requests overlap.
    QCoro::Task<JournalMap> journal = journalService.list(id);
    const ReadPair<JsonRead::Rows<PositionHistoryEntry>> answer = co_await std::move(history);
    JournalMap entries = co_await std::move(journal);
    // Drops the answer if the card is gone or a newer request has begun.
    if (!self || !m_data.isCurrent(generation)) co_return;
    if (answer.first) {
      History loaded;
      // Only positions that are not open are kept for the figures.
      for (const PositionHistoryEntry& p : *answer.first)
        if (!p.isOpen()) loaded.closed.append(p);
      loaded.leftOut = answer.first->leftOut;
      loaded.journal = std::move(entries);
      m_data.succeed(std::move(loaded));
    } else {
      // Fails with the answer's error, or with the common fallback when the answer gave none.
      m_data.fail(answer.second.value_or(RecapHistory::kNoAnswer));
    }
  } catch (...) {
    // Any exception from either request ends as the fallback failure, under the same checks as a
    // normal answer.
    if (!self || !m_data.isCurrent(generation)) co_return;
    m_data.fail(RecapHistory::kNoAnswer);
  }
  // Runs after both success and failure, so the pane moves off its spinner either way.
  render();
}

void TradingStatsCard::open(const QString& route, const QString& label) {
  // Nothing happens when no navigator sits above the card.
  if (Navigator* nav = Navigator::of(this)) nav->pushNamed(route, RecapHistory::args(m_connectionId, label));
}

void TradingStatsCard::renderHeaderActions() {
  // The buttons stay while they are wanted, so a redraw never drops an export under way.
  const bool wanted = m_data.lastValue() && !m_data.lastValue()->closed.isEmpty();
  // Buttons are rebuilt only when the wanted state flips, so a redraw in the same state keeps the
  // existing buttons.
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
  // The button runs _export when clicked.
  auto* exportButton = new ExportButton([this] { return _export(); }, 17, this);
  exportButton->setObjectName("statsExport");
  setPlainToolTip(exportButton, "Export to Excel");
  for (QWidget* w : {static_cast<QWidget*>(trophy), static_cast<QWidget*>(gift), static_cast<QWidget*>(share),
                     static_cast<QWidget*>(exportButton)})
    m_actions->addWidget(w);
}

void TradingStatsCard::render() {
  renderHeaderActions();
  Parts& p = *m_parts;
  // A failed load is told as one, never as an empty history; the account figures stay. A reload
  // that fails keeps the figures, under the line that says so.
  const History* history = m_data.lastValue();
  // There are figures only when a value is loaded and it holds at least one closed position.
  const bool figures = history && !history->closed.isEmpty();
  if (figures) renderStats(*history);
  // The empty message shows only for a history that loaded but is empty; with nothing loaded yet,
  // neither view shows.
  p.empty->setVisible(history && !figures);
  p.stats->setVisible(figures);
  // Stale means a value is kept while the latest read failed.
  const bool stale = history && m_data.isFailed();
  if (stale) p.staleText->setText(m_data.error());
  p.stale->setVisible(stale);
  p.pane->show(m_data);
  // The account section is hidden while loading, and also when there is nothing to show for it.
  const bool account = !isLoading() && hasAccountSection();
  p.account->setVisible(account);
  // Under the figures the account has its heading; under the empty or failed view it has none.
  p.accountHeading->setVisible(account && figures);
  if (account) renderAccount();
}

// The section shows with any margin, any nonzero exposure or any side flagged as partial.
bool TradingStatsCard::hasAccountSection() const {
  const Exposure e = _exposure(m_positions);
  return m_free + m_used > 0 || e.longUsd != 0 || e.shortUsd != 0 || e.longPartial || e.shortPartial;
}

void TradingStatsCard::renderStats(const History& history) {
  Parts& p = *m_parts;
  // The figures are computed again from the closed positions on every render, so a currency change
  // or a reload redraws them from scratch.
  const TradeStats s = TradeStats::from(history.closed);
  const int decided = s.wins + s.losses;
  // The same rule as TradeRecap::winRatePercent: evens are left out, and the rate is 0 when
  // nothing is decided.
  const double rate = decided > 0 ? double(s.wins) / decided * 100 : 0;
  p.winRate->setText(QString::number(rate, 'f', 0) + "%");
  statsSetSigned(p.net, s.netPnl);
  p.ratio->set(s.wins, s.losses);
  p.wins->setText("Wins " + QString::number(s.wins));
  p.losses->setText("Losses " + QString::number(s.losses));
  p.evens->setText("Even " + QString::number(s.evens));
  // The evens legend entry and its dot show only when there was at least one even position.
  p.evens->setVisible(s.evens > 0);
  p.evenDot->setVisible(s.evens > 0);
  p.unread->setText(RecapHistory::shortNote(s.unread, history.leftOut));
  // The note shows when some position lacked figures or the answer left some positions out.
  p.unread->setVisible(s.unread > 0 || history.leftOut > 0);
  p.curve->setPainter({s.equity, s.netPnl >= 0, AppColors::of(this).text(0.12)});
  p.tiles->setTiles(_tiles(s));
  const struct {
    int count;
    double rate, pnl;
  } sides[2] = {{s.longCount, s.longWinRate, s.longPnl}, {s.shortCount, s.shortWinRate, s.shortPnl}};
  for (int i = 0; i < 2; ++i) {
    p.sides[i].count->setText(_tradesText(sides[i].count));
    p.sides[i].rate->setText(QString::number(sides[i].rate * 100, 'f', 0) + "% win");
    // The rate is hidden for a side with no trades, where it would read 0%.
    p.sides[i].rate->setVisible(sides[i].count >= 1);
    statsSetSigned(p.sides[i].pnl, sides[i].pnl);
  }
  // The weekday chart is hidden when every day sums to exactly 0, which includes the case where no
  // position had a time.
  const bool weekdays = std::any_of(s.byWeekday.cbegin(), s.byWeekday.cend(), [](double d) { return d != 0; });
  p.weekdayHeading->setVisible(weekdays);
  p.weekdays->setVisible(weekdays);
  p.weekdays->setSums(s.byWeekday);
  const QList<TagStat> tags = _byTag(history.closed, history.journal);
  p.tagHeading->setVisible(!tags.isEmpty());
  p.tagHolder->setVisible(!tags.isEmpty());
  // Rows are keyed by tag, and new rows come from the factory, parented to the tag holder.
  p.tags.sync(tags, p.tagColumn, 0, [](const TagStat& t) { return t.tag; },
              [&p] { return new StatsTagRow(p.tagHolder); });
  QList<StatsPairLine> pairs;
  // Every line carries topPairMax, so all the bars share one scale.
  for (const PairPnl& pair : s.topPairs) pairs << StatsPairLine{pair, s.topPairMax};
  p.pairHeading->setVisible(!pairs.isEmpty());
  p.pairHolder->setVisible(!pairs.isEmpty());
  p.pairs.sync(pairs, p.pairColumn, 0, [](const StatsPairLine& l) { return l.pair.symbol; },
               [&p] { return new StatsPairRow(p.pairHolder); });
}

void TradingStatsCard::renderAccount() {
  Parts& p = *m_parts;
  const Exposure e = _exposure(m_positions);
  const double total = m_free + m_used;
  p.marginRow->setVisible(total > 0);
  p.marginBar->setVisible(total > 0);
  if (total > 0) {
    // Used margin over free plus used, clamped to the range 0 to 1; for example, 300 used and 700
    // free give 30%.
    const double usage = std::clamp(m_used / total, 0.0, 1.0);
    p.marginText->setText(QString::number(usage * 100, 'f', 0) + QString::fromUtf8("%  \u00b7  ") + statsCompact(m_free) +
                          " free");
    p.marginBar->set(usage, _marginColor(usage));
  }
  // The exposure tiles show when either side has a value or is flagged as partial.
  const bool exposure = e.longUsd > 0 || e.shortUsd > 0 || e.longPartial || e.shortPartial;
  p.exposureRow->setVisible(exposure);
  p.longTile->setValue(_exposureText(e.longUsd, e.longPartial));
  p.shortTile->setValue(_exposureText(e.shortUsd, e.shortPartial));
}
