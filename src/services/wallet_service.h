#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "services/json_read.h"

// A wallet reply that breaks its reading rules reaches the calling screen like a failed
// connection, where the client lets it.
using WalletParseError = ReplyParseError;

// The records of the wallet service. Amounts are a number or a number written as text; any other
// value is no figure (drawn "—"), and only the total a record exists to carry must be there.
// Counts, flags and texts are read strictly: a value of the wrong kind there throws
// WalletParseError and the whole reply fails with it.

// One watched ("MANUAL") or generated ("generated", custodial) wallet.
struct Wallet {
  QString id;
  QString network;
  QString address;
  std::optional<QString> label;
  QString origin = "MANUAL";

  static Wallet fromJson(const QJsonObject& json);
  // The label when present and not empty, else "<network> wallet".
  QString displayName() const;
  // Up to 16 characters whole, else the first 8, "…" and the last 6.
  QString shortAddress() const;
  bool isCustodial() const;
  // A wallet without its id is left out of the list: nothing could be sent for it.
  bool identified() const { return !id.isEmpty(); }
  bool operator==(const Wallet&) const = default;
};

// Up to 16 characters whole, else the first 8, "…" and the last 6.
QString shortenAddress(const QString& address);

struct WalletSummary {
  double totalUsd = 0;
  // Nothing: the answer gave no figure.
  std::optional<double> change24hUsd;
  std::optional<double> change24hPercent;
  qint64 assetCount = 0;
  qint64 walletCount = 0;
  qint64 networkCount = 0;
  std::optional<double> stableUsd;
  std::optional<double> stablePercent;

  static WalletSummary fromJson(const QJsonObject& json);
  // Which way the day went; nothing without the day's change.
  std::optional<bool> isUp() const {
    return change24hUsd ? std::optional<bool>(*change24hUsd >= 0) : std::nullopt;
  }
};

struct AssetBalance {
  QString symbol;
  QString name;
  bool isNative = false;
  // Nothing: the answer gave no figure.
  std::optional<double> amount;
  std::optional<double> valueUsd;

  static AssetBalance fromJson(const QJsonObject& json);
  bool identified() const { return !symbol.isEmpty(); }
};

struct WalletBalances {
  QString walletId;
  QString label;
  QString network;
  std::optional<double> totalUsd;  // nothing: the answer gave no total
  JsonRead::Rows<AssetBalance> balances;  // with the balances that could not be read counted

  static WalletBalances fromJson(const QJsonObject& json);
  QString displayName() const;
  // A wallet's balances without the wallet's id are left out of the list: they could be anyone's.
  bool identified() const { return !walletId.isEmpty(); }
};

struct AllWalletBalances {
  double totalUsd = 0;
  JsonRead::Rows<WalletBalances> wallets;  // with the wallets that could not be read counted

  static AllWalletBalances fromJson(const QJsonObject& json);
};

struct HeldAsset {
  QString symbol;
  QString name;
  // Nothing: the answer gave no figure.
  std::optional<double> amount;
  std::optional<double> priceUsd;
  std::optional<double> change24hPercent;
  std::optional<double> valueUsd;
  std::optional<double> percent;
  QStringList networks;
  QString icon;
  QString color;

  static HeldAsset fromJson(const QJsonObject& json);
  bool identified() const { return !symbol.isEmpty(); }
};

struct HeldAssets {
  JsonRead::Rows<HeldAsset> assets;  // with the assets that could not be read counted

  static HeldAssets fromJson(const QJsonObject& json);
};

struct AllocationSegment {
  QString symbol;
  // Nothing: the answer gave no figure.
  std::optional<double> valueUsd;
  std::optional<double> percent;
  QString icon;
  QString color;

  static AllocationSegment fromJson(const QJsonObject& json);
  bool identified() const { return !symbol.isEmpty(); }
};

