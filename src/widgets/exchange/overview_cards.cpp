#include "widgets/exchange/overview_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "services/currency.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/animated_count.h"
#include "widgets/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/stat_card.h"
#include "widgets/surface_card.h"
#include "widgets/trading/tp_sl_gauge.h"

// ---- figures

namespace OverviewFigures {

double positionMargin(const ExchangePosition& p) {
  const double notional = p.size * p.entryPrice;
  return p.leverage > 0 ? notional / p.leverage : notional;
}

double accountMargin(const QList<ExchangePosition>& positions) {
  double sum = 0;
  for (const ExchangePosition& p : positions) sum += positionMargin(p);
  return sum;
}

double returnOnMargin(double totalPnl, const QList<ExchangePosition>& positions) {
  const double margin = accountMargin(positions);
  return margin > 0 ? totalPnl / margin * 100 : 0;
}

double effectiveMark(const ExchangePosition& p) {
  if (p.markPrice > 0) return p.markPrice;
  if (p.size <= 0) return p.entryPrice;
  const double perUnit = p.unrealizedPnl / p.size;
  const double worked = p.isLong() ? p.entryPrice + perUnit : p.entryPrice - perUnit;
  return worked > 0 ? worked : p.entryPrice;
}

QString fmtPrice(double usd) {
  if (!(usd > 0)) return QString::fromUtf8("\u2014");
  const int decimals = usd >= 1000 ? 2 : (usd >= 1 ? 4 : 6);
  return "$" + QString::number(usd, 'f', decimals);
}

QString fmtUsd(double usd) { return Currency::format(usd); }

QString signedMoney(double usd) {
  // -0 compares equal to 0 and so reads "+".
  return (usd >= 0 ? "+" : "-") + Currency::format(std::abs(usd));
}

QString returnText(double pct) {
  return (pct >= 0 ? "+" : "") + QString::number(pct, 'f', 2) + "% on margin";
}

int summaryColumns(int width) { return width >= 900 ? 4 : (width >= 520 ? 2 : 1); }

std::optional<double> targetDistance(double target, double markPrice) {
  if (!(markPrice > 0)) return std::nullopt;
  return (target - markPrice) / markPrice * 100;
}

QString shortSymbol(const QString& symbol) { return QString(symbol).remove(QStringLiteral("USDT")); }

QString closeSide(const ExchangePosition& p) { return p.isLong() ? QStringLiteral("SELL") : QStringLiteral("BUY"); }

QString confirmCloseText(int count) {
  return "This closes all " + QString::number(count) + " open position" + (count == 1 ? "" : "s") +
         " at market price. This cannot be undone.";
}

QPair<QString, bool> closeAllOutcome(int total, int failures, int unknown) {
  const QString closed = "Closed " + QString::number(total - failures - unknown) + " of " + QString::number(total) +
                         QString::fromUtf8(" \u2014 ");
  if (unknown > 0)
    return {closed + (failures > 0 ? QString::number(failures) + " could not be closed, " : QString()) +
                QString::number(unknown) + " may have closed.",
            true};
  if (failures > 0) return {closed + QString::number(failures) + " could not be closed.", true};
  return {"Closed " + QString::number(total) + " position" + (total == 1 ? "" : "s"), false};
}

}  // namespace OverviewFigures

