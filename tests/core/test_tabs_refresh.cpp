// Kept tabs read their figures again when the shell shows them again: each tab, each figure named
// below, changed in the development back end while the tab is up, shows its new value after the
// user goes to another tab and comes back, or after a page pushed over the shell is popped.
#include <QCoreApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "await_task.h"
#include "screens/dashboard_screen.h"
#include "screens/home_shell.h"
#include "screens/hub_screen.h"
#include "screens/leaderboard_screen.h"
#include "screens/markets_screen.h"
#include "screens/news_screen.h"
#include "screens/notifications_screen.h"
#include "screens/settings_screen.h"
#include "screens/signals_screen.h"
#include "screens/wallets_screen.h"
#include "services/auto_launch_service.h"
#include "services/market_service.h"
#include "services/signal_service.h"
#include "services/wallet_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/prefs.h"
#include "widgets/account/settings_row.h"
#include "widgets/dashboard/dashboard_onchain.h"
#include "widgets/dashboard/net_worth_strip.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/chip.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/common/page_header.h"
#include "widgets/common/stat_card.h"
#include "widgets/charts/wallet_chart.h"

using TestAwait::finish;

namespace {

// Each GET to this path is one read of the wallet list; the last two tests count them to tell a
// quiet refresh from a doubled or missing one.
const QString kWalletList = "/api/3005/web3/wallets";
// Addresses of the form the Tron network takes, owned by nobody in the sample.
const QString kOutside = "T7Gh2kLmN9pQrStUvWxYz3aBcDeFgHjK1A";
// addWallet registers this address as a new wallet, while kOutside only receives the withdrawal
// sendFromMainWallet makes.
const QString kWatched = "T8Hj3kLmN9pQrStUvWxYz3aBcDeFgHjK1B";

// A null page, or one of another type, gives nullptr, so each figure reader below returns an empty
// string for a tab not yet built.
template <class T>
T* tabOf(HomeShell* shell, int tab) {
  return qobject_cast<T*>(shell->page(tab));
}

// Waits until the back end has heard nothing new for a while: every load the tab started has
// been answered and applied, so what changes afterwards can only come from being shown again.
void settle(SignedInWindow& s) {
  // Starting at -1, which no count can equal, makes the loop take at least one round. It stops
  // once a 250 ms wait added no request, or after 40 rounds (10 s). For counts 3, 5, 5, it waits
  // twice and then stops.
  qsizetype seen = -1;
  for (int i = 0; i < 40 && s.dev->requests().size() != seen; ++i) {
    seen = s.dev->requests().size();
    QTest::qWait(250);
  }
}

// Reads the list through the service, not through the screen, so the id does not depend on what
// the tab has loaded; it is empty if the read failed or no wallet has that label.
QString walletIdOf(const QString& label) {
  const auto list = finish(WalletService().list());
  for (const Wallet& w : list.value_or(QList<Wallet>{}))
    if (w.label == label) return w.id;
  return {};
}

// Withdrawing 1000 USDT lowers the balance-based figures. A failed QVERIFY here returns only from
// this helper; the test itself stops at the currentTestFailed check after change.
void sendFromMainWallet() {
  const auto sent = finish(WalletService().withdraw(walletIdOf("Main USDT"), QString("USDT"), kOutside, 1000));
  QVERIFY2(sent.first, qPrintable(sent.second.value_or(QString())));
}

// The only wallet the tests add, so the "8 wallets added" expectations below are the subtitle
// after this single addition.
void addWallet() {
  const auto error = finish(WalletService().create(kWatched, "Refresh check", "TRC20"));
  QVERIFY2(!error, qPrintable(error.value_or(QString())));
}

// One figure of one tab: how to read it as shown (empty while it is still loading), and how to
// change it in the back end.
struct Case {
  int tab = 0;
  // Empty means "not ready yet", which lets the QTRY waits treat an empty string as still loading
  // rather than as a value.
  std::function<QString(HomeShell*)> figure;
  // Runs while the tab is up, and is given the shell for changes that depend on what the tab shows
  // (the watchlist case picks from the visible assets).
  std::function<void(SignedInWindow&, HomeShell*)> change;
  QString expected;  // the figure afterwards, where it is known; else it only has to differ
};

// Card 0's value is read for the total balance, card 2's subtitle for wallets held. The figure
// stays empty while the dashboard loads wallets, lacks the on-chain section or has too few cards.
QString statCard(HomeShell* shell, int index, bool subtitle) {
  auto* dashboard = tabOf<DashboardScreen>(shell, 0);
  if (!dashboard || dashboard->loadingWallets() || !dashboard->onchain()) return {};
  const QList<StatCard*>& cards = dashboard->onchain()->statCards();
  if (index >= cards.size()) return {};
  return subtitle ? cards[index]->fields().subtitle : cards[index]->valueText();
}

QString settingsRow(HomeShell* shell, const QString& name) {
  auto* settings = tabOf<SettingsScreen>(shell, 7);
  auto* row = settings ? settings->findChild<SettingsRow*>(name) : nullptr;
  if (!row || !row->isVisibleTo(settings)) return {};
  const QString text = row->subtitle();
  // "Checking…" is the text of a read still running, so it counts as empty and is never taken as
  // the figure before or after.
  return text == QStringLiteral("Checking…") ? QString() : text;
}

// Built anew on each call: the data function uses only the keys, and each row looks its case up
// again, getting its own lambdas.
QHash<QString, Case> cases() {
  QHash<QString, Case> c;
  c["dashboard: total balance"] = {0, [](HomeShell* s) { return statCard(s, 0, false); },
                                   [](SignedInWindow&, HomeShell*) { sendFromMainWallet(); }, {}};
  c["dashboard: wallets held"] = {0, [](HomeShell* s) { return statCard(s, 2, true); },
                                  [](SignedInWindow&, HomeShell*) { addWallet(); }, {}};
  c["dashboard: net worth"] = {0,
                               [](HomeShell* s) {
                                 auto* d = tabOf<DashboardScreen>(s, 0);
                                 auto* strip = d ? qobject_cast<NetWorthStrip*>(d->netWorthStrip()) : nullptr;
                                 return strip && !strip->loading() ? strip->valueText() : QString();
                               },
                               [](SignedInWindow&, HomeShell*) { sendFromMainWallet(); }, {}};
  // The figure is the number of loaded alerts; creating one BTC alert through the service should
  // raise it by one on the next read.
  c["dashboard: price alerts"] = {0,
                                  [](HomeShell* s) {
                                    auto* d = tabOf<DashboardScreen>(s, 0);
                                    auto* card = d ? d->findChild<PriceAlertsCard*>() : nullptr;
                                    if (!card || !card->alerts().value()) return QString();
                                    return QString::number(card->alerts().value()->size());
                                  },
                                  [](SignedInWindow&, HomeShell*) {
                                    const auto made = finish(MarketService().createAlert("BTC", 123456));
                                    QVERIFY(made.first);
                                  },
                                  {}};
  c["wallets: list"] = {1,
                        [](HomeShell* s) {
                          auto* w = tabOf<WalletsScreen>(s, 1);
                          return w && w->wallets() ? w->header()->subtitle() : QString();
                        },
                        [](SignedInWindow&, HomeShell*) { addWallet(); }, "8 wallets added"};
  c["wallets: portfolio chart"] = {1,
                                   [](HomeShell* s) {
                                     auto* w = tabOf<WalletsScreen>(s, 1);
                                     if (!w || !w->chart()->data() || w->chart()->data()->points.isEmpty()) return QString();
                                     return QString::number(w->chart()->data()->points.last().usd, 'f', 2);
                                   },
                                   [](SignedInWindow&, HomeShell*) { sendFromMainWallet(); }, {}};
  // The change watches the first visible asset not yet watched, so the count of watched assets
  // rises by one.
  c["markets: watchlist"] = {2,
                             [](HomeShell* s) {
                               auto* m = tabOf<MarketsScreen>(s, 2);
                               return m && m->watchIds() ? QString::number(m->watchAssets().size()) : QString();
                             },
                             [](SignedInWindow&, HomeShell* s) {
                               auto* m = tabOf<MarketsScreen>(s, 2);
                               QString id;
                               for (const MarketAsset& a : m->_visibleAssets())
                                 if (id.isEmpty() && !m->watchIds()->contains(a.id)) id = a.id;
                               QVERIFY(finish(MarketService().addWatchlist(id)));
                             },
                             {}};
  // The newcomer goes straight into the development back end's state, not through a service, and
  // is expected to change the number of ranking entries.
  c["leaderboard: ranking"] = {3,
                               [](HomeShell* s) {
                                 auto* l = tabOf<LeaderboardScreen>(s, 3);
                                 return l && l->entries() ? QString::number(l->entries()->size()) : QString();
                               },
                               [](SignedInWindow& w, HomeShell*) {
                                 DevUser newcomer;
                                 newcomer.id = "u-newcomer";
                                 newcomer.username = "newcomer";
                                 newcomer.email = "newcomer@example.com";
                                 w.dev->state().users.append(newcomer);
                               },
                               {}};
  // Empty until a strategy filter is set, which the test does for signals rows before reading; the
  // change renames the first of the user's strategies, the same one that filter names.
  c["signals: strategy name"] = {4,
                                 [](HomeShell* s) {
                                   auto* sig = tabOf<SignalsScreen>(s, 4);
                                   if (!sig || !sig->filters().strategy) return QString();
                                   return sig->findChild<ElidedLabel*>("filterSummary")->text();
                                 },
                                 [](SignedInWindow&, HomeShell*) {
                                   auto mine = finish(SignalService().myStrategies());
                                   QVERIFY(mine && !mine->isEmpty());
                                   UserStrategy renamed = mine->first();
                                   renamed.name = "Renamed while away";
                                   QVERIFY(finish(SignalService().updateStrategy(renamed.id, renamed)).first);
                                 },
                                 {}};
  // The figure is the first chip of the first card for idea-02; setting its status to "done" in
  // the back end state should show it as "Done".
  c["hub: idea status"] = {5,
                           [](HomeShell* s) {
                             auto* hub = tabOf<HubScreen>(s, 5);
                             const QList<IdeaCard*> cards = hub ? hub->cardsFor("idea-02") : QList<IdeaCard*>{};
                             if (cards.isEmpty() || cards.first()->chips()->chips().isEmpty()) return QString();
                             return cards.first()->chips()->chips().first()->label();
                           },
                           [](SignedInWindow& w, HomeShell*) {
                             for (DevIdea& idea : w.dev->state().ideas)
                               if (idea.id == "idea-02") idea.status = "done";
                           },
                           "Done"};
  // The total counts only once the inbox has loaded without error; prepending one unread
  // notification changes it.
  c["notifications: inbox"] = {6,
                               [](HomeShell* s) {
                                 auto* n = tabOf<NotificationsScreen>(s, 6);
                                 return n && !n->loading() && !n->error() ? QString::number(n->total()) : QString();
                               },
                               [](SignedInWindow& w, HomeShell*) {
                                 DevNotification fresh{"n-while-away", "Deposit received", "100 USDT arrived.", "success",
                                                       false, QDateTime::currentDateTimeUtc()};
                                 w.dev->state().notifications["u-demo"].prepend(fresh);
                               },
                               {}};
  // Only the back end's flag changes, so the row can show the new subtitle only by reading the
  // status again.
  c["settings: two-factor"] = {7, [](HomeShell* s) { return settingsRow(s, "settingsTwoFactor"); },
                               [](SignedInWindow& w, HomeShell*) { w.dev->state().user("u-demo")->twoFactorEnabled = true; },
                               "Protecting your account"};
  // Enabling writes the autostart entry under the XDG_CONFIG_HOME that init points at the test's
  // own folder.
  c["settings: launch at login"] = {7, [](HomeShell* s) { return settingsRow(s, "settingsLaunch"); },
                                    [](SignedInWindow&, HomeShell*) {
                                      QVERIFY(finish(AutoLaunchService::setEnabled(true)));
                                    },
                                    "Opens Tavlen when you sign in"};
  // The new headline is put first, so the first item's title is the one that changes.
  c["news: headlines"] = {8,
                          [](HomeShell* s) {
                            auto* n = tabOf<NewsScreen>(s, 8);
                            return n && n->items() && !n->items()->isEmpty() ? n->items()->first().title : QString();
                          },
                          [](SignedInWindow& w, HomeShell*) {
                            w.dev->state().news.prepend(QJsonObject{{"id", "n-breaking"},
                                                                    {"title", "A headline that broke while away"},
                                                                    {"link", "https://news.example/breaking"},
                                                                    {"source", "CoinDesk"}});
                          },
                          "A headline that broke while away"};
  return c;
}

}  // namespace

