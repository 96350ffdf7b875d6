/*
 * One process-wide notifier holds the pending trade intent; it starts empty.
 */
#include "services/trade_intent.h"

ValueNotifier<std::optional<TradeIntent>>& TradeIntent::pending() {
  static ValueNotifier<std::optional<TradeIntent>> v(std::nullopt);
  return v;
}
