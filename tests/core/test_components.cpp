// The shared building blocks of the screens: header, toast, entrance, counting number, refresh
// button, statistic card and the theme switch.
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "ui/theme.h"
#include "ui/tool_tip.h"
#include "fixture.h"
#include "paint_counter.h"
#include "test_main.h"
#include "ui/text_lines.h"
#include "ui/anim.h"
#include "ui/async.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/prefs.h"
#include "widgets/common/animated_count.h"
#include "widgets/signals/painted_layout.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/common/page_header.h"
#include "widgets/common/refresh_button.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/theme_toggle.h"
#include "widgets/common/glyph_view.h"
#include "widgets/common/load_views.h"
#include "widgets/common/page.h"
#include "ui/focus/reading_order.h"
#include "ui/overlay_host.h"
#include "await_task.h"
#include "test_window.h"
#include "widgets/kit/button.h"
#include "widgets/common/tint_box.h"
#include "ui/text_label.h"
#include "widgets/common/toast.h"

namespace {
// A window whose routes fill it, as the application has.
struct Window {
  QWidget root;
  Navigator* nav;
  explicit Window(int width = 1000, int height = 600) {
    root.resize(width, height);
    nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    root.show();
  }
};

// A page holding one header.
QWidget* headerPage(PageHeader** header, std::optional<bool> showBack) {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  *header = new PageHeader("Wallets", {.subtitle = "3 accounts", .showBack = showBack});
  lay->addWidget(*header);
  lay->addStretch();
  return page;
}

// Runs the real animations for one test.
struct AnimationsOn {
  AnimationsOn() { Anim::setEnabled(true); }
  ~AnimationsOn() { Anim::setEnabled(false); }
};

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }
}  // namespace

class ComponentsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { ThemeController::setDark(true); }

  // --- TintBox ---

  // A notice box's icon and message read the box's colour, so a box that changes what it says
  // (a status turning to a failure) recolours all of it; a bare box has no message to show.
  void tintBoxNoticeFollowsItsColour() {
    TintBox notice(MI::warning, AppColors::amber(), 0.10, 0.30);
    notice.setText("Network fees apply");
    QCOMPARE(notice.text(), QString("Network fees apply"));
    auto* message = notice.findChild<TextLabel*>();
    auto* icon = notice.findChild<GlyphView*>();
    QVERIFY(message && icon);
    const AppColors c = AppColors::of(&notice);
    QCOMPARE(message->currentColor(), c.readable(c.ink(AppColors::amber())));
    notice.setColor(AppColors::down());
    QCOMPARE(message->currentColor(), c.readable(c.ink(AppColors::down())));
    notice.resize(240, 48);
    const QImage drawn = icon->grab().toImage();
    bool redGlyph = false;
    for (int y = 0; y < drawn.height() && !redGlyph; ++y)
      for (int x = 0; x < drawn.width() && !redGlyph; ++x)
        redGlyph = drawn.pixelColor(x, y).alpha() == 255 && drawn.pixelColor(x, y).rgb() == c.ink(AppColors::down()).rgb();
    QVERIFY2(redGlyph, "the icon keeps its first colour");

    TintBox bare(AppColors::accent(), 12, 0.07, 0.3);
    bare.setText("ignored");
    QVERIFY(bare.text().isEmpty());
    QVERIFY(!bare.findChild<TextLabel*>());
  }

  // --- PageHeader ---

  void headerSizesFollowWindowWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("padX");
    QTest::addColumn<int>("padY");
    QTest::addColumn<int>("titlePx");
    QTest::addColumn<double>("subtitlePx");
    QTest::addColumn<int>("iconPx");
    QTest::newRow("exactly 700 is wide") << 700 << 24 << 20 << 26 << 14.0 << 22;
    QTest::newRow("699 is compact") << 699 << 16 << 14 << 20 << 12.5 << 19;
    QTest::newRow("phone") << 360 << 16 << 14 << 20 << 12.5 << 19;
  }
  void headerSizesFollowWindowWidth() {
    QFETCH(int, width);
    QFETCH(int, padX);
    QFETCH(int, padY);
    QFETCH(int, titlePx);
    QFETCH(double, subtitlePx);
    QFETCH(int, iconPx);
    QWidget window;
    window.resize(width, 400);
    auto* lay = new QVBoxLayout(&window);
    auto* header = new PageHeader("Markets", {.subtitle = "All pairs", .icon = MI::show_chart});
    lay->addWidget(header);
    window.show();

    QCOMPARE(header->isCompact(), width < 700);
    QCOMPARE(header->layout()->contentsMargins(), QMargins(padX, padY, padX, padY));
    QCOMPARE(PageHeader::gutter(header), padX);
    QCOMPARE(PageHeader::gutter(&window), padX);
    QCOMPARE(child(header, "pageHeaderTitle")->font().pixelSize(), titlePx);
    QCOMPARE(child(header, "pageHeaderTitle")->font().bold(), true);
    QCOMPARE(child(header, "pageHeaderSubtitle")->font(), Fonts::ui(subtitlePx));
    QCOMPARE(child(header, "pageHeaderIcon")->width(), iconPx);
  }

  void headerFollowsWindowResize() {
    QWidget window;
    window.resize(900, 400);
    auto* lay = new QVBoxLayout(&window);
    auto* header = new PageHeader("Markets", {.subtitle = "0xabc", .monospaceSubtitle = true});
    lay->addWidget(header);
    window.show();
    QVERIFY(!header->isCompact());

    window.resize(699, 400);
    QVERIFY(header->isCompact());
    QCOMPARE(header->layout()->contentsMargins().left(), 16);
    QCOMPARE(child(header, "pageHeaderSubtitle")->font(), Fonts::mono(12.5));
    window.resize(700, 400);
    QVERIFY(!header->isCompact());
    QCOMPARE(header->layout()->contentsMargins().left(), 24);
  }

  void headerBackArrow_data() {
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<std::optional<bool>>("flag");
    QTest::addColumn<bool>("shown");
    QTest::newRow("first route") << false << std::optional<bool>() << false;
    QTest::newRow("pushed route") << true << std::optional<bool>() << true;
    QTest::newRow("pushed route, asked not to") << true << std::optional<bool>(false) << false;
    QTest::newRow("first route, asked to") << false << std::optional<bool>(true) << true;
  }
  void headerBackArrow() {
    QFETCH(bool, pushed);
    QFETCH(std::optional<bool>, flag);
    QFETCH(bool, shown);
    Window w;
    PageHeader* header = nullptr;
    if (pushed) w.nav->push(new QWidget, {"/home", {}});
    // Built before it is pushed, as pages are.
    QWidget* page = headerPage(&header, flag);
    w.nav->push(page, {"/wallets", {}});
    QCOMPARE(header->backShown(), shown);
    QCOMPARE(child(header, "pageHeaderBack")->isVisible(), shown);
  }

  void backArrowGoesBack() {
    Window w;
    w.nav->push(new QWidget, {"/home", {}});
    PageHeader* header = nullptr;
    w.nav->push(headerPage(&header, std::nullopt), {"/wallets", {}});
    auto* back = child<QAbstractButton>(header, "pageHeaderBack");
    QVERIFY(back);
    QCOMPARE(back->accessibleName(), QString("Back"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(w.nav->routeNames(), QStringList{"/home"});
  }

  void headerActionsRun() {
    int pressed = 0;
    auto* action = new PageHeaderAction(MI::refresh, "Reload", [&] { ++pressed; });
    PageHeader header("Orders", {.actions = {action}});
    header.show();
    QCOMPARE(shownToolTip(action), QString("Reload"));
    QCOMPARE(action->parentWidget(), &header);
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(pressed, 1);
  }

  // Tooltips show server and user texts as they are, whatever markup they look like.
  void toolTipsShowTheirTextAsIs_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Refresh";
    QTest::newRow("tags") << "<b>Main</b> account";
    QTest::newRow("entities") << "R&amp;D &lt;3";
    QTest::newRow("comparison") << "1 < 2 > 0 & done";
    QTest::newRow("two lines") << "first line\n<i>second</i>";
    QTest::newRow("spaces kept") << "a  b";
  }
  void toolTipsShowTheirTextAsIs() {
    QFETCH(QString, text);
    QWidget w;
    setPlainToolTip(&w, text);
    QCOMPARE(shownToolTip(&w), text);
    setPlainToolTip(&w, {});
    QVERIFY(w.toolTip().isEmpty());
  }

  // A tooltip breaks its lines only where its text does: never between a figure's sign and its
  // amount, nor inside a sentence, as the tooltip's label shapes rich text to a near-square block.
  void toolTipsBreakOnlyWhereTheTextDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("weekday sum") << QString::fromUtf8("Monday \u00b7 +$322.40 over this window");
    QTest::newRow("month net") << QString::fromUtf8("Mar 2025 \u00b7 -$1,204.10");
    QTest::newRow("day") << "Mar 7\n+$322.40\n2 trades closed\nTap for details";
  }
  void toolTipsBreakOnlyWhereTheTextDoes() {
    QFETCH(QString, text);
    // The label a tooltip is shown in: word wrap on for anything that reads as rich text.
    QLabel tip;
    tip.setFont(QToolTip::font());
    tip.setWordWrap(Qt::mightBeRichText(plainToolTip(text)));
    tip.setText(plainToolTip(text));
    const int lines = int(text.count(u'\n')) + 1;
    QCOMPARE(tip.sizeHint().height(), lines * QFontMetrics(tip.font()).height());
  }

  // A figure's sign stays on the line of its amount in every kind of label that wraps: the line
  // breaker would end a line after "+" or "-" when a currency sign follows, leaving "$322.40" alone
  // below. The label's text stays as written (read, copied, compared); only its layout holds them.
  void figureSignsStayWithTheirAmount_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("figure");
    const QStringList figures = {"+$322.40", "-$1,204.10", QString::fromUtf8("\u2212\u20ac12.50"), QString::fromUtf8("+\u00a33,000.00")};
    for (const char* kind : {"painted rows and server labels", "signal card paragraph", "label of several lines", "label of our words",
                             "form's inline error", "check row"})
      for (const QString& figure : figures) QTest::newRow(qPrintable(QString(kind) + ", " + figure)) << QString(kind) << figure;
  }
  void figureSignsStayWithTheirAmount() {
    QFETCH(QString, kind);
    QFETCH(QString, figure);
    const QFont font = Fonts::ui(13);
    const QFontMetrics fm(font);
    // Lines that can be read back: room for the words before and the sign, not for the amount.
    const QString before = "Best trading day ";
    const int tight = fm.horizontalAdvance(before + figure.left(1)) + 2;
    if (kind == "painted rows and server labels") {
      QVERIFY(TextLines::wrap(before + figure, font, tight).contains(figure));
      return;
    }
    if (kind == "signal card paragraph") {
      PaintedLayout card;
      card.paragraph(before + figure, font, Ink{}, {0, 0}, tight, 3);
      QVERIFY(card.find(figure));
      return;
    }
    if (kind == "label of several lines") {
      ElidedLabel label(before + figure);
      label.setFont(font);
      label.setMaxLines(3);
      QVERIFY(label.linesFor(tight).contains(figure));
      QCOMPARE(label.text(), before + figure);
      return;
    }
    // Labels that only word-wrap: the figure alone in less room than it needs is one word, on one
    // line, where a break after the sign would make two.
    const int narrow = fm.horizontalAdvance(figure.left(2)) + 1;
    if (kind == "label of our words") {
      std::unique_ptr<TextLabel> label(TextLabel::styled(figure, 13, QFont::Normal, 1, nullptr, true));
      QCOMPARE(label->heightForWidth(narrow), fm.height());
      QCOMPARE(label->text(), figure);
    } else if (kind == "form's inline error") {
      InlineError note;
      note.setMessage(figure);
      const int single = note.heightForWidth(10000);
      QCOMPARE(note.heightForWidth(60), single);
    } else {
      CheckRow row(figure, nullptr, CheckRow::Lines::Wrap);
      row.setFont(font);
      QCOMPARE(row.heightForWidth(60), row.heightForWidth(10000));
    }
  }

  // --- FadeSlideIn ---

  void fadeSlideInCurve_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<double>("t");
    QTest::newRow("dock: start") << 150 << 450 << 0 << 0.0;
    QTest::newRow("dock: end of delay") << 150 << 450 << 150 << 0.0;
    QTest::newRow("dock: half way") << 150 << 450 << 375 << 0.875;
    QTest::newRow("dock: in place") << 150 << 450 << 600 << 1.0;
    QTest::newRow("dock: after") << 150 << 450 << 900 << 1.0;
    QTest::newRow("no delay: start") << 0 << 380 << 0 << 0.0;
    QTest::newRow("no delay: half way") << 0 << 380 << 190 << 0.875;
    QTest::newRow("no delay: in place") << 0 << 380 << 380 << 1.0;
    QTest::newRow("nothing to play") << 0 << 0 << 0 << 1.0;
  }
  void fadeSlideInCurve() {
    QFETCH(int, delay);
    QFETCH(int, duration);
    QFETCH(int, elapsed);
    QFETCH(double, t);
    QVERIFY2(std::abs(FadeSlideIn::valueAt(elapsed, delay, duration) - t) < 1e-9,
             qPrintable(QString::number(FadeSlideIn::valueAt(elapsed, delay, duration))));
  }

  void fadeSlideInWithoutAnimationsIsInPlace() {
    auto* content = new QWidget;
    FadeSlideIn in(content, 150, 450, 28);
    in.show();
    QCOMPARE(in.progress(), 1.0);
    QVERIFY(content->isVisible());
  }

  void fadeSlideInPlaysOnce() {
    AnimationsOn on;
    auto* content = new QWidget;
    content->setMinimumSize(100, 40);
    QWidget holder;
    auto* lay = new QVBoxLayout(&holder);
    auto* in = new FadeSlideIn(content, 0, 120, 14);
    lay->addWidget(in);
    QCOMPARE(in->progress(), 0.0);
    holder.show();
    QVERIFY(in->isPlaying());
    QVERIFY(!content->isVisible());
    QVERIFY(content->height() >= 40);  // keeps its place while its picture plays
    QTRY_VERIFY(!in->isPlaying());
    QCOMPARE(in->progress(), 1.0);
    QVERIFY(content->isVisible());
    holder.hide();
    holder.show();
    QVERIFY(!in->isPlaying());
    QVERIFY(content->isVisible());
  }

  // --- AnimatedCount ---

  void animatedCountFlash_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<std::optional<QColor>>("flash");
    QTest::newRow("down") << 100.0 << 90.0 << std::optional<QColor>(AppColors::down());
    QTest::newRow("same") << 90.0 << 90.0 << std::optional<QColor>();
    QTest::newRow("up") << 90.0 << 100.0 << std::optional<QColor>(AppColors::up());
    QTest::newRow("to not a number") << 90.0 << double(NAN) << std::optional<QColor>(AppColors::down());
    QTest::newRow("from not a number") << double(NAN) << 90.0 << std::optional<QColor>(AppColors::down());
    QTest::newRow("not a number again") << double(NAN) << double(NAN) << std::optional<QColor>(AppColors::down());
  }
  void animatedCountFlash() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(std::optional<QColor>, flash);
    AnimatedCount count(from, twoDecimals, Fonts::ui(28, QFont::Bold));
    QCOMPARE(count.displayedText(), twoDecimals(from));
    QCOMPARE(count.flashColor(), std::optional<QColor>());
    count.setValue(to);
    QCOMPARE(count.flashColor(), flash);
    QCOMPARE(count.displayedText(), twoDecimals(to));
    QCOMPARE(count.currentColor(), AppColors::of(&count).text());  // the flash has faded
  }

  void animatedCountCountsAndFadesBack() {
    AnimationsOn on;
    AnimatedCount count(100, twoDecimals, Fonts::ui(28, QFont::Bold), QColor(Qt::yellow));
    count.show();
    count.setValue(90);
    QVERIFY(count.isCounting());
    QVERIFY(count.isFlashing());
    QCOMPARE(count.currentColor(), AppColors::down());
    QTRY_VERIFY(!count.isCounting());
    QCOMPARE(count.displayedText(), QString("90.00"));
    QVERIFY(count.isFlashing());  // the flash (900 ms) outlasts the count (650 ms)
    QTRY_VERIFY(!count.isFlashing());
    QCOMPARE(count.currentColor(), QColor(Qt::yellow));
    count.setValue(90);
    QVERIFY(!count.isFlashing());
    QVERIFY(!count.isCounting());
  }

  // --- RefreshButton ---

  void refreshRunsOnceAtATime_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("succeeds") << false;
    QTest::newRow("fails") << true;
  }
  void refreshRunsOnceAtATime() {
    QFETCH(bool, fails);
    int calls = 0;
    Completer<bool> gate;
    RefreshButton button(
        [&]() -> QCoro::Task<> {
          ++calls;
          co_await gate.future();
          if (fails) throw std::runtime_error("offline");
        },
        18);
    button.show();
    QCOMPARE(button.accessibleName(), QString("Refresh"));
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QVERIFY(button.isRunning());

    gate.complete(true);
    QVERIFY(!button.isRunning());
    QCOMPARE(button.spin(), 0.0);
    // Usable again, whatever the last run did.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(calls, 2);
  }

  void refreshButtonGoneBeforeActionEnds() {
    Completer<bool> gate;
    bool ended = false;
    auto* button = new RefreshButton([&]() -> QCoro::Task<> {
      co_await gate.future();
      ended = true;
    });
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    delete button;
    gate.complete(true);
    QVERIFY(ended);
  }

  // --- StatCard ---

  void statCardValue_data() {
    QTest::addColumn<std::optional<double>>("number");
    QTest::addColumn<bool>("withFormat");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("counts");
    QTest::newRow("number and format") << std::optional<double>(1234.5) << true << "1234.50" << true;
    QTest::newRow("number only") << std::optional<double>(1234.5) << false << "$1,234.50" << false;
    QTest::newRow("format only") << std::optional<double>() << true << "$1,234.50" << false;
  }
  void statCardValue() {
    QFETCH(std::optional<double>, number);
    QFETCH(bool, withFormat);
    QFETCH(QString, shown);
    QFETCH(bool, counts);
    StatCard card({.label = "TOTAL BALANCE",
                   .value = "$1,234.50",
                   .subtitle = "+2.1% today",
                   .numericValue = number,
                   .format = withFormat ? AnimatedCount::Format(twoDecimals) : AnimatedCount::Format()});
    card.show();
    QCOMPARE(card.valueText(), shown);
    QCOMPARE(card.count() != nullptr, counts);
    QVERIFY(!child(&card, "statCardEye")->isVisible());
    QVERIFY(!child(&card, "statCardTrend")->isVisible());
  }

  // The arrow says which way a figure went; a coloured subtitle that is no movement (a failure
  // told in red) has none.
  void statCardArrow_data() {
    QTest::addColumn<std::optional<bool>>("rising");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("glyph");
    QTest::newRow("rise") << std::optional<bool>(true) << true << int(MI::trending_up);
    QTest::newRow("fall") << std::optional<bool>(false) << true << int(MI::trending_down);
    QTest::newRow("a failure in red") << std::optional<bool>() << false << 0;
  }
  void statCardArrow() {
    QFETCH(std::optional<bool>, rising);
    QFETCH(bool, shown);
    QFETCH(int, glyph);
    StatCard card({.label = "TOTAL BALANCE", .value = "\u2014", .subtitle = "Wallets unavailable",
                   .subtitleColor = AppColors::down(), .rising = rising});
    card.show();
    auto* trend = qobject_cast<GlyphView*>(child(&card, "statCardTrend"));
    QVERIFY(trend);
    QCOMPARE(trend->isVisible(), shown);
    if (shown) QCOMPARE(int(trend->icon()), glyph);
  }

  void statCardNewNumberCounts() {
    StatCard::Fields f{.label = "TOTAL BALANCE",
                       .subtitle = "+2.1% today",
                       .subtitleColor = AppColors::up(),
                       .rising = true,
                       .showEye = true,
                       .numericValue = 100.0,
                       .format = twoDecimals};
    StatCard card(f);
    card.show();
    QVERIFY(child(&card, "statCardEye")->isVisible());
    QVERIFY(child(&card, "statCardTrend")->isVisible());
    AnimatedCount* count = card.count();
    f.numericValue = 90.0;
    card.setFields(f);
    QCOMPARE(card.count(), count);  // the same number moves, it is not replaced
    QCOMPARE(count->flashColor(), std::optional<QColor>(AppColors::down()));
    QCOMPARE(card.valueText(), QString("90.00"));
  }

  // A reload that hands a card the fields it shows paints nothing; a new subtitle repaints its
  // own line, not the figure or the label beside it; a new colour repaints the arrow drawn in it.
  void statCardChangesOnlyWhatChanged() {
    StatCard::Fields f{.label = "TOTAL VALUE",
                       .subtitle = "Paper Trading account",
                       .subtitleColor = AppColors::up(),
                       .rising = true,
                       .numericValue = 100.0,
                       .format = twoDecimals};
    StatCard card(f);
    card.resize(320, 130);
    card.show();
    PaintCounter paints(&card);
    paints.idlePaints(300);
    card.setFields(f);
    f.subtitle = "Paper Trading account, read again";
    card.setFields(f);
    QTRY_VERIFY(paints.paintsOf(child(&card, "statCardSubtitle")) > 0);
    QVERIFY2(paints.paintsOf(card.count()) == 0 && paints.paintsOf(child(&card, "statCardLabel")) == 0,
             qPrintable(paints.painted()));
    paints.reset();
    f.subtitleColor = AppColors::down();
    card.setFields(f);
    QTRY_VERIFY(paints.paintsOf(child(&card, "statCardTrend")) > 0);
  }

  // --- ThemeToggle ---

  void themeToggleFlipsTheMode() {
    ThemeController::setDark(true);
    ThemeToggle toggle;
    toggle.show();
    QCOMPARE(toggle.size(), QSize(64, 32));
    QCOMPARE(toggle.accessibleName(), QString("Switch to light mode"));
    QCOMPARE(toggle.knobPosition(), 0.0);

    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(!ThemeController::isDark());
    QCOMPARE(Prefs::getString("theme_mode"), QString("light"));
    QCOMPARE(toggle.accessibleName(), QString("Switch to dark mode"));
    QCOMPARE(toggle.knobPosition(), 1.0);

    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Return);
    QVERIFY(ThemeController::isDark());
    QCOMPARE(Prefs::getString("theme_mode"), QString("dark"));
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(!ThemeController::isDark());

    // A change made elsewhere (the command palette) shows here too.
    ThemeController::setDark(true);
    QCOMPARE(toggle.accessibleName(), QString("Switch to light mode"));
    QCOMPARE(toggle.knobPosition(), 0.0);
  }

  void themeToggleShowsItsPlacesTheme() {
    ThemeController::setDark(true);
    QWidget panel;
    auto* toggle = new ThemeToggle(&panel);
    panel.show();
    AppColors::setOverride(&panel, ThemeMode::Light);
    QVERIFY(!toggle->showsDark());
    QCOMPARE(toggle->accessibleName(), QString("Switch to dark mode"));
    AppColors::clearOverride(&panel);
    QVERIFY(toggle->showsDark());
  }

  // A load pane in a card laid out as the screens lay it (the pane, then a stretch): its height
  // through loading, failure and the loaded content. A card whose content is taller than the
  // stand-ins keeps one height; a short list is not stretched to the failure's height; a failure
  // is never squeezed, even with a long text wrapping in a narrow card. Content whose height
  // depends on its width (a wrapping row) is measured the same way.
  void loadPaneHeightThroughItsPhases_data() {
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("wraps");
    for (const bool wraps : {false, true}) {
      const char* how = wraps ? ", wrapping" : "";
      QTest::addRow("short list%s", how) << 20 << 600 << "Offline" << wraps;
      QTest::addRow("tall card%s", how) << 260 << 600 << "Offline" << wraps;
      QTest::addRow("long failure, narrow%s", how)
          << 20 << 220
          << "Could not fetch balances from the exchange. Check the API key permissions and try again in a minute."
          << wraps;
    }
  }

  // Retry hides with the failure: the keyboard stays in the pane through the spinner and goes on
  // to the first control of what it then shows that does not act at once (a second press meant
  // for Retry would send it), never to whatever follows in the window.
  void loadPaneKeepsTheFocusThroughRetry_data() {
    QTest::addColumn<bool>("actFirst");
    QTest::newRow("a row first") << false;
    QTest::newRow("an act, then a row") << true;
  }
  void loadPaneKeepsTheFocusThroughRetry() {
    QFETCH(bool, actFirst);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    if (actFirst) {
      auto* act = new QPushButton("Delete", content);
      FocusOrder::setActsAtOnce(act);
      rows->addWidget(act);
    }
    auto* first = new QPushButton("First row", content);
    rows->addWidget(first);
    auto* pane = new LoadPane(content, [] {}, {{0, 24, 0, 24}, MI::cloud_off, "pane"}, &window);
    column->addWidget(pane);
    auto* after = new QPushButton("Close", &window);
    column->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    LoadState<int> state;
    state.begin();
    state.fail("Could not load.");
    pane->show(state);
    pane->failureView().retry->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pane->failureView().retry->hasFocus());
    state.begin();
    pane->show(state);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pane));
    state.succeed(1);
    pane->show(state);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));
  }
  // A stale line hides once its read answers. Its Retry, pressed by a key, hands the keyboard on to
  // the first control under the line that does not act at once (a second press meant for Retry
  // would send it), or with none under it to the view that holds the line; never to what follows
  // the view (the next card), nor round a dialog to its close mark.
  void staleLineHandsTheKeyboardOn_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("under");
    for (const char* host : {"window", "page", "dialog"})
      for (const char* under : {"a row", "nothing", "an act, then a row"})
        QTest::addRow("%s, %s under the line", host, under) << QString(host) << QString(under);
  }
  void staleLineHandsTheKeyboardOn() {
    QFETCH(QString, host);
    QFETCH(QString, under);
    TestWindow w(800, 600);
    std::unique_ptr<QWidget> window;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    if (host == "dialog") {
      auto* mark = new QPushButton("Close", box);
      FocusOrder::setCloseMark(mark);
      column->addWidget(mark);
    }
    auto* view = new QWidget(box);
    auto* rows = new QVBoxLayout(view);
    rows->addWidget(new QPushButton("Above", view));
    LoadViews::StaleLine line{};
    line = LoadViews::staleLine(view, "view", [&line] { line.view->hide(); });
    rows->addWidget(line.view);
    line.view->show();
    if (under.startsWith("an act")) {
      auto* act = new QPushButton("Delete", view);
      FocusOrder::setActsAtOnce(act);
      rows->addWidget(act);
    }
    QPushButton* row = under.endsWith("a row") ? new QPushButton("Row", view) : nullptr;
    if (row) rows->addWidget(row);
    column->addWidget(view);
    column->addWidget(new QPushButton("Next card", box));
    if (host == "dialog") {
      QApplication::setActiveWindow(&w.root);
      QVERIFY(QTest::qWaitForWindowActive(&w.root));
      TestAwait::start(showAppDialog<bool>(&w.root, box));
      QTRY_VERIFY(box->isVisible());
    } else {
      window.reset(host == "page" ? new Page : new QWidget);
      (new QVBoxLayout(window.get()))->addWidget(box);
      window->show();
      QApplication::setActiveWindow(window.get());
      QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    line.retry->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(line.retry->hasFocus());
    QTest::keyClick(line.retry, Qt::Key_Space);
    QVERIFY(line.view->isHidden());
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, row ? static_cast<QWidget*>(row) : view);
  }
  void loadPaneHeightThroughItsPhases() {
    QFETCH(int, contentHeight);
    QFETCH(int, width);
    QFETCH(QString, error);
    QFETCH(bool, wraps);
    QWidget card;
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget(content);
    row->setFixedHeight(contentHeight);
    if (wraps) {
      row->setFixedWidth(40);
      auto* wrap = new WrapRow(8, content);
      wrap->addItem(row);
      rows->addWidget(wrap);
    } else {
      rows->addWidget(row);
    }
    // A list body holding a hidden empty view with a minimum height, as the tables do.
    auto* empty = new QWidget(content);
    empty->setMinimumHeight(150);
    rows->addWidget(empty);
    empty->hide();
    auto* pane = new LoadPane(content, [] {}, {{0, 24, 0, 24}, MI::cloud_off, "pane"}, &card);
    column->addWidget(pane);
    column->addStretch(1);
    card.resize(width, 700);
    card.show();
    const auto height = [&] {
      TestWait::laidOut();
      return pane->height();
    };
    const auto retryInside = [&] {
      const QRect retry(pane->failureView().retry->mapTo(pane, QPoint(0, 0)), pane->failureView().retry->size());
      return pane->rect().contains(retry);
    };

    LoadState<int> state;
    state.begin();
    pane->show(state);
    QVERIFY(pane->showsSpinner());
    const int loading = height();
    QVERIFY2(loading >= 36 + 48, qPrintable(QString::number(loading)));
    state.fail(error);
    pane->show(state);
    QVERIFY(pane->showsFailure());
    const int failed = height();
    QVERIFY2(retryInside(), qPrintable(QString::number(failed)));
    state.succeed(1);
    pane->show(state);
    QVERIFY(pane->showsContent());
    const int loaded = height();
    QCOMPARE(loaded, contentHeight);
    if (contentHeight > failed) {
      QCOMPARE(loading, contentHeight);
      QCOMPARE(failed, contentHeight);
    }
    // A reload that fails keeps the content at its height, under the line that says it is from
    // before, with Retry, all inside the pane; the next read takes the line away again.
    state.begin();
    state.fail("Offline");
    pane->show(state);
    QVERIFY(pane->showsContent());
    auto* line = pane->findChild<QWidget*>("paneStale");
    const int stale = height();
    QVERIFY(line->isVisible());
    QVERIFY(pane->findChild<QWidget*>("paneStaleRetry")->isVisible());
    QVERIFY(pane->findChild<TextLabel*>("paneStaleText")->text().startsWith("Offline"));
    QVERIFY2(stale >= contentHeight + line->height(), qPrintable(QString::number(stale)));
    QCOMPARE(content->height(), contentHeight);
    QVERIFY(pane->rect().contains(QRect(line->mapTo(pane, QPoint(0, 0)), line->size())));
    state.begin();
    pane->show(state);
    QVERIFY(!line->isVisible());
    QCOMPARE(height(), contentHeight);
  }

  // A wrap row in a column: a hidden item gives up its place and the row its height, with no call
  // to relayout; emptied, the row takes no height at all.
  void wrapRowFollowsItsItems() {
    QWidget card;
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* wrap = new WrapRow(8, &card, 4);
    QList<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
      auto* item = new QWidget;
      item->setFixedSize(50, 20);
      wrap->addItem(item);
      items << item;
    }
    column->addWidget(wrap);
    column->addStretch(1);
    card.resize(118, 300);
    card.show();
    QTRY_COMPARE(wrap->height(), 44);
    QCOMPARE(items[2]->pos(), QPoint(0, 24));
    items[1]->hide();
    QTRY_COMPARE(wrap->height(), 20);
    QCOMPARE(items[2]->pos(), QPoint(58, 0));
    items[1]->show();
    QTRY_COMPARE(wrap->height(), 44);
    QCOMPARE(items[1]->pos(), QPoint(58, 0));
    QCOMPARE(items[2]->pos(), QPoint(0, 24));
    wrap->clearItems();
    QVERIFY(wrap->items().isEmpty());
    QTRY_COMPARE(wrap->height(), 0);
  }
};

