// A record read for its figure (a total, a balance, a history, a book's price) refuses an answer that
// lacks it: absent, null or of another kind is an unreadable reply, never a figure of 0 or an empty
// history. A figure a record may lack (a row's price, value, P&L) is no figure when absent, null or
// of another kind: it costs its cell, and the row and the list stay.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

#include "services/copy_trading_service.h"
#include "services/exchange_service.h"
#include "services/hub_service.h"
#include "services/market_service.h"
#include "services/notification_service.h"
#include "services/signal_types.h"
#include "services/spread_service.h"
#include "services/support_service.h"
#include "services/user_service.h"
#include "services/wallet_service.h"
#include "test_main.h"

namespace {
// What a reader makes of an object: its figure as text, "none" for a record read without it, or
// "!fail" when it refuses the reply.
using FigureReader = std::function<QString(const QJsonObject&)>;

// A reader that throws on an unreadable reply.
template <class T>
FigureReader throwing(std::function<double(const T&)> figure) {
  return [figure](const QJsonObject& o) -> QString {
    try {
      return QString::number(figure(T::fromJson(o)));
    } catch (const ReplyParseError&) {
      return QStringLiteral("!fail");
    }
  };
}

// A reader of a row's figure that the row may lack ("none"); it throws on an unreadable reply.
template <class T>
FigureReader rowFigure(std::function<std::optional<double>(const T&)> figure) {
  return [figure](const QJsonObject& o) -> QString {
    try {
      const std::optional<double> value = figure(T::fromJson(o));
      return value ? QString::number(*value) : QStringLiteral("none");
    } catch (const ReplyParseError&) {
      return QStringLiteral("!fail");
    }
  };
}

// A reader that marks an unreadable reply in a flag.
template <class T>
FigureReader flagged(std::function<std::optional<double>(const T&)> figure) {
  return [figure](const QJsonObject& o) -> QString {
    bool readable = true;
    const T record = T::fromJson(o, &readable);
    if (!readable) return QStringLiteral("!fail");
    const std::optional<double> value = figure(record);
    return value ? QString::number(*value) : QStringLiteral("none");
  };
}

const QMap<QString, FigureReader>& figureReaders() {
  static const QMap<QString, FigureReader> readers{
      {"summary", throwing<WalletSummary>([](const WalletSummary& s) { return s.totalUsd; })},
      {"all balances", throwing<AllWalletBalances>([](const AllWalletBalances& a) { return a.totalUsd; })},
      {"allocation", throwing<WalletAllocation>([](const WalletAllocation& a) { return a.totalUsd; })},
      {"defi", throwing<DefiSummary>([](const DefiSummary& d) { return d.totalUsd; })},
      // A history's figure here is how many points it holds and the last one's value.
      {"history", throwing<WalletChartData>([](const WalletChartData& d) {
         return d.points.size() * 1000.0 + (d.points.isEmpty() ? 0 : d.points.last().usd);
       })},
      {"account balances", throwing<ExchangeBalances>([](const ExchangeBalances& b) { return b.totalValueUsd; })},
      {"paper stats", throwing<PaperStats>([](const PaperStats& p) { return p.equityUsd; })},
      {"paper free margin", rowFigure<PaperStats>([](const PaperStats& p) { return p.futuresUsdt; })},
      {"paper total pnl", rowFigure<PaperStats>([](const PaperStats& p) { return p.totalPnl; })},
      {"pnl day", rowFigure<PnlDay>([](const PnlDay& d) { return d.pnl; })},
      {"holding", rowFigure<ExchangeHolding>([](const ExchangeHolding& h) { return h.valueUsd; })},
      {"position", rowFigure<ExchangePosition>([](const ExchangePosition& p) { return p.markPrice; })},
      {"order", rowFigure<ExchangeOrder>([](const ExchangeOrder& o) { return o.qty; })},
      {"wallet balance", rowFigure<AssetBalance>([](const AssetBalance& b) { return b.valueUsd; })},
      {"defi position", rowFigure<DefiPosition>([](const DefiPosition& p) { return p.valueUsd; })},
      {"pnl day detail", throwing<PnlDayDetail>([](const PnlDayDetail& d) { return d.pnl; })},
      {"leaderboard entry", rowFigure<LeaderboardEntry>([](const LeaderboardEntry& e) { return e.pnl; })},
      {"trader profile", throwing<TraderProfile>([](const TraderProfile& p) { return p.pnl; })},
      {"market asset", flagged<MarketAsset>([](const MarketAsset& a) { return a.price; })},
      {"overview coin", flagged<OverviewCoin>([](const OverviewCoin& c) { return c.price; })},
      {"market stats", flagged<GlobalMarketStats>([](const GlobalMarketStats& s) { return s.marketCap; })},
      {"fear and greed", flagged<FearGreedIndex>([](const FearGreedIndex& f) { return double(f.value); })},
      // A pair without one of its figures is left out of the list, not read as 0.
      {"spread", [](const QJsonObject& o) -> QString {
         bool readable = true, whole = true;
         const MarketSpread s = MarketSpread::fromJson(o, &readable, &whole);
         if (!readable) return QStringLiteral("!fail");
         return whole ? QString::number(s.buyPrice + s.sellPrice) : QStringLiteral("none");
       }},
      {"toman premium", flagged<TomanPremium>([](const TomanPremium& p) { return p.premiumPercent; })},
      {"usdt world price", flagged<TomanPremium>([](const TomanPremium& p) { return p.globalUsdtPrice; })},
      {"spread depth", flagged<MarketSpread>([](const MarketSpread& s) { return s.thinnestVolume; })},
      {"market volume", flagged<MarketAsset>([](const MarketAsset& a) { return a.volume; })},
      {"btc dominance", flagged<GlobalMarketStats>([](const GlobalMarketStats& s) { return s.btcDominance; })},
      {"held asset", rowFigure<HeldAsset>([](const HeldAsset& a) { return a.valueUsd; })},
      {"allocation share", rowFigure<AllocationSegment>([](const AllocationSegment& s) { return s.percent; })},
      {"toman sale", rowFigure<FastTomanWithdrawHistoryEntry>([](const FastTomanWithdrawHistoryEntry& e) { return e.executedToman; })},
      {"past position pnl", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.pnl; })},
      {"past position net", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.net(); })},
      {"past position size", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.size; })},
      {"past position entry", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.entryPrice; })},
      {"past position exit", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.markPrice; })},
      {"past position leverage", rowFigure<PositionHistoryEntry>([](const PositionHistoryEntry& e) { return e.leverage; })},
      {"market price", rowFigure<Market>([](const Market& m) { return m.price; })},
      {"market change", rowFigure<Market>([](const Market& m) { return m.change24h; })},
      {"transfer", rowFigure<TransferEntry>([](const TransferEntry& t) { return t.amount; })},
      {"past order price", rowFigure<TradeHistoryEntry>([](const TradeHistoryEntry& e) { return e.price; })},
      {"past order qty", rowFigure<TradeHistoryEntry>([](const TradeHistoryEntry& e) { return e.qty; })},
      {"past order fee", rowFigure<TradeHistoryEntry>([](const TradeHistoryEntry& e) { return e.fee; })},
      {"leaderboard percent", rowFigure<LeaderboardEntry>([](const LeaderboardEntry& e) { return e.pnlPercent; })},
      {"trader percent", rowFigure<TraderProfile>([](const TraderProfile& p) { return p.pnlPercent; })},
      {"alert target", flagged<PriceAlert>([](const PriceAlert& a) { return a.targetPrice; })},
      {"book price", throwing<OrderBook>([](const OrderBook& b) { return b.buyPrice; })},
  };
  return readers;
}

