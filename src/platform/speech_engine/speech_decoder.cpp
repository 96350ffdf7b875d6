/*
 * Wraps one pocketsphinx decoder. load checks the three model paths, then builds the config and
 * decoder. begin, feed, finish and abort drive one utterance at a time, with m_open making sure
 * ps_end_utt follows each ps_start_utt once. feed pairs bytes into 16-bit samples, reports changed
 * partial words and ends the utterance itself when speech is followed by silence.
 */
#include "speech_decoder.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#ifndef TAVLEN_SPEECH_MODEL_DIR
// The build may define another model folder.
#define TAVLEN_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model/en-us"
#endif

namespace {
QString hmmDir(const QString& dir) { return dir + "/en-us"; }
QString lmFile(const QString& dir) { return dir + "/en-us.lm.bin"; }
QString dictFile(const QString& dir) { return dir + "/cmudict-en-us.dict"; }
}  // namespace

// Frees the decoder before the config it was built from.
struct SpeechDecoder::Engine {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  ~Engine() {
    if (decoder) ps_free(decoder);
    if (config) cmd_ln_free_r(config);
  }
};

QString SpeechDecoder::defaultModelDir() { return QStringLiteral(TAVLEN_SPEECH_MODEL_DIR); }

bool SpeechDecoder::modelPresent(const QString& dir) {
  return QFileInfo(hmmDir(dir)).isDir() && QFileInfo(lmFile(dir)).isFile() && QFileInfo(dictFile(dir)).isFile();
}

std::unique_ptr<SpeechDecoder> SpeechDecoder::load(const QString& dir) {
  if (!modelPresent(dir)) return nullptr;
  // The engine logs every setting it reads to stderr; nothing there is for the user.
  err_set_logfp(nullptr);
  auto engine = std::make_unique<Engine>();
  const QByteArray hmm = QFile::encodeName(hmmDir(dir)), lm = QFile::encodeName(lmFile(dir)),
                   dict = QFile::encodeName(dictFile(dir));
  engine->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                               dict.constData(), nullptr);
  // Returning here destroys engine, freeing whatever part was already made.
  if (!engine->config) return nullptr;
  engine->decoder = ps_init(engine->config);
  if (!engine->decoder) return nullptr;
  return std::unique_ptr<SpeechDecoder>(new SpeechDecoder(std::move(engine)));
}

SpeechDecoder::SpeechDecoder(std::unique_ptr<Engine> engine) : m_engine(std::move(engine)) {}

// The body runs before m_engine is destroyed, so an open utterance ends while its decoder still
// exists.
SpeechDecoder::~SpeechDecoder() { abort(); }

void SpeechDecoder::begin() {
  // Any open utterance is ended first, so ps_start_utt never runs on one still open.
  abort();
  ps_start_utt(m_engine->decoder);
  m_open = true;
  m_heardSpeech = false;
  m_partial.clear();
  m_carry.clear();
}

QString SpeechDecoder::hypothesis() const {
  int32 score = 0;
  const char* hyp = ps_get_hyp(m_engine->decoder, &score);
  // simplified collapses runs of whitespace; no hypothesis gives an empty string.
  return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

SpeechDecoder::Heard SpeechDecoder::feed(const QByteArray& pcm) {
  Heard heard;
  if (!m_open) return heard;
  // Example: a 5-byte chunk decodes 2 samples and carries 1 byte; a following 3-byte chunk makes 4
  // bytes, 2 samples, nothing carried.
  QByteArray samples = m_carry + pcm;
  m_carry.clear();
  if (samples.size() % 2) {
    m_carry = samples.right(1);
    samples.chop(1);
  }
  if (samples.isEmpty()) return heard;
  ps_process_raw(m_engine->decoder, reinterpret_cast<const int16*>(samples.constData()), size_t(samples.size() / 2),
                 FALSE, FALSE);
  const bool inSpeech = ps_get_in_speech(m_engine->decoder);
  const QString words = hypothesis();
  // Only new, non-empty words are reported, so repeats of the same hypothesis stay silent.
  if (words != m_partial && !words.isEmpty()) {
    m_partial = words;
    heard.partial = words;
  }
  if (inSpeech) m_heardSpeech = true;
  // Speech followed by the engine's own silence window ends the utterance.
  if (m_heardSpeech && !inSpeech) heard.final = finish();
  return heard;
}

// After feed has already ended the utterance, this answers nothing, so no second final result is
// made.
std::optional<QString> SpeechDecoder::finish() {
  if (!m_open) return std::nullopt;
  ps_end_utt(m_engine->decoder);
  m_open = false;
  return hypothesis();
}

void SpeechDecoder::abort() {
  if (!m_open) return;
  ps_end_utt(m_engine->decoder);
  m_open = false;
}
