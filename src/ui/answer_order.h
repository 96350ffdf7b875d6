#pragma once

// Numbers the answers of something that is not a view's read (an invoice's status, the prices
// beside a feed, a count kept by a service), whose reads can overlap, so that an answer arriving
// after one asked later was applied is dropped. A view's own read keeps its number in its
// LoadState, which also says whether it is out and whether what it shows is from before.
class AnswerOrder {
 public:
  // A read is about to be sent: its number.
  int ask() { return ++m_asked; }
  // Its answer is older than what is shown (or than a change that outdated it): drop it.
  bool isOutdated(int number) const { return number <= m_taken; }
  // Its answer is to be shown: true unless outdated; from now on, answers asked before it are.
  bool take(int number) {
    if (isOutdated(number)) return false;
    m_taken = number;
    return true;
  }
  // No read was asked after this one.
  bool isLatest(int number) const { return number == m_asked; }
  // What the reads read has changed (a write was answered): every read asked until now is outdated.
  void outdate() { m_taken = m_asked; }

 private:
  int m_asked = 0;
  int m_taken = 0;
};
