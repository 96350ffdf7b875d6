#pragma once
#include <QPointer>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "ui/load_state.h"

// One read of a wallet card's figures into its load state. A quiet read (shown again) changes
// nothing on screen until it answers. A read that fails is recorded as failed, whatever is held:
// - an answered refusal of a read the user asked for, or any failure with no figures held, fails
//   with its text (or `fallback`), which the card shows in place of the figures;
// - a read that never answered, or a quiet one, over figures held fails without a text: the
//   figures stay, and the state is stale (isStale), for the card's line that says they are from
//   before. The next read that answers clears it.
// `render` draws the state; it runs while the read starts (unless quiet) and when it ends.
template <class T, class Loader, class Render>
QCoro::Task<> readCardFigures(QPointer<QObject> owner, LoadState<T>* state, Loader loader, bool quiet,
                              QString fallback, Render render) {
  const int generation = quiet ? state->beginQuiet() : state->begin();
  if (!quiet) render();
  std::optional<ReadPair<T>> answer;
  try {
    answer = co_await loader();
  } catch (...) {
  }
  if (!owner || !state->isCurrent(generation)) co_return;
  if (answer && answer->first) {
    state->succeed(*answer->first);
  } else if (state->hasValue() && (quiet || !answer)) {
    state->fail(QString());
  } else {
    state->fail(answer ? answer->second.value_or(fallback) : fallback);
  }
  render();
}

// What a card reading through readCardFigures draws: a failure with a text takes the figures'
// place; one without keeps them, said to be from before.
template <class T>
bool showsCardFailure(const LoadState<T>& state) {
  return state.isFailed() && !state.error().isEmpty();
}
