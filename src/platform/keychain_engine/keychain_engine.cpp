// The OS credential store behind CredentialStore, a module of its own (with QtKeychain and, through
// it, D-Bus) loaded on the first read of a stored session, after the first frame. The program
// drives one job per call through its invokable start() and its done({status, value}) signal:
// status 0 done, 1 no such entry, 2 no credential store.
#include <qt6keychain/keychain.h>

#include <QVariantMap>
#include <memory>

class KeychainEngineJob : public QObject {
  Q_OBJECT
 public:
  KeychainEngineJob(QObject* parent, int kind, const QString& service, const QString& key, const QString& value)
      : QObject(parent) {
    if (kind == 0) {
      m_job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    } else if (kind == 1) {
      auto* write = new QKeychain::WritePasswordJob(service);
      write->setTextData(value);
      m_job.reset(write);
    } else {
      m_job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    }
    // Ours to delete, with this object: QtKeychain's own deletion could race whoever awaits it.
    m_job->setAutoDelete(false);
    m_job->setKey(key);
    connect(m_job.get(), &QKeychain::Job::finished, this, [this] {
      const QKeychain::Error e = m_job->error();
      const int status = e == QKeychain::NoError ? 0 : e == QKeychain::EntryNotFound ? 1 : 2;
      QString text;
      if (status == 0)
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(m_job.get())) text = read->textData();
      Q_EMIT done(QVariantMap{{"status", status}, {"value", text}});
    });
  }

  // Starting is queued inside QtKeychain, so whoever waits is listening before it can finish.
  Q_INVOKABLE void start() { m_job->start(); }

 Q_SIGNALS:
  void done(const QVariantMap& answer);

 private:
  std::unique_ptr<QKeychain::Job> m_job;
};

// The module's one entry point: kind 0 reads, 1 writes value, 2 removes.
extern "C" Q_DECL_EXPORT QObject* tavlen_create_keychain_job(QObject* parent, int kind, const QString& service,
                                                             const QString& key, const QString& value) {
  return new KeychainEngineJob(parent, kind, service, key, value);
}

#include "keychain_engine.moc"
