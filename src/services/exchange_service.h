#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QMetaType>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "services/wallet_service.h"

// The records of the exchange service. Each reader follows its keys' reading rules: the figures of
// the account, positions and orders as figures a record may lack (JsonRead::maybeFigure: absent,
// null or of another kind is no figure, drawn "—", and the row stays), the toman records as number
// or numeric text (maybeFigureOrText), everything else strictly: a value of the wrong kind there
// throws ReplyParseError and the whole call fails with it.

// ---- connections and the catalogue

struct ExchangeCapabilities {
  bool spot = true;
  bool futures = false;
  bool transfers = true;
  bool internalTransfers = false;
  bool deposits = true;
  bool withdrawals = true;
  bool fiatWithdrawals = false;

  // "capabilities": an object, or absent/null for the defaults; any other kind fails the reply.
  static ExchangeCapabilities fromJson(const QJsonValue& json);
  // A JSON flag as it is, the texts "true" and "false", else the default.
  static bool _bool(const QJsonValue& v, bool fallback);
  bool operator==(const ExchangeCapabilities&) const = default;
};

struct ExchangeConnection {
  QString id;
  QString exchange;
  QString exchangeName;
  QString label;
  QString apiKeyHint;
  ExchangeCapabilities capabilities;

  // Whether the answer gave the connection's id: without it no page, removal or check could name it.
  bool idGiven = false;

  static ExchangeConnection fromJson(const QJsonObject& json);
  bool identified() const { return idGiven; }
  bool isPaper() const { return exchange == QLatin1String("paper"); }
  // The label, else the exchange's name, ready to draw inside a line (through isolatedRun).
  QString displayName() const;
};

struct ExchangeInfo {
  QString slug;
  QString name;

  static ExchangeInfo fromJson(const QJsonObject& json);
  // An exchange is chosen and sent by its slug.
  bool identified() const { return !slug.isEmpty(); }
  bool isPaper() const { return slug == QLatin1String("paper"); }
};

// ---- account reads

struct ExchangeHolding {
  QString asset;
  // Nothing: the answer gave no figure.
  std::optional<double> free;
  std::optional<double> locked;
  std::optional<double> total;
  std::optional<double> priceUsd;
  std::optional<double> valueUsd;
  QString iconUrl;

  bool identified() const { return !asset.isEmpty(); }
  static ExchangeHolding fromJson(const QJsonObject& json);
};

struct ExchangeBalances {
  double totalValueUsd = 0;
  JsonRead::Rows<ExchangeHolding> balances;  // with the rows that could not be read counted
  std::optional<QDateTime> fetchedAt;  // local

  static ExchangeBalances fromJson(const QJsonObject& json);
};

struct ExchangePosition {
  QString id;  // sent back as "positionId" by setPositionTpSl
  QString symbol;
  QString side;  // lower case
  // Nothing: the answer gave no figure.
  std::optional<double> size;
  std::optional<double> entryPrice;
  std::optional<double> markPrice;
  std::optional<double> unrealizedPnl;
  std::optional<double> leverage;
  std::optional<double> liqPrice;
  double tp = 0;  // 0: none
  double sl = 0;  // 0: none

  static ExchangePosition fromJson(const QJsonObject& json);
  // A row is known by its market: a close names it (and the side).
  bool identified() const { return !symbol.isEmpty(); }
  bool isLong() const { return side == QLatin1String("long") || side == QLatin1String("buy"); }
  // Which position this is across reloads: its id, else its market and side.
  QString identity() const { return id.isEmpty() ? symbol + QLatin1Char('|') + side : id; }
};

struct ExchangePositions {
  std::optional<double> totalUnrealizedPnl;  // nothing: the answer gave no total
  // With the rows that could not be read counted: while any is, a position not listed may be
  // among them, so its absence says nothing of a close.
  JsonRead::Rows<ExchangePosition> positions;
  std::optional<QDateTime> fetchedAt;  // local

  static ExchangePositions fromJson(const QJsonObject& json);
};

struct ExchangeOrder {
  QString orderId;
  QString symbol;
  QString side;  // lower case
  QString type;  // as sent
  // Nothing: the answer gave no figure.
  std::optional<double> price;
  std::optional<double> qty;
  QString status;

  static ExchangeOrder fromJson(const QJsonObject& json);
  bool operator==(const ExchangeOrder&) const = default;
  // A row is known by its id: a cancel names it.
  bool identified() const { return !orderId.isEmpty(); }
  bool isBuy() const { return side == QLatin1String("buy") || side == QLatin1String("long"); }
};

