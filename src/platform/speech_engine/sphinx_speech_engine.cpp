/*
 * Splits recognition between SphinxSpeechEngine on the UI thread, which owns the microphone, the
 * time limit and the session counter, and a SpeechWorker moved to m_thread, which owns the
 * decoder. Every call to the worker is queued with the current session number. The engine raises
 * m_session on cancel or failure, so answers still on their way are dropped in onPartial and
 * onFinal. A session ends through onFinal, after stop's finish or a pause the decoder found, or
 * through cancel or fail, and each of these closes the input.
 */
#include "sphinx_speech_engine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

#include "speech_decoder.h"

namespace {
// The format the decoder expects: 16 kHz, one channel, 16-bit integer samples.
QAudioFormat speechFormat() {
  QAudioFormat format;
  format.setSampleRate(16000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}
}  // namespace

// --- the decoding thread ---

SpeechWorker::SpeechWorker(QString modelDir) : m_modelDir(std::move(modelDir)) {}
SpeechWorker::~SpeechWorker() = default;

// Loads at most once; each call still emits loaded with the outcome.
void SpeechWorker::load() {
  if (!m_decoder) m_decoder = SpeechDecoder::load(m_modelDir);
  Q_EMIT loaded(m_decoder != nullptr);
}

// Recording the session makes feed, finish and abort of older sessions no-ops.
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

// --- the engine on the UI thread ---

SphinxSpeechEngine::SphinxSpeechEngine(QObject* parent)
    : QObject(parent), m_modelDir(SpeechDecoder::defaultModelDir()) {
  m_thread.setObjectName("speech");
}

// The thread is stopped and joined before the worker is deleted here, so its decoder is freed with
// no queued call still able to run.
SphinxSpeechEngine::~SphinxSpeechEngine() {
  cancel();
  m_thread.quit();
  m_thread.wait();
  delete m_worker;  // its thread has ended: nothing else touches it now
}

bool SphinxSpeechEngine::microphonePresent() const {
  if (m_openInputForTests) return true;
  return !QMediaDevices::defaultAudioInput().isNull();
}

void SphinxSpeechEngine::initialize() {
  // Checked first, so a missing microphone answers false even after a successful load.
  if (!microphonePresent()) {
    Q_EMIT initialized(false);
    return;
  }
  if (m_loading) return;  // the load under way answers everyone who asked
  if (m_loaded) {
    Q_EMIT initialized(*m_loaded);
    return;
  }
  // Caching false lets later calls answer at once without making a worker.
  if (!SpeechDecoder::modelPresent(m_modelDir)) {
    m_loaded = false;
    Q_EMIT initialized(false);
    return;
  }
  m_loading = true;
  // Reached at most once: afterwards m_loading or m_loaded returns earlier.
  m_worker = new SpeechWorker(m_modelDir);
  m_worker->moveToThread(&m_thread);
  connect(m_worker, &SpeechWorker::loaded, this, [this](bool ok) {
    m_loading = false;
    m_loaded = ok;
    Q_EMIT initialized(ok);
  });
  connect(m_worker, &SpeechWorker::partialResult, this, &SphinxSpeechEngine::onPartial);
  connect(m_worker, &SpeechWorker::finalResult, this, &SphinxSpeechEngine::onFinal);
  m_thread.start();
  QMetaObject::invokeMethod(m_worker, &SpeechWorker::load);
}

QIODevice* SphinxSpeechEngine::openInput() {
  if (m_openInputForTests) return m_openInputForTests();
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull() || !device.isFormatSupported(speechFormat())) return nullptr;
  m_source = new QAudioSource(device, speechFormat(), this);
  // A stop with an error reports a failure; closeInput disconnects the source before its own stop,
  // so a deliberate stop never lands here.
  connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
      fail(kMicrophoneFailed);
  });
  QIODevice* input = m_source->start();
  // A source that would not start is dropped, and listen reports the failure.
  if (!input) {
    m_source->deleteLater();
    m_source = nullptr;
  }
  return input;
}

void SphinxSpeechEngine::closeInput() {
  if (m_limit) m_limit->stop();
  // A device from a QAudioSource belongs to it, so only the source is stopped and deleted; a test
  // device is closed and deleted itself.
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

void SphinxSpeechEngine::listen() {
  // Listening needs a successfully loaded decoder; otherwise the call does nothing.
  if (m_listening || !m_worker || !m_loaded.value_or(false)) return;
  m_input = openInput();
  if (!m_input) {
    fail(kMicrophoneFailed);
    return;
  }
  // The new session number goes to the worker with begin, so anything left over from an earlier
  // session is ignored there.
  ++m_session;
  m_listening = true;
  QMetaObject::invokeMethod(m_worker, "begin", Q_ARG(quint64, m_session));
  connect(m_input, &QIODevice::readyRead, this, &SphinxSpeechEngine::drain);
  if (!m_limit) {
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, &SphinxSpeechEngine::stop);
  }
  // Restarted on each listen; at 20000 ms the timeout calls stop, which ends the session as a user
  // stop would.
  m_limit->start(kMaxListenMs);
  Q_EMIT status(kListening);
  // What the device held before the first readyRead.
  QTimer::singleShot(0, this, &SphinxSpeechEngine::drain);
}

void SphinxSpeechEngine::drain() {
  if (!m_listening || !m_input) return;
  const QByteArray pcm = m_input->readAll();
  if (!pcm.isEmpty())
    QMetaObject::invokeMethod(m_worker, "feed", Q_ARG(quint64, m_session), Q_ARG(QByteArray, pcm));
}

void SphinxSpeechEngine::onPartial(quint64 session, const QString& words) {
  if (session != m_session || !m_listening) return;
  Q_EMIT result(words, false);
}

// A stale session or one already over is ignored. endSession runs before the signals, so a handler
// may start listening again at once.
void SphinxSpeechEngine::onFinal(quint64 session, const QString& words) {
  if (session != m_session || !m_listening) return;
  endSession();
  // An utterance with no words leaves the field as the user had it.
  if (!words.isEmpty()) Q_EMIT result(words, true);
  Q_EMIT status(kDone);
  Q_EMIT stopped();
}

void SphinxSpeechEngine::endSession() {
  m_listening = false;
  closeInput();
}

// The session stays open here: m_listening turns false only when the worker's final result reaches
// onFinal, which then emits stopped.
void SphinxSpeechEngine::stop() {
  if (!m_listening) return;
  // The last samples the device holds belong to the utterance.
  drain();
  closeInput();
  QMetaObject::invokeMethod(m_worker, "finish", Q_ARG(quint64, m_session));
}

void SphinxSpeechEngine::cancel() {
  if (!m_listening) return;
  if (m_worker) QMetaObject::invokeMethod(m_worker, "abort", Q_ARG(quint64, m_session));
  ++m_session;  // answers still on their way belong to no one
  endSession();
  Q_EMIT stopped();
}

// When listening never started, for example because the microphone could not open, only failed is
// emitted.
void SphinxSpeechEngine::fail(const QString& error) {
  if (m_listening) {
    if (m_worker) QMetaObject::invokeMethod(m_worker, "abort", Q_ARG(quint64, m_session));
    ++m_session;
    endSession();
    Q_EMIT stopped();
  }
  Q_EMIT failed(error);
}

