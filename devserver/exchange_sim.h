/*
 * Simulates an exchange back end in memory: each user's connections with spot holdings, futures
 * positions, resting orders, closed-position history, transfers, bank accounts and fast toman
 * withdrawals, plus prices and an order book derived from the clock. ExState owns every user's
 * ExUser and the queue of futures closes waiting out a lag. The engine functions (exSettle,
 * exClosePosition, exCarryOutCloses) change an ExConnection in place, crediting its futures wallet
 * and its fee total. Prices come from exNow, which exClock can replace so that prices, seed times
 * and timestamps freeze or step together. Route groups receive an ExRoutes carrying the shared
 * state and lookups, and install themselves through the three install functions.
 */
#pragma once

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
#include <functional>

// Exchange service (3006): each user's exchange connections (two live-looking ones and a paper
// account) with holdings, futures positions, open orders, transfers, a moving order book and a
// small matching engine; funding (deposit addresses, withdrawals, bank accounts, toman and fast
// toman withdrawals); the P&L calendar, the leaderboard, trader profiles, alert preferences and
// the net-worth history. API keys stay here; replies carry only their last four characters.
// What the exchange routes share: the simulated accounts, the engine that moves them, their seeds
// and the reply builders. Each route group installs itself from its own file.

namespace DevExchangeSim {


// Every exchange route path starts with this prefix; kExConn appends a ":id" segment that names
// one connection.
inline const QString kExBase = "/api/3006/exchange";
inline const QString kExConn = kExBase + "/connections/:id";
// Fee is 0.1% of notional: a limit fill of 0.5 BTC at 60,000 pays 30 in the quote asset, and a
// futures close pays the same rate on its exit notional.
constexpr double kExFeeRate = 0.001;
// USDT that a new paper account starts with.
constexpr double kExPaperStart = 10000;
// Length of one price step: exPrice and the book's quantities change only when exNow crosses a
// multiple of 4,000 ms, so reads within one step agree.
constexpr qint64 kExStepMs = 4000;
// Price levels per side of a normal order book.
constexpr int kExLevels = 12;
constexpr double kExTomanSellQty = 25000;  // USDT the toman market can absorb at its price
constexpr qint64 kExRecoveryBank = 3;      // fast withdrawals to this account stop for recovery

// Replaceable time source: left empty, exNow falls back to the wall clock. Being a static inside
// an inline function, it is one shared instance for the whole program.
inline std::function<qint64()>& exClock() {
  static std::function<qint64()> clock;
  return clock;
}
// A process-wide list of step names, held the same way as exClock.
inline QStringList& exScriptedSteps() {
  static QStringList steps;
  return steps;
}
// The course of a fast toman withdrawal, one status per step. The recovery course differs only in
// its last step, recovery_required, which exFastOpJson reports with an error and a recovery offer.
inline const QStringList kExFastSteps{"submitted", "selling", "sold", "withdrawing", "completed"};
inline const QStringList kExRecoverySteps{"submitted", "selling", "sold", "withdrawing", "recovery_required"};

struct ExCatalogueEntry {
  const char* slug;
  const char* name;
};
// Slug-to-display-name table; exNameOf answers an empty name for any slug not listed here.
inline const ExCatalogueEntry kExCatalogue[] = {
    {"paper", "Paper Trading"}, {"kavosh", "Kavosh"}, {"bitunix", "Bitunix"}, {"norvex", "Norvex"}};

inline QString exNameOf(const QString& slug) {
  for (const ExCatalogueEntry& e : kExCatalogue)
    if (slug == e.slug) return e.name;
  return {};
}

// What a connection supports. The defaults describe a spot account with transfers, deposits and
// withdrawals; seeds switch on futures, internal transfers or fiat withdrawals per connection.
struct ExCaps {
  bool spot = true, futures = false, transfers = true, internalTransfers = false, deposits = true, withdrawals = true,
       fiatWithdrawals = false;
  QJsonObject toJson() const {
    return {{"spot", spot},         {"futures", futures},         {"transfers", transfers},
            {"internalTransfers", internalTransfers}, {"deposits", deposits}, {"withdrawals", withdrawals},
            {"fiatWithdrawals", fiatWithdrawals}};
  }
};

// free is spendable; locked is held by resting orders. exSettle takes a filled buy's cost out of
// the quote's locked amount and a filled sell's quantity out of the base's.
struct ExHold {
  double free = 0;
  double locked = 0;
};

// A resting limit order; price is its limit and qty is in the base asset.
struct ExOrder {
  QString id;
  QString symbol;
  QString side;  // "BUY" or "SELL"
  double price = 0;
  double qty = 0;
  qint64 createdAt = 0;
};

// An open futures position: size in base units, margin the collateral it holds, and tp or sl of 0
// meaning none is set, as exSettle only fires values above 0.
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

// A closed position as history lists it. pnl is gross; the calendar subtracts fee and funding to
// get the net.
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

// One spot order record; feeAsset is the quote asset. Seeded market orders carry price 0, and
// orders that filled nothing carry avgPrice 0.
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

// id is what ExFastOp::bankId refers to. Fast withdrawals to the account numbered kExRecoveryBank
// stop for recovery.
struct ExBank {
  qint64 id = 0;
  QString iban, bankName, owner;
  bool isDefault = false;
  double dailyLimit = 0;  // 0: none
  double usedToday = 0;
};

// steps is the whole planned course and step the index reached so far. status() answers an empty
// string once step passes the end, because QStringList::value falls back to a default.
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

// One exchange account of a user, holding everything the routes read and the engine changes for
// it.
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

