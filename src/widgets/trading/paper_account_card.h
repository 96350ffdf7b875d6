#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Paper account card goes until that view is built.
class PaperAccountCard : public PlaceholderCard {
  Q_OBJECT
 public:
  PaperAccountCard(const ExchangeConnection& connection, std::function<void()> onChanged, QWidget* parent = nullptr);

};
