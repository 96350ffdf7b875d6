#include "services/session_store/session_store.h"

#include <QScopeGuard>
#include <deque>
#include <utility>

#include "platform/credential_store.h"
#include "ui/prefs.h"
#include "ui/time_limit.h"

namespace {
const QString kService = QStringLiteral("Tavlen");
const QString kAccessKey = QStringLiteral("access_token");
const QString kRefreshKey = QStringLiteral("refresh_token");
// Only that a session was remembered (the user's choice), never the session itself: a start that
// cannot reach the credential store can then say why the user is not signed in.
const QString kRememberedPref = QStringLiteral("session_remembered");
// A sign-out that could not remove the remembered session from an unreachable store: the session
// must not come back when the store does, so the next read removes it instead.
const QString kSignedOutPref = QStringLiteral("session_signed_out");

using Status = SecretBackend::Status;

// Shared so that an operation in flight keeps its backend when another is installed (tests).
std::shared_ptr<SecretBackend>& backend() {
  static std::shared_ptr<SecretBackend> b = std::make_shared<KeychainSecretBackend>();
  return b;
}

// A remembered session that found no credential store: kept for this run only.
std::optional<SessionStore::Tokens>& heldInMemory() {
  static std::optional<SessionStore::Tokens> t;
  return t;
}

enum class Notice { None, Due, Shown };
Notice g_notice = Notice::None;
// What the notice is about: a session that could not be kept, or one that could not be read back.
bool g_noticeAboutRestoring = false;
// The store was there but did not answer in time (a locked keyring whose prompt stayed open), which
// is no proof that there is none: the next sign-in asks it again, and a failure then is told too.
bool g_noticeTimedOut = false;

void noticeDue(bool aboutRestoring, bool timedOut = false) {
  if (g_notice == Notice::Due || (g_notice == Notice::Shown && !g_noticeTimedOut)) return;
  g_notice = Notice::Due;
  g_noticeAboutRestoring = aboutRestoring;
  g_noticeTimedOut = timedOut;
}

// A mark that is only ever true: set, or absent from the file.
void setMarkPref(const QString& key, bool on) {
  if (Prefs::getBool(key) == on) return;
  if (on)
    Prefs::setBool(key, true);
  else
    Prefs::remove(key);
  Prefs::sync();
}

void setRememberedPref(bool remembered) { setMarkPref(kRememberedPref, remembered); }
void setSignedOutPref(bool pending) { setMarkPref(kSignedOutPref, pending); }

int g_timeLimitForTests = 0;
int timeLimitMs() { return g_timeLimitForTests > 0 ? g_timeLimitForTests : SessionStore::kTimeLimitMs; }
int g_promptLimitForTests = 0;
int promptLimitMs() { return g_promptLimitForTests > 0 ? g_promptLimitForTests : SessionStore::kPromptLimitMs; }

// What a store may hold of ours: a session remembered and not yet removed, or one a sign-out could
// not remove. Without either mark the store holds nothing of ours and is left alone.
bool storeMayHoldSession() { return Prefs::getBool(kRememberedPref) || Prefs::getBool(kSignedOutPref); }

}  // namespace

// One word's place in the line: let in once the words before it have left.
struct SessionStore::Turn::Place {
  Completer<bool> letIn;
  bool left = false;  // its Turn is gone: the place is passed over when its time comes
};

namespace {
// Whose word the store hears now, and who waits, in the order they asked.
class Turns {
 public:
  using Place = SessionStore::Turn::Place;
  std::shared_ptr<Place> take() {
    auto place = std::make_shared<Place>();
    if (!m_current) {
      m_current = place;
      place->letIn.complete(true);
    } else {
      m_waiting.push_back(place);
    }
    return place;
  }
  // The place's Turn is gone. The store's own word passes on; a place still waiting is passed
  // over when it comes up.
  bool quiet() const { return !m_current && m_waiting.empty(); }
  void leave(const std::shared_ptr<Place>& place) {
    place->left = true;
    if (place == m_current) next();
  }

 private:
  void next() {
    m_current.reset();
    while (!m_waiting.empty()) {
      std::shared_ptr<Place> place = std::move(m_waiting.front());
      m_waiting.pop_front();
      if (place->left) continue;
      m_current = place;
      // From the event loop: the word that left may be ending inside a destructor.
      completeFromEventLoop(place->letIn, true);
      return;
    }
  }

