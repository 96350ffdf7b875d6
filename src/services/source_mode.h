#pragma once
#include "ui/value_notifier.h"

// Whether the dashboard shows an exchange account (true) or the on-chain wallets (false).
// The dock listens to it.
class SourceMode {
 public:
  static ValueNotifier<bool>& isExchange();
  // Listeners hear only real changes.
  static void set(bool value);
};
