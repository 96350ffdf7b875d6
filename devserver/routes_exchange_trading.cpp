/*
 * Registers the account-read and trading routes of the development exchange through onConn on the
 * addressed ExConnection. Spot limit orders move funds from free to locked and are kept in
 * c.orders. Market orders fill at once at exBuyPrice or exSellPrice, charge kExFeeRate and are
 * logged with exAddTrade, while cancelling a limit order moves its locked funds back. Futures
 * opens take margin plus fee from futuresUsdt; closes run at once or, when the server's closeLagMs
 * is not zero, wait in s->pendingCloses for a timer or the carryOutCloses hook. Paper accounts add
 * stats, a reset and an internal spot/futures transfer.
 */
#include <QTimer>

#include "exchange_sim.h"

// The exchange service's account reads and trading: balances, positions, orders, transfers.

namespace DevExchangeSim {

void installExchangeTradingRoutes(const ExRoutes& r) {
  // Captured by value by the handlers that need it, which keeps the shared state alive with them.
  const std::shared_ptr<ExState>& s = r.s;
  const auto& onConn = r.onConn;

  // ---- account reads

  onConn("GET", "/balances", [](const DevRequest&, ExConnection& c) {
    QJsonArray out;
    for (auto it = c.holds.begin(); it != c.holds.end(); ++it) {
      const double total = it->free + it->locked;
      // Assets with a zero or negative total are left out; valueUsd is the total times exUsd's
      // price.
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
    // Without a symbol, every open order is listed. c.orders only ever receives limit orders in
    // these routes, so each is reported as LIMIT and NEW.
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
      // USDTTMN shows 2 amount decimals and 0 price decimals. Other markets show 5 amount decimals
      // at a price of 1000 or more and 2 otherwise, with the price precision from
      // exPricePrecision; an unknown base asset reports a change of 0.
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
    // Connections of one named exchange must give a market symbol; all others accept an empty
    // filter.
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
    // Side and type are upper-cased, so "buy" and "Buy" both pass the check below.
    const QString symbol = b.value("symbol").toString(), side = b.value("side").toString().toUpper(),
                  type = b.value("type").toString().toUpper();
    if (!c.marketSymbols.contains(symbol)) return exBad("Unknown market", "EXCHANGE_INVALID_MARKET_SYMBOL");
    if ((side != "BUY" && side != "SELL") || (type != "MARKET" && type != "LIMIT"))
      return exBad("Order was rejected", "EXCHANGE_ORDER_REJECTED");
    const auto qty = exPositive(b.value("quantity"));
    if (!qty) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    const QString base = exBaseOf(symbol), quote = exQuoteOf(symbol);
    // The price stays 0 until the limit or market branch sets it.
    ExOrder o{s->newId("ord-"), symbol, side, 0, *qty, exNow()};
    if (type == "LIMIT") {
      const auto price = exPositive(b.value("price"));
      if (!price) return exBad("A limit order needs a price", "EXCHANGE_ORDER_PRICE_REQUIRED");
      o.price = *price;
      if (side == "BUY") {
        const double cost = *qty * *price;
        // The check leaves room for the fee, but only the cost is locked: qty 2 at 100 needs free
        // quote of 200*(1+kExFeeRate) and locks 200.
        if (c.holds[quote].free < cost * (1 + kExFeeRate)) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
        c.holds[quote].free -= cost;
        c.holds[quote].locked += cost;
      } else {
        if (c.holds[base].free < *qty) return exBad("Insufficient balance", "EXCHANGE_ORDER_REJECTED");
        c.holds[base].free -= *qty;
        c.holds[base].locked += *qty;
      }
      c.orders.append(o);
      // exSettle runs right after the order is added, before the reply is sent.
      exSettle(c);
      return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"orderId", o.id}}}});
    }
    const double price = side == "BUY" ? exBuyPrice(symbol) : exSellPrice(symbol);
    o.price = price;
    // The fee is charged on the notional. A buy of 0.5 at 60000 costs 30000 plus 30000*kExFeeRate
    // of quote, and a sell of the same size receives 30000 minus that fee.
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
    // feesPaid accumulates across trades and is reported by the paper stats route.
    c.feesPaid += fee;
    exAddTrade(c, o, "MARKET", "FILLED", price, *qty, fee);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"orderId", o.id}}}});
  });

  onConn("DELETE", "/orders/:orderId", [](const DevRequest& req, ExConnection& c) {
    const QString id = req.params.value("orderId");
    for (int i = 0; i < c.orders.size(); ++i) {
      // Copied rather than referenced, so o stays valid through exAddTrade and after removeAt.
      const ExOrder o = c.orders[i];
      if (o.id != id) continue;
      if (o.side == "BUY") {
        // Releases exactly qty*price, the amount the limit buy locked; a sell releases qty of the
        // base asset.
        c.holds[exQuoteOf(o.symbol)].locked -= o.qty * o.price;
        c.holds[exQuoteOf(o.symbol)].free += o.qty * o.price;
      } else {
        c.holds[exBaseOf(o.symbol)].locked -= o.qty;
        c.holds[exBaseOf(o.symbol)].free += o.qty;
      }
      // Logged as CANCELED with zero price, quantity and fee.
      exAddTrade(c, o, "LIMIT", "CANCELED", 0, 0, 0);
      c.orders.removeAt(i);
      return DevResponse::data(QJsonObject{{"orderId", id}});
    }
    return DevResponse::error(404, "Order not found", "EXCHANGE_ORDER_CANCEL_FAILED");
  });

  DevServer* server = &r.server;
  // Lets code holding only the server state carry out queued closes.
  server->state().carryOutCloses = [s] { exCarryOutCloses(*s); };
  onConn("POST", "/futures/orders", [s, server](const DevRequest& req, ExConnection& c) {
    if (!c.caps.futures) return exBad("Futures are not available here", "EXCHANGE_FUTURES_UNSUPPORTED");
    const QJsonObject b = req.jsonObject();
    const QString symbol = b.value("symbol").toString(), side = b.value("side").toString().toUpper(),
                  tradeSide = b.value("tradeSide").toString().toUpper();
    if (!c.marketSymbols.contains(symbol) || symbol == "USDTTMN")
      return exBad("Unknown market", "EXCHANGE_INVALID_MARKET_SYMBOL");
    const auto qty = exPositive(b.value("qty"));
    // A bad quantity and a bad side give the same rejection.
    if (!qty || (side != "BUY" && side != "SELL")) return exBad("Futures order was rejected", "EXCHANGE_ORDER_REJECTED");
    const bool isLong = side == "BUY";
    // The side offsets the position: SELL closes a long and BUY closes a short. The size left
    // after queued closes must exceed 1e-12.
    if (tradeSide == "CLOSE") {
      // A close names a market and a side: it takes the first such position that closes still
      // waiting for the exchange do not already take whole.
      for (int i = 0; i < c.positions.size(); ++i)
        if (c.positions[i].symbol == symbol && c.positions[i].isLong != isLong &&
            c.positions[i].size - exPendingSize(*s, c.id, c.positions[i].id) > 1e-12) {
          // On the thin book a market close fills only what the book holds on the other side; the
          // rest of the position stays open, as an exchange leaves it.
          double fill = *qty;
          // Depth sums the asks when closing a short and the bids when closing a long; for
          // example, a close of 5 against 3 on that side fills 3.
          if (symbol == exThinMarket()) {
            double depth = 0;
            for (const QJsonValue level : exBookJson(symbol).value(isLong ? "asks" : "bids").toArray())
              depth += level.toObject().value("quantity").toDouble();
            fill = std::min(fill, depth);
          }
          // A lag of 0 closes now. A positive lag queues the close and arms a timer, while a
          // negative lag only queues it, leaving it to the carryOutCloses hook.
          const int lag = server->state().closeLagMs;
          if (lag == 0) {
            exClosePosition(c, i, fill);
          } else {
            // Answered now, carried out later: until then the positions list it as it was.
            const int id = s->nextId++;
            s->pendingCloses.append(ExPendingClose{id, req.userId, c.id, c.positions[i].id, fill});
            // With server as the context object, the timer's call is dropped if the server is
            // destroyed first; capturing s keeps the queue alive until then.
            if (lag > 0) QTimer::singleShot(lag, server, [s, id] { exCarryOutCloses(*s, id); });
          }
          // The reply is the same whether the close ran, was queued or filled only part of the
          // position.
          return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"closed", true}}}});
        }
      return exBad("No open position to close", "EXCHANGE_ORDER_REJECTED");
    }
    // Only OPEN and CLOSE are accepted; anything else, including an empty value, is refused.
    if (tradeSide != "OPEN") return exBad("Futures order was rejected", "EXCHANGE_ORDER_REJECTED");
    const QJsonValue lev = b.value("leverage");
    // Leverage is optional. If sent, it must be a number from 1 to 125 and fractions are
    // truncated, so 2.9 gives 2; when absent it is 1.
    if (!lev.isUndefined() && (!lev.isDouble() || lev.toDouble() < 1 || lev.toDouble() > 125))
      return exBad("Leverage must be between 1 and 125", "EXCHANGE_ORDER_REJECTED");
    const int leverage = lev.isDouble() ? int(lev.toDouble()) : 1;
    // A limit price replaces the market price, but the position still opens at once at that price.
    double price = isLong ? exBuyPrice(symbol) : exSellPrice(symbol);
    if (b.value("type").toString().toUpper() == "LIMIT") {
      const auto limit = exPositive(b.value("price"));
      if (!limit) return exBad("A limit order needs a price", "EXCHANGE_ORDER_PRICE_REQUIRED");
      price = *limit;
    }
    // Margin is the notional divided by leverage, while the fee is on the full notional: qty 0.1
    // at 60000 with leverage 10 has a notional of 6000 and a margin of 600.
    const double margin = *qty * price / leverage, fee = *qty * price * kExFeeRate;
    if (c.futuresUsdt < margin + fee) return exBad("Insufficient margin", "EXCHANGE_ORDER_REJECTED");
    c.futuresUsdt -= margin + fee;
    c.feesPaid += fee;
    c.positions.append(ExPosition{s->newPositionId(), symbol, isLong, *qty, price, leverage, margin, 0, 0, exNow()});
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"positionId", c.positions.last().id}}}});
  });

  onConn("POST", "/positions/tpsl", [](const DevRequest& req, ExConnection& c) {
    const QJsonObject b = req.jsonObject();
    const QJsonValue tp = b.value("tpPrice"), sl = b.value("slPrice");
    // At least one of the two must be a number; a field that is not a number then resets that
    // level to 0.
    if (!tp.isDouble() && !sl.isDouble()) return exBad("Give a take-profit or a stop-loss", "EXCHANGE_TP_OR_SL_REQUIRED");
    for (ExPosition& p : c.positions)
      if (p.id == b.value("positionId").toString() && p.symbol == b.value("symbol").toString()) {
        // Kept on the market's tick, as an exchange keeps them.
        const int decimals = exPricePrecision(exPrice(p.symbol));
        p.tp = tp.isDouble() ? exRound(tp.toDouble(), decimals) : 0;
        p.sl = sl.isDouble() ? exRound(sl.toDouble(), decimals) : 0;
        return DevResponse::data(exPositionJson(p));
      }
    // An unmatched position id or symbol gets this error.
    return exBad("Position not found", "EXCHANGE_POSITION_FIELDS_REQUIRED");
  });

  onConn("GET", "/paper/stats", [](const DevRequest&, ExConnection& c) {
    if (!c.isPaper()) return exBad("Not a paper account", "EXCHANGE_NOT_PAPER_ACCOUNT");
    double margin = 0, realized = 0;
    for (const ExPosition& p : c.positions) margin += p.margin;
    // The realized result is each closed trade's pnl net of its fee.
    for (const ExClosed& p : c.closed) realized += p.pnl - p.fee;
    const double equity = exTotalUsd(c);
    // totalPnl and its percent compare current equity with kExPaperStart.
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
    // Spot holds are reset to kExPaperStart USDT, and the futures wallet, orders, positions,
    // history and fees are cleared; c.transfers is not touched.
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

  // Moves USDT between the spot free balance and futuresUsdt, and replies with both balances after
  // the move.
  onConn("POST", "/paper/transfer", [](const DevRequest& req, ExConnection& c) {
    if (!c.isPaper()) return exBad("Not a paper account", "EXCHANGE_NOT_PAPER_ACCOUNT");
    const QJsonObject b = req.jsonObject();
    const QJsonValue amountValue = b.value("amount");
    const double amount = amountValue.isDouble() ? amountValue.toDouble() : 0;
    const QString direction = b.value("direction").toString();
    if (!(amount > 0) || !std::isfinite(amount)) return exBad("Amount must be positive", "EXCHANGE_AMOUNT_MUST_BE_POSITIVE");
    // Only "toFutures" and "toSpot" are accepted; the amount is checked first, so a bad amount is
    // reported before a bad direction.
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

}

}  // namespace DevExchangeSim
