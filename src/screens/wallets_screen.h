#pragma once
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "ui/quiet_refresh.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

class PageHeader;
class QScrollArea;
class QVBoxLayout;
class WalletChart;
class TextLabel;
class Button;
class Chip;
class TextField;
class TintBox;
class NetworkChips;
class LoadPane;
class WalletCard;

// The Wallets tab: the portfolio chart over the user's watched and generated wallets, with every
// wallet action. It loads the list when it is built, on "Retry" and after an add, a rename or a
// delete, and quietly when it is shown again. A reload changes the cards in place: a card stays
// for as long as its wallet does, so the reader keeps the focus and the scroll place.
class WalletsScreen : public Page, public QuietRefresh {
  Q_OBJECT
 public:
  explicit WalletsScreen(QWidget* parent = nullptr);

  // The wallets shown: the last list read, kept through a reload and a reload that could not reach
  // the server; null while none has been read, or when the last read answered none.
  const QList<Wallet>* wallets() const { return m_wallets.lastValue(); }
  bool isLoading() const { return m_wallets.isLoading(); }
  std::optional<QString> error() const {
    return m_wallets.isFailed() ? std::optional<QString>(m_wallets.error()) : std::nullopt;
  }
  WalletChart* chart() const { return m_chart; }
  PageHeader* header() const { return m_header; }

  // The short hash of a send's reply: up to 14 characters whole, else 8, "…" and 6.
  static QString _txShort(const QJsonObject& reply);
  // The toast of a send that went out: "Withdrawal sent · " and the short hash, drawn as held.
  static void _sentToast(bool transfer, const QJsonObject& reply);
  static QColor _networkColorFor(const QString& network);

  void _load();
  // Coming back to the tab: the list read again behind the cards shown, which change only when
  // the list did; a failed read keeps them. The chart refreshes itself.
  void refreshQuietly() override;
  void _openAddDialog();
  void _openWhitelistDialog();
  void _openTransactions(const Wallet& wallet);
  void _openDeposit(const Wallet& wallet);
  void _openWithdraw(const Wallet& wallet);
  void _openTransfer(const Wallet& wallet);
  void _copyAddress(const Wallet& wallet);
  void _openRenameDialog(const Wallet& wallet);
  void _confirmDelete(const Wallet& wallet);
  // Whether the wallet's deletion is under way.
  bool isDeleting(const QString& walletId) const;

  // A deletion whose answer was lost, with the wallets unreadable after it.
  static inline const QString kMayHaveDeleted =
      QStringLiteral("The wallet may have been deleted. Check your wallets before deleting it again.");

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> doLoad(bool quiet = false);
  QCoro::Task<> doAdd();
  QCoro::Task<> doDeposit(Wallet wallet);
  QCoro::Task<> doSend(Wallet wallet, bool transfer);
  QCoro::Task<> doWhitelist();
  QCoro::Task<> doRename(Wallet wallet);
  QCoro::Task<> doDelete(Wallet wallet);
  // Whether the wallet is gone from the list read again; nothing when it cannot be read.
  static QCoro::Task<std::optional<bool>> _walletGone(QString walletId);
  void renderDeleting();
  QCoro::Task<> warmNetworks();
  void render();
  void renderHeader();
  QWidget* _buildBody();
  WalletCard* _walletCard(const Wallet& wallet);
  void fillCard(WalletCard* card, const Wallet& wallet);
  // The wallets shown behind a dialog: the list, or none when it could not be read.
  std::optional<QList<Wallet>> known() const;

  WalletService m_service;
  LoadState<JsonRead::Rows<Wallet>> m_wallets;
  bool m_narrow = false;
  bool m_actionsMade = false;

  PageHeader* m_header;
  CenteredScroll* m_scroll;
  QWidget* m_content;
  QVBoxLayout* m_column;
  WalletChart* m_chart;
  LoadPane* m_pane;
  QWidget* m_stale;  // a reload that could not reach the server, over the cards it kept
  class TextLabel* m_staleText;
  LoadViews::LeftOutLine m_leftOut;  // the wallets the answer sent that could not be read
  QWidget* m_empty;
  QVBoxLayout* m_cardsLayout;
  KeyedRows<WalletCard> m_cards;  // by wallet
  WriteFlow* m_writes = nullptr;  // deletions, one per wallet
};

