#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include "widgets/common/keyed_rows.h"
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/export_service.h"
#include "services/wallet_service.h"

class PageHeader;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class Button;
class TextField;
class TextLabel;

// One wallet's balances and its on-chain transfers, 20 at a time, with sync, search, sort and
// export. Dollar values here are always US dollars. The page is built once: loads, syncs, searches
// and sorts change what stands in it, so the reader keeps the search's focus and the scroll.
class WalletTransactionsScreen : public Page {
  Q_OBJECT
 public:
  explicit WalletTransactionsScreen(Wallet wallet, QWidget* parent = nullptr);

  struct SortKey {
    QString key;
    QString label;
  };
  static const QList<SortKey>& sortKeys();

  const QList<WalletTransaction>& transactions() const { return m_transactions; }
  qint64 page() const { return m_page; }
  qint64 pages() const { return m_pages; }
  qint64 total() const { return m_total; }
  bool isLoading() const { return m_loading; }
  bool isLoadingMore() const { return m_loadingMore; }
  bool isSyncing() const { return m_syncing; }
  std::optional<QString> error() const { return m_error; }
  const std::optional<QList<AssetBalance>>& balances() const { return m_balances; }
  bool balancesLoading() const { return m_balancesLoading; }
  QString sortKey() const { return m_sortKey; }
  void setSortKey(const QString& key);
  void setSearchText(const QString& text);

  void _load();
  void _loadMore();
  void _loadBalances();
  void _sync();
  QCoro::Task<ExportResult> _export();
  QList<WalletTransaction> _visibleTx() const { return visibleOf(m_transactions); }
  // The search and sort of the page applied to any list of this wallet's transfers.
  QList<WalletTransaction> visibleOf(const QList<WalletTransaction>& transactions) const;
  // The places in `transactions` of what the search keeps, in the sort's order.
  QList<int> visibleOrder(const QList<WalletTransaction>& transactions) const;
  // A transfer's card key: its own fields (two alike, as when one transaction moves the same token
  // twice, get a card each all the same).
  static QString rowKey(const WalletTransaction& t);
  static double _amountOf(const WalletTransaction& t);
  void _copy(const QString& hash);
  static QString _formatTime(const WalletTransaction& t);
  static QString _fmtAmount(double x);
  static QString _fmtUsd(double x);
  // The export rows of the loaded transfers, or of `transactions`, searched and sorted as shown.
  QList<QJsonObject> exportRows() const { return exportRows(m_transactions); }
  QList<QJsonObject> exportRows(const QList<WalletTransaction>& transactions) const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad();
  QCoro::Task<> doLoadMore();
  QCoro::Task<> doLoadBalances();
  QCoro::Task<> doSync();
  void render();
  void renderHeader();
  void renderBalances();
  void renderList();
  QWidget* _buildBalancesCard();
  QWidget* _buildBody();
  QWidget* _txCard(const WalletTransaction& t);
  QWidget* _balanceRow(const AssetBalance& b);
  QWidget* _sortMenu();
  // The list with its search, sort and export is on screen (not the spinner, error or empty view).
  bool listShown() const;

  Wallet m_wallet;
  WalletService m_service;
  QList<WalletTransaction> m_transactions;
  qint64 m_page = 1;
  qint64 m_pages = 1;
  qint64 m_total = 0;
  bool m_loading = true;
  bool m_loadingMore = false;
  bool m_syncing = false;
  std::optional<QString> m_error;
  std::optional<QList<AssetBalance>> m_balances;
  bool m_balancesLoading = true;
  QString m_searchText;
  QString m_sortKey = "newest";
  quint64 m_generation = 0;
  bool m_narrow = false;

  PageHeader* m_header;
  Button* m_syncButton = nullptr;
  class CenteredScroll* m_scroll;
  QVBoxLayout* m_column;
  // The balances card.
  QWidget* m_balancesCard = nullptr;
  TextLabel* m_balancesTotal = nullptr;
  QAbstractButton* m_balancesRefresh = nullptr;
  QWidget* m_balancesBody = nullptr;
  QString m_balancesLook;  // what the card's body shows now
  // The body: one of spinner, error, empty, list.
  QWidget* m_body = nullptr;
  QWidget* m_spinnerView = nullptr;
  QWidget* m_errorView = nullptr;
  std::optional<QString> m_errorShown;  // the failure m_errorView was made for
  QWidget* m_emptyView = nullptr;
  QWidget* m_listView = nullptr;
  TextLabel* m_count = nullptr;
  QAbstractButton* m_sortButton = nullptr;
  TextField* m_search = nullptr;
  QWidget* m_cardsBox = nullptr;
  QWidget* m_noMatch = nullptr;
  QWidget* m_moreRow = nullptr;
  Button* m_more = nullptr;
  KeyedRows<QWidget> m_cards;  // by row key; those the search hides stay, hidden
};