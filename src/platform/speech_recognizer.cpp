/*
 * Loads the speech engine module and wraps its object in ModuleSpeechRecognizer, which calls the
 * engine's invokable methods by name and passes its signals on to the handlers given to initialize
 * and listen. The engine's initialized and stopped signals become answered and stopped, which the
 * initialize and stop coroutines await. shared() builds one recognizer on first use unless a test
 * recognizer is set.
 */
#include "platform/speech_recognizer.h"

#include <QCoreApplication>

#include <QCoro/QCoroSignal>

#include "platform/module_loader.h"

namespace {
// Not owned; set and cleared by tests.
SpeechRecognizer* g_sharedForTests = nullptr;
using CreateSpeechEngineFn = QObject* (*)(QObject*);
}  // namespace

SpeechRecognizer& SpeechRecognizer::shared() {
  if (g_sharedForTests) return *g_sharedForTests;
  // Owned by the application, so the engine's decoding thread ends before the program does.
  static QPointer<SpeechRecognizer> recognizer;
  // A QPointer, so a recognizer deleted along with its parent is built again on the next call.
  if (!recognizer) {
    // fromModule always returns a recognizer; without the module it has no engine and
    // isInstalled() is false.
    recognizer = fromModule(PlatformModule::searchDirs()).release();
    recognizer->setParent(QCoreApplication::instance());
  }
  return *recognizer;
}

void SpeechRecognizer::setSharedForTests(SpeechRecognizer* recognizer) { g_sharedForTests = recognizer; }

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::fromModule(const QStringList& dirs) {
  const auto create =
      reinterpret_cast<CreateSpeechEngineFn>(PlatformModule::resolve("tavlen_speech", "tavlen_create_speech_engine", dirs));
  // A missing entry point gives a recognizer with no engine.
  return onEngine(create ? create(nullptr) : nullptr);
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::onEngine(QObject* engine) {
  return std::make_unique<ModuleSpeechRecognizer>(engine);
}

ModuleSpeechRecognizer::ModuleSpeechRecognizer(QObject* engine, QObject* parent)
    : SpeechRecognizer(parent), m_engine(engine) {
  // Without an engine nothing is connected, and every method returns early.
  if (!m_engine) return;
  m_engine->setParent(this);
  // Signals and slots are matched by name because the module shares no C++ type with the program.
  connect(m_engine, SIGNAL(initialized(bool)), this, SLOT(onInitialized(bool)));
  connect(m_engine, SIGNAL(result(QString,bool)), this, SLOT(onResult(QString,bool)));
  connect(m_engine, SIGNAL(status(QString)), this, SLOT(onStatus(QString)));
  connect(m_engine, SIGNAL(failed(QString)), this, SLOT(onFailed(QString)));
  connect(m_engine, SIGNAL(stopped()), this, SLOT(onStopped()));
}

// The engine ends its thread and closes the microphone while this is still whole to hear it.
ModuleSpeechRecognizer::~ModuleSpeechRecognizer() { delete m_engine; }

QCoro::Task<bool> ModuleSpeechRecognizer::initialize(ErrorHandler onError, StatusHandler onStatus) {
  m_onError = std::move(onError);
  m_onStatus = std::move(onStatus);
  if (!m_engine) co_return false;
  // The engine answers at once when it can (no microphone, already loaded), else once its decoder
  // has loaded on its own thread.
  m_available.reset();
  QMetaObject::invokeMethod(m_engine, "initialize");
  QPointer self(this);
  if (!m_available) co_await qCoro(this, &ModuleSpeechRecognizer::answered);
  // If the recognizer was deleted during the wait, it answers false without touching its members.
  if (!self) co_return false;
  co_return m_available.value_or(false);
}

void ModuleSpeechRecognizer::listen(ResultHandler onResult) {
  if (!m_engine) return;
  m_onResult = std::move(onResult);
  QMetaObject::invokeMethod(m_engine, "listen");
}

QCoro::Task<> ModuleSpeechRecognizer::stop() {
  if (!isListening()) co_return;
  // Cleared first, so a stopped signal from an earlier session does not end this wait.
  m_stopped = false;
  QMetaObject::invokeMethod(m_engine, "stop");
  QPointer self(this);
  if (!m_stopped) co_await qCoro(this, &ModuleSpeechRecognizer::stopped);
}

void ModuleSpeechRecognizer::cancel() {
  // Dropping the handlers first means nothing the engine still emits reaches the caller.
  m_onError = nullptr;
  m_onStatus = nullptr;
  m_onResult = nullptr;
  if (m_engine) QMetaObject::invokeMethod(m_engine, "cancel");
}

bool ModuleSpeechRecognizer::isListening() const {
  bool listening = false;
  // The engine is a child of this object and so lives on this thread; the call runs at once and
  // fills listening.
  if (m_engine) QMetaObject::invokeMethod(m_engine.data(), "isListening", Q_RETURN_ARG(bool, listening));
  return listening;
}

void ModuleSpeechRecognizer::onInitialized(bool available) {
  // Wakes initialize if it is waiting.
  m_available = available;
  Q_EMIT answered();
}

// Each handler is copied before the call: it may cancel, which drops the handlers.
void ModuleSpeechRecognizer::onResult(const QString& words, bool isFinal) {
  if (const ResultHandler handler = m_onResult) handler(SpeechResult{words, isFinal});
}

void ModuleSpeechRecognizer::onStatus(const QString& status) {
  if (const StatusHandler handler = m_onStatus) handler(status);
}

void ModuleSpeechRecognizer::onFailed(const QString& error) {
  if (const ErrorHandler handler = m_onError) handler(error);
}

void ModuleSpeechRecognizer::onStopped() {
  // Also set when the engine stops by itself (final result, cancel or failure), which ends any
  // stop waiting.
  m_stopped = true;
  Q_EMIT stopped();
}
