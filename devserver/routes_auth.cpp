/*
 * Registers the account service's HTTP routes on a development server and keeps accounts, one-time
 * codes, pending second-factor secrets, temporary tokens and sessions in the server's shared
 * state. Sign-in either returns tokens at once or, for accounts with the second factor, a
 * short-lived temp token that the 2fa/verify route exchanges for tokens. Sign-up,
 * resend-verification and verify-email share one table of e-mailed codes keyed by the lower-cased
 * address. Forgot-password, verify-otp and reset-password form a chain: a reset code becomes a
 * reset token, and the token becomes a password change that revokes the account's sessions.
 * Refresh rotates a session's refresh token and records the old one as spent, and logout revokes
 * one of the caller's sessions.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include "dev_server.h"
#include "dev_qr.h"
#include "routes.h"

namespace {
// A fresh opaque refresh token, as the issuer makes them.
QString newRefreshToken() {
  // The 32-byte buffer is filled one byte at a time from the system generator; bounded(256) yields
  // values from 0 to 255.
  QByteArray bytes(32, Qt::Uninitialized);
  for (char& c : bytes) c = char(QRandomGenerator::system()->bounded(256));
  // URL-safe Base64 without padding turns 32 bytes into 43 characters, with no '+', '/' or '=' to
  // escape in a URL or JSON body.
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The development back end accepts this second-factor code for every account that has the
// second factor, in place of a real authenticator's changing one.
const QString kDevTwoFactorCode = "123456";
// The lifetime of an e-mailed code in minutes; sendCode converts it for addSecs, so 10 gives 600
// seconds.
constexpr int kCodeMinutes = 10;
// The shortest gap before resend-verification sends another code; an earlier request gets back the
// seconds still to wait.
constexpr int kResendSeconds = 60;
// The wrong tries allowed per code or temp token: the fifth wrong one erases the entry, so after
// four misses one try remains.
constexpr int kMaxCodeAttempts = 5;

// bounded(1000000) yields 0 to 999999, and left padding keeps six characters, so 4217 becomes
// "004217".
QString sixDigits() { return QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, '0'); }

// A required text member of the body, or nothing.
std::optional<QString> text(const DevRequest& req, const char* name) {
  // A missing member reads as an undefined value, which fails isString just as null or a number
  // does.
  const QJsonValue v = req.jsonObject().value(QLatin1String(name));
  // An empty string counts as absent, so "" gets the same "should not be empty" answer as a
  // missing member.
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

DevResponse required(const char* name) {
  // Builds a one-element problem list such as "username should not be empty", with the code
  // VALIDATION_FAILED.
  return DevResponse::invalid({QString("%1 should not be empty").arg(name)}, "VALIDATION_FAILED");
}

bool isEmail(const QString& s) {
  static const QRegularExpression re("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
  return re.match(s).hasMatch();
}

// The problems a sign-up body has, as the back end lists them.
QStringList registrationProblems(const QString& username, const QString& email, const QString& password) {
  // The pattern is anchored at both ends, so the whole username must be 3 to 30 ASCII letters,
  // digits or underscores.
  static const QRegularExpression nameRe("^[a-zA-Z0-9_]{3,30}$");
  // Each rule is checked on its own, so one body can yield up to three messages at once.
  QStringList problems;
  if (!nameRe.match(username).hasMatch())
    problems << "username must be 3 to 30 letters, numbers or underscores";
  if (!isEmail(email)) problems << "email must be an email";
  // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as
  // two toward the 8 to 128 range.
  if (password.size() < 8 || password.size() > 128) problems << "password must be 8 to 128 characters long";
  return problems;
}

// Sends (that is, logs) a fresh code for the address, replacing an older one.
void sendCode(DevServer& server, QHash<QString, DevCode>& table, const DevUser& user, const QString& purpose) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The fields are value, user id, expiry, send time and a failed-attempt count starting at zero;
  // the send time is what the resend cooldown measures against.
  const DevCode code{sixDigits(), user.id, now.addSecs(kCodeMinutes * 60), now, 0};
  // The key is the lower-cased e-mail, and insert overwrites, so a new code replaces the older one
  // and its attempt count.
  table.insert(user.email.toLower(), code);
  // Nothing is mailed: the code only appears in the server's note output.
  server.note(QString("[mail] %1 code for %2: %3").arg(purpose, user.email, code.value));
}

// Checks a code from the table; a wrong one counts, and too many wrong ones burn the code.
enum class CodeCheck { Ok, Wrong, TooMany };
CodeCheck checkCode(QHash<QString, DevCode>& table, const QString& email, const QString& given) {
  const auto it = table.find(email.toLower());
  // An unknown address and an expired code both answer Wrong without counting an attempt; an
  // expired entry stays until a new code replaces it.
  if (it == table.end() || it->expiresAt < QDateTime::currentDateTimeUtc()) return CodeCheck::Wrong;
  if (it->value == given) {
    // A matching code is erased, so it works once.
    table.erase(it);
    return CodeCheck::Ok;
  }
  // The pre-increment counts this try before comparing: with a limit of 5, tries 1 to 4 answer
  // Wrong, and the fifth erases the code and answers TooMany.
  if (++it->failedAttempts >= kMaxCodeAttempts) {
    table.erase(it);
    return CodeCheck::TooMany;
  }
  return CodeCheck::Wrong;
}

QString newToken() { return newRefreshToken(); }

// Asks the server for an access and refresh token pair for the user and returns them under
// snake_case keys.
DevResponse sessionFor(DevServer& server, const DevUser& user) {
  const DevTokens tokens = server.issueTokens(user.id);
  return DevResponse::data(QJsonObject{{"access_token", tokens.accessToken}, {"refresh_token", tokens.refreshToken}});
}

void logSignIn(DevServer& server, const DevUser& user, const DevRequest& req, bool success) {
  // prepend keeps each user's log newest first; the address is always recorded as the loopback
  // address, and the user agent is taken from the request header.
  server.state().loginLogs[user.id].prepend(
      DevLoginLog{QDateTime::currentDateTimeUtc(), success, "127.0.0.1", QString::fromUtf8(req.header("user-agent"))});
}

void installSignInRoutes(DevServer& server) {
  server.route("POST", "/api/3001/auth/login", [&server](const DevRequest& req) {
    const auto username = text(req, "username");
    const auto password = text(req, "password");
    if (!username) return required("username");
    if (!password) return required("password");
    DevUser* user = server.state().userByLogin(*username);
    // A wrong password for a known account is logged as a failed sign-in, and an unknown login
    // logs nothing; both get the same 401, so the answer does not tell which part was wrong.
    if (!user || user->password != *password) {
      if (user) logSignIn(server, *user, req, false);
      return DevResponse::error(401, "Invalid credentials", "AUTH_INVALID_CREDENTIALS");
    }
    // With the second factor on, no session is opened yet: a random token is stored for five
    // minutes with the user's id and sent back, and nothing is logged until 2fa/verify succeeds.
    if (user->twoFactorEnabled) {
      const QString temp = newToken();
      const QDateTime now = QDateTime::currentDateTimeUtc();
      // The temp token serves both as the key and as the DevCode value; its attempt count starts
      // at zero for the limit in 2fa/verify.
      server.state().twoFactorTemps.insert(temp, DevCode{temp, user->id, now.addSecs(5 * 60), now, 0});
      return DevResponse::data(QJsonObject{{"requiresTwoFactor", true}, {"tempToken", temp}});
    }
    logSignIn(server, *user, req, true);
    return sessionFor(server, *user);
  });

  server.route("POST", "/api/3001/auth/2fa/verify", [&server](const DevRequest& req) {
    const auto temp = text(req, "tempToken");
    const auto code = text(req, "code");
    if (!temp) return required("tempToken");
    if (!code) return required("code");
    auto& temps = server.state().twoFactorTemps;
    const auto it = temps.find(*temp);
    // An unknown or expired temp token is refused without counting an attempt.
    if (it == temps.end() || it->expiresAt < QDateTime::currentDateTimeUtc())
      return DevResponse::error(401, "Two-factor session expired", "TWO_FA_VERIFY_SESSION_EXPIRED");
    // Any code other than kDevTwoFactorCode counts as wrong; five wrong codes erase the temp
    // token, so the caller has to sign in again.
    if (*code != kDevTwoFactorCode) {
      if (++it->failedAttempts >= kMaxCodeAttempts) {
        temps.erase(it);
        return DevResponse::error(401, "Too many attempts", "TWO_FA_TOO_MANY_ATTEMPTS");
      }
      return DevResponse::error(401, "Invalid code", "TWO_FA_INVALID_CODE");
    }
    // The user id is copied out before erase, because the iterator is no longer usable afterwards.
    const QString userId = it->userId;
    // The temp token is spent on success, so it cannot open a second session.
    temps.erase(it);
    DevUser* user = server.state().user(userId);
    // Covers an account that no longer exists by the time the code is verified.
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    logSignIn(server, *user, req, true);
    return sessionFor(server, *user);
  });

  // Stands in for the identity provider's round trip: signs the demo account in and sends the
  // browser back to the client's listener with the tokens in the fragment.
  server.route("GET", "/api/3001/auth/google", [&server](const DevRequest&) {
    // The account is always the demo one, whatever the request holds.
    const DevUser* user = server.state().user("u-demo");
    const DevTokens tokens = server.issueTokens(user->id);
    QUrlQuery fragment;
    fragment.addQueryItem("access_token", tokens.accessToken);
    fragment.addQueryItem("refresh_token", tokens.refreshToken);
    // The port of the client's local listener comes from the server; browsers do not send a
    // fragment in requests, so the tokens reach only that page.
    QUrl target(QString("http://127.0.0.1:%1/callback").arg(server.browserCallbackPort()));
    // The fragment is already percent-encoded by FullyEncoded, so StrictMode takes it as it is.
    target.setFragment(fragment.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    // The tokens ride in the Location header: no browser may keep this answer.
    return DevResponse::redirect(target).withHeader("Cache-Control", "no-store");
  });

  server.route("POST", "/api/3001/auth/register", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    // This loop only checks that the three members are strings; an empty string passes here and is
    // caught by registrationProblems.
    for (const char* name : {"username", "email", "password"})
      if (!body.value(QLatin1String(name)).isString()) return required(name);
    const QString username = body.value("username").toString();
    const QString email = body.value("email").toString();
    const QString password = body.value("password").toString();
    // All validation messages are returned together, before any referral or duplicate lookup.
    const QStringList problems = registrationProblems(username, email, password);
    if (!problems.isEmpty())
      return DevResponse::invalid(problems, "VALIDATION_FAILED");
    const QJsonValue referral = body.value("referralCode");
    // Any referralCode that is present, even null or a number, must match a stored referral; a
    // non-string value is compared as an empty string.
    if (!referral.isUndefined()) {
      bool known = false;
      // The loop runs over every referral, and known only ever changes from false to true.
      for (const DevReferral& r : server.state().referrals) known = known || r.code == referral.toString();
      if (!known) return DevResponse::error(400, "Unknown referral code", "BAD_REQUEST");
    }
    // Duplicates are matched case-insensitively, and the username is compared before the e-mail
    // for each stored user, so a user matching both gives USER_USERNAME_EXISTS.
    for (const DevUser& u : server.state().users) {
      if (u.username.compare(username, Qt::CaseInsensitive) == 0)
        return DevResponse::error(409, "Username is already taken", "USER_USERNAME_EXISTS");
      if (u.email.compare(email, Qt::CaseInsensitive) == 0)
        return DevResponse::error(409, "Email is already registered", "USER_EMAIL_EXISTS");
    }
    DevUser user;
    // The id comes from the current user count plus one and the lower-cased name: with three
    // users, "Ann_1" becomes "u-4-ann_1".
    user.id = "u-" + QString::number(server.state().users.size() + 1) + "-" + username.toLower();
    user.username = username;
    user.email = email;
    user.password = password;
    server.state().users.append(user);
    // Sign-up sends the first verification code at once; the reply is the profile with status 201,
    // not a session.
    sendCode(server, server.state().verificationCodes, user, "verification");
    return DevResponse::json(201, QJsonObject{{"data", user.profileJson()}});
  });

  server.route("POST", "/api/3001/auth/resend-verification", [&server](const DevRequest& req) {
    const auto email = text(req, "email");
    if (!email) return required("email");
    const DevUser* user = server.state().userByLogin(*email);
    // Unknown addresses look the same as known ones from outside.
    if (!user || user->email.compare(*email, Qt::CaseInsensitive) != 0)
      return DevResponse::data(QJsonObject{{"sent", true}});
    if (user->emailVerified) return DevResponse::error(400, "Email is already verified", "AUTH_EMAIL_ALREADY_VERIFIED");
    const auto existing = server.state().verificationCodes.constFind(user->email.toLower());
    if (existing != server.state().verificationCodes.cend()) {
      // These are the seconds since this address's last code; 15 seconds after a send, the reply
      // is retryAfterSeconds 45 and nothing is sent.
      const qint64 since = existing->sentAt.secsTo(QDateTime::currentDateTimeUtc());
      if (since < kResendSeconds)
        return DevResponse::data(QJsonObject{{"sent", false}, {"retryAfterSeconds", kResendSeconds - since}});
    }
    // A new code replaces the previous one, which also resets its attempt count.
    sendCode(server, server.state().verificationCodes, *user, "verification");
    return DevResponse::data(QJsonObject{{"sent", true}});
  });

  server.route("POST", "/api/3001/auth/verify-email", [&server](const DevRequest& req) {
    const auto email = text(req, "email");
    const auto otp = text(req, "otp");
    if (!email) return required("email");
    if (!otp) return required("otp");
    DevUser* user = server.state().userByLogin(*email);
    // An account that is already verified is refused before the code is checked, so no attempt is
    // spent.
    if (user && user->emailVerified)
      return DevResponse::error(400, "Email is already verified", "AUTH_EMAIL_ALREADY_VERIFIED");
    // The code is checked even when no account matched, because the code table is keyed by address
    // alone.
    switch (checkCode(server.state().verificationCodes, *email, *otp)) {
      case CodeCheck::Ok:
        // Only an account that was found gets its flag set; the code is consumed either way.
        if (user) user->emailVerified = true;
        return DevResponse::data(QJsonObject{{"verified", true}});
      case CodeCheck::TooMany:
        return DevResponse::error(429, "Too many attempts", "AUTH_VERIFICATION_TOO_MANY_ATTEMPTS");
      case CodeCheck::Wrong:
        break;
    }
    return DevResponse::error(400, "Invalid or expired verification code", "AUTH_VERIFICATION_CODE_INVALID");
  });

  server.route("POST", "/api/3001/auth/forgot-password", [&server](const DevRequest& req) {
    const auto email = text(req, "email");
    if (!email) return required("email");
    // The format is checked here, so a malformed address gets VALIDATION_FAILED rather than the
    // uniform "sent" answer.
    if (!isEmail(*email))
      return DevResponse::invalid({"email must be an email"}, "VALIDATION_FAILED");
    const DevUser* user = server.state().userByLogin(*email);
    // This uses the same exact-address match as resend-verification, and a code goes out only on a
    // match.
    if (user && user->email.compare(*email, Qt::CaseInsensitive) == 0)
      sendCode(server, server.state().resetCodes, *user, "password reset");
    // The same answer whether or not an account exists.
    return DevResponse::data(QJsonObject{{"sent", true}});
  });

  server.route("POST", "/api/3001/auth/verify-otp", [&server](const DevRequest& req) {
    const auto email = text(req, "email");
    const auto otp = text(req, "otp");
    if (!email) return required("email");
    if (!otp) return required("otp");
    // The owner is read before checkCode, which erases a correct code; for an unknown address,
    // value() yields a default DevCode with an empty user id.
    const QString userId = server.state().resetCodes.value(email->toLower()).userId;
    switch (checkCode(server.state().resetCodes, *email, *otp)) {
      case CodeCheck::Ok: {
        const QString token = newToken();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The spent code is exchanged for a random reset token that is valid for 15 minutes and
        // stored with the user's id.
        server.state().resetTokens.insert(token, DevCode{token, userId, now.addSecs(15 * 60), now, 0});
        return DevResponse::data(QJsonObject{{"resetToken", token}});
      }
      case CodeCheck::TooMany:
        return DevResponse::error(429, "Too many attempts", "AUTH_RESET_TOO_MANY_ATTEMPTS");
      case CodeCheck::Wrong:
        break;
    }
    return DevResponse::error(400, "Invalid or expired code", "AUTH_RESET_CODE_INVALID");
  });

  // A new password ends every session of the account.
  server.route("POST", "/api/3001/auth/reset-password", [&server](const DevRequest& req) {
    const auto token = text(req, "resetToken");
    const auto password = text(req, "newPassword");
    if (!token) return required("resetToken");
    if (!password) return required("newPassword");
    // The same 8 to 128 range as sign-up.
    if (password->size() < 8 || password->size() > 128)
      return DevResponse::invalid({"newPassword must be 8 to 128 characters long"}, "VALIDATION_FAILED");
    // take removes the token before any check, so each reset token is tried once; an unknown token
    // yields a default DevCode whose user id finds no user.
    const DevCode reset = server.state().resetTokens.take(*token);
    DevUser* user = server.state().user(reset.userId);
    if (!user || reset.expiresAt < QDateTime::currentDateTimeUtc())
      return DevResponse::error(400, "Reset session expired", "AUTH_RESET_SESSION_EXPIRED");
    user->password = *password;
    // values() returns a copy, so revoking sessions while looping does not disturb the loop.
    for (const DevSession& s : server.state().sessions.values())
      if (s.userId == user->id) server.revokeSession(s.id);
    return DevResponse::data(QJsonObject{{"reset", true}});
  });
}

void installTwoFactorRoutes(DevServer& server) {
  server.routeAuth("GET", "/api/3001/auth/2fa/status", [&server](const DevRequest& req) {
    const DevUser* user = server.state().user(req.userId);
    // A missing user reads as disabled rather than as an error.
    return DevResponse::data(QJsonObject{{"enabled", user && user->twoFactorEnabled}});
  });

  server.routeAuth("GET", "/api/3001/auth/2fa/setup", [&server](const DevRequest& req) {
    const DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    static const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString secret;
    // 32 characters drawn from the Base32 alphabet make up the secret.
    for (int i = 0; i < 32; ++i) secret += QChar(kBase32[QRandomGenerator::system()->bounded(32)]);
    // A new setup replaces any earlier pending secret; nothing is enabled until 2fa/enable
    // confirms it.
    server.state().twoFactorPending.insert(user->id, secret);
    const QString uri = QString("otpauth://totp/Tavlen:%1?secret=%2&issuer=Tavlen").arg(user->email, secret);
    // qrDataUrl encodes the otpauth URI, which carries the e-mail as the account name and the
    // secret, so the client can show it as an image.
    return DevResponse::data(QJsonObject{{"qrCode", qrDataUrl(uri)}, {"secret", secret}});
  });

  server.routeAuth("POST", "/api/3001/auth/2fa/enable", [&server](const DevRequest& req) {
    const auto secret = text(req, "secret");
    const auto code = text(req, "code");
    if (!secret) return required("secret");
    if (!code) return required("code");
    DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    // value() gives an empty string when nothing is pending, and text() never returns one, so such
    // a request always fails here.
    if (server.state().twoFactorPending.value(user->id) != *secret)
      return DevResponse::error(400, "Two-factor set-up has not been started", "TWO_FA_NOT_CONFIGURED");
    if (*code != kDevTwoFactorCode) return DevResponse::error(400, "Invalid code", "TWO_FA_INVALID_CODE");
    server.state().twoFactorPending.remove(user->id);
    user->twoFactorEnabled = true;
    user->backupCodes.clear();
    // Each backup code is six digits followed by the first two of another six, so eight digits in
    // all, such as "004217" + "93"; eight new codes replace any old ones.
    for (int i = 0; i < 8; ++i) user->backupCodes << sixDigits() + sixDigits().left(2);
    return DevResponse::data(QJsonObject{{"backupCodes", QJsonArray::fromStringList(user->backupCodes)}});
  });

  server.routeAuth("POST", "/api/3001/auth/2fa/disable", [&server](const DevRequest& req) {
    const auto password = text(req, "password");
    if (!password) return required("password");
    DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    if (!user->twoFactorEnabled) return DevResponse::error(400, "Two-factor is not enabled", "TWO_FA_NOT_ENABLED");
    if (user->password != *password) return DevResponse::error(400, "Wrong password", "TWO_FA_INVALID_PASSWORD");
    // A code takes precedence when both are sent, and the backup code is then ignored.
    const auto code = text(req, "code");
    const auto backup = text(req, "backupCode");
    if (code) {
      if (*code != kDevTwoFactorCode) return DevResponse::error(400, "Invalid code", "TWO_FA_INVALID_CODE");
    } else if (backup) {
      // removeOne deletes the first match and returns false when there is none, so each backup
      // code works once.
      if (!user->backupCodes.removeOne(*backup))
        return DevResponse::error(400, "Invalid backup code", "TWO_FA_INVALID_BACKUP_CODE");
    } else {
      // When neither is sent, the answer is the same as for a missing code.
      return required("code");
    }
    user->twoFactorEnabled = false;
    // Disabling also discards the backup codes that remain.
    user->backupCodes.clear();
    return DevResponse::data(QJsonObject{{"enabled", false}});
  });
}

}  // namespace

// Account service (3001): signing in, signing up, verifying, resetting, the second factor, and
// keeping a session alive and ending it.
void installAuthRoutes(DevServer& server) {
  // The sign-in and second-factor routes are registered first; refresh and logout follow.
  installSignInRoutes(server);
  installTwoFactorRoutes(server);

  // Refresh tokens are single-use: each refresh answers a new one, and the one it used is refused
  // for good, so a copy left behind (a browser's history, a log) mints nothing once used.
  server.route("POST", "/api/3001/auth/refresh", [&server](const DevRequest& req) {
    const QJsonValue given = req.jsonObject().value("refreshToken");
    if (!given.isString() || given.toString().isEmpty())
      return DevResponse::badRequest("refreshToken is required");
    const auto session = server.refreshLookup(given.toString());
    // A token that refreshLookup does not resolve to a session gets 401.
    if (!session) return DevResponse::error(401, "Invalid refresh token", "AUTH_INVALID_REFRESH_TOKEN");
    // The session is edited in place through operator[], so the new token is kept.
    DevSession& stored = server.state().sessions[session->id];
    // The old token is recorded as spent before it is replaced, which keeps each token single-use.
    server.state().spentRefreshTokens.insert(stored.refreshToken);
    stored.refreshToken = newRefreshToken();
    // The session id stays the same; only the refresh token rotates, and a fresh access token is
    // minted for the same user and session.
    return DevResponse::data(QJsonObject{{"access_token", server.accessTokenFor(stored.userId, stored.id)},
                                         {"refresh_token", stored.refreshToken}});
  });

  // Ends one of the caller's own sessions.
  server.routeAuth("POST", "/api/3001/auth/logout", [&server](const DevRequest& req) {
    const QJsonValue given = req.jsonObject().value("sessionId");
    if (!given.isString() || given.toString().isEmpty())
      return DevResponse::badRequest("sessionId is required");
    const auto it = server.state().sessions.constFind(given.toString());
    // Another user's session answers 404 like a missing one, so the reply does not show whether it
    // exists.
    if (it == server.state().sessions.cend() || it->userId != req.userId)
      return DevResponse::error(404, "Session not found", "USER_SESSION_NOT_FOUND");
    server.revokeSession(given.toString());
    return DevResponse::data(QJsonObject{{"sessionId", given.toString()}});
  });
}