// m_config holds the test's autostart folder for every row; m_savedXdg keeps the caller's
// XDG_CONFIG_HOME for cleanup.
class TabsRefreshTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_config;
  QByteArray m_savedXdg;

  // The shell on `tab`, in a window with routes, once every first load has been answered.
  HomeShell* open(SignedInWindow& s, int tab) {
    auto* shell = new HomeShell(tab);
    s.window.nav->push(shell);
    return shell;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_config.isValid());
    // Saved once, before any init changes it, so cleanup can put back the value the test started
    // with.
    m_savedXdg = qgetenv("XDG_CONFIG_HOME");
  }
  void init() {
    Prefs::setBool("app_tutorial_seen_u-demo", true);
    // Launch at login writes an autostart entry: into a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // Each row starts with launch at login off, so enabling it in the launch row is a real change.
    QFile::remove(m_config.path() + "/autostart/tavlen.desktop");
    // Points the autostart entry at the test program itself.
    AutoLaunchService::setExecutablePathForTests(QCoreApplication::applicationFilePath());
  }
  void cleanup() {
    qputenv("XDG_CONFIG_HOME", m_savedXdg);
    AutoLaunchService::setExecutablePathForTests({});
  }

  void comingBackShowsTheNewFigure_data() {
    QTest::addColumn<QString>("name");
    // QHash gives no fixed key order; sorting keeps the row order the same on every run.
    QStringList names = cases().keys();
    names.sort();
    for (const QString& name : names) QTest::newRow(qPrintable(name)) << name;
  }

  void comingBackShowsTheNewFigure() {
    QFETCH(QString, name);
    // value() gives a default Case for an unknown name, whose empty figure would fail the first
    // wait.
    const Case c = cases().value(name);
    SignedInWindow s;
    HomeShell* shell = open(s, c.tab);
    if (name.startsWith("signals")) {
      // The filter names the user's first strategy, so that the summary shows its name.
      auto* feed = tabOf<SignalsScreen>(shell, 4);
      QTRY_VERIFY(!feed->strategyOptions().isEmpty());
      const auto mine = finish(SignalService().myStrategies());
      QVERIFY(mine && !mine->isEmpty());
      SignalFilters filters = feed->filters();
      filters.strategy = "user:" + mine->first().id;
      feed->_applyFilters(filters);
      QTRY_VERIFY(c.figure(shell).contains(mine->first().name));
    }
    // First loads get up to 10 s, and settle then waits for late answers, so before is the fully
    // loaded figure.
    QTRY_VERIFY_WITH_TIMEOUT(!c.figure(shell).isEmpty(), 10000);
    settle(s);
    const QString before = c.figure(shell);
    QVERIFY(!before.isEmpty());

    c.change(s, shell);
    // A QVERIFY inside a change lambda only leaves that lambda; this stops the row instead of
    // going on with an unchanged back end.
    if (QTest::currentTestFailed()) return;
    // Nothing on the tab reads the back end by itself meanwhile.
    QTest::qWait(300);
    // Shows that the figure changes only from being shown again, not from a timer or push on the
    // tab.
    QCOMPARE(c.figure(shell), before);

    // Leaves for Markets, or for News when the row is about Markets, since selecting the current
    // tab would not hide it.
    shell->select(c.tab == 2 ? 8 : 2);
    shell->select(c.tab);
    // The new figure must both differ and be loaded; an empty string during a reload does not
    // count.
    QTRY_VERIFY2_WITH_TIMEOUT(c.figure(shell) != before && !c.figure(shell).isEmpty(),
                              qPrintable(name + ": still " + before), 8000);
    if (!c.expected.isEmpty()) QTRY_COMPARE(c.figure(shell), c.expected);
    if (name.startsWith("signals")) QVERIFY(c.figure(shell).contains("Renamed while away"));
  }

  // The refresh is quiet: the wallet list is read once, without the spinner; the cards are made
  // again for the new list and the reader keeps their scroll place and the focused card.
  void refreshKeepsPlaceAndFocus() {
    SignedInWindow s;
    // This size makes the wallet list taller than its view, so it can scroll past 200.
    s.window.root.resize(1000, 560);
    s.window.nav->setGeometry(s.window.root.rect());
    HomeShell* shell = open(s, 1);
    auto* wallets = tabOf<WalletsScreen>(shell, 1);
    QTRY_VERIFY(wallets->wallets());
    settle(s);
    auto* scroll = wallets->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
    // The second wallet's card is focused, so the focus check cannot pass just because the first
    // card gets focus by default.
    const QString focusedId = wallets->wallets()->at(1).id;
    auto* card = wallets->findChild<QWidget*>("walletCard_" + focusedId);
    scroll->verticalScrollBar()->setValue(200);
    card->setFocus();
    QTest::qWait(50);  // the shell keeps a focused card clear of the dock
    QVERIFY(card->hasFocus());
    // Read after the wait, since the shell may move the scroll to keep the focused card clear of
    // the dock.
    const int place = scroll->verticalScrollBar()->value();
    QVERIFY(place > 100);

    addWallet();
    // Counted before leaving, so the check afterwards shows exactly one more list read for the
    // return.
    const int lists = s.dev.sent(kWalletList, "GET");
    shell->select(2);
    shell->select(1);
    // Checked at once after selecting: a quiet refresh never enters the loading state or puts up
    // the spinner.
    QVERIFY(!wallets->isLoading());
    QVERIFY(!wallets->findChild<QWidget*>("walletsSpinner"));
    QTRY_COMPARE(wallets->header()->subtitle(), QString("8 wallets added"));
    QCOMPARE(s.dev.sent(kWalletList, "GET"), lists + 1);
    // The cards are rebuilt, so focus is matched by object name, which carries the wallet id, not
    // by widget pointer.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 "walletCard_" + focusedId);
    QTest::qWait(50);
    QCOMPARE(scroll->verticalScrollBar()->value(), place);
  }

  // A page pushed over the shell (a wallet's transactions, a strategy's editor) may change what
  // the tab under it shows: popping it reads the tab again, once; a tab shown for the first time
  // reads nothing twice.
  void poppingAPageRefreshesTheTab() {
    SignedInWindow s;
    HomeShell* shell = open(s, 1);
    auto* wallets = tabOf<WalletsScreen>(shell, 1);
    QTRY_VERIFY(wallets->wallets());
    settle(s);
    // The first show of the tab reads the list once, with no extra read from being selected.
    QCOMPARE(s.dev.sent(kWalletList, "GET"), 1);

    // A bare widget stands for any page pushed over the shell; the wallet is added while the tab
    // is covered.
    s.window.nav->push(new QWidget);
    addWallet();
    s.window.nav->pop();
    QTRY_COMPARE(wallets->header()->subtitle(), QString("8 wallets added"));
    settle(s);
    // Popping adds exactly one read, making two in all.
    QCOMPARE(s.dev.sent(kWalletList, "GET"), 2);
  }
};

TAVLEN_TEST(TabsRefreshTest);
#include "test_tabs_refresh.moc"
