/*
 * Works out the figures of the exchange overview and builds its summary grid and its unrealized
 * P&L card. OverviewSummary::setFigures fills four stat cards, and arrange lays the shown ones out
 * row by row; setAvailableWidth sets the column count and setFigures decides whether the P&L card
 * is shown. UnrealizedPnlCard::setPositions fills the header and syncs one PnlPositionRow per
 * position, keyed by positionKey. Each row keeps its widgets and rebuilds its target area only
 * when the prices it draws from change. Close state reaches only the rows that exist when
 * setCloses runs, so rows made by a later setPositions get none until the next setCloses.
 */
#include "widgets/exchange/overview_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "ui/server_text.h"
#include "ui/grid_keys.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/animated_count.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/surface_card.h"
#include "widgets/charts/tp_sl_gauge.h"

// ---- figures

namespace OverviewFigures {

// Margin is notional divided by leverage, or the whole notional when there is no positive
// leverage. Example: size 2, entry 100 and leverage 5 give 200 / 5 = 40; with no leverage the
// margin is 200.
double positionMargin(const ExchangePosition& p) {
  // A position without its size or entry adds no margin it cannot be said to hold.
  const double notional = p.size.value_or(0) * p.entryPrice.value_or(0);
  return p.leverage > 0 ? notional / *p.leverage : notional;
}

// Sums positionMargin over the list; an empty list gives 0.
double accountMargin(const QList<ExchangePosition>& positions) {
  double sum = 0;
  for (const ExchangePosition& p : positions) sum += positionMargin(p);
  return sum;
}

// Gives nothing when any position lacks its size or entry, so the percentage never rests on part
// of the margin. Example: a P&L of 12 over margins of 40 and 80 gives 12 / 120 * 100 = 10. A
// margin of 0, as with no positions, gives 0 rather than a division.
std::optional<double> returnOnMargin(double totalPnl, const QList<ExchangePosition>& positions) {
  for (const ExchangePosition& p : positions)
    if (!p.size || !p.entryPrice) return std::nullopt;
  const double margin = accountMargin(positions);
  return margin > 0 ? totalPnl / margin * 100 : 0;
}

// Uses the mark when it is positive. Otherwise it works the price back from the unrealized P&L per
// unit: a long adds it to the entry and a short subtracts it. Example: a short with entry 100,
// size 2 and P&L 10 gives 100 - 5 = 95. A size that is not positive, a missing P&L or a worked
// price of zero or less falls back to the entry.
double effectiveMark(const ExchangePosition& p) {
  if (p.markPrice > 0) return *p.markPrice;
  const double entry = p.entryPrice.value_or(0);
  if (!(p.size > 0) || !p.unrealizedPnl) return entry;
  const double perUnit = *p.unrealizedPnl / *p.size;
  const double worked = p.isLong() ? entry + perUnit : entry - perUnit;
  return worked > 0 ? worked : entry;
}

// Zero, negative and NaN prices read as a dash. Decimals shrink as the price grows: 1234.5 gives
// "$1234.50", 2.5 gives "$2.5000" and 0.5 gives "$0.500000".
QString fmtPrice(double usd) {
  if (!(usd > 0)) return QString::fromUtf8("\u2014");
  const int decimals = usd >= 1000 ? 2 : (usd >= 1 ? 4 : 6);
  return "$" + QString::number(usd, 'f', decimals);
}

QString fmtUsd(double usd) { return Currency::format(usd); }

// The sign is written by hand and the amount is formatted from its absolute value, so -5 reads "-"
// followed by the formatted 5.
QString signedMoney(double usd) {
  // -0 compares equal to 0 and so reads "+".
  return (usd >= 0 ? "+" : "-") + Currency::format(std::abs(usd));
}

// Only non-negative values get a "+"; a negative one keeps the minus from QString::number, so
// -3.456 reads "-3.46% on margin".
QString returnText(double pct) {
  return (pct >= 0 ? "+" : "") + QString::number(pct, 'f', 2) + "% on margin";
}

// A width of 900 or more gives 4 columns, 520 to 899 gives 2, and anything narrower gives 1.
int summaryColumns(int width) { return width >= 900 ? 4 : (width >= 520 ? 2 : 1); }

// The distance is a percentage of the mark, positive when the target is above it: a target of 110
// with a mark of 100 gives 10. A mark that is not positive gives nothing, which avoids dividing by
// zero.
std::optional<double> targetDistance(double target, double markPrice) {
  if (!(markPrice > 0)) return std::nullopt;
  return (target - markPrice) / markPrice * 100;
}

// Removes every occurrence of "USDT", so "BTCUSDT" becomes "BTC".
QString shortSymbol(const QString& symbol) { return QString(symbol).remove(QStringLiteral("USDT")); }

QString positionKey(const ExchangePosition& p) { return p.identity(); }


QString confirmCloseText(int count) {
  return "This closes all " + QString::number(count) + " open position" + (count == 1 ? "" : "s") +
         " at market price. This cannot be undone.";
}

// Answers the outcome text and a flag, which is true whenever something was not closed or was left
// out. The closed count is total minus failures minus unknown. Example: total 5, failures 1,
// unknown 1 gives "Closed 3 of 5 — 1 could not be closed, 1 may have closed." with the flag set.
QPair<QString, bool> closeAllOutcome(int total, int failures, int unknown, int unsized, int unread) {
  QPair<QString, bool> out;
  // Nothing was closed: only what was left out is said.
  if (total == 0) {
    QStringList parts;
    if (unsized > 0) parts << unsizedLeftOpen(unsized);
    if (unread > 0) parts << unreadLeftOpen(unread);
    return {parts.join(' '), true};
  }
  const QString closed = "Closed " + QString::number(total - failures - unknown) + " of " + QString::number(total) +
                         QString::fromUtf8(" \u2014 ");
  if (unknown > 0)
    out = {closed + (failures > 0 ? QString::number(failures) + " could not be closed, " : QString()) +
               QString::number(unknown) + " may have closed.",
           true};
  else if (failures > 0)
    out = {closed + QString::number(failures) + " could not be closed.", true};
  else
    out = {"Closed " + QString::number(total) + " position" + (total == 1 ? "" : "s"), false};
  // A full success text ends without a period, so ". " joins the next sentence; the texts that
  // report a problem already end with one, so a space does.
  if (unsized > 0) {
    // Left out of the run: a close must name the size it closes.
    out.first += (out.second ? " " : ". ") + unsizedLeftOpen(unsized);
    out.second = true;
  }
  if (unread > 0) {
    out.first += (out.second ? " " : ". ") + unreadLeftOpen(unread);
    out.second = true;
  }
  return out;
}

QString unreadLeftOpen(int count) {
  return count == 1 ? QStringLiteral("1 position could not be read, so it was not closed.")
                    : QString::number(count) + " positions could not be read, so they were not closed.";
}

QString unsizedLeftOpen(int count) {
  return count == 1 ? QStringLiteral("1 position was left open: its size could not be read.")
                    : QString::number(count) + " positions were left open: their sizes could not be read.";
}

}  // namespace OverviewFigures

