#include "services/net_worth_service.h"

#include <memory>
#include <vector>

#include "services/api_call.h"
#include "ui/time_limit.h"

NetWorthService::NetWorthService(SummaryLoader fetchSummary, ConnectionsLoader fetchConnections,
                                 BalancesLoader fetchBalances)
    : m_fetchSummary(std::move(fetchSummary)),
      m_fetchConnections(std::move(fetchConnections)),
      m_fetchBalances(std::move(fetchBalances)) {
  if (!m_fetchSummary)
    m_fetchSummary = []() -> QCoro::Task<std::optional<WalletSummary>> {
      WalletService service;
      co_return co_await service.summary(false);
    };
  if (!m_fetchConnections)
    m_fetchConnections = []() -> QCoro::Task<std::optional<JsonRead::Rows<ExchangeConnection>>> {
      ExchangeService service;
      co_return co_await service.list();
    };
  if (!m_fetchBalances)
    m_fetchBalances = [](QString id) -> QCoro::Task<std::optional<ExchangeBalances>> {
      ExchangeService service;
      co_return (co_await service.balances(id)).first;
    };
}

namespace {
// One account's read, ended by the count it belongs to: a throw is kept for the caller.
struct NetWorthRead {
  std::optional<ExchangeBalances> balances;
  bool threw = false;
  bool done = false;
};

// An account's read gets what is left of the sum's limit: one that answers later is left out.
QCoro::Task<> netWorthReadOne(NetWorthService::BalancesLoader loader, QString id, std::shared_ptr<NetWorthRead> out,
                              int withinMs) {
  try {
    if (auto read = co_await withinTime(loader(id), withinMs)) out->balances = std::move(*read);
  } catch (...) {
    out->threw = true;
  }
  out->done = true;
}
}  // namespace

QString NetWorth::partialText() const {
  if (unavailable.isEmpty()) return {};
  const qsizetype n = unavailable.size();
  return QStringLiteral("Partial: %1 source%2 unavailable").arg(n).arg(n == 1 ? "" : "s");
}

QCoro::Task<NetWorth> NetWorthService::load() {
  // One limit for the whole sum, from here: the wallets and the accounts list are read together,
  // and the accounts' balances get what is left, so a back end that hangs ends the sum within one
  // read's limit rather than one limit per step.
  const Deadline deadline(ApiCall::readTimeLimitMs());
  NetWorth worth;
  bool walletsRead = false;
  auto summaryRead = m_fetchSummary();
  auto connectionsRead = m_fetchConnections();
  try {
    const std::optional<WalletSummary> summary = co_await std::move(summaryRead);
    if (summary) worth.onchain = summary->totalUsd;
    walletsRead = summary.has_value();
  } catch (...) {
    worth.onchain = 0;
  }
  if (!walletsRead) worth.unavailable << NetWorth::kWallets;
  std::optional<JsonRead::Rows<ExchangeConnection>> connections;
  bool listFailed = false;
  try {
    connections = co_await std::move(connectionsRead);
  } catch (...) {
    listFailed = true;
  }
  if (listFailed || !connections) worth.unavailable << NetWorth::kAccounts;
  if (!listFailed && connections) {
    // An account the list could not read adds nothing it could be told by: the sum says it is partial.
    for (int i = 0; i < connections->leftOut; ++i) worth.unavailable << NetWorth::kAccounts;
    QList<ExchangeConnection> accounts;
    for (const ExchangeConnection& c : *connections)
      if (!c.isPaper()) accounts << c;
    // Every read starts before any is awaited, so they overlap on the network.
    QList<std::shared_ptr<NetWorthRead>> reads;
    std::vector<QCoro::Task<>> tasks;
    for (const ExchangeConnection& c : accounts) {
      reads << std::make_shared<NetWorthRead>();
      tasks.push_back(netWorthReadOne(m_fetchBalances, c.id, reads.last(), deadline.remainingMs()));
    }
    for (QCoro::Task<>& t : tasks) co_await std::move(t);
    // An account that answered nothing, or no reply at all, is left out on its own: the others
    // still count, and the missing one is named rather than counted as 0.
    for (qsizetype i = 0; i < accounts.size(); ++i) {
      const ExchangeConnection& c = accounts[i];
      const QString name = c.displayName();
      if (reads[i]->threw || !reads[i]->balances)
        worth.unavailable << name;
      else
        worth.exchanges << NetWorth::Part{name, reads[i]->balances->totalValueUsd};
    }
  }
  // The accounts are summed on their own first, then added to the wallets.
  double accounts = 0;
  for (const NetWorth::Part& p : worth.exchanges) accounts += p.usd;
  worth.total = worth.onchain + accounts;
  worth.known = walletsRead || !worth.exchanges.isEmpty();
  co_return worth;
}
