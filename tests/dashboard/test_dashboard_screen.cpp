#include <QApplication>
// The dashboard: its source, restored and falling back, the tabs a connection's capabilities give,
// the source menu, the greeting and date, the menu's placement and the layout widths.
#include <QAbstractButton>
#include <QApplication>
#include <QWheelEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "await_task.h"
#include "fixture.h"
#include "screens/dashboard_screen.h"
#include "services/auth_service.h"
#include "services/api_config.h"
#include "services/source_mode.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/refresh_button.h"
#include "widgets/charts/wallet_chart.h"
#include "drawn_texts.h"
#include "services/request_cache.h"
#include "widgets/common/load_views.h"
#include "ui/icons.h"
#include "test_main.h"
#include "test_timing.h"
#include "signed_in_window.h"
#include "ui/prefs.h"
#include "ui/text_label.h"
#include "services/currency.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/dashboard/dashboard_source_menu.h"
#include "widgets/dashboard/net_worth_strip.h"
#include "widgets/dashboard/networth_chart.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "screens/exchange_overview.h"
#include "widgets/common/stat_card.h"
#include "widgets/kit/chip.h"
#include "widgets/common/page_header.h"
#include "ui/write_hold.h"
#include "widgets/kit/text_field.h"
#include "widgets/trading/trade_card.h"
#include "widgets/trading/trade_panel.h"

Q_DECLARE_METATYPE(std::optional<ExchangeConnection>)

namespace {
ExchangeConnection dashConnection(const QString& id, const QString& exchange, ExchangeCapabilities caps = {}) {
  ExchangeConnection c;
  c.id = id;
  c.exchange = exchange;
  c.exchangeName = exchange;
  c.capabilities = caps;
  return c;
}

ExchangeCapabilities dashCaps(bool spot, bool futures, bool transfers, bool deposits, bool withdrawals,
                              bool internal) {
  ExchangeCapabilities c;
  c.spot = spot;
  c.futures = futures;
  c.transfers = transfers;
  c.deposits = deposits;
  c.withdrawals = withdrawals;
  c.internalTransfers = internal;
  return c;
}

// Where the signed-in user's chosen source is kept.
QString savedSourceKey() { return DashboardScreen::savedSourceKey(AuthService::currentAccountId()); }

int dashRequests(DevFixture& dev, const QString& method, const QString& path) {
  int n = 0;
  for (const DevRequest& r : dev->requests())
    if (r.method == method && r.path == path) ++n;
  return n;
}
}  // namespace

class TestDashboardRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tabSpecs_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<std::optional<ExchangeConnection>>("selected");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("sections");
    const std::optional<ExchangeConnection> none;
    QTest::newRow("on-chain") << "onchain" << none << QStringList{"Overview"} << QList<int>{0};
    QTest::newRow("not in the list: defaults") << "cx-9" << none
                                               << QStringList{"Overview", "Transfers", "Trade", "Positions"}
                                               << QList<int>{0, 1, 2, 3};
    QTest::newRow("all false") << "cx-1"
                               << std::optional(dashConnection("cx-1", "x", dashCaps(0, 0, 0, 0, 0, 0)))
                               << QStringList{"Overview", "Positions"} << QList<int>{0, 3};
    QTest::newRow("only internal transfers") << "cx-1"
                                             << std::optional(dashConnection("cx-1", "x", dashCaps(0, 1, 0, 0, 0, 1)))
                                             << QStringList{"Overview", "Wallets", "Trade", "Positions"}
                                             << QList<int>{0, 1, 2, 3};
    QTest::newRow("deposits win over internal") << "cx-1"
                                                << std::optional(dashConnection("cx-1", "x", dashCaps(1, 0, 0, 1, 0, 1)))
                                                << QStringList{"Overview", "Transfers", "Trade", "Positions"}
                                                << QList<int>{0, 1, 2, 3};
  }
  void tabSpecs() {
    QFETCH(QString, source);
    QFETCH(std::optional<ExchangeConnection>, selected);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, sections);
    const QList<DashboardTab> tabs = DashboardScreen::tabSpecsFor(source, selected);
    QStringList gotLabels;
    QList<int> gotSections;
    for (const DashboardTab& t : tabs) {
      gotLabels << t.label;
      gotSections << int(t.section);
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotSections, sections);
  }

  void greeting_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("text");
    QTest::newRow("11:59") << QTime(11, 59) << "Dara" << "d" << "Good morning, Dara";
    QTest::newRow("12:00") << QTime(12, 0) << "Dara" << "d" << "Good afternoon, Dara";
    QTest::newRow("17:59") << QTime(17, 59) << "Dara" << "d" << "Good afternoon, Dara";
    QTest::newRow("18:00") << QTime(18, 0) << "Dara" << "d" << "Good evening, Dara";
    QTest::newRow("no names: username") << QTime(9, 0) << "" << "dara99" << "Good morning, dara99";
    QTest::newRow("a hidden override") << QTime(9, 0) << QString::fromUtf8("Da\u202Era") << "d" << "Good morning, Dara";
    QTest::newRow("a Persian name, isolated") << QTime(9, 0) << QString::fromUtf8("دارا") << "d"
                                                << QString::fromUtf8("Good morning, \u2068دارا\u2069");
  }
  void greeting() {
    QFETCH(QTime, time);
    QFETCH(QString, first);
    QFETCH(QString, username);
    QFETCH(QString, text);
    UserProfile p;
    p.firstName = first;
    p.username = username;
    QCOMPARE(DashboardScreen::greetingFor(time, p), text);
    QCOMPARE(DashboardScreen::greetingFor(QTime(20, 0), std::nullopt), QStringLiteral("Good evening"));
  }

  // A greeting too wide for the header loses its first words before any of the name.
  void greetingFits_data() {
    QTest::addColumn<QString>("room");  // the text whose width the title has
    QTest::addColumn<QString>("shown");
    QTest::newRow("room for all") << "Good afternoon, Demo Trader" << "Good afternoon, Demo Trader";
    QTest::newRow("first word goes") << "Afternoon, Demo Trader" << "Afternoon, Demo Trader";
    QTest::newRow("only the name") << "Demo Trader" << "Demo Trader";
    QTest::newRow("less than the name") << "Demo" << "Demo Trader";
  }
  void greetingFits() {
    QFETCH(QString, room);
    QFETCH(QString, shown);
    const QFontMetrics fm(Fonts::ui(22, QFont::Bold));
    QCOMPARE(DashboardScreen::fitGreeting("Good afternoon, Demo Trader", fm, fm.horizontalAdvance(room)), shown);
    // Without a name there is nothing to keep: the title elides as any other.
    QCOMPARE(DashboardScreen::fitGreeting("Good evening", fm, 10), QString("Good evening"));
  }

  void todayLabel() {
    QCOMPARE(DashboardScreen::todayLabelFor(QDate(2026, 4, 7)), QStringLiteral("Tue, 7 Apr"));
    QCOMPARE(DashboardScreen::todayLabelFor(QDate(2026, 12, 13)), QStringLiteral("Sun, 13 Dec"));
  }

  void menuPlacement_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QRect>("pill");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("under the right edge") << 1400 << QRect(1000, 20, 300, 40) << QPoint(1060, 64);
    QTest::newRow("at least 8 from the right") << 1400 << QRect(1200, 20, 198, 40) << QPoint(1400 - 8 - 240, 64);
    QTest::newRow("at most W - 248 from the right") << 400 << QRect(0, 20, 100, 40) << QPoint(8, 64);
  }
  void menuPlacement() {
    QFETCH(int, windowWidth);
    QFETCH(QRect, pill);
    QFETCH(QPoint, at);
    QCOMPARE(DashboardScreen::menuPosition(windowWidth, pill), at);
  }

  void pillWidth() {
    QCOMPARE(DashboardScreen::pillWidth(1400), 320);
    QCOMPARE(DashboardScreen::pillWidth(700), 320);  // 385 clamped
    QCOMPARE(DashboardScreen::pillWidth(699), 293);  // narrow: 42 %
    QCOMPARE(DashboardScreen::pillWidth(300), 150);
    QVERIFY(DashboardScreen::isNarrow(699));
    QVERIFY(!DashboardScreen::isNarrow(700));
  }

  void layoutWidths() {
    QCOMPARE(DashboardOnchain::statColumns(1050), 4);
    QCOMPARE(DashboardOnchain::statColumns(1049), 2);
    QCOMPARE(DashboardOnchain::statColumns(520), 2);
    QCOMPARE(DashboardOnchain::statColumns(519), 1);
    QVERIFY(DashboardOnchain::chartsInTwoColumns(900));
    QVERIFY(!DashboardOnchain::chartsInTwoColumns(899));
  }

  void fmtBalance_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("1.5") << 1.5 << "1.5";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("small") << 0.00012 << "0.00012";
    QTest::newRow("four decimals from 1") << 1234.56789 << "1234.5679";
    QTest::newRow("below six decimals") << 0.0000004 << "0";
    // Only an amount of at least 1 drops to four decimals; a negative one keeps six.
    QTest::newRow("negative") << -1.1234567 << "-1.123457";
  }
  void fmtBalance() {
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(DashboardOnchain::_fmtBalance(amount), text);
  }

  void statTexts() {
    const QList<QStringList> none = DashboardOnchain::statTexts(std::nullopt);
    QCOMPARE(none[0], (QStringList{"\u2014", "Last 24 hours"}));
    QCOMPARE(none[1], (QStringList{"\u2014", "Across your wallets"}));
    WalletSummary s;
    s.change24hUsd = -1500;
    s.change24hPercent = -2.5;
    s.assetCount = 3;
    s.walletCount = 1;
    s.networkCount = 2;
    s.stableUsd = 250;
    s.stablePercent = 12.34;
    const QList<QStringList> t = DashboardOnchain::statTexts(s);
    QCOMPARE(t[0], (QStringList{"-$1.5K", "-2.50% from yesterday"}));
    QCOMPARE(t[1], (QStringList{"3", "Across 1 wallet \u00b7 2 networks"}));
    QCOMPARE(t[2], (QStringList{"$250.00", "12.3% of portfolio"}));
  }
};

