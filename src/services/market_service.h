#pragma once
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

// The market data client (asset service, "/api/3004").
class MarketService {
 public:
  // Units of each fiat currency per US dollar, by upper-case code ("TMN", "EUR", "GBP").
  // Never fails: an empty map when the rates can't be had.
  QCoro::Task<QMap<QString, double>> fiatRates();
};