  std::shared_ptr<Place> m_current;
  std::deque<std::shared_ptr<Place>> m_waiting;
};

Turns& storeTurns() {
  static Turns t;
  return t;
}

// The answer of a call that ran out of time and went on alone: whether it ended, and stored.
struct LateAnswer {
  Completer<bool> ended;  // completed with whether the call answered Ok
};
bool answeredOk(Status s) { return s == Status::Ok; }
bool answeredOk(const SecretBackend::Read& r) { return r.status == Status::Ok; }

// One operation's calls to the store, each with the store's time limit. A call that runs out of time
// counts as a store that is not there, and so do the operation's later calls, unsent: an operation
// never waits longer than one limit for a store that does not answer.
class StoreCalls {
 public:
  // The call that ran out of time, if one did (the store was silent rather than refusing): its
  // answer, whenever it comes.
  std::shared_ptr<LateAnswer> late() const { return m_gaveUp ? m_late : nullptr; }

  QCoro::Task<SecretBackend::Read> read(QString key) {
    if (m_gaveUp) co_return SecretBackend::Read{Status::Unavailable, {}};
    co_return co_await withinLimit(m_backend->read(std::move(key)), SecretBackend::Read{Status::Unavailable, {}});
  }
  QCoro::Task<Status> write(QString key, QString value) {
    if (m_gaveUp) co_return Status::Unavailable;
    co_return co_await withinLimit(m_backend->write(std::move(key), std::move(value)), Status::Unavailable);
  }
  QCoro::Task<Status> remove(QString key) {
    if (m_gaveUp) co_return Status::Unavailable;
    co_return co_await withinLimit(m_backend->remove(std::move(key)), Status::Unavailable);
  }

 private:
  template <class T>
  QCoro::Task<T> withinLimit(QCoro::Task<T> call, T unavailable) {
    // A call past its limit goes on alone: it keeps its backend until it answers.
    auto late = std::make_shared<LateAnswer>();
    auto keeping = [](std::shared_ptr<SecretBackend>, QCoro::Task<T> running,
                      std::shared_ptr<LateAnswer> answer) -> QCoro::Task<T> {
      try {
        T value = co_await std::move(running);
        answer->ended.complete(answeredOk(value));
        co_return value;
      } catch (...) {
        answer->ended.complete(false);
        throw;
      }
    }(m_backend, std::move(call), late);
    std::optional<T> value;
    try {
      value = co_await withinTime(std::move(keeping), timeLimitMs());
      if (!value) {
        m_gaveUp = true;
        m_late = late;
      }
    } catch (...) {
    }
    co_return value.value_or(unavailable);
  }

  // Shared so that an operation in flight keeps its backend when another is installed (tests).
  std::shared_ptr<SecretBackend> m_backend = backend();
  bool m_gaveUp = false;
  std::shared_ptr<LateAnswer> m_late;
};

// A write that ran out of time may be waiting on the store's own prompt (a keyring asking for a
// password to create or unlock it): the user is told nothing while that prompt may be open. Once
// the store answers, a session still held for this run is stored whole after all; a refusal, or no
// answer within the time a person takes over such a prompt, is told then.
//
// What follows the answer is a word of its own and waits for its turn: a sign-out or a refresh
// spoken meanwhile is heard first, and what is held for this run is looked at only then, so the
// rewrite stores the newest session or none, and never one that was signed out of or refreshed.
QCoro::Task<> noticeWhenTheStoreAnswers(std::shared_ptr<LateAnswer> late) {
  std::optional<bool> stored;
  try {
    stored = co_await withinTime(
        [](std::shared_ptr<LateAnswer> l) -> QCoro::Task<bool> { co_return co_await l->ended.future(); }(late),
        promptLimitMs());
  } catch (...) {
  }
  SessionStore::Turn turn = SessionStore::takeTurn();
  co_await turn;
  // Signed out meanwhile: nothing is being remembered any more, so there is nothing to store or tell.
  const std::optional<SessionStore::Tokens> held = heldInMemory();
  if (!held) co_return;
  if (stored.value_or(false)) {
    co_await SessionStore::writeRemembered(held->first, held->second);
    co_return;
  }
  noticeDue(false);
  SessionStore::noticeNotifier().notify();
}

Status statusOf(CredentialStore::Status s) {
  switch (s) {
    case CredentialStore::Status::Ok: return Status::Ok;
    case CredentialStore::Status::NotFound: return Status::NotFound;
    default: return Status::Unavailable;
  }
}
}  // namespace

