// The speech module's one entry point, looked up by name when the microphone is first used.
#include "sphinx_speech_engine.h"

extern "C" Q_DECL_EXPORT QObject* tavlen_create_speech_engine(QObject* parent) {
  return new SphinxSpeechEngine(parent);
}
