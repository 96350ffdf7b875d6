#pragma once
#include <QList>
#include <QSet>
#include <QString>

#include "services/exchange_service.h"

// The positions whose close is out, was accepted, or whose answer was lost. Their close controls
// stay off until a read of the positions comes back without them: until then the figures shown
// are older than the close, and a second press would send a second close. Places that can close
// the same account's positions share one (the account overview's Close all and its trade ticket).
class ClosesSent {
 public:
  void add(const ExchangePosition& p) { m_keys.insert(p.identity()); }
  // A close that was refused: the position may be closed again.
  void remove(const ExchangePosition& p) { m_keys.remove(p.identity()); }
  bool has(const ExchangePosition& p) const { return m_keys.contains(p.identity()); }
  bool isEmpty() const { return m_keys.isEmpty(); }
  // A read of the positions came back: a position no longer in it is closed, and forgotten.
  void keepOnly(const QList<ExchangePosition>& read) {
    QSet<QString> still;
    for (const ExchangePosition& p : read)
      if (m_keys.contains(p.identity())) still.insert(p.identity());
    m_keys = still;
  }

 private:
  QSet<QString> m_keys;
};
