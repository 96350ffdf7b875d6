#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The development back end's data: plain public members so that each endpoint group can add
// what it needs (and its seeds) without ceremony. Everything lives in memory for one run.

struct DevUser {
  QString id;
  QString username;
  QString email;
  QString password;
  QString firstName;
  QString lastName;
  bool emailVerified = false;
  bool twoFactorEnabled = false;
  QStringList backupCodes;  // unused second-factor backup codes
  QString avatar;  // file token of the avatar; empty without one

  // The profile as "/user/me" answers it.
  QJsonObject profileJson() const;
};

struct DevSession {
  QString id;  // the access token's "session_state"
  QString userId;
  QString refreshToken;
  QDateTime createdAt;
  QString ipAddress;     // empty: unknown
  QString deviceInfo;    // empty: unknown
  QDateTime lastActiveAt;  // invalid: never seen since sign-in
};

struct DevLoginLog {
  QDateTime loginAt;
  bool success = true;
  QString ipAddress;
  QString userAgent;
};

struct DevReferral {
  QString code;
  int referrals = 0;
  bool redeemed = false;
  int monthsEarned = 0;
};

// An uploaded file, served back by its token.
struct DevFile {
  QString ownerId;
  QString name;
  QString mimeType;
  QByteArray bytes;
};

// A one-time code sent by e-mail (verification or password reset), or a short-lived token.
struct DevCode {
  QString value;
  QString userId;
  QDateTime expiresAt;
  QDateTime sentAt;
  int failedAttempts = 0;
};

// One inbox item of a user.
struct DevNotification {
  QString id;
  QString title;
  QString body;
  QString type;  // "info", "success", "warning", "error"
  bool isRead = false;
  QDateTime createdAt;
};

// One message of a support ticket's thread.
struct DevTicketMessage {
  QString sender;  // "user" or "support"
  QString authorName;
  QString body;
  QDateTime createdAt;
};

// One support ticket of a user.
struct DevTicket {
  QString id;
  QString userId;
  QString username;
  QString subject;
  QString category;
  QString status;  // "open", "answered", "closed"
  QList<DevTicketMessage> messages;
  QDateTime lastMessageAt;
};

// One idea on the board. Its votes are the user ids on each side; a user is on one side at most.
struct DevIdea {
  QString id;
  QString userId;
  QString title;
  QString description;
  QString category;     // "feature", "improvement", "bug", "other"
  QString status;       // "open", "planned", "in_progress", "done", "declined"
  QString imageToken;   // a file of the file service; empty without a screenshot
  QString assetSymbol;  // empty without a coin
  QDateTime createdAt;
  QStringList upvoters;
  QStringList downvoters;
};

// One messenger link of a user (Telegram or WhatsApp).
struct DevMessengerLink {
  bool linked = false;
  QString account;      // the Telegram user name or the WhatsApp number
  QString pendingCode;  // the one-time code of a link request, empty when none
  int readsSinceRequest = 0;
  QDateTime linkedAt;
};

// The plan a user is on, as the subscription service keeps it.
struct DevPlanSubscription {
  QString planId = QStringLiteral("free");
  QString status = QStringLiteral("active");  // "active" or "pending"
  QString interval = QStringLiteral("month");
  QDateTime currentPeriodEnd;                 // invalid: none
  QString paymentRef;                         // the invoice that paid for it
};

// One crypto invoice for a paid plan.
struct DevInvoice {
  QString id;
  QString userId;
  QString planId;
  QString interval;
  double amountUsd = 0;
  double amountToken = 0;
  QString address;
  QString paymentUri;
  QDateTime expiresAt;
  QString status = QStringLiteral("awaiting");
  double receivedToken = 0;
  int reads = 0;
};