namespace {
using namespace OverviewFigures;

QColor cardsSignColor(double v) { return v >= 0 ? AppColors::up() : AppColors::down(); }

// A widget that runs an action on a click anywhere inside it (the pointer shows a hand).
class CardsTapArea : public QWidget {
 public:
  CardsTapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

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
  arrange();
}

void OverviewSummary::setFigures(double totalValue, double unrealizedPnl, int positions, int orders,
                                 const QString& exchangeName) {
  StatCard::Fields total;
  total.label = "TOTAL VALUE";
  total.value = fmtUsd(totalValue);
  total.subtitle = exchangeName + " account";
  total.numericValue = totalValue;
  total.format = [](double v) { return fmtUsd(v); };
  m_total->setFields(total);

  StatCard::Fields pnl;
  pnl.label = "UNREALIZED P&L";
  pnl.value = signedMoney(unrealizedPnl);
  pnl.valueColor = cardsSignColor(unrealizedPnl);
  pnl.subtitle = "Across open positions";
  pnl.subtitleColor = cardsSignColor(unrealizedPnl);
  pnl.numericValue = unrealizedPnl;
  pnl.format = [](double v) { return signedMoney(v); };
  m_pnl->setFields(pnl);

  StatCard::Fields open;
  open.label = "OPEN POSITIONS";
  open.value = QString::number(positions);
  open.subtitle = "Perp / futures";
  m_positions->setFields(open);

  StatCard::Fields working;
  working.label = "OPEN ORDERS";
  working.value = QString::number(orders);
  working.subtitle = "Working orders";
  m_orders->setFields(working);

  const bool showPnl = positions == 0;
  if (showPnl != m_showPnl) {
    m_showPnl = showPnl;
    arrange();
  }
}

void OverviewSummary::setAvailableWidth(int width) {
  const int columns = OverviewFigures::summaryColumns(width);
  if (columns == m_columns) return;
  m_columns = columns;
  arrange();
}

QList<StatCard*> OverviewSummary::shownCards() const {
  QList<StatCard*> cards{m_total};
  if (m_showPnl) cards << m_pnl;
  cards << m_positions << m_orders;
  return cards;
}

int OverviewSummary::slotsPerRow() const { return std::min(int(shownCards().size()), m_columns); }

void OverviewSummary::arrange() {
  for (StatCard* c : {m_total, m_pnl, m_positions, m_orders}) m_grid->removeWidget(c);
  m_pnl->setVisible(m_showPnl);
  const QList<StatCard*> cards = shownCards();
  const int slotCount = slotsPerRow();
  for (int i = 0; i < 4; ++i) m_grid->setColumnStretch(i, i < slotCount ? 1 : 0);
  for (int i = 0; i < cards.size(); ++i) m_grid->addWidget(cards[i], i / slotCount, i % slotCount);
}

// ---- unrealized P&L card

UnrealizedPnlCard::UnrealizedPnlCard(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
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
    if (!m_closing && m_actions.closeAll) m_actions.closeAll();
  });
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

void UnrealizedPnlCard::setPositions(double totalPnl, const QList<ExchangePosition>& positions) {
  const QColor color = cardsSignColor(totalPnl);
  m_total->setColor(color);
  m_total->setValue(totalPnl);
  // The same total in another display currency reads anew.
  m_total->update();
  m_return->setText(returnText(returnOnMargin(totalPnl, positions)));
  m_return->setColorFn([color](const AppColors&) { return AppColors::withAlpha(color, 0.8); });
  m_openCount->setLabel(QString::number(positions.size()) + " open");

  for (QWidget* row : m_rows) delete row;
  m_rows.clear();
  for (const ExchangePosition& p : positions) {
    QWidget* row = positionRow(p);
    m_rowsColumn->addWidget(row);
    m_rows << row;
  }
}

void UnrealizedPnlCard::setClosingAll(bool closing) {
  m_closing = closing;
  // The spinner takes the text's place; the chip keeps its size.
  m_closeAll->setLabel(closing ? QString() : QStringLiteral("Close all"));
  if (closing) {
    m_closeAll->setMinimumWidth(m_closeAll->width());
    m_closeSpinner->move((m_closeAll->width() - 14) / 2, (m_closeAll->height() - 14) / 2);
  } else {
    m_closeAll->setMinimumWidth(0);
  }
  m_closeSpinner->setVisible(closing);
}

void UnrealizedPnlCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SurfaceCard::paintCard(p, this, 14);
  if (QWidget* divider = findChild<QWidget*>("pnlCardDivider"))
    p.fillRect(divider->geometry(), AppColors::of(this).text(0.08));
}

