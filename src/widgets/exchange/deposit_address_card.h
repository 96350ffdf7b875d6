#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Deposit address card goes until that view is built.
class DepositAddressCard : public PlaceholderCard {
  Q_OBJECT
 public:
  DepositAddressCard(const QString& connectionId, QWidget* parent = nullptr);

};