namespace {
using namespace OverviewFigures;

// Zero counts as a rise and takes the up colour.
QColor cardsSignColor(double v) { return v >= 0 ? AppColors::up() : AppColors::down(); }

// A widget that runs an action on a click anywhere inside it (the pointer shows a hand).
class CardsTapArea : public QWidget {
 public:
  // The 8 passed to GridKeys::card is kept as given; the tap action is shared by keyboard and
  // mouse.
  CardsTapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Enter and Space open it, as a tap does.
    GridKeys::card(this, [this] {
      if (m_onTap) m_onTap();
    }, 8);
  }

 protected:
  // Accepting the press keeps it from passing on to the parent, so the release that follows is
  // handled here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  // A release outside the widget runs nothing, so dragging off the area cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

// The normal and selected looks are the same, so the chip never changes when selected. The fill is
// the text colour at 12% alpha.
ChipStyle cardsChipStyle(QColor color) {
  ChipStyle s;
  s.radius = 8;
  s.fontPx = 12;
  s.padX = 10;
  s.padY = 6;
  ChipLook look;
  look.text = [color](const AppColors&) { return color; };
  look.fill = [color](const AppColors&) { return AppColors::withAlpha(color, 0.12); };
  look.weight = QFont::DemiBold;
  s.normal = look;
  s.selected = look;
  return s;
}
}  // namespace

// ---- summary

