#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/address_check.h"
#include "services/wallet_service.h"
#include "ui/load_state.h"
#include "widgets/common/keyed_rows.h"
#include "widgets/common/load_views.h"
#include "widgets/common/dialog_controls.h"

class QVBoxLayout;
class WhitelistEntryRow;
class Button;
class TextField;
class TextLabel;

// The amount filter: the longest leading part of the text made of digits and commas, at most one
// point, then digits and commas.
QString amountPrefix(const QString& text);
// The filtered amount as a number, its thousands separators dropped; nothing for an empty text, a
// lone point, or a "," that separates no thousands ("1,5", "1.234,5").
std::optional<double> readAmount(const QString& text);

// Destination addresses of withdrawals the back end accepted on this installation (trimmed,
// lower-cased, each once), for the first-time-send warning.
namespace KnownAddresses {
bool isKnown(const QString& address);
void remember(const QString& address);
}  // namespace KnownAddresses

// Asks the user to confirm a withdrawal; true for "Confirm & send".
QCoro::Task<bool> reviewSend(QWidget* context, QString address, QString amountText, bool firstSend,
                             QString network, QString symbol);

// What a withdrawal or a transfer whose answer was lost shows: the funds may have moved.
extern const QString kWithdrawOutcomeUnknown;
extern const QString kTransferOutcomeUnknown;

// What withdraw and transfer share: the asset chips, the amount with its coin, the warning, the
// send button, the error banner, one attempt at a time and the one send step.
class SendDialog : public DialogCard {
  Q_OBJECT
 public:
  QString _symbol() const;
  std::optional<QString> errorText() const { return m_error; }
  // The send is out (or being read back after a lost answer).
  bool isSending() const;
  // The network's assets: loading, failed (shown with Retry) or loaded, possibly empty.
  const LoadState<JsonRead::Rows<SendAsset>>& assets() const { return m_assets; }
  std::optional<SendAsset> selectedAsset() const { return m_selected; }
  void selectAsset(const SendAsset& asset);
  // The send button and Enter in the amount field; ignored while an attempt runs.
  void _submit();

 Q_SIGNALS:
  // A send's answer was lost: what shows the funds is read again.
  void outcomeUnknown();

 protected:
  SendDialog(QString network, QString prefix, QWidget* parent);
  // The title row, the "From" line and the error banner; the line's text from addressFrom on is an
  // address (-1: none).
  void addTop(const QString& title, const QString& from, int addressFrom);
  void addAssetSelector();
  // The amount with its coin, the warning and the send button, labelled `label`.
  void addTail(const QString& label);
  QCoro::Task<> _loadAssets();
  void _retryAssets();
  // The dialog's own checks, ending in send().
  virtual QCoro::Task<> attempt() = 0;
  virtual void render() = 0;
  void renderTail(const QString& warning);
  void fail(const QString& text);
  // Sends once: the reply's data when the back end accepted it, else nothing with the error shown.
  // When the answer was lost after sending, the form stays closed until the user has acknowledged
  // that the funds may have moved.
  QCoro::Task<std::optional<QJsonObject>> send(std::function<QCoro::Task<WalletResult<QJsonObject>>()> request);

  QString m_network;
  QString m_prefix;
  QString m_sourceId;        // the wallet the funds leave
  QString m_outcomeUnknown;  // what a lost answer says, in the send's own words
  WalletService m_service;
  // Until a list answers, and while none can be read, a send goes without an asset in the
  // network's native coin.
  LoadState<JsonRead::Rows<SendAsset>> m_assets;
  std::optional<SendAsset> m_selected;
  class WriteFlow* m_writes = nullptr;
  bool m_attempting = false;  // from the press to the acknowledged outcome
  std::optional<QString> m_error;

  TintBox* m_errorBox = nullptr;
  QWidget* m_errorGap = nullptr;
  class AssetSelector* m_assetSelector = nullptr;
  TextField* m_amount = nullptr;
  TextLabel* m_amountSymbol = nullptr;
  TintBox* m_warning = nullptr;
  Button* m_send = nullptr;

 private:
  QCoro::Task<> runAttempt();
};

// Sends from a generated wallet to an outside address after a review. Closes with the reply's
// data object when the back end accepted the withdrawal.
class WithdrawDialog : public SendDialog {
  Q_OBJECT
 public:
  explicit WithdrawDialog(Wallet wallet, QWidget* parent = nullptr);

