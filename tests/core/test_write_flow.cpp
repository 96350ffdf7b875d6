// The one write path: every way a write's answer can come back ends in exactly one of done, not
// done and unknown, with the right words; the host is held while it runs and released on every
// path, also when the answer and its confirming re-read never come; a second press on the same
// item sends nothing; a page that writes is not left by Esc or its back arrow.
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"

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