OverviewSummary::OverviewSummary(QWidget* parent) : QWidget(parent) {
  // Every gap in the grid is 16 px. Each of the four cards is made once here and only moved
  // between cells later.
  setObjectName("overviewSummary");
  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setHorizontalSpacing(16);
  m_grid->setVerticalSpacing(16);
  const auto make = [this](const char* name) {
    auto* card = new StatCard({}, this);
    card->setObjectName(name);
    // The grid's stretch, not the texts, decides the widths: every slot is as wide as the others.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    card->setMinimumWidth(0);
    return card;
  };
  m_total = make("summaryTotal");
  m_pnl = make("summaryPnl");
  m_positions = make("summaryPositions");
  m_orders = make("summaryOrders");
  // The first layout uses the default column count and a shown P&L card.
  arrange();
}

// An unknown figure reads as a dash. Only a known total or P&L gets a numeric value and a
// formatter, and only a known P&L sets the colours and the rising flag.
void OverviewSummary::setFigures(const Figures& f) {
  const QString dash = QString::fromUtf8("\u2014");
  StatCard::Fields total;
  total.label = "TOTAL VALUE";
  total.value = f.totalValue ? fmtUsd(*f.totalValue) : dash;
  total.subtitle = isolatedRun(f.exchangeName) + " account";
  if (f.totalValue) {
    total.numericValue = *f.totalValue;
    total.format = [](double v) { return fmtUsd(v); };
  }
  m_total->setFields(total);

  StatCard::Fields pnl;
  pnl.label = "UNREALIZED P&L";
  pnl.value = f.unrealizedPnl ? signedMoney(*f.unrealizedPnl) : dash;
  pnl.subtitle = "Across open positions";
  if (f.unrealizedPnl) {
    pnl.valueColor = cardsSignColor(*f.unrealizedPnl);
    pnl.subtitleColor = cardsSignColor(*f.unrealizedPnl);
    pnl.rising = *f.unrealizedPnl >= 0;
    pnl.numericValue = *f.unrealizedPnl;
    pnl.format = [](double v) { return signedMoney(v); };
  }
  m_pnl->setFields(pnl);

  StatCard::Fields open;
  open.label = "OPEN POSITIONS";
  open.value = f.positions ? QString::number(*f.positions) : dash;
  open.subtitle = "Perp / futures";
  m_positions->setFields(open);

  StatCard::Fields working;
  working.label = "OPEN ORDERS";
  working.value = f.orders ? QString::number(*f.orders) : dash;
  working.subtitle = "Working orders";
  m_orders->setFields(working);

  // Unknown positions may be open or not: the P&L card stays, with its dash.
  const bool showPnl = !f.positions || *f.positions == 0;
  // Example: 3 known positions hide the P&L card, leaving three cards. The grid is rebuilt only
  // when the card's visibility changes.
  if (showPnl != m_showPnl) {
    m_showPnl = showPnl;
    arrange();
  }
}

// Widths that leave the column count unchanged cost nothing; only a change of count rebuilds the
// grid.
void OverviewSummary::setAvailableWidth(int width) {
  const int columns = OverviewFigures::summaryColumns(width);
  if (columns == m_columns) return;
  m_columns = columns;
  arrange();
}

// The order is fixed: total, P&L when shown, positions, orders.
QList<StatCard*> OverviewSummary::shownCards() const {
  QList<StatCard*> cards{m_total};
  if (m_showPnl) cards << m_pnl;
  cards << m_positions << m_orders;
  return cards;
}

// Never more slots than shown cards: three cards at a width of four columns take three equal slots
// rather than leaving a quarter empty.
int OverviewSummary::slotsPerRow() const { return std::min(int(shownCards().size()), m_columns); }

// Every card is removed first, so the hidden P&L card leaves no cell behind. The cards then fill
// row by row: four cards in 2 columns go to (0,0), (0,1), (1,0), (1,1). Used columns stretch 1 and
// the rest of the four stretch 0.
void OverviewSummary::arrange() {
  for (StatCard* c : {m_total, m_pnl, m_positions, m_orders}) m_grid->removeWidget(c);
  m_pnl->setVisible(m_showPnl);
  const QList<StatCard*> cards = shownCards();
  const int slotCount = slotsPerRow();
  for (int i = 0; i < 4; ++i) m_grid->setColumnStretch(i, i < slotCount ? 1 : 0);
  for (int i = 0; i < cards.size(); ++i) m_grid->addWidget(cards[i], i / slotCount, i % slotCount);
}