class TestDashboardSources : public QObject {
  Q_OBJECT

  std::unique_ptr<TempPrefs> m_prefs;
  std::unique_ptr<SignedInWindow> m_s;

  TestWindow& sized(int width, int height) {
    m_s->window.resize(width, height);
    return m_s->window;
  }

  // The dashboard on a saved source, its overview read; null when it did not read.
  DashboardScreen* shownOn(const QString& source) {
    Prefs::setString(savedSourceKey(), source);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    const bool read = TestWait::until([&] { return screen->overview() && !screen->overview()->isLoading(); }, 5000);
    return read ? screen : nullptr;
  }

 private Q_SLOTS:
  void init() {
    m_prefs = std::make_unique<TempPrefs>();
    m_s = std::make_unique<SignedInWindow>();
    SourceMode::set(false);
  }
  void cleanup() {
    m_s.reset();
    m_prefs.reset();
    SourceMode::set(false);
  }

  // At 800 pixels the whole name shows in the header.
  void greetingKeepsTheNameAt800() {
    TestWindow& window = sized(800, 600);
    auto* screen = new DashboardScreen(&window.root);
    screen->resize(800, 600);
    screen->show();
    QTRY_VERIFY(screen->findChild<QWidget*>("pageHeaderTitle"));
    auto* title = screen->findChild<ElidedLabel*>("pageHeaderTitle");
    // The demo user's whole name, whatever the greeting kept of itself.
    QTRY_VERIFY(title->text().endsWith("Dara Niknam"));
    QCOMPARE(title->visibleLines().join(""), title->text());
    QVERIFY(!title->visibleLines().join("").contains(QChar(0x2026)));
  }


