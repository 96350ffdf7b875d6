#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "services/api_call.h"
#include "services/http.h"
#include "dev_fixture.h"
#include "test_main.h"
#include "test_timing.h"

namespace {

// A server that reads each request and then closes the connection without an answer, the way a
// connection lost after the back end acted looks to the client.
class SilentServer : public QObject {
 public:
  SilentServer() {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray data = socket->readAll();
          if (data.contains("HTTP/1.1")) requests.append(data.left(data.indexOf("\r\n")));
          if (data.contains("\r\n\r\n")) socket->abort();
        });
      }
    });
    m_server.listen(QHostAddress::LocalHost);
  }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
  }
  QList<QByteArray> requests;

 private:
  QTcpServer m_server;
};

// A server that takes each connection and never answers.
class MuteServer : public QObject {
 public:
  // trickle: answer with a status line and then one byte of a body that never ends every 100 ms, so
  // the connection is never idle long enough for an idle time-out.
  explicit MuteServer(bool trickle = false) {
    connect(&m_server, &QTcpServer::newConnection, this, [this, trickle] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_sockets.append(socket);
        if (!trickle) continue;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
        auto* drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(100);
      }
    });
    m_server.listen(QHostAddress::LocalHost);
  }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
  }

 private:
  QTcpServer m_server;
  QList<QTcpSocket*> m_sockets;
};

// An address on which nothing listens.
QUrl closedPort() { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/x").arg(DevFixture::refusingPort())); }

// trickle: a server that keeps sending a byte now and then holds a read as surely as one that
// never answers, so the limit is on the whole read, not on a quiet connection.
void readEndsAtTheReadLimit(const std::function<QCoro::Task<bool>(ApiRequest)>& failedRead, bool trickle) {
  ApiCall::setReadTimeLimitForTests(TestTiming::held(300));
  const auto restore = qScopeGuard([] { ApiCall::setReadTimeLimitForTests(0); });
  MuteServer server(trickle);
  ApiRequest request = ApiRequest::get(server.url("/api/list"));
  request.headers = HeaderForm::Optional;  // no session needed to send it
  const auto outcome = TestAwait::start(failedRead(request));
  // Far below the 30 seconds the limit is outside tests, so only the shortened limit ends it.
  QTRY_VERIFY_WITH_TIMEOUT(outcome->done, TestTiming::held(3000));
  QVERIFY(!outcome->error);
  QVERIFY(outcome->value.value_or(false));
}

}  // namespace

