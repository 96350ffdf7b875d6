#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Allocation donut goes until that view is built.
class AllocationDonut : public PlaceholderCard {
  Q_OBJECT
 public:
  explicit AllocationDonut(QWidget* parent = nullptr);
  void setHoldings(QList<ExchangeHolding> holdings);
};