  // Paper accounts are told apart only by their exchange slug.
  bool isPaper() const { return exchange == "paper"; }
  QJsonObject toJson() const {
    // Only the key's last four characters leave in replies; a key shorter than four goes out
    // whole.
    const QString hint = apiKey.right(4);
    return {{"id", id},          {"exchange", exchange}, {"exchangeName", exNameOf(exchange)}, {"label", label},
            {"apiKeyHint", hint}, {"capabilities", caps.toJson()}};
  }
};

// A user's connections and alert settings. Alerts start disabled, with a P&L step of 5% and
// automatic breakeven off.
struct ExUser {
  QList<ExConnection> connections;
  QJsonObject alertPrefs{{"enabled", false},     {"positionOpen", true},   {"positionClose", true},
                         {"pnlMoves", true},      {"pnlStepPct", 5},        {"notifyEmail", true},
                         {"notifyTelegram", true}, {"autoBreakeven", false}, {"breakevenTriggerPct", 1}};
};

// A futures close the exchange has answered and not carried out yet (DevState::closeLagMs).
struct ExPendingClose {
  int id = 0;
  QString userId;
  QString connectionId;
  QString positionId;
  double size = 0;
};

// All simulated exchange state for the run, keyed by user id.
struct ExState {
  QHash<QString, ExUser> users;
  QList<ExPendingClose> pendingCloses;  // oldest first
  int nextId = 1;
  // One counter serves every id kind, so no number repeats across prefixes within a run.
  QString newId(const QString& prefix) { return prefix + QString::number(nextId++); }
  // A new position's id: one no position holds or held, the seeded ones (named by hand) included,
  // so no two rows of an account share an identity.
  QString newPositionId() {
    // Ids are tried in counter order. If seeding the first user used numbers 1 to 3, the first
    // attempt is pos-4, which a seeded short already holds, so the loop takes pos-5. It ends
    // because the counter only grows.
    for (;;) {
      const QString id = newId(QStringLiteral("pos-"));
      if (!positionIdTaken(id)) return id;
    }
  }
  // Scans every user's open and closed positions, so the cost grows with the whole simulation's
  // history.
  bool positionIdTaken(const QString& id) const {
    for (const ExUser& u : users)
      for (const ExConnection& c : u.connections) {
        for (const ExPosition& p : c.positions)
          if (p.id == id) return true;
        for (const ExClosed& p : c.closed)
          if (p.id == id) return true;
      }
    return false;
  }
};

