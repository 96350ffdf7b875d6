#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Trade panel goes until that view is built.
class TradePanel : public PlaceholderCard {
  Q_OBJECT
 public:
  TradePanel(const ExchangeConnection& connection, QList<ExchangeHolding> holdings, QList<ExchangePosition> positions,
             std::function<void()> onChanged, QWidget* parent = nullptr);
  void setAccount(QList<ExchangeHolding> holdings, QList<ExchangePosition> positions);
};
