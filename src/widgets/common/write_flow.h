#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "services/api_call.h"
#include "ui/async.h"
#include "ui/load_state.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/time_limit.h"

// The one path every write a user starts runs through, the counterpart of LoadState for writes.
//
//   - It holds its host while it runs (WritingScope): a dialog or sheet cannot be dismissed and a
//     pushed page cannot be left (Esc and the back arrow wait) until the write has ended, so its
//     outcome is always told where it was started.
//   - One attempt per item: an item already in flight sends nothing (a double click, a press
//     while the first runs, Enter on a busy form).
//   - The write has a time limit. A lost answer, a time-out or an accepted answer whose body cannot
//     be read may have been carried out, so it goes to one confirming re-read, which has a time
//     limit too, with the caller's check of what was written ("did it land?": the whole record, this
//     leader and account, this invoice; never a count or "any new item").
//   - It ends in exactly one of done (its success text), not done (the refusal's text or its own)
//     and unknown (the action's own "may have …" text), then releases the host and the item on
//     every path. The caller shows what the re-read found.
//   - An unknown outcome holds its intent: the item stays held (held(item), its "may have …" text
//     kept), and a press that would write it again sends nothing, until a read that succeeded shows
//     whether it landed (the write's landed check run again: checkAgain, a Check again the place
//     offers, or readSucceeded, a view whose read succeeded; or, with checksByRead, what that read
//     itself shows, from a read begun after the write was sent) or the user confirms a second send in a
//     dialog that says the first may have landed. A landed check that says landed ends it as done
//     (told as done), one that says not landed releases it (sent again as any first write), one that
//     fails or cannot tell keeps it; no clock gives it back. The second press of a double press
//     sends nothing and opens nothing.
//     The hold lives with the item: in the flow, for a host that shows the item as long as it lives
//     (a page, a panel, a card); for a dialog or sheet, which the user may close and open again on
//     the same item, with every card of its kind for the session (a card opened again for the same
//     item finds it held). A new session holds nothing of an old one.
//
//   WriteFlow::Write<std::optional<QString>> w;
//   w.item = id;
//   w.send = [id] { return Service().remove(id); };
//   w.landed = [id]() -> QCoro::Task<std::optional<bool>> { … read the list, answer !contains(id) };
//   w.texts = {.done = "Removed", .refused = "Could not remove.",
//              .unknown = "It may have been removed. Check the list."};
//   const auto ended = co_await m_writes->run(std::move(w));
//   if (!self || !ended) co_return;
class Button;

