// The HTTP transport behind Http, a module of its own (with Qt Network, and through it Kerberos and
// the proxy library) loaded on the first request, which comes after the first frame. The program
// drives it through invokable methods and signals only:
//   send(method, url, headers, body, hasBody, timeoutMs) -> an exchange object that emits
//   finished(result) once, result {hasStatus, status, body, networkError, requestSent, replyGone}.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <cstring>

namespace {
// A request body the network layer can read only once. When a connection drops after a request
// was written and before its answer, Qt writes the request again on a new connection whenever it
// can rewind the body; for an order or a withdrawal that would act twice. With this body the
// second write fails (ContentReSendError) and the caller learns that the outcome is unknown.
class HttpOnceBody : public QIODevice {
 public:
  explicit HttpOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 size() const override { return m_data.size(); }
  qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = qMin(max, qint64(m_data.size()) - m_read);
    if (n <= 0) return -1;
    std::memcpy(out, m_data.constData() + m_read, size_t(n));
    m_read += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_data;
  qint64 m_read = 0;
};

bool mayRepeat(const QByteArray& method) { return method == "GET" || method == "HEAD"; }
}  // namespace

// One request and its answer.
class NetworkExchange : public QObject {
  Q_OBJECT
 public:
  NetworkExchange(QNetworkReply* reply, QObject* parent) : QObject(parent), m_reply(reply) {
    connect(reply, &QNetworkReply::requestSent, this, [this] { m_sent = true; });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 bytes, qint64) {
      if (bytes > 0) m_sent = true;
    });
    connect(reply, &QNetworkReply::finished, this, &NetworkExchange::done);
    // A reply deleted before it finished (the manager going away) still ends the wait.
    connect(reply, &QObject::destroyed, this, &NetworkExchange::done);
  }

 Q_SIGNALS:
  void finished(const QVariantMap& result);

 private:
  void done() {
    if (m_done) return;
    m_done = true;
    QVariantMap r{{"requestSent", m_sent}};
    if (!m_reply) {
      r.insert("replyGone", true);
    } else {
      const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      r.insert("hasStatus", status.isValid());
      r.insert("status", status.toInt());
      r.insert("networkError", int(m_reply->error()));
      // An aborted reply is closed: reading it would only complain that the device is not open.
      if (status.isValid() && m_reply->isOpen()) r.insert("body", m_reply->readAll());
      m_reply->deleteLater();
    }
    Q_EMIT finished(r);
    deleteLater();
  }

  QPointer<QNetworkReply> m_reply;
  bool m_sent = false;
  bool m_done = false;
};

class NetworkEngine : public QObject {
  Q_OBJECT
 public:
  explicit NetworkEngine(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }

  Q_INVOKABLE QObject* manager() const { return m_manager; }

  // headers: a list of [name, value] pairs in the order they are sent.
  Q_INVOKABLE QObject* send(const QByteArray& method, const QUrl& url, const QVariantList& headers,
                            const QByteArray& body, bool hasBody, int timeoutMs) {
    return sendOn(m_manager, method, url, headers, body, hasBody, timeoutMs);
  }

  // The same on a manager of its own, whose connections nothing else uses: a manager opens only a
  // few connections to one host and queues the rest, so a request that must leave now (a sign-out)
  // would otherwise wait behind reads the back end is slow to answer.
  Q_INVOKABLE QObject* sendAhead(const QByteArray& method, const QUrl& url, const QVariantList& headers,
                                 const QByteArray& body, bool hasBody, int timeoutMs) {
    if (!m_aheadManager) {
      m_aheadManager = new QNetworkAccessManager(this);
      m_aheadManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return sendOn(m_aheadManager, method, url, headers, body, hasBody, timeoutMs);
  }

 private:
  QObject* sendOn(QNetworkAccessManager* manager, const QByteArray& method, const QUrl& url,
                  const QVariantList& headers, const QByteArray& body, bool hasBody, int timeoutMs) {
    QNetworkRequest req(url);
    for (const QVariant& h : headers) {
      const QVariantList pair = h.toList();
      if (pair.size() == 2) req.setRawHeader(pair[0].toByteArray(), pair[1].toByteArray());
    }
    if (timeoutMs > 0) req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nullptr;
    if (mayRepeat(method)) {
      reply = hasBody ? manager->sendCustomRequest(req, method, body) : manager->sendCustomRequest(req, method);
    } else {
      // Anything that may change something on the back end is written at most once.
      req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
      req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
      auto* once = new HttpOnceBody(body);
      reply = manager->sendCustomRequest(req, method, once);
      once->setParent(reply);
    }
    // The transfer time-out only ends a connection that falls quiet; a read whose answer trickles
    // in would still never end, so a read also ends when its whole limit has passed.
    if (timeoutMs > 0 && mayRepeat(method)) {
      QPointer<QNetworkReply> guarded(reply);
      QTimer::singleShot(timeoutMs, reply, [guarded] {
        if (guarded && guarded->isRunning()) guarded->abort();
      });
    }
    return new NetworkExchange(reply, this);
  }

  QNetworkAccessManager* m_manager;
  QNetworkAccessManager* m_aheadManager = nullptr;
};

// The module's one entry point, looked up by name on the first request.
extern "C" Q_DECL_EXPORT QObject* tavlen_create_network(QObject* parent) { return new NetworkEngine(parent); }

#include "network_engine.moc"
