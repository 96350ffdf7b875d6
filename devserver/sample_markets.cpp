/*
 * Builds a fixed, seeded sample market of well-known assets followed by a generated long tail, and
 * serves it through lookups and JSON views. generate() draws every change, volume and hourly
 * series from one QRandomGenerator in a fixed order, so any reordering of draws changes all later
 * numbers. assets() builds the list once on first use. The symbol and id indexes are built from
 * that same list on their first lookup and return pointers into it. A separate seed drives the
 * fear-and-greed history, so it does not depend on the market draws.
 */
#include "sample_markets.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The seeds: change them and every sample number changes with them.
constexpr quint32 kMarketSeed = 0x7a61'2d01;
// Kept apart from kMarketSeed so the fear-and-greed history stays the same when the market
// generation changes.
constexpr quint32 kFearGreedSeed = 0x7a61'2d02;
// 168 points, one per hour over 7 days, matching the sparkline field.
constexpr int kSparklinePoints = 7 * 24;
constexpr int kGeneratedAssets = 250;
// With 50 known and 250 generated assets, the list holds 300 entries and ranks run from 1 to 294.
constexpr int kUnrankedAssets = 6;  // the newest listings, at the end of the list

// One hand-written entry; stable defaults to false, and only the three stablecoins set it.
struct Known {
  const char* symbol;
  const char* name;
  double price;
  double marketCapBillions;
  bool stable = false;
};

// The head of the market, with prices and sizes of a plausible day.
const Known kKnown[] = {
    {"BTC", "Bitcoin", 67250.42, 1325.0},
    {"ETH", "Ethereum", 3481.17, 418.0},
    {"USDT", "Tether", 1.0002, 112.4, true},
    {"BNB", "BNB", 584.9, 86.3},
    {"SOL", "Solana", 151.83, 70.1},
    {"USDC", "USD Coin", 0.9999, 33.2, true},
    {"XRP", "XRP", 0.5231, 29.0},
    {"DOGE", "Dogecoin", 0.1584, 22.9},
    {"TON", "Toncoin", 7.12, 17.4},
    {"ADA", "Cardano", 0.4512, 16.1},
    {"TRX", "TRON", 0.1217, 10.6},
    {"AVAX", "Avalanche", 35.04, 13.8},
    {"SHIB", "Shiba Inu", 0.00002451, 14.4},
    {"DOT", "Polkadot", 6.93, 9.9},
    {"LINK", "Chainlink", 14.52, 8.5},
    {"BCH", "Bitcoin Cash", 471.3, 9.3},
    {"NEAR", "NEAR Protocol", 6.81, 7.2},
    {"MATIC", "Polygon", 0.7104, 6.6},
    {"LTC", "Litecoin", 82.15, 6.1},
    {"ICP", "Internet Computer", 12.08, 5.6},
    {"UNI", "Uniswap", 9.83, 5.9},
    {"DAI", "Dai", 1.0001, 5.3, true},
    {"APT", "Aptos", 8.91, 3.7},
    {"ETC", "Ethereum Classic", 27.4, 4.0},
    {"ATOM", "Cosmos", 8.22, 3.2},
    {"XLM", "Stellar", 0.1098, 3.2},
    {"FIL", "Filecoin", 5.84, 3.3},
    {"ARB", "Arbitrum", 1.052, 3.0},
    {"OP", "Optimism", 2.41, 2.6},
    {"INJ", "Injective", 25.3, 2.4},
    {"HBAR", "Hedera", 0.0951, 3.4},
    {"VET", "VeChain", 0.03412, 2.5},
    {"MKR", "Maker", 2750.0, 2.5},
    {"AAVE", "Aave", 92.6, 1.4},
    {"GRT", "The Graph", 0.2714, 2.6},
    {"ALGO", "Algorand", 0.1802, 1.5},
    {"SUI", "Sui", 1.051, 2.7},
    {"SAND", "The Sandbox", 0.4403, 1.0},
    {"MANA", "Decentraland", 0.4612, 0.9},
    {"AXS", "Axie Infinity", 7.41, 1.1},
    {"XTZ", "Tezos", 0.9512, 0.95},
    {"EOS", "EOS", 0.8204, 1.2},
    {"FTM", "Fantom", 0.7021, 2.0},
    {"PEPE", "Pepe", 0.00001183, 4.9},
    {"WIF", "dogwifhat", 2.93, 2.9},
    {"RUNE", "THORChain", 5.62, 1.9},
    {"LDO", "Lido DAO", 2.08, 1.9},
    {"IMX", "Immutable", 2.21, 3.2},
    {"SEI", "Sei", 0.4851, 1.4},
    {"KAS", "Kaspa", 0.1612, 3.8},
};

