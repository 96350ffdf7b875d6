#pragma once
#include <QList>
#include <QPair>
#include <functional>

#include "services/market_service.h"
#include "widgets/common/surface_card.h"

class QHBoxLayout;
class QVBoxLayout;

// The server's mover lists (gainers, losers, most traded, trending) under chips; a click on a
// coin hands it to the owner. Only the lists that have coins get a chip; with none the card
// takes no space.
class MarketMoversCard : public SurfaceCard {
  Q_OBJECT
 public:
  MarketMoversCard(MarketOverview overview, std::function<void(const OverviewCoin&)> onCoinTap,
                   QWidget* parent = nullptr);

  void setOverview(MarketOverview overview);

  // The tab chosen last (0 Gainers, 1 Losers, 2 Most traded, 3 Trending).
  int chosenTab() const { return m_tab; }
  // The tab shown: the chosen one when its list has coins, else the first that has.
  int shownTab() const;
  QList<int> availableTabs() const;
  // Chooses a tab, as a click on its chip does.
  void choose(int tab);

 private:
  QList<QPair<QString, QList<OverviewCoin>>> _tabs() const;
  void render();

  MarketOverview m_overview;
  std::function<void(const OverviewCoin&)> m_onCoinTap;
  int m_tab = 0;
  QHBoxLayout* m_chips;
  QVBoxLayout* m_rows;
};
