// A record's texts of any length stay inside their column: the sheets and cards that show a
// server's names, symbols, types, captions and reasons, read from the development back end in its
// long-text trial, never ask for more width than a small window has.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_server.h"
#include "drawn_texts.h"
#include "screens/exchange_overview.h"
#include "services/exchange_service.h"
#include "services/signal_service.h"
#include "services/wallet_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/common/tint_box.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/exchange/exchange_connect_dialog.h"
#include "widgets/history/pnl_day_sheet.h"
#include "ui/icons.h"
#include "widgets/kit/chip.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_detail_sheet.h"
#include "widgets/trading/market_picker_dialog.h"
#include "widgets/wallets/wallet_send_dialogs.h"

namespace {
// What a row opens in the window, and whether its texts have been read.
using LongOpen = std::function<QWidget*(SignedInWindow&)>;
using LongReady = std::function<bool(QWidget*)>;
// A widget that paints a long server text itself, in a column of a given width.
using LongPainted = std::function<QWidget*(const QString& text)>;
}  // namespace
// QTest::addColumn and QFETCH only accept types registered with QMetaType, so each std::function
// alias is declared at global scope, where the macro has to stand.
Q_DECLARE_METATYPE(LongOpen)
Q_DECLARE_METATYPE(LongReady)
Q_DECLARE_METATYPE(LongPainted)

class TestLongServerTexts : public QObject {
  Q_OBJECT
  using Open = LongOpen;
  using Ready = LongReady;

  // A widget in a row of a column 300 px wide.
  static QWidget* heldIn(QWidget* w) {
    // The holder has no parent, so whoever calls this owns it. The layout moves w into the holder,
    // and the holder is 300 px wide, so w is held to a column far narrower than a 10,000-character
    // text.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->addWidget(w);
    holder->resize(300, 40);
    return holder;
  }
  // A window at the least size, its back end serving 10,000-character texts.
  static std::unique_ptr<SignedInWindow> longWindow() {
    // The window is built first and then told to serve long texts, so every widget the tests open
    // later reads the lengthened records.
    auto s = std::make_unique<SignedInWindow>(640, 480);
    s->dev.server().setLongTexts(10000);
    return s;
  }
  // At 560 px the widget is already inside the 600 px limit that keepsItsColumn enforces. So any
  // label reported past the edge overflows its own column, not a window that was too narrow.
  static QWidget* shownIn(QWidget* w) {
    w->resize(560, 1200);
    w->show();
    return w;
  }

