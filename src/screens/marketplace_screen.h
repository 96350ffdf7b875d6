#pragma once
#include <QList>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_types.h"
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"

class LoadPane;
class MarketplaceCard;
class PageHeader;
class PullToRefresh;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

// Reliable records first, then the best expectancy (none counts as -999). A stable sort, so ties
// keep the server's order.
QList<MarketplaceStrategy> rankStrategies(const QList<MarketplaceStrategy>& list);

// The built-in strategies with their record, ranked; each opens its detail sheet.
class MarketplaceScreen : public Page {
  Q_OBJECT
 public:
  explicit MarketplaceScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _open(MarketplaceStrategy strategy);
  // Opens the card of the strategy so named (a click, Enter or Space on it); false without one.
  bool openCard(const QString& name);
  // The strategies shown, ranked: null until a read has answered; a read that failed after one
  // that did keeps them, and error() says so.
  const QList<MarketplaceStrategy>* strategies() const { return m_strategies.lastValue(); }
  std::optional<QString> error() const;
  bool isLoading() const { return m_strategies.isLoading(); }
  int loads() const { return m_loads; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Shows the read's state; the page is built once and each answer changes it in place.
  void render();
  QWidget* buildBody();

  LoadState<QList<MarketplaceStrategy>> m_strategies;
  int m_loads = 0;
  PageHeader* m_header;
  QScrollArea* m_scroll;
  PullToRefresh* m_pull;
  LoadPane* m_pane;
  QWidget* m_column;
  QVBoxLayout* m_list;
  QWidget* m_stale;
  TextLabel* m_staleText;
  QWidget* m_empty;
  QWidget* m_note;
  KeyedRows<MarketplaceCard> m_cards;  // by strategy name
};
