// The keyboard across the window's layers: the focus goes back to what opened a dialog, a sheet or
// a pushed page, however it closes; every button, row and card acts on Enter as on Space; a
// control that takes the focus is scrolled into view.
#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "fixture.h"
#include "test_main.h"
#include "test_wait.h"
#include "test_window.h"
#include "ui/icons.h"
#include "ui/dialog_body.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/pressable.h"
#include "ui/focus/into_view.h"
#include "widgets/account/settings_row.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/page_header.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/switch.h"

namespace {
// A column that fills w to its edges.
QVBoxLayout* edgeToEdgeColumn(QWidget* w) {
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  return column;
}

// host filled by area, the focus kept in view above a dock whose top is at dockTop, shown and
// active; whether it came up.
bool showWithDock(QWidget& host, QWidget* area, int dockTop) {
  edgeToEdgeColumn(&host)->addWidget(area);
  keepFocusInView(&host, [dockTop] { return std::pair{0, dockTop}; });
  host.show();
  QApplication::setActiveWindow(&host);
  if (!QTest::qWaitForWindowActive(&host)) return false;
  TestWait::settled();
  return true;
}

// A page with three buttons in a column; the middle one opens what the test asks for.
struct OpenerPage {
  QWidget* page;
  Button* before;
  QPointer<Button> opener;
  Button* after;
  QVBoxLayout* column;
};

OpenerPage openerPage(Navigator* nav) {
  auto* page = new QWidget;
  page->setObjectName("openerPage");
  auto* column = new QVBoxLayout(page);
  auto* before = new Button("Before", Button::Variant::Outlined, page);
  auto* opener = new Button("Open", Button::Variant::Filled, page);
  opener->setObjectName("opener");
  auto* after = new Button("After", Button::Variant::Outlined, page);
  after->setObjectName("after");
  column->addWidget(before);
  column->addWidget(opener);
  column->addWidget(after);
  column->addStretch(1);
  nav->push(page);
  return {page, before, opener, after, column};
}

// A dialog's content: a field, Cancel and a close mark (both dismiss it), and Save (closes it with
// its answer, as a finished write does).
QWidget* dialogContent() {
  auto* content = new QWidget;
  content->setFixedSize(320, 200);
  auto* lay = new QVBoxLayout(content);
  auto* close = new IconButton(MI::close, 18, IconButton::faint(0.5), "Close", content);
  close->setObjectName("closeMark");
  auto* field = new QLineEdit(content);
  auto* cancel = new Button("Cancel", Button::Variant::Outlined, content);
  cancel->setObjectName("cancel");
  auto* save = new Button("Save", Button::Variant::Filled, content);
  save->setObjectName("save");
  lay->addWidget(close);
  lay->addWidget(field);
  lay->addWidget(cancel);
  lay->addWidget(save);
  QObject::connect(close, &QAbstractButton::clicked, content, [content] { dismissOverlay(content); });
  QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { dismissOverlay(content); });
  QObject::connect(save, &QAbstractButton::clicked, content, [content] { closeOverlay(content, true); });
  return content;
}

// What the opener's owner does when the dialog has answered.
enum class Afterwards { Nothing, HideAWhile, Rebuild, Remove, DisabledThrough };

QCoro::Task<> openDialog(OverlayHost* host, OpenerPage p, Afterwards then, bool* answered) {
  // Held from the press until what it started has been read again (a checkout and its sheet).
  if (then == Afterwards::DisabledThrough) p.opener->setEnabled(false);
  co_await host->show(dialogContent(), OverlayOptions{});
  *answered = true;
  switch (then) {
    case Afterwards::Nothing:
      break;
    case Afterwards::DisabledThrough: {
      QPointer<Button> opener = p.opener;
      QTimer::singleShot(60, opener, [opener] { opener->setEnabled(true); });
      break;
    }
    case Afterwards::HideAWhile: {
      // A spinner takes its place while the state is read again.
      QPointer<Button> opener = p.opener;
      opener->hide();
      QTimer::singleShot(60, opener, [opener] { opener->show(); });
      break;
    }
    case Afterwards::Rebuild: {
      const int at = p.column->indexOf(p.opener);
      p.opener->hide();
      p.opener->deleteLater();
      auto* again = new Button("Open", Button::Variant::Filled, p.page);
      again->setObjectName("opener");
      p.column->insertWidget(at, again);
      break;
    }
    case Afterwards::Remove:
      p.opener->hide();
      p.opener->deleteLater();
      break;
  }
}

