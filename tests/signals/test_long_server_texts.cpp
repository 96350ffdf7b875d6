// A record's texts of any length stay inside their column: the sheets and cards that show a
// server's names, symbols, types, captions and reasons, read from the development back end in its
// long-text trial, never ask for more width than a small window has.
#include <QAbstractButton>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "services/signal_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/dashboard/defi_card.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/signals/signal_subscription_dialog.h"
#include "widgets/signals/strategy_detail_sheet.h"

namespace {
// What a row opens in the window, and whether its texts have been read.
using LongOpen = std::function<QWidget*(SignedInWindow&)>;
using LongReady = std::function<bool(QWidget*)>;
}  // namespace
Q_DECLARE_METATYPE(LongOpen)
Q_DECLARE_METATYPE(LongReady)

class TestLongServerTexts : public QObject {
  Q_OBJECT
  using Open = LongOpen;
  using Ready = LongReady;

  static QWidget* shownIn(QWidget* w) {
    w->resize(560, 1200);
    w->show();
    return w;
  }

 private Q_SLOTS:
  void keepsItsColumn_data() {
    QTest::addColumn<Open>("open");
    QTest::addColumn<Ready>("ready");
    QTest::addColumn<QString>("text");
    QTest::newRow("signal sheet: symbol, strategy, reason")
        << Open([](SignedInWindow& s) -> QWidget* {
             SignalQuery q;
             q.limit = 5;
             const auto page = QCoro::waitFor(SignalService().list(q));
             if (!page.first || page.first->items.isEmpty()) return nullptr;
             return shownIn(new SignalDetailSheet(page.first->items.first(), &s.window.root));
           })
        << Ready([](QWidget*) { return true; }) << "signalSheetSymbol";
    QTest::newRow("strategy sheet: name, description")
        << Open([](SignedInWindow& s) -> QWidget* {
             return shownIn(new StrategyDetailSheet("momentum_burst", &s.window.root));
           })
        << Ready([](QWidget* w) { return static_cast<StrategyDetailSheet*>(w)->detail().has_value(); })
        << "detailName";
    QTest::newRow("DeFi card: position type")
        << Open([](SignedInWindow& s) -> QWidget* { return shownIn(new DefiCard(&s.window.root)); })
        << Ready([](QWidget* w) { return !static_cast<DefiCard*>(w)->loading(); }) << "defiPositionType";
    QTest::newRow("day sheet: symbol, exchange")
        << Open([](SignedInWindow& s) -> QWidget* {
             s.dev.server().scriptFault(
                 "GET", "/api/3006/exchange/connections/pnl-calendar/2025-03-05",
                 DevFault{200, R"({"data":{"pnl":12,"trades":1,"positions":[
                   {"tradeId":"ph-1-0","symbol":"BTCUSDT","exchange":"binance","side":"long","connectionId":"cx-1"}]}})"});
             TestAwait::start(TestAwait::asInt(showPnlDaySheet(&s.window.root, std::nullopt, "2025-03-05")));
             PnlDaySheet* sheet = nullptr;
             TestWait::until([&] { return (sheet = s.window.root.findChild<PnlDaySheet*>()) != nullptr; }, 3000);
             return sheet;
           })
        << Ready([](QWidget* w) { return w->findChild<QWidget*>("daySymbol") != nullptr; }) << "daySymbol";
    QTest::newRow("delivery dialog: a refusal's text")
        << Open([](SignedInWindow& s) -> QWidget* {
             TestAwait::start(TestAwait::asInt(SignalSubscriptionDialog::show(&s.window.root, {})));
             SignalSubscriptionDialog* dialog = nullptr;
             TestWait::until([&] {
               dialog = s.window.root.findChild<SignalSubscriptionDialog*>();
               return dialog && !dialog->isLoading();
             }, 3000);
             if (!dialog) return nullptr;
             s.dev.server().scriptFault("PUT", "/api/3011/signals/subscription",
                                        DevFault{400, R"({"message":"Not now","statusCode":400})"});
             dialog->findChild<QAbstractButton*>("subscriptionMirror")->click();
             dialog->findChild<QAbstractButton*>("subscriptionSave")->click();
             return dialog;
           })
        << Ready([](QWidget* w) {
             auto* error = w->findChild<QLabel*>("subscriptionError");
             return error && error->isVisible();
           })
        << "subscriptionError";
  }
  void keepsItsColumn() {
    QFETCH(Open, open);
    QFETCH(Ready, ready);
    QFETCH(QString, text);
    SignedInWindow s(640, 480);
    s.dev.server().setLongTexts(10000);
    QWidget* w = open(s);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(ready(w), 5000);
    // The texts did arrive long: the row would prove nothing of short ones.
    if (!text.isEmpty()) {
      auto* label = w->findChild<QLabel*>(text);
      QVERIFY(label);
      QVERIFY(label->text().size() > 1000);
      // Laid out and shown, so that what follows measures it.
      QTRY_VERIFY(label->isVisible());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    const int asks = w->minimumSizeHint().width();
    QVERIFY2(asks <= 600, qPrintable(QString("asks for %1 px").arg(asks)));
    // Nothing inside runs past its right edge, a scrolling list inside it included, nor is squeezed
    // narrower than it asks to be (a body that follows its view's width would cut it).
    const auto past = [w] {
      QStringList out;
      for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->isVisible()) continue;
        const int right = l->mapTo(w, QPoint(l->width(), 0)).x();
        if (right > w->width() + 1 || l->minimumSizeHint().width() > l->width() + 1)
          out << QString("%1 ends at %2, asks %3").arg(l->objectName()).arg(right).arg(l->minimumSizeHint().width());
      }
      return out;
    };
    QTRY_VERIFY2(past().isEmpty(), qPrintable(past().join(", ")));
  }
};

TAVLEN_TEST(TestLongServerTexts);
#include "test_long_server_texts.moc"
