#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
// The signed-in shell: tabs built once and kept, the dock, the command palette, the first-run
// tour, the session ring and the profile dialog's sign-out, against the development back end.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "ui/theme.h"
#include "app/trading_app.h"
#include "await_task.h"

#include "dev_fixture.h"
#include "fixture.h"
#include "key_walk.h"
#include "screens/dashboard_screen.h"
#include "screens/exchange_overview.h"
#include "screens/home_shell.h"
#include "services/exchange_service.h"
#include "screens/login_screen.h"
#include "screens/markets_screen.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "services/request_cache.h"
#include "services/session_store/session_store.h"
#include "services/source_mode.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/anim.h"
#include "ui/floating_room.h"
#include "widgets/common/page_header.h"
#include "ui/async.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/pressable.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/account/settings_row.h"
#include "ui/icons.h"
#include "widgets/assistant/ai_assistant_chat.h"
#include "ui/snack_bar.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/markets/market_table.h"
#include "widgets/shell/app_dock.h"
#include "widgets/shell/app_tutorial.h"
#include "widgets/shell/command_palette.h"
#include "widgets/shell/session_ring.h"

using TestAwait::finish;

namespace {
const QString kSeenDemo = "app_tutorial_seen_u-demo";

// The signed-in demo user (or another seeded one) against an in-process back end.
struct SignedIn {
  DevFixture dev;
  explicit SignedIn(const QString& user = "u-demo") {
    AuthService::resetForTests();
    RequestCache::clear();
    dev.signIn(user);
  }
  ~SignedIn() {
    AuthService::resetForTests();
    RequestCache::clear();
  }
};

// A credential store whose removals wait until the test lets them go, so a sign-out can be caught
// half-way, with the server told and the stored session not yet gone.
class HeldRemovalBackend final : public SecretBackend {
 public:
  QCoro::Task<Read> read(QString) override { co_return Read{}; }
  QCoro::Task<Status> write(QString, QString) override { co_return Status::Ok; }
  QCoro::Task<Status> remove(QString) override {
    ++waiting;
    co_await m_release.future();
    co_return Status::Ok;
  }
  void release() { m_release.complete(true); }
  int waiting = 0;

 private:
  Completer<bool> m_release;
};

// The whole window on the dashboard, as after sign-in.
HomeShell* openApp(TradingApp& app, int width = 1200, int height = 800) {
  app.resize(width, height);
  app.show();
  if (!TestWait::until([&] { return app.findChild<HomeShell*>() != nullptr; }, 5000)) return nullptr;
  return app.findChild<HomeShell*>();
}

// The app on its home shell in an active window, where the focus can be looked at.
HomeShell* openActiveApp(TradingApp& app) {
  HomeShell* shell = openApp(app);
  if (!shell) return nullptr;
  app.activateWindow();
  return QTest::qWaitForWindowActive(&app) ? shell : nullptr;
}

// The caret comes to w and is still there once everything that closed meanwhile has settled.
bool caretStaysIn(QWidget* w) {
  if (!w || !TestWait::until([w] { return QApplication::focusWidget() == w; }, 5000)) return false;
  QTest::qWait(400);
  return QApplication::focusWidget() == w;
}

// The shell alone in an active window, as a user has it in front of them.
bool showActive(HomeShell& shell) {
  shell.resize(1000, 700);
  shell.show();
  QApplication::setActiveWindow(&shell);
  return QTest::qWaitForWindowActive(&shell);
}

// The shell active at a size, on its last tab (where scrollingColumn puts its page).
bool showLastTabAt(HomeShell& shell, int width, int height) {
  if (!showActive(shell)) return false;
  shell.resize(width, height);
  return TestWait::until([&] { return shell.page(8) != nullptr; }, 5000);
}

// A page of the shape the tabs have, shown in the shell's last tab: a scrolling column of these
// controls with the page's bottom room.
QScrollArea* scrollingColumn(HomeShell& shell, const QList<QWidget*>& controls) {
  auto* scroll = new QScrollArea(shell.page(8));
  scroll->setWidgetResizable(true);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 0);
  FloatingRoom::keepBottomMargin(body);
  for (QWidget* control : controls) column->addWidget(control);
  scroll->setWidget(body);
  scroll->setGeometry(shell.page(8)->rect());
  scroll->show();
  QTest::qWait(50);
  return scroll;
}

QString tabsText(const QList<int>& tabs) {
  QStringList parts;
  for (int t : tabs) parts << QString::number(t);
  return parts.join(',');
}

// A readable access token for the ring: issued at iat, expiring at exp (seconds).
QString tokenWindow(qint64 iat, qint64 exp) {
  const QByteArray claims = QJsonDocument(QJsonObject{{"iat", iat}, {"exp", exp}, {"session_state", "s"}})
                                .toJson(QJsonDocument::Compact)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QString::fromLatin1("e30." + claims + ".sig");
}
}  // namespace

class HomeShellTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    Prefs::setBool(kSeenDemo, true);
    SourceMode::set(false);
    ThemeController::setDark(true);
    NotificationService::unreadCount().setValue(0);
  }
  void cleanup() { SourceMode::set(false); }

  // A control the keyboard reaches is scrolled clear of the dock and the assistant button; one at
  // the end of a page can always be, as the page ends with room for them.
  void focusStaysAboveTheDock_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("narrow 500x800") << 500 << 800;
    QTest::newRow("800x600") << 800 << 600;
    QTest::newRow("1400x900") << 1400 << 900;
  }
  void focusStaysAboveTheDock() {
    QFETCH(int, width);
    QFETCH(int, height);
    SignedIn session;
    HomeShell shell(8);
    QVERIFY(showLastTabAt(shell, width, height));
    QList<QPushButton*> controls;
    for (int i = 0; i < 14; ++i) {
      controls << new QPushButton(QString("Control %1").arg(i));
      controls.last()->setFixedHeight(36);
    }
    QScrollArea* scroll = scrollingColumn(shell, {controls.cbegin(), controls.cend()});
    controls.first()->setFocus(Qt::TabFocusReason);
    for (QPushButton* expected : controls.mid(1)) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
      QTRY_VERIFY2(expected->mapTo(&shell, QPoint(0, expected->height())).y() <= shell.floatingTop(),
                   qPrintable(expected->text()));
      // Nor is it pushed out at the top.
      QVERIFY(expected->mapTo(scroll->viewport(), QPoint(0, 0)).y() >= 0);
    }
  }

  // A row whose lower part lies under the dock acts on one click on its visible part, and stays under
  // the pointer: the focus the press gives it moves nothing while it shows. A field clicked there
  // comes clear of the dock once the click is released (so the release still lands on it), so what is
  // typed is seen.
  void aRowPartlyUnderTheDockActsOnOneClick_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("field");
    QTest::newRow("800x600") << 800 << 600 << false;
    QTest::newRow("narrow 500x800") << 500 << 800 << false;
    QTest::newRow("a field, 800x600") << 800 << 600 << true;
  }
  void aRowPartlyUnderTheDockActsOnOneClick() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, field);
    SignedIn session;
    HomeShell shell(8);
    QVERIFY(showLastTabAt(shell, width, height));
    // Rows as the settings tab has them, each opening something; or fields of a form.
    QList<int> opened;
    QList<QWidget*> rows;
    for (int i = 0; i < 14; ++i) {
      if (field) {
        auto* edit = new QLineEdit;
        edit->setFixedHeight(56);
        rows << edit;
      } else {
        rows << SettingsRow::link(MI::settings, QString("Row %1").arg(i), "Opens something",
                                  [&opened, i] { opened << i; });
      }
    }
    QScrollArea* scroll = scrollingColumn(shell, rows);
    // A row scrolled so that its lower half is under the dock, clicked just above the dock.
    const int line = shell.floatingTop();
    QScrollBar* bar = scroll->verticalScrollBar();
    QWidget* row = nullptr;
    for (QWidget* r : rows) {
      const int value = bar->value() + r->mapTo(&shell, QPoint(0, 0)).y() - (line - r->height() / 2);
      // With room below, so that the page could scroll it clear.
      if (value >= bar->minimum() && value + r->height() <= bar->maximum()) {
        row = r;
        bar->setValue(value);
        break;
      }
    }
    QVERIFY(row);
    QCOMPARE(row->mapTo(&shell, QPoint(0, row->height() / 2)).y(), line);
    const QPoint before = row->mapTo(&shell, QPoint());
    // A press, a moment, and the release where the pointer still is, through the window as the
    // pointer's events come.
    const QPoint at = row->mapTo(&shell, QPoint(row->width() / 2, row->height() / 2 - 4));
    QTest::mousePress(shell.windowHandle(), Qt::LeftButton, {}, at);
    QTest::qWait(30);
    QTest::mouseRelease(shell.windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(row->hasFocus());
    if (field) {
      QTRY_VERIFY(row->mapTo(&shell, QPoint(0, row->height())).y() <= line);
    } else {
      QCOMPARE(opened, QList<int>{int(rows.indexOf(row))});
      TestWait::settled();
      QCOMPARE(row->mapTo(&shell, QPoint()), before);
    }
  }

  // A click on a market's star changes the star and nothing else: the page stays where it was, so
  // the pointer is still on the star for the next click.
  void aStarClickLeavesTheMarketsPageWhereItIs() {
    SignedIn session;
    HomeShell shell(2);
    QVERIFY(showActive(shell));
    shell.resize(1400, 900);
    QVERIFY(shell.page(2));
    auto* markets = qobject_cast<MarketsScreen*>(shell.page(2));
    if (!markets) markets = shell.page(2)->findChild<MarketsScreen*>();
    QVERIFY(markets);
    QTRY_VERIFY(markets->watchIds() && markets->table()->model()->rowCount() == 20 && !markets->isLoading() &&
                markets->overview() && markets->fearGreed());
    MarketTable* table = markets->table();
    QWidget* viewport = table->view()->viewport();
    // The star clicked is the lowest one clear above the dock, once the page is laid out: what
    // stands at its place in the window is the table.
    const auto lowestStar = [&] {
      int row = -1;
      for (int r = 0; r < table->model()->rowCount(); ++r)
        if (viewport->mapTo(&shell, table->starRect(r).bottomLeft()).y() < shell.floatingTop() - 8) row = r;
      return row;
    };
    const auto starAt = [&](int r) { return viewport->mapTo(&shell, table->starRect(r).center()); };
    // That star and where it stands, while the table is what stands there.
    const auto starPlace = [&]() -> std::optional<std::pair<int, QPoint>> {
      const int r = lowestStar();
      if (r < 0 || shell.childAt(starAt(r)) != viewport) return std::nullopt;
      return std::pair{r, starAt(r)};
    };
    // The page reads its markets, sentiment and sparklines first; a machine busy with other work can
    // take a while to lay out each answer.
    QVERIFY(TestWait::atRest(starPlace, 100, TestTiming::held(60000)));
    const int row = lowestStar();
    // The table reaches under the dock.
    QVERIFY(table->mapTo(&shell, QPoint(0, table->height())).y() > shell.floatingTop());
    auto* scroll = markets->findChild<QScrollArea*>("marketsScroll");
    const int before = scroll->verticalScrollBar()->value();
    const QPoint at = starAt(row);
    const QString id = table->model()->asset(row).id;
    const bool watched = markets->watchIds()->contains(id);
    QTest::mousePress(shell.windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(shell.windowHandle(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(markets->watchIds()->contains(id), !watched);
    QCOMPARE(scroll->verticalScrollBar()->value(), before);
    QCOMPARE(starAt(row), at);
  }

  // Every tab ends with the room the shell's floating controls take: scrolled to its end, its
  // lowest row stands above the dock and the assistant button at every width, also after the
  // window crosses into the narrow layout (which stacks the button over the dock).
  void pagesEndClearOfFloating_data() {
    QTest::addColumn<int>("tab");
    for (const auto& [tab, name] : {std::pair{0, "dashboard"}, {1, "wallets"}, {2, "markets"}, {3, "leaderboard"},
                                    {5, "hub"}, {7, "settings"}, {8, "news"}})
      QTest::newRow(name) << tab;
  }
  void pagesEndClearOfFloating() {
    QFETCH(int, tab);
    SignedIn session;
    HomeShell shell(tab);
    QVERIFY(showActive(shell));
    for (const QSize size : {QSize(1400, 900), QSize(500, 800), QSize(800, 600)}) {
      shell.resize(size);
      QScrollArea* scroll = nullptr;
      for (QScrollArea* a : shell.page(tab)->findChildren<QScrollArea*>())
        if (a->isVisible() && (!scroll || a->height() > scroll->height())) scroll = a;
      QVERIFY(scroll && scroll->widget());
      // Laid out at this size; then scrolled to its end and measured with no event between (a read
      // answering meanwhile would move the end).
      QCoreApplication::processEvents();
      TestWait::laidOut();
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      int lowest = 0;
      QString which;
      for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->height() == 0 || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
          continue;
        const int bottom = w->mapTo(&shell, QPoint(0, w->height())).y();
        if (bottom > lowest) std::tie(lowest, which) = std::pair(bottom, QString(w->metaObject()->className()) + ":" + w->objectName());
      }
      QVERIFY2(lowest <= shell.floatingTop(),
               qPrintable(QString("%1x%2: %3 ends at %4, below %5").arg(size.width()).arg(size.height())
                              .arg(which).arg(lowest).arg(shell.floatingTop())));
    }
  }

  // Opening on News builds only News; Markets is built on its first visit and both stay alive.
  void buildsEachTabOnceAndKeepsIt() {
    SignedIn session;
    HomeShell shell(8);
    QVERIFY(shell.page(8));
    for (int i = 0; i < 8; ++i) QVERIFY(!shell.page(i));
    QPointer<QWidget> news = shell.page(8);
    news->setProperty("scrolled", 120);
    shell.select(2);
    QCOMPARE(shell.tab(), 2);
    QPointer<QWidget> markets = shell.page(2);
    QVERIFY(markets);
    shell.select(8);
    shell.select(2);
    QCOMPARE(shell.page(2), markets.data());
    QCOMPARE(shell.page(8), news.data());
    QCOMPARE(news->property("scrolled").toInt(), 120);
    for (int i : {0, 1, 3, 4, 5, 6, 7}) QVERIFY(!shell.page(i));
    QCOMPARE(HomeShell::of(news), &shell);
    QVERIFY(!HomeShell::of(nullptr));
    QWidget outside;
    QVERIFY(!HomeShell::of(&outside));
  }

  void selectingTheVisibleTabDoesNotReplay() {
    SignedIn session;
    HomeShell shell(0);
    shell.resize(1000, 700);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    Anim::setEnabled(true);
    auto restore = qScopeGuard([] {
      Anim::finishAll();
      Anim::setEnabled(false);
    });
    QVERIFY(!shell.transitionRunning());  // the first tab shows without animation
    shell.select(2);
    QVERIFY(shell.transitionRunning());
    Anim::finishAll();
    shell.select(2);
    QVERIFY(!shell.transitionRunning());
  }

  // A tab's first visit (and every later one) shows its header in the transition's first frame:
  // only what is under it rises and fades in, so a tab whose page takes a while to build never
  // shows as an empty page.
  void headerShowsInTheFirstFrame_data() {
    QTest::addColumn<int>("tab");
    for (const auto& [tab, name] : {std::pair{2, "markets"}, {3, "leaderboard"}, {5, "hub"}, {8, "news"}})
      QTest::newRow(name) << tab;
  }
  void headerShowsInTheFirstFrame() {
    QFETCH(int, tab);
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    Anim::setEnabled(true);
    auto restore = qScopeGuard([] {
      Anim::finishAll();
      Anim::setEnabled(false);
    });
    shell.select(tab);
    QVERIFY(shell.transitionRunning());
    auto* header = shell.page(tab)->findChild<PageHeader*>();
    QVERIFY(header);
    auto* title = header->findChild<QWidget*>("pageHeaderTitle");
    QVERIFY(title && title->isVisibleTo(header));
    // What the window shows over the title now, before any frame of the animation has run.
    const QImage shot = shell.grab(QRect(title->mapTo(&shell, QPoint(0, 0)), title->size())).toImage();
    const QColor ground = AppColors::of(&shell).background();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ink += AppColors::contrast(shot.pixelColor(x, y), ground) >= 3.0;
    QVERIFY2(ink > 20, qPrintable(QString("%1 pixels of the title drawn").arg(ink)));
  }

  // A snack bar shown over the shell sits above the dock, not on it.
  void snackBarsSitAboveTheDock() {
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openApp(app, 1000, 700);
    QVERIFY(shell);
    QTRY_VERIFY(shell->dock()->isVisible());
    app.snackBars()->show("Saved", SnackKind::Notice, 4000);
    QTRY_VERIFY(!app.snackBars()->currentGeometry().isEmpty());
    const int dockTop = shell->dock()->mapTo(&app, QPoint(0, 0)).y();
    QVERIFY2(app.snackBars()->currentGeometry().bottom() < dockTop, "the snack bar covers the dock");
    app.snackBars()->clear();
  }

  // Signing out leaves no unread badge from the session that ended.
  void unreadCountResetsOnSignOut() {
    SignedIn session;
    NotificationService::unreadCount().setValue(7);
    finish(AuthService::logout());
    QCOMPARE(NotificationService::unreadCount().value(), 0);
  }

  void shortcutsSelectTabs() {
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    QTRY_VERIFY(shell.hasFocus());
    QTest::keyClick(&shell, Qt::Key_9, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 8);  // News, although the palette has no News entry
    QTest::keyClick(&shell, Qt::Key_2, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 1);
    QTest::keyClick(&shell, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(shell.tab(), 1);
  }

  // A tab the source hides, opened by its shortcut, shows without a button: the bar keeps what the
  // source offers and marks none of it, and marks the next tab chosen as usual.
  void hiddenTabOpenedByShortcutMarksNoButton_data() {
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<int>("hiddenKey");
    QTest::addColumn<int>("hiddenTab");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Wallets under an exchange") << true << int(Qt::Key_2) << 1 << "0,2,3,4,5,8,6,7";
    QTest::newRow("Leaderboard under wallets") << false << int(Qt::Key_4) << 3 << "0,1,2,4,5,8,6,7";
  }
  void hiddenTabOpenedByShortcutMarksNoButton() {
    QFETCH(bool, exchange);
    QFETCH(int, hiddenKey);
    QFETCH(int, hiddenTab);
    QFETCH(QString, shown);
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    QTRY_VERIFY(shell.hasFocus());
    SourceMode::set(exchange);
    QCOMPARE(shell.dock()->markedTab(), std::optional<int>(0));
    QTest::keyClick(&shell, Qt::Key(hiddenKey), Qt::MetaModifier);
    QCOMPARE(shell.tab(), hiddenTab);
    QCOMPARE(tabsText(shell.dock()->shownTabs()), shown);
    QVERIFY(!child<QAbstractButton>(shell.dock(), qPrintable(QString("dockTab%1").arg(hiddenTab)))->isVisible());
    QVERIFY(!shell.dock()->markedTab());
    // The source turning to the one that offers the tab brings its button back, marked.
    SourceMode::set(!exchange);
    QCOMPARE(shell.dock()->markedTab(), std::optional<int>(hiddenTab));
    SourceMode::set(exchange);
    QVERIFY(!shell.dock()->markedTab());
    QTest::keyClick(&shell, Qt::Key_3, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 2);
    QCOMPARE(tabsText(shell.dock()->shownTabs()), shown);
    QCOMPARE(shell.dock()->markedTab(), std::optional<int>(2));
  }

  // A question asked from the keyboard: the field is locked while the answer comes, yet the focus
  // stays with the panel (no control outside it catches a ring) and is back in the field for the
  // next question once the answer is in.
  void askingByKeyboardKeepsTheFocusInThePanel() {
    SignedIn session;
    HomeShell shell(5);
    QVERIFY(showActive(shell));
    shell.resize(1400, 900);
    QTRY_VERIFY(shell.page(5));
    auto* button = child<Pressable>(&shell, "askTavlen");
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QPointer<AiAssistantChat> panel = shell.assistantPanel();
    QVERIFY(panel);
    auto* field = child<QWidget>(panel, "aiChatField");
    QCOMPARE(QApplication::focusWidget(), field);
    QStringList ringed;
    auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
      if (now && !panel->isAncestorOf(now)) ringed << now->objectName();
    });
    QTest::keyClicks(field, "what is the price of btc today");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(panel->entries().size(), 2);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    disconnect(watch);
    QVERIFY2(ringed.isEmpty(), qPrintable(ringed.join(", ")));
    QVERIFY(shell.assistantOpen());
  }

  void assistantPanelByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1000;
    QTest::newRow("narrow") << 520;
  }
  void assistantPanelByWidth() {
    QFETCH(int, width);
    SignedIn session;
    HomeShell shell(0);
    shell.resize(width, 800);
    shell.show();
    auto* button = child<QAbstractButton>(&shell, "askTavlen");
    QVERIFY(button);
    QCOMPARE(shownToolTip(button), QString("Ask Tavlen"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(shell.assistantOpen());
    QPointer<AiAssistantChat> panel = shell.assistantPanel();
    const QRect p = panel->geometry();
    const QRect b = button->geometry();
    const QRect dock = child<QWidget>(&shell, "dockEntrance")->geometry();
    if (width >= 600) {
      QCOMPARE(b.topLeft(), QPoint(20, 800 - 24 - b.height()));
      QCOMPARE(p.left(), 16);
      QCOMPARE(p.width(), 360);
      QCOMPARE(p.bottom() + 1, 800 - 88);
    } else {
      // One column: panel, then the button at the left, then the dock.
      QCOMPARE(b.left(), 20);
      QCOMPARE(p.left(), 16);
      QCOMPARE(p.width(), width - 32);
      QCOMPARE(p.bottom() + 1 + 10, b.top());
      QCOMPARE(b.bottom() + 1 + 10, dock.top());
    }
    // Its own close button closes it; a new opening is a new panel.
    auto* close = child<QAbstractButton>(panel, "aiChatClose");
    QCOMPARE(shownToolTip(close), QString("Close chat"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!shell.assistantOpen());
    QTRY_VERIFY(!panel);
    // Widening past 600 moves the button to its floating place.
    shell.resize(1000, 800);
    QCOMPARE(button->geometry().topLeft(), QPoint(20, 800 - 24 - button->height()));
  }

  // Esc closes the open panel from wherever the focus is inside it, and the focus returns to the
  // button that opened it.
  void escapeClosesTheAssistant() {
    SignedIn session;
    HomeShell shell(0);
    shell.resize(1000, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    auto* button = child<QAbstractButton>(&shell, "askTavlen");
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<AiAssistantChat> panel = shell.assistantPanel();
    QVERIFY(panel);
    QWidget* inside = nullptr;
    for (QWidget* w : panel->findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) inside = w;
    QVERIFY(inside);
    inside->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shell.assistantOpen());
    QTRY_VERIFY(!panel);
    QVERIFY(button->hasFocus());
  }

  // Opened with the mouse, the panel takes the focus for its question, and Esc closes it at once.
  void mouseOpenedAssistantTakesTheFocus() {
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    shell.resize(1400, 900);
    auto* button = child<QAbstractButton>(&shell, "askTavlen");
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<AiAssistantChat> panel = shell.assistantPanel();
    QVERIFY(panel);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(panel, "aiChatField"));
    QTest::keyClicks(QApplication::focusWidget(), "hi");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shell.assistantOpen());
    QTRY_VERIFY(!panel);
  }

  // Opened from the keyboard, the question field takes the focus (a question with spaces in it stays
  // a question), the panel is the next stop after its button, and Esc anywhere or a press of its
  // close mark closes it, leaving the focus on the button with its ring showing, so that Space
  // opens it again.
  void keyboardOpensAndClosesTheAssistant_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::newRow("Esc on the button") << "askTavlen" << int(Qt::Key_Escape);
    QTest::newRow("Esc on the close mark") << "aiChatClose" << int(Qt::Key_Escape);
    QTest::newRow("Esc in the question field") << "aiChatField" << int(Qt::Key_Escape);
    QTest::newRow("Esc on the send button") << "aiChatSend" << int(Qt::Key_Escape);
    QTest::newRow("Space on the close mark") << "aiChatClose" << int(Qt::Key_Space);
    QTest::newRow("Enter on the close mark") << "aiChatClose" << int(Qt::Key_Return);
  }
  void keyboardOpensAndClosesTheAssistant() {
    QFETCH(QString, from);
    QFETCH(int, key);
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    shell.resize(1400, 900);
    auto* button = child<Pressable>(&shell, "askTavlen");
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QPointer<AiAssistantChat> panel = shell.assistantPanel();
    QVERIFY(panel);
    auto* field = child<QWidget>(panel, "aiChatField");
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "is it up");
    QVERIFY(shell.assistantOpen());
    QWidget* target = from == "askTavlen" ? static_cast<QWidget*>(button) : child<QWidget>(panel, from);
    QVERIFY(target);
    // Tab walks from the button into the panel, without leaving it on the way.
    button->setFocus(Qt::TabFocusReason);
    for (int steps = 0; QApplication::focusWidget() != target; ++steps) {
      QVERIFY2(steps < 6, qPrintable(QApplication::focusWidget()->objectName()));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(panel->isAncestorOf(QApplication::focusWidget()), qPrintable(QApplication::focusWidget()->objectName()));
    }
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!shell.assistantOpen());
    QTRY_VERIFY(!panel);
    QVERIFY(button->hasFocus());
    QVERIFY(button->keyboardFocused());
    // The ring follows the round button: its corners look as without the focus.
    const QImage ringed = button->grab().toImage();
    button->clearFocus();
    const QImage plain = button->grab().toImage();
    QVERIFY(ringed.pixel(ringed.width() / 2, 1) != plain.pixel(plain.width() / 2, 1));
    QCOMPARE(ringed.pixel(4, 4), plain.pixel(4, 4));    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(shell.assistantOpen());
  }
};

class DockTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    Prefs::setBool(kSeenDemo, true);
    SourceMode::set(false);
    NotificationService::unreadCount().setValue(0);
  }
  void cleanup() { SourceMode::set(false); }

  void entriesFollowSourceMode() {
    SignedIn session;
    AppDock dock(0, [](int) {});
    QCOMPARE(tabsText(dock.shownTabs()), QString("0,1,2,4,5,8,6,7"));
    SourceMode::set(true);
    QCOMPARE(tabsText(dock.shownTabs()), QString("0,2,3,4,5,8,6,7"));
    SourceMode::set(false);
    QCOMPARE(tabsText(dock.shownTabs()), QString("0,1,2,4,5,8,6,7"));
  }

  void tapSelectsOtherTabsOnly() {
    SignedIn session;
    QList<int> selected;
    AppDock dock(2, [&](int i) { selected << i; });
    dock.show();
    QTest::mouseClick(child<QAbstractButton>(&dock, "dockTab2"), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(&dock, "dockTab8"), Qt::LeftButton);
    QCOMPARE(selected, QList<int>{8});
    QCOMPARE(shownToolTip(child<QWidget>(&dock, "dockTab5")), QString("Hub"));
  }

  void badgeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("read");  // a NotificationService::CountRead
    QTest::addColumn<QString>("text");
    using CountRead = NotificationService::CountRead;
    QTest::newRow("none") << 0 << int(CountRead::read) << "";
    QTest::newRow("negative") << -3 << int(CountRead::read) << "";
    QTest::newRow("one") << 1 << int(CountRead::read) << "1";
    QTest::newRow("seven") << 7 << int(CountRead::read) << "7";
    QTest::newRow("99") << 99 << int(CountRead::read) << "99";
    QTest::newRow("100") << 100 << int(CountRead::read) << "99+";
    QTest::newRow("many") << 4000 << int(CountRead::read) << "99+";
    QTest::newRow("not read yet") << 0 << int(CountRead::notYet) << "";
    // A count kept from before a read that failed is not the count now.
    QTest::newRow("four, then a failed read") << 4 << int(CountRead::failed) << "?";
    QTest::newRow("none, then a failed read") << 0 << int(CountRead::failed) << "?";
  }
  void badgeText() {
    QFETCH(int, count);
    QFETCH(int, read);
    QFETCH(QString, text);
    QCOMPARE(AppDock::badgeText(count, NotificationService::CountRead(read)), text);
  }

  // The bell follows the count's reads: a read that fails turns its badge to "?" and its name says
  // why, and the next read that answers puts the count back.
  void bellSaysWhenTheCountCouldNotBeRead() {
    SignedIn session;
    NotificationService::unreadCountState().setValue(NotificationService::CountRead::notYet);
    AppDock dock(0, [](int) {});
    auto* bell = child<QWidget>(&dock, "dockTab6");
    QTRY_COMPARE(NotificationService::unreadCountState().value(), NotificationService::CountRead::read);
    QTRY_COMPARE(NotificationService::unreadCount().value(), 4);
    QCOMPARE(bell->accessibleName(), QString("Notifications"));
    session.dev.server().scriptFault("GET", "/api/3003/notifications/unread-count", DevFault{.status = 500, .body = "{}"});
    finish(NotificationService::refreshUnreadCount());
    QCOMPARE(NotificationService::unreadCountState().value(), NotificationService::CountRead::failed);
    QCOMPARE(AppDock::badgeText(NotificationService::unreadCount().value(),
                                NotificationService::unreadCountState().value()),
             QString("?"));
    QCOMPARE(bell->accessibleName(), QString::fromUtf8("Notifications \u00b7 the unread count could not be read"));
    QCOMPARE(shownToolTip(bell), bell->accessibleName());
    finish(NotificationService::refreshUnreadCount());
    QCOMPARE(NotificationService::unreadCountState().value(), NotificationService::CountRead::read);
    QCOMPARE(bell->accessibleName(), QString("Notifications"));
  }

  // A count that could not be read is read again at the bell's next poll, and the figure comes back
  // once the back end answers; a count that was read is not polled.
  void bellReadsAFailedCountAgainAtItsNextPoll() {
    SignedIn session;
    const QString path = "/api/3003/notifications/unread-count";
    NotificationService::unreadCountState().setValue(NotificationService::CountRead::notYet);
    session.dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = "{}", .times = -1});
    AppDock dock(0, [](int) {});
    dock.show();
    auto* bell = child<QWidget>(&dock, "dockTab6");
    auto badge = [] {
      return AppDock::badgeText(NotificationService::unreadCount().value(),
                                NotificationService::unreadCountState().value());
    };
    QTRY_COMPARE(badge(), QString("?"));
    QVERIFY(TestWait::noRequestOut());
    // While the back end still fails, each poll asks once and the bell keeps asking.
    int asked = session.dev.sent(path, "GET");
    Q_EMIT dock.countTimer()->timeout();
    QTRY_COMPARE(session.dev.sent(path, "GET"), asked + 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(badge(), QString("?"));
    session.dev.server().clearFaults();
    Q_EMIT dock.countTimer()->timeout();
    QTRY_COMPARE(badge(), QString("4"));
    QCOMPARE(bell->accessibleName(), QString("Notifications"));
    QVERIFY(TestWait::noRequestOut());
    asked = session.dev.sent(path, "GET");
    Q_EMIT dock.countTimer()->timeout();
    QVERIFY(TestWait::quiet());
    QCOMPARE(session.dev.sent(path, "GET"), asked);
  }

  // A tab reached from the keyboard shows it: its ring stands out at 3:1 from what the button
  // shows without it, on the accent fill of the shown tab too, in both themes.
  void keyboardFocusShowsOnEveryTab_data() {
    QTest::addColumn<bool>("light");
    QTest::addColumn<QString>("tab");
    QTest::newRow("dark, the shown tab") << false << "dockTab0";
    QTest::newRow("light, the shown tab") << true << "dockTab0";
    QTest::newRow("dark, another tab") << false << "dockTab2";
    QTest::newRow("light, another tab") << true << "dockTab2";
  }
  void keyboardFocusShowsOnEveryTab() {
    QFETCH(bool, light);
    QFETCH(QString, tab);
    const ThemeMode before = ThemeController::mode().value();
    auto restore = qScopeGuard([before] { ThemeController::mode().setValue(before); });
    ThemeController::mode().setValue(light ? ThemeMode::Light : ThemeMode::Dark);
    SignedIn session;
    AppDock dock(0, [](int) {});
    dock.show();
    dock.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dock));
    auto* button = child<Pressable>(&dock, tab);
    // Drawn over the dock's own ground, as on screen.
    const QColor ground = AppColors::of(&dock).surface();
    auto shot = [&] {
      QImage img(button->size(), QImage::Format_ARGB32);
      img.fill(ground);
      QPainter p(&img);
      button->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
      return img;
    };
    // The first tab may hold the focus the window gave it; the ring shows for the keyboard's only.
    button->clearFocus();
    const QImage plain = shot();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->keyboardFocused());
    const QImage focused = shot();
    double best = 1.0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        best = std::max(best, AppColors::contrast(focused.pixelColor(x, y), plain.pixelColor(x, y)));
    QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
  }

  // The dock asks for the unread count and the profile when it is created.
  void loadsCountAndProfile() {
    SignedIn session;
    AppDock dock(0, [](int) {});
    QTRY_COMPARE(NotificationService::unreadCount().value(), 4);
    QTRY_VERIFY(dock.profile().has_value());
    QCOMPARE(dock.avatar()->shows(), QString("initials"));
    QCOMPARE(dock.profile()->initials(), QString("DE"));
    QCOMPARE(dock.ring()->size(), QSize(41, 41));
  }

  void brokenAvatarFallsBackToInitials() {
    SignedIn session;
    session.dev.server().state().user("u-demo")->avatar = "no-such-file";
    AppDock dock(0, [](int) {});
    QTRY_VERIFY(dock.profile().has_value());
    QCOMPARE(*dock.profile()->avatar, QString("no-such-file"));
    QVERIFY(TestWait::quiet());
    QCOMPARE(dock.avatar()->shows(), QString("initials"));
  }

  void withoutProfileShowsPerson() {
    AuthService::resetForTests();
    RequestCache::clear();
    AppDock dock(0, [](int) {});
    QVERIFY(TestWait::quiet());
    QCOMPARE(dock.avatar()->shows(), QString("person"));
    QCOMPARE(shownToolTip(dock.ring()), QString("Profile"));
  }

  // The bar shrinks, never grows, to fit.
  void fitsNarrowWidths() {
    SignedIn session;
    AppDock dock(0, [](int) {});
    const int natural = dock.naturalSize().width();
    dock.fitWidth(natural + 300);
    QCOMPARE(dock.scale(), 1.0);
    dock.fitWidth(natural / 2);
    QVERIFY(qAbs(dock.scale() - 0.5) < 0.01);
    QVERIFY(dock.sizeHint().width() <= natural / 2 + 2);
  }
};

class CommandPaletteTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void filter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("matches");
    QTest::newRow("empty") << "" << "0,1,2,3,4,5,6,7,8";
    QTest::newRow("blanks") << "   " << "0,1,2,3,4,5,6,7,8";
    QTest::newRow("go") << "go" << "0,1,2,3,4,5,6,7";
    QTest::newRow("theme") << "theme" << "8";
    QTest::newRow("subtitle") << "pnl" << "3";
    QTest::newRow("trimmed, any case") << "  MARK " << "2";
    QTest::newRow("nothing") << "xyz" << "";
    QTest::newRow("no news") << "news" << "";
  }
  void filter() {
    QFETCH(QString, query);
    QFETCH(QString, matches);
    CommandPalette palette([](int) {});
    palette.queryField()->setText(query);
    QCOMPARE(tabsText(palette._filtered()), matches);
    QCOMPARE(child<QWidget>(&palette, "commandEmpty")->isVisibleTo(&palette), matches.isEmpty());
  }

  void commandsAndHints() {
    CommandPalette palette([](int) {});
    const auto& all = palette._all();
    QCOMPARE(all.size(), 9);
    QCOMPARE(all[0].title, QString("Go to Dashboard"));
    // The platform's own words for the shortcut: "Meta+1" here, the command glyph only on a Mac.
    QCOMPARE(all[0].hint, QKeySequence(Qt::META | Qt::Key_1).toString(QKeySequence::NativeText));
#ifndef Q_OS_MACOS
    QCOMPARE(all[0].hint, QString("Meta+1"));
#endif
    QCOMPARE(all[7].title, QString("Go to Settings"));
    QCOMPARE(all[7].hint, QKeySequence(Qt::META | Qt::Key_8).toString(QKeySequence::NativeText));
    QCOMPARE(all[8].title, QString("Toggle theme"));
    QVERIFY(all[8].hint.isEmpty());
    QCOMPARE(palette.queryField()->placeholderText(), QString::fromUtf8("Type a command\u2026"));
  }

  void highlightWrapsAndResets() {
    CommandPalette palette([](int) {});
    QLineEdit* field = palette.queryField();
    QCOMPARE(palette.highlight(), 0);
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(palette.highlight(), 8);  // Toggle theme
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(palette.highlight(), 0);
    QTest::keyClicks(field, "ch");  // Wallets, Markets, Toggle theme
    QCOMPARE(palette._filtered().size(), 3);
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(palette.highlight(), 2);
    QTest::keyClicks(field, "a");
    QCOMPARE(palette.highlight(), 0);
    field->setText("xyz");
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(palette.highlight(), 0);
  }

  void enterRunsTheHighlightedCommand() {
    QList<int> selected;
    CommandPalette palette([&](int i) { selected << i; });
    QTest::keyClicks(palette.queryField(), "go");
    QTest::keyClick(palette.queryField(), Qt::Key_Down);
    QTest::keyClick(palette.queryField(), Qt::Key_Down);
    QTest::keyClick(palette.queryField(), Qt::Key_Return);
    QCOMPARE(selected, QList<int>{2});
    palette.queryField()->setText("xyz");
    QTest::keyClick(palette.queryField(), Qt::Key_Return);
    QCOMPARE(selected, QList<int>{2});
  }

  // The pointer highlights the row it is over; a click runs that row.
  void pointerHighlightsAndClicks() {
    QList<int> selected;
    CommandPalette palette([&](int i) { selected << i; });
    palette.resize(palette.sizeHint());
    palette.QWidget::show();
    QTest::keyClicks(palette.queryField(), "go");
    auto* list = child<QWidget>(&palette, "commandList");
    QTest::mouseMove(list, palette.rowGeometry(2).center());
    QTRY_COMPARE(palette.highlight(), 2);
    QTest::mouseClick(list, Qt::LeftButton, {}, palette.rowGeometry(4).center());
    QCOMPARE(selected, QList<int>{4});
  }

  // Through the shell: Ctrl+K, a query, Enter; Escape closes without running anything; the theme
  // command flips the theme.
  void fromTheShell() {
    Prefs::setBool(kSeenDemo, true);
    ThemeController::setDark(true);
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openApp(app);
    QVERIFY(shell);
    QApplication::setActiveWindow(&app);
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTRY_VERIFY(shell->hasFocus());
    QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(app.overlays()->count(), 1);
    auto* palette = qobject_cast<CommandPalette*>(app.overlays()->topContent());
    QVERIFY(palette);
    QTRY_VERIFY(palette->queryField()->hasFocus());
    QTest::keyClicks(palette->queryField(), "mark");
    QTest::keyClick(palette->queryField(), Qt::Key_Return);
    QCOMPARE(app.overlays()->count(), 0);
    QCOMPARE(shell->tab(), 2);

    QTest::keyClick(shell, Qt::Key_K, Qt::MetaModifier);
    QCOMPARE(app.overlays()->count(), 1);
    palette = qobject_cast<CommandPalette*>(app.overlays()->topContent());
    QTRY_VERIFY(palette->queryField()->hasFocus());
    QTest::keyClick(palette->queryField(), Qt::Key_Escape);
    QCOMPARE(app.overlays()->count(), 0);
    QCOMPARE(shell->tab(), 2);

    QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
    palette = qobject_cast<CommandPalette*>(app.overlays()->topContent());
    QTRY_VERIFY(palette->queryField()->hasFocus());
    QTest::keyClicks(palette->queryField(), "theme");
    QTest::keyClick(palette->queryField(), Qt::Key_Enter);
    QCOMPARE(app.overlays()->count(), 0);
    QVERIFY(!ThemeController::isDark());
    ThemeController::setDark(true);
  }
};

class TutorialTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    Prefs::remove(kSeenDemo);
    Prefs::remove("app_tutorial_seen_u-nova");
  }

  void stepsVisitTabsInOrder() {
    QStringList tabs;
    for (const AppTutorialStep& s : AppTutorial::steps()) tabs << QString::number(s.tab);
    QCOMPARE(tabs.join(','), QString("0,0,1,1,2,2,4,4,3,5,6,7"));
  }

  void cardWidth_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("card");
    QTest::newRow("300") << 300 << 268;
    QTest::newRow("1400") << 1400 << 360;
    QTest::newRow("250") << 250 << 260;
    QTest::newRow("392") << 392 << 360;
  }
  void cardWidth() {
    QFETCH(int, window);
    QFETCH(int, card);
    QCOMPARE(AppTutorial::cardWidthFor(window), card);
  }

  // A new user: the tour starts on the Dashboard, walks the tabs, and Finish remembers it.
  void runsOnceAndRemembers() {
    SignedIn session;
    HomeShell shell(8);
    shell.resize(1200, 800);
    shell.show();
    QTRY_VERIFY(shell.tutorial());
    QTRY_COMPARE(shell.tab(), 0);
    AppTutorial* tour = shell.tutorial();
    QCOMPARE(child<QLabel>(tour, "tutorialCounter")->text(), QString("1/12"));
    QCOMPARE(tour->card()->width(), 360);
    QCOMPARE(tour->card()->geometry().right() + 1, 1200 - 16);
    QCOMPARE(tour->card()->geometry().bottom() + 1, 800 - 88);
    // The cover takes the pointer: a click on the dock does nothing.
    QCOMPARE(shell.childAt(shell.dock()->mapTo(&shell, QPoint(30, 30))), tour);
    QStringList visited;
    auto* next = child<QAbstractButton>(tour, "tutorialNext");
    for (int i = 0; i < 11; ++i) {
      QTest::mouseClick(next, Qt::LeftButton);
      visited << QString::number(shell.tab());
    }
    QCOMPARE(visited.join(','), QString("0,1,1,2,2,4,4,3,5,6,7"));
    QCOMPARE(child<QLabel>(tour, "tutorialCounter")->text(), QString("12/12"));
    QCOMPARE(next->text(), QString("Finish"));
    QVERIFY(!Prefs::getBool(kSeenDemo));
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_VERIFY(!shell.tutorial());
    QVERIFY(Prefs::getBool(kSeenDemo));

    HomeShell again(0);
    QVERIFY(TestWait::quiet());
    QVERIFY(!again.tutorial());
  }

  void skipRemembersLikeFinish() {
    SignedIn session;
    HomeShell shell(0);
    QTRY_VERIFY(shell.tutorial());
    QTest::mouseClick(child<QAbstractButton>(shell.tutorial(), "tutorialSkip"), Qt::LeftButton);
    QTRY_VERIFY(!shell.tutorial());
    QVERIFY(Prefs::getBool(kSeenDemo));
  }

  // By keyboard: the tour takes the focus into its card, Tab and Shift+Tab go between its two
  // buttons only (a page under the cover that takes the focus gives it back), the tab shortcuts
  // leave the tab it shows alone, Enter or Space walks it to its end, and Esc skips it as Skip does.
  // A key meant for the screen before it (an Enter that ended a sign-in, typed as the tour came up)
  // or one still held down presses nothing: it stays at 1/12 until a key pressed once it is in sight.
  void byKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter walks it") << int(Qt::Key_Return);
    QTest::newRow("Space walks it") << int(Qt::Key_Space);
    QTest::newRow("Esc skips it") << int(Qt::Key_Escape);
  }
  void byKeyboard() {
    QFETCH(int, key);
    // However slow the machine, the first keys below come within the moment after the tour shows.
    AppTutorial::setKeyDelayForTests(60000);
    const auto restore = qScopeGuard([] { AppTutorial::setKeyDelayForTests(0); });
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    QTRY_VERIFY(shell.tutorial());
    AppTutorial* tour = shell.tutorial();
    auto* next = child<QAbstractButton>(tour, "tutorialNext");
    auto* skip = child<QAbstractButton>(tour, "tutorialSkip");
    QTRY_COMPARE(QApplication::focusWidget(), next);
    const QList<int> keys{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab};
    for (int k : keys) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
      QWidget* now = QApplication::focusWidget();
      QVERIFY2(now == next || now == skip, qPrintable(now ? now->objectName() : "nothing"));
    }
    QCOMPARE(QApplication::focusWidget(), skip);
    QTest::keyClick(skip, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    shell.page(0)->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(tour->card()->isAncestorOf(QApplication::focusWidget()));
    // A tab shortcut does not move the page from under the card that describes it.
    const QString before = child<QLabel>(tour, "tutorialCounter")->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 0);
    QCOMPARE(child<QLabel>(tour, "tutorialCounter")->text(), before);
    QVERIFY(shell.tutorial());
    QVERIFY(tour->card()->isAncestorOf(QApplication::focusWidget()));
    auto* counter = child<QLabel>(tour, "tutorialCounter");
    next->setFocus(Qt::TabFocusReason);
    // As the tour comes up.
    QVERIFY(!tour->takesKeys());
    QTest::keyClick(next, Qt::Key(key));
    QVERIFY(shell.tutorial());
    QCOMPARE(counter->text(), QString("1/12"));
    // Held down since before: its repeats, however late, and its release.
    AppTutorial::setKeyDelayForTests(1);
    QTRY_VERIFY(tour->takesKeys());
    const QString text = key == Qt::Key_Space ? " " : "";
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QApplication::sendEvent(next, &repeat);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, false);
    QApplication::sendEvent(next, &release);
    QVERIFY(shell.tutorial());
    QCOMPARE(counter->text(), QString("1/12"));
    if (key == Qt::Key_Escape) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      next->setFocus(Qt::TabFocusReason);
      QStringList visited;
      for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        visited << QString::number(shell.tab());
      }
      QCOMPARE(visited.join(','), QString("0,1,1,2,2,4,4,3,5,6,7"));
      QCOMPARE(next->text(), QString("Finish"));
      QCOMPARE(QApplication::focusWidget(), next);
      QTest::keyClick(next, Qt::Key(key));
    }
    QTRY_VERIFY(!shell.tutorial());
    QVERIFY(Prefs::getBool(kSeenDemo));
    // The keyboard is the shell's again, on a control of the tab in view that shows it holds it.
    QTRY_VERIFY(shell.page(shell.tab())->isAncestorOf(QApplication::focusWidget()));
    if (auto* ringed = qobject_cast<Pressable*>(QApplication::focusWidget())) QVERIFY(ringed->showsFocusRing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 4);
  }

  // While the tour shows, neither Meta+N nor the palette's "Go to" moves the tab from under its card;
  // once the tour is gone, both do.
  void tabKeysWaitForTheTour_data() {
    QTest::addColumn<bool>("palette");
    QTest::newRow("Meta+3") << false;
    QTest::newRow("the palette's Go to") << true;
  }
  void tabKeysWaitForTheTour() {
    QFETCH(bool, palette);
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openActiveApp(app);
    QVERIFY(shell);
    QTRY_VERIFY(shell->tutorial());
    const auto goToMarkets = [&] {
      QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : shell;
      if (!palette) {
        QTest::keyClick(at, Qt::Key_3, Qt::MetaModifier);
        return;
      }
      QTest::keyClick(at, Qt::Key_K, Qt::ControlModifier);
      auto* shown = qobject_cast<CommandPalette*>(app.overlays()->topContent());
      QVERIFY(shown);
      QTRY_VERIFY(shown->queryField()->hasFocus());
      QTest::keyClicks(shown->queryField(), "mark");
      QTest::keyClick(shown->queryField(), Qt::Key_Return);
      QTRY_COMPARE(app.overlays()->count(), 0);
    };
    goToMarkets();
    QCOMPARE(shell->tab(), 0);
    QVERIFY(shell->tutorial());
    QCOMPARE(child<QLabel>(shell->tutorial(), "tutorialCounter")->text(), QString("1/12"));
    QTest::mouseClick(child<QAbstractButton>(shell->tutorial(), "tutorialSkip"), Qt::LeftButton);
    QTRY_VERIFY(!shell->tutorial());
    goToMarkets();
    QCOMPARE(shell->tab(), 2);
  }

  // Skipping the tour hands the keyboard back to the shell: its shortcuts answer without a click.
  void shortcutsWorkAfterTheTour() {
    SignedIn session;
    HomeShell shell(0);
    QVERIFY(showActive(shell));
    QTRY_VERIFY(shell.tutorial());
    auto* skip = child<QAbstractButton>(shell.tutorial(), "tutorialSkip");
    skip->setFocus();
    QTest::mouseClick(skip, Qt::LeftButton);
    QTRY_VERIFY(!shell.tutorial());
    QTRY_VERIFY(shell.isAncestorOf(QApplication::focusWidget()) || shell.hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::MetaModifier);
    QCOMPARE(shell.tab(), 2);
  }

  // Each user on the machine sees it once.
  void eachUserOnce() {
    {
      SignedIn demo;
      Prefs::setBool(kSeenDemo, true);
      HomeShell shell(0);
      // The profile the tour waits for has been read, and whatever follows it.
      QVERIFY(TestWait::requestsAtRest([&] { return demo.dev.server().requests().size(); }, 300));
      QVERIFY(!shell.tutorial());
    }
    SignedIn nova("u-nova");
    HomeShell shell(0);
    QTRY_VERIFY(shell.tutorial());
  }

  // Without a profile there is no tour; when the profile is gone by the time it finishes, the
  // tour hides without being remembered, so it is not stuck on screen.
  void failedProfile() {
    SignedIn session;
    session.dev.server().scriptFault("GET", "/api/3001/user/me", DevFault{.status = 500, .body = "{}", .times = -1});
    HomeShell shell(0);
    QVERIFY(TestWait::requestsAtRest([&] { return session.dev.server().requests().size(); }, 300));
    QVERIFY(!shell.tutorial());
    session.dev.server().clearFaults();

    RequestCache::clear();
    HomeShell second(0);
    QTRY_VERIFY(second.tutorial());
    RequestCache::clear();
    ApiConfig::setApiBase("http://127.0.0.1:1/api");  // no answer at all
    QTest::mouseClick(child<QAbstractButton>(second.tutorial(), "tutorialSkip"), Qt::LeftButton);
    QTRY_VERIFY(!second.tutorial());
    QVERIFY(!Prefs::contains(kSeenDemo));
  }
};

class SessionRingTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() {
    AuthService::setClockForTests(nullptr);
    AuthService::resetForTests();
  }

  void colour_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("full") << 1.0 << AppColors::up();
    QTest::newRow("just above half") << 0.51 << AppColors::up();
    QTest::newRow("half") << 0.5 << AppColors::amber();
    QTest::newRow("just above a fifth") << 0.21 << AppColors::amber();
    QTest::newRow("a fifth") << 0.2 << AppColors::down();
    QTest::newRow("gone") << 0.0 << AppColors::down();
  }
  void colour() {
    QFETCH(double, progress);
    QFETCH(QColor, colour);
    QCOMPARE(SessionRing::colorFor(progress), colour);
  }

  void tooltip_data() {
    QTest::addColumn<int>("seconds");  // -1: unknown
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << -1 << "Profile";
    QTest::newRow("expired") << 0 << QString::fromUtf8("Session \u00b7 0s left");
    QTest::newRow("42s") << 42 << QString::fromUtf8("Session \u00b7 42s left");
    QTest::newRow("59s") << 59 << QString::fromUtf8("Session \u00b7 59s left");
    QTest::newRow("1m") << 60 << QString::fromUtf8("Session \u00b7 1m left");
    QTest::newRow("10m") << 600 << QString::fromUtf8("Session \u00b7 10m left");
    QTest::newRow("59m59s") << 3599 << QString::fromUtf8("Session \u00b7 59m left");
    QTest::newRow("1h") << 3600 << QString::fromUtf8("Session \u00b7 1h 0m left");
    QTest::newRow("2h5m") << 7500 << QString::fromUtf8("Session \u00b7 2h 5m left");
  }
  void tooltip() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    const auto remaining = seconds < 0 ? std::nullopt : std::optional(std::chrono::seconds(seconds));
    QCOMPARE(SessionRing::tooltipFor(remaining), text);
  }

  // Ten minutes left of an hour: red, about 60 degrees, "10m left"; no token: no ring.
  void readsTheSession() {
    constexpr qint64 iat = 1900000000;
    AuthService::setClockForTests([] { return (iat + 50 * 60) * 1000; });
    finish(AuthService::_storeSession(tokenWindow(iat, iat + 3600), "refresh"));
    SessionRing ring(new QWidget);
    QTRY_VERIFY(ring.progress().has_value());
    QVERIFY(qAbs(*ring.progress() - 1.0 / 6.0) < 0.001);
    QCOMPARE(SessionRing::colorFor(*ring.progress()), AppColors::down());
    QCOMPARE(shownToolTip(&ring), QString::fromUtf8("Session \u00b7 10m left"));
    QCOMPARE(ring.size(), QSize(41, 41));

    AuthService::resetForTests();
    ring._tick();
    QVERIFY(!ring.progress());
    QCOMPARE(shownToolTip(&ring), QString("Profile"));
  }
};

class ProfileDialogTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() { Prefs::setBool(kSeenDemo, true); }

  // Closing the dialog reloads the dock's profile, so a change shows at once.
  void closingReloadsTheDock() {
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openApp(app);
    QVERIFY(shell);
    QTRY_VERIFY(shell->dock()->profile().has_value());
    QTest::mouseClick(child<QAbstractButton>(shell->dock(), "dockProfile"), Qt::LeftButton);
    QTRY_COMPARE(app.overlays()->count(), 1);
    auto* dialog = qobject_cast<ProfileDialog*>(app.overlays()->topContent());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->profile().has_value());
    QCOMPARE(child<QLabel>(dialog, "profileName")->text(), QString("Dara Niknam"));
    QCOMPARE(child<QLabel>(dialog, "profileHandle")->text(), QString("@demo"));
    session.dev.server().state().user("u-demo")->username = "dara";
    RequestCache::clear();
    QTest::mouseClick(child<QAbstractButton>(dialog, "profileClose"), Qt::LeftButton);
    QCOMPARE(app.overlays()->count(), 0);
    QTRY_COMPARE(shell->dock()->profile()->username, QString("dara"));
  }

  // Sign out needs no profile: it is there while the profile loads, when its read failed and when
  // it never answers, and it ends on the sign-in form with the caret in the user name.
  void signOutEndsOnSignIn_data() {
    QTest::addColumn<int>("read");  // 0: answered, 1: failing, 2: never answering
    QTest::newRow("profile shown") << 0;
    QTest::newRow("profile read failing") << 1;
    QTest::newRow("profile read stalled") << 2;
  }
  void signOutEndsOnSignIn() {
    QFETCH(int, read);
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openActiveApp(app);
    QVERIFY(shell);
    app.navigator()->pushNamed("/spreads");
    QTRY_VERIFY(shell->dock()->profile().has_value());
    RequestCache::clear();
    if (read == 1) session.dev.server().scriptFault("GET", "/api/3001/user/me", DevFault{.status = 500, .body = "{}", .times = -1});
    if (read == 2) session.dev.server().scriptFault("GET", "/api/3001/user/me", DevFault{.times = -1, .gated = true});
    QTest::mouseClick(child<QAbstractButton>(shell->dock(), "dockProfile"), Qt::LeftButton);
    QTRY_COMPARE(app.overlays()->count(), 1);
    auto* dialog = qobject_cast<ProfileDialog*>(app.overlays()->topContent());
    if (read == 0) QTRY_VERIFY(dialog->profile().has_value());
    if (read == 1) QTRY_VERIFY(!dialog->isLoading());
    if (read == 2) QVERIFY(dialog->isLoading());
    if (read != 0) QVERIFY(!dialog->profile());
    auto* signOut = child<QAbstractButton>(dialog, "profileSignOut");
    QTRY_VERIFY(signOut->isVisible());
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_COMPARE(app.navigator()->depth(), 1);
    auto* login = qobject_cast<LoginScreen*>(app.navigator()->currentPage());
    QVERIFY(login);
    QCOMPARE(app.overlays()->count(), 0);
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    QVERIFY(caretStaysIn(login->findChild<QWidget*>("loginUsername")));
    session.dev.server().releaseHeld();
  }

  // A session the back end no longer knows ends here too, from the profile's read over the shell:
  // the sign-in form opens with the caret in the user name, as after a chosen sign-out.
  void aForgottenSessionEndsOnSignIn() {
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openActiveApp(app);
    QVERIFY(shell);
    AuthService::onSessionExpired = &sessionExpiredAction;
    QTRY_VERIFY(shell->dock()->profile().has_value());
    session.dev.server().revokeSession(AuthService::currentSessionId());
    RequestCache::clear();
    QTest::mouseClick(child<QAbstractButton>(shell->dock(), "dockProfile"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<LoginScreen*>(app.navigator()->currentPage()));
    QCOMPARE(app.navigator()->depth(), 1);
    QVERIFY(caretStaysIn(app.navigator()->currentPage()->findChild<QWidget*>("loginUsername")));
  }

  // A credential store that holds the removal of the stored session does not hold the sign-out:
  // the dialog goes at once and the app is on the sign-in screen, with nothing to go back to, while
  // the removal goes on alone.
  void signOutDoesNotWaitForTheStore() {
    SignedIn session;
    TradingApp app;
    HomeShell* shell = openApp(app);
    QVERIFY(shell);
    auto held = std::make_unique<HeldRemovalBackend>();
    HeldRemovalBackend* store = held.get();
    SessionStore::setBackend(std::move(held));
    // A remembered session, whose removal the store holds well within its time limit.
    SessionStore::setTimeLimitForTests(60000);
    const auto restore = qScopeGuard([] {
      SessionStore::setTimeLimitForTests(0);
      SessionStore::useMemoryBackend();
    });
    QVERIFY(finish(AuthService::persistCurrentSession()));
    QTest::mouseClick(child<QAbstractButton>(shell->dock(), "dockProfile"), Qt::LeftButton);
    QTRY_COMPARE(app.overlays()->count(), 1);
    QPointer<ProfileDialog> dialog = qobject_cast<ProfileDialog*>(app.overlays()->topContent());
    QTRY_VERIFY(dialog->profile().has_value());
    QTest::mouseClick(child<QAbstractButton>(dialog, "profileSignOut"), Qt::LeftButton);
    QTRY_COMPARE(store->waiting, 1);
    QTRY_VERIFY(!dialog);
    QTRY_COMPARE(app.overlays()->count(), 0);
    QTRY_VERIFY(qobject_cast<LoginScreen*>(app.navigator()->currentPage()));
    QCOMPARE(app.navigator()->depth(), 1);
    store->release();
    QVERIFY(finish(AuthService::getToken()).isEmpty());
  }
};