struct ExchangeOrders {
  JsonRead::Rows<ExchangeOrder> orders;  // with the rows that could not be read counted
  std::optional<QDateTime> fetchedAt;  // local

  static ExchangeOrders fromJson(const QJsonObject& json);
};

struct TransferEntry {
  QString type = "deposit";
  QString asset;
  std::optional<double> amount;  // nothing: the answer gave none
  QString network;
  QString address;
  QString txHash;
  QString status;
  std::optional<QDateTime> time;  // as parsed
  QString iconUrl;

  static TransferEntry fromJson(const QJsonObject& json);
  bool isDeposit() const { return type == QLatin1String("deposit"); }
};

// ---- trading

struct Market {
  QString symbol;
  QString baseAsset;
  QString quoteAsset;
  std::optional<double> price;  // nothing: the answer gave none
  std::optional<double> change24h;  // percent; nothing: the answer gave none
  int amountPrecision = 6;
  int pricePrecision = 2;

  // A market is chosen, traded and found again by its symbol: one sent without it is left out.
  bool identified() const { return !symbol.isEmpty(); }
  static Market fromJson(const QJsonObject& json);
};

// A level is listed by its price: one sent without it is left out of the book.
struct DepthLevel {
  double price = 0;
  std::optional<double> quantity;  // nothing: the answer gave none (drawn "—")
  std::optional<double> total;

  // Nothing for a level without a price it can read: it has no place in the book.
  static std::optional<DepthLevel> fromJson(const QJsonObject& json);
  bool operator==(const DepthLevel&) const = default;
};

struct OrderBook {
  QString symbol;
  double buyPrice = 0;   // what a buyer pays now
  double sellPrice = 0;  // what a seller gets now
  double sellQty = 0;    // what can be sold at sellPrice
  QList<DepthLevel> asks;
  QList<DepthLevel> bids;

  static OrderBook fromJson(const QJsonObject& json);
  // A book from a market's price alone (no depth).
  static OrderBook fromPrice(const QString& symbol, double price);
  static QList<DepthLevel> _levels(const QJsonValue& v);
};

struct TradeHistoryEntry {
  QString orderId;  // as the exchange holds it; tells an order placed just now from older ones
  QString symbol;
  QString side;  // upper case
  QString type;  // upper case
  std::optional<double> price;  // nothing: the answer gave none
  double avgPrice = 0;  // 0: no average yet, the order's price stands
  std::optional<double> qty;
  double filledQty = 0;  // 0: nothing filled yet, the order's quantity stands
  QString status;
  std::optional<double> fee;
  QString feeAsset;
  std::optional<QDateTime> time;  // as parsed

  static TradeHistoryEntry fromJson(const QJsonObject& json);
  bool operator==(const TradeHistoryEntry&) const = default;
  bool isBuy() const { return side == QLatin1String("BUY"); }
  // A number, else 0. Only for the average price and the filled quantity, where 0 means none yet
  // and the order's own figure shows: one that is absent or of another kind is none read, and
  // costs its row nothing more.
  static double _n(const QJsonValue& v);
};

// The account's equity is always there; each other figure may be missing (drawn "—").
struct PaperStats {
  std::optional<double> startingUsd;
  double equityUsd = 0;
  std::optional<double> feesPaid;
  std::optional<double> totalPnl;
  std::optional<double> totalPnlPercent;
  std::optional<double> spotUsdt;
  std::optional<double> futuresUsdt;
  std::optional<double> futuresMargin;
  qint64 resetCount = 0;

  static PaperStats fromJson(const QJsonObject& json);
};

// ---- funding

struct DepositAsset {
  QString asset;
  QString name;
  QString iconUrl;

  // An asset is chosen and its networks asked for by its code: one sent without it is left out.
  bool identified() const { return !asset.isEmpty(); }
  static DepositAsset fromJson(const QJsonObject& json);
};

struct DepositNetwork {
  QString network;
  QString address;
  QString memo;
  double minDeposit = 0;
  bool depositEnabled = false;
  double minWithdraw = 0;
  double fee = 0;
  bool withdrawEnabled = false;

  static DepositNetwork fromJson(const QJsonObject& json);
};

struct DepositAddressInfo {
  QString asset;
  QList<DepositNetwork> networks;

