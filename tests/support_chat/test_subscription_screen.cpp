// The plan screen against the development back end, used as a person would: prices by interval,
// the button labels and the current-plan banner for each kind of current plan, the buttons held
// through a paid checkout and its sheet, an already paid invoice, cancelling and the free plan,
// the grid at 599/600/899/900 pixels, the referral card and the failure view.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "platform/clipboard.h"
#include "screens/subscription_screen.h"
#include "services/http.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/pressable.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/subscription/crypto_payment_sheet.h"
#include "widgets/subscription/plan_widgets.h"
#include "widgets/common/toast.h"

namespace {
const QString kPlanApi = "/api/3009/subscription";

QByteArray replyBody(const QJsonValue& v) { return Http::toBody(v); }

QByteArray subscriptionReply(const QString& planId, const QString& planName, const QString& status,
                             const QString& periodEnd = {}) {
  QJsonObject o{{"planId", planId}, {"planName", planName}, {"status", status}};
  if (!periodEnd.isEmpty()) o.insert("currentPeriodEnd", periodEnd);
  return replyBody(QJsonObject{{"data", o}});
}
}  // namespace

class TestSubscriptionScreen : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_s;

  DevServer& server() { return m_s->dev.server(); }
  SubscriptionScreen* open(int width = 1100, int height = 900) {
    m_s->window.resize(width, height);
    auto* s = new SubscriptionScreen;
    m_s->window.nav->push(s);
    return s;
  }
  // Open, with plans, current plan and referral summary read.
  SubscriptionScreen* openLoaded(int width = 1100, int height = 900) {
    SubscriptionScreen* s = open(width, height);
    // A machine slowed by other work (or the sanitizers) may take long to read the plans; a row
    // whose page never loaded fails here, not later on a card that is not there.
    if (!TestWait::until([&] { return !s->isLoading() && server().lastRequest("/api/3001/user/referral").path.size(); },
                         TestTiming::held(30000))) {
      QTest::qFail("the subscription page did not load", __FILE__, __LINE__);
      throw TestRegistry::RowFailed{};
    }
    TestWait::settled();
    return s;
  }
  // The plan's card, or the row fails here with its id (a null used at once would end the process).
  static PlanCard* card(SubscriptionScreen* s, const QString& id) {
    for (PlanCard* c : s->cards())
      if (c->plan().id == id) return c;
    QTest::qFail(qPrintable("no card for the plan " + id), __FILE__, __LINE__);
    throw TestRegistry::RowFailed{};
  }
  static QString banner(SubscriptionScreen* s) {
    // Banners replaced wait hidden for their deletion.
    for (auto* t : s->findChildren<TextLabel*>("currentPlanText"))
      if (t->isVisible()) return t->text();
    return QString();
  }
  static bool hasCancel(SubscriptionScreen* s) {
    for (auto* b : s->findChildren<QAbstractButton*>("currentPlanCancel"))
      if (b->isVisible()) return true;
    return false;
  }
  static QString buttons(SubscriptionScreen* s) {
    QStringList out;
    for (PlanCard* c : s->cards())
      out << c->button()->label() + (c->button()->isEnabled() ? "" : " (off)");
    return out.join(" | ");
  }

 private Q_SLOTS:
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  void prices_data() {
    QTest::addColumn<double>("monthly");
    QTest::addColumn<bool>("yearly");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("9.99 a month") << 9.99 << false << "$9.99" << "/mo";
    QTest::newRow("9.99: a year is ten months") << 9.99 << true << "$99.90" << "/yr";
    QTest::newRow("12 a year") << 12.0 << true << "$120.00" << "/yr";
    QTest::newRow("free") << 0.0 << false << "Free" << "";
    QTest::newRow("free, yearly") << 0.0 << true << "Free" << "";
  }
  void prices() {
    QFETCH(double, monthly);
    QFETCH(bool, yearly);
    QFETCH(QString, price);
    QFETCH(QString, suffix);
    Plan p;
    p.monthlyUsd = monthly;
    QCOMPARE(PlanCard::price(p, yearly), qMakePair(price, suffix));
  }

  // The switch redraws the prices and sends nothing.
  void intervalSwitch() {
    SubscriptionScreen* s = openLoaded();
    server().clearRequests();
    auto* yearly = s->findChild<QAbstractButton*>("intervalYearly");
    QTest::mouseClick(yearly, Qt::LeftButton);
    QVERIFY(s->yearly());
    QCOMPARE(card(s, "pro")->priceText() + card(s, "pro")->suffixText(), QString("$99.90/yr"));
    QCOMPARE(card(s, "free")->priceText() + card(s, "free")->suffixText(), QString("Free"));
    QTest::mouseClick(s->findChild<QAbstractButton*>("intervalMonthly"), Qt::LeftButton);
    QCOMPARE(card(s, "pro")->priceText() + card(s, "pro")->suffixText(), QString("$9.99/mo"));
    QVERIFY(server().requests().isEmpty());
    QCOMPARE(s->findChild<PlanCard*>("planCard_pro")->findChild<QWidget*>("planPopular") != nullptr, true);
    QVERIFY(!s->findChild<PlanCard*>("planCard_free")->findChild<QWidget*>("planPopular"));
  }

  void currentPlan_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("bannerText");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("labels");
    QTest::newRow("free") << subscriptionReply("free", "Free", "active") << "Current plan: Free" << false
                          << "Current plan (off) | Choose Pro | Choose Elite";
    QTest::newRow("pro with renewal") << subscriptionReply("pro", "Pro", "active", "2026-03-05T12:00:00")
                                      << QString::fromUtf8("Current plan: Pro \u00B7 renews Mar 5, 2026") << true
                                      << "Downgrade to Free | Current plan (off) | Choose Elite";
    QTest::newRow("pro pending: no card is current")
        << subscriptionReply("pro", "Pro", "pending") << "Your Pro plan is pending payment." << true
        << "Downgrade to Free | Choose Pro | Choose Elite";
    QTest::newRow("cancelled status") << subscriptionReply("pro", "Pro", "canceled") << "Current plan: Pro" << true
                                      << "Downgrade to Free | Choose Pro | Choose Elite";
  }
  void currentPlan() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, bannerText);
    QFETCH(bool, cancel);
    QFETCH(QString, labels);
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.status = 200, .body = reply});
    SubscriptionScreen* s = openLoaded();
    QTRY_COMPARE(banner(s), bannerText);
    QCOMPARE(hasCancel(s), cancel);
    QCOMPARE(buttons(s), labels);
  }

  // The current plan's button is off, but its label says which plan the account is on: it reads
  // at 4.5:1 on the button as painted, on a muted card and on the highlighted one, in both themes.
  void currentPlanLabelReads_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<bool>("dark");
    for (bool dark : {true, false})
      for (const char* plan : {"free", "pro"}) QTest::addRow("%s, %s", plan, dark ? "dark" : "light") << QString(plan) << dark;
  }
  void currentPlanLabelReads() {
    QFETCH(QString, plan);
    QFETCH(bool, dark);
    ThemeController::mode().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
    const auto restore = qScopeGuard([] { ThemeController::mode().setValue(ThemeMode::Dark); });
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.status = 200, .body = subscriptionReply(plan, plan, "active")});
    SubscriptionScreen* s = openLoaded();
    Button* button = card(s, plan)->button();
    QTRY_COMPARE(button->label(), QString("Current plan"));
    QVERIFY(!button->isEnabled());
    // The card's own paint under the button: render the card and read the button's box from it.
    const QImage shot = card(s, plan)->grab().toImage();
    const QRect box(button->mapTo(card(s, plan), QPoint(0, 0)), button->size());
    const QColor ground = shot.pixel(box.left() + 14, box.center().y());
    double most = 0;
    for (int y = box.top() + 4; y < box.bottom() - 4; ++y)
      for (int x = box.left() + 16; x < box.right() - 16; ++x)
        most = std::max(most, AppColors::contrast(QColor(shot.pixel(x, y)), ground));
    QVERIFY2(most >= 4.5, qPrintable(QString::number(most, 'f', 2)));
  }

  // A current plan that could not be read is never drawn as one: no banner, the failure with
  // Retry, and no plan button offers a change from the unknown plan ("Downgrade to Free" least of
  // all). Retry brings the banner and the buttons.
  void currentPlanUnread_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hung");
    QTest::newRow("500") << 500 << QByteArray("{}") << false;
    QTest::newRow("malformed 200") << 200 << QByteArray("{oops") << false;
    QTest::newRow("200 of another shape") << 200 << QByteArray(R"({"data":[1]})") << false;
    // An object that names no plan would read as the free plan's defaults.
    QTest::newRow("200 with an empty object") << 200 << QByteArray(R"({"data":{}})") << false;
    QTest::newRow("200 with another object") << 200 << QByteArray(R"({"data":{"items":"x"}})") << false;
    // Never answered, so the time limit ends it; the limit is shortened for every read of the
    // screen, long enough that the plans are read in time on a loaded machine.
    QTest::newRow("time-out") << 0 << QByteArray() << true;
  }
  void currentPlanUnread() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hung);
    if (hung) Http::setTimeLimitCapForTests(TestTiming::held(2500));
    const auto uncap = qScopeGuard([this] {
      Http::setTimeLimitCapForTests(0);
      server().releaseHeld();
    });
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.status = status, .body = body, .gated = hung});
    SubscriptionScreen* s = open();
    // Until the plan is known no button takes a click.
    QTRY_VERIFY(!s->isLoading());
    QCOMPARE(buttons(s), QString("Choose Free (off) | Choose Pro (off) | Choose Elite (off)"));
    QLabel* error = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((error = s->findChild<QLabel*>("currentPlanError")) && error->isVisible(),
                             TestTiming::held(2500) + 5000);
    QCOMPARE(error->text(), SubscriptionScreen::kCurrentFailed);
    QCOMPARE(banner(s), QString());
    QVERIFY(!hasCancel(s));
    QCOMPARE(buttons(s), QString("Choose Free (off) | Choose Pro (off) | Choose Elite (off)"));

    server().state().planSubscriptions["u-demo"].planId = "pro";
    QTest::mouseClick(s->findChild<QAbstractButton*>("currentPlanRetry"), Qt::LeftButton);
    QTRY_COMPARE(banner(s), QString("Current plan: Pro"));
    QCOMPARE(buttons(s), QString("Downgrade to Free | Current plan (off) | Choose Elite"));
    for (QLabel* l : s->findChildren<QLabel*>("currentPlanError")) QVERIFY(!l->isVisible());
  }

  // Every plan button is held from the paid checkout until its sheet closes; the chosen one spins.
  void paidCheckoutHoldsButtons() {
    SubscriptionScreen* s = openLoaded();
    // The checkout is held until a second choice has been tried.
    const QString checkout = kPlanApi + "/crypto/checkout";
    server().scriptFault("POST", checkout, DevFault{.gated = true});
    QTest::mouseClick(card(s, "pro")->button(), Qt::LeftButton);
    QCOMPARE(s->busyPlanId(), std::optional<QString>("pro"));
    QVERIFY(card(s, "pro")->button()->isBusy());
    QCOMPARE(buttons(s), QString("Current plan (off) | Choose Pro (off) | Choose Elite (off)"));
    QTRY_COMPARE(server().heldAt("POST", checkout), 1);
    // A second choice while it runs sends nothing more.
    TestAwait::finish(s->_subscribe(card(s, "elite")->plan()));
    QCOMPARE(server().release("POST", checkout), 1);
    QTRY_VERIFY(qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent()));
    QCOMPARE(m_s->dev.sent(kPlanApi + "/crypto/checkout"), 1);
    auto* sheet = qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent());
    QCOMPARE(sheet->invoice().amountToken, 9.99);
    QVERIFY(s->plansLocked());
    QVERIFY(!card(s, "free")->button()->isEnabled());
    sheet->findChild<QAbstractButton*>("paymentClose")->click();
    QTRY_VERIFY(!s->plansLocked());
    QVERIFY(card(s, "pro")->button()->isEnabled());
    QVERIFY(!card(s, "pro")->button()->isBusy());
  }

  // However the sheet closes, the plan is read again before any plan button takes a press, so a
  // payment still pending shows as pending (not "Current plan: Free" and a fresh invitation to pay),
  // and one that landed after the last poll shows as the plan.
  void closingTheSheetReadsThePlan_data() {
    QTest::addColumn<QString>("close");     // the sheet's button that closes it
    QTest::addColumn<QString>("backEnd");   // what happened meanwhile: "nothing", "paid", "expired"
    QTest::addColumn<QString>("after");
    QTest::newRow("closed unpaid") << "paymentClose" << "nothing" << "Your Pro plan is pending payment.";
    QTest::newRow("paid from a wallet, closed early") << "paymentClose" << "paid" << "Current plan: Pro";
    QTest::newRow("expired") << "expiredClose" << "expired" << "Current plan: Free";
  }
  void closingTheSheetReadsThePlan() {
    QFETCH(QString, close);
    QFETCH(QString, backEnd);
    QFETCH(QString, after);
    SubscriptionScreen* s = openLoaded();
    QCOMPARE(banner(s), QString("Current plan: Free"));
    QTest::mouseClick(card(s, "pro")->button(), Qt::LeftButton);
    CryptoPaymentSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent())));
    if (backEnd == "paid") {
      DevPlanSubscription& plan = server().state().planSubscriptions["u-demo"];
      plan.planId = "pro";
      plan.status = "active";
    } else if (backEnd == "expired") {
      server().state().planSubscriptions["u-demo"] = DevPlanSubscription{};
      server().scriptFault("GET", kPlanApi + "/crypto/invoice/" + sheet->invoice().invoiceId,
                           DevFault{.status = 200, .body = replyBody(QJsonObject{{"data", QJsonObject{{"invoiceId", sheet->invoice().invoiceId},
                                                                                    {"status", "expired"}}}})});
      TestAwait::finish(sheet->_refresh());
    }
    const int reads = m_s->dev.sent(kPlanApi + "/me");
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.gated = true});
    sheet->findChild<QAbstractButton*>(close)->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    // Closed, and the plan not read yet: no plan button takes a press.
    QVERIFY(s->plansLocked());
    for (PlanCard* c : s->cards()) QVERIFY(!c->button()->isEnabled());
    QTRY_COMPARE(server().heldAt("GET", kPlanApi + "/me"), 1);
    QVERIFY(s->plansLocked());
    for (PlanCard* c : s->cards()) QVERIFY(!c->button()->isEnabled());
    QCOMPARE(server().release("GET", kPlanApi + "/me"), 1);
    // Released only once the plan read after the close has answered.
    QTRY_VERIFY(!s->plansLocked());
    QCOMPARE(m_s->dev.sent(kPlanApi + "/me"), reads + 1);
    QVERIFY(s->current().isLoaded());
    QTRY_COMPARE(banner(s), after);
    QCOMPARE(m_s->dev.sent(kPlanApi + "/crypto/checkout"), 1);
  }

  // Chosen by keyboard, the plan's button is held through the checkout, its sheet and the read after
  // it: once the sheet closes by Esc, the focus comes back to that button, ringed, when it takes
  // presses again; no other control (the page's back arrow, where Space would leave the page) is
  // ringed on the way, and Space then acts on the plan.
  void keyboardFocusComesBackAfterTheSheet() {
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    SubscriptionScreen* s = openLoaded();
    Button* pro = card(s, "pro")->button();
    QList<QPointer<QWidget>> ringed;
    const auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
      if (auto* p = qobject_cast<Pressable*>(now); p && p->keyboardFocused()) ringed << now;
    });
    const auto unwatch = qScopeGuard([&] { disconnect(watch); });
    pro->setFocus(Qt::TabFocusReason);
    ringed.clear();
    QTest::keyClick(pro, Qt::Key_Return);
    CryptoPaymentSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent())));
    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    // While the checkout ran, nothing on the page but the button itself.
    for (const QPointer<QWidget>& w : ringed)
      if (w) QVERIFY2(w == pro || sheet->isAncestorOf(w), qPrintable(w->objectName()));
    ringed.clear();
    // The plan read after the close is held until the sheet has gone.
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.gated = true});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(server().heldAt("GET", kPlanApi + "/me"), 1);
    QCOMPARE(server().release("GET", kPlanApi + "/me"), 1);
    QTRY_VERIFY(!s->plansLocked());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pro));
    QVERIFY(pro->showsFocusRing());
    for (const QPointer<QWidget>& w : ringed)
      if (w) QVERIFY2(w == pro, qPrintable(w->objectName() + " " + w->metaObject()->className()));
    const int depth = m_s->window.nav->depth();
    QTest::keyClick(pro, Qt::Key_Space);
    QTRY_VERIFY(qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent()));
    QCOMPARE(m_s->window.nav->depth(), depth);
  }

  // In a short window the page may have scrolled while the sheet was open: once closed, the banner
  // that says what the plan read found is brought back into view.
  void closingTheSheetShowsTheBanner() {
    SubscriptionScreen* s = openLoaded(800, 600);
    auto* area = s->findChild<QScrollArea*>();
    QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    TestAwait::start(TestAwait::asInt(s->_subscribe(card(s, "pro")->plan())));
    CryptoPaymentSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent())));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    sheet->findChild<QAbstractButton*>("paymentClose")->click();
    QTRY_COMPARE(banner(s), QString("Your Pro plan is pending payment."));
    const auto bannerInView = [&] {
      for (auto* t : s->findChildren<TextLabel*>("currentPlanText"))
        if (t->isVisible())
          return area->viewport()->rect().contains(QRect(t->mapTo(area->viewport(), QPoint(0, 0)), t->size()));
      return false;
    };
    QTRY_VERIFY(bannerInView());
  }

  // The plan read after the sheet closed loses its answer: the plan is unknown, so no plan button
  // takes a press (a second invoice would be made with nothing said of the first) until Retry has
  // read the pending payment.
  void closingTheSheetWithThePlanReadLost() {
    SubscriptionScreen* s = openLoaded();
    QTest::mouseClick(card(s, "pro")->button(), Qt::LeftButton);
    CryptoPaymentSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = qobject_cast<CryptoPaymentSheet*>(m_s->window.overlays->topContent())));
    // Dropped on every try: the network layer sends a read again after a dropped connection.
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.times = -1, .drop = true});
    sheet->findChild<QAbstractButton*>("paymentClose")->click();
    QLabel* error = nullptr;
    QTRY_VERIFY((error = s->findChild<QLabel*>("currentPlanError")) && error->isVisible());
    QCOMPARE(error->text(), SubscriptionScreen::kCurrentFailed);
    QVERIFY(!s->plansLocked());
    QCOMPARE(banner(s), QString());
    QCOMPARE(buttons(s), QString("Choose Free (off) | Choose Pro (off) | Choose Elite (off)"));
    server().clearFaults();
    QTest::mouseClick(s->findChild<QAbstractButton*>("currentPlanRetry"), Qt::LeftButton);
    QTRY_COMPARE(banner(s), QString("Your Pro plan is pending payment."));
    QCOMPARE(buttons(s), QString("Downgrade to Free | Choose Pro | Choose Elite"));
    QCOMPARE(m_s->dev.sent(kPlanApi + "/crypto/checkout"), 1);
  }

  // A checkout or cancel whose answer is lost may have gone through: nothing of the kind is sent
  // again until the plan has been read again; that read then tells the outcome and shows the plan.
  // A move to Free or a cancel read back on Free is done; an invoice is not in hand to pay, so a
  // pending plan still says the payment may have been started.
  void lostAnswerHoldsUntilReread_data() {
    QTest::addColumn<QString>("startPlan");
    QTest::addColumn<QString>("action");  // a plan id to choose, or "cancel"
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("after");
    QTest::newRow("paid checkout") << "free" << "pro" << "/crypto/checkout"
                                   << "The payment may have been started. Check your plan before choosing it again."
                                   << false << "Your Pro plan is pending payment.";
    QTest::newRow("free checkout") << "elite" << "free" << "/checkout"
                                   << "You are on the Free plan." << true << "Current plan: Free";
    QTest::newRow("cancel") << "elite" << "cancel" << "/cancel"
                            << QString::fromUtf8("Subscription canceled \u2014 you're back on Free.") << true
                            << "Current plan: Free";
  }
  void lostAnswerHoldsUntilReread() {
    QFETCH(QString, startPlan);
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(bool, success);
    QFETCH(QString, after);
    server().state().planSubscriptions["u-demo"].planId = startPlan;
    SubscriptionScreen* s = openLoaded();
    server().scriptFault("POST", kPlanApi + path, DevFault{.times = -1, .drop = true});
    // The read after the lost answer is held until a second press has been tried.
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.gated = true});
    const auto again = [&] {
      if (action == "cancel") return s->_cancel();
      return s->_subscribe(card(s, action)->plan());
    };
    TestAwait::start(TestAwait::asInt(again()));
    QTRY_COMPARE(m_s->dev.sent(kPlanApi + path), 1);
    QVERIFY(s->plansLocked());
    for (PlanCard* c : s->cards()) QVERIFY(!c->button()->isEnabled());
    QTRY_COMPARE(server().heldAt("GET", kPlanApi + "/me"), 1);
    QVERIFY(s->plansLocked());
    TestAwait::finish(again());
    QCOMPARE(m_s->dev.sent(kPlanApi + path), 1);
    QCOMPARE(server().release("GET", kPlanApi + "/me"), 1);
    QTRY_COMPARE(AppToast::currentText(), text);
    QCOMPARE(AppToast::currentIsSuccess(), success);
    QTRY_VERIFY(!s->plansLocked());
    QTRY_COMPARE(banner(s), after);
    QCOMPARE(m_s->window.overlays->count(), 0);
    server().clearFaults();
  }

  // Yearly sends "year"; an invoice already settled reads the plan again and greets, no sheet.
  void settledInvoiceGreets() {
    SubscriptionScreen* s = openLoaded();
    s->setYearly(true);
    server().scriptFault("POST", kPlanApi + "/crypto/checkout",
                         DevFault{.status = 201, .body = replyBody(QJsonObject{{"data", QJsonObject{{"invoiceId", "inv-x"}, {"status", "settled"}}}})});
    server().state().planSubscriptions["u-demo"].planId = "pro";  // as the settled payment left it
    server().clearRequests();
    TestAwait::finish(s->_subscribe(card(s, "pro")->plan()));
    QCOMPARE(server().lastRequest(kPlanApi + "/crypto/checkout").body, QByteArray(R"({"planId":"pro","interval":"year"})"));
    QCOMPARE(m_s->dev.sent(kPlanApi + "/me", "GET"), 1);
    QCOMPARE(AppToast::currentText(), QString::fromUtf8("Welcome to Pro! \U0001F389"));
    QCOMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(banner(s), QString("Current plan: Pro"));
    QVERIFY(!s->plansLocked());
  }

  void checkoutFailures_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    QTest::newRow("paid refused with a message")
        << "pro" << 400 << QByteArray(R"({"message":"Payments are paused","code":"SUB_PAYMENT_NOT_CONFIGURED"})")
        << "Payments are paused";
    QTest::newRow("paid refused, no text") << "pro" << 500 << QByteArray() << "Could not start the payment.";
    // Accepted, so an invoice may exist: never a plain failure that invites a second one.
    QTest::newRow("paid reply of the wrong shape") << "pro" << 201 << QByteArray("<html>")
                                                   << SubscriptionScreen::kPaymentMayHaveStarted;
    QTest::newRow("free refused") << "free" << 400 << QByteArray(R"({"message":["a","b"]})") << "a\nb";
    QTest::newRow("free refused, no text") << "free" << 502 << QByteArray() << "Could not start checkout.";
  }
  void checkoutFailures() {
    QFETCH(QString, plan);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    server().state().planSubscriptions["u-demo"].planId = "elite";
    SubscriptionScreen* s = openLoaded();
    server().scriptFault("POST", kPlanApi + (plan == "free" ? "/checkout" : "/crypto/checkout"), DevFault{.status = status, .body = body});
    TestAwait::finish(s->_subscribe(card(s, plan)->plan()));
    QCOMPARE(AppToast::currentText(), toast);
    QVERIFY(!AppToast::currentIsSuccess());
    QVERIFY(!s->plansLocked());
    QCOMPARE(m_s->window.overlays->count(), 0);
    QTRY_COMPARE(banner(s), QString("Current plan: Elite"));
  }

  void freeCheckoutAndCancel() {
    server().state().planSubscriptions["u-demo"].planId = "pro";
    SubscriptionScreen* s = openLoaded();
    QVERIFY(hasCancel(s));
    for (auto* b : s->findChildren<QAbstractButton*>("currentPlanCancel"))
      if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    QTRY_COMPARE(banner(s), QString("Current plan: Free"));
    QCOMPARE(AppToast::currentText(), QString::fromUtf8("Subscription canceled \u2014 you're back on Free."));
    QVERIFY(!hasCancel(s));
    QCOMPARE(m_s->dev.sent(kPlanApi + "/cancel"), 1);

    // Refused: the banner stays.
    server().state().planSubscriptions["u-demo"].planId = "pro";
    TestAwait::finish(s->_refreshCurrent());
    server().scriptFault("POST", kPlanApi + "/cancel", DevFault{.status = 400, .body = R"({"message":"no"})"});
    TestAwait::finish(s->_cancel());
    QCOMPARE(AppToast::currentText(), QString("Could not cancel."));
    QTRY_COMPARE(banner(s), QString("Current plan: Pro"));

    QTest::mouseClick(card(s, "free")->button(), Qt::LeftButton);
    QTRY_COMPARE(AppToast::currentText(), QString("You are on the Free plan."));
    QTRY_COMPARE(banner(s), QString("Current plan: Free"));
    QCOMPARE(card(s, "free")->button()->label(), QString("Current plan"));

    // A re-read that fails clears the banner: the plan may have changed, and is now unknown.
    server().scriptFault("GET", kPlanApi + "/me", DevFault{.status = 503, .body = "{}"});
    TestAwait::finish(s->_refreshCurrent());
    QTRY_COMPARE(banner(s), QString());
    QCOMPARE(card(s, "free")->button()->label(), QString("Choose Free"));
    QVERIFY(!card(s, "free")->button()->isEnabled());
  }

  // A read of the current plan sent before a cancel or a free checkout answers after it: the
  // older plan it carries does not replace the newer one.
  void staleReadAfterChange_data() {
    QTest::addColumn<QString>("action");  // a plan id to choose, or "cancel"
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("free checkout") << "free";
  }
  void staleReadAfterChange() {
    QFETCH(QString, action);
    server().state().planSubscriptions["u-demo"].planId = "pro";
    SubscriptionScreen* s = openLoaded();
    QTRY_COMPARE(banner(s), QString("Current plan: Pro"));
    // The older read is held until the change has been answered.
    server().scriptFault("GET", kPlanApi + "/me",
                         DevFault{.status = 200, .body = subscriptionReply("pro", "Pro", "active"), .gated = true});
    auto read = TestAwait::start(TestAwait::asInt(s->_refreshCurrent()));
    QTRY_COMPARE(server().heldAt("GET", kPlanApi + "/me"), 1);
    TestAwait::finish(action == "cancel" ? s->_cancel() : s->_subscribe(card(s, "free")->plan()));
    QTRY_COMPARE(banner(s), QString("Current plan: Free"));
    QVERIFY(!read->done);
    QCOMPARE(server().release("GET", kPlanApi + "/me"), 1);
    QTRY_VERIFY(read->done);
    QCOMPARE(card(s, "free")->button()->label(), QString("Current plan"));
    QTRY_COMPARE(banner(s), QString("Current plan: Free"));
  }

  void grid_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("599") << 599 << 1;
    QTest::newRow("600") << 600 << 2;
    QTest::newRow("899") << 899 << 2;
    QTest::newRow("900") << 900 << 3;
  }
  // Four plans: a part-filled last row keeps the card width; cards of a row share one height.
  void grid() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QJsonArray four;
    for (const auto& [id, features] : QList<QPair<QString, int>>{{"free", 1}, {"pro", 6}, {"elite", 2}, {"desk", 1}}) {
      QJsonArray list;
      for (int i = 0; i < features; ++i) list.append("Feature " + QString::number(i));
      four.append(QJsonObject{{"id", id}, {"name", id}, {"tagline", "t"}, {"monthlyUsd", id == "free" ? 0 : 5},
                              {"features", list}});
    }
    server().scriptFault("GET", kPlanApi + "/plans", DevFault{.status = 200, .body = replyBody(QJsonObject{{"data", four}})});
    SubscriptionScreen* s = openLoaded(width, 900);
    QCOMPARE(SubscriptionScreen::columnsFor(width), columns);
    QCOMPARE(s->columns(), columns);
    const QList<PlanCard*> cards = s->cards();
    QCOMPARE(cards.size(), 4);
    for (PlanCard* c : cards) QVERIFY2(qAbs(c->width() - cards[0]->width()) <= 1, "a card of another width");
    for (int i = 0; i < cards.size(); ++i) {
      const int row = i / columns;
      QCOMPARE(cards[i]->y(), cards[row * columns]->y());
      QCOMPARE(cards[i]->height(), cards[row * columns]->height());
      QCOMPARE(cards[i]->button()->geometry().bottom() - cards[i]->height(),
               cards[row * columns]->button()->geometry().bottom() - cards[row * columns]->height());
    }
    // Equal columns: the cards of a row take the width between them, a part-filled row no more.
    if (columns > 1) QVERIFY(qAbs(cards[0]->width() * columns - s->findChild<QWidget*>("planGrid")->width()) <= columns);

    // The window narrows across a threshold: the same cards move into the new rows.
    m_s->window.resize(width >= 900 ? 700 : 1000, 900);
    QTRY_COMPARE(s->columns(), width >= 900 ? 2 : 3);
    QCOMPARE(s->cards(), cards);
  }

  void referralTexts_data() {
    QTest::addColumn<int>("referrals");
    QTest::addColumn<int>("months");
    QTest::addColumn<QString>("invite");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("nobody yet, whatever the months") << 0 << 3 << "" << "No one yet"
                                                     << QString::fromUtf8("Join me on Tavlen and get a free month of "
                                                                          "Pro \u2014 use my code DARA-7K2Q");
    QTest::newRow("one and one") << 1 << 1 << "https://tavlen.example/i/DARA" << QString::fromUtf8("1 joined \u00B7 1 month earned")
                                 << "Join me on Tavlen and get a free month of Pro: https://tavlen.example/i/DARA\n"
                                    "(or enter code DARA-7K2Q at sign-up)";
    QTest::newRow("three and two") << 3 << 2 << "" << QString::fromUtf8("3 joined \u00B7 2 months earned")
                                   << QString::fromUtf8("Join me on Tavlen and get a free month of Pro \u2014 use my "
                                                        "code DARA-7K2Q");
    QTest::newRow("two and none") << 2 << 0 << "" << QString::fromUtf8("2 joined \u00B7 0 months earned")
                                  << QString::fromUtf8("Join me on Tavlen and get a free month of Pro \u2014 use my "
                                                       "code DARA-7K2Q");
  }
  void referralTexts() {
    QFETCH(int, referrals);
    QFETCH(int, months);
    QFETCH(QString, invite);
    QFETCH(QString, status);
    QFETCH(QString, text);
    const ReferralInfo r{"DARA-7K2Q", referrals, false, months, invite};
    QCOMPARE(ReferralCard::status(r), status);
    QCOMPARE(ReferralCard::inviteText(r), text);
  }

  // "••••••" and inert buttons until the summary is in; then the code, the figures and the copies.
  void referralCard() {
    // Held until the card has been looked at.
    server().scriptFault("GET", "/api/3001/user/referral", DevFault{.gated = true});
    SubscriptionScreen* s = open();
    QTRY_VERIFY(!s->isLoading() && s->findChild<ReferralCard*>());
    auto* card = s->findChild<ReferralCard*>();
    auto* copy = card->findChild<QAbstractButton*>("referralCopy");
    auto* share = card->findChild<QAbstractButton*>("referralShare");
    QCOMPARE(card->codeText(), QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022"));
    QVERIFY(!copy->isEnabled() && !share->isEnabled());
    QCOMPARE(card->statusText(), QString());
    QTRY_COMPARE(server().heldAt("GET", "/api/3001/user/referral"), 1);
    QCOMPARE(card->codeText(), QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022"));
    QCOMPARE(server().release("GET", "/api/3001/user/referral"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(s->referral().has_value(), 3000);
    QCOMPARE(card->codeText(), QString("DARA-7K2Q"));
    QCOMPARE(card->statusText(), QString::fromUtf8("3 joined \u00B7 1 month earned"));
    QVERIFY(copy->isEnabled() && share->isEnabled());
    QVERIFY(!card->findChild<QWidget*>("referralRedeemed")->isVisible());
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(Clipboard::text(), QString("DARA-7K2Q"));
    QCOMPARE(AppToast::currentText(), QString("Code copied"));
    QTest::mouseClick(share, Qt::LeftButton);
    QVERIFY(Clipboard::text().startsWith("Join me on Tavlen") && Clipboard::text().contains("DARA-7K2Q"));
    QCOMPARE(AppToast::currentText(), QString("Invite link copied"));
  }

  void failureView() {
    server().scriptFault("GET", kPlanApi + "/plans", DevFault{.status = 503, .body = "{}"});
    SubscriptionScreen* s = open();
    QTRY_VERIFY(!s->isLoading());
    auto* title = s->findChild<TextLabel*>("subscriptionError");
    auto* detail = s->findChild<TextLabel*>("subscriptionErrorDetail");
    QVERIFY(title && detail);
    QVERIFY(title->isVisible() && detail->isVisible());
    QCOMPARE(title->text(), QString("Could not load plans."));
    QCOMPARE(detail->text(), QString("Server returned 503."));
    QVERIFY(s->cards().isEmpty());
    QVERIFY(!s->findChild<QWidget*>("subscriptionNote")->isVisible());
    QTest::mouseClick(s->findChild<QAbstractButton*>("subscriptionRetry"), Qt::LeftButton);
    QTRY_COMPARE(s->cards().size(), 3);
    QTRY_VERIFY(s->findChild<QWidget*>("subscriptionNote")->isVisible());
    QVERIFY(!title->isVisible());
  }
};

TAVLEN_TEST(TestSubscriptionScreen);

#include "test_subscription_screen.moc"
