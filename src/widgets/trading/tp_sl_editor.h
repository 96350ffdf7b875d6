#pragma once
#include <QString>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class QWidget;

// Placeholder: the take-profit and stop-loss editor of a later update. Answers true when the
// prices were saved; this stand-in saves nothing and answers false.
QCoro::Task<bool> showTpSlEditor(QWidget* context, const QString& connectionId, const ExchangePosition& position);