class WriteFlow : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { Done, NotDone, Unknown };
  // How the outcome is told: a toast (success for done, error otherwise), or by the caller alone
  // (inline, in a dialog's error line, a notice that stays until read).
  enum class Tell { Toast, Caller };

  struct Texts {
    QString done;     // empty: nothing said on success
    // Said when the answer refuses the write without a text of its own (a refusal with a text, or
    // with a code the error table words, says that instead), and when the write fails otherwise.
    QString refused;
    QString unknown;  // the action's own words for "it may have happened"
    // Said when the confirming re-read shows the write did not land (empty: refused).
    QString notLanded;
    // Said when the request never left (empty: the failure's own text, "Connection error. …").
    QString unreachable;
  };

  template <class R>
  struct Write {
    // What the write acts on; a second write of the same item is not sent while one runs. Empty:
    // the host as a whole (a form's one send).
    QString item;
    std::function<QCoro::Task<R>()> send;
    // A read run first, inside the hold but before the write's limit starts, with a limit of its own
    // (the confirming read's); what it notes is the caller's (the list that a create's confirming
    // read compares with). A slow read never eats the write's time, and the write goes out however
    // the read ended.
    std::function<QCoro::Task<>()> before;
    // The refusal in an answer (its text), or nothing when the answer accepts the write. Defaults
    // for the usual answers: an error text or nothing, a ReadPair, a bool, an optional value.
    std::function<std::optional<QString>(const R&)> refusal;
    // After a lost, timed-out or unreadable answer: whether what was written is now there, from a
    // read started after the answer was lost (nothing: the read failed or could not tell). Runs
    // with a time limit; past it, the outcome is unknown. Past a limit, send's and landed's tasks go
    // on alone: the flow keeps the functions (and so a coroutine lambda's captures) alive until they
    // end, but a widget they touch after an await may be gone, so they capture values or guard it.
    std::function<QCoro::Task<std::optional<bool>>()> landed;
    // For a flow whose view's own read tells (checksByRead): whether what that read just brought,
    // as the view now holds it, shows the write landed (nothing: it cannot tell). Asked only of a
    // read begun after the write was sent, and it reads nothing itself.
    std::function<std::optional<bool>()> shownByRead;
    Texts texts;
    Tell tell = Tell::Toast;
  };

  template <class R>
  struct Ended {
    Outcome outcome = Outcome::NotDone;
    std::optional<R> answer;  // the answer, when one came and could be read
    QString text;             // what the outcome says (told already when Tell::Toast)
    bool confirmed = false;   // the outcome came from the confirming re-read
    [[nodiscard]] bool done() const { return outcome == Outcome::Done; }
    // The answer of a done write, when one came: a done that the confirming re-read found has none,
    // so this is the one way to the accepted answer.
    [[nodiscard]] const R* accepted() const { return done() && answer ? &*answer : nullptr; }
  };

  // host: what the write holds (the card, sheet or page, or the widget that shows the list).
  explicit WriteFlow(QWidget* host);
  ~WriteFlow() override;

  [[nodiscard]] bool inFlight(const QString& item) const { return m_items.contains(item); }
  // An earlier write of item ended unknown and nothing has told yet whether it landed: a press
  // sends nothing until a check tells or the user confirms a second send.
  [[nodiscard]] bool held(const QString& item) const;
  // What it may have done (the write's unknown text); empty when not held.
  [[nodiscard]] QString heldText(const QString& item) const;
  // What the place's own line says as a press of item starts: a held item keeps its "may have …"
  // words, since the press may only ask whether to send again (or, the second of a double press,
  // send nothing) and the first may still have landed; nothing otherwise.
  [[nodiscard]] std::optional<QString> lineOnPress(const QString& item) const {
    return held(item) ? std::optional<QString>(heldText(item)) : std::nullopt;
  }
  // For a place that asks its own question before it writes (a review, "Reset?"): a held item's
  // question comes first, so the user never confirms a write only to be asked next whether to send
  // it at all. True: go on (the item is not held, or the user chose to send it again, and the next
  // run of it sends without asking again). False: the press ends here with nothing asked further
  // (Cancel, the second of a double press, a question already open, the item in flight).
  [[nodiscard]] QCoro::Task<bool> askFirst(QString item);
  // A held item can be checked (its write has a landed check), and whether a check runs now.
  [[nodiscard]] bool checkable(const QString& item) const;
  [[nodiscard]] bool checking(const QString& item) const;
  // The last check of a held item failed or could not tell: the place says it could not check.
  [[nodiscard]] bool notChecked(const QString& item) const;
  // Runs the landed check of the held item again (Check again). Its outcome comes by resolved().
  void checkAgain(const QString& item);
  // For a card that holds its write: once a check tells (Check again, a view's read), a write that
  // landed closes the card as after an answer, and one that did not gives `shown` its words. `item`
  // names the write the card speaks of now; without it, any of the card's.
  void closeCardWhenTold(QWidget* card, std::function<void(const QString&)> shown, std::function<QString()> item = {});
  // The usual card: the words go to its error (a member of `card`) and it draws again.
  void closeCardWhenTold(QWidget* card, std::optional<QString>& error, std::function<void()> render,
                         std::function<QString()> item = {}) {
    closeCardWhenTold(
        card,
        [&error, render = std::move(render)](const QString& text) {
          error = text;
          render();
        },
        std::move(item));
  }
  // The view's read succeeded: every item this flow holds is checked again once (an item whose
  // check is still out is not checked twice, so a read the check itself makes starts none), so
  // what the view now shows and what the hold says agree. The holds of other views wait for
  // their own reads.
  void readSucceeded();
  // The same for the holds of a kind of card (a dialog's write that a view's list shows), also
  // while none of the kind is open.
  static void readSucceeded(const QMetaObject& card);
  // The view's read that shows what this flow writes: each time it succeeds, readSucceeded runs.
  template <class T>
  void checksWhenRead(LoadState<T>& read) {
    read.whenRead([self = QPointer<WriteFlow>(this)] {
      if (self) self->readSucceeded();
    });
  }
  // The view's read that shows what this flow writes, where that read alone is to tell: a held
  // item whose write has shownByRead is told by it each time the read succeeds, once that read began
  // after the write was sent (one begun before may not see it), and nothing is sent for it; its
  // landed check runs only when the user asks (Check again). Held items without one wait for
  // Check again or a second send, as before.
  template <class T>
  void checksByRead(LoadState<T>& read) {
    m_readAsked = [&read] { return read.asked(); };
    read.whenRead([self = QPointer<WriteFlow>(this), &read] {
      if (self) self->readShows(read.readNumber());
    });
  }
  // A view whose read shows what a kind of card writes (a list of what its dialog adds).
  template <class Card, class T>
  static void checksWhenRead(LoadState<T>& read) {
    read.whenRead([] { readSucceeded(Card::staticMetaObject); });
  }
  // Every hold of every flow and kind of card checked again (tests, where no view reads).
  static void checkEveryHoldForTests();
  // The caller keeps its own hold on an unknown outcome (the closes of positions, whose reads tell
  // by the position's size): the flow lets the item go as before.
  void setUnknownHeldByCaller() { m_caller = true; }

  // What a held item's place and its confirmation say.
  static inline const QString kCheckAgain = QStringLiteral("Check again");
  static inline const QString kNotChecked = QStringLiteral("It could not be checked.");
  static inline const QString kSendAgainTitle = QStringLiteral("Send it again?");
  static inline const QString kSendAgainNote =
      QStringLiteral("If the first one went through, sending again does it a second time.");
  static inline const QString kSendAgain = QStringLiteral("Send again");
  // How many items are held, in every flow and kind of card.
  static int heldCount();
  // Forgets every hold (tests start each row without the last one's).
  static void forgetHoldsForTests();
  [[nodiscard]] bool isBusy() const { return !m_items.isEmpty(); }
  [[nodiscard]] const QSet<QString>& items() const { return m_items; }
  QWidget* host() const { return m_host; }

  // The limits in force (tests shorten them; 0 puts the default back). The write's own limit is
  // the transport's (ApiCall::writeTimeLimitMs) with a little room for the steps around it.
  static int confirmTimeLimitMs();
  static void setConfirmTimeLimitForTests(int ms);
  static int sendTimeLimitMs();

  // Runs one write to its end. Nothing when nothing was sent (the item is already in flight) or
  // when the host went away meanwhile (then nothing is told).
  template <class R>
  [[nodiscard]] QCoro::Task<std::optional<Ended<R>>> run(Write<R> w);

  // A dialog's or sheet's one send: the host tells the outcome itself, and done closes it with
  // true. What did not end in done comes back for the host to show; nothing when it was done, when
  // nothing was sent or when the host went meanwhile.
  template <class R>
  [[nodiscard]] QCoro::Task<std::optional<Ended<R>>> runClosingOnDone(Write<R> w);

  // Keeps item in flight while read shows what a write left (the list read again), for at most
  // the confirming read's limit: a press meanwhile would act on the state from before the write.
  // The host is not held: only the item waits.
  QCoro::Task<> settle(QString item, std::function<QCoro::Task<>()> read);

  // Tells an outcome as a toast (what Tell::Toast does).
  static void tell(Outcome outcome, const QString& text);
  // Tells in the window's snack bar what a caller tells inline about a write that did not end in
  // done, where the host is about to be replaced (afterWrites): the view that would show it goes
  // once the write has ended. Unless the caller puts it in the snack bar itself.
  static void tellWhereItStays(const QString& text);

 Q_SIGNALS:
  // An item entered or left the flight, or was held or let go: views redraw their busy states.
  void changed();
  // A check told what became of a held item: done (it landed) or not done (it did not; the item
  // may be written again). Told as a toast too.
  void resolved(const QString& item, WriteFlow::Outcome outcome, const QString& text);

 private:
  template <class R>
  static std::optional<QString> defaultRefusal(const R& answer);
  // Runs f's task with f kept alive to its end: a coroutine lambda's captures live in the lambda,
  // and a task left behind at a time limit goes on after the write that made it has ended.
  template <class T>
  static QCoro::Task<T> kept(std::function<QCoro::Task<T>()> f) {
    co_return co_await f();
  }
  // Runs f's task to its end, f kept alive meanwhile; true once it has ended.
  static QCoro::Task<bool> ran(std::function<QCoro::Task<>()> f) {
    co_await f();
    co_return true;
  }
  void enter(const QString& item);
  void leave(const QString& item);

  struct Held {
    Texts texts;
    std::function<QCoro::Task<std::optional<bool>>()> landed;
    qint64 pressedAt = 0;  // when the press that sent it came (pressClock)
    // Which send it holds: a check or a question that ends after a second send of the same item
    // was confirmed (and held in its turn) tells nothing of that one.
    quint64 serial = 0;
    bool checking = false;
    bool notChecked = false;
    // A second send was chosen ahead of the place's own question (askFirst): the next run sends it.
    // The hold stays until then, so a place whose own question is cancelled is still held.
    bool chosen = false;
    // Seen landed after that choice, while the place's own question was still open: the run the
    // choice was for sends nothing. Held no more; kept only to stop that run.
    bool seenAfterChoice = false;
    QPointer<QWidget> confirm;  // the confirmation open for it
    // What the view's read shows of it (Write::shownByRead), and the view's last read number when
    // it was sent: only a read with a greater one may tell.
    std::function<std::optional<bool>()> shownByRead;
    int readMark = 0;
  };
  using Holds = QHash<QString, Held>;
  // Where the holds of this flow live (above): the flow's own, or its kind of card's.
  std::shared_ptr<Holds> holds() const;
  static QHash<QString, std::shared_ptr<Holds>>& cardHolds();
  // The key of a kind of card's holds in cardHolds, for this session.
  static QString cardKey(const QMetaObject& kind);
  // Checks each item of table again (one check at a time each).
  static void checkEach(const std::shared_ptr<Holds>& table);
  // Every table of holds once: the kinds of card (also while none of the kind is open) and the
  // flows' own.
  static QList<std::shared_ptr<Holds>> allHolds();
  // Forgets every hold of every flow and kind of card, and tells the flows.
  static void forgetAll();
  const Held* heldEntry(const QString& item) const;
  void hold(const QString& item, Held held);
  static qint64 pressClock();
  // What a press on a held item does: nothing (a double press, a confirmation already open), or
  // after asking, whether to send it again (true: the hold is let go; ahead: it is kept, marked
  // chosen for the next run). A run of an item chosen ahead sends without asking.
  QCoro::Task<bool> mayWriteAgain(QString item, bool ahead = false);
  static QCoro::Task<> recheck(std::shared_ptr<Holds> holds, QString item);
  // The view's read numbered `number` succeeded: the held items it may show are told by it.
  void readShows(int number);
  // A check or the view's read found whether the held item landed: the hold ends (or, seen landed
  // after a second send was chosen, stops that send), and the flows of its table are told.
  static void found(const std::shared_ptr<Holds>& table, const QString& item, bool landed);
  // Runs emitOn for every live flow whose holds are table.
  static void tellFlows(const std::shared_ptr<Holds>& table, const std::function<void(WriteFlow*)>& emitOn);

  QPointer<QWidget> m_host;
  QSet<QString> m_items;
  std::shared_ptr<Holds> m_holds = std::make_shared<Holds>();
  bool m_caller = false;
  std::function<int()> m_readAsked;  // the view's read numbers handed out so far (checksByRead)
};

