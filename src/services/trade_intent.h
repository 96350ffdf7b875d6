#pragma once
#include <optional>

#include "ui/value_notifier.h"

// A pending trade request for the dashboard. It carries nothing yet; the dashboard listens to it.
struct TradeIntent {
  bool operator==(const TradeIntent&) const = default;

  static ValueNotifier<std::optional<TradeIntent>>& pending();
};
