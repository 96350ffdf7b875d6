#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Toman withdrawal card goes until that view is built.
class TomanWithdrawCard : public PlaceholderCard {
  Q_OBJECT
 public:
  TomanWithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings, std::function<void()> onChanged, QWidget* parent = nullptr);
  void setHoldings(QList<ExchangeHolding> holdings);
};
