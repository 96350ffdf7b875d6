#include "platform/speech_recognizer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include "platform/speech_decoder.h"
#include "ui/detach.h"

namespace {
SpeechRecognizer* g_sharedForTests = nullptr;

QAudioFormat speechFormat() {
  QAudioFormat format;
  format.setSampleRate(16000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}
}  // namespace

SpeechRecognizer& SpeechRecognizer::shared() {
  if (g_sharedForTests) return *g_sharedForTests;
  // Owned by the application, so its decoding thread ends before the program does.
  static QPointer<SpeechRecognizer> engine;
  if (!engine) engine = new SphinxSpeechRecognizer(QCoreApplication::instance());
  return *engine;
}

void SpeechRecognizer::setSharedForTests(SpeechRecognizer* recognizer) { g_sharedForTests = recognizer; }

// --- the decoding thread ---

SpeechWorker::SpeechWorker(QString modelDir) : m_modelDir(std::move(modelDir)) {}
SpeechWorker::~SpeechWorker() = default;

void SpeechWorker::load() {
  if (!m_decoder) m_decoder = SpeechDecoder::load(m_modelDir);
  Q_EMIT loaded(m_decoder != nullptr);
}

void SpeechWorker::begin(quint64 session) {
  if (!m_decoder) return;
  m_session = session;
  m_decoder->begin();
}

void SpeechWorker::feed(quint64 session, QByteArray pcm) {
  if (!m_decoder || session != m_session) return;
  const SpeechDecoder::Heard heard = m_decoder->feed(pcm);
  if (heard.partial) Q_EMIT partialResult(session, *heard.partial);
  if (heard.final) Q_EMIT finalResult(session, *heard.final);
}

void SpeechWorker::finish(quint64 session) {
  if (!m_decoder || session != m_session) return;
  // An utterance that already ended has sent its final result; the recognizer waits for one only
  // while it has not seen it.
  if (const std::optional<QString> words = m_decoder->finish()) Q_EMIT finalResult(session, *words);
}

void SpeechWorker::abort(quint64 session) {
  if (m_decoder && session == m_session) m_decoder->abort();
}

// --- the recognizer on the UI thread ---

SphinxSpeechRecognizer::SphinxSpeechRecognizer(QObject* parent)
    : SpeechRecognizer(parent), m_modelDir(SpeechDecoder::defaultModelDir()) {
  m_thread.setObjectName("speech");
}

SphinxSpeechRecognizer::~SphinxSpeechRecognizer() {
  cancel();
  m_thread.quit();
  m_thread.wait();
  delete m_worker;  // its thread has ended: nothing else touches it now
}

bool SphinxSpeechRecognizer::microphonePresent() const {
  if (m_openInputForTests) return true;
  return !QMediaDevices::defaultAudioInput().isNull();
}

QCoro::Task<bool> SphinxSpeechRecognizer::initialize(ErrorHandler onError, StatusHandler onStatus) {
  m_onError = std::move(onError);
  m_onStatus = std::move(onStatus);
  if (!microphonePresent()) co_return false;
  if (!m_loaded && !m_loading) {
    if (!SpeechDecoder::modelPresent(m_modelDir)) {
      m_loaded = false;
      co_return false;
    }
    m_loading = true;
    m_worker = new SpeechWorker(m_modelDir);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &SpeechWorker::loaded, this, [this](bool ok) {
      m_loading = false;
      m_loaded = ok;
      Q_EMIT engineLoaded(ok);
    });
    connect(m_worker, &SpeechWorker::partialResult, this, &SphinxSpeechRecognizer::onPartial);
    connect(m_worker, &SpeechWorker::finalResult, this, &SphinxSpeechRecognizer::onFinal);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::load);
  }
  QPointer self(this);
  if (m_loading) co_await qCoro(this, &SphinxSpeechRecognizer::engineLoaded);
  if (!self) co_return false;
  co_return m_loaded.value_or(false);
}

