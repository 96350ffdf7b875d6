#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "services/wallet_service.h"

// One computation of the user's net worth, in US dollars: the on-chain wallets plus every
// exchange account but the paper account.
struct NetWorth {
  struct Part {
    QString name;
    double usd = 0;
    bool operator==(const Part&) const = default;
  };
  double total = 0;
  double onchain = 0;
  QList<Part> exchanges;  // in the order of the connection list
};

// Computes NetWorth from three reads; the account balances are read in parallel. Each read can
// be replaced (tests); load never fails: a read that fails counts as nothing.
class NetWorthService {
 public:
  using SummaryLoader = std::function<QCoro::Task<std::optional<WalletSummary>>()>;
  using ConnectionsLoader = std::function<QCoro::Task<std::optional<QList<ExchangeConnection>>>()>;
  using BalancesLoader = std::function<QCoro::Task<std::optional<ExchangeBalances>>(QString connectionId)>;

  explicit NetWorthService(SummaryLoader fetchSummary = {}, ConnectionsLoader fetchConnections = {},
                           BalancesLoader fetchBalances = {});

  QCoro::Task<NetWorth> load();

 private:
  SummaryLoader m_fetchSummary;
  ConnectionsLoader m_fetchConnections;
  BalancesLoader m_fetchBalances;
};
