// The in-window navigation and overlay layer: routes with results, dialogs and sheets,
// snack bars and the shared awaitable result.
#include <optional>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "fixture.h"
#include "paint_counter.h"
#include "test_main.h"
#include "test_wait.h"
#include "test_window.h"
#include "ui/async.h"
#include "ui/backdrop_blur.h"
#include "ui/date_text.h"
#include "ui/flow_layout.h"
#include "ui/load_state.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/quiet_refresh.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/anim.h"
#include "ui/style.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/kit/button.h"

namespace {
QWidget* page(const QString& name) {
  auto* w = new QWidget;
  w->setObjectName(name);
  return w;
}

// Records what an awaited route or overlay came back with.
struct Outcome {
  bool done = false;
  QVariant value;
};

QCoro::Task<> awaitInto(Future<QVariant> f, Outcome* out) {
  out->value = co_await f;
  out->done = true;
}

// A window with the routes below and the overlay host above, as the application has.
struct UiWindow {
  HostGoneAnswers answers;
  QWidget root;
  Navigator* nav;
  OverlayHost* overlays;
  UiWindow() {
    root.resize(800, 600);
    nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    overlays = new OverlayHost(&root);
    overlays->setGeometry(root.rect());
    root.show();
  }
};
}  // namespace

class FutureTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void manyAwaitersShareOneResult() {
    Completer<int> c;
    int sum = 0, resumed = 0;
    auto waiter = [&](Future<int> f) -> QCoro::Task<> {
      sum += co_await f;
      ++resumed;
    };
    auto a = waiter(c.future());
    auto b = waiter(c.future());
    QCOMPARE(resumed, 0);
    c.complete(21);
    QCOMPARE(resumed, 2);
    QCOMPARE(sum, 42);
    c.complete(99);  // the first value stays
    QCOMPARE(c.future().result(), 21);
    auto late = waiter(c.future());  // an already complete result resumes at once
    QCOMPARE(resumed, 3);
  }
};

class NavigatorTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A page transition draws pictures on its cover: the live pages under it are not painted again
  // for every frame.
  void transitionFramesPaintOnlyTheCover() {
    Anim::setEnabled(true);
    const auto animationsOff = qScopeGuard([] { Anim::setEnabled(false); });
    UiWindow w;
    auto* first = new QLabel("first");
    w.nav->push(first);
    QTest::qWait(50);
    auto* second = new QLabel("second");
    PaintCounter paints(&w.root);
    w.nav->push(second);
    auto* cover = w.nav->findChild<QWidget*>("pageTransitionCover");
    QVERIFY(cover && cover->isVisible());
    QTRY_VERIFY(!Anim::anyEndingRunning());
    QVERIFY2(paints.paintsOf(cover) > 3, qPrintable(paints.painted()));
    QVERIFY2(paints.paintsOf(second) <= 2, qPrintable(paints.painted()));
  }

  // The picture a page arrives in shows its entrances as they will stand when the cover lifts and
  // the live page takes over, not at their first instant, when they have drawn nothing.
  void arrivingPictureShowsEntrancesAsTheyWillStand_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("duration");
    QTest::newRow("at once, 380 ms") << 0 << 380;
    QTest::newRow("after 150 ms, 450 ms") << 150 << 450;
    QTest::newRow("after the transition") << Style::kPageTransitionMs + 50 << 380;
    QTest::newRow("within the transition") << 0 << 100;
  }
  void arrivingPictureShowsEntrancesAsTheyWillStand() {
    QFETCH(int, delay);
    QFETCH(int, duration);
    Anim::setEnabled(true);
    const auto animationsOff = qScopeGuard([] { Anim::setEnabled(false); });
    UiWindow w;
    w.nav->push(page("first"));
    const auto filled = [](QWidget* w, QColor colour) {
      w->setAutoFillBackground(true);
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, colour);
      w->setPalette(palette);
    };
    auto* second = page("second");
    filled(second, Qt::white);
    auto* block = new QWidget;
    block->setFixedSize(80, 80);
    filled(block, Qt::red);
    auto* column = new QVBoxLayout(second);
    column->addWidget(new FadeSlideIn(block, delay, duration, 0), 0, Qt::AlignLeft | Qt::AlignTop);
    w.nav->push(second);
    QVERIFY(w.nav->transitionRunning());
    const QImage picture = w.nav->arrivingPicture().toImage();
    const QPoint centre = block->mapTo(second, block->rect().center());
    const double expected = FadeSlideIn::valueAt(Style::kPageTransitionMs, delay, duration);
    // Red over the white page: how much of the green is left tells the opacity.
    const double shown = 1.0 - qGreen(picture.pixel(centre)) / 255.0;
    // Between the page's showing and its picture a few milliseconds may pass.
    QVERIFY2(std::abs(shown - expected) < 0.06,
             qPrintable(QString("%1, expected %2").arg(shown, 0, 'f', 2).arg(expected, 0, 'f', 2)));
  }

  void pushPopWithResult() {
    UiWindow w;
    w.nav->push(page("home"), {"/home", {}});
    Outcome out;
    auto t = awaitInto(w.nav->push(page("detail"), {"/detail", {}}), &out);
    QCOMPARE(w.nav->routeNames(), (QStringList{"/home", "/detail"}));
    QVERIFY(w.nav->canPop());
    QVERIFY(!out.done);
    QVERIFY(w.nav->pop(QVariant(7)));
    QVERIFY(out.done);
    QCOMPARE(out.value.toInt(), 7);
    QCOMPARE(w.nav->currentPage()->objectName(), QString("home"));
    QVERIFY(w.nav->currentPage()->isVisible());
    // The last route never pops.
    QVERIFY(!w.nav->canPop());
    QVERIFY(!w.nav->pop());
    QCOMPARE(w.nav->depth(), 1);
  }

  // A navigator that goes with routes still open tells their waiters "nothing" once it and its
  // pages are gone, never from inside its destruction, where a page still seems whole.
  void aGoneNavigatorAnswersFromTheEventLoop() {
    UiWindow w;
    w.nav->push(page("home"));
    QPointer<QWidget> detail = page("detail");
    Outcome out;
    bool pageSeemedWhole = false;
    auto t = [](Future<QVariant> f, QPointer<QWidget>* page, bool* seemedWhole, Outcome* o) -> QCoro::Task<> {
      o->value = co_await f;
      *seemedWhole = !page->isNull();
      o->done = true;
    }(w.nav->push(detail), &detail, &pageSeemedWhole, &out);
    delete w.nav;
    QVERIFY(!out.done);
    QVERIFY(!detail);
    QTRY_VERIFY(out.done);
    QVERIFY(!pageSeemedWhole);
    QVERIFY(!out.value.isValid());
  }

  void popWithoutResultGivesNothing() {
    UiWindow w;
    w.nav->push(page("home"));
    Outcome out;
    auto t = awaitInto(w.nav->push(page("detail")), &out);
    w.nav->pop();
    QVERIFY(out.done);
    QVERIFY(!out.value.isValid());
  }

  void replaceAllAndRemoveUntil() {
    UiWindow w;
    Outcome first, second;
    auto t1 = awaitInto(w.nav->push(page("a"), {"/a", {}}), &first);
    auto t2 = awaitInto(w.nav->push(page("b"), {"/b", {}}), &second);
    w.nav->push(page("c"), {"/c", {}});
    QPointer<QWidget> c = w.nav->currentPage();
    // Keep everything up to "/a".
    w.nav->pushAndRemoveUntil(page("d"), {"/d", {}}, [](const RouteSettings& s) { return s.name == "/a"; });
    QCOMPARE(w.nav->routeNames(), (QStringList{"/a", "/d"}));
    QVERIFY(second.done);
    QVERIFY(!first.done);
    QTRY_VERIFY(!c);  // removed pages are destroyed
    // Remove every route.
    w.nav->pushAndRemoveUntil(page("e"), {"/e", {}}, &Navigator::removeAll);
    QCOMPARE(w.nav->routeNames(), QStringList{"/e"});
    QVERIFY(first.done);
  }

  void replacementCompletesTheReplacedRoute() {
    UiWindow w;
    w.nav->push(page("home"), {"/home", {}});
    Outcome out;
    auto t = awaitInto(w.nav->push(page("splash"), {"/splash", {}}), &out);
    w.nav->pushReplacement(page("next"), {"/next", {}}, QVariant("done"));
    QCOMPARE(w.nav->routeNames(), (QStringList{"/home", "/next"}));
    QVERIFY(out.done);
    QCOMPARE(out.value.toString(), QString("done"));
  }

  void namedRoutes() {
    UiWindow w;
    w.nav->setRouteFactory([](const RouteSettings& s) -> QWidget* {
      return s.name == "/known" ? page("known") : nullptr;
    });
    w.nav->push(page("home"), {"/home", {}});
    auto unknown = w.nav->pushNamed("/unknown");
    QVERIFY(unknown.isReady());  // nothing was pushed, nothing to wait for
    QCOMPARE(w.nav->depth(), 1);
    w.nav->pushNamed("/known", QVariant(3));
    QCOMPARE(w.nav->routeNames(), (QStringList{"/home", "/known"}));
    QCOMPARE(w.nav->settingsOf(w.nav->currentPage()).arguments.toInt(), 3);
    QCOMPARE(Navigator::of(w.nav->currentPage()), w.nav);
  }

  void destroyedNavigatorReleasesWaiters() {
    Outcome out;
    Future<QVariant> f;
    {
      UiWindow w;
      w.nav->push(page("home"));
      f = w.nav->push(page("detail"));
    }
    auto t = awaitInto(f, &out);
    QVERIFY(out.done);
  }
};

class OverlayTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void barrierClick_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
  }
  void barrierClick() {
    QFETCH(bool, dismissible);
    Outcome out;  // outlives the window, whose end still completes what is open
    UiWindow w;
    w.nav->push(page("home"));
    auto* card = new QWidget;
    card->setFixedSize(200, 100);
    auto t = awaitInto(w.overlays->show(card, OverlayOptions{dismissible}), &out);
    QVERIFY(w.overlays->isVisible());
    // A click inside the card never dismisses.
    QWidget* inside = w.overlays->childAt(w.root.rect().center());
    QVERIFY(inside);
    QTest::mouseClick(inside, Qt::LeftButton);
    QVERIFY(!out.done);
    // A click on the barrier (a corner) dismisses only where allowed.
    QWidget* barrier = w.overlays->childAt(QPoint(5, 5));
    QVERIFY(barrier);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(out.done, dismissible);
    QCOMPARE(w.overlays->count(), dismissible ? 0 : 1);
    if (dismissible) {
      QVERIFY(!out.value.isValid());
      QVERIFY(!w.overlays->isVisible());  // clicks reach the routes again
    }
  }

  void escape_data() { barrierClick_data(); }
  void escape() {
    QFETCH(bool, dismissible);
    Outcome out;
    UiWindow w;
    auto* content = new QLineEdit;
    auto t = awaitInto(w.overlays->show(content, OverlayOptions{dismissible}), &out);
    QTest::keyClick(content, Qt::Key_Escape);
    QCOMPARE(out.done, dismissible);
  }

  // A sheet that opens at a share of the window: its handle drags it up to 95 %; let go below
  // half, it closes with nothing, whatever Esc and the barrier would answer; one held open (or not
  // dismissible) settles at half instead.
  void sheetHandle_data() {
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("height");  // of the card after the drag; 0: closed
    QTest::newRow("opens at its share") << 0 << false << 480;
    QTest::newRow("up, held at 95 %") << -300 << false << 570;
    QTest::newRow("down to 60 %") << 120 << false << 360;
    QTest::newRow("down to exactly half") << 180 << false << 300;
    QTest::newRow("below half closes") << 200 << false << 0;
    QTest::newRow("held open, below half stays at half") << 200 << true << 300;
  }
  void sheetHandle() {
    QFETCH(int, dy);
    QFETCH(bool, held);
    QFETCH(int, height);
    Outcome out;
    UiWindow w;
    OverlayOptions o;
    o.sheet = true;
    o.sheetHeight = 0.8;
    o.dismissAnswer = [] { return QVariant(true); };
    auto* field = new QLineEdit;
    std::optional<WritingScope> writing;
    if (held) writing.emplace(field);
    auto t = awaitInto(w.overlays->show(field, o), &out);
    auto* card = w.overlays->findChild<QWidget*>("overlayCard");
    auto* handle = w.overlays->findChild<QWidget*>("sheetHandle");
    QVERIFY(card && handle);
    QCOMPARE(card->geometry().bottom(), 599);
    if (dy) {
      const QPoint at = handle->rect().center();
      QTest::mousePress(handle, Qt::LeftButton, {}, at);
      QTest::mouseMove(handle, at + QPoint(0, dy));
      QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(0, dy));
    }
    QCOMPARE(out.done, height == 0);
    if (height == 0) {
      QVERIFY(!out.value.isValid());
      return;
    }
    QCOMPARE(card->height(), height);
    QCOMPARE(card->geometry().bottom(), 599);
  }

  // A sheet fitted to its content opens no taller than the content (at most its share); dragged,
  // it goes up as any sheet, comes back when let go a little below where it opened, and closes
  // when let go lower.
  void fittedSheet_data() {
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("height");  // of the card after the drag; -1: as it opened; 0: closed
    QTest::newRow("short: its own height") << 150 << 0 << 150;
    QTest::newRow("tall: its share") << 560 << 0 << 480;
    QTest::newRow("short, dragged up") << 150 << -200 << 350;
    QTest::newRow("short, up to 95 %") << 150 << -500 << 570;
    QTest::newRow("short, a little down: back") << 150 << 20 << 150;
    QTest::newRow("short, far down: closed") << 150 << 60 << 0;
    QTest::newRow("tall, below half: closed") << 560 << 200 << 0;
  }
  void fittedSheet() {
    QFETCH(int, content);
    QFETCH(int, dy);
    QFETCH(int, height);
    Outcome out;
    UiWindow w;
    OverlayOptions o;
    o.sheet = true;
    o.sheetHeight = 0.8;
    o.sheetFitsContent = true;
    auto* panel = new QWidget;
    panel->setFixedHeight(content);
    auto t = awaitInto(w.overlays->show(panel, o), &out);
    auto* card = w.overlays->findChild<QWidget*>("overlayCard");
    QVERIFY(card);
    if (dy) dragSheetHandle(w.overlays, dy);
    QCOMPARE(out.done, height == 0);
    if (height == 0) return;
    QCOMPARE(card->height(), height);
    QCOMPARE(card->geometry().bottom(), 599);
  }

  // A card that is writing (a busy button anywhere in it, or a control marked so) stays through
  // every way of dismissing it, and closes on its own answer; once the mark is gone they work again.
  void writingHoldsEveryDismissal_data() {
    QTest::addColumn<QString>("how");
    // What marks the write: a WritingScope in the coroutine that writes, or only a Button's busy
    // look, which marks nothing (a read shows it too).
    QTest::addColumn<QString>("mark");
    QTest::newRow("Esc") << "esc" << "scope";
    QTest::newRow("barrier") << "barrier" << "scope";
    QTest::newRow("close mark") << "mark" << "scope";
    QTest::newRow("Esc on the host") << "host" << "scope";
    QTest::newRow("Esc, only a busy button") << "esc" << "button";
    QTest::newRow("barrier, only a busy button") << "barrier" << "button";
  }
  void writingHoldsEveryDismissal() {
    QFETCH(QString, how);
    QFETCH(QString, mark);
    UiWindow w;
    auto* content = new QWidget;
    content->setFixedSize(200, 120);
    auto* inner = new QWidget(content);
    auto* deep = new QLineEdit(inner);
    auto* send = new Button(QStringLiteral("Send"), Button::Variant::Filled, inner);
    Outcome out;
    OverlayOptions o;
    o.dismissAnswer = [] { return QVariant(QStringLiteral("dismissed")); };
    auto t = awaitInto(w.overlays->show(content, o), &out);
    auto* entry = w.overlays->findChild<QWidget*>("overlayCard")->parentWidget();
    const auto dismiss = [&] {
      if (how == "esc")
        QTest::keyClick(entry, Qt::Key_Escape);
      else if (how == "barrier")
        QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(3, 3));
      else if (how == "mark")
        dismissOverlay(deep);
      else
        w.overlays->dismissTop();
    };
    if (mark == "button") {
      send->setBusy(true);
      QVERIFY(!holdsWrite(content));
      dismiss();
      QTRY_VERIFY(out.done);
      QCOMPARE(out.value.toString(), QStringLiteral("dismissed"));
      return;
    }
    std::optional<WritingScope> scope;
    scope.emplace(deep);
    QVERIFY(holdsWrite(content));
    dismiss();
    QVERIFY(!out.done);
    QCOMPARE(w.overlays->count(), 1);
    // Nor does anything that asks the card to close, its own ending included, while it writes.
    closeOverlay(deep, QStringLiteral("early"));
    QVERIFY(!out.done);
    QCOMPARE(w.overlays->count(), 1);
    // The write answers and lets go of it: the card's own close ends it.
    scope.reset();
    closeOverlay(deep, QStringLiteral("sent"));
    QTRY_VERIFY(out.done);
    QCOMPARE(out.value.toString(), QStringLiteral("sent"));

    Outcome again;
    auto* second = new QLineEdit;
    auto t2 = awaitInto(w.overlays->show(second, o), &again);
    QTRY_COMPARE(w.overlays->findChildren<QWidget*>("overlayCard").size(), 1);
    { const WritingScope ended(second); }
    entry = w.overlays->findChild<QWidget*>("overlayCard")->parentWidget();
    deep = second;
    dismiss();
    QTRY_VERIFY(again.done);
    QCOMPARE(again.value.toString(), QStringLiteral("dismissed"));
  }

  // Overlapping writes of one dialog (several rows removed at once) hold it until the last ends; a
  // close mark works on a dialog Esc may not close, with its own answer, once nothing writes.
  void writingScopesOverlap() {
    UiWindow w;
    auto* content = new QLineEdit;
    Outcome out;
    OverlayOptions o;
    o.dismissible = false;
    auto t = awaitInto(w.overlays->show(content, o), &out);
    auto first = std::make_unique<WritingScope>(content);
    {
      const WritingScope second(content);
      first.reset();
      QVERIFY(holdsWrite(content));
      dismissOverlay(content, QStringLiteral("closed"));
      QCOMPARE(w.overlays->count(), 1);
    }
    QVERIFY(!holdsWrite(content));
    QVERIFY(!w.overlays->dismissTop());
    dismissOverlay(content, QStringLiteral("closed"));
    QTRY_VERIFY(out.done);
    QCOMPARE(out.value.toString(), QStringLiteral("closed"));
  }

  // The handle's strip is the top of the sheet's own panel: what scrolls passes under it instead
  // of showing through it.
  void sheetHandleCoversScrolledContent() {
    class Panel : public QWidget {
     protected:
      // Red, but for a clear top row as a card's faint border leaves it.
      void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().adjusted(0, 1, 0, 0), Qt::red); }
    };
    Outcome out;
    UiWindow w;
    auto* panel = new Panel;
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 30, 0, 30);
    auto* tall = new QWidget(panel);
    tall->setAutoFillBackground(true);
    QPalette green = tall->palette();
    green.setColor(QPalette::Window, Qt::green);
    tall->setPalette(green);
    tall->setFixedHeight(2000);
    lay->addWidget(tall);
    OverlayOptions o;
    o.sheet = true;
    o.sheetHeight = 0.8;
    auto t = awaitInto(w.overlays->show(panel, o), &out);
    auto* card = w.overlays->findChild<QWidget*>("overlayCard");
    auto* handle = w.overlays->findChild<QWidget*>("sheetHandle");
    auto* body = card->findChild<QScrollArea*>();
    QVERIFY(handle && body);
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum() / 2);
    const QImage shot = w.root.grab().toImage();
    const QPoint strip = card->mapTo(&w.root, QPoint(8, handle->height() / 2));
    QCOMPARE(shot.pixelColor(strip), QColor(Qt::red));
    QVERIFY(shot.pixelColor(card->mapTo(&w.root, QPoint(8, 0))) != QColor(Qt::green));
    // Below the strip the scrolled content shows as it is.
    QCOMPARE(shot.pixelColor(strip + QPoint(0, handle->height())), QColor(Qt::green));
  }

  // Esc, the barrier and the host's own dismissal answer what the overlay says they answer.
  void dismissAnswer() {
    for (int way = 0; way < 3; ++way) {
      Outcome out;
      UiWindow w;
      OverlayOptions o;
      o.sheet = true;
      o.dismissAnswer = [] { return QVariant(QString("kept")); };
      auto* content = new QLineEdit;
      auto t = awaitInto(w.overlays->show(content, o), &out);
      if (way == 0) QTest::keyClick(content, Qt::Key_Escape);
      if (way == 1) QTest::mouseClick(w.overlays->childAt(QPoint(5, 5)), Qt::LeftButton, {}, QPoint(5, 5));
      if (way == 2) QVERIFY(w.overlays->dismissTop());
      QVERIFY(out.done);
      QCOMPARE(out.value.toString(), QString("kept"));
    }
  }

  void closeWithResultAndTypedDialog() {
    std::optional<QString> got;
    bool done = false;
    UiWindow w;
    auto* content = new QWidget;
    auto* ok = new QPushButton("OK", content);
    (new QVBoxLayout(content))->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeOverlay(ok, QVariant(QString("yes"))); });
    auto run = [&]() -> QCoro::Task<> {
      got = co_await showAppDialog<QString>(&w.root, content);
      done = true;
    };
    auto t = run();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(done);
    QCOMPARE(got, std::optional<QString>("yes"));
  }

  // A double click whose first half closes a dialog: its second half does not press what lay
  // under the dialog; a click after it does.
  void secondHalfOfADoubleClickStaysWithTheDialog() {
    UiWindow w;
    auto* under = new QPushButton("under");
    int pressedUnder = 0;
    QObject::connect(under, &QPushButton::clicked, under, [&] { ++pressedUnder; });
    w.nav->push(under);
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    auto* ok = new QPushButton("OK", content);
    ok->setGeometry(0, 0, 200, 100);
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeOverlay(ok, QVariant(true)); });
    Outcome out;
    auto t = awaitInto(w.overlays->show(content, OverlayOptions{}), &out);
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QTRY_VERIFY(ok->isVisible());
    QWindow* window = w.root.windowHandle();
    QVERIFY(window);
    const QPoint at = ok->mapTo(&w.root, ok->rect().center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QVERIFY(out.done);
    QCOMPARE(w.root.childAt(at), under);
    QCOMPARE(pressedUnder, 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, at, 10);
    QCOMPARE(pressedUnder, 1);
  }

  void stackedOverlaysCloseTopFirst() {
    Outcome lower, upper;
    UiWindow w;
    auto t1 = awaitInto(w.overlays->show(new QLineEdit, OverlayOptions{}), &lower);
    auto* top = new QLineEdit;
    auto t2 = awaitInto(w.overlays->show(top, OverlayOptions{true, Qt::black, 0.3, true}), &upper);
    QCOMPARE(w.overlays->topContent(), top);
    QVERIFY(w.overlays->dismissTop());
    QVERIFY(upper.done && !lower.done);
    w.overlays->closeAll();
    QVERIFY(lower.done);
  }

  // A spinner turns only where it can be seen: under a dialog's barrier it holds still, in the top
  // dialog it turns, and it turns again once the dialogs above it have closed.
  void spinnersHoldStillUnderABarrier() {
    Anim::setEnabled(true);
    const auto animationsOff = qScopeGuard([] { Anim::setEnabled(false); });
    Outcome lower, upper;
    UiWindow w;
    auto* page = new QWidget;
    auto* onPage = new Spinner(page);
    w.nav->push(page);
    PaintCounter paints(&w.root);
    // Over a few frames, once the last change's repaint is done.
    const auto turning = [&](const QWidget* s) {
      QTest::qWait(50);
      paints.reset();
      QTest::qWait(150);
      return paints.paintsOf(s) > 0;
    };
    QVERIFY(turning(onPage));

    auto* dialog = new QWidget;
    auto* inDialog = new Spinner(dialog);
    (new QVBoxLayout(dialog))->addWidget(inDialog);
    auto t1 = awaitInto(w.overlays->show(dialog, OverlayOptions{}), &lower);
    QVERIFY(w.overlays->covers(onPage) && !w.overlays->covers(inDialog));
    QTRY_VERIFY(!Anim::anyEndingRunning());
    QVERIFY(turning(inDialog));
    QVERIFY(!turning(onPage));

    auto* top = new QLabel("top");
    auto t2 = awaitInto(w.overlays->show(top, OverlayOptions{}), &upper);
    QTRY_VERIFY(!Anim::anyEndingRunning());
    QVERIFY(w.overlays->covers(inDialog) && !w.overlays->covers(top));
    QVERIFY(!turning(inDialog));

    QVERIFY(w.overlays->dismissTop());
    QVERIFY(turning(inDialog));
    w.overlays->closeAll();
    QVERIFY(!w.overlays->covers(onPage));
    QVERIFY(turning(onPage));
  }

  // A window closed under an open dialog: the screen that awaits it (destroyed with the window,
  // after the host) hears "nothing" only once the window is gone, so its own guard is all it needs.
  void hostGoneAnswersAfterTheWindowHasGone() {
    bool answered = false;
    bool screenAliveAtAnswer = true;
    std::optional<bool> answer = true;
    auto* root = new QWidget;
    root->resize(600, 400);
    auto* host = new OverlayHost(root);
    host->setGeometry(root->rect());
    auto* screen = new QWidget(root);  // a sibling the window destroys after the host
    root->show();
    auto run = [&]() -> QCoro::Task<> {
      QPointer self(screen);
      answer = co_await showAppDialog<bool>(screen, new QLineEdit);
      answered = true;
      screenAliveAtAnswer = bool(self);
    };
    auto t = run();
    QCOMPARE(host->count(), 1);
    delete root;
    QVERIFY(!answered);
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    QVERIFY(answered);
    QVERIFY(!screenAliveAtAnswer);
    QCOMPARE(answer, std::nullopt);
  }

  void tabStaysInsideTheCard() {
    Outcome out;
    UiWindow w;
    auto* outside = new QLineEdit(w.nav);
    outside->setObjectName("outside");
    w.nav->push(page("home"));
    outside->setFocus();
    auto* content = new QWidget;
    auto* a = new QLineEdit(content);
    auto* b = new QLineEdit(content);
    auto* lay = new QVBoxLayout(content);
    lay->addWidget(a);
    lay->addWidget(b);
    auto t = awaitInto(w.overlays->show(content, OverlayOptions{}), &out);
    QApplication::setActiveWindow(&w.root);
    QTRY_VERIFY(a->hasFocus());
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(a->hasFocus() || b->hasFocus());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(a->hasFocus() || b->hasFocus());
  }
};

class SnackBarTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void queuedOneAtATime() {
    QWidget root;
    root.resize(800, 600);
    root.show();
    SnackBarHost host(&root);
    host.show("first", SnackKind::Notice, 150);
    host.show("second", SnackKind::Error, 150);
    QCOMPARE(host.currentText(), QString("first"));
    QCOMPARE(host.queued(), 1);
    QTRY_COMPARE(host.currentText(), QString("second"));
    QTRY_COMPARE(host.currentText(), QString());
    // A floating bar sits at the bottom, inside the window.
    host.show("third");
    auto* bar = root.findChild<QWidget*>("snackBar");
    QVERIFY(bar);
    QCOMPARE(bar->geometry().bottom(), root.height() - 16 - 1);
    host.clear();
    QCOMPARE(host.currentText(), QString());
  }
};

// The one table of date words every chart, list and calendar uses.
class DateTextTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void everyNameOfTheYearAndWeek() {
    const QStringList months{"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
    const QStringList shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
      QCOMPARE(DateText::longMonth(m), months[m - 1]);
      QCOMPARE(DateText::shortMonth(m), shortMonths[m - 1]);
    }
    const QStringList days{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const QStringList shortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 1; d <= 7; ++d) {
      QCOMPARE(DateText::longWeekday(d), days[d - 1]);
      QCOMPARE(DateText::shortWeekday(d), shortDays[d - 1]);
    }
  }
  void outOfRangeIsEmptyNotACrash() {
    // An invalid QDate answers month 0 and weekday 0.
    QCOMPARE(DateText::shortMonth(QDate().month()), QString());
    QCOMPARE(DateText::longMonth(13), QString());
    QCOMPARE(DateText::shortWeekday(QDate().dayOfWeek()), QString());
    QCOMPARE(DateText::longWeekday(8), QString());
  }
  void dayAndClock() {
    QCOMPARE(DateText::monthDay(QDate(2025, 9, 4)), QString("Sep 4"));
    QCOMPARE(DateText::monthDay(QDate(2025, 12, 31)), QString("Dec 31"));
    QCOMPARE(DateText::hourMinute(QTime(9, 5)), QString("09:05"));
    QCOMPARE(DateText::hourMinute(QTime(23, 59, 59)), QString("23:59"));
    QCOMPARE(DateText::twoDigits(7), QString("07"));
    QCOMPARE(DateText::twoDigits(0), QString("00"));
    QCOMPARE(DateText::twoDigits(31), QString("31"));
  }
};

