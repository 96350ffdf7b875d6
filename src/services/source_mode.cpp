/*
 * Keeps one notifier, shared across the program, for the exchange-or-wallets switch.
 */
#include "services/source_mode.h"

ValueNotifier<bool>& SourceMode::isExchange() {
  // Built on first use, so every caller and listener shares this instance.
  static ValueNotifier<bool> v(false);
  return v;
}

void SourceMode::set(bool value) { isExchange().setValue(value); }
