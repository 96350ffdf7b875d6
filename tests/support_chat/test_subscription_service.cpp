// The subscription client against the development back end: the plan list's four shapes, how plans,
// subscriptions and invoices read, what each call sends and how each failure comes back; the
// referral summary; and the back end's invoice course that the running client shows.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"
#include "services/auth_service.h"
#include "services/subscription_service.h"
#include "services/user_service.h"
#include "test_main.h"

using TestAwait::finish;

namespace {
// Drives SubscriptionService and UserService against a DevFixture's scripted server and checks the
// parsed results with Qt Test. Each test slot gets a fresh fixture from init, after the auth state
// is reset. cleanup resets auth again, drops the fixture and restores the API base that
// initTestCase saved, so a row that points the base at an unreachable host does not reach the next
// test. Faults are scripted per method and path with scriptFault, and lastRequest or requests show
// what the service actually sent. The parsing tests call the fromJson readers and _err directly,
// without the server.
const QString kSub = "/api/3009/subscription";

// Scripted reply bodies are written as JSON values and turned into bytes by Http::toBody, rather
// than typed as strings.
QByteArray compact(const QJsonValue& v) { return Http::toBody(v); }
// A minimal plan: name is the id in capitals, and monthlyUsd is 0 only for "free", so "pro" gets
// 9.99.
QJsonObject planJson(const QString& id) {
  return QJsonObject{{"id", id}, {"name", id.toUpper()}, {"tagline", "t"}, {"monthlyUsd", id == "free" ? 0 : 9.99}};
}
// Joins plan ids with commas so a whole parsed list compares as one string, e.g. free then pro
// gives "free,pro"; an empty list gives an empty string.
QString ids(const QList<Plan>& plans) {
  QStringList out;
  for (const Plan& p : plans) out << p.id;
  return out.join(',');
}
}  // namespace

// Each private slot is one Qt Test case; a slot ending in _data feeds table rows to the slot of
// the same name.
class TestSubscriptionService : public QObject {
  Q_OBJECT

 private:
  // Recreated in init and destroyed in cleanup, so scripted faults and recorded requests never
  // carry over between rows.
  std::unique_ptr<DevFixture> m_dev;
  // The API base as it stood before any test, put back in cleanup after rows that switch to an
  // unreachable base.
  QString m_base;

  // What a call ended with: "value", "nothing", "lost", or the error text it answered.
  template <class T>
  static QString outcome(QCoro::Task<ReadPair<T>> task) {
    try {
      const ReadPair<T> r = finish(std::move(task));
      // In a ReadPair, first holds the value and second an optional error text; a failure with no
      // text reads as "(no text)", so it still differs from "value".
      return r.first ? QString("value") : r.second.value_or("(no text)");
    } catch (const ApiCall::AnswerLost&) {
      return "lost";
    }
  }
  template <class T>
  static QString outcome(QCoro::Task<std::optional<T>> task) {
    try {
      // An optional result carries no error text, so any failure that does not throw reads as
      // "nothing".
      return finish(std::move(task)) ? "value" : "nothing";
    } catch (const ApiCall::AnswerLost&) {
      return "lost";
    }
  }
  // Each call gets a fresh service. Any name other than the four listed, "mine" included, falls
  // through to mine().
  static QString run(const QString& call) {
    SubscriptionService s;
    if (call == "checkout") return outcome(s.checkout("free", "month"));
    if (call == "cryptoCheckout") return outcome(s.cryptoCheckout("pro", "month"));
    if (call == "cryptoInvoice") return outcome(s.cryptoInvoice("inv-0001"));
    if (call == "cancel") return outcome(s.cancel());
    return outcome(s.mine());
  }
  // Must stay in step with run and methodOf: the fault is scripted on this method and path, so a
  // mismatch would leave the call unfaulted.
  static QString pathOf(const QString& call) {
    if (call == "checkout") return kSub + "/checkout";
    if (call == "cryptoCheckout") return kSub + "/crypto/checkout";
    if (call == "cryptoInvoice") return kSub + "/crypto/invoice/inv-0001";
    if (call == "cancel") return kSub + "/cancel";
    return kSub + "/me";
  }
  // Only the two reads are GET; checkout, crypto checkout and cancel are POSTs.
  static QString methodOf(const QString& call) {
    return call == "cryptoInvoice" || call == "mine" ? QString("GET") : QString("POST");
  }

