#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/json_read.h"

// The signed-in user as "/user/me" describes them.
struct UserProfile {
  QString id;
  QString username;
  QString email;
  QString firstName;
  QString lastName;
  bool emailVerified = false;
  std::optional<QString> avatar;  // file token of the avatar image

  static UserProfile fromJson(const QJsonObject& json);
  // First and last name, leaving out the empty ones.
  QString fullName() const;
  // Two letters of the user name (else the e-mail address) in upper case; "?" when both are empty.
  QString initials() const;
};

// One sign-in attempt.
struct LoginLog {
  std::optional<QDateTime> loginAt;  // local time
  bool success = false;
  QString ipAddress;
  QString userAgent;

  static LoginLog fromJson(const QJsonObject& json);
};

struct LoginLogPage {
  JsonRead::Rows<LoginLog> data;  // with the entries that could not be read counted
  int total = 0;
  int page = 1;
  int pages = 1;
};

// One open session of the user, on this device or another.
struct UserSession {
  QString sessionId;
  QString ipAddress;
  QString deviceInfo;           // "Unknown device" when the back end names none
  bool deviceNamed = false;     // the back end named the device
  QDateTime createdAt;                    // local time
  std::optional<QDateTime> lastActiveAt;  // local time

  static UserSession fromJson(const QJsonObject& json);
};

struct FollowedTrader {
  QString username;
  QString avatar;  // file token, empty without one

  static FollowedTrader fromJson(const QJsonObject& json);
  // A trader is opened and unfollowed by name.
  bool identified() const { return !username.isEmpty(); }
};

// The account's referral summary. A "referrals" or "monthsEarned" present but not a number throws
// ReplyParseError.
struct ReferralInfo {
  QString code;
  int referrals = 0;
  bool redeemed = false;
  int monthsEarned = 0;
  QString inviteUrl;

  static ReferralInfo fromJson(const QJsonObject& json);
};

// A local file that could not be read for an upload; reaches the caller like a failed connection.
struct LocalFileFailure : std::exception {
  explicit LocalFileFailure(QString p) : path(std::move(p)) {}
  QString path;
  const char* what() const noexcept override { return "local file could not be read"; }
};

// A local file above the upload limit: nothing was read past its size, nothing was sent.
struct LocalFileTooLarge : LocalFileFailure {
  using LocalFileFailure::LocalFileFailure;
  const char* what() const noexcept override { return "local file is too large to upload"; }
};

// The signed-in user's own account: profile, password, sign-in history, sessions, follows,
// referral and file uploads. Keeps no state; create one where it is needed.
//
// Without a session nothing is sent: reads give nothing, follow/unfollow/revoke give
// "Session expired.", the password change "Session expired. Please sign in again.".
// fetchMe, changePassword, fetchLoginLogs, uploadAvatar and setAvatar let a failed connection or
// an unreadable reply reach the caller as NetworkFailure; the 12-second calls throw only where
// noted below.
class UserService {
 public:
  // Shared through RequestCache ("user/me"); HTTP 401 ends the session application-wide.
  QCoro::Task<std::optional<UserProfile>> fetchMe();
  // The error text, or nothing on success.
  QCoro::Task<std::optional<QString>> changePassword(QString currentPassword, QString newPassword);
  QCoro::Task<std::optional<LoginLogPage>> fetchLoginLogs(int page = 1);
  QCoro::Task<std::optional<QList<UserSession>>> listSessions();
  // The sessions read as listSessions reads them, and whether the back end refused the read for a
  // session it does not know (HTTP 401): after this device's own session was revoked, that refusal
  // is the revoke seen to have landed.
  struct SessionsRead {
    std::optional<QList<UserSession>> sessions;
    bool sessionUnknown = false;
  };
  QCoro::Task<SessionsRead> readSessions();
  // A revoke whose answer was lost throws ApiCall::AnswerLost: the session may have ended.
  QCoro::Task<std::optional<QString>> revokeSession(QString sessionId);
  // A follow or unfollow whose answer was lost throws ApiCall::AnswerLost: the back end may hold the
  // new state, which only a read can tell.
  QCoro::Task<std::optional<QString>> follow(QString username);
  QCoro::Task<std::optional<QString>> unfollow(QString username);
  QCoro::Task<std::optional<JsonRead::Rows<FollowedTrader>>> listFollowing();
  QCoro::Task<std::optional<ReferralInfo>> referral();
  // Uploads a local file (avatars, idea screenshots); gives its file token. The file is read and
  // encoded on a worker thread. A file that cannot be read throws LocalFileFailure; one above
  // kUploadLimitBytes throws LocalFileTooLarge.
  QCoro::Task<std::optional<QString>> uploadAvatar(QString localPath);
  static constexpr qint64 kUploadLimitBytes = 10 * 1024 * 1024;
  static const QString kUploadTooLarge;
  QCoro::Task<bool> setAvatar(QString fileToken);

  // Where a file token is downloaded from; loaded without headers.
  static QString avatarUrl(const QString& fileToken);
  // The limit of the short calls (sessions, follows, following, referral); 0 restores 12 s.
  static void setTimeLimitForTests(int ms);

 private:
  static QCoro::Task<std::optional<UserProfile>> _fetchMe();
  static QString _mimeFromName(const QString& name);
};
