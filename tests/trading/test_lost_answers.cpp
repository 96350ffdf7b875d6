// Every write a user starts on the exchange, trading, paper, dashboard, history, signals, settings,
// account, Hub, support and inbox screens,
// with its answer lost on the way back (the development back end carries the request out, then
// drops the connection): the back end sees it once and the screen reads again what would show the
// outcome. A write that moves money or creates something says what may have happened in its own
// words (never a plain failure, never a success); one that repeats safely keeps its failure text,
// or says it is saved where the read again shows it landed.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QKeyEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "platform/open_file_dialog.h"
#include "routes_exchange.h"
#include "screens/dashboard_screen.h"
#include "screens/forgot_password_screen.h"
#include "screens/register_screen.h"
#include "screens/wallets_screen.h"
#include "widgets/account/profile_dialog.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/withdraw_card.h"
#include "widgets/dashboard/price_alerts_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/wallets/wallet_send_dialogs.h"
#include "screens/copy_trading_screen.h"
#include "screens/following_dialog.h"
#include "screens/markets_screen.h"
#include "screens/trader_profile_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/hub_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/notification_settings_screen.h"
#include "screens/notifications_screen.h"
#include "screens/position_history_screen.h"
#include "services/journal_service.h"
#include "widgets/common/closes_sent.h"
#include "widgets/exchange/overview_cards.h"
#include "screens/settings_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/support_screen.h"
#include "screens/ticket_detail_screen.h"
#include "screens/subscription_screen.h"
#include "services/api_call.h"
#include "services/copy_trading_service.h"
#include "services/notification_service.h"
#include "services/auth_service.h"
#include "services/hub_service.h"
#include "services/request_cache.h"
#include "services/signal_service.h"
#include "test_main.h"
#include "test_timing.h"
#include "signal_sheet_open.h"
#include "signed_in_window.h"
#include "ui/detach.h"
#include "ui/server_text.h"
#include "ui/overlay_host.h"
#include "ui/write_hold.h"
#include "ui/prefs.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/account/alert_prefs_builder.h"
#include "widgets/account/change_password_dialog.h"
#include "widgets/account/sessions_dialog.h"
#include "widgets/account/settings_row.h"
#include "widgets/account/two_factor_dialogs.h"
#include "widgets/account/confirm_password_dialog.h"
#include "widgets/support/messenger_dialogs.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "screens/exchange_overview.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "widgets/markets/market_table.h"
#include "widgets/signals/backtest_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/subscription/plan_widgets.h"
#include "widgets/social/idea_composer.h"
#include "widgets/common/toast.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/paper_account_card.h"
#include "widgets/trading/paper_wallets_card.h"
#include "widgets/trading/tp_sl_editor.h"
#include "widgets/trading/trade_panel.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/write_flow.h"

namespace {
const QString kLostConnections = "/api/3006/exchange/connections";
const QString kLostStrategies = "/api/3011/signals/user-strategies";
const QString kLostSignals = "/api/3011/signals";
const QString kLostGoal = "/api/3001/user/me/goal";
// Texts whose direction controls the readers drop: an override (as seen in the program, in a
// ticket's subject) and an embedding with its pop around Persian and English.
const QString kWithOverride = QString::fromUtf8("\u202e123456 \u202eabc");
const QString kWithEmbedding = QString::fromUtf8("\u202bسلام any news? 12\u202c");
// Types text into a line edit as the user would, whatever its characters (keyClicks takes Latin-1 only).
void typeText(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(edit, &press);
}
const QString kOrderMayHaveGone =
    "The order may have gone through. Check open orders and history before placing it again.";
QString kSpotBought() { return "Buy order placed · " + isolatedRun("BTCUSDT"); }

// A row's screen, open and loaded: how to start its write, the write's path, what the screen
// shows once the write has ended (empty while it runs), and the reads (method and path) that must
// follow it.
struct LostScene {
  std::function<void()> start;
  std::function<QString()> shown;
  QString path;
  QStringList reloads;
  int sends = 1;  // requests the write makes (Close all: one per position, each sent once)
  // Asked again until true once the text shows: the user's next step, if the outcome shows only
  // after one (closing a dialog), and whether the screen then shows the write as the back end
  // carried it out. Unset: nothing more to see.
  std::function<bool()> thenShows;
  // The success a later read may show once it finds the write done (a poll of its status).
  QString laterSuccess;
  // What the user tries while the write is out, on a page that waits for it (a source pick).
  std::function<void()> meanwhile;
  // Where the place asks its own question before it writes (a review, "Delete wallet?"): the press
  // alone, and that question answered yes (false: it did not open). start does both.
  std::function<void()> press;
  std::function<bool()> own;
  // The user's step once the write's outcome is told where it stays until read (a notice over the
  // form).
  std::function<void()> acknowledge;
  // A delete's scene: whether the view shows the record it removes.
  std::function<bool()> listed;
};

// A scene whose place asks its own question, answered by own, after press.
LostScene askingFirst(LostScene scene, std::function<void()> press, std::function<bool()> own) {
  scene.press = press;
  scene.own = own;
  scene.start = [press, own] {
    press();
    own();
  };
  return scene;
}

struct LostBench {
  DevFixture& dev;
  TestWindow& window;
  int changed = 0;

  ExchangeConnection connection(const QString& exchange) {
    const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
    for (const ExchangeConnection& c : list)
      if (c.exchange == exchange) return c;
    return {};
  }
  std::function<void()> onChanged() {
    return [this] { ++changed; };
  }
  QWidget* top() const { return window.overlays->topContent(); }
  template <class W>
  W* awaitTop() {
    TestWait::until([&] { return qobject_cast<W*>(top()); }, 3000);
    return qobject_cast<W*>(top());
  }
  // What an overlay said once it closed or stopped being busy: the toast shown then.
  static QString toastOnceDone(bool done) { return done ? AppToast::currentText() : QString(); }
  static void press(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->click();
  }

  // The trade panel of the first demo account on BTCUSDT, its book and orders read.
  TradePanel* panel(QList<ExchangePosition> positions = {}) {
    const ExchangeConnection c = connection("kavosh");
    QList<ExchangeHolding> holdings;
    for (const auto& [asset, free] : QList<QPair<QString, double>>{{"USDT", 1000}, {"BTC", 0.5}}) {
      ExchangeHolding h;
      h.asset = asset;
      h.free = h.total = free;
      holdings << h;
    }
    auto* p = new TradePanel(c, holdings, std::move(positions), onChanged(), &window.root);
    p->setGeometry(0, 0, 1000, 2400);
    p->show();
    TestWait::until([&] { return p->market() && p->book() && p->orders(); }, 5000);
    return p;
  }
  QString connPath(const TradePanel* p, const QString& rest) const {
    return kLostConnections + "/" + p->connection().id + rest;
  }
};

using LostAct = std::function<LostScene(LostBench&)>;

LostScene spotOrder(LostBench& b, bool isBuy) {
  TradePanel* p = b.panel();
  p->setLimit(false);
  p->ticket(isBuy)->amountEdit()->setText("0.001");
  // Found among the orders read again, the order is told placed.
  return {[p, isBuy] { p->ticket(isBuy)->_place(); },
          [p, isBuy] {
            SpotTicket* t = p->ticket(isBuy);
            return t->placing() ? QString() : t->error().value_or(AppToast::currentText());
          },
          b.connPath(p, "/orders"),
          {"GET " + b.connPath(p, "/orders"), "GET " + b.connPath(p, "/order-history")}};
}

LostScene futuresOrder(LostBench& b, bool open) {
  ExchangePosition held;
  held.id = "pos-1";
  held.symbol = "BTCUSDT";
  held.side = "long";
  held.size = 0.01;
  held.entryPrice = 60000;
  held.markPrice = 60000;
  held.leverage = 10;
  // A close acts on the account's own position, which the positions read after it look for.
  if (!open) {
    const auto positions = QCoro::waitFor(ExchangeService().positions(b.connection("kavosh").id));
    for (const ExchangePosition& p :
         positions.first ? QList<ExchangePosition>(positions.first->positions) : QList<ExchangePosition>())
      if (p.symbol == "BTCUSDT") held = p;
  }
  TradePanel* p = b.panel({held});
  p->setFutures(true);
  FuturesTicket* t = p->futuresTicket();
  if (open) t->quantityField()->setText("0.002");
  // Whether an open or a close was carried out shows in the positions read after it.
  const QStringList reloads{"GET " + b.connPath(p, "/positions"), "GET " + b.connPath(p, "/orders"),
                            "GET " + b.connPath(p, "/order-history")};
  return {[t, open] { LostBench::press(open ? t->directionButton(true) : t->closeButtons().value(0)); },
          // A close's outcome is told at its position's row.
          [t] { return t->busy() ? QString() : t->error().value_or(t->closeNote().value_or(AppToast::currentText())); },
          b.connPath(p, "/futures/orders"), reloads};
}

// The dashboard on the first demo account's Trade tab, pushed as a page, a market buy ready. While
// the order is out the user picks the on-chain wallets: the account stays, with the order's outcome
// told in it, and the pick says why; once the order has ended, a pick switches.
LostScene dashboardOrderThenSource(LostBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  auto* screen = new DashboardScreen;
  screen->resize(1100, 900);
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->connections().isEmpty(); }, 5000);
  screen->_onSourceSelected(c.id);
  TestWait::until([&] { return screen->overview() && !screen->overview()->isLoading(); }, 5000);
  screen->selectTab(int(screen->_tabs().indexOf("Trade")));
  TradePanel* p = screen->findChild<TradePanel*>();
  if (!p || !TestWait::until([&] { return p->market() && p->book() && p->orders(); }, 5000)) return {};
  p->setLimit(false);
  p->ticket(true)->amountEdit()->setText("0.001");
  QPointer<TradePanel> panel(p);
  QPointer<ExchangeOverview> account(screen->overview());
  LostScene scene{[p] { p->ticket(true)->_place(); },
                  [panel] {
                    return !panel || panel->ticket(true)->placing()
                               ? QString()
                               : panel->ticket(true)->error().value_or(AppToast::currentText());
                  },
                  b.connPath(p, "/orders"),
                  {"GET " + b.connPath(p, "/orders"), "GET " + b.connPath(p, "/order-history")}};
  scene.meanwhile = [screen, account, id = c.id] {
    screen->_onSourceSelected("onchain");
    QCOMPARE(screen->source(), id);
    QCOMPARE(screen->overview(), account.data());
    QCOMPARE(AppToast::currentText(), DashboardScreen::kSourceWaits);
  };
  scene.thenShows = [screen] {
    screen->_onSourceSelected("onchain");
    return screen->source() == "onchain" && !screen->overview();
  };
  return scene;
}

// ---- trading and history: closes whose answer is lost and that never happened, journal writes

// The write's answer dropped without the back end carrying it out (in place of the row's fault).
void dropUncarried(LostBench& b, const QString& path) {
  b.dev->clearFaults();
  b.dev->scriptFault("POST", path, DevFault{.status = 503, .times = -1, .drop = true});
}

// The ticket's close, lost and never carried out: the positions read after it still list it, so
// the button comes back and says so.
LostScene futuresCloseNotCarried(LostBench& b) {
  LostScene scene = futuresOrder(b, false);
  FuturesTicket* t = b.window.root.findChild<FuturesTicket*>();
  const auto press = scene.start;
  scene.start = [&b, press, path = scene.path] {
    dropUncarried(b, path);
    press();
  };
  scene.reloads = {scene.reloads.first()};
  // Still listed: the close stays off, and only Close again (with its question) offers another.
  scene.thenShows = [t] {
    auto* again = t->findChild<QAbstractButton*>("futuresCloseAgain");
    return !t->closeButtons().isEmpty() && !t->closeButtons().first()->isEnabled() && again && again->isVisibleTo(t);
  };
  return scene;
}

// The journal entry of a closed trade, kept by the back end before the sheet opens on it.
JournalEntry keptEntry(const QString& connectionId, const QString& tradeId) {
  return QCoro::waitFor(JournalService().save(connectionId, tradeId, "Entered on the retest.", {"fomo"}))
      .value_or(JournalEntry{});
}

// Clearing a trade's entry: an empty note and no tags.
LostScene journalClear(LostBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  const JournalEntry kept = keptEntry(c.id, "ph-1-7");
  auto out = TestAwait::start(showTradeJournalSheet(&b.window.root, c.id, kept, "BTCUSDT", "ph-1-7", 12.5));
  auto* sheet = b.awaitTop<TradeJournalSheet>();
  sheet->noteEdit()->clear();
  sheet->removeTag("fomo");
  const QString path = kLostConnections + "/" + c.id + "/journal";
  QPointer<TradeJournalSheet> open(sheet);
  return {[sheet] { LostBench::press(sheet->findChild<QWidget*>("journalSave")); },
          [out, open] { return LostBench::toastOnceDone(out->done || (open && !open->isBusy())); }, path,
          {"GET " + path}};
}

// A save from the position history while a refresh of it is out: the refresh's journal read,
// answered late with the journal as it was before the save, does not undo it on screen.
LostScene journalSaveDuringRefresh(LostBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  auto* screen = new PositionHistoryScreen(c, &b.window.root);
  screen->resize(1100, 900);
  screen->show();
  TestWait::until([&] { return screen->positions() && !screen->positions()->isEmpty(); }, 5000);
  if (!screen->positions() || screen->positions()->isEmpty()) return {};
  const PositionHistoryEntry trade = screen->positions()->first();
  const QString path = kLostConnections + "/" + c.id + "/journal";
  // The refresh's journal read is held until the save has been answered.
  b.dev->scriptFault("GET", path, DevFault{.status = 200, .body = R"({"data":{"entries":[]}})", .gated = true});
  auto refreshed = TestAwait::start(TestAwait::asInt(screen->_load()));
  TestWait::until([&] { return b.dev->heldAt("GET", path) == 1; }, 5000);
  if (b.dev->heldAt("GET", path) != 1) return {};
  detachTask(screen, [trade](PositionHistoryScreen* s) { return s->_openJournal(trade); });
  auto* sheet = b.awaitTop<TradeJournalSheet>();
  sheet->noteEdit()->setPlainText("Entered on the retest.");
  QPointer<TradeJournalSheet> open(sheet);
  return {[sheet] { LostBench::press(sheet->findChild<QWidget*>("journalSave")); },
          [open] { return open ? QString() : AppToast::currentText(); }, path, {"GET " + path}, 1,
          [&b, path, screen, refreshed, id = trade.id] {
            b.dev->release("GET", path);  // the save has been answered: the older read lands now
            return refreshed->done && screen->journal().value(id).note == "Entered on the retest.";
          }};
}

LostScene cancelOrder(LostBench& b) {
  TradePanel* p = b.panel();
  for (const Market& m : (p->markets().value() ? QList<Market>(*p->markets().value()) : QList<Market>()))
    if (m.symbol == "ETHUSDT") p->_selectMarket(m);
  TestWait::until([&] { return p->orders() && p->orders()->orders.size() == 1; }, 5000);
  OpenOrdersList* list = p->openOrdersCard()->list();
  return {[list] { QTest::mouseClick(list, Qt::LeftButton, {}, list->cancelRect(0).center()); },
          [] { return AppToast::currentText(); }, b.connPath(p, "/orders/ord-1"), {"GET " + b.connPath(p, "/orders")}};
}

// The first demo account holds two futures positions.
LostScene closeAll(LostBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  auto* o = new ExchangeOverview(c, AccountSection::Overview, &b.window.root);
  o->setGeometry(0, 0, 1100, 1600);
  o->show();
  TestWait::until([&] { return !o->isLoading() && !o->openPositions().isEmpty(); }, 5000);
  const QString base = kLostConnections + "/" + c.id;
  return {[o, &b] {
            LostBench::press(o->findChild<QWidget*>("pnlCardCloseAll"));
            TestWait::until([&] { return b.top() && b.top()->findChild<QWidget*>("closeAllConfirm"); }, 3000);
            LostBench::press(b.top()->findChild<QWidget*>("closeAllConfirm"));
          },
          [o] { return o->isClosingAll() ? QString() : o->closeAllNotice().value_or(AppToast::currentText()); },
          base + "/futures/orders",
          {"GET " + base + "/positions", "GET " + base + "/balances"},
          int(o->openPositions().size())};
}

// Close all with every answer lost and no close carried out: the read after it lists them all
// unchanged, which tells nothing (the exchange may still carry them out), so the notice stays and
// Close all offers nothing.
LostScene closeAllNotCarried(LostBench& b) {
  LostScene scene = closeAll(b);
  auto* o = b.window.root.findChild<ExchangeOverview*>();
  const auto press = scene.start;
  scene.start = [&b, press, path = scene.path] {
    dropUncarried(b, path);
    press();
  };
  scene.thenShows = [o] { return !o->canCloseAll() && o->closeAllNotice(); };
  return scene;
}

LostScene paperReset(LostBench& b) {
  const ExchangeConnection c = b.connection("paper");
  auto* card = new PaperAccountCard(c, b.onChanged(), &b.window.root);
  card->show();
  TestWait::until([&] { return !card->isLoading(); }, 5000);
  const QString base = kLostConnections + "/" + c.id;
  return askingFirst(
      {{},
       [card] { return card->isBusy() ? QString() : card->error().value_or(QString()); },
       base + "/paper/reset",
       {"GET " + base + "/paper/stats"}},
      [card] { LostBench::press(card->findChild<QWidget*>("paperAccountReset")); },
      [&b] {
        if (!TestWait::until([&] { return b.top() && b.top()->findChild<QWidget*>("resetConfirmReset"); }, 3000))
          return false;
        LostBench::press(b.top()->findChild<QWidget*>("resetConfirmReset"));
        return true;
      });
}

LostScene paperTransfer(LostBench& b) {
  const ExchangeConnection c = b.connection("paper");
  ExchangeHolding usdt;
  usdt.asset = "USDT";
  usdt.free = usdt.total = 5000;
  auto* card = new PaperWalletsCard(c, {usdt}, b.onChanged(), &b.window.root);
  card->resize(900, 600);
  card->show();
  TestWait::until([&] { return !card->isLoading(); }, 5000);
  card->findChild<TextField*>("paperWalletsAmount")->edit()->setText("10");
  const QString base = kLostConnections + "/" + c.id;
  // The warning that it may have gone through goes once the balances read again show the result.
  return {[card] { LostBench::press(card->findChild<QWidget*>("paperWalletsMove")); },
          [card] {
            return card->isBusy() ? QString() : card->error().value_or(QStringLiteral("the balances shown"));
          },
          base + "/paper/transfer", {"GET " + base + "/paper/stats"}};
}

// The second demo account has no paper account yet.
LostScene openPaper(LostBench& b) {
  auto* screen = new DashboardScreen(&b.window.root);
  screen->resize(1100, 900);
  screen->show();
  TestWait::until([&] { return !screen->connections().isEmpty(); }, 5000);
  // Once the account is read back, the dashboard shows it: it is known to exist, so it says so.
  // Not read back, it says it may have been opened.
  return {[screen] { screen->_onSourceSelected("paper"); },
          [screen] {
            if (screen->openingPaper()) return QString();
            const auto paper = screen->_paperConnection();
            return paper && screen->source() != paper->id ? QStringLiteral("listed, not chosen")
                                                          : AppToast::currentText();
          },
          kLostConnections,
          {"GET " + kLostConnections}};
}

MyStrategiesScreen* myStrategies(LostBench& b) {
  auto* s = new MyStrategiesScreen;
  b.window.nav->push(s);
  TestWait::until([&] { return s->strategies() != nullptr; }, 5000);
  return s;
}

// A save in the builder opened from My strategies; the list behind reads again.
LostScene builderSave(LostBench& b, bool editing, const QString& name = {}) {
  MyStrategiesScreen* list = myStrategies(b);
  const int depth = b.window.nav->depth();
  if (editing)
    list->_openBuilder(list->strategies()->first());
  else
    list->_openBuilder();
  TestWait::until([&] { return b.window.nav->depth() == depth + 1; }, 3000);
  auto* builder = qobject_cast<StrategyBuilderScreen*>(b.window.nav->currentPage());
  if (!editing) QTest::keyClicks(builder->findChild<QLineEdit*>("strategyName"), "Dip buyer");
  if (!name.isEmpty()) typeText(builder->findChild<QLineEdit*>("strategyName"), name);
  // A new strategy found in the list read again is edited from then on; "Create strategy" was busy
  // until that read answered. An edit found saved goes back to the list, as after an answer.
  QPointer<StrategyBuilderScreen> alive(builder);
  return {[builder] { builder->_save(); },
          [alive] {
            if (!alive) return AppToast::currentText();
            if (alive->isSaving()) return QString();
            return alive->errorText() ? *alive->errorText() : AppToast::currentText();
          },
          editing ? kLostStrategies + "/" + list->strategies()->first().id : kLostStrategies,
          {"GET " + kLostStrategies},
          1,
          [alive, editing] { return editing ? !alive : alive && alive->_isEditing(); }};
}