  static DepositAddressInfo fromJson(const QJsonObject& json);
};

struct WithdrawOutcome {
  std::optional<QString> error;
};

struct BankAccount {
  qint64 id = 0;  // sent as "bankAccountId"
  QString iban;
  QString bankName;
  QString owner;
  bool isDefault = false;
  double availableToday = 0;  // toman

  static BankAccount fromJson(const QJsonObject& json);
  // The IBAN under 5 characters, else "••••" and its last four.
  QString shortIban() const;
};

struct TomanWithdrawInfo {
  QList<BankAccount> accounts;
  double tomanBalance = 0;

  static TomanWithdrawInfo fromJson(const QJsonObject& json);
};

struct FiatWithdrawReceipt {
  QString trackingCode;
  // The back end accepted the withdrawal but its reply could not be read: the money may be on
  // its way, so this must not be shown as a refusal that invites a second attempt.
  bool receiptUnread = false;

  static FiatWithdrawReceipt fromJson(const QJsonObject& json);
};

struct FastTomanWithdrawResult {
  QString trackingCode;
  QString operationId;
  bool receiptUnread = false;  // as FiatWithdrawReceipt::receiptUnread

  static FastTomanWithdrawResult fromJson(const QJsonObject& json);
};

struct FastTomanWithdrawStatus {
  QString operationId;
  QString status = "unknown";  // lower case
  QString error;
  bool recoveryAvailable = false;

  static FastTomanWithdrawStatus fromJson(const QJsonObject& json);
  bool isTerminal() const;
  bool isFailure() const;
};

struct FastTomanWithdrawHistoryEntry {
  QString status = "unknown";  // lower case
  // Nothing: the answer gave no figure.
  std::optional<double> usdtAmount;
  std::optional<double> executedToman;

  static FastTomanWithdrawHistoryEntry fromJson(const QJsonObject& json);
  // The sales a history answer lists (its "data" a list, or holding one under "operations",
  // "withdrawals" or "history"); nothing when it holds none. A sale that cannot be read is left
  // out and counted.
  static std::optional<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> listFromData(const QJsonValue& data);
};

// ---- history, calendar, leaderboard, preferences

struct PositionHistoryEntry {
  QString id;
  QString symbol;
  QString side;  // as sent
  // Nothing: the answer gave no figure (drawn "—").
  std::optional<double> size;
  std::optional<double> entryPrice;
  std::optional<double> markPrice;
  std::optional<double> leverage;
  std::optional<double> pnl;  // before fee and funding
  std::optional<double> fee;  // nothing: the answer gave none the row could read (drawn "—")
  std::optional<double> funding;
  QString status = "closed";
  std::optional<QDateTime> openedAt;  // as parsed
  std::optional<QDateTime> closedAt;  // as parsed
  QString exchange;
  QString connectionId;
  bool closeIsEstimate = false;

  static PositionHistoryEntry fromJson(const QJsonObject& json);
  bool isOpen() const { return status == QLatin1String("open"); }
  bool isLong() const;
  // Nothing unless the answer gave its pnl, fee and funding: such a position is no win, loss or
  // even one, since a net without one of them would count a figure nobody read as 0.
  std::optional<double> net() const {
    return pnl && fee && funding ? std::optional<double>(*pnl - *fee - *funding) : std::nullopt;
  }
  bool operator==(const PositionHistoryEntry&) const = default;
};

struct PnlDay {
  QDateTime date;  // midnight UTC of the day
  std::optional<double> pnl;  // nothing: the answer gave no figure for the day
  qint64 trades = 0;

  static PnlDay fromJson(const QJsonObject& json);
};

// The days of a calendar answer, and how many of its days could not be read (a day without a date
// that reads, or not a record at all): those are left out, the others stay, and the calendar says
// how many it left out.
struct PnlDays : JsonRead::Rows<PnlDay> {
  PnlDays(JsonRead::Rows<PnlDay> days = {}) : JsonRead::Rows<PnlDay>(std::move(days)) {}
  PnlDays(QList<PnlDay> days, int leftOut = 0) : JsonRead::Rows<PnlDay>(std::move(days), leftOut) {}

  static PnlDays fromJson(const QJsonArray& list);
};

struct PnlDayDetail {
  double pnl = 0;
  double fee = 0;
  double funding = 0;
  qint64 trades = 0;
  // A position that cannot be read is left out and counted; the sheet lists the others.
  JsonRead::Rows<PositionHistoryEntry> positions;