  void restoreAndFallback_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("savedIsConnection");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing saved") << "" << false << "onchain";
    QTest::newRow("saved id no longer listed") << "cx-gone" << false << "onchain";
    QTest::newRow("saved connection") << "" << true << "connection";
  }
  void restoreAndFallback() {
    QFETCH(QString, saved);
    QFETCH(bool, savedIsConnection);
    QFETCH(QString, shown);
    QString connectionId;
    if (savedIsConnection) {
      ExchangeService service;
      const auto list = TestAwait::finish(service.list());
      QVERIFY(list && list->size() >= 2);
      connectionId = list->first().id;
      saved = connectionId;
    }
    Prefs::setString(savedSourceKey(), saved);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    screen->resize(1400, 900);
    QTRY_VERIFY(!screen->connections().isEmpty());
    const QString expected = shown == "connection" ? connectionId : QStringLiteral("onchain");
    QCOMPARE(screen->source(), expected);
    QCOMPARE(SourceMode::isExchange().value(), shown == "connection");
    // The fallback never rewrites the stored choice.
    QCOMPARE(Prefs::getString(savedSourceKey()), saved);
    QCOMPARE(bool(screen->overview()), shown == "connection");
    QCOMPARE(bool(screen->onchain()), shown == "onchain");
  }

  // An account the list cannot read is left out and counted: the menu lists the others and a line
  // under the tabs says how many could not be read. A saved account that is left out is not taken as
  // gone (it may be the one left out): its page says the accounts could not be read, with Retry, and
  // the on-chain wallets do not take its place.
  void anAccountThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<bool>("savedLeftOut");
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow("another account, an exchange of another kind") << false << "exchange" << QJsonValue(7);
    QTest::newRow("another account, not a record") << false << "" << QJsonValue("cx");
    QTest::newRow("the saved account, without its id") << true << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("the saved account, a label of another kind") << true << "label" << QJsonValue(true);
  }
  void anAccountThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(bool, savedLeftOut);
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const auto all = TestAwait::finish(ExchangeService().list());
    QVERIFY(all && all->size() >= 3);
    QList<ExchangeConnection> real;
    for (const ExchangeConnection& c : *all)
      if (!c.isPaper()) real << c;
    QVERIFY(real.size() >= 2);
    const ExchangeConnection saved = real[0];
    const ExchangeConnection unread = savedLeftOut ? real[0] : real[1];
    m_s->dev->changeRow({"/api/3006/exchange/connections", "id", unread.id, member, value});
    ExchangeService::invalidateList();
    Prefs::setString(savedSourceKey(), saved.id);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_COMPARE(screen->connections().size(), all->size() - 1);
    QVERIFY(std::none_of(screen->connections().begin(), screen->connections().end(),
                         [&](const ExchangeConnection& c) { return c.id == unread.id; }));
    QTRY_VERIFY(screen->findChild<QWidget*>("dashboardSourcesLeftOut")->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("dashboardSourcesLeftOutText")->text(),
             QString("1 exchange account could not be read."));
    QCOMPARE(screen->source(), saved.id);
    QCOMPARE(Prefs::getString(savedSourceKey()), saved.id);
    QVERIFY(!screen->onchain());
    if (!savedLeftOut) {
      QTRY_VERIFY(screen->overview());
      return;
    }
    QVERIFY(!screen->overview());
    QVERIFY(screen->sourcesFailed());
    auto* pane = screen->findChild<QWidget*>("dashboardSourcesPane");
    QVERIFY(pane);
    QTRY_VERIFY(screen->findChild<QLabel*>("dashboardSourcesError") &&
                screen->findChild<QLabel*>("dashboardSourcesError")->isVisible());
    QCOMPARE(screen->findChild<QLabel*>("dashboardSourcesError")->text(), DashboardScreen::kSourcesFailed);
    // Read whole again, the account is there and its page shows.
    m_s->dev->clearRowChanges();
    ExchangeService::invalidateList();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("dashboardSourcesRetry"), Qt::LeftButton);
    QTRY_VERIFY(screen->overview());
    QCOMPARE(screen->source(), saved.id);
    QVERIFY(!screen->findChild<QWidget*>("dashboardSourcesLeftOut")->isVisible());
  }

  // The source a user picked is that user's: the session that ends (a sign-out, or another user's
  // sign-in over it) forgets it, so that the next start shows the on-chain wallets, and a failed
  // read of the accounts never names the earlier user's account in the pill.
  void savedSourceIsTheUsersOwn_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("signed out, then in again") << "sign-out";
    QTest::newRow("another user signs in") << "u-demo2fa";
    QTest::newRow("the back end ends the session") << "expired";
  }
  void savedSourceIsTheUsersOwn() {
    QFETCH(QString, end);
    TestWindow& window = sized(1400, 900);
    auto* first = new DashboardScreen(&window.root);
    QTRY_VERIFY(!first->_realConnections().isEmpty());
    const ExchangeConnection chosen = first->_realConnections().first();
    first->_onSourceSelected(chosen.id);
    const QString key = savedSourceKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(Prefs::getString(key), chosen.id);
    if (end == "sign-out") {
      TestAwait::finish(AuthService::logout());
      m_s->dev.signIn();
    } else if (end == "expired") {
      TestAwait::finish(AuthService::_handleSessionExpired());
      m_s->dev.signIn();
    } else {
      m_s->dev.signIn(end);
    }
    QVERIFY(!Prefs::contains(key));
    QVERIFY(!Prefs::contains(key + "_name"));
    delete first;
    RequestCache::clear();
    ExchangeService::invalidateList();
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections", DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    auto* second = new DashboardScreen(&window.root);
    second->show();
    QTRY_VERIFY(second->sourceRestored());
    QCOMPARE(second->source(), QStringLiteral("onchain"));
    QCOMPARE(second->pillLabel(), QStringLiteral("On-chain Wallets"));
  }

  // A choice kept under the one key every user of the computer once shared cannot be told to be this
  // user's: it is not shown, and it is dropped rather than kept for whoever signs in next.
  void sharedChoiceOfBeforeIsDropped() {
    const ExchangeConnection chosen = TestAwait::finish(ExchangeService().list())->first();
    Prefs::setString("dashboard_source", chosen.id);
    Prefs::setString("dashboard_source_name", chosen.id + QChar(0x1f) + "Someone else's account");
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    QTRY_VERIFY(screen->sourceRestored());
    QCOMPARE(screen->source(), QStringLiteral("onchain"));
    QCOMPARE(screen->pillLabel(), QStringLiteral("On-chain Wallets"));
    QVERIFY(!Prefs::contains("dashboard_source"));
    QVERIFY(!Prefs::contains("dashboard_source_name"));
  }

  // A return to the dashboard while its reads are still out sends no new ones: the reads out answer
  // for it, and what they bring shows. The shared cache is emptied before the return, so a read
  // the screen asked again would reach the back end rather than join the one out.
  void returnWaitsForReadsStillOut_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("the wallet balances") << "/api/3005/web3/wallets/balances";
    QTest::newRow("the wallet summary") << "/api/3005/web3/wallets/summary";
    QTest::newRow("the accounts") << "/api/3006/exchange/connections";
  }
  void returnWaitsForReadsStillOut() {
    QFETCH(QString, path);
    RequestCache::clear();
    m_s->dev.server().scriptFault("GET", path, DevFault{.gated = true});
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", path), 1);
    const int asked = dashRequests(m_s->dev, "GET", path);
    RequestCache::clear();
    screen->refreshQuietly();
    QCOMPARE(m_s->dev.server().release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(dashRequests(m_s->dev, "GET", path), asked);
    if (path.endsWith("balances"))
      QTRY_VERIFY(screen->walletBalances() != nullptr);
    else if (path.endsWith("summary"))
      QTRY_VERIFY(screen->summary() != nullptr);
    else
      QTRY_VERIFY(!screen->connections().isEmpty());
  }

  void savedIdBeforeTheList() {
    Prefs::setString(savedSourceKey(), "cx-later");
    // The list answers late: the screen shows the saved exchange in its default form meanwhile.
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections", DevFault{.gated = true});
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    QTRY_VERIFY(screen->sourceRestored());
    QCOMPARE(screen->source(), QStringLiteral("cx-later"));
    QCOMPARE(screen->pillLabel(), QStringLiteral("Exchange"));
    QCOMPARE(screen->pillSecond(), QString());
    QCOMPARE(screen->_tabs(), (QStringList{"Overview", "Transfers", "Trade", "Positions"}));
    QVERIFY(screen->_showNetWorth());
    QVERIFY(!screen->overview());
    QVERIFY(!screen->onchain());
    QVERIFY(SourceMode::isExchange().value());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", "/api/3006/exchange/connections"), 1);
    QCOMPARE(m_s->dev.server().release("GET", "/api/3006/exchange/connections"), 1);
    QTRY_VERIFY(!screen->connections().isEmpty());
    QCOMPARE(screen->source(), QStringLiteral("onchain"));
    QVERIFY(!SourceMode::isExchange().value());
  }

  // The accounts read fails once at sign-in with an exchange account saved: its page says so with
  // Retry, not an empty body; the pill keeps the name it was shown by, when one was; and the
  // accounts are read again by Retry or by opening the menu, which then lists them.
  void accountsUnreadAtSignIn_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("mend");
    QTest::newRow("chosen before, the menu reads again") << true << "menu";
    QTest::newRow("never shown by name, Retry reads again") << false << "retry";
  }
  void accountsUnreadAtSignIn() {
    QFETCH(bool, named);
    QFETCH(QString, mend);
    const QString path = QStringLiteral("/api/3006/exchange/connections");
    ExchangeService service;
    const auto list = TestAwait::finish(service.list());
    QVERIFY(list && list->size() >= 2);
    const ExchangeConnection chosen = [&] {
      for (const ExchangeConnection& c : *list)
        if (!c.isPaper()) return c;
      return list->first();
    }();
    TestWindow& window = sized(1400, 900);
    if (named) {
      // Chosen in an earlier stay: that stay's pill named it.
      auto* before = new DashboardScreen(&window.root);
      QTRY_VERIFY(!before->connections().isEmpty());
      before->_onSourceSelected(chosen.id);
      QCOMPARE(before->pillLabel(), chosen.displayName());
      delete before;
    } else {
      Prefs::setString(savedSourceKey(), chosen.id);
    }
    ExchangeService::invalidateList();
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(screen->sourcesFailed());
    QCOMPARE(screen->source(), chosen.id);
    QCOMPARE(screen->pillLabel(), named ? chosen.displayName() : QStringLiteral("Exchange"));
    auto* text = screen->findChild<QLabel*>("dashboardSourcesError");
    auto* retry = screen->findChild<QAbstractButton*>("dashboardSourcesRetry");
    QVERIFY(text && retry);
    QTRY_VERIFY(text->isVisibleTo(screen) && retry->isVisibleTo(screen));
    QCOMPARE(text->text(), DashboardScreen::kSourcesFailed);
    QVERIFY(!screen->overview());

    m_s->dev.server().clearFaults();
    ExchangeService::invalidateList();
    const int asked = dashRequests(m_s->dev, "GET", path);
    if (mend == "menu") {
      screen->_openDropdown();
      QTRY_VERIFY(dashRequests(m_s->dev, "GET", path) > asked);
      QTRY_VERIFY(!screen->connections().isEmpty());
      QStringList labels;
      for (const DashboardMenuItem& i : screen->menuItems()) labels << i.label;
      QVERIFY(labels.contains(chosen.displayName()));
      screen->_closeDropdown();
    } else {
      // Retry shows the spinner while it reads, and a second failure as the first.
      auto* pane = screen->findChild<LoadPane*>("dashboardSourcesPane");
      QVERIFY(pane);
      m_s->dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})", .gated = true});
      retry->click();
      QTRY_COMPARE(m_s->dev.server().heldAt("GET", path), 1);
      QVERIFY(pane->showsSpinner());
      QCOMPARE(m_s->dev.server().release("GET", path), 1);
      QTRY_VERIFY(pane->showsFailure() && retry->isVisibleTo(screen));
      QCOMPARE(text->text(), DashboardScreen::kSourcesFailed);
      // An answer at hand (the list another view read a moment ago) replaces the page after the
      // click, not inside it.
      TestAwait::finish(service.list());
      const int before = dashRequests(m_s->dev, "GET", path);
      QVERIFY(before > asked);
      retry->click();
      QVERIFY(screen->findChild<LoadPane*>("dashboardSourcesPane") == pane);
    }
    QTRY_VERIFY(screen->overview());
    QVERIFY(!screen->sourcesFailed());
    QVERIFY(!screen->findChild<QLabel*>("dashboardSourcesError"));
    QCOMPARE(screen->pillLabel(), chosen.displayName());
  }

  void menuEntriesAndChoice() {
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    screen->resize(1400, 900);
    QTRY_VERIFY(!screen->connections().isEmpty());
    QStringList labels, values;
    for (const DashboardMenuItem& i : screen->menuItems()) {
      labels << i.label;
      values << i.value;
    }
    QCOMPARE(labels, (QStringList{"On-chain Wallets", "Paper Trading", "Main", "Bitunix", "", "Connect exchange\u2026",
                                  "Manage"}));
    const ExchangeConnection paper = *screen->_paperConnection();
    QCOMPARE(values[1], paper.id);
    // Choosing the paper account: no net worth on any tab, and the choice is stored.
    screen->_onSourceSelected(paper.id);
    QCOMPARE(screen->tab(), 0);
    QVERIFY(!screen->_showNetWorth());
    QCOMPARE(Prefs::getString(savedSourceKey()), paper.id);
    QVERIFY(SourceMode::isExchange().value());
    QCOMPARE(screen->pillSecond(), QStringLiteral("Practice"));
    // A later tab hides the net worth; selecting again returns to the first tab.
    const QString real = values[2];
    screen->_onSourceSelected(real);
    QVERIFY(screen->_showNetWorth());
    screen->selectTab(2);
    QVERIFY(!screen->_showNetWorth());
    screen->_onSourceSelected(real);
    QCOMPARE(screen->tab(), 0);
    // The menu opens under the pill and a tap on the page closes it.
    screen->_openDropdown();
    QVERIFY(screen->sourceMenu()->isVisible());
    QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(600, 860));
    QVERIFY(!screen->dropdownOpen());
    // Esc closes it too, wherever the keyboard focus is, and does nothing more.
    screen->_openDropdown();
    QVERIFY(screen->sourceMenu()->isVisible());
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!screen->dropdownOpen());
    QVERIFY(!screen->sourceMenu()->isVisible());
    QCOMPARE(screen->tab(), 0);
  }

  // The source menu from the keyboard: the pill opens it, the arrows move the marked row (past
  // the divider, round the ends), Enter or Space picks, Esc closes; the keyboard returns to the pill.
  void menuWorksFromTheKeyboard_data() {
    QTest::addColumn<int>("openKey");
    QTest::addColumn<int>("pickKey");
    QTest::newRow("Return opens, Return picks") << int(Qt::Key_Return) << int(Qt::Key_Return);
    QTest::newRow("Enter opens, Space picks") << int(Qt::Key_Enter) << int(Qt::Key_Space);
    QTest::newRow("Space opens, Enter picks") << int(Qt::Key_Space) << int(Qt::Key_Enter);
  }
  void menuWorksFromTheKeyboard() {
    QFETCH(int, openKey);
    QFETCH(int, pickKey);
    TestWindow& window = sized(1400, 900);
    QApplication::setActiveWindow(&window.root);
    QVERIFY(QTest::qWaitForWindowActive(&window.root));
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(!screen->connections().isEmpty());
    auto* menu = qobject_cast<DashboardSourceMenu*>(screen->sourceMenu());
    QWidget* pill = screen->sourcePill();
    pill->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), pill);
    const auto value = [menu] { return menu->currentRow() < 0 ? QString() : menu->rows()[menu->currentRow()].value; };
    const QList<DashboardMenuItem> items = screen->menuItems();

    // Opened from the keyboard, the selected source is marked at once.
    QTest::keyClick(pill, Qt::Key(openKey));
    QVERIFY(screen->dropdownOpen());
    QCOMPARE(QApplication::focusWidget(), menu);
    QVERIFY(menu->keyboardMarked());
    QCOMPARE(value(), QStringLiteral("onchain"));
    QTest::keyClick(menu, Qt::Key_Up);  // round the top to "Manage"
    QCOMPARE(value(), QStringLiteral("manage"));
    QTest::keyClick(menu, Qt::Key_Up);  // over the divider
    QCOMPARE(value(), QStringLiteral("connect"));
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(value(), items[3].value);
    QTest::keyClick(menu, Qt::Key_Home);
    QCOMPARE(value(), QStringLiteral("onchain"));
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!screen->dropdownOpen());
    QCOMPARE(QApplication::focusWidget(), pill);
    QCOMPARE(screen->source(), QStringLiteral("onchain"));

    QTest::keyClick(pill, Qt::Key(openKey));
    QVERIFY(screen->dropdownOpen());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(value(), items[2].value);
    QTest::keyClick(menu, Qt::Key(pickKey));
    QVERIFY(!screen->dropdownOpen());
    QCOMPARE(screen->source(), items[2].value);
    QCOMPARE(QApplication::focusWidget(), pill);

    // Opened by the mouse, nothing is marked, and the first arrow already moves from the selected
    // source, down or up.
    for (const auto& [arrow, expected] : {std::pair{Qt::Key_Down, items[3].value}, std::pair{Qt::Key_Up, items[1].value}}) {
      QTest::mouseClick(pill, Qt::LeftButton);
      QVERIFY(screen->dropdownOpen());
      QVERIFY(!menu->keyboardMarked());
      QTRY_COMPARE(QApplication::focusWidget(), menu);
      QTest::keyClick(menu, arrow);
      QCOMPARE(value(), expected);
      QTest::keyClick(menu, Qt::Key_Escape);
      QVERIFY(!screen->dropdownOpen());
    }
    QCOMPARE(screen->source(), items[2].value);
  }

  // One start, one read: the net-worth strip and chart read the accounts once, not again when the
  // dashboard's own list of them arrives.
  void startReadsOnce() {
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->connections().isEmpty(), TestTiming::held(5000));
    auto* strip = qobject_cast<NetWorthStrip*>(screen->netWorthStrip());
    QVERIFY(strip);
    QTRY_VERIFY(strip->worth() && !strip->loading());
    // A second read of the accounts would be among what the start sets going.
    QVERIFY(TestWait::requestsAtRest([&] { return m_s->dev.server().requests().size(); }, TestTiming::held(300)));
    int accounts = 0;
    for (const ExchangeConnection& c : screen->connections()) accounts += c.exchange != "paper";
    QVERIFY(accounts > 0);
    int balanceReads = 0, historyReads = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) {
      balanceReads += r.path.startsWith("/api/3006/exchange/") && r.path.endsWith("/balances");
      historyReads += r.path.endsWith("/exchange/networth/history");
    }
    QCOMPARE(balanceReads, accounts);
    QCOMPARE(historyReads, 1);
  }

  // A tab chip taken by mouse or keyboard stays the same widget: it keeps the keyboard focus, and
  // is never deleted while its own click is being delivered.
  void tabChipsSurviveTheirClick() {
    const QString id = TestAwait::finish(ExchangeService().list())->first().id;
    Prefs::setString(savedSourceKey(), id);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    screen->resize(1400, 900);
    QTRY_VERIFY(!screen->connections().isEmpty());
    auto* row = screen->findChild<ChipRow*>("dashboardTabs");
    QVERIFY(row && row->chips().size() >= 3);
    QList<QPointer<Chip>> before;
    for (Chip* c : row->chips()) before << c;
    QTest::mouseClick(before[1], Qt::LeftButton);
    QCOMPARE(screen->tab(), 1);
    QVERIFY(before[1]);
    before[2]->setFocus();
    QTest::keyClick(before[2], Qt::Key_Space);
    QCOMPARE(screen->tab(), 2);
    QVERIFY(before[2]);
    QVERIFY(before[2]->isSelected() && !before[1]->isSelected());
    // A change of source brings other tabs, drawn anew.
    screen->_onSourceSelected(QStringLiteral("onchain"));
    QCOMPARE(screen->_tabs(), QStringList{"Overview"});
    QCOMPARE(row->chips().size(), 1);
    QVERIFY(row->chips().first()->isSelected());
  }

  // Another tab or source opens at its top, not at the offset the page before was scrolled to.
  void newTabOpensAtTop() {
    const QString id = TestAwait::finish(ExchangeService().list())->first().id;
    Prefs::setString(savedSourceKey(), id);
    TestWindow& window = sized(800, 600);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 800, 600);
    screen->show();
    QTRY_VERIFY(!screen->connections().isEmpty());
    auto* body = screen->findChild<QScrollArea*>("dashboardBody");
    QVERIFY(body);
    QScrollBar* bar = body->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 200);
    bar->setValue(bar->maximum());
    screen->selectTab(1);
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY(bar->maximum() > 200);
    bar->setValue(bar->maximum());
    screen->selectTab(1);  // the same tab again keeps where the user is
    QCOMPARE(bar->value(), bar->maximum());
    screen->_onSourceSelected(QStringLiteral("onchain"));
    QCOMPARE(bar->value(), 0);
  }

  void narrowAndWide_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("699") << 699 << true;
    QTest::newRow("700") << 700 << false;
    QTest::newRow("1400") << 1400 << false;
  }
  void narrowAndWide() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    TestWindow& window = sized(width, 600);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, width, 600);
    screen->show();
    QTRY_VERIFY(!screen->connections().isEmpty());
    QTRY_VERIFY(screen->onchain() && !screen->loadingWallets());
    QTest::qWait(300);
    QCOMPARE(screen->header()->subtitle().isEmpty(), narrow);
    QCOMPARE(screen->sourcePill()->width(), DashboardScreen::pillWidth(width));
    QVERIFY(screen->netWorthStrip() && screen->netWorthChart());
  }

  // A window shrunk after the dashboard was shown wider stacks its cards again, and spreads them
  // once more when widened: the body never runs past the window's right edge.
  void shrunkWindowStacksTheBody_data() {
    QTest::addColumn<QSize>("wide");
    QTest::newRow("1400x900") << QSize(1400, 900);
    QTest::newRow("1000x700") << QSize(1000, 700);
    QTest::newRow("800x600") << QSize(800, 600);
  }
  void shrunkWindowStacksTheBody() {
    QFETCH(QSize, wide);
    TestWindow& window = sized(wide.width(), wide.height());
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, wide.width(), wide.height());
    screen->show();
    QTRY_VERIFY(screen->onchain() && !screen->loadingWallets());
    DashboardOnchain* body = screen->onchain();
    const int wideColumns = DashboardOnchain::statColumns(body->width());
    QTRY_COMPARE(body->statColumnsShown(), wideColumns);
    QScrollArea* scroll = screen->body();
    // Every card inside the page's view, and the body no wider than it.
    const auto fits = [screen, scroll] {
      // Neither wider than the view nor asking for more than it.
      const int room = scroll->viewport()->width();
      if (scroll->widget()->width() > room || scroll->widget()->layout()->minimumSize().width() > room) return false;
      const int right = scroll->viewport()->mapTo(screen, QPoint(scroll->viewport()->width(), 0)).x();
      for (QWidget* card : screen->findChildren<StatCard*>())
        if (card->isVisible() && card->mapTo(screen, QPoint(card->width(), 0)).x() > right) return false;
      return true;
    };
    QVERIFY(fits());

    sized(640, 480);
    screen->setGeometry(0, 0, 640, 480);
    QTRY_VERIFY2(fits(), qPrintable(QString("the body is %1 wide, asking %2, in a view of %3")
                                        .arg(scroll->widget()->width())
                                        .arg(scroll->widget()->layout()->minimumSize().width())
                                        .arg(scroll->viewport()->width())));
    QTRY_COMPARE(body->statColumnsShown(), DashboardOnchain::statColumns(body->width()));
    QVERIFY(body->statColumnsShown() < 4);
    QVERIFY(!body->chartsInTwoColumnsShown());

    sized(wide.width(), wide.height());
    screen->setGeometry(0, 0, wide.width(), wide.height());
    QTRY_COMPARE(body->statColumnsShown(), wideColumns);
    QTRY_COMPARE(body->chartsInTwoColumnsShown(), DashboardOnchain::chartsInTwoColumns(body->width()));
    QVERIFY(fits());
  }

  // Under account names of any length the net-worth band leaves the page most of the window, its
  // chips on one line each cut short; over the band the wheel scrolls the page.
  void bandLeavesThePage_data() {
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QSize>("size");
    QTest::newRow("105 at 640x480") << 105 << QSize(640, 480);
    QTest::newRow("10000 at 640x480") << 10000 << QSize(640, 480);
    QTest::newRow("105 at 1400x900") << 105 << QSize(1400, 900);
    QTest::newRow("10000 at 1400x900") << 10000 << QSize(1400, 900);
  }
  void bandLeavesThePage() {
    QFETCH(int, nameLength);
    QFETCH(QSize, size);
    m_s->dev.server().setLongTexts(nameLength);
    TestWindow& window = sized(size.width(), size.height());
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, size.width(), size.height());
    screen->show();
    QTRY_VERIFY(screen->netWorthStrip());
    auto* strip = static_cast<NetWorthStrip*>(screen->netWorthStrip());
    // The wallets and at least one account, by their long names.
    QTRY_VERIFY_WITH_TIMEOUT(strip->chipTexts().size() >= 2 && !strip->loading(), 8000);
    QVERIFY(strip->chipTexts().last().size() > nameLength);
    QScrollArea* scroll = screen->body();
    // The page keeps most of the window; the band itself stays a few lines high.
    QTRY_VERIFY2(scroll->viewport()->height() * 2 > size.height(),
                 qPrintable(QString("the page is %1 high under a band of %2").arg(scroll->viewport()->height()).arg(strip->height())));
    QVERIFY2(strip->height() <= 160, qPrintable(QString("the band is %1 high").arg(strip->height())));
    QVERIFY(strip->mapTo(screen, QPoint(strip->width(), 0)).x() <= size.width());

    // The wheel over the band scrolls the page, pinned or not.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(0);
    QWidget* name = strip->findChild<QWidget*>("netWorthChipName");
    QVERIFY(name && name->isVisible());
    // As the application delivers a wheel turn: to the widget under the pointer, then up through
    // its parents until one takes it.
    for (QWidget* w = name; w; w = w->parentWidget()) {
      const QPointF at = name->mapTo(w, QPointF(name->rect().center()));
      QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      if (QApplication::sendEvent(w, &wheel) && wheel.isAccepted()) break;
    }
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > 0);
    m_s->dev.server().setLongTexts(0);
  }

  // A window too short for every entry: the menu ends above the page's bottom edge and scrolls,
  // so "Manage" can still be reached; a press on a control elsewhere (a tab chip) closes it.
  void menuScrollsAndClosesOnOutsidePress() {
    const QString id = TestAwait::finish(ExchangeService().list())->first().id;
    Prefs::setString(savedSourceKey(), id);
    TestWindow& window = sized(800, 320);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 800, 320);
    screen->show();
    QTRY_VERIFY(!screen->connections().isEmpty());
    screen->_openDropdown();
    auto* menu = qobject_cast<DashboardSourceMenu*>(screen->sourceMenu());
    QVERIFY(menu && menu->isVisible());
    QVERIFY(menu->geometry().bottom() < screen->height());
    QVERIFY(menu->maxScroll() > 0);
    const int manage = int(menu->rows().size()) - 1;
    QCOMPARE(menu->rows()[manage].value, QStringLiteral("manage"));
    for (int i = 0; i < 20 && menu->scrollOffset() < menu->maxScroll(); ++i) {
      QWheelEvent wheel(QPointF(100, 40), menu->mapToGlobal(QPointF(100, 40)), {}, QPoint(0, -120), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(menu, &wheel);
    }
    QCOMPARE(menu->scrollOffset(), menu->maxScroll());
    const QRect last = menu->rowRect(manage);
    QVERIFY(last.bottom() < menu->height());
    QCOMPARE(menu->rowAt(last.center()), manage);
    // A tab chip takes its press and the menu closes.
    auto* row = screen->findChild<ChipRow*>("dashboardTabs");
    QTest::mouseClick(row->chips()[1], Qt::LeftButton);
    QTRY_VERIFY(!screen->dropdownOpen());
    QCOMPARE(screen->tab(), 1);
    // The pill still toggles: a press on it opens the menu and the next one closes it.
    QTest::mouseClick(screen->sourcePill(), Qt::LeftButton);
    QVERIFY(screen->dropdownOpen());
    TestWait::settled();
    QVERIFY(screen->dropdownOpen());
    QTest::mouseClick(screen->sourcePill(), Qt::LeftButton);
    TestWait::settled();
    QVERIFY(!screen->dropdownOpen());
  }

  // A connection removed in the manage dialog leaves the pill, the menu and the net-worth strip as
  // soon as the dialog closes, whichever way it closes.
  void removalReloadsSources_data() {
    QTest::addColumn<QString>("closing");
    QTest::newRow("close icon") << "icon";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("barrier") << "barrier";
  }
  void removalReloadsSources() {
    QFETCH(QString, closing);
    const ExchangeConnection gone = TestAwait::finish(ExchangeService().list())->first();
    const QString goneName = gone.label.isEmpty() ? gone.exchangeName : gone.label;
    Prefs::setString(savedSourceKey(), gone.id);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_COMPARE(screen->pillLabel(), goneName);
    auto* strip = qobject_cast<NetWorthStrip*>(screen->netWorthStrip());
    QVERIFY(strip);
    auto stripNames = [strip] {
      QStringList names;
      for (const QString& chip : strip->chipTexts()) names << chip.section('|', 0, 0);
      return names;
    };
    QTRY_VERIFY(stripNames().contains(goneName));

    const auto historyReads = [this] {
      int n = 0;
      for (const DevRequest& r : m_s->dev.server().requests()) n += r.path.endsWith("/exchange/networth/history");
      return n;
    };
    QTRY_VERIFY(historyReads() > 0);
    const int readsBefore = historyReads();
    screen->_onSourceSelected("manage");
    ExchangeManageDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.root.findChild<ExchangeManageDialog*>()));
    QWidget* row = dialog->findChild<QWidget*>("exchangeManageRow_" + gone.id);
    QVERIFY(row);
    QTest::mouseClick(row->findChild<QAbstractButton*>("exchangeManageDelete"), Qt::LeftButton);
    QTRY_VERIFY(dialog->changed());
    QCOMPARE(screen->pillLabel(), goneName);  // nothing moves while the dialog is open
    if (closing == "icon") {
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("exchangeManageClose"), Qt::LeftButton);
    } else if (closing == "esc") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      QWidget* barrier = window.overlays->childAt(4, 4);
      QVERIFY(barrier);
      QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(window.overlays, QPoint(4, 4)));
    }
    QTRY_VERIFY(!window.root.findChild<ExchangeManageDialog*>());
    QTRY_COMPARE(screen->source(), QStringLiteral("onchain"));
    QCOMPARE(screen->pillLabel(), QStringLiteral("On-chain Wallets"));
    for (const DashboardMenuItem& item : screen->menuItems()) QVERIFY(item.value != gone.id);
    QTRY_VERIFY(!strip->loading() && !stripNames().contains(goneName));
    QVERIFY(screen->onchain());
    QTRY_VERIFY(historyReads() > readsBefore);  // the chart's total drops it too
  }

  // An account removed elsewhere: its overview's "not found" reads the connections again, which
  // falls back to the on-chain wallets.
  void goneConnectionFallsBack() {
    const ExchangeConnection gone = TestAwait::finish(ExchangeService().list())->first();
    DashboardScreen* screen = shownOn(gone.id);
    QVERIFY(screen);
    QVERIFY(!TestAwait::finish(ExchangeService().deleteConnection(gone.id)));
    TestAwait::finish(screen->overview()->_load());
    QTRY_COMPARE(screen->source(), QStringLiteral("onchain"));
    QVERIFY(!screen->overview());
    QVERIFY(screen->onchain());
  }

  // Shows the first account with a market order of it sent on its Trade tab under fault, then
  // removes the account and reads the list again, so the fall-back waits for the order.
  std::pair<DashboardScreen*, QPointer<ExchangeOverview>> orderOutWhenItsAccountGoes(const DevFault& fault) {
    const ExchangeConnection gone = TestAwait::finish(ExchangeService().list())->first();
    DashboardScreen* screen = shownOn(gone.id);
    if (!screen) return {};
    screen->selectTab(int(screen->_tabs().indexOf("Trade")));
    auto* panel = screen->findChild<TradePanel*>();
    if (!panel || !TestWait::until([panel] { return panel->market() && panel->book() && panel->orders(); }, 5000))
      return {};
    panel->setLimit(false);
    panel->ticket(true)->amountEdit()->setText("0.001");
    const QPointer<ExchangeOverview> account(screen->overview());
    const QString orders = "/api/3006/exchange/connections/" + gone.id + "/orders";
    m_s->dev->scriptFault("POST", orders, fault);
    panel->ticket(true)->_place();
    if (!TestWait::until([&] { return holdsWrite(account); }, 5000)) return {};
    // The order goes once the orders listed before it are read: it is out once the back end holds it.
    if (!TestWait::until([&] { return m_s->dev->heldAt("POST", orders) == 1; }, 5000)) return {};
    if (TestAwait::finish(ExchangeService().deleteConnection(gone.id))) return {};
    ExchangeService::invalidateList();
    TestAwait::finish(screen->_loadSources());
    return {screen, account};
  }

  // The account gone while one of its orders is out: the fall-back to the on-chain wallets waits
  // for the order, so the overview that sent it is there until its outcome is told.
  void goneConnectionWaitsForItsWrite() {
    // Held, then its answer lost.
    const auto [screen, account] = orderOutWhenItsAccountGoes(DevFault{.drop = true, .gated = true});
    QVERIFY(screen && account);
    QCOMPARE(screen->source(), QStringLiteral("onchain"));
    QCOMPARE(screen->overview(), account.data());
    QVERIFY(holdsWrite(account));
    // The order ended: the account gives way.
    m_s->dev->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!account, 10000);
    QVERIFY(screen->onchain());
  }

  // What the order's ticket said inline goes with the account, so it is said in the snack bar,
  // which stays.
  void goneConnectionTellsItsWriteOutcome_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("told");
    // Held a while, then answered (status 0: its answer lost).
    QTest::newRow("answer lost") << 0 << QByteArray() << kOrderOutcomeUnknown;
    QTest::newRow("refused") << 400 << QByteArray(R"({"message":"Insufficient balance"})")
                             << QStringLiteral("Insufficient balance");
  }
  void goneConnectionTellsItsWriteOutcome() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, told);
    const auto [screen, account] =
        orderOutWhenItsAccountGoes(DevFault{.status = status, .body = body, .drop = status == 0, .gated = true});
    QVERIFY(screen && account);
    m_s->dev->releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!account, 10000);
    QVERIFY(screen->onchain());
    QTRY_COMPARE(m_s->window.snacks->currentText(), told);
    QCOMPARE(m_s->window.snacks->queued(), 0);  // told once
  }

  void paperOpensOnce() {
    RequestCache::clear();
    m_s->dev.signIn("u-demo2fa");
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->show();
    QTRY_VERIFY(!screen->connections().isEmpty());
    QVERIFY(!screen->_paperConnection());
    QCOMPARE(screen->menuItems()[1].value, QStringLiteral("paper"));
    m_s->dev.server().scriptFault("POST", "/api/3006/exchange/connections", DevFault{.gated = true});
    screen->_onSourceSelected("paper");
    screen->_onSourceSelected("paper");
    QVERIFY(screen->openingPaper());
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", "/api/3006/exchange/connections"), 1);
    QCOMPARE(m_s->dev.server().release("POST", "/api/3006/exchange/connections"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->openingPaper(), 5000);
    QCOMPARE(dashRequests(m_s->dev, "POST", "/api/3006/exchange/connections"), 1);
    QVERIFY(screen->_paperConnection());
    QCOMPARE(screen->source(), screen->_paperConnection()->id);
    QCOMPARE(AppToast::currentText(), QStringLiteral("Paper account ready \u2014 $10,000 to practice with"));
  }
};

