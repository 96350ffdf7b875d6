#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the Take-profit and stop-loss gauge goes until that view is built.
class TpSlGauge : public PlaceholderCard {
  Q_OBJECT
 public:
  TpSlGauge(double entry, double current, std::optional<double> tp, std::optional<double> sl, bool isLong,
            QWidget* parent = nullptr);

};