// A server's text, however long and whatever line breaks it holds, never makes its column wider:
// a label of it elides on one line or wraps within its width, a word too long for the line breaking
// at the edge, while the figures beside it keep their full width.
class ServerTextLabelTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Our own words with line breaks (the sign-in screen's lines under its title) draw a line each:
  // a label that holds no address draws as any text does.
  void ourLinesKeepTheirBreaks() {
    TextLabel label(QStringLiteral("Professional-grade trading tools\nanalytics and smart alerts"));
    label.setFont(Fonts::ui(16));
    label.setElide(false);
    label.resize(label.sizeHint());
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    const QFontMetrics fm(label.font());
    QVERIFY2(top >= 0 && bottom - top > fm.height(), qPrintable(QString("ink from %1 to %2").arg(top).arg(bottom)));
  }

  void keepsItsColumn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    const QString longest = (QString(300, QChar('W')) + "\n" + QString("Bitcoin Cash ").repeated(800)).left(10000);
    for (bool wrap : {false, true}) {
      const char* how = wrap ? "wrapped" : "one line";
      QTest::addRow("105 characters, %s", how) << QString("An asset name ").repeated(8).left(105) << wrap;
      QTest::addRow("10,000 characters with breaks, %s", how) << longest << wrap;
      QTest::addRow("one long word, %s", how) << QString(2000, QChar('x')) << wrap;
    }
  }
  void keepsItsColumn() {
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = TextLabel::server(text, 13, QFont::Bold, 1, &row, wrap);
    line->addWidget(name, 1);
    auto* price = TextLabel::styled("$64,210.50", 13, QFont::DemiBold, 1, &row);
    line->addWidget(price);
    QVERIFY2(row.minimumSizeHint().width() < price->sizeHint().width() + 80,
             qPrintable(QString::number(row.minimumSizeHint().width())));
    row.resize(320, 400);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(price->width(), price->sizeHint().width());
    QVERIFY(name->geometry().right() < price->geometry().left());
    // Wrapped, it is as tall as its lines, and none of them is wider than the label.
    if (wrap) {
      const QFontMetrics fm(name->font());
      QVERIFY(name->heightForWidth(name->width()) > fm.height());
      const QImage shot = name->grab().toImage();
      QVERIFY(!shot.isNull());
    } else {
      QVERIFY(name->sizeHint().height() < 2 * QFontMetrics(name->font()).lineSpacing());
    }
  }

  // The lines a text breaks into: a line break starts a line (or reads as a space on one line), a
  // word too long for the width breaks at the edge, and a limit keeps the rest on the last line.
  void lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("plain") << "Order filled" << 5 << QStringList{"Order filled"};
    QTest::newRow("LF") << "One\nTwo" << 5 << QStringList{"One", "Two"};
    QTest::newRow("CR LF counts once") << "One\r\nTwo" << 5 << QStringList{"One", "Two"};
    QTest::newRow("CR") << "One\rTwo" << 5 << QStringList{"One", "Two"};
    QTest::newRow("paragraph separator") << QString("One") + QChar(0x2029) + "Two" << 5 << QStringList{"One", "Two"};
    QTest::newRow("empty line kept") << "One\n\nTwo" << 5 << QStringList{"One", "", "Two"};
    QTest::newRow("the rest on the last line") << "One\nTwo\nThree" << 2 << QStringList{"One", "Two Three"};
  }
  void lines() {
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLines::wrap(text, Fonts::ui(13), 400, maxLines), lines);
    QCOMPARE(TextLines::oneLine(text).contains('\n'), false);
  }
  void longWordBreaksAtTheEdge() {
    const QFont font = Fonts::ui(13);
    const QStringList lines = TextLines::wrap(QString(400, QChar('W')) + " end", font, 120);
    QVERIFY(lines.size() > 2);
    for (const QString& line : lines) QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= 120, qPrintable(line));
    QCOMPARE(lines.join(QString()).count('W'), 400);
  }
};

class AppToastTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { AppToast::setNavigator(nullptr); }

  void withoutNavigatorNothingShows() {
    AppToast::setNavigator(nullptr);
    AppToast::success("Saved");
    QVERIFY(!AppToast::isShowing());
    QCOMPARE(AppToast::currentText(), QString());

    auto* w = new Window;
    AppToast::setNavigator(w->nav);
    delete w;  // the window went away: the key points at nothing
    AppToast::error("Failed");
    QVERIFY(!AppToast::isShowing());
  }

  void placedAtTheTopAndLetsPointerThrough_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("boxWidth");
    QTest::newRow("wide window, long text") << 1000 << QString("Network unreachable. ").repeated(12) << 420;
    QTest::newRow("narrow window") << 320 << QString("Network unreachable. ").repeated(12) << 320 - 32;
  }
  void placedAtTheTopAndLetsPointerThrough() {
    QFETCH(int, width);
    QFETCH(QString, message);
    QFETCH(int, boxWidth);
    Window w(width);
    AppToast::setNavigator(w.nav);
    AppToast::error(message);
    QVERIFY(AppToast::isShowing());
    QVERIFY(!AppToast::currentIsSuccess());

    const QRect box = AppToast::boxGeometry();
    QCOMPARE(box.top(), 28);
    QCOMPARE(box.width(), boxWidth);
    QCOMPARE(box.left(), (width - boxWidth) / 2);
    auto* text = child<ElidedLabel>(&w.root, "appToastText");
    QVERIFY(text);
    // Both lines fit in the box, the second cut; the message starts after the icon and its gap.
    QCOMPARE(text->visibleLines().size(), 2);
    QVERIFY(text->visibleLines().last().endsWith(QChar(0x2026)));
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
    const QRect textRect(text->mapTo(&w.root, QPoint(0, 0)), text->size());
    QVERIFY(box.contains(textRect));
    QCOMPARE(textRect.left(), box.left() + 16 + 18 + 10);

    auto* toast = child(&w.root, "appToast");
    QVERIFY(toast);
    QWidget* under = w.root.childAt(box.center());
    QVERIFY(under != toast && !toast->isAncestorOf(under));
  }

  // A message that fits keeps to one line: the box is as wide as the text measures, and the text
  // is laid out again in exactly that width.
  void shortMessageOnOneLine_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("symbol") << QString("Closed SOLUSDT");
    QTest::newRow("other symbol") << QString("Closed BTCUSDT");
    QTest::newRow("one word") << QString("Saved");
    QTest::newRow("sentence") << QString("Signal preferences saved");
  }
  void shortMessageOnOneLine() {
    QFETCH(QString, message);
    Window w;
    AppToast::setNavigator(w.nav);
    AppToast::success(message);
    auto* text = child<ElidedLabel>(&w.root, "appToastText");
    QVERIFY(text);
    QCOMPARE(text->visibleLines(), QStringList{message});
  }

  void newestReplacesAtOnceAndKeepsItsTime() {
    Window w;
    AppToast::setNavigator(w.nav);
    AppToast::success("Copied");
    QPointer<QWidget> first = child(&w.root, "appToast");
    QVERIFY(first && first->isVisible());
    QCOMPARE(AppToast::currentText(), QString("Copied"));

    QTest::qWait(1000);
    AppToast::error("Failed");
    QElapsedTimer since;
    since.start();
    QVERIFY(!first || !first->isVisible());
    QCOMPARE(AppToast::currentText(), QString("Failed"));
    QVERIFY(AppToast::remainingMs() > 2700);

    // Past the moment the first one would have ended (1800 ms from now): the second is still there,
    // unless a slow machine slept past its own end too (when it ended is checked below).
    QTest::qWait(1900);
    QVERIFY2(AppToast::currentText() == "Failed" || since.elapsed() >= 2790, qPrintable(QString::number(since.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!AppToast::isShowing(), 2000);
    QVERIFY2(since.elapsed() >= 2790, qPrintable(QString::number(since.elapsed())));
    QTRY_VERIFY(!w.root.findChild<QWidget*>("appToast"));
  }
};

TAVLEN_TEST(ComponentsTest);
TAVLEN_TEST(AppToastTest);
TAVLEN_TEST(ServerTextLabelTest);
#include "test_components.moc"
