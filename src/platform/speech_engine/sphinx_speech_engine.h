#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;
class QTimer;
class SpeechDecoder;

// The speech engine behind SpeechRecognizer, built as a module of its own (with Qt Multimedia and
// pocketsphinx) and loaded on the first use of the microphone. It links only Qt and the engine: the
// program talks to it through its invokable methods and signals, never through a C++ type.
//   initialize()   loads the decoder on first use; answers with initialized(available), false
//                  without an input device or the model
//   listen()       opens the microphone; result(words, false) as words come, the end of the
//                  utterance gives result(words, true) (when it has words), status(kDone), stopped()
//   stop()         ends listening; what was heard comes as the final result, then stopped()
//   cancel()       ends listening at once: the microphone closes and nothing more of that session
//                  is reported but stopped()
// status(kListening) when listening starts; failed(text) when the microphone stops working.

// Decodes on its own thread what the engine reads from the microphone. Every call names the
// listening session it belongs to; the engine drops answers of sessions that are over.
class SpeechWorker : public QObject {
  Q_OBJECT
 public:
  explicit SpeechWorker(QString modelDir);
  ~SpeechWorker() override;

 public Q_SLOTS:
  void load();
  void begin(quint64 session);
  void feed(quint64 session, QByteArray pcm);
  void finish(quint64 session);
  void abort(quint64 session);

 Q_SIGNALS:
  void loaded(bool ok);
  void partialResult(quint64 session, QString words);
  void finalResult(quint64 session, QString words);

 private:
  QString m_modelDir;
  std::unique_ptr<SpeechDecoder> m_decoder;
  quint64 m_session = 0;
};

// The engine on pocketsphinx and the default microphone (16 kHz mono through Qt Multimedia).
class SphinxSpeechEngine : public QObject {
  Q_OBJECT
 public:
  // One listening session ends by itself after this long.
  static constexpr int kMaxListenMs = 20000;
  static inline const QString kMicrophoneFailed = QStringLiteral("The microphone stopped working.");
  static inline const QString kListening = QStringLiteral("listening");
  static inline const QString kDone = QStringLiteral("done");

  explicit SphinxSpeechEngine(QObject* parent = nullptr);
  ~SphinxSpeechEngine() override;

  Q_INVOKABLE void initialize();
  Q_INVOKABLE void listen();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE bool isListening() const { return m_listening; }

  // Tests: the model folder to load, and a stand-in for the microphone (a device already open and
  // holding 16 kHz mono 16-bit samples; the engine takes it over).
  void setModelDirForTests(QString dir) { m_modelDir = std::move(dir); }
  void setInputForTests(std::function<QIODevice*()> open) { m_openInputForTests = std::move(open); }

 Q_SIGNALS:
  void initialized(bool available);
  void result(const QString& words, bool isFinal);
  void status(const QString& status);
  void failed(const QString& error);
  void stopped();

 private:
  bool microphonePresent() const;
  QIODevice* openInput();
  void closeInput();
  void drain();
  void onPartial(quint64 session, const QString& words);
  void onFinal(quint64 session, const QString& words);
  void endSession();
  void fail(const QString& error);

  QString m_modelDir;
  std::function<QIODevice*()> m_openInputForTests;
  std::optional<bool> m_loaded;
  bool m_loading = false;
  QThread m_thread;
  SpeechWorker* m_worker = nullptr;
  QAudioSource* m_source = nullptr;
  QPointer<QIODevice> m_input;
  QTimer* m_limit = nullptr;
  quint64 m_session = 0;
  bool m_listening = false;
};
