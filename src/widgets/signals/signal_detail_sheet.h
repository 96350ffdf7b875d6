#pragma once
#include <QCoro/QCoroTask>

#include "services/signal_service.h"
#include "widgets/surface_card.h"

// The detail sheet of one signal: its market, side, entry, stop, targets and status.
class SignalDetailSheet : public SurfaceCard {
  Q_OBJECT
 public:
  explicit SignalDetailSheet(TradeSignal signal, QWidget* parent = nullptr);

  // Opens the sheet from the bottom of the window; completes when it is closed.
  static QCoro::Task<> show(QWidget* context, TradeSignal signal);

  const TradeSignal& signal() const { return m_signal; }

 private:
  TradeSignal m_signal;
};