 private Q_SLOTS:
  // Each row gives three things: open, which builds the widget inside the window; ready, which is
  // polled until the widget's server data has arrived; and text, the object name of a QLabel that
  // must hold a text over 1,000 characters. An empty text skips that label check.
  void keepsItsColumn_data() {
    QTest::addColumn<Open>("open");
    QTest::addColumn<Ready>("ready");
    QTest::addColumn<QString>("text");
    QTest::newRow("signal sheet: symbol, strategy, reason")
        << Open([](SignedInWindow& s) -> QWidget* {
             SignalQuery q;
             q.limit = 5;
             // waitFor blocks until the coroutine ends. If the page is missing or holds no
             // signals, open returns nullptr, and QVERIFY(w) fails the row.
             const auto page = QCoro::waitFor(SignalService().list(q));
             if (!page.first || page.first->items.isEmpty()) return nullptr;
             return shownIn(new SignalDetailSheet(page.first->items.first(), &s.window.root));
           })
        << Ready([](QWidget*) { return true; }) << "signalSheetSymbol";
    QTest::newRow("strategy sheet: name, description")
        << Open([](SignedInWindow& s) -> QWidget* {
             // The sheet reads its own detail, so this row's ready waits for detail() to have a
             // value instead of returning true at once.
             return shownIn(new StrategyDetailSheet("momentum_burst", &s.window.root));
           })
        << Ready([](QWidget* w) { return static_cast<StrategyDetailSheet*>(w)->detail().has_value(); })
        << "detailName";
    QTest::newRow("DeFi card: position type")
        << Open([](SignedInWindow& s) -> QWidget* { return shownIn(new DefiCard(&s.window.root)); })
        << Ready([](QWidget* w) { return !static_cast<DefiCard*>(w)->loading(); }) << "defiPositionType";
    QTest::newRow("day sheet: symbol, exchange")
        << Open([](SignedInWindow& s) -> QWidget* {
             // The day's answer is scripted as a 200 with one position, so the sheet has a row
             // that can carry daySymbol.
             s.dev.server().scriptFault(
                 "GET", "/api/3006/exchange/connections/pnl-calendar/2025-03-05",
                 DevFault{.status = 200, .body = R"({"data":{"pnl":12,"trades":1,"positions":[
                   {"tradeId":"ph-1-0","symbol":"BTCUSDT","exchange":"binance","side":"long","connectionId":"cx-1"}]}})"});
             // start runs the task without waiting for its result. The sheet appears somewhere
             // under root, so it is found by type within 3 s. If it never appears, open returns
             // null.
             TestAwait::start(TestAwait::asInt(showPnlDaySheet(&s.window.root, std::nullopt, "2025-03-05")));
             PnlDaySheet* sheet = nullptr;
             TestWait::until([&] { return (sheet = s.window.root.findChild<PnlDaySheet*>()) != nullptr; }, 3000);
             return sheet;
           })
        << Ready([](QWidget* w) { return w->findChild<QWidget*>("daySymbol") != nullptr; }) << "daySymbol";
    QTest::newRow("delivery dialog: a refusal's text")
        << Open([](SignedInWindow& s) -> QWidget* {
             // The dialog is found once it exists and has stopped loading. Only after that is the
             // PUT scripted to refuse with a 400, so the save click below gets that refusal.
             TestAwait::start(TestAwait::asInt(SignalSubscriptionDialog::show(&s.window.root, {})));
             SignalSubscriptionDialog* dialog = nullptr;
             TestWait::until([&] {
               dialog = s.window.root.findChild<SignalSubscriptionDialog*>();
               return dialog && !dialog->isLoading();
             }, 3000);
             if (!dialog) return nullptr;
             s.dev.server().scriptFault("PUT", "/api/3011/signals/subscription",
                                        DevFault{.status = 400, .body = R"({"message":"Not now","statusCode":400})"});
             dialog->findChild<QAbstractButton*>("subscriptionMirror")->click();
             dialog->findChild<QAbstractButton*>("subscriptionSave")->click();
             return dialog;
           })
        << Ready([](QWidget* w) {
             auto* error = w->findChild<QLabel*>("subscriptionError");
             return error && error->isVisible();
           })
        << "subscriptionError";
    QTest::newRow("withdraw dialog: the wallet's name")
        << Open([](SignedInWindow& s) -> QWidget* {
             // The first wallet with a non-empty label is used. If there is no such wallet, or the
             // list cannot be read, open returns null.
             const auto wallets = QCoro::waitFor(WalletService().list());
             if (!wallets) return nullptr;
             for (const Wallet& w : *wallets)
               if (w.label && !w.label->isEmpty()) return shownIn(new WithdrawDialog(w, &s.window.root));
             return nullptr;
           })
        << Ready([](QWidget*) { return true; }) << "withdrawFrom";
    QTest::newRow("send review: asset, network")
        << Open([](SignedInWindow& s) -> QWidget* {
             // One long text, built from USDT at 10,000 characters, serves as both the asset and
             // the network. The dialog shows what it is given, so ready has nothing to wait for.
             const QString longer = DevServer::longText(QStringLiteral("USDT"), 10000);
             TestAwait::start(reviewSend(&s.window.root, QStringLiteral("0x742d35Cc6634C0532925a3b844Bc454e4438f44e"),
                                         QStringLiteral("1"), false, longer, longer));
             QWidget* dialog = nullptr;
             TestWait::until([&] { return (dialog = s.window.root.findChild<QWidget*>("reviewSendDialog")) != nullptr; }, 3000);
             return dialog;
           })
        << Ready([](QWidget*) { return true; }) << "reviewNetwork";
    QTest::newRow("connections dialog: a refusal's text")
        << Open([](SignedInWindow& s) -> QWidget* {
             // The DELETE of every listed connection is refused with a 400. Whichever connection
             // exchangeManageDelete removes therefore gets the refusal that fills
             // exchangeManageError.
             const auto connections = QCoro::waitFor(ExchangeService().list());
             if (!connections || connections->isEmpty()) return nullptr;
             auto* dialog = shownIn(new ExchangeManageDialog(*connections, &s.window.root));
             for (const ExchangeConnection& c : *connections)
               s.dev.server().scriptFault("DELETE", "/api/3006/exchange/connections/" + c.id,
                                          DevFault{.status = 400, .body = R"({"message":"Not now","statusCode":400})"});
             auto* remove = dialog->findChild<QAbstractButton*>("exchangeManageDelete");
             if (!remove) return nullptr;
             remove->click();
             return dialog;
           })
        << Ready([](QWidget* w) {
             auto* error = w->findChild<QLabel*>("exchangeManageError");
             return error && error->isVisible();
           })
        << "exchangeManageError";
    QTest::newRow("funding confirmation: a row's value")
        << Open([](SignedInWindow& s) -> QWidget* {
             const QString longer = DevServer::longText(QStringLiteral("USDT"), 10000);
             // Only the first row's value (Asset) is long, and it is the label checked as
             // fundingConfirmValue0. The Amount row stays short.
             TestAwait::start((fundingConfirm(
                 &s.window.root, FundingConfirm{.title = "Confirm withdrawal",
                                                .sentence = "Withdraw " + longer + " on TRC20.",
                                                .rows = {{"Asset", longer}, {"Amount", "250"}},
                                                .action = "Withdraw"})));
             QWidget* dialog = nullptr;
             TestWait::until([&] { return (dialog = s.window.root.findChild<QWidget*>("fundingConfirmDialog")) != nullptr; }, 3000);
             return dialog;
           })
        << Ready([](QWidget*) { return true; }) << "fundingConfirmValue0";
    // This row names no label. Instead, ready itself checks the length: it waits until the
    // catalogue's first exchange name is longer than 1,000 characters.
    QTest::newRow("connect dialog: the exchanges' names")
        << Open([](SignedInWindow& s) -> QWidget* { return shownIn(new ExchangeConnectDialog(&s.window.root)); })
        << Ready([](QWidget* w) {
             const auto exchanges = static_cast<ExchangeConnectDialog*>(w)->catalogue();
             return !exchanges.isEmpty() && exchanges.first().name.size() > 1000;
           })
        << QString();
  }
  void keepsItsColumn() {
    QFETCH(Open, open);
    QFETCH(Ready, ready);
    QFETCH(QString, text);
    // The window is owned here and destroyed when the test ends, and every widget parented to its
    // root goes with it.
    const auto window = longWindow();
    SignedInWindow& s = *window;
    QWidget* w = open(s);
    QVERIFY(w);
    // Allows 5 s for the server's answers to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(ready(w), 5000);
    // The texts did arrive long: the row would prove nothing of short ones.
    if (!text.isEmpty()) {
      auto* label = w->findChild<QLabel*>(text);
      QVERIFY(label);
      QVERIFY(label->text().size() > 1000);
      // Laid out and shown, so that what follows measures it.
      QTRY_VERIFY(label->isVisible());
      // Pending layout requests are flushed, so the minimum size hints and geometries read below
      // reflect the long text.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // A label that will not wrap or elide a 10,000-character text would ask for thousands of
    // pixels here. 600 px is the most the widget may ask for.
    const int asks = w->minimumSizeHint().width();
    QVERIFY2(asks <= 600, qPrintable(QString("asks for %1 px").arg(asks)));
    // No label or chip inside runs past its right edge, a scrolling list inside it included, nor is squeezed
    // narrower than it asks to be (a body that follows its view's width would cut it).
    const auto past = [w] {
      QStringList out;
      for (QWidget* l : w->findChildren<QWidget*>()) {
        if (!l->isVisible() || (!qobject_cast<QLabel*>(l) && !qobject_cast<Chip*>(l))) continue;
        const int right = l->mapTo(w, QPoint(l->width(), 0)).x();
        if (right > w->width() + 1 || l->minimumSizeHint().width() > l->width() + 1)
          out << QString("%1 ends at %2, asks %3").arg(l->objectName()).arg(right).arg(l->minimumSizeHint().width());
      }
      return out;
    };
    // QTRY repeats the check while layouts settle. The failure message calls past again, so it
    // lists what was still wrong on the last try.
    QTRY_VERIFY2(past().isEmpty(), qPrintable(past().join(", ")));
  }

  // The account's tables: a cell fed by a server's text (an order's type and state, a transfer's
  // network and state) stays inside its cell, so every column keeps its share of the row.
  void tableCellsKeepTheirColumn_data() {
    // The section number is cast to AccountSection. row and chip are object names: every widget
    // named row is a table row, and chip names the status Chip.
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("chip");
    QTest::newRow("transfers: network, state") << 1 << "transferRow" << "transferStatus";
    QTest::newRow("orders: type, state") << 4 << "orderRow" << "orderStatus";
  }
  void tableCellsKeepTheirColumn() {
    QFETCH(int, section);
    QFETCH(QString, row);
    QFETCH(QString, chip);
    const auto window = longWindow();
    SignedInWindow& s = *window;
    // The connection whose exchange is kavosh is chosen. If several match, the last one wins, and
    // with none the test fails.
    const auto connections = QCoro::waitFor(ExchangeService().list());
    QVERIFY(connections && !connections->isEmpty());
    std::optional<ExchangeConnection> main;
    for (const ExchangeConnection& c : *connections)
      if (c.exchange == QStringLiteral("kavosh")) main = c;
    QVERIFY(main);
    auto* overview = new ExchangeOverview(*main, AccountSection(section), &s.window.root);
    // The overview is 600 px wide, the same width the other tests use as their limit.
    overview->resize(600, 1400);
    overview->show();
    QTRY_VERIFY_WITH_TIMEOUT(!overview->isLoading(), 5000);
    // Rows appear only once the table's data is drawn, so the test waits for at least one of them.
    QTRY_VERIFY(!overview->findChildren<QWidget*>(row).isEmpty());
    auto* status = overview->findChild<Chip*>(chip);
    QVERIFY(status);
    // The texts did arrive long: the row would prove nothing of short ones.
    QVERIFY(status->label().size() > 1000);
    // Layouts are flushed so that each cell's geometry reflects the long chip text before it is
    // measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each cell of a row ends inside the cell its column gives it and asks for no more: a layout
    // that squeezes a cell below what it asks draws it cut.
    const auto past = [overview, row] {
      QStringList out;
      for (QWidget* r : overview->findChildren<QWidget*>(row)) {
        for (QWidget* cell : r->findChildren<QWidget*>()) {
          if (!cell->isVisible() || (!qobject_cast<QLabel*>(cell) && !qobject_cast<Chip*>(cell))) continue;
          const QWidget* column = cell->parentWidget();
          const int right = cell->geometry().right();
          if (right > column->width() + 1 || cell->minimumSizeHint().width() > column->width() + 1)
            out << QString("%1 ends at %2 of %3, asks %4")
                       .arg(cell->objectName())
                       .arg(right)
                       .arg(column->width())
                       .arg(cell->minimumSizeHint().width());
        }
      }
      return out;
    };
    QTRY_VERIFY2(past().isEmpty(), qPrintable(past().join(", ")));
  }

  // A text a widget paints itself is cut where its column ends, never drawn on under a clip.
  void paintsWithinItsColumn_data() {
    QTest::addColumn<LongPainted>("make");
    QTest::addColumn<QString>("sample");
    QTest::newRow("market picker: symbol, assets") << LongPainted([](const QString& text) -> QWidget* {
      Market m;
      m.symbol = text;
      m.baseAsset = text;
      m.quoteAsset = QStringLiteral("USDT");
      m.price = 64000;
      // The dialog has no parent. The unique_ptr in paintsWithinItsColumn owns it, just as it owns
      // the holders built by heldIn.
      return new MarketPickerDialog(QList<Market>{m});
    }) << "BTCUSDT";
    QTest::newRow("fact chip: an icon and a text") << LongPainted([](const QString& text) -> QWidget* {
      // Held at 300 px, the chip has to cut its text somewhere in that column.
      return heldIn(Chip::fact(MI::arrow_upward, text));
    }) << "BTCUSDT";
    QTest::newRow("notice: a refusal's text") << LongPainted([](const QString& text) -> QWidget* {
      auto* notice = new TintBox(MI::warning, AppColors::down(), 0.10, 0.35);
      notice->setText(text);
      return heldIn(notice);
    }) << "Not now";
  }
  void paintsWithinItsColumn() {
    QFETCH(LongPainted, make);
    QFETCH(QString, sample);
    // The 10,000-character text is built from the row's sample before the widget is made.
    std::unique_ptr<QWidget> w(make(DevServer::longText(sample, 10000)));
    w->show();
    // Waiting for exposure ensures the widget has been shown on screen before its painting is
    // recorded.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY2(w->width() <= 600, qPrintable(QString("%1 px wide").arg(w->width())));
    // Each record holds a drawn string and its box in the widget's coordinates, so box.right() can
    // be compared with the widget's width.
    const QList<DrawnText> texts = DrawnTextRecorder::of(w.get());
    QStringList past;
    bool drawn = false;
    for (const DrawnText& t : texts) {
      // drawn proves the recording caught the sample at all. Without it, an empty recording would
      // pass the bounds check with nothing measured.
      drawn = drawn || t.text.contains(sample);
      // Only the first 20 characters go into the message, to keep a failure readable.
      if (t.box.right() > w->width() + 1) past << QString("\"%1\" ends at %2").arg(t.text.left(20)).arg(t.box.right());
    }
    QVERIFY(drawn);
    QVERIFY2(past.isEmpty(), qPrintable(past.join(", ") + QString(" of %1").arg(w->width())));
  }
};

TAVLEN_TEST(TestLongServerTexts);
#include "test_long_server_texts.moc"
