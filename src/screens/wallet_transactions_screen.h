#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/export_service.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"

class LoadMoreRow;
class LoadPane;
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

  const QList<WalletTransaction>& transactions() const { return shownPage().data; }
  qint64 page() const { return shownPage().page; }
  qint64 pages() const { return shownPage().pages; }
  qint64 total() const { return shownPage().total; }
  // The first page is being read with nothing to show meanwhile (not a reload under a list).
  bool isLoading() const { return m_read.isLoading() && !m_read.hasValue(); }
  bool isLoadingMore() const { return m_read.isReadingMore(); }
  bool isSyncing() const { return m_syncing; }
  // The last read of the first page failed (over the list kept from before, or with nothing).
  std::optional<QString> error() const;
  const LoadState<JsonRead::Rows<AssetBalance>>& balances() const { return m_balances; }
  bool balancesLoading() const { return m_balances.isLoading(); }
  QString sortKey() const { return m_sortKey; }
  void setSortKey(const QString& key);
  void setSearchText(const QString& text);

  void _load();
  void _loadMore();
  void _loadBalances();
  void _sync();
  QCoro::Task<ExportResult> _export();
  QList<WalletTransaction> _visibleTx() const { return visibleOf(transactions()); }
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
  QList<QJsonObject> exportRows() const { return exportRows(transactions()); }
  QList<QJsonObject> exportRows(const QList<WalletTransaction>& transactions) const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad();
  const WalletTransactionPage& shownPage() const;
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
  // The pages read so far, as one page: "Load more" adds to it, and its state says whether a
  // further page is being read or failed; a reload drops a further page still out.
  LoadState<WalletTransactionPage> m_read;
  bool m_syncing = false;
  LoadState<JsonRead::Rows<AssetBalance>> m_balances;
  QString m_searchText;
  QString m_sortKey = "newest";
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
  LoadPane* m_balancesPane = nullptr;
  QWidget* m_balancesStale = nullptr;
  LoadViews::LeftOutLine m_balancesLeftOut;  // the balances the answer sent that could not be read
  QString m_balancesLook;  // what the card's rows show now
  // The body: the spinner or the failure while nothing is loaded, else the empty view or the list.
  LoadPane* m_body = nullptr;
  QWidget* m_stale = nullptr;
  TextLabel* m_staleText = nullptr;
  LoadViews::LeftOutLine m_leftOut;  // the transfers the pages read sent that could not be read
  QWidget* m_emptyView = nullptr;
  QWidget* m_listView = nullptr;
  TextLabel* m_count = nullptr;
  QAbstractButton* m_sortButton = nullptr;
  TextField* m_search = nullptr;
  QWidget* m_cardsBox = nullptr;
  QWidget* m_noMatch = nullptr;
  LoadMoreRow* m_moreRow = nullptr;
  KeyedRows<QWidget> m_cards;  // by row key; those the search hides stay, hidden
};