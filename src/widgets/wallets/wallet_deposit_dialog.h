#pragma once
#include "services/wallet_service.h"
#include "widgets/common/dialog_controls.h"

// Where to send funds into a generated wallet: the address as a QR code and as text, the network,
// a copy action and a warning against the wrong coin. No request, no answer.
class WalletDepositDialog : public DialogCard {
  Q_OBJECT
 public:
  explicit WalletDepositDialog(Wallet wallet, QWidget* parent = nullptr);

  void _copy();
  // A small chip of an icon and a short fact.
  static QWidget* _factChip(char16_t icon, const QString& text, QWidget* parent = nullptr);
  // "Send only TRX on the TRC20 network to this address — other assets may be lost."
  static QString notice(const Wallet& wallet);

 protected:
  bool event(QEvent* e) override;

 private:
  void applyTheme();
  Wallet m_wallet;
  QWidget* m_qrCard;
  class QTextEdit* m_address;
};
