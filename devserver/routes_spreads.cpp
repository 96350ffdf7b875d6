#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Asset service (3004): price gaps between exchanges and the toman premium. No sign-in.
// The rows cover every state the screen tells apart: gaps that survive fees and gaps that don't,
// a net of exactly zero, lasting and passing gaps, a venue the client has no name for, a venue
// slug written with a capital, a symbol in lower case, a price small enough for an exponent and
// depths from hundreds of dollars to billions.

namespace {

struct Gap {
  const char* symbol;
  const char* buyVenue;
  double buyPrice;
  const char* sellVenue;
  double grossSpread;
  double netSpread;
  bool persistent;
  double thinnestVolume;
  int polls;
};

const QList<Gap>& gaps() {
  static const QList<Gap> g = {
      {"BTC", "binance", 67010.5, "okx", 0.0042, 0.0018, true, 740000, 6},
      {"ETH", "kucoin", 3391.42, "binance", 0.0031, 0.0007, false, 2.5e6, 2},
      {"sol", "gate", 171.235, "mexc", 0.0062, -0.0005, true, 185000, 5},
      {"PEPE", "mexc", 0.00000123, "gate", 0.0244, 0.0214, false, 950, 1},
      {"DOGE", "okx", 0.15342, "bybit", 0.0019, 0, false, 1.2e9, 3},
      {"XRP", "binance", 0.5213, "kucoin", 0.0022, -0.0002, true, 4.1e6, 7},
      {"LINK", "Binance", 14.872, "okx", 0.0015, -0.0009, false, 320000, 2},
  };
  return g;
}

QJsonObject gapJson(const Gap& g) {
  return QJsonObject{{"symbol", g.symbol},
                     {"buyVenue", g.buyVenue},
                     {"buyPrice", g.buyPrice},
                     {"sellVenue", g.sellVenue},
                     {"sellPrice", g.buyPrice * (1 + g.grossSpread)},
                     {"grossSpread", g.grossSpread},
                     {"netSpread", g.netSpread},
                     {"persistent", g.persistent},
                     {"thinnestVolume", g.thinnestVolume},
                     {"polls", g.polls},
                     {"quoteAgeMs", 800 + 150 * g.polls}};
}

constexpr double kGlobalUsdt = 1.0002;
constexpr double kPremiumPercent = 4.25;

}  // namespace

void installSpreadRoutes(DevServer& server) {
  server.route("GET", "/api/3004/spreads", [](const DevRequest&) {
    QJsonArray rows;
    for (const Gap& g : gaps()) rows.append(gapJson(g));
    return DevResponse::data(QJsonObject{{"spreads", rows},
                                         {"at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  });

  server.route("GET", "/api/3004/spreads/toman", [](const DevRequest&) {
    const double wallex = SampleMarkets::kTomanPerUsd * kGlobalUsdt * (1 + kPremiumPercent / 100);
    return DevResponse::data(QJsonObject{{"wallexTmnPerUsd", std::round(wallex)},
                                         {"globalUsdtPrice", kGlobalUsdt},
                                         {"premiumPercent", kPremiumPercent},
                                         {"at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  });
}
