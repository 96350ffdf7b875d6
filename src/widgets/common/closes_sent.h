#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"

class WriteFlow;

// The closes of one account's positions, on the write path: a close that is out is the flow's item
// (the position's identity), so a second press anywhere sends nothing; a close that was answered,
// or whose answer was lost, stays held until a read of the positions started after it tells what
// became of it, since until then the figures shown are older than the close and a second press
// would send a second close (and a close names only symbol and side: it could take another
// position of the same market). Places that close the same account's positions share one (the
// account overview's Close all and its trade ticket).
//
// What ends a held close:
//   - a close whose answer was lost: a read that still lists the position (it did not close);
//   - a close the back end accepted: a read that lists the position with another size than the one
//     closed (a part was left: a thin book, a fill between reads), or a read that lists it
//     unchanged and started once the exchange has had its time to carry the close out (lagMs): it
//     dropped the close. Until then a position listed as it was only shows the exchange's lag;
//   - a read that no longer lists the position: it is gone, and stays held (nothing offers to close
//     it) until the positions a host shows lose it too, or a read started after that one lists it
//     again;
//   - a read that fails or never ends (the reader reports it as failed at its time limit) tells
//     nothing: the close stays held until the exchange's lag has passed, and only then is given
//     back without a word (the note its close left stays);
//   - a position the host no longer shows: it is closed, and forgotten.
// A position given back by a read says so at its row (note): the money is still at risk, and the
// control that closes it is live again. A lost close given back for its lag alone keeps its "may
// have closed" note until a read lists the position at the size closed: then it is still open.
class ClosesSent : public QObject {
  Q_OBJECT
 public:
  enum class Held { Queued, Accepted, Lost, Gone };

  // host: what a close holds while it is out (the overview, or a ticket on its own).
  explicit ClosesSent(QWidget* host);

  WriteFlow* flow() const { return m_flow; }
  bool has(const ExchangePosition& p) const;
  bool isEmpty() const;

  // Waits its turn in a run of closes (Close all): held until its own close has ended.
  void queue(const ExchangePosition& p);
  // The close was answered (accepted), its answer was lost, or a read after it found the position
  // gone: held until a later read tells (gone: until the host's positions lose it).
  void hold(const ExchangePosition& p, Held how);
  // Held by an answered or lost close that reads have not settled yet.
  bool settling(const ExchangePosition& p) const;
  // The close was refused, or a read showed it did not happen: it may be closed again.
  void release(const ExchangePosition& p);

  // A read of the positions starts: its number, to hand back when it ends.
  int readStarted() {
    m_readStarts.insert(++m_reads, now());
    return m_reads;
  }
  // The reads started so far: a read numbered above this one starts after now.
  int readsStarted() const { return m_reads; }
  // A read of the positions that started as `read` ended with `list`, or failed or ran out of time
  // (nothing). Answers the positions whose close it released because they are still open.
  QList<ExchangePosition> readEnded(int read, const std::optional<QList<ExchangePosition>>& list);
  // The positions a host shows now: a held close whose position is not among them is closed.
  void keepOnly(const QList<ExchangePosition>& shown);

  // A close's confirming re-read: whether the account's positions, read now, no longer list the
  // position (true), still list it (false), or could not be read (nothing).
  static QCoro::Task<std::optional<bool>> gone(QString connectionId, ExchangePosition position);
  // After a close of position was accepted or lost and held: reads the account's positions until
  // they tell what the close left (a read at once, and where that shows the exchange's lag or
  // fails a second one once the lag has passed). Answers the last list read; nothing when the last
  // read failed.
  static QCoro::Task<std::optional<QList<ExchangePosition>>> settle(QPointer<ClosesSent> closes,
                                                                    QString connectionId, ExchangePosition position);

  // Once the lag of the closes of positions still waiting has passed, runs read: a read of the
  // positions that reports here (readStarted, readEnded), the host's own. Meanwhile the lag alone
  // gives none of them back: that read tells.
  static QCoro::Task<> readAfterLag(QPointer<ClosesSent> closes, QList<ExchangePosition> positions,
                                    std::function<QCoro::Task<>()> read);

  // How long an exchange may take to carry out a close it accepted (tests shorten it; 0 puts the
  // default back).
  static int lagMs();
  static void setLagForTests(int ms);
  // What is left of the lag of a held accepted or lost close (0 when none is held or it has passed).
  int lagLeftMs(const ExchangePosition& p) const;
  // What a close whose answer was lost says once that read still lists the position, and what an
  // accepted close says once reads show it left the position open.
  static inline const QString kStillOpen = QStringLiteral("The position is still open.");

  // What the row of a position says about its last close (empty: nothing). Set by a close's own
  // outcome and by a read that gives a held close back; a new close of it, or the position gone,
  // clears it.
  QString note(const ExchangePosition& p) const { return m_notes.value(p.identity()); }
  void setNote(const ExchangePosition& p, const QString& text);

 Q_SIGNALS:
  // A close went out, ended, or was released: the close controls follow.
  void changed();

 private:
  struct Entry {
    Held how = Held::Queued;
    int after = 0;       // reads numbered above this one started after the answer
    double size = 0;     // the size the close was sent for
    qint64 answeredAt = 0;  // on the clock of now(); for a gone one, when the read found it gone
    bool readFailed = false;  // the last read after the answer failed: the lag ends the hold
  };
  // A lost close given back for its lag alone: a read started after it that lists the position at
  // the size closed says it is still open.
  struct Unsure {
    double size = 0;
    qint64 since = 0;
  };
  static qint64 now();
  static bool sameSize(double a, double b);
  // Gives back the closes whose last read failed once their lag has passed.
  void releaseLapsed();
  // A read meant to tell about the close of identity is on its way (or waits for the lag): the
  // lag alone does not give it back until that read has ended.
  void readingFor(const QString& identity) { ++m_reading[identity]; }
  void readDoneFor(const QString& identity);
  WriteFlow* m_flow;
  QHash<QString, Entry> m_held;
  QHash<QString, QString> m_notes;
  QHash<QString, Unsure> m_unsure;
  // Positions whose telling reads are under way, and how many: the lag leaves them to those reads.
  QHash<QString, int> m_reading;
  QHash<int, qint64> m_readStarts;  // reads out, by number: when each started
  int m_reads = 0;
};
