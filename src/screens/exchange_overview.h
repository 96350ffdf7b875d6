#pragma once
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/closes_sent.h"
#include "screens/overview_tables.h"

class QTimer;
class ShownTimer;
class QVBoxLayout;
class QStackedLayout;
class OverviewSection;
class OverviewSummary;
class FadeSlideIn;

// The account of one exchange connection (a live account or the paper account): its value, open
// positions, holdings, transfers and open orders, read together and again every 30 seconds, laid
// out as one of five sections (AccountSection: overview, transfers or wallets, trade, positions,
// orders). It is the one owner of the account's data on screen: the views it hosts get their
// slices from it and call its reload (onChanged) after anything that changes the account.
// A host keeps one overview per connection id and only calls setSection for another section.
// Each of the four reads is a load state of its own: a slice that could not be read shows its
// failure with Retry where its figures and table would be, never a zero or an empty list, while
// the slices that answered show as usual. A later read that fails keeps the figures it had.
class ExchangeOverview : public QWidget, public QuietRefresh {
  Q_OBJECT
 public:
  ExchangeOverview(const ExchangeConnection& connection, AccountSection section, QWidget* parent = nullptr);
  ~ExchangeOverview() override;

  const ExchangeConnection& connection() const { return m_connection; }
  AccountSection section() const { return m_section; }
  // Another section of the same account: laid out from the data already kept; the Overview section
  // shown again also reads the account again, quietly.
  void setSection(AccountSection section);

  // Reads the account again; with the spinner only on the first load and Retry. Completes when
  // the load has ended and never throws.
  QCoro::Task<> _load(bool showSpinner = false);
  // The reload handed to the hosted views (a load without the spinner, not awaited).
  std::function<void()> onChanged();
  // Shown again by its host: the account is read again without the spinner.
  void refreshQuietly() override;
  // Retry of a slice that failed: everything is read again, and the slices with nothing to show
  // show their spinner meanwhile.
  void retryFailed();
  // Called when the back end answers that it no longer knows the connection; the host reloads
  // its list of connections.
  std::function<void()> onGone;
  // Whether a refusal says the connection itself is unknown.
  static bool _isGone(const std::optional<QString>& error);
  // Closes every open position at market after a confirmation, one order at a time. Never throws.
  QCoro::Task<> _closeAllPositions();
  // A second close of a position a read still lists after its close, once the user confirms it at
  // the position's row. Never throws.
  QCoro::Task<> _closeAgain(ExchangePosition position);
  // Opens the take-profit and stop-loss editor for a position; reloads when it saved. Never throws.
  QCoro::Task<> _editTargets(ExchangePosition position);

  // State, for the views drawn from it and for tests.
  const LoadState<ExchangeBalances>& balances() const { return m_balances; }
  const LoadState<ExchangePositions>& positions() const { return m_positions; }
  const LoadState<ExchangeOrders>& orders() const { return m_orders; }
  const LoadState<JsonRead::Rows<TransferEntry>>& transfers() const { return m_transfers; }
  const std::optional<QDateTime>& transfersAt() const { return m_transfersAt; }
  // The whole overview, drawn from the three reads its summary shows: loading until one of them
  // has answered or all have failed; an error (the balances' text) while all have failed and none
  // was ever read.
  bool isLoading() const;
  std::optional<QString> error() const;
  // Whether an error text is the exchange's own refusal of the API key (its fixed text).
  static bool _isKeyRefusal(const QString& error);
  bool isClosingAll() const { return m_closingAll; }
  // Whether Close all has anything left to send: a position whose close went out (accepted, or its
  // answer lost) is not closed again while the positions shown are older than that close.
  bool canCloseAll() const;
  // The closes of this account's positions, shared with the trade section's ticket.
  ClosesSent* closes() const { return m_closes; }
  // What a Close all with lost answers says until a read of the positions shows what became of them
  // (then its outcome is told as any other), or until the user dismisses it.
  const std::optional<QString>& closeAllNotice() const { return m_closeAllNotice; }
  void dismissCloseAllNotice();
  QList<ExchangeHolding> holdings() const;
  // The same, or nothing while no balances have been read: an amount nobody read is not 0.
  std::optional<QList<ExchangeHolding>> readHoldings() const;
  QList<ExchangePosition> openPositions() const;
  // How many rows the last positions answer had that could not be read.
  int positionsLeftOut() const;
  // The layout in force: the width the blocks were laid out for.
  int layoutWidth() const { return m_layoutWidth; }

  // The line over figures a refresh could not read again, naming the slices ("balances",
  // "positions", "orders") whose figures are from before; empty when none is.
  static QString staleText(bool balances, bool positions, bool orders);
  // The same line for slices never read at all, whose figures the summary draws as a dash.
  static QString unreadText(bool balances, bool positions, bool orders);

