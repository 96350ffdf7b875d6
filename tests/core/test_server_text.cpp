// Text from the server as the screen draws it: no explicit bidi control survives, a text that can
// reorder is its own isolated run, and natural right-to-left text reads as written.
#include <QFontMetrics>
#include <QTest>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <numeric>
#include <limits>

#include <QApplication>
#include <QImage>

#include "services/user_strategy.h"
#include "test_main.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/elided_label.h"
#include "widgets/exchange/allocation_donut.h"
#include "widgets/exchange/asset_picker_dialog.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/history/trade_recap.h"
#include "widgets/history/trader_card.h"
#include "widgets/markets/quick_alert_dialog.h"
#include "widgets/news/news_tile.h"
#include "widgets/signals/signal_card.h"
#include "widgets/signals/signal_filter_sheet.h"
#include "widgets/signals/signal_scoreboard.h"
#include "widgets/subscription/crypto_payment_sheet.h"

namespace {
const QChar kFsi(0x2068), kPdi(0x2069), kRli(0x2067), kLri(0x2066), kRlo(0x202E), kLre(0x202A), kPdf(0x202C);
const QString kPersian = QString::fromUtf8("سلام دنیا");
// "I want" with its zero-width non-joiner, which Persian needs.
const QString kPersianZwnj = QString::fromUtf8("می\u200cخواهم");

QString isolated(const QString& s) { return kFsi + s + kPdi; }

// A view built around one text from the server, where the text stands in as many places as the
// view draws it.
using MakeView = std::function<QWidget*(const QString& text)>;

// The view as the screen shows it, at a fixed size.
QImage drawn(QWidget* w, QSize size) {
  w->resize(size);
  w->show();
  QApplication::processEvents();
  return w->grab().toImage();
}

// The accessible names and tooltips of the view and all it holds.
QStringList spokenTexts(const QWidget* w) {
  QStringList out{w->accessibleName(), w->toolTip()};
  for (const QWidget* c : w->findChildren<QWidget*>()) out << c->accessibleName() << c->toolTip();
  return out;
}

// Where each character is drawn in a left-to-right line: its left edge.
QList<qreal> leftEdges(const QString& text) {
  QTextLayout layout(text);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  QList<qreal> edges;
  for (int i = 0; i < text.size(); ++i) edges.append(std::min(line.cursorToX(i), line.cursorToX(i + 1)));
  return edges;
}
}  // namespace

class ServerTextTest : public QObject {
  Q_OBJECT