// A held item's way to check again, for the place that shows its "may have …" line: "Check again"
// (off while a check runs), after "It could not be checked." once one failed. Shown only while the
// item is held and can be checked.
class CheckAgainRow : public QWidget {
  Q_OBJECT
 public:
  CheckAgainRow(WriteFlow* flow, QString item, QWidget* parent = nullptr);
  Button* button() const { return m_button; }
  // The item the place now speaks of: a card whose subject follows what is typed or shown (a
  // ticket's market).
  void setItem(QString item);

 private:
  void render();
  QPointer<WriteFlow> m_flow;
  QString m_item;
  class TextLabel* m_note;
  Button* m_button;
};

template <class R>
std::optional<QString> WriteFlow::defaultRefusal(const R& answer) {
  if constexpr (std::is_same_v<R, std::optional<QString>>) {
    return answer;
  } else if constexpr (std::is_same_v<R, bool>) {
    return answer ? std::nullopt : std::optional<QString>(QString());
  } else if constexpr (requires { answer.first; answer.second; }) {
    if (answer.first) return std::nullopt;
    return answer.second.value_or(QString());
  } else if constexpr (requires { answer.has_value(); }) {
    return answer.has_value() ? std::nullopt : std::optional<QString>(QString());
  } else {
    // An answer of a shape of its own needs the write's own reader: without one, none is taken
    // for an acceptance.
    return std::optional<QString>(QString());
  }
}

