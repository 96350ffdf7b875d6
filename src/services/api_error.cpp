/*
 * Turns a refused HTTP reply into an ApiError and picks the text shown for it. fromHttp reads the
 * body. A JSON object yields its string code and its message: a string, or an array joined by
 * newlines, passed through isolatedRun, else the caller's fallback. Any other body yields the
 * fallback, else the raw body isolated, else a fixed text. displayMessage then prefers the fixed
 * text the code table holds for the code, then the message, then a fixed last text. The table is
 * built once into a hash on first use; knownCodes lists the codes in the array's own order.
 */
#include "services/api_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <utility>

#include "services/http.h"
#include "ui/server_text.h"

namespace {

// The back end's error codes and the fixed text shown for each, in the back end's order.
const std::pair<const char*, const char*> kCodeTexts[] = {
      {"AUTH_INVALID_CREDENTIALS", "نام کاربری یا رمز عبور نادرست است."},
      {"AUTH_INVALID_REFRESH_TOKEN", "نشست منقضی شده است. دوباره وارد شوید."},
      {"AUTH_RESET_CODE_INVALID", "کد تأیید نامعتبر یا منقضی شده است."},
      {"AUTH_RESET_TOO_MANY_ATTEMPTS", "تلاشهای زیادی برای بازیابی رمز عبور انجام شد. کمی بعد دوباره تلاش کنید."},
      {"AUTH_VERIFICATION_CODE_INVALID", "کد تأیید ایمیل نامعتبر یا منقضی شده است."},
      {"AUTH_VERIFICATION_TOO_MANY_ATTEMPTS", "تلاشهای زیادی برای تأیید ایمیل انجام شد. کمی بعد دوباره تلاش کنید."},
      {"AUTH_EMAIL_ALREADY_VERIFIED", "این ایمیل قبلاً تأیید شده است."},
      {"AUTH_RESET_SESSION_EXPIRED", "مهلت بازیابی رمز عبور تمام شده است. دوباره شروع کنید."},
      {"AUTH_ACCOUNT_NOT_FOUND", "حسابی با این مشخصات پیدا نشد."},
      {"USER_USERNAME_EXISTS", "این نام کاربری قبلاً ثبت شده است."},
      {"USER_EMAIL_EXISTS", "این ایمیل قبلاً ثبت شده است."},
      {"USER_NOT_FOUND", "کاربر پیدا نشد."},
      {"USER_CURRENT_PASSWORD_INCORRECT", "رمز عبور فعلی اشتباه است."},
      {"USER_PASSWORD_SAME", "رمز عبور جدید باید با رمز فعلی متفاوت باشد."},
      {"USER_SESSION_NOT_FOUND", "نشست پیدا نشد."},
      {"SUPERADMIN_SELF_ROLE", "نمیتوانید نقش خودتان را تغییر دهید."},
      {"SUPERADMIN_SELF_DEACTIVATE", "نمیتوانید حساب خودتان را غیرفعال کنید."},
      {"TWO_FA_INVALID_BACKUP_CODE", "کد پشتیبان اشتباه است."},
      {"TWO_FA_INVALID_CODE", "کد اشتباه است."},
      {"TWO_FA_INVALID_PASSWORD", "رمز عبور اشتباه است."},
      {"TWO_FA_NOT_CONFIGURED", "تأیید دومرحلهای هنوز تنظیم نشده است."},
      {"TWO_FA_NOT_ENABLED", "تأیید دومرحلهای فعال نیست."},
      {"TWO_FA_TOO_MANY_ATTEMPTS", "تلاشهای نادرست زیاد بود. دوباره وارد شوید."},
      {"TWO_FA_VERIFY_SESSION_EXPIRED", "مهلت تأیید دومرحلهای تمام شده است. دوباره وارد شوید."},
      {"SIGNAL_NOT_FOUND", "سیگنال پیدا نشد."},
      {"SIGNAL_CANNOT_SIZE", "محاسبهٔ حجم این سیگنال ممکن نیست."},
      {"SIGNAL_STRATEGY_LIMIT_REACHED", "حداکثر تعداد استراتژیها رسیده است."},
      {"SIGNAL_STRATEGY_NOT_FOUND", "استراتژی پیدا نشد."},
      {"WALLET_NOT_FOUND", "کیف پول پیدا نشد."},
      {"WALLET_ALREADY_ADDED", "این کیف پول قبلاً اضافه شده است."},
      {"WALLET_INVALID_ADDRESS", "آدرس کیف پول نامعتبر است."},
      {"WALLET_DESTINATION_IS_SELF", "آدرس مقصد نمیتواند آدرس همین کیف پول باشد."},
      {"WALLET_DESTINATION_IS_EQUAL", "آدرس مقصد با آدرس مبدأ یکی است."},
      {"WALLET_NETWORK_MISMATCH", "شبکهٔ آدرس با شبکهٔ انتخابی همخوانی ندارد."},
      {"WALLET_NOT_CUSTODIAL", "این کار فقط برای کیف پولهای امانی ممکن است."},
      {"WALLET_AMOUNT_MUST_BE_POSITIVE", "مبلغ باید بزرگتر از صفر باشد."},
      {"WALLET_INSUFFICIENT_TOKEN_BALANCE", "موجودی توکن کافی نیست."},
      {"WALLET_INSUFFICIENT_NATIVE_GAS", "موجودی ارز اصلی شبکه برای کارمزد کافی نیست."},
      {"WALLET_INSUFFICIENT_TRX", "موجودی TRX برای کارمزد کافی نیست."},
      {"WALLET_TRANSACTION_FAILED", "تراکنش انجام نشد. دوباره تلاش کنید."},
      {"WALLET_TRANSACTION_REJECTED", "تراکنش رد شد."},
      {"WALLET_NOT_WHITELISTED", "این آدرس در لیست سفید برداشت نیست."},
      {"EXCHANGE_CONNECTION_NOT_FOUND", "اتصال صرافی پیدا نشد."},
      {"EXCHANGE_INVALID_API_KEY", "کلید API نامعتبر است."},
      {"EXCHANGE_CONNECTION_LIMIT_REACHED", "حداکثر تعداد اتصالهای صرافی رسیده است."},
      {"EXCHANGE_TRADE_JOURNAL_NOT_INCLUDED", "ژورنال معاملات در اشتراک شما نیست."},
      {"EXCHANGE_NOT_PAPER_ACCOUNT", "این حساب، حساب آزمایشی نیست."},
      {"EXCHANGE_PAPER_ACCOUNT_EXISTS", "حساب آزمایشی از قبل وجود دارد."},
      {"EXCHANGE_PAPER_RESET_ONLY", "حساب آزمایشی را فقط میتوان بازنشانی کرد."},
      {"EXCHANGE_INVALID_MARKET_SYMBOL", "نماد بازار نامعتبر است."},
      {"EXCHANGE_INVALID_ASSET_SYMBOL", "نماد دارایی نامعتبر است."},
      {"EXCHANGE_TRADING_UNSUPPORTED", "این صرافی از معامله پشتیبانی نمیکند."},
      {"EXCHANGE_FUTURES_UNSUPPORTED", "این صرافی از معاملات فیوچرز پشتیبانی نمیکند."},
      {"EXCHANGE_ORDER_REJECTED", "صرافی سفارش را رد کرد."},
      {"EXCHANGE_ORDER_CANCEL_FAILED", "لغو سفارش انجام نشد."},
      {"EXCHANGE_MARKETS_FETCH_FAILED", "دریافت بازارهای صرافی انجام نشد."},
      {"EXCHANGE_ORDERBOOK_FETCH_FAILED", "دریافت دفتر سفارشها انجام نشد."},
      {"EXCHANGE_ORDER_HISTORY_FETCH_FAILED", "دریافت تاریخچهٔ سفارشها انجام نشد."},
      {"EXCHANGE_ORDER_PRICE_REQUIRED", "قیمت سفارش را وارد کنید."},
      {"EXCHANGE_ORDER_STOP_PRICE_REQUIRED", "قیمت توقف را وارد کنید."},
      {"EXCHANGE_TP_OR_SL_REQUIRED", "حد سود یا حد ضرر را وارد کنید."},
      {"EXCHANGE_POSITION_FIELDS_REQUIRED", "اطلاعات پوزیشن کامل نیست."},
      {"EXCHANGE_NETWORK_REQUIRED", "شبکه را انتخاب کنید."},
      {"EXCHANGE_DESTINATION_REQUIRED", "آدرس مقصد را وارد کنید."},
      {"EXCHANGE_AMOUNT_MUST_BE_POSITIVE", "مبلغ باید بزرگتر از صفر باشد."},
      {"EXCHANGE_WITHDRAW_REJECTED", "صرافی درخواست برداشت را رد کرد."},
      {"EXCHANGE_WITHDRAW_UNSUPPORTED", "این صرافی از برداشت پشتیبانی نمیکند."},
      {"EXCHANGE_WITHDRAW_SCOPE_REQUIRED", "کلید API شما دسترسی برداشت ندارد. در تنظیمات صرافی آن را فعال کنید."},
      {"EXCHANGE_FIAT_WITHDRAW_UNSUPPORTED", "برداشت پول رایج در این صرافی پشتیبانی نمیشود."},
      {"EXCHANGE_BANK_ACCOUNT_REQUIRED", "حساب بانکی را انتخاب کنید."},
      {"EXCHANGE_BANK_ACCOUNTS_FETCH_FAILED", "دریافت حسابهای بانکی انجام نشد."},
      {"COPY_CANNOT_COPY_SELF", "نمیتوانید خودتان را کپی کنید."},
      {"COPY_ALREADY_COPYING", "این معاملهگر را از قبل کپی میکنید."},
      {"COPY_SUBSCRIPTION_NOT_FOUND", "اشتراک کپی پیدا نشد."},
      {"COPY_TRADER_NOT_FOUND", "معاملهگر پیدا نشد."},
      {"COPY_TRADER_LOOKUP_FAILED", "دریافت اطلاعات معاملهگر انجام نشد."},
      {"COPY_NEEDS_FUTURES_ACCOUNT", "برای کپی این معاملهگر به حساب فیوچرز نیاز دارید."},
      {"SUB_UNKNOWN_PLAN", "طرح اشتراک نامعتبر است."},
      {"SUB_UNKNOWN_INVOICE", "صورتحساب پیدا نشد."},
      {"SUB_NO_SUBSCRIPTION", "اشتراک فعالی ندارید."},
      {"SUB_PAYMENT_NOT_CONFIGURED", "پرداخت کریپتو هنوز راهاندازی نشده است."},
      {"SUB_PAYMENT_ADDRESS_CREATION_FAILED", "ساخت آدرس پرداخت انجام نشد. دوباره تلاش کنید."},
      {"SUB_FREE_PLAN_NO_PAYMENT", "طرح رایگان نیازی به پرداخت ندارد."},
      {"SUB_NO_PENDING_PAYMENT", "پرداخت در انتظاری وجود ندارد."},
      {"SUB_NO_SUBSCRIPTION_TO_EXTEND", "اشتراکی برای تمدید وجود ندارد."},
      {"HUB_IDEA_NOT_FOUND", "ایده پیدا نشد."},
      {"HUB_IDEA_EDIT_FORBIDDEN", "فقط میتوانید ایدهٔ خودتان را ویرایش کنید."},
      {"HUB_IDEA_DELETE_FORBIDDEN", "فقط میتوانید ایدهٔ خودتان را حذف کنید."},
      {"HUB_COMMENT_NOT_FOUND", "نظر پیدا نشد."},
      {"HUB_COMMENT_DELETE_FORBIDDEN", "فقط میتوانید نظر خودتان را حذف کنید."},
      {"HUB_INVALID_ID", "شناسه نامعتبر است."},
      {"SUPPORT_TICKET_NOT_FOUND", "تیکت پیدا نشد."},
      {"SUPPORT_TICKET_NOT_YOURS", "این تیکت متعلق به شما نیست."},
      {"NOTIFICATION_NOT_FOUND", "اعلان پیدا نشد."},
      {"FILE_NOT_FOUND", "فایل پیدا نشد."},
      {"VALIDATION_FAILED", "اطلاعات ورودی معتبر نیست. لطفاً فرم را بررسی کنید."},
      {"BAD_REQUEST", "درخواست نامعتبر است."},
      {"NOT_FOUND", "پیدا نشد."},
      {"FORBIDDEN", "شما اجازهٔ این کار را ندارید."},
      {"CONFLICT", "این درخواست با وضعیت فعلی در تعارض است."},
      {"RATE_LIMITED", "درخواستهای زیادی ارسال کردهاید. کمی صبر کنید."},
      {"INTERNAL_ERROR", "خطای سرور. لطفاً دوباره تلاش کنید."},
      {"SERVICE_UNAVAILABLE", "سرویس در دسترس نیست. کمی بعد تلاش کنید."},
};

// Built on the first call from kCodeTexts and kept for the program's life. A function-local static
// is initialised once even if first calls race. Codes are read as Latin-1 and texts as UTF-8. A
// code listed twice would keep its later text, since QHash::insert replaces.
const QHash<QString, QString>& codeTexts() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> h;
    for (const auto& [code, text] : kCodeTexts) h.insert(QString::fromLatin1(code), QString::fromUtf8(text));
    return h;
  }();
  return table;
}

