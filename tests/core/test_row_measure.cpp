// Long lists size their rows from measured word widths and lay out only the rows in view: the
// measured line count must be the one the full layout gives, or a row would be cut or gape.
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

#include "screens/notifications_screen.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/card_list.h"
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
    // Signs before currency signs, and every kind of line break.
    "Refunded +$50 and -\u20ac12.50, fee +$0.30\u2028second line\r\nthird line\rfourth\u2029fifth",
};

// A long thread as the ticket page shows it: many lengths and words, some right to left, some in
// two paragraphs, so estimates miss the exact heights here and there.
QList<TicketMessage> longThread(int count) {
  QList<TicketMessage> thread;
  QRandomGenerator g(7);
  for (int i = 0; i < count; ++i) {
    QStringList words{QString("Attempt %1:").arg(i)};
    const int n = i % 5 ? 4 + int(g.bounded(70)) : 1 + int(g.bounded(3));
    for (int w = 0; w < n; ++w) words << kTexts[g.bounded(int(kTexts.size()))].section(' ', 0, int(g.bounded(3)));
    TicketMessage m;
    m.sender = i % 3 ? "user" : "support";
    m.authorName = "Mina";
    m.body = i % 11 == 0 ? kTexts[6] + " " + kTexts[6] : words.join(' ');
    if (i % 7 == 0) m.body += "\n" + kTexts[2];
    thread << m;
  }
  return thread;
}

// The thread's list as the ticket page sets it up, opened on a long thread and scrolled to its
// end as the page does, its first frame painted. Every paint of the list is checked: the rows it
// shows must be as high as a full layout of their text (done on a copy of the thread, so checking
// measures nothing in the list itself).
struct OpenThread : QObject {
  TicketThreadModel model;
  TicketThreadModel reference;
  QListView view;
  TicketMessageDelegate* delegate = new TicketMessageDelegate(&view);
  QStringList faults;
  int paints = 0;