  static PnlDayDetail fromJson(const QJsonObject& json);
};

struct LeaderboardEntry {
  qint64 rank = 0;
  QString username = "anonymous";
  QString avatar;  // a file token
  std::optional<double> pnl;  // nothing: the answer gave none the row could read
  std::optional<double> pnlPercent;  // nothing: the answer gave none
  qint64 profitDays = 0;
  qint64 lossDays = 0;
  qint64 tradedDays = 0;
  QList<double> growth;

  static LeaderboardEntry fromJson(const QJsonObject& json);
};

struct TraderIdea {
  QString title;
  QString category;
  std::optional<QString> assetSymbol;
  // Nothing: the answer gave a count of another kind (drawn "—"); absent is 0.
  std::optional<int> upvotes = 0;
  std::optional<int> downvotes = 0;

  static TraderIdea fromJson(const QJsonObject& json);
};

struct TraderProfile {
  QString username = "anonymous";
  QString avatar;
  qint64 rank = 0;
  double pnl = 0;
  std::optional<double> pnlPercent;  // nothing: the answer gave none
  qint64 profitDays = 0;
  qint64 lossDays = 0;
  qint64 tradedDays = 0;
  PnlDays daily;
  qint64 followersCount = 0;
  qint64 followingCount = 0;
  bool isFollowing = false;
  bool isSelf = false;
  QList<TraderIdea> recentIdeas;

  static TraderProfile fromJson(const QJsonObject& json);
  // The same profile after a follow or unfollow.
  TraderProfile copyWith(std::optional<bool> isFollowing, std::optional<qint64> followersCount = std::nullopt) const;
};

struct AlertPrefs {
  bool enabled = false;
  bool positionOpen = true;
  bool positionClose = true;
  bool pnlMoves = true;
  double pnlStepPct = 5;
  bool notifyEmail = true;
  bool notifyTelegram = true;
  bool autoBreakeven = false;
  double breakevenTriggerPct = 1;

  struct Changes {
    std::optional<bool> enabled;
    std::optional<bool> positionOpen;
    std::optional<bool> positionClose;
    std::optional<bool> pnlMoves;
    std::optional<double> pnlStepPct;
    std::optional<bool> notifyEmail;
    std::optional<bool> notifyTelegram;
    std::optional<bool> autoBreakeven;
    std::optional<double> breakevenTriggerPct;
  };

  static AlertPrefs fromJson(const QJsonObject& json);
  // The nine keys in order; the body of saveAlertPrefs.
  QByteArray toJson() const;
  // prefs.copyWith({.pnlMoves = false})
  AlertPrefs copyWith(const Changes& changes) const;
  // A number, else the default.
  static double _d(const QJsonValue& v, double fallback);
  bool operator==(const AlertPrefs&) const = default;
};

// (taken, error text)
using TpSlResult = QPair<bool, std::optional<QString>>;

// The client of the exchange service ("/api/3006"). It keeps no state: every caller makes its
// own instance. Refusals are values; transport failures and replies that break the reading
// rules throw (NetworkFailure, ReplyParseError) to the caller. No request has a time limit.
class ExchangeService {
 public:
  static QString _baseUrl();
  static inline const QString kListKey = QStringLiteral("exchange/connections");

  // Connections and the catalogue. list is shared through the request cache for 8 s. A connection
  // or exchange that cannot be read is left out and counted.
  QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> list();
  QCoro::Task<std::optional<QString>> create(QString apiKey, QString apiSecret, QString exchange, QString label);
  QCoro::Task<std::optional<QString>> createPaper();
  QCoro::Task<std::optional<QString>> deleteConnection(QString connectionId);
  QCoro::Task<std::optional<JsonRead::Rows<ExchangeInfo>>> availableExchanges();
  static void invalidateList();
  // Drops the kept net-worth histories: the accounts they add up have changed.
  static void invalidateNetworthHistory();

  // Account reads.
  QCoro::Task<ReadPair<ExchangeBalances>> balances(QString connectionId);
  QCoro::Task<ReadPair<ExchangePositions>> positions(QString connectionId);
  QCoro::Task<ReadPair<ExchangeOrders>> orders(QString connectionId, QString symbol = {});
  QCoro::Task<ReadPair<JsonRead::Rows<TransferEntry>>> transfers(QString connectionId);