// ---- unrealized P&L card

namespace {
// A target that is not positive reads "Not set" under a faded caption. Otherwise the cell shows
// the price, plus an arrow and the absolute distance when the mark is positive, in green for take
// profit and red for stop loss.
QWidget* cardsTargetCell(const ExchangePosition& p, bool takeProfit, QWidget* parent) {
  const double target = takeProfit ? p.tp : p.sl;
  const QColor color = takeProfit ? AppColors::up() : AppColors::down();
  auto* cell = new QWidget(parent);
  cell->setObjectName(takeProfit ? "pnlCardTp" : "pnlCardSl");
  auto* col = new QVBoxLayout(cell);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* caption = TextLabel::styled(takeProfit ? "Take profit" : "Stop loss", 11, QFont::Medium, 1, cell);
  if (target > 0) caption->setColorFn([color](const AppColors&) { return color; });
  else caption->setColorFn([color](const AppColors& c) { return c.faintInk(color, 0.5); });
  col->addWidget(caption);
  if (!(target > 0)) {
    auto* none = TextLabel::styled("Not set", 14, QFont::Medium, 1, cell);
    none->setObjectName("pnlCardTargetText");
    none->setTextAlpha(0.35);
    col->addWidget(none);
    return cell;
  }
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  auto* price = TextLabel::styled(fmtPrice(target), 14, QFont::DemiBold, 1, cell);
  price->setObjectName("pnlCardTargetText");
  line->addWidget(price);
  if (const auto d = targetDistance(target, p.markPrice.value_or(0))) {
    line->addWidget(new GlyphView(*d >= 0 ? MI::arrow_upward : MI::arrow_downward, 13,
                                  [color](const AppColors&) { return color; }, cell));
    auto* distance = TextLabel::styled(QString::number(std::abs(*d), 'f', 1) + "%", 12, QFont::Medium, 1, cell);
    distance->setObjectName("pnlCardTargetDistance");
    distance->setColorFn([color](const AppColors&) { return color; });
    line->addWidget(distance);
  }
  line->addStretch(1);
  col->addLayout(line);
  return cell;
}

// What the target area draws from: it is made again only when one of these changes.
struct CardsTargetInputs {
  double entry, mark, effective, tp, sl;
  bool isLong;
  // All six fields take part in the comparison, so any one price or the direction changing
  // rebuilds the target area.
  bool operator==(const CardsTargetInputs&) const = default;
};
// A missing entry or mark becomes 0 here, the same value the gauge and the cells receive.
CardsTargetInputs cardsTargetInputs(const ExchangePosition& p) {
  return {p.entryPrice.value_or(0), p.markPrice.value_or(0), effectiveMark(p), p.tp, p.sl, p.isLong()};
}
}  // namespace

// One open position of the card. It stays while its position stays open and takes the new
// figures of each reload, so the TP/SL chip keeps its focus and hover through the refresh.
class PnlPositionRow : public QWidget {
 public:
  // Both callbacks get the row's current position at the time of the click, not the one it was
  // made with.
  PnlPositionRow(std::function<void(const ExchangePosition&)> edit,
                 std::function<void(const ExchangePosition&)> closeAgain, QWidget* parent)
      : QWidget(parent), m_edit(std::move(edit)), m_closeAgain(std::move(closeAgain)) {
    setObjectName("pnlCardRow");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(10);
    m_top = new QHBoxLayout;
    m_top->setSpacing(8);
    m_symbol = TextLabel::server({}, 17, QFont::Bold, 1, this);
    m_top->addWidget(m_symbol);
    m_top->addStretch(1);
    auto* editChip = new Chip("TP/SL", cardsChipStyle(AppColors::accent()), this);
    editChip->setObjectName("pnlCardEdit");
    editChip->setIcon(MI::edit);
    connect(editChip, &Chip::clicked, this, [this] { openEditor(); });
    m_top->addWidget(editChip, 0, Qt::AlignVCenter);
    m_pnl = TextLabel::styled({}, 15, QFont::DemiBold, 1, this);
    m_pnl->setObjectName("pnlCardRowPnl");
    m_top->addWidget(m_pnl, 0, Qt::AlignVCenter);
    col->addLayout(m_top);

    // The entry price.
    auto* entry = new QVBoxLayout;
    entry->setSpacing(2);
    auto* entryCaption = TextLabel::styled("Entry", 11, QFont::Medium, 1, this);
    entryCaption->setTextAlpha(0.45);
    entry->addWidget(entryCaption);
    m_entry = TextLabel::styled({}, 14, QFont::DemiBold, 1, this);
    m_entry->setObjectName("pnlCardEntry");
    entry->addWidget(m_entry);
    col->addLayout(entry);

    // A tap anywhere on the targets opens the editor.
    m_area = new CardsTapArea([this] { openEditor(); }, this);
    m_area->setObjectName("pnlCardTargets");
    m_areaLay = new QVBoxLayout(m_area);
    m_areaLay->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_area);

