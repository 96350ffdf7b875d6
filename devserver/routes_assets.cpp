/*
 * Serves the asset service. Public routes page, search and sort the sample market list and report
 * sparklines, prices, fiat rates, a market overview and fear-and-greed history. All of these are
 * computed fresh from SampleMarkets on each request. Per-user watchlists and price alerts live in
 * one MarketState. Every authenticated route lambda captures that state through a shared_ptr copy,
 * so it outlives installAssetRoutes and is shared by all of them. The state starts seeded with
 * data for "u-demo" and is never persisted.
 */
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "dev_server.h"
#include "routes.h"
#include "sample_markets.h"

// Asset service (3004): the market list, series, prices, fiat rates, overview, fear and greed,
// and each user's watchlist and price alerts.

namespace {

const QString kBase = "/api/3004/assets";
constexpr int kMaxLimit = 250;
constexpr int kMaxSymbols = 250;
constexpr int kMoversPerList = 6;
// Only assets ranked 1 to 150 compete for the gainers, losers, most traded and trending lists.
// Unranked assets never appear in them.
constexpr int kMoversFromTop = 150;  // the movers come from the established part of the market
constexpr int kMaxNoteLength = 200;
// Declared as qsizetype so it compares directly with QList::size().
constexpr qsizetype kMaxAlerts = 25;

// One price alert as stored and sent. An empty triggeredPrice is sent as JSON null.
struct Alert {
  QString id;
  QString symbol;
  double targetPrice = 0;
  QString direction;
  QString note;  // empty: none
  bool active = true;
  double priceAtCreation = 0;
  std::optional<double> triggeredPrice;
  QDateTime createdAt;

  // The id goes out under "_id". The note is left out entirely when empty rather than sent as "".
  QJsonObject toJson() const {
    QJsonObject o{{"_id", id},
                  {"symbol", symbol},
                  {"targetPrice", targetPrice},
                  {"direction", direction},
                  {"active", active},
                  {"priceAtCreation", priceAtCreation},
                  {"triggeredPrice", triggeredPrice ? QJsonValue(*triggeredPrice) : QJsonValue(QJsonValue::Null)},
                  {"createdAt", createdAt.toString(Qt::ISODateWithMs)}};
    if (!note.isEmpty()) o.insert("note", note);
    return o;
  }
};

// What the asset service keeps per user, for as long as the server runs.
struct MarketState {
  QHash<QString, QStringList> watchlists;  // user id -> asset ids, in the order added
  QHash<QString, QList<Alert>> alerts;     // user id -> alerts, oldest first
  // Only ever increases, so ids are not reused after an alert is deleted.
  int nextAlert = 1;

