#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include "ui/shown_timer.h"
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_filters.h"
#include "services/signal_service.h"
#include "ui/quiet_refresh.h"

class ElidedLabel;
class PageHeader;
class PullToRefresh;
class LoadPane;
class QTimer;

class SignalFeedView;
class SignalFilterButton;

// The Signals tab: the feed page by page under the filter bar, with live prices on open signals,
// the signal record above it, a silent reload every minute and new prices every 20 seconds while
// the tab lives, shown or not.
//
// Every feed answer carries the generation it started under; a page-1 load bumps the generation
// when it starts and again when it is applied, so a page for old filters, an older reload or a
// next page asked for before the feed was replaced never lands.
class SignalsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kReloadMs = 60'000;
  static constexpr int kPriceMs = 20'000;

  explicit SignalsScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load(bool silent = false);
  QCoro::Task<> _loadMore();
  QCoro::Task<> _loadPrices();
  // `quiet` keeps the strategy names and the record shown when their reads fail.
  QCoro::Task<> _loadSidecars(bool quiet = false);
  // Coming back to the tab: the feed, the strategy names and the record read again in place.
  void refreshQuietly() override;
  void _onScroll();
  void _applyFilters(SignalFilters filters);
  QString _activeSummary() const;
  QString _strategyLabel(const QString& value) const;

  const QList<TradeSignal>& loadedSignals() const { return m_signals; }
  const SignalFilters& filters() const { return m_filters; }
  int page() const { return m_page; }
  int totalPages() const { return m_totalPages; }
  bool isLoading() const { return m_loading; }
  bool isLoadingMore() const { return m_loadingMore; }
  const std::optional<QString>& errorText() const { return m_error; }
  const QMap<QString, double>& prices() const { return m_prices; }
  const QList<StrategyOption>& strategyOptions() const { return m_options; }
  SignalFeedView* feedView() const { return m_feed; }
  ShownTimer* reloadTimer() const { return m_reloadTimer; }
  ShownTimer* priceTimer() const { return m_priceTimer; }

 Q_SIGNALS:
  // After a feed answer was applied (or dropped as stale), for tests.
  void feedSettled();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> _openFilterSheet();
  QCoro::Task<> _pulled();
  void render();
  void renderFeed();

  QList<TradeSignal> m_signals;
  std::optional<StrategyStatsPage> m_stats;
  SignalFilters m_filters;
  QList<StrategyOption> m_options;
  StrategyChoices m_choices;  // what the options were made from
  int m_page = 1;
  int m_totalPages = 1;
  bool m_loading = true;
  bool m_loadingMore = false;
  std::optional<QString> m_error;
  QMap<QString, double> m_prices;  // upper-case symbols
  std::optional<QDateTime> m_pricesAt;
  int m_generation = 0;
  int m_priceGeneration = 0;
  int m_sidecarGeneration = 0;

  PageHeader* m_header;
  SignalFilterButton* m_filterButton;
  ElidedLabel* m_summary;
  QWidget* m_filterBar;
  LoadPane* m_pane;
  SignalFeedView* m_feed;
  PullToRefresh* m_pull;
  ShownTimer* m_reloadTimer;
  ShownTimer* m_priceTimer;
};
