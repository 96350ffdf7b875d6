#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

// Words heard so far; final once the utterance has ended.
struct SpeechResult {
  QString words;
  bool isFinal = false;
};

// The platform's speech-to-text: one instance for the whole program (shared()). English only and
// rough; the user corrects the text before sending it.
//   initialize(onError, onStatus)  loads the engine on first use; answers whether recognition can
//                                  run (false without an input device, the model or the engine)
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

  // The engine (Qt Multimedia and pocketsphinx) is a module of its own, loaded on the first call.
  static SpeechRecognizer& shared();
  // Tests: shared() answers this one (not owned) until it is given nullptr again.
  static void setSharedForTests(SpeechRecognizer* recognizer);
  // A recognizer on the engine module found in dirs; without one it is never available and
  // isInstalled() is false.
  static std::unique_ptr<SpeechRecognizer> fromModule(const QStringList& dirs);
  // A recognizer on an engine object made here (tests link the engine's code directly); it takes
  // the engine over.
  static std::unique_ptr<SpeechRecognizer> onEngine(QObject* engine);

  virtual QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) = 0;
  virtual void listen(ResultHandler onResult) = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual void cancel() = 0;
  virtual bool isListening() const = 0;
  // False when this installation has no speech engine at all (as opposed to no microphone).
  virtual bool isInstalled() const { return true; }
};

// The recognizer over the engine module's object, driven through its invokable methods and
// signals: the module shares no C++ type with the program.
class ModuleSpeechRecognizer : public SpeechRecognizer {
  Q_OBJECT
 public:
  explicit ModuleSpeechRecognizer(QObject* engine, QObject* parent = nullptr);
  ~ModuleSpeechRecognizer() override;

  QCoro::Task<bool> initialize(ErrorHandler onError, StatusHandler onStatus) override;
  void listen(ResultHandler onResult) override;
  QCoro::Task<> stop() override;
  void cancel() override;
  bool isListening() const override;
  bool isInstalled() const override { return m_engine != nullptr; }

 Q_SIGNALS:
  void answered();
  void stopped();

 private Q_SLOTS:
  void onInitialized(bool available);
  void onResult(const QString& words, bool isFinal);
  void onStatus(const QString& status);
  void onFailed(const QString& error);
  void onStopped();

 private:
  QPointer<QObject> m_engine;
  std::optional<bool> m_available;
  bool m_stopped = false;
  ErrorHandler m_onError;
  StatusHandler m_onStatus;
  ResultHandler m_onResult;
};
