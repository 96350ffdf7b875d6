// One close, once: after a close the back end accepted, or one whose answer was lost while it was
// carried out, the control that closes that position stays off while the positions shown are older
// than the close, and a second press sends nothing; once the positions come back without it, it is
// gone. A read that lists the position with another size gives the close back at once; one that
// lists it unchanged tells nothing (the exchange may still be carrying it out, however long that
// takes): the place says it is still listed, keeps its control off, and sends a second close only
// when the user asks for it and confirms. A read that fails tells nothing either, however long the
// failures last: the close stays held and its place offers Check again.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QWheelEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "fixture.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/number_text.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "signal_sheet_open.h"
#include "signed_in_window.h"
#include "ui/write_hold.h"
#include "ui/detach.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/tool_tip.h"
#include "screens/exchange_overview.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/closes_sent.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/toast.h"
#include "widgets/exchange/overview_cards.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/trade_panel.h"

namespace {
const QString kCloseConnections = "/api/3006/exchange/connections";

// A place where a close is pressed, open and loaded.
struct ClosePlace {
  std::function<void()> press;      // presses the close control (a second press goes the same way)
  std::function<bool()> writing;    // the close is still out
  std::function<bool()> canPress;   // the control is there and takes a press
  std::function<void()> staleRead;  // positions as old as before the close arrive again (may be unset)
  std::function<bool()> gone;       // once the positions came back without it: nothing left to close
  QString path;                     // where the close goes
  int sends = 1;
  std::optional<DevFault> accepted;  // how an accepted close is answered, where the back end is not asked
  // The positions read after an accepted close, held until the row has looked (may be empty).
  QString heldRead;
};

struct CloseBench {
  DevFixture& dev;
  TestWindow& window;

