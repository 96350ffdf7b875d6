#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Paper wallets card goes until that view is built.
class PaperWalletsCard : public PlaceholderCard {
  Q_OBJECT
 public:
  PaperWalletsCard(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent = nullptr);

};
