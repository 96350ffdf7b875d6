#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/exchange_service.h"
#include "widgets/common/write_flow.h"

// The closes of one account's positions, on the write path: a close that is out is the flow's item
// (the position's identity), so a second press anywhere sends nothing; a close that was answered,
// or whose answer was lost, stays held until a read of the positions that succeeded tells what
// became of it, since until then the figures shown are older than the close and a second press
// would send a second close. A close names only symbol and side, so while one is held no other
// position of the same market and side can be closed either: the exchange could take the close
// from whichever it likes. Places that close the same account's positions share one (the account
// overview's Close all and its trade ticket).
//
// What a close holds outlives the place it was pressed in: every ClosesSent of one account shares
// its held closes (how each is held, the size it closed, its lines, still listed) for the session,
// so a place built again (the overview shown again, the ticket rebuilt, a sheet opened again) starts
// with them, and a read in any tells them all. A new session holds nothing of an old one.
//
// What a read after the close tells, accepted or lost alike:
//   - it no longer lists the position: it is gone, and stays held (nothing offers to close it)
//     until the positions a host shows lose it too, or a later read lists it again;
//   - it lists it with another size than the one closed (a part was left: a thin book, a fill
//     between reads): it is still open, and may be closed again;
//   - it lists it unchanged: nothing yet. An exchange trails a close by anything from a fraction of
//     a second to minutes, so no wait tells a close it dropped from one it is still carrying out.
//     The place says so (kStillListed) and keeps its control off; only the user gives the close back
//     (Close again, after a question that says the first may still be carried out and names what
//     the second sends). The close's answer carries no order to read back, so no read of the back
//     end says the close was dropped;
//   - it fails or never ends (the reader reports it as failed at its time limit): nothing, however
//     many there are and however long they last. The place says the positions could not be read,
//     with a way to read them again (checkAgain). No clock gives a close back.
// A position the host no longer shows is closed, and forgotten.
class ClosesSent : public QObject {
  Q_OBJECT
 public:
  enum class Held { Queued, Accepted, Lost, Gone };

  // host: what a close holds while it is out (the overview, or a ticket on its own).
  // connectionId: the account whose positions it closes; empty until the place knows it
  // (setConnection), its holds its own meanwhile.
  explicit ClosesSent(QWidget* host, QString connectionId = {});
  ~ClosesSent() override;
  // The account is known now: the place takes the account's held closes (with its own).
  void setConnection(const QString& connectionId);
  // Forgets every account's held closes (tests whose rows share a session and an account start
  // each row without the last one's).
  static void forgetHoldsForTests();

  WriteFlow* flow() const { return m_flow; }
  // A close of p may not be sent now: its own is out or held, or one of another position of the
  // same market and side is.
  bool has(const ExchangePosition& p) const;
  bool isEmpty() const;

  // Waits its turn in a run of closes (Close all): held until its own close has ended.
  void queue(const ExchangePosition& p);
  // The close was answered (accepted), its answer was lost (its place says it may have closed), or
  // a read after it found the position gone: held until a later read tells (gone: until the host's
  // positions lose it).
  void hold(const ExchangePosition& p, Held how);
  // Held by an answered or lost close that reads have not settled yet.
  bool settling(const ExchangePosition& p) const { return settling(p.identity()); }
  bool settling(const QString& identity) const;
  // The close was refused, or a read showed it did not happen: it may be closed again.
  void release(const ExchangePosition& p);

  // A read of the positions starts: its number, to hand back when it ends.
  int readStarted() { return ++store().reads; }
  // The reads started so far: a read numbered above this one starts after now.
  int readsStarted() const { return store().reads; }
  // A read of the positions that started as `read` ended with `list`, or failed or ran out of time
  // (nothing). Answers the positions whose close it released because they are still open.
  // A list with rows left out tells nothing of a close whose position it does not list: it may be
  // among those, so the close stays held and its place says the positions could not all be read.
  QList<ExchangePosition> readEnded(int read, const std::optional<JsonRead::Rows<ExchangePosition>>& list);
  // The positions a host shows now: a close a read found gone whose position is not among them is
  // closed, and its lines go. A close no read has told stays held whatever a host shows (a place
  // built again shows none until it has read).
  void keepOnly(const QList<ExchangePosition>& shown);

  // Whether the last read after the close of p failed: it is held on, and its place says that the
  // positions could not be read, with Check again.
  bool unread(const ExchangePosition& p) const;
  // A read after the close of p listed it unchanged: its place says so, and offers Close again.
  bool stillListed(const ExchangePosition& p) const;
  // The user may ask for a second close of p now: a read listed it unchanged, its size is known (a
  // close sends that size), and no close of it is out.
  bool mayCloseAgain(const ExchangePosition& p) const {
    return stillListed(p) && sizeKnown(p) && !m_flow->inFlight(p.identity());
  }
  // A read meant to tell about the close of p is under way.
  bool checking(const ExchangePosition& p) const { return m_checks.contains(p.identity()); }
  // How a place reads the positions again for Check again: the host's own read where it shows the
  // positions (so the rows follow), else one of the account's positions (connectionId) here.
  void setCheck(std::function<void()> check) { m_check = std::move(check); }
  void checkAgain(const QString& connectionId, const ExchangePosition& p);

  // A close's confirming re-read, right after its answer was lost: whether the account's positions,
  // read now, no longer list the position (true), list it with another size than the one closed
  // (false: what it left is still open), or could not be read or list it unchanged (nothing: the
  // exchange may still be carrying it out).
  static QCoro::Task<std::optional<bool>> gone(QString connectionId, ExchangePosition position);
  // After a close of position was accepted or lost and held: one read of the account's positions,
  // reported here. Answers the list read; nothing when the read failed, and then the close stays
  // held.
  static QCoro::Task<std::optional<JsonRead::Rows<ExchangePosition>>> settle(QPointer<ClosesSent> closes,
                                                                             QString connectionId,
                                                                             ExchangePosition position);
  // read: a read of the positions that reports here (readStarted, readEnded), the host's own. Runs
  // it once, the held closes among positions showing that it is under way.
  static QCoro::Task<> readTelling(QPointer<ClosesSent> closes, QList<ExchangePosition> positions,
                                   std::function<QCoro::Task<>()> read);