QCoro::Task<SecretBackend::Read> KeychainSecretBackend::read(QString key) {
  const CredentialStore::Answer a = co_await CredentialStore::read(kService, std::move(key));
  const Status status = statusOf(a.status);
  co_return Read{status, status == Status::Ok ? a.value : QString()};
}

QCoro::Task<Status> KeychainSecretBackend::write(QString key, QString value) {
  const Status s = statusOf(co_await CredentialStore::write(kService, std::move(key), std::move(value)));
  co_return s == Status::NotFound ? Status::Unavailable : s;
}

QCoro::Task<Status> KeychainSecretBackend::remove(QString key) {
  const Status s = statusOf(co_await CredentialStore::remove(kService, std::move(key)));
  co_return s == Status::NotFound ? Status::Ok : s;
}

void MemorySecretBackend::setHanging(bool hanging) {
  m_hanging = hanging;
  if (hanging) return;
  Completer<bool> release = std::exchange(m_release, Completer<bool>());
  release.complete(true);
}

void MemorySecretBackend::setAnsweringWhenTold(bool on) {
  m_whenTold = on;
  if (!on)
    while (!m_told.empty()) answerNext();
}

void MemorySecretBackend::answerNext() {
  if (m_told.empty()) return;
  Completer<bool> next = std::move(m_told.front());
  m_told.pop_front();
  next.complete(true);
}

QCoro::Task<> MemorySecretBackend::answered() {
  if (m_whenTold) {
    m_told.emplace_back();
    Future<bool> told = m_told.back().future();
    co_await told;
  }
  if (m_hanging) co_await m_release.future();
}

QCoro::Task<SecretBackend::Read> MemorySecretBackend::read(QString key) {
  ++m_calls;
  co_await answered();
  if (!m_available) co_return Read{Status::Unavailable, {}};
  const auto it = m_values.constFind(key);
  if (it == m_values.constEnd()) co_return Read{Status::NotFound, {}};
  co_return Read{Status::Ok, *it};
}

QCoro::Task<Status> MemorySecretBackend::write(QString key, QString value) {
  ++m_calls;
  co_await answered();
  if (!m_available) co_return Status::Unavailable;
  m_values.insert(key, value);
  co_return Status::Ok;
}

QCoro::Task<Status> MemorySecretBackend::remove(QString key) {
  ++m_calls;
  co_await answered();
  if (!m_available) co_return Status::Unavailable;
  m_values.remove(key);
  co_return Status::Ok;
}

SessionStore::Turn SessionStore::takeTurn() { return Turn(storeTurns().take()); }

SessionStore::Turn::~Turn() {
  if (m_place) storeTurns().leave(m_place);
}
bool SessionStore::Turn::await_ready() const noexcept { return m_place->letIn.isCompleted(); }
void SessionStore::Turn::await_suspend(std::coroutine_handle<> h) {
  Future<bool> letIn = m_place->letIn.future();
  letIn.await_suspend(h);
}

QCoro::Task<std::optional<SessionStore::Tokens>> SessionStore::readSession() { co_return std::nullopt; }
QCoro::Task<> SessionStore::writeSession(QString, QString) { co_return; }
QCoro::Task<> SessionStore::clearSession() { co_return; }

QCoro::Task<std::optional<SessionStore::Tokens>> SessionStore::readRemembered() {
  if (heldInMemory()) co_return std::optional<Tokens>(*heldInMemory());  // a copy: QCoro moves from lvalues given to co_return
  StoreCalls store;
  if (Prefs::getBool(kSignedOutPref)) {
    const bool accessGone = co_await store.remove(kAccessKey) == Status::Ok;
    const bool refreshGone = co_await store.remove(kRefreshKey) == Status::Ok;
    if (accessGone && refreshGone) {
      setSignedOutPref(false);
      setRememberedPref(false);
    }
    co_return std::nullopt;
  }
  // Nothing was remembered: the store holds nothing of ours and is not asked (its module, D-Bus
  // and a locked keyring's prompt stay out of a start that only needs the sign-in form).
  if (!Prefs::getBool(kRememberedPref)) co_return std::nullopt;
  const SecretBackend::Read access = co_await store.read(kAccessKey);
  if (access.status == Status::Unavailable) noticeDue(true, store.late() != nullptr);
  if (access.status != Status::Ok || access.value.isEmpty()) co_return std::nullopt;
  const SecretBackend::Read refresh = co_await store.read(kRefreshKey);
  co_return Tokens{access.value, refresh.status == Status::Ok ? refresh.value : QString()};
}

