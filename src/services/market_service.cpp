#include "services/market_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QUrl>
#include <cmath>
#include <limits>

#include "services/api_call.h"
#include "services/user_text.h"
#include "services/api_config.h"

namespace {


// Truncation toward zero, kept inside int so that an absurd number can't overflow.
int truncated(double d) {
  const double t = std::trunc(d);
  if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(t);
}

using JsonRead::absent;
using JsonRead::isoTime;

// Tracks whether a reply stays readable while its members are read.
struct Reader {
  bool* readable;

  void fail() const {
    if (readable) *readable = false;
  }

  // Any value as its text (a number as its decimal digits); missing or null gives "".
  static QString text(const QJsonValue& v) { return JsonRead::text(v); }

  // A text, "" when missing or null; any other kind is unreadable.
  QString strictText(const QJsonValue& v) const {
    if (v.isString()) return v.toString();
    if (!absent(v)) fail();
    return {};
  }

  // A JSON number, the fallback when missing or null; any other kind is unreadable.
  double strictNumber(const QJsonValue& v, double fallback) const {
    if (v.isDouble()) return v.toDouble();
    if (!absent(v)) fail();
    return fallback;
  }
  int strictInt(const QJsonValue& v, int fallback) const {
    if (v.isDouble()) return truncated(v.toDouble());
    if (!absent(v)) fail();
    return fallback;
  }
  // The figure a record exists to show (an index): a JSON number, else unreadable; read as 0 it
  // would show a reading nobody made.
  double figure(const QJsonValue& v) const {
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    fail();
    return 0;
  }
  // A figure that may not be there (a coin not quoted, a change sent as text): nothing when
  // missing, null or of another kind, never 0; it costs its cell, not the row or the reply.
  static std::optional<double> maybeFigure(const QJsonValue& v) { return JsonRead::maybeFigure(v); }
  // A rate the whole conversion rests on: nothing when missing or null; another kind spoils the
  // rates, since one wrong rate would convert every figure on screen.
  std::optional<double> optionalNumber(const QJsonValue& v) const {
    if (v.isDouble()) return v.toDouble();
    if (!absent(v)) fail();
    return std::nullopt;
  }

  // A list of objects, empty when missing or null; anything else is unreadable. A row that cannot be
  // read (not an object, a member of the wrong kind, without what identifies it) is left out and
  // counted, as JsonRead reads every list: one bad coin costs its row, not the list.
  template <class T>
  JsonRead::Rows<T> objects(const QJsonValue& v) const {
    JsonRead::Rows<T> out;
    if (absent(v)) return out;
    if (!v.isArray()) {
      fail();
      return out;
    }
    const QJsonArray items = v.toArray();
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
      const std::optional<T> row = JsonRead::rowOf<T>(item, [](const QJsonObject& o) {
        bool rowReadable = true;
        T read = T::fromJson(o, &rowReadable);
        if (!rowReadable) JsonRead::wrongKind("a row member of the wrong kind");
        return read;
      });
      if (row)
        out.append(*row);
      else
        ++out.leftOut;
    }
    return out;
  }
};

QUrl marketAddress(const QString& pathAndQuery) { return QUrl(MarketService::_baseUrl() + pathAndQuery); }

// The session's own lists and alerts: "Authorization" then "Content-Type".
ApiRequest marketRequest(QByteArray method, const QString& path, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest request = ApiRequest::send(std::move(method), marketAddress(path), std::move(body));
  request.headers = HeaderForm::BearerThenJson;
  return request;
}

// A list payload of the watchlist and alert calls: status 200 and a readable reply, else nothing.
// A read without its list is nothing, never an empty list; so is a change of the watchlist whose
// answer lacks it (read as empty it would clear every star): its caller settles it by reading the
// watchlist again.
template <class T>
std::optional<JsonRead::Rows<T>> readList(const std::optional<HttpResponse>& r, bool counted = false) {
  if (!r || r->transportError || r->status != 200) return std::nullopt;
  const QJsonValue reply = r->json();
  if (!reply.isObject()) return std::nullopt;
  const QJsonValue payload = reply.toObject().value("data");
  if (!payload.isArray()) return std::nullopt;
  bool readable = true;
  const JsonRead::Rows<T> items = Reader{&readable}.objects<T>(payload);
  // A list whose view says no count (the alerts) fails on a row it could not read, as a dropped
  // alert would pass for one that is not there; the watchlist's view says the count.
  if (!readable || (!counted && !items.whole())) return std::nullopt;
  return items;
}

}  // namespace

// ---- types