  ExchangeConnection connection(const QString& exchange) {
    const auto list = QCoro::waitFor(ExchangeService().list()).value_or(QList<ExchangeConnection>());
    for (const ExchangeConnection& c : list)
      if (c.exchange == exchange) return c;
    return {};
  }
};

// The futures ticket of the trade panel, handed one long position by its host. The host's reload
// is what hands the positions again; here the test does.
ClosePlace ticketPlace(CloseBench& b) {
  ExchangeConnection c;
  c.id = "cx-1";
  c.exchange = "kavosh";
  c.capabilities.futures = true;
  auto* t = new FuturesTicket(c, [] {}, &b.window.root);
  t->setGeometry(0, 0, 700, 900);
  t->show();
  Market m;
  m.symbol = "BTCUSDT";
  m.baseAsset = "BTC";
  m.quoteAsset = "USDT";
  m.price = 60000;
  ExchangePosition p;
  p.id = "pos-long";
  p.symbol = "BTCUSDT";
  p.side = "long";
  p.size = 0.01;
  t->setInputs(m, std::nullopt, {p});
  return {[t, p] {
            if (!t->closeButtons().isEmpty()) t->closeButtons().first()->click();
            detachTask(t, [p](FuturesTicket* x) { return x->_close(p); });
          },
          [t] { return t->busy().has_value(); },
          [t] { return !t->closeButtons().isEmpty() && t->closeButtons().first()->isEnabled(); },
          [t, m, p] { t->setInputs(m, std::nullopt, {p}); },
          [t, m] {
            t->setInputs(m, std::nullopt, {});
            return t->closeButtons().isEmpty();
          },
          kCloseConnections + "/cx-1/futures/orders",
          1,
          DevFault{.status = 200, .body = "{}", .times = -1}};
}

// Close all on the account overview of the first demo account (two futures positions). The
// positions read after it is held, so the overview still shows them until the row lets it go.
ClosePlace overviewPlace(CloseBench& b) {
  const ExchangeConnection c = b.connection("kavosh");
  auto* o = new ExchangeOverview(c, AccountSection::Overview, &b.window.root);
  o->setGeometry(0, 0, 1100, 1600);
  o->show();
  TestWait::until([&] { return !o->isLoading() && !o->openPositions().isEmpty(); }, 5000);
  const QString base = kCloseConnections + "/" + c.id;
  OverlayHost* overlays = b.window.overlays;
  return {[o, overlays] {
            detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
            if (TestWait::until([&] { return overlays->topContent() && overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"); }, 1000))
              overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm")->click();
          },
          [o] { return o->isClosingAll(); },
          [o] {
            auto* chip = o->findChild<Chip*>("pnlCardCloseAll");
            return o->canCloseAll() && chip && chip->isEnabled();
          },
          {},
          [o] {
            TestWait::until([&] { return o->openPositions().isEmpty(); }, 5000);
            return o->openPositions().isEmpty() && !o->canCloseAll();
          },
          base + "/futures/orders",
          int(o->openPositions().size()),
          {},
          base + "/positions"};
}

// The paper position the demo feed's newest signal opened, in the signal's sheet. The positions
// read after the lost close show it gone, and the sheet takes it off.
ClosePlace signalSheetPlace(CloseBench& b) {
  SignalDetailSheet* sheet = openSignalSheetWithPosition(&b.window.root);
  if (!sheet) return {};
  const QString base = kCloseConnections + "/" + sheet->link()->connectionId;
  return {[sheet] {
            if (auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition")) button->click();
            detachTask(sheet, [](SignalDetailSheet* s) { return s->_closePosition(); });
          },
          [sheet] { return sheet->closing(); },
          [sheet] {
            auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
            return sheet->canClose() && button && button->isEnabled();
          },
          {},
          {},
          base + "/futures/orders"};
}

// The kavosh account's overview on its trade section, loaded, its futures ticket showing the
// positions' closes; nothing when it does not get there.
struct OverviewTicket {
  ExchangeConnection connection;
  ExchangeOverview* overview = nullptr;
  FuturesTicket* ticket = nullptr;
};
OverviewTicket overviewTicket(CloseBench& b) {
  OverviewTicket out;
  out.connection = b.connection("kavosh");
  auto* o = new ExchangeOverview(out.connection, AccountSection::Trade, &b.window.root);
  o->setGeometry(0, 0, 1100, 1600);
  o->show();
  if (!TestWait::until([&] { return !o->isLoading() && o->openPositions().size() == 2; }, 5000)) return {};
  auto* panel = o->findChild<TradePanel*>();
  if (!panel || !panel->futuresTicket()) return {};
  panel->setFutures(true);
  FuturesTicket* t = panel->futuresTicket();
  if (!TestWait::until([&] { return !t->closeButtons().isEmpty(); }, 5000)) return {};
  out.overview = o;
  out.ticket = t;
  return out;
}

// The same in a signed-in window.
OverviewTicket overviewTicket(SignedInWindow& s) {
  CloseBench bench{s.dev, s.window};
  return overviewTicket(bench);
}

// How many requests of method reached path.
int requestsTo(DevFixture& dev, const QString& method, const QString& path) {
  int n = 0;
  for (const DevRequest& r : dev->requests()) n += r.method == method && r.path == path;
  return n;
}

// The last request of method that reached path.
DevRequest lastRequestTo(DevFixture& dev, const QString& method, const QString& path) {
  DevRequest last;
  for (const DevRequest& r : dev->requests())
    if (r.method == method && r.path == path) last = r;
  return last;
}

// The question before a second close, where it is open.
QWidget* closeAgainDialog(SignedInWindow& s) {
  QWidget* top = s.window.overlays->topContent();
  if (!top) return nullptr;
  return top->objectName() == "closeAgainDialog" ? top : top->findChild<QWidget*>("closeAgainDialog");
}

// Lays out what is waiting to be laid out, so a place read next is where the window draws it.
void settleLayouts() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

using PlaceMaker = std::function<ClosePlace(CloseBench&)>;

// Has the back end list the account's positions as they are, those numbered in `unsized` without
// their size. Answers whether it read them.
bool listWithoutSizes(DevFixture& dev, const QString& connectionId, const QList<int>& unsized) {
  const auto now = QCoro::waitFor(ExchangeService().positions(connectionId));
  if (!now.first || now.first->positions.isEmpty()) return false;
  QJsonArray listed;
  for (int i = 0; i < now.first->positions.size(); ++i) {
    const ExchangePosition& x = now.first->positions[i];
    QJsonObject o{{"tradeId", x.id},         {"symbol", x.symbol},         {"side", x.side},
                  {"entryPrice", *x.entryPrice}, {"markPrice", *x.markPrice}, {"unrealizedPnl", *x.unrealizedPnl},
                  {"leverage", *x.leverage}};
    if (!unsized.contains(i)) o.insert("size", *x.size);
    listed.append(o);
  }
  const QJsonObject body{{"data", QJsonObject{{"totalUnrealizedPnl", 0}, {"positions", listed}}}};
  dev->scriptFault("GET", kCloseConnections + "/" + connectionId + "/positions",
                   DevFault{.status = 200, .body = QJsonDocument(body).toJson(QJsonDocument::Compact), .times = -1});
  return true;
}


}  // namespace

Q_DECLARE_METATYPE(PlaceMaker)

class TestOneClose : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void closeOnce_data() {
    QTest::addColumn<PlaceMaker>("place");
    QTest::addColumn<bool>("lost");
    QTest::newRow("trade panel position, accepted") << PlaceMaker(ticketPlace) << false;
    QTest::newRow("trade panel position, answer lost") << PlaceMaker(ticketPlace) << true;
    QTest::newRow("overview Close all, accepted") << PlaceMaker(overviewPlace) << false;
    QTest::newRow("overview Close all, answer lost") << PlaceMaker(overviewPlace) << true;
    QTest::newRow("signal sheet, answer lost") << PlaceMaker(signalSheetPlace) << true;
  }
  void closeOnce() {
    QFETCH(PlaceMaker, place);
    QFETCH(bool, lost);
    SignedInWindow s;
    DevFixture& dev = s.dev;
    TestWindow& window = s.window;
    {
      CloseBench bench{dev, window};
      const ClosePlace p = place(bench);
      QVERIFY2(!p.path.isEmpty(), "the place did not open");
      QVERIFY(p.canPress());
      // Dropped on every try where the answer is lost; an accepted close is answered at once.
      if (lost)
        dev->scriptFault("POST", p.path, DevFault{.times = -1, .drop = true});
      else if (p.accepted)
        dev->scriptFault("POST", p.path, *p.accepted);
      const bool holdRead = !lost && !p.heldRead.isEmpty();
      if (holdRead) dev->scriptFault("GET", p.heldRead, DevFault{.gated = true});
      dev->clearRequests();
      const auto closes = [&] { return requestsTo(dev, "POST", p.path); };
      p.press();
      QTRY_COMPARE_WITH_TIMEOUT(closes(), p.sends, 5000);
      QTRY_VERIFY_WITH_TIMEOUT(!p.writing(), 5000);
      if (holdRead) QTRY_COMPARE(dev->heldAt("GET", p.heldRead), 1);
      // The positions shown are older than the close: it cannot be pressed again, and a press that
      // reaches it anyway (a queued click, Enter) sends nothing.
      QVERIFY(!p.canPress());
      p.press();
      if (p.staleRead) {
        p.staleRead();
        QVERIFY(!p.canPress());
      }
      if (holdRead) QCOMPARE(dev->release("GET", p.heldRead), 1);
      QVERIFY(TestWait::noRequestOut());  // a close the late press sent would have arrived
      QCOMPARE(closes(), p.sends);
      if (p.gone) QVERIFY(p.gone());
      dev->clearFaults();
      window.overlays->closeAll();
    }
  }

  // Close all and the trade section's own close on one account: whichever starts first, a position
  // is closed once. While Close all runs, the ticket's close of a position in its run is off and a
  // press sends nothing; a ticket close still out is left out of Close all.
  void closeAllAndTheTicketCloseOnce_data() {
    QTest::addColumn<bool>("closeAllFirst");
    QTest::newRow("Close all, then the ticket") << true;
    QTest::newRow("the ticket, then Close all") << false;
  }
  void closeAllAndTheTicketCloseOnce() {
    QFETCH(bool, closeAllFirst);
    SignedInWindow s;
    CloseBench bench{s.dev, s.window};
    const OverviewTicket place = overviewTicket(bench);
    QVERIFY(place.ticket);
    const ExchangeConnection c = place.connection;
    ExchangeOverview* o = place.overview;
    FuturesTicket* ticket = place.ticket;
    Button* ticketClose = ticket->closeButtons().first();
    const QString path = kCloseConnections + "/" + c.id + "/futures/orders";
    // Every close is held until both places have pressed.
    s.dev->scriptFault("POST", path, DevFault{.times = -1, .gated = true});
    s.dev->clearRequests();
    const auto closed = [&] {
      QStringList symbols;
      for (const DevRequest& r : s.dev->requests())
        if (r.method == "POST" && r.path == path) symbols << r.jsonObject().value("symbol").toString();
      symbols.sort();
      return symbols;
    };
    const auto closeAll = [&] {
      detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
      OverlayHost* overlays = s.window.overlays;
      QVERIFY(TestWait::until([&] { return overlays->topContent() && overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"); }, 1000));
      overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm")->click();
      QVERIFY(TestWait::until([&] { return o->isClosingAll(); }, 1000));
    };
    if (closeAllFirst) {
      closeAll();
      QVERIFY(!ticketClose->isEnabled());
      const ExchangePosition btc = o->openPositions().first();
      ticketClose->click();
      detachTask(ticket, [btc](FuturesTicket* t) { return t->_close(btc); });
      QVERIFY(!ticketClose->isEnabled());
    } else {
      ticketClose->click();
      QVERIFY(ticket->busy());
      QTRY_COMPARE(s.dev->heldAt("POST", path), 1);
      closeAll();
    }
    QTRY_VERIFY(s.dev->heldAt("POST", path) >= 1);
    // Lets each close go as it comes, whether Close all sends its next after the one before or not.
    const auto ended = [&] { return !o->isClosingAll() && !ticket->busy(); };
    for (int closes = 0; !ended() && closes < 4; ++closes) {
      QVERIFY(TestWait::until([&] { return s.dev->heldAt("POST", path) >= 1 || ended(); }, 5000));
      s.dev->release("POST", path);
    }
    QTRY_VERIFY(ended());
    QVERIFY(TestWait::noRequestOut());  // a second close of either would have arrived
    QCOMPARE(closed(), QStringList({"BTCUSDT", "ETHUSDT"}));
    s.dev->clearFaults();
  }

  // The back end's refusal of a close, however long and unbroken, is told inside the place that
  // shows it: the overview card's row (the ticket's closes are the overview's) and the signal's sheet.
  void aRefusalStaysInsideItsPlace_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("the overview card's row, closed from the ticket") << "overview";
    QTest::newRow("the signal's sheet") << "sheet";
  }
  void aRefusalStaysInsideItsPlace() {
    QFETCH(QString, place);
    SignedInWindow s;
    CloseBench bench{s.dev, s.window};
    const QString refusal = QString(400, QLatin1Char('x'));
    const auto refuse = [&](const QString& connectionId) {
      s.dev->scriptFault("POST", kCloseConnections + "/" + connectionId + "/futures/orders",
                         DevFault{.status = 400, .body = QJsonDocument(QJsonObject{{"message", refusal}}).toJson()});
    };
    QWidget* host = nullptr;
    QString noteName;
    if (place == "sheet") {
      SignalDetailSheet* sheet = openSignalSheetWithPosition(&s.window.root);
      QVERIFY(sheet);
      refuse(sheet->link()->connectionId);
      sheet->findChild<QAbstractButton*>("signalSheetClosePosition")->click();
      host = sheet;
      noteName = "signalSheetCloseMessage";
    } else {
      const OverviewTicket opened = overviewTicket(bench);
      QVERIFY(opened.ticket);
      FuturesTicket* ticket = opened.ticket;
      refuse(opened.connection.id);
      ticket->closeButtons().first()->click();
      QVERIFY(TestWait::until([&] { return ticket->closeNote() && ticket->closeNote()->contains(refusal); }, 5000));
      opened.overview->setSection(AccountSection::Overview);
      host = opened.overview;
      noteName = "pnlCardRowNote";
    }
    TextLabel* shown = nullptr;
    QVERIFY(TestWait::until([&] {
      for (auto* note : host->findChildren<TextLabel*>(noteName))
        if (note->isVisibleTo(host) && note->text().contains(refusal)) shown = note;
      return shown != nullptr;
    }, 5000));
    QVERIFY2(shown->minimumSizeHint().width() < 200, qPrintable(QString::number(shown->minimumSizeHint().width())));
    QTRY_VERIFY(shown->mapTo(host, QPoint(shown->width(), 0)).x() <= host->width());
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A close whose answer is lost and that never happened: the positions read after it still list
  // the position unchanged, which tells nothing, so the place says it is still listed and keeps its
  // control off. A second close goes out only when the user asks for it at that line: the question
  // says the first may still be carried out and names the size and the market; Cancel sends
  // nothing, and its confirmation sends exactly one.
  void closeAgainOnlyWhenAsked_data() { everyPlace(); }
  void closeAgainOnlyWhenAsked() {
    QFETCH(QString, place);
    SignedInWindow s;
    const GiveBackPlace p = giveBackPlace(place, s);
    QVERIFY2(p.press, "the place did not open");
    // Dropped on the way back, never carried out.
    s.dev->scriptFault("POST", p.path, DevFault{.status = 503, .times = p.perPress, .drop = true});
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    QVERIFY(pressUntilStillListed(s, p));
    QVERIFY(!p.canPress());
    p.pressAgain();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), p.perPress);
    const ExchangePosition first = p.heldFirst();
    // Asked, and cancelled.
    p.closeAgain();
    QVERIFY(TestWait::until([&] { return closeAgainDialog(s) != nullptr; }, 2000));
    const QString question = closeAgainDialog(s)->findChild<TextLabel*>("closeAgainText")->text();
    QVERIFY2(question.contains(NumberText::plain(*first.size) + " " + first.symbol), qPrintable(question));
    QVERIFY2(question.contains("may still carry out the first close"), qPrintable(question));
    QTest::mouseClick(closeAgainDialog(s)->findChild<QAbstractButton*>("closeAgainCancel"), Qt::LeftButton);
    QTRY_VERIFY(!closeAgainDialog(s));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), p.perPress);
    QVERIFY(p.stillListed());
    // Asked, and confirmed: one close, of that size and market.
    p.closeAgain();
    QVERIFY(TestWait::until([&] { return closeAgainDialog(s) != nullptr; }, 2000));
    QAbstractButton* confirm = closeAgainDialog(s)->findChild<QAbstractButton*>("closeAgainConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sent(), p.perPress + 1, 5000);
    if (p.readAgain) p.readAgain();
    QTRY_VERIFY_WITH_TIMEOUT(!p.shows(first), 5000);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), p.perPress + 1);
    const DevRequest last = lastRequestTo(s.dev, "POST", p.path);
    QCOMPARE(last.jsonObject().value("qty").toString(), NumberText::plain(*first.size));
    QCOMPARE(last.jsonObject().value("symbol").toString(), first.symbol);
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A close the back end accepted: a read after it that lists the position with another size (a
  // part filled) gives it back at once, the position's own row saying it is still open; one that
  // lists it unchanged (the exchange dropped it, or has not carried it out yet) gives nothing back
  // and says it is still listed; one that fails says the positions could not be read, and Check
  // again reads them.
  void acceptedCloseThatLeftItOpen_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("half");
    QTest::addColumn<bool>("firstReadFails");
    for (const char* place : {"ticket", "close all", "sheet"}) {
      QTest::addRow("%s, half left", place) << QString(place) << true << false;
      QTest::addRow("%s, dropped by the exchange", place) << QString(place) << false << false;
      QTest::addRow("%s, dropped, the first read failing", place) << QString(place) << false << true;
    }
  }
  void acceptedCloseThatLeftItOpen() {
    QFETCH(QString, place);
    QFETCH(bool, half);
    QFETCH(bool, firstReadFails);
    SignedInWindow s;
    const GiveBackPlace p = giveBackPlace(place, s);
    QVERIFY2(p.press, "the place did not open");
    // Accepted, and not carried out by the back end; where a part filled, the positions read after
    // it list every position at half its size.
    s.dev->scriptFault("POST", p.path, DevFault{.status = 201, .body = R"({"data":{"closed":true}})", .times = p.perPress});
    const QString positions = kCloseConnections + "/" + p.connectionId + "/positions";
    if (firstReadFails) s.dev->scriptFault("GET", positions, DevFault{.status = 500, .times = -1});
    if (half) {
      const auto now = QCoro::waitFor(ExchangeService().positions(p.connectionId));
      QVERIFY(now.first && !now.first->positions.isEmpty());
      QJsonArray listed;
      for (const ExchangePosition& x : now.first->positions) {
        listed.append(QJsonObject{{"tradeId", x.id}, {"symbol", x.symbol}, {"side", x.side},
                                  {"size", *x.size / 2}, {"entryPrice", *x.entryPrice},
                                  {"markPrice", *x.markPrice}, {"unrealizedPnl", *x.unrealizedPnl},
                                  {"leverage", *x.leverage}});
      }
      const QJsonObject body{{"data", QJsonObject{{"totalUnrealizedPnl", 0}, {"positions", listed}}}};
      s.dev->scriptFault("GET", positions, DevFault{.status = 200, .body = QJsonDocument(body).toJson(QJsonDocument::Compact), .times = -1});
    }
    if (half) {
      closeTwice(s, p, p.givenBack);
      return;
    }
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    p.press();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), p.perPress, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.writing(), 5000);
    if (firstReadFails) {
      QTRY_VERIFY_WITH_TIMEOUT(p.unread(), 5000);
      QVERIFY(!p.stillListed());
      s.dev->clearFaults();
      p.checkAgain();
    }
    QTRY_VERIFY_WITH_TIMEOUT(p.stillListed(), 5000);
    QVERIFY(!p.canPress());
    p.pressAgain();
    p.pressAgain();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), p.perPress);
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A close whose answer is lost while every read of the positions fails: nothing tells whether it
  // closed, so it stays held however many reads fail. Presses between them, one of them a double
  // press, send nothing (a close names only symbol and side, and could take another position), and
  // the place says the positions could not be read, with Check again. Then a read that succeeds
  // tells: one that lists it unchanged says it is still listed and still gives nothing back; one
  // that no longer lists it ends it.
  void aLostCloseIsHeldThroughFailedReads_data() {
    everyPlaceWith("carriedOut", {{"then listed as it was", false}, {"then gone", true}});
  }
  void aLostCloseIsHeldThroughFailedReads() {
    QFETCH(QString, place);
    QFETCH(bool, carriedOut);
    SignedInWindow s;
    const GiveBackPlace p = giveBackPlace(place, s);
    QVERIFY2(p.press, "the place did not open");
    // Dropped on the way back, carried out or never; the positions cannot be read.
    s.dev->scriptFault("POST", p.path, carriedOut ? DevFault{.times = -1, .drop = true} : DevFault{.status = 503, .times = -1, .drop = true});
    const QString positions = kCloseConnections + "/" + p.connectionId + "/positions";
    s.dev->scriptFault("GET", positions, DevFault{.status = 500, .times = -1});
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    const auto reads = [&] { return requestsTo(s.dev, "GET", positions); };
    p.press();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), p.perPress, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(p.toldUnknown(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(reads() >= 1, 5000);
    QVERIFY(TestWait::noRequestOut());
    for (const int presses : {1, 2, 2}) {
      QTRY_VERIFY_WITH_TIMEOUT(p.unread(), 5000);
      QVERIFY(p.toldUnknown());
      QVERIFY(!p.canPress());
      for (int i = 0; i < presses; ++i) p.pressAgain();
      QVERIFY(TestWait::noRequestOut());  // a close any press sent would have arrived
      QCOMPARE(sent(), p.perPress);
      QVERIFY(!s.window.overlays->topContent());  // no question offers a close either
      // Read again, and failing again.
      const int before = reads();
      p.checkAgain();
      QTRY_VERIFY_WITH_TIMEOUT(reads() > before, 5000);
      QVERIFY(TestWait::noRequestOut());
    }
    // The positions can be read again: Check again reads them. It is only a read: while it is out,
    // nothing holds the place open (Esc, the close mark and the barrier still close a sheet).
    s.dev->clearFaults();
    s.dev->scriptFault("GET", positions, DevFault{.gated = true});
    QTRY_VERIFY_WITH_TIMEOUT(p.unread(), 5000);
    p.checkAgain();
    QTRY_COMPARE(s.dev->heldAt("GET", positions), 1);
    QVERIFY(!p.holdsWrite());
    QCOMPARE(s.dev->release("GET", positions), 1);
    if (carriedOut) {
      QTRY_VERIFY_WITH_TIMEOUT(p.ended(), 5000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(p.stillListed(), 5000);
      QVERIFY(!p.canPress());
      p.pressAgain();
    }
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), p.perPress);
    s.window.overlays->closeAll();
  }

  // The exchange carries a close out 1.5 s, 20 s or 90 s after answering it, listing the position
  // unchanged until then, on an account with two positions of one market and side. Reads at +3 s
  // (with a double press), +16 s and +60 s: one that still lists it says so and gives nothing back,
  // one after the exchange carried it out ends it; no press sends a second close, and the other
  // position of that market and side is not touched. The back end's lag is a gate the row opens at
  // the moment the lag names.
  void oneClosePerIntentWhateverTheLag_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("lagMs");
    QTest::addColumn<bool>("lost");
    for (const char* place : {"ticket", "close all", "sheet"})
      for (const int lag : {1500, 20000, 90000})
        for (const bool lost : {false, true})
          QTest::addRow("%s, %d ms, %s", place, lag, lost ? "answer lost" : "accepted")
              << QString(place) << lag << lost;
  }
  void oneClosePerIntentWhateverTheLag() {
    QFETCH(QString, place);
    QFETCH(int, lagMs);
    QFETCH(bool, lost);
    SignedInWindow s;
    // A second long of the market of the place's first long position.
    const GiveBackPlace p = giveBackPlace(place, s, true);
    QVERIFY2(p.press, "the place did not open");
    const ExchangePosition closed = p.heldFirst();
    const ExchangePosition other = p.other();
    QVERIFY(!other.id.isEmpty() && other.id != closed.id && other.symbol == closed.symbol && other.side == closed.side);
    // Answered (or its answer lost) at once, carried out only when the row's clock reaches the lag.
    s.dev->state().closeLagMs = -1;
    if (lost) s.dev->scriptFault("POST", p.path, DevFault{.times = -1, .drop = true});
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    QVERIFY(pressUntilStillListed(s, p));
    bool carried = false;
    const struct {
      int at;
      int presses;
    } steps[] = {{3000, 2}, {16000, 1}, {60000, 1}};
    for (const auto& step : steps) {
      if (!carried && step.at >= lagMs) {
        s.dev->state().carryOutCloses();
        carried = true;
      }
      // The host's periodic read, or, for the sheet, which reads only on a word from the user,
      // nothing.
      if (p.readAgain) p.readAgain();
      QVERIFY(TestWait::noRequestOut());
      if (carried && p.readAgain) {
        QTRY_VERIFY2_WITH_TIMEOUT(p.ended(), qPrintable(QString::number(step.at)), 5000);
      } else {
        QVERIFY2(p.stillListed(), qPrintable(QString::number(step.at)));
        QVERIFY(!p.canPress());
        for (int i = 0; i < step.presses; ++i) p.pressAgain();
      }
      QVERIFY(TestWait::noRequestOut());  // a close any press sent would have arrived
      QCOMPARE(sent(), p.perPress);
    }
    s.dev->state().carryOutCloses();
    // The other long is there at its own size (Close all closed it on purpose).
    if (place != "close all") {
      const auto now = QCoro::waitFor(ExchangeService().positions(p.connectionId));
      QVERIFY(now.first);
      bool kept = false;
      for (const ExchangePosition& x : now.first->positions)
        kept |= x.id == other.id && x.size && qFuzzyCompare(*x.size, *other.size);
      QVERIFY(kept);
    }
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A close whose outcome no read has told outlives the place it was pressed in: the place built
  // again for the same account (the overview shown again, its ticket with it, the sheet opened
  // again) says the close is still listed and sends no second close, pressed at once, twice in a row
  // or again; a new session holds nothing. A place that goes while its close is still out never
  // hears how it ended (and the rest of a Close all run still goes out): it is held the same way.
  void aHeldCloseOutlivesItsPlace_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("how");
    for (const char* place : {"ticket", "close all", "sheet"})
      for (const char* how : {"accepted", "answer lost", "still out"})
        QTest::addRow("%s, %s", place, how) << QString(place) << QString(how);
  }
  void aHeldCloseOutlivesItsPlace() {
    QFETCH(QString, place);
    QFETCH(QString, how);
    SignedInWindow s;
    const GiveBackPlace first = giveBackPlace(place, s);
    QVERIFY2(first.press, "the place did not open");
    // Answered (or its answer lost) at once, or only once the place is gone; never carried out
    // while the row runs.
    s.dev->state().closeLagMs = -1;
    if (how == "answer lost") s.dev->scriptFault("POST", first.path, DevFault{.times = -1, .drop = true});
    if (how == "still out")
      s.dev->scriptFault("POST", first.path, DevFault{.status = 200, .body = "{}", .carryOut = true, .gated = true});
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", first.path); };
    first.press();
    if (how == "still out") {
      QTRY_COMPARE_WITH_TIMEOUT(s.dev->heldAt("POST", first.path), 1, 5000);
      delete first.host;
      QCOMPARE(s.dev->release("POST", first.path), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sent(), first.perPress, 5000);
    if (how != "still out") QTRY_VERIFY_WITH_TIMEOUT(!first.writing() && first.stillListed(), 5000);
    QVERIFY(TestWait::noRequestOut());
    delete first.host;

    const GiveBackPlace again = giveBackPlace(place, s);
    QVERIFY2(again.press, "the place did not open again");
    QTRY_VERIFY_WITH_TIMEOUT(again.stillListed(), 5000);
    QVERIFY(!again.canPress());
    // Pressed at once, with the mouse and with Enter, twice in a row, and again by its action.
    QWidget* control = again.control();
    QVERIFY(control);
    QTest::mouseClick(control, Qt::LeftButton);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Return);
    QTest::mouseDClick(control, Qt::LeftButton);
    again.pressAgain();
    again.pressAgain();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), first.perPress);
    QVERIFY(again.stillListed());
    QVERIFY(!closeAgainDialog(s));

    // Signed out and in: the place built for the new session holds nothing of the old one.
    QCoro::waitFor(AuthService::logout());
    s.dev.signIn();
    delete again.host;
    const GiveBackPlace fresh = giveBackPlace(place, s);
    QVERIFY2(fresh.press, "the place did not open in the new session");
    QTRY_VERIFY_WITH_TIMEOUT(fresh.canPress(), 5000);
    QVERIFY(!fresh.stillListed());
    QCOMPARE(sent(), first.perPress);
    s.dev->state().carryOutCloses();
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // The overview built again while a close pressed on the one before is held, its positions not
  // read, says so where the position cards would be with Check again, not Retry: what the read
  // tells is whether the held close happened. Pressed by key it reads the positions again and sends
  // no second close.
  void unreadPositionsOverAHeldCloseOfferCheckAgain() {
    SignedInWindow s;
    const GiveBackPlace first = giveBackPlace("close all", s);
    QVERIFY2(first.press, "the place did not open");
    s.dev->state().closeLagMs = -1;
    s.dev->scriptFault("POST", first.path, DevFault{.times = -1, .drop = true});
    s.dev->clearRequests();
    first.press();
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(s.dev, "POST", first.path), first.perPress, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!first.writing() && first.stillListed(), 5000);
    QVERIFY(TestWait::noRequestOut());
    delete first.host;

    const QString positions = kCloseConnections + "/" + first.connectionId + "/positions";
    s.dev->scriptFault("GET", positions, DevFault{.status = 500, .times = -1});
    CloseBench bench{s.dev, s.window};
    auto* o = new ExchangeOverview(bench.connection("kavosh"), AccountSection::Overview, &s.window.root);
    o->setGeometry(0, 0, 1100, 1600);
    o->show();
    const auto line = [o] { return o->findChild<QWidget*>("overviewPositionsStale"); };
    QTRY_VERIFY_WITH_TIMEOUT(line() && line()->isVisibleTo(o), 5000);
    QCOMPARE(child<TextLabel>(o, "overviewPositionsStaleText")->text(), ClosesSent::kNotRead);
    auto* check = child<Button>(o, "overviewPositionsStaleRetry");
    QCOMPARE(check->label(), ClosesSent::kCheckAgain);

    QVERIFY(TestWait::noRequestOut());
    const int reads = requestsTo(s.dev, "GET", positions);
    check->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(s.dev, "GET", positions) > reads, 5000);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(requestsTo(s.dev, "POST", first.path), first.perPress);
    s.dev->state().carryOutCloses();
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A pressed close stays where it was pressed: the lines its outcome brings (may have closed, not
  // read with Check again; still listed with Close again) and Close all's notice come below it.
  void aPressedCloseStaysWhereItWas_data() {
    everyPlaceWith("lost", {{"answer lost, reads failing", true}, {"accepted, still listed", false}});
  }
  void aPressedCloseStaysWhereItWas() {
    QFETCH(QString, place);
    QFETCH(bool, lost);
    SignedInWindow s(1400, 900);
    const GiveBackPlace p = giveBackPlace(place, s, false, true);
    QVERIFY2(p.press, "the place did not open");
    QWidget* control = p.control();
    // Where the user sees it.
    control->setFocus(Qt::TabFocusReason);
    settleLayouts();
    const QPoint before = control->mapTo(control->window(), QPoint());
    const QString positions = kCloseConnections + "/" + p.connectionId + "/positions";
    if (lost) {
      // The reads that tell about the close fail; a host's read of the whole account after them is
      // held, as its own line about figures from before is the host's, not the close's.
      s.dev->scriptFault("POST", p.path, DevFault{.status = 503, .times = -1, .drop = true});
      s.dev->scriptFault("GET", positions, DevFault{.status = 500, .times = place == "sheet" ? -1 : 2});
      if (place != "sheet") s.dev->scriptFault("GET", positions, DevFault{.gated = true});
    } else {
      s.dev->state().closeLagMs = -1;
    }
    p.press();
    if (lost && place == "close all")
      QTRY_VERIFY_WITH_TIMEOUT(p.toldUnknown() && s.dev->heldAt("GET", positions) == 1, 5000);
    else if (lost)
      QTRY_VERIFY_WITH_TIMEOUT(p.unread() && p.toldUnknown(), 5000);
    else
      QTRY_VERIFY_WITH_TIMEOUT(p.stillListed(), 5000);
    settleLayouts();
    QCOMPARE(control->mapTo(control->window(), QPoint()), before);
    s.dev->releaseHeld();
    s.dev->state().carryOutCloses();
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // A sheet whose balance field has the focus keeps that field and its card's title in view when
  // the position's card arrives above them.
  void aCardArrivingAboveKeepsTheFieldInView() {
    SignedInWindow s(1400, 900);
    CloseBench bench{s.dev, s.window};
    const ExchangeConnection paper = bench.connection("paper");
    QVERIFY(!paper.id.isEmpty());
    const QString positions = kCloseConnections + "/" + paper.id + "/positions";
    s.dev->scriptFault("GET", positions, DevFault{.gated = true});
    const auto page = QCoro::waitFor(SignalService().list());
    QVERIFY(page.first && !page.first->items.isEmpty());
    auto shown = TestAwait::start(TestAwait::asInt(SignalDetailSheet::show(&s.window.root, page.first->items.first())));
    SignalDetailSheet* sheet = nullptr;
    QVERIFY(TestWait::until([&] {
      sheet = s.window.root.findChild<SignalDetailSheet*>();
      return sheet && sheet->isVisible();
    }, 5000));
    QTRY_COMPARE(s.dev->heldAt("GET", positions), 1);
    QLineEdit* field = sheet->balanceField()->edit();
    field->setFocus(Qt::TabFocusReason);
    settleLayouts();
    TextLabel* title = nullptr;
    for (TextLabel* l : sheet->findChild<QWidget*>("signalSheetSizing")->findChildren<TextLabel*>())
      if (!title && l->text() == "Position size") title = l;
    QVERIFY(title);
    const auto whole = [](QWidget* w) { return w->visibleRegion().boundingRect() == w->rect(); };
    QVERIFY(whole(field) && whole(title));
    // The reader turns the wheel a notch down, the field still in view: what the body shows is
    // theirs from now on.
    QScrollArea* body = nullptr;
    for (QWidget* w = sheet->parentWidget(); w && !body; w = w->parentWidget()) body = qobject_cast<QScrollArea*>(w);
    QVERIFY(body);
    const QPoint at = body->viewport()->rect().center();
    QWheelEvent wheel(at, body->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(body->viewport(), &wheel);
    settleLayouts();
    QVERIFY(whole(field) && whole(title));
    const int fieldAt = field->mapTo(field->window(), QPoint()).y();
    QCOMPARE(s.dev->release("GET", positions), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->position(), 5000);
    settleLayouts();
    QVERIFY(field->hasFocus());
    QVERIFY2(whole(field) && whole(title), qPrintable(QString::number(title->visibleRegion().boundingRect().height())));
    // Where it was, give or take the rounding of the scroll.
    QVERIFY2(qAbs(field->mapTo(field->window(), QPoint()).y() - fieldAt) <= 1,
             qPrintable(QString::number(field->mapTo(field->window(), QPoint()).y() - fieldAt)));
    s.window.overlays->closeAll();
  }

  // A still-listed close whose position a later read lists without its size offers no second
  // close: the size to send is not known, and the row says so. The control is off, and a press on
  // it asks nothing and sends nothing.
  void closeAgainWantsTheSize_data() {
    // The places whose host reads the positions again by itself.
    QTest::addColumn<QString>("place");
    for (const char* place : {"ticket", "close all"}) QTest::newRow(place) << QString(place);
  }
  void closeAgainWantsTheSize() {
    QFETCH(QString, place);
    SignedInWindow s;
    const GiveBackPlace p = giveBackPlace(place, s);
    QVERIFY2(p.press, "the place did not open");
    s.dev->state().closeLagMs = -1;
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    QVERIFY(pressUntilStillListed(s, p));
    QVERIFY(listWithoutSizes(s.dev, p.connectionId, {0, 1}));
    const QString positions = kCloseConnections + "/" + p.connectionId + "/positions";
    const int reads = requestsTo(s.dev, "GET", positions);
    p.readAgain();
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(s.dev, "GET", positions) > reads, 5000);
    QVERIFY(TestWait::noRequestOut());
    QTRY_VERIFY(!p.stillListed());
    QVERIFY(!p.canPress());
    p.closeAgain();
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(!closeAgainDialog(s));
    QCOMPARE(sent(), p.perPress);
    s.dev->state().carryOutCloses();
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // Two longs of one market: while a lost close of the first is held, a close of the other sends
  // nothing either, as a close names only the market and the side and the exchange could take it
  // from the other. Once a read tells the first is gone, the other shows and closes.
  void twoLongsOfOneMarket() {
    SignedInWindow s;
    CloseBench bench{s.dev, s.window};
    const ExchangeConnection c = bench.connection("kavosh");
    const QString base = kCloseConnections + "/" + c.id;
    const auto opened = QCoro::waitFor(
        ExchangeService().placeFuturesOrder(c.id, "0.001", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 20));
    QVERIFY2(!opened, qPrintable(opened.value_or(QString())));
    auto* o = new ExchangeOverview(c, AccountSection::Trade, &s.window.root);
    o->setGeometry(0, 0, 1100, 1600);
    o->show();
    QVERIFY(TestWait::until([&] { return !o->isLoading() && o->openPositions().size() == 3; }, 5000));
    QList<ExchangePosition> longs;
    for (const ExchangePosition& x : o->openPositions())
      if (x.symbol == "BTCUSDT" && x.side == "long") longs << x;
    QCOMPARE(longs.size(), 2);
    auto* panel = o->findChild<TradePanel*>();
    QVERIFY(panel && panel->futuresTicket());
    panel->setFutures(true);
    FuturesTicket* t = panel->futuresTicket();
    QVERIFY(TestWait::until([&] { return !t->closeButtons().isEmpty(); }, 5000));
    // Carried out, its answer lost; the positions cannot be read.
    s.dev->scriptFault("POST", base + "/futures/orders", DevFault{.drop = true});
    s.dev->scriptFault("GET", base + "/positions", DevFault{.status = 500, .times = -1});
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", base + "/futures/orders"); };
    t->closeButtons().first()->click();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(t->closeNote() && t->closeNote()->startsWith(ClosesSent::kMayHaveClosed), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(o->closes()->unread(longs[0]) && !o->closes()->checking(longs[0]), 5000);
    QVERIFY(TestWait::noRequestOut());
    // The other long, however a press reaches it.
    QVERIFY(o->closes()->has(longs[1]));
    detachTask(t, [other = longs[1]](FuturesTicket* x) { return x->_close(other); });
    t->closeButtons().first()->click();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), 1);
    // Read again: the first is gone, and the ticket shows the other, which closes.
    s.dev->clearFaults();
    t->findChild<QAbstractButton*>("futuresCheckAgain")->click();
    QTRY_VERIFY_WITH_TIMEOUT(o->openPositions().size() == 2 && !t->closeButtons().isEmpty() &&
                                 t->closeButtons().first()->isEnabled(),
                             5000);
    QVERIFY(t->positionRowTexts().first().contains(NumberText::plain(longs[1].size.value_or(0)) + " BTCUSDT"));
    t->closeButtons().first()->click();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(o->openPositions().size() == 1, 5000);
  }

  // While Close all runs, the Close again of a row still listed after its own close is off: the
  // overview sends one close at a time, and a press on it asks nothing.
  void closeAgainWaitsForCloseAll() {
    SignedInWindow s;
    const OverviewTicket place = overviewTicket(s);
    QVERIFY(place.ticket);
    ExchangeOverview* o = place.overview;
    const QString path = kCloseConnections + "/" + place.connection.id + "/futures/orders";
    // Accepted, and not carried out while the row runs.
    s.dev->state().closeLagMs = -1;
    const ExchangePosition first = o->openPositions().first();
    place.ticket->closeButtons().first()->click();
    QTRY_VERIFY_WITH_TIMEOUT(o->closes()->stillListed(first), 5000);
    QVERIFY(TestWait::noRequestOut());
    o->setSection(AccountSection::Overview);
    const auto againButtons = [o] {
      QList<QAbstractButton*> shown;
      for (auto* b : o->findChildren<QAbstractButton*>("pnlCardCloseAgain"))
        if (b->isVisibleTo(o)) shown << b;
      return shown;
    };
    QTRY_VERIFY(againButtons().size() == 1 && againButtons().first()->isEnabled());
    // Close all of the rest, its close held by the back end.
    s.dev->scriptFault("POST", path, DevFault{.status = 200, .body = "{}", .gated = true});
    detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
    OverlayHost* overlays = s.window.overlays;
    QVERIFY(TestWait::until(
        [&] { return overlays->topContent() && overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"); },
        2000));
    QTest::mouseClick(overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"), Qt::LeftButton);
    QTRY_COMPARE(s.dev->heldAt("POST", path), 1);
    QCOMPARE(againButtons().size(), 1);
    QVERIFY(!againButtons().first()->isEnabled());
    QTest::mouseClick(againButtons().first(), Qt::LeftButton);
    QVERIFY(!closeAgainDialog(s));
    QCOMPARE(s.dev->release("POST", path), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!o->isClosingAll(), 5000);
    QVERIFY(TestWait::noRequestOut());
    // Once it has ended, on again (with the one Close all left still listed beside it).
    const auto allOn = [&] {
      const QList<QAbstractButton*> shown = againButtons();
      return !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [](auto* b) { return b->isEnabled(); });
    };
    QTRY_VERIFY(allOn());
    s.dev->state().carryOutCloses();
    s.dev->clearFaults();
    s.window.overlays->closeAll();
  }

  // An accepted close whose own read after it finds the position gone: its row, drawn from the
  // host's older positions until the host reads them again, offers no close meanwhile.
  void aCloseFoundGoneOffersNoClose() {
    SignedInWindow s;
    const OverviewTicket place = overviewTicket(s);
    QVERIFY(place.ticket);
    FuturesTicket* ticket = place.ticket;
    const QString base = kCloseConnections + "/" + place.connection.id;
    const QString path = base + "/futures/orders";
    // The ticket's own read answers at once; the overview's read after it is held.
    s.dev->scriptFault("GET", base + "/positions", DevFault{});
    s.dev->scriptFault("GET", base + "/positions", DevFault{.gated = true});
    s.dev->clearRequests();
    const auto count = [&](const QString& method, const QString& at) { return requestsTo(s.dev, method, at); };
    const int rowsBefore = int(ticket->closeButtons().size());
    ticket->closeButtons().first()->click();
    QTRY_COMPARE_WITH_TIMEOUT(count("POST", path), 1, 5000);
    // The overview's read has started: the ticket's own read has ended.
    QTRY_VERIFY_WITH_TIMEOUT(count("GET", base + "/positions") >= 2, 5000);
    QTRY_COMPARE(s.dev->heldAt("GET", base + "/positions"), 1);
    QVERIFY(!ticket->busy());
    QCOMPARE(int(ticket->closeButtons().size()), rowsBefore);
    QVERIFY(!ticket->closeButtons().first()->isEnabled());
    ticket->closeButtons().first()->click();
    QCOMPARE(s.dev->release("GET", base + "/positions"), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(count("POST", path), 1);
    // The overview's read takes the row away.
    QTRY_COMPARE_WITH_TIMEOUT(int(ticket->closeButtons().size()), rowsBefore - 1, 8000);
    s.dev->clearFaults();
  }

  // A position listed without its size offers no close: a close names the size it closes, and a
  // guessed one would close too little, too much or another position's share. The control is off
  // and says why; Close all leaves such a position out and says so; a press that reaches a control
  // anyway sends nothing.
  void aPositionWithoutASizeOffersNoClose_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("trade ticket") << "ticket";
    QTest::newRow("overview row and Close all, one of two without a size") << "close all";
    QTest::newRow("Close all, none with a size") << "close all, none";
    QTest::newRow("signal sheet") << "sheet";
  }
  void aPositionWithoutASizeOffersNoClose() {
    QFETCH(QString, place);
    SignedInWindow s;
    CloseBench bench{s.dev, s.window};
    QString connectionId;
    if (place == "sheet") {
      // The sheet of the signal's position, opened once to learn the position's account.
      SignalDetailSheet* first = openSignalSheetWithPosition(&s.window.root);
      QVERIFY(first);
      connectionId = first->link()->connectionId;
      const TradeSignal signal = first->signal();
      delete first;
      QVERIFY(listWithoutSizes(s.dev, connectionId, {0, 1, 2, 3}));
      auto* sheet = new SignalDetailSheet(signal, &s.window.root);
      sheet->resize(560, 1400);
      sheet->QWidget::show();
      QTRY_VERIFY_WITH_TIMEOUT(sheet->positionLoaded() && sheet->position(), 5000);
      QVERIFY(!sheet->position()->size);
      auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
      QVERIFY(button && !button->isEnabled() && !sheet->canClose());
      QCOMPARE(button->toolTip(), plainToolTip(ClosesSent::kSizeNotRead));
      QVERIFY(sheet->findChild<TextLabel*>("signalSheetCloseMessage")->text().contains(ClosesSent::kSizeNotRead));
      s.dev->clearRequests();
      detachTask(sheet, [](SignalDetailSheet* x) { return x->_closePosition(); });
    } else {
      const ExchangeConnection c = bench.connection("kavosh");
      connectionId = c.id;
      QVERIFY(listWithoutSizes(s.dev, c.id, place == "close all" ? QList<int>{0} : QList<int>{0, 1}));
      if (place == "ticket") {
        const OverviewTicket o = overviewTicket(bench);
        QVERIFY(o.ticket);
        for (Button* close : o.ticket->closeButtons()) {
          QVERIFY(!close->isEnabled());
          QCOMPARE(close->toolTip(), plainToolTip(ClosesSent::kSizeNotRead));
        }
        bool said = false;
        for (ElidedLabel* l : o.ticket->findChildren<ElidedLabel*>("futuresCloseNote")) said |= l->text().contains(ClosesSent::kSizeNotRead);
        QVERIFY(said);
        s.dev->clearRequests();
        for (const ExchangePosition& p : o.overview->openPositions())
          detachTask(o.ticket, [p](FuturesTicket* x) { return x->_close(p); });
      } else {
        auto* o = new ExchangeOverview(c, AccountSection::Overview, &s.window.root);
        o->setGeometry(0, 0, 1100, 1600);
        o->show();
        QTRY_VERIFY_WITH_TIMEOUT(!o->isLoading() && o->openPositions().size() == 2, 5000);
        // The row of the position without a size says why Close all leaves it out.
        QStringList notes;
        for (TextLabel* l : o->findChildren<TextLabel*>("pnlCardRowNote"))
          if (l->isVisibleTo(o)) notes << l->text();
        const bool none = place == "close all, none";
        QCOMPARE(notes, QStringList(none ? 2 : 1, ClosesSent::kSizeNotRead));
        QCOMPARE(o->canCloseAll(), !none);
        s.dev->clearRequests();
        detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
        OverlayHost* overlays = s.window.overlays;
        if (!none) {
          QVERIFY(TestWait::until([&] { return overlays->topContent() && overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"); }, 1000));
          overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm")->click();
          QTRY_COMPARE_WITH_TIMEOUT(requestsTo(s.dev, "POST", kCloseConnections + "/" + c.id + "/futures/orders"), 1, 5000);
          QTRY_VERIFY_WITH_TIMEOUT(!o->isClosingAll(), 5000);
        }
        QTRY_VERIFY(AppToast::currentText().endsWith(OverviewFigures::unsizedLeftOpen(none ? 2 : 1)));
      }
    }
    QVERIFY(TestWait::noRequestOut());
    const int sent = requestsTo(s.dev, "POST", kCloseConnections + "/" + connectionId + "/futures/orders");
    QCOMPARE(sent, place == "close all" ? 1 : 0);
    s.window.overlays->closeAll();
  }

  // A signal's sheet opened again while the close it sent has no outcome yet (its answer lost, the
  // positions unreadable since) says so again: the close's word and that the positions could not
  // be read, with Check again; once they are read and list it unchanged, the close stays held (no
  // second close) and the sheet says it is still listed.
  void sheetOpenedAgainTellsAnUntoldClose() {
    SignedInWindow s;
    SignalDetailSheet* first = openSignalSheetWithPosition(&s.window.root);
    QVERIFY(first);
    const TradeSignal signal = first->signal();
    const QString connectionId = first->link()->connectionId;
    const QString positions = kCloseConnections + "/" + connectionId + "/positions";
    const QString orders = kCloseConnections + "/" + connectionId + "/futures/orders";
    // Dropped on the way back, never carried out; the positions unreadable from then on.
    s.dev->scriptFault("POST", orders, DevFault{.status = 503, .drop = true});
    s.dev->scriptFault("GET", positions, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    first->findChild<QAbstractButton*>("signalSheetClosePosition")->click();
    QTRY_VERIFY_WITH_TIMEOUT(first->findChild<TextLabel*>("signalSheetCloseMessage")->text().contains(
                                 ClosesSent::kMayHaveClosed),
                             5000);
    QTRY_VERIFY_WITH_TIMEOUT(!first->closing(), 5000);
    QVERIFY(TestWait::noRequestOut());
    delete first;

    auto* sheet = new SignalDetailSheet(signal, &s.window.root);
    sheet->resize(560, 1400);
    sheet->QWidget::show();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->positionLoaded(), 5000);
    auto* line = sheet->findChild<QWidget*>("signalSheetPositionsStale");
    QVERIFY(line && line->isVisibleTo(sheet));
    const QString text = sheet->findChild<TextLabel*>("signalSheetPositionsStaleText")->text();
    QVERIFY(text.contains(ClosesSent::kMayHaveClosed));
    QVERIFY(text.contains(ClosesSent::kNotRead));
    auto* check = sheet->findChild<Button*>("signalSheetPositionsStaleRetry");
    QCOMPARE(check->label(), ClosesSent::kCheckAgain);

    s.dev->clearFaults();
    check->click();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->positionLoaded() && sheet->position(), 5000);
    QVERIFY(!line->isVisibleTo(sheet));
    // Held: a listing unchanged tells nothing, and no second close can go out.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->closing(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        sheet->findChild<TextLabel*>("signalSheetCloseMessage")->text().contains(ClosesSent::kStillListed), 5000);
    QVERIFY(!sheet->canClose());
    QVERIFY(!sheet->findChild<QAbstractButton*>("signalSheetClosePosition")->isEnabled());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(requestsTo(s.dev, "POST", orders), 1);
    s.window.overlays->closeAll();
  }

 private:
  // The places that close a position: the trade ticket, Close all and the signal's sheet.
  static void everyPlace() {
    QTest::addColumn<QString>("place");
    QTest::newRow("trade ticket") << "ticket";
    QTest::newRow("Close all") << "close all";
    QTest::newRow("signal sheet") << "sheet";
  }
  // The same places by their short names, each with every case: its name and its value of the
  // column named `column`.
  static void everyPlaceWith(const char* column, std::initializer_list<std::pair<const char*, bool>> cases) {
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>(column);
    for (const char* place : {"ticket", "close all", "sheet"})
      for (const auto& [name, value] : cases) QTest::addRow("%s, %s", place, name) << QString(place) << value;
  }

  // A place that gives a close back, open and loaded.
  struct GiveBackPlace {
    QString path;
    QString connectionId;
    std::function<void()> press;
    std::function<bool()> writing;
    std::function<bool()> givenBack;  // the control takes a press again, and its position says why
    std::function<bool()> toldUnknown;  // the place says the close may have happened
    std::function<bool()> stillListed;  // the place says a read still lists it, and offers Close again
    std::function<bool()> canPress;     // the control takes a press
    std::function<void()> pressAgain;   // a press that opens nothing: a question would be a close offered
    std::function<void()> closeAgain;   // presses Close again (at the first position, where there are rows)
    std::function<void()> readAgain;    // the host reads the positions again (unset: nothing does)
    std::function<bool()> nothingHeld;  // the host's closes hold no position
    std::function<bool()> unread;       // the place says the positions could not be read, with Check again
    std::function<void()> checkAgain;   // presses Check again
    std::function<bool()> ended;        // the positions closed are gone from the place, and nothing is held
    std::function<bool(const ExchangePosition&)> shows;  // the place still shows that position
    std::function<bool()> holdsWrite;   // the place holds a write, so nothing closes it
    std::function<ExchangePosition()> heldFirst;  // the (first) position a press closes
    std::function<ExchangePosition()> other;      // the second long of its market, where one was opened
    std::function<QWidget*()> control;            // the control a press closes with
    QPointer<QWidget> host;                       // the widget the place is, to take down
    int perPress = 1;
  };

  // secondLong: the account has a second long of the market of the position the place closes.
  // asShown: laid out as the program shows it, the overview in a scrolling page and the sheet in its
  // overlay, each as tall as its content asks.
  static GiveBackPlace giveBackPlace(const QString& place, SignedInWindow& s, bool secondLong = false,
                                     bool asShown = false) {
    CloseBench bench{s.dev, s.window};
    GiveBackPlace out;
    if (place == "sheet") {
      SignalDetailSheet* sheet = nullptr;
      if (asShown) {
        const auto page = QCoro::waitFor(SignalService().list());
        if (!page.first || page.first->items.isEmpty()) return {};
        TestAwait::start(TestAwait::asInt(SignalDetailSheet::show(&bench.window.root, page.first->items.first())));
        if (!TestWait::until([&] {
              sheet = bench.window.root.findChild<SignalDetailSheet*>();
              return sheet && sheet->isVisible() && sheet->positionLoaded() && sheet->position();
            }, 5000))
          return {};
      } else {
        sheet = openSignalSheetWithPosition(&bench.window.root);
      }
      if (!sheet || !sheet->link()) return {};
      out.connectionId = sheet->link()->connectionId;
      out.path = kCloseConnections + "/" + out.connectionId + "/futures/orders";
      const ExchangePosition first = *sheet->position();
      out.heldFirst = [first] { return first; };
      if (secondLong) {
        const SignalPositionLink link = *sheet->link();
        const auto opened = bench.dev->state().openPaperPosition("u-demo", link.symbol, link.side == "long",
                                                                 *first.size + 1, 5, false);
        if (!opened) return {};
        const auto now = QCoro::waitFor(ExchangeService().positions(out.connectionId));
        if (!now.first) return {};
        ExchangePosition second;
        for (const ExchangePosition& x : now.first->positions)
          if (x.id == opened->positionId) second = x;
        out.other = [second] { return second; };
      }
      out.control = [sheet] { return sheet->findChild<QAbstractButton*>("signalSheetClosePosition"); };
      out.press = [sheet] { QTest::mouseClick(sheet->findChild<QAbstractButton*>("signalSheetClosePosition"), Qt::LeftButton); };
      out.writing = [sheet] { return sheet->closing(); };
      out.givenBack = [sheet] {
        auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
        return sheet->canClose() && button && button->isEnabled() &&
               sheet->closeMessage() == std::optional<QString>(ClosesSent::kStillOpen);
      };
      out.toldUnknown = [sheet] {
        return sheet->closeMessage() == std::optional<QString>(ClosesSent::kMayHaveClosed);
      };
      out.stillListed = [sheet] {
        auto* again = sheet->findChild<QAbstractButton*>("signalSheetCloseAgain");
        auto* message = sheet->findChild<TextLabel*>("signalSheetCloseMessage");
        return again && again->isVisibleTo(sheet) && again->isEnabled() && message &&
               message->text() == ClosesSent::kStillListed;
      };
      out.canPress = [sheet] {
        auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
        return sheet->canClose() && button && button->isEnabled();
      };
      out.pressAgain = [sheet] {
        if (auto* button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition")) button->click();
        detachTask(sheet, [](SignalDetailSheet* x) { return x->_closePosition(); });
      };
      out.closeAgain = [sheet] {
        QTest::mouseClick(sheet->findChild<QAbstractButton*>("signalSheetCloseAgain"), Qt::LeftButton);
      };
      out.unread = [sheet] {
        auto* check = sheet->findChild<QAbstractButton*>("signalSheetCheckAgain");
        auto* message = sheet->findChild<TextLabel*>("signalSheetCloseMessage");
        return check && check->isVisibleTo(sheet) && message && message->text().endsWith(ClosesSent::kNotRead);
      };
      out.checkAgain = [sheet] { sheet->findChild<QAbstractButton*>("signalSheetCheckAgain")->click(); };
      out.ended = [sheet] { return !sheet->position() && !sheet->closing(); };
      out.shows = [sheet](const ExchangePosition& x) { return sheet->position() && sheet->position()->id == x.id; };
      out.holdsWrite = [sheet] { return isWriting(sheet); };
      out.host = sheet;
      return out;
    }
    const ExchangeConnection c = bench.connection("kavosh");
    int count = 2;
    if (secondLong) {
      const auto opened = QCoro::waitFor(
          ExchangeService().placeFuturesOrder(c.id, "0.001", "BUY", "BTCUSDT", "OPEN", "MARKET", std::nullopt, 20));
      if (opened) return {};
      count = 3;
    }
    const AccountSection section = place == "ticket" ? AccountSection::Trade : AccountSection::Overview;
    ExchangeOverview* o = nullptr;
    if (asShown) {
      auto* page = new QScrollArea(&bench.window.root);
      page->setWidgetResizable(true);
      page->setGeometry(bench.window.root.rect());
      o = new ExchangeOverview(c, section);
      page->setWidget(o);
      page->show();
    } else {
      o = new ExchangeOverview(c, section, &bench.window.root);
      o->setGeometry(0, 0, 1100, 1600);
      o->show();
    }
    if (!TestWait::until([&] { return !o->isLoading() && o->openPositions().size() == count; }, 5000)) return {};
    out.host = asShown ? o->parentWidget() : o;
    if (auto* area = qobject_cast<QScrollArea*>(out.host ? out.host->parentWidget() : nullptr)) out.host = area;
    out.connectionId = c.id;
    out.path = kCloseConnections + "/" + c.id + "/futures/orders";
    out.readAgain = [o] { detachTask(o, [](ExchangeOverview* x) { return x->_load(); }); };
    out.holdsWrite = [o] {
      if (isWriting(o)) return true;
      for (QWidget* w : o->findChildren<QWidget*>())
        if (isWriting(w)) return true;
      return false;
    };
    out.nothingHeld = [o] { return o->closes()->isEmpty(); };
    out.shows = [o](const ExchangePosition& x) {
      for (const ExchangePosition& y : o->openPositions())
        if (y.id == x.id) return true;
      return false;
    };
    QList<ExchangePosition> longs;
    for (const ExchangePosition& x : o->openPositions())
      if (x.symbol == "BTCUSDT" && x.side == "long") longs << x;
    if (secondLong) {
      if (longs.size() != 2) return {};
      out.other = [second = longs[1]] { return second; };
    }
    const int perPress = place == "ticket" ? 1 : count;
    out.ended = [o, perPress, count] { return o->closes()->isEmpty() && o->openPositions().size() == count - perPress; };
    if (place == "ticket") {
      auto* panel = o->findChild<TradePanel*>();
      if (!panel || !panel->futuresTicket()) return {};
      panel->setFutures(true);
      FuturesTicket* t = panel->futuresTicket();
      if (!TestWait::until([&] { return !t->closeButtons().isEmpty(); }, 5000)) return {};
      if (longs.isEmpty()) return {};
      out.heldFirst = [first = longs[0]] { return first; };
      out.control = [t] { return t->closeButtons().first(); };
      out.press = [t] { QTest::mouseClick(t->closeButtons().first(), Qt::LeftButton); };
      out.writing = [t] { return t->busy().has_value(); };
      // Said at the position, beside the control that closes it.
      out.givenBack = [t] {
        return !t->closeButtons().isEmpty() && t->closeButtons().first()->isEnabled() &&
               t->closeNote() == std::optional<QString>(ClosesSent::kStillOpen) && !t->error();
      };
      out.toldUnknown = [t] { return t->closeNote() && t->closeNote()->startsWith(FuturesTicket::kMayHaveClosed); };
      out.stillListed = [t] {
        auto* again = t->findChild<QAbstractButton*>("futuresCloseAgain");
        return again && again->isVisibleTo(t) && again->isEnabled() &&
               t->closeNote() == std::optional<QString>(ClosesSent::kStillListed);
      };
      out.unread = [t] {
        auto* check = t->findChild<QAbstractButton*>("futuresCheckAgain");
        return check && check->isVisibleTo(t) && t->closeNote() && t->closeNote()->endsWith(ClosesSent::kNotRead);
      };
      out.checkAgain = [t] { t->findChild<QAbstractButton*>("futuresCheckAgain")->click(); };
      out.canPress = [t] { return !t->closeButtons().isEmpty() && t->closeButtons().first()->isEnabled(); };
      out.pressAgain = [t] {
        if (!t->closeButtons().isEmpty()) t->closeButtons().first()->click();
      };
      out.closeAgain = [t] { QTest::mouseClick(t->findChild<QAbstractButton*>("futuresCloseAgain"), Qt::LeftButton); };
      return out;
    }
    out.perPress = count;
    out.heldFirst = [first = o->openPositions().first()] { return first; };
    OverlayHost* overlays = bench.window.overlays;
    out.control = [o] { return o->findChild<Chip*>("pnlCardCloseAll"); };
    out.press = [o, overlays, count] {
      detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
      QVERIFY(TestWait::until([&] { return overlays->topContent() && overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"); }, 1000));
      // The question counts every position again.
      bool all = false;
      for (auto* label : overlays->topContent()->findChildren<TextLabel*>())
        all = all || label->text() == OverviewFigures::confirmCloseText(count);
      QVERIFY(all);
      QTest::mouseClick(overlays->topContent()->findChild<QAbstractButton*>("closeAllConfirm"), Qt::LeftButton);
    };
    out.writing = [o] { return o->isClosingAll(); };
    out.toldUnknown = [o] { return !o->isClosingAll() && o->closeAllNotice().has_value(); };
    // Every position's row says it was still listed, and offers Close again.
    out.stillListed = [o] {
      qsizetype listed = 0;
      for (auto* note : o->findChildren<TextLabel*>("pnlCardRowNote"))
        listed += note->isVisibleTo(o) && note->text() == ClosesSent::kStillListed;
      qsizetype again = 0;
      for (auto* button : o->findChildren<QAbstractButton*>("pnlCardCloseAgain"))
        again += button->isVisibleTo(o) && button->isEnabled();
      return listed == o->openPositions().size() && again == listed;
    };
    // Every position's row says it may have closed and could not be read, with Check again.
    out.unread = [o] {
      qsizetype unread = 0;
      for (auto* note : o->findChildren<TextLabel*>("pnlCardRowNote"))
        unread += note->isVisibleTo(o) && note->text().endsWith(ClosesSent::kNotRead);
      qsizetype checks = 0;
      for (auto* check : o->findChildren<QAbstractButton*>("pnlCardCheckAgain")) checks += check->isVisibleTo(o);
      return unread == o->openPositions().size() && checks == unread;
    };
    out.checkAgain = [o] { o->findChild<QAbstractButton*>("pnlCardCheckAgain")->click(); };
    out.canPress = [o] {
      auto* chip = o->findChild<Chip*>("pnlCardCloseAll");
      return o->canCloseAll() && chip && chip->isEnabled();
    };
    out.pressAgain = [o] {
      if (auto* chip = o->findChild<Chip*>("pnlCardCloseAll")) chip->click();
      detachTask(o, [](ExchangeOverview* x) { return x->_closeAllPositions(); });
    };
    // The first row's Close again.
    out.closeAgain = [o] {
      for (QWidget* row : o->findChild<UnrealizedPnlCard*>()->rows())
        if (auto* again = row->findChild<QAbstractButton*>("pnlCardCloseAgain")) {
          QTest::mouseClick(again, Qt::LeftButton);
          return;
        }
    };
    // Every position's row says it is still open.
    out.givenBack = [o] {
      if (!o->canCloseAll() || o->closeAllNotice()) return false;
      qsizetype stillOpen = 0;
      for (auto* note : o->findChildren<TextLabel*>("pnlCardRowNote"))
        stillOpen += note->isVisibleTo(o) && note->text() == ClosesSent::kStillOpen;
      return stillOpen == o->openPositions().size();
    };
    return out;
  }

  // Presses the place's close (the back end's requests cleared before) and waits until its answer
  // is in and a read lists the position unchanged, nothing else out. Whether it got there.
  static bool pressUntilStillListed(SignedInWindow& s, const GiveBackPlace& p) {
    p.press();
    return TestWait::until([&] { return requestsTo(s.dev, "POST", p.path) == p.perPress; }, 5000) &&
           TestWait::until([&] { return !p.writing() && p.stillListed(); }, 5000) && TestWait::noRequestOut();
  }

  // Presses, waits until the close is given back, then closes it again: this time it is sent.
  // answered: called once the first close has been answered.
  static void closeTwice(SignedInWindow& s, const GiveBackPlace& p, const std::function<bool()>& givenBack,
                         const std::function<void()>& answered = {}) {
    s.dev->clearRequests();
    const auto sent = [&] { return requestsTo(s.dev, "POST", p.path); };
    p.press();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), p.perPress, 5000);
    if (answered) answered();
    QTRY_VERIFY_WITH_TIMEOUT(!p.writing(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(givenBack(), 8000);
    s.dev->clearFaults();
    p.press();
    QTRY_COMPARE_WITH_TIMEOUT(sent(), 2 * p.perPress, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.writing(), 5000);
    s.window.overlays->closeAll();
  }
};

TAVLEN_TEST(TestOneClose);

#include "test_one_close.moc"
