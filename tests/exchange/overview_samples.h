/*
 * Builders of exchange records with only the fields the tests read set; every other field keeps
 * its default.
 */
#pragma once
#include "services/exchange_service.h"

// Records for the overview's tests.
inline ExchangePosition samplePosition(const QString& side, double size, double entry, double mark, double pnl,
                                       double leverage, const QString& symbol = "BTCUSDT") {
  ExchangePosition p;
  p.id = symbol;
  p.symbol = symbol;
  p.side = side;
  p.size = size;
  p.entryPrice = entry;
  p.markPrice = mark;
  p.unrealizedPnl = pnl;
  p.leverage = leverage;
  return p;
}

// One number fills free, total, price and value alike, so a test can read any of them.
inline ExchangeHolding sampleHolding(const QString& asset, double value) {
  ExchangeHolding h;
  h.asset = asset;
  h.free = value;
  h.total = value;
  h.priceUsd = value;
  h.valueUsd = value;
  return h;
}