MarketAsset MarketAsset::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  MarketAsset a;
  a.id = Reader::text(json.value("id"));
  a.icon = read.strictText(json.value("icon"));
  a.name = withoutBidiControls(read.strictText(json.value("name")));
  a.symbol = read.strictText(json.value("symbol"));
  // Anything that isn't a rank of at least 1 is an unranked asset, not a broken reply.
  const QJsonValue rank = json.value("rank");
  a.rank = rank.isDouble() && rank.toDouble() >= 1 ? truncated(rank.toDouble()) : kUnrankedAsset;
  a.price = read.maybeFigure(json.value("price"));
  a.change1h = read.maybeFigure(json.value("priceChange1h"));
  a.change24h = read.maybeFigure(json.value("priceChange1d"));
  a.marketCap = read.maybeFigure(json.value("marketCap"));
  a.volume = read.maybeFigure(json.value("volume"));
  return a;
}

OverviewCoin OverviewCoin::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  OverviewCoin c;
  c.id = Reader::text(json.value("id"));
  c.symbol = Reader::text(json.value("symbol"));
  c.name = JsonRead::shownText(json.value("name"));
  c.icon = Reader::text(json.value("icon"));
  // A rank of another kind (a text, an object) is a coin not ranked: it costs the coin its place in
  // the ranking, not the movers. A rank of 0 stays 0.
  const QJsonValue rank = json.value("rank");
  c.rank = rank.isDouble() ? truncated(rank.toDouble()) : kUnrankedAsset;
  c.price = read.maybeFigure(json.value("price"));
  c.priceChange1d = read.maybeFigure(json.value("priceChange1d"));
  c.volume = read.maybeFigure(json.value("volume"));
  c.marketCap = read.maybeFigure(json.value("marketCap"));
  return c;
}

GlobalMarketStats GlobalMarketStats::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  GlobalMarketStats s;
  s.marketCap = read.maybeFigure(json.value("marketCap"));
  s.marketCapChange24h = read.maybeFigure(json.value("marketCapChange24h"));
  s.volume24h = read.maybeFigure(json.value("volume24h"));
  s.btcDominance = read.maybeFigure(json.value("btcDominance"));
  s.activeCoins = read.strictInt(json.value("activeCoins"), 0);
  return s;
}

bool MarketOverview::hasLists() const {
  return !gainers.isEmpty() || !losers.isEmpty() || !mostTraded.isEmpty() || !trending.isEmpty();
}

MarketOverview MarketOverview::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  MarketOverview o;
  const QJsonValue global = json.value("global");
  if (global.isObject())
    o.global = GlobalMarketStats::fromJson(global.toObject(), readable);
  else if (!absent(global))
    read.fail();
  o.gainers = read.objects<OverviewCoin>(json.value("gainers"));
  o.losers = read.objects<OverviewCoin>(json.value("losers"));
  o.mostTraded = read.objects<OverviewCoin>(json.value("mostTraded"));
  o.trending = read.objects<OverviewCoin>(json.value("trending"));
  return o;
}

FearGreedPoint FearGreedPoint::fromJson(const QJsonObject& json, bool* readable) {
  return FearGreedPoint{Reader{readable}.strictInt(json.value("value"), 0)};
}

FearGreedIndex FearGreedIndex::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  auto wholeOrNothing = [](const QJsonValue& v) -> std::optional<int> {
    if (v.isDouble()) return truncated(v.toDouble());
    return std::nullopt;
  };
  FearGreedIndex f;
  // The index is the reading itself: without it, 0 would read as "extreme fear".
  f.value = truncated(read.figure(json.value("value")));
  f.label = JsonRead::shownText(json.value("label"));
  f.updatedAt = isoTime(json.value("updatedAt"));
  f.yesterday = wholeOrNothing(json.value("yesterday"));
  f.lastWeek = wholeOrNothing(json.value("lastWeek"));
  f.lastMonth = wholeOrNothing(json.value("lastMonth"));
  const JsonRead::Rows<FearGreedPoint> history = read.objects<FearGreedPoint>(json.value("history"));
  // A day left out would move every later day onto the wrong date: the history is whole or unread.
  if (!history.whole()) read.fail();
  f.history = history;
  return f;
}

PriceAlert PriceAlert::fromJson(const QJsonObject& json, bool* readable) {
  const Reader read{readable};
  PriceAlert a;
  a.id = Reader::text(JsonRead::either(json, "_id", "id"));
  a.symbol = Reader::text(json.value("symbol"));
  a.targetPrice = read.maybeFigure(json.value("targetPrice"));
  const QJsonValue direction = json.value("direction");
  a.direction = absent(direction) ? QStringLiteral("above") : Reader::text(direction);
  const QJsonValue note = json.value("note");
  if (!absent(note)) a.note = JsonRead::shownText(note);
  a.active = json.value("active") == QJsonValue(true);
  a.priceAtCreation = Reader::maybeFigure(json.value("priceAtCreation"));
  a.triggeredPrice = Reader::maybeFigure(json.value("triggeredPrice"));
  return a;
}

