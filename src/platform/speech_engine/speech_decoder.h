#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// One pocketsphinx decoder with the US English model, fed 16 kHz mono 16-bit samples. Not thread
// bound, but not shareable either: the recognizer keeps one on its worker thread.
class SpeechDecoder {
 public:
  // Where the packaged model lives (the acoustic model folder, the language model and dictionary).
  static QString defaultModelDir();
  static bool modelPresent(const QString& modelDir);
  // Nothing when the model is missing or the engine refuses it. Loading reads tens of megabytes:
  // never on the UI thread.
  static std::unique_ptr<SpeechDecoder> load(const QString& modelDir);
  ~SpeechDecoder();
  SpeechDecoder(const SpeechDecoder&) = delete;
  SpeechDecoder& operator=(const SpeechDecoder&) = delete;

  struct Heard {
    std::optional<QString> partial;  // the words so far, when they changed
    std::optional<QString> final;    // the utterance ended (speech followed by a pause)
  };

  // Starts a new utterance, forgetting anything heard before.
  void begin();
  // Decodes the next samples. Once the final result is out, further samples are ignored.
  Heard feed(const QByteArray& pcm);
  // Ends the utterance now: its words (possibly empty); nothing when it already ended.
  std::optional<QString> finish();
  // Ends the utterance without a result.
  void abort();

 private:
  struct Engine;
  explicit SpeechDecoder(std::unique_ptr<Engine> engine);
  QString hypothesis() const;

  std::unique_ptr<Engine> m_engine;
  bool m_open = false;
  bool m_heardSpeech = false;
  QString m_partial;
  QByteArray m_carry;  // an odd trailing byte waits for its pair
};
