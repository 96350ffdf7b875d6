#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "ui/async.h"
#include "widgets/exchange/funding_selectors.h"

class Button;
class TextField;
class TextLabel;
class WrapRow;

// Sends crypto out of one exchange account to an outside address: the asset and network of the
// deposit card's selectors, the destination, amount and memo, four checks, a confirmation and one
// request at a time. A sent withdrawal empties the form and reloads the overview.
class WithdrawCard : public FundingSelectorCard {
  Q_OBJECT
 public:
  WithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings, std::function<void()> onChanged,
               QWidget* parent = nullptr);

  void setHoldings(QList<ExchangeHolding> holdings);
  // Its withdrawals, which the overview's transfers read shows.
  class WriteFlow* writes() const {
    return m_writes;
  }

  // The free amount of the selected asset (letter case ignored); 0 without a holding.
  double _available() const;
  // The checks in order; the first failure's text, or nothing.
  static std::optional<QString> check(const QString& address, double amount, const DepositNetwork& network,
                                      const QString& asset, double available);
  // The Withdraw button and Enter: one attempt at a time, from the press to the outcome.
  QCoro::Task<> _confirmAndSubmit();
  // The withdrawal is out (sent, or being confirmed after a lost answer).
  bool isSubmitting() const;
  // From the press to the outcome: the checks, the confirmation and the withdrawal.
  bool isAttempting() const { return m_confirming || isSubmitting(); }

  // Whether the transfers read now list a withdrawal of exactly what was sent that those read
  // before it was sent did not (earlier: nothing when they could not be read). Nothing when it
  // cannot tell: an exchange may list a withdrawal late, so its absence proves nothing.
  static QCoro::Task<std::optional<bool>> _withdrawalListed(
      QString connectionId, QString asset, QString network, QString address, double amount,
      Future<std::optional<JsonRead::Rows<TransferEntry>>> earlier);

  TextField* addressField() const { return m_address; }
  TextField* amountField() const { return m_amount; }
  TextField* memoField() const { return m_memo; }
  Button* withdrawButton() const { return m_submit; }
  Button* maxLink() const { return m_max; }
  QWidget* form() const { return m_form; }

 protected:
  void render() override;

 private:
  QWidget* buildForm();
  void renderForm(const DepositNetwork& network);

  QList<ExchangeHolding> m_holdings;
  std::function<void()> m_onChanged;
  class WriteFlow* m_writes = nullptr;
  // The confirmation is open: a second press or Enter asks nothing more.
  bool m_confirming = false;

  QWidget* m_formHost = nullptr;
  QWidget* m_entrance = nullptr;
  QWidget* m_form = nullptr;
  QString m_formKey;
  TextLabel* m_disabledLine;
  TextField* m_address;
  TextField* m_amount;
  TextField* m_memo;
  Button* m_max;
  WrapRow* m_facts;
  Button* m_submit;
};