    // What became of its last close, where the position is: a close that left it open says so.
    m_note = TextLabel::server({}, 12.5, QFont::Medium, 1, this, true);
    m_note->setObjectName("pnlCardRowNote");
    m_note->setColorFn([](const AppColors&) { return AppColors::down(); });
    m_note->hide();
    col->addWidget(m_note);
    // The reads after its close failed: they are tried again here, and nothing else gives it back.
    m_check = Button::flat(MI::refresh, ClosesSent::kCheckAgain, [](const AppColors& c) { return c.accentText(); },
                           12.5, this);
    m_check->setObjectName("pnlCardCheckAgain");
    m_check->setSpinner(14, 2);
    connect(m_check, &QAbstractButton::clicked, this, [this] {
      if (m_closes) m_closes->checkAgain(m_connectionId, m_position);
    });
    m_check->hide();
    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    actions->addWidget(m_check);
    // Still listed after its close: a second close only when the user asks for it.
    m_again = Button::flat(std::nullopt, ClosesSent::kCloseAgain, [](const AppColors&) { return AppColors::down(); },
                           12.5, this);
    m_again->setObjectName("pnlCardCloseAgain");
    connect(m_again, &QAbstractButton::clicked, this, [this] {
      if (m_closeAgain) m_closeAgain(m_position);
    });
    m_again->hide();
    actions->addWidget(m_again);
    actions->addStretch(1);
    col->addLayout(actions);
  }

  const ExchangePosition& position() const { return m_position; }
  // closingAll: Close all is running, and no other close goes out meanwhile.
  void setCloses(ClosesSent* closes, const QString& connectionId, bool closingAll) {
    m_closes = closes;
    m_connectionId = connectionId;
    const bool unread = closes && closes->unread(m_position);
    // Close all leaves a position without its size out.
    const QStringList lines = closes ? closes->lines(m_position)
                                     : (ClosesSent::sizeKnown(m_position) ? QStringList()
                                                                          : QStringList{ClosesSent::kSizeNotRead});
    m_note->setText(lines.join(QLatin1Char('\n')));
    m_note->setVisible(!lines.isEmpty());
    m_check->setVisible(unread);
    m_check->setBusy(closes && closes->checking(m_position));
    m_again->setVisible(closes && closes->stillListed(m_position));
    // Close again shows while the position is still listed after its close, and is usable only
    // when Close all is not running and the record allows another close.
    m_again->setEnabled(!closingAll && closes && closes->mayCloseAgain(m_position));
  }

  // Each call replaces the stored position, so the edit, check and close-again actions always act
  // on the latest figures.
  void set(const ExchangePosition& p) {
    m_position = p;
    m_symbol->setText(isolatedRun(shortSymbol(p.symbol)));
    // Example: a long with leverage 5 reads "LONG · 5×"; an unknown leverage shows the no-figure
    // text instead.
    const QString badgeText = QString(p.isLong() ? "LONG" : "SHORT") + QString::fromUtf8(" \u00b7 ") +
                              (p.leverage ? QString::number(*p.leverage, 'f', 0) + QString::fromUtf8("\u00d7")
                                          : NumberText::kNoFigure);
    // The status chip's colour is given when it is made, so it is made again only when the
    // direction flips. Otherwise only its label changes. Index 1 puts it right after the symbol.
    if (!m_badge || m_badgeLong != p.isLong()) {
      delete m_badge;
      m_badge = Chip::status(badgeText, p.isLong() ? AppColors::up() : AppColors::down(), this);
      m_badgeLong = p.isLong();
      m_top->insertWidget(1, m_badge, 0, Qt::AlignVCenter);
    } else {
      m_badge->setLabel(badgeText);
    }
    m_pnl->setText(p.unrealizedPnl ? signedMoney(*p.unrealizedPnl) : NumberText::kNoFigure);
    const std::optional<QColor> pnlColor =
        p.unrealizedPnl ? std::optional<QColor>(cardsSignColor(*p.unrealizedPnl)) : std::nullopt;
    // The colour is captured now; an unknown P&L follows the theme's text colour.
    m_pnl->setColorFn([pnlColor](const AppColors& c) { return pnlColor ? *pnlColor : c.text(); });
    m_entry->setText(fmtPrice(p.entryPrice.value_or(0)));

    const CardsTargetInputs inputs = cardsTargetInputs(p);
    // Unchanged inputs keep the existing target widgets, and with them any hover or focus inside
    // the area.
    if (m_targets && m_inputs == inputs) return;
    m_inputs = inputs;
    delete m_targets;
    // The gauge needs both targets; with either one missing, two cells show each target on its
    // own.
    if (p.tp > 0 && p.sl > 0) {
      m_targets = new TpSlGauge(inputs.entry, inputs.effective, p.tp, p.sl, p.isLong(), m_area);
    } else {
      m_targets = new QWidget(m_area);
      auto* cells = new QHBoxLayout(m_targets);
      cells->setContentsMargins(0, 0, 0, 0);
      cells->setSpacing(12);
      cells->addWidget(cardsTargetCell(p, true, m_targets), 1);
      cells->addWidget(cardsTargetCell(p, false, m_targets), 1);
    }
    // Clicks on the drawing reach the area.
    for (QWidget* child : m_targets->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_targets->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The old target widget was deleted above, so the area holds only this one.
    m_areaLay->addWidget(m_targets);
  }

 private:
  void openEditor() {
    if (m_edit) m_edit(m_position);
  }

  std::function<void(const ExchangePosition&)> m_edit;
  std::function<void(const ExchangePosition&)> m_closeAgain;
  ExchangePosition m_position;
  QHBoxLayout* m_top;
  TextLabel* m_symbol;
  Chip* m_badge = nullptr;
  bool m_badgeLong = true;
  TextLabel* m_pnl;
  TextLabel* m_entry;
  CardsTapArea* m_area;
  QVBoxLayout* m_areaLay;
  QWidget* m_targets = nullptr;
  TextLabel* m_note;
  Button* m_check;
  Button* m_again;
  // Held as a QPointer, so a deleted record reads as null in the check-again handler instead of
  // leaving a dangling pointer.
  QPointer<ClosesSent> m_closes;
  QString m_connectionId;
  CardsTargetInputs m_inputs{};
};


