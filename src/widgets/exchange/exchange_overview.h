#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class QTimer;
class QVBoxLayout;
class QStackedLayout;
class StatCard;
class PaperAccountCard;
class PaperWalletsCard;
class AllocationDonut;
class PnlCalendar;
class TradingStatsCard;
class DepositAddressCard;
class WithdrawCard;
class TomanWithdrawCard;
class TradePanel;
class OverviewSection;

// The account of one exchange connection (a live account or the paper account): its value, open
// positions, holdings, transfers and open orders, read together and again every 30 seconds, laid
// out as one of five sections (0 overview, 1 transfers or wallets, 2 trade, 3 positions,
// 4 orders). It is the one owner of the account's data on screen: the views it hosts get their
// slices from it and call its reload (onChanged) after anything that changes the account.
// A host keeps one overview per connection id and only calls setSection for another section.
class ExchangeOverview : public QWidget {
  Q_OBJECT
 public:
  ExchangeOverview(const ExchangeConnection& connection, int section, QWidget* parent = nullptr);
  ~ExchangeOverview() override;

  const ExchangeConnection& connection() const { return m_connection; }
  int section() const { return m_section; }
  // Another section of the same account: laid out from the data already kept, nothing is read.
  void setSection(int section);

  // Reads the account again; with the spinner only on the first load and Retry. Completes when
  // the load has ended and never throws.
  QCoro::Task<> _load(bool showSpinner = false);
  // The reload handed to the hosted views (a load without the spinner, not awaited).
  std::function<void()> onChanged();

  // State, for the views drawn from it and for tests.
  const std::optional<ExchangeBalances>& balances() const { return m_balances; }
  const std::optional<ExchangePositions>& positions() const { return m_positions; }
  const std::optional<ExchangeOrders>& orders() const { return m_orders; }
  const std::optional<QList<TransferEntry>>& transfers() const { return m_transfers; }
  const std::optional<QDateTime>& transfersAt() const { return m_transfersAt; }
  bool isLoading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  QList<ExchangeHolding> holdings() const;
  QList<ExchangePosition> openPositions() const;

  static QString _clock(const QDateTime& time);
  static std::optional<ExchangeHolding> _usdtHolding(const QList<ExchangeHolding>& holdings);

  // The read functions; tests replace them to script answers, failures and throws.
  struct Reads {
    std::function<QCoro::Task<ReadPair<ExchangeBalances>>(QString)> balances;
    std::function<QCoro::Task<ReadPair<ExchangePositions>>(QString)> positions;
    std::function<QCoro::Task<ReadPair<ExchangeOrders>>(QString)> orders;
    std::function<QCoro::Task<ReadPair<QList<TransferEntry>>>(QString)> transfers;
  };
  void setReadsForTests(Reads reads) { m_reads = std::move(reads); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QCoro::Task<> doLoad(bool showSpinner);
  void render();
  void renderContent();
  QWidget* buildLoadingView();
  QWidget* buildErrorView();
  OverviewSection* sectionPage(int section);

  ExchangeConnection m_connection;
  int m_section;
  ExchangeService m_service;
  Reads m_reads;
  std::optional<ExchangeBalances> m_balances;
  std::optional<ExchangePositions> m_positions;
  std::optional<ExchangeOrders> m_orders;
  std::optional<QList<TransferEntry>> m_transfers;
  std::optional<QDateTime> m_transfersAt;
  bool m_loading = true;
  std::optional<QString> m_error;
  QTimer* m_timer;

  QStackedLayout* m_stack;
  QWidget* m_loadingView;
  QWidget* m_errorView = nullptr;
  QWidget* m_content;
  QVBoxLayout* m_contentColumn;
  OverviewSection* m_pages[5] = {};

  friend class OverviewSection;
};
