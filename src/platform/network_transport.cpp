#include "platform/network_transport.h"

#include <QPointer>
#include <QVariantList>
#include <memory>

#include <QCoro/QCoroSignal>

#include "platform/module_loader.h"

namespace {
using CreateNetworkFn = QObject* (*)(QObject*);

QPointer<QObject> g_networkEngine;
bool g_networkEngineTried = false;

// Made on the first request and kept for the process, as one network manager is.
QObject* networkEngine() {
  QPointer<QObject>& engine = g_networkEngine;
  if (!g_networkEngineTried) {
    g_networkEngineTried = true;
    if (const auto create = reinterpret_cast<CreateNetworkFn>(
            PlatformModule::resolve("tavlen_network", "tavlen_create_network")))
      engine = create(nullptr);
  }
  return engine;
}
}  // namespace

void NetworkTransport::loadAgainForTests() {
  // The engine found until now may still be answering: it is kept for the process, as the
  // process's engine is (the list too, so that it still holds them at exit).
  static auto* forgotten = new QList<QPointer<QObject>>;
  if (g_networkEngine) forgotten->append(g_networkEngine);
  g_networkEngineTried = false;
  g_networkEngine.clear();
}

QNetworkAccessManager* NetworkTransport::manager() {
  QObject* engine = networkEngine();
  if (!engine) return nullptr;
  QObject* m = nullptr;
  QMetaObject::invokeMethod(engine, "manager", Q_RETURN_ARG(QObject*, m));
  // The module made it as a QNetworkAccessManager; naming that type here needs no Qt Network.
  return reinterpret_cast<QNetworkAccessManager*>(m);
}

QCoro::Task<NetworkTransport::Result> NetworkTransport::send(QByteArray method, QUrl url,
                                                             QList<QPair<QByteArray, QByteArray>> headers,
                                                             std::optional<QByteArray> body, int timeoutMs,
                                                             Lane lane) {
  QObject* engine = networkEngine();
  if (!engine) co_return Result{false, 0, {}, 0, false, true, true};
  QVariantList list;
  for (const auto& [name, value] : headers) list.append(QVariant(QVariantList{name, value}));
  QObject* exchange = nullptr;
  QMetaObject::invokeMethod(engine, lane == Lane::Ahead ? "sendAhead" : "send", Q_RETURN_ARG(QObject*, exchange), Q_ARG(QByteArray, method),
                            Q_ARG(QUrl, url), Q_ARG(QVariantList, list), Q_ARG(QByteArray, body.value_or(QByteArray())),
                            Q_ARG(bool, body.has_value()), Q_ARG(int, timeoutMs));
  // Without an exchange, or one that cannot be heard, the module is of another version.
  if (!exchange) co_return Result{false, 0, {}, 0, false, true, true};
  std::unique_ptr<ModuleAnswer, void (*)(ModuleAnswer*)> answer(new ModuleAnswer, [](ModuleAnswer* a) { a->deleteLater(); });
  if (!answer->listenTo(exchange, SIGNAL(finished(QVariantMap)))) {
    // Whatever it sends goes on unheard; nothing says it was not written.
    co_return Result{false, 0, {}, 0, true, true, true};
  }
  co_await qCoro(answer.get(), &ModuleAnswer::answered);
  const QVariantMap& r = answer->value;
  co_return Result{r.value("hasStatus").toBool(), r.value("status").toInt(),      r.value("body").toByteArray(),
                   r.value("networkError").toInt(), r.value("requestSent").toBool(), r.value("replyGone").toBool()};
}