// Every stop the Tab key makes on a tab's page shows that it holds the focus: a scroll area or a
// container that takes the focus by default would swallow a keystroke with nothing to show for it.
class TabStopsTest : public QObject {
  Q_OBJECT
  // The shell on a tab (and on an exchange account's section), active at 1400 × 900.
  static std::unique_ptr<HomeShell> shellOn(int tab, int section) {
    Prefs::setBool(kSeenDemo, true);
    if (section >= 0) {
      const auto list = finish(ExchangeService().list());
      if (!list || list->isEmpty()) return nullptr;
      Prefs::setString(DashboardScreen::savedSourceKey(AuthService::currentAccountId()), list->first().id);
    }
    auto shell = std::make_unique<HomeShell>(tab);
    if (!showActive(*shell)) return nullptr;
    shell->resize(1400, 900);
    if (!TestWait::until([&] { return shell->page(tab) != nullptr; })) return nullptr;
    if (section >= 0) {
      auto* dashboard = qobject_cast<DashboardScreen*>(shell->page(0));
      if (!dashboard || !TestWait::until([&] { return dashboard->overview() != nullptr; })) return nullptr;
      dashboard->overview()->setSection(AccountSection(section));
    }
    return shell;
  }

 private slots:
  void cleanup() { SourceMode::set(false); }

  void everyStopShowsTheFocus_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("section");  // an exchange account's section on the dashboard, or -1
    for (int tab = 0; tab <= 8; ++tab) QTest::addRow("tab %d", tab) << tab << -1;
    const char* sections[] = {"overview", "transfers", "trade", "positions", "history"};
    for (int section = 0; section < 5; ++section)
      QTest::addRow("exchange account, %s", sections[section]) << 0 << section;
  }
  void everyStopShowsTheFocus() {
    QFETCH(int, tab);
    QFETCH(int, section);
    SignedIn session;
    const std::unique_ptr<HomeShell> opened = shellOn(tab, section);
    QVERIFY(opened);
    HomeShell& shell = *opened;
    // The page's reads asked (some wait for a first paint or a timer) and answered, however slowly
    // the machine runs them, and their rows in place.
    QTest::qWait(600);
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    using KeyWalk::look;
    // Where the focus waits while a stop is drawn without it: off the page and out of the Tab chain.
    QWidget parking(&shell);
    parking.setFocusPolicy(Qt::ClickFocus);
    parking.setGeometry(0, 0, 1, 1);
    parking.show();
    shell.page(tab)->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> seen;
    for (int steps = 0; steps < 400; ++steps) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      QVERIFY(now);
      if (seen.contains(now)) break;
      seen << now;
      const QString name = QString("%1 \"%2\"").arg(now->metaObject()->className(), now->objectName());
      // A control that a load has just added is laid out at the next pass of the event loop.
      QTRY_VERIFY2(!now->size().isEmpty(), qPrintable(name + " has no size"));
      // A reload that hid the control (an order book between two markets) took it off the page:
      // the next Tab goes on from wherever the focus went.
      if (!now->isVisible() || !now->hasFocus()) continue;
      const QImage focused = look(now);
      parking.setFocus(Qt::OtherFocusReason);
      if (!now->isVisible()) {
        // Hidden while it was drawn: the walk goes on from the page.
        shell.page(tab)->setFocus(Qt::OtherFocusReason);
        continue;
      }
      QVERIFY2(look(now) != focused, qPrintable(name + " draws nothing for the focus"));
      now->setFocus(Qt::TabFocusReason);
    }
    QVERIFY(seen.size() > 1);
  }

  // Every control a click acts on, Tab reaches (or the grid it is a cell of), and Tab goes down
  // the page as it reads.
  void everyClickHasAKey_data() { everyStopShowsTheFocus_data(); }
  void everyClickHasAKey() {
    QFETCH(int, tab);
    QFETCH(int, section);
    SignedIn session;
    const std::unique_ptr<HomeShell> shell = shellOn(tab, section);
    QVERIFY(shell);
    KeyWalk::settle(shell->page(tab));
    const QStringList faults = KeyWalk::faults(shell->page(tab));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
  }
};

TAVLEN_TEST(HomeShellTest);
TAVLEN_TEST(DockTest);
TAVLEN_TEST(CommandPaletteTest);
TAVLEN_TEST(TutorialTest);
TAVLEN_TEST(SessionRingTest);
TAVLEN_TEST(ProfileDialogTest);
TAVLEN_TEST(TabStopsTest);
#include "test_home_shell.moc"
