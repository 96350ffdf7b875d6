// The delivery preferences dialog against the development back end: what it reads, what its
// controls change and what "Save" sends.
#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "services/auth_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/spinner.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/signals/signal_subscription_dialog.h"

namespace {
// One path serves both sides: faults are scripted on it for the dialog's read, and saved() takes
// the body of the last request sent to it.
const QString kSubscriptionPath = "/api/3011/signals/subscription";

// Each option pairs an id with its label. The third id has a label of its own, while a stored id
// such as "user:gone" matches no option and so gets no chip.
QList<StrategyOption> deliveryOptions() {
  return {{"trend_pullback", "trend_pullback"}, {"breakout_retest", "breakout_retest"}, {"user:us-1", "Oversold bounce"}};
}
}  // namespace

// Every slot works against a fresh SignedInWindow, and each dialog it opens is parented to that
// window's root.
class TestSignalDelivery : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  // Waits up to 5000 ms for the read to end. On a timeout it returns nullptr, so the caller's
  // QVERIFY(d) fails instead of going on against a dialog still loading.
  SignalSubscriptionDialog* open() {
    auto* d = new SignalSubscriptionDialog(deliveryOptions(), &m_s->window.root);
    d->QWidget::show();
    if (!TestWait::until([d] { return !d->isLoading(); }, 5000)) return nullptr;
    return d;
  }
  // Callers only use this once saving has ended, so the last request on the path is the save. A
  // body that is not JSON parses to an empty object.
  QJsonObject saved() {
    return QJsonDocument::fromJson(m_s->dev.server().lastRequest(kSubscriptionPath).body).object();
  }

 private Q_SLOTS:
  // Each test function gets a new window, and the dev back end it reaches comes with it, so
  // scripted faults and logged requests start afresh.
  void init() { m_s = std::make_unique<SignedInWindow>(); }
  void cleanup() { m_s.reset(); }

  void symbols_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("symbols");
    // Commas and any run of spaces split, and each piece is uppercased: "btc, eth  sol" gives BTC,
    // ETH, SOL.
    QTest::newRow("commas and runs of spaces") << "btc, eth  sol" << QStringList{"BTC", "ETH", "SOL"};
    // Separators alone leave no symbol, so the result is an empty list.
    QTest::newRow("only separators") << " ,, ,  " << QStringList{};
    // A tab splits too, and the repeated "btc" is kept, giving BTC, BTC, ETH.
    QTest::newRow("duplicates stay, tabs split") << "btc btc\tEth" << QStringList{"BTC", "BTC", "ETH"};
  }
  void symbols() {
    QFETCH(QString, typed);
    QTEST(SignalSubscriptionDialog::_symbols(typed), "symbols");
  }

  // A stored strategy no chip shows is sent back; a floor above 1 reads as its own percentage.
  void keepsWhatItCannotShow() {
    // The stored floor of 1.5 lies above the slider's range, and "user:gone" has no chip.
    m_s->dev.server().scriptFault("GET", kSubscriptionPath,
                                DevFault{.status = 200, .body = R"({"data":{"enabled":true,"symbols":["BTC","ETH"],
                                  "strategies":["user:gone","trend_pullback"],"minConfidence":1.5}})"});
    SignalSubscriptionDialog* d = open();
    QVERIFY(d);
    // 1.5 reads as 150%, while the slider can only sit at its maximum.
    QCOMPARE(d->confidenceText(), QString("MINIMUM CONFIDENCE · 150%"));
    QCOMPARE(d->confidenceSlider()->value(), d->confidenceSlider()->maximum());
    QCOMPARE(d->assetsField()->text(), QString("BTC, ETH"));
    // Chip 0 is trend_pullback, which is stored, so it starts selected. Chip 1 is breakout_retest,
    // which is not, so it starts unselected.
    QVERIFY(d->strategyChips()[0]->isSelected());
    QVERIFY(!d->strategyChips()[1]->isSelected());
    d->strategyChips()[1]->click();
    QVERIFY(d->strategyChips()[1]->isSelected());
    d->strategyChips()[0]->click();
    // The hidden "user:gone" keeps its place in front. Clicking chip 1 then chip 0 swaps
    // trend_pullback for breakout_retest.
    QCOMPARE(d->editing().strategies, (QStringList{"user:gone", "breakout_retest"}));
    d->assetsField()->setText("sol,  doge");
    d->_save();
    QTRY_VERIFY(!d->isSaving());
    const QJsonObject body = saved();
    QCOMPARE(body.value("strategies").toArray(), (QJsonArray{"user:gone", "breakout_retest"}));
    QCOMPARE(body.value("symbols").toArray(), (QJsonArray{"SOL", "DOGE"}));
    // The slider was never moved, so the stored 1.5 goes back as it came, not cut to the slider's
    // maximum.
    QCOMPARE(body.value("minConfidence").toDouble(), 1.5);
  }

  // While the preferences are read the dialog holds the spinner alone: no title, no close icon, no
  // control that would act on defaults the answer is about to replace.
  void loadingShowsOnlyTheSpinner() {
    // Held until the dialog has been looked at.
    m_s->dev.server().scriptFault("GET", kSubscriptionPath, DevFault{.gated = true});
    // The read is gated, so the dialog stays in loading for as long as its children are inspected.
    auto* d = new SignalSubscriptionDialog(deliveryOptions(), &m_s->window.root);
    d->QWidget::show();
    QVERIFY(d->isLoading());
    QStringList shown;
    // Each visible widget other than a spinner is listed by class and object name, so a failure
    // names what showed.
    for (QWidget* w : d->findChildren<QWidget*>())
      if (w->isVisibleTo(d) && !qobject_cast<Spinner*>(w)) shown << w->metaObject()->className() + (":" + w->objectName());
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(", ")));
    QVERIFY(d->findChild<Spinner*>(QString(), Qt::FindDirectChildrenOnly)->isVisibleTo(d));
    // Releases only after the request is held at the back end, so exactly one request is let
    // through.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSubscriptionPath), 1);
    QVERIFY(d->isLoading());
    QCOMPARE(m_s->dev.server().release("GET", kSubscriptionPath), 1);
    QTRY_VERIFY(!d->isLoading());
    QVERIFY(!d->findChild<Spinner*>(QString(), Qt::FindDirectChildrenOnly)->isVisibleTo(d));
    QVERIFY(d->findChild<QWidget*>("subscriptionClose")->isVisibleTo(d));
    bool titled = false;
    for (QLabel* l : d->findChildren<QLabel*>()) titled |= l->text() == "Signal delivery" && l->isVisibleTo(d);
    QVERIFY(titled);
  }

  // The strategy chips wrap at their own widths: with every demo choice, none is cut short.
  void chipsKeepTheirLabels() {
    // Six long labels are more than one row holds, so the chips must wrap.
    const QList<StrategyOption> options{{"trend_pullback", "trend_pullback"}, {"breakout_retest", "breakout_retest"},
                                        {"range_reversal", "range_reversal"}, {"momentum_burst", "momentum_burst"},
                                        {"user:us-1", "Oversold bounce"}, {"user:us-2", "FVG reclaim short"}};
    auto* d = new SignalSubscriptionDialog(options, &m_s->window.root);
    d->QWidget::show();
    QTRY_VERIFY(!d->isLoading());
    // The dialog is sized and events are processed so that chip geometry is settled before widths
    // and y positions are read.
    d->adjustSize();
    QApplication::processEvents();
    int rows = 0, lastY = -1;
    for (Chip* chip : d->strategyChips()) {
      QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->label()));
      // A new row is counted each time a chip's y differs from the chip before it.
      if (chip->y() != lastY) ++rows;
      lastY = chip->y();
    }
    QVERIFY(rows > 1);
  }

  // The slider sets the floor in steps of 0.05; the paper note follows its switch at once.
  void controls() {
    SignalSubscriptionDialog* d = open();
    QVERIFY(d);
    QCOMPARE(d->confidenceText(), QString("MINIMUM CONFIDENCE · 60%"));
    // The slider works in steps of 0.05, so step 15 sets the floor to 15 × 0.05 = 0.75.
    d->confidenceSlider()->setValue(15);
    QCOMPARE(d->editing().minConfidence, 0.75);
    QCOMPARE(d->confidenceText(), QString("MINIMUM CONFIDENCE · 75%"));
    auto* note = d->findChild<QWidget*>("subscriptionMirrorNote");
    const QString before = qobject_cast<QLabel*>(note)->text();
    d->findChild<QAbstractButton*>("subscriptionMirror")->click();
    QVERIFY(d->editing().mirrorToMyPaper);
    QVERIFY(qobject_cast<QLabel*>(note)->text() != before);
    d->_save();
    // The dialog may close once saved. When no dialog is found under the root, the wait ends
    // without touching d.
    QTRY_VERIFY(!m_s->window.root.findChild<SignalSubscriptionDialog*>() || !d->isSaving());
    QCOMPARE(saved().value("minConfidence").toDouble(), 0.75);
    QCOMPARE(saved().value("mirrorToMyPaper").toBool(), true);
  }

  // Preferences that could not be read are not drawn as defaults: the failure shows with Retry
  // and there is no Save (it would overwrite what the user stored with the defaults) until a read
  // answers; Retry then shows what is stored.
  void unreadOffersRetryNotSave_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Three failed reads: an HTTP 500, truncated JSON, and a data field that is an array.
    QTest::newRow("refused") << 500 << QByteArray("{}");
    QTest::newRow("malformed 200") << 200 << QByteArray("{\"data\":");
    QTest::newRow("payload not an object") << 200 << QByteArray(R"({"data":[1,2]})");
  }
  void unreadOffersRetryNotSave() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_s->dev.server().scriptFault("GET", kSubscriptionPath, DevFault{.status = status, .body = body});
    SignalSubscriptionDialog* d = open();
    QVERIFY(d);
    QVERIFY(d->isFailed());
    auto* text = d->findChild<QLabel*>("subscriptionLoadError");
    QVERIFY(text && text->isVisibleTo(d));
    QCOMPARE(text->text(), QString("Could not load your preferences."));
    for (const char* control : {"subscriptionSave", "subscriptionEnabled", "subscriptionConfidenceSlider"})
      QVERIFY2(!d->findChild<QWidget*>(control)->isVisibleTo(d), control);
    QVERIFY(d->findChild<QWidget*>("subscriptionClose")->isVisibleTo(d));
    // Save is called directly while its button is hidden. No saving starts, and the request log
    // must hold no PUT.
    d->_save();
    QVERIFY(!d->isSaving());
    for (const DevRequest& r : m_s->dev.server().requests()) QVERIFY2(r.method != "PUT", qPrintable(r.path));

    auto* retry = d->findChild<QAbstractButton*>("subscriptionLoadRetry");
    QVERIFY(retry && retry->isVisibleTo(d));
    // The retried read gets the back end's own answer, which the 60% default below shows.
    retry->click();
    QTRY_VERIFY(!d->isLoading());
    QVERIFY(!d->isFailed());
    QVERIFY(!text->isVisibleTo(d));
    QVERIFY(d->findChild<QWidget*>("subscriptionSave")->isVisibleTo(d));
    QCOMPARE(d->confidenceText(), QString("MINIMUM CONFIDENCE · 60%"));
    // The dialog may be deleted once it has saved, so the wait checks it through a QPointer that
    // goes null.
    QPointer<SignalSubscriptionDialog> alive(d);
    d->_save();
    QTRY_VERIFY(!alive || !alive->isSaving());
    QCOMPARE(saved().value("minConfidence").toDouble(), 0.6);
  }
};

TAVLEN_TEST(TestSignalDelivery);
#include "test_signal_delivery.moc"
