#include "platform/credential_store.h"

#include <QPointer>
#include <memory>

#include <QCoro/QCoroSignal>

#include "platform/module_loader.h"

namespace {
using CreateKeychainJobFn = QObject* (*)(QObject*, int, const QString&, const QString&, const QString&);

QCoro::Task<CredentialStore::Answer> runKeychainJob(int kind, QString service, QString key, QString value) {
  const auto create =
      reinterpret_cast<CreateKeychainJobFn>(PlatformModule::resolve("tavlen_keychain", "tavlen_create_keychain_job"));
  if (!create) co_return CredentialStore::Answer{};
  // The waiter owns the job; both go once the answer is taken, never inside the job's own signal.
  std::unique_ptr<CredentialStoreWait, void (*)(CredentialStoreWait*)> wait(
      new CredentialStoreWait, [](CredentialStoreWait* w) { w->deleteLater(); });
  QObject* job = create(wait.get(), kind, service, key, value);
  QObject::connect(job, SIGNAL(done(int,QString)), wait.get(), SLOT(done(int,QString)));
  QPointer<CredentialStoreWait> self(wait.get());
  QMetaObject::invokeMethod(job, "start");
  co_await qCoro(wait.get(), &CredentialStoreWait::answered);
  if (!self) co_return CredentialStore::Answer{};
  co_return wait->answer;
}
}  // namespace

void CredentialStoreWait::done(int status, const QString& value) {
  answer.status = status == 0 ? CredentialStore::Status::Ok
                  : status == 1 ? CredentialStore::Status::NotFound
                                : CredentialStore::Status::Unavailable;
  answer.value = value;
  Q_EMIT answered();
}

QCoro::Task<CredentialStore::Answer> CredentialStore::read(QString service, QString key) {
  co_return co_await runKeychainJob(0, std::move(service), std::move(key), {});
}

QCoro::Task<CredentialStore::Status> CredentialStore::write(QString service, QString key, QString value) {
  co_return (co_await runKeychainJob(1, std::move(service), std::move(key), std::move(value))).status;
}

QCoro::Task<CredentialStore::Status> CredentialStore::remove(QString service, QString key) {
  co_return (co_await runKeychainJob(2, std::move(service), std::move(key), {})).status;
}