// One item of a message array as text. Strings stay as they are; numbers and booleans go through
// QVariant (3 gives "3", true gives "true"). Anything else (null, object, nested array) gives an
// empty string, which still takes its own line when the items are joined.
QString itemText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble() || v.isBool()) return v.toVariant().toString();
  return QString();
}

}  // namespace

ApiError ApiError::fromHttp(const HttpResponse& reply, const QString& fallback) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
  // A parse failure and valid JSON that is an array or a scalar both take the non-object path
  // below.
  if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject o = doc.object();
    ApiError e;
    const QJsonValue code = o.value("code");
    // A code that is not a string, such as a number, is dropped, so displayMessage cannot match it
    // in the table.
    e.code = code.isString() ? code.toString() : QString();
    const QJsonValue message = o.value("message");
    // The back end's own words are shown as they are, never as directions for the screen.
    if (message.isString()) {
      e.message = isolatedRun(message.toString());
    } else if (message.isArray()) {
      QStringList lines;
      for (const QJsonValue& item : message.toArray()) lines.append(itemText(item));
      e.message = isolatedRun(lines.join('\n'));
    } else {
      // Message absent or of another kind: the caller's fallback is used as it is, without
      // isolation, while any string code is still kept.
      e.message = fallback;
    }
    return e;
  }
  // Body not JSON or not an object, such as an HTML error page or an empty body: no code is set,
  // and the message is chosen in order as the fallback, then the raw body read as UTF-8 and
  // isolated, then a fixed text.
  ApiError e;
  if (!fallback.isEmpty())
    e.message = fallback;
  else if (!reply.body.isEmpty())
    e.message = isolatedRun(QString::fromUtf8(reply.body));
  else
    e.message = QStringLiteral("درخواست ناموفق بود.");
  return e;
}