// What the add and rename dialogs share: one save at a time, its error shown on the dialog.
class WalletSaveDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit WalletSaveDialog(int width, QWidget* parent = nullptr);
  std::optional<QString> errorText() const { return m_error; }
  bool isSaving() const;

 protected:
  virtual void render() = 0;
  // Runs the save on the dialog's write path: without an error a toast says done and the dialog
  // closes with answer(the answer); otherwise the dialog shows what ended it and can save again.
  template <class R>
  QCoro::Task<> save(WriteFlow::Write<R> w, std::function<QVariant(const std::optional<R>&)> answer);

  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;
};

template <class R>
QCoro::Task<> WalletSaveDialog::save(WriteFlow::Write<R> w, std::function<QVariant(const std::optional<R>&)> answer) {
  QPointer<WalletSaveDialog> self(this);
  m_error = m_writes->lineOnPress(w.item);
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done()) {
    AppToast::success(ended->text);
    closeOverlay(this, answer(ended->answer));
    co_return;
  }
  m_error = ended->text;
  render();
}

// Adds a watched address or generates a deposit wallet. Closes with the new Wallet after a
// generation, true after an add, nothing when dismissed.
class WalletFormDialog : public WalletSaveDialog {
  Q_OBJECT
 public:
  // known: the wallets shown behind the form (nothing when they could not be read), against which
  // a wallet generated without an answer is recognised.
  explicit WalletFormDialog(std::optional<QList<Wallet>> known = std::nullopt, QWidget* parent = nullptr);

  bool generate() const { return m_generate; }
  QString network() const { return m_network; }
  const QList<NetworkInfo>& networks() const { return m_networks; }
  std::optional<NetworkInfo> _selectedNetwork() const;
  bool _watchOnlyNetwork() const;
  std::optional<QString> _validate() const;
  void _submit();
  void setGenerate(bool on);
  void chooseNetwork(const NetworkInfo& n);

 Q_SIGNALS:
  // An add whose answer was lost read the list again and did not find the wallet in it.
  void listRead(const QList<Wallet>& wallets);

 private:
  QCoro::Task<> _loadNetworks();
  QCoro::Task<> doSubmit();
  void render() override;

  WalletService m_service;
  bool m_generate = false;
  bool m_knownRead;
  QList<Wallet> m_known;
  QList<NetworkInfo> m_networks;
  QString m_network = "TRC20";
  // The wallet a check of the last press found in the list read again.
  std::shared_ptr<std::optional<Wallet>> m_found = std::make_shared<std::optional<Wallet>>();

  Chip* m_existing;
  Chip* m_new;
  TextLabel* m_watchNote;
  QWidget* m_watchGap;
  TintBox* m_errorBox;
  QWidget* m_errorGap;
  NetworkChips* m_networkRow;
  TintBox* m_generateInfo;
  QWidget* m_addressBlock;
  TextField* m_address;
  TextField* m_label;
  Button* m_submit;
};

// Changes a wallet's label (at most 60 characters; empty removes it). Closes with true.
class RenameWalletDialog : public WalletSaveDialog {
  Q_OBJECT
 public:
  explicit RenameWalletDialog(Wallet wallet, QWidget* parent = nullptr);
  void _submit();

 private:
  QCoro::Task<> doSubmit();
  void render() override;

  Wallet m_wallet;
  TextLabel* m_errorLabel;
  QWidget* m_errorGap;
  TextField* m_labelField;
  Button* m_save;
};

// Asks before a wallet is deleted: true for "Delete", false for "Cancel".
class DeleteWalletDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit DeleteWalletDialog(const Wallet& wallet, QWidget* parent = nullptr);
  static QString message(const Wallet& wallet);
};
