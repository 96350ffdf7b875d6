/*
 * Runs one keychain job per call through a function looked up in a separately loaded module. The
 * job is parented to a ModuleAnswer that hears its done signal, then started, and the call waits
 * for the answer map. Kind 0 reads, 1 writes and 2 removes. read returns the whole answer, while
 * write and remove return only its status. A missing module, a failed connection or a failed start
 * gives Unavailable with an empty value.
 */
#include "platform/credential_store.h"

#include <memory>

#include <QCoro/QCoroSignal>

#include "platform/module_loader.h"

namespace {
using CreateKeychainJobFn = QObject* (*)(QObject*, int, const QString&, const QString&, const QString&);

QCoro::Task<CredentialStore::Answer> runKeychainJob(int kind, QString service, QString key, QString value) {
  const auto create =
      reinterpret_cast<CreateKeychainJobFn>(PlatformModule::resolve("tavlen_keychain", "tavlen_create_keychain_job"));
  if (!create) co_return CredentialStore::Answer{};
  // The answer owns the job; both go once the answer is taken, never inside the job's own signal.
  std::unique_ptr<ModuleAnswer, void (*)(ModuleAnswer*)> wait(new ModuleAnswer, [](ModuleAnswer* w) { w->deleteLater(); });
  // The job is a child of wait, so deleting wait later also deletes the job.
  QObject* job = create(wait.get(), kind, service, key, value);
  // A module of another version would never answer: reading, saving or removing would wait forever.
  if (!wait->listenTo(job, SIGNAL(done(QVariantMap))) || !QMetaObject::invokeMethod(job, "start"))
    co_return CredentialStore::Answer{};
  co_await qCoro(wait.get(), &ModuleAnswer::answered);
  // A map without "status" counts as 2. Status 0 maps to Ok, 1 to NotFound, and any other number,
  // such as 2 or 7, to Unavailable.
  const int status = wait->value.value("status", 2).toInt();
  co_return CredentialStore::Answer{status == 0   ? CredentialStore::Status::Ok
                                    : status == 1 ? CredentialStore::Status::NotFound
                                                  : CredentialStore::Status::Unavailable,
                                    wait->value.value("value").toString()};
}
}  // namespace

QCoro::Task<CredentialStore::Answer> CredentialStore::read(QString service, QString key) {
  co_return co_await runKeychainJob(0, std::move(service), std::move(key), {});
}

QCoro::Task<CredentialStore::Status> CredentialStore::write(QString service, QString key, QString value) {
  co_return (co_await runKeychainJob(1, std::move(service), std::move(key), std::move(value))).status;
}

QCoro::Task<CredentialStore::Status> CredentialStore::remove(QString service, QString key) {
  co_return (co_await runKeychainJob(2, std::move(service), std::move(key), {})).status;
}
