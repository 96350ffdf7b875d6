// The one write path: every way a write's answer can come back ends in exactly one of done, not
// done and unknown, with the right words; the host is held while it runs and released on every
// path, also when the answer and its confirming re-read never come; a second press on the same
// item sends nothing; a page that writes is not left by Esc or its back arrow.
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "test_main.h"
#include "services/auth_service.h"
#include "test_window.h"
#include "ui/async.h"
#include "ui/load_state.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/kit/button.h"

namespace {
using Answer = std::optional<QString>;  // a refusal's text, or nothing when accepted

enum class Comes { Accepted, Refused, RefusedWithoutText, Lost, Unreadable, NeverLeft, Never };
enum class Check { None, Landed, NotLanded, CannotTell, Never };

// An answer that never comes: a back end that holds the request for ever.
Completer<int>& never() {
  static Completer<int> c;
  return c;
}

QCoro::Task<Answer> answer(Comes comes, std::shared_ptr<int> sends) {
  ++*sends;
  switch (comes) {
    case Comes::Accepted: co_return std::nullopt;
    case Comes::Refused: co_return QStringLiteral("Insufficient balance");
    case Comes::RefusedWithoutText: co_return QString();
    case Comes::Lost: throw ApiCall::AnswerLost();
    case Comes::Unreadable: throw ReplyParseError();
    case Comes::NeverLeft: throw NetworkFailure(ApiCall::kUnreachable);
    case Comes::Never: co_await never().future(); co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> check(Check c, std::shared_ptr<int> reads) {
  ++*reads;
  switch (c) {
    case Check::Landed: co_return true;
    case Check::NotLanded: co_return false;
    case Check::CannotTell: co_return std::nullopt;
    case Check::Never: co_await never().future(); co_return std::nullopt;
    case Check::None: break;
  }
  co_return std::nullopt;
}

// A check that cannot tell the first time it runs (the write's own confirming read) and, run again,
// finds the write landed once the gate opens.
QCoro::Task<std::optional<bool>> landedOnceGateOpens(std::shared_ptr<int> reads, Future<int> gate) {
  if ((*reads)++ == 0) co_return std::nullopt;
  co_await gate;
  co_return true;
}

// A readable access token that stays valid for the whole run (the client never checks signatures).
QString signedInToken() {
  const QByteArray claims = QJsonDocument(QJsonObject{{"exp", 4102444800LL}, {"session_state", "write-flow"}})
                                .toJson(QJsonDocument::Compact)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QString::fromLatin1("e30." + claims + ".sig");
}

// An answer once the gate opens: accepted, or lost.
QCoro::Task<Answer> afterGate(Future<int> gate, std::shared_ptr<int> sends, bool lost) {
  if (sends) ++*sends;
  co_await gate;
  if (lost) throw ApiCall::AnswerLost();
  co_return std::nullopt;
}

// A task without a value, started: true once it has ended.
std::shared_ptr<bool> started(QCoro::Task<> task) {
  auto ended = std::make_shared<bool>(false);
  [](QCoro::Task<> t, std::shared_ptr<bool> e) -> QCoro::Task<> {
    co_await std::move(t);
    *e = true;
  }(std::move(task), ended);
  return ended;
}

const WriteFlow::Texts kTexts{.done = "Saved",
                              .refused = "Could not save.",
                              .unknown = "It may have been saved. Check before saving again.",
                              .notLanded = "It was not saved."};

using LandedCheck = std::function<QCoro::Task<std::optional<bool>>()>;

// A press on item whose answer is lost (counted in sent), settled by landed, told by the caller.
std::shared_ptr<TestAwait::Outcome<std::optional<WriteFlow::Ended<Answer>>>> pressLost(
    WriteFlow& flow, QString item, std::shared_ptr<int> sent, LandedCheck landed = {}, WriteFlow::Texts texts = kTexts) {
  WriteFlow::Write<Answer> w;
  w.item = std::move(item);
  w.send = [sent] { return answer(Comes::Lost, sent); };
  w.landed = std::move(landed);
  w.texts = std::move(texts);
  w.tell = WriteFlow::Tell::Caller;
  return TestAwait::start(flow.run(std::move(w)));
}
}  // namespace

class WriteFlowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    ApiCall::setWriteTimeLimitForTests(300);
    WriteFlow::setConfirmTimeLimitForTests(300);
  }
  void cleanup() {
    ApiCall::setWriteTimeLimitForTests(0);
    WriteFlow::setConfirmTimeLimitForTests(0);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
    WriteFlow::forgetHoldsForTests();
  }