// A widget that asks for a size and takes any.
class HintedItem : public QWidget {
 public:
  HintedItem(QSize hint, QWidget* parent) : QWidget(parent), m_hint(hint) {}
  QSize sizeHint() const override { return m_hint; }

 private:
  QSize m_hint;
};

// Items at their own widths, wrapping when the next would not fit.
class FlowLayoutTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void wraps_data() {
    QTest::addColumn<QList<int>>("widths");  // of 20-pixel-high items, 8 pixels apart
    QTest::addColumn<int>("width");          // of the row
    QTest::addColumn<QList<QPoint>>("at");
    QTest::addColumn<int>("height");
    QTest::newRow("one row") << QList<int>{50, 60, 70} << 300 << QList<QPoint>{{0, 0}, {58, 0}, {126, 0}} << 20;
    QTest::newRow("exactly full") << QList<int>{50, 60} << 118 << QList<QPoint>{{0, 0}, {58, 0}} << 20;
    QTest::newRow("one pixel short") << QList<int>{50, 60} << 117 << QList<QPoint>{{0, 0}, {0, 28}} << 48;
    QTest::newRow("three rows") << QList<int>{100, 100, 100} << 150
                                << QList<QPoint>{{0, 0}, {0, 28}, {0, 56}} << 76;
    QTest::newRow("wider than the row") << QList<int>{40, 400, 40} << 200
                                        << QList<QPoint>{{0, 0}, {0, 28}, {0, 56}} << 76;
  }
  void wraps() {
    QFETCH(QList<int>, widths);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, at);
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    QList<QWidget*> items;
    for (int w : widths) {
      auto* item = new HintedItem(QSize(w, 20), &host);
      flow->addWidget(item);
      items << item;
    }
    QTEST(flow->heightForWidth(width), "height");
    flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->pos(), at[i]);
      QCOMPARE(items[i]->width(), std::min(widths[i], width));
    }
  }

  // Items of 50×20, 60×30 and 100×10 in a row 118 wide, 8 apart: two on the first line.
  void mixedHeights_data() {
    QTest::addColumn<int>("runGap");  // < 0: the same as across
    QTest::addColumn<bool>("bottom");
    QTest::addColumn<QList<QPoint>>("at");
    QTest::addColumn<int>("height");
    QTest::newRow("tops lined up") << -1 << false << QList<QPoint>{{0, 0}, {58, 0}, {0, 38}} << 48;
    QTest::newRow("rows closer") << 4 << false << QList<QPoint>{{0, 0}, {58, 0}, {0, 34}} << 44;
    QTest::newRow("bottoms lined up") << -1 << true << QList<QPoint>{{0, 10}, {58, 0}, {0, 38}} << 48;
    QTest::newRow("bottoms, rows closer") << 4 << true << QList<QPoint>{{0, 10}, {58, 0}, {0, 34}} << 44;
  }
  void mixedHeights() {
    QFETCH(int, runGap);
    QFETCH(bool, bottom);
    QFETCH(QList<QPoint>, at);
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    if (runGap >= 0) flow->setRunSpacing(runGap);
    flow->setAlignBottom(bottom);
    QList<QWidget*> items;
    for (QSize size : {QSize(50, 20), QSize(60, 30), QSize(100, 10)}) {
      auto* item = new HintedItem(size, &host);
      flow->addWidget(item);
      items << item;
    }
    QTEST(flow->heightForWidth(118), "height");
    flow->setGeometry(QRect(0, 0, 118, flow->heightForWidth(118)));
    for (int i = 0; i < items.size(); ++i) QCOMPARE(items[i]->pos(), at[i]);
  }
};