bool SessionStore::mayHoldSession() { return storeMayHoldSession(); }
bool SessionStore::keptForThisRunOnly() { return heldInMemory().has_value(); }
void SessionStore::forgetAtNextRead() { setSignedOutPref(true); }

QCoro::Task<bool> SessionStore::writeRemembered(QString access, QString refresh) {
  StoreCalls store;
  bool stored = co_await store.write(kAccessKey, access) == Status::Ok;
  // An empty refresh token is stored as none, so no stale one from an earlier session remains.
  if (stored && refresh.isEmpty()) stored = co_await store.remove(kRefreshKey) == Status::Ok;
  else if (stored) stored = co_await store.write(kRefreshKey, refresh) == Status::Ok;
  if (stored) {
    heldInMemory().reset();
    setRememberedPref(true);
    setSignedOutPref(false);
    co_return true;
  }
  // Neither half of this session nor an earlier remembered one may be loaded at the next start:
  // what the store may still hold (a write that answered late lands after all) is removed at the
  // next read, as after a sign-out it missed.
  const bool accessGone = co_await store.remove(kAccessKey) == Status::Ok;
  const bool refreshGone = co_await store.remove(kRefreshKey) == Status::Ok;
  setSignedOutPref(!(accessGone && refreshGone));
  heldInMemory() = Tokens{std::move(access), std::move(refresh)};
  if (const std::shared_ptr<LateAnswer> late = store.late())
    noticeWhenTheStoreAnswers(late);
  else
    noticeDue(false);
  co_return false;
}

QCoro::Task<> SessionStore::writeRefreshed(QString access, QString refresh) {
  if (heldInMemory()) {
    heldInMemory() = Tokens{std::move(access), std::move(refresh)};
    co_return;
  }
  co_await writeRemembered(std::move(access), std::move(refresh));
}

QCoro::Task<> SessionStore::clearRemembered() {
  heldInMemory().reset();
  if (!storeMayHoldSession()) co_return;
  StoreCalls store;
  const bool accessGone = co_await store.remove(kAccessKey) == Status::Ok;
  const bool refreshGone = co_await store.remove(kRefreshKey) == Status::Ok;
  // A store that could not be reached may still hold the session: it is removed at the next read.
  if (accessGone && refreshGone) setRememberedPref(false);
  setSignedOutPref(!(accessGone && refreshGone));
}

void SessionStore::setTimeLimitForTests(int ms) { g_timeLimitForTests = ms; }
void SessionStore::setPromptLimitForTests(int ms) { g_promptLimitForTests = ms; }
bool SessionStore::quietForTests() { return storeTurns().quiet(); }

NotifierBase& SessionStore::noticeNotifier() {
  static NotifierBase notifier;
  return notifier;
}

bool SessionStore::unavailableNoticeDue() { return g_notice == Notice::Due; }
void SessionStore::markUnavailableNoticeShown() {
  if (g_notice == Notice::Due) g_notice = Notice::Shown;
}
QString SessionStore::unavailableNoticeText() {
  if (g_noticeAboutRestoring && g_noticeTimedOut)
    return QStringLiteral(
        "Your remembered session couldn't be restored: the credential store did not answer in time. It will be "
        "asked again at your next sign-in.");
  if (g_noticeAboutRestoring)
    return QStringLiteral("Your remembered session couldn't be restored: no credential store is available.");
  return QStringLiteral("Your session can't be remembered on this computer: no credential store is available.");
}

void SessionStore::setBackend(std::unique_ptr<SecretBackend> b) {
  backend() = std::move(b);
  heldInMemory().reset();
  g_notice = Notice::None;
  g_noticeAboutRestoring = false;
  g_noticeTimedOut = false;
  setRememberedPref(false);
  setSignedOutPref(false);
}

MemorySecretBackend& SessionStore::useMemoryBackend(bool credentialStoreAvailable) {
  auto b = std::make_unique<MemorySecretBackend>(credentialStoreAvailable);
  MemorySecretBackend& ref = *b;
  setBackend(std::move(b));
  return ref;
}
