#pragma once
#include <QWidget>

#include "services/exchange_service.h"

// Placeholder: the position history page of one connection, built in a later update.
class PositionHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PositionHistoryScreen(const ExchangeConnection& connection, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
