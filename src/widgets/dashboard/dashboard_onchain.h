#pragma once
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/dashboard/money_texts.h"

class QGridLayout;
class QBoxLayout;
class QVBoxLayout;
class LoadPane;
class StatCard;
class TopAssetsCard;
class WalletBalancesGroup;
class WalletChart;

// The on-chain wallets' three reads, each a load state of its own: one that fails keeps what it
// read before (said to be from before where it shows) and costs only its own card, while the
// others show what they read.
struct DashboardWalletReads {
  LoadState<AllWalletBalances> balances;
  LoadState<JsonRead::Rows<Wallet>> wallets;
  LoadState<WalletSummary> summary;

  // The first read of the balances is still out: the total shows its loading form.
  bool isLoading() const { return balances.isLoading() && !balances.hasValue(); }
  // Some read is out.
  bool isReading() const { return balances.isReading() || wallets.isReading() || summary.isReading(); }
};

// The on-chain column of the dashboard: the four stat cards, the wallet balances card, the DeFi
// card and the charts (value chart, holdings, allocation, top assets, price alerts). Its layout
// follows its own width; the figures follow the display currency.
class DashboardOnchain : public QWidget {
  Q_OBJECT
 public:
  using Refresh = std::function<QCoro::Task<>()>;
  DashboardOnchain(const DashboardWalletReads& state, Refresh refresh, QWidget* parent = nullptr);

  void setState(const DashboardWalletReads& state);
  const QList<StatCard*>& statCards() const { return m_stats; }
  int statColumnsShown() const { return m_columns; }
  bool chartsInTwoColumnsShown() const { return m_twoColumns; }
  // The wallet load ended without balances: the total cannot be told, and says so.
  bool walletsUnavailable() const { return m_state.balances.isFailed() && !balances(); }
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
  // Under the three summary figures (24H P&L, assets held, stablecoins) when their read failed.
  static inline const QString kSummaryStale =
      QStringLiteral("24H P&L, assets held and stablecoins could not be refreshed. These are from before.");
  static inline const QString kSummaryFailed =
      QStringLiteral("24H P&L, assets held and stablecoins could not be loaded.");

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void renderStats();
  void renderBalances();
  void showLine(QWidget* line, bool shown);
  void layoutStats();
  void layoutCharts();

  const AllWalletBalances* balances() const { return m_state.balances.lastValue(); }
  const WalletSummary* summary() const { return m_state.summary.lastValue(); }
  DashboardWalletReads m_state;
  Refresh m_refresh;
  QList<StatCard*> m_stats;
  QWidget* m_balanceShell = nullptr;  // the loading form of the balance card
  QWidget* m_statsBox;
  LoadViews::StaleLine m_summaryLine;  // the summary figures' own failure, with Retry
  QGridLayout* m_statsGrid;
  QList<QWidget*> m_statFillers;
  int m_columns = 0;
  QWidget* m_balancesCard;
  QVBoxLayout* m_balancesBody;
  QWidget* m_balancesStale;  // over balances kept from before a read that failed
  LoadPane* m_balancesPane;  // the wallets, or the spinner, or "Wallets unavailable" with Retry
  LoadViews::LeftOutLine m_walletsLeftOut;  // the wallets the balances answer sent that could not be read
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
