// What start-up maps: the program names only the libraries its first window needs, and each
// optional part is a module beside it that loads on first use.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <cstring>
#include <elf.h>

#include "await_task.h"
#include "platform/chat_socket.h"
#include "platform/credential_store.h"
#include "platform/loopback_http.h"
#include "platform/module_loader.h"
#include "platform/network_transport.h"
#include "platform/qr_encoder.h"
#include "platform/svg_picture.h"
#include "services/api_config.h"
#include "services/http.h"
#include "dev_fixture.h"
#include "test_main.h"

namespace {
// The libraries an ELF program names (DT_NEEDED), read from its dynamic section.
QStringList neededLibraries(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray elf = f.readAll();
  if (elf.size() < qsizetype(sizeof(Elf64_Ehdr))) return {};
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.constData(), sizeof eh);
  QStringList names;
  for (int i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, elf.constData() + eh.e_shoff + qsizetype(i) * eh.e_shentsize, sizeof sh);
    if (sh.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings;
    std::memcpy(&strings, elf.constData() + eh.e_shoff + qsizetype(sh.sh_link) * eh.e_shentsize, sizeof strings);
    for (Elf64_Xword off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, elf.constData() + sh.sh_offset + off, sizeof d);
      if (d.d_tag == DT_NEEDED) names << QString::fromLatin1(elf.constData() + strings.sh_offset + d.d_un.d_val);
    }
  }
  return names;
}
}  // namespace

// Modules of another version of the program: the same entry points, objects whose signals and
// methods no longer match the ones the program drives.
class StaleKeychainJob : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void start() { QMetaObject::invokeMethod(this, [this] { Q_EMIT done(0, "secret"); }, Qt::QueuedConnection); }
 Q_SIGNALS:
  void done(int status, const QString& value);
};
QObject* staleKeychainJob(QObject* parent, int, const QString&, const QString&, const QString&) {
  return new StaleKeychainJob(parent);
}

class StaleExchange : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void answered(int status, const QByteArray& body);
};
class StaleNetworkEngine : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QObject* send(const QByteArray&, const QUrl&, const QVariantList&, const QByteArray&, bool, int) {
    auto* exchange = new StaleExchange(this);
    QMetaObject::invokeMethod(exchange, [exchange] { Q_EMIT exchange->answered(200, "{}"); }, Qt::QueuedConnection);
    return exchange;
  }
};
// The transport only forgets the engine a test made it load (it may still be answering): the test
// that loaded this one ends it, with the exchanges it made.
QPointer<QObject> g_staleNetworkEngine;
QObject* staleNetworkEngine(QObject* parent) {
  auto* engine = new StaleNetworkEngine(parent);
  g_staleNetworkEngine = engine;
  return engine;
}

class StaleChatSocket : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void open(const QUrl&) { QMetaObject::invokeMethod(this, [this] { Q_EMIT error(); }, Qt::QueuedConnection); }
 Q_SIGNALS:
  void connected();
  void disconnected();
  void error();
  void textReceived(const QString&);
};
QObject* staleChatSocket(QObject* parent) { return new StaleChatSocket(parent); }

class StaleLoopbackHttp : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE bool listenOnLoopback(int) { return true; }
};
QObject* staleLoopbackHttp(QObject* parent) { return new StaleLoopbackHttp(parent); }

QFunctionPointer entry(auto fn) { return reinterpret_cast<QFunctionPointer>(fn); }

class StartUpModulesTest : public QObject {
  Q_OBJECT

 private slots:
  void theProgramNamesNoOptionalLibrary_data() {
    QTest::addColumn<QString>("library");
    for (const char* lib : {"libQt6Svg", "libQt6Network", "libQCoro6Network", "libgssapi", "libproxy", "libQt6HttpServer", "libQt6WebSockets", "libqrencode", "libqt6keychain", "libQt6DBus",
                            "libQt6Multimedia", "libpocketsphinx", "libQt6WebEngine"})
      QTest::newRow(lib) << QString(lib);
  }
  void theProgramNamesNoOptionalLibrary() {
    QFETCH(QString, library);
    const QStringList needed = neededLibraries(QCoreApplication::applicationDirPath() + "/../tavlen");
    QVERIFY2(needed.contains("libQt6Widgets.so.6"), "the program was not found or not read");
    for (const QString& n : needed) QVERIFY2(!n.startsWith(library), qPrintable(n));
  }

