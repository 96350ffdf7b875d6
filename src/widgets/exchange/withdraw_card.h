#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Withdraw card goes until that view is built.
class WithdrawCard : public PlaceholderCard {
  Q_OBJECT
 public:
  WithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings, std::function<void()> onChanged, QWidget* parent = nullptr);
  void setHoldings(QList<ExchangeHolding> holdings);
};