// A total over sources says when a source is missing, and the missing one can be asked again.
class TestDashboardPartialTotals : public QObject {
  Q_OBJECT

  std::unique_ptr<TempPrefs> m_prefs;
  std::unique_ptr<SignedInWindow> m_s;
  const QString kSummary = QStringLiteral("/api/3005/web3/wallets/summary");
  const QString kBalances = QStringLiteral("/api/3005/web3/wallets/balances");

  TestWindow& sized(int width, int height) {
    m_s->window.resize(width, height);
    return m_s->window;
  }
  // The dashboard at 1400×900 once its wallet balances are read; nothing when they were not.
  DashboardScreen* openWithBalances() {
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    const auto read = [screen] { return screen->onchain() && !screen->loadingWallets() && screen->walletBalances(); };
    return TestWait::until(read) ? screen : nullptr;
  }
  // The rows that cannot be read, each a member of one row changed (none: the whole row): without
  // what identifies it, a text member of another kind, and a row that is not a record.
  static void unreadRows(const QString& id, const QString& text) {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::newRow(qPrintable("no " + id)) << id << QJsonValue(QJsonValue::Undefined);
    QTest::newRow(qPrintable(text + " a number")) << text << QJsonValue(5);
    QTest::newRow("not a record") << "" << QJsonValue(7);
  }

