/*
 * Shows the overview's four mover lists behind a strip of chips, one list at a time. `render` runs
 * on construction, on a new overview, on a chip choice and on each currency change. Every time it
 * rebuilds the coin rows of the shown tab. The chips are created once and only toggled after that.
 * The shown tab falls back from the chosen one to the first list with coins. When every list is
 * empty the whole card hides.
 */
#include "widgets/markets/market_movers_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/server_text.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "ui/pressable.h"
#include "widgets/common/coin_icon.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/chip.h"
#include "widgets/markets/market_format.h"

namespace {
// A fixed width for the change column keeps the rows' figures aligned.
constexpr int kChangeColumn = 76;
constexpr int kCoinIcon = 22;

// A tab of the card: the accent's tint under the shown one, plain text under the others.
ChipStyle moverTabStyle() {
  ChipStyle s;
  s.radius = 9;
  s.fontPx = 12;
  s.height = 30;
  s.padX = 9;
  s.wholePixelText = true;
  // The selected chip has accent text on a 14% accent tint. Others have half-strength text and no
  // fill.
  s.selected = {ChipLook::fixed(AppColors::accent()), ChipLook::tint(AppColors::accent(), 0.14), {}, QFont::DemiBold};
  s.normal = {ChipLook::textAt(0.5), {}, {}, QFont::Medium};
  return s;
}

// One coin of a list: icon, symbol, price and the day's change; the whole line is clickable.
class CoinRow : public Pressable {
 public:
  CoinRow(const OverviewCoin& coin, QWidget* parent) : Pressable(parent) {
    setObjectName("moverRow" + coin.symbol);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setSpacing(10);
    lay->addWidget(new CoinIcon(coin.icon, coin.symbol, kCoinIcon, this));
    auto* symbol = ElidedLabel::styled(isolatedRun(coin.symbol), 13, QFont::Bold, {}, this);
    lay->addWidget(symbol, 1);
    auto* price = ElidedLabel::styled(
        fmtPrice(coin.price), 12.5, QFont::Normal, [](const AppColors& c) { return c.text(0.55); }, this);
    lay->addWidget(price, 1);
    auto* change = new ChangeText(coin.priceChange1d, 12, this);
    change->setFixedWidth(kChangeColumn);
    lay->addWidget(change);
    // Runs after all children are added so every one of them passes clicks through to the row,
    // which then reacts as a whole.
    for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHighlight(p, AppColors::of(this), 8);
  }
};
}  // namespace

MarketMoversCard::MarketMoversCard(MarketOverview overview, std::function<void(const OverviewCoin&)> onCoinTap,
                                   QWidget* parent)
    : SurfaceCard(parent), m_overview(std::move(overview)), m_onCoinTap(std::move(onCoinTap)) {
  setObjectName("marketMoversCard");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 14, 14, 10);
  lay->setSpacing(8);
  auto* chipScroll = new QScrollArea(this);
  chipScroll->setFocusPolicy(Qt::ClickFocus);  // the chips take the Tab stops
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  // Chips that don't fit scroll sideways (wheel or drag of the trackpad); no bar over the card.
  chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // 34 pixels leaves room for the 30-pixel chips.
  chipScroll->setFixedHeight(34);
  chipScroll->viewport()->setAutoFillBackground(false);
  // The holder is created without a parent; `setWidget` makes the scroll area its owner.
  auto* chipHolder = new QWidget;
  m_chips = new QHBoxLayout(chipHolder);
  m_chips->setContentsMargins(0, 0, 0, 0);
  m_chips->setSpacing(6);
  chipScroll->setWidget(chipHolder);
  chipHolder->setAutoFillBackground(false);
  lay->addWidget(chipScroll);
  m_rows = new QVBoxLayout;
  m_rows->setSpacing(0);
  lay->addLayout(m_rows);
  lay->addStretch(1);
  // A currency change rebuilds the rows so prices are formatted again in the new currency.
  Currency::notifier().listen(this, [this] { render(); });
  render();
}

QList<QPair<QString, QList<OverviewCoin>>> MarketMoversCard::_tabs() const {
  // This order fixes the tab indices used by `m_tab`, the chip names and `choose`.
  return {{"Gainers", m_overview.gainers},
          {"Losers", m_overview.losers},
          {"Most traded", m_overview.mostTraded},
          {"Trending", m_overview.trending}};
}

QList<int> MarketMoversCard::availableTabs() const {
  QList<int> out;
  const auto tabs = _tabs();
  for (int i = 0; i < tabs.size(); ++i)
    if (!tabs[i].second.isEmpty()) out.append(i);
  return out;
}

int MarketMoversCard::shownTab() const {
  const QList<int> available = availableTabs();
  if (available.isEmpty()) return -1;
  // With coins only in Losers and Trending ({1, 3}) and `m_tab` 0, tab 1 is shown. `m_tab` keeps
  // 0, so Gainers returns once it has coins again.
  return available.contains(m_tab) ? m_tab : available.first();
}

void MarketMoversCard::setOverview(MarketOverview overview) {
  m_overview = std::move(overview);
  render();
}

void MarketMoversCard::choose(int tab) {
  m_tab = tab;
  render();
}

void MarketMoversCard::render() {
  // Old rows go even when the card is about to hide, so none linger from the last overview.
  clearLayout(m_rows);
  const int shown = shownTab();
  if (shown < 0) {
    hide();
    return;
  }
  // Only a card that has a parent is shown, so a parentless card never opens as its own window.
  if (isHidden() && parentWidget()) show();
  const auto tabs = _tabs();
  // The chips stay (a choice made from the keyboard keeps its focus); a list without coins hides
  // its chip.
  if (m_chips->isEmpty()) {
    for (int i = 0; i < tabs.size(); ++i) {
      auto* chip = new Chip(tabs[i].first, moverTabStyle(), this);
      chip->setObjectName("moversChip" + QString::number(i));
      connect(chip, &QAbstractButton::clicked, this, [this, i] { choose(i); });
      m_chips->addWidget(chip);
    }
    m_chips->addStretch(1);
  }
  const QList<int> available = availableTabs();
  for (int i = 0; i < tabs.size(); ++i) {
    // Indices 0 to 3 are the chips, because the stretch was appended after them.
    auto* chip = static_cast<Chip*>(m_chips->itemAt(i)->widget());
    chip->setSelected(i == shown);
    chip->setVisible(available.contains(i));
  }
  // Each row's lambda holds its own copy of the coin, so a tap still passes that coin after the
  // overview is replaced.
  for (const OverviewCoin& coin : tabs[shown].second) {
    auto* row = new CoinRow(coin, this);
    connect(row, &QAbstractButton::clicked, this, [this, coin] {
      if (m_onCoinTap) m_onCoinTap(coin);
    });
    m_rows->addWidget(row);
  }
}
