#include "services/spread_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

#include "services/http.h"
#include "services/json_read.h"
#include "services/market_service.h"

namespace {

QUrl spreadAddress(const QString& path) { return QUrl(MarketService::_baseUrl() + path); }

// A price or a gap the row exists to show: a JSON number. Absent or null, the pair is not measured
// in full yet (*whole cleared: the list leaves it out and shows the rest); of another kind, the row
// cannot be read (*readable cleared: the list leaves it out and counts it). A record read alone (no
// *whole) is unreadable without it. Read as 0 it would show a price nobody quoted.
double spreadFigure(const QJsonObject& json, const char* key, bool* readable, bool* whole = nullptr) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (const std::optional<double> d = JsonRead::maybeFigure(v)) return *d;
  if (whole && JsonRead::absent(v))
    *whole = false;
  else if (readable)
    *readable = false;
  return 0;
}

// A figure the row may lack: absent, null or of another kind is none (drawn "—").
std::optional<double> spreadMaybeFigure(const QJsonObject& json, const char* key) {
  return JsonRead::maybeFigure(json.value(QLatin1String(key)));
}

}  // namespace

MarketSpread MarketSpread::fromJson(const QJsonObject& json, bool* readable, bool* whole) {
  // "polls" and "quoteAgeMs" are not kept: whatever their kind, they cost the row nothing.
  MarketSpread s;
  s.symbol = JsonRead::text(json.value("symbol")).toUpper();
  s.buyVenue = JsonRead::shownText(json.value("buyVenue"));
  s.buyPrice = spreadFigure(json, "buyPrice", readable, whole);
  s.sellVenue = JsonRead::shownText(json.value("sellVenue"));
  s.sellPrice = spreadFigure(json, "sellPrice", readable, whole);
  s.grossSpread = spreadFigure(json, "grossSpread", readable, whole);
  s.netSpread = spreadFigure(json, "netSpread", readable, whole);
  s.persistent = json.value("persistent") == QJsonValue(true);
  s.thinnestVolume = spreadMaybeFigure(json, "thinnestVolume");
  return s;
}

TomanPremium TomanPremium::fromJson(const QJsonObject& json, bool* readable) {
  TomanPremium p;
  p.wallexTmnPerUsd = spreadFigure(json, "wallexTmnPerUsd", readable);
  p.globalUsdtPrice = spreadMaybeFigure(json, "globalUsdtPrice");
  p.premiumPercent = spreadFigure(json, "premiumPercent", readable);
  return p;
}

QJsonValue SpreadService::_data(const QByteArray& body) {
  HttpResponse r;
  r.body = body;
  const QJsonValue decoded = r.json();
  if (decoded.isObject() && decoded.toObject().contains("data")) return decoded.toObject().value("data");
  return decoded;
}

std::optional<JsonRead::Rows<MarketSpread>> SpreadService::readSpreads(const QJsonValue& payload) {
  const QJsonValue rows = payload.isObject() ? payload.toObject().value("spreads") : payload;
  if (!rows.isArray()) return std::nullopt;
  JsonRead::Rows<MarketSpread> out;
  for (const QJsonValue& v : rows.toArray()) {
    // An element that is no pair, or a pair with a price or gap of another kind, cannot be read:
    // it is left out and counted, and the others still show.
    bool readable = v.isObject(), whole = true;
    const MarketSpread row = readable ? MarketSpread::fromJson(v.toObject(), &readable, &whole) : MarketSpread{};
    if (!readable)
      ++out.leftOut;
    else if (whole)  // a pair the service has not measured in full yet is left out unsaid
      out.append(row);
  }
  return out;
}

QCoro::Task<std::optional<JsonRead::Rows<MarketSpread>>> SpreadService::spreads() {
  const HttpResponse r = co_await Http::get(spreadAddress("/spreads"));
  if (r.transportError || r.status != 200) co_return std::nullopt;
  co_return readSpreads(_data(r.body));
}

QCoro::Task<std::optional<std::optional<TomanPremium>>> SpreadService::tomanPremium() {
  const HttpResponse r = co_await Http::get(spreadAddress("/spreads/toman"));
  if (r.transportError || r.status != 200) co_return std::nullopt;
  // A readable reply whose data is null is the service's own "no rate yet", not a failed read.
  const QJsonValue decoded = r.json();
  if (decoded.isObject() && decoded.toObject().contains("data") && decoded.toObject().value("data").isNull())
    co_return std::optional<TomanPremium>{};
  const QJsonValue payload = _data(r.body);
  if (!payload.isObject()) co_return std::nullopt;
  bool readable = true;
  const TomanPremium premium = TomanPremium::fromJson(payload.toObject(), &readable);
  if (!readable) co_return std::nullopt;
  co_return std::optional<TomanPremium>{premium};
}