template <class R>
QCoro::Task<std::optional<WriteFlow::Ended<R>>> WriteFlow::run(Write<R> w) {
  if (m_items.contains(w.item)) co_return std::nullopt;
  QPointer<WriteFlow> self(this);
  if (holds()->contains(w.item)) {
    const bool again = co_await mayWriteAgain(w.item);
    if (!self || !again || m_items.contains(w.item)) co_return std::nullopt;
  }
  const qint64 pressedAt = pressClock();
  // Kept for the hold: the check is run again after the write has ended.
  std::function<QCoro::Task<std::optional<bool>>()> landedAgain = w.landed;
  enter(w.item);
  WritingScope holding(m_host);
  auto release = qScopeGuard([self, item = w.item] {
    if (self) self->leave(item);
  });
  if (!w.refusal) w.refusal = [](const R& a) { return defaultRefusal<R>(a); };

  Ended<R> out;
  bool mayHaveLanded = false;
  if (w.before) {
    try {
      co_await withinTime(ran(std::move(w.before)), confirmTimeLimitMs());
    } catch (...) {
    }
    if (!self) co_return std::nullopt;
  }
  // A read of the view begun from here on may see the write.
  const int readMark = m_readAsked ? m_readAsked() : 0;
  try {
    std::optional<R> answer = co_await withinTime(kept(std::move(w.send)), sendTimeLimitMs());
    if (!answer) {
      mayHaveLanded = true;
    } else if (const std::optional<QString> refused = w.refusal(*answer)) {
      out.outcome = Outcome::NotDone;
      out.text = refused->isEmpty() ? w.texts.refused : *refused;
      out.answer = std::move(answer);
    } else {
      out.outcome = Outcome::Done;
      out.text = w.texts.done;
      out.answer = std::move(answer);
    }
  } catch (const ApiCall::AnswerLost&) {
    mayHaveLanded = true;
  } catch (const ReplyParseError&) {
    // An accepted answer that cannot be read: the write was carried out in some form.
    mayHaveLanded = true;
  } catch (const NetworkFailure& failure) {
    // The request never left: nothing happened.
    out.outcome = Outcome::NotDone;
    out.text = w.texts.unreachable.isEmpty() ? failure.message : w.texts.unreachable;
  } catch (...) {
    out.outcome = Outcome::NotDone;
    out.text = w.texts.refused;
  }
  if (!self) co_return std::nullopt;

  if (mayHaveLanded) {
    out.outcome = Outcome::Unknown;
    out.text = w.texts.unknown;
    if (w.landed) {
      std::optional<bool> landed;
      try {
        const std::optional<std::optional<bool>> checked =
            co_await withinTime(kept(std::move(w.landed)), confirmTimeLimitMs());
        if (checked) landed = *checked;
      } catch (...) {
      }
      if (!self) co_return std::nullopt;
      if (landed) {
        out.confirmed = true;
        out.outcome = *landed ? Outcome::Done : Outcome::NotDone;
        out.text = *landed ? w.texts.done : (w.texts.notLanded.isEmpty() ? w.texts.refused : w.texts.notLanded);
      }
    }
  }
  if (!m_host) co_return std::nullopt;
  if (out.outcome == Outcome::Unknown && !m_caller) {
    // Its own confirming read could not tell: the place says so from the start.
    const bool checked = bool(landedAgain);
    hold(w.item, Held{.texts = w.texts,
                      .landed = std::move(landedAgain),
                      .pressedAt = pressedAt,
                      .notChecked = checked,
                      .shownByRead = std::move(w.shownByRead),
                      .readMark = readMark});
  }
  if (w.tell == Tell::Toast)
    tell(out.outcome, out.text);
  else if (out.outcome != Outcome::Done && replacedAfterWrites(m_host))
    tellWhereItStays(out.text);
  co_return out;
}

template <class R>
QCoro::Task<std::optional<WriteFlow::Ended<R>>> WriteFlow::runClosingOnDone(Write<R> w) {
  QPointer<WriteFlow> self(this);
  w.tell = Tell::Caller;
  std::optional<Ended<R>> ended = co_await run(std::move(w));
  if (!self || !ended || !m_host) co_return std::nullopt;
  if (!ended->done()) co_return ended;
  closeOverlay(m_host, true);
  co_return std::nullopt;
}
