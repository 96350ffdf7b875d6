#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What a view knows of the data it reads: still loading, failed (with the text to show), or
// loaded with its value. The value is reachable only through the states that hold one, so a read
// that failed cannot be drawn as data: an empty list, a zero or "no goal" is drawn from a loaded
// value only, and a failure with no value before it draws the failure view with Retry.
// A reload keeps the last loaded value (lastValue) so that a quiet refresh shows the old figures
// until the new ones come, and a refresh that fails can keep them while saying so.
// One word per act: begin or beginQuiet starts a read (beginAfresh one of another subject);
// succeed, fail (what was drawn stays) or failForgetting (nothing stays) ends it; forget drops the
// value without starting anything; outdate drops every read still out (a write was answered).
// A write whose answer is the whole value takes its number from beginWrite, and succeedWrite takes
// its answer unless a newer write's answer came first.
// Loads that can be superseded take a number from begin(); an answer whose number is no longer
// current is dropped, and so is one asked before a write that outdated it.
// isReading says a read (quiet or not) is out and has not ended: a poll waits until it has, so a
// read that hangs ends at its time limit as a failure instead of being outdated by the next tick.
// A paged list keeps its further page here too: isReadingMore while one is read, moreError when
// the last one failed.
// whenRead names what waits for the view's next read that succeeds (a write whose outcome is
// unknown, checked again then): it runs once per succeed, and readNumber says which read that was,
// so a write can tell a read begun after it was sent (asked() then) from one begun before.
template <class T>
class LoadState {
 public:
  enum class Phase { Loading, Failed, Loaded };

  [[nodiscard]] Phase phase() const { return m_phase; }
  [[nodiscard]] bool isLoading() const { return m_phase == Phase::Loading; }
  [[nodiscard]] bool isFailed() const { return m_phase == Phase::Failed; }
  [[nodiscard]] bool isLoaded() const { return m_phase == Phase::Loaded; }
  // The failure's text; empty unless failed.
  [[nodiscard]] const QString& error() const { return m_error; }
  // The value this load answered; null unless loaded.
  [[nodiscard]] const T* value() const { return isLoaded() ? &*m_value : nullptr; }
  // The value of the last load that succeeded, also while a reload runs or after one failed: what
  // a quiet refresh keeps on screen. Null while nothing has loaded yet.
  [[nodiscard]] const T* lastValue() const { return m_value ? &*m_value : nullptr; }
  // The same to change in place, where a write's answer changes what the list shows.
  [[nodiscard]] T* lastValue() { return m_value ? &*m_value : nullptr; }
  [[nodiscard]] bool hasValue() const { return m_value.has_value(); }
  // A reload failed while an earlier value is still shown: the figures are from before. The one
  // meaning of "stale": a view's line that says so shows exactly while this holds.
  [[nodiscard]] bool isStale() const { return isFailed() && hasValue(); }
  // A read is out: from begin, beginQuiet or beginAfresh until the current read ends (succeed,
  // fail, failForgetting, or endQuiet for a quiet read that changed nothing), or it is outdated or
  // forgotten.
  [[nodiscard]] bool isReading() const { return m_reading; }