QJsonObject figureJson(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// A list reader: the figure of each row it kept, in order ("none" for a row kept without one), or
// "!fail" when the list is refused.
using ListReader = std::function<QString(const QJsonArray&)>;

QString figureText(const std::optional<double>& figure) {
  return figure ? QString::number(*figure) : QStringLiteral("none");
}

// The rows' figures, and how many rows were left out when any were: "1,3 (1 left out)".
template <class Row>
QString rowsText(const JsonRead::Rows<Row>& rows, std::function<std::optional<double>(const Row&)> figure) {
  QStringList out;
  for (const Row& row : rows) out << figureText(figure(row));
  const QString figures = out.join(',');
  return rows.leftOut == 0 ? figures : figures + QString(" (%1 left out)").arg(rows.leftOut);
}

// Rows read through their list's own reader (a member of a record, or the reply's list itself).
template <class Whole, class Row>
ListReader listOf(std::function<Whole(const QJsonArray&)> read, std::function<JsonRead::Rows<Row>(const Whole&)> rows,
                  std::function<std::optional<double>(const Row&)> figure) {
  return [=](const QJsonArray& list) -> QString {
    try {
      return rowsText<Row>(rows(read(list)), figure);
    } catch (const ReplyParseError&) {
      return QStringLiteral("!fail");
    }
  };
}
template <class Row>
ListReader strictRows(std::function<std::optional<double>(const Row&)> figure) {
  return listOf<JsonRead::Rows<Row>, Row>([](const QJsonArray& a) { return JsonRead::requiredList<Row>(a); },
                                          [](const JsonRead::Rows<Row>& r) { return r; }, figure);
}
// The asset list's page, read as the market client reads it.
ListReader marketPageRows(std::function<std::optional<double>(const MarketAsset&)> figure) {
  return [=](const QJsonArray& list) -> QString {
    const std::optional<MarketPage> page = MarketService::readPage(QJsonObject{{"data", list}}, 1);
    return page ? rowsText<MarketAsset>(page->data, figure) : QStringLiteral("!fail");
  };
}
// Records read with a flag that one unreadable member clears for the whole reply.
template <class Row>
ListReader flaggedRows(std::function<std::optional<double>(const Row&)> figure) {
  return [=](const QJsonArray& list) -> QString {
    bool readable = true;
    QStringList out;
    for (const QJsonValue& v : list) out << figureText(figure(Row::fromJson(v.toObject(), &readable)));
    return readable ? out.join(',') : QStringLiteral("!fail");
  };
}
QJsonObject with(const char* key, const QJsonArray& rows, QJsonObject rest = {}) {
  rest.insert(QLatin1String(key), rows);
  return rest;
}

// Rows a record holds in one of its members: the list goes in under key (beside rest), and each kept
// row's figure is its member figure.
template <class Whole, class List, class Row>
ListReader memberRows(const char* key, List Whole::*rows, std::optional<double> Row::*figure, QJsonObject rest = {}) {
  return listOf<Whole, Row>([key, rest](const QJsonArray& a) { return Whole::fromJson(with(key, a, rest)); },
                            [rows](const Whole& w) { return JsonRead::Rows<Row>(w.*rows); },
                            [figure](const Row& r) { return r.*figure; });
}

// The movers under one of the overview's lists, read as the market client reads the overview.
template <class List>
ListReader movers(const char* key, List MarketOverview::*list,
                  std::function<std::optional<double>(const OverviewCoin&)> figure) {
  return listOf<MarketOverview, OverviewCoin>(
      [key](const QJsonArray& a) {
        bool readable = true;
        const MarketOverview o = MarketOverview::fromJson(with(key, a), &readable);
        if (!readable) JsonRead::wrongKind("overview");
        return o;
      },
      [list](const MarketOverview& o) { return o.*list; }, std::move(figure));
}

// Every reader of a list whose rows a user sees, with the member that holds the row's figure.
struct ListCase {
  ListReader read;
  QString key;
  QJsonObject row;  // what else a row has (what identifies it)
  // A text member the row reader reads strictly (empty: none), and what identifies a row (empty:
  // nothing does): a row with either wrong is left out and counted.
  QString text = {};
  QString id = {};
  bool counts = true;  // the list leaves an unreadable row out and counts it
  // Rows without a figure (a wallet, a sign-in): key holds a text ("1") that tells the row, and the
  // figure table passes them by.
  bool textMarker = false;
  // The key is a figure a row may lack (drawn "—"); false where it is a count or an id the row
  // reader reads strictly, so that only the unreadable rows are tried.
  bool figure = true;
};
const QMap<QString, ListCase>& listReaders() {
  static const QMap<QString, ListCase> readers{
      {"market assets",
       {marketPageRows([](const MarketAsset& a) { return a.change1h; }),
        "priceChange1h",
        {{"id", "x"}, {"symbol", "X"}},
        "name",
        "id"}},
      {"market movers",
       {movers("gainers", &MarketOverview::gainers, [](const OverviewCoin& c) { return c.priceChange1d; }),
        "priceChange1d",
        {{"symbol", "X"}}}},
      {"price alerts",
       {flaggedRows<PriceAlert>([](const PriceAlert& a) { return a.targetPrice; }),
        "targetPrice",
        {{"_id", "a"}, {"symbol", "BTC"}},
        "",
        "",
        false}},
      {"spread depths",
       {[](const QJsonArray& a) -> QString {
          const auto spreads = SpreadService::readSpreads(a);
          if (!spreads) return QStringLiteral("!fail");
          return rowsText<MarketSpread>(*spreads, [](const MarketSpread& s) { return s.thinnestVolume; });
        },
        "thinnestVolume",
        {{"symbol", "BTC"}, {"buyPrice", 2}, {"sellPrice", 1}, {"grossSpread", 0.1}, {"netSpread", 0.05}}}},
      {"wallet balances",
       {strictRows<AssetBalance>([](const AssetBalance& b) { return b.valueUsd; }),
        "valueUsd",
        {{"symbol", "ETH"}},
        "name",
        "symbol"}},
      {"every wallet's balances",
       {listOf<AllWalletBalances, AssetBalance>(
            [](const QJsonArray& a) {
              return AllWalletBalances::fromJson(
                  {{"totalUsd", 1},
                   {"wallets", QJsonArray{with("balances", a, {{"walletId", "w"}, {"network", "ETH"}})}}});
            },
            [](const AllWalletBalances& w) { return w.wallets.value(0).balances; },
            [](const AssetBalance& b) { return b.valueUsd; }),
        "valueUsd",
        {{"symbol", "ETH"}},
        "name",
        "symbol"}},
      {"wallets",
       {strictRows<Wallet>([](const Wallet& w) { return std::optional<double>(w.address.toDouble()); }),
        "address",
        {{"_id", "w"}, {"network", "ERC20"}},
        "network",
        "_id",
        true,
        true}},
      {"sign-ins",
       {strictRows<LoginLog>([](const LoginLog& l) { return std::optional<double>(l.ipAddress.toDouble()); }),
        "ipAddress",
        {{"success", true}},
        "",
        "",
        true,
        true}},
      {"every wallet",
       {memberRows("wallets", &AllWalletBalances::wallets, &WalletBalances::totalUsd, {{"totalUsd", 1}}),
        "totalUsd",
        {{"walletId", "w"}, {"network", "ETH"}},
        "label",
        "walletId"}},
      {"held assets",
       {memberRows("assets", &HeldAssets::assets, &HeldAsset::valueUsd),
        "valueUsd",
        {{"symbol", "ETH"}},
        "",
        "symbol"}},
      {"allocation",
       {memberRows("segments", &WalletAllocation::segments, &AllocationSegment::percent, {{"totalUsd", 1}}),
        "percent",
        {{"symbol", "ETH"}},
        "",
        "symbol"}},
      // Lists without figures, each row told by a text member that holds "1", "2", "3".
      {"wallet transactions",
       {listOf<WalletTransactionPage, WalletTransaction>(
            [](const QJsonArray& a) {
              return WalletTransactionPage::fromJson({{"data", a}}, 1);
            },
            [](const WalletTransactionPage& p) { return p.data; },
            [](const WalletTransaction& t) { return std::optional<double>(t.valueDecimal.toDouble()); }),
        "valueDecimal",
        {{"txHash", "0xa"}},
        "from",
        "txHash",
        true,
        true}},
      {"send assets",
       {strictRows<SendAsset>([](const SendAsset& a) { return std::optional<double>(a.network.toDouble()); }),
        "network",
        {{"symbol", "TRX"}},
        "name",
        "symbol",
        true,
        true}},
      {"defi positions",
       {memberRows("positions", &DefiProtocol::positions, &DefiPosition::valueUsd),
        "valueUsd",
        {{"symbol", "ETH"}},
        "",
        "",
        false}},
      {"exchange balances",
       {memberRows("balances", &ExchangeBalances::balances, &ExchangeHolding::valueUsd, {{"totalValueUsd", 1}}),
        "valueUsd",
        {{"asset", "BTC"}},
        "iconUrl",
        "asset"}},
      {"positions",
       {memberRows("positions", &ExchangePositions::positions, &ExchangePosition::unrealizedPnl),
        "unrealizedPnl",
        {{"symbol", "BTCUSDT"}, {"tradeId", "t"}},
        "side",
        "symbol"}},
      {"orders",
       {memberRows("orders", &ExchangeOrders::orders, &ExchangeOrder::price),
        "price",
        {{"symbol", "BTCUSDT"}, {"orderId", "o"}},
        "symbol",
        "orderId"}},
      {"exchange markets",
       {strictRows<Market>([](const Market& m) { return m.change24h; }),
        "change24h",
        {{"symbol", "BTCUSDT"}},
        "baseAsset",
        "symbol"}},
      {"transfers",
       {strictRows<TransferEntry>([](const TransferEntry& t) { return t.amount; }),
        "amount",
        {{"asset", "USDT"}},
        "asset"}},
      {"past orders",
       {strictRows<TradeHistoryEntry>([](const TradeHistoryEntry& t) { return t.fee; }),
        "fee",
        {{"symbol", "BTCUSDT"}}}},
      {"past positions",
       {strictRows<PositionHistoryEntry>([](const PositionHistoryEntry& p) { return p.pnl; }),
        "pnl",
        {{"symbol", "ETH"}, {"tradeId", "p"}}}},
      {"past positions' fees",
       {strictRows<PositionHistoryEntry>([](const PositionHistoryEntry& p) { return p.fee; }),
        "fee",
        {{"symbol", "ETH"}, {"tradeId", "p"}, {"pnl", 1}, {"funding", 0}}}},
      {"past positions' funding",
       {strictRows<PositionHistoryEntry>([](const PositionHistoryEntry& p) { return p.funding; }),
        "funding",
        {{"symbol", "ETH"}, {"tradeId", "p"}, {"pnl", 1}, {"fee", 0}}}},
      // An order's average stands for "none yet" at 0 (its own price shows): one not read is none.
      {"past orders' average",
       {strictRows<TradeHistoryEntry>([](const TradeHistoryEntry& t) {
          return t.avgPrice > 0 ? std::optional<double>(t.avgPrice) : std::nullopt;
        }),
        "avgPrice",
        {{"symbol", "BTCUSDT"}}}},
      {"past orders' filled amount",
       {strictRows<TradeHistoryEntry>([](const TradeHistoryEntry& t) {
          return t.filledQty > 0 ? std::optional<double>(t.filledQty) : std::nullopt;
        }),
        "filledQty",
        {{"symbol", "BTCUSDT"}}}},
      {"movers' ranks",
       {movers("losers", &MarketOverview::losers,
               [](const OverviewCoin& c) {
                 return c.rank == kUnrankedAsset ? std::nullopt : std::optional<double>(c.rank);
               }),
        "rank",
        {{"symbol", "X"}}}},
      {"pnl days",
       {listOf<PnlDays, PnlDay>([](const QJsonArray& a) { return PnlDays::fromJson(a); },
                                [](const PnlDays& d) { return d; }, [](const PnlDay& d) { return d.pnl; }),
        "pnl",
        {{"date", "2026-03-01"}}}},
      {"leaderboard",
       {strictRows<LeaderboardEntry>([](const LeaderboardEntry& e) { return e.pnl; }),
        "pnl",
        {{"username", "ann"}},
        "username"}},
      {"toman sales",
       {listOf<JsonRead::Rows<FastTomanWithdrawHistoryEntry>, FastTomanWithdrawHistoryEntry>(
            [](const QJsonArray& a) {
              const auto sales = FastTomanWithdrawHistoryEntry::listFromData(QJsonObject{{"operations", a}});
              if (!sales) JsonRead::wrongKind("sales");
              return *sales;
            },
            [](const JsonRead::Rows<FastTomanWithdrawHistoryEntry>& r) { return r; },
            [](const FastTomanWithdrawHistoryEntry& e) { return e.executedToman; }),
        "executedToman",
        {{"status", "completed"}}}},
      {"pnl day's positions",
       {memberRows("positions", &PnlDayDetail::positions, &PositionHistoryEntry::pnl, {{"pnl", 1}}),
        "pnl",
        {{"symbol", "ETH"}, {"tradeId", "p"}},
        "side"}},
      {"signals",
       {strictRows<TradeSignal>([](const TradeSignal& t) { return t.entry; }),
        "entry",
        {{"id", "s"}, {"symbol", "BTCUSDT"}}}},
      {"copied positions",
       {strictRows<CopiedPosition>([](const CopiedPosition& p) { return p.qty; }),
        "qty",
        {{"id", "c"}, {"symbol", "BTCUSDT"}}}},
      // Lists without figures, each row told by a text it keeps (key), beside what identifies it.
      {"deposit assets",
       {strictRows<DepositAsset>([](const DepositAsset& a) { return std::optional<double>(a.name.toDouble()); }),
        "name",
        {{"asset", "BTC"}},
        "iconUrl",
        "asset",
        true,
        true}},
      {"ticket messages",
       {listOf<Ticket, TicketMessage>(
            [](const QJsonArray& a) {
              return Ticket::fromJson(with("messages", a, {{"_id", "t"}}));
            },
            [](const Ticket& t) { return t.messages; },
            [](const TicketMessage& m) { return std::optional<double>(m.body.toDouble()); }),
        "body",
        {{"sender", "user"}},
        "authorName",
        "",
        true,
        true}},
      {"exchange connections",
       {strictRows<ExchangeConnection>(
            [](const ExchangeConnection& c) { return std::optional<double>(c.label.toDouble()); }),
        "label",
        {{"id", "cx"}, {"exchange", "kavosh"}},
        "exchange",
        "id",
        true,
        true}},
      {"exchange catalogue",
       {strictRows<ExchangeInfo>([](const ExchangeInfo& i) { return std::optional<double>(i.name.toDouble()); }),
        "name",
        {{"slug", "kavosh"}},
        "slug",
        "slug",
        true,
        true}},
      {"copied traders",
       {strictRows<CopySubscription>(
            [](const CopySubscription& c) { return std::optional<double>(c.exchange.toDouble()); }),
        "exchange",
        {{"id", "s"}},
        "symbols",
        "id",
        true,
        true}},
      {"copy accounts",
       {strictRows<CopyConnection>([](const CopyConnection& c) { return std::optional<double>(c.label.toDouble()); }),
        "label",
        {{"id", "cx"}},
        "",
        "id",
        true,
        true}},
      {"followed traders",
       {strictRows<FollowedTrader>([](const FollowedTrader& t) { return std::optional<double>(t.avatar.toDouble()); }),
        "avatar",
        {{"username", "ann"}},
        "",
        "username",
        true,
        true}},
      {"hub ideas",
       {strictRows<Idea>([](const Idea& i) { return std::optional<double>(i.upvotes); }),
        "upvotes",
        {{"id", "i"}, {"title", "An idea"}},
        "",
        "id",
        true,
        false,
        false}},
      // An item without an id keeps its place (it is told by what it says), so only its texts count.
      {"notifications",
       {listOf<NotificationPage, AppNotification>(
            [](const QJsonArray& a) {
              return NotificationPage::fromJson({{"data", a}}, 1);
            },
            [](const NotificationPage& p) { return p.data; },
            [](const AppNotification& n) { return std::optional<double>(n.id.toDouble()); }),
        "_id",
        {{"title", "Filled"}},
        "title",
        "",
        true,
        false,
        false}},
  };
  return readers;
}
}  // namespace

