/*
 * Registers the exchange service's connection routes on one shared ExState and hands that state to
 * the trading, funding and history installers through ExRoutes. It also installs two callbacks
 * into DevState, openPaperPosition and copyConnections, through which other route groups reach
 * this state. Each lookup seeds an unknown user on first use with exSeedUser. The DevExchange
 * functions let tests replace the clock and script withdrawal steps.
 */
#include "routes_exchange.h"

#include "exchange_sim.h"

using namespace DevExchangeSim;

namespace DevExchange {
void setClockForTests(std::function<qint64()> now) { exClock() = std::move(now); }
qint64 now() { return exNow(); }
void scriptFastWithdraw(QStringList statuses) { exScriptedSteps() = std::move(statuses); }
}  // namespace DevExchange

void installExchangeRoutes(DevServer& server) {
  auto s = std::make_shared<ExState>();

  auto userOf = [s](const DevRequest& req) -> ExUser& {
    auto it = s->users.find(req.userId);
    if (it == s->users.end()) it = s->users.insert(req.userId, exSeedUser(*s, req.userId));
    return *it;
  };
  // Uses the user's first paper connection, settled first, and returns its id with the new
  // position's id, or nothing when the user has no paper connection.
  server.state().openPaperPosition = [s](const QString& userId, const QString& symbol, bool isLong, double qty,
                                         int leverage, bool closeAtOnce) -> std::optional<DevState::PaperOpened> {
    auto it = s->users.find(userId);
    if (it == s->users.end()) it = s->users.insert(userId, exSeedUser(*s, userId));
    for (ExConnection& c : it->connections) {
      if (!c.isPaper()) continue;
      exSettle(c);
      // A long opens at the buy price and a short at the sell price.
      const double price = isLong ? exBuyPrice(symbol) : exSellPrice(symbol);
      // Margin is notional over leverage: 0.5 at 60000 with leverage 10 gives 3000.
      const double margin = qty * price / leverage;
      // The margin comes over from the spot wallet when the futures wallet is short of it.
      if (c.futuresUsdt < margin) {
        // With 1000 in futures and a margin of 3000, spot USDT free drops by 2000 and futures
        // becomes 3000; the subtraction below then leaves 0.
        c.holds["USDT"].free -= margin - c.futuresUsdt;
        c.futuresUsdt = margin;
      }
      c.futuresUsdt -= margin;
      c.positions.append(ExPosition{s->newPositionId(), symbol, isLong, qty, price, leverage, margin, 0, 0, exNow()});
      const QString id = c.positions.last().id;
      // closeAtOnce closes the whole quantity of the position just appended at the last index.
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
        // Only the last four characters of the API key are exposed.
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
  using Handler = ExRoutes::Handler;
  // Wraps a handler so that every per-connection route shares the same lookup and the same 404.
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
    // An empty name from exNameOf marks an unknown slug.
    if (exNameOf(slug).isEmpty()) return exBad("Unknown exchange");
    ExUser& u = userOf(req);
    // A user may hold one paper account; that branch skips the key and limit checks.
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
    // The ten-connection limit counts every existing connection, paper included.
    if (u.connections.size() >= 10) return exBad("Connection limit reached", "EXCHANGE_CONNECTION_LIMIT_REACHED");
    ExConnection c;
    c.id = s->newId("cx-");
    c.exchange = slug;
    // The label is cut to 40 characters.
    c.label = body.value("label").toString().left(40);
    c.apiKey = key;
    c.caps.futures = true;
    // A new live connection starts with 100 free USDT and the futures capability, which makes it
    // eligible for copy trading.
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

  const ExRoutes routes{server, s, userOf, onConn};
  installExchangeTradingRoutes(routes);
  installExchangeFundingRoutes(routes);
  installExchangeHistoryRoutes(routes);
}