QIODevice* SphinxSpeechRecognizer::openInput() {
  if (m_openInputForTests) return m_openInputForTests();
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull() || !device.isFormatSupported(speechFormat())) return nullptr;
  m_source = new QAudioSource(device, speechFormat(), this);
  connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
      fail(kMicrophoneFailed);
  });
  QIODevice* input = m_source->start();
  if (!input) {
    m_source->deleteLater();
    m_source = nullptr;
  }
  return input;
}

void SphinxSpeechRecognizer::closeInput() {
  if (m_limit) m_limit->stop();
  if (m_source) {
    QAudioSource* source = m_source;
    m_source = nullptr;
    source->disconnect(this);
    source->stop();
    source->deleteLater();
  } else if (m_input) {
    m_input->disconnect(this);
    m_input->close();
    m_input->deleteLater();
  }
  m_input = nullptr;
}

void SphinxSpeechRecognizer::listen(ResultHandler onResult) {
  if (m_listening || !m_worker || !m_loaded.value_or(false)) return;
  m_onResult = std::move(onResult);
  m_input = openInput();
  if (!m_input) {
    fail(kMicrophoneFailed);
    return;
  }
  ++m_session;
  m_listening = true;
  QMetaObject::invokeMethod(m_worker, "begin", Q_ARG(quint64, m_session));
  connect(m_input, &QIODevice::readyRead, this, &SphinxSpeechRecognizer::drain);
  if (!m_limit) {
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { detachTask(this, [](SphinxSpeechRecognizer* r) { return r->stop(); }); });
  }
  m_limit->start(kMaxListenMs);
  if (m_onStatus) m_onStatus(kListening);
  // What the device held before the first readyRead.
  QTimer::singleShot(0, this, &SphinxSpeechRecognizer::drain);
}

void SphinxSpeechRecognizer::drain() {
  if (!m_listening || !m_input) return;
  const QByteArray pcm = m_input->readAll();
  if (!pcm.isEmpty())
    QMetaObject::invokeMethod(m_worker, "feed", Q_ARG(quint64, m_session), Q_ARG(QByteArray, pcm));
}

void SphinxSpeechRecognizer::onPartial(quint64 session, const QString& words) {
  if (session != m_session || !m_listening) return;
  if (m_onResult) m_onResult(SpeechResult{words, false});
}

void SphinxSpeechRecognizer::onFinal(quint64 session, const QString& words) {
  if (session != m_session || !m_listening) return;
  const ResultHandler onResult = m_onResult;
  endSession();
  // An utterance with no words leaves the field as the user had it.
  if (onResult && !words.isEmpty()) onResult(SpeechResult{words, true});
  if (m_onStatus) m_onStatus(kDone);
  Q_EMIT stopped();
}

void SphinxSpeechRecognizer::endSession() {
  m_listening = false;
  closeInput();
}

QCoro::Task<> SphinxSpeechRecognizer::stop() {
  if (!m_listening) co_return;
  // The last samples the device holds belong to the utterance.
  drain();
  closeInput();
  QMetaObject::invokeMethod(m_worker, "finish", Q_ARG(quint64, m_session));
  co_await qCoro(this, &SphinxSpeechRecognizer::stopped);
}

void SphinxSpeechRecognizer::cancel() {
  m_onError = nullptr;
  m_onStatus = nullptr;
  m_onResult = nullptr;
  if (!m_listening) return;
  if (m_worker) QMetaObject::invokeMethod(m_worker, "abort", Q_ARG(quint64, m_session));
  ++m_session;  // answers still on their way belong to no one
  endSession();
  Q_EMIT stopped();
}

void SphinxSpeechRecognizer::fail(const QString& error) {
  const ErrorHandler onError = m_onError;
  if (m_listening) {
    if (m_worker) QMetaObject::invokeMethod(m_worker, "abort", Q_ARG(quint64, m_session));
    ++m_session;
    endSession();
    Q_EMIT stopped();
  }
  if (onError) onError(error);
}
