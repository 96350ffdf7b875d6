// The speech recognizer on its real engine, fed a committed recording in place of the microphone,
// and the engine's module as the program finds it.
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "await_task.h"
#include "platform/module_loader.h"
#include "platform/speech_engine/speech_decoder.h"
#include "platform/speech_engine/sphinx_speech_engine.h"
#include "platform/speech_recognizer.h"
#include "test_main.h"
#include "test_timing.h"

using TestAwait::finish;

namespace {

// The samples of a 16 kHz mono 16-bit WAV file.
QByteArray wavSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  const int data = all.indexOf("data");
  if (data < 0 || all.mid(8, 4) != "WAVE") return {};
  return all.mid(data + 8);
}

// Plays samples as a microphone would: a tenth of a second of sound every few milliseconds.
class PacedInput : public QIODevice {
 public:
  explicit PacedInput(QByteArray samples) : m_samples(std::move(samples)) {
    open(QIODevice::ReadOnly);
    connect(&m_clock, &QTimer::timeout, this, [this] {
      m_available = std::min<qint64>(m_samples.size(), m_available + 3200);
      Q_EMIT readyRead();
      if (m_available == m_samples.size()) m_clock.stop();
    });
    m_clock.start(5);
  }
  qint64 bytesAvailable() const override { return m_available - m_read + QIODevice::bytesAvailable(); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min(max, m_available - m_read);
    memcpy(out, m_samples.constData() + m_read, size_t(n));
    m_read += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_samples;
  qint64 m_available = 0;
  qint64 m_read = 0;
  QTimer m_clock;
};

struct Heard {
  QStringList partials;
  QStringList finals;
  QStringList statuses;
  QStringList errors;
};

}  // namespace

class TestSpeechEngine : public QObject {
  Q_OBJECT

 private:
  QByteArray m_recording;

  // A recognizer on an engine reading the recording from `input`, its handlers writing into heard.
  std::unique_ptr<SpeechRecognizer> engine(std::shared_ptr<Heard> heard, QPointer<QIODevice>* input) {
    auto* sphinx = new SphinxSpeechEngine;
    const QByteArray samples = m_recording;
    sphinx->setInputForTests([samples, input] {
      auto* device = new PacedInput(samples);
      *input = device;
      return device;
    });
    auto e = SpeechRecognizer::onEngine(sphinx);
    const bool ok = finish(e->initialize([heard](const QString& error) { heard->errors.append(error); },
                                          [heard](const QString& status) { heard->statuses.append(status); }));
    if (!ok) return nullptr;
    return e;
  }
  // The same, listening, once the first partial words have come.
  std::unique_ptr<SpeechRecognizer> listeningUntilFirstWords(std::shared_ptr<Heard> heard,
                                                             QPointer<QIODevice>* input) {
    auto e = engine(heard, input);
    if (!e) return nullptr;
    e->listen([heard](const SpeechResult& r) { (r.isFinal ? heard->finals : heard->partials).append(r.words); });
    if (!TestWait::until([&] { return !heard->partials.isEmpty(); }, 20000)) return nullptr;
    return e;
  }

 private Q_SLOTS:
  void initTestCase() {
    m_recording = wavSamples(":/speech/hello_world_16k.wav");
    QVERIFY(m_recording.size() > 16000);
  }

  // The recording goes through the same path as the microphone's sound: partial words while it
  // plays, the words of the utterance when the pause after it ends it, and listening stops.
  void decodesARecording() {
    QVERIFY2(SpeechDecoder::modelPresent(SpeechDecoder::defaultModelDir()), "the pocketsphinx-en-us model is missing");
    auto heard = std::make_shared<Heard>();
    QPointer<QIODevice> input;
    auto e = engine(heard, &input);
    QVERIFY(e);
    e->listen([heard](const SpeechResult& r) { (r.isFinal ? heard->finals : heard->partials).append(r.words); });
    QVERIFY(e->isListening());
    QCOMPARE(heard->statuses, QStringList{SpeechRecognizer::kListening});
    // Decoding the recording is real work: room for a busy machine and the sanitizers.
    QTRY_VERIFY_WITH_TIMEOUT(!heard->finals.isEmpty(), TestTiming::held(20000));
    QCOMPARE(heard->finals, QStringList{"hello world"});
    QVERIFY(!heard->partials.isEmpty());
    QVERIFY(!e->isListening());
    QCOMPARE(heard->statuses.last(), SpeechRecognizer::kDone);
    QTRY_VERIFY(!input);  // the microphone's device is closed and released
    QVERIFY(heard->errors.isEmpty());
  }