  AddrCheck addressCheck() const { return m_check; }
  bool whitelisted() const { return m_whitelisted; }
  QString feedbackText() const;
  QString whitelistWarningText() const;

 private:
  QCoro::Task<> attempt() override;
  void render() override;
  QCoro::Task<> _loadWhitelist();
  void _onAddressChanged();
  bool _isWhitelisted() const;

  Wallet m_wallet;
  AddrCheck m_check;
  bool m_whitelistLoaded = false;
  bool m_whitelistEnabled = false;
  QList<WhitelistEntry> m_whitelist;
  bool m_whitelisted = false;

  TextField* m_address;
  class AddressFeedback* m_feedback;
};

// Moves funds from a generated wallet to another of the user's wallets on the same network.
// Closes with the reply's data object.
class TransferDialog : public SendDialog {
  Q_OBJECT
 public:
  TransferDialog(Wallet source, QList<Wallet> wallets, QWidget* parent = nullptr);

  const QList<Wallet>& _candidates() const { return m_candidates; }
  std::optional<Wallet> target() const { return m_target; }
  void setTarget(const Wallet& w);
  static QString entryText(const Wallet& w);

 private:
  QCoro::Task<> attempt() override;
  void render() override;

  Wallet m_source;
  QList<Wallet> m_candidates;
  std::optional<Wallet> m_target;
  class DropDown* m_targetField = nullptr;
};

// Shows and edits the account's withdrawal whitelist.
class WhitelistDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit WhitelistDialog(QWidget* parent = nullptr);

  bool isLoading() const { return m_read.isLoading(); }
  // The whitelist as last read or changed; failed while a read failed before any answered.
  const LoadState<WhitelistState>& whitelist() const { return m_read; }
  bool isBusy() const;
  std::optional<bool> enabled() const { return m_enabled; }
  const QList<WhitelistEntry>& entries() const { return m_entries; }
  QString network() const { return m_network; }
  std::optional<QString> errorText() const { return m_error; }
  QString switchSubtitle() const;
  bool switchActive() const;

  void selectNetwork(const QString& code);
  void _add();
  void _remove(const WhitelistEntry& entry);
  void _toggleEnabled(bool on);
  // An entry's address as listed: whole up to 18 characters, else 8, "…" and the last 6.
  static QString listedAddress(const QString& address);

 private:
  // afresh: drawn loading at once (Retry); otherwise what shows stays until the answer.
  QCoro::Task<> _load(bool afresh = false);
  void _retry();
  QCoro::Task<> doAdd();
  QCoro::Task<> doRemove(WhitelistEntry entry);
  QCoro::Task<> doToggle(bool on);
  void take(const WhitelistState& state);
  // An add, remove or switch: its request, how a whitelist shows it landed, what its refusal says
  // when the answer carries no text, and what it says when its outcome cannot be told.
  struct Change {
    // What the change acts on ("add", "remove" or "switch", and its address): a change held with
    // its outcome unknown holds that change only.
    QString item;
    std::function<QCoro::Task<WalletResult<WhitelistState>>()> send;
    std::function<bool(const WhitelistState&)> landed;
    QString failed;
    QString mayHave;
  };
  // Runs a change; true once it is done (answered a whitelist, or its answer was lost and the
  // whitelist read again shows it landed). The whitelist shown is the latest answered or read.
  QCoro::Task<bool> run(Change change);
  void render();
  // The height of the form once read, without addresses.
  int loadedHeight();

  WalletService m_service;
  QList<NetworkInfo> m_networks;
  QString m_network = "TRC20";
  // A read that failed shows its failure with Retry in place of the form: never an empty list.
  LoadState<WhitelistState> m_read;
  std::optional<bool> m_enabled;
  QList<WhitelistEntry> m_entries;
  class WriteFlow* m_writes = nullptr;
  QString m_pressed;  // the change the last press sent
  class CheckAgainRow* m_checkAgain;
  std::optional<QString> m_error;

  LoadPane* m_pane;
  QWidget* m_form;
  TintBox* m_errorBox;
  QWidget* m_errorGap;
  QWidget* m_switchRow;
  TextLabel* m_switchSubtitle;
  class Switch* m_switch;
  TextLabel* m_countCaption;
  QWidget* m_emptyBox;
  class QScrollArea* m_listScroll;
  QVBoxLayout* m_list;
  // One row per approved address (network and address), updated where it stands.
  KeyedRows<WhitelistEntryRow> m_rows;
  NetworkChips* m_networkRow;
  TextField* m_address;
  TextField* m_label;
  Button* m_addButton;
};
