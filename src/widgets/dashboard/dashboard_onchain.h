#pragma once
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/dashboard/money_texts.h"

class QGridLayout;
class QBoxLayout;
class QVBoxLayout;
class LoadPane;
class StatCard;
class TopAssetsCard;
class WalletBalancesGroup;
class WalletChart;

// The on-chain wallets' three reads, answered together; each keeps what it read before when its
// own read fails. The dashboard keeps them in a LoadState, which the column draws as it stands.
struct DashboardWalletReads {
  std::optional<AllWalletBalances> balances;
  QList<Wallet> wallets;
  std::optional<WalletSummary> summary;

  // What the state last read of each, also while a reload runs or after one failed; nothing
  // before the first read.
  static const std::optional<AllWalletBalances>& balancesOf(const LoadState<DashboardWalletReads>& state);
  static const std::optional<WalletSummary>& summaryOf(const LoadState<DashboardWalletReads>& state);
};

// The on-chain column of the dashboard: the four stat cards, the wallet balances card, the DeFi
// card and the charts (value chart, holdings, allocation, top assets, price alerts). Its layout
// follows its own width; the figures follow the display currency.
class DashboardOnchain : public QWidget {
  Q_OBJECT
 public:
  using Refresh = std::function<QCoro::Task<>()>;
  DashboardOnchain(const LoadState<DashboardWalletReads>& state, Refresh refresh, QWidget* parent = nullptr);

  void setState(const LoadState<DashboardWalletReads>& state);
  const QList<StatCard*>& statCards() const { return m_stats; }
  int statColumnsShown() const { return m_columns; }
  bool chartsInTwoColumnsShown() const { return m_twoColumns; }
  // The wallet load ended without balances: the total cannot be told, and says so.
  bool walletsUnavailable() const { return !m_state.isLoading() && !balances(); }
  // The wallet balances card (hidden when it has nothing to show).
  QWidget* balancesCard() const { return m_balancesCard; }
  TopAssetsCard* topAssets() const { return m_topAssets; }
  // How many amounts of the balances card follow the display currency without a rebuild.
  qsizetype balanceMoneyLabels() const;

  // Cards a row for the body width: 4 from 1050, 2 from 520, else 1.
  static int statColumns(int width);
  // The charts sit in two columns (3:2) from 900.
  static bool chartsInTwoColumns(int width) { return width >= 900; }
  // The compact money text of the dashboard.
  static QString _usdShort(double usd);
  // An amount held: "0", else 4 decimals from 1 and 6 below, trailing zeros and point dropped.
  static QString _fmtBalance(double amount);
  // The three figures' fields, placeholders without a summary.
  static QList<QStringList> statTexts(const std::optional<WalletSummary>& summary);
  static inline const QString kBalancesStale =
      QStringLiteral("The wallet balances could not be refreshed. These are from before.");

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void renderStats();
  void renderBalances();
  void layoutStats();
  void layoutCharts();

  const std::optional<AllWalletBalances>& balances() const;
  const std::optional<WalletSummary>& summary() const;
  LoadState<DashboardWalletReads> m_state;
  Refresh m_refresh;
  QList<StatCard*> m_stats;
  QWidget* m_balanceShell = nullptr;  // the loading form of the balance card
  QWidget* m_statsBox;
  QGridLayout* m_statsGrid;
  QList<QWidget*> m_statFillers;
  int m_columns = 0;
  QWidget* m_balancesCard;
  QVBoxLayout* m_balancesBody;
  QWidget* m_balancesStale;  // over balances kept from before a read that failed
  LoadPane* m_balancesPane;  // the wallets, or the spinner, or "Wallets unavailable" with Retry
  KeyedRows<WalletBalancesGroup> m_balanceGroups;
  QWidget* m_chartsBox;
  QBoxLayout* m_chartsRow;
  QVBoxLayout* m_left;
  QVBoxLayout* m_right;
  QList<QWidget*> m_chartItems;  // value chart, allocation, top assets, alerts, holdings
  bool m_twoColumns = false;
  bool m_chartsLaid = false;
  WalletChart* m_walletChart;
  TopAssetsCard* m_topAssets;
};
