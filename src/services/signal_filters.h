#pragma once
#include <QString>
#include <optional>

#include "services/signal_types.h"
#include "services/signal_service.h"

// The feed's filter and sort choice. An immutable value: change it with copyWith.
struct SignalFilters {
  std::optional<SignalStatus> status;
  std::optional<QString> side;       // "long" or "short"
  std::optional<QString> symbol;     // trimmed, upper case
  std::optional<QString> strategy;   // a strategy option's value
  std::optional<QString> timeframe;  // "15m" or "1h"
  double minConfidence = 0.0;        // 0 to 1
  bool stackedOnly = false;          // only signals a second strategy agreed with
  SignalSort sortBy = SignalSort::newest;
  bool descending = true;

  // What copyWith replaces; a clear flag wins over a value given for the same field.
  struct Change {
    std::optional<SignalStatus> status;
    std::optional<QString> side;
    std::optional<QString> symbol;
    std::optional<QString> strategy;
    std::optional<QString> timeframe;
    std::optional<double> minConfidence;
    std::optional<bool> stackedOnly;
    std::optional<SignalSort> sortBy;
    std::optional<bool> descending;
    bool clearStatus = false;
    bool clearSide = false;
    bool clearSymbol = false;
    bool clearStrategy = false;
    bool clearTimeframe = false;
  };
  SignalFilters copyWith(const Change& c) const;

  // How many of status, side, symbol, strategy, timeframe, minimum confidence and "agreed only"
  // are set; the order never counts.
  int activeCount() const;
  bool isDefault() const;
  // The feed request for a page under these filters (the service's default limit).
  SignalQuery query(int page) const;

  bool operator==(const SignalFilters&) const = default;
};
Q_DECLARE_METATYPE(SignalFilters)