  void eachModuleIsFoundAndAnswers_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("loopback listener") << "tavlen_loopback_http" << QByteArray("tavlen_create_loopback_http");
    QTest::newRow("chat socket") << "tavlen_chat_socket" << QByteArray("tavlen_create_chat_socket");
    QTest::newRow("QR encoder") << "tavlen_qr" << QByteArray("tavlen_qr_encode");
    QTest::newRow("credential store") << "tavlen_keychain" << QByteArray("tavlen_create_keychain_job");
    QTest::newRow("network") << "tavlen_network" << QByteArray("tavlen_create_network");
    QTest::newRow("SVG renderer") << "tavlen_svg" << QByteArray("tavlen_create_svg");
  }
  void eachModuleIsFoundAndAnswers() {
    QFETCH(QString, module);
    QFETCH(QByteArray, entry);
    QVERIFY(PlatformModule::resolve(module, entry.constData()));
    // Nowhere else: a folder not searched holds no module.
    QVERIFY(!PlatformModule::resolve(module, entry.constData(), {QDir::tempPath()}));
  }

  // Only folders named in full: "." or nothing would look in whatever folder the program was
  // started from, where anyone may have put a library of that name.
  void aRelativeFolderIsNeverSearched() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath() + "/.."));
    const QFunctionPointer fromHere = PlatformModule::resolve("tavlen_qr", "tavlen_qr_encode", {".", "", "./"});
    QDir::setCurrent(before);
    QVERIFY(!fromHere);
  }

  // A module missing or of another version: every caller hears a failure at once, never waits for
  // an answer that cannot come, and never takes it for success.
  void aModuleOfAnotherVersionFailsAtOnce_data() {
    QTest::addColumn<QString>("part");
    for (const char* part : {"credential read", "credential write", "credential remove", "request", "chat socket",
                             "loopback listener"})
      QTest::newRow(part) << QString(part);
  }
  void aModuleOfAnotherVersionFailsAtOnce() {
    QFETCH(QString, part);
    const auto restore = qScopeGuard([] {
      PlatformModule::clearOverridesForTests();
      NetworkTransport::loadAgainForTests();
      delete g_staleNetworkEngine.data();
    });
    PlatformModule::overrideForTests("tavlen_keychain", entry(&staleKeychainJob));
    PlatformModule::overrideForTests("tavlen_network", entry(&staleNetworkEngine));
    PlatformModule::overrideForTests("tavlen_chat_socket", entry(&staleChatSocket));
    PlatformModule::overrideForTests("tavlen_loopback_http", entry(&staleLoopbackHttp));
    NetworkTransport::loadAgainForTests();
    using Status = CredentialStore::Status;
    if (part == "credential read") {
      const auto read = TestAwait::start(CredentialStore::read("Tavlen", "access_token"));
      QTRY_VERIFY_WITH_TIMEOUT(read->done, 2000);
      QCOMPARE(read->value->status, Status::Unavailable);
      QVERIFY(read->value->value.isEmpty());
    } else if (part == "credential write" || part == "credential remove") {
      const auto done = TestAwait::start(part == "credential write" ? CredentialStore::write("Tavlen", "k", "v")
                                                                     : CredentialStore::remove("Tavlen", "k"));
      QTRY_VERIFY_WITH_TIMEOUT(done->done, 2000);
      QCOMPARE(*done->value, Status::Unavailable);
    } else if (part == "request") {
      const auto reply = TestAwait::start(Http::send("POST", QUrl("http://127.0.0.1:9/api/orders"), {}, "{}", 0));
      QTRY_VERIFY_WITH_TIMEOUT(reply->done, 2000);
      QVERIFY(reply->value->transportError);
      QCOMPARE(reply->value->status, 0);
      // Handed to the module, which may have written it: an order is never taken as not placed.
      QVERIFY(reply->value->requestSent);
      QVERIFY2(reply->value->errorText.contains("network module"), qPrintable(reply->value->errorText));
    } else if (part == "chat socket") {
      ChatSocket socket;
      bool failed = false;
      connect(&socket, &ChatSocket::errorOccurred, this, [&] { failed = true; });
      socket.open(QUrl("ws://127.0.0.1:9/"));
      QTRY_VERIFY_WITH_TIMEOUT(failed, 2000);
    } else {
      LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{}; });
      QVERIFY(!server.listen(0));
    }
  }

  // Without the network module a request fails with words that point at the installation, not at
  // the connection, and nothing was written.
  void aMissingNetworkModuleSaysSo() {
    const auto restore = qScopeGuard([] {
      PlatformModule::clearOverridesForTests();
      NetworkTransport::loadAgainForTests();
    });
    PlatformModule::overrideForTests("tavlen_network", nullptr);
    NetworkTransport::loadAgainForTests();
    const auto reply = TestAwait::start(Http::send("POST", QUrl("http://127.0.0.1:9/api/orders"), {}, "{}", 0));
    QTRY_VERIFY_WITH_TIMEOUT(reply->done, 2000);
    QVERIFY(reply->value->transportError);
    QVERIFY(!reply->value->requestSent);
    QCOMPARE(reply->value->errorText, QString("the program's network module is missing; install Tavlen again"));
    QVERIFY(!Http::manager());
  }

  // Through the interfaces the program uses, on the modules themselves.
  void theModulesWork() {
    const QrEncoder::Modules qr = QrEncoder::encode("tavlen");
    QCOMPARE(qr.side, 21);  // version 1
    QCOMPARE(qr.dark.size(), 21 * 21);
    QCOMPARE(qr.dark.at(0), char(1));  // the finder pattern's corner

    const SvgPicture square("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='20' height='10' fill='#ff0000'/></svg>");
    QVERIFY(square.isValid());
    QCOMPARE(square.defaultSize(), QSizeF(20, 10));
    QImage drawn(20, 10, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
      QPainter p(&drawn);
      square.render(&p, QRectF(0, 0, 20, 10));
    }
    QCOMPARE(drawn.pixelColor(10, 5), QColor(Qt::red));
    QVERIFY(!SvgPicture("not a picture").isValid());

    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{}; });
    QVERIFY(server.listen(0));
    QVERIFY(server.isListening());
    QVERIFY(server.serverPort() != 0);
    server.close();
    QTRY_VERIFY(!server.isListening());

    // A socket to a port where nothing listens ends in a failure, not silence.
    ChatSocket socket;
    bool failed = false;
    connect(&socket, &ChatSocket::errorOccurred, this, [&] { failed = true; });
    socket.open(QUrl(QString("ws://127.0.0.1:%1/").arg(closedPort())));
    QTRY_VERIFY(failed);
  }

  // Plain http is taken only for this machine, which start-up tells without the network library:
  // every address form must get the answer that library gives.
  void loopbackBasesAsTheNetworkLibraryTellsThem_data() {
    QTest::addColumn<QString>("host");
    for (const char* h : {"127.0.0.1", "127.255.255.254", "127.1", "127.0.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1",
                          "127.000.000.001", "128.0.0.1", "126.255.255.255", "10.0.0.1", "0.0.0.0", "[::1]",
                          "[0:0:0:0:0:0:0:1]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[::ffff:10.0.0.1]",
                          "[::2]", "[::]", "[fe80::1]", "example.test", "127.0.0.1.example.test", "localhost.",
                          "1.127.0.0", "127.0.0.1.", "0x7f000001", "017700000001", "127.0.0.0x1", "user:pw@127.0.0.1",
                          "127.0.0.1@example.test", "127.0.0.1:1@example.test", "%31%32%37.0.0.1", "[0::1]",
                          "[::0:0:1]", "[::ffff:0:127.0.0.1]", "[::127.0.0.1]", "[64:ff9b::127.0.0.1]"})
      QTest::newRow(h) << QString(h);
  }
  void loopbackBasesAsTheNetworkLibraryTellsThem() {
    QFETCH(QString, host);
    const QString base = "http://" + host + ":4010/api";
    const QUrl url(base, QUrl::StrictMode);
    const QHostAddress address(url.host());
    const bool loopback = url.isValid() && !url.host().isEmpty() && !address.isNull() && address.isLoopback();
    QCOMPARE(ApiConfig::isAcceptableBase(base), loopback);
  }

 private:
  static quint16 closedPort() { return DevFixture::refusingPort(); }
};

TAVLEN_TEST(StartUpModulesTest);
#include "test_start_up_modules.moc"