// ---- the client

QString MarketService::_baseUrl() {
  // Read at each call rather than once: the API base can be pointed elsewhere at run time.
  return ApiConfig::serviceBase(3004);
}

QCoro::Task<std::optional<MarketPage>> MarketService::list(int page, int limit, std::optional<QString> search,
                                                           QString sortBy, QString sortOrder) {
  QString query = "?page=" + QString::number(page) + "&limit=" + QString::number(limit) +
                  "&sortBy=" + Http::queryValue(sortBy) + "&sortOrder=" + Http::queryValue(sortOrder);
  const QString trimmed = search ? search->trimmed() : QString();
  if (!trimmed.isEmpty()) query += "&search=" + Http::queryValue(trimmed);

  const HttpResponse r = co_await Http::get(marketAddress("/assets" + query));
  if (r.transportError) throw NetworkFailure(r.errorText.isEmpty() ? QStringLiteral("No answer") : r.errorText);
  if (r.status != 200) co_return std::nullopt;

  std::optional<MarketPage> result = readPage(r.data(), page);
  if (!result) throw NetworkFailure("Unreadable asset list");
  co_return *result;
}

std::optional<MarketPage> MarketService::readPage(const QJsonValue& payload, int page) {
  const QJsonValue rows = payload.toObject().value("data");
  if (!payload.isObject() || !rows.isArray()) return std::nullopt;
  bool readable = true;
  const Reader read{&readable};
  const QJsonObject body = payload.toObject();
  MarketPage result;
  result.data = read.objects<MarketAsset>(rows);
  result.total = read.strictInt(body.value("total"), 0);
  result.page = read.strictInt(body.value("page"), page);
  result.pages = read.strictInt(body.value("pages"), 1);
  if (!readable) return std::nullopt;
  return result;
}

QCoro::Task<QMap<QString, QList<double>>> MarketService::sparklines(QStringList symbols) {
  if (symbols.isEmpty()) co_return {};
  const std::optional<QJsonValue> payload =
      co_await ApiCall::publicData(marketAddress("/assets/sparklines?symbols=" + Http::queryValue(symbols.join(','))));
  if (!payload || !payload->isObject()) co_return {};

  QMap<QString, QList<double>> out;
  const QJsonObject series = payload->toObject();
  for (auto it = series.begin(); it != series.end(); ++it) {
    QList<double> points;
    const QJsonValue v = it.value();
    if (v.isArray()) {
      const QJsonArray items = v.toArray();
      points.reserve(items.size());
      for (const QJsonValue& p : items) {
        // One point that isn't a number spoils the reply, not just its series.
        if (!p.isDouble()) co_return {};
        points.append(p.toDouble());
      }
    } else if (!absent(v)) {
      co_return {};
    }
    out.insert(it.key(), points);
  }
  co_return out;
}

QCoro::Task<QPair<QMap<QString, double>, std::optional<QDateTime>>> MarketService::prices(QStringList symbols) {
  using Result = QPair<QMap<QString, double>, std::optional<QDateTime>>;
  if (symbols.isEmpty()) co_return Result{};
  const std::optional<QJsonValue> payload =
      co_await ApiCall::publicData(marketAddress("/assets/prices?symbols=" + Http::queryValue(symbols.join(','))));
  if (!payload || !payload->isObject()) co_return Result{};

  Result out;
  const QJsonObject body = payload->toObject();
  const QJsonObject quoted = body.value("prices").toObject();
  for (auto it = quoted.begin(); it != quoted.end(); ++it)
    if (it.value().isDouble() && it.value().toDouble() > 0) out.first.insert(it.key(), it.value().toDouble());
  out.second = isoTime(body.value("at"));
  co_return out;
}

QCoro::Task<QMap<QString, double>> MarketService::fiatRates() {
  const std::optional<QJsonValue> data = co_await ApiCall::publicData(marketAddress("/assets/fiat-rate"));
  if (!data) co_return {};
  const QJsonObject payload = data->toObject();

  bool readable = true;
  const Reader read{&readable};
  QMap<QString, double> rates;
  const QJsonValue quotes = payload.value("quotes");
  if (quotes.isArray()) {
    for (const QJsonValue& q : quotes.toArray()) {
      if (!q.isObject()) continue;
      const QJsonObject quote = q.toObject();
      const QString code = Reader::text(quote.value("code")).toUpper();
      const std::optional<double> rate = read.optionalNumber(quote.value("perUsd"));
      if (!readable) co_return {};
      if (!code.isEmpty() && rate && *rate > 0) rates.insert(code, *rate);
    }
  }
  // The older single toman rate only fills in when no quote gave one.
  const std::optional<double> toman = read.optionalNumber(payload.value("tmnPerUsd"));
  if (!readable) co_return {};
  if (toman && *toman > 0 && !rates.contains("TMN")) rates.insert("TMN", *toman);
  co_return rates;
}