 private Q_SLOTS:
  void init() {
    Currency::resetForTests();
    m_prefs = std::make_unique<TempPrefs>();
    m_s = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    m_s.reset();
    m_prefs.reset();
  }

  void netWorthNamesTheSourceThatFailed() {
    TestWindow& window = sized(1200, 400);
    // The whole figure first, to compare against.
    auto* whole = new NetWorthStrip(&window.root);
    QTRY_VERIFY(whole->worth() && !whole->loading());
    const NetWorth all = *whole->worth();
    QVERIFY(all.onchain > 0 && !all.exchanges.isEmpty());
    QCOMPARE(whole->partialText(), QString());
    QVERIFY(whole->unavailableTexts().isEmpty());
    delete whole;

    RequestCache::clear();
    m_s->dev.server().scriptFault("GET", kSummary, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    auto* strip = new NetWorthStrip(&window.root);
    strip->setGeometry(0, 0, 1200, 200);
    strip->show();
    QTRY_VERIFY(strip->worth() && !strip->loading());
    // The accounts that loaded are kept; the wallets are named, not counted as nothing. Sample
    // prices move between reads, so the figures are compared with this read's own accounts.
    const auto names = [](const QList<NetWorth::Part>& parts) {
      QStringList out;
      for (const NetWorth::Part& part : parts) out.append(part.name);
      return out;
    };
    const NetWorth partial = *strip->worth();
    QCOMPARE(names(partial.exchanges), names(all.exchanges));
    double accounts = 0;
    for (const NetWorth::Part& part : partial.exchanges) accounts += part.usd;
    QCOMPARE(partial.onchain, 0.0);
    QCOMPARE(strip->valueText(), Currency::format(accounts));
    QCOMPARE(strip->partialText(), QString("Partial: 1 source unavailable"));
    QCOMPARE(strip->unavailableTexts(), QStringList{"Wallets unavailable"});
    QVERIFY(!strip->chipTexts().join(' ').contains("Wallets|"));

    // The failed chip asks again, past the shared cache; the whole figure comes back.
    m_s->dev.server().clearFaults();
    const int before = dashRequests(m_s->dev, "GET", kSummary);
    auto* retry = strip->findChild<Chip*>("netWorthRetry");
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(strip->partialText(), QString());
    QCOMPARE(dashRequests(m_s->dev, "GET", kSummary), before + 1);
    QCOMPARE(strip->valueText(), Currency::format(strip->worth()->total));
    QVERIFY(strip->worth()->onchain > 0);
    QVERIFY(strip->unavailableTexts().isEmpty());
    QVERIFY(strip->chipTexts().first().startsWith("Wallets|"));
  }

  // Nothing could be read (offline from the start): the total is not known, so it is not "$0.00".
  void netWorthUnknownWhenNothingReads() {
    TestWindow& window = sized(1200, 400);
    RequestCache::clear();
    ApiConfig::setApiBase(unreachableApiBase());
    auto restore = qScopeGuard([this] { ApiConfig::setApiBase(m_s->dev.apiBase()); });
    auto* strip = new NetWorthStrip(&window.root);
    strip->setGeometry(0, 0, 1200, 200);
    strip->show();
    QTRY_VERIFY(strip->worth() && !strip->loading());
    QCOMPARE(strip->valueText(), QString::fromUtf8("\u2014"));
    // Nothing answered: not "Partial", which would say some source did.
    QCOMPARE(strip->partialText(), NetWorthStrip::kUnread);
    QCOMPARE(strip->unavailableTexts(), (QStringList{"Wallets unavailable", "Exchange accounts unavailable"}));
    QCOMPARE(strip->staleText(), QString());
  }

  // A refresh that reads nothing (a blip while coming back to the dashboard) keeps the figure read
  // before, under the stale line with the sources it could not read; the stale line's Retry reads
  // them again and the line goes once they answer.
  void netWorthKeepsItsFigureWhenARefreshReadsNothing() {
    TestWindow& window = sized(1200, 400);
    auto* strip = new NetWorthStrip(&window.root);
    strip->setGeometry(0, 0, 1200, 200);
    strip->show();
    QTRY_VERIFY(strip->worth() && !strip->loading());
    const QString known = strip->valueText();
    const QStringList chips = strip->chipTexts();
    QVERIFY(strip->worth()->known && !chips.isEmpty());
    QCOMPARE(strip->staleText(), QString());

    RequestCache::clear();
    ApiConfig::setApiBase(unreachableApiBase());
    auto restore = qScopeGuard([this] { ApiConfig::setApiBase(m_s->dev.apiBase()); });
    strip->refreshQuietly();
    QTRY_COMPARE(strip->staleText(), NetWorthStrip::kStale);
    QCOMPARE(strip->valueText(), known);
    QCOMPARE(strip->chipTexts(), chips);
    QCOMPARE(strip->unavailableTexts(), (QStringList{"Wallets unavailable", "Exchange accounts unavailable"}));
    QCOMPARE(strip->partialText(), QString());

    ApiConfig::setApiBase(m_s->dev.apiBase());
    auto* retry = strip->findChild<QAbstractButton*>("netWorthStaleRetry");
    QVERIFY(retry && retry->isVisibleTo(strip));
    retry->click();
    QTRY_COMPARE(strip->staleText(), QString());
    QVERIFY(strip->unavailableTexts().isEmpty());
    QCOMPARE(strip->valueText(), NetWorthStrip::totalText(strip->worth()));
  }

  // A 200 whose body lacks the figure is a source that could not be read: named, never counted as
  // $0.00 (the wallets) nor drawn as a history still building up (the chart).
  void otherShapedAnswersAreNotFigures() {
    TestWindow& window = sized(1400, 900);
    m_s->dev.server().scriptFault("GET", kSummary, DevFault{.status = 200, .body = R"({"data":{"total":{"usd":61600}}})", .times = -1});
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/networth/history",
                                  DevFault{.status = 200, .body = R"({"data":{"syncing":false,"type":"1w"}})", .times = -1});
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(screen->netWorthStrip() && screen->netWorthChart());
    auto* strip = qobject_cast<NetWorthStrip*>(screen->netWorthStrip());
    auto* chart = qobject_cast<NetWorthChart*>(screen->netWorthChart());
    QTRY_VERIFY(strip->worth() && !strip->loading());
    QVERIFY(strip->unavailableTexts().contains("Wallets unavailable"));
    QCOMPARE(strip->worth()->onchain, 0.0);
    QVERIFY(!strip->chipTexts().join(' ').contains("Wallets|"));
    QTRY_VERIFY(chart->error().has_value());
    QVERIFY(!chart->data());
    QVERIFY(!chart->bodyMessage().contains("building up"));
    QVERIFY(chart->findChild<QAbstractButton*>("netWorthChartRetry"));
  }