// Switching the first strategy off: the switch read again shows it off, which is all it says.
LostScene strategySwitch(LostBench& b) {
  MyStrategiesScreen* s = myStrategies(b);
  const UserStrategy first = s->strategies()->first();
  return {[s, first] { s->_toggleEnabled(first); },
          [s, first] {
            if (s->isSwitching(first.id)) return QString();
            if (AppToast::isShowing()) return AppToast::currentText();
            for (const UserStrategy& k : *s->strategies())
              if (k.id == first.id && k.enabled != first.enabled) return QString("switch shown");
            return QString();
          },
          kLostStrategies + "/" + first.id, {"GET " + kLostStrategies}};
}

LostScene strategyDelete(LostBench& b) {
  MyStrategiesScreen* s = myStrategies(b);
  const UserStrategy first = s->strategies()->first();
  LostScene scene{[s, first] { s->_delete(first); },
                  [] { return AppToast::currentText(); },
                  kLostStrategies + "/" + first.id,
                  {"GET " + kLostStrategies}};
  scene.listed = [s, id = first.id] {
    const QList<UserStrategy>* shown = s->strategies();
    return shown && std::any_of(shown->begin(), shown->end(), [&](const UserStrategy& k) { return k.id == id; });
  };
  return scene;
}

// Writes that a plain refresh repeats safely. Where the read again shows the write landed (the drop
// fault carries it out), the screen says what a saved write says; else today's failure stays.
LostScene journalSaveWith(LostBench& b, const QString& note) {
  const ExchangeConnection c = b.connection("kavosh");
  auto out = TestAwait::start(showTradeJournalSheet(&b.window.root, c.id, std::nullopt, "BTCUSDT", "ph-1-7", 12.5));
  auto* sheet = b.awaitTop<TradeJournalSheet>();
  sheet->noteEdit()->setPlainText(note);
  const QString path = kLostConnections + "/" + c.id + "/journal";
  QPointer<TradeJournalSheet> open(sheet);
  return {[sheet] { LostBench::press(sheet->findChild<QWidget*>("journalSave")); },
          [out, open] { return LostBench::toastOnceDone(out->done || (open && !open->isBusy())); }, path,
          {"GET " + path}};
}

LostScene journalSave(LostBench& b) { return journalSaveWith(b, "Entered on the retest."); }

// offTick: the take-profit typed with a digit more than the market keeps, which the exchange puts
// on its tick: the position read back holds it rounded.
LostScene tpSlSave(LostBench& b, bool offTick = false) {
  const ExchangeConnection c = b.connection("kavosh");
  const auto positions = QCoro::waitFor(ExchangeService().positions(c.id));
  if (!positions.first || positions.first->positions.isEmpty()) return {};
  const ExchangePosition p = positions.first->positions.first();
  int decimals = 2;
  for (const Market& m : QCoro::waitFor(ExchangeService().markets(c.id)).first.value_or(QList<Market>()))
    if (m.symbol == p.symbol) decimals = m.pricePrecision;
  auto out = TestAwait::start(showTpSlEditor(&b.window.root, c.id, p));
  auto* editor = b.awaitTop<TpSlEditor>();
  const double mark = std::round(TpSlEditor::_ref(p));
  const double tp = (p.isLong() ? mark * 2 : mark / 2) + (offTick ? 0.4 * std::pow(10.0, -decimals) : 0);
  editor->findChild<TextField*>("tpSlTakeProfit")->edit()->setText(QString::number(tp, 'f', decimals + 1));
  editor->findChild<TextField*>("tpSlStopLoss")->edit()->clear();
  const QString base = kLostConnections + "/" + c.id;
  QPointer<TpSlEditor> shown(editor);
  // Once done the editor closes and the toast tells; otherwise it stays with what it says.
  return {[editor] { LostBench::press(editor->findChild<QWidget*>("tpSlSave")); },
          [out, shown] {
            if (out->done) return LostBench::toastOnceDone(true);
            return shown && !shown->isBusy() ? shown->errorText() : QString();
          },
          base + "/positions/tpsl", {"GET " + base + "/positions"}};
}

// The goal planner with a goal picked; the balance is what is saved.
LostScene goalSave(LostBench& b) {
  auto* screen = new GoalPlannerScreen;
  b.window.nav->push(screen);
  // The first load has answered.
  TestWait::until([&] { return screen->existingState().isLoaded() || screen->existingState().isFailed(); }, 3000);
  screen->_pickGoal(10000);
  return {[screen] { screen->_pickBalance(4000); },
          [screen] {
            if (screen->isBusy()) return QString();
            return screen->existing() == InvestmentGoal{10000, 4000} ? QString("goal shown") : AppToast::currentText();
          },
          kLostGoal, {"GET " + kLostGoal}};
}

LostScene goalClear(LostBench& b) {
  QCoro::waitFor(GoalPlannerService::save({10000, 4000}));
  auto* screen = new GoalPlannerScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return screen->existing().has_value(); }, 3000);
  return {[screen] { screen->_delete(); },
          [screen] {
            if (screen->isBusy()) return QString();
            return screen->existing() ? AppToast::currentText() : QString("goal cleared");
          },
          kLostGoal, {"GET " + kLostGoal}};
}

// The position alerts page with P&L milestones on; turning them off is what is saved.
LostScene alertPrefsSave(LostBench& b) {
  QCoro::waitFor(ExchangeService().saveAlertPrefs(AlertPrefs{}.copyWith({.enabled = true, .pnlMoves = true})));
  auto* screen = new NotificationSettingsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->frame()->loading(); }, 3000);
  auto* pnl = screen->findChild<PrefToggle*>("prefPnl");
  const QString path = "/api/3006/exchange/connections/alert-prefs";
  // Saved: nothing said, the choice stays on screen; otherwise the toast.
  return {[pnl] { pnl->control()->click(); },
          [screen, pnl] {
            if (screen->frame()->isSaving()) return QString();
            if (AppToast::isShowing()) return AppToast::currentText();
            return !screen->frame()->loading() && !pnl->value() ? QString("the choice kept") : QString();
          },
          path, {"GET " + path}};
}

LostScene subscriptionSave(LostBench& b) {
  auto out = TestAwait::start(TestAwait::asInt(SignalSubscriptionDialog::show(&b.window.root, {})));
  auto* dialog = b.awaitTop<SignalSubscriptionDialog>();
  TestWait::until([&] { return !dialog->isLoading(); }, 3000);
  LostBench::press(dialog->findChild<QWidget*>("subscriptionMirror"));
  QPointer<SignalSubscriptionDialog> alive(dialog);
  return {[dialog] { LostBench::press(dialog->findChild<QWidget*>("subscriptionSave")); },
          [alive, out] {
            if (!alive) return LostBench::toastOnceDone(out->done);
            auto* save = alive->findChild<QAbstractButton*>("subscriptionSave");
            return save->isEnabled() ? alive->errorText().value_or(QString()) : QString();
          },
          kLostSignals + "/subscription", {"GET " + kLostSignals + "/subscription"}};
}

// Turning signal delivery or the paper mirror on from a strategy's blocker; the delivery report
// reads again.
LostScene deliverySwitch(LostBench& b, DeliveryBlocker blocker) {
  // Off before the switch, as the blocker says: a write not carried out then reads back otherwise.
  if (blocker == DeliveryBlocker::signalsDisabled) {
    const auto current = QCoro::waitFor(SignalService().subscription());
    if (!current || QCoro::waitFor(SignalService().saveSubscription(current->copyWith(false)))) return {};
  }
  MyStrategiesScreen* s = myStrategies(b);
  // The subscription is read first; the write follows it.
  return {[s, blocker] { detachTask(s, [blocker](MyStrategiesScreen* w) { return w->_clearBlocker(blocker); }); },
          [] { return AppToast::currentText(); }, kLostSignals + "/subscription",
          {"GET " + kLostSignals + "/subscription", "GET " + kLostStrategies + "/delivery"}};
}

LostScene rating(LostBench& b) {
  const auto list = QCoro::waitFor(SignalService().marketplace());
  if (!list || list->isEmpty()) return {};
  const QString name = list->first().strategy;
  auto out = TestAwait::start(StrategyDetailSheet::show(&b.window.root, name));
  auto* sheet = b.awaitTop<StrategyDetailSheet>();
  TestWait::until([&] { return !sheet->isLoading(); }, 3000);
  const QString path = kLostSignals + "/marketplace/" + QString(QUrl::toPercentEncoding(name));
  return {[sheet] { sheet->_rate(4); },
          [sheet] {
            if (sheet->isBusy()) return QString();
            return sheet->detail() && sheet->detail()->myRating == 4 ? QString("rating shown") : AppToast::currentText();
          },
          path + "/rating", {"GET " + path}};
}

// A backtest is worked out and answered, not stored: there is nothing to read again.
LostScene backtestRun(LostBench& b) {
  MyStrategiesScreen* s = myStrategies(b);
  auto* sheet = new BacktestSheet(s->strategies()->first(), &b.window.root);
  TestWait::until([&] { return !sheet->isRunning(); }, 5000);
  return {[sheet] { sheet->_pick(7); },
          [sheet] { return sheet->isRunning() ? QString() : sheet->errorText().value_or(QString()); },
          kLostStrategies + "/" + s->strategies()->first().id + "/backtest", {}};
}

// Connecting creates a connection: the dialog closes as if it had, and the dashboard reads its
// sources again. A press once it has closed opens it again from the dashboard, filled the same way.
LostScene connectExchange(LostBench& b) {
  auto* screen = new DashboardScreen(&b.window.root);
  screen->resize(1100, 900);
  screen->show();
  TestWait::until([&] { return !screen->connections().isEmpty(); }, 5000);
  const auto open = [&b, screen]() -> ExchangeConnectDialog* {
    screen->_onSourceSelected("connect");
    auto* dialog = b.awaitTop<ExchangeConnectDialog>();
    if (!dialog) return nullptr;
    TestWait::until([&] { return !dialog->isLoading(); }, 3000);
    LostBench::press(dialog->findChild<QWidget*>("exchangeConnectChip_kavosh"));
    dialog->findChild<TextField*>("exchangeConnectKey")->edit()->setText("kv-new-key-1234");
    return dialog;
  };
  auto alive = std::make_shared<QPointer<ExchangeConnectDialog>>(open());
  return {[alive, open] {
            if (!*alive) *alive = open();
            if (*alive) LostBench::press((*alive)->findChild<QWidget*>("exchangeConnectSubmit"));
          },
          [alive] { return *alive ? QString() : AppToast::currentText(); },
          kLostConnections,
          {"GET " + kLostConnections}};
}

LostScene removeConnection(LostBench& b) {
  const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
  TestAwait::start(ExchangeManageDialog::show(&b.window.root, list));
  auto* dialog = b.awaitTop<ExchangeManageDialog>();
  QWidget* del = nullptr;
  for (auto* w : dialog->findChildren<QWidget*>("exchangeManageDelete"))
    if (!del) del = w;  // the first row: the first connection of the list
  const QString path = kLostConnections + "/" + list.first().id;
  LostScene scene{[del] { LostBench::press(del); },
                  [dialog, id = list.first().id] {
                    for (const ExchangeConnection& k : dialog->_connections())
                      if (k.id == id) return dialog->error().value_or(QString());
                    return AppToast::currentText();
                  },
                  path,
                  {"GET " + kLostConnections}};
  scene.listed = [dialog, id = list.first().id] {
    const QList<ExchangeConnection> shown = dialog->_connections();
    return std::any_of(shown.begin(), shown.end(), [&](const ExchangeConnection& k) { return k.id == id; });
  };
  return scene;
}

// The paper position the demo feed's newest signal opened, closed from the signal's sheet.
LostScene signalPositionClose(LostBench& b) {
  SignalDetailSheet* sheet = openSignalSheetWithPosition(&b.window.root);
  if (!sheet) return {};
  const QString base = kLostConnections + "/" + sheet->link()->connectionId;
  return {[sheet] { sheet->_closePosition(); },
          [sheet]() -> QString {
            if (sheet->closing()) return {};
            if (const auto message = sheet->closeMessage()) return *message;
            // A read that still lists it after the close says so on its own line.
            auto* line = sheet->findChild<TextLabel*>("signalSheetCloseMessage");
            return line && line->isVisibleTo(sheet) ? line->text() : AppToast::currentText();
          },
          base + "/futures/orders",
          {"GET " + base + "/positions"}};
}

// ---- copy trading

// Copying a trader from the dialog, the demo's first live futures account chosen. The copies are
// read again after the lost answer: where they show the new copy the dialog closes as started,
// otherwise (here: the read again fails) it says copying may have started.
LostScene copyStart(LostBench& b, bool rereadFails) {
  const QString path = "/api/3006/exchange/copy-trading";
  auto out = TestAwait::start(showCopyTraderDialog(&b.window.root, "tara_dca"));
  auto* dialog = b.awaitTop<CopyTraderDialog>();
  TestWait::until([&] { return !dialog->isLoading(); }, 3000);
  const auto tiles = dialog->findChildren<QAbstractButton*>(QRegularExpression("^copyConnection_"));
  if (tiles.isEmpty()) return {};
  tiles.first()->click();
  dialog->findChild<QAbstractButton*>("copyConsent")->click();
  QPointer<CopyTraderDialog> alive(dialog);
  return {[dialog, rereadFails, &b, path] {
            if (rereadFails) b.dev->scriptFault("GET", path, DevFault{.status = 500, .body = "{}"});
            LostBench::press(dialog->findChild<QWidget*>("copyStart"));
          },
          [alive, out] {
            if (out->done) return out->value == std::optional<bool>(true) ? QString("copy started") : QString("closed");
            return alive && !alive->isBusy() ? alive->error().value_or(QString()) : QString();
          },
          path, {"GET " + path}};
}

// ---- copy trading control: a pause, resume or stop whose answer is lost says copying may have
// changed and reads the copies again; the list then shows the copy as the back end holds it.
LostScene copyControl(LostBench& b, const QString& action) {
  const QString base = "/api/3006/exchange/copy-trading";
  auto* screen = new CopyTradingScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->isLoading(); }, 5000);
  if (!screen->subscriptions() || screen->subscriptions()->size() < 2) return {};
  // The demo's first copy is active, its second paused.
  const CopySubscription sub = screen->subscriptions()->at(action == "resume" ? 1 : 0);
  const auto onScreen = [screen, id = sub.id]() -> std::optional<CopySubscription> {
    for (const CopySubscription& s : screen->subscriptions().value_or(QList<CopySubscription>()))
      if (s.id == id) return s;
    return std::nullopt;
  };
  OverlayHost* overlays = b.window.overlays;
  LostScene scene{[screen, sub] { detachTask(screen, [sub](CopyTradingScreen* w) { return w->_togglePause(sub); }); },
                  [screen] { return screen->busyIds().isEmpty() ? AppToast::currentText() : QString(); },
                  action == "stop" ? base + "/" + sub.id : base + "/" + sub.id + "/status",
                  {"GET " + base, "GET " + base + "/positions"},
                  1,
                  [onScreen, action] {
                    const auto now = onScreen();
                    if (action == "stop") return !now.has_value();
                    return now && now->isActive() == (action == "resume");
                  }};
  if (action != "stop") return scene;
  scene.listed = [onScreen] { return onScreen().has_value(); };
  return askingFirst(
      scene, [screen, sub] { detachTask(screen, [sub](CopyTradingScreen* w) { return w->_stop(sub); }); },
      [overlays] {
        if (!TestWait::until(
                [&] {
                  return overlays->topContent() && overlays->topContent()->findChild<QWidget*>("stopCopyConfirm");
                },
                3000))
          return false;
        LostBench::press(overlays->topContent()->findChild<QWidget*>("stopCopyConfirm"));
        return true;
      });
}

// ---- repeat-safe writes that show the truth: what was asked may have landed, so the screen reads
// again what shows it and shows that, with no failure text where it did land.

// What a screen shows, with the snack bar's text after it when one is up.
QString withSnack(LostBench& b, const QString& shown) {
  const QString snack = b.window.snacks->currentText();
  return snack.isEmpty() ? shown : shown + " + " + snack;
}

// Following a trader the demo does not follow, or unfollowing one it does, from the profile.
LostScene followFromProfile(LostBench& b, bool follow) {
  const QString name = follow ? "kian_swing" : "nova_quant";
  auto* s = new TraderProfileScreen(name, 30, false);
  b.window.nav->push(s);
  TestWait::until([&] { return s->profile().has_value(); }, 5000);
  if (!s->profile() || s->profile()->isFollowing == follow) return {};
  return {[s] { s->_toggleFollow(); },
          [s, &b] {
            if (s->isBusy() || !s->profile()) return QString();
            return withSnack(b, s->profile()->isFollowing ? "following" : "not following");
          },
          "/api/3001/user/follow/" + name,
          {"GET /api/3006/exchange/leaderboard/user/" + name}};
}

LostScene unfollowFromList(LostBench& b) {
  TestAwait::start(TestAwait::asInt(showFollowingDialog(&b.window.root)));
  auto* d = b.awaitTop<FollowingDialog>();
  if (!d) return {};
  TestWait::until([&] { return !d->isLoading(); }, 5000);
  return {[d] { d->_unfollow("nova_quant"); },
          [d, &b] {
            if (d->unfollowing()) return QString();
            const bool listed =
                std::any_of(d->traders().begin(), d->traders().end(), [](const FollowedTrader& t) { return t.username == "nova_quant"; });
            return withSnack(b, listed ? "still listed" : "gone from the list");
          },
          "/api/3001/user/follow/nova_quant",
          {"GET /api/3001/user/me/following"}};
}

// An upvote on the board's first idea: the board read again shows the vote as stored, so a second
// press would mean what it shows.
LostScene ideaVote(LostBench& b) {
  auto* hub = new HubScreen;
  b.window.nav->push(hub);
  TestWait::until([&] { return !hub->loading() && hub->ideas() && !hub->ideas()->isEmpty(); }, 5000);
  if (!hub->ideas() || hub->ideas()->isEmpty()) return {};
  const Idea idea = hub->ideas()->first();
  return {[hub, idea] { hub->_toggleUpvote(idea); },
          [hub, idea] {
            if (hub->isVoting(idea.id)) return QString();
            if (AppToast::isShowing()) return AppToast::currentText();
            for (const Idea& i : hub->ideas().value_or(QList<Idea>()))
              if (i.id == idea.id)
                return QString(i.hasUpvoted != idea.hasUpvoted &&
                                       i.upvotes == *idea.upvotes + (idea.hasUpvoted ? -1 : 1)
                                   ? "the vote as stored"
                                   : "the old vote");
            return QString();
          },
          "/api/3010/hub/ideas/" + idea.id + "/upvote",
          {"GET /api/3010/hub/ideas"}};
}

// Starring a market not on the watchlist.
LostScene watchStar(LostBench& b) {
  auto* s = new MarketsScreen;
  b.window.nav->push(s);
  TestWait::until([&] { return !s->isLoading() && s->watchIds().has_value(); }, 5000);
  int row = -1;
  for (int i = 0; i < s->table()->model()->rowCount(); ++i)
    if (s->table()->model()->asset(i).id == "tether") row = i;
  if (row < 0 || !s->watchIds() || s->watchIds()->contains("tether")) return {};
  return {[s, row] { QTest::mouseClick(s->table()->view()->viewport(), Qt::LeftButton, {}, s->table()->starRect(row).center()); },
          [s, &b] {
            const QString snack = b.window.snacks->currentText();
            if (!snack.isEmpty()) return snack;
            return s->watchIds() && s->watchIds()->contains("tether") ? QString("starred") : QString();
          },
          "/api/3004/assets/watchlist/tether",
          {"GET /api/3004/assets/watchlist"}};
}

// ---- support ----
const QString kLostTickets = "/api/3008/tickets";
const QString kLostTicket = "/api/3008/tickets/6651a0d4c3b2e10000000002";

