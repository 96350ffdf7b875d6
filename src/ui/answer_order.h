#pragma once

// Numbers the reads of one thing that can overlap (a poll and the reload after a write, a pull and
// a Retry), so that an answer arriving after one asked later was applied is dropped. LoadState's
// number keeps only the latest read asked; this one lets an older answer draw while a later read
// is still out, so a poll slower than its period still shows something.
class AnswerOrder {
 public:
  // A read is about to be sent: its number.
  int ask() { return ++m_asked; }
  // Its answer is older than what is shown (or than a change that outdated it): drop it.
  bool isStale(int number) const { return number <= m_taken; }
  // Its answer is to be shown: true unless stale; from now on, answers asked before it are stale.
  bool take(int number) {
    if (isStale(number)) return false;
    m_taken = number;
    return true;
  }
  // No read was asked after this one.
  bool isLatest(int number) const { return number == m_asked; }
  // What the reads read has changed (a write was answered): every read asked until now is stale.
  void outdate() { m_taken = m_asked; }

 private:
  int m_asked = 0;
  int m_taken = 0;
};