  // For example, nextAlert 1 gives "66a0c0de" followed by "0000000000000001". The 8-character
  // prefix plus 16 zero-padded hex digits makes 24 characters, and 10 ends in "a".
  QString newAlertId() {
    // Shaped like the back end's document ids: 24 hexadecimal digits.
    return QString("66a0c0de%1").arg(nextAlert++, 16, 16, QChar('0'));
  }
};

// The demo user starts with three watched assets and two alerts: an active BTC alert priced at
// creation from the sample market, and an inactive ETH alert that has already fired. The BTC
// lookup is dereferenced without a check.
std::shared_ptr<MarketState> seededState() {
  auto s = std::make_shared<MarketState>();
  s->watchlists.insert("u-demo", {"bitcoin", "ethereum", "solana"});
  const QDateTime created = QDateTime(QDate(2024, 6, 3), QTime(9, 30), Qt::UTC);
  const SampleAsset* btc = SampleMarkets::bySymbol("BTC");
  // Aggregate order: id, symbol, target, direction, note, active, priceAtCreation, triggeredPrice,
  // createdAt. The two newAlertId calls run in statement order, so these alerts get ids 1 and 2.
  Alert above{s->newAlertId(), "BTC", 75000, "above", "Breakout above the range", true, btc->price, {}, created};
  Alert fired{s->newAlertId(), "ETH", 3200, "below", {}, false, 3391.5, 3198.4, created.addDays(2)};
  s->alerts.insert("u-demo", {above, fired});
  return s;
}

// Ids that SampleMarkets does not know are skipped silently, so the result can be shorter than
// ids. The order of ids is kept.
QJsonArray assetRows(const QStringList& ids) {
  QJsonArray rows;
  for (const QString& id : ids)
    if (const SampleAsset* a = SampleMarkets::byId(id)) rows.append(a->toJson());
  return rows;
}

// The "symbols" parameter: upper-case symbols, comma-separated, blanks dropped.
std::optional<QStringList> symbolsParam(const DevRequest& req) {
  // An absent parameter gives nullopt, which the routes answer with 400. A present but empty one,
  // such as "symbols=", gives an empty list, which is not an error.
  if (!req.query.hasQueryItem("symbols")) return std::nullopt;
  QStringList out;
  for (const QString& s : req.query.queryItemValue("symbols", QUrl::FullyDecoded).split(',')) {
    const QString symbol = s.trimmed().toUpper();
    // Duplicates are dropped after upper-casing. For example, "btc, BTC,eth" becomes ["BTC",
    // "ETH"].
    if (!symbol.isEmpty() && !out.contains(symbol)) out.append(symbol);
  }
  return out;
}

using SortKey = double (*)(const SampleAsset&);

// Maps the numeric sortBy names to field readers. rank, name and symbol are not in this table; the
// comparator in listAssets handles them. The table is built once, on first call.
std::optional<SortKey> numericSort(const QString& sortBy) {
  static const QHash<QString, SortKey> keys{
      {"price", [](const SampleAsset& a) { return a.price; }},
      {"priceChange1h", [](const SampleAsset& a) { return a.change1h; }},
      {"priceChange1d", [](const SampleAsset& a) { return a.change24h; }},
      {"marketCap", [](const SampleAsset& a) { return a.marketCap; }},
      {"volume", [](const SampleAsset& a) { return a.volume; }},
  };
  const auto it = keys.constFind(sortBy);
  if (it == keys.cend()) return std::nullopt;
  return *it;
}

DevResponse listAssets(const DevRequest& req) {
  const auto page = req.positiveParam("page", 1);
  const auto limit = req.positiveParam("limit", 20);
  if (!page) return DevResponse::badRequest("page must be a positive whole number");
  // page defaults to 1 and limit to 20. limit must be between 1 and 250.
  if (!limit || *limit > kMaxLimit) return DevResponse::badRequest(QString("limit must be between 1 and %1").arg(kMaxLimit));
  const QString sortBy = req.query.hasQueryItem("sortBy") ? req.query.queryItemValue("sortBy") : "rank";
  const QString sortOrder = req.query.hasQueryItem("sortOrder") ? req.query.queryItemValue("sortOrder") : "asc";
  if (sortOrder != "asc" && sortOrder != "desc") return DevResponse::badRequest("sortOrder must be asc or desc");
  const auto numeric = numericSort(sortBy);
  if (!numeric && sortBy != "rank" && sortBy != "name" && sortBy != "symbol")
    return DevResponse::badRequest("sortBy must be one of rank, name, symbol, price, priceChange1h, priceChange1d, marketCap, volume");
  // Matches as a case-insensitive substring of either the symbol or the name. An empty search
  // keeps every asset.
  const QString search = req.query.queryItemValue("search", QUrl::FullyDecoded).trimmed();

  QList<const SampleAsset*> rows;
  for (const SampleAsset& a : SampleMarkets::assets())
    if (search.isEmpty() || a.symbol.contains(search, Qt::CaseInsensitive) ||
        a.name.contains(search, Qt::CaseInsensitive))
      rows.append(&a);

  const bool ascending = sortOrder == "asc";
  // Ties (and unranked assets, which always go last) keep the rank order.
  auto byRank = [](const SampleAsset* a, const SampleAsset* b) {
    return a->rank.value_or(INT_MAX) < b->rank.value_or(INT_MAX);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const SampleAsset* a, const SampleAsset* b) {
    if (sortBy == "rank") {
      // Ranked assets come before unranked ones in both directions; "desc" reverses only the
      // ranked ones. For example, ranks 1, 2 and none sorted desc give 2, 1, none.
      if (a->rank.has_value() != b->rank.has_value()) return a->rank.has_value();
      return ascending ? byRank(a, b) : byRank(b, a);
    }
    int c = 0;
    // Three-way comparison of the chosen number, giving -1, 1 or 0 on equality.
    if (numeric) c = (*numeric)(*a) < (*numeric)(*b) ? -1 : (*numeric)(*a) > (*numeric)(*b) ? 1 : 0;
    else if (sortBy == "name") c = a->name.compare(b->name, Qt::CaseInsensitive);
    else c = a->symbol.compare(b->symbol);
    // Equal keys return false in both directions, so stable_sort leaves them where they were.
    return ascending ? c < 0 : c > 0;
  });

