#pragma once
#include <QString>

#include <QCoro/QCoroTask>

// The OS credential store (Credential Manager, Secret Service). QtKeychain, and the D-Bus it talks
// through, is a module of its own beside the program, loaded on the first call, so that start-up
// never maps it; without the module there is no credential store.
namespace CredentialStore {
enum class Status { Ok, NotFound, Unavailable };
struct Answer {
  Status status = Status::Unavailable;
  QString value;  // what was read
};
QCoro::Task<Answer> read(QString service, QString key);
QCoro::Task<Status> write(QString service, QString key, QString value);
QCoro::Task<Status> remove(QString service, QString key);
}  // namespace CredentialStore
