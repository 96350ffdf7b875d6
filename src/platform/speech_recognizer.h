#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QAudioSource;
class QIODevice;
class QTimer;
class SpeechDecoder;

// Words heard so far; final once the utterance has ended.
struct SpeechResult {
  QString words;
  bool isFinal = false;
};

// The platform's speech-to-text: one instance for the whole program (shared()). English only and
// rough; the user corrects the text before sending it.
//   initialize(onError, onStatus)  loads the engine on first use; answers whether recognition can
//                                  run (false without an input device or the model)
//   listen(onResult)               opens the microphone; partial results as they come, the end of
//                                  the utterance gives the final one and ends listening
//   stop()                         ends listening; what was heard comes as the final result
//   cancel()                       ends listening at once: the microphone closes, the handlers are
//                                  dropped and nothing is reported after it
// The status handler hears kListening when listening starts and kDone when it ends.
class SpeechRecognizer : public QObject {
  Q_OBJECT
 public:
  using ErrorHandler = std::function<void(const QString& error)>;
  using StatusHandler = std::function<void(const QString& status)>;
  using ResultHandler = std::function<void(const SpeechResult& result)>;

  static inline const QString kListening = QStringLiteral("listening");
  static inline const QString kDone = QStringLiteral("done");

  using QObject::QObject;
  ~SpeechRecognizer() override = default;

  static SpeechRecognizer& shared();
  // Tests: shared() answers this one (not owned) until it is given nullptr again.
  static void setSharedForTests(SpeechRecognizer* recognizer);

  virtual QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) = 0;
  virtual void listen(ResultHandler onResult) = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual void cancel() = 0;
  virtual bool isListening() const = 0;
};

// Decodes on its own thread what the recognizer reads from the microphone. Every call names the
// listening session it belongs to; the recognizer drops answers of sessions that are over.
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

// The recognizer on pocketsphinx and the default microphone (16 kHz mono through Qt Multimedia).
class SphinxSpeechRecognizer : public SpeechRecognizer {
  Q_OBJECT
 public:
  // One listening session ends by itself after this long.
  static constexpr int kMaxListenMs = 20000;
  static inline const QString kMicrophoneFailed = QStringLiteral("The microphone stopped working.");

  explicit SphinxSpeechRecognizer(QObject* parent = nullptr);
  ~SphinxSpeechRecognizer() override;

  QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
  void listen(ResultHandler onResult) override;
  QCoro::Task<> stop() override;
  void cancel() override;
  bool isListening() const override { return m_listening; }

  // Tests: the model folder to load, and a stand-in for the microphone (a device already open and
  // holding 16 kHz mono 16-bit samples; the recognizer takes it over).
  void setModelDirForTests(QString dir) { m_modelDir = std::move(dir); }
  void setInputForTests(std::function<QIODevice*()> open) { m_openInputForTests = std::move(open); }

 Q_SIGNALS:
  void engineLoaded(bool ok);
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
  ErrorHandler m_onError;
  StatusHandler m_onStatus;
  ResultHandler m_onResult;
};
