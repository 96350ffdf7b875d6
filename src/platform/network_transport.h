#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

// The HTTP transport under Http. Qt Network (and the Kerberos and proxy libraries it brings) is a
// module of its own beside the program, loaded on the first request, so that start-up never maps it.
namespace NetworkTransport {
struct Result {
  bool hasStatus = false;  // an HTTP status line arrived
  int status = 0;
  QByteArray body;
  int networkError = 0;  // QNetworkReply::NetworkError
  bool requestSent = false;
  bool replyGone = false;  // no reply at all (it was deleted, or there is no module)
  bool noModule = false;   // the network module is missing, or of another version
};
// Shared: the connections every request shares. Ahead: connections of its own, so the request
// leaves at once whatever the shared ones are waiting for.
enum class Lane { Shared, Ahead };
// timeoutMs 0: no time limit. A method other than GET and HEAD is written at most once.
QCoro::Task<Result> send(QByteArray method, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                         std::optional<QByteArray> body, int timeoutMs, Lane lane = Lane::Shared);
// The process's one network manager (loads the module); nullptr without it.
QNetworkAccessManager* manager();
// Tests: the next request looks for the module again (and the one found until now is left alone).
void loadAgainForTests();
}  // namespace NetworkTransport
