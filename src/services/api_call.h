#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/auth_headers.h"
#include "services/http.h"
#include "services/json_read.h"
#include "ui/time_limit.h"

// The request-and-read frame that the back-end clients share. Every call runs the same steps:
//   1. ask the session for its headers; without a session nothing is sent and the call answers
//      its "session expired" form at once;
//   2. send the request (Http::send) with a time limit, always: the request's own when it names one,
//      else kReadTimeLimitMs for a read (GET and HEAD) and kWriteTimeLimitMs for a write. The limit
//      counts from step 1: a token refresh that hangs ends the call at its limit, unsent;
//   3. a transport failure (no HTTP answer at all) throws NetworkFailure to the caller, AnswerLost when
//      the request had left (or a write ran out of time), since the back end may then have acted. A
//      read that runs out of time is such a failure too, so its screen shows its failure view with
//      Retry as for a connection that failed;
//   4. a status outside the request's success statuses answers the server's text through
//      ApiError (its code table, else its "message", else the fallback);
//   5. an accepted reply of a reading call is decoded and its "data" member handed to the
//      caller's reader; a body that is not a JSON object throws ReplyParseError.
// One helper per reply shape:
//   ApiCall::write   error text or nothing (the reply of an accepted request is not read)
//   ApiCall::read    a ReadPair: (value, nothing) or (nothing, error text)
//   ApiCall::created the same for a write that creates or moves something: an accepted reply whose
//                    body cannot be read throws AnswerLost, since the write happened
//   ApiCall::value   an optional value; every failure but a thrown one is simply nothing
//   ApiCall::send    steps 1 to 3 alone, for replies of a shape of their own
//   ApiCall::sendAsIs  steps 1 and 2 alone, for calls that answer a failed connection themselves
//   ApiCall::publicData  a GET that needs no session: the "data" of a 200 reply, else nothing (also
//                    when it ran out of time)
// A client keeps its own paths, bodies, fallback texts and readers; readers may throw
// ReplyParseError (or a client's own NetworkFailure) to fail the whole call.
//
//   co_return co_await ApiCall::read<Wallet>(ApiRequest::send("POST", url, body, ApiRequest::k200or201),
//                                           "Could not generate a wallet.", ApiCall::record<Wallet>());

// A value or an error text; exactly one is set.
template <class T>
using ReadPair = QPair<std::optional<T>, std::optional<QString>>;

struct ApiRequest {
  enum Success { k200, k200or201 };

  QByteArray method = "GET";
  QUrl url;
  std::optional<QByteArray> body;  // nothing: the request carries no body at all
  Success success = k200;
  int timeoutMs = 0;  // 0: kReadTimeLimitMs for a read, kWriteTimeLimitMs for a write
  HeaderForm headers = HeaderForm::JsonThenBearer;

  static ApiRequest get(QUrl url) { return ApiRequest{"GET", std::move(url)}; }
  static ApiRequest send(QByteArray method, QUrl url, std::optional<QByteArray> body = std::nullopt,
                         Success success = k200) {
    return ApiRequest{std::move(method), std::move(url), std::move(body), success};
  }
  bool accepts(int status) const { return status == 200 || (success == k200or201 && status == 201); }
  bool isWrite() const { return method != "GET" && method != "HEAD"; }
};