struct WalletAllocation {
  double totalUsd = 0;
  qint64 walletCount = 0;
  JsonRead::Rows<AllocationSegment> segments;  // with the segments that could not be read counted
  qint64 dustCount = 0;

  static WalletAllocation fromJson(const QJsonObject& json);
  // Nothing held, as the answer says: a segment left out unread is a holding all the same.
  bool isEmpty() const { return segments.isEmpty() && segments.whole(); }
  bool isOnlyDust() const { return isEmpty() && dustCount >= 1; }
};

struct DefiPosition {
  QString type;
  QString symbol;
  // Nothing: the answer gave no figure.
  std::optional<double> quantity;
  std::optional<double> valueUsd;
  bool isDebt = false;

  static DefiPosition fromJson(const QJsonObject& json);
  QString typeLabel() const;
  bool operator==(const DefiPosition&) const = default;
};

struct DefiProtocol {
  QString protocol;
  QString icon;
  QStringList chains;
  std::optional<double> netUsd;  // nothing: the answer gave no figure
  QList<DefiPosition> positions;

  static DefiProtocol fromJson(const QJsonObject& json);
  bool operator==(const DefiProtocol&) const = default;
};

struct DefiSummary {
  bool enabled = false;
  double totalUsd = 0;
  double totalDebtUsd = 0;  // 0: nothing borrowed
  qint64 protocolCount = 0;
  bool degraded = false;
  QList<DefiProtocol> protocols;

  static DefiSummary fromJson(const QJsonObject& json);
  bool isEmpty() const { return protocols.isEmpty(); }
};

struct WalletChartPoint {
  QDateTime t;  // local time
  double usd = 0;
};

// A value history; the exchange client's net-worth history has the same shape.
struct WalletChartData {
  bool syncing = false;
  QList<WalletChartPoint> points;  // in reply order

  static WalletChartData fromJson(const QJsonObject& json);
};

struct NetworkInfo {
  QString network;
  QString nativeSymbol = "ETH";
  QString addressType = "evm";  // "evm", "tron" or "solana"

  static NetworkInfo fromJson(const QJsonObject& json);
  // Solana-type networks can only be watched.
  bool watchOnly() const { return addressType == "solana"; }
  bool operator==(const NetworkInfo&) const = default;
};

struct SendAsset {
  QString network;
  QString symbol;
  bool isNative = false;

  static SendAsset fromJson(const QJsonObject& json);
  bool identified() const { return !symbol.isEmpty(); }
};

struct WhitelistEntry {
  QString network;
  QString address;
  std::optional<QString> label;

  static WhitelistEntry fromJson(const QJsonObject& json);
};

struct WhitelistState {
  bool enabled = false;
  QList<WhitelistEntry> addresses;

  static WhitelistState fromJson(const QJsonObject& json);
};

struct WalletTransaction {
  QString txHash;
  QString from;
  QString to;
  QString value;
  QString valueDecimal;
  QString direction = "in";
  QString tokenSymbol;
  std::optional<qint64> blockNumber;
  // Milliseconds since the epoch, whether the back end wrote seconds or milliseconds.
  std::optional<qint64> blockTimestamp;

  static WalletTransaction fromJson(const QJsonObject& json);
  // A transfer without its hash is left out of its page: it could not be told from another, nor
  // its hash copied.
  bool identified() const { return !txHash.isEmpty(); }
  // The block time, local; nothing without a positive timestamp.
  std::optional<QDateTime> time() const;
  // The amount without trailing zeros ("1.5", "2", "100"), "0" when empty.
  QString amount() const;
  // The sender of a received transfer, else the receiver, shortened.
  QString counterparty() const;
};

struct WalletTransactionPage {
  JsonRead::Rows<WalletTransaction> data;  // with the transfers that could not be read counted
  qint64 total = 0;
  qint64 page = 1;
  qint64 pages = 1;

  static WalletTransactionPage fromJson(const QJsonObject& json, qint64 askedPage);
};

// A value or an error text; exactly one is set.
template <class T>
using WalletResult = ReadPair<T>;