// Syllables for the long tail of invented but plausible tickers and names.
const char* kOnsets[] = {"b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "qu", "tr", "st", "kr"};
const char* kVowels[] = {"a", "e", "i", "o", "u", "y"};
const char* kCodas[] = {"", "n", "x", "r", "l", "s", "th", "m"};
const char* kSuffixes[] = {"", " Coin", " Network", " Protocol", " Finance", " Chain", " Swap", " DAO", " AI", "verse", "fi"};

// Lowercases, keeps letters and digits, and collapses each run of other characters into one dash,
// e.g. "Bitcoin Cash" becomes "bitcoin-cash" and "Lido DAO" becomes "lido-dao"; trailing dashes
// are chopped.
QString slug(const QString& name) {
  QString s;
  for (const QChar c : name.toLower()) {
    if (c.isLetterOrNumber()) s += c;
    else if (!s.endsWith('-')) s += '-';
  }
  while (s.endsWith('-')) s.chop(1);
  return s;
}

double uniform(QRandomGenerator& g, double lo, double hi) { return lo + (hi - lo) * g.generateDouble(); }

// Roughly bell-shaped around 0 with the given spread; enough for sample price moves.
double swing(QRandomGenerator& g, double spread) {
  // Sums four uniform values in [-0.5, 0.5), each with a standard deviation of about 0.289, so the
  // sum's deviation is about 0.577; times 1.7 that makes the result's deviation close to spread,
  // with a hard limit of ±3.4 × spread.
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += g.generateDouble() - 0.5;
  return sum * spread * 1.7;
}

double roundPrice(double p) {
  // Keep about five significant digits, as exchanges quote them.
  if (p <= 0) return p;
  // The scale puts the leading digit in the ten-thousands place: 67250.42 has floor(log10) 4,
  // scale 1, giving 67250; 0.00002451 has floor -5, scale 1e9, and keeps 0.00002451.
  const double scale = std::pow(10.0, 4 - std::floor(std::log10(p)));
  return std::round(p * scale) / scale;
}

// Hourly prices over 7 days that end at the current price and pass the price of 24 hours ago.
QList<double> series(QRandomGenerator& g, double price, double change24h, double hourlySpread) {
  const int n = kSparklinePoints;
  // Index 143 is exactly 24 hourly steps before the last index, 167.
  const int dayAgo = n - 1 - 24;
  QList<double> walk(n);
  walk[0] = 0;
  for (int i = 1; i < n; ++i) walk[i] = walk[i - 1] + swing(g, hourlySpread);
  // For a 5% rise, target is log(1/1.05) ≈ -0.0488, so the point a day ago lands near price /
  // 1.05.
  const double target = std::log(1.0 / (1.0 + change24h / 100.0));  // log price a day ago, relative
  QList<double> out(n);
  for (int i = 0; i < n; ++i) {
    double rel;
    if (i >= dayAgo) {
      const double t = double(i - dayAgo) / 24.0;
      // Subtracts the straight line from walk[dayAgo] to walk[n-1] and blends in target, so rel
      // equals target at t = 0 and 0 at t = 1, keeping the walk's wiggles in between.
      rel = walk[i] - (walk[dayAgo] + (walk[n - 1] - walk[dayAgo]) * t) + target * (1.0 - t);
    } else {
      // Shifts the older part of the walk so it meets the bridged segment exactly at dayAgo, with
      // no jump.
      rel = walk[i] - walk[dayAgo] + target;
    }
    out[i] = roundPrice(price * std::exp(rel));
  }
  // roundPrice would trim a price like 67250.42 to 67250, so the last point is set back to the
  // exact price.
  out[n - 1] = price;
  return out;
}

QList<SampleAsset> generate() {
  QRandomGenerator g(kMarketSeed);
  QList<SampleAsset> out;
  QSet<QString> symbols;
  QSet<QString> ids;

  // The large caps move less than the long tail; stablecoins hardly at all.
  auto finish = [&](SampleAsset a, bool stable, bool large) {
    // The large-cap entries get half the spread in their changes and hourly series.
    const double calm = large ? 0.5 : 1.0;
    a.change24h = stable ? swing(g, 0.08) : swing(g, 6.0 * calm);
    a.change1h = stable ? swing(g, 0.02) : swing(g, 1.2 * calm);
    // Volume is a share of market cap: 25–60% for stablecoins and 1.5–16% for the others.
    a.volume = a.marketCap * (stable ? uniform(g, 0.25, 0.6) : uniform(g, 0.015, 0.16));
    // The series uses the unrounded 24h change, so its point a day ago matches the change before
    // it is cut to two decimals below.
    a.sparkline = series(g, a.price, a.change24h, stable ? 0.00005 : 0.009 * calm);
    // Two decimals are all a percent ever shows.
    a.change24h = std::round(a.change24h * 100) / 100;
    a.change1h = std::round(a.change1h * 100) / 100;
    symbols.insert(a.symbol);
    ids.insert(a.id);
    out.append(a);
  };

  for (const Known& k : kKnown) {
    SampleAsset a;
    a.symbol = QString::fromLatin1(k.symbol);
    a.name = QString::fromUtf8(k.name);
    a.id = slug(a.name);
    a.price = k.price;
    a.marketCap = k.marketCapBillions * 1e9;
    finish(a, k.stable, true);
  }

  // The long tail: each smaller than the one before, as a ranked list is.
  double cap = out.last().marketCap * 0.8;
  // cap starts at 80% of the last known entry's cap, 3.8e9 × 0.8 = 3.04e9. Each accepted asset
  // lowers it by 0.5–5%. Rejected draws still use up random numbers but add nothing.
  while (out.size() < int(std::size(kKnown)) + kGeneratedAssets) {
    QString stem;
    // One or two syllables plus a coda, e.g. "kr"+"a"+"x" gives stem "krax" and symbol "KRAX".
    const int syllables = 1 + int(g.bounded(2));
    for (int s = 0; s < syllables; ++s) {
      stem += QString::fromLatin1(kOnsets[g.bounded(int(std::size(kOnsets)))]);
      stem += QString::fromLatin1(kVowels[g.bounded(int(std::size(kVowels)))]);
    }
    stem += QString::fromLatin1(kCodas[g.bounded(int(std::size(kCodas)))]);
    QString symbol = stem.toUpper().left(5);
    // Rejects symbols under three letters, such as "BA" from one syllable with an empty coda, and
    // any symbol already taken, including the known tickers.
    if (symbol.size() < 3 || symbols.contains(symbol)) continue;
    QString name = stem.left(1).toUpper() + stem.mid(1) + QString::fromLatin1(kSuffixes[g.bounded(int(std::size(kSuffixes)))]);
    // Ids must also be unique because byId indexes them; two names can slug alike even when their
    // symbols differ.
    if (ids.contains(slug(name))) continue;

    SampleAsset a;
    a.symbol = symbol;
    a.name = name;
    a.id = slug(name);
    // Log-uniform between 0.0002 and 60, so small prices are as likely per decade as large ones.
    a.price = roundPrice(std::exp(uniform(g, std::log(0.0002), std::log(60.0))));
    cap *= uniform(g, 0.95, 0.995);
    a.marketCap = std::round(cap);
    finish(a, false, false);
  }

  // Rank follows list position, not market cap; the last kUnrankedAssets entries keep an empty
  // rank.
  for (int i = 0; i < out.size(); ++i)
    if (i < out.size() - kUnrankedAssets) out[i].rank = i + 1;
  return out;
}

}  // namespace

