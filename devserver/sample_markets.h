#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The development back end's market: a few hundred assets generated from a fixed seed, so every
// run (and every test) sees the same prices, changes, capitalisations and 7-day series.
struct SampleAsset {
  QString id;      // the slug the watchlist uses ("bitcoin")
  QString symbol;  // upper case ("BTC")
  QString name;
  std::optional<int> rank;  // nothing for a new listing that has no rank yet
  double price = 0;
  double change1h = 0;   // percent
  double change24h = 0;  // percent
  double marketCap = 0;
  double volume = 0;
  QList<double> sparkline;  // 168 hourly prices over 7 days, the last one the current price

  // As the asset list and the watchlist answer it.
  QJsonObject toJson() const;
  // As a mover list of the overview answers it.
  QJsonObject overviewJson() const;
};

namespace SampleMarkets {
// Ordered by rank, the unranked ones last.
const QList<SampleAsset>& assets();
const SampleAsset* bySymbol(const QString& symbol);  // case-insensitive
const SampleAsset* byId(const QString& id);

// Units per US dollar.
inline constexpr double kTomanPerUsd = 1'043'500;
inline constexpr double kEuroPerUsd = 0.9214;
inline constexpr double kPoundPerUsd = 0.7867;

// The last 30 daily fear-and-greed values, today first.
const QList<int>& fearGreedHistory();
QString fearGreedLabel(int value);
}  // namespace SampleMarkets