// A view's data: what is drawn in each state, and a quiet reload that keeps the old value.
class LoadStateTest : public QObject {
  Q_OBJECT
 private:
  static QString drawn(const LoadState<QStringList>& s) {
    QString out;
    s.draw([&] { out = "spinner"; }, [&](const QString& e) { out = "failure: " + e; },
           [&](const QStringList& v) { out = v.isEmpty() ? QStringLiteral("empty") : v.join(','); });
    return out;
  }

 private slots:
  // Each verb does one act: what is drawn, whether a read is out, and whether the first read's answer
  // would still be taken.
  void drawsOnlyWhatLoaded_data() {
    // begin, quiet, afresh, forget, outdate, fail:<text>, failForgetting:<text>, ok:<a,b> or ok:
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<bool>("firstCurrent");
    QTest::newRow("first load") << QStringList{"begin"} << "spinner" << false << true << true;
    QTest::newRow("first load failed") << QStringList{"begin", "fail:Offline"} << "failure: Offline" << false
                                       << false << true;
    QTest::newRow("loaded empty") << QStringList{"begin", "ok:"} << "empty" << true << false << true;
    QTest::newRow("loaded") << QStringList{"begin", "ok:a,b"} << "a,b" << true << false << true;
    QTest::newRow("quiet reload keeps the old rows") << QStringList{"begin", "ok:a", "begin"} << "a" << false << true
                                                     << false;
    QTest::newRow("failed refresh keeps the old rows") << QStringList{"begin", "ok:a", "begin", "fail:x"} << "a"
                                                       << false << false << false;
    QTest::newRow("failure, then retry loads") << QStringList{"begin", "fail:x", "begin", "ok:b"} << "b" << true
                                               << false << false;
    QTest::newRow("failed, nothing kept") << QStringList{"begin", "ok:a", "quiet", "failForgetting:gone"}
                                          << "failure: gone" << false << false << false;
    QTest::newRow("forget starts no read") << QStringList{"begin", "ok:a", "forget"} << "spinner" << false << false
                                           << false;
    QTest::newRow("forget drops the read out") << QStringList{"begin", "forget"} << "spinner" << false << false
                                               << false;
    QTest::newRow("a read of another subject") << QStringList{"begin", "ok:a", "afresh"} << "spinner" << false
                                               << true << false;
    QTest::newRow("outdate drops the read out") << QStringList{"begin", "ok:a", "quiet", "outdate"} << "a" << true
                                                << false << false;
  }
  void drawsOnlyWhatLoaded() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(bool, loaded);
    QFETCH(bool, reading);
    QFETCH(bool, firstCurrent);
    LoadState<QStringList> s;
    std::optional<int> first;
    for (const QString& step : steps) {
      int number = 0;
      if (step == "begin")
        number = s.begin();
      else if (step == "quiet")
        number = s.beginQuiet();
      else if (step == "afresh")
        number = s.beginAfresh();
      else if (step == "forget")
        s.forget();
      else if (step == "outdate")
        s.outdate();
      else if (step.startsWith("failForgetting:"))
        s.failForgetting(step.section(':', 1));
      else if (step.startsWith("fail:"))
        s.fail(step.section(':', 1));
      else
        s.succeed(step.mid(3).isEmpty() ? QStringList{} : step.mid(3).split(','));
      if (number && !first) first = number;
    }
    QCOMPARE(drawn(s), shown);
    QCOMPARE(s.isLoaded(), loaded);
    QCOMPARE(s.value() != nullptr, loaded);
    QCOMPARE(s.isReading(), reading);
    QVERIFY(first);
    QCOMPARE(s.isCurrent(*first), firstCurrent);
  }

  void laterLoadsSupersedeEarlierOnes() {
    LoadState<int> s;
    const int first = s.begin();
    const int second = s.begin();
    QVERIFY(!s.isCurrent(first));
    QVERIFY(s.isCurrent(second));
  }

  // A further page follows the list it was asked for: asked while a read of the whole list was out,
  // it is dropped once that read brings a new list (the page would land after the new first page),
  // and kept when that read fails (the old list stays shown).
  void aFurtherPageFollowsItsList_data() {
    QTest::addColumn<bool>("listRead");
    QTest::newRow("the list read again") << true;
    QTest::newRow("the list's read failed") << false;
  }
  void aFurtherPageFollowsItsList() {
    QFETCH(bool, listRead);
    LoadState<QStringList> s;
    s.begin();
    s.succeed({"a"});
    const int quiet = s.beginQuiet();
    const int page = s.beginMore();
    QVERIFY(s.isCurrent(quiet));
    if (listRead)
      s.succeed({"b"});
    else
      s.fail("Offline");
    QCOMPARE(s.isMoreCurrent(page), !listRead);
    QCOMPARE(s.isReadingMore(), !listRead);
  }

  // A write whose answer is the whole value outranks every read asked before it answered, and of two
  // writes the one sent later stands, whatever order they answer in; its answer ends a doubt.
  void aWritesAnswerOutranksOlderAnswers_data() {
    // read (a quiet read is asked), readAnswers:<a,b> (taken only while current), write<k> (sent),
    // wrote<k>:<a,b> (its answer), fail:<text>, ok:<a,b>
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("reading");
    QTest::newRow("a read out when the write answers is dropped")
        << QStringList{"ok:a", "read", "write1", "wrote1:a,b", "readAnswers:a"} << "a,b" << false << false;
    QTest::newRow("a read asked after the write was sent, answered first")
        << QStringList{"ok:a", "write1", "read", "readAnswers:c", "wrote1:a,b"} << "a,b" << false << false;
    QTest::newRow("a read asked after the write answered is taken")
        << QStringList{"ok:a", "write1", "wrote1:a,b", "read", "readAnswers:c"} << "c" << false << false;
    QTest::newRow("an older write answering late changes nothing")
        << QStringList{"ok:a", "write1", "write2", "wrote2:b", "wrote1:a,c"} << "b" << false << false;
    QTest::newRow("writes answering in the order sent")
        << QStringList{"ok:a", "write1", "write2", "wrote1:a,c", "wrote2:b"} << "b" << false << false;
    QTest::newRow("a write's answer ends a doubt")
        << QStringList{"ok:a", "write1", "fail:unsure", "read", "wrote1:b"} << "b" << false << false;
    QTest::newRow("a write sent counts as no read") << QStringList{"ok:a", "write1"} << "a" << false << false;
  }
  void aWritesAnswerOutranksOlderAnswers() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(bool, stale);
    QFETCH(bool, reading);
    LoadState<QStringList> s;
    s.begin();
    int read = 0;
    QMap<QString, int> writes;
    for (const QString& step : steps) {
      const QString arg = step.section(':', 1);
      const QStringList value = arg.isEmpty() ? QStringList{} : arg.split(',');
      if (step == "read") {
        read = s.beginQuiet();
      } else if (step.startsWith("readAnswers:")) {
        if (s.isCurrent(read)) s.succeed(value);
      } else if (step.startsWith("wrote")) {
        const QString key = step.section(':', 0, 0).mid(5);
        QVERIFY(writes.contains(key));
        const bool taken = s.succeedWrite(writes[key], value);
        QCOMPARE(s.lastValue() && *s.lastValue() == value, taken);
      } else if (step.startsWith("write")) {
        writes[step.mid(5)] = s.beginWrite();
      } else if (step.startsWith("fail:")) {
        s.fail(arg);
      } else {
        s.succeed(value);
      }
    }
    QCOMPARE(drawn(s), shown);
    QCOMPARE(s.isStale(), stale);
    QCOMPARE(s.isReading(), reading);
  }
};

