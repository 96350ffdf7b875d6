#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include "services/signal_types.h"

// The one-line delivery state of one user strategy: live, or the first thing keeping its signals
// from the user with the action that clears it. Nothing at all for a strategy switched off.
class StrategyDeliveryNotice : public QWidget {
  Q_OBJECT
 public:
  StrategyDeliveryNotice(StrategyDelivery delivery, std::function<void(DeliveryBlocker)> onFix,
                         QWidget* parent = nullptr);
  // The line's text; empty for a strategy switched off.
  static QString text(const StrategyDelivery& delivery);
  // The action's label; none when the state has no action.
  static std::optional<QString> action(const StrategyDelivery& delivery);
  const StrategyDelivery& delivery() const { return m_delivery; }
  // The action's busy look while the fix it started runs (a spinner in its place, presses ignored).
  void setBusy(bool busy);

 private:
  StrategyDelivery m_delivery;
  class QAbstractButton* m_fix = nullptr;
};
