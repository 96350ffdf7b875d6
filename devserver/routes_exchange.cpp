#include "routes_exchange.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Exchange service (3006): each user's exchange connections (two live-looking ones and a paper
// account) with holdings, futures positions, open orders, transfers, a moving order book and a
// small matching engine; funding (deposit addresses, withdrawals, bank accounts, toman and fast
// toman withdrawals); the P&L calendar, the leaderboard, trader profiles, alert preferences and
// the net-worth history. API keys stay here; replies carry only their last four characters.

namespace {

const QString kExBase = "/api/3006/exchange";
const QString kExConn = kExBase + "/connections/:id";
constexpr double kExFeeRate = 0.001;
constexpr double kExPaperStart = 10000;
constexpr qint64 kExStepMs = 4000;
constexpr int kExLevels = 12;
constexpr double kExTomanSellQty = 25000;  // USDT the toman market can absorb at its price
constexpr qint64 kExRecoveryBank = 3;      // fast withdrawals to this account stop for recovery

std::function<qint64()>& exClock() {
  static std::function<qint64()> clock;
  return clock;
}
QStringList& exScriptedSteps() {
  static QStringList steps;
  return steps;
}
const QStringList kExFastSteps{"submitted", "selling", "sold", "withdrawing", "completed"};
const QStringList kExRecoverySteps{"submitted", "selling", "sold", "withdrawing", "recovery_required"};

struct ExCatalogueEntry {
  const char* slug;
  const char* name;
};
const ExCatalogueEntry kExCatalogue[] = {
    {"paper", "Paper Trading"}, {"kavosh", "Kavosh"}, {"bitunix", "Bitunix"}, {"norvex", "Norvex"}};

QString exNameOf(const QString& slug) {
  for (const ExCatalogueEntry& e : kExCatalogue)
    if (slug == e.slug) return e.name;
  return {};
}

struct ExCaps {
  bool spot = true, futures = false, transfers = true, internalTransfers = false, deposits = true, withdrawals = true,
       fiatWithdrawals = false;
  QJsonObject toJson() const {
    return {{"spot", spot},         {"futures", futures},         {"transfers", transfers},
            {"internalTransfers", internalTransfers}, {"deposits", deposits}, {"withdrawals", withdrawals},
            {"fiatWithdrawals", fiatWithdrawals}};
  }
};

struct ExHold {
  double free = 0;
  double locked = 0;
};

struct ExOrder {
  QString id;
  QString symbol;
  QString side;  // "BUY" or "SELL"
  double price = 0;
  double qty = 0;
  qint64 createdAt = 0;
};

struct ExPosition {
  QString id;
  QString symbol;
  bool isLong = true;
  double size = 0;
  double entry = 0;
  int leverage = 1;
  double margin = 0;
  double tp = 0;
  double sl = 0;
  qint64 openedAt = 0;
  // Some exchanges report a position without its mark price: the reply carries 0 for it.
  bool markUnknown = false;
};

struct ExClosed {
  QString id;
  QString symbol;
  bool isLong = true;
  double size = 0, entry = 0, exit = 0, leverage = 1, pnl = 0, fee = 0, funding = 0;
  qint64 openedAt = 0, closedAt = 0;  // openedAt 0: the exchange did not report it
  QString idKey = "tradeId";  // "positionId" on older records, empty: no id at all
  QString sideText;           // the side as the exchange wrote it; empty: "long" or "short"
  bool closeIsEstimate = false;
};

struct ExTrade {
  QString orderId, symbol, side, type, status;
  double price = 0, avgPrice = 0, qty = 0, filledQty = 0, fee = 0;
  QString feeAsset;
  qint64 time = 0;
};

struct ExTransfer {
  QString type, asset, network, address, txHash, status;
  double amount = 0;
  qint64 time = 0;
};

struct ExBank {
  qint64 id = 0;
  QString iban, bankName, owner;
  bool isDefault = false;
  double dailyLimit = 0;  // 0: none
  double usedToday = 0;
};

struct ExFastOp {
  QString id;
  qint64 bankId = 0;
  double usdt = 0;
  double toman = 0;
  QStringList steps;
  int step = 0;
  bool recovered = false;
  QString trackingCode;
  qint64 createdAt = 0;
  QString status() const { return steps.value(step); }
};

struct ExConnection {
  QString id;
  QString exchange;
  QString label;
  QString apiKey;  // never leaves the server
  ExCaps caps;
  QMap<QString, ExHold> holds;  // spot wallet by asset
  double futuresUsdt = 0;       // the futures wallet's free USDT
  QList<ExOrder> orders;
  QList<ExPosition> positions;
  QList<ExClosed> closed;
  QList<ExTrade> trades;  // newest first
  QList<ExTransfer> transfers;  // newest first
  QList<ExBank> banks;
  QList<ExFastOp> fastOps;  // newest first
  QList<QJsonObject> journal;  // {"tradeId", "note", "tags"} in the order first written
  QStringList marketSymbols;
  double feesPaid = 0;
  int resetCount = 0;