// The reload finds the ticket, so the form closes and says it was created.
LostScene newTicketWith(LostBench& b, const QString& subject) {
  auto* screen = new SupportScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->loading(); }, 5000);
  screen->_newTicket();
  auto* form = b.awaitTop<NewTicketDialog>();
  if (!form) return {};
  form->subjectField()->setText(subject);
  form->messageField()->setText("My deposit has not arrived.");
  QPointer<NewTicketDialog> guard(form);
  return {[form] { form->_submit(); },
          [guard] {
            if (!guard) return AppToast::currentText();
            return guard->submitting() ? QString() : guard->error().value_or(QString());
          },
          kLostTickets,
          {"GET " + kLostTickets}};
}

LostScene newTicket(LostBench& b) { return newTicketWith(b, "Deposit missing"); }

// With the chat down the reply goes by request; the thread is read again, and where it holds the
// reply the field is cleared as after an answer.
LostScene ticketReplyWith(LostBench& b, const QString& text) {
  b.dev->scriptFault("GET", "/api/3008/chat", DevFault{.status = 401, .times = -1});
  auto* screen = new TicketDetailScreen("6651a0d4c3b2e10000000002");
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->loading(); }, 5000);
  screen->replyField()->setText(text);
  SnackBarHost* snacks = b.window.snacks;
  return {[screen] { screen->_send(); },
          [screen, snacks] {
            if (screen->sending()) return QString();
            const QString snack = snacks->currentText();
            if (!snack.isEmpty()) return snack;
            return screen->replyField()->text().isEmpty() ? QString("reply shown") : QString();
          },
          kLostTicket + "/messages",
          {"GET " + kLostTicket}};
}

LostScene ticketReply(LostBench& b) { return ticketReplyWith(b, "Any news on this?"); }

// Closing the ticket from its page: the ticket read again shows it closed, which is said as done.
LostScene ticketClose(LostBench& b) {
  auto* screen = new TicketDetailScreen("6651a0d4c3b2e10000000002");
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->loading() && screen->ticket(); }, 5000);
  SnackBarHost* snacks = b.window.snacks;
  return {[screen] { LostBench::press(screen->findChild<QWidget*>("ticketClose")); },
          [screen, snacks] { return screen->closing() ? QString() : snacks->currentText(); },
          kLostTicket + "/close",
          {"GET " + kLostTicket},
          1,
          [screen] { return screen->ticket() && screen->ticket()->status == "closed"; }};
}

// ---- The plan screen: a checkout or cancel whose answer is lost reads the current plan again,
// holding the plan buttons until that read answers, and shows the plan it read.
const QString kLostPlans = "/api/3009/subscription";

SubscriptionScreen* planScreen(LostBench& b, const QString& currentPlan) {
  b.dev->state().planSubscriptions["u-demo"].planId = currentPlan;
  auto* s = new SubscriptionScreen;
  b.window.nav->push(s);
  (void)TestWait::until([&] { return !s->isLoading() && b.dev.sent("/api/3001/user/referral") > 0; }, 5000);
  return s;
}

LostScene planCheckout(LostBench& b, bool paid) {
  SubscriptionScreen* s = planScreen(b, paid ? "free" : "pro");
  PlanCard* card = nullptr;
  for (PlanCard* c : s->cards())
    if (c->plan().id == (paid ? "pro" : "free")) card = c;
  // The plan shown is the one read again: pending payment for the plan paid for, or Free.
  const QString shows = paid ? "pro" : "free";
  return {[card] { LostBench::press(card->button()); },
          [s] { return s->plansLocked() ? QString() : AppToast::currentText(); },
          kLostPlans + (paid ? "/crypto/checkout" : "/checkout"),
          {"GET " + kLostPlans + "/me"},
          1,
          [s, paid, shows] {
            const Subscription* c = s->current().lastValue();
            return c && c->planId == shows && c->isPending() == paid;
          }};
}

LostScene planCancel(LostBench& b) {
  SubscriptionScreen* s = planScreen(b, "pro");
  return {[s] { detachTask(s, [](SubscriptionScreen* x) { return x->_cancel(); }); },
          [s] { return s->isCancelling() || s->plansLocked() ? QString() : AppToast::currentText(); },
          kLostPlans + "/cancel",
          {"GET " + kLostPlans + "/me"},
          1,
          [s] {
            const Subscription* c = s->current().lastValue();
            return c && c->planId == "free";
          }};
}

// ---- settings and the inbox

const QString kLostStatus = "/api/3001/auth/2fa/status";
const QString kLostInbox = "/api/3003/notifications";
// What a write that claims nothing shows once the screen has read again.
const QString kNothingClaimed = "(nothing claimed)";

void typeInto(QWidget* field, const QString& text) {
  auto* f = qobject_cast<TextField*>(field);
  f->edit()->clear();
  QTest::keyClicks(f->edit(), text);
}

SettingsScreen* settings(LostBench& b) {
  auto* screen = new SettingsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->findChild<Spinner*>("settingsTwoFactorSpinner")->isVisible(); }, 5000);
  return screen;
}

// The password did change: the new one is the one that signs in.
LostScene passwordChange(LostBench& b) {
  SettingsScreen* screen = settings(b);
  QTest::mouseClick(screen->findChild<SettingsRow*>("settingsChangePassword"), Qt::LeftButton);
  auto* d = b.awaitTop<ChangePasswordDialog>();
  typeInto(d->findChild<QWidget*>("changePasswordCurrent"), "demo1234");
  typeInto(d->findChild<QWidget*>("changePasswordNew"), "brand-new-9");
  typeInto(d->findChild<QWidget*>("changePasswordConfirm"), "brand-new-9");
  return {[d] { LostBench::press(d->findChild<QWidget*>("changePasswordSubmit")); },
          [d] { return d->isSaving() ? QString() : d->errorText(); },
          "/api/3001/user/me/change-password",
          {},
          1,
          [] { return QCoro::waitFor(AuthService().login("demo", "brand-new-9", false)).success; }};
}

// Two-factor turned on or off: once the dialog is closed, the status read again sets the switch.
LostScene twoFactorSwitch(LostBench& b, bool enable) {
  SettingsScreen* screen = settings(b);
  auto* sw = screen->findChild<Switch*>("settingsTwoFactorSwitch");
  sw->click();
  const QString path = enable ? "/api/3001/auth/2fa/enable" : "/api/3001/auth/2fa/disable";
  std::function<void()> start;
  std::function<QString()> shown;
  if (enable) {
    auto* d = b.awaitTop<TwoFactorSetupDialog>();
    TestWait::until([&] { return !d->findChild<Button*>("twoFactorSecret")->label().isEmpty(); }, 3000);
    typeInto(d->findChild<QWidget*>("twoFactorCode"), "123456");
    start = [d] { LostBench::press(d->findChild<QWidget*>("twoFactorVerify")); };
    shown = [d] {
      auto* line = d->findChild<TextLabel*>("twoFactorEnableError");
      return line->isHidden() ? QString() : line->text();
    };
  } else {
    auto* d = b.awaitTop<DisableTwoFactorDialog>();
    typeInto(d->findChild<QWidget*>("disableTwoFactorPassword"), "demo1234");
    typeInto(d->findChild<QWidget*>("disableTwoFactorCode"), "123456");
    start = [d] { LostBench::press(d->findChild<QWidget*>("disableTwoFactorSubmit")); };
    shown = [d] { return d->isBusy() ? QString() : d->errorText(); };
  }
  OverlayHost* overlays = b.window.overlays;
  return {start, shown, path, {"GET " + kLostStatus}, 1, [overlays, sw, enable] {
            if (overlays->count() > 0) overlays->dismissTop();
            return sw->isChecked() == enable;
          }};
}

// ---- account: revoking a device's session. The sessions read again show another device's gone,
// which is said as done; one still listed keeps its card. This device's own: the read again goes
// out under the revoked session, and the back end's refusal of it says the revoke landed, which
// signs out here as the user asked, without telling of an expired session.
LostScene revokeSession(LostBench& b, bool current = false) {
  SettingsScreen* screen = settings(b);
  QTest::mouseClick(screen->findChild<SettingsRow*>("settingsSessions"), Qt::LeftButton);
  auto* d = b.awaitTop<SessionsDialog>();
  if (!d) return {};
  TestWait::until([&] { return !d->isLoading() && d->sessions().size() > 1; }, 3000);
  QString id = current ? d->currentId() : QString();
  for (const UserSession& s : d->sessions())
    if (id.isEmpty() && !s.sessionId.isEmpty() && s.sessionId != d->currentId()) id = s.sessionId;
  QWidget* card = nullptr;
  for (QWidget* c : d->findChildren<QWidget*>())
    if (c->property("sessionId").toString() == id) card = c;
  if (!card) return {};
  SnackBarHost* snacks = b.window.snacks;
  auto expired = std::make_shared<int>(0);
  AuthService::onSessionExpired = [expired] { ++*expired; };
  QPointer<SessionsDialog> shown(d);
  LostScene scene = askingFirst(
      {{},
       [shown, id, snacks, current, expired] {
         if (current) {
           if (shown && shown->isRevoking(id)) return QString();
           if (*expired == 0 && AuthService::currentSessionId().isEmpty() && !shown) return QString("signed out");
           return snacks->currentText();
         }
         if (!shown || shown->isRevoking(id)) return QString();
         const QList<UserSession> now = shown->sessions();
         const bool listed =
             std::any_of(now.begin(), now.end(), [&](const UserSession& s) { return s.sessionId == id; });
         return listed ? snacks->currentText() : QString("gone from the list");
       },
       "/api/3001/user/me/sessions/" + id,
       {"GET /api/3001/user/me/sessions"}},
      [card] { card->findChild<Button*>("sessionRevoke")->click(); },
      [&b] {
        if (!TestWait::until([&] { return b.top() && b.top()->objectName() == "revokeConfirm"; }, 3000)) return false;
        LostBench::press(b.top()->findChild<QWidget*>("revokeConfirmButton"));
        return true;
      });
  scene.listed = [shown, id] {
    const QList<UserSession> now = shown ? shown->sessions() : QList<UserSession>();
    return std::any_of(now.begin(), now.end(), [&](const UserSession& k) { return k.sessionId == id; });
  };
  return scene;
}

// Marking read, deleting or marking all: nothing is claimed (marking all keeps its failure text);
// the inbox and the unread count read again show what the back end holds.
LostScene inboxWrite(LostBench& b, const QString& write) {
  NotificationService::unreadCount().setValue(0);
  auto* screen = new NotificationsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->loading() && !screen->items().isEmpty(); }, 5000);
  const AppNotification first = screen->items().first();
  const QString path = write == "all"    ? kLostInbox + "/read-all"
                       : write == "read" ? kLostInbox + "/" + first.id + "/read"
                                         : kLostInbox + "/" + first.id;
  auto reads = std::make_shared<int>(-1);
  DevServer* server = &b.dev.server();
  auto inboxReads = [server] {
    int n = 0;
    for (const DevRequest& r : server->requests()) n += r.method == "GET" && r.path == kLostInbox;
    return n;
  };
  LostScene scene{[=] {
                    *reads = inboxReads();
                    if (write == "read")
                      screen->_markRead(first);
                    else if (write == "delete")
                      screen->_delete(first);
                    else
                      screen->_markAllRead();
                  },
                  [=] {
                    if (*reads < 0 || inboxReads() == *reads || screen->loading()) return QString();
                    return AppToast::isShowing() ? AppToast::currentText() : kNothingClaimed;
                  },
                  path,
                  {"GET " + kLostInbox, "GET " + kLostInbox + "/unread-count"},
                  1,
                  [=] {
                    if (screen->items().isEmpty()) return false;
                    return write == "delete" ? screen->items().first().id != first.id : screen->items().first().isRead;
                  }};
  scene.listed = [screen, id = first.id] {
    const QList<AppNotification> shown = screen->items();
    return std::any_of(shown.begin(), shown.end(), [&](const AppNotification& n) { return n.id == id; });
  };
  return scene;
}

// Subscribing to a marketplace strategy repeats safely: its failure text, and the strategy read
// again shows whether it took.
LostScene marketplaceSubscription(LostBench& b) {
  const QString name = "momentum_burst";
  TestAwait::start(StrategyDetailSheet::show(&b.window.root, name));
  auto* sheet = b.awaitTop<StrategyDetailSheet>();
  TestWait::until([&] { return !sheet->isLoading(); }, 3000);
  const QString path = kLostSignals + "/marketplace/" + name;
  return {[sheet] { LostBench::press(sheet->findChild<QWidget*>("subscriptionSwitch")); },
          [sheet] { return sheet->isBusy() ? QString() : AppToast::currentText(); },
          path + "/subscription",
          {"GET " + path},
          1,
          [sheet] { return sheet->detail() && sheet->detail()->subscribed && sheet->changed(); }};
}

// ---- idea board

// Posting a new idea from the Hub's composer. The user's ideas read again show the new one, so the
// composer closes as posted; where they cannot tell, it stays open with what was typed and says the
// idea may have been posted, and the board behind it is read again.
const QString kPosted = "(posted)";
LostScene ideaPostWith(LostBench& b, const QString& title) {
  auto* hub = new HubScreen;
  b.window.nav->push(hub);
  TestWait::until([&] { return !hub->loading(); }, 5000);
  hub->_openComposer();
  auto* composer = b.awaitTop<IdeaComposer>();
  if (!composer) return {};
  composer->titleField()->setText(title);
  composer->descriptionField()->setText("Let me set an alert right from a watchlist row.");
  QPointer<IdeaComposer> alive(composer);
  const QString path = "/api/3010/hub/ideas";
  return {[composer] { LostBench::press(composer->submitButton()); },
          [alive] {
            if (!alive) return kPosted;
            return !alive->saving() ? alive->errorText().value_or(QString()) : QString();
          },
          path, {"GET " + path}};
}

LostScene ideaPost(LostBench& b) { return ideaPostWith(b, "Price alerts on the watchlist"); }

// ---- the Hub's own ideas

// The Hub, loaded, and one of the user's own ideas on it.
QPair<HubScreen*, Idea> hubWithOwnIdea(LostBench& b) {
  auto* hub = new HubScreen;
  b.window.nav->push(hub);
  TestWait::until([&] { return !hub->loading() && hub->ideas(); }, 5000);
  Idea mine;
  for (const Idea& i : hub->ideas().value_or(QList<Idea>()))
    if (i.isMine) mine = i;
  return {hub, mine};
}

// Editing one of the user's own ideas: the user's ideas read again carry the new text, so the
// composer closes as after an answer.
LostScene ideaEdit(LostBench& b) {
  const auto [hub, mine] = hubWithOwnIdea(b);
  if (mine.id.isEmpty()) return {};
  hub->_openComposer(mine);
  auto* composer = b.awaitTop<IdeaComposer>();
  if (!composer) return {};
  composer->descriptionField()->setText(mine.description + " Edited.");
  QPointer<IdeaComposer> alive(composer);
  return {[composer] { LostBench::press(composer->submitButton()); },
          [alive] {
            if (!alive) return kPosted;
            return !alive->saving() ? alive->errorText().value_or(QString()) : QString();
          },
          "/api/3010/hub/ideas/" + mine.id,
          {"GET /api/3010/hub/ideas"}};
}

// Deleting one of the user's own ideas: the user's ideas read again show it gone, which is said as
// done; where they cannot be read, that it may have been deleted.
LostScene ideaDelete(LostBench& b) {
  const auto [hub, mine] = hubWithOwnIdea(b);
  if (mine.id.isEmpty()) return {};
  LostScene scene{[hub, mine] { hub->_delete(mine); },
                  [hub, id = mine.id] {
                    if (hub->isDeleting(id)) return QString();
                    // The card goes with a success and stays with the unknown outcome.
                    return hub->cardsFor(id).isEmpty() == AppToast::currentIsSuccess() ? AppToast::currentText()
                                                                                       : "the card disagrees";
                  },
                  "/api/3010/hub/ideas/" + mine.id,
                  {"GET /api/3010/hub/ideas"}};
  scene.listed = [hub, id = mine.id] { return !hub->cardsFor(id).isEmpty(); };
  return scene;
}

// ---- A second press is no second request: the same scenes, each write held on its way, pressed
// twice (and once more a moment later).

LostScene hubDelete(LostBench& b) {
  const auto [hub, mine] = hubWithOwnIdea(b);
  return {[hub, mine] { hub->_delete(mine); }, [] { return AppToast::currentText(); }, "/api/3010/hub/ideas/" + mine.id,
          {}};
}

// ---- funding, wallets and alerts (defined below)
LostScene walletDelete(LostBench& b);
// ---- the last hand-kept writes (defined below)
LostScene resetCodeSend(LostBench& b);
LostScene whatsAppUnlink(LostBench& b);
LostScene confirmPassword(LostBench& b);
LostScene ideaScreenshot(LostBench& b);

struct SecondPress {
  QString method;
  LostAct act;
  bool dropsUnread = false;  // the unread count drops by one for the item, once
};

const QList<QPair<const char*, SecondPress>>& secondPresses() {
  static const QList<QPair<const char*, SecondPress>> rows = {
      {"cancel an open order", {"DELETE", cancelOrder}},
      {"move to the free plan", {"POST", [](LostBench& b) { return planCheckout(b, false); }}},
      {"delete an idea", {"DELETE", hubDelete}},
      {"mark a notification read", {"PATCH", [](LostBench& b) { return inboxWrite(b, "read"); }, true}},
      {"delete a notification", {"DELETE", [](LostBench& b) { return inboxWrite(b, "delete"); }, true}},
      // ---- funding, wallets and alerts
      {"delete a wallet", {"DELETE", walletDelete}},
      // (The Hub's votes are not here: a second tap while a vote is out is the user's undo, and is
      // sent once the first has answered; a double click is two taps, as TestHubScreen shows.)
      // ---- Signals, strategies and copy trading: a blocker's action, a switch, a pause.
      {"signal delivery switch",
       {"PUT", [](LostBench& b) { return deliverySwitch(b, DeliveryBlocker::signalsDisabled); }}},
      {"paper mirror switch", {"PUT", [](LostBench& b) { return deliverySwitch(b, DeliveryBlocker::paperMirrorOff); }}},
      {"strategy switch", {"PATCH", strategySwitch}},
      {"pause copying", {"PATCH", [](LostBench& b) { return copyControl(b, "pause"); }}},
      // ---- funding and wallets: withdrawals, sends, wallets added, the watchlist, the paper account
      {"star a market", {"PUT", watchStar}},
      // ---- The plan and the paper account
      {"open the paper account", {"POST", [](LostBench& b) {
                                    b.dev.signIn("u-demo2fa");
                                    return openPaper(b);
                                  }}},
      // ---- The last hand-kept writes: a second code mailed, a second unlink or sign-in.
      {"send a reset code", {"POST", resetCodeSend}},
      {"unlink WhatsApp", {"DELETE", whatsAppUnlink}},
      {"confirm the password", {"POST", confirmPassword}},
      // ---- Following, the inbox, the Hub and support: one attempt per trader, notification,
      // idea, ticket and screenshot.
      {"follow a trader", {"POST", [](LostBench& b) { return followFromProfile(b, true); }}},
      {"unfollow a trader from the profile", {"DELETE", [](LostBench& b) { return followFromProfile(b, false); }}},
      {"unfollow a trader from the list", {"DELETE", unfollowFromList}},
      {"mark all notifications read", {"PATCH", [](LostBench& b) { return inboxWrite(b, "all"); }}},
      {"post an idea", {"POST", ideaPost}},
      {"edit an idea", {"PATCH", ideaEdit}},
      {"attach a screenshot to an idea", {"POST", ideaScreenshot}},
      {"open a support ticket", {"POST", newTicket}},
      {"reply to a ticket by request", {"POST", ticketReply}},
      {"close a ticket", {"PATCH", ticketClose}},
  };
  return rows;
}

// ---- wallets, price alerts, the account's creation and its photo; money leaving the exchange
// and the wallets

const QString kLostWallets = "/api/3005/web3/wallets";
const QString kLostAlerts = "/api/3004/assets/alerts";
const QString kWatchedTron = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";
// What a row whose re-read shows the write landed shows, where the screen says nothing more.
const QString kLanded = "(landed)";