  // The total is the filtered count. The row builder runs only for the indices on the requested
  // page.
  return DevResponse::paged(int(rows.size()), *page, *limit, [&](int i) { return rows[i]->toJson(); });
}

QJsonObject overviewPayload() {
  const QList<SampleAsset>& all = SampleMarkets::assets();
  double cap = 0, capDayAgo = 0, volume = 0;
  for (const SampleAsset& a : all) {
    cap += a.marketCap;
    // Rebuilds each cap from a day ago as cap / (1 + change/100). For example, 110 at +10% was
    // 100.
    capDayAgo += a.marketCap / (1.0 + a.change24h / 100.0);
    volume += a.volume;
  }
  const double btcCap = SampleMarkets::bySymbol("BTC")->marketCap;
  // Percentages are rounded to two decimals by scaling with 10000 and dividing by 100. For
  // example, a ratio of 1.05234 becomes 5.23.
  const QJsonObject global{{"marketCap", std::round(cap)},
                           {"marketCapChange24h", std::round((cap / capDayAgo - 1.0) * 10000) / 100},
                           {"volume24h", std::round(volume)},
                           {"btcDominance", std::round(btcCap / cap * 10000) / 100},
                           {"activeCoins", int(all.size())}};

  QList<const SampleAsset*> top;
  for (const SampleAsset& a : all)
    if (a.rank && *a.rank <= kMoversFromTop) top.append(&a);
  // Sorts a copy of the top assets with the given comparator and returns at most kMoversPerList of
  // them. stable_sort keeps the incoming order among ties.
  auto pick = [&](auto before) {
    QList<const SampleAsset*> sorted = top;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    QJsonArray out;
    for (int i = 0; i < std::min(kMoversPerList, int(sorted.size())); ++i) out.append(sorted[i]->overviewJson());
    return out;
  };
  return QJsonObject{
      {"global", global},
      {"gainers", pick([](auto a, auto b) { return a->change24h > b->change24h; })},
      {"losers", pick([](auto a, auto b) { return a->change24h < b->change24h; })},
      {"mostTraded", pick([](auto a, auto b) { return a->volume > b->volume; })},
      // What people look at: the sharpest moves of the last hour.
      {"trending", pick([](auto a, auto b) { return std::fabs(a->change1h) > std::fabs(b->change1h); })},
  };
}

