// Long lists size their rows from measured word widths and lay out only the rows in view: the
// measured line count must be the one the full layout gives, or a row would be cut or gape.
#include <QTest>

#include "screens/notifications_screen.h"
#include "test_main.h"
#include "ui/icons.h"
#include "ui/text_measure.h"
#include "widgets/support/ticket_thread.h"

namespace {
const QStringList kTexts = {
    "Short note.",
    "Your limit order filled at 64,210.50. The position is now half its size and its stop sits at the entry price, so "
    "the rest of the trade cannot lose.",
    "Still failing after attempt 7: the key is refused with \"invalid signature\" even though the allow-list holds our "
    "address and the clock is in sync.",
    "two  spaces   between words and a trailing space ",
    "first line\nsecond line that is a good deal longer than the first one and wraps",
    "averyveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordwithoutanyspaceinit and more",
    QString::fromUtf8("سلام، سفارش شما ثبت شد و به زودی بررسی می‌شود"),
    "\n\nblank lines first",
    // Breaks inside words, where a kerning pair can straddle the break.
    "see https://example.com/path/to/the-page?id=42&x=1 or and/or, T-Rex X-Ray re-Tweet Y-Wing W-Volt",
    "Really?Yes!No|maybe}then (open ( spaced ) close) [x] {y} 100% $5 12.5.3 a.2 b,3 c:4 d;5",
    "   leading spaces, a non\u00a0breaking space and \u201cquotes\u201d \u2018single\u2019 \u2026 \u20ac9",
    "fly off, fifty affine ffl office staff stuff; yf vf ff. Ty,Te To Va We Yo",
    "Still failing after attempt 1234: the key is refused with \"invalid signature\" even though the allow-list "
    "holds our address and the clock is in sync.",
};
}  // namespace

class TestRowMeasure : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void threadCountMatchesLayout() {
    TicketThreadModel model;
    QList<TicketMessage> messages;
    for (const QString& text : kTexts) {
      TicketMessage m;
      m.body = text;
      messages << m;
    }
    model.setMessages(messages);
    for (int width = 40; width <= 700; ++width)
      for (int row = 0; row < messages.size(); ++row) {
        const int measured = model.lineCount(row, width);
        const int laid = int(model.laid(row, width).lines.size());
        QVERIFY2(measured == laid, qPrintable(QString("row %1 at %2: measured %3, laid %4").arg(row).arg(width).arg(measured).arg(laid)));
      }
  }

  // Plain text is counted by the measure itself at any width a list would use: a resize must not
  // fall back to laying every row out.
  void plainTextIsCountedWithoutLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("order") << kTexts[1];
    QTest::newRow("support reply") << kTexts[2];
    QTest::newRow("breaks inside words") << kTexts[8];
    QTest::newRow("quotes and spaces") << kTexts[10];
  }
  void plainTextIsCountedWithoutLayout() {
    QFETCH(QString, text);
    const MeasuredParagraph measured(text, Fonts::ui(14));
    QVERIFY(measured.countable());
    for (int width = 200; width <= 700; ++width) QVERIFY2(measured.lineCount(width) >= 0, qPrintable(QString::number(width)));
  }

  void inboxCountMatchesLayout() {
    NotificationListModel model;
    QList<AppNotification> items;
    for (const QString& text : kTexts) {
      AppNotification n;
      n.id = QString::number(items.size());
      n.body = text;
      items << n;
    }
    for (int width = 40; width <= 700; width += 3) {
      model.setItems(items);  // a fresh model: the count is measured before any layout
      for (int row = 0; row < items.size(); ++row) {
        const int measured = model.bodyLineCount(row, width);
        const int laid = int(model.bodyLines(row, width).size());
        QVERIFY2(measured == laid, qPrintable(QString("row %1 at %2: measured %3, laid %4").arg(row).arg(width).arg(measured).arg(laid)));
      }
    }
  }
};

TAVLEN_TEST(TestRowMeasure);
#include "test_row_measure.moc"
