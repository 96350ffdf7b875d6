#pragma once
#include <QElapsedTimer>
#include <QDateTime>
#include <QList>
#include <QMap>
#include "ui/shown_timer.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/signal_filters.h"
#include "services/signal_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"

class ElidedLabel;
class TextLabel;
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
// The feed's first page is the feed's load: only the latest one asked lands. A next page extends
// the feed it was asked for: a page-1 load that starts or lands outdates it, so a page for old
// filters or for a list since replaced never lands.
class SignalsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  static constexpr int kReloadMs = 60'000;
  static constexpr int kPriceMs = 20'000;
  // The lines over the feed when a read of what it shows failed and what it read before stays.
  static inline const QString kFeedStale = QStringLiteral("The signals could not be refreshed. These are from before.");
  static inline const QString kRecordStale =
      QStringLiteral("The signal record could not be refreshed. These are from before.");
  static inline const QString kPricesStale =
      QStringLiteral("The live prices could not be refreshed. These are from before.");

  explicit SignalsScreen(QWidget* parent = nullptr);

  QCoro::Task<> _load(bool silent = false);
  QCoro::Task<> _loadMore();
  QCoro::Task<> _loadPrices();
  // `quiet` keeps the strategy names and the record shown when their reads fail (the record said
  // to be from before).
  QCoro::Task<> _loadSidecars(bool quiet = false);
  // Coming back to the tab: the feed, the strategy names and the record read again in place.
  void refreshQuietly() override;
  void _onScroll();
  void _applyFilters(SignalFilters filters);
  QString _activeSummary() const;
  QString _strategyLabel(const QString& value) const;

  const QList<TradeSignal>& loadedSignals() const;
  const SignalFilters& filters() const { return m_filters; }
  int page() const { return m_list.lastValue() ? m_list.lastValue()->page : 1; }
  int totalPages() const { return m_list.lastValue() ? m_list.lastValue()->totalPages : 1; }
  bool isLoading() const { return m_list.isLoading(); }
  bool isLoadingMore() const { return m_list.isReadingMore(); }
  // The failure shown in place of the feed; none while signals are shown.
  std::optional<QString> errorText() const;
  const QMap<QString, double>& prices() const;
  const QList<StrategyOption>& strategyOptions() const;
  // A read of the record, or of the live prices, is out.
  bool recordReading() const { return m_record.isReading(); }
  bool pricesReading() const { return m_prices.isReading(); }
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
  // The lines over the feed: each shows while what it speaks for is shown from before.
  void showStaleLines();
  // The lines start where the cards do, whatever the page's width and the list's scroll bar.
  void alignStaleLines();
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Some card shows a live price.
  bool pricesShown() const;
  std::optional<StrategyStatsPage> stats() const;
  // The cards laid out again at the time now: the countdowns, "closing", NOW and "delayed".
  void followClock();
  // The time the prices shown stand for; none once no read has confirmed them for longer than a
  // period and a read's limit, so the cards call them delayed.
  std::optional<QDateTime> pricesStamp() const;

  // The feed as read so far: the signals of pages 1 to page.
  struct Feed {
    QList<TradeSignal> items;
    int page = 1;
    int totalPages = 1;
  };
  // The live prices of the open signals shown, as the last read that brought any gave them.
  struct Prices {
    QMap<QString, double> bySymbol;  // upper-case symbols
    std::optional<QDateTime> at;     // the time the server says they stand for
    QElapsedTimer read;              // since they came
  };
  // The strategy names, read beside the feed together with the record.
  struct Sidecars {
    StrategyChoices choices;
    QList<StrategyOption> options;  // made from choices
  };

  // The feed, with its next page being read or failed.
  LoadState<Feed> m_list;
  LoadState<Sidecars> m_sidecars;
  // The record over the cards (the signal record, the strategies' performance), read with the
  // names: a quiet read that fails keeps it, said to be from before; another that fails drops it.
  LoadState<StrategyStatsPage> m_record;
  SignalFilters m_filters;
  // One price read out at a time: a tick sends nothing while one is (it ends at its time limit, as
  // a failure); a read that brings no prices keeps the ones shown.
  LoadState<Prices> m_prices;
  // A page read asked for prices while a read was out: once it has answered, one more read goes,
  // for the signals then shown.
  bool m_pricesAskedWhileOut = false;

  PageHeader* m_header;
  SignalFilterButton* m_filterButton;
  ElidedLabel* m_summary;
  QWidget* m_filterBar;
  LoadPane* m_pane;
  // The stale lines over the cards: the feed's, the record's and the prices'.
  LoadViews::StaleLine m_feedStale{};
  LoadViews::StaleLine m_recordStale{};
  LoadViews::StaleLine m_pricesStale{};
  SignalFeedView* m_feed;
  PullToRefresh* m_pull;
  ShownTimer* m_reloadTimer;
  ShownTimer* m_priceTimer;
};
