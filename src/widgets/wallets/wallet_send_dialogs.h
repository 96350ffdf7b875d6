#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/wallet_service.h"
#include "widgets/wallets/wallet_controls.h"

class QVBoxLayout;
class Button;
class TextField;
class TextLabel;

// What a typed destination address looks like for a wallet's network.
enum class AddrStatus { empty, valid, wrongNetwork, invalid };

struct AddrCheck {
  AddrStatus status = AddrStatus::empty;
  QString family;  // "TRC20 (Tron)" or "EVM (0x)" for an address of the other family
  bool operator==(const AddrCheck&) const = default;
};

// Checks the trimmed text against the two address families the sends know: EVM networks take
// 0x addresses, every other network Tron ones.
AddrCheck checkAddress(const QString& text, const QString& network);

// The amount filter: the longest leading part of the text made of digits, at most one point and
// digits.
QString amountPrefix(const QString& text);
// The filtered amount as a number; nothing for an empty text or a lone point.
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

// Sends from a generated wallet to an outside address after a review. Closes with the reply's
// data object when the back end accepted the withdrawal.
class WithdrawDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit WithdrawDialog(Wallet wallet, QWidget* parent = nullptr);

  QString _symbol() const;
  AddrCheck addressCheck() const { return m_check; }
  bool whitelisted() const { return m_whitelisted; }
  std::optional<QString> errorText() const { return m_error; }
  bool isSending() const { return m_sending; }
  const QList<SendAsset>& assets() const { return m_assets; }
  std::optional<SendAsset> selectedAsset() const { return m_selected; }
  QString feedbackText() const;
  QString whitelistWarningText() const;

  void _submit();
  void selectAsset(const SendAsset& asset);

 private:
  QCoro::Task<> _loadAssets();
  QCoro::Task<> _loadWhitelist();
  QCoro::Task<> doSubmit();
  void _onAddressChanged();
  bool _isWhitelisted() const;
  void render();

  Wallet m_wallet;
  WalletService m_service;
  QList<SendAsset> m_assets;
  std::optional<SendAsset> m_selected;
  bool m_sending = false;
  bool m_attempting = false;
  std::optional<QString> m_error;
  AddrCheck m_check;
  bool m_whitelistLoaded = false;
  bool m_whitelistEnabled = false;
  QList<WhitelistEntry> m_whitelist;
  bool m_whitelisted = false;

  NoticeBox* m_errorBox;
  QWidget* m_errorGap;
  class AssetSelector* m_assetSelector;
  TextField* m_address;
  class AddressFeedback* m_feedback;
  TextField* m_amount;
  TextLabel* m_amountSymbol;
  NoticeBox* m_warning;
  Button* m_send;
};

// Moves funds from a generated wallet to another of the user's wallets on the same network.
// Closes with the reply's data object.
class TransferDialog : public DialogCard {
  Q_OBJECT
 public:
  TransferDialog(Wallet source, QList<Wallet> wallets, QWidget* parent = nullptr);

  const QList<Wallet>& _candidates() const { return m_candidates; }
  std::optional<Wallet> target() const { return m_target; }
  void setTarget(const Wallet& w);
  QString _symbol() const;
  std::optional<QString> errorText() const { return m_error; }
  void _submit();
  void selectAsset(const SendAsset& asset);
  static QString entryText(const Wallet& w);

 private:
  QCoro::Task<> _loadAssets();
  QCoro::Task<> doSubmit();
  void render();

  Wallet m_source;
  QList<Wallet> m_candidates;
  std::optional<Wallet> m_target;
  WalletService m_service;
  QList<SendAsset> m_assets;
  std::optional<SendAsset> m_selected;
  bool m_sending = false;
  std::optional<QString> m_error;

  NoticeBox* m_errorBox = nullptr;
  QWidget* m_errorGap = nullptr;
  class AssetSelector* m_assetSelector = nullptr;
  class DropDownField* m_targetField = nullptr;
  TextField* m_amount = nullptr;
  TextLabel* m_amountSymbol = nullptr;
  NoticeBox* m_warning = nullptr;
  Button* m_send = nullptr;
};

// Shows and edits the account's withdrawal whitelist.
class WhitelistDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit WhitelistDialog(QWidget* parent = nullptr);

  bool isLoading() const { return m_loading; }
  bool isBusy() const { return m_busy; }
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
  QCoro::Task<> _load();
  QCoro::Task<> doAdd();
  QCoro::Task<> doRemove(WhitelistEntry entry);
  QCoro::Task<> doToggle(bool on);
  void take(const WhitelistState& state);
  // Runs an add, remove or switch request; true when it answered a whitelist.
  QCoro::Task<bool> change(QCoro::Task<WalletResult<WhitelistState>> request);
  void render();

  WalletService m_service;
  QList<NetworkInfo> m_networks;
  QString m_network = "TRC20";
  bool m_loading = true;
  std::optional<bool> m_enabled;
  QList<WhitelistEntry> m_entries;
  bool m_busy = false;
  std::optional<QString> m_error;

  QWidget* m_spinnerBox;
  QWidget* m_form;
  NoticeBox* m_errorBox;
  QWidget* m_errorGap;
  QWidget* m_switchRow;
  TextLabel* m_switchSubtitle;
  class SwitchToggle* m_switch;
  TextLabel* m_countCaption;
  QWidget* m_emptyBox;
  class QScrollArea* m_listScroll;
  QVBoxLayout* m_list;
  WrapRow* m_networkRow;
  TextField* m_address;
  TextField* m_label;
  Button* m_addButton;
};
