#pragma once
#include <QPointer>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "ui/load_state.h"

// One read of a wallet card's figures into its load state. A quiet read (shown again) changes
// nothing on screen until it answers, and a failed one keeps the figures shown. Otherwise an
// answered refusal is shown with its text (or `fallback`), even over figures from before; a read
// that never answered keeps those figures, and says `fallback` only when there are none.
// Figures kept from before a read that failed would pass for fresh: `stale` is set while they are
// shown so, for the card's line that says it, and cleared by the next read that answers.
// `render` draws the state; it runs while the read starts (unless quiet) and when it ends.
template <class T, class Loader, class Render>
QCoro::Task<> readCardFigures(QPointer<QObject> owner, LoadState<T>* state, Loader loader, bool quiet,
                              QString fallback, bool* stale, Render render) {
  const int generation = quiet ? state->beginQuiet() : state->begin();
  if (!quiet) render();
  std::optional<ReadPair<T>> answer;
  try {
    answer = co_await loader();
  } catch (...) {
  }
  if (!owner || !state->isCurrent(generation)) co_return;
  const bool held = state->hasValue();
  const bool kept = !(answer && answer->first) && held && (quiet || !answer);
  *stale = kept;
  if (answer && answer->first) {
    state->succeed(*answer->first);
  } else if (quiet && held) {
    // The figures stay as they are, said to be from before.
  } else if (answer || !held) {
    state->fail(answer ? answer->second.value_or(fallback) : fallback);
  } else {
    state->succeed(T(*state->lastValue()));
  }
  render();
}