  void everyAnswerEndsOnce_data() {
    QTest::addColumn<int>("comes");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reads");
    using O = WriteFlow::Outcome;
    auto row = [](const char* name, Comes c, Check k, O o, QString text, int reads) {
      QTest::newRow(name) << int(c) << int(k) << int(o) << text << reads;
    };
    row("accepted", Comes::Accepted, Check::Landed, O::Done, "Saved", 0);
    row("refused with its text", Comes::Refused, Check::Landed, O::NotDone, "Insufficient balance", 0);
    row("refused without text", Comes::RefusedWithoutText, Check::Landed, O::NotDone, "Could not save.", 0);
    row("never left", Comes::NeverLeft, Check::Landed, O::NotDone, ApiCall::kUnreachable, 0);
    row("lost, landed", Comes::Lost, Check::Landed, O::Done, "Saved", 1);
    row("lost, not landed", Comes::Lost, Check::NotLanded, O::NotDone, "It was not saved.", 1);
    row("lost, cannot tell", Comes::Lost, Check::CannotTell, O::Unknown, kTexts.unknown, 1);
    row("lost, no check", Comes::Lost, Check::None, O::Unknown, kTexts.unknown, 0);
    row("lost, re-read held", Comes::Lost, Check::Never, O::Unknown, kTexts.unknown, 1);
    row("unreadable 2xx, landed", Comes::Unreadable, Check::Landed, O::Done, "Saved", 1);
    row("unreadable 2xx, not landed", Comes::Unreadable, Check::NotLanded, O::NotDone, "It was not saved.", 1);
    row("write held, landed", Comes::Never, Check::Landed, O::Done, "Saved", 1);
    row("write and re-read held", Comes::Never, Check::Never, O::Unknown, kTexts.unknown, 1);
  }
  void everyAnswerEndsOnce() {
    QFETCH(int, comes);
    QFETCH(int, check);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(int, reads);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    auto sends = std::make_shared<int>(0);
    auto checks = std::make_shared<int>(0);
    WriteFlow::Write<Answer> w;
    w.item = "a";
    // What the write holds, seen from inside it.
    auto held = std::make_shared<bool>(false);
    w.send = [=, &flow] {
      *held = flow.inFlight("a") && holdsWrite(host);
      return answer(Comes(comes), sends);
    };
    if (Check(check) != Check::None) w.landed = [=] { return ::check(Check(check), checks); };
    w.texts = kTexts;
    w.tell = WriteFlow::Tell::Caller;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QVERIFY(*held);
    // Held for ever, the write and its re-read each end at their limits.
    QTRY_VERIFY_WITH_TIMEOUT(ended->done, 3000);
    QVERIFY(!ended->error);
    QVERIFY(ended->value && *ended->value);
    const auto& out = **ended->value;
    QCOMPARE(int(out.outcome), outcome);
    QCOMPARE(out.text, text);
    // The answer is reached only where one accepted the write: a done the re-read found has none.
    QCOMPARE(out.accepted() != nullptr, Comes(comes) == Comes::Accepted);
    QCOMPARE(*sends, 1);
    QCOMPARE(*checks, reads);
    QVERIFY(!flow.inFlight("a"));
    QVERIFY(!flow.isBusy());
    QVERIFY(!holdsWrite(host));
  }

  // A second press on an item in flight sends nothing; another item goes out beside it.
  void oneAttemptPerItem() {
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    Completer<int> gate;
    auto sends = std::make_shared<int>(0);
    auto make = [&](QString item) {
      WriteFlow::Write<Answer> w;
      w.item = item;
      w.send = [sends, f = gate.future()] { return afterGate(f, sends, false); };
      w.tell = WriteFlow::Tell::Caller;
      return w;
    };
    auto first = TestAwait::start(flow.run(make("a")));
    auto second = TestAwait::start(flow.run(make("a")));
    auto other = TestAwait::start(flow.run(make("b")));
    QVERIFY(second->done);
    QVERIFY(second->value && !*second->value);
    QCOMPARE(*sends, 2);
    gate.complete(1);
    QTRY_VERIFY(first->done && other->done);
    QVERIFY(!flow.isBusy());
    // Released, the item may be written again.
    auto again = TestAwait::start(flow.run(make("a")));
    QTRY_VERIFY(again->done);
    QCOMPARE(*sends, 3);
  }

  // A coroutine lambda left behind at the time limit keeps its captures until it ends.
  void aTaskLeftBehindKeepsItsCaptures() {
    TestWindow window;
    WriteFlow flow(window.nav);
    Completer<int> gate;
    auto token = std::make_shared<QString>("sent");
    std::weak_ptr<QString> watch = token;
    auto seen = std::make_shared<QString>();
    WriteFlow::Write<Answer> w;
    w.send = [token = std::move(token), f = gate.future(), seen]() -> QCoro::Task<Answer> {
      Future<int> wait = f;
      co_await wait;
      *seen = *token;  // the capture, after the write has ended at its limit
      co_return std::nullopt;
    };
    w.texts = kTexts;
    w.tell = WriteFlow::Tell::Caller;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QTRY_VERIFY_WITH_TIMEOUT(ended->done, 3000);
    QCOMPARE(int((*ended->value)->outcome), int(WriteFlow::Outcome::Unknown));
    QVERIFY(!watch.expired());
    gate.complete(1);
    QCOMPARE(*seen, QString("sent"));
    QTRY_VERIFY(watch.expired());
  }

