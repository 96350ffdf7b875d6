#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Trading statistics card goes until that view is built.
class TradingStatsCard : public PlaceholderCard {
  Q_OBJECT
 public:
  TradingStatsCard(const QString& connectionId, QList<ExchangePosition> positions, double freeMargin, double usedMargin,
                   QWidget* parent = nullptr);
  void setAccount(QList<ExchangePosition> positions, double freeMargin, double usedMargin);
};