// ---- prices

inline qint64 exNow() { return exClock() ? exClock()() : QDateTime::currentMSecsSinceEpoch(); }
// Milliseconds as an ISO 8601 UTC string with milliseconds, the form every timestamp in replies
// takes.
inline QString exIso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// USDTTMN is priced at the fixed toman rate. Other symbols drop a USDT suffix and look up the
// sample asset. An unknown asset gives 0, and so does every price built on it.
inline double exBasePrice(const QString& symbol) {
  if (symbol == "USDTTMN") return SampleMarkets::kTomanPerUsd;
  const QString base = symbol.endsWith("USDT") ? symbol.left(symbol.size() - 4) : symbol;
  const SampleAsset* a = SampleMarkets::bySymbol(base);
  return a ? a->price : 0;
}
// The market's price now: a slow deterministic wave that moves every 4 s.
inline double exPrice(const QString& symbol) {
  // qHash modulo 1000 over 159 spans 0 to about 6.28, roughly one full turn, so different markets
  // peak at different times.
  const double base = exBasePrice(symbol);
  const qint64 step = exNow() / kExStepMs;
  const double phase = double(qHash(symbol) % 1000) / 159.0;
  // Keeps the price within ±0.4% of base. The step modulo 100000 keeps the sine's argument
  // bounded.
  return base * (1 + 0.004 * std::sin(double(step % 100000) * 0.37 + phase));
}
// Decimals by magnitude: 65,000 gets 2, 3.5 gets 4, 0.5 gets 6.
inline int exPricePrecision(double price) { return price >= 1000 ? 2 : price >= 1 ? 4 : 6; }
// Rounds half away from zero: exRound(1.23456, 2) scales to 123.456, rounds to 123 and answers
// 1.23.
inline double exRound(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}
// Buy is 0.02% above the market and sell 0.02% below, a spread of 0.04%.
inline double exBuyPrice(const QString& s) { return exPrice(s) * 1.0002; }
inline double exSellPrice(const QString& s) { return exPrice(s) * 0.9998; }
// Symbols without a USDT suffix take their first four characters as the base, so USDTTMN gives
// USDT; exQuoteOf answers TMN for such symbols.
inline QString exBaseOf(const QString& symbol) { return symbol.endsWith("USDT") ? symbol.left(symbol.size() - 4) : symbol.left(4); }
inline QString exQuoteOf(const QString& symbol) { return symbol.endsWith("USDT") ? QString("USDT") : QString("TMN"); }
// USD value of one unit. TMN uses the fixed rate, other assets the live USDT price, and an unknown
// asset 0, which leaves it out of exTotalUsd.
inline double exUsd(const QString& asset) {
  if (asset == "USDT") return 1;
  if (asset == "TMN") return 1 / SampleMarkets::kTomanPerUsd;
  const SampleAsset* a = SampleMarkets::bySymbol(asset);
  return a ? exPrice(asset + "USDT") : 0;
}

// Up to 40 USDT markets in sample order, skipping USDT, USDC and unranked assets; toman accounts
// also get USDTTMN at the head.
inline QStringList exMarketList(bool toman) {
  QStringList out;
  for (const SampleAsset& a : SampleMarkets::assets()) {
    if (a.symbol == "USDT" || a.symbol == "USDC" || !a.rank) continue;
    out.append(a.symbol + "USDT");
    if (out.size() == 40) break;
  }
  // BTCUSDT is not first, so a picker that assumes it is shows its fault.
  if (out.size() > 2 && out.first() == "BTCUSDT") out.move(0, 2);
  // Prepended after the move, so on toman accounts BTCUSDT sits at index 3 rather than 2.
  if (toman) out.prepend("USDTTMN");
  return out;
}

// The last market of the list.
inline QString exThinMarket() { return exMarketList(false).last(); }