QWidget* focused() { return QApplication::focusWidget(); }

// Pushes a page with a field and a back arrow (its goBack).
QWidget* pushedPage() {
  auto* page = new QWidget;
  page->setObjectName("pushed");
  auto* lay = new QVBoxLayout(page);
  auto* back = new Button("Back", Button::Variant::Text, page);
  back->setObjectName("back");
  auto* field = new QLineEdit(page);
  field->setObjectName("pushedField");
  auto* save = new Button("Save", Button::Variant::Filled, page);
  save->setObjectName("save");
  lay->addWidget(back);
  lay->addWidget(field);
  lay->addWidget(save);
  QObject::connect(back, &QAbstractButton::clicked, page, [page] { Navigator::of(page)->goBack(); });
  QObject::connect(save, &QAbstractButton::clicked, page, [page] { Navigator::of(page)->pop(true); });
  return page;
}
}  // namespace

class FocusReturnTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Every way a dialog closes gives the focus back to its opener, with the ring when the keyboard
  // opened it; an opener hidden meanwhile gets it once it shows again (nothing else rings in
  // between), one rebuilt in its place gets it, and with the opener gone the page holds it.
  void dialogGivesTheFocusBack_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("then");
    const QStringList closes{"Esc", "Cancel", "close mark", "after a write", "barrier"};
    for (bool keyboard : {true, false})
      for (const QString& close : closes) {
        const char* how = keyboard ? "keyboard" : "mouse";
        QTest::addRow("%s, %s", how, qPrintable(close)) << keyboard << close << int(Afterwards::Nothing);
      }
    for (const QString& close : {QString("Esc"), QString("after a write")}) {
      QTest::addRow("keyboard, %s, opener hidden a while", qPrintable(close))
          << true << close << int(Afterwards::HideAWhile);
      QTest::addRow("keyboard, %s, opener rebuilt", qPrintable(close)) << true << close << int(Afterwards::Rebuild);
      QTest::addRow("keyboard, %s, opener gone", qPrintable(close)) << true << close << int(Afterwards::Remove);
      QTest::addRow("keyboard, %s, opener disabled throughout", qPrintable(close))
          << true << close << int(Afterwards::DisabledThrough);
    }
  }
  void dialogGivesTheFocusBack() {
    QFETCH(bool, byKeyboard);
    QFETCH(QString, close);
    QFETCH(int, then);
    bool answered = false;
    TestWindow w(800, 600);
    QApplication::setActiveWindow(&w.root);
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
    OpenerPage p = openerPage(w.nav);
    QObject::connect(p.opener, &QAbstractButton::clicked, p.page, [&, p, then] {
      openDialog(w.overlays, p, Afterwards(then), &answered);
    });
    if (byKeyboard) {
      p.before->setFocus(Qt::TabFocusReason);
      QTest::keyClick(p.before, Qt::Key_Tab);
      QCOMPARE(focused(), p.opener);
      QTest::keyClick(p.opener, Qt::Key_Space);
    } else {
      QTest::mouseClick(p.opener, Qt::LeftButton);
    }
    QCOMPARE(w.overlays->count(), 1);
    QWidget* content = w.overlays->topContent();
    QTRY_VERIFY(content->isAncestorOf(focused()));
    // Whatever the ring falls on once the dialog goes, the test sees it.
    QStringList ringed;
    const auto watchRings = [&] {
      return connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
        if (auto* pressable = qobject_cast<Pressable*>(now); pressable && pressable->keyboardFocused())
          ringed << now->objectName();
      });
    };
    QMetaObject::Connection watch;
    if (close == "Esc") {
      watch = watchRings();
      QTest::keyClick(focused(), Qt::Key_Escape);
    } else if (close == "barrier") {
      watch = watchRings();
      QWidget* barrier = w.overlays->childAt(QPoint(5, 5));
      QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      const QString name = close == "Cancel" ? "cancel" : close == "close mark" ? "closeMark" : "save";
      auto* button = child<QAbstractButton>(content, name);
      // Pressed the way the dialog was opened.
      if (byKeyboard) {
        button->setFocus(Qt::TabFocusReason);
        watch = watchRings();
        QTest::keyClick(button, Qt::Key_Return);
      } else {
        watch = watchRings();
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
    QVERIFY(answered);
    QCOMPARE(w.overlays->count(), 0);
    switch (Afterwards(then)) {
      case Afterwards::Nothing:
      case Afterwards::HideAWhile:
      case Afterwards::DisabledThrough:
        QTRY_COMPARE(focused(), p.opener);
        QCOMPARE(p.opener->keyboardFocused(), byKeyboard);
        break;
      case Afterwards::Rebuild: {
        QTRY_VERIFY(focused() && focused() != p.opener.data() && focused()->objectName() == "opener");
        QVERIFY(static_cast<Pressable*>(focused())->keyboardFocused());
        break;
      }
      case Afterwards::Remove:
        QTRY_VERIFY(!p.opener);
        QCOMPARE(focused(), p.page);
        break;
    }
    disconnect(watch);
    // The ring went nowhere else on the way (the next control in the chain, say).
    for (const QString& r : ringed) QVERIFY2(r == "opener", qPrintable(r));
  }

  // A page pushed from a control: back by Esc, by its back arrow or after a write, the focus is on
  // that control again, with its ring when the keyboard pushed the page.
  void pushedPageGivesTheFocusBack_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QString>("back");
    for (bool keyboard : {true, false})
      for (const QString& back : {QString("Esc"), QString("back arrow"), QString("after a write")})
        QTest::addRow("%s, %s", keyboard ? "keyboard" : "mouse", qPrintable(back)) << keyboard << back;
  }
  void pushedPageGivesTheFocusBack() {
    QFETCH(bool, byKeyboard);
    QFETCH(QString, back);
    TestWindow w(800, 600);
    QApplication::setActiveWindow(&w.root);
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
    OpenerPage p = openerPage(w.nav);
    QObject::connect(p.opener, &QAbstractButton::clicked, p.page, [&w] { w.nav->push(pushedPage()); });
    if (byKeyboard) {
      p.opener->setFocus(Qt::TabFocusReason);
      QTest::keyClick(p.opener, Qt::Key_Return);
    } else {
      QTest::mouseClick(p.opener, Qt::LeftButton);
    }
    QCOMPARE(w.nav->depth(), 2);
    QWidget* page = w.nav->currentPage();
    child<QWidget>(page, "pushedField")->setFocus(Qt::MouseFocusReason);
    if (back == "Esc") {
      QTest::keyClick(focused(), Qt::Key_Escape);
    } else {
      auto* button = child<QAbstractButton>(page, back == "back arrow" ? "back" : "save");
      if (byKeyboard) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
      } else {
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
    QCOMPARE(w.nav->depth(), 1);
    QCOMPARE(focused(), p.opener);
    QCOMPARE(p.opener->keyboardFocused(), byKeyboard);
  }
};

class EnterSpaceTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Every clickable thing of the kit and the shared rows acts once on Enter, on the keypad's Enter
  // and on Space; a busy button on none of them; a key with a modifier is not a press.
  void pressesOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    const QStringList kinds{"filled button", "text button", "link button", "icon button", "chip", "switch",
                            "settings row", "dialog icon button", "header action"};
    for (const QString& kind : kinds) {
      QTest::addRow("%s, Enter", qPrintable(kind)) << kind << int(Qt::Key_Return) << 0 << 1;
      QTest::addRow("%s, keypad Enter", qPrintable(kind)) << kind << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
      QTest::addRow("%s, Space", qPrintable(kind)) << kind << int(Qt::Key_Space) << 0 << 1;
      QTest::addRow("%s, Ctrl+Enter", qPrintable(kind)) << kind << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    }
    QTest::addRow("busy button, Enter") << "busy button" << int(Qt::Key_Return) << 0 << 0;
    QTest::addRow("busy button, Space") << "busy button" << int(Qt::Key_Space) << 0 << 0;
  }
  void pressesOnce() {
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QWidget window;
    window.resize(400, 200);
    auto* lay = new QVBoxLayout(&window);
    QAbstractButton* control = nullptr;
    if (kind == "filled button" || kind == "busy button") {
      auto* b = new Button("New idea", Button::Variant::Filled, &window);
      if (kind == "busy button") b->setBusy(true);
      control = b;
    } else if (kind == "text button") {
      control = new Button("Skip", Button::Variant::Text, &window);
    } else if (kind == "link button") {
      control = new Button("Forgot password?", Button::Variant::Link, &window);
    } else if (kind == "icon button") {
      control = new Button("Refresh", Button::Variant::Icon, &window);
    } else if (kind == "chip") {
      control = new Chip("Long", Chip::choice(), &window);
    } else if (kind == "switch") {
      control = new Switch(&window);
    } else if (kind == "settings row") {
      control = SettingsRow::link(MI::settings, "Contact support", "Open a ticket", [] {});
    } else if (kind == "dialog icon button") {
      control = new IconButton(MI::close, 18, IconButton::faint(0.5), "Close", &window);
    } else if (kind == "header action") {
      control = new PageHeaderAction(MI::add, "New ticket", [] {}, &window);
    }
    QVERIFY(control);
    lay->addWidget(control);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(control, &QAbstractButton::clicked);
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.count(), presses);
  }
};

class FocusInViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A list that holds the focus shows it on its current row: as the arrows move it down the list,
  // that row stays clear of what floats over the page's foot (the dock), not just inside the list's
  // own view, which runs on beneath it. Also where the host with the dock sits inside a host that
  // keeps the focus inside the whole window (a tab host inside the navigator), set up first.
  void currentRowClearOfTheDock_data() {
    QTest::addColumn<bool>("nested");
    QTest::newRow("one host") << false;
    QTest::newRow("inside a host of the whole window") << true;
  }
  void currentRowClearOfTheDock() {
    QFETCH(bool, nested);
    QWidget window;
    window.resize(400, 400);
    auto* host = new QWidget(&window);
    edgeToEdgeColumn(&window)->addWidget(host);
    if (nested) keepFocusInView(&window, [&window] { return std::pair{0, window.height()}; });
    auto* lay = edgeToEdgeColumn(host);
    auto* list = new QListWidget(host);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < 60; ++i) {
      auto* item = new QListWidgetItem(QString("Row %1").arg(i), list);
      item->setSizeHint(QSize(100, 40));
    }
    lay->addWidget(list);
    static constexpr int kDockTop = 300;  // what floats over the last 100 pixels
    keepFocusInView(host, [] { return std::pair{0, kDockTop}; });
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    list->setCurrentRow(0);
    list->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(list, Qt::Key_Down);
      QTRY_VERIFY2(list->viewport()->mapTo(host, list->visualItemRect(list->currentItem()).bottomLeft()).y() <= kDockTop,
                   qPrintable(QString("row %1").arg(list->currentRow())));
    }
  }

  // A control that is disabled while it holds the focus (busy with what it started) parks the focus
  // on what holds it, which shows no focus: the page stays where the user has it, also when that
  // holder runs on below the dock.
  void parkedFocusMovesNoPage() {
    QWidget host;
    host.resize(400, 400);
    auto* lay = edgeToEdgeColumn(&host);
    auto* scroll = new QScrollArea(&host);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addSpacing(150);
    auto* card = new QWidget(body);
    card->setFixedHeight(250);  // runs on below the dock, shorter than the band above it
    auto* inCard = new QVBoxLayout(card);
    auto* busy = new Button("Close all", Button::Variant::Outlined, card);
    inCard->addWidget(busy);
    inCard->addStretch(1);
    column->addWidget(card);
    column->addSpacing(600);
    scroll->setWidget(body);
    lay->addWidget(scroll);
    static constexpr int kDockTop = 300;
    keepFocusInView(&host, [] { return std::pair{0, kDockTop}; });
    host.show();
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    busy->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    const int at = scroll->verticalScrollBar()->value();
    busy->setEnabled(false);
    QVERIFY(!busy->hasFocus());
    QVERIFY(card->isAncestorOf(focused()) || focused() == card);
    TestWait::settled();
    QCOMPARE(scroll->verticalScrollBar()->value(), at);
    // Once it can take the focus again, it has it back, in view.
    busy->setEnabled(true);
    QTRY_COMPARE(focused(), busy);
  }

  // The control the user is on keeps its place on screen as what lies above it in the page grows or
  // shrinks (a line appears, a card grows over frames as it enters, a notice goes), also with the
  // page scrolled to its end, where the range must grow first; what changes below moves nothing; a
  // control the user scrolled out of sight goes with the content, and the view stays where the user
  // put it. A link takes no focus: pressed, it is the one kept; one whose focus is parked on what
  // holds it a while is kept too.
  void theControlKeepsItsPlace_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("atTheEnd");
    QTest::addColumn<QString>("on");
    QTest::addColumn<int>("moves");      // how far the control moves on screen
    QTest::addColumn<bool>("inDialog");  // in a dialog's body, which sizes its content before the content lays it out
    for (bool end : {false, true}) {
      const char* where = end ? ", scrolled to the end" : "";
      for (bool dialog : {false, true}) {
        const char* in = dialog ? ", in a dialog's body" : "";
        QTest::addRow("a line appears above%s%s", where, in) << "line" << end << "focused" << 0 << dialog;
        QTest::addRow("a card grows above over frames%s%s", where, in) << "grow" << end << "focused" << 0 << dialog;
        QTest::addRow("content shrinks above%s%s", where, in) << "shrink" << end << "focused" << 0 << dialog;
      }
    }
    QTest::newRow("content grows below") << "below" << false << "focused" << 0 << false;
    QTest::newRow("scrolled out of sight by the user, a line appears above")
        << "line" << false << "scrolled away" << 44 << false;
    QTest::newRow("a pressed link, a line appears above") << "line" << false << "pressed link" << 0 << false;
    QTest::newRow("the focus parked on what holds it, a line appears above")
        << "line" << false << "parked" << 0 << false;
  }
  void theControlKeepsItsPlace() {
    QFETCH(QString, change);
    QFETCH(bool, atTheEnd);
    QFETCH(QString, on);
    QFETCH(int, moves);
    QFETCH(bool, inDialog);
    QWidget host;
    host.resize(400, 400);
    auto* body = new QWidget;
    auto* column = edgeToEdgeColumn(body);
    column->setSpacing(0);
    // Takes up what the content has to spare, so that a change is laid out at the old size first,
    // the control standing still, and moves it only once the area has sized the content anew.
    auto* top = new QWidget(body);
    top->setMinimumHeight(300);
    top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(top);
    auto* line = new QWidget(body);
    line->setFixedHeight(44);
    line->hide();
    column->addWidget(line);
    auto* card = new QWidget(body);
    card->setFixedHeight(100);
    column->addWidget(card);
    column->addSpacing(200);
    auto* press = new Button("Long", Button::Variant::Filled, body);
    column->addWidget(press);
    auto* link = new Button("Retry", Button::Variant::Link, body);
    column->addWidget(link);
    auto* below = new QWidget(body);
    below->setFixedHeight(atTheEnd ? 8 : 600);
    column->addWidget(below);
    QScrollArea* scroll = nullptr;
    if (inDialog) {
      scroll = new DialogBody(body, &host);
    } else {
      scroll = new QScrollArea(&host);
      scroll->setWidgetResizable(true);
      scroll->setWidget(body);
    }
    edgeToEdgeColumn(&host)->addWidget(scroll);
    static constexpr int kDockTop = 300;
    keepFocusInView(&host, [] { return std::pair{0, kDockTop}; });
    host.show();
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QScrollBar* bar = scroll->verticalScrollBar();
    // Brought into view by the keyboard, the page scrolled on to its end where the row asks.
    press->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    QVERIFY(bar->value() > 0);
    if (atTheEnd) {
      bar->setValue(bar->maximum());
      TestWait::settled();
    }
    QWidget* control = press;
    if (on == "pressed link") {
      control = link;
      QTest::mouseClick(link, Qt::LeftButton);
      QVERIFY(!link->hasFocus());
    } else if (on == "parked") {
      // Busy a while: what holds it keeps the focus for it (as FocusWhileDisabled does).
      body->setFocus(Qt::OtherFocusReason);
      QCOMPARE(focused(), body);
    } else if (on == "scrolled away") {
      // The wheel, turned up until the control is below the view.
      const QPoint at = scroll->viewport()->rect().center();
      for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
      }
      TestWait::settled();
      QVERIFY(press->mapTo(scroll->viewport(), QPoint()).y() > scroll->viewport()->height());
    }
    TestWait::settled();
    const int userAt = bar->value();
    const int before = control->mapTo(&host, QPoint()).y();
    if (change == "line") {
      line->show();
    } else if (change == "grow") {
      for (int h = 120; h <= 180; h += 20) {
        card->setFixedHeight(h);
        TestWait::settled();
      }
    } else if (change == "shrink") {
      card->setFixedHeight(40);
    } else {
      below->setFixedHeight(below->height() + 300);
    }
    TestWait::settled();
    QCOMPARE(control->mapTo(&host, QPoint()).y() - before, moves);
    if (on == "scrolled away") QCOMPARE(bar->value(), userAt);
  }

  // A control that stands partly under the dock: taken by the keyboard, it comes clear of the dock;
  // pressed on the part that shows, it stays under the pointer (a button in a page, a list's row).
  void aPressLeavesWhatShowsWhereItIs_data() {
    QTest::addColumn<bool>("inList");
    QTest::addColumn<bool>("pressed");
    for (bool list : {false, true})
      for (bool press : {true, false})
        QTest::addRow("%s, %s", list ? "a list's row" : "a button", press ? "pressed" : "by the keyboard")
            << list << press;
  }
  void aPressLeavesWhatShowsWhereItIs() {
    QFETCH(bool, inList);
    QFETCH(bool, pressed);
    static constexpr int kDockTop = 300;
    QWidget host;
    host.resize(400, 400);
    QAbstractScrollArea* area = nullptr;
    QWidget* target = nullptr;  // what is pressed or focused
    QRect box;                  // where it stands, in the area's view
    if (inList) {
      auto* list = new QListWidget(&host);
      list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
      for (int i = 0; i < 30; ++i) (new QListWidgetItem(QString("Row %1").arg(i), list))->setSizeHint(QSize(100, 40));
      area = list;
      target = list;
    } else {
      auto* scroll = new QScrollArea(&host);
      scroll->setWidgetResizable(true);
      auto* body = new QWidget;
      auto* column = edgeToEdgeColumn(body);
      column->setSpacing(0);
      column->addSpacing(280);
      auto* button = new Button("Long", Button::Variant::Filled, body);
      button->setFixedHeight(40);
      column->addWidget(button);
      column->addSpacing(600);
      scroll->setWidget(body);
      area = scroll;
      target = button;
    }
    QVERIFY(showWithDock(host, area, kDockTop));
    auto* list = qobject_cast<QListWidget*>(area);
    // Rows 7 (280 to 320) and the button both run on under the dock's top.
    box = list ? list->visualItemRect(list->item(7)) : QRect(target->mapTo(area->viewport(), QPoint()), target->size());
    QVERIFY(box.top() < kDockTop && box.bottom() > kDockTop);
    if (pressed) {
      const QPoint at = list ? box.topLeft() + QPoint(10, 5) : QPoint(10, 5);
      QTest::mouseClick(list ? list->viewport() : target, Qt::LeftButton, {}, at);
    } else {
      if (list) list->setCurrentRow(7);
      target->setFocus(Qt::TabFocusReason);
    }
    QTRY_VERIFY(target->hasFocus());
    if (list) QCOMPARE(list->currentRow(), 7);
    TestWait::settled();
    const int value = area->verticalScrollBar()->value();
    if (pressed)
      QCOMPARE(value, 0);
    else
      QVERIFY2(value >= box.bottom() - kDockTop, qPrintable(QString::number(value)));
  }

  // A control that takes the focus while it is still growing (an entrance that grows it to its
  // height): from the keyboard, it ends whole above the dock as it grows, the page scrolled down
  // only; once the user scrolled (the wheel) or where a press gave it the focus, the view stays
  // where it was, and a control the focus left moves nothing as it grows.
  void aFocusedControlThatGrowsStaysWhole_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("by the keyboard") << "keyboard";
    QTest::newRow("by the keyboard, then the wheel") << "wheel";
    QTest::newRow("by a press") << "press";
    QTest::newRow("by the keyboard, then the focus moved on") << "moved on";
  }
  void aFocusedControlThatGrowsStaysWhole() {
    QFETCH(QString, how);
    static constexpr int kDockTop = 300;
    QWidget host;
    host.resize(400, 400);
    auto* scroll = new QScrollArea(&host);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = edgeToEdgeColumn(body);
    column->setSpacing(0);
    auto* first = new Button("First", Button::Variant::Outlined, body);
    column->addWidget(first);
    column->addSpacing(240);
    auto* growing = new Button("Long", Button::Variant::Filled, body);
    growing->setFixedHeight(2);
    column->addWidget(growing);
    column->addSpacing(600);
    scroll->setWidget(body);
    QVERIFY(showWithDock(host, scroll, kDockTop));
    QScrollBar* bar = scroll->verticalScrollBar();
    if (how == "press") {
      QTest::mouseClick(growing, Qt::LeftButton, {}, QPoint(10, 1));
      QTRY_VERIFY(growing->hasFocus());
    } else {
      growing->setFocus(Qt::TabFocusReason);
    }
    TestWait::settled();
    if (how == "wheel") {
      const QPoint at = scroll->viewport()->rect().center();
      QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(scroll->viewport(), &wheel);
      TestWait::settled();
      QVERIFY(bar->value() > 0);
    } else if (how == "moved on") {
      first->setFocus(Qt::TabFocusReason);
      TestWait::settled();
    }
    const int before = bar->value();
    // Still short of the dock's top before it grows.
    QVERIFY(growing->mapTo(&host, QPoint()).y() + 2 < kDockTop - kFocusMargin);
    for (int h = 20; h <= 100; h += 20) {
      growing->setFixedHeight(h);
      TestWait::settled();
    }
    QVERIFY(TestWait::atRest([&] { return std::optional<int>(bar->value()); }, 100));
    const int top = growing->mapTo(&host, QPoint()).y();
    if (how == "keyboard") {
      QVERIFY2(top >= 0 && top + growing->height() <= kDockTop,
               qPrintable(QString("at %1, %2 high").arg(top).arg(growing->height())));
      QVERIFY(bar->value() > before);
    } else {
      QCOMPARE(bar->value(), before);
    }
  }

  // A page with a bar pinned above its list: Tab from the bar into a list scrolled past its first
  // control, Shift+Tab back from below, and a control focused by code all end inside the list's
  // view, clear of its edges, on a page pushed on the navigator.
  void focusedControlsComeIntoView_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Tab from the pinned bar") << "tab";
    QTest::newRow("Shift+Tab from below the list") << "backtab";
    QTest::newRow("focused by code") << "code";
  }
  void focusedControlsComeIntoView() {
    QFETCH(QString, how);
    TestWindow w(600, 400);
    QApplication::setActiveWindow(&w.root);
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pinned = new Button("Pinned", Button::Variant::Outlined, page);
    column->addWidget(pinned);
    auto* scroll = new QScrollArea(page);
    scroll->setFocusPolicy(Qt::ClickFocus);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    QList<Switch*> switches;
    for (int i = 0; i < 20; ++i) {
      switches << new Switch(body);
      switches.last()->setObjectName(QString("switch%1").arg(i));
      list->addWidget(switches.last());
      list->addSpacing(24);
    }
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    auto* below = new Button("Below", Button::Variant::Outlined, page);
    column->addWidget(below);
    w.nav->push(page);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QWidget* target = nullptr;
    if (how == "tab") {
      // Scrolled down: the first switch is above the view, under the pinned bar.
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      pinned->setFocus(Qt::TabFocusReason);
      QTest::keyClick(pinned, Qt::Key_Tab);
      target = switches.first();
    } else if (how == "backtab") {
      scroll->verticalScrollBar()->setValue(0);
      below->setFocus(Qt::TabFocusReason);
      QTest::keyClick(below, Qt::Key_Backtab);
      target = switches.last();
    } else {
      scroll->verticalScrollBar()->setValue(0);
      target = switches[14];
      target->setFocus(Qt::OtherFocusReason);
    }
    QCOMPARE(focused(), target);
    const auto inView = [&] {
      const int top = target->mapTo(scroll->viewport(), QPoint(0, 0)).y();
      return top >= 0 && top + target->height() <= scroll->viewport()->height();
    };
    QTRY_VERIFY2(inView(), qPrintable(QString::number(target->mapTo(scroll->viewport(), QPoint(0, 0)).y())));
  }
};

TAVLEN_TEST(FocusReturnTest);
TAVLEN_TEST(EnterSpaceTest);
TAVLEN_TEST(FocusInViewTest);

#include "test_keyboard.moc"