// days[0] is today. The history must hold at least 30 entries, because days[29] is read unchecked.
QJsonObject fearGreedPayload() {
  const QList<int>& days = SampleMarkets::fearGreedHistory();  // today first
  // The date comes from the local clock, but the midnight is stamped in UTC.
  const QDateTime midnight(QDate::currentDate(), QTime(0, 0), Qt::UTC);
  QJsonArray history;  // oldest first, as a chart reads it
  // Walks from the oldest entry to today. Each point is stamped i days before that midnight.
  for (int i = int(days.size()) - 1; i >= 0; --i)
    history.append(QJsonObject{{"value", days[i]},
                               {"label", SampleMarkets::fearGreedLabel(days[i])},
                               {"timestamp", midnight.addDays(-i).toString(Qt::ISODate)}});
  return QJsonObject{{"value", days[0]},
                     {"label", SampleMarkets::fearGreedLabel(days[0])},
                     {"updatedAt", midnight.toString(Qt::ISODate)},
                     {"yesterday", days[1]},
                     {"lastWeek", days[7]},
                     {"lastMonth", days[29]},
                     {"history", history}};
}

// updatedAt is the current time on every call, not the time the rates last changed.
QJsonObject fiatPayload() {
  return QJsonObject{
      {"quotes", QJsonArray{QJsonObject{{"code", "TMN"}, {"perUsd", SampleMarkets::kTomanPerUsd}},
                            QJsonObject{{"code", "EUR"}, {"perUsd", SampleMarkets::kEuroPerUsd}},
                            QJsonObject{{"code", "GBP"}, {"perUsd", SampleMarkets::kPoundPerUsd}}}},
      // Older clients read the toman rate from here alone.
      {"tmnPerUsd", SampleMarkets::kTomanPerUsd},
      {"updatedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
  };
}

}  // namespace