// The client of the wallet service ("/api/3005"). It keeps no state of its own: the network list
// it has once read is shared by every instance. Network failures and unreadable replies throw
// NetworkFailure (WalletParseError for the latter) to the caller, except in defi and
// supportedNetworks. No wallet request has a time limit.
class WalletService {
 public:
  static QString _baseUrl();

  // Nothing without a session or for any status but 200.
  // A wallet that cannot be read is left out and counted.
  QCoro::Task<std::optional<JsonRead::Rows<Wallet>>> list();
  QCoro::Task<std::optional<AllWalletBalances>> allWalletBalances();
  // Shared through the request cache under "web3/wallets/summary".
  QCoro::Task<std::optional<WalletSummary>> summary(bool force = false);
  QCoro::Task<WalletResult<HeldAssets>> heldAssets();
  QCoro::Task<WalletResult<WalletAllocation>> allocation();
  // Never fails: nothing on any failure.
  QCoro::Task<std::optional<DefiSummary>> defi();
  // type: "24h", "1w", "1m", "3m", "1y" or "all"; no walletId for all wallets.
  QCoro::Task<WalletResult<WalletChartData>> balanceHistory(QString type,
                                                          std::optional<QString> walletId = std::nullopt);
  QCoro::Task<std::optional<JsonRead::Rows<AssetBalance>>> walletBalances(QString walletId);
  QCoro::Task<std::optional<WalletTransactionPage>> transactions(QString walletId, int page = 1);
  // Never fails and never empty: the cached list, the service's list or the fallback.
  QCoro::Task<QList<NetworkInfo>> supportedNetworks();
  // The assets of the network; an asset that cannot be read (on any network: its network is not
  // known) is left out and counted.
  QCoro::Task<WalletResult<JsonRead::Rows<SendAsset>>> sendAssets(QString network);
  QCoro::Task<WalletResult<WhitelistState>> whitelist();

  // Nothing on success, else the text to show. create, generate and addWhitelistAddress throw
  // ApiCall::AnswerLost when the request left and no answer came, or (generate, addWhitelistAddress)
  // an accepted answer could not be read: the wallet or the address may exist.
  QCoro::Task<std::optional<QString>> create(QString address, QString label, QString network);
  QCoro::Task<WalletResult<Wallet>> generate(QString label, QString network);
  QCoro::Task<std::optional<QString>> updateLabel(QString walletId, QString label);
  QCoro::Task<std::optional<QString>> deleteWallet(QString walletId);
  // The reply's "data" object as received.
  QCoro::Task<WalletResult<QJsonObject>> sync(QString walletId);
  // withdraw and transfer throw ApiCall::AnswerLost when the request left and no answer came or an
  // accepted answer could not be read: the funds may have moved.
  QCoro::Task<WalletResult<QJsonObject>> withdraw(QString walletId, std::optional<QString> asset,
                                                  QString toAddress, double amount);
  QCoro::Task<WalletResult<QJsonObject>> transfer(QString walletId, std::optional<QString> asset,
                                                  QString toWalletId, double amount);
  QCoro::Task<WalletResult<WhitelistState>> addWhitelistAddress(QString address, std::optional<QString> label,
                                                                QString network);
  QCoro::Task<WalletResult<WhitelistState>> removeWhitelistAddress(QString address, QString network);
  QCoro::Task<WalletResult<WhitelistState>> setWhitelistEnabled(bool enabled);

  // The network vocabulary; no request, no session needed.
  static QList<NetworkInfo> cachedOrFallbackNetworks();
  static QList<NetworkInfo> fallbackNetworks();
  static bool isEvm(const QString& network);
  static bool isSolana(const QString& network);
  static bool isValidAddress(const QString& network, const QString& address);
  static QString nativeSymbol(const QString& network);
  static QString networkLabel(const QString& network);

  // Tests: forgets the network list read from the service.
  static void resetNetworkCacheForTests();
};
