#pragma once
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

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

  // The profile as "/user/me" answers it.
  QJsonObject profileJson() const;
};

struct DevSession {
  QString id;  // the access token's "session_state"
  QString userId;
  QString refreshToken;
  QDateTime createdAt;
};

struct DevState {
  QList<DevUser> users;
  QHash<QString, DevSession> sessions;  // by session id

  // The deterministic sample data every run starts from.
  static DevState seeded();

  DevUser* user(const QString& id);
  // By user name or (case-insensitive) e-mail address, as a sign-in form accepts either.
  DevUser* userByLogin(const QString& login);
};