// What a host asks of the views it shows again: each visible one that refreshes quietly, once.
class QuietRefreshTest : public QObject {
  Q_OBJECT
  struct View : QWidget, QuietRefresh {
    explicit View(QWidget* parent = nullptr) : QWidget(parent) {}
    int asked = 0;
    void refreshQuietly() override { ++asked; }
  };

 private slots:
  void asksEveryShownViewOnce() {
    QWidget root;
    auto* tab = new View(&root);
    auto* card = new View(new QWidget(tab));
    auto* hidden = new View(tab);
    hidden->hide();
    auto* inHidden = new View(hidden);
    auto* plain = new QWidget(tab);
    Q_UNUSED(plain);
    root.show();
    refreshShownAgain(tab);
    QCOMPARE(tab->asked, 1);
    QCOMPARE(card->asked, 1);
    QCOMPARE(hidden->asked, 0);
    QCOMPARE(inHidden->asked, 0);
  }
};

namespace {
// Stripes of black and white, or all white: a sharp pattern a blur must smooth.
class StripesUnder : public QWidget {
 public:
  using QWidget::QWidget;
  bool plain = false;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (plain) return;
    for (int x = 0; x < width(); x += 8) p.fillRect(QRect(x, 0, 4, height()), Qt::black);
  }
};