  // The outcome is told as a toast by default: success for done, an error otherwise.
  void toldAsAToast() {
    TestWindow window;
    WriteFlow flow(window.nav);
    WriteFlow::Write<Answer> w;
    w.send = [] { return answer(Comes::Lost, std::make_shared<int>(0)); };
    w.texts = kTexts;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QTRY_VERIFY(ended->done);
    QCOMPARE(AppToast::currentText(), kTexts.unknown);
    QVERIFY(!AppToast::currentIsSuccess());
  }

  // A pushed page that writes stays until its write ends: Esc and the back arrow wait.
  void aWritingPageIsNotLeft() {
    TestWindow window;
    window.nav->push(new QWidget);
    auto* page = new QWidget;
    new QVBoxLayout(page);
    window.nav->push(page);
    QTRY_COMPARE(window.nav->depth(), 2);
    WriteFlow flow(page);
    Completer<int> gate;
    WriteFlow::Write<Answer> w;
    w.send = [f = gate.future()] { return afterGate(f, nullptr, false); };
    w.tell = WriteFlow::Tell::Caller;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QVERIFY(!window.nav->goBack());
    QTest::keyClick(window.nav, Qt::Key_Escape);
    QCOMPARE(window.nav->depth(), 2);
    gate.complete(1);
    QTRY_VERIFY(ended->done);
    QVERIFY(window.nav->goBack());
    QTRY_COMPARE(window.nav->depth(), 1);
  }

  // A read before the write (the list a create's check compares with) is held with the write but
  // has a limit of its own: a slow one, or one that never answers, leaves the write its whole time.
  void aReadBeforeTheWriteLeavesItItsTime_data() {
    QTest::addColumn<bool>("readEnds");
    QTest::newRow("slower than the write's limit") << true;
    QTest::newRow("never answering") << false;
  }
  void aReadBeforeTheWriteLeavesItItsTime() {
    QFETCH(bool, readEnds);
    // The read's own limit, well past the write's.
    WriteFlow::setConfirmTimeLimitForTests(1500);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    Completer<int> readGate, writeGate;
    auto read = std::make_shared<bool>(false);
    auto sends = std::make_shared<int>(0);
    WriteFlow::Write<Answer> w;
    w.before = [read, f = readEnds ? readGate.future() : never().future()]() -> QCoro::Task<> {
      Future<int> wait = f;
      co_await wait;
      *read = true;
    };
    w.send = [sends, f = writeGate.future()] { return afterGate(f, sends, false); };
    w.texts = kTexts;
    w.tell = WriteFlow::Tell::Caller;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QVERIFY(holdsWrite(host));
    QCOMPARE(*sends, 0);
    // Past the write's own limit, and still the write has not gone.
    QTest::qWait(WriteFlow::sendTimeLimitMs() + 50);
    if (readEnds) {
      QVERIFY(!ended->done);
      QCOMPARE(*sends, 0);
      readGate.complete(1);
      QVERIFY(*read);
    }
    QTRY_COMPARE_WITH_TIMEOUT(*sends, 1, 5000);
    QVERIFY(!ended->done);
    writeGate.complete(1);
    QTRY_VERIFY(ended->done);
    QCOMPARE(int((*ended->value)->outcome), int(WriteFlow::Outcome::Done));
    QVERIFY(!holdsWrite(host));
  }

  // After a write, its item stays in flight while what it left is read again, and no longer than
  // that read's limit; the host is not held meanwhile.
  void anItemSettlesWithItsRead() {
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    Completer<int> gate;
    auto shown = started(flow.settle("a", [f = gate.future()]() -> QCoro::Task<> {
      Future<int> wait = f;
      co_await wait;
    }));
    QVERIFY(flow.inFlight("a"));
    QVERIFY(!holdsWrite(host));
    WriteFlow::Write<Answer> w;
    w.item = "a";
    w.send = [] { return answer(Comes::Accepted, std::make_shared<int>(0)); };
    auto second = TestAwait::start(flow.run(std::move(w)));
    QVERIFY(second->done && !*second->value);  // nothing sent while it settles
    gate.complete(1);
    QTRY_VERIFY(*shown);
    QVERIFY(!flow.inFlight("a"));
    // A read that never answers lets the item go at its limit.
    auto held = started(flow.settle("b", []() -> QCoro::Task<> { co_await never().future(); }));
    QVERIFY(flow.inFlight("b"));
    QTRY_VERIFY_WITH_TIMEOUT(*held, 3000);
    QVERIFY(!flow.isBusy());
  }

