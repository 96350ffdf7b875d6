#include "services/auth_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "services/api_config.h"
#include "services/api_error.h"
#include "services/http.h"
#include "services/request_cache.h"
#include "services/session_store/session_store.h"
#include "ui/async.h"
#include "ui/prefs.h"
#include "ui/time_limit.h"

namespace {

constexpr qint64 kExpiryMarginSeconds = 30;
constexpr qint64 kWindowWithoutIatSeconds = 300;
constexpr int kWatchIntervalMs = 15000;
// A refresh that hangs counts as a lost connection: start-up and every waiting request give up.
constexpr int kRefreshLimitMs = 15000;
// The refresh itself stays out far longer than anyone waits for it. The back end spends a refresh
// token on the first refresh it reads, however late (a back end paused for minutes reads the
// requests queued meanwhile when it resumes): a second refresh sent with the same token would be
// refused and end a session the first one renewed. So a refresh is sent once per refresh token and
// its answer, whenever it comes, is taken; every caller meanwhile shares it. Only past this long is
// it taken never to have been read.
constexpr int kRefreshAnswerLimitMs = 30 * 60 * 1000;
// Sign-out never waits for the back end; its word to the back end gets this long.
constexpr int kLogoutLimitMs = 10000;

int& refreshLimitMs() {
  static int ms = kRefreshLimitMs;
  return ms;
}
// Keys that older versions kept in the preferences file; tokens never belong there.
const QString kLegacyAccessKey = QStringLiteral("access_token");
const QString kLegacyRefreshKey = QStringLiteral("refresh_token");

struct RefreshOutcome {
  QString token;         // empty when the refresh gave nothing
  bool refused = false;  // HTTP 401, or nothing to refresh with
  quint64 session = 0;   // the session (generation) the refresh ran for
  bool rotated = false;  // the answer carried a refresh token of its own
};

struct State {
  QString accessToken;
  QString refreshToken;
  bool remember = false;
  bool expiryNotified = false;
  bool refreshRefused = false;  // the outcome of the latest refresh
  bool held = false;            // a session on probation (_holdSession): not announced, not stored
  // The remembered session was looked for in the credential store. Once a run is enough: what the
  // store holds after that came from this run, which knows it already, and a request made while
  // signed out must not ask a slow or locked store again.
  bool storeRead = false;
  // Writes of the session in place to the credential store not yet answered (or waiting their
  // turn): until one answers, no later run is sure to find the session.
  int storeWritesOut = 0;
  std::optional<Future<RefreshOutcome>> refreshing;
  quint64 refreshingId = 0;
  // The session and the refresh token the refresh out now was sent for: only callers of that
  // session holding that token share it.
  quint64 refreshingFor = 0;
  QString refreshingWith;
  // Changes whenever a session is installed or forgotten (never on a refresh, which keeps the
  // session), so that work that started for one session (a load, a refresh, a request whose
  // answer ends the session) never lands on another.
  quint64 generation = 1;
};

State& state() {
  static State s;
  return s;
}

std::function<qint64()>& testClock() {
  static std::function<qint64()> c;
  return c;
}

qint64 nowMs() { return testClock() ? testClock()() : QDateTime::currentMSecsSinceEpoch(); }
qint64 nowSeconds() { return qint64(std::floor(double(nowMs()) / 1000.0)); }

void dropLegacyPrefs() {
  bool removed = false;
  for (const QString& key : {kLegacyAccessKey, kLegacyRefreshKey}) {
    if (Prefs::contains(key)) {
      Prefs::remove(key);
      removed = true;
    }
  }
  if (removed) Prefs::sync();
}

QString baseUrl() { return ApiConfig::serviceBase(3001); }

// ---- tokens

std::optional<QJsonObject> decodeClaims(const QString& token) {
  const QStringList parts = token.split('.');
  if (parts.size() != 3) return std::nullopt;
  QByteArray middle = parts[1].toLatin1();
  while (middle.size() % 4 != 0) middle.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(
      middle, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(decoded.decoded);
  if (utf8.hasError()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// A claim in seconds since the epoch, as a whole number.
std::optional<qint64> secondsClaim(const QJsonObject& claims, const QString& name) {
  const QJsonValue v = claims.value(name);
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return qint64(std::trunc(std::clamp(d, -9.0e15, 9.0e15)));
}

// Valid only while the current second is strictly before exp − 30.
bool isExpired(const QString& token) {
  const auto claims = decodeClaims(token);
  if (!claims) return true;
  const auto exp = secondsClaim(*claims, "exp");
  if (!exp) return true;
  return !(nowSeconds() < *exp - kExpiryMarginSeconds);
}

std::optional<std::pair<qint64, qint64>> window(const QString& token) {
  if (token.isEmpty()) return std::nullopt;
  const auto claims = decodeClaims(token);
  if (!claims) return std::nullopt;
  const auto exp = secondsClaim(*claims, "exp");
  if (!exp || *exp == 0) return std::nullopt;
  const qint64 start = secondsClaim(*claims, "iat").value_or(*exp - kWindowWithoutIatSeconds);
  return std::pair{start, *exp};
}

QString textClaim(const QString& token, const QString& name) {
  const auto claims = decodeClaims(token);
  if (!claims) return {};
  const QJsonValue v = claims->value(name);
  return v.isString() ? v.toString() : QString();
}

QString sessionIdOf(const QString& token) { return textClaim(token, QStringLiteral("session_state")); }

// ---- the watch

QPointer<QTimer>& watch() {
  static QPointer<QTimer> t;
  return t;
}

QObject* watchOwner() {
  // Dies with the application, and the timer with it.
  static QPointer<QObject> owner;
  if (!owner) owner = new QObject(QCoreApplication::instance());
  return owner;
}

QCoro::Task<> watchTick() {
  // Nobody awaits this tick: it keeps everything to itself.
  try {
    co_await AuthService::getValidToken(true);
  } catch (...) {
  }
}

void ensureSessionWatch() {
  if (watch() || state().refreshToken.isEmpty()) return;
  auto* timer = new QTimer(watchOwner());
  timer->setInterval(kWatchIntervalMs);
  QObject::connect(timer, &QTimer::timeout, timer, [] { watchTick(); });
  timer->start();
  watch() = timer;
}

void stopSessionWatch() {
  if (QTimer* t = watch()) {
    t->stop();
    t->deleteLater();
  }
  watch() = nullptr;
}

// ---- loading and refreshing

void storeTokens(QString access, QString refresh, bool remember);

QCoro::Task<> loadStored() {
  const quint64 generation = state().generation;
  SessionStore::Turn turn = SessionStore::takeTurn();
  co_await turn;
  dropLegacyPrefs();
  // Installed or signed out while this load waited its turn: that is the newer word.
  if (!state().accessToken.isEmpty() || generation != state().generation || state().storeRead) co_return;
  state().storeRead = true;
  const auto remembered = co_await SessionStore::readRemembered();
  // Installed or signed out while the store was read: what it held is older than that word.
  if (!state().accessToken.isEmpty() || generation != state().generation) co_return;
  if (remembered && !remembered->first.isEmpty()) {
    state().accessToken = remembered->first;
    state().refreshToken = remembered->second;
    state().remember = true;
  } else if (const auto held = co_await SessionStore::readSession(); held && !held->first.isEmpty()) {
    state().accessToken = held->first;
    state().refreshToken = held->second;
    state().remember = false;
  }
}

QCoro::Task<RefreshOutcome> doRefresh() {
  State& s = state();
  const quint64 session = s.generation;
  const QString refreshToken = s.refreshToken;
  if (refreshToken.isEmpty()) {
    s.refreshRefused = true;
    co_return RefreshOutcome{{}, true, session};
  }
  HttpResponse reply;
  try {
    // No Authorization header: the access token is what is being replaced.
    const Headers headers{{QByteArray("Content-Type"), QByteArray("application/json")}};
    const QJsonObject body{{QStringLiteral("refreshToken"), refreshToken}};
    // On connections of its own: reads held by a slow back end must not keep it queued.
    reply = co_await Http::sendAhead(QByteArrayLiteral("POST"), QUrl(baseUrl() + "/auth/refresh"), headers, body,
                                     std::max(kRefreshAnswerLimitMs, refreshLimitMs()));
  } catch (...) {
    s.refreshRefused = false;
    co_return RefreshOutcome{{}, false, session};
  }
  if (reply.transportError) {
    s.refreshRefused = false;
    co_return RefreshOutcome{{}, false, session};
  }
  if (!reply.isCreated()) {
    logHttpFailure(QStringLiteral("Token refresh"), reply.status);
    // Another refresh renewed the session while this one was out: what is refused is a spent token,
    // not the session.
    if (reply.status == 401 && session == s.generation && !s.refreshToken.isEmpty() && s.refreshToken != refreshToken) {
      s.refreshRefused = false;
      co_return RefreshOutcome{s.accessToken, false, session};
    }
    s.refreshRefused = reply.status == 401;
    co_return RefreshOutcome{{}, s.refreshRefused, session};
  }
  const QJsonValue data = reply.data();
  const QJsonValue access = data.toObject().value("access_token");
  // An unreadable reply, or one without a usable access token, keeps the session as it is.
  if (!data.isObject() || !access.isString() || access.toString().isEmpty()) {
    s.refreshRefused = false;
    co_return RefreshOutcome{{}, false, session};
  }
  const QJsonValue rotated = data.toObject().value("refresh_token");
  QString nextRefresh = refreshToken;
  bool gotRefresh = false;
  if (!rotated.isUndefined() && !rotated.isNull()) {
    const QString text = rotated.isString() ? rotated.toString() : rotated.toVariant().toString();
    gotRefresh = !text.isEmpty();
    if (gotRefresh) nextRefresh = text;
  }
  s.refreshRefused = false;
  // Signed out, or another session installed, while the request ran: the answer belongs to a
  // session that no longer exists and must not bring it back.
  if (session != s.generation) co_return RefreshOutcome{{}, false, session};
  const QString fresh = access.toString();
  // A session on probation stays one: a refresh neither announces nor stores it.
  if (s.held) {
    s.accessToken = fresh;
    s.refreshToken = nextRefresh;
    co_return RefreshOutcome{fresh, false, session, gotRefresh};
  }
  // The same session with a fresh token: stored, but not announced as a new one.
  storeTokens(fresh, nextRefresh, s.remember);
  co_return RefreshOutcome{fresh, false, session, gotRefresh};
}

// Runs the refresh out now to its end, whoever still waits for it.
QCoro::Task<> runRefresh(Completer<RefreshOutcome> done, quint64 id) {
  RefreshOutcome outcome;
  try {
    outcome = co_await doRefresh();
  } catch (...) {
    outcome = RefreshOutcome{{}, false, 0};
  }
  if (state().refreshingId == id) state().refreshing.reset();
  done.complete(outcome);
}

// One refresh per refresh token, shared by every caller of the session that asks while it is out.
Future<RefreshOutcome> refreshShared() {
  State& s = state();
  if (s.refreshing && s.refreshingFor == s.generation && s.refreshingWith == s.refreshToken) return *s.refreshing;
  Completer<RefreshOutcome> done;
  const quint64 id = ++s.refreshingId;
  s.refreshing = done.future();
  s.refreshingFor = s.generation;
  s.refreshingWith = s.refreshToken;
  runRefresh(done, id);
  return done.future();
}

QCoro::Task<RefreshOutcome> awaitRefresh(Future<RefreshOutcome> refresh) { co_return co_await refresh; }

// The shared refresh's outcome, or nothing once the refresh limit has passed (the refresh goes on).
QCoro::Task<std::optional<RefreshOutcome>> refreshWithinLimit() {
  co_return co_await withinTime(awaitRefresh(refreshShared()), refreshLimitMs());
}

// Nobody awaits this at a sign-out: the local session is already gone when it starts.
QCoro::Task<> tellBackEndLogout(QString access, QString sessionId, int limitMs = kLogoutLimitMs) {
  try {
    const Headers headers{{QByteArray("Content-Type"), QByteArray("application/json")},
                          {QByteArray("Authorization"), "Bearer " + access.toUtf8()}};
    const QJsonObject body{{QStringLiteral("sessionId"), sessionId}};
    // Ahead of every request still out: reads held by a slow network would otherwise keep it
    // queued until its own limit ended, and the back end's session would stay valid.
    co_await Http::sendAhead(QByteArrayLiteral("POST"), QUrl(baseUrl() + "/auth/logout"), headers, body, limitMs);
  } catch (...) {
    // Best effort: the local session is gone either way.
  }
}

}  // namespace

std::function<void()> AuthService::onSessionExpired;

NotifierBase& AuthService::sessionChanged() {
  static NotifierBase n;
  return n;
}

QCoro::Task<QString> AuthService::getToken() {
  if (state().accessToken.isEmpty()) co_await loadStored();
  if (!state().accessToken.isEmpty()) ensureSessionWatch();
  // A copy: QCoro moves from an lvalue given to co_return, which would empty the session.
  const QString token = state().accessToken;
  co_return token;
}

QCoro::Task<QString> AuthService::getValidToken(bool triggerOnExpiry) {
  const QString token = co_await getToken();
  if (token.isEmpty()) co_return QString();
  if (!isExpired(token)) co_return token;
  const std::optional<RefreshOutcome> outcome = co_await refreshWithinLimit();
  if (!outcome) co_return QString();
  // Only a refusal of the session still in place ends it; the first caller to meet it does so.
  if (outcome->token.isEmpty() && triggerOnExpiry && outcome->refused && outcome->session == state().generation)
    co_await _handleSessionExpired();
  co_return outcome->token;
}

QCoro::Task<std::optional<QString>> AuthService::tokenAfterRefusal(QString refused, quint64 sentUnder,
                                                                   bool triggerOnExpiry) {
  const State& s = state();
  // Sent for a session that has ended since: nothing about this one.
  if (refused.isEmpty() || sentUnder != s.generation || s.accessToken.isEmpty()) co_return QString();
  // Refused while our clock still holds it valid: the back end's own word on this request.
  if (s.accessToken == refused && !isExpired(refused)) co_return QString();
  // Either a newer token is held (a refresh came meanwhile) and the request goes again with it, or
  // the refused one has run out and the one refresh of its refresh token renews it.
  const QString token = co_await getValidToken(triggerOnExpiry);
  if (sentUnder != state().generation) co_return QString();
  if (token.isEmpty()) co_return std::nullopt;
  if (token == refused) co_return QString();
  co_return token;
}

QCoro::Task<bool> AuthService::isLoggedIn() {
  const QString token = co_await getValidToken(false);
  co_return !token.isEmpty();
}

bool AuthService::holdsSession() { return !state().accessToken.isEmpty(); }

bool AuthService::signedOutForSure() {
  const State& s = state();
  return s.accessToken.isEmpty() && !s.held && !SessionStore::mayHoldSession();
}

QCoro::Task<bool> AuthService::persistCurrentSession() {
  State& s = state();
  // Without a refresh token a remembered session could not outlive its access token.
  if (s.accessToken.isEmpty() || s.refreshToken.isEmpty()) co_return false;
  // A session on probation is not the user's yet: storing it would skip the question.
  if (s.held) co_return false;
  s.remember = true;
  const QString access = s.accessToken;
  const QString refresh = s.refreshToken;
  SessionStore::Turn turn = SessionStore::takeTurn();
  co_await turn;
  dropLegacyPrefs();
  const bool stored = co_await SessionStore::writeRemembered(access, refresh);
  co_await SessionStore::clearSession();
  co_return stored;
}

QCoro::Task<> AuthService::logout() {
  State& s = state();
  const QString access = s.accessToken;
  const QString sessionId = sessionIdOf(access);
  const bool had = !s.accessToken.isEmpty() || !s.refreshToken.isEmpty();

  // Forgotten here first, so that a sign-out is immediate and callers that meet the same refused
  // refresh find nothing left to sign out.
  stopSessionWatch();
  s.accessToken.clear();
  s.refreshToken.clear();
  s.remember = false;
  s.held = false;
  s.storeWritesOut = 0;
  ++s.generation;
  RequestCache::clear();
  // The back end hears at once, before the credential store is waited on (a slow keyring can take
  // seconds): a program that quits right after leaves no live session or refresh token behind.
  if (!sessionId.isEmpty() && !access.isEmpty()) tellBackEndLogout(access, sessionId);
  // Taken before anyone hears of the change, so a load they start waits for the removal.
  SessionStore::Turn turn = SessionStore::takeTurn();
  if (had) sessionChanged().notify();

  co_await turn;
  dropLegacyPrefs();
  co_await SessionStore::clearRemembered();
  co_await SessionStore::clearSession();
}

QCoro::Task<> AuthService::endUnkeptSessionBeforeQuit(int limitMs) {
  const State& s = state();
  if (s.accessToken.isEmpty()) co_return;
  const QString access = s.accessToken;
  const QString sessionId = sessionIdOf(access);
  // A session not to be remembered, or one still on probation, ends with this run: nothing keeps
  // it, and the store is never asked about it.
  if (!s.remember || s.held) {
    if (!sessionId.isEmpty()) co_await tellBackEndLogout(access, sessionId, limitMs);
    co_return;
  }
  if (s.storeWritesOut == 0 && !SessionStore::keptForThisRunOnly()) co_return;
  // What the store may still keep once its prompt is answered is removed at the next start, which
  // would otherwise find a session the back end has ended.
  SessionStore::forgetAtNextRead();
  if (!sessionId.isEmpty()) co_await tellBackEndLogout(access, sessionId, limitMs);
}

QString AuthService::currentSessionId() { return sessionIdOf(state().accessToken); }
QString AuthService::currentAccountId() { return textClaim(state().accessToken, QStringLiteral("sub")); }

std::optional<std::chrono::seconds> AuthService::sessionRemaining() {
  const auto w = window(state().accessToken);
  if (!w) return std::nullopt;
  return std::chrono::seconds(std::max<qint64>(0, w->second - nowSeconds()));
}

std::optional<double> AuthService::sessionProgress() {
  const auto w = window(state().accessToken);
  if (!w) return std::nullopt;
  const auto [start, end] = *w;
  if (end - start <= 0) return 0.0;
  const double now = double(nowMs()) / 1000.0;
  return std::clamp((double(end) - now) / double(end - start), 0.0, 1.0);
}

namespace {
// The tokens requests use from now on, as a session of their own.
void adoptTokens(const QString& access, const QString& refresh, bool remember) {
  State& s = state();
  s.storeWritesOut = 0;
  s.accessToken = access;
  s.refreshToken = refresh;
  s.remember = remember;
  s.expiryNotified = false;
  s.held = false;
  ++s.generation;
}

// Writes the tokens to the credential store once the turn is this write's; refreshed: new tokens of
// the session in place.
QCoro::Task<> writeTokens(SessionStore::Turn turn, QString access, QString refresh, bool remember, bool refreshed = false) {
  const quint64 session = state().generation;
  if (remember) ++state().storeWritesOut;
  const auto answered = qScopeGuard([remember, session] {
    if (remember && session == state().generation) --state().storeWritesOut;
  });
  co_await turn;
  dropLegacyPrefs();
  if (remember) {
    if (refreshed)
      co_await SessionStore::writeRefreshed(access, refresh);
    else
      co_await SessionStore::writeRemembered(access, refresh);
    co_await SessionStore::clearSession();
  } else {
    // A session the user did not ask to remember leaves no stored entry behind, not even an
    // earlier one; where none was remembered the store is not touched at all.
    co_await SessionStore::clearRemembered();
    co_await SessionStore::writeSession(access, refresh);
  }
}

// A refresh: new tokens for the session in place. Nobody is told of a new session, so nothing
// that watches for one (the route gate, a late answer's check) treats the refresh as one. The
// tokens are in use at once; the store's write runs in its turn without anyone waiting for it,
// so a slow store holds no request. A session not to be remembered is not written anywhere: an
// earlier remembered one was dealt with when this session was installed.
void storeTokens(QString access, QString refresh, bool remember) {
  State& s = state();
  s.accessToken = access;
  s.refreshToken = refresh;
  s.remember = remember;
  ensureSessionWatch();
  if (remember) writeTokens(SessionStore::takeTurn(), access, refresh, remember, true);
}
}  // namespace

QCoro::Task<> AuthService::_storeSession(QString access, QString refresh, bool remember) {
  adoptTokens(access, refresh, remember);
  ensureSessionWatch();
  SessionStore::Turn turn = SessionStore::takeTurn();
  sessionChanged().notify();
  QCoro::Task<> written = writeTokens(std::move(turn), access, refresh, remember);
  // Only a session to be remembered is waited for (whether the store kept it is told to the user);
  // removing an earlier one runs in its turn without holding the sign-in.
  if (remember) co_await std::move(written);
}

void AuthService::_holdSession(QString access, QString refresh) {
  adoptTokens(access, refresh, false);
  state().held = true;
  // Nothing read for another session may answer for this one.
  RequestCache::clear();
}

std::optional<std::pair<QString, QString>> AuthService::_heldSession() {
  const State& s = state();
  if (!s.held) return std::nullopt;
  return std::make_pair(s.accessToken, s.refreshToken);
}

QCoro::Task<bool> AuthService::_exchangeHeldSession() {
  if (!state().held || state().refreshToken.isEmpty()) co_return false;
  const quint64 session = state().generation;
  const std::optional<RefreshOutcome> answered = co_await refreshWithinLimit();
  if (!answered) co_return false;
  const RefreshOutcome& outcome = *answered;
  State& s = state();
  if (!s.held || s.generation != session || outcome.session != session || outcome.token.isEmpty()) co_return false;
  // The refresh token the browser carried is spent; one the answer did not replace is not kept.
  if (!outcome.rotated) s.refreshToken.clear();
  co_return true;
}

quint64 AuthService::sessionNumber() { return state().generation; }

QCoro::Task<> AuthService::_endAbandonedSession(QString access) {
  const QString sessionId = sessionIdOf(access);
  // The session in use is never one given up on.
  if (sessionId.isEmpty() || access == state().accessToken) co_return;
  co_await tellBackEndLogout(access, sessionId);
}

QCoro::Task<> AuthService::_handleSessionExpired(std::optional<quint64> sentUnder) {
  // A refusal of a request sent for an earlier session says nothing about this one.
  if (sentUnder && *sentUnder != state().generation) co_return;
  // The session is forgotten at once; the application hears it then, not once a slow credential
  // store has removed the stored copy: every dialog and page of the session goes without waiting.
  QCoro::Task<> removal = logout();
  if (!state().expiryNotified) {
    state().expiryNotified = true;
    if (onSessionExpired) onSessionExpired();
  }
  co_await std::move(removal);
}

void AuthService::setRefreshLimitForTests(std::optional<int> ms) { refreshLimitMs() = ms.value_or(kRefreshLimitMs); }

void AuthService::setClockForTests(std::function<qint64()> nowMsFn) { testClock() = std::move(nowMsFn); }

QTimer* AuthService::sessionWatchForTests() { return watch(); }

void AuthService::resetForTests() {
  stopSessionWatch();
  const quint64 generation = state().generation;
  const quint64 refreshingId = state().refreshingId;
  state() = State{};
  // Work still in flight from before must see that its session is gone.
  state().generation = generation + 1;
  state().refreshingId = refreshingId + 1;
  testClock() = nullptr;
  refreshLimitMs() = kRefreshLimitMs;
  onSessionExpired = nullptr;
}