// Black on the left half, white on the right.
class HalvesUnder : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
  }
};

// A see-through bar that paints what lies under it, blurred.
class BlurredBar : public QWidget {
 public:
  explicit BlurredBar(QWidget* parent) : QWidget(parent), blur(this) {}
  BackdropBlur blur;

 protected:
  void paintEvent(QPaintEvent* e) override {
    blur.refreshFor(e->region());
    QPainter p(this);
    blur.paint(p);
  }
};

// A button of the bar, repainting itself on hover.
class BarButton : public QWidget {
 public:
  using QWidget::QWidget;
  bool lit = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect().adjusted(4, 4, -4, -4), lit ? Qt::red : Qt::darkRed);
  }
};

// Stripes filling a window, and a blurred bar over them.
struct BarScene {
  QWidget window;
  StripesUnder* under = new StripesUnder(&window);
  BlurredBar* bar = new BlurredBar(&window);
  BarScene() {
    window.resize(320, 200);
    under->setGeometry(window.rect());
    bar->setGeometry(60, 80, 200, 48);
  }
  // Shown, with its first backdrop made.
  bool shown() {
    window.show();
    return QTest::qWaitForWindowExposed(&window) && TestWait::until([&] { return bar->blur.refreshes() > 0; }, 5000);
  }
};
}  // namespace