  // A dialog's one send: done closes it with true; anything else comes back for it to show.
  void aDialogClosesOnDone_data() {
    QTest::addColumn<int>("comes");
    QTest::addColumn<bool>("closed");
    QTest::newRow("accepted") << int(Comes::Accepted) << true;
    QTest::newRow("refused") << int(Comes::Refused) << false;
    QTest::newRow("lost") << int(Comes::Lost) << false;
  }
  void aDialogClosesOnDone() {
    QFETCH(int, comes);
    QFETCH(bool, closed);
    TestWindow window;
    auto* dialog = new QWidget;
    auto result = TestAwait::start(showAppDialog<bool>(window.nav, dialog));
    WriteFlow* flow = new WriteFlow(dialog);
    WriteFlow::Write<Answer> w;
    w.send = [comes] { return answer(Comes(comes), std::make_shared<int>(0)); };
    w.texts = kTexts;
    const QString toastBefore = AppToast::currentText();
    auto ended = TestAwait::start(flow->runClosingOnDone(std::move(w)));
    QTRY_VERIFY(ended->done);
    QCOMPARE(result->done, closed);
    if (closed) {
      QCOMPARE(result->value, std::optional<std::optional<bool>>(true));
      QVERIFY(!*ended->value);
    } else {
      QVERIFY(*ended->value);
      QVERIFY(!(*ended->value)->text.isEmpty());
      QCOMPARE(window.overlays->count(), 1);
    }
    // The dialog tells its outcome itself.
    QCOMPARE(AppToast::currentText(), toastBefore);
  }