void installAssetRoutes(DevServer& server) {
  // Created once here. The copies captured by the authenticated lambdas below keep it alive and
  // share it.
  auto state = seededState();

  server.route("GET", kBase, listAssets);

  // Unknown symbols are left out. Keys use the asset's own symbol as SampleMarkets holds it.
  server.route("GET", kBase + "/sparklines", [](const DevRequest& req) {
    const auto symbols = symbolsParam(req);
    if (!symbols) return DevResponse::badRequest("symbols is required");
    if (symbols->size() > kMaxSymbols) return DevResponse::badRequest(QString("at most %1 symbols").arg(kMaxSymbols));
    QJsonObject out;
    for (const QString& s : *symbols)
      if (const SampleAsset* a = SampleMarkets::bySymbol(s)) {
        QJsonArray points;
        for (double p : a->sparkline) points.append(p);
        out.insert(a->symbol, points);
      }
    return DevResponse::data(out);
  });

  server.route("GET", kBase + "/prices", [](const DevRequest& req) {
    const auto symbols = symbolsParam(req);
    if (!symbols) return DevResponse::badRequest("symbols is required");
    if (symbols->size() > kMaxSymbols) return DevResponse::badRequest(QString("at most %1 symbols").arg(kMaxSymbols));
    QJsonObject prices;
    for (const QString& s : *symbols)
      if (const SampleAsset* a = SampleMarkets::bySymbol(s)) prices.insert(a->symbol, a->price);
    return DevResponse::data(
        QJsonObject{{"prices", prices}, {"at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  });

  server.route("GET", kBase + "/fiat-rate", [](const DevRequest&) { return DevResponse::data(fiatPayload()); });
  server.route("GET", kBase + "/overview", [](const DevRequest&) { return DevResponse::data(overviewPayload()); });
  server.route("GET", kBase + "/fear-greed", [](const DevRequest&) { return DevResponse::data(fearGreedPayload()); });

  // ---- the watchlist

  server.routeAuth("GET", kBase + "/watchlist", [state](const DevRequest& req) {
    // value() on a user with no list returns an empty list without creating an entry.
    return DevResponse::data(assetRows(state->watchlists.value(req.userId)));
  });
  server.routeAuth("PUT", kBase + "/watchlist/:id", [state](const DevRequest& req) {
    const QString id = req.params.value("id");
    // Repeating a PUT leaves the list unchanged. An unknown asset gives 404. The answer is the
    // full list after the change.
    if (!SampleMarkets::byId(id)) return DevResponse::error(404, "Asset not found", "NOT_FOUND");
    // operator[] creates an empty list for a user who has none.
    QStringList& ids = state->watchlists[req.userId];
    if (!ids.contains(id)) ids.append(id);
    return DevResponse::data(assetRows(ids));
  });
  server.routeAuth("DELETE", kBase + "/watchlist/:id", [state](const DevRequest& req) {
    // Deleting an asset that is not in the list is not an error. The answer is what remains.
    QStringList& ids = state->watchlists[req.userId];
    ids.removeAll(req.params.value("id"));
    return DevResponse::data(assetRows(ids));
  });

  // ---- price alerts

  server.routeAuth("GET", kBase + "/alerts", [state](const DevRequest& req) {
    QJsonArray out;
    // operator[] here creates an empty entry for a user with no alerts.
    const QList<Alert>& alerts = state->alerts[req.userId];
    // Newest first, as the alert list shows them.
    for (auto it = alerts.crbegin(); it != alerts.crend(); ++it) out.append(it->toJson());
    return DevResponse::data(out);
  });
  server.routeAuth("POST", kBase + "/alerts", [state](const DevRequest& req) {
    if (!req.json.isObject()) return DevResponse::badRequest("A JSON object is required");
    const QJsonObject body = req.jsonObject();
    const QJsonValue symbol = body.value("symbol");
    const QJsonValue target = body.value("targetPrice");
    const QJsonValue note = body.value("note");
    if (!symbol.isString() || symbol.toString().trimmed().isEmpty()) return DevResponse::badRequest("symbol is required");
    // Zero and negative targets are refused, and so are numbers sent as strings.
    if (!target.isDouble() || !(target.toDouble() > 0)) return DevResponse::badRequest("targetPrice must be a positive number");
    // A missing or null note is allowed. toString() then gives an empty string, so the alert has
    // no note.
    if (!note.isUndefined() && !note.isNull() && !note.isString()) return DevResponse::badRequest("note must be a text");
    // Length is checked before trimming, so surrounding blanks count toward the 200-character
    // limit.
    if (note.toString().size() > kMaxNoteLength)
      return DevResponse::badRequest(QString("note must be at most %1 characters").arg(kMaxNoteLength));
    const SampleAsset* asset = SampleMarkets::bySymbol(symbol.toString());
    if (!asset) return DevResponse::error(404, "Unknown symbol", "NOT_FOUND");
    // At most kMaxAlerts alerts a user: a refused save can be tried by hand.
    if (state->alerts[req.userId].size() >= kMaxAlerts) return DevResponse::badRequest("Too many alerts");

    Alert a;
    a.id = state->newAlertId();
    a.symbol = asset->symbol;
    a.targetPrice = target.toDouble();
    // The direction is the server's to decide: which way the price has to move to reach the target.
    a.direction = a.targetPrice >= asset->price ? "above" : "below";
    a.note = note.toString().trimmed();
    a.priceAtCreation = asset->price;
    a.createdAt = QDateTime::currentDateTimeUtc();
    state->alerts[req.userId].append(a);
    DevResponse r = DevResponse::data(a.toJson());
    r.status = 201;
    return r;
  });
  server.routeAuth("DELETE", kBase + "/alerts/:id", [state](const DevRequest& req) {
    QList<Alert>& alerts = state->alerts[req.userId];
    const QString id = req.params.value("id");
    // Only the caller's own alerts are searched, so another user's alert id gives 404.
    const auto it = std::find_if(alerts.begin(), alerts.end(), [&](const Alert& a) { return a.id == id; });
    if (it == alerts.end()) return DevResponse::error(404, "Alert not found", "NOT_FOUND");
    alerts.erase(it);
    return DevResponse::data(QJsonObject{{"deleted", true}});
  });
}