class TestFigureReaders : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each reader: a well-shaped record (read, the other members left to their lenient defaults), then
  // the figure absent, null, of another kind and under another name. "!fail": the reply is refused.
  void figureMustBeThere_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    // `missing`: what an absent, null or other kind of figure reads as ("!fail" for the figure a
    // record is read for, or "none" for one it may lack: the row keeps its place without it).
    const auto shapes = [](const char* reader, const QByteArray& good, const QString& value, const QByteArray& key,
                           const QByteArray& rest, const QString& missing = QStringLiteral("!fail")) {
      const QByteArray sep = rest.isEmpty() ? QByteArray() : QByteArray(",");
      QTest::addRow("%s: well shaped", reader) << QString(reader) << good << value;
      QTest::addRow("%s: absent", reader) << QString(reader) << QByteArray("{" + rest + "}") << missing;
      QTest::addRow("%s: null", reader) << QString(reader) << QByteArray("{\"" + key + "\":null" + sep + rest + "}")
                                        << missing;
      QTest::addRow("%s: flag", reader) << QString(reader) << QByteArray("{\"" + key + "\":true" + sep + rest + "}")
                                        << missing;
      QTest::addRow("%s: object", reader)
          << QString(reader) << QByteArray("{\"" + key + "\":{\"usd\":61600}" + sep + rest + "}") << missing;
      QTest::addRow("%s: another name", reader)
          << QString(reader) << QByteArray("{\"total\":61600" + sep + rest + "}") << missing;
    };
    shapes("summary", R"({"totalUsd":61600.5})", "61600.5", "totalUsd", "");
    shapes("all balances", R"({"totalUsd":"12.5","wallets":[]})", "12.5", "totalUsd", R"("wallets":[])");
    shapes("allocation", R"({"totalUsd":7,"segments":[]})", "7", "totalUsd", R"("segments":[])");
    shapes("defi", R"({"enabled":true,"totalUsd":9})", "9", "totalUsd", R"("enabled":true)");
    shapes("account balances", R"({"totalValueUsd":250,"balances":[]})", "250", "totalValueUsd", R"("balances":[])");
    shapes("paper stats", R"({"equityUsd":10250,"futuresUsdt":0})", "10250", "equityUsd", R"("futuresUsdt":0)");
    // The paper account's other figures each show a dash without failing the equity beside them.
    shapes("paper free margin", R"({"equityUsd":1,"futuresUsdt":950})", "950", "futuresUsdt", R"("equityUsd":1)", "none");
    shapes("paper total pnl", R"({"equityUsd":1,"totalPnl":-250.5})", "-250.5", "totalPnl", R"("equityUsd":1)", "none");
    QTest::newRow("paper free margin: as text") << "paper free margin"
                                                << QByteArray(R"({"equityUsd":1,"futuresUsdt":"950"})") << "none";
    // A row of a list keeps its place without its figure: the day, holding, position, order, wallet
    // balance or DeFi position shows a dash, and the list's other rows stay.
    shapes("pnl day", R"({"date":"2026-03-01","pnl":-12.5})", "-12.5", "pnl", R"("date":"2026-03-01")", "none");
    shapes("holding", R"({"asset":"BTC","valueUsd":8090.3})", "8090.3", "valueUsd", R"("asset":"BTC")", "none");
    shapes("position", R"({"symbol":"BTCUSDT","markPrice":67000})", "67000", "markPrice", R"("symbol":"BTCUSDT")", "none");
    shapes("order", R"({"symbol":"BTCUSDT","qty":0.5})", "0.5", "qty", R"("symbol":"BTCUSDT")", "none");
    shapes("wallet balance", R"({"symbol":"ETH","valueUsd":12})", "12", "valueUsd", R"("symbol":"ETH")", "none");
    shapes("defi position", R"({"symbol":"ETH","valueUsd":1500})", "1500", "valueUsd", R"("symbol":"ETH")", "none");
    // A number written as text: a wallet's amounts take it, the exchange account's figures do not
    // (no figure there, the row kept); a text that is no number is no figure for either.
    QTest::newRow("holding: the value as text") << "holding" << QByteArray(R"({"asset":"BTC","valueUsd":"8090.3"})")
                                                << "none";
    QTest::newRow("wallet balance: the value n/a") << "wallet balance"
                                                   << QByteArray(R"({"symbol":"ETH","valueUsd":"n/a"})") << "none";
    QTest::newRow("wallet balance: the value as text") << "wallet balance"
                                                       << QByteArray(R"({"symbol":"ETH","valueUsd":"8090.3"})") << "8090.3";
    shapes("pnl day detail", R"({"pnl":4,"positions":[]})", "4", "pnl", R"("positions":[])");
    shapes("leaderboard entry", R"({"rank":1,"pnl":99})", "99", "pnl", R"("rank":1)", "none");
    shapes("trader profile", R"({"username":"ann","pnl":5})", "5", "pnl", R"("username":"ann")");
    // A coin not quoted yet, or quoted in another kind, keeps its row without a price.
    shapes("market asset", R"({"symbol":"BTC","price":67000})", "67000", "price", R"("symbol":"BTC")", "none");
    shapes("overview coin", R"({"symbol":"ETH","price":3500})", "3500", "price", R"("symbol":"ETH")", "none");
    shapes("market stats", R"({"marketCap":2.5e12})", "2.5e+12", "marketCap", "", "none");
    shapes("fear and greed", R"({"value":63,"label":"Greed"})", "63", "value", R"("label":"Greed")");
    // Figures a record may lack beside the one it exists for: a dash where absent or of another kind.
    shapes("usdt world price", R"({"wallexTmnPerUsd":1,"premiumPercent":1,"globalUsdtPrice":1.0002})", "1.0002",
           "globalUsdtPrice", R"("wallexTmnPerUsd":1,"premiumPercent":1)", "none");
    shapes("spread depth", R"({"buyPrice":2,"sellPrice":1,"grossSpread":0.1,"netSpread":0.05,"thinnestVolume":900})",
           "900", "thinnestVolume", R"("buyPrice":2,"sellPrice":1,"grossSpread":0.1,"netSpread":0.05)", "none");
    shapes("market volume", R"({"price":1,"volume":2500})", "2500", "volume", R"("price":1)", "none");
    shapes("btc dominance", R"({"btcDominance":52.5})", "52.5", "btcDominance", "", "none");
    shapes("held asset", R"({"symbol":"ETH","valueUsd":12})", "12", "valueUsd", R"("symbol":"ETH")", "none");
    shapes("allocation share", R"({"symbol":"ETH","percent":40})", "40", "percent", R"("symbol":"ETH")", "none");
    shapes("toman sale", R"({"status":"completed","executedToman":9000})", "9000", "executedToman",
           R"("status":"completed")", "none");
    QTest::newRow("toman sale: the figure as text") << "toman sale" << QByteArray(R"({"executedToman":"9000"})") << "9000";
    QTest::newRow("held asset: the value as text") << "held asset" << QByteArray(R"({"valueUsd":"8090.3"})") << "8090.3";
    // A past position, market, transfer, past order, rank or alert keeps its row without the figure
    // (a dash in its place), whether it is absent or written as text.
    const auto shownFigure = [&shapes](const char* reader, const QByteArray& good, const QString& value,
                                       const QByteArray& key, const QByteArray& rest) {
      shapes(reader, good, value, key, rest, "none");
      const QByteArray sep = rest.isEmpty() ? QByteArray() : QByteArray(",");
      QTest::addRow("%s: as text", reader) << QString(reader)
                                           << QByteArray("{\"" + key + "\":\"" + value.toUtf8() + "\"" + sep + rest + "}")
                                           << "none";
    };
    shownFigure("past position pnl", R"({"symbol":"ETH","pnl":-12.5})", "-12.5", "pnl", R"("symbol":"ETH")");
    shownFigure("past position size", R"({"symbol":"ETH","size":0.5})", "0.5", "size", R"("symbol":"ETH")");
    shownFigure("past position entry", R"({"symbol":"ETH","entryPrice":3000})", "3000", "entryPrice", R"("symbol":"ETH")");
    shownFigure("past position exit", R"({"symbol":"ETH","markPrice":3100})", "3100", "markPrice", R"("symbol":"ETH")");
    shownFigure("past position leverage", R"({"symbol":"ETH","leverage":5})", "5", "leverage", R"("symbol":"ETH")");
    shownFigure("market price", R"({"symbol":"BTCUSDT","price":67000})", "67000", "price", R"("symbol":"BTCUSDT")");
    shownFigure("market change", R"({"symbol":"BTCUSDT","change24h":-2.5})", "-2.5", "change24h", R"("symbol":"BTCUSDT")");
    shownFigure("transfer", R"({"asset":"USDT","amount":250})", "250", "amount", R"("asset":"USDT")");
    shownFigure("past order price", R"({"symbol":"BTCUSDT","price":67000})", "67000", "price", R"("symbol":"BTCUSDT")");
    shownFigure("past order qty", R"({"symbol":"BTCUSDT","qty":0.5})", "0.5", "qty", R"("symbol":"BTCUSDT")");
    shownFigure("past order fee", R"({"symbol":"BTCUSDT","fee":0.1})", "0.1", "fee", R"("symbol":"BTCUSDT")");
    shownFigure("leaderboard percent", R"({"pnl":99,"pnlPercent":12.5})", "12.5", "pnlPercent", R"("pnl":99)");
    shownFigure("trader percent", R"({"pnl":5,"pnlPercent":-1.5})", "-1.5", "pnlPercent", R"("pnl":5)");
    shapes("alert target", R"({"symbol":"BTC","targetPrice":70000})", "70000", "targetPrice", R"("symbol":"BTC")", "none");
    QTest::newRow("alert target: as text") << "alert target" << QByteArray(R"({"targetPrice":"70000"})") << "none";
    // A position that paid no fee or funding may leave them out: its net is its pnl. Without its
    // pnl it has no net at all.
    // A fee or funding not read leaves the net unknown: read as 0 it would be a figure nobody gave.
    QTest::newRow("past position net: no fee or funding")
        << "past position net" << QByteArray(R"({"pnl":7})") << "none";
    QTest::newRow("past position net: no funding")
        << "past position net" << QByteArray(R"({"pnl":7,"fee":1})") << "none";
    QTest::newRow("past position net: a fee as text")
        << "past position net" << QByteArray(R"({"pnl":7,"fee":"1","funding":0})") << "none";
    QTest::newRow("past position net: none paid")
        << "past position net" << QByteArray(R"({"pnl":7,"fee":0,"funding":0})") << "7";
    QTest::newRow("past position net: fee and funding") << "past position net"
                                                        << QByteArray(R"({"pnl":7,"fee":1,"funding":0.5})") << "5.5";
    QTest::newRow("past position net: no pnl") << "past position net" << QByteArray(R"({"fee":1})") << "none";
    // An order's average and filled amount stand for "none yet" at 0 (the order's own figures show),
    // so they keep 0 for absent.
    QTest::newRow("past order price: an average instead") << "past order price"
                                                           << QByteArray(R"({"avgPrice":5})") << "none";
    // A book is read for its two prices: without either it is unreadable.
    shapes("book price", R"({"buyPrice":2,"sellPrice":1})", "2", "buyPrice", R"("sellPrice":1)");
    QTest::newRow("book price: as text") << "book price" << QByteArray(R"({"buyPrice":"2","sellPrice":1})") << "!fail";
    QTest::newRow("book price: no sell price") << "book price" << QByteArray(R"({"buyPrice":2})") << "!fail";
    shapes("toman premium", R"({"wallexTmnPerUsd":1088000,"globalUsdtPrice":1,"premiumPercent":4.25})", "4.25",
           "premiumPercent", R"("wallexTmnPerUsd":1088000,"globalUsdtPrice":1)");

    // A record's other figures are no 0 either: one of another kind is no figure, and the record's
    // own figure stays.
    QTest::newRow("summary: a change that is no number") << "summary"
                                                         << QByteArray(R"({"totalUsd":10,"change24hUsd":"n/a"})") << "10";
    QTest::newRow("summary: a change left out") << "summary" << QByteArray(R"({"totalUsd":10})") << "10";
    QTest::newRow("summary: the figure as text") << "summary" << QByteArray(R"({"totalUsd":" 7.25 "})") << "7.25";
    QTest::newRow("summary: text that is no number") << "summary" << QByteArray(R"({"totalUsd":"n/a"})") << "!fail";
    QTest::newRow("account balances: the worth as text") << "account balances"
                                                        << QByteArray(R"({"totalValueUsd":"250","balances":[]})") << "!fail";
    QTest::newRow("defi: switched off, no total") << "defi" << QByteArray(R"({"enabled":false})") << "0";
    QTest::newRow("market asset: no volume") << "market asset" << QByteArray(R"({"price":2,"volume":null})") << "2";
    QTest::newRow("market asset: a volume of another kind") << "market asset"
                                                            << QByteArray(R"({"price":2,"volume":"x"})") << "2";
    // A pair without a price or gap is not measured in full: the list leaves it out. One of another
    // kind cannot be read: the list leaves it out and counts it.
    QTest::newRow("spread: a price as text") << "spread"
                                             << QByteArray(R"({"buyPrice":"67000","sellPrice":1,)"
                                                           R"("grossSpread":0,"netSpread":0})")
                                             << "!fail";
    QTest::newRow("spread: no net gap") << "spread" << QByteArray(R"({"buyPrice":2,"sellPrice":1,"grossSpread":0.1})")
                                        << "none";
    QTest::newRow("spread: a null price") << "spread"
                                          << QByteArray(R"({"buyPrice":null,"sellPrice":1,"grossSpread":0,"netSpread":0})")
                                          << "none";
    QTest::newRow("spread: the net gap a flag")
        << "spread" << QByteArray(R"({"buyPrice":2,"sellPrice":1,"grossSpread":0.1,"netSpread":true})") << "!fail";
    QTest::newRow("spread: well shaped") << "spread"
                                         << QByteArray(R"({"buyPrice":2,"sellPrice":1,"grossSpread":0.1,)"
                                                       R"("netSpread":0.05,"thinnestVolume":null})")
                                         << "3";
    QTest::newRow("spread: a depth of another kind") << "spread"
                                                     << QByteArray(R"({"buyPrice":2,"sellPrice":1,"grossSpread":0.1,)"
                                                                   R"("netSpread":0.05,"thinnestVolume":"x"})")
                                                     << "3";

    // A history: its points must be there, each with its value; only a service still indexing
    // answers without them. A point's time keeps its lenient reading.
    QTest::newRow("history: two points") << "history" << QByteArray(R"({"points":[{"t":1,"usd":5},{"t":2,"usd":7}]})")
                                         << "2007";
    QTest::newRow("history: no points") << "history" << QByteArray(R"({"type":"1w"})") << "!fail";
    QTest::newRow("history: null points") << "history" << QByteArray(R"({"points":null})") << "!fail";
    QTest::newRow("history: points renamed") << "history" << QByteArray(R"({"series":[{"t":1,"usd":5}]})") << "!fail";
    QTest::newRow("history: a point without its value")
        << "history" << QByteArray(R"({"points":[{"t":1,"usd":5},{"t":2}]})") << "!fail";
    QTest::newRow("history: a point with a null value")
        << "history" << QByteArray(R"({"points":[{"t":1,"usd":null}]})") << "!fail";
    QTest::newRow("history: a point without its time") << "history" << QByteArray(R"({"points":[{"usd":5}]})")
                                                       << "1005";
    QTest::newRow("history: empty, truly") << "history" << QByteArray(R"({"points":[]})") << "0";
    QTest::newRow("history: still indexing") << "history" << QByteArray(R"({"syncing":true})") << "0";
  }
  void figureMustBeThere() {
    QFETCH(QString, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QVERIFY2(figureReaders().contains(reader), qPrintable(reader));
    QCOMPARE(figureReaders().value(reader)(figureJson(json)), expected);
  }

  // Every list reader, three rows: the middle one's figure absent, null, a text that is no number,
  // a flag or an object. That row keeps its place without a figure (drawn "—"); the rows beside it
  // keep theirs, and the list is read.
  void oneRowsFigureCostsItsCell_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QJsonValue>("bad");  // undefined: the member is left out
    const QList<std::pair<const char*, QJsonValue>> kinds{{"absent", QJsonValue(QJsonValue::Undefined)},
                                                          {"null", QJsonValue(QJsonValue::Null)},
                                                          {"text", QJsonValue("n/a")},
                                                          {"flag", QJsonValue(true)},
                                                          {"object", QJsonObject{{"usd", 2}}}};
    for (const QString& reader : listReaders().keys())
      if (!listReaders()[reader].textMarker && listReaders()[reader].figure)
        for (const auto& [kind, bad] : kinds) QTest::addRow("%s: %s", qPrintable(reader), kind) << reader << bad;
  }
  void oneRowsFigureCostsItsCell() {
    QFETCH(QString, reader);
    QFETCH(QJsonValue, bad);
    const ListCase& c = listReaders()[reader];
    QJsonArray rows;
    for (int i = 1; i <= 3; ++i) {
      QJsonObject row = c.row;
      if (row.contains("date")) row.insert("date", QString("2026-03-0%1").arg(i));
      if (i != 2)
        row.insert(c.key, i);
      else if (!bad.isUndefined())
        row.insert(c.key, bad);
      rows.append(row);
    }
    QCOMPARE(c.read(rows), QStringLiteral("1,none,3"));
  }

  // Every list reader, three rows: the middle one an element that cannot be read (a number, a list,
  // an object whose text member is of another kind, one without what identifies it). That row is
  // left out and counted; the rows beside it stay, and the list is read.
  void oneUnreadableRowIsLeftOut_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    for (const QString& reader : listReaders().keys()) {
      const ListCase& c = listReaders()[reader];
      // Lists read by readers of their own (a spread pair, a DeFi protocol's positions) keep their rules.
      if (!c.counts) continue;
      QStringList kinds{"number", "list"};
      if (!c.text.isEmpty()) kinds << "text of another kind";
      if (!c.id.isEmpty()) kinds << "no id";
      for (const QString& kind : kinds) QTest::addRow("%s: %s", qPrintable(reader), qPrintable(kind)) << reader << kind;
    }
  }
  void oneUnreadableRowIsLeftOut() {
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    const ListCase& c = listReaders()[reader];
    QJsonArray rows;
    for (int i = 1; i <= 3; ++i) {
      QJsonObject row = c.row;
      if (row.contains("date")) row.insert("date", QString("2026-03-0%1").arg(i));
      row.insert(c.key, c.textMarker ? QJsonValue(QString::number(i)) : QJsonValue(i));
      if (i != 2)
        rows.append(row);
      else if (kind == "number")
        rows.append(2);
      else if (kind == "list")
        rows.append(QJsonArray{row});
      else if (kind == "no id")
        rows.append((row.remove(c.id), row));
      else
        rows.append((row.insert(c.text, 5), row));
    }
    QCOMPARE(c.read(rows), QStringLiteral("1,3 (1 left out)"));
  }
};

TAVLEN_TEST(TestFigureReaders);
#include "test_figure_readers.moc"