// The fixed text for a known code wins over the server's message, so a known code always shows the
// same words. An empty or unknown code falls through to the message, then to a fixed last text, so
// the result is never empty.
QString ApiError::displayMessage() const {
  const QString known = textForCode(code);
  if (!known.isEmpty()) return known;
  if (!message.isEmpty()) return message;
  return QStringLiteral("خطای نامشخص");
}

// For logs: the raw code in parentheses, even one the table does not know, followed by the text
// displayMessage would show. An empty code gives "ApiError() " and then that text.
QString ApiError::toString() const { return "ApiError(" + code + ") " + displayMessage(); }

// QHash::value gives an empty QString for an unknown or empty code, which displayMessage reads as
// having no known text.
QString ApiError::textForCode(const QString& code) { return codeTexts().value(code); }

// Read from the array rather than the hash, whose iteration order is unspecified, so the codes
// come out in table order. A repeated code would appear twice here.
QStringList ApiError::knownCodes() {
  QStringList codes;
  for (const auto& entry : kCodeTexts) codes.append(QString::fromLatin1(entry.first));
  return codes;
}

// Example: ("Login", 401) builds "❌ Login failed: HTTP 401".
void logHttpFailure(const QString& description, int status) {
  // The line is built so that a diagnostic sink can be attached here; this build writes nothing.
  const QString line = QStringLiteral("❌ ") + description + " failed: HTTP " + QString::number(status);
  // Marks the built line as used, so the compiler does not warn about a local that is never read.
  Q_UNUSED(line);
}