// The add form over the Wallets tab; generating or adding a watched address. The list read again
// shows the new wallet, so the form closes as done; where that read fails it says the wallet may
// exist, and the button was busy until then.
LostScene walletAdd(LostBench& b, bool generate, bool rereadFails) {
  auto* screen = new WalletsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->isLoading(); }, 5000);
  const int before = (screen->wallets() ? *screen->wallets() : QList<Wallet>()).size();
  screen->_openAddDialog();
  auto* form = b.awaitTop<WalletFormDialog>();
  if (!form) return {};
  form->setGenerate(generate);
  if (!generate) form->findChild<TextField*>("walletFormAddress")->edit()->setText(kWatchedTron);
  QPointer<WalletFormDialog> alive(form);
  auto* submit = form->findChild<Button*>("walletFormSubmit");
  return {[&b, submit, rereadFails] {
            if (rereadFails) b.dev->scriptFault("GET", kLostWallets, DevFault{.status = 500, .body = "{}"});
            LostBench::press(submit);
          },
          [alive] {
            if (!alive) return AppToast::currentText();
            return alive->isSaving() ? QString() : alive->errorText().value_or(QString());
          },
          kLostWallets + (generate ? "/generate" : ""),
          {"GET " + kLostWallets},
          1,
          [screen, before, rereadFails] {
            return rereadFails || (screen->wallets() ? *screen->wallets() : QList<Wallet>()).size() == before + 1;
          }};
}

LostScene whitelistAdd(LostBench& b) {
  TestAwait::start(showAppDialog<QVariant>(&b.window.root, new WhitelistDialog));
  auto* dialog = b.awaitTop<WhitelistDialog>();
  if (!dialog) return {};
  TestWait::until([&] { return !dialog->isLoading(); }, 3000);
  dialog->findChild<TextField*>("whitelistAddress")->edit()->setText(kWatchedTron);
  const QString path = kLostWallets + "/whitelist";
  return {[dialog] { LostBench::press(dialog->findChild<QWidget*>("whitelistAdd")); },
          [dialog] {
            if (dialog->isBusy()) return QString();
            for (const WhitelistEntry& e : dialog->entries())
              if (e.address == kWatchedTron && !dialog->errorText()) return kLanded;
            return dialog->errorText().value_or(QString());
          },
          path + "/addresses",
          {"GET " + path}};
}

// A market row's bell: the alert read again is there, so the dialog closes as set.
LostScene quickAlert(LostBench& b) {
  auto out = TestAwait::start(QuickAlertDialog::show(&b.window.root, MarketService(), "BTC", 60000));
  auto* dialog = b.awaitTop<QuickAlertDialog>();
  if (!dialog) return {};
  dialog->findChild<TextField*>("quickAlertTarget")->edit()->setText("70000");
  QPointer<QuickAlertDialog> alive(dialog);
  return {[dialog] { LostBench::press(dialog->findChild<QWidget*>("quickAlertSave")); },
          [out, alive] {
            if (out->done) return out->value && *out->value && (*out->value)->startsWith("Alert set") ? kLanded : QString("closed");
            return alive && !alive->isBusy() ? alive->errorText() : QString();
          },
          kLostAlerts,
          {"GET " + kLostAlerts}};
}

LostScene cardAlert(LostBench& b) {
  auto* card = new PriceAlertsCard(&b.window.root);
  card->resize(500, 600);
  card->show();
  TestWait::until([&] { return card->alerts().isLoaded() || card->alerts().isFailed(); }, 3000);  // the first load
  card->_add();
  auto* dialog = b.awaitTop<AddAlertDialog>();
  if (!dialog) return {};
  dialog->findChild<TextField*>("addAlertSymbol")->edit()->setText("ETH");
  dialog->findChild<TextField*>("addAlertTarget")->edit()->setText("4200");
  QPointer<AddAlertDialog> alive(dialog);
  return {[dialog] { LostBench::press(dialog->findChild<QWidget*>("addAlertCreate")); },
          [alive] {
            if (!alive) return kLanded;
            return alive->isBusy() ? QString() : alive->errorText();
          },
          kLostAlerts,
          {"GET " + kLostAlerts}};
}

// ---- funding, wallets and alerts: the whitelist's switch and removal, an alert's and a wallet's
// deletion. Each is settled by the list read again: what it shows is what the screen shows, said
// as done where the write landed.

WhitelistDialog* whitelistDialog(LostBench& b) {
  TestAwait::start(showAppDialog<QVariant>(&b.window.root, new WhitelistDialog));
  auto* dialog = b.awaitTop<WhitelistDialog>();
  if (dialog) TestWait::until([&] { return !dialog->isLoading(); }, 3000);
  return dialog;
}

// Turning the demo's whitelist on (it holds one address, and is off).
LostScene whitelistSwitch(LostBench& b) {
  WhitelistDialog* dialog = whitelistDialog(b);
  if (!dialog || dialog->enabled() != std::optional<bool>(false)) return {};
  const QString path = kLostWallets + "/whitelist";
  return {[dialog] { dialog->_toggleEnabled(true); },
          [dialog] {
            if (dialog->isBusy()) return QString();
            if (dialog->enabled() == std::optional<bool>(true) && !dialog->errorText()) return kLanded;
            return dialog->errorText().value_or(QString());
          },
          path, {"GET " + path}};
}

LostScene whitelistRemove(LostBench& b) {
  WhitelistDialog* dialog = whitelistDialog(b);
  if (!dialog || dialog->entries().isEmpty()) return {};
  const WhitelistEntry entry = dialog->entries().first();
  const QString path = kLostWallets + "/whitelist";
  const auto listed = [dialog, entry] {
    return std::any_of(dialog->entries().begin(), dialog->entries().end(),
                       [&](const WhitelistEntry& e) { return e.address == entry.address; });
  };
  LostScene scene{[dialog, entry] { dialog->_remove(entry); },
                  [dialog, listed] {
                    if (dialog->isBusy()) return QString();
                    if (!listed() && !dialog->errorText()) return kLanded;
                    return dialog->errorText().value_or(QString());
                  },
                  path + "/addresses/" + entry.network + "/" + entry.address + "/remove",
                  {"GET " + path}};
  scene.listed = listed;
  return scene;
}

// The alerts card's first alert: the row goes with a success, and stays with anything else.
LostScene alertDelete(LostBench& b) {
  auto* card = new PriceAlertsCard(&b.window.root);
  card->resize(500, 600);
  card->show();
  TestWait::until([&] { return card->alerts().isLoaded(); }, 5000);
  if (!card->alerts().value() || card->alerts().value()->isEmpty()) return {};
  const PriceAlert first = card->alerts().value()->first();
  const auto listed = [card, id = first.id] {
    const QList<PriceAlert> shown = card->alerts().lastValue() ? *card->alerts().lastValue() : QList<PriceAlert>();
    return std::any_of(shown.begin(), shown.end(), [&](const PriceAlert& a) { return a.id == id; });
  };
  LostScene scene{[card, first] { card->_delete(first); },
                  [card, listed, id = first.id] {
                    if (card->isDeleting(id)) return QString();
                    return listed() != AppToast::currentIsSuccess() ? AppToast::currentText()
                                                                    : QString("the card disagrees");
                  },
                  kLostAlerts + "/" + first.id,
                  {"GET " + kLostAlerts}};
  scene.listed = listed;
  return scene;
}

// The Wallets tab's first wallet, deleted from its card after the confirmation.
LostScene walletDelete(LostBench& b) {
  auto* screen = new WalletsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->isLoading(); }, 5000);
  if (!screen->wallets() || screen->wallets()->isEmpty()) return {};
  const Wallet wallet = screen->wallets()->first();
  const auto listed = [screen, id = wallet.id] {
    const QList<Wallet> shown = (screen->wallets() ? *screen->wallets() : QList<Wallet>());
    return std::any_of(shown.begin(), shown.end(), [&](const Wallet& w) { return w.id == id; });
  };
  LostScene scene = askingFirst(
      {{},
       [screen, listed, id = wallet.id] {
         if (screen->isDeleting(id) || screen->isLoading()) return QString();
         return listed() != AppToast::currentIsSuccess() ? AppToast::currentText() : QString("the list disagrees");
       },
       kLostWallets + "/" + wallet.id,
       {"GET " + kLostWallets}},
      [screen, wallet] { screen->_confirmDelete(wallet); },
      [&b, screen, id = wallet.id] {
        // While the wallet's deletion runs, Delete asks nothing.
        if (screen->isDeleting(id) ||
            !TestWait::until([&] { return b.top() && b.top()->objectName() == "deleteWalletDialog"; }, 3000))
          return false;
        LostBench::press(b.top()->findChild<QWidget*>("deleteWalletConfirm"));
        return true;
      });
  scene.listed = listed;
  return scene;
}

// The Wallets tab's first wallet, renamed from its dialog. The list read again shows the new
// label, so the dialog closes as renamed and the tab shows it.
LostScene walletRenameWith(LostBench& b, const QString& named) {
  auto* screen = new WalletsScreen;
  b.window.nav->push(screen);
  TestWait::until([&] { return !screen->isLoading(); }, 5000);
  if (!screen->wallets() || screen->wallets()->isEmpty()) return {};
  const Wallet wallet = screen->wallets()->first();
  const QString label = named.isEmpty() ? "Renamed " + wallet.id.right(4) : named;
  screen->_openRenameDialog(wallet);
  auto* dialog = b.awaitTop<RenameWalletDialog>();
  if (!dialog) return {};
  dialog->findChild<TextField*>("renameWalletLabel")->edit()->setText(label);
  QPointer<RenameWalletDialog> alive(dialog);
  return {[dialog] { LostBench::press(dialog->findChild<QWidget*>("renameWalletSave")); },
          [alive] {
            if (!alive) return AppToast::currentText();
            return alive->isSaving() ? QString() : alive->errorText().value_or(QString());
          },
          kLostWallets + "/" + wallet.id,
          {"GET " + kLostWallets},
          1,
          [screen, id = wallet.id, label] {
            for (const Wallet& w : screen->wallets() ? *screen->wallets() : QList<Wallet>())
              if (w.id == id) return w.label == withoutBidiControls(label);
            return false;
          }};
}

LostScene walletRename(LostBench& b) { return walletRenameWith(b, {}); }