// A book of asks above the buy price and bids below the sell price. Each level steps 0.05% further
// out, and totals are running sums of quantity.
inline QJsonObject exBookJson(const QString& symbol) {
  const double buy = exBuyPrice(symbol), sell = exSellPrice(symbol);
  const int decimals = exPricePrecision(buy);
  QJsonArray asks, bids;
  double askTotal = 0, bidTotal = 0, bidQty = 0;
  // One quiet market has a thin book: three bids and two asks.
  const bool thin = symbol == exThinMarket();
  for (int i = 0; i < kExLevels; ++i) {
    // The thin market stops after three levels, and its asks are appended only for the first two.
    if (thin && i >= 3) break;
    // Quantity runs from 0.5 to 4.4 in steps of 0.1. It shifts by one tenth per level and per
    // price step, so the book moves along with the price.
    const double qty = exRound(0.5 + ((qHash(symbol) + i * 7 + exNow() / kExStepMs) % 40) / 10.0, 4);
    const double ask = exRound(buy * (1 + 0.0005 * i), decimals);
    const double bid = exRound(sell * (1 - 0.0005 * i), decimals);
    askTotal += qty;
    bidTotal += qty;
    bidQty += qty;
    if (!thin || i < 2) asks.append(QJsonObject{{"price", ask}, {"quantity", qty}, {"total", exRound(askTotal, 4)}});
    bids.append(QJsonObject{{"price", bid}, {"quantity", qty}, {"total", exRound(bidTotal, 4)}});
  }
  // The toman market reports a fixed sell capacity instead of the summed bid quantity.
  const double sellQty = symbol == "USDTTMN" ? kExTomanSellQty : bidQty;
  return {{"symbol", symbol},     {"buyPrice", exRound(buy, decimals)}, {"sellPrice", exRound(sell, decimals)},
          {"buyQty", exRound(askTotal, 4)}, {"sellQty", sellQty}, {"asks", asks}, {"bids", bids}};
}

// ---- the engine

inline double exMark(const ExPosition& p) { return exPrice(p.symbol); }
// A long of 0.01 at entry 60,000 with mark 61,000 gives +10; the same short gives −10.
inline double exUnrealized(const ExPosition& p) { return (exMark(p) - p.entry) * p.size * (p.isLong ? 1 : -1); }
// Entry 100 at 10x gives a liquidation price of 100 × 0.905 = 90.5 for a long and 100 × 1.095 =
// 109.5 for a short, a 0.5% buffer inside the bare margin distance.
inline double exLiq(const ExPosition& p) {
  return p.isLong ? p.entry * (1 - 1.0 / p.leverage + 0.005) : p.entry * (1 + 1.0 / p.leverage - 0.005);
}

// Prepends, which keeps trades newest first; the fee asset is the symbol's quote.
inline void exAddTrade(ExConnection& c, const ExOrder& o, const QString& type, const QString& status, double avg,
                double filled, double fee) {
  c.trades.prepend(ExTrade{o.id, o.symbol, o.side, type, status, o.price, avg, o.qty, filled, fee, exQuoteOf(o.symbol),
                           exNow()});
}

// Closes size of position index at the current mark and credits the futures wallet with the
// released margin plus P&L minus fee. A size above the position's is cut down to a full close.
inline void exClosePosition(ExConnection& c, int index, double size) {
  ExPosition& p = c.positions[index];
  size = std::min(size, p.size);
  const double exit = exMark(p);
  const double pnl = (exit - p.entry) * size * (p.isLong ? 1 : -1);
  const double fee = exit * size * kExFeeRate;
  // Margin is released pro rata: closing 1 of 2 units of a position holding 100 margin returns 50.
  const double marginBack = p.margin * size / p.size;
  c.futuresUsdt += marginBack + pnl - fee;
  c.feesPaid += fee;
  // The record keeps the position's own id under the default "tradeId" key, with funding 0 and the
  // close time now.
  c.closed.prepend(ExClosed{p.id, p.symbol, p.isLong, size, p.entry, exit, double(p.leverage), pnl, fee, 0, p.openedAt,
                            exNow()});
  p.margin -= marginBack;
  p.size -= size;
  // The threshold absorbs floating-point remainders of a full close. p refers into the list, so
  // nothing may use it after the removal.
  if (p.size <= 1e-12) c.positions.removeAt(index);
}

