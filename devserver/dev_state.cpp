#include "dev_state.h"

#include <QJsonValue>

QJsonObject DevUser::profileJson() const {
  return QJsonObject{
      {"id", id},
      {"username", username},
      {"email", email},
      {"firstName", firstName},
      {"lastName", lastName},
      {"emailVerified", emailVerified},
      {"avatar", QJsonValue::Null},
  };
}

DevState DevState::seeded() {
  DevState s;
  DevUser demo;
  demo.id = "u-demo";
  demo.username = "demo";
  demo.email = "demo@tavlen.dev";
  demo.password = "demo1234";
  demo.firstName = "Dara";
  demo.lastName = "Niknam";
  demo.emailVerified = true;
  s.users.append(demo);
  return s;
}

DevUser* DevState::user(const QString& id) {
  for (DevUser& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

DevUser* DevState::userByLogin(const QString& login) {
  for (DevUser& u : users)
    if (u.username == login || u.email.compare(login, Qt::CaseInsensitive) == 0) return &u;
  return nullptr;
}
