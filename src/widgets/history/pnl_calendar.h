#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/exchange_service.h"
#include "widgets/placeholder_card.h"

// Placeholder: stands where the P&L calendar goes until that view is built.
class PnlCalendar : public PlaceholderCard {
  Q_OBJECT
 public:
  PnlCalendar(const QString& connectionId, std::optional<double> width, QWidget* parent = nullptr);
  void setWidth(std::optional<double> width);
};