  // Loads are numbered: an older sum that answers after a newer one is dropped, not drawn over it.
  void staleNetWorthIsDropped() {
    TestWindow& window = sized(1200, 400);
    // The first load's wallet totals fail, held until a forced reload meanwhile has read them whole.
    m_s->dev.server().scriptFault("GET", kSummary,
                                  DevFault{.status = 500, .body = R"({"message":"down"})", .gated = true});
    auto* strip = new NetWorthStrip(&window.root);
    strip->setGeometry(0, 0, 1200, 200);
    strip->show();
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSummary), 1);
    TestAwait::finish(strip->_load(true));
    QVERIFY(strip->worth() && !strip->loading());
    QVERIFY(strip->worth()->onchain > 0);
    const QString whole = strip->valueText();
    QCOMPARE(m_s->dev.server().release("GET", kSummary), 1);
    QVERIFY(TestWait::noRequestOut());  // the first load's late failure has landed
    QTest::qWait(0);
    QCOMPARE(strip->partialText(), QString());
    QVERIFY(strip->unavailableTexts().isEmpty());
    QVERIFY(strip->worth()->onchain > 0);
    QCOMPARE(strip->valueText(), whole);
  }

  // A refresh of the wallets that reads nothing keeps the figures, and the Wallet Balances card says
  // they are from before, with Retry; the line goes once a read answers.
  void walletRefreshReadingNothingSaysSo() {
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(screen->onchain() && !screen->loadingWallets() && screen->walletBalances());
    DashboardOnchain* onchain = screen->onchain();
    auto* line = onchain->findChild<QWidget*>("walletBalancesStale");
    QVERIFY(line);
    QVERIFY(!line->isVisibleTo(onchain));
    const QString total = onchain->statCards().first()->fields().value;
    for (const QString& path : {kBalances, kSummary, QStringLiteral("/api/3005/web3/wallets")})
      m_s->dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    RequestCache::clear();
    TestAwait::finish(screen->_loadWalletBalances(true));
    QTRY_VERIFY(line->isVisibleTo(onchain));
    QCOMPARE(onchain->findChild<QLabel*>("walletBalancesStaleText")->text(), DashboardOnchain::kBalancesStale);
    QCOMPARE(onchain->statCards().first()->fields().value, total);
    QVERIFY(onchain->findChild<QWidget*>("walletBalancesGroup"));
    QVERIFY(!onchain->walletsUnavailable());

    m_s->dev.server().clearFaults();
    onchain->findChild<QAbstractButton*>("walletBalancesStaleRetry")->click();
    QTRY_VERIFY(!line->isVisibleTo(onchain));
    QCOMPARE(onchain->statCards().first()->fields().value, total);
  }

  // One balance the card cannot read (no symbol, a name of another kind, not a record): it is left
  // out of its wallet, the wallet's other balances and the other wallets stay, and a line under
  // that wallet says how many of its balances could not be read.
  void aBalanceThatCannotBeReadIsLeftOutOfItsWallet_data() { unreadRows("symbol", "name"); }
  void aBalanceThatCannotBeReadIsLeftOutOfItsWallet() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    DashboardScreen* screen = openWithBalances();
    QVERIFY(screen);
    DashboardOnchain* onchain = screen->onchain();
    const AllWalletBalances before = *screen->walletBalances();
    QVERIFY(before.wallets.size() > 1 && !before.wallets.first().balances.isEmpty());
    const QString symbol = before.wallets.first().balances.first().symbol;
    const auto held = [&symbol](const WalletBalances& w) {
      return int(std::count_if(w.balances.begin(), w.balances.end(),
                               [&symbol](const AssetBalance& b) { return b.symbol == symbol; }));
    };
    m_s->dev.server().changeRow({kBalances, "symbol", symbol, member, value});
    TestAwait::finish(screen->_loadWalletBalances(true));
    QTRY_VERIFY(screen->walletBalances() && screen->walletBalances()->wallets.first().balances.leftOut > 0);
    const AllWalletBalances after = *screen->walletBalances();
    QVERIFY(!onchain->walletsUnavailable());
    QVERIFY(!onchain->findChild<QWidget*>("walletBalancesStale")->isVisibleTo(onchain));
    const QList<QWidget*> groups = onchain->findChildren<QWidget*>("walletBalancesGroup");
    QCOMPARE(after.wallets.size(), before.wallets.size());
    QCOMPARE(groups.size(), after.wallets.size());
    int without = 0;
    for (int i = 0; i < after.wallets.size(); ++i) {
      const int n = held(before.wallets[i]);
      without += n == 0;
      QCOMPARE(after.wallets[i].balances.leftOut, n);
      QCOMPARE(after.wallets[i].balances.size(), before.wallets[i].balances.size() - n);
      auto* line = groups[i]->findChild<QWidget*>("walletBalancesGroupLeftOut");
      QVERIFY(line);
      QTRY_COMPARE(line->isVisibleTo(onchain), n > 0);
      if (n > 0)
        QCOMPARE(groups[i]->findChild<QLabel*>("walletBalancesGroupLeftOutText")->text(),
                 LoadViews::leftOutText(n, "balance", "balances"));
    }
    // A wallet without that coin keeps its balances whole.
    QVERIFY(without > 0);
  }

  // One wallet the balances answer cannot read (no id, a label of another kind, not a record): that
  // wallet alone is left out of the card, the other wallets and the total stay, and a line under the
  // wallets says how many. The refresh pressed reads the changed answer.
  void aWalletTheBalancesCannotReadIsLeftOut_data() { unreadRows("walletId", "label"); }
  void aWalletTheBalancesCannotReadIsLeftOut() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    DashboardScreen* screen = openWithBalances();
    QVERIFY(screen);
    DashboardOnchain* onchain = screen->onchain();
    const AllWalletBalances before = *screen->walletBalances();
    QVERIFY(before.wallets.size() > 2 && before.wallets.whole());
    auto* line = onchain->findChild<QWidget*>("walletBalancesWalletsLeftOut");
    QVERIFY(line && !line->isVisibleTo(onchain));
    const QString total = onchain->statCards().first()->fields().value;
    const WalletBalances unread = before.wallets[1];
    m_s->dev.server().changeRow({kBalances, "walletId", unread.walletId, member, value});
    auto* card = onchain->findChild<QWidget*>("walletBalancesCard");
    QTest::mouseClick(card->findChild<RefreshButton*>(), Qt::LeftButton);
    QTRY_VERIFY(screen->walletBalances() && screen->walletBalances()->wallets.leftOut == 1);
    QVERIFY(!onchain->walletsUnavailable());
    const AllWalletBalances after = *screen->walletBalances();
    QCOMPARE(after.wallets.size(), before.wallets.size() - 1);
    QTRY_COMPARE(onchain->findChildren<QWidget*>("walletBalancesGroup").size(), after.wallets.size());
    QStringList names;
    for (QWidget* group : onchain->findChildren<QWidget*>("walletBalancesGroup"))
      names << group->findChild<ElidedLabel*>()->text();
    for (const WalletBalances& w : after.wallets)
      QVERIFY2(names.contains(w.displayName() + QString::fromUtf8(" \u00b7 ") + w.network), qPrintable(w.walletId));
    QVERIFY(!std::any_of(after.wallets.begin(), after.wallets.end(),
                         [&unread](const WalletBalances& w) { return w.walletId == unread.walletId; }));
    QTRY_VERIFY(line->isVisibleTo(onchain));
    QCOMPARE(onchain->findChild<QLabel*>("walletBalancesWalletsLeftOutText")->text(),
             QString("1 wallet could not be read."));
    // The total is the service's, over every wallet: it stays as it was.
    QCOMPARE(onchain->statCards().first()->fields().value, total);
  }

  // The value chart's wallet pop-up, over a wallet list with one wallet it cannot read: the others
  // are there to choose, "All wallets" counts every wallet the service sums, and a line under them
  // says how many could not be read.
  void theChartPickerSaysWhichWalletsItLeftOut() {
    const QString list = QStringLiteral("/api/3005/web3/wallets");
    DashboardScreen* first = openWithBalances();
    QVERIFY(first);
    auto* chart = first->onchain()->findChild<WalletChart*>();
    QVERIFY(chart);
    auto* selector = chart->findChild<QWidget*>("walletChartSelector");
    QTRY_VERIFY(selector->isVisibleTo(chart));
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->rect().center());
    QTRY_VERIFY(chart->findChild<QWidget*>("walletChartMenu___all__"));
    QVERIFY(!chart->findChild<QWidget*>("walletChartMenuLeftOut"));
    QStringList ids;
    for (QWidget* entry : chart->findChildren<QWidget*>())
      if (entry->objectName().startsWith("walletChartMenu_") && entry->objectName() != "walletChartMenu___all__")
        ids << entry->objectName().mid(QStringLiteral("walletChartMenu_").size());
    QVERIFY(ids.size() > 2);
    delete first;

    m_s->dev.server().changeRow({list, "_id", ids[1], "network", QJsonValue(20)});
    RequestCache::clear();
    DashboardScreen* screen = openWithBalances();
    QVERIFY(screen);
    chart = screen->onchain()->findChild<WalletChart*>();
    selector = chart->findChild<QWidget*>("walletChartSelector");
    QTRY_VERIFY(selector->isVisibleTo(chart));
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->rect().center());
    QTRY_VERIFY(chart->findChild<QWidget*>("walletChartMenuLeftOut"));
    QCOMPARE(chart->findChild<QLabel*>("walletChartMenuLeftOut")->text(), QString("1 wallet could not be read."));
    QVERIFY(!chart->findChild<QWidget*>("walletChartMenu_" + ids[1]));
    for (const QString& id : ids)
      if (id != ids[1]) QVERIFY2(chart->findChild<QWidget*>("walletChartMenu_" + id), qPrintable(id));
    QStringList drawn;
    for (const DrawnText& t : DrawnTextRecorder::of(chart->findChild<QWidget*>("walletChartMenu___all__")))
      drawn << t.text;
    // Drawn word by word: the words in order, whatever spaces come between them.
    QVERIFY2(drawn.join("").remove(' ').contains(QString("Aggregatedacross%1wallets").arg(ids.size())),
             qPrintable(drawn.join("|")));
  }

  // Each of the wallets' reads fails alone: the figures it fills say they are from before where
  // they show (the balances on their card, 24H P&L, assets held and stablecoins under those three),
  // and the figures of the reads that answered say nothing. Retry, pressed by a key, takes its line
  // away once the reads answer, and the keyboard stays on the wallet balances card beside it: the
  // page does not run off to a control further down.
  void walletRefreshSaysWhatIsOld_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("balancesOld");
    QTest::addColumn<bool>("summaryOld");
    const QString list = QStringLiteral("/api/3005/web3/wallets");
    QTest::newRow("the summary") << QStringList{kSummary} << false << true;
    QTest::newRow("the balances") << QStringList{kBalances} << true << false;
    QTest::newRow("the list") << QStringList{list} << false << false;
    QTest::newRow("the balances and the summary") << QStringList{kBalances, kSummary} << true << true;
  }
  void walletRefreshSaysWhatIsOld() {
    QFETCH(QStringList, failing);
    QFETCH(bool, balancesOld);
    QFETCH(bool, summaryOld);
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(screen->onchain() && !screen->loadingWallets() && screen->walletBalances() && screen->summary());
    DashboardOnchain* onchain = screen->onchain();
    auto* balancesLine = onchain->findChild<QWidget*>("walletBalancesStale");
    auto* summaryLine = onchain->findChild<QWidget*>("walletSummaryStale");
    QVERIFY(balancesLine && summaryLine);
    QVERIFY(!balancesLine->isVisibleTo(onchain) && !summaryLine->isVisibleTo(onchain));
    const QString held = onchain->statCards()[2]->fields().value;
    for (const QString& path : failing)
      m_s->dev.server().scriptFault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    RequestCache::clear();
    TestAwait::finish(screen->_loadWalletBalances(true));
    QTRY_COMPARE(summaryLine->isVisibleTo(onchain), summaryOld);
    QCOMPARE(balancesLine->isVisibleTo(onchain), balancesOld);
    if (summaryOld)
      QCOMPARE(onchain->findChild<QLabel*>("walletSummaryStaleText")->text(), DashboardOnchain::kSummaryStale);
    // Kept from before, not dashed.
    QCOMPARE(onchain->statCards()[2]->fields().value, held);
    QVERIFY(!onchain->walletsUnavailable());

    m_s->dev.server().clearFaults();
    auto* retry = onchain->findChild<QAbstractButton*>(summaryOld ? "walletSummaryStaleRetry" : "walletBalancesStaleRetry");
    if (!summaryOld && !balancesOld) return;
    QApplication::setActiveWindow(&window.root);
    QVERIFY(QTest::qWaitForWindowActive(&window.root));
    QScrollBar* bar = screen->body()->verticalScrollBar();
    bar->setValue(retry->mapTo(screen->body()->widget(), QPoint()).y() - 300);
    retry->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    const int offset = bar->value();
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(!summaryLine->isVisibleTo(onchain) && !balancesLine->isVisibleTo(onchain));
    TestWait::settled();
    QVERIFY(onchain->balancesCard()->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(bar->value(), offset);
  }

  void walletTotalIsNotAZeroWhenItFailed() {
    m_s->dev.server().scriptFault("GET", kBalances, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    TestWindow& window = sized(1400, 900);
    auto* screen = new DashboardScreen(&window.root);
    screen->setGeometry(0, 0, 1400, 900);
    screen->show();
    QTRY_VERIFY(screen->onchain() && !screen->loadingWallets());
    DashboardOnchain* onchain = screen->onchain();
    QVERIFY(onchain->walletsUnavailable());
    const StatCard::Fields total = onchain->statCards().first()->fields();
    QCOMPARE(total.value, QString::fromUtf8("\u2014"));
    QCOMPARE(total.subtitle, QString("Wallets unavailable"));
    QVERIFY(onchain->balancesCard()->isVisibleTo(onchain));

    m_s->dev.server().clearFaults();
    auto* retry = onchain->findChild<QAbstractButton*>("walletBalancesRetry");
    QVERIFY(retry);
    retry->click();
    QTRY_VERIFY(!onchain->walletsUnavailable() && !screen->loadingWallets());
    QCOMPARE(onchain->statCards().first()->fields().subtitle, QString("Across all wallets"));
    QVERIFY(!retry->isVisibleTo(onchain));
    QVERIFY(onchain->findChild<QWidget*>("walletBalancesGroup"));
  }
};

TAVLEN_TEST(TestDashboardRules);
TAVLEN_TEST(TestDashboardSources);
TAVLEN_TEST(TestDashboardPartialTotals);

#include "test_dashboard_screen.moc"
