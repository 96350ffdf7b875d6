/*
 * Runs an in-memory wallet service for the dev server. seededState builds one WalletState with a
 * demo user's wallets and whitelist, and installWalletRoutes captures it in every route handler,
 * so a change made through one route shows in all the others for the rest of the run. Handlers
 * find wallets by user id and wallet id, check bodies with badAddressBody, badLabel and amountOf,
 * and answer with DevResponse values. USD figures are worked out at request time from holding
 * amounts and SampleMarkets prices. Sends pass through debit, which changes the source holdings,
 * and then prepend a Tx so the newest entry stays first.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>

#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Wallet service (3005): each user's watched and generated on-chain wallets with their holdings,
// value history, transactions, the withdrawal whitelist and sends from generated wallets.

namespace {

// Path prefix shared by every wallet route; the DeFi route at the end spells out its own path.
const QString kBase = "/api/3005/web3/wallets";
// Compared against the trimmed label, so surrounding spaces do not count toward the limit.
constexpr int kMaxLabel = 60;
// Upper bound for the page size of the transactions route; the lower bound comes from
// positiveParam.
constexpr int kMaxTxLimit = 100;
// Upper bound for the allocation route's limit; past this, slices are folded into dust.
constexpr int kMaxAllocationLimit = 20;

// One asset balance in a wallet, in whole units. debit uses isNative to pick the default asset to
// send and the coin that pays a token's fee.
struct Holding {
  QString symbol;
  QString name;
  bool isNative = false;
  double amount = 0;
};

// A transfer stores one copy in each wallet's list, with incoming set from that wallet's side and
// the same hash in both.
struct Tx {
  QString hash;
  QString from;
  QString to;
  double amount = 0;
  QString symbol;
  bool incoming = true;
  // Its parity decides in txJson whether blockTimestamp is sent in seconds or milliseconds.
  qint64 block = 0;
  qint64 timestamp = 0;  // seconds
};

// A watched or generated wallet. Only wallets whose origin is "generated" can send through debit.
struct DevWallet {
  QString id;
  QString network;
  QString address;
  QString label;  // empty: none
  QString origin;  // "MANUAL" or "generated"
  QList<Holding> holdings;
  QList<Tx> txs;  // newest first
  bool indexed = true;  // a wallet added during the run has no history until it is synced
  // Set at seeding, creation and each sync, and reported by toJson in UTC with milliseconds.
  QDateTime lastSyncedAt;

  // The list-level view: holdings and transactions are left out, and an empty label is sent as
  // JSON null.
  QJsonObject toJson() const {
    QJsonObject o{{"_id", id},
                  {"network", network},
                  {"address", address},
                  {"origin", origin},
                  {"lastSyncedAt", lastSyncedAt.toUTC().toString(Qt::ISODateWithMs)}};
    o.insert("label", label.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(label));
    return o;
  }
};

struct WhitelistItem {
  QString network;
  QString address;
  QString label;
};

// All mutable service data, shared by every handler through one shared_ptr. Maps are keyed by user
// id, so one user's wallets and whitelist stay apart from another's.
struct WalletState {
  QHash<QString, QList<DevWallet>> wallets;  // user id -> wallets, in the order added
  // Read with value(), so a user with no entry counts as having the whitelist switched off.
  QHash<QString, bool> whitelistOn;
  QHash<QString, QList<WhitelistItem>> whitelist;
  // Counters for new wallet ids and transaction hashes; they only grow, so neither repeats during
  // a run.
  int nextWallet = 1;
  int nextTx = 1;

  // The counter is formatted as 16 zero-padded hex digits after a fixed prefix; for example,
  // counter 26 gives "...000000000000001a".
  QString newWalletId() { return QString("65f1a9c0%1").arg(nextWallet++, 16, 16, QChar('0')); }
  // The counter is added to the seed before hashing, so two sends between the same pair still get
  // different hashes.
  QString newTxHash(const QString& seed) {
    return "0x" + QCryptographicHash::hash((seed + QString::number(nextTx++)).toUtf8(), QCryptographicHash::Sha256)
                      .toHex();
  }
  // Looks only in the given user's list, so another user's wallet id reads as missing. The pointer
  // aims into that list and is valid only until the list is changed.
  DevWallet* find(const QString& userId, const QString& id) {
    auto it = wallets.find(userId);
    if (it == wallets.end()) return nullptr;
    for (DevWallet& w : *it)
      if (w.id == id) return &w;
    return nullptr;
  }
};

// One supported chain: its code, native coin and the address format used by validAddress and
// makeAddress.
struct NetworkDef {
  const char* code;
  const char* native;
  const char* nativeName;
  const char* addressType;
};

// The order here is the order of the meta routes. There is no BTC entry, so network() gives
// nullptr for the seeded BTC wallet.
const NetworkDef kNetworks[] = {
    {"TRC20", "TRX", "TRON", "tron"},       {"ERC20", "ETH", "Ethereum", "evm"},
    {"BSC", "BNB", "BNB", "evm"},           {"POLYGON", "POL", "Polygon", "evm"},
    {"BASE", "ETH", "Ethereum", "evm"},     {"ARBITRUM", "ETH", "Ethereum", "evm"},
    {"SOLANA", "SOL", "Solana", "solana"},
};

// Matches case-insensitively and returns a pointer into the static table, for example "trc20"
// gives the TRC20 entry. An unknown code gives nullptr.
const NetworkDef* network(const QString& code) {
  for (const NetworkDef& n : kNetworks)
    if (code.compare(n.code, Qt::CaseInsensitive) == 0) return &n;
  return nullptr;
}

// The address type chooses the pattern, and any type other than evm or solana is checked as tron.
// \A and \z anchor the whole string, so no extra characters are allowed at either end.
bool validAddress(const NetworkDef& n, const QString& address) {
  // T followed by 33 base58 characters, 34 in all, which is the length makeAddress produces for
  // tron.
  static const QRegularExpression tron("\\AT[1-9A-HJ-NP-Za-km-z]{33}\\z");
  static const QRegularExpression evm("\\A0x[a-fA-F0-9]{40}\\z");
  static const QRegularExpression solana("\\A[1-9A-HJ-NP-Za-km-z]{32,44}\\z");
  const QString type = n.addressType;
  const QRegularExpression& re = type == "evm" ? evm : type == "solana" ? solana : tron;
  return re.match(address).hasMatch();
}

// POL is priced through the MATIC sample asset, or 0.7 if that asset is absent. Any other unknown
// symbol is priced 0 and adds nothing to USD totals.
double priceOf(const QString& symbol) {
  if (symbol == "POL") return SampleMarkets::bySymbol("MATIC") ? SampleMarkets::bySymbol("MATIC")->price : 0.7;
  const SampleAsset* a = SampleMarkets::bySymbol(symbol);
  return a ? a->price : 0;
}
// Uses the same POL-to-MATIC mapping as priceOf, and 0 for unknown symbols.
double change24hOf(const QString& symbol) {
  const SampleAsset* a = SampleMarkets::bySymbol(symbol == "POL" ? QStringLiteral("MATIC") : symbol);
  return a ? a->change24h : 0;
}
bool isStable(const QString& symbol) { return symbol == "USDT" || symbol == "USDC"; }

// Not rounded; callers round to cents only when they build JSON.
double walletUsd(const DevWallet& w) {
  double total = 0;
  for (const Holding& h : w.holdings) total += h.amount * priceOf(h.symbol);
  return total;
}

// Addresses of the right shape, made from a seed so that every run gives the same ones.
QString makeAddress(const QString& type, const QString& seed) {
  const QByteArray digest = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
  if (type == "evm") return "0x" + QString::fromLatin1(digest.toHex().left(40));
  static const char kBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  QString out = type == "tron" ? QStringLiteral("T") : QString();
  const int length = type == "tron" ? 33 : 44;
  QByteArray more = digest + QCryptographicHash::hash(digest, QCryptographicHash::Sha256);
  for (int i = 0; i < length; ++i) out += QChar(kBase58[quint8(more[i]) % 58]);
  return out;
}

// Builds count transactions that depend only on the wallet, apart from the times. i % 3 != 1 makes
// two in three incoming, with i = 1, 4, 7 outgoing. Peers cycle through five addresses, and even
// rows use the second holding when there is one. An unknown network falls back to tron-style
// peers, and no holdings falls back to ETH.
QList<Tx> sampleTxs(const DevWallet& w, int count, const QDateTime& now) {
  QList<Tx> txs;
  const QString native = w.holdings.isEmpty() ? QStringLiteral("ETH") : w.holdings.first().symbol;
  for (int i = 0; i < count; ++i) {
    Tx t;
    const bool in = i % 3 != 1;
    const QString peer = makeAddress(network(w.network) ? network(w.network)->addressType : QStringLiteral("tron"),
                                     w.id + "peer" + QString::number(i % 5));
    t.hash = "0x" + QString::fromLatin1(
                        QCryptographicHash::hash((w.id + QString::number(i)).toUtf8(), QCryptographicHash::Sha256).toHex());
    t.from = in ? peer : w.address;
    t.to = in ? w.address : peer;
    t.incoming = in;
    t.symbol = (i % 2 == 0 && w.holdings.size() > 1) ? w.holdings[1].symbol : native;
    // For example, i = 1 gives 37 % 97 = 37, so the amount is 12.5 + 37 × 1.75 = 77.25. If the
    // symbol is priced above 100 it is divided by 1000; ETH at i = 0 gives 0.0125.
    t.amount = std::round((12.5 + (i * 37 % 97) * 1.75) * 1000) / 1000 / (priceOf(t.symbol) > 100 ? 1000 : 1);
    // Block numbers fall by 731 per row, so odd and even blocks alternate, and txJson mixes second
    // and millisecond timestamps to match.
    t.block = 19000000 - i * 731;
    // Some chains report seconds, some milliseconds; the client reads both.
    t.timestamp = now.addSecs(-qint64(i) * 9 * 3600 - 1200).toSecsSinceEpoch();
    txs.append(t);
  }
  return txs;
}

// Builds the start state: wallets for "u-demo" only, with the whitelist switched off and one entry
// in it. Every other user starts with no wallets.
std::shared_ptr<WalletState> seededState() {
  auto s = std::make_shared<WalletState>();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Seed {
    const char* network;
    const char* label;
    const char* origin;
    QList<Holding> holdings;
    int txCount;
  };
  // The labels feed the address seed, so the two TRC20 seeds get different addresses. The BTC seed
  // has no network entry and no transactions.
  const QList<Seed> seeds = {
      {"TRC20", "Main USDT", "generated", {{"TRX", "TRON", true, 1840.5}, {"USDT", "Tether", false, 5230.75}}, 46},
      {"ERC20", "Cold storage", "MANUAL", {{"ETH", "Ethereum", true, 3.215}, {"USDC", "USD Coin", false, 1200}}, 23},
      {"BSC", "", "generated", {{"BNB", "BNB", true, 4.82}, {"USDT", "Tether", false, 860.4}}, 12},
      // A Persian name, as a user writes one: every place that draws a wallet's name draws it joined.
      {"SOLANA", "کیف پول سولانا", "MANUAL", {{"SOL", "Solana", true, 42.7}}, 8},
      {"ARBITRUM", "DeFi hot wallet", "MANUAL", {{"ETH", "Ethereum", true, 0.84}, {"ARB", "Arbitrum", false, 950}}, 5},
      {"BTC", "Savings (BTC)", "MANUAL", {{"BTC", "Bitcoin", true, 0.4182}}, 0},
      // A second generated Tron wallet, so that funds can move between two of the user's wallets.
      {"TRC20", "Trading float", "generated", {{"TRX", "TRON", true, 320}, {"USDT", "Tether", false, 1500}}, 6},
  };
  QList<DevWallet> list;
  for (const Seed& seed : seeds) {
    DevWallet w;
    w.id = s->newWalletId();
    w.network = seed.network;
    const NetworkDef* n = network(w.network);
    // The BTC case is tested first because n is nullptr for BTC and must not be dereferenced.
    w.address = w.network == "BTC" ? QStringLiteral("bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh")
                                   : makeAddress(n->addressType, QString("demo-") + seed.network + seed.label);
    w.label = seed.label;
    w.origin = seed.origin;
    // Holdings and address must be set before sampleTxs runs, because it reads the first holdings
    // and the address.
    w.holdings = seed.holdings;
    w.lastSyncedAt = now.addSecs(-600);
    w.txs = sampleTxs(w, seed.txCount, now);
    list.append(w);
  }
  s->wallets.insert("u-demo", list);
  s->whitelistOn.insert("u-demo", false);
  s->whitelist.insert("u-demo", {WhitelistItem{"TRC20", makeAddress("tron", "exchange-deposit"), "Exchange deposit"}});
  return s;
}

// Also returned when the id belongs to another user, because lookups are scoped to the caller.
DevResponse notFound() { return DevResponse::error(404, "Wallet not found", "WALLET_NOT_FOUND"); }

// ---- value history

struct RangeDef {
  // The chart covers points × stepSeconds; for example, 24h is 96 × 15 minutes = 24 hours and 1w
  // is 168 hours.
  const char* type;
  int points;
  qint64 stepSeconds;
};
const RangeDef kRanges[] = {
    {"24h", 96, 15 * 60},   {"1w", 168, 3600},          {"1m", 120, 6 * 3600},
    {"3m", 90, 24 * 3600},  {"1y", 365, 24 * 3600},     {"all", 540, 24 * 3600},
};

// A wallet's value going back in time: a slow drift with a few waves, ending at today's value.
double historicFactor(const QString& seed, double stepsBack, double span) {
  // The phase comes from the seed's hash and falls in [0, 2π), so each wallet's waves are offset
  // differently. With no steps back the waves still move the factor away from 1, which is why
  // history uses exactly 1.0 for the newest point.
  const double phase = double(qHash(seed) % 1000) / 1000.0 * 6.28318;
  // The drift is linear: one full span back it lowers the factor by 0.28, giving about 0.72 before
  // the waves are added.
  const double progress = stepsBack / std::max(1.0, span);
  return 1.0 - 0.28 * progress + 0.06 * std::sin(stepsBack / 9.0 + phase) + 0.025 * std::sin(stepsBack / 2.3 + 2 * phase);
}

// Points run from oldest to newest. Each point adds every chosen wallet's current value times its
// factor, clamped at 0. While syncing, points stays empty and only type and flag are sent.
QJsonObject history(const QList<const DevWallet*>& wallets, const RangeDef& range, bool syncing) {
  QJsonArray points;
  if (!syncing) {
    // Rounds now down to a whole step; with 900-second steps, 1000 s becomes 900 s, so a chart
    // does not shift between requests made within one step. The t values are sent in milliseconds.
    const qint64 end = QDateTime::currentSecsSinceEpoch() / range.stepSeconds * range.stepSeconds;
    for (int i = 0; i < range.points; ++i) {
      const int back = range.points - 1 - i;
      double usd = 0;
      for (const DevWallet* w : wallets)
        usd += walletUsd(*w) * (back == 0 ? 1.0 : std::max(0.0, historicFactor(w->id, back, range.points)));
      points.append(QJsonObject{{"t", double((end - back * range.stepSeconds) * 1000)},
                                {"usd", std::round(usd * 100) / 100}});
    }
  }
  return QJsonObject{{"type", range.type}, {"syncing", syncing}, {"points", points}};
}

// Each balance carries its amount as a six-decimal string and its value rounded to cents. totalUsd
// is rounded from the unrounded sum, so it can differ by a cent from the sum of the rounded
// values.
QJsonObject balancesJson(const DevWallet& w) {
  QJsonArray balances;
  for (const Holding& h : w.holdings) {
    const double price = priceOf(h.symbol);
    balances.append(QJsonObject{{"symbol", h.symbol},
                                {"name", h.name},
                                {"isNative", h.isNative},
                                // Amounts come as text from the chain indexer.
                                {"amount", QString::number(h.amount, 'f', 6)},
                                {"priceUsd", price},
                                {"valueUsd", std::round(h.amount * price * 100) / 100}});
  }
  return QJsonObject{{"walletId", w.id},         {"label", w.label},          {"network", w.network},
                     {"address", w.address},     {"totalUsd", std::round(walletUsd(w) * 100) / 100},
                     {"balances", balances}};
}

// An even block number sends blockTimestamp in milliseconds and an odd one sends it in seconds.
// value is the six-decimal text with the point removed, so 12.5 becomes "12500000", and _id is the
// last 24 characters of the hash.
QJsonObject txJson(const Tx& t) {
  const bool millis = t.block % 2 == 0;
  return QJsonObject{{"_id", t.hash.right(24)},
                     {"txHash", t.hash},
                     {"from", t.from},
                     {"to", t.to},
                     {"value", QString::number(t.amount, 'f', 6).remove('.')},
                     {"valueDecimal", QString::number(t.amount, 'f', 6)},
                     {"direction", t.incoming ? "in" : "out"},
                     {"tokenSymbol", t.symbol},
                     {"blockNumber", double(t.block)},
                     {"blockTimestamp", double(millis ? t.timestamp * 1000 : t.timestamp)}};
}

// A user with no entries gets enabled false and an empty list. Empty labels are sent as null, as
// in DevWallet::toJson.
QJsonObject whitelistJson(WalletState& s, const QString& userId) {
  QJsonArray addresses;
  for (const WhitelistItem& item : s.whitelist.value(userId)) {
    QJsonObject o{{"network", item.network}, {"address", item.address}};
    o.insert("label", item.label.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(item.label));
    addresses.append(o);
  }
  return QJsonObject{{"enabled", s.whitelistOn.value(userId)}, {"addresses", addresses}};
}

// The label member of a body: absent is fine, otherwise a text of at most 60 characters.
std::optional<DevResponse> badLabel(const QJsonObject& body) {
  const QJsonValue label = body.value("label");
  if (label.isUndefined() || label.isNull()) return std::nullopt;
  if (!label.isString()) return DevResponse::badRequest("label must be a string");
  if (label.toString().trimmed().size() > kMaxLabel) return DevResponse::badRequest("label must be at most 60 characters");
  return std::nullopt;
}

// The network and address of a body that names one, checked as the service checks them; gives
// the error answer, or fills the network and the trimmed address.
std::optional<DevResponse> badAddressBody(const QJsonObject& body, const NetworkDef** net, QString* address) {
  if (!body.value("network").isString() || !body.value("address").isString())
    return DevResponse::badRequest("network and address are required");
  *net = network(body.value("network").toString());
  if (!*net) return DevResponse::badRequest("Unsupported network");
  *address = body.value("address").toString().trimmed();
  if (!validAddress(**net, *address)) return DevResponse::badRequest("Invalid address", "WALLET_INVALID_ADDRESS");
  return badLabel(body);
}

// A positive finite amount, else nothing.
std::optional<double> amountOf(const QJsonObject& body) {
  const QJsonValue v = body.value("amount");
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}

// Debits a send from a generated wallet after the checks the service makes; gives the error
// answer or nothing.
std::optional<DevResponse> debit(DevWallet& from, const QJsonObject& body, double amount, QString* symbol) {
  if (from.origin != "generated")
    return DevResponse::badRequest("Only generated wallets can send", "WALLET_NOT_CUSTODIAL");
  if (amount <= 0) return DevResponse::badRequest("Amount must be positive", "WALLET_AMOUNT_MUST_BE_POSITIVE");
  const QJsonValue asset = body.value("asset");
  if (!asset.isUndefined() && !asset.isString()) return DevResponse::badRequest("asset must be a string");
  const QString wanted = asset.isString() ? asset.toString().toUpper() : QString();
  Holding* token = nullptr;
  Holding* native = nullptr;
  for (Holding& h : from.holdings) {
    if (h.isNative) native = &h;
    if (wanted.isEmpty() ? h.isNative : h.symbol == wanted) token = &h;
  }
  if (!token) return DevResponse::badRequest("The wallet holds no " + (wanted.isEmpty() ? QStringLiteral("native coin") : wanted),
                                "WALLET_INSUFFICIENT_TOKEN_BALANCE");
  if (token->amount < amount)
    return DevResponse::badRequest("Insufficient balance", "WALLET_INSUFFICIENT_TOKEN_BALANCE");
  // A token send pays its fee in the native coin.
  if (!token->isNative && (!native || native->amount < 1e-6))
    return DevResponse::badRequest("Not enough native coin for the fee",
                      from.network == "TRC20" ? "WALLET_INSUFFICIENT_TRX" : "WALLET_INSUFFICIENT_NATIVE_GAS");
  token->amount -= amount;
  *symbol = token->symbol;
  return std::nullopt;
}

}  // namespace

// Every handler captures the same shared state, which stays alive as long as any route holding it.
void installWalletRoutes(DevServer& server) {
  auto s = seededState();
  // The user's unrounded total across all wallets; a user with no wallets gives 0.
  server.setWalletsValue([s](const QString& userId) {
    double total = 0;
    for (const DevWallet& w : s->wallets.value(userId)) total += walletUsd(w);
    return total;
  });

  server.routeAuth("GET", kBase, [s](const DevRequest& req) {
    QJsonArray out;
    for (const DevWallet& w : s->wallets.value(req.userId)) out.append(w.toJson());
    return DevResponse::data(out);
  });

  // The same address on another network is a new wallet; on the same network it is a duplicate
  // whatever its letter case. A new wallet starts unindexed, with a zero native balance, and is
  // left out of the combined history until it is synced.
  server.routeAuth("POST", kBase, [s](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const NetworkDef* n = nullptr;
    QString address;
    if (auto bad = badAddressBody(body, &n, &address)) return *bad;
    QList<DevWallet>& list = s->wallets[req.userId];
    for (const DevWallet& w : list)
      if (w.network == n->code && w.address.compare(address, Qt::CaseInsensitive) == 0)
        return DevResponse::error(409, "Wallet already added", "WALLET_ALREADY_ADDED");
    DevWallet w;
    w.id = s->newWalletId();
    w.network = n->code;
    w.address = address;
    w.label = body.value("label").toString().trimmed();
    w.origin = "MANUAL";
    w.indexed = false;
    w.lastSyncedAt = QDateTime::currentDateTimeUtc();
    w.holdings = {{n->native, n->nativeName, true, 0}};
    list.append(w);
    return DevResponse::json(201, QJsonObject{{"data", w.toJson()}});
  });

  // Solana-type networks are refused here but can still be watched through the add route. The
  // address seed includes the new id, so each generated wallet gets its own address. Generated
  // wallets start indexed, with no transactions.
  server.routeAuth("POST", kBase + "/generate", [s](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    if (!body.value("network").isString()) return DevResponse::badRequest("network is required");
    const NetworkDef* n = network(body.value("network").toString());
    if (!n) return DevResponse::badRequest("Unsupported network");
    if (QString(n->addressType) == "solana") return DevResponse::badRequest("This network is watch-only");
    if (auto bad = badLabel(body)) return *bad;
    DevWallet w;
    w.id = s->newWalletId();
    w.network = n->code;
    w.address = makeAddress(n->addressType, req.userId + w.id);
    w.label = body.value("label").toString().trimmed();
    w.origin = "generated";
    w.lastSyncedAt = QDateTime::currentDateTimeUtc();
    w.holdings = {{n->native, n->nativeName, true, 0}};
    if (QString(n->code) == "TRC20" || QString(n->code) == "BSC" || QString(n->code) == "ERC20")
      w.holdings.append({"USDT", "Tether", false, 0});
    s->wallets[req.userId].append(w);
    return DevResponse::json(201, QJsonObject{{"data", w.toJson()}});
  });

  // Unlike the add route, label is required here. A blank label is trimmed to empty, which clears
  // it and makes toJson send null.
  server.routeAuth("PATCH", kBase + "/:id", [s](const DevRequest& req) {
    DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    const QJsonObject body = req.jsonObject();
    if (!body.value("label").isString()) return DevResponse::badRequest("label must be a string");
    if (auto bad = badLabel(body)) return *bad;
    w->label = body.value("label").toString().trimmed();
    return DevResponse::data(w->toJson());
  });

  // Removes only the wallet: whitelist entries and copies of its transfers kept in other wallets
  // stay.
  server.routeAuth("DELETE", kBase + "/:id", [s](const DevRequest& req) {
    QList<DevWallet>& list = s->wallets[req.userId];
    const QString id = req.params.value("id");
    const auto it = std::find_if(list.begin(), list.end(), [&](const DevWallet& w) { return w.id == id; });
    if (it == list.end()) return notFound();
    list.erase(it);
    return DevResponse::data(QJsonObject{{"deleted", true}});
  });

  // Only the first sync of a wallet added during the run reports inserted 1 and makes one sample
  // transaction if it has none. Later syncs, and syncs of seeded or generated wallets, only move
  // lastSyncedAt.
  server.routeAuth("POST", kBase + "/:id/sync", [s](const DevRequest& req) {
    DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    // A wallet added during the run gets its history with its first sync.
    const int inserted = w->indexed ? 0 : 1;
    if (!w->indexed && w->txs.isEmpty()) w->txs = sampleTxs(*w, 1, QDateTime::currentDateTimeUtc());
    w->indexed = true;
    w->lastSyncedAt = QDateTime::currentDateTimeUtc();
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"walletId", w->id},
                                                                  {"fetched", int(w->txs.size())},
                                                                  {"inserted", inserted}}}});
  });

  // dayAgo undoes each price's 24h change; a value of 110 after a +10% move counts as 100, giving
  // change 10 and 10%. The * 10000 / 100 rounds percentages to two decimals. Only symbols with a
  // positive amount count as assets, while every wallet counts toward walletCount and
  // networkCount.
  server.routeAuth("GET", kBase + "/summary", [s](const DevRequest& req) {
    const QList<DevWallet> list = s->wallets.value(req.userId);
    double total = 0, dayAgo = 0, stable = 0;
    QSet<QString> assets, networks;
    for (const DevWallet& w : list) {
      networks.insert(w.network);
      for (const Holding& h : w.holdings) {
        const double v = h.amount * priceOf(h.symbol);
        total += v;
        dayAgo += v / (1.0 + change24hOf(h.symbol) / 100.0);
        if (isStable(h.symbol)) stable += v;
        if (h.amount > 0) assets.insert(h.symbol);
      }
    }
    const double change = total - dayAgo;
    return DevResponse::data(QJsonObject{{"totalUsd", std::round(total * 100) / 100},
                                         {"change24hUsd", std::round(change * 100) / 100},
                                         {"change24hPercent", dayAgo > 0 ? std::round(change / dayAgo * 10000) / 100 : 0},
                                         {"assetCount", int(assets.size())},
                                         {"walletCount", int(list.size())},
                                         {"networkCount", int(networks.size())},
                                         {"stableUsd", std::round(stable * 100) / 100},
                                         {"stablePercent", total > 0 ? std::round(stable / total * 10000) / 100 : 0}});
  });

  server.routeAuth("GET", kBase + "/balances", [s](const DevRequest& req) {
    QJsonArray wallets;
    double total = 0;
    for (const DevWallet& w : s->wallets.value(req.userId)) {
      wallets.append(balancesJson(w));
      total += walletUsd(w);
    }
    return DevResponse::data(QJsonObject{{"totalUsd", std::round(total * 100) / 100}, {"wallets", wallets}});
  });

  // Sums by symbol across wallets, skipping zero balances. The QMap keeps assets sorted by symbol,
  // and a symbol held on several networks shows once with each network listed once. The name comes
  // from the last holding seen.
  server.routeAuth("GET", kBase + "/assets", [s](const DevRequest& req) {
    struct Sum {
      QString name;
      double amount = 0;
      QStringList networks;
    };
    QMap<QString, Sum> sums;
    double total = 0;
    for (const DevWallet& w : s->wallets.value(req.userId))
      for (const Holding& h : w.holdings) {
        if (h.amount <= 0) continue;
        Sum& sum = sums[h.symbol];
        sum.name = h.name;
        sum.amount += h.amount;
        if (!sum.networks.contains(w.network)) sum.networks.append(w.network);
        total += h.amount * priceOf(h.symbol);
      }
    QJsonArray assets;
    for (auto it = sums.begin(); it != sums.end(); ++it) {
      const double value = it->amount * priceOf(it.key());
      assets.append(QJsonObject{{"symbol", it.key()},
                                {"name", it->name},
                                {"amount", it->amount},
                                {"priceUsd", priceOf(it.key())},
                                {"change24hPercent", change24hOf(it.key())},
                                {"valueUsd", std::round(value * 100) / 100},
                                {"percent", total > 0 ? std::round(value / total * 10000) / 100 : 0},
                                {"networks", QJsonArray::fromStringList(it->networks)},
                                {"icon", ""},
                                {"color", it.key() == "BTC" ? "#F7931A" : it.key() == "ETH" ? "#627EEA" : ""}});
    }
    return DevResponse::data(QJsonObject{{"totalUsd", std::round(total * 100) / 100}, {"assets", assets}});
  });

  // limit defaults to 6 and must be 1 to 20. Values are summed per symbol, skipping holdings worth
  // nothing, so unpriced assets appear neither as slices nor as dust. The sums are then sorted by
  // value, largest first.
  server.routeAuth("GET", kBase + "/allocation", [s](const DevRequest& req) {
    const auto limit = req.positiveParam("limit", 6);
    if (!limit || *limit > kMaxAllocationLimit) return DevResponse::badRequest("limit must be between 1 and 20");
    QMap<QString, double> values;
    double total = 0;
    const QList<DevWallet> list = s->wallets.value(req.userId);
    for (const DevWallet& w : list)
      for (const Holding& h : w.holdings) {
        const double v = h.amount * priceOf(h.symbol);
        if (v <= 0) continue;
        values[h.symbol] += v;
        total += v;
      }
    QList<QPair<QString, double>> sorted;
    for (auto it = values.begin(); it != values.end(); ++it) sorted.append({it.key(), it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QJsonArray segments;
    int dust = 0;
    double dustUsd = 0;
    for (int i = 0; i < sorted.size(); ++i) {
      // A symbol past the limit or worth under one dollar goes into dust; with eight symbols and
      // limit 6, the two smallest are dust. total is positive whenever a slice is made, so the
      // percent division is safe.
      if (i >= *limit || sorted[i].second < 1) {
        ++dust;
        dustUsd += sorted[i].second;
        continue;
      }
      // A colour from the server for most assets (one malformed, which falls back to the
      // palette), an icon address for one. Each differs from the palette entry at its place, so
      // no two slices look alike (the palette's third entry is BTC's orange).
      const QString sym = sorted[i].first;
      const QString color = sym == "BTC"    ? "#F7931A"
                            : sym == "ETH"  ? " 627eea "
                            : sym == "USDT" ? "#26A17B"
                            : sym == "SOL"  ? "#00C2FF"
                            : sym == "BNB"  ? "zzzzzz"
                                            : "";
      segments.append(QJsonObject{{"symbol", sym},
                                  {"valueUsd", std::round(sorted[i].second * 100) / 100},
                                  {"percent", std::round(sorted[i].second / total * 10000) / 100},
                                  {"icon", sym == "USDT" ? "https://assets.tavlen.dev/coins/usdt.png" : ""},
                                  {"color", color}});
    }
    return DevResponse::data(QJsonObject{{"totalUsd", std::round(total * 100) / 100},
                                         {"walletCount", int(list.size())},
                                         {"segments", segments},
                                         {"dustCount", dust},
                                         {"dustUsd", std::round(dustUsd * 100) / 100}});
  });

  // type is matched exactly and case-sensitively against the range table. Naming a wallet charts
  // only that wallet and reports syncing while it is unindexed. Without one, the chart sums the
  // indexed wallets and is never marked syncing.
  server.routeAuth("GET", kBase + "/history", [s](const DevRequest& req) {
    const QString type = req.query.queryItemValue("type", QUrl::FullyDecoded);
    const RangeDef* range = nullptr;
    for (const RangeDef& r : kRanges)
      if (type == r.type) range = &r;
    if (!range) return DevResponse::badRequest("type must be one of 24h, 1w, 1m, 3m, 1y, all");
    QList<const DevWallet*> chosen;
    bool syncing = false;
    const QList<DevWallet>& list = s->wallets[req.userId];
    if (req.query.hasQueryItem("walletId")) {
      const DevWallet* w = s->find(req.userId, req.query.queryItemValue("walletId", QUrl::FullyDecoded));
      if (!w) return notFound();
      chosen.append(w);
      syncing = !w->indexed;
    } else {
      for (const DevWallet& w : list)
        if (w.indexed) chosen.append(&w);
    }
    return DevResponse::data(history(chosen, *range, syncing));
  });

  server.routeAuth("GET", kBase + "/:id/balances", [s](const DevRequest& req) {
    const DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    return DevResponse::data(balancesJson(*w));
  });

  // Matches search as a case-insensitive substring of hash, sender, receiver or symbol, and keeps
  // stored order, newest first. DevResponse::paged gets the match count and a callback that turns
  // row i into JSON. The row pointers point into the wallet's list, which is not changed during
  // the request.
  server.routeAuth("GET", kBase + "/:id/transactions", [s](const DevRequest& req) {
    const DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    const auto page = req.positiveParam("page", 1);
    const auto limit = req.positiveParam("limit", 20);
    if (!page) return DevResponse::badRequest("page must be a positive whole number");
    if (!limit || *limit > kMaxTxLimit) return DevResponse::badRequest("limit must be between 1 and 100");
    const QString search = req.query.queryItemValue("search", QUrl::FullyDecoded).trimmed();
    QList<const Tx*> rows;
    for (const Tx& t : w->txs)
      if (search.isEmpty() || t.hash.contains(search, Qt::CaseInsensitive) ||
          t.from.contains(search, Qt::CaseInsensitive) || t.to.contains(search, Qt::CaseInsensitive) ||
          t.symbol.contains(search, Qt::CaseInsensitive))
        rows.append(&t);
    return DevResponse::paged(int(rows.size()), *page, *limit, [&](int i) { return txJson(*rows[i]); });
  });

  server.routeAuth("GET", kBase + "/meta/networks", [](const DevRequest&) {
    QJsonArray out;
    for (const NetworkDef& n : kNetworks)
      out.append(QJsonObject{{"network", n.code}, {"nativeSymbol", n.native}, {"addressType", n.addressType}});
    return DevResponse::data(out);
  });

  // Lists each network's native coin, plus USDT for every network that is not solana-type.
  server.routeAuth("GET", kBase + "/meta/assets", [](const DevRequest&) {
    QJsonArray out;
    for (const NetworkDef& n : kNetworks) {
      out.append(QJsonObject{{"network", n.code}, {"symbol", n.native}, {"name", n.nativeName}, {"isNative", true}});
      if (QString(n.addressType) != "solana")
        out.append(QJsonObject{{"network", n.code}, {"symbol", "USDT"}, {"name", "Tether"}, {"isNative", false}});
    }
    return DevResponse::data(out);
  });

  server.routeAuth("GET", kBase + "/whitelist", [s](const DevRequest& req) {
    return DevResponse::data(whitelistJson(*s, req.userId));
  });

  // Only a JSON boolean is accepted. The switch can be turned on with an empty list, and then
  // every withdrawal is refused.
  server.routeAuth("PATCH", kBase + "/whitelist", [s](const DevRequest& req) {
    const QJsonValue enabled = req.jsonObject().value("enabled");
    if (!enabled.isBool()) return DevResponse::badRequest("enabled must be a boolean");
    s->whitelistOn[req.userId] = enabled.toBool();
    return DevResponse::data(whitelistJson(*s, req.userId));
  });

  // Runs the same checks and the same per-network, case-insensitive duplicate rule as adding a
  // wallet, and answers with the whole updated whitelist.
  server.routeAuth("POST", kBase + "/whitelist/addresses", [s](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const NetworkDef* n = nullptr;
    QString address;
    if (auto bad = badAddressBody(body, &n, &address)) return *bad;
    QList<WhitelistItem>& items = s->whitelist[req.userId];
    for (const WhitelistItem& item : items)
      if (item.network == n->code && item.address.compare(address, Qt::CaseInsensitive) == 0)
        return DevResponse::error(409, "Address already whitelisted", "WALLET_ALREADY_ADDED");
    items.append(WhitelistItem{n->code, address, body.value("label").toString().trimmed()});
    return DevResponse::json(201, QJsonObject{{"data", whitelistJson(*s, req.userId)}});
  });

  // The network in the path is matched case-insensitively, but the address must match exactly. A
  // miss answers 404 with no error code.
  server.routeAuth("POST", kBase + "/whitelist/addresses/:network/:address/remove", [s](const DevRequest& req) {
    QList<WhitelistItem>& items = s->whitelist[req.userId];
    const QString net = req.params.value("network");
    const QString address = req.params.value("address");
    const auto it = std::find_if(items.begin(), items.end(), [&](const WhitelistItem& item) {
      return item.network.compare(net, Qt::CaseInsensitive) == 0 && item.address == address;
    });
    if (it == items.end()) return DevResponse::error(404, "Address not on the whitelist");
    items.erase(it);
    return DevResponse::data(whitelistJson(*s, req.userId));
  });

  // Checks run in order: the wallet exists, the body fields, the destination's format for this
  // wallet's network, not sending to itself, the whitelist when it is on, then debit. A wallet
  // with no network entry, such as the BTC one, rejects every destination. Only an outgoing record
  // is kept; no wallet is credited.
  server.routeAuth("POST", kBase + "/:id/withdraw", [s](const DevRequest& req) {
    DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    const QJsonObject body = req.jsonObject();
    const auto amount = amountOf(body);
    if (!body.value("toAddress").isString() || !amount) return DevResponse::badRequest("toAddress and amount are required");
    const QString to = body.value("toAddress").toString().trimmed();
    const NetworkDef* n = network(w->network);
    if (!n || !validAddress(*n, to)) return DevResponse::badRequest("Invalid destination", "WALLET_INVALID_ADDRESS");
    if (to.compare(w->address, Qt::CaseInsensitive) == 0)
      return DevResponse::badRequest("Destination is this wallet", "WALLET_DESTINATION_IS_SELF");
    if (s->whitelistOn.value(req.userId)) {
      bool listed = false;
      for (const WhitelistItem& item : s->whitelist.value(req.userId))
        listed = listed || (item.network == w->network && item.address.compare(to, Qt::CaseInsensitive) == 0);
      if (!listed) return DevResponse::error(403, "Destination is not whitelisted", "WALLET_NOT_WHITELISTED");
    }
    QString symbol;
    if (auto bad = debit(*w, body, *amount, &symbol)) return *bad;
    // Odd block number, so txJson reports this timestamp in seconds.
    Tx t{s->newTxHash(w->id + to), w->address, to, *amount, symbol, false, 19000001, QDateTime::currentSecsSinceEpoch()};
    w->txs.prepend(t);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"txHash", t.hash}, {"status", "submitted"}}}});
  });

  // Moves funds between two of the caller's wallets on the same network. The whitelist is not
  // consulted. The self-id check runs before the lookup, so a wallet sent to itself gets the self
  // error, not not-found.
  server.routeAuth("POST", kBase + "/:id/transfer", [s](const DevRequest& req) {
    DevWallet* w = s->find(req.userId, req.params.value("id"));
    if (!w) return notFound();
    const QJsonObject body = req.jsonObject();
    const auto amount = amountOf(body);
    if (!body.value("toWalletId").isString() || !amount) return DevResponse::badRequest("toWalletId and amount are required");
    const QString toId = body.value("toWalletId").toString();
    if (toId == w->id) return DevResponse::badRequest("Cannot transfer to the same wallet", "WALLET_DESTINATION_IS_SELF");
    DevWallet* to = s->find(req.userId, toId);
    if (!to) return notFound();
    if (to->network != w->network) return DevResponse::badRequest("Wallets are on different networks", "WALLET_NETWORK_MISMATCH");
    if (to->address.compare(w->address, Qt::CaseInsensitive) == 0)
      return DevResponse::badRequest("Destination equals the source", "WALLET_DESTINATION_IS_EQUAL");
    QString symbol;
    if (auto bad = debit(*w, body, *amount, &symbol)) return *bad;
    bool credited = false;
    for (Holding& h : to->holdings)
      if (h.symbol == symbol) {
        h.amount += *amount;
        credited = true;
      }
    // A symbol the receiver lacks is added as a non-native holding that uses the symbol as its
    // name.
    if (!credited) to->holdings.append({symbol, symbol, false, *amount});
    // Even block number, so both copies report their timestamp in milliseconds.
    Tx t{s->newTxHash(w->id + toId), w->address, to->address, *amount, symbol, false, 19000002,
         QDateTime::currentSecsSinceEpoch()};
    w->txs.prepend(t);
    Tx in = t;
    in.incoming = true;
    to->txs.prepend(in);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"txHash", t.hash}, {"status", "submitted"}}}});
  });

  // Fixed figures that depend only on whether the user has any wallet. The totals match the two
  // protocols: net 1420.55 + 1912.4 = 3332.95, assets 2180.55 + 1912.4 = 4092.95, and 4 positions
  // in all.
  server.routeAuth("GET", "/api/3005/web3/defi", [s](const DevRequest& req) {
    const bool any = !s->wallets.value(req.userId).isEmpty();
    QJsonArray protocols;
    if (any) {
      protocols.append(QJsonObject{
          {"protocol", "Aave V3"},
          {"icon", ""},
          {"chains", QJsonArray{"arbitrum"}},
          {"netUsd", 1420.55},
          {"assetsUsd", 2180.55},
          {"debtUsd", 760.0},
          {"positions", QJsonArray{QJsonObject{{"type", "deposit"}, {"symbol", "ETH"}, {"quantity", 0.62},
                                               {"valueUsd", 2180.55}, {"isDebt", false}},
                                   QJsonObject{{"type", "borrow"}, {"symbol", "USDC"}, {"quantity", 760},
                                               {"valueUsd", 760.0}, {"isDebt", true}}}}});
      // Staking across several chains, one of them outside the client's table of names.
      protocols.append(QJsonObject{
          {"protocol", "Lido"},
          {"icon", ""},
          {"chains", QJsonArray{"ethereum", "base", "zksync"}},
          {"netUsd", 1912.4},
          {"assetsUsd", 1912.4},
          {"debtUsd", 0.0},
          {"positions", QJsonArray{QJsonObject{{"type", "staked"}, {"symbol", "stETH"}, {"quantity", 0.5432109},
                                               {"valueUsd", 1890.1}, {"isDebt", false}},
                                   QJsonObject{{"type", "rewards"}, {"symbol", "LDO"}, {"quantity", 12.5},
                                               {"valueUsd", 22.3}, {"isDebt", false}}}}});
    }
    return DevResponse::data(QJsonObject{{"enabled", true},
                                         {"totalUsd", any ? 3332.95 : 0},
                                         {"totalDebtUsd", any ? 760.0 : 0},
                                         {"totalAssetsUsd", any ? 4092.95 : 0},
                                         {"protocolCount", int(protocols.size())},
                                         {"positionCount", any ? 4 : 0},
                                         {"degraded", false},
                                         {"protocols", protocols}});
  });
}
