#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>
#include <functional>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QToolTip>
#include <memory>

#include "drawn_texts.h"
#include "fixture.h"
#include "test_main.h"
#include "ui/focus/reading_order.h"
#include "ui/tool_tip.h"
#include "ui/icons.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "widgets/account/settings_row.h"
#include "ui/theme.h"

namespace {
InputFilter kitFilter(const QString& name) {
  if (name == "code") return InputFilter::code(6);
  if (name == "digits") return InputFilter::digits(6);
  if (name == "price") return InputFilter::decimal();
  if (name == "backup") return InputFilter::noSpaces(6);
  if (name == "seen") return InputFilter::visible(6);
  return {};
}
}  // namespace

// The kit's controls where they hold logic: the input filter, the busy button, the chips.
class KitTest : public QObject {
  Q_OBJECT

  // Typing keeps what the field allows and drops the rest.
  static void filterCases() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code keeps the digits of spaced typing") << "code" << " 123 456" << "123456";
    QTest::newRow("code stops at six digits") << "code" << "12345678" << "123456";
    QTest::newRow("code drops letters and dashes") << "code" << "12-ab-34" << "1234";
    QTest::newRow("digits stop at six") << "digits" << "12345678" << "123456";
    QTest::newRow("price drops the sign and separators") << "price" << "$1,234.56" << "1234.56";
    QTest::newRow("price keeps the first point only") << "price" << "1.2.3" << "1.23";
    QTest::newRow("price takes no minus") << "price" << "-0" << "0";
    QTest::newRow("price of nothing allowed") << "price" << "abc" << "";
    QTest::newRow("backup code drops white space") << "backup" << " ab c1 2x" << "abc12x";
    QTest::newRow("seen keeps letters and blanks") << "seen" << "a 1-b" << "a 1-b";
    QTest::newRow("seen stops at six") << "seen" << "12345678" << "123456";
    QTest::newRow("no filter keeps everything") << "none" << " a-1 $" << " a-1 $";
  }

  static QAction* pasteAction(QMenu* menu) {
    for (QAction* a : menu->actions())
      if (a->text().startsWith(QLineEdit::tr("&Paste"))) return a;
    return nullptr;
  }

  // Pastes the clipboard with the keyboard over the whole of the field's text "9".
  static QString pasteOverNine(QLineEdit* edit, const QString& pasted) {
    edit->setText("9");
    edit->selectAll();
    QApplication::clipboard()->setText(pasted);
    QTest::keySequence(edit, QKeySequence::Paste);
    return edit->text();
  }

 private Q_SLOTS:
  // Every focusable control of the kit shows where the keyboard's focus is: a ring in the text
  // colour just inside its edge, on any fill, in both themes; a click gives no ring.
  void focusRingShows_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dark");
    for (bool dark : {true, false})
      for (const char* kind : {"filled button", "outlined button", "text button", "danger button", "white button",
                               "chip", "selected chip", "switch", "list row"})
        QTest::addRow("%s %s", dark ? "dark" : "light", kind) << QString(kind) << dark;
  }
  void focusRingShows() {
    QFETCH(QString, kind);
    QFETCH(bool, dark);
    ThemeController::mode().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
    auto restore = qScopeGuard([] { ThemeController::mode().setValue(ThemeMode::Dark); });
    QWidget window;
    window.resize(300, 120);
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, AppColors{dark}.background());
    window.setPalette(ground);
    window.setAutoFillBackground(true);
    auto* before = new Button("Before", Button::Variant::Text, &window);
    before->move(0, 0);
    Pressable* control = nullptr;
    if (kind == "white button") {
      // A banner's action: white on the banner's gradient, in either theme.
      control = Button::filled("Set goal", Qt::white, 36, &window);
    } else if (kind.endsWith("button")) {
      auto* b = new Button("Continue", kind.startsWith("outlined") ? Button::Variant::Outlined
                                       : kind.startsWith("text")   ? Button::Variant::Text
                                                                   : Button::Variant::Filled, &window);
      b->setDanger(kind.startsWith("danger"));
      control = b;
    } else if (kind.endsWith("chip")) {
      auto* chip = new Chip("1D", Chip::range(), &window);
      chip->setSelected(kind.startsWith("selected"));
      control = chip;
    } else if (kind == "switch") {
      control = new Switch(&window);
    } else {
      control = SettingsRow::link(MI::chat, "WhatsApp", "Connect alerts", [] {}, &window);
    }
    control->move(20, 50);
    control->resize(std::max(control->sizeHint().width(), 60), std::max(control->sizeHint().height(), 28));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint edge(1, control->height() / 2);
    const QColor ring = AppColors{dark}.text();
    control->setFocus(Qt::MouseFocusReason);
    QVERIFY(control->hasFocus());
    QVERIFY(!control->showsFocusRing());
    const QImage unringed = control->grab().toImage();
    // On the page as the theme paints it, for the ring's contrast with what it sits on.
    const QImage pageUnringed = window.grab().toImage();
    // A white button in the dark theme is the text colour itself at its edge: the ring's inner
    // band is what shows there (checked below).
    if (!(kind == "white button" && dark)) QVERIFY(QColor(unringed.pixel(edge)).rgb() != ring.rgb());
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&window, Qt::Key_Tab);
    QVERIFY(control->hasFocus());
    QVERIFY(control->showsFocusRing());
    const QImage ringed = control->grab().toImage();
    const QImage pageRinged = window.grab().toImage();
    const QColor shown = ringed.pixel(edge);
    QVERIFY2(AppColors::contrast(shown, ring) < 1.3, qPrintable(shown.name()));
    // The ring stands out from what it is drawn over, whatever the control's fill: a white ring on
    // a white button would be no ring at all.
    double most = 0;
    for (int x = 1; x <= 4; ++x) {
      const QPoint at = control->pos() + QPoint(x, control->height() / 2);
      most = std::max(most, AppColors::contrast(QColor(pageRinged.pixel(at)), QColor(pageUnringed.pixel(at))));
    }
    QVERIFY2(most >= 3, qPrintable(QString::number(most)));
  }

  void filterOnKeystrokes_data() { filterCases(); }
  void filterOnKeystrokes() {
    QFETCH(QString, filter);
    QFETCH(QString, input);
    TextField field;
    field.setInputFilter(kitFilter(filter));
    field.show();
    QTest::keyClicks(field.edit(), input);
    QTEST(field.text(), "expected");
  }

  // A number field takes a paste whole or not at all; other fields paste as they type, a code
  // field too (a mailed code keeps its digits). An empty expected text means refused: the field
  // keeps "9" and shows the hint.
  void pasteIsTakenWholeOrNotAtAll_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("price: sign and thousands") << "price" << "$1,234.56" << "1234.56";
    QTest::newRow("price: thousands in millions") << "price" << "1,234,567.89" << "1234567.89";
    QTest::newRow("price: blanks around a sign") << "price" << QString::fromUtf8(" \u20ac 1\u00a0000.25 ") << "1000.25";
    QTest::newRow("price: a point first") << "price" << ".5" << ".5";
    QTest::newRow("code: spaced digits") << "code" << " 123 456" << "123456";
    QTest::newRow("code: words around it") << "code" << "Your code: 482913" << "482913";
    QTest::newRow("code: too long keeps six") << "code" << "12345678" << "123456";
    QTest::newRow("code: dashes") << "code" << "12-34-56" << "123456";
    QTest::newRow("digits: spaced digits") << "digits" << " 123 456" << "123456";
    QTest::newRow("amount: sign and thousands") << "amount" << "$1,234.56" << "1234.56";
    QTest::newRow("price: amount with its coin and a quote") << "price" << "0.5 BTC (~$33,500)" << "";
    QTest::newRow("price: decimal comma") << "price" << "1.234,5" << "";
    QTest::newRow("price: broken grouping") << "price" << "12,34" << "";
    QTest::newRow("price: three decimals after a comma") << "price" << "0,550" << "";
    QTest::newRow("price: four digits before a comma") << "price" << "1234,567" << "";
    QTest::newRow("price: terminal colours") << "price" << "\x1b[31m42.5\x1b[0m" << "";
    QTest::newRow("price: two points") << "price" << "1.2.3" << "";
    QTest::newRow("price: minus") << "price" << "-5" << "";
    QTest::newRow("price: two signs") << "price" << "$$5" << "";
    QTest::newRow("price: letters") << "price" << "abc" << "";
    QTest::newRow("digits: too long") << "digits" << "12345678" << "";
    QTest::newRow("digits: dashes") << "digits" << "12-34-56" << "";
    QTest::newRow("digits: words around it") << "digits" << "Your code: 482913" << "";
    QTest::newRow("amount: two points") << "amount" << "1.2.3" << "";
    QTest::newRow("backup code: blanks dropped") << "backup" << " ab c1 2x" << "abc12x";
    // A code the back end judges keeps the first six characters of a paste, as they show.
    QTest::newRow("seen: words around it") << "seen" << "Your code: 482913" << "Your c";
    QTest::newRow("seen: invisible marks") << "seen" << QString::fromUtf8("\u202E48\u200B2913") << "482913";
    QTest::newRow("no filter: as it is") << "none" << " a-1 $" << " a-1 $";
  }
  void pasteIsTakenWholeOrNotAtAll() {
    QFETCH(QString, filter);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    QToolTip::hideText();
    TextField field;
    field.setInputFilter(filter == "amount" ? InputFilter::chars("0123456789.") : kitFilter(filter));
    field.show();
    const QString text = pasteOverNine(field.edit(), pasted);
    if (!expected.isEmpty()) {
      QCOMPARE(text, expected);
      QVERIFY(!QToolTip::isVisible());
      return;
    }
    QCOMPARE(text, QString("9"));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), plainToolTip(InputFilter::kPasteRefused));
    QToolTip::hideText();
  }

  // A paste into the middle keeps what is around it, and the cursor lands after the pasted part;
  // one that would not fit with the text around it is refused.
  void pasteInTheMiddle() {
    TextField field;
    field.setInputFilter(InputFilter::digits(6));
    field.show();
    field.setText("1256");
    field.edit()->setCursorPosition(2);
    QApplication::clipboard()->setText(" 3 4 ");
    QTest::keySequence(field.edit(), QKeySequence::Paste);
    QCOMPARE(field.text(), QString("123456"));
    QCOMPARE(field.edit()->cursorPosition(), 4);

    field.setInputFilter(InputFilter::decimal());
    field.setText("1.5");
    field.edit()->setCursorPosition(3);
    QApplication::clipboard()->setText("2.5");
    QTest::keySequence(field.edit(), QKeySequence::Paste);
    QCOMPARE(field.text(), QString("1.5"));
    QToolTip::hideText();
  }

  // The field's paste action and the context menu's Paste follow the same rule.
  void pasteActionAndMenuTakeWholeNumbers() {
    TextField field;
    field.setInputFilter(InputFilter::decimal());
    field.show();
    field.setText("9");
    QApplication::clipboard()->setText("  $1,000.5 ");
    Button* action = field.addPasteAction();
    action->click();
    QCOMPARE(field.text(), QString("1000.5"));
    QApplication::clipboard()->setText("0.5 BTC");
    action->click();
    QCOMPARE(field.text(), QString("1000.5"));

    field.edit()->selectAll();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), field.edit()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field.edit(), &menuEvent);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* paste = pasteAction(menu);
    QVERIFY(paste);
    paste->trigger();
    QCOMPARE(field.text(), QString("1000.5"));
    menu->close();
    QApplication::clipboard()->setText("\u00a3 2,500");
    field.edit()->selectAll();
    QApplication::sendEvent(field.edit(), &menuEvent);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    pasteAction(menu)->trigger();
    menu->close();
    QCOMPARE(field.text(), QString("2500"));
    QToolTip::hideText();
  }

  void obscuredFieldShowsAndHides() {
    TextField field;
    field.setObscured(true);
    QVERIFY(field.isObscured());
    QVERIFY(field.eye());
    field.eye()->click();
    QCOMPARE(field.edit()->echoMode(), QLineEdit::Normal);
    field.eye()->click();
    QVERIFY(field.isObscured());
  }

  void errorLineShowsAndHides() {
    TextField field;
    const int plain = field.sizeHint().height();
    field.setError("Enter a price above zero.");
    QCOMPARE(field.error(), QString("Enter a price above zero."));
    QVERIFY(field.sizeHint().height() > plain);
    field.setError({});
    QVERIFY(field.error().isEmpty());
    // The line goes with its text: no empty gap is left under the field.
    QCOMPARE(field.sizeHint().height(), plain);
  }

  // One attempt at a time: a busy button takes neither clicks nor keys, and works again after.
  void busyButtonIgnoresClicks() {
    Button button("Send");
    button.resize(button.sizeHint());
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.setBusy(true);
    QVERIFY(button.isBusy());
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    button.setBusy(false);
    QVERIFY(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
  }

  // A busy button's focus waits nearby (the next control shows no ring it was never moved to) and
  // comes back, ring and all, once the button is idle, unless the user moved it meanwhile.
  void busyButtonTakesItsFocusBack_data() {
    QTest::addColumn<bool>("userMovedOn");
    QTest::newRow("left where Qt put it") << false;
    QTest::newRow("moved by the user") << true;
  }
  void busyButtonTakesItsFocusBack() {
    QFETCH(bool, userMovedOn);
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* button = new Button("Save image");
    auto* next = new Button("Back");
    auto* field = new QLineEdit(&window);
    lay->addWidget(button);
    lay->addWidget(next);
    lay->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QVERIFY(button->showsFocusRing());
    button->setBusy(true);
    QVERIFY(!button->hasFocus());
    QVERIFY(!next->hasFocus());
    if (userMovedOn) field->setFocus(Qt::MouseFocusReason);
    button->setBusy(false);
    QCOMPARE(QApplication::focusWidget(), userMovedOn ? static_cast<QWidget*>(field) : static_cast<QWidget*>(button));
    QCOMPARE(button->showsFocusRing(), !userMovedOn);
  }

  void compactButtonIsSmaller() {
    Button full("Add wallet");
    Button compact("Add wallet");
    compact.setCompact(true);
    QVERIFY(compact.sizeHint().height() < full.sizeHint().height());
    QVERIFY(compact.sizeHint().width() < full.sizeHint().width());
  }

  // Whether a control acts at once (no dialog opens on it) follows its kind: a button's role and a
  // chip's kind, never a colour. A red of another shade deletes as surely as the "down" colour.
  void actsAtOnceByKind_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<bool>("field");
    QTest::newRow("button that deletes, in another red") << "deletes" << true << false;
    QTest::newRow("button that closes a position, in the accent") << "closes" << true << false;
    QTest::newRow("button that sends, in the up colour") << "sends" << true << false;
    QTest::newRow("button that unlinks, outlined") << "unlinks" << true << false;
    QTest::newRow("danger look") << "danger" << true << false;
    QTest::newRow("plain button in the down colour") << "plain" << false << false;
    QTest::newRow("chip that picks") << "picks" << false << true;
    QTest::newRow("chip that runs") << "runs" << true << false;
  }
  void actsAtOnceByKind() {
    QFETCH(QString, control);
    std::unique_ptr<QWidget> w;
    if (control == "picks" || control == "runs") {
      w.reset(new Chip("7d", Chip::range(), control == "runs" ? Chip::Kind::Runs : Chip::Kind::Picks));
    } else {
      const QColor fill = control == "deletes" ? QColor("#e53935")
                          : control == "closes" ? AppColors::accent()
                          : control == "sends"  ? AppColors::up()
                                                : AppColors::down();
      Button* b = control == "unlinks" ? new Button("Unlink", Button::Variant::Outlined) : Button::filled("Go", fill, 40);
      if (control == "deletes") b->setRole(Button::Role::Deletes);
      if (control == "closes") b->setRole(Button::Role::ClosesPosition);
      if (control == "sends") b->setRole(Button::Role::Sends);
      if (control == "unlinks") b->setRole(Button::Role::Unlinks);
      if (control == "danger") b->setDanger(true);
      w.reset(b);
    }
    QTEST(FocusOrder::actsAtOnce(w.get()), "acts");
    QTEST(FocusOrder::isField(w.get()), "field");
  }

  // Selecting a chip never moves its neighbours: its width is the same in both states.
  void chipKeepsItsWidthWhenSelected() {
    Chip chip("Toman premium", Chip::choice());
    const QSize before = chip.sizeHint();
    chip.setSelected(true);
    QCOMPARE(chip.sizeHint(), before);
  }

  void changeChipFollowsTheDirection() {
    std::unique_ptr<Chip> chip(Chip::change());
    chip->setChange("$12.00 (1.20%)", false);
    QCOMPARE(chip->label(), QString("$12.00 (1.20%)"));
    QVERIFY(!chip->isUp());
    chip->setChange("$3.00 (0.30%)", true);
    QVERIFY(chip->isUp());
  }

  void factChipTakesNoInput() {
    std::unique_ptr<Chip> chip(Chip::fact(MI::info, "TRC-20"));
    QCOMPARE(chip->focusPolicy(), Qt::NoFocus);
    QVERIFY(chip->testAttribute(Qt::WA_TransparentForMouseEvents));
  }

  // A chip with an icon, at the size it asks for, draws its whole text: only a narrower one cuts it.
  void iconChipDrawsItsWholeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("change");
    for (const char* text : {"TRC-20", "Network TRC-20", "Min 0.0001 BTC", "Fee 1 USDT", "Available 12.3456"})
      QTest::newRow(text) << QString(text) << false;
    QTest::newRow("change") << QString("$12.00 (1.20%)") << true;
  }
  void iconChipDrawsItsWholeText() {
    QFETCH(QString, text);
    QFETCH(bool, change);
    std::unique_ptr<Chip> chip(change ? Chip::change() : Chip::fact(MI::info, text));
    if (change) chip->setChange(text, true);
    chip->resize(chip->sizeHint());
    QStringList drawn;
    for (const DrawnText& t : DrawnTextRecorder::of(chip.get())) drawn << t.text;
    QVERIFY2(drawn.contains(text), qPrintable(drawn.join(" | ")));
    chip->resize(chip->sizeHint().width() / 2, chip->sizeHint().height());
    drawn.clear();
    for (const DrawnText& t : DrawnTextRecorder::of(chip.get())) drawn << t.text;
    QVERIFY2(!drawn.contains(text), qPrintable(drawn.join(" | ")));
  }

  // The keys step the value and stop at the ends; each change is announced once.
  void sliderKeyboardSteps() {
    Slider slider;
    slider.setRange(0, 20);
    slider.setPageStep(5);
    QSignalSpy changed(&slider, &Slider::valueChanged);
    const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_Right, 1}, {Qt::Key_Up, 2},      {Qt::Key_PageUp, 7},
                                               {Qt::Key_Left, 6},  {Qt::Key_End, 20},    {Qt::Key_Right, 20},
                                               {Qt::Key_Home, 0},  {Qt::Key_Left, 0},    {Qt::Key_PageUp, 5}};
    for (const auto& [key, expected] : steps) {
      QTest::keyClick(&slider, key);
      QCOMPARE(slider.value(), expected);
    }
    QCOMPARE(changed.count(), 7);  // the two presses at an end change nothing
  }

  // A wheel over a kit control that has no focus leaves its value and passes on (unaccepted, so
  // the page that holds it scrolls); with the focus it steps the value.
  void wheelOnlyWithFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("slider") << "slider";
    QTest::newRow("drop-down") << "dropDown";
  }
  void wheelOnlyWithFocus() {
    QFETCH(QString, control);
    QWidget page;
    QWidget* target = nullptr;
    std::function<int()> value;
    if (control == "slider") {
      auto* slider = new Slider(&page);
      slider->setRange(0, 20);
      slider->setValue(10);
      slider->setGeometry(10, 10, 200, slider->sizeHint().height());
      target = slider;
      value = [slider] { return slider->value(); };
    } else {
      auto* dd = new DropDown({"RSI", "MACD", "EMA", "SMA"}, 46, &page);
      dd->setCurrentIndex(1);
      dd->setGeometry(10, 10, 200, 46);
      target = dd;
      value = [dd] { return dd->currentIndex(); };
    }
    const int before = value();
    auto* other = new QLineEdit(&page);
    other->move(10, 80);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const auto wheel = [&] {
      const QPointF at(20, target->height() / 2.0);
      QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &e);
      return e.isAccepted();
    };
    other->setFocus();
    QVERIFY(!wheel());
    QCOMPARE(value(), before);
    target->setFocus();
    QVERIFY(wheel());
    QVERIFY(value() != before);
  }

  // A drop-down's list is as wide as its entries take, whatever the width of the box: each entry
  // is drawn whole, and with check marks the one check stands on the current entry, left of its text.
  void dropDownListDrawsEveryEntryWhole_data() {
    QTest::addColumn<bool>("checks");
    QTest::newRow("plain") << false;
    QTest::newRow("check marks") << true;
  }
  void dropDownListDrawsEveryEntryWhole() {
    QFETCH(bool, checks);
    QWidget page;
    page.resize(400, 300);
    auto* dd = new DropDown({"Newest first", "Oldest first", "Largest gain first"}, 34, &page);
    dd->setCheckMarks(checks);
    dd->setGeometry(10, 10, 120, 34);
    dd->markCurrent(2);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    dd->showPopup();
    QTRY_VERIFY(dd->view()->isVisible());
    const QList<DrawnText> drawn = DrawnTextRecorder::of(dd->view()->viewport());
    dd->hidePopup();
    QStringList texts;
    for (const DrawnText& t : drawn) texts << t.text;
    for (int i = 0; i < dd->count(); ++i) QVERIFY2(texts.contains(dd->itemText(i)), qPrintable(texts.join(" | ")));
    const QString check = QString(QChar(MI::check));
    QCOMPARE(texts.count(check), checks ? 1 : 0);
    if (!checks) return;
    const DrawnText mark = drawn.at(texts.indexOf(check));
    const DrawnText current = drawn.at(texts.indexOf(dd->currentText()));
    QVERIFY(mark.box.right() <= current.box.left());
    QVERIFY(std::abs(mark.box.center().y() - current.box.center().y()) < current.box.height());
  }

  // A press on the track takes the value under it, a drag follows, and the ends clamp.
  void sliderFollowsThePointer() {
    Slider slider;
    slider.setRange(1, 10);
    slider.resize(224, slider.sizeHint().height());  // a track of 200 between insets of 12
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, y));
    QCOMPARE(slider.value(), 1);
    QTest::mouseMove(&slider, QPoint(112, y));
    QCOMPARE(slider.value(), slider.valueAt(112));
    QVERIFY(slider.value() == 5 || slider.value() == 6);
    QTest::mouseMove(&slider, QPoint(400, y));
    QCOMPARE(slider.value(), 10);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, y));
    QVERIFY(!slider.isSliderDown());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(-30, y));
    QCOMPARE(slider.value(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-30, y));
  }
};

TAVLEN_TEST(KitTest);

#include "test_kit.moc"
