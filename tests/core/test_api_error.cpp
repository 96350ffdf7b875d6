// Error replies of the back end and the texts shown for them; the websocket base.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include "services/api_config.h"
#include "services/api_error.h"
#include "services/http.h"
#include "test_main.h"

// Table-driven checks of ApiError parsing and its shown texts, of the size and uniqueness of the
// code-to-text table, and of how ApiConfig turns the API base into a websocket base.
class ApiErrorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives a raw body and a fallback, then the code and message fromHttp should parse and
  // the text displayMessage should pick. A known code's own text wins over any message; otherwise
  // the message is shown, and an empty message shows a fixed text.
  void fromHttp_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("known code beats the message")
        << QByteArray(R"({"code":"RATE_LIMITED","message":"slow down"})") << "fb" << "RATE_LIMITED" << "slow down"
        << "درخواستهای زیادی ارسال کردهاید. کمی صبر کنید.";
    QTest::newRow("unknown code, message list on lines")
        << QByteArray(R"({"code":"SOMETHING_NEW","message":["first","second"]})") << "fb" << "SOMETHING_NEW"
        << "first\nsecond" << "first\nsecond";
    // A numeric code is not kept as a code, so code stays empty. With no message, the fallback
    // becomes the message.
    QTest::newRow("numeric code, no message") << QByteArray(R"({"code":429})") << "Try later." << "" << "Try later."
                                              << "Try later.";
    // An empty message string is kept as it is rather than replaced by the fallback; only the
    // shown text changes, to the fixed one.
    QTest::newRow("empty message, unknown code") << QByteArray(R"({"code":"X","message":""})") << "fb" << "X" << ""
                                                 << "خطای نامشخص";
    QTest::newRow("empty message, no fallback") << QByteArray(R"({"message":""})") << "" << "" << ""
                                                << "خطای نامشخص";
    // A message that is neither a string nor a list is dropped in favour of the fallback.
    QTest::newRow("message of another kind") << QByteArray(R"({"message":{"a":1}})") << "fb" << "" << "fb" << "fb";
    // A body that is not JSON becomes the message only when the fallback is empty; with a
    // fallback, as in the next row, the fallback wins.
    QTest::newRow("not JSON, empty fallback") << QByteArray("Bad Gateway") << "" << "" << "Bad Gateway"
                                              << "Bad Gateway";
    QTest::newRow("not JSON, with fallback") << QByteArray("Bad Gateway") << "fb" << "" << "fb" << "fb";
    // A JSON list is not an object, so it is handled like a non-JSON body and its raw text becomes
    // the message.
    QTest::newRow("JSON list") << QByteArray(R"(["RATE_LIMITED"])") << "" << "" << R"(["RATE_LIMITED"])"
                               << R"(["RATE_LIMITED"])";
    // When both the body and the fallback are empty, the message itself is set to a fixed text
    // instead of staying empty.
    QTest::newRow("empty body, empty fallback") << QByteArray() << "" << "" << "درخواست ناموفق بود."
                                                << "درخواست ناموفق بود.";
    // The code's text is shown while the message still takes the fallback. This code shares its
    // text with WALLET_AMOUNT_MUST_BE_POSITIVE.
    QTest::newRow("shared text") << QByteArray(R"({"code":"EXCHANGE_AMOUNT_MUST_BE_POSITIVE"})") << "fb"
                                 << "EXCHANGE_AMOUNT_MUST_BE_POSITIVE" << "fb" << "مبلغ باید بزرگتر از صفر باشد.";
  }
  void fromHttp() {
    QFETCH(QByteArray, body);
    QFETCH(QString, fallback);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The status is fixed at 400, so only the body and the fallback decide the outcome.
    HttpResponse reply;
    reply.status = 400;
    reply.body = body;
    const ApiError e = ApiError::fromHttp(reply, fallback);
    QCOMPARE(e.code, code);
    QCOMPARE(e.message, message);
    QCOMPARE(e.displayMessage(), shown);
    // toString joins the parsed code and the shown text. For example, the numeric-code row gives
    // "ApiError() Try later.".
    QCOMPARE(e.toString(), "ApiError(" + code + ") " + shown);
  }

  // Samples codes from across the table, including the generic codes near its end.
  void givenTexts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("AUTH_INVALID_CREDENTIALS") << "AUTH_INVALID_CREDENTIALS" << "نام کاربری یا رمز عبور نادرست است.";
    QTest::newRow("AUTH_INVALID_REFRESH_TOKEN") << "AUTH_INVALID_REFRESH_TOKEN" << "نشست منقضی شده است. دوباره وارد شوید.";
    QTest::newRow("AUTH_RESET_CODE_INVALID") << "AUTH_RESET_CODE_INVALID" << "کد تأیید نامعتبر یا منقضی شده است.";
    QTest::newRow("USER_EMAIL_EXISTS") << "USER_EMAIL_EXISTS" << "این ایمیل قبلاً ثبت شده است.";
    QTest::newRow("USER_CURRENT_PASSWORD_INCORRECT") << "USER_CURRENT_PASSWORD_INCORRECT" << "رمز عبور فعلی اشتباه است.";
    QTest::newRow("TWO_FA_INVALID_CODE") << "TWO_FA_INVALID_CODE" << "کد اشتباه است.";
    QTest::newRow("TWO_FA_TOO_MANY_ATTEMPTS") << "TWO_FA_TOO_MANY_ATTEMPTS" << "تلاشهای نادرست زیاد بود. دوباره وارد شوید.";
    QTest::newRow("SIGNAL_STRATEGY_LIMIT_REACHED") << "SIGNAL_STRATEGY_LIMIT_REACHED" << "حداکثر تعداد استراتژیها رسیده است.";
    QTest::newRow("WALLET_NOT_WHITELISTED") << "WALLET_NOT_WHITELISTED" << "این آدرس در لیست سفید برداشت نیست.";
    QTest::newRow("WALLET_AMOUNT_MUST_BE_POSITIVE") << "WALLET_AMOUNT_MUST_BE_POSITIVE" << "مبلغ باید بزرگتر از صفر باشد.";
    QTest::newRow("EXCHANGE_INVALID_API_KEY") << "EXCHANGE_INVALID_API_KEY" << "کلید API نامعتبر است.";
    QTest::newRow("EXCHANGE_WITHDRAW_SCOPE_REQUIRED") << "EXCHANGE_WITHDRAW_SCOPE_REQUIRED" << "کلید API شما دسترسی برداشت ندارد. در تنظیمات صرافی آن را فعال کنید.";
    QTest::newRow("COPY_CANNOT_COPY_SELF") << "COPY_CANNOT_COPY_SELF" << "نمیتوانید خودتان را کپی کنید.";
    QTest::newRow("SUB_PAYMENT_NOT_CONFIGURED") << "SUB_PAYMENT_NOT_CONFIGURED" << "پرداخت کریپتو هنوز راهاندازی نشده است.";
    QTest::newRow("HUB_IDEA_EDIT_FORBIDDEN") << "HUB_IDEA_EDIT_FORBIDDEN" << "فقط میتوانید ایدهٔ خودتان را ویرایش کنید.";
    QTest::newRow("SUPPORT_TICKET_NOT_YOURS") << "SUPPORT_TICKET_NOT_YOURS" << "این تیکت متعلق به شما نیست.";
    QTest::newRow("NOTIFICATION_NOT_FOUND") << "NOTIFICATION_NOT_FOUND" << "اعلان پیدا نشد.";
    QTest::newRow("FILE_NOT_FOUND") << "FILE_NOT_FOUND" << "فایل پیدا نشد.";
    QTest::newRow("VALIDATION_FAILED") << "VALIDATION_FAILED" << "اطلاعات ورودی معتبر نیست. لطفاً فرم را بررسی کنید.";
    QTest::newRow("BAD_REQUEST") << "BAD_REQUEST" << "درخواست نامعتبر است.";
    QTest::newRow("NOT_FOUND") << "NOT_FOUND" << "پیدا نشد.";
    QTest::newRow("FORBIDDEN") << "FORBIDDEN" << "شما اجازهٔ این کار را ندارید.";
    QTest::newRow("CONFLICT") << "CONFLICT" << "این درخواست با وضعیت فعلی در تعارض است.";
    QTest::newRow("RATE_LIMITED") << "RATE_LIMITED" << "درخواستهای زیادی ارسال کردهاید. کمی صبر کنید.";
    QTest::newRow("INTERNAL_ERROR") << "INTERNAL_ERROR" << "خطای سرور. لطفاً دوباره تلاش کنید.";
    QTest::newRow("SERVICE_UNAVAILABLE") << "SERVICE_UNAVAILABLE" << "سرویس در دسترس نیست. کمی بعد تلاش کنید.";
  }
  void givenTexts() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(ApiError::textForCode(code), text);
  }

  // Every code keeps a text of its own (two share one on purpose); codes outside fall through.
  void table() {
    // The counts pin the table: 103 codes but 102 distinct texts, because exactly one pair shares
    // a text. Adding a code needs its own non-empty text and both counts raised.
    const QStringList codes = ApiError::knownCodes();
    QCOMPARE(codes.size(), 103);
    // The order is checked at both ends, so a new code must go between these two.
    QCOMPARE(codes.first(), "AUTH_INVALID_CREDENTIALS");
    QCOMPARE(codes.last(), "SERVICE_UNAVAILABLE");
    QSet<QString> texts;
    for (const QString& c : codes) {
      const QString t = ApiError::textForCode(c);
      QVERIFY2(!t.isEmpty(), qPrintable(c));
      texts.insert(t);
    }
    QCOMPARE(texts.size(), 102);
    QCOMPARE(ApiError::textForCode("WALLET_AMOUNT_MUST_BE_POSITIVE"),
             ApiError::textForCode("EXCHANGE_AMOUNT_MUST_BE_POSITIVE"));
    // The lookup is case-sensitive, and an unknown or empty code gives a null QString rather than
    // a text.
    QCOMPARE(ApiError::textForCode("rate_limited"), QString());
    QCOMPARE(ApiError::textForCode(""), QString());
  }

  // The scheme is swapped (https to wss, http to ws), while the host, port and path are kept and
  // the same segment is appended.
  void wsBase_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ws");
    QTest::newRow("https") << "https://api.example.test/api" << "wss://api.example.test/api/3008";
    QTest::newRow("loopback http") << "http://127.0.0.1:4010/api" << "ws://127.0.0.1:4010/api/3008";
  }
  void wsBase() {
    QFETCH(QString, base);
    QFETCH(QString, ws);
    // The API base is shared global state, so the previous value is saved here and restored before
    // the compare. A failing QCOMPARE returns at once and would otherwise leave the changed base
    // for later tests.
    const QString previous = ApiConfig::apiBase();
    // setApiBase reports whether it accepted the base; both sample bases must be accepted.
    QVERIFY(ApiConfig::setApiBase(base));
    const QString got = ApiConfig::wsBase();
    ApiConfig::setApiBase(previous);
    QCOMPARE(got, ws);
  }
};

TAVLEN_TEST(ApiErrorTest);
#include "test_api_error.moc"
