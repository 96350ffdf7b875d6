#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <limits>

#include "dev_server.h"
#include "routes.h"

// News service (3013): headlines labelled with a sentiment, and how often the labels were right.
// No sign-in. The sample covers every sentiment the client tells apart (bullish, bearish, neutral,
// one it doesn't know), a high impact written both ways, headlines without labels, without a
// time, from the future and days old, publishers whose names sort by case, a link that is not a
// web address, and one entry the client must drop for want of a link.

namespace {

const QString kNewsBase = "/api/3013/news";
constexpr int kDefaultLimit = 50;
constexpr int kNewsMaxLimit = 200;

struct Story {
  const char* source;
  const char* title;
  const char* summary;
  const char* link;
  qint64 minutesAgo;  // negative: a time in the future; INT64_MIN: no time
  const char* sentiment;  // nullptr: no classification
  const char* impact;
  QStringList assets;
};

constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

const QList<Story>& stories() {
  static const QList<Story> s = {
      {"CoinDesk", "Bitcoin reclaims $68,000 as spot ETF inflows hit a three-week high",
       "Net inflows across US spot funds topped $480 million on Tuesday, led by the largest issuers.",
       "https://news.example/coindesk/btc-etf-inflows", 7, "bullish", "high", {"BTC"}},
      {"The Block", "Ethereum staking withdrawals climb after the latest network upgrade",
       "Validators queued more than 300,000 ETH for exit, the most since spring.",
       "https://news.example/theblock/eth-withdrawals", 95, "bearish", "medium", {"ETH", "LDO"}},
      {"Decrypt", "Solana developers ship a fee-market change to ease congestion", "",
       "https://news.example/decrypt/solana-fees", 290, "neutral", "low", {"SOL"}},
      {"bitcoin.com", "Exchange reserves of stablecoins reach a yearly peak",
       "Stablecoin balances on centralised venues rose for the sixth straight week.",
       "https://news.example/bitcoin-com/stablecoin-reserves", 60 * 23 + 20, "bullish", "High", {"USDT", "USDC"}},
      {"CoinDesk", "Regulators publish draft rules for crypto custody at banks",
       "The proposal would let chartered banks hold digital assets for clients under new capital rules.",
       "https://news.example/coindesk/custody-rules", 60 * 26, "mixed", "high", {}},
      {"Decrypt", "A look back at the week in decentralised finance",
       "Lending volumes, new pools and the largest liquidations of the past seven days.",
       "https://news.example/decrypt/defi-week", kNoTime, nullptr, nullptr, {}},
      {"The Block", "Layer-two networks report record daily transactions", "",
       "https://news.example/theblock/l2-record", -3, "bullish", "medium", {"ARB", "OP", "ETH", "MATIC", "BASE", "ZK"}},
      {"The Block", "Mining difficulty adjusts downward for the first time in two months",
       "The hash rate dipped after a heat wave curtailed operations in Texas.",
       "ftp://mirror.example/theblock/difficulty.txt", 60 * 24 * 3 + 40, "bearish", "low", {"BTC"}},
      {"CoinDesk", "Market wrap: altcoins lag as bitcoin dominance edges higher", "", "", 50, "neutral", "", {}},
  };
  return s;
}

QJsonObject storyJson(const Story& s, int index, const QDateTime& now) {
  QJsonObject o{{"id", QString("n-%1").arg(index + 1)},
                {"title", QString::fromUtf8(s.title)},
                {"link", QString::fromUtf8(s.link)},
                {"source", QString::fromUtf8(s.source)}};
  if (*s.summary) o.insert("summary", QString::fromUtf8(s.summary));
  if (s.minutesAgo != kNoTime) o.insert("publishedAt", now.addSecs(-60 * s.minutesAgo).toString(Qt::ISODateWithMs));
  if (s.sentiment) {
    QJsonObject c{{"sentiment", QString::fromUtf8(s.sentiment)},
                  {"impact", QString::fromUtf8(s.impact)},
                  {"assets", QJsonArray::fromStringList(s.assets)},
                  {"rationale", "Sample label from the development back end."}};
    o.insert("classification", c);
  }
  return o;
}

}  // namespace

void installNewsRoutes(DevServer& server) {
  server.route("GET", kNewsBase, [&server](const DevRequest& req) {
    const auto limit = req.queryInt("limit", kDefaultLimit, 1, kNewsMaxLimit);
    if (!limit) return DevResponse::error(400, QString("limit must be between 1 and %1").arg(kNewsMaxLimit));
    // Times are relative to the request, so the ages read the same whenever the server runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray data;
    for (const QJsonObject& story : server.state().news)
      if (data.size() < *limit) data.append(story);
    const QList<Story>& all = stories();
    for (int i = 0; i < all.size() && data.size() < *limit; ++i) data.append(storyJson(all[i], i, now));
    return DevResponse::data(data);
  });

  server.route("GET", kNewsBase + "/accuracy", [](const DevRequest&) {
    return DevResponse::data(QJsonObject{
        {"overall", QJsonObject{{"hitRate", 0.62}, {"total", 340}, {"correct", 211}}},
        {"horizonHours", 24},
    });
  });
}
