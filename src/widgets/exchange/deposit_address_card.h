#pragma once
#include <QString>

#include "widgets/exchange/funding_selectors.h"

class QBoxLayout;

// Where to send crypto so that it lands in one exchange account: the asset, one of its networks,
// and for that network the address with its QR code, a copy action, the minimum, the memo and a
// warning against the wrong asset. Reads only; stores nothing.
class DepositAddressCard : public FundingSelectorCard {
  Q_OBJECT
 public:
  DepositAddressCard(const QString& connectionId, QWidget* parent = nullptr);

  // Puts the address on the clipboard (kept out of clipboard histories) and says so.
  void _copy(const QString& address);
  // The shown address panel, or nothing.
  QWidget* addressPanel() const { return m_panel; }
  // "Send only USDT on the TRC20 network …" or the disabled-deposits text.
  static QString warningText(const QString& asset, const DepositNetwork& network);
  // What the QR code holds: the address, or a payment link with the memo where the network's link
  // form has a field for it.
  static QString qrText(const DepositNetwork& network);

 protected:
  void render() override;

 private:
  QWidget* _addressPanel(const DepositAddressInfo& info, const DepositNetwork& network);

  QWidget* m_panelHost = nullptr;
  QWidget* m_panel = nullptr;
  QString m_panelKey;
};

// The panel of one network's address: the QR tile left of the details from a content width of
// 480, else centred above them; the warning box below.
class DepositAddressPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSideBySideWidth = 480;
  DepositAddressPanel(QWidget* qr, QWidget* details, QWidget* warning, QWidget* parent = nullptr);
  bool qrBeside() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place(int width);
  QWidget* m_qr;
  QBoxLayout* m_top;
};
