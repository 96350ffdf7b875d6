#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <coroutine>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "ui/async.h"
#include "ui/value_notifier.h"

// Where secrets live: the OS credential store, or memory in tests.
class SecretBackend {
 public:
  enum class Status { Ok, NotFound, Unavailable };
  struct Read {
    Status status = Status::NotFound;
    QString value;
  };

  virtual ~SecretBackend() = default;
  virtual QCoro::Task<Read> read(QString key) = 0;
  virtual QCoro::Task<Status> write(QString key, QString value) = 0;
  // Ok also when there was nothing to remove.
  virtual QCoro::Task<Status> remove(QString key) = 0;
};

// The OS credential store through QtKeychain (Credential Manager, Secret Service), service "Tavlen".
// Never falls back to a plain file.
class KeychainSecretBackend final : public SecretBackend {
 public:
  QCoro::Task<Read> read(QString key) override;
  QCoro::Task<Status> write(QString key, QString value) override;
  QCoro::Task<Status> remove(QString key) override;
};

// Tests: secrets in a table; `available` false behaves like a machine without a credential store
// (setAvailable(false) later: one whose store went missing with what it held). setHanging(true)
// makes it a store that does not answer (a locked keyring whose prompt nobody answers): every call
// waits until setHanging(false), then answers as the store then is. setAnsweringWhenTold(true)
// makes it a slow store that answers one call at a time, oldest first, each when answerNext() says
// so (off answers every waiting call); waiting() counts the calls not yet answered. calls() counts
// every call.
class MemorySecretBackend final : public SecretBackend {
 public:
  explicit MemorySecretBackend(bool available = true) : m_available(available) {}
  void setAvailable(bool available) { m_available = available; }
  void setHanging(bool hanging);
  void setAnsweringWhenTold(bool on);
  int waiting() const { return int(m_told.size()); }
  void answerNext();
  int calls() const { return m_calls; }
  QCoro::Task<Read> read(QString key) override;
  QCoro::Task<Status> write(QString key, QString value) override;
  QCoro::Task<Status> remove(QString key) override;

  const QHash<QString, QString>& values() const { return m_values; }

 private:
  bool m_available;
  QCoro::Task<> answered();  // a call's wait for its answer, while the store hangs or answers when told

  bool m_hanging = false;
  bool m_whenTold = false;
  int m_calls = 0;
  Completer<bool> m_release;            // answers the calls waiting while it hangs
  std::deque<Completer<bool>> m_told;   // the calls waiting to be told, oldest first
  QHash<QString, QString> m_values;
};

// The stored session.
//
// A session the user did not ask to remember is not kept anywhere on this desktop: readSession
// gives nothing and writeSession/clearSession do nothing, so it ends with the process.
//
// A remembered session is kept in the OS credential store under "access_token" and
// "refresh_token". Where there is none, it is kept in memory for this run only and the user is
// told once (unavailableNoticeDue); a start that finds no store where a session was remembered
// says so the same way. Tokens never reach a log or a plain file.
//
// Every call to the credential store has a time limit (kTimeLimitMs): a store that does not answer
// in time (a locked keyring whose prompt stays open) counts as one that is not there, for the rest
// of that operation too, so no operation waits longer than one limit. The store is touched only
// where a remembered session is written, read or may be held: clearRemembered leaves it alone when
// none was ever remembered (or all were removed), so a session not to be remembered never reaches it.
class SessionStore {
 public:
  using Tokens = std::pair<QString, QString>;  // access token, refresh token

  // The credential store hears one word at a time, in the order the words were spoken, so that a
  // load cannot bring back a session that a sign-out is removing, nor an older write land after a
  // newer. takeTurn keeps the caller's place from the moment it is called; awaiting the Turn waits
  // until the store is the caller's. The turn passes on when the Turn goes, on every way out of the
  // word (an early return, an exception, a coroutine dropped while it waited), so no path keeps the
  // store for the rest of the run. A write's late answer is acted on in a turn of its own, after
  // every word spoken before it.
  class Turn;
  [[nodiscard]] static Turn takeTurn();

  static QCoro::Task<std::optional<Tokens>> readSession();
  static QCoro::Task<> writeSession(QString access, QString refresh);
  static QCoro::Task<> clearSession();

  // Nothing when no access token is stored; the refresh token may be empty. The store is asked
  // only when mayHoldSession().
  static QCoro::Task<std::optional<Tokens>> readRemembered();
  // Whether the credential store may hold a session of ours (one remembered, or one a sign-out could
  // not remove), known from the preferences alone, at once.
  static bool mayHoldSession();
  // A remembered session is held for this run only, because the store did not keep it.
  static bool keptForThisRunOnly();
  // Whatever the store holds of ours is removed at the next read instead of loaded (the program
  // ends a session the store may still be writing).
  static void forgetAtNextRead();
  // False when the tokens could not go to a credential store (then they are kept for this run).
  static QCoro::Task<bool> writeRemembered(QString access, QString refresh);
  // The remembered session's fresh tokens after a refresh. One kept for this run only, since the
  // store did not keep it (the user was told), stays so: the store is not asked again at every
  // refresh, where a locked keyring would put its prompt over the program each time.
  static QCoro::Task<> writeRefreshed(QString access, QString refresh);
  // Removes a remembered session; touches the store only when one may be there. One the store could
  // not remove is removed at the next read instead, and never comes back.
  static QCoro::Task<> clearRemembered();

  static constexpr int kTimeLimitMs = 4000;
  // A write that ran out of time may be held up by the store's own prompt (a keyring asking for a
  // password): the notice waits this long for its answer before it speaks.
  static constexpr int kPromptLimitMs = 120000;
  // Tests: the limit of each call, and of the wait on the store's prompt (0 puts either back).
  static void setTimeLimitForTests(int ms);
  // Tests: no word holds the store's turn or waits for it.
  static bool quietForTests();
  static void setPromptLimitForTests(int ms);

  // True once a remembered session could not be stored, or one stored earlier could not be read for
  // want of a credential store, until the notice has been shown; the text says which.
  static bool unavailableNoticeDue();
  // Tells when the notice becomes due, which may be well after the write that asked for it.
  static NotifierBase& noticeNotifier();
  static void markUnavailableNoticeShown();
  static QString unavailableNoticeText();

  // The backend in use; tests switch to memory. Either call also forgets the tokens held for this
  // run, the notice state and that a session was remembered.
  static void setBackend(std::unique_ptr<SecretBackend> backend);
  static MemorySecretBackend& useMemoryBackend(bool credentialStoreAvailable = true);
};

// A place in the credential store's line (SessionStore::takeTurn). Awaitable once; moving it hands
// the place over. The next word is let in from the event loop, never inside this destructor.
class SessionStore::Turn {
 public:
  struct Place;
  explicit Turn(std::shared_ptr<Place> place) : m_place(std::move(place)) {}
  Turn(Turn&& other) noexcept : m_place(std::move(other.m_place)) {}
  Turn& operator=(Turn&&) = delete;
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn();

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<Place> m_place;
};
