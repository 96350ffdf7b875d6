#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/http.h"
#include "services/json_read.h"

// The data types of the asset service. Every reader takes one JSON object. A figure (a price, a
// change, a cap, a volume) that is absent, null or of another kind is no figure, drawn "—": it costs
// its cell, never its row or the reply. A text or count whose kind no reading allows makes the
// reply unreadable: the reader then clears *readable (when given) and the client discards the whole
// reply. Callers that build a type from their own JSON may pass nothing.

// The rank that stands for an unranked asset everywhere (shown as "—", sorted last).
inline constexpr int kUnrankedAsset = 9999999;

// One row of the asset list, and the element of the watchlist.
struct MarketAsset {
  QString id;
  QString icon;
  QString name;
  QString symbol;
  int rank = kUnrankedAsset;
  // Nothing while the coin has no quote yet: shown as "—", sorted last, counted in no total.
  std::optional<double> price;
  // Nothing: the server gave no figure (shown as "—", sorted last).
  std::optional<double> change1h;   // percent
  std::optional<double> change24h;  // percent
  std::optional<double> marketCap;
  std::optional<double> volume;     // 24-hour trading volume

  // A row is known by its id: its star and its place in the table.
  bool identified() const { return !id.isEmpty(); }
  static MarketAsset fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// One page of the asset list.
struct MarketPage {
  JsonRead::Rows<MarketAsset> data;  // with the rows that could not be read counted
  int total = 0;  // matching assets over all pages
  int page = 1;   // 1-based
  int pages = 1;
};

// One coin of a mover list of the overview.
struct OverviewCoin {
  QString id;
  QString symbol;
  QString name;
  QString icon;
  int rank = kUnrankedAsset;  // unlike MarketAsset, a rank of 0 stays 0
  std::optional<double> price;  // nothing: not quoted yet
  // Nothing: the server gave no figure.
  std::optional<double> priceChange1d;  // percent over 24 hours
  std::optional<double> volume;
  std::optional<double> marketCap;

  static OverviewCoin fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// The whole market.
struct GlobalMarketStats {
  std::optional<double> marketCap;  // USD; nothing when the server has no figure
  // Nothing: the server gave no figure.
  std::optional<double> marketCapChange24h;  // percent
  std::optional<double> volume24h;           // USD
  std::optional<double> btcDominance;        // percent of the market capitalisation
  int activeCoins = 0;

  static GlobalMarketStats fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// The overview call's payload. The mover lists are the server's, in its order and number.
struct MarketOverview {
  std::optional<GlobalMarketStats> global;
  JsonRead::Rows<OverviewCoin> gainers;
  JsonRead::Rows<OverviewCoin> losers;
  JsonRead::Rows<OverviewCoin> mostTraded;
  JsonRead::Rows<OverviewCoin> trending;

  bool hasLists() const;
  static MarketOverview fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// One daily value of the fear-and-greed history.
struct FearGreedPoint {
  int value = 0;

  static FearGreedPoint fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// The fear-and-greed index, 0 (fear) to 100 (greed), with the provider's word for its band.
struct FearGreedIndex {
  int value = 0;
  QString label;
  std::optional<QDateTime> updatedAt;
  std::optional<int> yesterday;
  std::optional<int> lastWeek;
  std::optional<int> lastMonth;
  QList<FearGreedPoint> history;  // in the server's order

  static FearGreedIndex fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// One price alert of the signed-in user. The server decides the direction at creation.
struct PriceAlert {
  QString id;
  QString symbol;
  std::optional<double> targetPrice;  // nothing: the answer gave none (drawn "—")
  QString direction = "above";  // "above" or "below"
  std::optional<QString> note;
  bool active = false;  // an alert that is no longer active has fired
  std::optional<double> priceAtCreation;
  std::optional<double> triggeredPrice;

