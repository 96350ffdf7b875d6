/*
 * Builds new filter values from a Change, counts how many filters are in force, and turns the
 * filters into the SignalQuery for one feed page. copyWith applies every given value before any
 * clear flag. query turns an unset text filter into an empty string, which SignalService::list
 * then leaves out of the request.
 */
#include "services/signal_filters.h"

SignalFilters SignalFilters::copyWith(const Change& c) const {
  SignalFilters f = *this;
  if (c.status) f.status = c.status;
  if (c.side) f.side = c.side;
  if (c.symbol) f.symbol = c.symbol;
  if (c.strategy) f.strategy = c.strategy;
  if (c.timeframe) f.timeframe = c.timeframe;
  if (c.minConfidence) f.minConfidence = *c.minConfidence;
  if (c.stackedOnly) f.stackedOnly = *c.stackedOnly;
  if (c.sortBy) f.sortBy = *c.sortBy;
  if (c.descending) f.descending = *c.descending;
  if (c.clearStatus) f.status.reset();
  if (c.clearSide) f.side.reset();
  if (c.clearSymbol) f.symbol.reset();
  if (c.clearStrategy) f.strategy.reset();
  if (c.clearTimeframe) f.timeframe.reset();
  return f;
}

int SignalFilters::activeCount() const {
  int n = 0;
  n += status.has_value();
  n += side.has_value();
  // A symbol or strategy that is set but empty does not count, because query would send it as an
  // empty string, which list drops.
  n += symbol && !symbol->isEmpty();
  n += strategy && !strategy->isEmpty();
  n += timeframe.has_value();
  n += minConfidence > 0;
  n += stackedOnly;
  return n;
}

bool SignalFilters::isDefault() const { return activeCount() == 0 && sortBy == SignalSort::newest && descending; }

SignalQuery SignalFilters::query(int page) const {
  SignalQuery q;
  q.page = page;
  q.status = status;
  q.side = side.value_or(QString());
  q.symbol = symbol.value_or(QString());
  q.strategy = strategy.value_or(QString());
  q.timeframe = timeframe.value_or(QString());
  q.minConfidence = minConfidence;
  // When stackedOnly is false, stacked stays unset, so no "stacked" parameter goes out at all
  // rather than "stacked=false".
  if (stackedOnly) q.stacked = true;
  q.sortBy = sortBy;
  q.descending = descending;
  return q;
}
