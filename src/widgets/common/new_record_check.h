#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "ui/time_limit.h"

// The confirming read of a create whose answer may be lost, where nothing but the list can tell:
// note the ids listed just before the send, then, after a lost answer, look for a record that was
// not among them and holds what was written (the whole text, never "any new item"). Written once
// for every form that creates that way (a new ticket, a new idea); a copy goes into the write's
// before (the look runs ahead of the write's limit) and another into its landed check, and both
// share what was noted.
//
//   NewRecordCheck<Ticket> check([] { … read the list … });
//   w.before = [check] { return check.noteListed(); };
//   w.send = [ … ] { return create(…); };
//   w.landed = [check, …] { return check.findNew([…](const Ticket& t) { return …; }); };
template <class T>
class NewRecordCheck {
 public:
  // One read of the list: its records, and whether they are all there are (a list cut at its page
  // size may leave out the new one, or the old ones it would be told from).
  struct Listed {
    QList<T> items;
    bool whole = true;
  };
  // Reads the list; nothing when it cannot be read.
  using Read = std::function<QCoro::Task<std::optional<Listed>>()>;

  explicit NewRecordCheck(Read read)
      : m_read(std::make_shared<Read>(std::move(read))), m_before(std::make_shared<std::optional<QSet<QString>>>()) {}

  // Before the send (the write's before): the ids listed, when a short look reads the whole list.
  // The look has a short limit of its own, so a slow list holds the create back only briefly; a
  // look that fails notes nothing, and the create goes out all the same.
  QCoro::Task<> noteListed() const { return noteListedIn(m_read, m_before); }

  // After a lost answer: true when a record not listed before holds what was written; false when
  // the whole list, read again, holds none; nothing when it cannot tell (nothing noted before the
  // send, a read that fails, a list cut at its page).
  QCoro::Task<std::optional<bool>> findNew(std::function<bool(const T&)> holds) const {
    return findNewIn(m_read, m_before, std::move(holds));
  }

  // How long the look before the send may take.
  static int lookLimitMs() { return ApiCall::writeTimeLimitMs() / 20; }

 private:
  static QCoro::Task<> noteListedIn(std::shared_ptr<Read> read, std::shared_ptr<std::optional<QSet<QString>>> before) {
    try {
      const std::optional<std::optional<Listed>> listed = co_await withinTime((*read)(), lookLimitMs());
      if (!listed || !*listed || !(*listed)->whole) co_return;
      QSet<QString> ids;
      for (const T& item : (*listed)->items) ids.insert(item.id);
      *before = std::move(ids);
    } catch (...) {
    }
  }

  static QCoro::Task<std::optional<bool>> findNewIn(std::shared_ptr<Read> read,
                                                    std::shared_ptr<std::optional<QSet<QString>>> before,
                                                    std::function<bool(const T&)> holds) {
    // Without the ids from before, a record with the same text may be an older one.
    if (!*before) co_return std::nullopt;
    const std::optional<Listed> now = co_await (*read)();
    if (!now) co_return std::nullopt;
    for (const T& item : now->items)
      if (!(*before)->contains(item.id) && holds(item)) co_return true;
    if (!now->whole) co_return std::nullopt;
    co_return false;
  }

  std::shared_ptr<Read> m_read;
  std::shared_ptr<std::optional<QSet<QString>>> m_before;
};
