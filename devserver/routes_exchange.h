#pragma once
#include <QStringList>
#include <functional>

// Hooks of the exchange service's development back end for tests.
namespace DevExchange {
// The clock the order books move on (milliseconds since the epoch); an empty function restores
// the real one. Prices change every 4 s of this clock.
void setClockForTests(std::function<qint64()> now);
qint64 now();
// The statuses the next fast toman withdrawals pass through, one step per status read (the
// first is the status right after creation). An empty list restores the built-in sequence.
void scriptFastWithdraw(QStringList statuses);
}  // namespace DevExchange
