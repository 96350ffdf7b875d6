#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "services/http.h"
#include "test_main.h"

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
};

TAVLEN_TEST(TestHttp);
#include "test_http.moc"
