#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/export_service.h"
#include "services/market_service.h"
#include "services/signal_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/load_views.h"

class FearGreedCard;
class LoadPane;
class TextField;
class MarketMoversCard;
class MarketStatsRow;
class MarketTable;
class PageHeader;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;
class ShownTimer;
class QVBoxLayout;

// The Markets tab: the live, paged, sortable and searchable asset table with its 7-day lines,
// the watchlist, open-signal badges, the market statistics, movers and fear-and-greed cards, and
// the alert, signal and chart actions of each row. It refreshes its page silently every 20
// seconds and the market sentiment every 30 minutes while it is shown, and once on coming back.
class MarketsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  explicit MarketsScreen(QWidget* parent = nullptr);
  ~MarketsScreen() override;

  // The watchlist in the table's order, sorted on the client: names in lower case, the numbers,
  // or the rank for any other key; descending is the ascending order reversed.
  static QList<MarketAsset> sortedWatchlist(QList<MarketAsset> assets, const QString& sortKey, bool ascending);
  // The "sortBy" the asset list is asked for a table sort key ("rank" for any unknown key).
  static QString sortByFor(const QString& sortKey);

  // A star's change whose answer was lost and whose confirming read failed.
  static inline const QString kWatchMayHaveChanged =
      QStringLiteral("Your watchlist may have changed. The stars show it once it is read again.");
  static inline const QString kSentimentStale =
      QStringLiteral("The market figures could not be refreshed. These are from before.");
  // Reads that failed with nothing read before: what they would show is absent, and said to be.
  static inline const QString kOverviewFailed = QStringLiteral("Could not load the market overview.");
  static inline const QString kFearGreedFailed = QStringLiteral("Could not load the Fear & Greed index.");
  static inline const QString kWatchlistFailed = QStringLiteral("Could not load your watchlist.");
  static inline const QString kWatchlistStale =
      QStringLiteral("Your watchlist could not be refreshed. The stars are from before.");
  static inline const QString kSignalBadgesStale =
      QStringLiteral("The signal badges could not be refreshed. These are from before.");
  // Without it a market with an open signal would pass for one without.
  static inline const QString kSignalBadgesFailed = QStringLiteral("Could not load the signal badges.");

  // The exported columns and one asset as an exported row (US dollars and percent).
  static QList<ExportColumn> exportColumns();
  static QJsonObject exportRow(const MarketAsset& asset);

  QList<MarketAsset> _visibleAssets() const;
  // Exports the rows the table shows, also in the watchlist view, named after the current page.
  QCoro::Task<ExportResult> _export();
  QString subtitle() const;

  // State, for tests. Page, sort and search are those of the rows shown; a load the user asked for
  // changes them only when its rows come.
  int page() const { return m_list.lastValue() ? m_list.lastValue()->page : 1; }
  int pages() const { return m_list.lastValue() ? m_list.lastValue()->pages : 1; }
  int total() const { return m_list.lastValue() ? m_list.lastValue()->total : 0; }
  // A load the user asked for (the first, a page, sort, search or Retry) is running.
  bool isLoading() const { return m_list.isLoading(); }
  // The failure shown in place of the table: a load failed and no rows are held.
  std::optional<QString> error() const {
    return m_list.isFailed() && !m_list.hasValue() ? std::optional(m_list.error()) : std::nullopt;
  }
  // A load the user asked for (page, sort, search) failed while rows were shown: they stay, with
  // their own labels, under this line and its Retry.
  std::optional<QString> staleError() const {
    return m_failed ? std::optional<QString>(m_failed->error) : std::nullopt;
  }
  QString shownSearch() const { return m_shown.search; }
  QString sortKey() const { return m_shown.sortKey; }
  bool ascending() const { return m_shown.ascending; }
  bool watchOnly() const { return _watchOnly; }
  // The ids on the watchlist; nothing until it has been read.
  std::optional<QSet<QString>> watchIds() const;
  QList<MarketAsset> watchAssets() const {
    return m_watchlist.lastValue() ? QList<MarketAsset>(*m_watchlist.lastValue()) : QList<MarketAsset>();
  }
  QMap<QString, TradeSignal> openSignals() const {
    return m_openSignals.lastValue() ? *m_openSignals.lastValue() : QMap<QString, TradeSignal>();
  }
  // A read of the open signals is out.
  bool signalBadgesReading() const { return m_openSignals.isReading(); }
  bool watchlistReading() const { return m_watchlist.isReading(); }
  QMap<QString, QList<double>> sparklines() const {
    return m_sparklines.lastValue() ? m_sparklines.lastValue()->series : QMap<QString, QList<double>>();
  }
  std::optional<FearGreedIndex> fearGreed() const {
    return m_fearGreed.lastValue() ? std::optional(*m_fearGreed.lastValue()) : std::nullopt;
  }
  std::optional<MarketOverview> overview() const {
    return m_overview.lastValue() ? std::optional(*m_overview.lastValue()) : std::nullopt;
  }
  // The last read of the market cards failed while cards read before are shown: they stay, under a
  // line that says so, with Retry.
  bool sentimentStale() const { return m_fearGreed.isStale() || m_overview.isStale(); }
  // A read of the market cards is out.
  bool sentimentReading() const { return m_fearGreed.isReading() || m_overview.isReading(); }
  // The header calls the figures live only this long after they were read: one refresh period, and
  // the few seconds the next refresh takes to answer.
  static int liveForMs();
  static void setLiveForMsForTests(int ms);
  MarketTable* table() const { return m_table; }

  // The user's actions, as the controls run them.
  void _sortBy(const QString& key);
  void _goToPage(int p);
  void _onSearchChanged(const QString& text);
  void _toggleWatchOnly();
  void _load(bool showSpinner = false);
  void _loadSentiment();
  // Coming back to the tab: the page, the watchlist, the signal badges and the market cards read
  // again behind what is shown; a failed read keeps it.
  void refreshQuietly() override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad(bool showSpinner);
  QCoro::Task<> _loadSparklines(bool force = false);
  QCoro::Task<> doLoadSentiment();
  QCoro::Task<> _readFearGreed();
  QCoro::Task<> _readOverview();
  // The cards whose last read failed (or never answered), read again; not one still out.
  void _readFailedCards();
  // The same for every read beside the rows: the watchlist and the cards.
  void _readAgainWhatFailed();
  // `quiet` keeps the watchlist shown when the read fails.
  QCoro::Task<> _loadWatchlist(bool quiet = false);
  // The watchlist changed: the watchlist view ends when it is left empty, and the stars redraw.
  void _applyWatchlist();
  QCoro::Task<> _toggleWatch(MarketAsset asset);
  QCoro::Task<> _loadOpenSignals();
  void _openSignal(const MarketAsset& asset);
  // Shows the market's chart inside the application; from there it can open in the browser.
  QCoro::Task<> _openChart(MarketAsset asset);
  QCoro::Task<> _openChartInBrowser(MarketAsset asset);
  void _openCoinChart(const OverviewCoin& coin);
  QCoro::Task<> _setAlert(MarketAsset asset);
  void _snack(const QString& text, bool isError = false);

  void buildUi();
  QWidget* _buildTopBar();
  QWidget* _searchField();
  QWidget* _watchlistToggle();
  QWidget* _tableCard();
  QWidget* _buildPagination();
  QWidget* _emptyState();
  QWidget* _staleLine();
  QWidget* _sentimentStaleLine();
  QWidget* _watchlistFailedLine();
  QWidget* _signalBadgesStaleLine();
  // Re-renders what the state shows: header, strip, search row, body.
  void render();
  void showSignalBadgesLine();
  void _overviewStrip();
  void placeCards();

  // The state (see the header of the class for what each means).
  MarketService _service;
  SignalService _signalService;
  // The page of rows shown, with its place among the pages; kept through a quiet reload, and
  // through a user's load that fails while rows are held.
  LoadState<MarketPage> m_list;
  const QList<MarketAsset>& assets() const;
  // The market cards' two reads; a read answering after a newer one was asked is dropped.
  LoadState<FearGreedIndex> m_fearGreed;
  LoadState<MarketOverview> m_overview;
  // The rows' sparklines and the symbols they were read for; a read that fails or finds none
  // keeps them.
  struct Sparklines {
    QString key;
    QMap<QString, QList<double>> series;
  };
  LoadState<Sparklines> m_sparklines;
  // The user's watchlist, read or answered by a star's change. A change's answer is newer than every
  // read asked before it ended, and an older change answering late does not undo a newer one
  // (beginWrite, succeedWrite). A change that ended without knowing whether it landed leaves it
  // failed over the list shown (isStale) until a read answers: the refresh reads it again meanwhile.
  LoadState<JsonRead::Rows<MarketAsset>> m_watchlist;
  bool _watchOnly = false;
  // The open signals by symbol, for the rows' badges; a failed read keeps them, said to be from
  // before (isStale).
  LoadState<QMap<QString, TradeSignal>> m_openSignals;
  std::optional<QDateTime> _lastUpdated;
  QElapsedTimer m_readAge;  // since the rows shown were read
  QTimer* m_liveEnds;  // redraws the header once the rows shown are no longer live
  // One query of the asset list: what the user asks for, what the rows shown came from, and what
  // failed are all values of it, so they are compared and handed on whole, search included.
  struct Query {
    int page = 1;
    QString search;  // as typed; the client trims it when it asks
    QString sortKey = "rank";
    bool ascending = true;
    bool operator==(const Query&) const = default;
  };
  // The rows shown came from this query.
  Query m_shown;
  // What the controls step from, and what the next load the user starts asks for; its search is
  // the box's text once the typing has paused.
  Query m_wanted;
  // The user's load that failed while rows were shown: they stay under the line that says so,
  // until this query's rows are shown (Retry, or a quiet refresh, which asks for it).
  struct FailedAsk {
    Query query;
    QString error;
  };
  std::optional<FailedAsk> m_failed;
  ShownTimer* _refreshTimer;
  ShownTimer* _sentimentTimer;
  QTimer* _debounce;

  class WriteFlow* m_watchWrites = nullptr;  // the stars' changes, one per star

  // The widgets render() updates.
  PageHeader* m_header = nullptr;
  QWidget* m_exportButton = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_strip = nullptr;
  MarketStatsRow* m_stats = nullptr;
  FearGreedCard* m_fearGreedCard = nullptr;
  MarketMoversCard* m_moversCard = nullptr;
  QBoxLayout* m_cardsRow = nullptr;
  TextField* m_search = nullptr;
  QWidget* m_watchToggle = nullptr;
  QWidget* m_sentimentStaleBox = nullptr;
  TextLabel* m_sentimentStaleText = nullptr;
  QWidget* m_watchlistFailedBox = nullptr;
  TextLabel* m_watchlistFailedText = nullptr;
  LoadPane* m_pane = nullptr;
  QWidget* m_staleBox = nullptr;
  QWidget* m_signalBadgesStaleBox = nullptr;
  TextLabel* m_signalBadgesStaleText = nullptr;
  // How many coins of the page shown could not be read.
  LoadViews::LeftOutLine m_leftOut;
  QLabel* m_staleText = nullptr;
  QWidget* m_emptyBox = nullptr;
  QWidget* m_tableCard = nullptr;
  MarketTable* m_table = nullptr;
  QScrollArea* m_tableScroll = nullptr;
  QWidget* m_pagination = nullptr;
  QLabel* m_totalText = nullptr;
  QLabel* m_pageText = nullptr;
  QWidget* m_prev = nullptr;
  QWidget* m_next = nullptr;
};