// The sign-in screens name the line edits inside their fields.
void typeLine(QWidget* screen, const QString& name, const QString& text) {
  auto* edit = screen->findChild<QLineEdit*>(name);
  if (!edit) return;
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Signing up: the account may exist, so the screen offers sign-in and the e-mail code rather
// than a second sign-up.
LostScene registerAccount(LostBench& b) {
  auto* screen = new RegisterScreen;
  b.window.nav->push(screen);
  typeLine(screen, "registerUsername", "new_trader");
  typeLine(screen, "registerEmail", "new_trader@tavlen.dev");
  typeLine(screen, "registerPassword", "brand-new-9");
  typeLine(screen, "registerConfirm", "brand-new-9");
  auto* button = screen->findChild<Button*>("registerButton");
  return {[button] { LostBench::press(button); },
          [screen, button] { return button->isBusy() ? QString() : screen->errorText().value_or(QString()); },
          "/api/3001/auth/register",
          {},
          1,
          [screen] {
            auto* verify = screen->findChild<QWidget*>("registerLostVerify");
            return verify && verify->isVisible() && screen->findChild<QWidget*>("registerLostSignIn")->isVisible();
          }};
}

// The third step of a reset, reached with the code the back end mailed; the new password is the
// one that signs in afterwards.
LostScene passwordReset(LostBench& b) {
  auto* screen = new ForgotPasswordScreen(QString("demo@tavlen.dev"));
  b.window.nav->push(screen);
  LostBench::press(screen->findChild<QWidget*>("forgotSendCode"));
  TestWait::until([&] { return screen->step() == ForgotPasswordScreen::Step::otp; }, 3000);
  typeLine(screen, "forgotCode", b.dev->state().resetCodes.value("demo@tavlen.dev").value);
  LostBench::press(screen->findChild<QWidget*>("forgotVerifyCode"));
  TestWait::until([&] { return screen->step() == ForgotPasswordScreen::Step::password; }, 3000);
  typeLine(screen, "forgotNewPassword", "brand-new-9");
  typeLine(screen, "forgotConfirm", "brand-new-9");
  auto* button = screen->findChild<Button*>("forgotResetPassword");
  return {[button] { LostBench::press(button); },
          [screen, button] {
            return button->isBusy() ? QString() : screen->findChild<AuthBanner*>("forgotError")->message();
          },
          "/api/3001/auth/reset-password",
          {},
          1,
          [] { return QCoro::waitFor(AuthService().login("demo", "brand-new-9", false)).success; }};
}

// ---- the last hand-kept writes: the reset code, the messenger unlink, the password confirmation
// and the idea's screenshot.

// The first step of a reset: a lost answer may have mailed a code, and a new one can be asked for.
LostScene resetCodeSend(LostBench& b) {
  auto* screen = new ForgotPasswordScreen(QString("demo@tavlen.dev"));
  b.window.nav->push(screen);
  auto* button = screen->findChild<Button*>("forgotSendCode");
  return {[button] { LostBench::press(button); },
          [screen] { return screen->isBusy() ? QString() : screen->findChild<AuthBanner*>("forgotError")->message(); },
          "/api/3001/auth/forgot-password",
          {}};
}

// Unlinking a linked WhatsApp number: the status read again shows it unlinked.
LostScene whatsAppUnlink(LostBench& b) {
  b.dev->state().whatsapp["u-demo"] = DevMessengerLink{true, "+44 7700 900123"};
  showWhatsAppDialog(&b.window.root);
  auto* d = b.awaitTop<WhatsAppDialog>();
  if (!d) return {};
  TestWait::until([&] { return !d->loading(); }, 3000);
  QPointer<WhatsAppDialog> alive(d);
  return {[d] { LostBench::press(d->findChild<QWidget*>("whatsAppUnlink")); },
          [alive] {
            if (!alive || alive->busy()) return QString();
            if (alive->status() && !alive->status()->isLinked()) return kLanded;
            return alive->findChild<TextLabel*>("whatsAppError")->text();
          },
          "/api/3007/whatsapp/link",
          {"GET /api/3007/whatsapp/link/status"}};
}

// The password asked before biometric unlock: a sign-in whose answer was lost brought no session.
LostScene confirmPassword(LostBench& b) {
  auto* d = new ConfirmPasswordDialog;
  TestAwait::start(showAppDialog<bool>(&b.window.root, d));
  TestWait::until([&] { return d->accountRead(); }, 3000);
  typeInto(d->findChild<QWidget*>("confirmPasswordField"), "demo1234");
  QPointer<ConfirmPasswordDialog> alive(d);
  return {[d] { LostBench::press(d->findChild<QWidget*>("confirmPasswordConfirm")); },
          [alive] {
            if (!alive) return QString("confirmed");
            return alive->isBusy() ? QString() : alive->errorText();
          },
          "/api/3001/auth/login",
          {}};
}

// A screenshot attached in the Hub's composer: a lost answer brought no token to post it with.
LostScene ideaScreenshot(LostBench& b) {
  static QTemporaryDir dir;
  QFile file(dir.filePath("chart.png"));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
  file.close();
  auto* hub = new HubScreen;
  b.window.nav->push(hub);
  TestWait::until([&] { return !hub->loading(); }, 5000);
  hub->_openComposer();
  auto* composer = b.awaitTop<IdeaComposer>();
  if (!composer) return {};
  QPointer<IdeaComposer> alive(composer);
  const QString path = file.fileName();
  return {[composer, path] {
            OpenFileDialog::setNextForTests(path);
            LostBench::press(composer->findChild<QWidget*>("ideaComposerAttach"));
          },
          [alive] {
            if (!alive || alive->uploading()) return QString();
            if (alive->fileToken()) return kLanded;
            return alive->errorText().value_or(QString());
          },
          "/api/3002/file/upload-file",
          {}};
}

// A new photo whose change of avatar lost its answer: the profile read again shows it set.
LostScene profilePhoto(LostBench& b) {
  static QTemporaryDir dir;
  QFile file(dir.filePath("me.png"));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
  file.close();
  auto* dialog = new ProfileDialog;
  TestAwait::start(showAppDialog<bool>(&b.window.root, dialog));
  TestWait::until([&] { return dialog->profile().has_value(); }, 3000);
  QPointer<ProfileDialog> alive(dialog);
  // Every press picks the same file.
  return {[dialog, path = file.fileName()] {
            OpenFileDialog::setNextForTests(path);
            LostBench::press(dialog->findChild<QWidget*>("profileChangePhoto"));
          },
          [alive] {
            if (!alive || alive->isUploading() || alive->isLoading()) return QString();
            return alive->errorText().isEmpty() ? AppToast::currentText() : alive->errorText();
          },
          "/api/3001/user/me/set-avatar",
          {"GET /api/3001/user/me"},
          1,
          [alive] { return alive && alive->profile() && alive->profile()->avatar.has_value(); }};
}

// The exchange's own withdrawals, from the second demo account's funding cards. The host reads
// its balances again (onChanged). A crypto withdrawal the transfers read again list, and did not
// list before it was sent, is submitted; the toman ones have no read that tells them apart.
bool confirmFunding(LostBench& b);

LostScene cryptoWithdraw(LostBench& b) {
  ExchangeHolding btc;
  btc.asset = "BTC";
  btc.free = btc.total = 1;
  auto* card = new WithdrawCard("cx-2", {btc}, b.onChanged());
  card->setParent(&b.window.root);
  card->resize(620, 700);
  card->show();
  TestWait::until([&] { return card->assetList().has_value(); }, 5000);
  card->_selectAsset(DepositAsset{"BTC", {}, {}});
  TestWait::until([&] { return !card->isLoadingNetworks(); }, 3000);
  card->addressField()->setText("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4");
  card->amountField()->setText("0.01");
  return askingFirst(
      {{},
       [card] { return card->isAttempting() ? QString() : card->errorText().value_or(AppToast::currentText()); },
       kLostConnections + "/cx-2/withdraw",
       {"GET " + kLostConnections + "/cx-2/transfers"}},
      [card] { LostBench::press(card->withdrawButton()); }, [&b] { return confirmFunding(b); });
}

TomanWithdrawCard* tomanCard(LostBench& b) {
  DevExchange::scriptFastWithdraw({});
  Prefs::remove("fast_withdraw_bank_cx-1");
  Prefs::remove("fast_withdraw_usdt_cx-1");
  ExchangeHolding usdt;
  usdt.asset = "USDT";
  usdt.free = usdt.total = 2450.75;
  auto* c = new TomanWithdrawCard("cx-1", {usdt}, b.onChanged(), &b.window.root);
  c->resize(560, 900);
  c->show();
  TestWait::until([&] { return !c->isLoadingAccounts() && c->fastHistory().has_value(); }, 5000);
  c->statusTimer()->setInterval(5);
  return c;
}

// Answers the funding card's own review yes, once it shows; false when it did not.
bool confirmFunding(LostBench& b) {
  if (!TestWait::until([&] { return b.top() && b.top()->objectName() == "fundingConfirmDialog"; }, 3000)) return false;
  LostBench::press(b.top()->findChild<QWidget*>("fundingConfirmAction"));
  return true;
}

LostScene tomanWithdraw(LostBench& b) {
  TomanWithdrawCard* c = tomanCard(b);
  c->amountField()->setText("1000000");
  const QString base = kLostConnections + "/cx-1";
  return askingFirst(
      {{},
       [c] { return c->isSubmitting() ? QString() : c->error().value_or(QString()); },
       base + "/fiat-withdraw",
       {"GET " + base + "/bank-accounts"}},
      [c] { LostBench::press(c->findChild<QWidget*>("tomanSubmit")); }, [&b] { return confirmFunding(b); });
}

LostScene fastTomanWithdraw(LostBench& b) {
  TomanWithdrawCard* c = tomanCard(b);
  c->usdtField()->setText("25");
  TestWait::until([&] { return !c->isQuoteLoading() && c->fastQuote().has_value(); }, 3000);
  const QString base = kLostConnections + "/cx-1/fast-toman-withdraw/operations";
  return askingFirst(
      {{},
       [c] { return c->isFastSubmitting() ? QString() : c->fastError().value_or(QString()); },
       base,
       {"GET " + base}},
      [c] { LostBench::press(c->findChild<QWidget*>("fastSubmit")); }, [&b] { return confirmFunding(b); });
}

// The third bank account leaves a fast withdrawal in need of recovery.
LostScene fastTomanRecovery(LostBench& b) {
  TomanWithdrawCard* c = tomanCard(b);
  for (const BankAccount& a : *c->accounts())
    if (a.id == 3) c->selectAccount(a);
  c->usdtField()->setText("10");
  TestWait::until([&] { return !c->isQuoteLoading() && c->fastQuote().has_value(); }, 3000);
  LostBench::press(c->findChild<QWidget*>("fastSubmit"));
  confirmFunding(b);
  TestWait::until([&] { return c->fastStatus() && c->fastStatus()->status == "recovery_required"; }, 5000);
  if (!c->fastStatus()) return {};
  const QString op = kLostConnections + "/cx-1/fast-toman-withdraw/operations/" + c->fastStatus()->operationId;
  return {[c] { LostBench::press(c->findChild<QWidget*>("fastRecover")); },
          [c] { return c->isRecovering() ? QString() : c->fastError().value_or(QString()); },
          op + "/recover",
          {"GET " + op, "GET " + kLostConnections + "/cx-1/fast-toman-withdraw/operations"},
          1,
          {},
          "Fast withdrawal completed"};
}

// A send from the demo's generated TRC20 wallet; the notice says what may have happened in the
// send's own words, after the wallet's balance was read again.
LostScene walletSend(LostBench& b, bool transfer) {
  const QList<Wallet> wallets = QCoro::waitFor(WalletService().list()).value_or(QList<Wallet>());
  std::optional<Wallet> source;
  for (const Wallet& w : wallets)
    if (!source && w.isCustodial() && w.network == "TRC20") source = w;
  if (!source) return {};
  SendDialog* dialog = transfer ? static_cast<SendDialog*>(new TransferDialog(*source, wallets))
                                : static_cast<SendDialog*>(new WithdrawDialog(*source));
  TestAwait::start(showAppDialog<QVariant>(&b.window.root, dialog));
  TestWait::until([&] { return dialog->selectedAsset().has_value(); }, 3000);
  const QString kind = transfer ? "transfer" : "withdraw";
  if (!transfer) dialog->findChild<TextField*>("withdrawAddress")->setText(kWatchedTron);
  dialog->findChild<TextField*>(kind + "Amount")->edit()->setText("1");
  const QString path = kLostWallets + "/" + source->id;
  const auto submit = [dialog, kind] { LostBench::press(dialog->findChild<QWidget*>(kind + "Send")); };
  LostScene scene{submit,
                  // The notice while it is up; once read, the form's own line under its fields.
                  [&b, dialog] {
                    QWidget* top = b.top();
                    if (top && top->objectName() == "sendOutcomeUnknown")
                      return top->findChild<TintBox*>("sendOutcomeUnknownText")->text();
                    return top == dialog && !dialog->isSending() ? dialog->errorText().value_or(QString()) : QString();
                  },
                  path + "/" + kind,
                  {"GET " + path + "/balances"},
                  1,
                  // The balance read again shows with the notice (none where that read is held).
                  [&b] {
                    QWidget* top = b.top();
                    auto* balance = top ? top->findChild<TextLabel*>("sendOutcomeUnknownBalance") : nullptr;
                    return balance && balance->text().startsWith("Balance now: ");
                  }};
  scene.acknowledge = [&b] {
    QWidget* top = b.top();
    QVERIFY(top && top->objectName() == "sendOutcomeUnknown");
    QTest::mouseClick(top->findChild<QAbstractButton*>("sendOutcomeUnknownOk"), Qt::LeftButton);
    QTRY_VERIFY(!b.top() || b.top()->objectName() != "sendOutcomeUnknown");
  };
  if (transfer) return scene;
  return askingFirst(scene, submit, [&b] {
    if (!TestWait::until([&] { return b.top() && b.top()->objectName() == "reviewSendDialog"; }, 3000)) return false;
    LostBench::press(b.top()->findChild<QWidget*>("reviewConfirm"));
    return true;
  });
}

struct LostWrite {
  QString user;
  QString method;
  LostAct act;
  QString text;
  bool changed;  // the host's onChanged runs too
};

// A row's screen, open and loaded in a signed-in window of its own, as the demo user.
struct OpenScene {
  std::unique_ptr<SignedInWindow> s = std::make_unique<SignedInWindow>();
  std::unique_ptr<LostBench> bench = std::make_unique<LostBench>(LostBench{s->dev, s->window});
  LostScene scene;
  explicit OpenScene(const LostWrite& w) : scene(w.act(*bench)) {}
};

const QList<QPair<const char*, LostWrite>>& lostWrites() {
  static const QList<QPair<const char*, LostWrite>> rows = {
      // Writes that move money or create something: the outcome is unknown, in the action's words.
      // The orders read again show the new one: it is told placed.
      {"spot buy", {"u-demo", "POST", [](LostBench& b) { return spotOrder(b, true); }, kSpotBought(), true}},
      {"spot sell",
       {"u-demo", "POST", [](LostBench& b) { return spotOrder(b, false); },
        "Sell order placed · " + isolatedRun("BTCUSDT"), true}},
      // The positions read again hold the quantity more: it is told opened.
      {"futures open",
       {"u-demo", "POST", [](LostBench& b) { return futuresOrder(b, true); }, "Long " + isolatedRun("BTCUSDT") + " · 5×",
        true}},
      {"futures close", {"u-demo", "POST", [](LostBench& b) { return futuresOrder(b, false); }, "Closed BTCUSDT", true}},
      {"spot buy, then a source pick", {"u-demo", "POST", dashboardOrderThenSource, kSpotBought(), false}},
      {"close all", {"u-demo", "POST", closeAll, "Closed 2 positions", false}},
      {"cancel an open order",
       {"u-demo", "DELETE", cancelOrder,
        "The order may have been cancelled. Check open orders before cancelling it again.", true}},
      {"paper reset",
       {"u-demo", "POST", paperReset, "The reset may have gone through. Check the balance before resetting again.",
        true}},
      {"paper transfer", {"u-demo", "POST", paperTransfer, "the balances shown", true}},
      {"open the paper account",
       {"u-demo2fa", "POST", openPaper, QString::fromUtf8("Paper account ready \u2014 $10,000 to practice with"),
        false}},
      // The strategies read again show the new one: the builder goes on editing it.
      {"create a strategy",
       {"u-demo", "POST", [](LostBench& b) { return builderSave(b, false); }, "Strategy created", false}},
      // The reload finds the position gone, which the sheet then says.
      {"close a signal's paper position", {"u-demo", "POST", signalPositionClose, "Closed SOLUSDT", false}},
      // Writes that repeat safely: the list read again, and where it shows the write landed, what a
      // saved write says.
      {"edit a strategy",
       {"u-demo", "PATCH", [](LostBench& b) { return builderSave(b, true); }, "Strategy updated", false}},
      {"strategy switch", {"u-demo", "PATCH", strategySwitch, "switch shown", false}},
      {"delete a strategy", {"u-demo", "DELETE", strategyDelete, "Strategy deleted", false}},
      {"journal save", {"u-demo", "PUT", journalSave, "Journal saved.", false}},
      {"TP/SL save",
       {"u-demo", "POST", [](LostBench& b) { return tpSlSave(b); }, QString::fromUtf8("TP/SL updated — syncing…"), false}},
      {"TP/SL save, kept on the tick",
       {"u-demo", "POST", [](LostBench& b) { return tpSlSave(b, true); }, QString::fromUtf8("TP/SL updated — syncing…"),
        false}},
      {"goal save", {"u-demo", "POST", goalSave, "goal shown", false}},
      {"goal clear", {"u-demo", "DELETE", goalClear, "goal cleared", false}},
      {"signal preferences save", {"u-demo", "PUT", subscriptionSave, "Signal preferences saved", false}},
      {"signal delivery switch",
       {"u-demo", "PUT", [](LostBench& b) { return deliverySwitch(b, DeliveryBlocker::signalsDisabled); },
        "Signal delivery updated", false}},
      {"marketplace rating", {"u-demo", "PUT", rating, "rating shown", false}},
      {"backtest run", {"u-demo", "POST", backtestRun, ApiCall::kUnreachable, false}},
      {"remove an exchange connection", {"u-demo", "DELETE", removeConnection, "Connection removed", false}},
      // Creating: the outcome is unknown.
      {"connect an exchange",
       {"u-demo", "POST", connectExchange,
        "The exchange may have been connected. Check your connections before connecting it again.", false}},
      {"start copying a trader",
       {"u-demo", "POST", [](LostBench& b) { return copyStart(b, false); }, "copy started", false}},
      {"start copying a trader, the copies unreadable after",
       {"u-demo", "POST", [](LostBench& b) { return copyStart(b, true); }, CopyTraderDialog::kMayHaveStarted, false}},
      // Copy trading control: the copies read again show it done.
      {"pause copying", {"u-demo", "PATCH", [](LostBench& b) { return copyControl(b, "pause"); }, "Copying paused", false}},
      {"resume copying",
       {"u-demo", "PATCH", [](LostBench& b) { return copyControl(b, "resume"); }, "Copying resumed", false}},
      {"stop copying", {"u-demo", "DELETE", [](LostBench& b) { return copyControl(b, "stop"); }, "Stopped copying", false}},
      {"open a support ticket",
       {"u-demo", "POST", newTicket, QString::fromUtf8("Ticket created — support will reply soon"), false}},
      {"reply to a ticket by request", {"u-demo", "POST", ticketReply, "reply shown", false}},
      {"close a ticket", {"u-demo", "PATCH", ticketClose, "Ticket closed", false}},
      // Texts with direction controls, which the readers drop: what was sent is found all the same.
      {"open a support ticket, the subject with U+202E",
       {"u-demo", "POST", [](LostBench& b) { return newTicketWith(b, kWithOverride); },
        QString::fromUtf8("Ticket created — support will reply soon"), false}},
      {"reply to a ticket by request, the text with U+202B to U+202C",
       {"u-demo", "POST", [](LostBench& b) { return ticketReplyWith(b, kWithEmbedding); }, "reply shown", false}},
      {"post an idea, the title with U+202E",
       {"u-demo", "POST", [](LostBench& b) { return ideaPostWith(b, kWithOverride); }, kPosted, false}},
      {"edit a strategy, the name with U+202E",
       {"u-demo", "PATCH", [](LostBench& b) { return builderSave(b, true, kWithOverride); }, "Strategy updated",
        false}},
      {"journal save, the note with U+202B to U+202C",
       {"u-demo", "PUT", [](LostBench& b) { return journalSaveWith(b, kWithEmbedding); }, "Journal saved.", false}},
      {"rename a wallet, the label with U+202E",
       {"u-demo", "PATCH", [](LostBench& b) { return walletRenameWith(b, kWithOverride); }, "Wallet updated", false}},
      // The plan: an invoice may exist, with no invoice in hand to pay; a move to Free or a cancel
      // is told done once the plan read again is Free.
      {"pay for a plan",
       {"u-demo", "POST", [](LostBench& b) { return planCheckout(b, true); }, SubscriptionScreen::kPaymentMayHaveStarted,
        false}},
      {"move to the free plan",
       {"u-demo", "POST", [](LostBench& b) { return planCheckout(b, false); }, "You are on the Free plan.", false}},
      {"cancel the plan",
       {"u-demo", "POST", planCancel, QString::fromUtf8("Subscription canceled \u2014 you're back on Free."), false}},
      // Settings and the inbox.
      {"change password", {"u-demo", "POST", passwordChange, ChangePasswordDialog::kMayHaveChanged, false}},
      {"enable two-factor",
       {"u-demo", "POST", [](LostBench& b) { return twoFactorSwitch(b, true); },
        "No answer came, so two-factor authentication may be on already. Close this dialog to see its state before "
        "trying again.",
        false}},
      {"disable two-factor",
       {"u-demo2fa", "POST", [](LostBench& b) { return twoFactorSwitch(b, false); },
        "No answer came, so two-factor authentication may be off already. Close this dialog to see its state before "
        "trying again.",
        false}},
      {"mark a notification read",
       {"u-demo", "PATCH", [](LostBench& b) { return inboxWrite(b, "read"); }, kNothingClaimed, false}},
      {"delete a notification",
       {"u-demo", "DELETE", [](LostBench& b) { return inboxWrite(b, "delete"); }, kNothingClaimed, false}},
      // The unread ones read again show none left: it is said as done.
      {"mark all notifications read",
       {"u-demo", "PATCH", [](LostBench& b) { return inboxWrite(b, "all"); }, "All notifications marked as read", false}},
      {"marketplace subscription",
       {"u-demo", "PUT", marketplaceSubscription,
        QString::fromUtf8("Subscribed \u2014 new momentum_burst signals will reach you."), false}},
      // The user's ideas read again show the new one: the composer closes as after an answer.
      {"post an idea", {"u-demo", "POST", ideaPost, kPosted, false}},
      {"edit an idea", {"u-demo", "PATCH", ideaEdit, kPosted, false}},
      // ---- Wallets, price alerts, the account's creation and photo; money leaving the exchange and
      // the wallets. Where the read again shows what was created, the screen goes on as after an
      // answer; elsewhere it says what may have happened.
      {"generate a wallet",
       {"u-demo", "POST", [](LostBench& b) { return walletAdd(b, true, false); }, "Wallet generated", false}},
      {"generate a wallet, the list unreadable after",
       {"u-demo", "POST", [](LostBench& b) { return walletAdd(b, true, true); },
        "The wallet may have been generated. Check your wallets before generating it again.", false}},
      {"add a wallet", {"u-demo", "POST", [](LostBench& b) { return walletAdd(b, false, false); }, "Wallet added", false}},
      {"add a wallet, the list unreadable after",
       {"u-demo", "POST", [](LostBench& b) { return walletAdd(b, false, true); },
        "The wallet may have been added. Check your wallets before adding it again.", false}},
      {"add a whitelist address", {"u-demo", "POST", whitelistAdd, kLanded, false}},
      {"create a price alert from a market row", {"u-demo", "POST", quickAlert, kLanded, false}},
      {"create a price alert from the alerts card", {"u-demo", "POST", cardAlert, kLanded, false}},
      {"register an account", {"u-demo", "POST", registerAccount, RegisterScreen::kMayHaveRegistered, false}},
      {"reset the password", {"u-demo", "POST", passwordReset, ForgotPasswordScreen::kMayHaveReset, false}},
      {"set a new profile photo", {"u-demo", "POST", profilePhoto, "Profile photo updated", false}},
      {"exchange crypto withdrawal", {"u-demo", "POST", cryptoWithdraw, "Withdrawal request submitted", true}},
      {"toman withdrawal", {"u-demo", "POST", tomanWithdraw, kFundingMayHaveGone, true}},
      {"fast toman withdrawal", {"u-demo", "POST", fastTomanWithdraw, kFundingMayHaveGone, true}},
      {"fast toman withdrawal recovery", {"u-demo", "POST", fastTomanRecovery, kFundingMayHaveGone, false}},
      {"wallet withdraw", {"u-demo", "POST", [](LostBench& b) { return walletSend(b, false); }, kWithdrawOutcomeUnknown, false}},
      {"wallet transfer", {"u-demo", "POST", [](LostBench& b) { return walletSend(b, true); }, kTransferOutcomeUnknown, false}},
      // ---- funding, wallets and alerts: the list read again settles the switch and the removals.
      {"switch the whitelist", {"u-demo", "PATCH", whitelistSwitch, kLanded, false}},
      {"remove a whitelist address", {"u-demo", "POST", whitelistRemove, kLanded, false}},
      {"delete a price alert", {"u-demo", "DELETE", alertDelete, "Alert removed", false}},
      {"delete a wallet", {"u-demo", "DELETE", walletDelete, "Wallet deleted", false}},
      {"rename a wallet", {"u-demo", "PATCH", walletRename, "Wallet updated", false}},
      // Repeat-safe writes: the state read again shows, and no failure where the write landed.
      {"follow a trader", {"u-demo", "POST", [](LostBench& b) { return followFromProfile(b, true); }, "following", false}},
      {"unfollow a trader from the profile",
       {"u-demo", "DELETE", [](LostBench& b) { return followFromProfile(b, false); }, "not following", false}},
      {"unfollow a trader from the list", {"u-demo", "DELETE", unfollowFromList, "gone from the list", false}},
      {"upvote an idea", {"u-demo", "POST", ideaVote, "the vote as stored", false}},
      {"star a market", {"u-demo", "PUT", watchStar, "starred", false}},
      // ---- The Hub's own ideas: the user's ideas read again show the idea gone.
      {"delete an idea", {"u-demo", "DELETE", ideaDelete, "Idea deleted", false}},
      // ---- Account: another device's session, gone from the sessions read again.
      {"revoke another session",
       {"u-demo", "DELETE", [](LostBench& b) { return revokeSession(b); }, "gone from the list", false}},
      {"revoke this device's session",
       {"u-demo", "DELETE", [](LostBench& b) { return revokeSession(b, true); }, "signed out", false}},
      // ---- Signals, strategies, the goal plan and copy trading: the preferences read again show
      // the paper mirror on.
      {"paper mirror switch",
       {"u-demo", "PUT", [](LostBench& b) { return deliverySwitch(b, DeliveryBlocker::paperMirrorOff); },
        "Signal delivery updated", false}},
      // ---- Trading and history: a close lost and never carried out is given back; journal writes.
      {"futures close, not carried out", {"u-demo", "POST", futuresCloseNotCarried, ClosesSent::kStillListed, false}},
      {"close all, not carried out",
       {"u-demo", "POST", closeAllNotCarried, OverviewFigures::closeAllOutcome(2, 0, 2).first, false}},
      {"journal clear", {"u-demo", "PUT", journalClear, "Journal saved.", false}},
      {"journal save during a refresh", {"u-demo", "PUT", journalSaveDuringRefresh, "Journal saved.", false}},
      // ---- Account: the alert preferences, saved whole; the record read again settles a lost answer.
      {"save alert preferences", {"u-demo", "PUT", alertPrefsSave, "the choice kept", false}},
      // ---- The last hand-kept writes: a code that may be on its way, an unlink the status read again
      // settles, an upload that brought nothing back.
      {"send a reset code", {"u-demo", "POST", resetCodeSend, ForgotPasswordScreen::kMayHaveSentCode, false}},
      {"unlink WhatsApp", {"u-demo", "DELETE", whatsAppUnlink, kLanded, false}},
      {"attach a screenshot to an idea", {"u-demo", "POST", ideaScreenshot, IdeaComposer::kUploadMayHaveGone, false}},
  };
  return rows;
}

// The rows of lostWrites, each with the unknown text it ends in when its answer and the reads
// after it are held for ever.
const QMap<QString, QString>& heldForEver() {
  static const QMap<QString, QString> rows = {
      {"TP/SL save", "TP/SL may have been updated. Check the position before saving again."},
      // ---- funding, wallets and alerts
      {"remove an exchange connection", ExchangeManageDialog::kMayHaveRemoved},
      {"add a whitelist address", "The address may have been added. Check the whitelist before adding it again."},
      {"switch the whitelist", "The whitelist may have been turned on. Check it before switching again."},
      {"remove a whitelist address", "The address may have been removed. Check the whitelist before removing it again."},
      {"delete a price alert", PriceAlertsCard::kMayHaveRemoved},
      {"delete a wallet", WalletsScreen::kMayHaveDeleted},
      {"rename a wallet", ApiCall::kUnreachable},
      {"create a price alert from a market row", MarketService::kAlertMayExist},
      {"create a price alert from the alerts card", MarketService::kAlertMayExist},
      // ---- Account, the Hub and support.
      {"set a new profile photo", "The new photo may have been saved. Check your profile before changing it again."},
      {"revoke another session", SessionsDialog::kMayHaveRevoked},
      {"save alert preferences", AlertPrefsBuilder::kMayHaveSaved},
      {"upvote an idea", HubService::kVoteMayHaveCounted},
      {"post an idea", HubService::kMayHavePosted},
      {"edit an idea", IdeaComposer::kMayHaveSaved},
      {"delete an idea", HubService::kMayHaveDeleted},
      {"open a support ticket", NewTicketDialog::kMayHaveOpened},
      {"reply to a ticket by request", TicketDetailScreen::kReplyMayHaveGone},
      {"close a ticket", TicketDetailScreen::kMayHaveClosed},
      // ---- Signals, strategies, the goal plan and copy trading.
      {"create a strategy", "The strategy may have been created. Check My strategies before creating it again."},
      {"edit a strategy", "Your changes may have been saved. Check My strategies, or save again."},
      {"strategy switch", MyStrategiesScreen::kMayHaveSwitched},
      {"delete a strategy", MyStrategiesScreen::kMayHaveDeleted},
      {"goal save", GoalPlannerScreen::kMayHaveSaved},
      {"goal clear", GoalPlannerScreen::kMayHaveDeleted},
      {"signal preferences save", SignalSubscriptionDialog::kMayHaveSaved},
      {"signal delivery switch", MyStrategiesScreen::kMayHaveUpdatedDelivery},
      {"paper mirror switch", MyStrategiesScreen::kMayHaveUpdatedDelivery},
      {"marketplace rating", StrategyDetailSheet::kMayHaveRated},
      {"marketplace subscription", StrategyDetailSheet::kMayHaveSubscribed},
      {"start copying a trader", CopyTraderDialog::kMayHaveStarted},
      {"pause copying", CopyTradingScreen::kMayHavePaused},
      {"resume copying", CopyTradingScreen::kMayHaveResumed},
      {"stop copying", CopyTradingScreen::kMayHaveStopped},
      {"follow a trader", "not following + " + TraderProfileScreen::kMayHaveFollowed},
      {"unfollow a trader from the profile", "following + " + TraderProfileScreen::kMayHaveUnfollowed},
      {"unfollow a trader from the list", "still listed + " + FollowingDialog::kMayHaveUnfollowed},
      // ---- Trading and history.
      {"spot buy", kOrderMayHaveGone},
      {"spot sell", kOrderMayHaveGone},
      {"futures open", kOrderMayHaveGone},
      {"futures close", FuturesTicket::kMayHaveClosed},
      // The second close is answered; the notice stays while the positions read after the run hangs.
      {"close all", OverviewFigures::closeAllOutcome(2, 0, 1).first},
      {"cancel an open order", "The order may have been cancelled. Check open orders before cancelling it again."},
      {"close a signal's paper position", ClosesSent::kMayHaveClosed},
      {"journal save", TradeJournalSheet::kMayHaveSaved},
      {"journal clear", TradeJournalSheet::kMayHaveSaved},
      {"paper reset", "The reset may have gone through. Check the balance before resetting again."},
      {"paper transfer", "The transfer may have gone through. Check both balances before moving funds again."},
      // ---- funding and wallets: withdrawals, sends, wallets added, the watchlist, the paper account
      {"exchange crypto withdrawal", kFundingMayHaveGone},
      {"toman withdrawal", kFundingMayHaveGone},
      {"fast toman withdrawal", kFundingMayHaveGone},
      {"fast toman withdrawal recovery", kFundingMayHaveGone},
      {"wallet withdraw", kWithdrawOutcomeUnknown},
      {"wallet transfer", kTransferOutcomeUnknown},
      {"generate a wallet", "The wallet may have been generated. Check your wallets before generating it again."},
      {"add a wallet", "The wallet may have been added. Check your wallets before adding it again."},
      {"star a market", MarketsScreen::kWatchMayHaveChanged},
      // ---- The plan and the paper account
      {"pay for a plan", SubscriptionScreen::kPaymentMayHaveStarted},
      {"move to the free plan", SubscriptionScreen::kChangeMayHaveGone},
      {"cancel the plan", SubscriptionScreen::kCancelMayHaveGone},
      {"open the paper account", DashboardScreen::kPaperMayHaveOpened},
      // ---- The last hand-kept writes.
      {"unlink WhatsApp", WhatsAppDialog::kMayHaveUnlinked},
      {"attach a screenshot to an idea", IdeaComposer::kUploadMayHaveGone},
  };
  return rows;
}

// Sends the scene's write with its answer lost as fault says, the reads that would tell failing
// from then on, until the write has ended held.
void heldUnread(DevFixture& dev, QWidget& root, const LostWrite& w, const LostScene& scene, DevFault fault) {
  dev->scriptFault(w.method, scene.path, fault);
  scene.start();
  QTRY_COMPARE_WITH_TIMEOUT(dev->heldAt(w.method, scene.path), 1, 10000);
  for (const QString& read : scene.reloads)
    dev->scriptFault("GET", read.mid(read.indexOf(' ') + 1), DevFault{.status = 500, .times = -1});
  QCOMPARE(dev->release(w.method, scene.path), 1);
  QTRY_VERIFY_WITH_TIMEOUT(!holdsWrite(&root), 10000);
  QVERIFY(TestWait::noRequestOut());
  QCOMPARE(WriteFlow::heldCount(), 1);
}

// Starts the read of the view named as the view itself would (its refresh when shown again, its
// poll's read, its Retry): false when the view is not in the window.
bool readAgain(const QString& view, TestWindow& window) {
  QWidget& root = window.root;
  // The view of this kind in the window, and what starts its read.
  const auto read = [&root]<class V>(V*, auto start) {
    V* v = root.findChild<V*>();
    if (v) start(v);
    return v != nullptr;
  };
  const auto task = [](auto load) { return [load](auto* v) { detachTask(v, load); }; };
  const QHash<QString, std::function<bool()>> views{
      {"support", [&] { return read((SupportScreen*)nullptr, [](SupportScreen* v) { v->_load(); }); }},
      // A view that shows what a card wrote, opened afresh: its first read is the one that tells.
      {"position history, opened",
       [&] {
         const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
         for (const ExchangeConnection& c : list)
           if (c.exchange == QLatin1String("kavosh")) {
             auto* screen = new PositionHistoryScreen(c, &root);
             screen->show();
             return true;
           }
         return false;
       }},
      {"my strategies",
       [&] { return read((MyStrategiesScreen*)nullptr, task([](MyStrategiesScreen* v) { return v->_load(); })); }},
      {"ticket", [&] { return read((TicketDetailScreen*)nullptr, [](TicketDetailScreen* v) { v->_load(); }); }},
      {"trade panel", [&] { return read((TradePanel*)nullptr, [](TradePanel* v) { v->refreshQuietly(); }); }},
      {"alerts card", [&] { return read((PriceAlertsCard*)nullptr, [](PriceAlertsCard* v) { v->refreshQuietly(); }); }},
      {"wallets", [&] { return read((WalletsScreen*)nullptr, [](WalletsScreen* v) { v->_load(); }); }},
      {"copy trading",
       [&] { return read((CopyTradingScreen*)nullptr, task([](CopyTradingScreen* v) { return v->_load(); })); }},
      {"hub", [&] { return read((HubScreen*)nullptr, [](HubScreen* v) { v->_load(); }); }},
      {"trader profile",
       [&] { return read((TraderProfileScreen*)nullptr, [](TraderProfileScreen* v) { v->_load(); }); }},
      {"following", [&] { return read((FollowingDialog*)nullptr, [](FollowingDialog* v) { v->_load(); }); }},
      {"subscription",
       [&] {
         return read((SubscriptionScreen*)nullptr, task([](SubscriptionScreen* v) { return v->_refreshCurrent(); }));
       }},
      {"alert preferences",
       [&] { return read((AlertPrefsBuilder*)nullptr, [](AlertPrefsBuilder* v) { v->_load(); }); }},
      {"strategy sheet",
       [&] { return read((StrategyDetailSheet*)nullptr, task([](StrategyDetailSheet* v) { return v->_load(); })); }},
  };
  const auto it = views.constFind(view);
  return it != views.cend() && (*it)();
}

// The rows of anUnknownWriteIsSentOnce whose place offers Check again under its "may have …" line:
// each write has a check of whether it landed, which the place runs again when asked.
const QStringList& checkedAgainInPlace() {
  static const QStringList rows{"spot buy",
                                "spot sell",
                                "open a support ticket",
                                "create a strategy",
                                "create a price alert from a market row",
                                "create a price alert from the alerts card",
                                "exchange crypto withdrawal",
                                "TP/SL save",
                                "signal preferences save",
                                "start copying a trader",
                                "post an idea",
                                "add a wallet",
                                "add a whitelist address",
                                "set a new profile photo"};
  return rows;
}

// The place's Check again that shows (one at a time: the row's own).
CheckAgainRow* shownCheckAgain() {
  CheckAgainRow* shown = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* row = qobject_cast<CheckAgainRow*>(w); row && row->isVisible()) shown = row;
  return shown;
}