QWidget* UnrealizedPnlCard::positionRow(const ExchangePosition& p) {
  auto* row = new QWidget(this);
  row->setObjectName("pnlCardRow");
  auto* col = new QVBoxLayout(row);
  col->setContentsMargins(0, 12, 0, 12);
  col->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(TextLabel::styled(shortSymbol(p.symbol), 17, QFont::Bold, 1, row));
  const QColor sideColor = p.isLong() ? AppColors::up() : AppColors::down();
  auto* badge = Chip::status(QString(p.isLong() ? "LONG" : "SHORT") + QString::fromUtf8(" \u00b7 ") +
                                 QString::number(p.leverage, 'f', 0) + QString::fromUtf8("\u00d7"),
                             sideColor, row);
  top->addWidget(badge, 0, Qt::AlignVCenter);
  top->addStretch(1);
  auto* edit = new Chip("TP/SL", cardsChipStyle(AppColors::accent()), row);
  edit->setObjectName("pnlCardEdit");
  edit->setIcon(MI::edit);
  connect(edit, &Chip::clicked, this, [this, p] {
    if (m_actions.editTargets) m_actions.editTargets(p);
  });
  top->addWidget(edit, 0, Qt::AlignVCenter);
  auto* pnl = TextLabel::styled(signedMoney(p.unrealizedPnl), 15, QFont::DemiBold, 1, row);
  pnl->setObjectName("pnlCardRowPnl");
  const QColor pnlColor = cardsSignColor(p.unrealizedPnl);
  pnl->setColorFn([pnlColor](const AppColors&) { return pnlColor; });
  top->addWidget(pnl, 0, Qt::AlignVCenter);
  col->addLayout(top);

  // The entry price.
  auto* entry = new QVBoxLayout;
  entry->setSpacing(2);
  auto* entryCaption = TextLabel::styled("Entry", 11, QFont::Medium, 1, row);
  entryCaption->setTextAlpha(0.45);
  entry->addWidget(entryCaption);
  auto* entryPrice = TextLabel::styled(fmtPrice(p.entryPrice), 14, QFont::DemiBold, 1, row);
  entryPrice->setObjectName("pnlCardEntry");
  entry->addWidget(entryPrice);
  col->addLayout(entry);

  QWidget* targets;
  if (p.tp > 0 && p.sl > 0) {
    targets = new TpSlGauge(p.entryPrice, effectiveMark(p), p.tp, p.sl, p.isLong(), row);
  } else {
    targets = new QWidget(row);
    auto* cells = new QHBoxLayout(targets);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(12);
    cells->addWidget(targetCell(p, true, targets), 1);
    cells->addWidget(targetCell(p, false, targets), 1);
  }
  col->addWidget(editable(p, targets));
  return row;
}

QWidget* UnrealizedPnlCard::targetCell(const ExchangePosition& p, bool takeProfit, QWidget* parent) {
  const double target = takeProfit ? p.tp : p.sl;
  const QColor color = takeProfit ? AppColors::up() : AppColors::down();
  auto* cell = new QWidget(parent);
  cell->setObjectName(takeProfit ? "pnlCardTp" : "pnlCardSl");
  auto* col = new QVBoxLayout(cell);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* caption = TextLabel::styled(takeProfit ? "Take profit" : "Stop loss", 11, QFont::Medium, 1, cell);
  const double captionAlpha = target > 0 ? 1.0 : 0.5;
  caption->setColorFn([color, captionAlpha](const AppColors&) { return AppColors::withAlpha(color, captionAlpha); });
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
  if (const auto d = targetDistance(target, p.markPrice)) {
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

QWidget* UnrealizedPnlCard::editable(const ExchangePosition& p, QWidget* view) {
  auto* area = new CardsTapArea(
      [this, p] {
        if (m_actions.editTargets) m_actions.editTargets(p);
      },
      view->parentWidget());
  area->setObjectName("pnlCardTargets");
  auto* lay = new QVBoxLayout(area);
  lay->setContentsMargins(0, 0, 0, 0);
  view->setParent(area);
  lay->addWidget(view);
  // Clicks on the children reach the area.
  for (QWidget* child : view->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  return area;
}

// ---- confirmation

CloseAllDialog::CloseAllDialog(int count, QWidget* parent) : DialogCard(360, parent) {
  setObjectName("closeAllDialog");
  setMaximumWidth(360);
  auto* col = column();
  col->addWidget(TextLabel::styled("Close all positions?", 17, QFont::Bold, 1, this));
  col->addSpacing(10);
  auto* text = TextLabel::styled(OverviewFigures::confirmCloseText(count), 13, QFont::Normal, 1, this);
  text->setObjectName("closeAllText");
  text->setTextAlpha(0.6);
  text->setWordWrap(true);
  col->addWidget(text);
  col->addSpacing(22);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* cancel = Button::flat(std::nullopt, "Cancel", [](const AppColors& c) { return c.text(0.6); }, 14, this);
  cancel->setObjectName("closeAllCancel");
  connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
  auto* confirm = Button::filled("Close all", AppColors::down(), 44, this);
  confirm->setObjectName("closeAllConfirm");
  connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
  for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(confirm)})
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(cancel, 1);
  row->addWidget(confirm, 1);
  col->addLayout(row);
}
