#pragma once
#include <QDateTime>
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
// not among them and holds what was written (the whole text, never "any new item"). When the list
// could not be read before the send, a record that holds what was written and was made since the
// send is the one. Written once for every form that creates that way (a new ticket, a new idea); a
// copy goes into the write's before (the look runs ahead of the write's limit) and another into its
// landed check, and both share what was noted.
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
  // When a record was made, if the list says (local time).
  using MadeAt = std::function<std::optional<QDateTime>(const T&)>;

  explicit NewRecordCheck(Read read, MadeAt madeAt = {})
      : m_read(std::make_shared<Read>(std::move(read))),
        m_madeAt(std::make_shared<MadeAt>(std::move(madeAt))),
        m_noted(std::make_shared<Noted>()) {}

  // Before the send (the write's before): the ids listed, when a short look reads the whole list,
  // and when the send went out. The look has a short limit of its own, so a slow list holds the
  // create back only briefly; a look that fails notes no ids, and the create goes out all the same.
  QCoro::Task<> noteListed() const { return noteListedIn(m_read, m_noted); }

  // After a lost answer: true when a record not listed before holds what was written; false when
  // the whole list, read again, holds none; nothing when it cannot tell (a read that fails, a list
  // cut at its page). Without the ids from before, a record that holds what was written counts
  // only when it was made since the send: one made earlier, or whose making the list does not
  // tell, may be an older one with the same text.
  QCoro::Task<std::optional<bool>> findNew(std::function<bool(const T&)> holds) const {
    return findNewIn(m_read, m_madeAt, m_noted, std::move(holds));
  }

  // How long the look before the send may take.
  static int lookLimitMs() { return ApiCall::writeTimeLimitMs() / 20; }

 private:
  struct Noted {
    std::optional<QSet<QString>> ids;
    std::optional<QDateTime> sentFrom;
  };

  static QCoro::Task<> noteListedIn(std::shared_ptr<Read> read, std::shared_ptr<Noted> noted) {
    noted->sentFrom = QDateTime::currentDateTime();
    try {
      const std::optional<std::optional<Listed>> listed = co_await withinTime((*read)(), lookLimitMs());
      // The send follows the look at once.
      noted->sentFrom = QDateTime::currentDateTime();
      if (!listed || !*listed || !(*listed)->whole) co_return;
      QSet<QString> ids;
      for (const T& item : (*listed)->items) ids.insert(item.id);
      noted->ids = std::move(ids);
    } catch (...) {
    }
  }

  static QCoro::Task<std::optional<bool>> findNewIn(std::shared_ptr<Read> read, std::shared_ptr<MadeAt> madeAt,
                                                    std::shared_ptr<Noted> noted, std::function<bool(const T&)> holds) {
    const std::optional<Listed> now = co_await (*read)();
    if (!now) co_return std::nullopt;
    bool listed = false;
    for (const T& item : now->items) {
      if (!holds(item)) continue;
      if (noted->ids) {
        if (!noted->ids->contains(item.id)) co_return true;
        continue;
      }
      listed = true;
      if (madeSince(item, *madeAt, noted->sentFrom)) co_return true;
    }
    // What was written is listed, but may be an older record of the same text.
    if (listed) co_return std::nullopt;
    if (!now->whole) co_return std::nullopt;
    co_return false;
  }

  // Made at or after the send, to the second (a back end may keep whole seconds only).
  static bool madeSince(const T& item, const MadeAt& madeAt, const std::optional<QDateTime>& sentFrom) {
    if (!madeAt || !sentFrom) return false;
    const std::optional<QDateTime> made = madeAt(item);
    return made && made->isValid() && made->toSecsSinceEpoch() >= sentFrom->toSecsSinceEpoch();
  }

  std::shared_ptr<Read> m_read;
  std::shared_ptr<MadeAt> m_madeAt;
  std::shared_ptr<Noted> m_noted;
};