UnrealizedPnlCard::~UnrealizedPnlCard() = default;

UnrealizedPnlCard::UnrealizedPnlCard(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_rows(std::make_unique<KeyedRows<PnlPositionRow>>()) {
  setObjectName("unrealizedPnlCard");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 18, 20, 18);
  col->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* caption = TextLabel::styled("UNREALIZED P&L", 11, QFont::Medium, 1, this);
  caption->setTextAlpha(0.45);
  left->addWidget(caption);
  // The total starts at 0 in the up colour until the first setPositions.
  m_total = new AnimatedCount(0, [](double v) { return signedMoney(v); }, Fonts::ui(28, QFont::Bold), AppColors::up(), this);
  m_total->setObjectName("pnlCardTotal");
  left->addWidget(m_total);
  m_return = TextLabel::styled({}, 13, QFont::Medium, 1, this);
  m_return->setObjectName("pnlCardReturn");
  left->addWidget(m_return);
  header->addLayout(left, 1);

  m_closeAll = new Chip("Close all", cardsChipStyle(AppColors::down()), this);
  m_closeAll->setObjectName("pnlCardCloseAll");
  connect(m_closeAll, &Chip::clicked, this, [this] {
    // Clicks are ignored while Close all is running, even if the chip is still enabled.
    if (!m_closing && m_actions.closeAll) m_actions.closeAll();
  });
  // The spinner is a child of the chip and stays hidden until setClosingAll centres it.
  m_closeSpinner = new Spinner(m_closeAll, 14, 2);
  m_closeSpinner->setColor(AppColors::down());
  m_closeSpinner->hide();
  m_openCount = new Chip({}, cardsChipStyle(AppColors::accent()), this);
  m_openCount->setInteractive(false);
  header->addWidget(m_closeAll, 0, Qt::AlignTop);
  header->addWidget(m_openCount, 0, Qt::AlignTop);
  col->addLayout(header);

  col->addSpacing(14);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setObjectName("pnlCardDivider");
  col->addWidget(divider);
  col->addSpacing(6);

  m_rowsColumn = new QVBoxLayout;
  m_rowsColumn->setSpacing(0);
  col->addLayout(m_rowsColumn);
}