class TestHttp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt writes a request again on a new connection when the first one drops before the answer.
  // Whatever may change something on the back end must reach it at most once, and the caller must
  // learn that the request went out (so it can say the outcome is unknown).
  void lostAnswerNotRepeated_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("withBody");
    QTest::newRow("POST with a body") << QByteArray("POST") << true;
    QTest::newRow("POST without a body") << QByteArray("POST") << false;
    QTest::newRow("PUT") << QByteArray("PUT") << true;
    QTest::newRow("PATCH") << QByteArray("PATCH") << true;
    QTest::newRow("DELETE") << QByteArray("DELETE") << false;
  }
  void lostAnswerNotRepeated() {
    QFETCH(QByteArray, method);
    QFETCH(bool, withBody);
    SilentServer server;
    const std::optional<QByteArray> body = withBody ? std::optional<QByteArray>(R"({"amount":1.0})") : std::nullopt;
    const HttpResponse r = TestAwait::finish(Http::send(method, server.url("/api/withdraw"), {}, body));
    QTest::qWait(300);  // a repeat would arrive on a new connection right away
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(server.requests.first().startsWith(method + " /api/withdraw"));
    QVERIFY(r.transportError);
    QCOMPARE(r.status, 0);
    QVERIFY(r.requestSent);
  }

  // A read that names no time limit of its own still ends, as a failure its view shows with Retry:
  // Http gives it the read limit, and so does every reading helper of ApiCall.
  void readsEndAtTheReadLimit_data() {
    QTest::addColumn<std::function<QCoro::Task<bool>(ApiRequest)>>("failedRead");  // true: ended failed
    using Read = std::function<QCoro::Task<bool>(ApiRequest)>;
    QTest::newRow("Http::get") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      co_return (co_await Http::get(r.url)).transportError;
    });
    QTest::newRow("ApiCall::send") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      try {
        co_await ApiCall::send(r);
      } catch (const NetworkFailure&) {
        co_return true;
      }
      co_return false;
    });
    QTest::newRow("ApiCall::sendAsIs") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(r);
      co_return reply && reply->transportError && reply->timedOut;
    });
    QTest::newRow("ApiCall::read") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      try {
        const ReadPair<int> pair =
            co_await ApiCall::read<int>(r, "failed", [](const QJsonValue&) { return ApiCall::succeeded(1); });
        co_return !pair.first;
      } catch (const NetworkFailure&) {
        co_return true;
      }
    });
    QTest::newRow("ApiCall::value") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      try {
        co_return !(co_await ApiCall::value<int>(r, [](const QJsonValue&) { return std::optional<int>(1); }));
      } catch (const NetworkFailure&) {
        co_return true;
      }
    });
    QTest::newRow("ApiCall::publicData") << Read([](ApiRequest r) -> QCoro::Task<bool> {
      co_return !(co_await ApiCall::publicData(r.url));
    });
  }
  void readsEndAtTheReadLimit() {
    QFETCH(std::function<QCoro::Task<bool>(ApiRequest)>, failedRead);
    for (const bool trickle : {false, true}) {
      readEndsAtTheReadLimit(failedRead, trickle);
      if (QTest::currentTestFailed()) return;
    }
  }

  // Why no answer came is told in our own plain words, the same for every kind of request; the
  // network library's own texts ("Unknown error", "Operation canceled") never reach a screen, and
  // a reply cut off by the time limit is not read.
  void failureTexts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << "refused" << "the connection was refused";
    QTest::newRow("closed by the server") << "closed" << "the server closed the connection";
    QTest::newRow("no answer in 12 seconds") << "mute" << "no answer within 12 seconds";
  }
  void failureTexts() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTest::failOnWarning(QRegularExpression("QIODevice::read"));
    // Room for the server's close to come first, also on a busy machine under the sanitizers.
    Http::setTimeLimitCapForTests(TestTiming::held(1000));
    const auto uncap = qScopeGuard([] { Http::setTimeLimitCapForTests(0); });
    SilentServer silent;
    MuteServer mute;
    const QUrl url = kind == "refused" ? closedPort() : kind == "closed" ? silent.url("/api/x") : mute.url("/api/x");
    const HttpResponse r = TestAwait::finish(Http::get(url, {}, 12000));
    QVERIFY(r.transportError);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.errorText, text);
    QCOMPARE(r.timedOut, kind == "mute");
    QVERIFY(r.body.isEmpty());
  }

  // The texts of the failures loopback cannot stage.
  void failureTextsByKind_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("30-second limit") << int(QNetworkReply::OperationCanceledError) << true << 30000
                                     << "no answer within 30 seconds";
    QTest::newRow("one second") << int(QNetworkReply::TimeoutError) << true << 800 << "no answer within 1 second";
    QTest::newRow("time-out without a limit") << int(QNetworkReply::TimeoutError) << true << 0 << "no answer in time";
    QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << false << 0
                                    << "the server could not be found";
    QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError) << false << 0
                         << "a secure connection could not be made";
    QTest::newRow("network down") << int(QNetworkReply::NetworkSessionFailedError) << false << 0
                                  << "the network is not available";
    QTest::newRow("proxy") << int(QNetworkReply::ProxyConnectionRefusedError) << false << 0
                           << "the proxy could not be reached";
    QTest::newRow("cancelled, not by the limit") << int(QNetworkReply::OperationCanceledError) << false << 0
                                                 << "the connection failed";
    QTest::newRow("unknown") << int(QNetworkReply::UnknownNetworkError) << false << 0 << "the connection failed";
  }
  void failureTextsByKind() {
    QFETCH(int, error);
    QFETCH(bool, timedOut);
    QFETCH(int, limitMs);
    QFETCH(QString, text);
    QCOMPARE(Http::failureText(error, timedOut, limitMs), text);
  }
};

TAVLEN_TEST(TestHttp);
#include "test_http.moc"