 private Q_SLOTS:
  // Runs once before every test, so m_base is the configured base, not one a test replaced.
  void initTestCase() { m_base = ApiConfig::apiBase(); }
  void init() {
    // Reset before the fixture is built, so no session from an earlier test is present when it
    // starts.
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
  }
  void cleanup() {
    AuthService::resetForTests();
    m_dev.reset();
    ApiConfig::setApiBase(m_base);
  }

  // Four accepted shapes must all give "free,pro": data.plans, data as a list, top-level plans and
  // a bare array. An empty or absent list is a readable reply with no plans. A wrong type anywhere
  // in the reply comes back with the "Network error: " prefix.
  void planShapes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // ids, or the error text (a prefix for network errors)
    const QJsonArray two{planJson("free"), planJson("pro")};
    QTest::newRow("data.plans") << 200 << compact(QJsonObject{{"data", QJsonObject{{"plans", two}}}}) << "free,pro";
    QTest::newRow("data list") << 200 << compact(QJsonObject{{"data", two}}) << "free,pro";
    QTest::newRow("plans") << 200 << compact(QJsonObject{{"plans", two}}) << "free,pro";
    // Entries that are not objects are dropped silently, but a plan with a field of the wrong type
    // fails the whole read (rows below).
    QTest::newRow("bare list, entries not objects skipped")
        << 200 << compact(QJsonArray{planJson("free"), 5, "x", planJson("pro")}) << "free,pro";
    QTest::newRow("empty list") << 200 << compact(QJsonObject{{"data", QJsonObject{{"plans", QJsonArray()}}}})
                                << "No plans returned by the server.";
    QTest::newRow("plans absent") << 200 << compact(QJsonObject{{"data", QJsonObject()}})
                                  << "No plans returned by the server.";
    // With no message in the body, the text names the status code.
    QTest::newRow("refused") << 503 << QByteArray("{}") << "Server returned 503.";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Network error: ";
    QTest::newRow("plans not a list") << 200 << compact(QJsonObject{{"plans", "x"}}) << "Network error: ";
    QJsonObject badName = planJson("pro");
    badName.insert("name", 5);
    QTest::newRow("name not text") << 200 << compact(QJsonArray{badName}) << "Network error: ";
    QJsonObject badFeatures = planJson("pro");
    badFeatures.insert("features", "all");
    QTest::newRow("features not a list") << 200 << compact(QJsonArray{badFeatures}) << "Network error: ";
  }
  // Read without signing in, and without an "Authorization" header.
  void planShapes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_dev->server().scriptFault("GET", kSub + "/plans", DevFault{.status = status, .body = body});
    const ReadPair<QList<Plan>> r = finish(SubscriptionService().plans());
    const QString got = r.first ? ids(*r.first) : r.second.value_or("(none)");
    // Rows whose expected text ends in ": " fix only the prefix, and some detail must follow it.
    if (expected.endsWith(": "))
      QVERIFY2(got.startsWith(expected) && got.size() > expected.size(), qPrintable(got));
    else
      QCOMPARE(got, expected);
    QVERIFY(m_dev->server().lastRequest(kSub + "/plans").header("authorization").isEmpty());
  }

  // Only a JSON number is read as the price; text, even numeric text, and null give 0. A plan
  // counts as paid only above zero, so -5 is kept as the price but is not paid.
  void planFields_data() {
    QTest::addColumn<QJsonValue>("monthlyUsd");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("paid");
    QTest::newRow("number") << QJsonValue(9.99) << 9.99 << true;
    QTest::newRow("numeric text counts as nothing") << QJsonValue("9.99") << 0.0 << false;
    QTest::newRow("null") << QJsonValue() << 0.0 << false;
    QTest::newRow("zero") << QJsonValue(0) << 0.0 << false;
    QTest::newRow("below zero") << QJsonValue(-5) << -5.0 << false;
  }
  void planFields() {
    QFETCH(QJsonValue, monthlyUsd);
    QFETCH(double, price);
    QFETCH(bool, paid);
    const Plan p = Plan::fromJson(QJsonObject{{"id", "pro"}, {"monthlyUsd", monthlyUsd},
                                              {"features", QJsonArray{"Alerts", 5, true}}, {"highlighted", "true"}});
    QCOMPARE(p.monthlyUsd, price);
    QCOMPARE(p.isPaid(), paid);
    // Features keep entries that are not text in their text form: 5 becomes "5" and true becomes
    // "true". The plan list, by contrast, drops entries that are not objects.
    QCOMPARE(p.features, QStringList({"Alerts", "5", "true"}));
    QVERIFY(!p.highlighted);  // only the JSON true
    QVERIFY(Plan::fromJson(QJsonObject{{"highlighted", true}}).highlighted);
  }

  // An empty object reads as the active Free plan with no period end. A period end that parses is
  // returned in local time for the same instant. One that does not parse leaves no period end
  // rather than failing the read.
  void subscriptionReading() {
    const Subscription empty = Subscription::fromJson({});
    QCOMPARE(empty.planId, QString("free"));
    QCOMPARE(empty.planName, QString("Free"));
    QCOMPARE(empty.status, QString("active"));
    QVERIFY(empty.isActive() && !empty.isPending() && !empty.currentPeriodEnd);
    const Subscription pending = Subscription::fromJson(
        {{"planId", "pro"}, {"planName", "Pro"}, {"status", "pending"}, {"currentPeriodEnd", "2026-03-05T10:00:00Z"}});
    QVERIFY(pending.isPending() && !pending.isActive() && !pending.isPaid());
    // Compared in UTC because the reader returns local time, as the next line checks.
    QCOMPARE(pending.currentPeriodEnd->toUTC(), QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    QCOMPARE(pending.currentPeriodEnd->timeSpec(), Qt::LocalTime);
    QVERIFY(!Subscription::fromJson({{"currentPeriodEnd", "soon"}}).currentPeriodEnd);
  }

  // Status words match in any case, and any other or missing word gives unknown. The amount may be
  // a number or numeric text, and the token symbol falls back to one default when absent.
  void invoiceReading_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("amount");  // "none": the invoice gave none that could be read
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("expires");
    const int unknown = int(InvoiceStatus::unknown);
    QTest::newRow("paid in capitals") << QJsonObject{{"status", "PAID"}} << int(InvoiceStatus::paid) << "none" << "USDT"
                                      << false;
    QTest::newRow("settled") << QJsonObject{{"status", "settled"}} << int(InvoiceStatus::settled) << "none" << "USDT"
                             << false;
    QTest::newRow("expired") << QJsonObject{{"status", "Expired"}} << int(InvoiceStatus::expired) << "none" << "USDT"
                             << false;
    QTest::newRow("other word") << QJsonObject{{"status", "confirming"}} << unknown << "none" << "USDT" << false;
    QTest::newRow("no status") << QJsonObject{} << unknown << "none" << "USDT" << false;
    QTest::newRow("amount null") << QJsonObject{{"amountToken", QJsonValue::Null}} << unknown << "none" << "USDT" << false;
    QTest::newRow("amount a number") << QJsonObject{{"amountToken", 9.99}} << unknown << "9.99" << "USDT" << false;
    QTest::newRow("amount as text, expiry in UTC")
        << QJsonObject{{"status", "awaiting"}, {"amountToken", "12.5"}, {"tokenSymbol", "USDC"},
                       {"expiresAt", "2026-03-05T10:30:00Z"}}
        << int(InvoiceStatus::awaiting) << "12.5" << "USDC" << true;
    // An amount that is no number is no figure, never a 0 to send: the sheet has no amount to copy.
    QTest::newRow("amount not a number") << QJsonObject{{"amountToken", "lots"}} << unknown << "none" << "USDT" << false;
    // An expiry that cannot be parsed leaves expiresAt empty instead of failing the invoice.
    QTest::newRow("unreadable expiry") << QJsonObject{{"expiresAt", "tomorrow"}} << unknown << "none" << "USDT" << false;
  }
  void invoiceReading() {
    QFETCH(QJsonObject, json);
    QFETCH(int, status);
    QFETCH(QString, amount);
    QFETCH(QString, token);
    QFETCH(bool, expires);
    const CryptoInvoice i = CryptoInvoice::fromJson(json);
    QCOMPARE(int(i.status), status);
    // QString::number prints 9.99 and 12.5 unchanged at its default six significant digits, so the
    // text comparison is exact for these rows.
    QCOMPARE(i.amountToken ? QString::number(*i.amountToken) : QStringLiteral("none"), amount);
    QCOMPARE(i.tokenSymbol, token);
    QCOMPARE(i.expiresAt.has_value(), expires);
    // QDateTime equality compares instants across time specs, so the reader may return the expiry
    // in any zone.
    if (expires) QCOMPARE(*i.expiresAt, QDateTime(QDate(2026, 3, 5), QTime(10, 30), Qt::UTC));
  }

  // Nothing received yet is said by no figure, or 0; a number or its text is what arrived.
  void receivedReading_data() {
    QTest::addColumn<QJsonValue>("received");
    QTest::addColumn<QString>("expected");
    // Undefined marks the row where the key is left out entirely (see the insert below), as
    // opposed to an explicit null.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "0";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "0";
    QTest::newRow("text") << QJsonValue("4.5") << "4.5";
    QTest::newRow("number") << QJsonValue(4.5) << "4.5";
    // "!fail" is a marker, not an amount: a boolean must make fromJson throw ReplyParseError
    // rather than read as 0.
    QTest::newRow("a flag") << QJsonValue(true) << "!fail";
  }
  void receivedReading() {
    QFETCH(QJsonValue, received);
    QFETCH(QString, expected);
    // amountToken is fixed so only receivedToken varies between rows.
    QJsonObject json{{"amountToken", 10}};
    if (!received.isUndefined()) json.insert("receivedToken", received);
    if (expected == "!fail") {
      QVERIFY_THROWS_EXCEPTION(ReplyParseError, CryptoInvoice::fromJson(json));
      return;
    }
    // receivedToken is a plain number, unlike the optional amountToken, so absent and null both
    // print as "0".
    QCOMPARE(QString::number(CryptoInvoice::fromJson(json).receivedToken), expected);
  }

  // A text message wins. A list of texts is joined with newlines in order. Anything else,
  // including an empty body or one that is not an object, gives the caller's fallback. The code
  // member never shows in the result.
  void errorText_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("message") << QByteArray(R"({"message":"Unknown plan","code":"SUB_UNKNOWN_PLAN"})") << "Unknown plan";
    QTest::newRow("list on lines") << QByteArray(R"({"message":["planId must be text","interval is wrong"]})")
                                   << "planId must be text\ninterval is wrong";
    QTest::newRow("message of another kind") << QByteArray(R"({"message":5})") << "fallback";
    QTest::newRow("empty body") << QByteArray() << "fallback";
    QTest::newRow("not an object") << QByteArray(R"(["a"])") << "fallback";
  }
  void errorText() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(SubscriptionService::_err(body, "fallback"), expected);
  }

  // Each call through each way it can end. Lost answers throw for the writes only: the back end
  // may have acted on them.
  void failures_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");
    // Rows use the constants the code exports, so a reworded text does not break the table.
    const QString expired = ApiCall::kSessionExpired;
    const QString network = SubscriptionService::kNetworkError;
    // One column per situation, in the same order as the add calls below.
    struct Row {
      const char* call;
      QString signedOut, refused, refusedEmpty, unreachable, lost, notJson, dataNotObject;
    };
    const QList<Row> rows = {
        // An accepted checkout or cancel whose answer cannot be read made its invoice or change all
        // the same.
        {"checkout", expired, "Unknown plan", "Could not start checkout.", network, "lost", "lost", "lost"},
        {"cryptoCheckout", expired, "Unknown plan", "Could not start the payment.", network, "lost", "lost", "lost"},
        {"cryptoInvoice", "nothing", "nothing", "nothing", "nothing", "nothing", "nothing", "nothing"},
        {"cancel", "nothing", "nothing", "nothing", "nothing", "lost", "lost", "lost"},
        {"mine", "nothing", "nothing", "nothing", "nothing", "nothing", "nothing", "nothing"},
    };
    // Each of the five calls crosses each of seven situations: 35 rows, plus the one extra
    // checkout row, 36.
    for (const Row& r : rows) {
      // Row names read "call: situation", e.g. "cancel: answer lost". The situation string is also
      // what failures() matches on, so the two must stay identical.
      const auto add = [&](const char* what, const QString& expected) {
        QTest::newRow(qPrintable(QString(r.call) + ": " + what)) << QString(r.call) << QString(what) << expected;
      };
      add("signed out", r.signedOut);
      add("refused", r.refused);
      add("refused, empty body", r.refusedEmpty);
      add("unreachable", r.unreachable);
      add("answer lost", r.lost);
      add("200 not JSON", r.notJson);
      add("201 data not an object", r.dataNotObject);
    }
    // Only checkout has a nested subscription to read; a value there that is not an object gives
    // "lost", like checkout's other unreadable success replies.
    QTest::newRow("checkout: subscription not an object") << "checkout" << "subscription not an object" << "lost";
  }
  void failures() {
    QFETCH(QString, call);
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    // Counts calls to the session-expired hook; any call the service makes to it fails the row
    // below.
    int expiredCalls = 0;
    AuthService::onSessionExpired = [&] { ++expiredCalls; };
    // Every situation but "signed out" signs in first, so those rows reach the server with a
    // session.
    if (situation != "signed out") m_dev->signIn();
    const QString path = pathOf(call), method = methodOf(call);
    DevServer& s = m_dev->server();
    if (situation == "refused")
      s.scriptFault(method, path, DevFault{.status = 400, .body = R"({"message":"Unknown plan","code":"SUB_UNKNOWN_PLAN"})"});
    if (situation == "refused, empty body") s.scriptFault(method, path, DevFault{.status = 401, .body = ""});
    // The replaced base lasts until cleanup restores m_base.
    if (situation == "unreachable") ApiConfig::setApiBase(unreachableApiBase());
    // Dropped on every try: the network layer sends a read again after a dropped connection.
    if (situation == "answer lost") s.scriptFault(method, path, DevFault{.times = -1, .drop = true});
    if (situation == "200 not JSON") s.scriptFault(method, path, DevFault{.status = 200, .body = "<html>ok</html>"});
    if (situation == "201 data not an object") s.scriptFault(method, path, DevFault{.status = 201, .body = R"({"data":5})"});
    if (situation == "subscription not an object")
      s.scriptFault(method, path, DevFault{.status = 201, .body = R"({"data":{"subscription":"free"}})"});
    QCOMPARE(run(call), expected);
    // A refusal, a 401 included, is an ordinary failure here.
    QCOMPARE(expiredCalls, 0);
    // The hook captures a local by reference, so it is cleared before the test returns; left set,
    // it would point into a finished stack frame.
    AuthService::onSessionExpired = nullptr;
    s.clearFaults();
  }

  // Checks what goes over the wire for each write: the body and its member order, the JSON content
  // type, a bearer token, and how invoice ids are put into the path.
  void requests() {
    m_dev->signIn();
    DevServer& s = m_dev->server();
    SubscriptionService service;
    const ReadPair<CryptoInvoice> invoice = finish(service.cryptoCheckout("pro", "year"));
    QVERIFY(invoice.first);
    // The members in the order the back end documents.
    QCOMPARE(s.lastRequest(kSub + "/crypto/checkout").body, QByteArray(R"({"planId":"pro","interval":"year"})"));
    QCOMPARE(s.lastRequest(kSub + "/crypto/checkout").header("content-type"), QByteArray("application/json"));
    QVERIFY(s.lastRequest(kSub + "/crypto/checkout").header("authorization").startsWith("Bearer "));
    QVERIFY(finish(service.checkout("free", "month")).first);
    QCOMPARE(s.lastRequest(kSub + "/checkout").body, QByteArray(R"({"planId":"free","interval":"month"})"));
    QVERIFY(!finish(service.cancel()));  // on Free: nothing to cancel
    // cancel sends no body at all.
    QVERIFY(s.lastRequest(kSub + "/cancel").body.isEmpty());

    // An outside id stays one segment of the path; one that would climb the path is not sent.
    for (const auto& [id, sent] :
         QList<QPair<QString, QString>>{{"inv-0001", "inv-0001"}, {"a/b c?x", "a%2Fb%20c%3Fx"}}) {
      finish(service.cryptoInvoice(id));
      QCOMPARE(s.lastRequest(kSub + "/crypto/invoice").path, kSub + "/crypto/invoice/" + sent);
    }
    // Cleared so the count below sees only the two refused ids.
    s.clearRequests();
    // "." and ".." give no value and send no request.
    QVERIFY(!finish(service.cryptoInvoice("..")));
    QVERIFY(!finish(service.cryptoInvoice(".")));
    QCOMPARE(s.requests().size(), 0);
  }

  // The back end's course, which the running client shows: awaiting, a part on the third read,
  // paid on the fifth, and the plan active with its renewal; a scripted expiry leaves Free.
  void invoiceCourse() {
    m_dev->signIn();
    SubscriptionService service;
    const ReadPair<CryptoInvoice> started = finish(service.cryptoCheckout("pro", "month"));
    QVERIFY(started.first);
    const CryptoInvoice i = *started.first;
    QCOMPARE(i.status, InvoiceStatus::awaiting);
    QCOMPARE(i.tokenSymbol, QString("USDT"));
    QCOMPARE(i.network, QString("TRON"));
    QCOMPARE(i.amountToken, 9.99);
    // Only the address's shape is checked: it starts with 'T' and has 34 characters.
    QVERIFY(i.address.startsWith('T') && i.address.size() == 34);
    QVERIFY(i.paymentUri.contains(i.address));
    // The expiry is about 1800 seconds from now, with 10 seconds allowed for the test's own
    // running time.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(*i.expiresAt) - 1800) < 10);
    // Right after checkout, before any payment, the subscription already reads as pending.
    QVERIFY(finish(service.mine())->isPending());
    QList<double> received;
    InvoiceStatus last = InvoiceStatus::unknown;
    // Five reads follow the scripted course: nothing received on reads one and two, a part on read
    // three, paid by read five.
    for (int read = 1; read <= 5; ++read) {
      const auto now = finish(service.cryptoInvoice(i.invoiceId));
      received << now->receivedToken;
      last = now->status;
    }
    QCOMPARE(received.mid(0, 2), QList<double>({0, 0}));
    QVERIFY(received[2] > 0 && received[2] < 9.99);
    QCOMPARE(last, InvoiceStatus::paid);
    const Subscription pro = *finish(service.mine());
    QVERIFY(pro.isPaid());
    QCOMPARE(pro.planName, QString("Pro"));
    QVERIFY(pro.currentPeriodEnd && *pro.currentPeriodEnd > QDateTime::currentDateTime().addDays(27));
    // Cancelling the paid plan returns the subscription, now back on "free".
    QCOMPARE(finish(service.cancel())->planId, QString("free"));

    const CryptoInvoice next = *finish(service.cryptoCheckout("elite", "year")).first;
    QVERIFY(next.amountToken);
    // A yearly checkout for "elite" is priced at 249.9.
    QCOMPARE(*next.amountToken, 249.9);
    // Replacing invoiceScript makes the next read report expired, after which the subscription
    // reads as free again.
    m_dev->server().state().invoiceScript = {"expired"};
    QCOMPARE(finish(service.cryptoInvoice(next.invoiceId))->status, InvoiceStatus::expired);
    QCOMPARE(finish(service.mine())->planId, QString("free"));
    // A checkout for the free plan is refused with a readable text rather than an invoice.
    QCOMPARE(finish(service.cryptoCheckout("free", "month")).second.value_or(""), QString("The free plan needs no payment."));
  }

  // Counts must be JSON numbers and are cut to whole numbers (2.7 gives 2, 1.2 gives 1). A count
  // given as text or as a flag makes the whole read give nothing. A numeric code prints as text,
  // redeemed is true only for the JSON true, and a missing inviteUrl is empty.
  void referral_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("expected");  // code|referrals|monthsEarned|redeemed|inviteUrl, or "nothing"
    QTest::newRow("whole") << QJsonObject{{"code", "DARA-7K2Q"}, {"referrals", 3}, {"monthsEarned", 2},
                                          {"redeemed", true}, {"inviteUrl", "https://t.example/i/D"}}
                           << "DARA-7K2Q|3|2|true|https://t.example/i/D";
    QTest::newRow("fractions cut, code as text") << QJsonObject{{"code", 12345}, {"referrals", 2.7},
                                                                {"monthsEarned", 1.2}, {"redeemed", "true"}}
                                                 << "12345|2|1|false|";
    QTest::newRow("missing counts") << QJsonObject{{"code", "X"}} << "X|0|0|false|";
    QTest::newRow("count as text") << QJsonObject{{"code", "X"}, {"referrals", "3"}} << "nothing";
    QTest::newRow("months of another kind") << QJsonObject{{"code", "X"}, {"monthsEarned", true}} << "nothing";
  }
  void referral() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, expected);
    m_dev->signIn();
    // Every row is served as the data member of a 200 reply, so only the content of data varies.
    m_dev->server().scriptFault("GET", "/api/3001/user/referral", DevFault{.status = 200, .body = compact(QJsonObject{{"data", data}})});
    const std::optional<ReferralInfo> r = finish(UserService().referral());
    // Fields are joined with '|' in the column order of the _data table, so an empty inviteUrl
    // shows as a trailing '|'.
    const QString got = r ? QStringList{r->code, QString::number(r->referrals), QString::number(r->monthsEarned),
                                        r->redeemed ? "true" : "false", r->inviteUrl}
                                .join('|')
                          : QString("nothing");
    QCOMPARE(got, expected);
  }
};

TAVLEN_TEST(TestSubscriptionService);

#include "test_subscription_service.moc"
