#pragma once
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class QObject;

// The paper account's figures as its cards hold them. Loads overlap (the first one and the one
// after a reset or a transfer); only the latest one's answer counts, and a failed one keeps what
// is shown, without a message.
class PaperStatsLoad {
 public:
  const std::optional<PaperStats>& stats() const { return m_stats; }
  bool isLoading() const { return m_loading; }
  // Shows the spinner again for a reload; the first load starts with it.
  void markLoading() { m_loading = true; }

  // Loads the figures of the connection and calls render once this load is the latest to answer.
  // owner holds this object: nothing is touched after it is gone.
  QCoro::Task<> load(QObject* owner, ExchangeService& service, const QString& connectionId,
                     std::function<void()> render);

 private:
  std::optional<PaperStats> m_stats;
  bool m_loading = true;
  quint64 m_seq = 0;
};