QString UnrealizedPnlCard::returnLine() const { return m_return->text(); }

void UnrealizedPnlCard::setPositions(std::optional<double> totalPnl, const QList<ExchangePosition>& positions) {
  // An answer without its total shows a dash and no return, never a P&L of $0.00.
  if (totalPnl) {
    const QColor color = cardsSignColor(*totalPnl);
    m_total->setFormat([](double v) { return signedMoney(v); });
    m_total->setColor(color);
    m_total->setValue(*totalPnl);
    // The return is a dash when any position lacks its size or entry, even when the total is
    // known.
    const std::optional<double> onMargin = returnOnMargin(*totalPnl, positions);
    m_return->setText(onMargin ? returnText(*onMargin) : NumberText::kNoFigure);
    m_return->setColorFn([color](const AppColors& c) { return c.faintInk(color, 0.8); });
  } else {
    m_total->setFormat([](double) { return NumberText::kNoFigure; });
    m_total->setColor(std::nullopt);
    m_return->setText(NumberText::kNoFigure);
    m_return->setColorFn([](const AppColors& c) { return c.secondaryText(0.6); });
  }
  // The same total in another display currency reads anew.
  m_total->update();
  // The count is of the list as given, including positions whose figures are missing.
  m_openCount->setLabel(QString::number(positions.size()) + " open");
  // Rows are keyed by position identity, so a reload updates the rows already shown through set
  // rather than replacing them.
  m_rows->sync(positions, m_rowsColumn, 0, &OverviewFigures::positionKey,
               [this] { return new PnlPositionRow(m_actions.editTargets, m_actions.closeAgain, this); });
}

QList<QWidget*> UnrealizedPnlCard::rows() const {
  QList<QWidget*> out;
  for (PnlPositionRow* r : m_rows->rows()) out << r;
  return out;
}

// Rows learn of the new state only at their next setCloses.
void UnrealizedPnlCard::setClosingAll(bool closing) {
  m_closing = closing;
  // The spinner takes the text's place; the chip keeps its size.
  m_closeAll->setLabel(closing ? QString() : QStringLiteral("Close all"));
  if (closing) {
    // The minimum width is pinned to the width the chip had with its text, so clearing the label
    // does not shrink it.
    m_closeAll->setMinimumWidth(m_closeAll->width());
    // The 14 px spinner is centred in the chip: an 80×30 chip puts it at (33, 8).
    m_closeSpinner->move((m_closeAll->width() - 14) / 2, (m_closeAll->height() - 14) / 2);
  } else {
    m_closeAll->setMinimumWidth(0);
  }
  m_closeSpinner->setVisible(closing);
}

void UnrealizedPnlCard::setCanCloseAll(bool can) { m_closeAll->setEnabled(can); }

void UnrealizedPnlCard::setCloses(ClosesSent* closes, const QString& connectionId) {
  // Each row gets the current closing-all state along with the record.
  for (PnlPositionRow* r : m_rows->rows()) r->setCloses(closes, connectionId, m_closing);
}

// The divider widget draws nothing itself: the card fills its geometry, given in card coordinates
// because the card is its parent, with the text colour at 8% alpha.
void UnrealizedPnlCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SurfaceCard::paintCard(p, this, 14);
  if (QWidget* divider = findChild<QWidget*>("pnlCardDivider"))
    p.fillRect(divider->geometry(), AppColors::of(this).text(0.08));
}

// ---- confirmation

CloseAllDialog::CloseAllDialog(int count, QWidget* parent)
    : ConfirmDialog(QStringLiteral("closeAll"), 360,
                    {.title = QStringLiteral("Close all positions?"), .text = OverviewFigures::confirmCloseText(count),
                     .action = QStringLiteral("Close all")},
                    Button::Role::ClosesPosition, parent) {}
