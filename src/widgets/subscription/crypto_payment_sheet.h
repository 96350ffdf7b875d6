#pragma once
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>

#include <QCoro/QCoroTask>

#include "services/subscription_service.h"
#include "ui/answer_order.h"
#include "ui/shown_timer.h"
#include "widgets/common/surface_card.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class TintBox;
class QrTile;
class TextLabel;

// The sheet in which the user pays one crypto invoice for a paid plan: amount, network, address and
// QR code, a countdown to the expiry, and a status poll every 5 seconds. A complete payment runs
// onPaid, greets the user and closes the sheet with true, once, however many polls see it.
class CryptoPaymentSheet : public SurfaceCard {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 5000;
  static constexpr int kTickMs = 1000;
  static constexpr int kQrSide = 148;

  // billing names what the invoice pays for ("Monthly", "Yearly"); the title carries it.
  CryptoPaymentSheet(CryptoInvoice invoice, QString planName, std::function<void()> onPaid, QWidget* parent = nullptr,
                     QString billing = {});
  ~CryptoPaymentSheet() override;

  // True when it closed because the payment completed; false however else it closed.
  static QCoro::Task<bool> show(QWidget* context, CryptoInvoice invoice, std::function<void()> onPaid,
                                QString planName, QString billing = {});

  // The clock the countdown reads; tests put their own.
  static void setClockForTests(std::function<QDateTime()> now);

  QCoro::Task<> _refresh();
  // Whether a status answer is about the invoice with this id; one without an id is about none.
  static bool answersFor(const CryptoInvoice& answer, const QString& invoiceId) {
    return !invoiceId.isEmpty() && answer.invoiceId == invoiceId;
  }
  // Whole seconds until the expiry; 0 without one or once it has passed.
  qint64 _timeLeft() const;
  // "MM:SS", or "H:MM:SS" while hours remain.
  static QString _countdown(qint64 seconds);
  // Two decimals at least, six at most, trailing zeros beyond two cut: 99.90, 10.00, 0.123457.
  static QString _amount(double value);
  void _copyAddress();
  void _copyAmount();

  const CryptoInvoice& invoice() const { return m_invoice; }
  bool showsExpired() const;
  bool isPolling() const { return m_poll.isWanted(); }
  bool isTicking() const { return m_tick.isWanted(); }
  // The payment link when its address, amount (and token, where it names one) are the ones
  // shown; otherwise the shown address alone, and the sheet says nothing is prefilled.
  QString qrText() const;
  bool qrPrefills() const;
  // On screen and not closed by the user.
  bool stillShown() const { return !m_closed && isVisible(); }

 protected:
  bool event(QEvent* e) override;

 private:
  void render();
  void stopTimers();
  void closeWith(bool paid);
  QWidget* _payBody();
  QWidget* _expiredBody();
  QWidget* _copyRow(const QString& caption, QLabel** value, const QString& name, std::function<void()> copy);
  void applyTheme();

  CryptoInvoice m_invoice;
  QString m_planName;
  QString m_billing;
  std::function<void()> m_onPaid;
  ShownTimer m_poll{this, 0};
  AnswerOrder m_answers;
  ShownTimer m_tick{this, 0};
  bool m_handled = false;
  bool m_closed = false;

  QWidget* m_pay = nullptr;
  QWidget* m_expired = nullptr;
  TextLabel* m_sendLine = nullptr;
  QVBoxLayout* m_qrSlot = nullptr;
  QrTile* m_qr = nullptr;
  TextLabel* m_qrNote = nullptr;
  QLabel* m_amountValue = nullptr;
  QLabel* m_addressValue = nullptr;
  QAbstractButton* m_addressCopy = nullptr;
  QAbstractButton* m_amountCopy = nullptr;
  TextLabel* m_addressCaption = nullptr;
  TintBox* m_notice = nullptr;
  TextLabel* m_waiting = nullptr;
};