  // Trading.
  QCoro::Task<ReadPair<JsonRead::Rows<Market>>> markets(QString connectionId);
  QCoro::Task<ReadPair<OrderBook>> orderbook(QString connectionId, QString symbol);
  QCoro::Task<ReadPair<JsonRead::Rows<TradeHistoryEntry>>> orderHistory(QString connectionId,
                                                                        std::optional<QString> symbol = std::nullopt);
  QCoro::Task<std::optional<QString>> placeOrder(QString connectionId, std::optional<QString> price, QString quantity,
                                                 QString side, QString symbol, QString type);
  QCoro::Task<std::optional<QString>> cancelOrder(QString connectionId, QString orderId, QString symbol);
  QCoro::Task<std::optional<QString>> placeFuturesOrder(QString connectionId, QString qty, QString side,
                                                        QString symbol, QString tradeSide, QString type = "MARKET",
                                                        std::optional<QString> price = std::nullopt,
                                                        std::optional<int> leverage = std::nullopt);
  QCoro::Task<TpSlResult> setPositionTpSl(QString connectionId, QString positionId, std::optional<double> sl,
                                          std::optional<double> tp, QString symbol);
  QCoro::Task<std::optional<PaperStats>> paperStats(QString connectionId);
  QCoro::Task<std::optional<QString>> resetPaper(QString connectionId);
  QCoro::Task<std::optional<QString>> paperTransfer(QString connectionId, bool toFutures, double amount);

  // Funding.
  QCoro::Task<ReadPair<JsonRead::Rows<DepositAsset>>> depositAssets(QString connectionId);
  QCoro::Task<ReadPair<DepositAddressInfo>> depositAddress(QString connectionId, QString asset);
  QCoro::Task<WithdrawOutcome> exchangeWithdraw(QString connectionId, QString address, QString asset, QString memo,
                                                QString network, double amount);
  QCoro::Task<ReadPair<TomanWithdrawInfo>> bankAccounts(QString connectionId);
  QCoro::Task<ReadPair<FiatWithdrawReceipt>> fiatWithdraw(QString connectionId, qint64 bankAccountId, double amount);
  QCoro::Task<ReadPair<FastTomanWithdrawResult>> fastTomanWithdraw(QString connectionId, qint64 bankAccountId,
                                                                   double usdtAmount);
  QCoro::Task<ReadPair<FastTomanWithdrawStatus>> fastTomanWithdrawStatus(QString connectionId, QString operationId);
  QCoro::Task<std::optional<QString>> recoverFastTomanWithdraw(QString connectionId, QString operationId,
                                                               qint64 bankAccountId);
  QCoro::Task<ReadPair<JsonRead::Rows<FastTomanWithdrawHistoryEntry>>> fastTomanWithdrawHistory(QString connectionId);

  // History, calendar, leaderboard, preferences, net worth.
  QCoro::Task<ReadPair<JsonRead::Rows<PositionHistoryEntry>>> positionHistory(QString connectionId);
  QCoro::Task<ReadPair<PnlDays>> pnlCalendar(QString connectionId);
  QCoro::Task<ReadPair<PnlDays>> pnlCalendarAll(int days = 182);
  QCoro::Task<ReadPair<PnlDayDetail>> pnlCalendarDay(QString connectionId, QString date);
  QCoro::Task<ReadPair<PnlDayDetail>> pnlCalendarAllDay(QString date);
  QCoro::Task<ReadPair<JsonRead::Rows<LeaderboardEntry>>> leaderboard(int days, bool paper);
  QCoro::Task<ReadPair<TraderProfile>> traderProfile(QString username, int days, bool paper);
  QCoro::Task<std::optional<AlertPrefs>> alertPrefs();
  // The record stored, or nothing when refused; an accepted answer that cannot be read throws
  // ApiCall::AnswerLost.
  QCoro::Task<std::optional<AlertPrefs>> saveAlertPrefs(AlertPrefs prefs);
  // range: "24h", "1w", …; shared through the request cache for 8 s when it holds a value.
  QCoro::Task<ReadPair<WalletChartData>> networthHistory(QString range);

  // The local zone's offset from UTC now, in minutes, east positive.
  static int _tzOffset();
  // Tests: the zone _tzOffset reads (nothing: the system's).
  static void setTimeZoneForTests(std::optional<QTimeZone> zone);
};

// Pages of one connection take it as their route argument.
Q_DECLARE_METATYPE(ExchangeConnection)
