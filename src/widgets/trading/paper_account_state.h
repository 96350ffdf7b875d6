#pragma once
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class QObject;

// What the paper account's cards share: the connection, its client and the account's figures.
// Loads of the figures overlap (the first one and the one after a reset or a transfer); only the
// latest one's answer counts, and a failed one keeps what is shown, without a message.
class PaperAccountState {
 public:
  explicit PaperAccountState(ExchangeConnection connection) : m_connection(std::move(connection)) {}

  // An amount of the paper account in dollars with two decimals, as both cards write it.
  static QString money(double usd) { return "$" + QString::number(usd, 'f', 2); }

  const QString& connectionId() const { return m_connection.id; }
  ExchangeService& service() { return m_service; }
  const std::optional<PaperStats>& stats() const { return m_stats; }
  bool isLoading() const { return m_loading; }
  // Shows the spinner again for a reload; the first load starts with it.
  void markLoading() { m_loading = true; }

  // Loads the figures and calls render once this load is the latest to answer. owner holds this
  // object: nothing is touched after it is gone.
  QCoro::Task<> load(QObject* owner, std::function<void()> render);

 private:
  ExchangeConnection m_connection;
  ExchangeService m_service;
  std::optional<PaperStats> m_stats;
  bool m_loading = true;
  quint64 m_seq = 0;
};