// The blurred backdrop of a floating bar: what lies under it shows smoothed, it follows what
// changes under it, and an idle window grabs nothing.
class BackdropBlurTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void blursWhatLiesUnderAndFollowsIt() {
    BarScene scene;
    StripesUnder* under = scene.under;
    BlurredBar* bar = scene.bar;
    QVERIFY(scene.shown());
    // The stripes come out as an even grey, nowhere near black or white.
    const QImage shown = bar->grab().toImage();
    for (int x = 20; x < 180; x += 3) {
      const int grey = qGray(shown.pixel(x, 24));
      QVERIFY2(grey > 70 && grey < 190, qPrintable(QString("x %1: %2").arg(x).arg(grey)));
    }
    // Idle: nothing repaints, so nothing is grabbed.
    const int settled = bar->blur.refreshes();
    QTest::qWait(300);
    QCOMPARE(bar->blur.refreshes(), settled);
    // What lies under changes: the bar shows the change.
    under->plain = true;
    under->update();
    QTRY_VERIFY(bar->blur.refreshes() > settled);
    // The stripes gone, the backdrop the repaint made turns white, and the bar shows it.
    const auto middleGrey = [bar] {
      const QImage& backdrop = bar->blur.image();
      return qGray(backdrop.pixel(backdrop.width() / 2, backdrop.height() / 2));
    };
    QTRY_VERIFY(middleGrey() > 245);
    QVERIFY(qGray(bar->grab().toImage().pixel(100, 24)) > 245);
  }

  // The backdrop shows what lies right under each part of the bar wherever the bar sits in its
  // window, also when it sits in a see-through container of its own or over a see-through widget
  // (as the dock does, over its shadow).
  void showsWhatLiesUnderEachPart_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("contained");
    QTest::addColumn<bool>("overSeeThrough");
    QTest::newRow("near the top") << QPoint(100, 40) << false << false;
    QTest::newRow("at the foot") << QPoint(100, 540) << false << false;
    QTest::newRow("in a container at the foot") << QPoint(100, 540) << true << false;
    QTest::newRow("over a see-through widget") << QPoint(100, 540) << false << true;
  }
  void showsWhatLiesUnderEachPart() {
    QFETCH(QPoint, at);
    QFETCH(bool, contained);
    QFETCH(bool, overSeeThrough);
    // Black on the left half of the window, white on the right; the bar straddles the border.
    QWidget window;
    window.resize(400, 600);
    auto* under = new HalvesUnder(&window);
    under->setGeometry(window.rect());
    QWidget* holder = &window;
    if (contained) {
      holder = new QWidget(&window);
      holder->setGeometry(0, 400, 400, 200);
      at -= holder->pos();
    }
    if (overSeeThrough) (new QWidget(holder))->setGeometry(QRect(at, QSize(200, 48)).adjusted(-30, -30, 30, 30));
    auto* bar = new BlurredBar(holder);
    bar->setGeometry(QRect(at, QSize(200, 48)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(TestWait::until([&] { return bar->blur.refreshes() > 0; }, 5000));
    const QImage shown = bar->grab().toImage();
    // 80 px (four blur radii) either side of the border: black on the left, white on the right.
    for (int y : {4, 24, 44}) {
      QVERIFY2(qGray(shown.pixel(20, y)) < 30, qPrintable(QString("left, y %1: %2").arg(y).arg(qGray(shown.pixel(20, y)))));
      QVERIFY2(qGray(shown.pixel(180, y)) > 225, qPrintable(QString("right, y %1: %2").arg(y).arg(qGray(shown.pixel(180, y)))));
    }
    // At the border itself the two blend.
    const int middle = qGray(shown.pixel(100, 24));
    QVERIFY2(middle > 70 && middle < 190, qPrintable(QString::number(middle)));
  }

  // A bar's own button repainting (its hover) grabs nothing: what lies under has not changed. A
  // change under the bar, or the bar moved, grabs again.
  void ownButtonRepaintGrabsNothing() {
    BarScene scene;
    StripesUnder* under = scene.under;
    BlurredBar* bar = scene.bar;
    auto* button = new BarButton(bar);
    button->setGeometry(10, 6, 36, 36);
    QVERIFY(scene.shown());
    QTest::qWait(100);
    const int settled = bar->blur.refreshes();
    for (int i = 0; i < 5; ++i) {
      button->lit = !button->lit;
      button->repaint();
    }
    QTest::qWait(50);
    QCOMPARE(bar->blur.refreshes(), settled);
    under->update();
    QTRY_VERIFY(bar->blur.refreshes() > settled);
    const int again = bar->blur.refreshes();
    bar->move(40, 80);
    QTRY_VERIFY(bar->blur.refreshes() > again);
  }

  // The blur itself: a lone bright pixel spreads into a smooth hill, its light kept.
  void blurSpreadsEvenly() {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    image.setPixel(20, 20, qRgb(255, 255, 255));
    BackdropBlur::blur(image, 3);
    const int centre = qRed(image.pixel(20, 20));
    QVERIFY(centre > 0 && centre < 255);
    QVERIFY(qRed(image.pixel(23, 20)) > 0);
    // Alike in every direction, to a rounding.
    QVERIFY(std::abs(qRed(image.pixel(22, 20)) - qRed(image.pixel(18, 20))) <= 1);
    QVERIFY(std::abs(qRed(image.pixel(20, 22)) - qRed(image.pixel(22, 20))) <= 1);
    QVERIFY(qRed(image.pixel(21, 20)) <= centre);
  }
};

TAVLEN_TEST(FutureTest);
TAVLEN_TEST(BackdropBlurTest);
TAVLEN_TEST(LoadStateTest);
TAVLEN_TEST(QuietRefreshTest);
TAVLEN_TEST(NavigatorTest);
TAVLEN_TEST(OverlayTest);
TAVLEN_TEST(SnackBarTest);
TAVLEN_TEST(DateTextTest);
TAVLEN_TEST(FlowLayoutTest);
#include "test_ui_layer.moc"