QCoro::Task<std::optional<MarketOverview>> MarketService::overview() {
  const std::optional<QJsonValue> payload = co_await ApiCall::publicData(marketAddress("/assets/overview"));
  if (!payload || !payload->isObject()) co_return std::nullopt;
  bool readable = true;
  const MarketOverview o = MarketOverview::fromJson(payload->toObject(), &readable);
  if (!readable) co_return std::nullopt;
  co_return o;
}

QCoro::Task<std::optional<FearGreedIndex>> MarketService::fearGreed() {
  const std::optional<QJsonValue> payload = co_await ApiCall::publicData(marketAddress("/assets/fear-greed"));
  if (!payload || !payload->isObject() || absent(payload->toObject().value("value"))) co_return std::nullopt;
  bool readable = true;
  const FearGreedIndex f = FearGreedIndex::fromJson(payload->toObject(), &readable);
  if (!readable) co_return std::nullopt;
  co_return f;
}

QCoro::Task<std::optional<JsonRead::Rows<MarketAsset>>> MarketService::listWatchlist() {
  co_return readList<MarketAsset>(co_await ApiCall::sendAsIs(marketRequest("GET", "/assets/watchlist")), true);
}

QCoro::Task<std::optional<QList<MarketAsset>>> MarketService::addWatchlist(QString assetId) {
  co_return readList<MarketAsset>(
      co_await ApiCall::sendAsIs(marketRequest("PUT", "/assets/watchlist/" + Http::segment(assetId))), true);
}

QCoro::Task<std::optional<QList<MarketAsset>>> MarketService::removeWatchlist(QString assetId) {
  co_return readList<MarketAsset>(
      co_await ApiCall::sendAsIs(marketRequest("DELETE", "/assets/watchlist/" + Http::segment(assetId))), true);
}

QCoro::Task<std::optional<JsonRead::Rows<PriceAlert>>> MarketService::listAlerts() {
  co_return readList<PriceAlert>(co_await ApiCall::sendAsIs(marketRequest("GET", "/assets/alerts")));
}

QCoro::Task<QPair<std::optional<PriceAlert>, std::optional<QString>>> MarketService::createAlert(
    QString symbol, double targetPrice, std::optional<QString> note) {
  using Result = QPair<std::optional<PriceAlert>, std::optional<QString>>;
  // Written member by member: the server reads "symbol", "targetPrice", "note" in this order.
  QByteArray body = "{\"symbol\":" + Http::toBody(symbol) + ",\"targetPrice\":" + Http::toBody(targetPrice);
  const QString trimmedNote = note ? UserText::sendable(*note).trimmed() : QString();
  if (!trimmedNote.isEmpty()) body += ",\"note\":" + Http::toBody(trimmedNote);
  body += '}';

  const ApiRequest request = marketRequest("POST", "/assets/alerts", body);
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (!r) co_return Result{std::nullopt, ApiCall::kSessionExpired};
  // Sent without an answer: the alert may exist, which a plain failure would hide.
  if (ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  if (r->transportError) co_return Result{std::nullopt, kCreateAlertFailed};
  if (!r->isCreated()) co_return Result{std::nullopt, ApiCall::errorText(*r, kCreateAlertFailed)};
  co_return ApiCall::writtenAnswer([&] {
    const QJsonValue payload = r->data();
    bool readable = payload.isObject();
    const PriceAlert alert = PriceAlert::fromJson(payload.toObject(), &readable);
    return readable ? Result{alert, std::nullopt} : Result{std::nullopt, kCreateAlertFailed};
  });
}

QCoro::Task<std::optional<bool>> MarketService::alertListed(QString symbol, double targetPrice,
                                                            std::shared_ptr<std::optional<PriceAlert>> found) {
  const std::optional<JsonRead::Rows<PriceAlert>> alerts = co_await MarketService().listAlerts();
  if (!alerts) co_return std::nullopt;
  for (const PriceAlert& a : *alerts)
    if (a.active && a.symbol.compare(symbol, Qt::CaseInsensitive) == 0 && a.targetPrice &&
        qFuzzyCompare(*a.targetPrice, targetPrice))
      *found = a;
  // Not among the alerts read, with some left out: it may be one of those.
  if (!found->has_value() && !alerts->whole()) co_return std::nullopt;
  co_return found->has_value();
}

QCoro::Task<bool> MarketService::deleteAlert(QString alertId) {
  // Encoded as one segment like every outside value in a path; ordinary ids are unchanged.
  const ApiRequest request = marketRequest("DELETE", "/assets/alerts/" + Http::segment(alertId));
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  // Sent but unanswered: the alert may be gone, which only a read can tell.
  if (r && ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  co_return r && !r->transportError && r->status == 200;
}