// The index of the write of that name in lostWrites(); -1 when there is none.
int lostWriteRow(const QString& name) {
  for (int i = 0; i < lostWrites().size(); ++i)
    if (name == QLatin1String(lostWrites()[i].first)) return i;
  return -1;
}
}  // namespace

class TestLostAnswers : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    ApiCall::setWriteTimeLimitForTests(0);
    WriteFlow::setConfirmTimeLimitForTests(0);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
    WriteFlow::forgetHoldsForTests();
  }

  // Every row as it is; then the writes that count a lost answer as saved once the read after it
  // shows they landed, with that read failing too: nothing shows the write landed, so the failure
  // text stays (never a success).
  void writeWithAnswerLost_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("failedRead");
    for (int i = 0; i < lostWrites().size(); ++i) QTest::newRow(lostWrites()[i].first) << i << QString();
    const QList<QPair<QString, QString>> readFails = {
        {"delete a strategy", MyStrategiesScreen::kMayHaveDeleted},
        {"goal clear", GoalPlannerScreen::kMayHaveDeleted},
        // The builder's own words for an edit or create that may have landed, never "Connection
        // error"; a switch that may have flipped, never "Could not update".
        {"create a strategy", heldForEver().value("create a strategy")},
        {"edit a strategy", heldForEver().value("edit a strategy")},
        {"strategy switch", MyStrategiesScreen::kMayHaveSwitched},
        {"goal save", GoalPlannerScreen::kMayHaveSaved},
        {"pause copying", CopyTradingScreen::kMayHavePaused},
        {"resume copying", CopyTradingScreen::kMayHaveResumed},
        {"stop copying", CopyTradingScreen::kMayHaveStopped},
        {"signal preferences save", SignalSubscriptionDialog::kMayHaveSaved},
        {"marketplace rating", StrategyDetailSheet::kMayHaveRated},
        {"marketplace subscription", StrategyDetailSheet::kMayHaveSubscribed},
        {"remove an exchange connection", ExchangeManageDialog::kMayHaveRemoved},
        {"delete an idea", HubService::kMayHaveDeleted},
        // ---- funding, wallets and alerts
        {"switch the whitelist", "The whitelist may have been turned on. Check it before switching again."},
        {"remove a whitelist address",
         "The address may have been removed. Check the whitelist before removing it again."},
        {"delete a price alert", PriceAlertsCard::kMayHaveRemoved},
        {"delete a wallet", WalletsScreen::kMayHaveDeleted},
        {"rename a wallet", ApiCall::kUnreachable},
        // ---- Account, the Hub and support.
        {"revoke another session", SessionsDialog::kMayHaveRevoked},
        {"save alert preferences", AlertPrefsBuilder::kMayHaveSaved},
        {"upvote an idea", HubService::kVoteMayHaveCounted},
        {"post an idea", HubService::kMayHavePosted},
        {"edit an idea", IdeaComposer::kMayHaveSaved},
        {"open a support ticket", NewTicketDialog::kMayHaveOpened},
        {"reply to a ticket by request", TicketDetailScreen::kReplyMayHaveGone},
        {"close a ticket", TicketDetailScreen::kMayHaveClosed},
        {"set a new profile photo", "The new photo may have been saved. Check your profile before changing it again."},
        // ---- Trading and history. (An open whose positions cannot be read before it is sent can
        // never be told; one whose read after it fails stays held: anUnknownWriteIsSentOnce.)
        {"futures close", FuturesTicket::kMayHaveClosed},
        {"journal save", TradeJournalSheet::kMayHaveSaved},
        {"journal clear", TradeJournalSheet::kMayHaveSaved},
        {"paper transfer", "The transfer may have gone through. Check both balances before moving funds again."},
        // ---- funding and wallets: withdrawals, sends, wallets added, the watchlist, the paper account
        {"exchange crypto withdrawal", kFundingMayHaveGone},
        // ---- The plan and the paper account
        {"move to the free plan", SubscriptionScreen::kChangeMayHaveGone},
        {"cancel the plan", SubscriptionScreen::kCancelMayHaveGone},
        // ---- The last hand-kept writes.
        {"unlink WhatsApp", WhatsAppDialog::kMayHaveUnlinked},
    };
    for (const auto& [name, text] : readFails) {
      for (int i = 0; i < lostWrites().size(); ++i)
        if (name == lostWrites()[i].first)
          QTest::newRow(qPrintable(name + ", the read after failing")) << i << text;
    }
  }
  void writeWithAnswerLost() {
    QFETCH(int, row);
    QFETCH(QString, failedRead);
    roomForTheLooksAround();
    // Dropped on every try: a request the network layer wrote again would reach the back end twice.
    runRow(row, DevFault{.times = -1, .drop = true}, true, failedRead);
  }

  // A create, a save or a plan change the back end carried out whose answer cannot be read: the
  // write happened, so the screen takes the same path as for a lost answer, never "Connection error"
  // or a failure.
  void createWithUnreadableAnswer_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QList<QPair<QByteArray, QByteArray>> bodies{{"not JSON", "<html>ok"}, {"data not an object", R"({"data":[1]})"}};
    const QStringList creates{"generate a wallet",
                              "add a whitelist address",
                              "create a price alert from a market row",
                              "create a price alert from the alerts card",
                              "create a strategy",
                              "wallet withdraw",
                              "wallet transfer",
                              // ---- The Hub and support.
                              "post an idea",
                              "edit an idea",
                              "open a support ticket",
                              "reply to a ticket by request",
                              // ---- The plan: an invoice or a plan change exists once accepted.
                              "pay for a plan",
                              "move to the free plan",
                              "cancel the plan",
                              // ---- Saves whose answer carries what was stored.
                              "goal save",
                              "journal save",
                              "journal clear"};
    for (int i = 0; i < lostWrites().size(); ++i) {
      if (!creates.contains(lostWrites()[i].first)) continue;
      for (const auto& [what, body] : bodies)
        for (int status : {200, 201})
          QTest::addRow("%s, %d %s", lostWrites()[i].first, status, what.constData()) << i << status << body;
      // An invoice still to pay that names no id could never be followed to its payment.
      if (QLatin1String(lostWrites()[i].first) == QLatin1String("pay for a plan"))
        QTest::addRow("pay for a plan, 201 an invoice without its id")
            << i << 201
            << QByteArray(R"({"data":{"amountToken":25,"tokenSymbol":"USDT","network":"TRON",)"
                          R"("address":"TXYZpay","status":"awaiting","expiresAt":"2099-01-01T00:00:00Z"}})");
    }
  }
  // A change of the second factor on a connection that never answers ends at the write limit with
  // what a lost answer says, not in a spinner for ever.
  void twoFactorWriteTimeLimit_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < lostWrites().size(); ++i)
      if (QString(lostWrites()[i].first).endsWith("two-factor")) QTest::newRow(lostWrites()[i].first) << i;
  }
  void twoFactorWriteTimeLimit() {
    QFETCH(int, row);
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(300));
    // Held past the limit, and never carried out: only what the dialog says is looked at.
    runRow(row, DevFault{.gated = true}, false);
  }

  // The write's answer and every read after it held for ever: the write ends at its limit, its
  // confirming re-read at its own, and the host is released with the action's unknown text (never a
  // spinner for ever, never a success).
  void everyHoldEndsAtItsLimit_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < lostWrites().size(); ++i)
      if (heldForEver().contains(QString(lostWrites()[i].first))) QTest::newRow(lostWrites()[i].first) << i;
  }
  void everyHoldEndsAtItsLimit() {
    QFETCH(int, row);
    // Short, so that the row does not sit out the program's limits. The write's leaves room for
    // the write to reach the back end first on a busy machine (a write that never left is not
    // done); the re-read's outcome is the same whether it left or not.
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(1500));
    WriteFlow::setConfirmTimeLimitForTests(TestTiming::held(400));
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    if (w.user != QLatin1String("u-demo")) s.dev.signIn(w.user);
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    // Carried out, its answer never sent in time; every read after it hangs as long.
    dev->scriptFault(w.method, scene.path, DevFault{.gated = true});
    for (const QString& read : scene.reloads)
      dev->scriptFault("GET", read.mid(read.indexOf(' ') + 1), DevFault{.times = -1, .gated = true});
    dev->clearRequests();
    scene.start();
    // Held while the write and its re-read wait, so that nothing can go from under the outcome.
    QTRY_VERIFY(holdsWrite(&s.window.root));
    QTRY_VERIFY_WITH_TIMEOUT(!holdsWrite(&s.window.root), 10000);
    const QString unknown = heldForEver().value(lostWrites()[row].first);
    if (dev.sent(scene.path, w.method) > 0) {
      QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), unknown, 5000);
    } else {
      // So busy a machine that the request was not even handed over within the short limit: it
      // never left, so it is plainly not done, and that is the outcome to see.
      qWarning("the write never left within its limit: its failure is checked instead");
      QTRY_VERIFY_WITH_TIMEOUT(!scene.shown().isEmpty(), 5000);
      QVERIFY2(scene.shown() != unknown, "a write that never left was told as one that may have landed");
    }
    QVERIFY(!AppToast::currentIsSuccess() || !AppToast::isShowing());
    dev->clearFaults();
  }

  void createWithUnreadableAnswer() {
    QFETCH(int, row);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    roomForTheLooksAround();
    runRow(row, DevFault{.status = status, .body = body, .carryOut = true});
  }

  // The answer lost and the write never carried out: the read again still shows the item as it
  // was, so the write ends as not done in its own words, and the screen keeps showing the item
  // (never a success, never "may have").
  void aLostWriteNotCarriedOutIsNotDone_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    const QList<QPair<QString, QString>> rows = {
        // ---- funding, wallets and alerts
        {"revoke another session", SessionsDialog::kStillActive},
        {"switch the whitelist", "Could not update the whitelist."},
        {"remove a whitelist address", "Could not remove the address."},
        {"add a whitelist address", "Could not add the address."},
        {"delete a price alert", PriceAlertsCard::kRemoveFailed},
        {"delete a wallet", "Could not delete the wallet."},
        {"rename a wallet", ApiCall::kUnreachable},
        {"remove an exchange connection", "Could not remove the connection."},
        {"set a new profile photo", ApiCall::kUnreachable},
        {"save alert preferences", AlertPrefsBuilder::kSaveFailed},
        // ---- trading and signals
        // An order not listed after it tells nothing: the exchange may still be placing it.
        {"spot buy", kOrderMayHaveGone},
        {"spot sell", kOrderMayHaveGone},
        {"close a signal's paper position", ClosesSent::kStillListed},
        {"strategy switch", "Could not update the strategy."},
        {"delete a strategy", "Could not delete the strategy"},
        {"signal preferences save", "Could not save your preferences."},
        {"signal delivery switch", "Could not save your preferences."},
        {"paper mirror switch", "Could not save your preferences."},
        {"marketplace rating", "Could not save your rating."},
        {"marketplace subscription", "Could not change your subscription."},
        {"journal save", "Could not save the journal entry."},
        {"journal clear", "Could not save the journal entry."},
        // ---- the goal plan, copy trading and the Hub
        {"goal save", GoalPlannerScreen::kSaveFailed},
        {"goal clear", GoalPlannerScreen::kDeleteFailed},
        {"pause copying", "Could not pause copying."},
        {"resume copying", "Could not resume copying."},
        {"stop copying", "Could not stop copying."},
        // The state read again, and the failure in the write's own words while it shows.
        {"follow a trader", "not following + Failed to follow."},
        {"unfollow a trader from the profile", "following + Failed to unfollow."},
        {"unfollow a trader from the list", "still listed + Failed to unfollow."},
        {"upvote an idea", "the old vote"},
        {"post an idea", "Could not post your idea."},
        {"edit an idea", "Could not save your changes."},
        // ---- support, the inbox, the plan and the account
        {"open a support ticket", "Could not open the ticket."},
        {"reply to a ticket by request", "Could not send your reply"},
        {"close a ticket", "Could not close the ticket"},
        {"mark all notifications read", "Could not mark all as read"},
        {"move to the free plan", "Could not start checkout."},
        {"cancel the plan", "Could not cancel."},
        {"unlink WhatsApp", "Failed to unlink WhatsApp."},
        // ---- markets and alerts
        {"star a market", "Could not update your watchlist"},
        {"create a price alert from a market row", MarketService::kCreateAlertFailed},
        {"create a price alert from the alerts card", MarketService::kCreateAlertFailed},
    };
    for (const auto& [name, text] : rows)
      for (int i = 0; i < lostWrites().size(); ++i)
        if (name == lostWrites()[i].first) QTest::newRow(lostWrites()[i].first) << i << text;
  }
  void aLostWriteNotCarriedOutIsNotDone() {
    QFETCH(int, row);
    QFETCH(QString, text);
    roomForTheLooksAround();
    runRow(row, DevFault{.status = 500, .times = -1, .drop = true}, true, {}, text);
  }

  // A delete the back end refuses: one that finds the record not there (an earlier press whose
  // answer was lost removed it) or one that keeps it. The list is read again after the refusal and
  // the view shows what the back end holds: no row stays for a record that is gone, and a record
  // still there stays.
  void aRefusedDeleteShowsWhatTheBackEndHolds_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("gone");  // the back end removes it and answers that it found none
    for (const char* name :
         {"delete a wallet", "delete a strategy", "delete an idea", "delete a price alert", "delete a notification",
          "revoke another session", "remove a whitelist address", "remove an exchange connection", "stop copying"}) {
      QTest::addRow("%s, not there", name) << lostWriteRow(name) << true;
      QTest::addRow("%s, refused", name) << lostWriteRow(name) << false;
    }
  }
  void aRefusedDeleteShowsWhatTheBackEndHolds() {
    QFETCH(int, row);
    QFETCH(bool, gone);
    QVERIFY(row >= 0);
    const LostWrite& w = lostWrites()[row].second;
    const OpenScene open(w);
    const LostScene& scene = open.scene;
    DevFixture& dev = open.s->dev;
    QVERIFY2(!scene.path.isEmpty() && scene.listed, "the screen did not open");
    QVERIFY(scene.listed());
    const QByteArray notFound = R"({"statusCode":404,"message":"Not found"})";
    dev->scriptFault(w.method, scene.path,
                     gone ? DevFault{.status = 404, .body = notFound, .carryOut = true} : DevFault{.status = 500});
    dev->clearRequests();
    scene.start();
    QTRY_VERIFY_WITH_TIMEOUT(!scene.shown().isEmpty(), 10000);
    const auto sent = [&] {
      QStringList out;
      for (const DevRequest& r : dev->requests()) out << r.method + " " + r.path;
      return out;
    };
    const QString list = scene.reloads.value(0);
    QTRY_VERIFY2_WITH_TIMEOUT(sent().mid(sent().indexOf(w.method + " " + scene.path)).contains(list),
                              qPrintable("no " + list + " after the refusal"), 5000);
    QTRY_COMPARE(scene.listed(), !gone);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(scene.listed(), !gone);
    QCOMPARE(sent().count(w.method + " " + scene.path), 1);
  }

  // A futures open not carried out, its answer lost: the positions read again hold nothing more,
  // which tells nothing (a limit order may not have filled, the exchange may still be placing it),
  // so it may have gone through; never told refused.
  void aLostOpenNotSeenMayHaveGone() {
    roomForTheLooksAround();
    const int row = lostWriteRow("futures open");
    QVERIFY(row >= 0);
    runRow(row, DevFault{.status = 500, .times = -1, .drop = true}, true, {}, kOrderMayHaveGone);
  }

 private:
  // The quick looks some writes take before they send (the user's own ideas before a post) have
  // a share of the write's limit; these rows never wait the limit out, so under the sanitizers it
  // is long enough for those looks to answer on a busy machine.
  static void roomForTheLooksAround() {
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(ApiCall::kWriteTimeLimitMs));
  }

  // The row's write under `fault`; with outcome, also how often it was sent and what was read
  // again after it.
  // With failedRead, the read after the write fails too, and that text shows. With notDone, the
  // write was not carried out, and that text shows.
  void runRow(int row, DevFault fault, bool outcome = true, const QString& failedRead = {},
              const QString& notDone = {}) {
    const LostWrite& w = lostWrites()[row].second;
    const QString expected = !notDone.isEmpty() ? notDone : failedRead.isEmpty() ? w.text : failedRead;
    SignedInWindow s;
    if (w.user != QLatin1String("u-demo")) s.dev.signIn(w.user);
    DevFixture& dev = s.dev;
    {
      LostBench bench{dev, s.window};
      const LostScene scene = w.act(bench);
      QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
      dev->scriptFault(w.method, scene.path, fault);
      if (!failedRead.isEmpty()) {
        const QString read = scene.reloads.value(0);
        dev->scriptFault("GET", read.mid(read.indexOf(' ') + 1), DevFault{.status = 500, .times = -1});
      }
      dev->clearRequests();
      const int changedBefore = bench.changed;
      scene.start();
      QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), expected, 10000);
      if (!outcome) {
        dev->clearFaults();
        return;
      }
      // A success toast is allowed only where the reload has shown the outcome and the row expects it.
      if (AppToast::isShowing() && AppToast::currentIsSuccess() && AppToast::currentText() != scene.laterSuccess) {
        QVERIFY(failedRead.isEmpty() && notDone.isEmpty());
        QCOMPARE(AppToast::currentText(), w.text);
      }

      const auto sent = [&] {
        QStringList out;
        for (const DevRequest& r : dev->requests()) out << r.method + " " + r.path;
        return out;
      };
      QCOMPARE(sent().count(w.method + " " + scene.path), scene.sends);
      if (scene.thenShows && failedRead.isEmpty() && notDone.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(scene.thenShows(), 5000);
      for (const QString& read : scene.reloads) {
        QTRY_VERIFY2_WITH_TIMEOUT(sent().mid(sent().indexOf(w.method + " " + scene.path)).contains(read),
                                  qPrintable("no " + read + " after the write"), 5000);
      }
      if (w.changed) QTRY_VERIFY(bench.changed > changedBefore);
      QVERIFY(TestWait::noRequestOut());  // a second send would have been answered by now
      QCOMPARE(sent().count(w.method + " " + scene.path), scene.sends);
      dev->clearFaults();
    }
  }

 private Q_SLOTS:
  void aSecondPressSendsNothing_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < secondPresses().size(); ++i) QTest::newRow(secondPresses()[i].first) << i;
  }
  void aSecondPressSendsNothing() {
    QFETCH(int, row);
    const SecondPress& w = secondPresses()[row].second;
    SignedInWindow s;
    DevFixture& dev = s.dev;
    {
      LostBench bench{dev, s.window};
      const LostScene scene = w.act(bench);
      QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
      if (w.dropsUnread) QTRY_VERIFY(NotificationService::unreadCount().value() > 0);
      const int unread = NotificationService::unreadCount().value();
      // The answer held until the test lets it go, so that the last press surely falls while
      // the write is out, however slowly the machine runs.
      dev->scriptFault(w.method, scene.path, DevFault{.gated = true});
      dev->clearRequests();
      const auto sent = [&] {
        int n = 0;
        for (const DevRequest& r : dev->requests()) n += r.method == w.method && r.path == scene.path;
        return n;
      };
      scene.start();
      scene.start();
      QTRY_VERIFY(sent() >= 1);
      scene.start();
      dev->releaseHeld();
      // The write and what follows it have answered: nothing is out and nothing holds the screen.
      QTRY_VERIFY_WITH_TIMEOUT(!holdsWrite(&s.window.root), 10000);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sent(), 1);
      if (w.dropsUnread) QCOMPARE(NotificationService::unreadCount().value(), unread - 1);
      dev->clearFaults();
    }
  }

  // A write held with its outcome unknown holds that write only: on the same card, a write of
  // another subject (an alert at another price) or another act (the whitelist's switch after an
  // add) goes out at once, with no question about the held one.
  void aHoldHoldsItsOwnWriteOnly_data() {
    QTest::addColumn<QString>("held");
    QTest::newRow("an alert at another price") << "create a price alert from a market row";
    QTest::newRow("the whitelist's switch after an add") << "add a whitelist address";
    QTest::newRow("a rename of another wallet") << "rename a wallet";
    QTest::newRow("an edit of an idea after a post") << "post an idea";
  }
  void aHoldHoldsItsOwnWriteOnly() {
    QFETCH(QString, held);
    roomForTheLooksAround();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const int row = lostWriteRow(held);
    QVERIFY(row >= 0);
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    // Lost, with the reads that would tell failing: held.
    heldUnread(dev, s.window.root, w, scene, DevFault{.times = -1, .drop = true, .gated = true});
    if (QTest::currentTestFailed()) return;
    dev->clearFaults();
    dev->clearRequests();
    // The other write, on the same card.
    QString path;
    if (auto* alert = qobject_cast<QuickAlertDialog*>(s.window.overlays->topContent())) {
      alert->findChild<TextField*>("quickAlertTarget")->edit()->setText("71000");
      LostBench::press(alert->findChild<QWidget*>("quickAlertSave"));
      path = kLostAlerts;
    } else if (auto* whitelist = qobject_cast<WhitelistDialog*>(s.window.overlays->topContent())) {
      whitelist->_toggleEnabled(!whitelist->enabled().value_or(false));
      path = kLostWallets + "/whitelist";
    } else if (auto* rename = qobject_cast<RenameWalletDialog*>(s.window.overlays->topContent())) {
      // The same dialog, opened again on the next wallet.
      dismissOverlay(rename);
      QTRY_VERIFY(!s.window.overlays->topContent());
      auto* wallets = s.window.root.findChild<WalletsScreen*>();
      QVERIFY(wallets && wallets->wallets() && wallets->wallets()->size() > 1);
      const Wallet other = wallets->wallets()->at(1);
      wallets->_openRenameDialog(other);
      auto* again = bench.awaitTop<RenameWalletDialog>();
      QVERIFY(again);
      again->findChild<TextField*>("renameWalletLabel")->edit()->setText("Another name");
      LostBench::press(again->findChild<QWidget*>("renameWalletSave"));
      path = kLostWallets + "/" + other.id;
    } else if (auto* composer = qobject_cast<IdeaComposer*>(s.window.overlays->topContent())) {
      // The composer, opened again to edit one of the user's own ideas.
      dismissOverlay(composer);
      QTRY_VERIFY(!s.window.overlays->topContent());
      const auto [hub, mine] = hubWithOwnIdea(bench);
      QVERIFY(!mine.id.isEmpty());
      hub->_openComposer(mine);
      auto* edit = bench.awaitTop<IdeaComposer>();
      QVERIFY(edit);
      edit->descriptionField()->setText(mine.description + " Edited.");
      LostBench::press(edit->submitButton());
      path = "/api/3010/hub/ideas/" + mine.id;
    }
    QVERIFY(!path.isEmpty());
    const auto written = [&] { return dev.sent(path) - dev.sent(path, "GET"); };
    QTRY_COMPARE_WITH_TIMEOUT(written(), 1, 10000);
    QVERIFY(!sendAgainAsked(s.window.overlays));
    QVERIFY(TestWait::noRequestOut());
  }

  // A new ticket whose list could not be read before the send, its answer lost. Check again reads
  // the list once and tells from what was written whether it landed: listed (it closes as
  // created) or not (it may be sent again). Meanwhile a ticket of other words is another ticket,
  // sent at once; the same words still ask whether to send them again.
  void aCreateUnreadBeforeIsToldByWhatWasWritten_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("then");
    for (const char* then : {"landed", "not landed", "other words", "same words"})
      QTest::addRow("open a support ticket, %s", then) << lostWriteRow("open a support ticket") << QString(then);
  }
  void aCreateUnreadBeforeIsToldByWhatWasWritten() {
    QFETCH(int, row);
    QFETCH(QString, then);
    QVERIFY(row >= 0);
    roomForTheLooksAround();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    const QString list = scene.reloads.first().mid(scene.reloads.first().indexOf(' ') + 1);
    const auto question = [&] { return sendAgainAsked(s.window.overlays); };
    // The list cannot be read before the send; the ticket is opened (or, not landed, refused) and
    // its answer lost.
    dev->scriptFault("GET", list, DevFault{.status = 503, .times = -1});
    dev->scriptFault(
        w.method, scene.path,
        then == "not landed" ? DevFault{.status = 500, .times = 1, .drop = true} : DevFault{.times = 1, .drop = true});
    dev->clearRequests();
    scene.start();
    QTRY_VERIFY_WITH_TIMEOUT(WriteFlow::heldCount() == 1 && !holdsWrite(&s.window.root), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), NewTicketDialog::kMayHaveOpened, 5000);
    // The list's own read again after the lost answer has ended too.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(dev.sent(scene.path, w.method), 1);
    QPointer<NewTicketDialog> form = qobject_cast<NewTicketDialog*>(bench.top());
    QVERIFY(form);

    if (then == "landed" || then == "not landed") {
      // The list reads again; Check again reads it once and tells.
      dev->clearFaults();
      QTRY_VERIFY(shownCheckAgain());
      Button* again = shownCheckAgain()->button();
      const int reads = dev.sent(list, "GET");
      again->setFocus();
      QTest::keyClick(again, Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(dev.sent(list, "GET") > reads && WriteFlow::heldCount() == 0, 10000);
      QCOMPARE(dev.sent(list, "GET"), reads + 1);
      if (then == "landed") {
        QTRY_VERIFY(!form);
        QCOMPARE(AppToast::currentText(), QString::fromUtf8("Ticket created — support will reply soon"));
      } else {
        QVERIFY(form);
        QVERIFY(form->error() != NewTicketDialog::kMayHaveOpened);
        QVERIFY(!shownCheckAgain());
      }
      QCOMPARE(dev.sent(scene.path, w.method), 1);
      return;
    }

    // The reads still fail, so the first ticket stays held. A new form opens without its line.
    dismissOverlay(form);
    QTRY_VERIFY(!form);
    auto* screen = s.window.root.findChild<SupportScreen*>();
    QVERIFY(screen);
    screen->_newTicket();
    form = bench.awaitTop<NewTicketDialog>();
    QVERIFY(form);
    QVERIFY(!form->error());
    const bool same = then == "same words";
    form->subjectField()->setText(same ? "Deposit missing" : "Card declined");
    form->messageField()->setText(same ? "My deposit has not arrived." : "My card was declined twice.");
    form->_submit();
    if (same) {
      QTRY_VERIFY(question());
      QCOMPARE(dev.sent(scene.path, w.method), 1);
      QTest::mouseClick(question()->findChild<QAbstractButton*>("sendAgainCancel"), Qt::LeftButton);
      QTRY_VERIFY(!question());
      QCOMPARE(WriteFlow::heldCount(), 1);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(dev.sent(scene.path, w.method) == 2 && !holdsWrite(&s.window.root), 10000);
      QVERIFY(!question());
      QTRY_VERIFY(!form);
      QCOMPARE(AppToast::currentText(), QString::fromUtf8("Ticket created — support will reply soon"));
    }
  }

  // A write whose answer was lost while the reads that would tell failed holds its intent: three
  // presses send it once (the second asks whether to send again, the third, while it asks, opens
  // nothing), and the place's own line keeps saying it may have gone through while it asks and
  // after Cancel. Where the place asks its own question before it writes (a review, "Reset?"), the
  // hold's question comes first and the place's own only after Send again. A second send confirmed
  // goes out exactly once more. The view's next read that succeeds tells it landed, where a read
  // can tell it from others.
  void anUnknownWriteIsSentOnce_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("told");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("asks");
    // Told: a read that succeeds can tell the write from others (a paper transfer and a toman
    // withdrawal cannot: they stay held until the user confirms a second send). In a line: the
    // place shows its "may have …" words in a line of its own (the others in a toast or snack).
    // Asks: the place can be pressed again while its reads fail, and then asks whether to send
    // again; where it cannot (its plan or strategy unknown until read again), the presses send and
    // open nothing.
    struct Held {
      QString name;
      bool told;
      bool inLine;
      bool asks = true;
    };
    const QList<Held> rows{{"spot buy", true, true},
                           {"spot sell", true, true},
                           {"futures open", true, true},
                           {"open a support ticket", true, true},
                           {"reply to a ticket by request", true, false},
                           {"create a strategy", true, true},
                           {"edit a strategy", true, true},
                           {"create a price alert from a market row", true, true},
                           {"create a price alert from the alerts card", true, true},
                           {"goal save", true, false},
                           {"exchange crypto withdrawal", true, true},
                           {"toman withdrawal", false, true},
                           {"fast toman withdrawal", false, true},
                           {"paper transfer", false, true},
                           {"paper reset", false, true},
                           {"TP/SL save", true, true},
                           {"signal preferences save", true, true},
                           {"start copying a trader", true, true},
                           {"post an idea", true, true},
                           {"add a wallet", true, true},
                           {"generate a wallet", true, true},
                           {"add a whitelist address", true, true},
                           {"set a new profile photo", true, true},
                           {"change password", false, true},
                           {"enable two-factor", false, true},
                           {"disable two-factor", false, true},
                           {"register an account", false, true},
                           {"reset the password", false, true},
                           // Its own question before it writes; told in a toast or a snack.
                           {"delete a wallet", true, false},
                           {"stop copying", true, false},
                           {"revoke another session", true, false},
                           // Told in a toast or a snack. The entry read again tells; nothing read
                           // back tells a new connection from another of the same exchange, whose
                           // dialog closes as if it had connected and is opened again for the next
                           // press. The plans wait for the current plan, and the strategy's switch
                           // for the strategy, to be read again: nothing to press until then.
                           {"journal save", true, false},
                           {"connect an exchange", false, false},
                           {"pay for a plan", true, false, false},
                           {"marketplace subscription", true, false, false},
                           // After a notice over the form, read first; the balance tells nothing.
                           {"wallet withdraw", false, true},
                           {"wallet transfer", false, true}};
    for (const Held& held : rows)
      for (int i = 0; i < lostWrites().size(); ++i)
        if (held.name == lostWrites()[i].first) {
          // A write with no check to tell ends in the row's own text, its "may have …" words.
          const QString line = held.inLine ? heldForEver().value(held.name, lostWrites()[i].second.text) : QString();
          QTest::newRow(lostWrites()[i].first) << i << held.told << line << held.asks;
        }
  }
  void anUnknownWriteIsSentOnce() {
    QFETCH(int, row);
    QFETCH(bool, told);
    QFETCH(QString, line);
    QFETCH(bool, asks);
    roomForTheLooksAround();
    // Each press below is a press of its own, never the second of a double press.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    if (w.user != QLatin1String("u-demo")) s.dev.signIn(w.user);
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    const auto sent = [&] { return dev.sent(scene.path, w.method); };
    const auto question = [&] { return sendAgainAsked(s.window.overlays); };
    const auto answer = [&](const char* button) {
      QWidget* asked = question();
      QVERIFY(asked);
      QTest::mouseClick(asked->findChild<QAbstractButton*>(button), Qt::LeftButton);
      QTRY_VERIFY(!question());
    };
    const auto readsFail = [&] {
      for (const QString& read : scene.reloads)
        dev->scriptFault("GET", read.mid(read.indexOf(' ') + 1), DevFault{.status = 500, .times = -1});
    };
    // Carried out once the write has gone (after the look before it), its answer lost; from then on
    // the reads fail.
    const auto sendLost = [&](int sends) {
      QTRY_COMPARE_WITH_TIMEOUT(dev->heldAt(w.method, scene.path), 1, 10000);
      readsFail();
      QCOMPARE(dev->release(w.method, scene.path), 1);
      QTRY_VERIFY_WITH_TIMEOUT(!holdsWrite(&s.window.root), 10000);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sent(), sends);
      QCOMPARE(WriteFlow::heldCount(), 1);
    };
    dev->scriptFault(w.method, scene.path, DevFault{.times = -1, .drop = true, .gated = true});
    dev->clearRequests();
    const int overlays = s.window.overlays->count();
    // A later press is the press alone: the place's own question, if any, must not open first.
    const auto press = scene.press ? scene.press : scene.start;
    scene.start();
    sendLost(1);
    if (!line.isEmpty()) QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), line, 5000);
    if (scene.acknowledge) scene.acknowledge();
    if (!asks) {
      // Nothing to press until the place has read again: the presses send and open nothing.
      press();
      press();
      press();
      QVERIFY(TestWait::quiet());
      QVERIFY(!question());
      QCOMPARE(s.window.overlays->count(), overlays);
      QCOMPARE(sent(), 1);
      QCOMPARE(WriteFlow::heldCount(), 1);
      dev->clearFaults();
      WriteFlow::checkEveryHoldForTests();
      QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), told ? 0 : 1, 10000);
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sent(), 1);
      return;
    }
    press();
    press();
    // Neither press reaches the back end: the first asks, the second opens nothing more.
    QTRY_VERIFY(question() || dev->heldAt(w.method, scene.path) > 0);
    QCOMPARE(dev->heldAt(w.method, scene.path), 0);
    QCOMPARE(sent(), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(s.window.overlays->count(), overlays + 1);
    answer("sendAgainCancel");
    // The words that say the first may have landed stay: neither press sent anything.
    if (!line.isEmpty()) QCOMPARE(scene.shown(), line);
    QCOMPARE(WriteFlow::heldCount(), 1);
    QCOMPARE(sent(), 1);

    // A second send the user confirms goes out once, and is held the same way.
    dev->clearFaults();
    dev->scriptFault(w.method, scene.path, DevFault{.times = -1, .drop = true, .gated = true});
    press();
    QTRY_VERIFY(question());
    answer("sendAgainConfirm");
    // The place's own question follows, and is answered.
    if (scene.own) QVERIFY(scene.own());
    sendLost(2);

    if (checkedAgainInPlace().contains(lostWrites()[row].first)) {
      // Under its line the place offers Check again, which Tab reaches; Enter checks with the reads
      // still failing: it says it could not check, the hold and its words stay, nothing is sent.
      s.window.root.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&s.window.root));
      QTRY_VERIFY(shownCheckAgain());
      const QPointer<CheckAgainRow> checkRow = shownCheckAgain();
      Button* again = checkRow->button();
      QCOMPARE(again->text(), WriteFlow::kCheckAgain);
      QVERIFY(again->isEnabled());
      // Tab, or Shift+Tab from the other end (a card outside a page goes by Qt's own chain).
      for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab})
        for (int tabs = 0; tabs < 200 && !again->hasFocus(); ++tabs)
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s.window.root, key);
      QVERIFY2(again->hasFocus(), "Tab does not reach Check again");
      const auto reads = [&] {
        int n = 0;
        for (const DevRequest& r : dev->requests())
          for (const QString& read : scene.reloads) n += "GET " + r.path == read;
        return n;
      };
      const int readsBefore = reads();
      QTest::keyClick(again, Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(reads() > readsBefore && again->isEnabled(), 10000);
      QVERIFY(TestWait::noRequestOut());
      auto* note = checkRow->findChild<QWidget*>("checkAgainNote");
      QVERIFY(note && note->isVisible());
      QCOMPARE(WriteFlow::heldCount(), 1);
      if (!line.isEmpty()) QCOMPARE(scene.shown(), line);
      // The focus is back on Check again; the reads answer again and Space checks: the check tells,
      // the words that it may have landed go, and where the place stays (a dialog closes as done),
      // the focus goes up to what stands above the row (never on to a control below it, such as
      // the Profile's Sign out).
      QTRY_VERIFY(again->hasFocus());
      const int rowTop = checkRow->mapTo(checkRow->window(), QPoint(0, 0)).y();
      dev->clearFaults();
      QTest::keyClick(again, Qt::Key_Space);
      QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), 0, 10000);
      if (!line.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(scene.shown() != line, 5000);
      QVERIFY(!checkRow || !checkRow->isVisible());
      const auto focusAbove = [&] {
        const QWidget* f = QApplication::focusWidget();
        return f && f->isVisible() && checkRow->window()->isAncestorOf(f) &&
               f->mapTo(f->window(), QPoint(0, 0)).y() < rowTop;
      };
      if (checkRow && checkRow->parentWidget()->isVisible()) QTRY_VERIFY(focusAbove());
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sent(), 2);
      return;
    }

    // The reads answer again: the view's next read that succeeds checks it.
    dev->clearFaults();
    WriteFlow::checkEveryHoldForTests();
    if (told) {
      QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), 0, 10000);
    } else {
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(WriteFlow::heldCount(), 1);
    }
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), 2);
    dev->clearFaults();
  }

  // A write held with its outcome unknown ends with the next read that succeeds of the view that
  // shows it (its poll, its refresh, the view shown again), with no Check again pressed: one
  // carried out is told done, one that was not is let go. Each view reads what it reads; nothing
  // else in the window is asked to read.
  void aViewsOwnReadEndsTheHold_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("landed");
    struct Case {
      QString view;
      QString write;
      // false: a check that does not find it cannot tell (an order or a wallet may be listed late, an
      // idea still listed may yet go)
      bool bothWays;
    };
    const QList<Case> cases{
        {"support", "open a support ticket", true},
        {"my strategies", "strategy switch", true},
        {"my strategies", "create a strategy", false},
        {"ticket", "reply to a ticket by request", true},
        {"trade panel", "spot buy", false},
        {"trade panel", "futures open", false},
        {"alerts card", "create a price alert from the alerts card", true},
        {"alerts card", "delete a price alert", true},
        {"wallets", "add a wallet", false},
        {"wallets", "delete a wallet", true},
        {"wallets", "rename a wallet", true},
        {"copy trading", "pause copying", true},
        {"hub", "post an idea", true},
        {"hub", "delete an idea", false},
        {"trader profile", "follow a trader", true},
        {"following", "unfollow a trader from the list", true},
        {"subscription", "move to the free plan", true},
        {"alert preferences", "save alert preferences", true},
        {"strategy sheet", "marketplace rating", true},
        {"position history, opened", "journal save", true},
    };
    for (const Case& c : cases) {
      const int row = lostWriteRow(c.write);
      QVERIFY2(row >= 0, qPrintable(c.write));
      QTest::addRow("%s: %s, landed", qPrintable(c.view), qPrintable(c.write)) << row << c.view << true;
      if (c.bothWays)
        QTest::addRow("%s: %s, not landed", qPrintable(c.view), qPrintable(c.write)) << row << c.view << false;
    }
  }
  void aViewsOwnReadEndsTheHold() {
    QFETCH(int, row);
    QFETCH(QString, view);
    QFETCH(bool, landed);
    roomForTheLooksAround();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    if (w.user != QLatin1String("u-demo")) s.dev.signIn(w.user);
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    // The answer is lost, the write carried out or not; the reads that would tell fail.
    heldUnread(dev, s.window.root, w, scene,
               landed ? DevFault{.times = -1, .drop = true, .gated = true}
                      : DevFault{.status = 500, .times = -1, .drop = true, .gated = true});
    if (QTest::currentTestFailed()) return;
    const QString toldBefore = AppToast::isShowing() ? AppToast::currentText() : QString();
    const auto written = [&] { return dev.sent(scene.path, w.method); };
    const int sent = written();

    // The back end answers again, and the view reads as it does: the hold ends.
    dev->clearFaults();
    QVERIFY2(readAgain(view, s.window), "the view is not shown");
    QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), 0, 10000);
    QVERIFY(TestWait::noRequestOut());
    if (AppToast::isShowing() && AppToast::currentText() != toldBefore) QCOMPARE(AppToast::currentIsSuccess(), landed);
    // The read sent nothing again.
    QCOMPARE(written(), sent);
    if (!landed) {
      // Let go: a press sends it as a first press does, with no question whether to send again.
      dev->scriptFault(w.method, scene.path, DevFault{.times = -1, .gated = true});
      (scene.press ? scene.press : scene.start)();
      if (scene.press && scene.own) QVERIFY(scene.own());
      QTRY_COMPARE_WITH_TIMEOUT(dev->heldAt(w.method, scene.path), 1, 10000);
      QVERIFY(!sendAgainAsked(s.window.overlays));
      dev->releaseHeld();
      QTRY_VERIFY_WITH_TIMEOUT(!holdsWrite(&s.window.root), 10000);
    }
    QVERIFY(TestWait::noRequestOut());
    dev->clearFaults();
  }

  // ---- Signals, strategies, the goal plan and copy trading.

  // A pushed page whose write is out is not left: Esc, the navigator's back and the page's back
  // arrow wait, the outcome is told on the page and what would show it is read again.
  void aPageWaitsForItsWrite_data() {
    QTest::addColumn<int>("row");
    const QStringList pages{"stop copying", "pause copying", "resume copying", "create a strategy", "edit a strategy",
                            "strategy switch", "delete a strategy", "signal delivery switch", "paper mirror switch",
                            "goal save", "goal clear", "save alert preferences",
                            // ---- The dashboard's account, held by its order while another source is picked.
                            "spot buy, then a source pick",
                            // ---- The last hand-kept writes: the reset's steps, whose page has a back rule of its own.
                            "send a reset code", "reset the password",
                            // ---- Support: the ticket's close holds its page.
                            "close a ticket"};
    for (int i = 0; i < lostWrites().size(); ++i)
      if (pages.contains(lostWrites()[i].first)) QTest::newRow(lostWrites()[i].first) << i;
  }
  void aPageWaitsForItsWrite() {
    QFETCH(int, row);
    const LostWrite& w = lostWrites()[row].second;
    SignedInWindow s;
    // A page under the row's own, so that there is somewhere to go back to.
    s.window.nav->push(new QWidget);
    LostBench bench{s.dev, s.window};
    const LostScene scene = w.act(bench);
    QVERIFY2(!scene.path.isEmpty(), "the screen did not open");
    QVERIFY(s.window.nav->canPop());
    // Carried out once the row has tried to leave, its answer lost.
    s.dev->scriptFault(w.method, scene.path, DevFault{.drop = true, .gated = true});
    s.dev->clearRequests();
    QPointer<QWidget> page = s.window.nav->currentPage();
    const int depth = s.window.nav->depth();
    scene.start();
    QTRY_VERIFY(holdsWrite(page));
    QVERIFY(!s.window.nav->goBack());
    QTest::keyClick(page, Qt::Key_Escape);
    if (auto* back = page->findChild<QAbstractButton*>("pageHeaderBack")) back->click();
    // A page with its own back arrow and back rule waits as well.
    if (auto* back = page->findChild<QAbstractButton*>("forgotBack")) back->click();
    if (auto* back = page->findChild<QAbstractButton*>("ticketBack")) back->click();
    if (auto* own = dynamic_cast<PageBack*>(page.data())) own->goBack();
    QCOMPARE(s.window.nav->depth(), depth);
    QCOMPARE(s.window.nav->currentPage(), page.data());
    if (scene.meanwhile) scene.meanwhile();
    QTRY_COMPARE(s.dev->heldAt(w.method, scene.path), 1);
    QVERIFY(holdsWrite(page));
    QCOMPARE(s.dev->release(w.method, scene.path), 1);
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), w.text, 10000);
    if (scene.thenShows) QTRY_VERIFY(scene.thenShows());
    int sent = 0;
    for (const DevRequest& r : s.dev->requests()) sent += r.method == w.method && r.path == scene.path;
    QCOMPARE(sent, 1);
    // Released: the page can be left again (unless its own success already went back).
    QTRY_VERIFY(!page || !holdsWrite(page));
    if (page && s.window.nav->currentPage() == page) QVERIFY(s.window.nav->goBack());
    s.dev->clearFaults();
  }

  // A create whose answer was lost takes as its own only a strategy that was not listed before it
  // and reads exactly as sent; an older one alike in name, timeframe, side and number of
  // conditions (or even written the same way) is never taken, so the next save cannot overwrite it.
  // Nor is one of the same name made elsewhere while the create was out, if it reads otherwise.
  void aLostCreateTakesOnlyItsOwnStrategy_data() {
    QTest::addColumn<double>("olderValue");
    QTest::addColumn<bool>("carriedOut");
    QTest::addColumn<bool>("madeMeanwhile");
    QTest::addColumn<QString>("text");
    QTest::newRow("an older one written the same way, the create not carried out")
        << 30.0 << false << false << "Could not save the strategy.";
    QTest::newRow("an older one with another value, the create carried out")
        << 25.0 << true << false << "Strategy created";
    QTest::newRow("one with another value made meanwhile, the create not carried out")
        << 25.0 << false << true
        << "The strategy may have been created. Check My strategies before creating it again.";
  }
  void aLostCreateTakesOnlyItsOwnStrategy() {
    QFETCH(double, olderValue);
    QFETCH(bool, carriedOut);
    QFETCH(bool, madeMeanwhile);
    QFETCH(QString, text);
    SignedInWindow s;
    // What the builder sends for "Dip buyer" with its defaults, but for the condition's value.
    UserStrategy older;
    older.name = "Dip buyer";
    StrategyCondition c;
    c.indicator = UserIndicator::rsi;
    c.period = 14;
    c.operator_ = ConditionOperator::lt;
    c.value = olderValue;
    older.conditions = {c};
    std::optional<UserStrategy> made;
    if (!madeMeanwhile) {
      made = QCoro::waitFor(SignalService().createStrategy(older)).first;
      QVERIFY(made);
    }
    LostBench bench{s.dev, s.window};
    const LostScene scene = builderSave(bench, false);
    auto* builder = qobject_cast<StrategyBuilderScreen*>(s.window.nav->currentPage());
    QVERIFY(builder);
    const int listed = int(QCoro::waitFor(SignalService().myStrategies())->size());
    // Made meanwhile: the create's answer is held until the other one is listed.
    s.dev->scriptFault("POST", kLostStrategies,
                       carriedOut ? DevFault{.drop = true}
                                  : DevFault{.status = 500, .drop = true, .gated = madeMeanwhile});
    scene.start();
    if (madeMeanwhile) {
      QTRY_COMPARE(s.dev->heldAt("POST", kLostStrategies), 1);
      made = QCoro::waitFor(SignalService().createStrategy(older)).first;
      QVERIFY(made);
      QCOMPARE(s.dev->release("POST", kLostStrategies), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), text, 10000);
    const QList<UserStrategy> now = *QCoro::waitFor(SignalService().myStrategies());
    QCOMPARE(now.size(), listed + (carriedOut || madeMeanwhile ? 1 : 0));
    QCOMPARE(builder->_isEditing(), carriedOut);
    if (carriedOut) {
      QVERIFY(builder->existing()->id != made->id);
      QCOMPARE(builder->existing()->conditions.value(0).value, std::optional<double>(30));
    }
    s.dev->clearFaults();
  }

  // An edit whose answer was lost counts as saved only when the strategy reads back as sent: the
  // same name with the old timeframe is the edit not made, never "Strategy updated".
  void aLostEditIsSavedOnlyAsSent_data() {
    QTest::addColumn<bool>("carriedOut");
    QTest::addColumn<QString>("text");
    QTest::newRow("not carried out") << false << "Could not save the strategy.";
    QTest::newRow("carried out") << true << "Strategy updated";
  }
  void aLostEditIsSavedOnlyAsSent() {
    QFETCH(bool, carriedOut);
    QFETCH(QString, text);
    SignedInWindow s;
    LostBench bench{s.dev, s.window};
    const LostScene scene = builderSave(bench, true);
    auto* builder = qobject_cast<StrategyBuilderScreen*>(s.window.nav->currentPage());
    QVERIFY(builder && builder->existing());
    const UserStrategy before = *builder->existing();
    const QString other = before.timeframe == "1h" ? "15m" : "1h";
    auto* chip = builder->findChild<QAbstractButton*>("timeframe_" + other);
    QVERIFY(chip);
    chip->click();
    s.dev->scriptFault("PATCH", scene.path, carriedOut ? DevFault{.drop = true} : DevFault{.status = 500, .drop = true});
    scene.start();
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), text, 10000);
    const std::optional<QList<UserStrategy>> now = QCoro::waitFor(SignalService().myStrategies());
    QVERIFY(now);
    QString stored;
    for (const UserStrategy& k : *now)
      if (k.id == before.id) stored = k.timeframe;
    QCOMPARE(stored, carriedOut ? other : before.timeframe);
    s.dev->clearFaults();
  }

  // A TP/SL save that may have landed: however the editor then closes, the overview reads the
  // position again (the editor answers true), rather than showing the old prices until its poll.
  void aTpSlThatMayHaveLandedIsReadAgain_data() {
    QTest::addColumn<bool>("byCancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("Esc") << false;
  }
  void aTpSlThatMayHaveLandedIsReadAgain() {
    QFETCH(bool, byCancel);
    SignedInWindow s;
    LostBench bench{s.dev, s.window};
    const ExchangeConnection c = bench.connection("kavosh");
    const auto positions = QCoro::waitFor(ExchangeService().positions(c.id));
    QVERIFY(positions.first && !positions.first->positions.isEmpty());
    const ExchangePosition p = positions.first->positions.first();
    auto out = TestAwait::start(showTpSlEditor(&s.window.root, c.id, p));
    auto* editor = bench.awaitTop<TpSlEditor>();
    QVERIFY(editor);
    const double mark = std::round(TpSlEditor::_ref(p));
    editor->tpField()->edit()->setText(QString::number(p.isLong() ? mark * 2 : mark / 2));
    const QString base = kLostConnections + "/" + c.id;
    // Carried out, its answer lost, and the positions read after it failing: nothing can tell.
    s.dev->scriptFault("POST", base + "/positions/tpsl", DevFault{.drop = true});
    s.dev->scriptFault("GET", base + "/positions", DevFault{.status = 500, .times = -1});
    editor->saveButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(editor->errorText(), heldForEver().value("TP/SL save"), 10000);
    QVERIFY(!out->done);
    if (byCancel)
      editor->cancelButton()->click();
    else
      QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, std::optional<bool>(true));
    s.dev->clearFaults();
  }

  // The builder's look at the strategies before a create is no part of the create's time: a list
  // that answers slowly leaves the create its whole limit, so it is told as created, and once.
  void aSlowListLeavesTheCreateItsTime() {
    SignedInWindow s;
    LostBench bench{s.dev, s.window};
    const LostScene scene = builderSave(bench, false);
    QVERIFY2(!scene.path.isEmpty(), "the builder did not open");
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(500));
    // A clock: the list must take longer than the write's whole limit.
    s.dev->scriptFault("GET", kLostStrategies, DevFault{.delayMs = TestTiming::held(900)});
    s.dev->clearRequests();
    scene.start();
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), QString("Strategy created"), 10000);
    QCOMPARE(s.dev.sent(kLostStrategies, "POST"), 1);
    s.dev->clearFaults();
  }

  // A start whose answer was lost and never carried out, while another copy began meanwhile (of
  // another leader): that copy is not taken for this one, so the dialog says copying may have
  // started rather than closing as started.
  void aLostStartTakesOnlyItsOwnCopy() {
    SignedInWindow s;
    LostBench bench{s.dev, s.window};
    const LostScene scene = copyStart(bench, false);
    QVERIFY2(!scene.path.isEmpty(), "the dialog did not open");
    auto* dialog = qobject_cast<CopyTraderDialog*>(bench.top());
    QVERIFY(dialog && dialog->selectedId());
    QCOMPARE(QCoro::waitFor(CopyTradingService().start("mira_scalps", *dialog->selectedId(), 1000)),
             std::optional<QString>());
    s.dev->scriptFault("POST", scene.path, DevFault{.status = 500, .drop = true});
    scene.start();
    QTRY_COMPARE_WITH_TIMEOUT(scene.shown(), CopyTraderDialog::kMayHaveStarted, 10000);
    s.dev->clearFaults();
  }

  // A write that hangs on a connection that never answers ends as a lost answer after its time
  // limit, not in "Submitting…" for ever; a read keeps waiting for its own limit.
  void writeTimeLimit() {
    SignedInWindow s;
    DevFixture& dev = s.dev;
    LostBench bench{dev, s.window};
    TradePanel* p = bench.panel();
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(300));
    // Never answered within the row.
    dev->scriptFault("POST", bench.connPath(p, "/orders"), DevFault{.gated = true});
    p->setLimit(false);
    p->ticket(true)->amountEdit()->setText("0.001");
    p->ticket(true)->_place();
    QVERIFY(p->ticket(true)->placing());
    QTRY_VERIFY_WITH_TIMEOUT(!p->ticket(true)->placing(), 3000);
    QCOMPARE(p->ticket(true)->error(), std::optional<QString>(kOrderMayHaveGone));
    QCOMPARE(p->ticket(true)->amountEdit()->text(), QString("0.001"));

    const ApiRequest read = ApiRequest::get(QUrl(dev.apiBase() + "/3006/exchange/connections"));
    // A clock: a read slower than the writes' limit is still waited for.
    dev->scriptFault("GET", "/api/3006/exchange/connections", DevFault{.delayMs = TestTiming::held(600)});
    QElapsedTimer clock;
    clock.start();
    const auto reply = QCoro::waitFor(ApiCall::send(read));
    QVERIFY(reply && reply->status == 200);
    QVERIFY(clock.elapsed() >= TestTiming::held(500));
    s.window.root.hide();
    delete p;
  }
};

TAVLEN_TEST(TestLostAnswers);

#include "test_lost_answers.moc"
