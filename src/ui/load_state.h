#pragma once
#include <QString>
#include <optional>
#include <utility>

// What a view knows of the data it reads: still loading, failed (with the text to show), or
// loaded with its value. The value is reachable only through the states that hold one, so a read
// that failed cannot be drawn as data: an empty list, a zero or "no goal" is drawn from a loaded
// value only, and a failure with no value before it draws the failure view with Retry.
// A reload keeps the last loaded value (lastValue) so that a quiet refresh shows the old figures
// until the new ones come, and a refresh that fails can keep them while saying so.
// Loads that can be superseded take a number from begin(); an answer whose number is no longer
// current is dropped.
template <class T>
class LoadState {
 public:
  enum class Phase { Loading, Failed, Loaded };

  Phase phase() const { return m_phase; }
  bool isLoading() const { return m_phase == Phase::Loading; }
  bool isFailed() const { return m_phase == Phase::Failed; }
  bool isLoaded() const { return m_phase == Phase::Loaded; }
  // The failure's text; empty unless failed.
  const QString& error() const { return m_error; }
  // The value this load answered; null unless loaded.
  const T* value() const { return isLoaded() ? &*m_value : nullptr; }
  // The value of the last load that succeeded, also while a reload runs or after one failed: what
  // a quiet refresh keeps on screen. Null while nothing has loaded yet.
  const T* lastValue() const { return m_value ? &*m_value : nullptr; }
  // The same to change in place, where a write's answer changes what the list shows.
  T* lastValue() { return m_value ? &*m_value : nullptr; }
  bool hasValue() const { return m_value.has_value(); }
  // A reload failed while an earlier value is still shown: the figures are stale.
  bool isStale() const { return isFailed() && hasValue(); }

  // A load starts; the last value stays. Returns the load's number.
  int begin() {
    m_phase = Phase::Loading;
    m_error.clear();
    return ++m_generation;
  }
  // A quiet reload: a new number, while the state and what is drawn from it stay as they are
  // until its answer; a quiet reload that fails may leave them so.
  int beginQuiet() { return ++m_generation; }
  bool isCurrent(int generation) const { return generation == m_generation; }
  void fail(QString error) {
    m_phase = Phase::Failed;
    m_error = std::move(error);
  }
  void succeed(T value) {
    m_value = std::move(value);
    m_phase = Phase::Loaded;
    m_error.clear();
  }
  // Forgets the value too (another account, another subject): the view starts over from loading.
  // Returns the load's number, as begin does.
  int reset() {
    m_value.reset();
    return begin();
  }

  // The one way to draw it: exactly one of the three runs. loaded gets the last value (the current
  // one, or the one a quiet reload or a failed refresh keeps); failed runs only when nothing has
  // loaded, with the text; loading only while the first load runs.
  template <class Loading, class Failed, class Loaded>
  void draw(Loading&& loading, Failed&& failed, Loaded&& loaded) const {
    if (m_value)
      loaded(*m_value);
    else if (isFailed())
      failed(m_error);
    else
      loading();
  }

 private:
  Phase m_phase = Phase::Loading;
  std::optional<T> m_value;
  QString m_error;
  int m_generation = 0;
};
