/*
 * Forwards every listener operation to an engine object made by a separately loaded module,
 * calling it only by method name through QMetaObject, so this file needs no Qt HTTP Server type.
 * The engine is created once, on the first listen that finds the module, and is reused by later
 * listens. For each request the engine calls answerRequest, which turns the map into a Request,
 * runs the handler and turns the Reply back into a map.
 */
#include "platform/loopback_http.h"

#include <QVariantList>

#include "platform/module_loader.h"

namespace {
using CreateLoopbackHttpFn = QObject* (*)(QObject*);
}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

bool LoopbackHttpServer::listen(quint16 port) {
  if (!m_engine) {
    const auto create = reinterpret_cast<CreateLoopbackHttpFn>(
        PlatformModule::resolve("tavlen_loopback_http", "tavlen_create_loopback_http"));
    if (!create) return false;
    // The engine's parent is this server, so it is destroyed along with it.
    QObject* engine = create(this);
    // Without the handler every request would go unanswered until the sign-in gives up.
    if (!engine || !QMetaObject::invokeMethod(engine, "setHandler", Q_ARG(QObject*, this))) {
      delete engine;
      return false;
    }
    m_engine = engine;
  }
  bool bound = false;
  // False also when the module has no listenOnLoopback, so a mismatched module reads like an
  // unbound port.
  if (!QMetaObject::invokeMethod(m_engine, "listenOnLoopback", Q_RETURN_ARG(bool, bound), Q_ARG(int, int(port))))
    return false;
  return bound;
}

bool LoopbackHttpServer::isListening() const {
  bool listening = false;
  // Before a working engine exists the answer stays false, as the port below stays 0.
  if (m_engine) QMetaObject::invokeMethod(m_engine.data(), "isListening", Q_RETURN_ARG(bool, listening));
  return listening;
}

quint16 LoopbackHttpServer::serverPort() const {
  int port = 0;
  if (m_engine) QMetaObject::invokeMethod(m_engine.data(), "serverPort", Q_RETURN_ARG(int, port));
  return quint16(port);
}

void LoopbackHttpServer::close() {
  if (m_engine) QMetaObject::invokeMethod(m_engine, "close");
}

QVariantMap LoopbackHttpServer::answerRequest(const QVariantMap& request) {
  // An empty map carries status 0, which the engine takes as no answer at all.
  if (!m_handler) return {};
  const Reply r = m_handler(Request{request.value("method").toByteArray(), request.value("path").toString(),
                                    request.value("origin").toByteArray(), request.value("body").toByteArray(),
                                    request.value("local").toBool()});
  QVariantList headers;
  // Each header goes as a two-element list, since the engine skips any entry of another size.
  for (const auto& [name, value] : r.headers) headers.append(QVariant(QVariantList{name, value}));
  return {{"status", r.status}, {"headers", headers}, {"body", r.body}};
}