  explicit OpenThread(int count = 2000) {
    delegate->setWindowWidth(900);
    setUpCardList(&view, &model, delegate);
    view.resize(900, 600);
    view.show();
    view.viewport()->installEventFilter(this);
    [&] { QVERIFY(QTest::qWaitForWindowExposed(&view)); }();
    const QList<TicketMessage> thread = longThread(count);
    reference.setMessages(thread);
    paints = 0;
    model.setMessages(thread);
    view.scrollToBottom();
    QCoreApplication::processEvents();
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      faults << inexactInView();
    }
    return false;
  }
  QScrollBar* bar() const { return view.verticalScrollBar(); }
  int textWidth(int row) const { return delegate->textWidth(view.visualRect(model.index(row)).width()); }
  int exactHeight(int row) const { return delegate->rowHeight(int(reference.laid(row, textWidth(row)).lines.size())); }
  QStringList inexactInView() const {
    QStringList wrong;
    for (int row = 0; row < model.rowCount(); ++row) {
      const QRect rect = view.visualRect(model.index(row));
      if (rect.intersects(view.viewport()->rect()) && rect.height() != exactHeight(row))
        wrong << QString("row %1: %2, laid out %3").arg(row).arg(rect.height()).arg(exactHeight(row));
    }
    return wrong;
  }
  // Every frame so far showed its rows exact.
  void verifyPaintedExact() const {
    QVERIFY(paints > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
  }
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

  // A message wraps as every wrapping text does: a sign stays with the currency sign after it at
  // every width, and each kind of line break starts a line.
  void threadLinesKeepSignsWithFiguresAndEveryBreak() {
    TicketThreadModel model;
    TicketMessage m;
    m.body = kTexts.last();
    model.setMessages({m});
    for (int width = 40; width <= 700; ++width) {
      const QStringList lines = model.laid(0, width).lines;
      for (const QString& line : lines)
        QVERIFY2(!line.trimmed().endsWith(u'+') && !line.trimmed().endsWith(u'-') && !line.contains(QChar(0x2060)),
                 qPrintable(QString("at %1: %2").arg(width).arg(lines.join(" | "))));
      QVERIFY2(lines.size() >= 5, qPrintable(QString::number(width)));
      QCOMPARE(lines.last(), QString("fifth"));
    }
    const QStringList wide{"Refunded +$50 and -\u20ac12.50, fee +$0.30", "second line", "third line", "fourth", "fifth"};
    QCOMPARE(model.laid(0, 2000).lines, wide);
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

  // A long thread opens at its end with only the rows near the view measured; the rest are sized
  // from the event loop. The last message shows whole and at its exact height at once, and the
  // measuring after it leaves the view at the end.
  void aLongThreadOpensAtItsEndExactly() {
    OpenThread t;
    t.verifyPaintedExact();
    QVERIFY(t.delegate->sizer().measuring());
    const int last = t.model.rowCount() - 1;
    QVERIFY(t.model.estimated(0, t.textWidth(0)));
    QCOMPARE(t.bar()->value(), t.bar()->maximum());
    const QRect lastRect = t.view.visualRect(t.model.index(last));
    QCOMPARE(lastRect.height(), t.exactHeight(last));
    QVERIFY(lastRect.top() >= 0 && lastRect.bottom() < t.view.viewport()->height());

    // Measuring them all is a few seconds of work for the processor, which a loaded machine spreads
    // over many times that: the limit only stops a measuring that never ends.
    QTRY_VERIFY_WITH_TIMEOUT(!t.delegate->sizer().measuring(), TestTiming::held(120000));
    QCOMPARE(t.bar()->value(), t.bar()->maximum());
    QCOMPARE(t.view.visualRect(t.model.index(last)), lastRect);
    for (int row = 0; row <= last; ++row) QVERIFY(!t.model.estimated(row, t.textWidth(row)));
    for (int row = 0; row <= last; row += 97) QCOMPARE(t.view.visualRect(t.model.index(row)).height(), t.exactHeight(row));
    t.verifyPaintedExact();
  }

  // Scrolling to rows still at their estimate measures them before they are painted.
  void scrollingToRowsNotYetMeasuredShowsThemExact() {
    OpenThread t;
    QVERIFY(t.model.estimated(0, t.textWidth(0)));
    t.paints = 0;
    t.view.scrollToTop();
    QCoreApplication::processEvents();
    QCOMPARE(t.bar()->value(), 0);
    QCOMPARE(t.view.visualRect(t.model.index(0)).top(), 0);
    t.verifyPaintedExact();
    QVERIFY(t.delegate->sizer().measuring());
  }

  // Rows measured in the background are laid out every few slices; one whose new height is not laid
  // out yet is laid out before a scroll shows it.
  void aRowMeasuredButNotYetLaidOutShowsExact() {
    OpenThread t;
    const int width = t.textWidth(0);
    // Such a row among others measured, so that showing it brings no row at its estimate into view.
    const auto waiting = [&] {
      const auto measured = [&](int row) { return row >= 0 && !t.model.estimated(row, width); };
      for (int row = t.model.rowCount() - 20; row >= 8; --row) {
        bool around = true;
        for (int near = row - 8; near <= row + 8 && around; ++near) around = measured(near);
        if (around && t.model.givenLines(row, width) != t.model.lineCount(row, width)) return row;
      }
      return -1;
    };
    int row = waiting();
    for (int pass = 0; pass < 500 && row < 0 && t.delegate->sizer().measuring(); ++pass) {
      QCoreApplication::processEvents();
      row = waiting();
    }
    QVERIFY(row >= 0);
    t.paints = 0;
    t.view.scrollTo(t.model.index(row), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    t.verifyPaintedExact();
  }

  // The background measuring changes the heights of rows above the view; the row at the top of the
  // view stays where it is, also through a layout of the list's own (the page lays it out again
  // when the window is resized) while new heights wait to be laid out.
  void theRowAtTheTopStaysWhileRowsAreMeasured() {
    OpenThread t;
    const QModelIndex anchor = t.model.index(1000);
    t.view.scrollTo(anchor, QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const int top = t.view.visualRect(anchor).top();
    QVERIFY(t.delegate->sizer().measuring());
    const int width = t.textWidth(0);
    const auto waitingAbove = [&] {
      for (int row = 999; row >= 0; --row)
        if (!t.model.estimated(row, width) && t.model.givenLines(row, width) != t.model.lineCount(row, width)) return true;
      return false;
    };
    for (int pass = 0; pass < 500 && !waitingAbove() && t.delegate->sizer().measuring(); ++pass) QCoreApplication::processEvents();
    QVERIFY(waitingAbove());
    t.view.doItemsLayout();
    QCOMPARE(t.view.visualRect(anchor).top(), top);
    // Measuring them all is a few seconds of work for the processor, which a loaded machine spreads
    // over many times that: the limit only stops a measuring that never ends.
    QTRY_VERIFY_WITH_TIMEOUT(!t.delegate->sizer().measuring(), TestTiming::held(120000));
    QCOMPARE(t.view.visualRect(anchor).top(), top);
    QVERIFY(t.bar()->value() < t.bar()->maximum());
    t.verifyPaintedExact();
  }
};

TAVLEN_TEST(TestRowMeasure);
#include "test_row_measure.moc"
