#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/json_read.h"

// One coin whose last traded price differs between two venues. A price or spread that cannot be
// read costs its row, which the list leaves out and counts; a figure the row may lack is none
// (drawn "—"); texts are taken in their text form.
struct MarketSpread {
  QString symbol;  // upper case
  QString buyVenue;
  double buyPrice = 0;   // USD
  QString sellVenue;
  double sellPrice = 0;  // USD
  double grossSpread = 0;  // a fraction: 0.0042 is 0.42 %
  double netSpread = 0;    // after trading costs; above 0 the gap survives fees
  bool persistent = false; // the gap held across several of the service's checks
  std::optional<double> thinnestVolume;  // USD depth of the thinner book; nothing: not given

  bool survivesFees() const { return netSpread > 0; }

  // A price or gap that is absent, null or of another kind clears *whole (when given; else
  // *readable).
  static MarketSpread fromJson(const QJsonObject& json, bool* readable = nullptr, bool* whole = nullptr);
};

// What a US dollar costs in toman on Wallex against the world price of USDT.
struct TomanPremium {
  double wallexTmnPerUsd = 0;
  std::optional<double> globalUsdtPrice;  // nothing: not given
  double premiumPercent = 0;  // already in percent: 4.25 is 4.25 %

  static TomanPremium fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// The spreads reader of the asset service ("/api/3004"). No state, no sign-in, no headers, no
// cache; the read time limit; neither call fails towards its caller.
class SpreadService {
 public:
  // The rows in the service's order; nothing when they can't be read.
  QCoro::Task<std::optional<JsonRead::Rows<MarketSpread>>> spreads();
  // The service's answer about the premium, or nothing when it can't be read. The answer holds no
  // premium when the service has no rate yet (its data is null: Wallex not read since it started).
  QCoro::Task<std::optional<std::optional<TomanPremium>>> tomanPremium();

  // The payload of a reply body: the "data" member of an object that has one, else the whole
  // decoded body (null when the body is not JSON).
  static QJsonValue _data(const QByteArray& body);
  // The rows of a payload: the list itself, or the list under "spreads" of an object.
  static std::optional<JsonRead::Rows<MarketSpread>> readSpreads(const QJsonValue& payload);
};