namespace ApiCall {
inline const QString kSessionExpired = QStringLiteral("Session expired. Please sign in again.");
inline const QString kUnexpected = QStringLiteral("Unexpected response. Please try again.");

// The text a failure that reaches the screen carries (NetworkFailure::message).
inline const QString kUnreachable = QStringLiteral("Connection error. Check your server.");

// No answer came although the request had left: the back end may have carried it out. Clients
// that move money tell this apart from a request that never left.
struct AnswerLost : NetworkFailure {
  AnswerLost() : NetworkFailure(kUnreachable) {}
};

// A write that hangs on a half-open connection would leave its button busy for ever; after this
// long it ends as a lost answer.
inline constexpr int kWriteTimeLimitMs = 60000;
// The limit in force (tests shorten it); 0 puts it back.
int writeTimeLimitMs();
void setWriteTimeLimitForTests(int ms);

// A read that hangs would leave its view loading for ever; after this long it fails, and the view
// offers Retry. Every request sent through Http without a limit of its own gets this one.
inline constexpr int kReadTimeLimitMs = 30000;
// The limit in force (tests shorten it); 0 puts it back.
int readTimeLimitMs();
void setReadTimeLimitForTests(int ms);
// The limit of a read that names ownMs (0: none of its own, so readTimeLimitMs()). A test that
// shortened the read limit shortens every read's to it, so a test of many views waits for none
// longer than that.
int readLimitFor(int ownMs);

// The session's access token for a request whose limit is counted by deadline: what the token
// waits for (a refresh in flight, the credential store's turn) is part of the request's wait.
// Nothing when the limit passed first, or when the refresh it waited for gave up while the session
// is still held (the caller fails as for a request that got no answer; none was sent); an empty
// text without a session. allowExpiry false never ends the session.
QCoro::Task<std::optional<QString>> tokenWithin(const Deadline& deadline, bool allowExpiry = true);
// The reply of a request whose limit passed before it could be sent: no answer, timed out, and
// not sent, so not lost either.
HttpResponse unsentReply(int limitMs);

// Whether a reply without an answer leaves open that the back end acted on the request: it had
// left, or it was a write that ran out of time (a connection that hangs may have taken it whole).
bool answerLost(const ApiRequest& request, const HttpResponse& reply);

template <class T>
ReadPair<T> failed(QString error) {
  return ReadPair<T>{std::nullopt, std::move(error)};
}
template <class T>
ReadPair<T> succeeded(T value) {
  return ReadPair<T>{std::move(value), std::nullopt};
}

// The text to show for a refused request: ApiError::fromHttp with the fallback, displayed.
QString errorText(const HttpResponse& reply, const QString& fallback);
// The reply's "data" member; a body that is not a JSON object throws ReplyParseError.
QJsonValue data(const HttpResponse& reply);

// Steps 1 to 3: nothing without a session (nothing sent); the reply of any status otherwise.
QCoro::Task<std::optional<HttpResponse>> send(ApiRequest request);
// Steps 1 and 2 alone, for the calls that answer a failed connection themselves: nothing without
// a session; otherwise the reply as it came, a transport failure included (status 0).
QCoro::Task<std::optional<HttpResponse>> sendAsIs(ApiRequest request);

// A GET without session headers (public market figures, news): the reply's "data" member (undefined
// when the body is not a JSON object) on status 200; nothing on any other status or a failed
// connection.
QCoro::Task<std::optional<QJsonValue>> publicData(QUrl url);

// Nothing when the request was accepted, else the text to show (the session's, the server's or
// the fallback).
QCoro::Task<std::optional<QString>> write(ApiRequest request, QString fallback);

// A reader from "data" (of any kind) to the call's answer.
template <class T>
using ReadData = std::function<ReadPair<T>(const QJsonValue& data)>;
template <class T>
using ValueData = std::function<std::optional<T>(const QJsonValue& data)>;

template <class T>
QCoro::Task<ReadPair<T>> read(ApiRequest request, QString fallback, ReadData<T> fromData) {
  const std::optional<HttpResponse> reply = co_await send(request);
  if (!reply) co_return failed<T>(kSessionExpired);
  if (!request.accepts(reply->status)) co_return failed<T>(errorText(*reply, fallback));
  co_return fromData(data(*reply));
}

template <class T>
QCoro::Task<std::optional<T>> value(ApiRequest request, ValueData<T> fromData) {
  const std::optional<HttpResponse> reply = co_await send(request);
  if (!reply || !request.accepts(reply->status)) co_return std::nullopt;
  co_return fromData(data(*reply));
}

// The answer of a write the back end accepted, read by `read`. The write was carried out, so an
// answer that cannot be read (the reader throws ReplyParseError or gives no value) is no failure
// to try again: it throws AnswerLost, and the caller takes the same path as for a lost answer
// (say what may have happened, read again what would show it).
template <class Read>
auto writtenAnswer(Read read) -> decltype(read()) {
  try {
    auto out = read();
    if (out.first) return out;
  } catch (const ReplyParseError&) {
  }
  throw AnswerLost();
}

// ApiCall::read for a write that creates something or moves money: an accepted status whose body
// cannot be read throws AnswerLost (writtenAnswer), as a lost answer does.
template <class T>
QCoro::Task<ReadPair<T>> created(ApiRequest request, QString fallback, ReadData<T> fromData) {
  const std::optional<HttpResponse> reply = co_await send(request);
  if (!reply) co_return failed<T>(kSessionExpired);
  if (!request.accepts(reply->status)) co_return failed<T>(errorText(*reply, fallback));
  co_return writtenAnswer([&] { return fromData(data(*reply)); });
}

// Readers for the common "data" forms.
// A record from a "data" object (T::fromJson); any other "data" answers `unexpected`.
template <class T>
ReadData<T> record(QString unexpected = kUnexpected) {
  return [unexpected](const QJsonValue& d) {
    if (!d.isObject()) return failed<T>(unexpected);
    return succeeded<T>(T::fromJson(d.toObject()));
  };
}
// A record from a "data" object; any other "data" gives nothing.
template <class T>
ValueData<T> recordOrNothing() {
  return [](const QJsonValue& d) -> std::optional<T> {
    if (!d.isObject()) return std::nullopt;
    return T::fromJson(d.toObject());
  };
}
// "data" must be a list of objects, each read by T::fromJson; anything else fails the call.
template <class T>
ValueData<QList<T>> strictListOf() {
  return [](const QJsonValue& d) -> std::optional<QList<T>> { return JsonRead::requiredList<T>(d); };
}
}  // namespace ApiCall