  // ---- the one close order, wherever it is pressed
  // (connection id, quantity, side, symbol): sends a market close; an error text or nothing.
  using CloseSend = std::function<QCoro::Task<std::optional<QString>>(QString, QString, QString, QString)>;
  struct Order {
    QString connectionId;
    ExchangePosition position;  // its size is what is closed, its identity what is held
    QString symbol;             // the market the order names; empty: the position's
    QString side;               // "SELL" closes a long, "BUY" a short; empty: by the position's side
  };
  // The close of order.position at market: what it sends, how a lost answer is read back, and
  // what each outcome says. send: how it goes out (empty: the exchange service).
  static WriteFlow::Write<std::optional<QString>> closeWrite(Order order, CloseSend send = {});
  // The side that closes p: SELL for a long (or "buy") position, BUY otherwise.
  static QString closeSide(const ExchangePosition& p);
  // Asks before a second close of p while the first may still be carried out: true to send it.
  static QCoro::Task<bool> confirmCloseAgain(QWidget* context, ExchangePosition p, QString symbol = {});
  // What the question says: the first close may still be carried out, and what the second sends.
  static QString closeAgainText(const ExchangePosition& p, const QString& symbol = {});

  // The words of a close, said once for every place that closes.
  static inline const QString kConnectionError = QStringLiteral("Connection error.");
  // What a close whose answer was lost says while no read has told: the position may be gone, and a
  // second close would act on what is left of it, or on another position of its market.
  static inline const QString kMayHaveClosed =
      QStringLiteral("The position may have closed. Check your positions before closing it again.");
  // What a close says once a read shows it left part of the position open.
  static inline const QString kStillOpen = QStringLiteral("The position is still open.");
  // What a held close's place says once a read lists the position unchanged.
  static inline const QString kStillListed = QStringLiteral("Still listed — the exchange may still be closing it.");
  // The control that asks for a second close then.
  static inline const QString kCloseAgain = QStringLiteral("Close again");
  // What a held close's place says while the reads after it fail, and the control that reads again.
  static inline const QString kNotRead = QStringLiteral("Your positions could not be read.");
  static inline const QString kCheckAgain = QStringLiteral("Check again");
  // A close names the size it closes: a position whose size the answer did not give offers none,
  // since a guessed size would close too little, too much or another position's share.
  static bool sizeKnown(const ExchangePosition& p) { return p.size && *p.size > 0; }
  static inline const QString kSizeNotRead =
      QStringLiteral("Its size could not be read, so it cannot be closed here. Check it on the exchange.");

  // What the row of a position says about its last close (empty: nothing). Set by a close's own
  // outcome and by a read that gives a held close back; a new close of it, or the position gone,
  // clears it.
  QString note(const ExchangePosition& p) const { return note(p.identity()); }
  QString note(const QString& identity) const { return store().notes.value(identity); }
  void setNote(const ExchangePosition& p, const QString& text);
  // Every line a position's place says about closing it: its note, still listed, not read, no size.
  QStringList lines(const ExchangePosition& p) const;

 Q_SIGNALS:
  // A close went out, ended, or was released, or a read after one failed or began: the close
  // controls follow.
  void changed();

 private:
  struct Entry {
    Held how = Held::Queued;
    int after = 0;             // reads numbered above this one started after the answer (or the read
                               // that found it gone)
    double size = 0;           // the size the close was sent for
    QString market;            // what the close names: the market and the side (marketOf)
    int lastRead = 0;          // the newest read after the answer that has ended
    bool unread = false;       // that read failed
    bool stillListed = false;  // a read after the answer listed it unchanged
  };
  // The held closes of an account in a session, shared by its every ClosesSent.
  struct Store {
    QHash<QString, Entry> held;
    QHash<QString, QString> notes;
    int reads = 0;  // the reads of its positions started so far, numbered in turn
    QHash<QString, Entry> out;  // the closes sent, as sent: what a place gone while one was out holds
  };
  Store& store() const;
  static Store& storeOf(const QString& connectionId);
  static QHash<QString, std::shared_ptr<Store>>& stores();
  static QSet<ClosesSent*>& live();
  // What every ClosesSent of this one's account shows changed.
  void storeChanged();
  // Tells every ClosesSent of the account (empty: of every account) that its closes changed.
  static void tellAll(const QString& connectionId);
  static QString marketOf(const ExchangePosition& p);
  static bool sameSize(double a, double b);
  // A listing without a size says nothing of a change: it counts as the same.
  static bool sameSize(std::optional<double> a, std::optional<double> b) { return !a || !b || sameSize(*a, *b); }
  // A read meant to tell about the close of identity is on its way.
  void readingFor(const QString& identity);
  void readDoneFor(const QString& identity);
  QPointer<WriteFlow> m_flow;
  QString m_connectionId;
  // Its holds while it knows no account.
  std::shared_ptr<Store> m_own = std::make_shared<Store>();
  // The closes it queued for a run, as queued, and the session they were queued in: a run whose
  // host goes sends the rest untold, so they are held as lost then (~ClosesSent).
  QHash<QString, Entry> m_queued;
  quint64 m_queuedSession = 0;
  // Positions whose telling reads are under way, and how many.
  QHash<QString, int> m_checks;
  std::function<void()> m_check;
};