 private slots:
  void cleaned_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Exchange API key rejected" << "Exchange API key rejected";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("right-to-left override") << "invoice" + QString(kRlo) + "fdp.exe" << "invoicefdp.exe";
    QTest::newRow("every embedding and override")
        << QString(kLre) + "a" + QChar(0x202B) + "b" + kPdf + "c" + QChar(0x202D) + "d" + kRlo + "e" << "abcde";
    QTest::newRow("isolate never closed") << "a" + QString(kRli) + "b" << "ab";
    QTest::newRow("isolate never opened") << "a" + QString(kPdi) + "b" << "ab";
    QTest::newRow("isolate closed on the next line") << "a" + QString(kLri) + "b\nc" + kPdi << "ab\nc";
    QTest::newRow("paired isolate kept, text isolated")
        << "a" + QString(kRli) + "b" + kPdi + "c" << isolated("a" + QString(kRli) + "b" + kPdi + "c");
    QTest::newRow("zero-width characters kept") << QString::fromUtf8("a\u200bb\u200dc\ufeff") << QString::fromUtf8("a\u200bb\u200dc\ufeff");
    QTest::newRow("Persian") << kPersian << isolated(kPersian);
    QTest::newRow("Persian with its non-joiner") << kPersianZwnj << isolated(kPersianZwnj);
    QTest::newRow("mixed") << "BTC " + kPersian + " 2026" << isolated("BTC " + kPersian + " 2026");
    QTest::newRow("mixed with an override") << QString(kRlo) + kPersian + " abc" << isolated(kPersian + " abc");
    QTest::newRow("right-to-left mark") << QString::fromUtf8("abc\u200f!") << isolated(QString::fromUtf8("abc\u200f!"));
    QTest::newRow("Arabic digits") << QString::fromUtf8("#\u0661\u0662") << isolated(QString::fromUtf8("#\u0661\u0662"));
    QTest::newRow("lines isolated one by one") << kPersian + "\nabc" << isolated(kPersian) + "\nabc";
    QTest::newRow("emoji") << QString::fromUtf8("to the moon \U0001F680") << QString::fromUtf8("to the moon \U0001F680");
  }
  void cleaned() {
    QFETCH(QString, given);
    QTEST(isolatedRun(given), "shown");
    // Cleaning twice changes nothing more.
    QCOMPARE(withoutBidiControls(withoutBidiControls(given)), withoutBidiControls(given));
  }

  // As drawn: what stands before a name stays left of it, what follows stays right of it, whatever
  // direction the name runs in or claims.
  void drawnInALine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("after");
    QTest::newRow("override in a name") << "Copy @" << "abc" + QString(kRlo) + "def" << " now";
    QTest::newRow("Persian name then digits") << "" << QString::fromUtf8("مینا") << " 12";
    QTest::newRow("Persian name in a composed line") << "Copying @" << QString::fromUtf8("مینا") << " 5m ago";
    QTest::newRow("Persian name then a Persian word")
        << "@" << QString::fromUtf8("مینا") << QString::fromUtf8(" · سلام");
    QTest::newRow("digits after an open isolate") << "" << "x" + QString(kRli) + QString::fromUtf8("مینا") << " 12";
  }
  void drawnInALine() {
    QFETCH(QString, before);
    QFETCH(QString, name);
    QFETCH(QString, after);
    const QString shown = isolatedRun(name);
    const QList<qreal> x = leftEdges(before + shown + after);
    const QList<qreal> nameX = x.mid(before.size(), shown.size());
    const qreal nameLeft = *std::min_element(nameX.begin(), nameX.end());
    const qreal nameRight = *std::max_element(nameX.begin(), nameX.end());
    for (int i = 0; i < before.size(); ++i) QVERIFY2(x[i] <= nameLeft, qPrintable(QString("before %1").arg(i)));
    for (int i = 0; i < after.size(); ++i)
      QVERIFY2(x[before.size() + shown.size() + i] >= nameRight, qPrintable(QString("after %1").arg(i)));
    QVERIFY(!shown.contains(kRlo));
  }

  // Short codes from the server (symbols, networks, tokens) go through the same cleaning as any
  // other server text: an override hidden in one cannot reorder the line it stands in.
  void shortCodesOnScreen_data() {
    QTest::addColumn<std::function<QWidget*()>>("make");
    const QString hidden = QString("US") + QChar(0x202E) + "DT";
    QTest::newRow("asset picker") << std::function<QWidget*()>([hidden] {
      return new AssetPickerDialog({DepositAsset{hidden, "Tether", {}}});
    });
    QTest::newRow("payment sheet: token and network") << std::function<QWidget*()>([hidden] {
      CryptoInvoice i;
      i.invoiceId = "inv-codes";
      i.amountToken = 10;
      i.tokenSymbol = hidden;
      i.network = QString("TRC") + QChar(0x202D) + "20";
      i.address = "T7Gh2kLmN9pQrStUvWxYz3aBcDeFgHjK1A";
      i.status = InvoiceStatus::awaiting;
      i.receivedToken = 4;
      return new CryptoPaymentSheet(i, "Pro", {});
    });
  }
  // A view given a text with a hidden override looks exactly as it does given the same text
  // without it: nothing it draws, paints or names is reordered.
  void drawnAsTyped_data() {
    QTest::addColumn<MakeView>("make");
    QTest::addColumn<QSize>("size");
    QTest::newRow("signal card: symbol, timeframe, strategy, reason, AI note")
        << MakeView([](const QString& t) {
             TradeSignal s;
             s.id = "sig-1";
             s.symbol = t;
             s.timeframe = t;
             s.strategyName = t;
             s.reason = "Swept " + t + " lows and reclaimed";
             s.entry = 100;
             s.stopLoss = 95;
             s.takeProfits = {110};
             s.review = SignalReview{};
             s.review->aiSawNews = true;
             s.review->aiRationale = t + " news is supportive";
             return new SignalCard(s, [] {});
           })
        << QSize(380, 420);
    QTest::newRow("strategy performance: names and note") << MakeView([](const QString& t) {
      StrategyStatsPage page;
      page.strategies = {StrategyStats{t, 3, 1, 2.5, true}, StrategyStats{"Mine " + t, 0, 0, 0, false}};
      page.note = "Counted since " + t;
      return new StrategyStatsCard(page);
    }) << QSize(420, 260);
    QTest::newRow("signal filter: strategy choices") << MakeView([](const QString& t) {
      UserStrategy mine;
      mine.id = "u1";
      mine.name = "My " + t;
      return new SignalFilterSheet(SignalFilters{}, strategyOptionsFor({t}, {mine}));
    }) << QSize(420, 900);
    QTest::newRow("news: source, sentiment and coin tags") << MakeView([](const QString& t) {
      NewsItem item;
      item.title = "Headline";
      item.source = t;
      item.classification = NewsClassification{t, "low", {t}};
      return new NewsTile(item);
    }) << QSize(320, 200);
    QTest::newRow("trader card: best and most traded symbols") << MakeView([](const QString& t) {
      PositionHistoryEntry p;
      p.id = "p1";
      p.symbol = t;
      p.size = 1;
      p.entryPrice = 10;
      p.pnl = 5;
      return new TraderCard(TradeRecap::from({p}), "Tavlen Trader");
    }) << QSize(420, 520);
    QTest::newRow("allocation: asset codes") << MakeView([](const QString& t) {
      auto* donut = new AllocationDonut;
      ExchangeHolding h;
      h.asset = t;
      h.valueUsd = 100;
      donut->setHoldings({h});
      donut->setHovered(0);
      return donut;
    }) << QSize(420, 420);
    QTest::newRow("journal: symbol and tags") << MakeView([](const QString& t) {
      return new TradeJournalSheet("c1", JournalEntry{"", {t}}, t, "t1", 12.5);
    }) << QSize(420, 520);
    QTest::newRow("price alert: symbol in the title") << MakeView([](const QString& t) {
      return new QuickAlertDialog(MarketService(), t, 100);
    }) << QSize(380, 320);
  }
  void drawnAsTyped() {
    QFETCH(MakeView, make);
    QFETCH(QSize, size);
    const QString typed = "BTC" + QString(kRlo) + "USDT";
    std::unique_ptr<QWidget> planted(make(typed));
    std::unique_ptr<QWidget> plain(make("BTCUSDT"));
    const QImage shown = drawn(planted.get(), size);
    QVERIFY(!shown.isNull());
    QVERIFY2(shown == drawn(plain.get(), size), "the override reorders what is drawn");
    for (const QString& spoken : spokenTexts(planted.get())) QVERIFY2(!spoken.contains(kRlo), qPrintable(spoken));
  }

  void shortCodesOnScreen() {
    QFETCH(std::function<QWidget*()>, make);
    std::unique_ptr<QWidget> w(make());
    int codes = 0;
    for (const TextLabel* l : w->findChildren<TextLabel*>()) {
      QVERIFY2(!l->text().contains(QChar(0x202E)) && !l->text().contains(QChar(0x202D)), qPrintable(l->objectName()));
      codes += l->text().contains("USDT") || l->text().contains("TRC20");
    }
    QVERIFY(codes > 0);
  }

  // A line of our own that reads from the right (an error the back end named by its code) is laid
  // out from the right: its closing "." is drawn at its left end, and the line stays where its
  // label puts it. Drawn with and without its ".", the words move over by the stop's width when
  // the stop stands at their left, and stay put when it stands at their right.
  void ownLinesReadInTheirDirection_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stopAtTheLeft");
    const QString persian = QString::fromUtf8("کد اشتباه است");
    for (const char* kind : {"label", "wrapped label", "elided label", "sign-in error"})
      QTest::addRow("Persian, %s", kind) << persian << QString(kind) << true;
    QTest::newRow("Persian after a figure") << "2 " + persian << "label" << true;
    QTest::newRow("English") << QString("The code is wrong") << "label" << false;
    QTest::newRow("English, elided label") << QString("The code is wrong") << "elided label" << false;
  }
  void ownLinesReadInTheirDirection() {
    QFETCH(QString, words);
    QFETCH(QString, kind);
    QFETCH(bool, stopAtTheLeft);
    // The inked pixels of each column, left to right.
    const auto columns = [kind](const QString& text) {
      std::unique_ptr<QWidget> w;
      if (kind == "sign-in error") {
        auto* e = new InlineError;
        e->setMessage(text);
        w.reset(e);
      } else if (kind == "elided label") {
        w = std::make_unique<ElidedLabel>(text);
      } else {
        auto* l = new TextLabel(text);
        l->setWordWrap(kind == "wrapped label");
        w.reset(l);
      }
      if (kind != "sign-in error") {
        QFont f = w->font();
        f.setPixelSize(24);
        w->setFont(f);
      }
      const QImage image = drawn(w.get(), QSize(420, 40));
      const QRgb ground = image.pixel(image.width() - 1, image.height() - 1);
      QList<int> ink(image.width(), 0);
      for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) ink[x] += qGray(image.pixel(x, y)) != qGray(ground);
      return ink;
    };
    const QList<int> bare = columns(words);
    const QList<int> stopped = columns(words + ".");
    QVERIFY(std::accumulate(bare.begin(), bare.end(), 0) > 0);
    const auto firstInk = [](const QList<int>& ink) {
      return int(std::find_if(ink.begin(), ink.end(), [](int n) { return n > 0; }) - ink.begin());
    };
    // The line starts where the label puts it either way (a label that centres it moves it by half
    // the stop).
    QVERIFY2(std::abs(firstInk(stopped) - firstInk(bare)) < 12,
             qPrintable(QString("starts at %1 px, %2 px without the stop").arg(firstInk(stopped)).arg(firstInk(bare))));
    // From where each line's ink starts: the move that lays the bare words best over the stopped
    // ones. The stop at the words' left pushes them over by its width; at their right, by nothing.
    const QList<int> b = bare.mid(firstInk(bare));
    const QList<int> t = stopped.mid(firstInk(stopped));
    int bestShift = 0;
    long bestMiss = std::numeric_limits<long>::max();
    for (int shift = 0; shift <= 20; ++shift) {
      long miss = 0;
      for (int x = 0; x < b.size() && x + shift < t.size(); ++x) miss += std::abs(b[x] - t[x + shift]);
      if (miss < bestMiss) bestMiss = miss, bestShift = shift;
    }
    QVERIFY2(stopAtTheLeft ? bestShift >= 2 : bestShift == 0, qPrintable(QString("moved %1 px").arg(bestShift)));
  }
};

TAVLEN_TEST(ServerTextTest);

#include "test_server_text.moc"