  // Stopping early gives what was heard so far as the final result.
  void stopGivesTheWordsSoFar() {
    auto heard = std::make_shared<Heard>();
    QPointer<QIODevice> input;
    auto e = listeningUntilFirstWords(heard, &input);
    QVERIFY(e);
    finish(e->stop());
    QVERIFY(!e->isListening());
    QCOMPARE(heard->finals.size(), 1);
    QVERIFY(!heard->finals.first().isEmpty());
    QTRY_VERIFY(!input);
  }

  // A cancelled session closes the microphone and reports nothing more, though the engine was
  // still decoding.
  void cancelDropsLateResults() {
    auto heard = std::make_shared<Heard>();
    QPointer<QIODevice> input;
    auto e = listeningUntilFirstWords(heard, &input);
    QVERIFY(e);
    const int partials = heard->partials.size();
    const QStringList statuses = heard->statuses;
    e->cancel();
    QVERIFY(!e->isListening());
    QTRY_VERIFY(!input);
    QTest::qWait(1500);  // longer than the rest of the recording takes to decode
    QCOMPARE(heard->partials.size(), partials);
    QVERIFY(heard->finals.isEmpty());
    QCOMPARE(heard->statuses, statuses);
  }

  void unavailableWithoutModel() {
    auto* sphinx = new SphinxSpeechEngine;
    sphinx->setModelDirForTests(QDir::tempPath() + "/no-such-speech-model");
    sphinx->setInputForTests([] { return new PacedInput({}); });
    const std::unique_ptr<SpeechRecognizer> e = SpeechRecognizer::onEngine(sphinx);
    QVERIFY(!finish(e->initialize(nullptr, nullptr)));
    e->listen([](const SpeechResult&) { QFAIL("no result without an engine"); });
    QVERIFY(!e->isListening());
  }

  void unavailableWithoutMicrophone() {
    if (!QMediaDevices::audioInputs().isEmpty()) QSKIP("this machine has a microphone");
    const std::unique_ptr<SpeechRecognizer> e = SpeechRecognizer::onEngine(new SphinxSpeechEngine);
    QVERIFY(!finish(e->initialize(nullptr, nullptr)));
  }

  // The program finds the engine's module beside it (the test programs one folder down) and makes
  // its engine there; where no module is, the recognizer is there but never available, and
  // nothing it is asked does anything.
  void engineModule_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("beside the program") << true;
    QTest::newRow("missing") << false;
  }
  void engineModule() {
    QFETCH(bool, present);
    const QStringList dirs = present ? PlatformModule::searchDirs() : QStringList{QDir::tempPath() + "/no-tavlen-modules-here"};
    const std::unique_ptr<SpeechRecognizer> e = SpeechRecognizer::fromModule(dirs);
    QVERIFY(e);
    QCOMPARE(e->isInstalled(), present);
    if (present) return;
    auto heard = std::make_shared<Heard>();
    QVERIFY(!finish(e->initialize([heard](const QString& error) { heard->errors.append(error); },
                                  [heard](const QString& status) { heard->statuses.append(status); })));
    e->listen([](const SpeechResult&) { QFAIL("no result without an engine"); });
    QVERIFY(!e->isListening());
    finish(e->stop());
    e->cancel();
    QVERIFY(heard->errors.isEmpty());
    QVERIFY(heard->statuses.isEmpty());
  }
};

TAVLEN_TEST(TestSpeechEngine);
#include "test_speech_engine.moc"