// What of a position the closes still waiting for the exchange will take.
inline double exPendingSize(const ExState& s, const QString& connectionId, const QString& positionId) {
  // Sums every queued close for this position, letting a caller tell how much of it is already
  // spoken for.
  double size = 0;
  for (const ExPendingClose& p : s.pendingCloses)
    if (p.connectionId == connectionId && p.positionId == positionId) size += p.size;
  return size;
}

// Carries out the waiting close `id` (every one when id is 0), on what is left of its position.
inline void exCarryOutCloses(ExState& s, int id = 0) {
  // Walks the queue by index because entries are removed along the way; an id of 0 carries out
  // every entry.
  for (qsizetype i = 0; i < s.pendingCloses.size();) {
    const ExPendingClose p = s.pendingCloses[i];
    if (id != 0 && p.id != id) {
      ++i;
      continue;
    }
    // The entry is removed before its target is looked up, so a close whose user, connection or
    // position is gone is simply dropped.
    s.pendingCloses.removeAt(i);
    auto user = s.users.find(p.userId);
    if (user == s.users.end()) continue;
    for (ExConnection& c : user->connections) {
      if (c.id != p.connectionId) continue;
      for (int k = 0; k < c.positions.size(); ++k)
        if (c.positions[k].id == p.positionId) {
          // exClosePosition clamps to what is left, so when earlier closes have shrunk the
          // position, a later one closes only the rest.
          exClosePosition(c, k, p.size);
          break;
        }
    }
  }
}