  bool isPaper() const { return exchange == "paper"; }
  QJsonObject toJson() const {
    const QString hint = apiKey.right(4);
    return {{"id", id},          {"exchange", exchange}, {"exchangeName", exNameOf(exchange)}, {"label", label},
            {"apiKeyHint", hint}, {"capabilities", caps.toJson()}};
  }
};

struct ExUser {
  QList<ExConnection> connections;
  QJsonObject alertPrefs{{"enabled", false},     {"positionOpen", true},   {"positionClose", true},
                         {"pnlMoves", true},      {"pnlStepPct", 5},        {"notifyEmail", true},
                         {"notifyTelegram", true}, {"autoBreakeven", false}, {"breakevenTriggerPct", 1}};
};

struct ExState {
  QHash<QString, ExUser> users;
  int nextId = 1;
  QString newId(const QString& prefix) { return prefix + QString::number(nextId++); }
};

// ---- prices

qint64 exNow() { return exClock() ? exClock()() : QDateTime::currentMSecsSinceEpoch(); }
QString exIso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

double exBasePrice(const QString& symbol) {
  if (symbol == "USDTTMN") return SampleMarkets::kTomanPerUsd;
  const QString base = symbol.endsWith("USDT") ? symbol.left(symbol.size() - 4) : symbol;
  const SampleAsset* a = SampleMarkets::bySymbol(base);
  return a ? a->price : 0;
}
// The market's price now: a slow deterministic wave that moves every 4 s.
double exPrice(const QString& symbol) {
  const double base = exBasePrice(symbol);
  const qint64 step = exNow() / kExStepMs;
  const double phase = double(qHash(symbol) % 1000) / 159.0;
  return base * (1 + 0.004 * std::sin(double(step % 100000) * 0.37 + phase));
}
int exPricePrecision(double price) { return price >= 1000 ? 2 : price >= 1 ? 4 : 6; }
double exRound(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}
double exBuyPrice(const QString& s) { return exPrice(s) * 1.0002; }
double exSellPrice(const QString& s) { return exPrice(s) * 0.9998; }
QString exBaseOf(const QString& symbol) { return symbol.endsWith("USDT") ? symbol.left(symbol.size() - 4) : symbol.left(4); }
QString exQuoteOf(const QString& symbol) { return symbol.endsWith("USDT") ? QString("USDT") : QString("TMN"); }
double exUsd(const QString& asset) {
  if (asset == "USDT") return 1;
  if (asset == "TMN") return 1 / SampleMarkets::kTomanPerUsd;
  const SampleAsset* a = SampleMarkets::bySymbol(asset);
  return a ? exPrice(asset + "USDT") : 0;
}

QStringList exMarketList(bool toman) {
  QStringList out;
  for (const SampleAsset& a : SampleMarkets::assets()) {
    if (a.symbol == "USDT" || a.symbol == "USDC" || !a.rank) continue;
    out.append(a.symbol + "USDT");
    if (out.size() == 40) break;
  }
  // BTCUSDT is not first, so a picker that assumes it is shows its fault.
  if (out.size() > 2 && out.first() == "BTCUSDT") out.move(0, 2);
  if (toman) out.prepend("USDTTMN");
  return out;
}

// The last market of the list.
QString exThinMarket() { return exMarketList(false).last(); }

QJsonObject exBookJson(const QString& symbol) {
  const double buy = exBuyPrice(symbol), sell = exSellPrice(symbol);
  const int decimals = exPricePrecision(buy);
  QJsonArray asks, bids;
  double askTotal = 0, bidTotal = 0, bidQty = 0;
  // One quiet market has a thin book: three bids and two asks.
  const bool thin = symbol == exThinMarket();
  for (int i = 0; i < kExLevels; ++i) {
    if (thin && i >= 3) break;
    const double qty = exRound(0.5 + ((qHash(symbol) + i * 7 + exNow() / kExStepMs) % 40) / 10.0, 4);
    const double ask = exRound(buy * (1 + 0.0005 * i), decimals);
    const double bid = exRound(sell * (1 - 0.0005 * i), decimals);
    askTotal += qty;
    bidTotal += qty;
    bidQty += qty;
    if (!thin || i < 2) asks.append(QJsonObject{{"price", ask}, {"quantity", qty}, {"total", exRound(askTotal, 4)}});
    bids.append(QJsonObject{{"price", bid}, {"quantity", qty}, {"total", exRound(bidTotal, 4)}});
  }
  const double sellQty = symbol == "USDTTMN" ? kExTomanSellQty : bidQty;
  return {{"symbol", symbol},     {"buyPrice", exRound(buy, decimals)}, {"sellPrice", exRound(sell, decimals)},
          {"buyQty", exRound(askTotal, 4)}, {"sellQty", sellQty}, {"asks", asks}, {"bids", bids}};
}

// ---- the engine

double exMark(const ExPosition& p) { return exPrice(p.symbol); }
double exUnrealized(const ExPosition& p) { return (exMark(p) - p.entry) * p.size * (p.isLong ? 1 : -1); }
double exLiq(const ExPosition& p) {
  return p.isLong ? p.entry * (1 - 1.0 / p.leverage + 0.005) : p.entry * (1 + 1.0 / p.leverage - 0.005);
}

void exAddTrade(ExConnection& c, const ExOrder& o, const QString& type, const QString& status, double avg,
                double filled, double fee) {
  c.trades.prepend(ExTrade{o.id, o.symbol, o.side, type, status, o.price, avg, o.qty, filled, fee, exQuoteOf(o.symbol),
                           exNow()});
}

void exClosePosition(ExConnection& c, int index, double size) {
  ExPosition& p = c.positions[index];
  size = std::min(size, p.size);
  const double exit = exMark(p);
  const double pnl = (exit - p.entry) * size * (p.isLong ? 1 : -1);
  const double fee = exit * size * kExFeeRate;
  const double marginBack = p.margin * size / p.size;
  c.futuresUsdt += marginBack + pnl - fee;
  c.feesPaid += fee;
  c.closed.prepend(ExClosed{p.id, p.symbol, p.isLong, size, p.entry, exit, double(p.leverage), pnl, fee, 0, p.openedAt,
                            exNow()});
  p.margin -= marginBack;
  p.size -= size;
  if (p.size <= 1e-12) c.positions.removeAt(index);
}

// Fills resting limit orders the price has crossed and fires stored take-profits and stop-losses.
void exSettle(ExConnection& c) {
  for (int i = c.orders.size() - 1; i >= 0; --i) {
    const ExOrder o = c.orders[i];
    const bool buy = o.side == "BUY";
    const bool crossed = buy ? exBuyPrice(o.symbol) <= o.price : exSellPrice(o.symbol) >= o.price;
    if (!crossed) continue;
    const QString base = exBaseOf(o.symbol), quote = exQuoteOf(o.symbol);
    const double cost = o.qty * o.price, fee = cost * kExFeeRate;
    if (buy) {
      c.holds[quote].locked -= cost;
      c.holds[quote].free -= fee;
      c.holds[base].free += o.qty;
    } else {
      c.holds[base].locked -= o.qty;
      c.holds[quote].free += cost - fee;
    }
    c.feesPaid += fee;
    exAddTrade(c, o, "LIMIT", "FILLED", o.price, o.qty, fee);
    c.orders.removeAt(i);
  }
  for (int i = c.positions.size() - 1; i >= 0; --i) {
    const ExPosition& p = c.positions[i];
    const double mark = exMark(p);
    const bool tpHit = p.tp > 0 && (p.isLong ? mark >= p.tp : mark <= p.tp);
    const bool slHit = p.sl > 0 && (p.isLong ? mark <= p.sl : mark >= p.sl);
    if (tpHit || slHit) exClosePosition(c, i, p.size);
  }
}

double exTotalUsd(const ExConnection& c) {
  double total = c.futuresUsdt;
  for (auto it = c.holds.begin(); it != c.holds.end(); ++it) total += (it->free + it->locked) * exUsd(it.key());
  for (const ExPosition& p : c.positions) total += p.margin + exUnrealized(p);
  return total;
}

// ---- seeds

ExConnection exPaper(ExState& s) {
  ExConnection c;
  c.id = s.newId("cx-paper-");
  c.exchange = "paper";
  c.label = "Paper Trading";
  c.caps.futures = true;
  c.caps.internalTransfers = true;
  c.caps.deposits = false;
  c.caps.withdrawals = false;
  c.caps.transfers = false;
  c.holds["USDT"] = ExHold{kExPaperStart, 0};
  c.marketSymbols = exMarketList(false);
  return c;
}

void exSeedHistory(ExConnection& c, int seed) {
  // Closed positions over the last half year, for the position history and the calendar.
  const qint64 day = 86400000;
  const qint64 now = exNow();
  const QStringList symbols{"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"};
  for (int i = 0; i < 60; ++i) {
    const QString sym = symbols[(i + seed) % symbols.size()];
    const double entry = exBasePrice(sym) * (1 + 0.01 * ((i * 7 + seed) % 9 - 4));
    const bool isLong = (i + seed) % 3 != 0;
    const double move = 0.012 * ((i * 5 + seed * 3) % 11 - 4);
    const double exit = entry * (1 + move);
    const double size = exRound(1000 / entry, 6);
    const double pnl = (exit - entry) * size * (isLong ? 1 : -1);
    const qint64 closedAt = now - qint64(i * 3 + 1) * day + (i % 5) * 3600000;
    ExClosed p{QString("ph-%1-%2").arg(seed).arg(i), sym, isLong, size, entry, exit, 5, exRound(pnl, 2),
               exRound(exit * size * kExFeeRate, 4), exRound(0.02 * (i % 3), 4), closedAt - (1 + i % 9) * 3600000,
               closedAt};
    // Records as several exchanges keep them: sides in their own case, older ids under
    // "positionId", a few without any id or opening time, and closes the sync only estimated.
    if (i % 7 == 3) p.sideText = isLong ? "BUY" : "SELL";
    if (i % 11 == 5) p.sideText = isLong ? "Long" : "Short";
    if (i % 13 == 4) p.idKey = "positionId";
    if (i == 17 || i == 41) p.idKey.clear();
    if (i == 23) p.openedAt = 0;
    if (i % 9 == 6) p.closeIsEstimate = true;
    if (i % 10 == 8) p.openedAt = closedAt - qint64(2 + i % 3) * 86400000;
    c.closed.append(p);
  }
}

// Past spot orders: more than a page of BTCUSDT (filled, cancelled, partly filled) and a few others.
void exSeedTrades(ExConnection& c) {
  const qint64 now = exNow();
  const QStringList statuses{"FILLED", "FILLED", "CANCELED", "FILLED", "PARTIALLY_FILLED"};
  for (int i = 0; i < 14; ++i) {
    const QString sym = "BTCUSDT";
    const double price = exRound(exBasePrice(sym) * (1 + 0.004 * ((i * 3) % 7 - 3)), 2);
    const QString status = statuses[i % statuses.size()];
    const double qty = exRound(0.001 * (1 + i % 4), 6);
    const double filled = status == "CANCELED" ? 0 : status == "PARTIALLY_FILLED" ? qty / 2 : qty;
    const bool market = i % 3 == 0;
    c.trades.append(ExTrade{QString("hist-%1").arg(i), sym, i % 2 ? "SELL" : "BUY", market ? "MARKET" : "LIMIT", status,
                            market ? 0 : price, filled > 0 ? price : 0, qty, filled,
                            exRound(filled * price * kExFeeRate, 4), "USDT", now - qint64(i + 1) * 5 * 3600000});
  }
  for (int i = 0; i < 4; ++i) {
    const QString sym = i % 2 ? "SOLUSDT" : "ETHUSDT";
    const double price = exRound(exBasePrice(sym), 2);
    c.trades.append(ExTrade{QString("hist-x%1").arg(i), sym, i % 2 ? "BUY" : "SELL", "LIMIT", "FILLED", price, price,
                            1, 1, exRound(price * kExFeeRate, 4), "USDT", now - qint64(i + 1) * 7 * 3600000});
  }
  std::sort(c.trades.begin(), c.trades.end(), [](const ExTrade& a, const ExTrade& b) { return a.time > b.time; });
}

void exSeedMilestones(ExConnection& c) {
  // The newest closed positions: a run of five wins, one at 10x, one held eight days and one of
  // about 12,000 notional, so that some achievements unlock while others stay locked.
  const qint64 hour = 3600000;
  const qint64 now = exNow();
  struct Win {
    QString symbol;
    double notional, leverage, move;
    qint64 heldHours, closedHoursAgo;
  };
  const QList<Win> wins{{"BTCUSDT", 12000, 5, 0.004, 5, 4},   {"ETHUSDT", 800, 10, 0.02, 3, 9},
                        {"SOLUSDT", 600, 3, 0.03, 192, 13},   {"BTCUSDT", 1500, 5, 0.01, 6, 17},
                        {"XRPUSDT", 500, 2, 0.015, 2, 20}};
  for (qsizetype i = 0; i < wins.size(); ++i) {
    const Win& w = wins[i];
    const double entry = exBasePrice(w.symbol);
    const double size = exRound(w.notional / entry, 6);
    const double exit = entry * (1 + w.move);
    const qint64 closedAt = now - w.closedHoursAgo * hour;
    c.closed.insert(i, ExClosed{QString("ph-win-%1").arg(i), w.symbol, true, size, entry, exit, w.leverage,
                                exRound((exit - entry) * size, 2), exRound(exit * size * kExFeeRate, 4), 0,
                                closedAt - w.heldHours * hour, closedAt});
  }
}

// The second demo account starts without a paper account, so "Paper Trading" creates one.
ExUser exSeedUser(ExState& s, const QString& userId) {
  ExUser u;
  const qint64 now = exNow();

  ExConnection toman;
  toman.id = s.newId("cx-");
  toman.exchange = "kavosh";
  toman.label = "Main";
  toman.apiKey = "kv-demo-key-7Q2M";
  toman.caps.futures = true;
  toman.caps.fiatWithdrawals = true;
  toman.holds = {{"USDT", {2450.75, 0}}, {"TMN", {185000000, 0}}, {"BTC", {0.0421, 0}}, {"ETH", {0.85, 0.1}}};
  toman.futuresUsdt = 1200;
  toman.marketSymbols = exMarketList(true);
  toman.banks = {ExBank{1, "IR820540102680020817909002", "Bank Melli", "Dara Demo", true, 0, 0},
                 ExBank{2, "IR062960000000100324200001", "Bank Saman", "Dara Demo", false, 50000000, 0},
                 ExBank{kExRecoveryBank, "IR550170000000110660290007", "Bank Mellat", "Dara Demo", false, 0, 0}};
  // The second-factor demo user has verified no bank account yet: its toman card shows how to add one.
  if (userId == "u-demo2fa") toman.banks.clear();
  toman.positions = {ExPosition{"pos-1", "BTCUSDT", true, 0.01, exBasePrice("BTCUSDT") * 0.98, 10,
                                exBasePrice("BTCUSDT") * 0.98 * 0.01 / 10, exBasePrice("BTCUSDT") * 1.2,
                                exBasePrice("BTCUSDT") * 0.9, now - 7200000},
                     ExPosition{"pos-2", "ETHUSDT", false, 0.5, exBasePrice("ETHUSDT") * 1.01, 5,
                                exBasePrice("ETHUSDT") * 1.01 * 0.5 / 5, 0, 0, now - 3600000}};
  toman.orders = {ExOrder{"ord-1", "ETHUSDT", "SELL", exRound(exBasePrice("ETHUSDT") * 1.5, 2), 0.1, now - 600000}};
  toman.transfers = {ExTransfer{"deposit", "USDT", "TRC20", "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG", "0xa11ce", "completed",
                                1500, now - 3 * 86400000},
                     ExTransfer{"withdrawal", "BTC", "BTC", "bc1qdemo0000000000000000000000000000000", "0xb0b",
                                "completed", 0.01, now - 6 * 86400000}};
  exSeedHistory(toman, 1);
  exSeedTrades(toman);
  exSeedMilestones(toman);
  toman.journal = {QJsonObject{{"tradeId", "ph-1-0"}, {"note", "Waited for the retest before entering."},
                               {"tags", QJsonArray{"breakout", "plan"}}},
                   QJsonObject{{"tradeId", "ph-1-2"}, {"note", "Chased the move after the news."},
                               {"tags", QJsonArray{"fomo", "news", "late"}}},
                   QJsonObject{{"tradeId", "ph-1-5"}, {"note", "Clean trend day."}, {"tags", QJsonArray{}}},
                   QJsonObject{{"tradeId", "ph-win-0"}, {"note", "Sized up on the breakout."},
                               {"tags", QJsonArray{"breakout", "plan"}}},
                   QJsonObject{{"tradeId", "ph-win-2"}, {"note", "Held through the chop."}, {"tags", QJsonArray{"swing"}}}};
  u.connections.append(toman);

  ExConnection intl;
  intl.id = s.newId("cx-");
  intl.exchange = "bitunix";
  intl.label = "";
  intl.apiKey = "bx-demo-key-93LA";
  intl.caps.futures = true;
  intl.holds = {{"USDT", {5200, 0}}, {"BTC", {0.12, 0}}, {"SOL", {14, 0}}, {"XRP", {900, 0}}};
  intl.futuresUsdt = 3000;
  intl.marketSymbols = exMarketList(false);
  intl.positions = {ExPosition{"pos-3", "SOLUSDT", true, 10, exBasePrice("SOLUSDT") * 0.97, 3,
                               exBasePrice("SOLUSDT") * 0.97 * 10 / 3, 0, exBasePrice("SOLUSDT") * 0.8, now - 86400000},
                    ExPosition{"pos-4", "XRPUSDT", false, 400, exBasePrice("XRPUSDT") * 1.03, 4,
                               exBasePrice("XRPUSDT") * 1.03 * 400 / 4, exBasePrice("XRPUSDT") * 0.85,
                               exBasePrice("XRPUSDT") * 1.12, now - 5400000, true}};
  intl.transfers = {ExTransfer{"deposit", "SOL", "SOL", "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin", "5sig",
                               "completed", 14, now - 2 * 86400000}};
  exSeedHistory(intl, 2);
  u.connections.append(intl);

  if (userId == "u-demo2fa") return u;
  ExConnection paper = exPaper(s);
  paper.holds["BTC"] = ExHold{0.02, 0};
  paper.holds["USDT"] = ExHold{kExPaperStart - 0.02 * exBasePrice("BTCUSDT"), 0};
  exSeedHistory(paper, 3);
  // The fees of the seeded trades are fees paid: the statistics say what the history shows.
  for (const ExClosed& p : paper.closed) paper.feesPaid += p.fee;
  u.connections.append(paper);
  return u;
}

// ---- replies

DevResponse exNotFound() { return DevResponse::error(404, "Exchange connection not found", "EXCHANGE_CONNECTION_NOT_FOUND"); }
DevResponse exBad(const QString& message, const QString& code = {}) { return DevResponse::error(400, message, code); }

QJsonObject exPositionJson(const ExPosition& p) {
  return {{"tradeId", p.id},          {"symbol", p.symbol},   {"side", p.isLong ? "long" : "short"},
          {"size", p.size},           {"entryPrice", p.entry}, {"markPrice", p.markUnknown ? 0 : exMark(p)},
          {"unrealizedPnl", exUnrealized(p)}, {"leverage", p.leverage}, {"liqPrice", exLiq(p)},
          {"tp", p.tp},               {"sl", p.sl}};
}

QJsonObject exClosedJson(const ExConnection& c, const ExClosed& p) {
  QJsonObject o{{"symbol", p.symbol},     {"side", p.sideText.isEmpty() ? (p.isLong ? "long" : "short") : p.sideText},
                {"size", p.size},         {"entryPrice", p.entry},     {"markPrice", p.exit},
                {"leverage", p.leverage}, {"pnl", p.pnl},              {"fee", p.fee},
                {"funding", p.funding},   {"status", "closed"},        {"closedAt", exIso(p.closedAt)},
                {"exchange", c.exchange}, {"connectionId", c.id}};
  if (!p.idKey.isEmpty()) o.insert(p.idKey, p.id);
  if (p.openedAt != 0) o.insert("openedAt", exIso(p.openedAt));
  if (p.closeIsEstimate) o.insert("closeIsEstimate", true);
  return o;
}

std::optional<double> exPositive(const QJsonValue& v) {
  bool ok = false;
  const double d = v.isDouble() ? v.toDouble() : v.toString().toDouble(&ok);
  if (v.isDouble()) ok = true;
  if (!ok || !std::isfinite(d) || d <= 0) return std::nullopt;
  return d;
}

// The local day of an instant at the client's offset (minutes east of UTC).
QString exDay(qint64 ms, int tzOffset) {
  return QDateTime::fromMSecsSinceEpoch(ms + qint64(tzOffset) * 60000, Qt::UTC).date().toString(Qt::ISODate);
}

QJsonArray exCalendar(const QList<const ExConnection*>& conns, int days, int tz) {
  QMap<QString, QPair<double, int>> byDay;
  const QString first = exDay(exNow() - qint64(days - 1) * 86400000, tz);
  for (const ExConnection* c : conns)
    for (const ExClosed& p : c->closed) {
      const QString d = exDay(p.closedAt, tz);
      if (d < first) continue;
      byDay[d].first += p.pnl - p.fee - p.funding;
      byDay[d].second += 1;
    }
  QJsonArray out;
  for (auto it = byDay.begin(); it != byDay.end(); ++it)
    out.append(QJsonObject{{"date", it.key()}, {"pnl", exRound(it->first, 2)}, {"trades", it->second}});
  return out;
}

QJsonObject exDayDetail(const QList<const ExConnection*>& conns, const QString& date, int tz) {
  QJsonArray positions;
  double pnl = 0, fee = 0, funding = 0;
  for (const ExConnection* c : conns)
    for (const ExClosed& p : c->closed)
      if (exDay(p.closedAt, tz) == date) {
        positions.append(exClosedJson(*c, p));
        pnl += p.pnl;
        fee += p.fee;
        funding += p.funding;
      }
  return {{"date", date},   {"pnl", exRound(pnl - fee - funding, 2)}, {"grossPnl", exRound(pnl, 2)}, {"fee", fee},
          {"funding", funding}, {"trades", positions.size()},         {"positions", positions}};
}

struct ExAssetDef {
  const char* asset;
  const char* name;
  QList<QJsonObject> networks;
};

QList<ExAssetDef> exAssetDefs() {
  auto net = [](const char* network, const QString& address, const QString& memo, double minDep, bool dep,
                double minWd, double fee, bool wd) {
    return QJsonObject{{"network", network},   {"address", address},       {"memo", memo},
                       {"minDeposit", minDep}, {"depositEnabled", dep},    {"minWithdraw", minWd},
                       {"fee", fee},           {"withdrawEnabled", wd}};
  };
  return {
      {"USDT", "Tether",
       {net("TRC20", "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG", "", 1, true, 10, 1, true),
        net("ERC20", "0x52908400098527886E0F7030069857D2E4169EE7", "", 5, true, 20, 4.5, true),
        net("BSC", "0x8617E340B3D01FA5F11F306F4090FD50E238070D", "", 1, true, 10, 0.3, true)}},
      {"BTC", "Bitcoin", {net("BTC", "bc1qdemo0000000000000000000000000000000", "", 0.0001, true, 0.001, 0.0002, true)}},
      {"ETH", "Ethereum", {net("ERC20", "0xde0B295669a9FD93d5F28D9Ec85E40f4cb697BAe", "", 0.005, true, 0.01, 0.002, true)}},
      {"XRP", "XRP", {net("XRP", "rDemoXrpAddress7hK2m9QpL4vN", "104918", 1, true, 20, 0.25, true)}},
      {"DOGE", "Dogecoin", {net("DOGE", "DDemoDogeAddr9wQ3xY7zK1mN5pR", "", 10, false, 50, 4, true)}},
      {"LTC", "Litecoin", {net("LTC", "ltc1qdemo00000000000000000000000000", "", 0.01, true, 0.1, 0.001, false)}},
      {"SOL", "Solana", {net("SOL", "", "", 0.01, true, 0.1, 0.01, true)}},
  };
}

// Whether an address has the form of its network's addresses (prefix, alphabet, length).
bool exAddressFits(const QString& network, const QString& address) {
  static const QString base58 = QStringLiteral("[1-9A-HJ-NP-Za-km-z]");
  static const QHash<QString, QRegularExpression> forms{
      {"TRC20", QRegularExpression("\\AT" + base58 + "{33}\\z")},
      {"ERC20", QRegularExpression("\\A0x[0-9a-fA-F]{40}\\z")},
      {"BSC", QRegularExpression("\\A0x[0-9a-fA-F]{40}\\z")},
      {"BTC", QRegularExpression("\\A(bc1[0-9a-z]{25,62}|[13]" + base58 + "{25,34})\\z")},
      {"XRP", QRegularExpression("\\Ar" + base58 + "{24,34}\\z")},
      {"DOGE", QRegularExpression("\\AD" + base58 + "{25,34}\\z")},
      {"LTC", QRegularExpression("\\A(ltc1[0-9a-z]{25,62}|[LM3]" + base58 + "{25,34})\\z")},
      {"SOL", QRegularExpression("\\A" + base58 + "{32,44}\\z")}};
  const auto it = forms.find(network);
  return it == forms.end() || it->match(address).hasMatch();
}

const ExAssetDef* exAsset(const QList<ExAssetDef>& defs, const QString& asset) {
  for (const ExAssetDef& d : defs)
    if (asset.compare(d.asset, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

QJsonObject exFastOpJson(const ExFastOp& op, const ExConnection& c) {
  QString bankName;
  for (const ExBank& b : c.banks)
    if (b.id == op.bankId) bankName = b.bankName;
  const QString status = op.status();
  QJsonObject o{{"operationId", op.id},        {"status", status},   {"usdtAmount", op.usdt},
                {"executedToman", op.toman},   {"bankName", bankName}, {"createdAt", exIso(op.createdAt)},
                {"recoveryAvailable", status == "recovery_required" && !op.recovered}};
  if (status == "completed") o.insert("trackingCode", op.trackingCode);
  if (status == "recovery_required") o.insert("error", "The bank rejected the transfer to this account.");
  return o;
}

bool exKnownRange(const QString& r) { return QStringList{"1d", "24h", "1w", "1m", "3m", "1y", "all"}.contains(r); }

}  // namespace

namespace DevExchange {
void setClockForTests(std::function<qint64()> now) { exClock() = std::move(now); }
qint64 now() { return exNow(); }
void scriptFastWithdraw(QStringList statuses) { exScriptedSteps() = std::move(statuses); }
}  // namespace DevExchange

void installExchangeRoutes(DevServer& server) {
  auto s = std::make_shared<ExState>();
  DevServer* srv = &server;

  auto userOf = [s](const DevRequest& req) -> ExUser& {
    auto it = s->users.find(req.userId);
    if (it == s->users.end()) it = s->users.insert(req.userId, exSeedUser(*s, req.userId));
    return *it;
  };
  server.state().openPaperPosition = [s](const QString& userId, const QString& symbol, bool isLong, double qty,
                                         int leverage, bool closeAtOnce) -> std::optional<DevState::PaperOpened> {
    auto it = s->users.find(userId);
    if (it == s->users.end()) it = s->users.insert(userId, exSeedUser(*s, userId));
    for (ExConnection& c : it->connections) {
      if (!c.isPaper()) continue;
      exSettle(c);
      const double price = isLong ? exBuyPrice(symbol) : exSellPrice(symbol);
      const double margin = qty * price / leverage;
      // The margin comes over from the spot wallet when the futures wallet is short of it.
      if (c.futuresUsdt < margin) {
        c.holds["USDT"].free -= margin - c.futuresUsdt;
        c.futuresUsdt = margin;
      }
      c.futuresUsdt -= margin;
      c.positions.append(ExPosition{s->newId("pos-"), symbol, isLong, qty, price, leverage, margin, 0, 0, exNow()});
      const QString id = c.positions.last().id;
      if (closeAtOnce) exClosePosition(c, int(c.positions.size()) - 1, qty);
      return DevState::PaperOpened{c.id, id};
    }
    return std::nullopt;
  };
  server.state().copyConnections = [s](const QString& userId) {
    auto it = s->users.find(userId);
    if (it == s->users.end()) it = s->users.insert(userId, exSeedUser(*s, userId));
    QList<QJsonObject> out;
    for (const ExConnection& c : it->connections)
      if (!c.isPaper() && c.caps.futures) {
        QJsonObject o{{"id", c.id}, {"exchange", c.exchange}, {"apiKeyHint", c.apiKey.right(4)}};
        // A connection the user never named comes without a label.
        if (!c.label.isEmpty()) o.insert("label", c.label);
        out.append(o);
      }
    return out;
  };
  // The connection of the path's ":id", settled to the present price; nullptr when it is not the user's.
  auto connOf = [userOf](const DevRequest& req) -> ExConnection* {
    ExUser& u = userOf(req);
    for (ExConnection& c : u.connections)
      if (c.id == req.params.value("id")) {
        exSettle(c);
        return &c;
      }
    return nullptr;
  };
  using Handler = std::function<DevResponse(const DevRequest&, ExConnection&)>;
  auto onConn = [&server, connOf](const QString& method, const QString& rest, Handler h) {
    server.routeAuth(method, kExConn + rest, [connOf, h](const DevRequest& req) {
      ExConnection* c = connOf(req);
      if (!c) return exNotFound();
      return h(req, *c);
    });
  };

  // ---- connections and the catalogue

  server.routeAuth("GET", kExBase + "/exchanges", [](const DevRequest&) {
    QJsonArray out;
    for (const ExCatalogueEntry& e : kExCatalogue)
      out.append(QJsonObject{{"id", e.slug}, {"slug", e.slug}, {"name", e.name}, {"supported", true}});
    return DevResponse::data(out);
  });

  server.routeAuth("GET", kExBase + "/connections", [userOf](const DevRequest& req) {
    QJsonArray out;
    for (const ExConnection& c : userOf(req).connections) out.append(c.toJson());
    return DevResponse::data(out);
  });

  server.routeAuth("POST", kExBase + "/connections", [s, userOf](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const QString slug = body.value("exchange").toString();
    if (exNameOf(slug).isEmpty()) return exBad("Unknown exchange");
    ExUser& u = userOf(req);
    if (slug == "paper") {
      for (const ExConnection& c : u.connections)
        if (c.isPaper()) return DevResponse::error(409, "Paper account already exists", "EXCHANGE_PAPER_ACCOUNT_EXISTS");
      ExConnection c = exPaper(*s);
      u.connections.append(c);
      return DevResponse::json(201, QJsonObject{{"data", c.toJson()}});
    }
    const QString key = body.value("apiKey").toString();
    // The secret is optional: some exchanges issue a key alone.
    if (key.size() < 8) return exBad("Invalid API key", "EXCHANGE_INVALID_API_KEY");
    if (u.connections.size() >= 10) return exBad("Connection limit reached", "EXCHANGE_CONNECTION_LIMIT_REACHED");
    ExConnection c;
    c.id = s->newId("cx-");
    c.exchange = slug;
    c.label = body.value("label").toString().left(40);
    c.apiKey = key;
    c.caps.futures = true;
    c.holds["USDT"] = ExHold{100, 0};
    c.marketSymbols = exMarketList(false);
    u.connections.append(c);
    return DevResponse::json(201, QJsonObject{{"data", c.toJson()}});
  });

  server.routeAuth("DELETE", kExConn, [userOf](const DevRequest& req) {
    QList<ExConnection>& list = userOf(req).connections;
    for (int i = 0; i < list.size(); ++i)
      if (list[i].id == req.params.value("id")) {
        list.removeAt(i);
        return DevResponse::data(QJsonObject{{"deleted", true}});
      }
    return exNotFound();
  });

  // ---- account reads

  onConn("GET", "/balances", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (auto it = c.holds.begin(); it != c.holds.end(); ++it) {
      const double total = it->free + it->locked;
      if (total <= 0) continue;
      out.append(QJsonObject{{"asset", it.key()},  {"free", it->free},         {"locked", it->locked},
                             {"total", total},     {"priceUsd", exUsd(it.key())}, {"valueUsd", total * exUsd(it.key())},
                             {"iconUrl", ""}});
    }
    return DevResponse::data(QJsonObject{{"totalValueUsd", exTotalUsd(c)}, {"balances", out}, {"fetchedAt", exIso(exNow())}});
  });

  onConn("GET", "/positions", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    double total = 0;
    for (const ExPosition& p : c.positions) {
      out.append(exPositionJson(p));
      total += exUnrealized(p);
    }
    return DevResponse::data(QJsonObject{{"totalUnrealizedPnl", total}, {"positions", out}, {"fetchedAt", exIso(exNow())}});
  });

  onConn("GET", "/orders", [](const DevRequest& req, ExConnection& c) {
    const QString symbol = req.query.queryItemValue("symbol", QUrl::FullyDecoded);
    QJsonArray out;
    for (const ExOrder& o : c.orders)
      if (symbol.isEmpty() || o.symbol == symbol)
        out.append(QJsonObject{{"orderId", o.id}, {"symbol", o.symbol}, {"side", o.side.toLower()}, {"type", "LIMIT"},
                               {"price", o.price}, {"qty", o.qty},       {"status", "NEW"},          {"createdAt", o.createdAt}});
    return DevResponse::data(QJsonObject{{"orders", out}, {"fetchedAt", exIso(exNow())}});
  });

  onConn("GET", "/transfers", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const ExTransfer& t : c.transfers)
      out.append(QJsonObject{{"type", t.type},       {"asset", t.asset},   {"amount", t.amount},
                             {"network", t.network}, {"address", t.address}, {"txHash", t.txHash},
                             {"status", t.status},   {"time", exIso(t.time)}, {"iconUrl", ""}});
    return DevResponse::data(QJsonObject{{"transfers", out}});
  });

  // ---- trading

  onConn("GET", "/markets", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const QString& sym : c.marketSymbols) {
      const QString base = exBaseOf(sym);
      const SampleAsset* a = SampleMarkets::bySymbol(base);
      const double price = exPrice(sym);
      out.append(QJsonObject{{"symbol", sym},
                             {"baseAsset", base},
                             {"quoteAsset", exQuoteOf(sym)},
                             {"price", exRound(price, exPricePrecision(price))},
                             {"change24h", a ? a->change24h : 0},
                             {"amountPrecision", sym == "USDTTMN" ? 2 : price >= 1000 ? 5 : 2},
                             {"pricePrecision", sym == "USDTTMN" ? 0 : exPricePrecision(price)}});
    }
    return DevResponse::data(QJsonObject{{"markets", out}});
  });

  onConn("GET", "/orderbook", [](const DevRequest& req, ExConnection& c) {
    const QString symbol = req.query.queryItemValue("symbol", QUrl::FullyDecoded);
    if (!c.marketSymbols.contains(symbol)) return exBad("Unknown market", "EXCHANGE_INVALID_MARKET_SYMBOL");
    return DevResponse::data(exBookJson(symbol));
  });

  onConn("GET", "/order-history", [](const DevRequest& req, ExConnection& c) {
    const QString symbol = req.query.queryItemValue("symbol", QUrl::FullyDecoded);
    if (c.exchange == "bitunix" && symbol.isEmpty()) return exBad("A market symbol is required", "EXCHANGE_INVALID_MARKET_SYMBOL");
    QJsonArray out;
    for (const ExTrade& t : c.trades)
      if (symbol.isEmpty() || t.symbol == symbol)
        out.append(QJsonObject{{"orderId", t.orderId}, {"symbol", t.symbol},     {"side", t.side},
                               {"type", t.type},       {"price", t.price},       {"avgPrice", t.avgPrice},
                               {"qty", t.qty},         {"filledQty", t.filledQty}, {"status", t.status},
                               {"fee", t.fee},         {"feeAsset", t.feeAsset}, {"time", exIso(t.time)}});
    return DevResponse::data(QJsonObject{{"trades", out}});
  });

  onConn("POST", "/orders", [s](const DevRequest& req, ExConnection& c) {
    const QJsonObject b = req.jsonObject();
    const QString symbol = b.value("symbol").toString(), side = b.value("side").toString().toUpper(),
                  type = b.value("type").toString().toUpper();
    if (!c.marketSymbols.contains(symbol)) return exBad("Unknown market", "EXCHANGE_INVALID_MARKET_SYMBOL");
    if ((side != "BUY" && side != "SELL") || (type != "MARKET" && type != "LIMIT"))
      return exBad("Order was rejected", "EXCHANGE_ORDER_REJECTED");
    const auto qty = exPositive(b.value("quantity"));
    if (!qty) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    const QString base = exBaseOf(symbol), quote = exQuoteOf(symbol);
    ExOrder o{s->newId("ord-"), symbol, side, 0, *qty, exNow()};
    if (type == "LIMIT") {
      const auto price = exPositive(b.value("price"));
      if (!price) return exBad("A limit order needs a price", "EXCHANGE_ORDER_PRICE_REQUIRED");
      o.price = *price;
      if (side == "BUY") {
        const double cost = *qty * *price;
        if (c.holds[quote].free < cost * (1 + kExFeeRate)) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
        c.holds[quote].free -= cost;
        c.holds[quote].locked += cost;
      } else {
        if (c.holds[base].free < *qty) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
        c.holds[base].free -= *qty;
        c.holds[base].locked += *qty;
      }
      c.orders.append(o);
      exSettle(c);
      return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"orderId", o.id}}}});
    }
    const double price = side == "BUY" ? exBuyPrice(symbol) : exSellPrice(symbol);
    o.price = price;
    const double cost = *qty * price, fee = cost * kExFeeRate;
    if (side == "BUY") {
      if (c.holds[quote].free < cost + fee) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
      c.holds[quote].free -= cost + fee;
      c.holds[base].free += *qty;
    } else {
      if (c.holds[base].free < *qty) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
      c.holds[base].free -= *qty;
      c.holds[quote].free += cost - fee;
    }
    c.feesPaid += fee;
    exAddTrade(c, o, "MARKET", "FILLED", price, *qty, fee);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"orderId", o.id}}}});
  });

  onConn("DELETE", "/orders/:orderId", [](const DevRequest& req, ExConnection& c) {
    const QString id = req.params.value("orderId");
    for (int i = 0; i < c.orders.size(); ++i) {
      const ExOrder o = c.orders[i];
      if (o.id != id) continue;
      if (o.side == "BUY") {
        c.holds[exQuoteOf(o.symbol)].locked -= o.qty * o.price;
        c.holds[exQuoteOf(o.symbol)].free += o.qty * o.price;
      } else {
        c.holds[exBaseOf(o.symbol)].locked -= o.qty;
        c.holds[exBaseOf(o.symbol)].free += o.qty;
      }
      exAddTrade(c, o, "LIMIT", "CANCELED", 0, 0, 0);
      c.orders.removeAt(i);
      return DevResponse::data(QJsonObject{{"orderId", id}});
    }
    return DevResponse::error(404, "Order not found", "EXCHANGE_ORDER_CANCEL_FAILED");
  });

  onConn("POST", "/futures/orders", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.futures) return exBad("Futures are not available here", "EXCHANGE_FUTURES_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QString symbol = b.value("symbol").toString(), side = b.value("side").toString().toUpper(),
                  tradeSide = b.value("tradeSide").toString().toUpper();
    if (!c.marketSymbols.contains(symbol) || symbol == "USDTTMN")
      return exBad("Unknown market", "EXCHANGE_INVALID_MARKET_SYMBOL");
    const auto qty = exPositive(b.value("qty"));
    if (!qty || (side != "BUY" && side != "SELL")) return exBad("Futures order was rejected", "EXCHANGE_ORDER_REJECTED");
    const bool isLong = side == "BUY";
    if (tradeSide == "CLOSE") {
      for (int i = 0; i < c.positions.size(); ++i)
        if (c.positions[i].symbol == symbol && c.positions[i].isLong != isLong) {
          exClosePosition(c, i, *qty);
          return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"closed", true}}}});
        }
      return exBad("No open position to close", "EXCHANGE_ORDER_REJECTED");
    }
    if (tradeSide != "OPEN") return exBad("Futures order was rejected", "EXCHANGE_ORDER_REJECTED");
    const QJsonValue lev = b.value("leverage");
    if (!lev.isUndefined() && (!lev.isDouble() || lev.toDouble() < 1 || lev.toDouble() > 125))
      return exBad("Leverage must be between 1 and 125", "EXCHANGE_ORDER_REJECTED");
    const int leverage = lev.isDouble() ? int(lev.toDouble()) : 1;
    double price = isLong ? exBuyPrice(symbol) : exSellPrice(symbol);
    if (b.value("type").toString().toUpper() == "LIMIT") {
      const auto limit = exPositive(b.value("price"));
      if (!limit) return exBad("A limit order needs a price", "EXCHANGE_ORDER_PRICE_REQUIRED");
      price = *limit;
    }
    const double margin = *qty * price / leverage, fee = *qty * price * kExFeeRate;
    if (c.futuresUsdt < margin + fee) return exBad("Insufficient margin", "EXCHANGE_ORDER_REJECTED");
    c.futuresUsdt -= margin + fee;
    c.feesPaid += fee;
    c.positions.append(ExPosition{s->newId("pos-"), symbol, isLong, *qty, price, leverage, margin, 0, 0, exNow()});
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"positionId", c.positions.last().id}}}});
  });

  onConn("POST", "/positions/tpsl", [](const DevRequest& req, ExConnection& c) {
    const QJsonObject b = req.jsonObject();
    const QJsonValue tp = b.value("tpPrice"), sl = b.value("slPrice");
    if (!tp.isDouble() && !sl.isDouble()) return exBad("Give a take-profit or a stop-loss", "EXCHANGE_TP_OR_SL_REQUIRED");
    for (ExPosition& p : c.positions)
      if (p.id == b.value("positionId").toString() && p.symbol == b.value("symbol").toString()) {
        p.tp = tp.isDouble() ? tp.toDouble() : 0;
        p.sl = sl.isDouble() ? sl.toDouble() : 0;
        return DevResponse::data(exPositionJson(p));
      }
    return exBad("Position not found", "EXCHANGE_POSITION_FIELDS_REQUIRED");
  });

  onConn("GET", "/paper/stats", [](const DevRequest&, ExConnection& c) {
    if (!c.isPaper()) return exBad("Not a paper account", "EXCHANGE_NOT_PAPER_ACCOUNT");
    double margin = 0, realized = 0;
    for (const ExPosition& p : c.positions) margin += p.margin;
    for (const ExClosed& p : c.closed) realized += p.pnl - p.fee;
    const double equity = exTotalUsd(c);
    return DevResponse::data(QJsonObject{{"startingUsd", kExPaperStart},
                                         {"equityUsd", equity},
                                         {"feesPaid", c.feesPaid},
                                         {"realizedPnl", realized},
                                         {"totalPnl", equity - kExPaperStart},
                                         {"totalPnlPercent", (equity - kExPaperStart) / kExPaperStart * 100},
                                         {"spotUsdt", c.holds.value("USDT").free},
                                         {"futuresUsdt", c.futuresUsdt},
                                         {"futuresMargin", margin},
                                         {"resetCount", c.resetCount}});
  });

  onConn("POST", "/paper/reset", [](const DevRequest&, ExConnection& c) {
    if (!c.isPaper()) return exBad("Only a paper account can be reset", "EXCHANGE_PAPER_RESET_ONLY");
    c.holds.clear();
    c.holds["USDT"] = ExHold{kExPaperStart, 0};
    c.futuresUsdt = 0;
    c.orders.clear();
    c.positions.clear();
    c.closed.clear();
    c.trades.clear();
    c.feesPaid = 0;
    c.resetCount += 1;
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"resetCount", c.resetCount}}}});
  });

  onConn("POST", "/paper/transfer", [](const DevRequest& req, ExConnection& c) {
    if (!c.isPaper()) return exBad("Not a paper account", "EXCHANGE_NOT_PAPER_ACCOUNT");
    const QJsonObject b = req.jsonObject();
    const QJsonValue amountValue = b.value("amount");
    const double amount = amountValue.isDouble() ? amountValue.toDouble() : 0;
    const QString direction = b.value("direction").toString();
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (direction == "toFutures") {
      if (c.holds["USDT"].free < amount) return exBad("Not enough free USDT in the spot wallet");
      c.holds["USDT"].free -= amount;
      c.futuresUsdt += amount;
    } else if (direction == "toSpot") {
      if (c.futuresUsdt < amount) return exBad("Not enough free USDT in the futures wallet");
      c.futuresUsdt -= amount;
      c.holds["USDT"].free += amount;
    } else {
      return exBad("direction must be toFutures or toSpot");
    }
    return DevResponse::data(QJsonObject{{"spotUsdt", c.holds["USDT"].free}, {"futuresUsdt", c.futuresUsdt}});
  });

  // ---- funding

  onConn("GET", "/deposit-assets", [](const DevRequest&, ExConnection& c) {
    if (!c.caps.deposits) return DevResponse::data(QJsonObject{{"assets", QJsonArray()}});
    QJsonArray out;
    for (const ExAssetDef& d : exAssetDefs())
      out.append(QJsonObject{{"asset", d.asset}, {"name", d.name}, {"iconUrl", ""}});
    return DevResponse::data(QJsonObject{{"assets", out}});
  });

  onConn("GET", "/deposit-address", [](const DevRequest& req, ExConnection&) {
    const QList<ExAssetDef> defs = exAssetDefs();
    const ExAssetDef* d = exAsset(defs, req.query.queryItemValue("asset", QUrl::FullyDecoded));
    if (!d) return exBad("Unknown asset", "EXCHANGE_INVALID_ASSET_SYMBOL");
    QJsonArray nets;
    for (const QJsonObject& n : d->networks) nets.append(n);
    return DevResponse::data(QJsonObject{{"asset", d->asset}, {"name", d->name}, {"networks", nets}});
  });

  onConn("POST", "/withdraw", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.withdrawals) return exBad("Withdrawals are not available here", "EXCHANGE_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QList<ExAssetDef> defs = exAssetDefs();
    const ExAssetDef* d = exAsset(defs, b.value("asset").toString());
    if (!d) return exBad("Unknown asset", "EXCHANGE_INVALID_ASSET_SYMBOL");
    const QString network = b.value("network").toString();
    const QJsonObject* net = nullptr;
    for (const QJsonObject& n : d->networks)
      if (n.value("network").toString() == network) net = &n;
    if (!net) return exBad("Choose a network", "EXCHANGE_NETWORK_REQUIRED");
    if (!net->value("withdrawEnabled").toBool()) return exBad("Withdrawals on this network are suspended", "EXCHANGE_WITHDRAW_REJECTED");
    const QString address = b.value("address").toString().trimmed();
    if (address.isEmpty()) return exBad("Enter the destination address", "EXCHANGE_DESTINATION_REQUIRED");
    if (!exAddressFits(network, address)) return exBad("Invalid destination address", "WALLET_INVALID_ADDRESS");
    const QJsonValue amountValue = b.value("amount");
    const double amount = amountValue.isDouble() ? amountValue.toDouble() : 0;
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (amount < net->value("minWithdraw").toDouble())
      return exBad(QString("The minimum withdrawal is %1 %2").arg(net->value("minWithdraw").toDouble()).arg(d->asset));
    ExHold& h = c.holds[d->asset];
    if (h.free < amount) return exBad("Insufficient balance", "EXCHANGE_WITHDRAW_REJECTED");
    h.free -= amount;
    c.transfers.prepend(ExTransfer{"withdrawal", d->asset, network, address, s->newId("0xw"), "pending", amount, exNow()});
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"status", "pending"}}}});
  });

  onConn("GET", "/bank-accounts", [](const DevRequest&, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    QJsonArray accounts;
    for (const ExBank& b : c.banks) {
      QJsonObject o{{"id", b.id},      {"iban", b.iban},         {"bankName", b.bankName}, {"owner", b.owner},
                    {"isDefault", b.isDefault}, {"status", "verified"}};
      if (b.dailyLimit > 0) {
        o.insert("dailyLimit", QString::number(b.dailyLimit, 'f', 0));
        o.insert("availableToday", QString::number(b.dailyLimit - b.usedToday, 'f', 0));
      } else {
        o.insert("availableToday", c.holds.value("TMN").free);
      }
      accounts.append(o);
    }
    return DevResponse::data(QJsonObject{{"accounts", accounts}, {"tomanBalance", c.holds.value("TMN").free}});
  });

  onConn("POST", "/fiat-withdraw", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    ExBank* bank = nullptr;
    for (ExBank& a : c.banks)
      if (b.value("bankAccountId").isDouble() && a.id == qint64(b.value("bankAccountId").toDouble())) bank = &a;
    if (!bank) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
    const double amount = b.value("amount").isDouble() ? b.value("amount").toDouble() : 0;
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (c.holds["TMN"].free < amount) return exBad("Insufficient toman balance", "EXCHANGE_WITHDRAW_REJECTED");
    if (bank->dailyLimit > 0 && bank->usedToday + amount > bank->dailyLimit)
      return exBad("This amount is over today's limit for this account", "EXCHANGE_WITHDRAW_REJECTED");
    c.holds["TMN"].free -= amount;
    bank->usedToday += amount;
    const QString code = "TRK" + QString::number(100000 + s->nextId++);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"trackingCode", code},
                                                                   {"amount", amount},
                                                                   {"fee", 0},
                                                                   {"status", "submitted"},
                                                                   {"bankAccount", QJsonObject{{"iban", bank->iban},
                                                                                               {"bankName", bank->bankName}}}}}});
  });

  onConn("POST", "/fast-toman-withdraw/operations", [s](const DevRequest& req, ExConnection& c) {
    if (!c.caps.fiatWithdrawals) return exBad("Toman withdrawals are not available here", "EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QJsonValue bankValue = b.value("bankAccountId");
    const ExBank* bank = nullptr;
    for (const ExBank& a : c.banks)
      if (bankValue.isDouble() && a.id == qint64(bankValue.toDouble())) bank = &a;
    if (!bank) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
    const double usdt = b.value("usdtAmount").isDouble() ? b.value("usdtAmount").toDouble() : 0;
    if (!(usdt > 0) || !std::isfinite(usdt)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    if (c.holds["USDT"].free < usdt) return exBad("Insufficient USDT balance", "EXCHANGE_WITHDRAW_REJECTED");
    if (usdt > kExTomanSellQty) return exBad("The market cannot absorb this amount now", "EXCHANGE_WITHDRAW_REJECTED");
    c.holds["USDT"].free -= usdt;
    ExFastOp op;
    op.id = s->newId("fw-");
    op.bankId = bank->id;
    op.usdt = usdt;
    op.toman = std::floor(usdt * exSellPrice("USDTTMN"));
    op.steps = !exScriptedSteps().isEmpty() ? exScriptedSteps()
               : bank->id == kExRecoveryBank ? kExRecoverySteps
                                              : kExFastSteps;
    op.trackingCode = "FTW" + QString::number(200000 + s->nextId++);
    op.createdAt = exNow();
    c.fastOps.prepend(op);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"operationId", op.id},
                                                                   {"status", op.status()},
                                                                   {"executedToman", op.toman},
                                                                   {"receipt", QJsonObject{{"trackingCode", ""}}}}}});
  });

  onConn("GET", "/fast-toman-withdraw/operations", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const ExFastOp& op : c.fastOps) out.append(exFastOpJson(op, c));
    return DevResponse::data(QJsonObject{{"operations", out}});
  });

  // Each status read moves the operation one step on, up to its last.
  onConn("GET", "/fast-toman-withdraw/operations/:op", [](const DevRequest& req, ExConnection& c) {
    for (ExFastOp& op : c.fastOps)
      if (op.id == req.params.value("op")) {
        if (op.step + 1 < op.steps.size()) op.step += 1;
        return DevResponse::data(exFastOpJson(op, c));
      }
    return DevResponse::error(404, "Operation not found");
  });

  onConn("POST", "/fast-toman-withdraw/operations/:op/recover", [](const DevRequest& req, ExConnection& c) {
    const QJsonValue bankValue = req.jsonObject().value("bankAccountId");
    for (ExFastOp& op : c.fastOps) {
      if (op.id != req.params.value("op")) continue;
      if (op.status() != "recovery_required" || op.recovered) return exBad("This withdrawal cannot be recovered");
      bool known = false;
      for (const ExBank& a : c.banks) known = known || (bankValue.isDouble() && a.id == qint64(bankValue.toDouble()));
      if (!known) return exBad("Choose a bank account", "EXCHANGE_BANK_ACCOUNT_REQUIRED");
      op.recovered = true;
      op.bankId = qint64(bankValue.toDouble());
      op.steps = op.steps.mid(0, op.step + 1) + QStringList{"withdrawing", "completed"};
      return DevResponse::json(201, QJsonObject{{"data", exFastOpJson(op, c)}});
    }
    return DevResponse::error(404, "Operation not found");
  });

  // ---- history, calendar, leaderboard, preferences, net worth

  onConn("GET", "/position-history", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const ExPosition& p : c.positions) {
      QJsonObject o = exPositionJson(p);
      o.insert("status", "open");
      o.insert("pnl", exUnrealized(p));
      o.insert("fee", 0);
      o.insert("funding", 0);
      o.insert("openedAt", exIso(p.openedAt));
      o.insert("exchange", c.exchange);
      o.insert("connectionId", c.id);
      o.insert("side", p.isLong ? "long" : "short");
      for (const char* key : {"unrealizedPnl", "liqPrice", "tp", "sl"}) o.remove(key);
      out.append(o);
    }
    for (const ExClosed& p : c.closed) out.append(exClosedJson(c, p));
    return DevResponse::data(QJsonObject{{"positions", out}});
  });

  // The trade journal: one entry per trade id; a PUT creates, replaces, or (empty note and no
  // tags) clears it.
  onConn("GET", "/journal", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (const QJsonObject& e : c.journal) out.append(e);
    return DevResponse::data(QJsonObject{{"entries", out}});
  });

  onConn("PUT", "/journal", [](const DevRequest& req, ExConnection& c) {
    const QJsonObject b = req.jsonObject();
    const QJsonValue tradeId = b.value("tradeId");
    const QJsonValue note = b.value("note");
    const QJsonValue tags = b.value("tags");
    if (!tradeId.isString() || tradeId.toString().isEmpty()) return exBad("tradeId is required");
    if (!note.isString() || note.toString().size() > 8000) return exBad("note must be text");
    if (!tags.isArray() || tags.toArray().size() > 12) return exBad("tags must be a list of at most 12");
    for (const QJsonValue& t : tags.toArray())
      if (!t.isString() || t.toString().isEmpty() || t.toString().size() > 24) return exBad("tags must be 1-24 characters");
    const QJsonObject entry{{"tradeId", tradeId}, {"note", note.toString().trimmed()}, {"tags", tags}};
    bool replaced = false;
    for (qsizetype i = 0; i < c.journal.size() && !replaced; ++i)
      if (c.journal[i].value("tradeId") == tradeId) {
        replaced = true;
        if (note.toString().trimmed().isEmpty() && tags.toArray().isEmpty())
          c.journal.removeAt(i);
        else
          c.journal[i] = entry;
      }
    if (!replaced && !(note.toString().trimmed().isEmpty() && tags.toArray().isEmpty())) c.journal.append(entry);
    return DevResponse::json(replaced ? 200 : 201, QJsonObject{{"data", entry}});
  });

  auto tzOf = [](const DevRequest& req) -> std::optional<int> { return req.queryInt("tzOffset", 0, -840, 840); };

  onConn("GET", "/pnl-calendar", [tzOf](const DevRequest& req, ExConnection& c) {
    const auto days = req.queryInt("days", 182, 1, 366);
    const auto tz = tzOf(req);
    if (!days || !tz) return exBad("days and tzOffset must be whole numbers");
    return DevResponse::data(QJsonObject{{"days", exCalendar({&c}, *days, *tz)}});
  });

  onConn("GET", "/pnl-calendar/:date", [tzOf](const DevRequest& req, ExConnection& c) {
    const auto tz = tzOf(req);
    const QString date = req.params.value("date");
    if (!tz || !QDate::fromString(date, Qt::ISODate).isValid()) return exBad("Give a date as year-month-day");
    return DevResponse::data(exDayDetail({&c}, date, *tz));
  });

  auto allConns = [userOf](const DevRequest& req) {
    QList<const ExConnection*> out;
    for (ExConnection& c : userOf(req).connections) {
      exSettle(c);
      out.append(&c);
    }
    return out;
  };

  server.routeAuth("GET", kExBase + "/connections/pnl-calendar", [allConns, tzOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 182, 1, 366);
    const auto tz = tzOf(req);
    if (!days || !tz) return exBad("days and tzOffset must be whole numbers");
    return DevResponse::data(QJsonObject{{"days", exCalendar(allConns(req), *days, *tz)}});
  });

  server.routeAuth("GET", kExBase + "/connections/pnl-calendar/:date", [allConns, tzOf](const DevRequest& req) {
    const auto tz = tzOf(req);
    const QString date = req.params.value("date");
    if (!tz || !QDate::fromString(date, Qt::ISODate).isValid()) return exBad("Give a date as year-month-day");
    return DevResponse::data(exDayDetail(allConns(req), date, *tz));
  });

  // The leaderboard: the sample traders and the demo user, each with a deterministic record.
  auto board = [srv](bool paper, int days) {
    QList<QJsonObject> rows;
    for (const DevUser& u : srv->state().users) {
      const int seed = int(qHash(u.username) % 97) + (paper ? 13 : 0);
      const double pnl = exRound((seed - 40) * 37.5 * days / 30.0, 2);
      // The growth line wanders around a straight climb (or fall) to the window's result.
      QJsonArray growth;
      for (int i = 0; i < 14; ++i)
        growth.append(exRound(pnl * (i + 1) / 14.0 + (((seed + i * 11) % 9) - 4) * std::abs(pnl) * 0.02, 2));
      const int traded = std::min(days, 5 + seed % 20);
      rows.append(QJsonObject{{"username", u.username}, {"avatar", u.avatar},          {"pnl", pnl},
                              {"pnlPercent", exRound(pnl / 50.0, 2)}, {"profitDays", traded * 6 / 10},
                              {"lossDays", traded - traded * 6 / 10}, {"tradedDays", traded}, {"growth", growth}});
    }
    std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a.value("pnl").toDouble() > b.value("pnl").toDouble();
    });
    for (int i = 0; i < rows.size(); ++i) rows[i].insert("rank", i + 1);
    return rows;
  };
  auto leagueOf = [](const DevRequest& req) -> std::optional<bool> {
    const QString league = req.query.queryItemValue("league");
    if (league != "paper" && league != "real") return std::nullopt;
    return league == "paper";
  };

  server.routeAuth("GET", kExBase + "/leaderboard", [board, leagueOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 30, 1, 365);
    const auto paper = leagueOf(req);
    if (!days || !paper) return exBad("days must be 1 to 365 and league paper or real");
    QJsonArray out;
    for (const QJsonObject& o : board(*paper, *days)) out.append(o);
    return DevResponse::data(QJsonObject{{"entries", out}});
  });

  server.routeAuth("GET", kExBase + "/leaderboard/user/:username", [srv, board, leagueOf](const DevRequest& req) {
    const auto days = req.queryInt("days", 30, 1, 365);
    const auto paper = leagueOf(req);
    if (!days || !paper) return exBad("days must be 1 to 365 and league paper or real");
    const QString name = req.params.value("username");
    const DevUser* target = srv->state().userByLogin(name);
    if (!target || target->username != name) return DevResponse::error(404, "Trader not found", "USER_NOT_FOUND");
    QJsonObject row;
    for (const QJsonObject& o : board(*paper, *days))
      if (o.value("username").toString() == name) row = o;
    int followers = 0;
    for (auto it = srv->state().following.begin(); it != srv->state().following.end(); ++it)
      if (it->contains(name)) ++followers;
    // One entry per day of the window. The ranking's trading days are the days that traded, its
    // wins the days in profit and its losses the days in loss, and together they add up to the
    // window's result to the cent.
    const int span = std::min(*days, 182);
    const auto whole = [&row](const char* key) { return row.value(key).toInt(); };
    const int traded = std::min(whole("tradedDays"), span);
    const int wins = std::min(whole("profitDays"), traded);
    const int losses = traded - wins;
    const qint64 resultCents = qRound64(row.value("pnl").toDouble() * 100);
    // Wins carry the result plus a margin the losses give back, so both sides stay on their side.
    const qint64 margin = 4000LL * std::max(losses, 1);
    const qint64 winCents = wins > 0 ? std::max<qint64>(resultCents, 0) + margin : 0;
    const qint64 lossCents = resultCents - winCents;
    // Which days traded: spread through the window, nudged by the name.
    QList<int> kind(span, 0);  // 0 no trade, 1 win, -1 loss
    const uint nameSeed = qHash(name);
    for (int k = 0; k < traded; ++k) {
      int at = int((qint64(k) * span / std::max(traded, 1) + nameSeed % 3) % span);
      while (kind[at] != 0) at = (at + 1) % span;
      kind[at] = ((k * 7 + int(nameSeed % 5)) % traded) < wins ? 1 : -1;
    }
    // The sides' counts are exact whatever the spread chose.
    int shownWins = int(std::count(kind.begin(), kind.end(), 1));
    for (int k = 0; k < span && shownWins != wins; ++k) {
      if (shownWins < wins && kind[k] == -1) kind[k] = 1, ++shownWins;
      else if (shownWins > wins && kind[k] == 1) kind[k] = -1, --shownWins;
    }
    // Each side's total split over its days by small weights; the last day takes the remainder.
    const auto split = [&](int side, qint64 total) {
      QList<qint64> cents(span, 0);
      qint64 weights = 0;
      for (int k = 0; k < span; ++k)
        if (kind[k] == side) weights += 1 + (nameSeed + k * 13) % 5;
      qint64 given = 0;
      int last = -1;
      for (int k = 0; k < span; ++k) {
        if (kind[k] != side) continue;
        cents[k] = total * qint64(1 + (nameSeed + k * 13) % 5) / weights;
        given += cents[k];
        last = k;
      }
      if (last >= 0) cents[last] += total - given;
      return cents;
    };
    const QList<qint64> winSplit = split(1, winCents);
    const QList<qint64> lossSplit = split(-1, lossCents);
    QJsonArray daily;
    const qint64 day = 86400000;
    for (int k = 0; k < span; ++k) {
      const qint64 cents = kind[k] == 1 ? winSplit[k] : kind[k] == -1 ? lossSplit[k] : 0;
      const int trades = kind[k] == 0 ? 0 : 1 + int((nameSeed + k) % 3);
      daily.append(QJsonObject{{"date", exDay(exNow() - (span - 1 - k) * day, 0)}, {"pnl", double(cents) / 100.0},
                               {"trades", trades}});
    }
    row.remove("growth");
    row.insert("daily", daily);
    row.insert("followersCount", followers);
    row.insert("followingCount", srv->state().following.value(target->id).size());
    row.insert("isFollowing", srv->state().following.value(req.userId).contains(name));
    row.insert("isSelf", target->id == req.userId);
    row.insert("recentIdeas", srv->state().recentIdeas(target->id));
    return DevResponse::data(row);
  });

  server.routeAuth("GET", kExBase + "/connections/alert-prefs",
                   [userOf](const DevRequest& req) { return DevResponse::data(userOf(req).alertPrefs); });

  server.routeAuth("PUT", kExBase + "/connections/alert-prefs", [userOf](const DevRequest& req) {
    const QJsonObject b = req.jsonObject();
    QJsonObject& prefs = userOf(req).alertPrefs;
    QJsonObject next = prefs;
    for (const char* key : {"enabled", "positionOpen", "positionClose", "pnlMoves", "notifyEmail", "notifyTelegram",
                            "autoBreakeven"}) {
      if (!b.contains(key)) continue;
      if (!b.value(key).isBool()) return exBad(QString("%1 must be true or false").arg(key));
      next.insert(key, b.value(key));
    }
    for (const char* key : {"pnlStepPct", "breakevenTriggerPct"}) {
      if (!b.contains(key)) continue;
      const double v = b.value(key).toDouble(-1);
      if (!b.value(key).isDouble() || v <= 0 || v > 100) return exBad(QString("%1 must be above 0 and at most 100").arg(key));
      next.insert(key, v);
    }
    prefs = next;
    return DevResponse::data(prefs);
  });

  server.routeAuth("GET", kExBase + "/networth/history", [userOf, &server](const DevRequest& req) {
    const QString range = req.query.queryItemValue("type");
    if (!exKnownRange(range)) return exBad("type must be one of 1d, 24h, 1w, 1m, 3m, 1y, all");
    // Net worth is the on-chain wallets plus every exchange account but the paper one.
    double total = server.walletsValueUsd(req.userId);
    for (ExConnection& c : userOf(req).connections) {
      exSettle(c);
      if (!c.isPaper()) total += exTotalUsd(c);
    }
    const qint64 span = range == "24h" || range == "1d" ? 86400000LL : range == "1w" ? 7 * 86400000LL
                        : range == "1m" ? 30 * 86400000LL : range == "3m" ? 90 * 86400000LL
                        : range == "1y" ? 365 * 86400000LL : 730 * 86400000LL;
    // Snapshots come when the back end records them: unevenly spaced, with a stretch of none
    // (the recorder was down) so that candles carry their opens across the gap.
    const int points = 64;
    QJsonArray out;
    for (int i = 0; i < points; ++i) {
      const double f = double(i) / (points - 1);
      if (i != points - 1 && f > 0.42 && f < 0.55) continue;
      const double jitter = i == 0 || i == points - 1 ? 0 : 0.35 * std::sin(i * 2.7) / (points - 1);
      const qint64 t = exNow() - span + qint64(span * std::clamp(f + jitter, 0.0, 1.0));
      const double wave = 1 + 0.05 * std::sin(i * 0.45) + 0.02 * std::sin(i * 1.9) - 0.1 * (points - 1 - i) / points;
      out.append(QJsonObject{{"t", double(t)}, {"usd", exRound(i == points - 1 ? total : total * wave, 2)}});
    }
    return DevResponse::data(QJsonObject{{"syncing", false}, {"type", range}, {"points", out}});
  });
}