// Leaves out the sparkline; icon is always empty, and a missing rank becomes JSON null.
QJsonObject SampleAsset::toJson() const {
  return QJsonObject{
      {"id", id},
      {"symbol", symbol},
      {"name", name},
      {"icon", ""},
      {"rank", rank ? QJsonValue(*rank) : QJsonValue(QJsonValue::Null)},
      {"price", price},
      {"priceChange1h", change1h},
      {"priceChange1d", change24h},
      {"marketCap", marketCap},
      {"volume", volume},
  };
}

// Same as toJson but without priceChange1h.
QJsonObject SampleAsset::overviewJson() const {
  return QJsonObject{
      {"id", id},
      {"symbol", symbol},
      {"name", name},
      {"icon", ""},
      {"rank", rank ? QJsonValue(*rank) : QJsonValue(QJsonValue::Null)},
      {"price", price},
      {"priceChange1d", change24h},
      {"volume", volume},
      {"marketCap", marketCap},
  };
}

namespace SampleMarkets {

const QList<SampleAsset>& assets() {
  // Built by the first caller and kept for the program's life, so the pointers returned by the
  // lookups below stay valid.
  static const QList<SampleAsset> all = generate();
  return all;
}

const SampleAsset* bySymbol(const QString& symbol) {
  static const QHash<QString, int> index = [] {
    QHash<QString, int> h;
    for (int i = 0; i < assets().size(); ++i) h.insert(assets()[i].symbol, i);
    return h;
  }();
  // Input is trimmed and uppercased, e.g. " btc" finds BTC; stored symbols are already upper case.
  const auto it = index.constFind(symbol.trimmed().toUpper());
  return it == index.cend() ? nullptr : &assets()[*it];
}

const SampleAsset* byId(const QString& id) {
  static const QHash<QString, int> index = [] {
    QHash<QString, int> h;
    for (int i = 0; i < assets().size(); ++i) h.insert(assets()[i].id, i);
    return h;
  }();
  // Ids are matched exactly, with no trimming or case folding.
  const auto it = index.constFind(id);
  return it == index.cend() ? nullptr : &assets()[*it];
}

const QList<int>& fearGreedHistory() {
  static const QList<int> history = [] {
    QRandomGenerator g(kFearGreedSeed);
    QList<int> h;
    int v = 64;
    // Produces 30 values; the first is always 64.
    for (int day = 0; day < 30; ++day) {
      h.append(v);
      // bounded(13) yields 0–12, so each step moves by -6 to +6, held within 12–88.
      v = std::clamp(v + int(g.bounded(13)) - 6, 12, 88);
    }
    return h;
  }();
  return history;
}

// Bands: 0–24 Extreme Fear, 25–44 Fear, 45–55 Neutral, 56–75 Greed, and above 75 Extreme Greed,
// e.g. 55 is Neutral and 56 Greed.
QString fearGreedLabel(int value) {
  if (value < 25) return "Extreme Fear";
  if (value < 45) return "Fear";
  if (value <= 55) return "Neutral";
  if (value <= 75) return "Greed";
  return "Extreme Greed";
}

}  // namespace SampleMarkets