  // A write whose outcome is unknown holds its item: a press sends nothing until a check that read
  // tells (landed: done; not landed: let go, and the next press sends) or the user confirms a second
  // send in the question that says the first may have landed. A check that cannot tell keeps it.
  void anUnknownOutcomeHoldsItsIntent_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("check");     // what the check tells when it runs again
    QTest::addColumn<int>("outcome");   // what it resolves to (-1: still held)
    QTest::addColumn<int>("sends");     // requests once a further press was made
    using O = WriteFlow::Outcome;
    QTest::newRow("Check again, landed") << "check again" << int(Check::Landed) << int(O::Done) << 2;
    QTest::newRow("Check again, not landed") << "check again" << int(Check::NotLanded) << int(O::NotDone) << 2;
    QTest::newRow("Check again, cannot tell") << "check again" << int(Check::CannotTell) << -1 << 1;
    QTest::newRow("a view's read, landed") << "view read" << int(Check::Landed) << int(O::Done) << 2;
    QTest::newRow("a view's read, not landed") << "view read" << int(Check::NotLanded) << int(O::NotDone) << 2;
    QTest::newRow("a second send confirmed") << "confirm" << int(Check::CannotTell) << -1 << 2;
    QTest::newRow("a second send declined") << "decline" << int(Check::CannotTell) << -1 << 1;
  }
  void anUnknownOutcomeHoldsItsIntent() {
    QFETCH(QString, how);
    QFETCH(int, check);
    QFETCH(int, outcome);
    QFETCH(int, sends);
    // Every press below is a press of its own, never the second of a double press.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    CheckAgainRow row(&flow, "a", host);
    auto sent = std::make_shared<int>(0);
    auto checks = std::make_shared<int>(0);
    auto tells = std::make_shared<Check>(Check::CannotTell);
    auto lost = std::make_shared<bool>(true);
    auto press = [&] {
      WriteFlow::Write<Answer> w;
      w.item = "a";
      w.send = [sent, lost] { return answer(*lost ? Comes::Lost : Comes::Accepted, sent); };
      w.landed = [checks, tells] { return ::check(*tells, checks); };
      w.texts = kTexts;
      w.tell = WriteFlow::Tell::Caller;
      return TestAwait::start(flow.run(std::move(w)));
    };
    QList<std::pair<WriteFlow::Outcome, QString>> resolved;
    connect(&flow, &WriteFlow::resolved, this,
            [&](const QString& item, WriteFlow::Outcome o, const QString& text) {
              QCOMPARE(item, QString("a"));
              resolved.append({o, text});
            });
    auto first = press();
    QTRY_VERIFY(first->done);
    QCOMPARE(int((*first->value)->outcome), int(WriteFlow::Outcome::Unknown));
    // Held with its words, yet nothing holds the host: the card may be closed, the page left.
    QVERIFY(flow.held("a"));
    QCOMPARE(flow.heldText("a"), kTexts.unknown);
    QVERIFY(!flow.inFlight("a") && !holdsWrite(host));
    QVERIFY(flow.notChecked("a"));
    QVERIFY(row.isVisibleTo(host));
    *lost = false;
    *tells = Check(check);
    const int checksBefore = *checks;
    if (how == "check again") {
      QTest::mouseClick(row.button(), Qt::LeftButton);
      QTRY_VERIFY(*checks > checksBefore && !flow.checking("a"));
    } else if (how == "view read") {
      flow.readSucceeded();
      QTRY_VERIFY(*checks > checksBefore && !flow.checking("a"));
    } else {
      // A press asks first; while it asks, another press opens nothing more.
      auto second = press();
      QTRY_COMPARE(window.overlays->count(), 1);
      auto third = press();
      QTRY_VERIFY(third->done);
      QVERIFY(!*third->value);
      QCOMPARE(window.overlays->count(), 1);
      QCOMPARE(*sent, 1);
      auto* question = window.overlays->topContent();
      QCOMPARE(question->objectName(), QString("sendAgainDialog"));
      QTest::mouseClick(question->findChild<QAbstractButton*>(how == "confirm" ? "sendAgainConfirm" : "sendAgainCancel"),
                        Qt::LeftButton);
      QTRY_VERIFY(second->done);
      QCOMPARE(*sent, sends);
      QCOMPARE(flow.held("a"), how != "confirm");
      QCOMPARE(bool(*second->value), how == "confirm");
      QCOMPARE(window.overlays->count(), 0);
      return;
    }
    if (outcome < 0) {
      QVERIFY(flow.held("a"));
      QVERIFY(flow.notChecked("a"));
      QVERIFY(resolved.isEmpty());
    } else {
      QVERIFY(!flow.held("a"));
      QCOMPARE(resolved.size(), 1);
      QCOMPARE(int(resolved[0].first), outcome);
      QCOMPARE(resolved[0].second, outcome == int(WriteFlow::Outcome::Done) ? kTexts.done : kTexts.notLanded);
      QCOMPARE(AppToast::currentText(), resolved[0].second);
      QVERIFY(!row.isVisibleTo(host));
    }
    // A further press: a new write where the check told (done or not), else it asks, declined here.
    auto again = press();
    if (flow.held("a")) {
      QTRY_COMPARE(window.overlays->count(), 1);
      QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>("sendAgainCancel"), Qt::LeftButton);
    }
    QTRY_VERIFY(again->done);
    QCOMPARE(*sent, sends);
  }

  // A place that asks its own question before it writes (a review, "Reset?") asks the hold's first:
  // Cancel ends the press held; Send again lets the run that follows send without asking again,
  // while a place whose own question is then cancelled stays held and asks again on the next press.
  // A press while the question is open opens nothing more.
  void aHeldItemIsAskedAboutFirst_data() {
    QTest::addColumn<QString>("answer");  // the answer to "Send it again?"
    QTest::addColumn<bool>("ownYes");     // the place's own question, answered after it
    QTest::addColumn<int>("sends");
    QTest::newRow("Cancel") << "sendAgainCancel" << false << 1;
    QTest::newRow("Send again, then its own question cancelled") << "sendAgainConfirm" << false << 1;
    QTest::newRow("Send again, then its own question answered") << "sendAgainConfirm" << true << 2;
  }
  void aHeldItemIsAskedAboutFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, ownYes);
    QFETCH(int, sends);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    auto sent = std::make_shared<int>(0);
    const LandedCheck cannotTell = [] { return ::check(Check::CannotTell, std::make_shared<int>(0)); };
    auto first = pressLost(flow, "a", sent, cannotTell);
    QTRY_VERIFY(first->done);
    QVERIFY(flow.held("a"));
    auto asked = TestAwait::start(flow.askFirst("a"));
    QTRY_COMPARE(window.overlays->count(), 1);
    auto pressedMeanwhile = TestAwait::start(flow.askFirst("a"));
    QTRY_VERIFY(pressedMeanwhile->done);
    QVERIFY(!*pressedMeanwhile->value);
    QCOMPARE(window.overlays->count(), 1);
    QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>(answer), Qt::LeftButton);
    QTRY_VERIFY(asked->done);
    QCOMPARE(*asked->value, answer == "sendAgainConfirm");
    QCOMPARE(window.overlays->count(), 0);
    // Until the write goes out, the item stays held with its words.
    QVERIFY(flow.held("a"));
    if (*asked->value && ownYes) {
      auto second = pressLost(flow, "a", sent, cannotTell);
      QTRY_VERIFY(second->done);
      QVERIFY(*second->value);
      QCOMPARE(window.overlays->count(), 0);
      QVERIFY(flow.held("a"));  // held again, for the second send
    } else {
      // The next press asks again before anything else.
      auto next = TestAwait::start(flow.askFirst("a"));
      QTRY_COMPARE(window.overlays->count(), 1);
      QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>("sendAgainCancel"), Qt::LeftButton);
      QTRY_VERIFY(next->done);
      QVERIFY(!*next->value);
    }
    QCOMPARE(*sent, sends);
  }

  // Send again chosen ahead of the place's own question, and the first seen while that question is
  // open: seen landed, the run the question leads to sends nothing; seen not landed, it sends.
  void aChoiceAheadGivesWayToWhatWasSeen_data() {
    QTest::addColumn<bool>("landed");
    QTest::addColumn<int>("sends");
    QTest::newRow("seen landed") << true << 1;
    QTest::newRow("seen not landed") << false << 2;
  }
  void aChoiceAheadGivesWayToWhatWasSeen() {
    QFETCH(bool, landed);
    QFETCH(int, sends);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    auto sent = std::make_shared<int>(0);
    auto seen = std::make_shared<std::optional<bool>>();
    const LandedCheck check = [seen]() -> QCoro::Task<std::optional<bool>> { co_return *seen; };
    auto first = pressLost(flow, "a", sent, check);
    QTRY_VERIFY(first->done);
    auto asked = TestAwait::start(flow.askFirst("a"));
    QTRY_COMPARE(window.overlays->count(), 1);
    QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>("sendAgainConfirm"), Qt::LeftButton);
    QTRY_VERIFY(asked->done);
    QVERIFY(*asked->value);
    // The place's own question is open; a read tells meanwhile.
    *seen = landed;
    flow.checkAgain("a");
    QTRY_VERIFY(!flow.held("a"));
    QVERIFY(!flow.checkable("a"));
    auto second = pressLost(flow, "a", sent, check);
    QTRY_VERIFY(second->done);
    QCOMPARE(second->value->has_value(), !landed);
    QCOMPARE(window.overlays->count(), 0);
    QCOMPARE(*sent, sends);
    if (landed) {
      // A press after the user was told is a new intent: it goes out at once, nothing asked.
      auto fresh = pressLost(flow, "a", sent, check);
      QTRY_VERIFY(fresh->done);
      QVERIFY(fresh->value->has_value());
      QCOMPARE(window.overlays->count(), 0);
      QCOMPARE(*sent, 2);
    }
  }

  // The second press of a double press sends nothing and asks nothing, though the first has already
  // ended unknown; a question open meanwhile is closed by a check that tells.
  void aDoublePressNeverAsks() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    auto sent = std::make_shared<int>(0);
    auto press = [&] {
      return pressLost(flow, "a", sent, [] { return ::check(Check::CannotTell, std::make_shared<int>(0)); });
    };
    auto first = press();
    QTRY_VERIFY(first->done);
    QVERIFY(flow.held("a"));
    auto second = press();
    QTRY_VERIFY(second->done);
    QVERIFY(!*second->value);
    QCOMPARE(window.overlays->count(), 0);
    QCOMPARE(*sent, 1);
  }

  // A dialog closed while its write is held, and opened again: the hold is still there, with its
  // words, and a press asks before it sends. A card of the same kind for another item is free.
  void aCardOpenedAgainFindsItsHold() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto sent = std::make_shared<int>(0);
    auto write = [&](WriteFlow* flow, QString item) { return pressLost(*flow, std::move(item), sent); };
    struct Card : QWidget {};
    auto* card = new Card;
    auto shown = TestAwait::start(showAppDialog<bool>(window.nav, card));
    auto* flow = new WriteFlow(card);
    auto ended = write(flow, "order-1");
    QTRY_VERIFY(ended->done);
    QVERIFY(flow->held("order-1"));
    dismissOverlay(card);
    QTRY_VERIFY(shown->done);
    auto* again = new Card;
    auto reopened = TestAwait::start(showAppDialog<bool>(window.nav, again));
    auto* flowAgain = new WriteFlow(again);
    QVERIFY(flowAgain->held("order-1"));
    QCOMPARE(flowAgain->heldText("order-1"), kTexts.unknown);
    QVERIFY(!flowAgain->held("order-2"));
    auto pressed = write(flowAgain, "order-1");
    QTRY_COMPARE(window.overlays->count(), 2);
    QCOMPARE(*sent, 1);
    QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>("sendAgainCancel"), Qt::LeftButton);
    QTRY_VERIFY(pressed->done);
    auto other = write(flowAgain, "order-2");
    QTRY_VERIFY(other->done);
    QCOMPARE(*sent, 2);
    dismissOverlay(again);
    QTRY_VERIFY(reopened->done);
  }

  // A view's read that succeeded checks a card's hold after the card was closed: the item shows in
  // the view, and a card opened again on it finds what the check told.
  void aClosedCardsHoldIsCheckedByARead() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    struct Card : QWidget {};
    auto* card = new Card;
    auto shown = TestAwait::start(showAppDialog<bool>(window.nav, card));
    auto* flow = new WriteFlow(card);
    auto checks = std::make_shared<int>(0);
    auto tells = std::make_shared<Check>(Check::CannotTell);
    auto ended = pressLost(*flow, "ticket", std::make_shared<int>(0), [checks, tells] { return ::check(*tells, checks); });
    QTRY_VERIFY(ended->done);
    QVERIFY(flow->held("ticket"));
    const QPointer<Card> closed(card);
    dismissOverlay(card);
    QTRY_VERIFY(shown->done && !closed);
    QCOMPARE(WriteFlow::heldCount(), 1);
    *tells = Check::Landed;
    WriteFlow::readSucceeded(Card::staticMetaObject);
    QTRY_COMPARE(WriteFlow::heldCount(), 0);
    QCOMPARE(*checks, 2);
    QCOMPARE(AppToast::currentText(), kTexts.done);
    auto* again = new Card;
    auto reopened = TestAwait::start(showAppDialog<bool>(window.nav, again));
    QVERIFY(!WriteFlow(again).held("ticket"));
    dismissOverlay(again);
    QTRY_VERIFY(reopened->done);
  }

  // A view whose own read tells (checksByRead): a held item is told by what the view's read shows,
  // from a read begun after the write was sent only, and nothing is read for it meanwhile; Check
  // again alone runs its landed check.
  void aViewsReadTellsByWhatItRead_data() {
    QTest::addColumn<int>("shows");    // what the later read shows
    QTest::addColumn<int>("outcome");  // -1: still held
    using O = WriteFlow::Outcome;
    QTest::newRow("landed") << int(Check::Landed) << int(O::Done);
    QTest::newRow("not landed") << int(Check::NotLanded) << int(O::NotDone);
    QTest::newRow("cannot tell") << int(Check::CannotTell) << -1;
  }
  void aViewsReadTellsByWhatItRead() {
    QFETCH(int, shows);
    QFETCH(int, outcome);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    LoadState<int> read;
    flow.checksByRead(read);
    CheckAgainRow row(&flow, "a", host);
    // What the view holds once its read has answered: the write is there, or not, or it cannot say.
    auto listed = std::make_shared<Check>(Check::Landed);
    auto checks = std::make_shared<int>(0);
    QList<WriteFlow::Outcome> resolved;
    connect(&flow, &WriteFlow::resolved, this,
            [&](const QString&, WriteFlow::Outcome o, const QString&) { resolved.append(o); });
    // A read is out when the write is sent.
    const int early = read.beginQuiet();
    WriteFlow::Write<Answer> w;
    w.item = "a";
    w.send = [sent = std::make_shared<int>(0)] { return answer(Comes::Lost, sent); };
    w.landed = [checks] { return ::check(Check::CannotTell, checks); };
    w.shownByRead = [listed]() -> std::optional<bool> {
      if (*listed == Check::CannotTell) return std::nullopt;
      return *listed == Check::Landed;
    };
    w.texts = kTexts;
    w.tell = WriteFlow::Tell::Caller;
    auto ended = TestAwait::start(flow.run(std::move(w)));
    QTRY_VERIFY(ended->done);
    QCOMPARE(*checks, 1);  // its own confirming read, which could not tell
    QVERIFY(flow.held("a"));
    QVERIFY(row.isVisibleTo(host));
    // That read answers after the write, showing it landed: begun before, it may not have seen it.
    QVERIFY(read.isCurrent(early));
    read.succeed(1);
    TestWait::settled();
    QVERIFY(flow.held("a"));
    QVERIFY(resolved.isEmpty());
    // The view's next read, begun after: it tells by what it shows, reading nothing for the hold.
    *listed = Check(shows);
    read.beginQuiet();
    read.succeed(2);
    TestWait::settled();
    QCOMPARE(*checks, 1);
    if (outcome < 0) {
      QVERIFY(flow.held("a"));
      QVERIFY(resolved.isEmpty());
      // Check again still runs the write's own check.
      QTest::mouseClick(row.button(), Qt::LeftButton);
      QTRY_VERIFY(*checks == 2 && !flow.checking("a"));
      QVERIFY(flow.held("a"));
      return;
    }
    QVERIFY(!flow.held("a"));
    QCOMPARE(resolved, QList<WriteFlow::Outcome>{WriteFlow::Outcome(outcome)});
    QCOMPARE(AppToast::currentText(), outcome == int(WriteFlow::Outcome::Done) ? kTexts.done : kTexts.notLanded);
    QVERIFY(!row.isVisibleTo(host));
  }

  // A check still out when the user confirmed a second send tells nothing of that send: the first
  // found landed says nothing of whether the second did, which stays held.
  void aCheckTellsOnlyOfItsOwnSend() {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestWindow window;
    auto* host = new QWidget(window.nav);
    WriteFlow flow(host);
    auto sent = std::make_shared<int>(0);
    auto press = [&](LandedCheck landed) { return pressLost(flow, "a", sent, std::move(landed)); };
    QList<WriteFlow::Outcome> resolved;
    connect(&flow, &WriteFlow::resolved, this,
            [&](const QString&, WriteFlow::Outcome o, const QString&) { resolved.append(o); });
    Completer<int> gate;
    auto firstChecks = std::make_shared<int>(0);
    auto first = press([firstChecks, f = gate.future()] { return landedOnceGateOpens(firstChecks, f); });
    QTRY_VERIFY(first->done);
    flow.checkAgain("a");
    QVERIFY(flow.checking("a"));
    auto second = press([] { return ::check(Check::CannotTell, std::make_shared<int>(0)); });
    QTRY_COMPARE(window.overlays->count(), 1);
    QTest::mouseClick(window.overlays->topContent()->findChild<QAbstractButton*>("sendAgainConfirm"), Qt::LeftButton);
    QTRY_VERIFY(second->done);
    QCOMPARE(*sent, 2);
    QVERIFY(flow.held("a") && !flow.checking("a"));
    const QString toastBefore = AppToast::currentText();
    gate.complete(1);
    QCOMPARE(*firstChecks, 2);
    QVERIFY(flow.held("a"));
    QCOMPARE(flow.heldText("a"), kTexts.unknown);
    QVERIFY(resolved.isEmpty());
    QCOMPARE(AppToast::currentText(), toastBefore);
  }

  // The holds are the signed-in user's: once the session ends nothing of them is kept, a card of the
  // same kind finds nothing held, and a check still out at the sign-out tells nothing when it ends.
  void aSessionEndedForgetsItsHolds_data() {
    QTest::addColumn<bool>("checking");
    QTest::newRow("held") << false;
    QTest::newRow("a check out at the sign-out") << true;
  }
  void aSessionEndedForgetsItsHolds() {
    QFETCH(bool, checking);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TestAwait::finish(AuthService::_storeSession(signedInToken(), "refresh"));
    auto signedOut = qScopeGuard([] { TestAwait::finish(AuthService::logout()); });
    TestWindow window;
    struct Card : QWidget {};
    auto* card = new Card;
    auto shown = TestAwait::start(showAppDialog<bool>(window.nav, card));
    auto* flow = new WriteFlow(card);
    QList<WriteFlow::Outcome> resolved;
    connect(flow, &WriteFlow::resolved, this,
            [&](const QString&, WriteFlow::Outcome o, const QString&) { resolved.append(o); });
    Completer<int> gate;
    auto checks = std::make_shared<int>(0);
    WriteFlow::Texts texts = kTexts;
    texts.done = "Placed in the session before";
    auto ended = pressLost(*flow, "order-1", std::make_shared<int>(0),
                           [checks, f = gate.future()] { return landedOnceGateOpens(checks, f); }, texts);
    QTRY_VERIFY(ended->done);
    QVERIFY(flow->held("order-1"));
    QCOMPARE(WriteFlow::heldCount(), 1);
    if (checking) {
      flow->checkAgain("order-1");
      QVERIFY(flow->checking("order-1"));
    }
    signedOut.dismiss();
    TestAwait::finish(AuthService::logout());
    QCOMPARE(WriteFlow::heldCount(), 0);
    QVERIFY(!flow->held("order-1"));
    auto* again = new Card;
    auto reopened = TestAwait::start(showAppDialog<bool>(window.nav, again));
    QVERIFY(!WriteFlow(again).held("order-1"));
    gate.complete(1);
    QCOMPARE(*checks, checking ? 2 : 1);
    QVERIFY(resolved.isEmpty());
    QVERIFY(AppToast::currentText() != "Placed in the session before");
    QCOMPARE(WriteFlow::heldCount(), 0);
    dismissOverlay(again);
    dismissOverlay(card);
    QTRY_VERIFY(shown->done && reopened->done);
  }

  // The host going away while the write is out tells nothing and ends the run with nothing.
  void aHostGoneTellsNothing() {
    TestWindow window;
    auto* host = new QWidget(window.nav);
    auto* flow = new WriteFlow(host);
    Completer<int> gate;
    WriteFlow::Write<Answer> w;
    w.send = [f = gate.future()] { return afterGate(f, nullptr, true); };
    w.texts = kTexts;
    auto ended = TestAwait::start(flow->run(std::move(w)));
    const QString before = AppToast::currentText();
    delete host;
    gate.complete(1);
    QTRY_VERIFY(ended->done);
    QVERIFY(!ended->error);
    QVERIFY(ended->value && !*ended->value);
    QCOMPARE(AppToast::currentText(), before);
  }
};

TAVLEN_TEST(WriteFlowTest);
#include "test_write_flow.moc"
