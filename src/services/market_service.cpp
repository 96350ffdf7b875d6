#include "services/market_service.h"

QCoro::Task<QMap<QString, double>> MarketService::fiatRates() { co_return {}; }