  bool isAbove() const { return direction == "above"; }
  bool identified() const { return !id.isEmpty(); }
  static PriceAlert fromJson(const QJsonObject& json, bool* readable = nullptr);
};

// The client of the asset service ("/api/3004") and the one source of market data. It keeps
// no state: every screen or service that needs market data builds its own. Requests are sent
// once, without retry, with the read time limit (ApiCall::readTimeLimitMs).
class MarketService {
 public:
  // One page of the asset list from its payload: nothing when its frame cannot be read (not an
  // object, no list, a count of another kind); a coin that cannot be read is left out and counted.
  static std::optional<MarketPage> readPage(const QJsonValue& payload, int page);
  // The asset service's base address; the spreads client shares it.
  static QString _baseUrl();

  // One page of assets. Nothing for a refused status; a transport failure or an unreadable
  // reply throws NetworkFailure, so that the caller can tell the two apart. The search is sent
  // trimmed, and not at all when only white space is left. No sign-in needed.
  QCoro::Task<std::optional<MarketPage>> list(int page = 1, int limit = 20,
                                             std::optional<QString> search = std::nullopt,
                                             QString sortBy = "rank", QString sortOrder = "asc");

  // The 7-day series by symbol as the server writes it. Never fails: an empty map.
  QCoro::Task<QMap<QString, QList<double>>> sparklines(QStringList symbols);

  // The latest prices by symbol (only those above 0) and the server's time of them. Never fails.
  QCoro::Task<QPair<QMap<QString, double>, std::optional<QDateTime>>> prices(QStringList symbols);

  // Units of each fiat currency per US dollar, by upper-case code ("TMN", "EUR", "GBP").
  // Never fails: an empty map when the rates can't be had.
  QCoro::Task<QMap<QString, double>> fiatRates();

  // Never fail: nothing when the data can't be had.
  QCoro::Task<std::optional<MarketOverview>> overview();
  QCoro::Task<std::optional<FearGreedIndex>> fearGreed();

  // The session's watchlist; add and remove give the whole watchlist after the change.
  // Nothing without a session (no request is sent), on a refused status, a transport failure
  // or an unreadable reply.
  QCoro::Task<std::optional<JsonRead::Rows<MarketAsset>>> listWatchlist();
  QCoro::Task<std::optional<QList<MarketAsset>>> addWatchlist(QString assetId);
  QCoro::Task<std::optional<QList<MarketAsset>>> removeWatchlist(QString assetId);

  // The session's price alerts; nothing as for the watchlist.
  QCoro::Task<std::optional<JsonRead::Rows<PriceAlert>>> listAlerts();
  // The created alert, or no alert and the text to show. The note is sent trimmed, and not at
  // all when only white space is left.
  QCoro::Task<QPair<std::optional<PriceAlert>, std::optional<QString>>> createAlert(
      QString symbol, double targetPrice, std::optional<QString> note = std::nullopt);
  // A request that left without an answer, or an accepted one whose answer cannot be read,
  // throws ApiCall::AnswerLost: the alert may exist (alertListed tells).
  static inline const QString kAlertMayExist =
      QStringLiteral("The alert may have been created. Check your alerts before creating it again.");
  static inline const QString kCreateAlertFailed = QStringLiteral("Could not create the alert.");
  // The highest target an alert takes; a price typed beyond it is refused in these words.
  static constexpr double kMaxAlertPrice = 1e12;
  static inline const QString kAlertPriceTooLarge = QStringLiteral("Enter a price up to $1,000,000,000,000.");
  // The write item of an alert's create: one held with its outcome unknown holds an alert at that
  // price on that coin only, as another price is another alert.
  static QString alertItem(const QString& symbol, double targetPrice) {
    return symbol.toUpper() + QLatin1Char('@') + QString::number(targetPrice, 'g', 17);
  }
  // Whether the alerts read again hold an active alert on symbol at targetPrice (found gets it);
  // nothing when they cannot be read.
  static QCoro::Task<std::optional<bool>> alertListed(QString symbol, double targetPrice,
                                                      std::shared_ptr<std::optional<PriceAlert>> found);
  // True only when the server confirms the deletion. A request that left without an answer throws
  // ApiCall::AnswerLost.
  QCoro::Task<bool> deleteAlert(QString alertId);
};