// Fills resting limit orders the price has crossed and fires stored take-profits and stop-losses.
inline void exSettle(ExConnection& c) {
  // Iterates backwards so that removeAt does not skip the order after a filled one.
  for (int i = c.orders.size() - 1; i >= 0; --i) {
    const ExOrder o = c.orders[i];
    const bool buy = o.side == "BUY";
    // A buy fills once the buy price falls to its limit or below; a sell once the sell price
    // reaches its limit or above.
    const bool crossed = buy ? exBuyPrice(o.symbol) <= o.price : exSellPrice(o.symbol) >= o.price;
    if (!crossed) continue;
    const QString base = exBaseOf(o.symbol), quote = exQuoteOf(o.symbol);
    // Fills at the limit price, not the market. The fee is charged in the quote asset, from free
    // funds on a buy and from the proceeds on a sell.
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
  // Runs after the order pass. A position whose take-profit or stop-loss the mark has reached is
  // closed in full at the mark.
  for (int i = c.positions.size() - 1; i >= 0; --i) {
    const ExPosition& p = c.positions[i];
    const double mark = exMark(p);
    const bool tpHit = p.tp > 0 && (p.isLong ? mark >= p.tp : mark <= p.tp);
    const bool slHit = p.sl > 0 && (p.isLong ? mark <= p.sl : mark >= p.sl);
    if (tpHit || slHit) exClosePosition(c, i, p.size);
  }
}

// Equity in USD: the futures wallet, every spot holding free and locked at exUsd, and each
// position's margin plus unrealized P&L.
inline double exTotalUsd(const ExConnection& c) {
  double total = c.futuresUsdt;
  for (auto it = c.holds.begin(); it != c.holds.end(); ++it) total += (it->free + it->locked) * exUsd(it.key());
  for (const ExPosition& p : c.positions) total += p.margin + exUnrealized(p);
  return total;
}

// ---- seeds

inline ExConnection exPaper(ExState& s) {
  // A fresh paper account: futures and internal transfers on, deposits, withdrawals and external
  // transfers off, and only USDT markets.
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

// Seeds 60 closed positions, each of about 1,000 notional at 5x. They run newest first, from one
// day back to about half a year, and the seed varies symbols and outcomes per account.
inline void exSeedHistory(ExConnection& c, int seed) {
  // Closed positions over the last half year, for the position history and the calendar.
  const qint64 day = 86400000;
  const qint64 now = exNow();
  const QStringList symbols{"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"};
  for (int i = 0; i < 60; ++i) {
    const QString sym = symbols[(i + seed) % symbols.size()];
    // Entries sit between 4% below and 4% above base. For i 0 and seed 1: ETHUSDT, entry at 97% of
    // base, long, move −1.2%.
    const double entry = exBasePrice(sym) * (1 + 0.01 * ((i * 7 + seed) % 9 - 4));
    const bool isLong = (i + seed) % 3 != 0;
    const double move = 0.012 * ((i * 5 + seed * 3) % 11 - 4);
    const double exit = entry * (1 + move);
    const double size = exRound(1000 / entry, 6);
    const double pnl = (exit - entry) * size * (isLong ? 1 : -1);
    // Each close is three days before the previous one, shifted by 0 to 4 hours.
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
    // Overrides the opening time set above, making this record a multi-day hold.
    if (i % 10 == 8) p.openedAt = closedAt - qint64(2 + i % 3) * 86400000;
    c.closed.append(p);
  }
}

// Past spot orders: more than a page of BTCUSDT (filled, cancelled, partly filled) and a few others.
inline void exSeedTrades(ExConnection& c) {
  // Fourteen BTCUSDT orders five hours apart, cycling filled, canceled and partly filled statuses,
  // then four ETH or SOL fills seven hours apart.
  const qint64 now = exNow();
  const QStringList statuses{"FILLED", "FILLED", "CANCELED", "FILLED", "PARTIALLY_FILLED"};
  for (int i = 0; i < 14; ++i) {
    const QString sym = "BTCUSDT";
    const double price = exRound(exBasePrice(sym) * (1 + 0.004 * ((i * 3) % 7 - 3)), 2);
    const QString status = statuses[i % statuses.size()];
    const double qty = exRound(0.001 * (1 + i % 4), 6);
    // A canceled order filled nothing and a partly filled one half its quantity; every third order
    // is a market order with no limit price.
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
  // The two runs interleave in time, so sorting restores newest first.
  std::sort(c.trades.begin(), c.trades.end(), [](const ExTrade& a, const ExTrade& b) { return a.time > b.time; });
}

// Must run after exSeedHistory. Its wins close 4 to 20 hours ago, and the newest history record is
// a day old, so inserting at the front keeps the list newest first.
inline void exSeedMilestones(ExConnection& c) {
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
    // Inserting at index i keeps the wins in table order ahead of the older history. All are longs
    // with positive moves, so each is a win.
    c.closed.insert(i, ExClosed{QString("ph-win-%1").arg(i), w.symbol, true, size, entry, exit, w.leverage,
                                exRound((exit - entry) * size, 2), exRound(exit * size * kExFeeRate, 4), 0,
                                closedAt - w.heldHours * hour, closedAt});
  }
}

// The second demo account starts without a paper account, so "Paper Trading" creates one.
inline ExUser exSeedUser(ExState& s, const QString& userId) {
  // Seeds one user's three connections, or two for the second-factor demo user, all deterministic
  // relative to exNow.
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
  // Positions carry hand-written ids, which is why newPositionId checks for collisions. Each
  // margin is entry × size ÷ leverage.
  toman.positions = {ExPosition{"pos-1", "BTCUSDT", true, 0.01, exBasePrice("BTCUSDT") * 0.98, 10,
                                exBasePrice("BTCUSDT") * 0.98 * 0.01 / 10, exBasePrice("BTCUSDT") * 1.2,
                                exBasePrice("BTCUSDT") * 0.9, now - 7200000},
                     ExPosition{"pos-2", "ETHUSDT", false, 0.5, exBasePrice("ETHUSDT") * 1.01, 5,
                                exBasePrice("ETHUSDT") * 1.01 * 0.5 / 5, 0, 0, now - 3600000}};
  // The resting sell sits 50% above the price, so exSettle leaves it open.
  toman.orders = {ExOrder{"ord-1", "ETHUSDT", "SELL", exRound(exBasePrice("ETHUSDT") * 1.5, 2), 0.1, now - 600000}};
  toman.transfers = {ExTransfer{"deposit", "USDT", "TRC20", "TQ4dYx9cV1mZ3bN8kLp2wR7sT6uH5jE4fG", "0xa11ce", "completed",
                                1500, now - 3 * 86400000},
                     ExTransfer{"withdrawal", "BTC", "BTC", "bc1qdemo0000000000000000000000000000000", "0xb0b",
                                "completed", 0.01, now - 6 * 86400000}};
  exSeedHistory(toman, 1);
  exSeedTrades(toman);
  exSeedMilestones(toman);
  // Notes refer to seeded records by id: ph-1-n come from exSeedHistory with seed 1, and ph-win-n
  // from exSeedMilestones.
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
  // An unlabeled connection, so replies carry an empty label.
  intl.label = "";
  intl.apiKey = "bx-demo-key-93LA";
  intl.caps.futures = true;
  intl.holds = {{"USDT", {5200, 0}}, {"BTC", {0.12, 0}}, {"SOL", {14, 0}}, {"XRP", {900, 0}}};
  intl.futuresUsdt = 3000;
  intl.marketSymbols = exMarketList(false);
  // The XRP short sets markUnknown, so its reply shows a mark price of 0.
  intl.positions = {ExPosition{"pos-3", "SOLUSDT", true, 10, exBasePrice("SOLUSDT") * 0.97, 3,
                               exBasePrice("SOLUSDT") * 0.97 * 10 / 3, 0, exBasePrice("SOLUSDT") * 0.8, now - 86400000},
                    ExPosition{"pos-4", "XRPUSDT", false, 400, exBasePrice("XRPUSDT") * 1.03, 4,
                               exBasePrice("XRPUSDT") * 1.03 * 400 / 4, exBasePrice("XRPUSDT") * 0.85,
                               exBasePrice("XRPUSDT") * 1.12, now - 5400000, true}};
  intl.transfers = {ExTransfer{"deposit", "SOL", "SOL", "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin", "5sig",
                               "completed", 14, now - 2 * 86400000}};
  exSeedHistory(intl, 2);
  u.connections.append(intl);

  // The second-factor demo user gets no paper account.
  if (userId == "u-demo2fa") return u;
  ExConnection paper = exPaper(s);
  paper.holds["BTC"] = ExHold{0.02, 0};
  // The USDT is cut by the BTC's base-price cost, so the account starts worth about the paper
  // starting amount.
  paper.holds["USDT"] = ExHold{kExPaperStart - 0.02 * exBasePrice("BTCUSDT"), 0};
  exSeedHistory(paper, 3);
  // The fees of the seeded trades are fees paid: the statistics say what the history shows.
  for (const ExClosed& p : paper.closed) paper.feesPaid += p.fee;
  u.connections.append(paper);
  return u;
}

// ---- replies

inline DevResponse exNotFound() { return DevResponse::error(404, "Exchange connection not found", "EXCHANGE_CONNECTION_NOT_FOUND"); }
// A 400 reply with an optional machine-readable code.
inline DevResponse exBad(const QString& message, const QString& code = {}) { return DevResponse::error(400, message, code); }

// Open position as replies carry it. Unrealized P&L and the liquidation price are computed even
// when the mark is reported as 0.
inline QJsonObject exPositionJson(const ExPosition& p) {
  return {{"tradeId", p.id},          {"symbol", p.symbol},   {"side", p.isLong ? "long" : "short"},
          {"size", p.size},           {"entryPrice", p.entry}, {"markPrice", p.markUnknown ? 0 : exMark(p)},
          {"unrealizedPnl", exUnrealized(p)}, {"leverage", p.leverage}, {"liqPrice", exLiq(p)},
          {"tp", p.tp},               {"sl", p.sl}};
}

// Closed position as replies carry it. The exit price goes out as markPrice; the id, the opening
// time and the estimate flag appear only when set.
inline QJsonObject exClosedJson(const ExConnection& c, const ExClosed& p) {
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

// A positive finite number given either as a JSON number or as a numeric string: "2.5" gives 2.5,
// while "abc", 0, −1 or infinity give nothing.
inline std::optional<double> exPositive(const QJsonValue& v) {
  bool ok = false;
  const double d = v.isDouble() ? v.toDouble() : v.toString().toDouble(&ok);
  if (v.isDouble()) ok = true;
  if (!ok || !std::isfinite(d) || d <= 0) return std::nullopt;
  return d;
}

// The local day of an instant at the client's offset (minutes east of UTC).
inline QString exDay(qint64 ms, int tzOffset) {
  // Shifts the instant by the offset and takes the UTC date: 23:30 UTC at offset 60 falls on the
  // next day.
  return QDateTime::fromMSecsSinceEpoch(ms + qint64(tzOffset) * 60000, Qt::UTC).date().toString(Qt::ISODate);
}

// Net P&L and trade count per local day over the last days days, counting today. Only days with
// closes appear, in ascending date order from the map.
inline QJsonArray exCalendar(const QList<const ExConnection*>& conns, int days, int tz) {
  QMap<QString, QPair<double, int>> byDay;
  const QString first = exDay(exNow() - qint64(days - 1) * 86400000, tz);
  for (const ExConnection* c : conns)
    for (const ExClosed& p : c->closed) {
      const QString d = exDay(p.closedAt, tz);
      // ISO dates compare correctly as strings, so the string comparison filters by date.
      if (d < first) continue;
      byDay[d].first += p.pnl - p.fee - p.funding;
      byDay[d].second += 1;
    }
  QJsonArray out;
  for (auto it = byDay.begin(); it != byDay.end(); ++it)
    out.append(QJsonObject{{"date", it.key()}, {"pnl", exRound(it->first, 2)}, {"trades", it->second}});
  return out;
}

// Every close on one local day, with net and gross P&L; fee and funding are summed unrounded.
inline QJsonObject exDayDetail(const QList<const ExConnection*>& conns, const QString& date, int tz) {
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

// Per asset, its networks with deposit address, memo, minimums, fee and on/off switches. Some
// networks have deposits or withdrawals switched off, and one has an empty address.
inline QList<ExAssetDef> exAssetDefs() {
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
inline bool exAddressFits(const QString& network, const QString& address) {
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
  // A network with no pattern accepts any address; the anchors make a pattern match the whole
  // string.
  return it == forms.end() || it->match(address).hasMatch();
}

// Case-insensitive lookup that points into defs, so the list must outlive the pointer.
inline const ExAssetDef* exAsset(const QList<ExAssetDef>& defs, const QString& asset) {
  for (const ExAssetDef& d : defs)
    if (asset.compare(d.asset, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

// Fast withdrawal as replies carry it. The tracking code appears only once completed, and recovery
// is offered only while recovery_required and not yet recovered.
inline QJsonObject exFastOpJson(const ExFastOp& op, const ExConnection& c) {
  QString bankName;
  // The last bank with the id wins; a removed bank leaves the name empty.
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

// The range names history queries accept.
inline bool exKnownRange(const QString& r) { return QStringList{"1d", "24h", "1w", "1m", "3m", "1y", "all"}.contains(r); }


// The state and the lookups every route group of the exchange service works through.
struct ExRoutes {
  // The server the route groups register with.
  DevServer& server;
  // Shared by every route group, so all of them see one simulation.
  std::shared_ptr<ExState> s;
  // The user of the request, seeded on first sight.
  std::function<ExUser&(const DevRequest&)> userOf;
  using Handler = std::function<DevResponse(const DevRequest&, ExConnection&)>;
  // A route under one of the user's connections; 404 for a connection that is not theirs.
  std::function<void(const QString& method, const QString& rest, Handler h)> onConn;
};

// Each installer registers one route group through r, and all of them share r.s.
void installExchangeTradingRoutes(const ExRoutes& r);
void installExchangeFundingRoutes(const ExRoutes& r);
void installExchangeHistoryRoutes(const ExRoutes& r);

}  // namespace DevExchangeSim