  // A load starts; the last value stays. Returns the load's number.
  int begin() {
    m_phase = Phase::Loading;
    m_error.clear();
    m_reading = true;
    forgetMore();
    return m_generation = ++m_asked;
  }
  // A quiet reload: a new number, while the state and what is drawn from it stay as they are
  // until its answer (fail, or endQuiet when it brings nothing new).
  int beginQuiet() {
    m_reading = true;
    m_moreReading = false;
    m_more = 0;
    return m_generation = ++m_asked;
  }
  // A load of another subject (another account, market, filter): the value goes, and the view
  // starts over from loading. Returns the load's number, as begin does.
  int beginAfresh() {
    forget();
    return begin();
  }
  [[nodiscard]] bool isCurrent(int generation) const { return generation == m_generation; }
  // The read failed and what was drawn stays: over a value shown, the value stays, said to be
  // from before (isStale); with nothing shown it is the failure view with this text.
  void fail(QString error) {
    m_phase = Phase::Failed;
    m_error = std::move(error);
    m_reading = false;
  }
  // The read failed and nothing of what was drawn stays: the failure view with this text takes the
  // value's place (an answer that says there is none, a subject whose figures no longer hold).
  // Every read still out is dropped, as by forget.
  void failForgetting(QString error) {
    forget();
    fail(std::move(error));
  }
  // A quiet read ended and leaves everything as it was (its answer is what is shown, or the view
  // keeps quiet about a failure it reports elsewhere).
  void endQuiet() { m_reading = false; }
  // The value read whole: a further page asked for the list it replaces is dropped when it answers.
  void succeed(T value) { succeedAs(m_generation, std::move(value)); }
  // The number of the read that succeeded last (begin's, beginQuiet's, or a write's own from
  // beginWrite when its answer was taken): compared with asked() as it stood when something was
  // sent, it says whether that read began after it, and so may show it.
  [[nodiscard]] int readNumber() const { return m_read; }
  // The last number handed out: a read begun from now on has a greater one.
  [[nodiscard]] int asked() const { return m_asked; }
  // Runs f after each read that succeeds from now on (a write's whole answer too: it is what the
  // back end now holds).
  void whenRead(std::function<void()> f) { m_whenRead.push_back(std::move(f)); }
  // A write was answered: what the reads read has changed, so every read asked before now is
  // dropped when it answers (and no longer counts as out; the caller reads again).
  void outdate() {
    m_generation = ++m_asked;
    m_reading = false;
    m_moreReading = false;
    m_more = 0;
  }
  // A write whose answer is the whole value (a list that a change answers with) takes a number of
  // its own when it is sent; nothing else changes, and it counts as no read.
  int beginWrite() { return ++m_asked; }
  // Its answer: every read still out is dropped, as by outdate, and the value is the answer's.
  // Writes answer in any order, so one sent before a write whose answer was taken already changes
  // nothing and returns false: an older write answering late does not undo a newer one.
  bool succeedWrite(int number, T value) {
    if (number < m_written) return false;
    m_written = number;
    outdate();
    succeedAs(number, std::move(value));
    return true;
  }

  // The further page of a paged list, read beside the list: it takes a number of its own (check its
  // answer with isMoreCurrent), and ends in moreLoaded or moreFailed. A read of the whole list
  // started after it (begin, beginQuiet) drops its answer, and so does a whole list that answers
  // after it (succeed): the page followed the list that list replaces. A load of the whole list
  // (begin) forgets a further page's failure too.
  int beginMore() {
    m_moreReading = true;
    m_moreError.reset();
    m_more = ++m_asked;
    return m_more;
  }
  [[nodiscard]] bool isMoreCurrent(int number) const { return number == m_more; }
  [[nodiscard]] bool isReadingMore() const { return m_moreReading; }
  [[nodiscard]] const std::optional<QString>& moreError() const { return m_moreError; }
  void moreFailed(QString error) {
    m_moreReading = false;
    m_moreError = std::move(error);
  }
  // The page came: the caller adds it to the value (lastValue) itself.
  void moreLoaded() {
    m_moreReading = false;
    m_moreError.reset();
  }
  // Nothing more is being read or said about further pages (a new filter, a full reload): a page
  // still out is dropped when it answers.
  void forgetMore() {
    m_moreReading = false;
    m_moreError.reset();
    m_more = 0;
  }

  // Forgets the value and everything said about it (another account, another subject), and drops
  // every read still out; nothing is read: the view shows loading until the caller begins a read
  // (or a poll's next tick does, as no read is out).
  void forget() {
    m_value.reset();
    m_phase = Phase::Loading;
    m_error.clear();
    outdate();
    m_moreError.reset();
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
  void succeedAs(int number, T value) {
    m_value = std::move(value);
    m_read = number;
    m_phase = Phase::Loaded;
    m_error.clear();
    m_reading = false;
    forgetMore();
    // From a copy: what runs may name more.
    const std::vector<std::function<void()>> waiting = m_whenRead;
    for (const auto& run : waiting) run();
  }

  Phase m_phase = Phase::Loading;
  std::optional<T> m_value;
  QString m_error;
  int m_asked = 0;       // numbers handed out, to the list's reads and its further pages alike
  int m_generation = 0;  // the list's current read
  int m_more = 0;        // the further page's current read, 0 while none is
  int m_written = 0;     // the write whose answer was taken last
  int m_read = 0;        // the read (or write's answer) that succeeded last
  bool m_reading = false;
  bool m_moreReading = false;
  std::optional<QString> m_moreError;
  std::vector<std::function<void()>> m_whenRead;
};
