// The payment sheet: its countdown and amount texts, the pay view's rows and notice, the QR text,
// the copies, and the polls: a complete payment acted on once however many polls see it, an expiry
// that stops the timers, and a close while a poll is out that answers false and drops the answer.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "platform/clipboard.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/text_label.h"
#include "widgets/common/qr_code.h"
#include "widgets/subscription/crypto_payment_sheet.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

namespace {
const QString kInvoicePath = "/api/3009/subscription/crypto/invoice/inv-t";
const QDateTime kNow(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
const QString kPaidToast = QString::fromUtf8("Payment received \u2014 Pro is active \U0001F389");

CryptoInvoice invoice(InvoiceStatus status = InvoiceStatus::awaiting, double amount = 25, double received = 0,
                      std::optional<qint64> secondsLeft = 1800) {
  CryptoInvoice i;
  i.invoiceId = "inv-t";
  i.amountToken = amount;
  i.receivedToken = received;
  i.network = "TRON";
  i.address = "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE";
  i.paymentUri = "tron:TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE?token=USDT&amount=25";
  i.status = status;
  if (secondsLeft) i.expiresAt = kNow.addSecs(*secondsLeft).toLocalTime();
  return i;
}

// A status answer; id names the invoice it is about (an undefined value leaves the member out).
QByteArray invoiceReply(const QString& status, const QJsonValue& id = QString("inv-t")) {
  QJsonObject data{{"amountToken", 25},
                   {"receivedToken", status == "paid" ? 25 : 0},
                   {"network", "TRON"},
                   {"address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"},
                   {"status", status},
                   {"expiresAt", kNow.addSecs(1800).toString(Qt::ISODate)}};
  if (!id.isUndefined()) data.insert("invoiceId", id);
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

// The sheet shown over a window, signed in to the development back end, its answer awaited.
struct ShownSheet : SignedInWindow {
  int paid = 0;
  std::shared_ptr<TestAwait::Outcome<bool>> out;
  CryptoPaymentSheet* sheet = nullptr;

  explicit ShownSheet(CryptoInvoice i) : SignedInWindow(900, 900) {
    out = TestAwait::start(CryptoPaymentSheet::show(&window.root, std::move(i), [this] { ++paid; }, "Pro"));
    sheet = qobject_cast<CryptoPaymentSheet*>(window.overlays->topContent());
  }
  void poll() { TestAwait::start(TestAwait::asInt(sheet->_refresh())); }
};

QString labelText(QWidget* root, const QString& name) {
  if (auto* t = root->findChild<TextLabel*>(name)) return t->text();
  if (auto* l = root->findChild<QLabel*>(name)) return l->text();
  return "(missing " + name + ")";
}
}  // namespace

class TestCryptoPaymentSheet : public QObject {
  Q_OBJECT

 private:
  QDateTime m_clock;

 private Q_SLOTS:
  void init() {
    m_clock = kNow;
    CryptoPaymentSheet::setClockForTests([this] { return m_clock; });
  }
  void cleanup() { CryptoPaymentSheet::setClockForTests({}); }

  void countdown_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59:59") << qint64(3599) << "59:59";
    QTest::newRow("00:03") << qint64(3) << "00:03";
    QTest::newRow("09:05") << qint64(545) << "09:05";
    QTest::newRow("an hour and more") << qint64(3723) << "1:02:03";
    QTest::newRow("exactly an hour") << qint64(3600) << "1:00:00";
    QTest::newRow("none left") << qint64(0) << "00:00";
  }
  void countdown() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(CryptoPaymentSheet::_countdown(seconds), text);
  }

