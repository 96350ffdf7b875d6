#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/wallet_service.h"

// One computation of the user's net worth, in US dollars: the on-chain wallets plus every
// exchange account but the paper account. A source that could not be read is named in
// `unavailable` and counts nothing, so a total with a missing part says so.
struct NetWorth {
  struct Part {
    QString name;
    double usd = 0;
    bool operator==(const Part&) const = default;
  };
  double total = 0;
  double onchain = 0;
  QList<Part> exchanges;  // in the order of the connection list
  // The sources that failed to load, in order: "Wallets", an account's name, or "Exchange
  // accounts" when the list of accounts itself could not be read (once more for each account the
  // list left out, since its balance is missing from the sum).
  QStringList unavailable;
  // Whether any source was read: the wallets, or at least one account. With none, the total is not
  // known; 0 would pass for a figure.
  bool known = true;

  bool partial() const { return !unavailable.isEmpty(); }
  // "Partial: 1 source unavailable", "Partial: 2 sources unavailable"; empty when whole.
  QString partialText() const;
  static inline const QString kWallets = QStringLiteral("Wallets");
  static inline const QString kAccounts = QStringLiteral("Exchange accounts");
};

// Computes NetWorth from three reads; the account balances are read in parallel. Each read can
// be replaced (tests); load never fails: a read that fails counts as nothing and is named as
// unavailable, and the sources that loaded are kept.
class NetWorthService {
 public:
  using SummaryLoader = std::function<QCoro::Task<std::optional<WalletSummary>>()>;
  using ConnectionsLoader = std::function<QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>>()>;
  using BalancesLoader = std::function<QCoro::Task<std::optional<ExchangeBalances>>(QString connectionId)>;

  explicit NetWorthService(SummaryLoader fetchSummary = {}, ConnectionsLoader fetchConnections = {},
                           BalancesLoader fetchBalances = {});

  QCoro::Task<NetWorth> load();

 private:
  SummaryLoader m_fetchSummary;
  ConnectionsLoader m_fetchConnections;
  BalancesLoader m_fetchBalances;
};