struct DevState {
  QList<DevUser> users;
  QHash<QString, DevSession> sessions;  // by session id
  // Every refresh token a refresh has used: single-use, each is refused for good afterwards.
  QSet<QString> spentRefreshTokens;
  // Sessions the seeded users have open on other devices: listed and revocable like the ones
  // this server issued, but no token of this server belongs to them.
  QHash<QString, DevSession> deviceSessions;
  QHash<QString, QList<DevLoginLog>> loginLogs;  // by user id, newest first
  QHash<QString, QStringList> following;         // user id -> followed user names, in follow order
  QHash<QString, DevReferral> referrals;         // by user id
  QHash<QString, DevFile> files;                 // by file token
  QHash<QString, DevCode> verificationCodes;     // by lower-case e-mail address
  QHash<QString, DevCode> resetCodes;            // by lower-case e-mail address
  QHash<QString, DevCode> resetTokens;           // by reset token
  QHash<QString, DevCode> twoFactorTemps;        // by temporary token of a half-done sign-in
  QHash<QString, QString> twoFactorPending;      // user id -> secret handed out by set-up
  QHash<QString, QList<DevNotification>> notifications;  // by user id, newest first
  QHash<QString, DevMessengerLink> telegram;    // by user id
  QHash<QString, DevMessengerLink> whatsapp;    // by user id
  QList<DevTicket> tickets;                      // newest activity first
  bool supportAgent = true;                      // the scripted agent answers users' messages
  int supportTypingAfterMs = 1000;               // its "typing", after a user's message
  int supportAnswerAfterMs = 3000;               // its answer, after "typing"
  QList<DevIdea> ideas;                          // the idea board, oldest first
  // Headlines that broke during the run, newest first, in the news service's reply shape; they
  // come before the sample's.
  QList<QJsonObject> news;
  QHash<QString, QJsonObject> goals;             // user id -> {"id", "goalUsd", "startingBalanceUsd"}
  QHash<QString, DevPlanSubscription> planSubscriptions;  // by user id; absent: the free plan
  QHash<QString, DevInvoice> invoices;                     // by invoice id
  int invoiceCount = 0;
  // Dev only: new invoices carry a payment link whose address and amount differ from the
  // invoice's own, as a faulty or tampered back end would send it.
  bool mismatchedPaymentUri = false;
  // What the next status reads of any invoice answer, one entry per read, in place of the usual
  // course (a part received on the third read, paid on the fifth): "awaiting", "partial", "paid",
  // "settled" or "expired".
  QStringList invoiceScript;

  // A futures position the signals service opens on a user's paper account, booked by the
  // exchange service; closed at once when asked (a signal whose paper trade already ended).
  // Answers the paper connection's id and the position's id; nothing without a paper account.
  struct PaperOpened {
    QString connectionId;
    QString positionId;
  };
  std::function<std::optional<PaperOpened>(const QString& userId, const QString& symbol, bool isLong, double qty,
                                           int leverage, bool closeAtOnce)>
      openPaperPosition;

  // Dev only: how long after it answers the exchange carries out a futures close, the positions
  // listing the position unchanged until then, as a live exchange's list trails a market close. 0
  // carries it out before answering; a negative lag holds every close until carryOutCloses.
  int closeLagMs = 0;
  // Carries out at once every close a lag still holds (set by the exchange routes).
  std::function<void()> carryOutCloses;

  // The user's connections that may place copied trades (live accounts with futures), each as
  // {"id", "exchange", "label", "apiKeyHint"}.
  std::function<QList<QJsonObject>(const QString& userId)> copyConnections;

  // The deterministic sample data every run starts from.
  static DevState seeded();
  // The idea board's sample: ideas of the sample traders and the demo, their screenshots among
  // the files, and their votes.
  static void seedIdeas(DevState& s);
  // A user's newest ideas as a trader profile lists them (title, category, coin, votes, time).
  QJsonArray recentIdeas(const QString& userId, int max = 5) const;

  DevUser* user(const QString& id);
  // By user name or (case-insensitive) e-mail address, as a sign-in form accepts either.
  DevUser* userByLogin(const QString& login);
};