  void amount_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("a price") << 99.9 << "99.9";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("whole") << 10.0 << "10";
    QTest::newRow("25") << 25.0 << "25";
    QTest::newRow("rounded to six") << 0.1234567 << "0.123457";
    QTest::newRow("three decimals") << 1.125 << "1.125";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("hundreds keep their zeros") << 100.0 << "100";
    QTest::newRow("rounds up to a whole") << 2.9999999 << "3";
  }
  void amount() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(CryptoPaymentSheet::_amount(value), text);
  }

  // The countdown moves with the clock; at zero the awaiting invoice turns to the expired view
  // while polling goes on.
  void clockDrivesTheView() {
    CryptoPaymentSheet sheet(invoice(InvoiceStatus::awaiting, 25, 0, 3599), "Pro", {});
    sheet.resize(480, 900);
    sheet.QWidget::show();
    QVERIFY(sheet.isPolling() && sheet.isTicking());
    const QString waiting = QString::fromUtf8("Waiting for payment \u00B7 expires in ");
    QCOMPARE(labelText(&sheet, "paymentCountdown"), waiting + "59:59");
    m_clock = kNow.addSecs(3596);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(&sheet, "paymentCountdown"), waiting + "00:03", 2500);
    QVERIFY(!sheet.showsExpired());
    m_clock = kNow.addSecs(3600);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.findChild<QWidget*>("expiredView")->isVisible(), 2500);
    QVERIFY(sheet.isPolling());

    m_clock = kNow;
    CryptoPaymentSheet hours(invoice(InvoiceStatus::awaiting, 25, 0, 3723), "Pro", {});
    QCOMPARE(labelText(&hours, "paymentCountdown"), waiting + "1:02:03");
  }

  void views_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasExpiry");
    QTest::addColumn<bool>("expiredView");
    QTest::addColumn<bool>("timers");
    QTest::newRow("awaiting") << int(InvoiceStatus::awaiting) << true << false << true;
    QTest::newRow("awaiting without expiry") << int(InvoiceStatus::awaiting) << false << true << true;
    QTest::newRow("expired") << int(InvoiceStatus::expired) << true << true << false;
    QTest::newRow("paid: static") << int(InvoiceStatus::paid) << true << false << false;
    QTest::newRow("unknown: static") << int(InvoiceStatus::unknown) << true << false << false;
  }
  void views() {
    QFETCH(int, status);
    QFETCH(bool, hasExpiry);
    QFETCH(bool, expiredView);
    QFETCH(bool, timers);
    CryptoPaymentSheet sheet(invoice(InvoiceStatus(status), 25, 0, hasExpiry ? std::optional<qint64>(600) : std::nullopt),
                             "Pro", {});
    sheet.QWidget::show();
    QCOMPARE(sheet.showsExpired(), expiredView);
    QCOMPARE(sheet.findChild<QWidget*>("expiredView")->isVisible(), expiredView);
    QCOMPARE(sheet.findChild<QWidget*>("paymentView")->isVisible(), !expiredView);
    QCOMPARE(sheet.isPolling(), timers);
    QCOMPARE(sheet.isTicking(), timers);
  }

  void payRows_data() {
    QTest::addColumn<double>("received");
    QTest::addColumn<QString>("notice");  // empty: no notice
    QTest::newRow("nothing received") << 0.0 << "";
    QTest::newRow("part received") << 10.0 << "Received 10 of 25 USDT. Send the remaining 15 to the same address.";
    QTest::newRow("more than asked") << 30.0 << "Received 30 of 25 USDT. Send the remaining 0 to the same address.";
  }
  // The sheet names the billing it pays for and is as tall as the view it shows, not a fixed share
  // of a tall window, nor as tall as the payment view when it shows the short expired one.
  void titleAndHeight_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("close");
    QTest::newRow("payment view") << int(InvoiceStatus::awaiting) << "paymentClose";
    QTest::newRow("expired view") << int(InvoiceStatus::expired) << "expiredClose";
  }
  void titleAndHeight() {
    QFETCH(int, status);
    QFETCH(QString, close);
    SignedInWindow s(900, 1000);
    auto out = TestAwait::start(CryptoPaymentSheet::show(&s.window.root, invoice(InvoiceStatus(status), 99.9, 0), {},
                                                         "Pro", "Yearly"));
    auto* sheet = qobject_cast<CryptoPaymentSheet*>(s.window.overlays->topContent());
    QVERIFY(sheet);
    QCOMPARE(labelText(sheet, "paymentTitle"), QString("Pay for Pro · Yearly"));
    QCOMPARE(labelText(sheet, "paymentAmountRowValue"), QString("99.9 USDT"));
    QTRY_VERIFY(sheet->isVisible() && sheet->height() > 0);
    TestWait::laidOut();
    auto* button = sheet->findChild<QWidget*>(close);
    QVERIFY(button->isVisible());
    const int below = sheet->height() - (button->mapTo(sheet, QPoint(0, button->height())).y());
    QVERIFY2(below <= 40, qPrintable(QString::number(below) + " px of empty card under Close"));
    sheet->findChild<QAbstractButton*>(close)->click();
    QTRY_VERIFY(out->done);
  }

  void payRows() {
    QFETCH(double, received);
    QFETCH(QString, notice);
    TestWindow window(800, 900);
    CryptoPaymentSheet sheet(invoice(InvoiceStatus::awaiting, 25, received), "Pro", {}, &window.root);
    sheet.resize(480, 900);
    sheet.QWidget::show();
    QCOMPARE(labelText(&sheet, "paymentTitle"), QString("Pay for Pro"));
    QCOMPARE(labelText(&sheet, "paymentInstruction"),
             QString("Send exactly this amount in USDT on TRON. Any other coin or network will not arrive."));
    QCOMPARE(labelText(&sheet, "paymentAmountRowCaption"), QString("AMOUNT"));
    QCOMPARE(labelText(&sheet, "paymentAmountRowValue"), QString("25 USDT"));
    QCOMPARE(labelText(&sheet, "paymentAddressRowCaption"), QString("ADDRESS (TRON)"));
    QCOMPARE(labelText(&sheet, "paymentAddressRowValue"), invoice().address);
    auto* box = sheet.findChild<TintBox*>("paymentPartialNotice");
    QCOMPARE(box->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty()) QCOMPARE(box->text(), notice);

    sheet.findChild<QAbstractButton*>("paymentAmountRowCopy")->click();
    QCOMPARE(Clipboard::text(), QString("25"));
    QCOMPARE(AppToast::currentText(), QString("Amount copied"));
    sheet.findChild<QAbstractButton*>("paymentAddressRowCopy")->click();
    QCOMPARE(Clipboard::text(), invoice().address);
    // Marked for clipboard managers as a secret.
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    QCOMPARE(AppToast::currentText(), QString("Payment address copied"));
  }

  // An invoice that came without its amount shows a dash for it, offers no amount to copy and no
  // link that prefills one, and asks for no remaining amount it cannot work out.
  void anAmountNotGivenShowsADash() {
    TestWindow window(800, 900);
    CryptoInvoice i = invoice(InvoiceStatus::awaiting, 25, 10);
    i.amountToken.reset();
    CryptoPaymentSheet sheet(i, "Pro", {}, &window.root);
    sheet.resize(480, 900);
    sheet.QWidget::show();
    const QString dash = QString::fromUtf8("\u2014");
    QCOMPARE(labelText(&sheet, "paymentAmountRowValue"), dash + " USDT");
    QVERIFY(!sheet.findChild<QAbstractButton*>("paymentAmountRowCopy")->isEnabled());
    QVERIFY(!sheet.qrPrefills());
    QCOMPARE(sheet.findChild<TintBox*>("paymentPartialNotice")->text(),
             "Received 10 of " + dash + " USDT. Send the remaining " + dash + " to the same address.");
  }

  // The code holds the payment link only when the link asks for what the sheet shows; otherwise
  // it holds the shown address and the sheet says nothing is prefilled.
  void qrText_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("link");
    const QString a = invoice().address;
    QTest::newRow("the link as shown") << invoice().paymentUri << true;
    QTest::newRow("the amount written longer") << "tron:" + a + "?token=USDT&amount=25.000" << true;
    QTest::newRow("no token named") << "tron:" + a + "?amount=25" << true;
    QTest::newRow("no link") << "" << false;
    QTest::newRow("another address") << "tron:TXYZ2khEsLJW1ChVWFMSMeRDow5KcbLSE?token=USDT&amount=25" << false;
    QTest::newRow("another amount") << "tron:" + a + "?token=USDT&amount=250" << false;
    QTest::newRow("a hair more") << "tron:" + a + "?token=USDT&amount=25.0000001" << false;
    QTest::newRow("no amount") << "tron:" + a + "?token=USDT" << false;
    QTest::newRow("an amount that is no number") << "tron:" + a + "?token=USDT&amount=2e1" << false;
    QTest::newRow("another token") << "tron:" + a + "?token=TRX&amount=25" << false;
    QTest::newRow("a hidden character") << "tron:" + a + QChar(0x202E) + "?token=USDT&amount=25" << false;
    QTest::newRow("the address elsewhere") << "tron://" + a + "?token=USDT&amount=25" << false;
  }
  void qrText() {
    QFETCH(QString, uri);
    QFETCH(bool, link);
    CryptoInvoice i = invoice();
    i.paymentUri = uri;
    ShownSheet t(i);
    QCOMPARE(t.sheet->qrText(), link ? uri : i.address);
    QCOMPARE(t.sheet->findChild<QrCodeView*>("paymentQrCode")->text(), link ? uri : i.address);
    QCOMPARE(t.sheet->findChild<QrTile*>("paymentQr")->width(), CryptoPaymentSheet::kQrSide + 16);
    QCOMPARE(t.sheet->findChild<QWidget*>("paymentQrNote")->isVisible(), !link);
  }

  // The development back end's switch for a link that differs from its invoice.
  void aMismatchingLinkFromTheBackEnd() {
    SignedInWindow s;
    s.dev->state().mismatchedPaymentUri = true;
    const auto started = TestAwait::finish(SubscriptionService().cryptoCheckout("pro", "month"));
    QVERIFY(started.first);
    QVERIFY(!started.first->paymentUri.contains(started.first->address));
    CryptoPaymentSheet sheet(*started.first, "Pro", {});
    QCOMPARE(sheet.qrText(), started.first->address);
  }

  // Two polls out at once both answer paid: onPaid, the greeting and the close happen once.
  void twoPaidPollsCloseOnce() {
    ShownSheet t(invoice());
    QVERIFY(t.sheet);
    // Both held until both are out.
    t.dev->scriptFault("GET", kInvoicePath,
                       DevFault{.status = 200, .body = invoiceReply("paid"), .times = 2, .gated = true});
    t.poll();
    t.poll();
    QTRY_COMPARE(t.dev->heldAt("GET", kInvoicePath), 2);
    QCOMPARE(t.dev->release("GET", kInvoicePath), 2);
    QTRY_VERIFY(t.out->done);
    QCOMPARE(t.out->value, std::optional<bool>(true));
    QVERIFY(TestWait::noRequestOut());  // the second answer has come
    QCOMPARE(t.dev.sent(kInvoicePath), 2);
    QCOMPARE(t.paid, 1);
    QCOMPARE(AppToast::currentText(), kPaidToast);
    QCOMPARE(t.window.overlays->count(), 0);
  }

  // A status answer about another invoice, or about none, is not this invoice's: whatever it says,
  // nothing is greeted, the shown invoice stays and polling goes on.
  void answerForAnotherInvoice_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QJsonValue>("id");
    QTest::newRow("another invoice paid") << "paid" << QJsonValue("inv-other");
    QTest::newRow("another invoice expired") << "expired" << QJsonValue("inv-other");
    QTest::newRow("no id, paid") << "paid" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("empty id, paid") << "paid" << QJsonValue("");
    QTest::newRow("null id, settled") << "settled" << QJsonValue(QJsonValue::Null);
  }
  void answerForAnotherInvoice() {
    QFETCH(QString, status);
    QFETCH(QJsonValue, id);
    ShownSheet t(invoice(InvoiceStatus::awaiting, 25, 10));
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply(status, id)});
    TestAwait::finish(t.sheet->_refresh());
    QCOMPARE(t.dev.sent(kInvoicePath), 1);
    QCOMPARE(t.paid, 0);
    QVERIFY(!t.out->done);
    QVERIFY(!AppToast::isShowing());
    QCOMPARE(t.sheet->invoice().invoiceId, QString("inv-t"));
    QCOMPARE(t.sheet->invoice().receivedToken, 10.0);
    QVERIFY(t.sheet->isPolling() && t.sheet->isTicking());
    QVERIFY(!t.sheet->showsExpired());

    // Its own invoice's answer still counts.
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("paid")});
    TestAwait::finish(t.sheet->_refresh());
    QTRY_VERIFY(t.out->done);
    QCOMPARE(t.out->value, std::optional<bool>(true));
    QCOMPARE(t.paid, 1);
  }

  // An expired answer stops both timers and shows the expired view; the sheet stays open.
  void expiredPollStops() {
    ShownSheet t(invoice());
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("expired")});
    TestAwait::finish(t.sheet->_refresh());
    QVERIFY(!t.sheet->isPolling() && !t.sheet->isTicking());
    QVERIFY(t.sheet->findChild<QWidget*>("expiredView")->isVisible());
    QVERIFY(!t.out->done);
    t.sheet->findChild<QAbstractButton*>("expiredClose")->click();
    QTRY_VERIFY(t.out->done);
    QCOMPARE(t.out->value, std::optional<bool>(false));
  }

  // A slow poll answers after a later one was shown: its older status does not bring the
  // payment view back over the expired one.
  void olderPollAnswerDropped() {
    ShownSheet t(invoice());
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("awaiting"), .gated = true});
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("expired")});
    t.poll();
    QTRY_COMPARE(t.dev.sent(kInvoicePath), 1);
    TestAwait::finish(t.sheet->_refresh());
    QCOMPARE(t.sheet->invoice().status, InvoiceStatus::expired);
    t.dev->releaseHeld();
    QVERIFY(TestWait::noRequestOut());  // the held answer has come
    QTest::qWait(0);
    QCOMPARE(t.sheet->invoice().status, InvoiceStatus::expired);
    QVERIFY(t.sheet->findChild<QWidget*>("expiredView")->isVisible());
  }

  // "Close" while a poll is out: the sheet answers false and the late paid answer is dropped.
  void closeDuringPoll() {
    ShownSheet t(invoice());
    // The poll's paid answer is held until the sheet has closed.
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("paid"), .gated = true});
    t.poll();
    QTRY_COMPARE(t.dev->heldAt("GET", kInvoicePath), 1);
    t.sheet->findChild<QAbstractButton*>("paymentClose")->click();
    QTRY_VERIFY(t.out->done);
    QCOMPARE(t.out->value, std::optional<bool>(false));
    t.dev->release("GET", kInvoicePath);
    QVERIFY(TestWait::noRequestOut());  // the late paid answer has come
    QTest::qWait(0);
    QCOMPARE(t.paid, 0);
    QVERIFY(!AppToast::isShowing());
  }

  // An address with a hidden character is drawn with it marked and cannot be copied; a fresh
  // reading with a clean address can.
  void hiddenCharacterAddress() {
    CryptoInvoice marked = invoice();
    marked.address = QString::fromUtf8("TQn9Y2khEsLJW1ChVWFMSMe\u202eRDow5KcbLSE");
    marked.paymentUri.clear();
    ShownSheet t(marked);
    auto* copy = t.sheet->findChild<QAbstractButton*>("paymentAddressRowCopy");
    QVERIFY(!copy->isEnabled());
    QVERIFY(!labelText(t.sheet, "paymentAddressRowValue").contains(QChar(0x202e)));
    QVERIFY(!t.sheet->qrText().contains(QChar(0x202e)));
    Clipboard::copy("before");
    copy->click();
    QCOMPARE(Clipboard::text(), QString("before"));

    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 200, .body = invoiceReply("awaiting")});
    TestAwait::finish(t.sheet->_refresh());
    QVERIFY(copy->isEnabled());
    copy->click();
    QCOMPARE(Clipboard::text(), invoice().address);
  }

  // A failed poll shows nothing and keeps the invoice and the timers.
  void failedPollChangesNothing() {
    ShownSheet t(invoice(InvoiceStatus::awaiting, 25, 10));
    t.dev->scriptFault("GET", kInvoicePath, DevFault{.status = 500, .body = "{}"});
    TestAwait::finish(t.sheet->_refresh());
    QCOMPARE(t.sheet->invoice().receivedToken, 10.0);
    QVERIFY(t.sheet->isPolling());
    QVERIFY(!AppToast::isShowing());
  }
};

TAVLEN_TEST(TestCryptoPaymentSheet);

#include "test_crypto_payment_sheet.moc"