  static QString _clock(const QDateTime& time);
  static std::optional<ExchangeHolding> _usdtHolding(const QList<ExchangeHolding>& holdings);
  // The USDT free and in use that the statistics card's margin is drawn from; both 0 (no margin
  // drawn) unless both were read.
  static QPair<double, double> _usdtMargin(const QList<ExchangeHolding>& holdings);
  // Whether the chart blocks show: some holding has a value above 0.
  static bool _hasCharts(const QList<ExchangeHolding>& holdings);
  // How many holdings came without a value, and the allocation card's line saying so (empty for none).
  static int unvalued(const QList<ExchangeHolding>& holdings);
  static QString unvaluedNote(int count);
  // What the allocation shares out: the holdings, and the rest of the account's total value (the
  // futures wallet: its free margin, posted margin and open profit, which no holding lists) as
  // "Futures", so that the ring's total is the account's total value.
  static QList<ExchangeHolding> allocationHoldings(const std::optional<ExchangeBalances>& balances);

  // What the overview asks of the back end and of the user; tests script them.
  struct Calls {
    std::function<QCoro::Task<ReadPair<ExchangeBalances>>(QString)> balances;
    std::function<QCoro::Task<ReadPair<ExchangePositions>>(QString)> positions;
    std::function<QCoro::Task<ReadPair<ExchangeOrders>>(QString)> orders;
    std::function<QCoro::Task<ReadPair<JsonRead::Rows<TransferEntry>>>(QString)> transfers;
    // (connection id, quantity, side, symbol): a market order that closes; an error text or nothing.
    std::function<QCoro::Task<std::optional<QString>>(QString, QString, QString, QString)> closeOrder;
    // The number of positions: true to go on.
    std::function<QCoro::Task<std::optional<bool>>(QWidget*, int)> confirmCloseAll;
  };
  static Calls defaultCalls();
  // Tests: the calls of overviews made from now on (nothing: the back end and the dialog).
  static void setCallsForTests(std::optional<Calls> calls);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // How a load shows while it runs: quietly, with the spinners of the slices that have nothing to
  // show (a slice's Retry), or with the whole overview's spinner (the first load, the error view's
  // Retry).
  enum class LoadLook { quiet, slices, whole };
  QCoro::Task<> doLoad(LoadLook look);
  QCoro::Task<> doCloseAll();
  // The closes of a run whose overview went away: sent as confirmed, their outcomes told nowhere.
  static QCoro::Task<> sendRestOfCloseAll(Calls calls, QString id, QList<ExchangePosition> rest);
  // A read of the positions numbered `read` ended: a Close all whose answers were lost is told what
  // became of them, when the read started after them and answered.
  void settleCloseAll(int read, const std::optional<JsonRead::Rows<ExchangePosition>>& listed);
  // Some of the three reads the summary shows has a value: the content is shown.
  bool hasContent() const;
  void render();
  void renderContent();
  OverviewSection* sectionPage(AccountSection section);

  ExchangeConnection m_connection;
  AccountSection m_section;
  Calls m_calls;
  LoadState<ExchangeBalances> m_balances;
  LoadState<ExchangePositions> m_positions;
  LoadState<ExchangeOrders> m_orders;
  LoadState<JsonRead::Rows<TransferEntry>> m_transfers;
  std::optional<QDateTime> m_transfersAt;
  ShownTimer* m_timer;
  // Table settings, kept across reloads and section changes.
  AccountTableSort m_holdingsTable{QString(), QStringLiteral("value"), false};
  AccountTableSort m_transfersTable{QString(), QStringLiteral("time"), false};
  AccountTableSort m_ordersTable{QString(), QStringLiteral("pair"), true};
  std::optional<QString> m_chartSymbol;
  bool m_closingAll = false;
  // Shared with the trade section's futures ticket: a position is closed from one place at a time.
  ClosesSent* m_closes;
  // A Close all whose answers were lost for some: its notice, and what the positions read after it
  // settles (the run's size and refusals, the positions whose answer was lost, the reads before).
  std::optional<QString> m_closeAllNotice;
  struct CloseAllPending {
    int total = 0;
    int failures = 0;
    QSet<QString> lost;
    int after = 0;
    int unsized = 0;  // left out: their size could not be read
    int unread = 0;   // left out: the positions answer had rows it could not read
  };
  std::optional<CloseAllPending> m_closeAllPending;
  int m_layoutWidth = 0;

  LoadPane* m_pane;
  TextLabel* m_errorHint;
  QWidget* m_content;
  QVBoxLayout* m_contentColumn;
  OverviewSummary* m_summary;
  // Under the summary: which of its figures a refresh could not read again, with Retry.
  QWidget* m_staleLine;
  TextLabel* m_staleText;
  OverviewSection* m_pages[kAccountSectionCount] = {};

  friend class OverviewSection;
  friend class OverviewTableCard;
};
