// The signal detail sheet against the development back end: what it shows of a signal, sizing for
// a balance and a risk (and which answer it shows when several are under way), and the paper
// position the signal opened, with its close.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/number_text.h"
#include "services/signal_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/pressable.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/slider.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/network_image.h"
#include "widgets/signals/signal_card.h"
#include "widgets/signals/signal_detail_sheet.h"
#include "widgets/common/toast.h"

namespace {

const QString kSizingPath = "/api/3011/signals/sizing";

QString sheetSignalId(int index) { return QString("66b1c0de%1").arg(index + 1, 16, 16, QChar('0')); }

// The demo feed's signal at a place, as the feed reads it.
TradeSignal devSignal(int index) {
  SignalQuery q;
  q.limit = 20;
  const auto page = QCoro::waitFor(SignalService().list(q));
  for (const TradeSignal& s : page.first.value_or(SignalPage{}).items)
    if (s.id == sheetSignalId(index)) return s;
  return {};
}

QString textOf(const QWidget* sheet, const QString& name) {
  const auto* l = sheet->findChild<TextLabel*>(name);
  return l ? l->text() : QStringLiteral("absent");
}

}  // namespace

class TestSignalDetailSheet : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  SignalDetailSheet* open(const TradeSignal& s) {
    auto* sheet = new SignalDetailSheet(s, &m_s->window.root);
    sheet->resize(560, 1400);
    sheet->QWidget::show();
    return sheet;
  }
  SignalDetailSheet* openSized(int index) {
    SignalDetailSheet* sheet = open(devSignal(index));
    if (!TestWait::until([&] { return !sheet->sizingBusy() && sheet->positionLoaded(); }, 5000)) return nullptr;
    return sheet;
  }
  QString lastSizingQuery() const { return m_s->dev.server().lastRequest(kSizingPath).query.query(QUrl::FullyEncoded); }
  int sizingRequests() const {
    int n = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) n += r.path == kSizingPath;
    return n;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    NetworkImageCache::clearForTests();
  }
  void cleanup() { m_s.reset(); }

  // A sizing without its figures shows dashes, never $0.00 at risk.
  void sizingWithoutFiguresShowsDashes() {
    m_s->dev.server().scriptFault("GET", kSizingPath, DevFault{.status = 200, .body = R"({"data":{"leverage":3,"margin":40}})", .times = -1});
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    const QString dash = NumberText::kNoFigure;
    QCOMPARE(textOf(sheet, "signalSheetQuantity"), dash);
    QCOMPARE(textOf(sheet, "signalSheetNotional"), dash);
    QCOMPARE(textOf(sheet, "signalSheetAtRisk"), dash);
    QCOMPARE(textOf(sheet, "signalSheetMargin"), "$40.00  (" + dash + ")");
  }

  // A signal without its levels shows dashes in the sheet, never 0 : 1 or 0.00%, and its card draws
  // no axis and no confidence dots it cannot place.
  void levelsWithoutFiguresShowDashes() {
    TradeSignal s = devSignal(0);
    s.entry.reset();
    s.stopLoss.reset();
    s.riskReward.reset();
    s.riskPct.reset();
    s.confidence.reset();
    SignalDetailSheet* sheet = open(s);
    const QString dash = NumberText::kNoFigure;
    QCOMPARE(textOf(sheet, "signalSheetEntry"), dash);
    QCOMPARE(textOf(sheet, "signalSheetStop"), dash);
    QCOMPARE(textOf(sheet, "signalSheetRiskReward"), dash);
    QCOMPARE(textOf(sheet, "signalSheetStopDistance"), dash);
    const SignalCardLayout card(s, std::nullopt, std::nullopt, 400);
    QCOMPARE(card.filledDots(), 0);
    QVERIFY(card.axis().isEmpty());
  }

  // What the sheet shows of a signal: levels, targets, the chart frame and the reasons when there are some.
  void shows() {
    TradeSignal s = devSignal(0);
    QVERIFY(!s.id.isEmpty());
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    QCOMPARE(textOf(sheet, "signalSheetStatus"), QString("Open"));
    QCOMPARE(textOf(sheet, "signalSheetTarget3"), SignalCardPrice::format(s.takeProfits[2]));
    QCOMPARE(textOf(sheet, "signalSheetMaxLeverage"), QString::number(s.suggestedLeverage) + "×");
    QCOMPARE(textOf(sheet, "signalSheetRiskReward"), QString("2.50 : 1"));
    QVERIFY(sheet->findChild<QWidget*>("signalSheetWhy"));
    // The first answer came without any action: 1000 at 1 %.
    QCOMPARE(lastSizingQuery(), "signalId=" + s.id + "&balance=1000.0&riskPercent=1.0&leverage=" +
                                    QString::number(s.suggestedLeverage));
    QCOMPARE(textOf(sheet, "signalSheetAtRisk"), QString("$10.00"));
    auto* chart = sheet->findChild<SignalChartFrame*>();
    QVERIFY(chart);
    QTRY_VERIFY(!chart->isLoading());
    QVERIFY(!chart->image().isNull());
    QVERIFY(!m_s->dev.server().lastRequest("/api/3002/").header("Authorization").size());

    // No chart token, no targets, no reason: none of their parts.
    s.chartToken.clear();
    s.takeProfits.clear();
    s.reason.clear();
    SignalDetailSheet* bare = open(s);
    QVERIFY(!bare->findChild<SignalChartFrame*>());
    QCOMPARE(textOf(bare, "signalSheetTarget1"), QString("absent"));
    QVERIFY(!bare->findChild<QWidget*>("signalSheetWhy"));
  }

  // The chart frame: 45:26, a spinner while the image loads, then the image, or an empty frame
  // when it cannot be read.
  void chartFrame_data() {
    QTest::addColumn<bool>("found");
    QTest::newRow("loads") << true;
    QTest::newRow("fails") << false;
  }
  void chartFrame() {
    QFETCH(bool, found);
    const TradeSignal s = devSignal(1);
    QVERIFY(s.chartUrl());
    const QString url = found ? *s.chartUrl() : *s.chartUrl() + "-gone";
    const QString path = QUrl(url).path();
    m_s->dev.server().scriptFault("GET", path, DevFault{.gated = true});
    SignalChartFrame frame(url + "?fresh=" + QString::number(QDateTime::currentMSecsSinceEpoch()));
    frame.resize(450, frame.heightForWidth(450));
    frame.show();
    QCOMPARE(frame.height(), 260);
    QVERIFY(frame.isLoading());
    QVERIFY(frame.findChild<Spinner*>()->isVisible());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", path), 1);
    QVERIFY(frame.isLoading());
    QCOMPARE(m_s->dev.server().release("GET", path), 1);
    QTRY_VERIFY(!frame.isLoading());
    QVERIFY(!frame.findChild<Spinner*>()->isVisible());
    QCOMPARE(!frame.image().isNull(), found);
  }

  // A chart that could not be read once is asked for again the next time the sheet opens.
  void failedChartTriedAgain() {
    const TradeSignal s = devSignal(1);
    QVERIFY(s.chartUrl());
    m_s->dev.server().scriptFault("GET", QUrl(*s.chartUrl()).path(), DevFault{.status = 503, .body = "busy"});
    {
      SignalChartFrame first(*s.chartUrl());
      QTRY_VERIFY(!first.isLoading());
      QVERIFY(first.image().isNull());
    }
    SignalChartFrame again(*s.chartUrl());
    QTRY_VERIFY(!again.isLoading());
    QVERIFY(!again.image().isNull());
  }

  // The risk label shows the value that is sent, once the slider is let go.
  void riskSteps_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sent");
    QTest::newRow("lowest") << 0 << "0.25%" << "0.25";
    QTest::newRow("half") << 1 << "0.5%" << "0.5";
    QTest::newRow("a quarter") << 8 << "2.25%" << "2.25";
    QTest::newRow("three quarters") << 10 << "2.75%" << "2.75";
    QTest::newRow("whole") << 3 << "1.0%" << "1.0";
    QTest::newRow("highest") << 19 << "5.0%" << "5.0";
  }
  void riskSteps() {
    QFETCH(int, step);
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    const int before = sizingRequests();
    sheet->riskSlider()->setSliderDown(true);
    sheet->riskSlider()->setValue(step);
    QTEST(textOf(sheet, "signalSheetRisk"), "label");
    QVERIFY(TestWait::quiet());
    QCOMPARE(sizingRequests(), before);  // dragging sends nothing
    sheet->riskSlider()->setSliderDown(false);  // let go
    QTRY_COMPARE(sizingRequests(), before + 1);
    QFETCH(QString, sent);
    QVERIFY2(lastSizingQuery().contains("&riskPercent=" + sent + "&"), qPrintable(lastSizingQuery()));
    // A key step is a choice of its own: the figures follow the label.
    QTest::keyClick(sheet->riskSlider(), step == 0 ? Qt::Key_Right : Qt::Key_Left);
    QTRY_COMPARE(sizingRequests(), before + 2);
  }

  // The balance is trimmed and parsed, its thousands separators dropped; anything else is refused
  // here and nothing is sent. A "," that separates no thousands is named: read without it, "1,5"
  // would size for 15.
  void balances_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: refused with `message`
    QTest::addColumn<QString>("message");
    const QString enter = QStringLiteral("Enter the balance you are trading.");
    QTest::newRow("spaces around") << " 2500 "
                                   << "2500.0" << QString();
    QTest::newRow("fraction") << "12.5"
                              << "12.5" << QString();
    QTest::newRow("thousands comma") << "1,000"
                                     << "1000.0" << QString();
    QTest::newRow("thousands typed") << "70,000"
                                     << "70000.0" << QString();
    QTest::newRow("a decimal comma") << "0,55"
                                     << "" << NumberText::kCommaNotThousands;
    QTest::newRow("a comma after a digit") << "1,5"
                                           << "" << NumberText::kCommaNotThousands;
    QTest::newRow("points for thousands") << "1.234,5"
                                          << "" << NumberText::kCommaNotThousands;
    QTest::newRow("empty") << ""
                           << "" << enter;
    QTest::newRow("zero") << "0"
                          << "" << enter;
    QTest::newRow("negative") << "-5"
                              << "" << enter;
    QTest::newRow("words") << "abc"
                           << "" << enter;
  }
  void balances() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, message);
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    QVERIFY(sheet->sizing());
    const int before = sizingRequests();
    QLineEdit* edit = sheet->balanceField()->edit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    if (sent.isEmpty()) {
      QCOMPARE(sheet->sizingMessage(), std::optional<QString>(message));
      QVERIFY(!sheet->sizing());
      QTRY_COMPARE(textOf(sheet, "signalSheetQuantity"), QString("absent"));
      QVERIFY(TestWait::noRequestOut());
      QCOMPARE(sizingRequests(), before);
      QCOMPARE(sheet->balanceField()->text(), typed);  // nothing typed is lost
    } else {
      QTRY_COMPARE(sizingRequests(), before + 1);
      QVERIFY(lastSizingQuery().contains("&balance=" + sent + "&"));
      QTRY_VERIFY(!sheet->sizingBusy() && sheet->sizing());
    }
  }

  // Only the latest request's answer is shown; a refused balance outdates the one in flight.
  void staleAnswersDropped() {
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    m_s->dev.server().scriptFault("GET", kSizingPath, DevFault{.gated = true});
    sheet->balanceField()->setText("1000");
    sheet->_recalculate();  // held
    // The held answer is this request's: the next leaves once it has reached the back end.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSizingPath), 1);
    sheet->balanceField()->setText("3000");
    sheet->_recalculate();  // quick
    QTRY_VERIFY(!sheet->sizingBusy());
    QCOMPARE(sheet->sizing()->riskAmount, 30.0);
    QCOMPARE(m_s->dev.server().release("GET", kSizingPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the held one has come back
    QTest::qWait(0);
    QCOMPARE(sheet->sizing()->riskAmount, 30.0);

    m_s->dev.server().scriptFault("GET", kSizingPath, DevFault{.gated = true});
    sheet->_recalculate();
    QVERIFY(sheet->sizingBusy());
    sheet->balanceField()->setText("1,5");
    sheet->_recalculate();
    QVERIFY(!sheet->sizingBusy());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSizingPath), 1);
    QCOMPARE(m_s->dev.server().release("GET", kSizingPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the outdated answer has come
    QTest::qWait(0);
    QVERIFY(!sheet->sizing());
    QCOMPARE(sheet->sizingMessage(), std::optional<QString>(NumberText::kCommaNotThousands));
  }

  // A refusal hides the figures and shows its text; the liquidation of 0 reads "—".
  void sizingAnswers_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("scripted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("liquidation");
    QTest::newRow("no liquidation") << 0 << QByteArray(R"({"data":{"leverage":1,"liquidationPrice":0}})") << ""
                                    << "—";
    QTest::newRow("closed signal") << 6 << QByteArray() << ApiError::textForCode("SIGNAL_CANNOT_SIZE") << "absent";
    QTest::newRow("unexpected") << 0 << QByteArray(R"({"data":[1]})") << "Unexpected response." << "absent";
  }
  void sizingAnswers() {
    QFETCH(int, index);
    QFETCH(QByteArray, scripted);
    if (!scripted.isEmpty()) m_s->dev.server().scriptFault("GET", kSizingPath, DevFault{.status = 200, .body = scripted});
    SignalDetailSheet* sheet = openSized(index);
    QVERIFY(sheet);
    QFETCH(QString, message);
    QCOMPARE(sheet->sizingMessage().value_or(QString()), message);
    QTEST(textOf(sheet, "signalSheetLiquidation"), "liquidation");
  }

  // A sheet that opens taller than what it holds (a closed signal without a chart, in a tall
  // window) keeps the header and every card at their own height: the spare room lies below.
  void spareRoomLiesBelowTheCards_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("spare");  // at least this much room below the last card
    QTest::newRow("1920x1200") << QSize(1920, 1200) << 200;
    QTest::newRow("1400x900") << QSize(1400, 900) << 40;
  }
  void spareRoomLiesBelowTheCards() {
    QFETCH(QSize, window);
    QFETCH(int, spare);
    m_s->window.resize(window.width(), window.height());
    // A closed DOGE signal of the demo feed: its signals come without a chart, and a closed one has
    // no position to show.
    SignalQuery q;
    q.symbol = QStringLiteral("DOGE");
    q.status = SignalStatus::stopHit;
    const auto page = QCoro::waitFor(SignalService().list(q));
    QVERIFY(page.first && !page.first->items.isEmpty());
    const TradeSignal s = page.first->items.first();
    QVERIFY(!s.chartUrl());
    QVERIFY(!s.reason.isEmpty());
    auto shown = TestAwait::start(TestAwait::asInt(SignalDetailSheet::show(&m_s->window.root, s)));
    QTRY_COMPARE(m_s->window.overlays->count(), 1);
    auto* sheet = qobject_cast<SignalDetailSheet*>(m_s->window.overlays->topContent());
    QVERIFY(sheet);
    QTRY_VERIFY(!sheet->sizingBusy() && sheet->positionLoaded());
    QVERIFY(!sheet->findChild<SignalChartFrame*>());
    const auto own = [](const QWidget* w) {
      return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
    };
    const auto* symbol = sheet->findChild<QWidget*>("signalSheetSymbol");
    const auto* about = sheet->findChild<QWidget*>("signalSheetAbout");
    QTRY_COMPARE(symbol->height(), own(symbol));
    QCOMPARE(about->height(), own(about));
    QVERIFY(about->y() - (symbol->y() + symbol->height()) <= 4);
    QWidget* last = nullptr;
    for (const char* name : {"signalSheetLevels", "signalSheetWhy", "signalSheetSizing"}) {
      auto* card = sheet->findChild<QWidget*>(name);
      QVERIFY2(card, name);
      QCOMPARE(card->height(), own(card));
      last = card;
    }
    // The sheet opens at its share of the window; what its cards leave of it is below the last.
    const int lastBottom = last->mapTo(sheet, QPoint(0, last->height())).y();
    QVERIFY(sheet->height() >= int(window.height() * 0.8) - 2);
    const int below = sheet->height() - lastBottom;
    QVERIFY2(below >= spare, qPrintable(QString("%1 of %2").arg(lastBottom).arg(sheet->height())));
    m_s->window.overlays->dismissTop();
  }

  // Closing the position from far down the sheet leaves the reader there: the button that had the
  // keyboard goes, and the sheet does not jump back to its top to follow the focus.
  void closingKeepsThePlace() {
    auto shown = TestAwait::start(TestAwait::asInt(SignalDetailSheet::show(&m_s->window.root, devSignal(0))));
    QTRY_COMPARE(m_s->window.overlays->count(), 1);
    auto* sheet = qobject_cast<SignalDetailSheet*>(m_s->window.overlays->topContent());
    QTRY_VERIFY(sheet->positionLoaded() && sheet->position());
    auto* body = m_s->window.overlays->findChild<QScrollArea*>("dialogBody");
    auto* close = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
    QVERIFY(body && close);
    // Asked again until the sheet's layout has settled and the button lies far down it.
    QTRY_VERIFY((body->ensureWidgetVisible(close), body->verticalScrollBar()->value() > 200));
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Space);
    QTRY_VERIFY(!sheet->closing());
    QTRY_VERIFY(!sheet->position());
    QApplication::processEvents();
    QVERIFY2(body->verticalScrollBar()->value() > 200, qPrintable(QString::number(body->verticalScrollBar()->value())));
    m_s->window.overlays->dismissTop();
  }

  // What goes from the position's place while it holds the keyboard (the unread positions' line,
  // its Retry pressed by a key once they can be read; the position card, its close pressed) hands
  // it on to the first control under it, not to the sheet as a whole.
  void aPlaceThatGoesHandsTheKeyboardOn_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("the unread positions' line") << "signalSheetPositionsStale";
    QTest::newRow("the position card, its position closed") << "signalSheetPosition";
  }
  void aPlaceThatGoesHandsTheKeyboardOn() {
    QFETCH(QString, place);
    const bool line = place == "signalSheetPositionsStale";
    const auto link = QCoro::waitFor(SignalService().myPosition(sheetSignalId(0)));
    QVERIFY(link);
    const QString positions = "/api/3006/exchange/connections/" + link->connectionId + "/positions";
    if (line)
      m_s->dev.server().scriptFault("GET", positions,
                                    DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    QWidget* window = m_s->window.root.window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet);
    const QPointer<QWidget> gone = sheet->findChild<QWidget*>(place);
    QVERIFY(gone);
    QTRY_VERIFY(gone->isVisible());
    auto* held =
        sheet->findChild<QAbstractButton*>(line ? place + "Retry" : QStringLiteral("signalSheetClosePosition"));
    QVERIFY(held);
    held->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(held->hasFocus());
    const int top = gone->mapTo(sheet, QPoint(0, 0)).y();
    m_s->dev.server().clearFaults();
    QTest::keyClick(held, Qt::Key_Space);
    QTRY_VERIFY(!gone || !gone->isVisible());
    QTRY_VERIFY(!sheet->closing());
    QWidget* focus = QApplication::focusWidget();
    const QString where = focus ? focus->metaObject()->className() + QStringLiteral(" ") + focus->objectName()
                                : QStringLiteral("nothing");
    QVERIFY2(focus && focus != sheet && sheet->isAncestorOf(focus) && focus->isVisible(), qPrintable(where));
    QVERIFY2(focus->mapTo(sheet, QPoint(0, 0)).y() >= top, qPrintable(where));
  }

  // The paper position: shown only while the linked position is open; closed with the opposite side.
  void position_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("side");  // scripted into the link; empty: as the back end gives it
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("closeSide");
    QTest::newRow("long") << 0 << QByteArray() << true << "SELL";
    QTest::newRow("short") << 2 << QByteArray() << true << "BUY";
    QTest::newRow("side missing is long") << 0 << QByteArray("null") << true << "SELL";
    QTest::newRow("capital Long is not long") << 1 << QByteArray("\"Long\"") << true << "BUY";
    QTest::newRow("position closed elsewhere") << 3 << QByteArray() << false << "";
    QTest::newRow("no link") << 5 << QByteArray() << false << "";
  }
  void position() {
    QFETCH(int, index);
    QFETCH(QByteArray, side);
    QFETCH(bool, shown);
    if (!side.isEmpty()) {
      auto link = QCoro::waitFor(SignalService().myPosition(sheetSignalId(index)));
      QVERIFY(link);
      const QByteArray body = QString(R"({"data":{"connectionId":"%1","positionId":"%2","symbol":"%3","side":%4}})")
                                  .arg(link->connectionId, link->positionId, link->symbol, QString::fromLatin1(side))
                                  .toUtf8();
      m_s->dev.server().scriptFault("GET", "/api/3011/signals/paper/position/" + sheetSignalId(index), DevFault{.status = 200, .body = body});
    }
    SignalDetailSheet* sheet = openSized(index);
    QVERIFY(sheet);
    QCOMPARE(bool(sheet->position()), shown);
    QCOMPARE(bool(sheet->findChild<QWidget*>("signalSheetPosition")), shown);
    if (!shown) return;
    const double size = sheet->position()->size.value_or(0);
    const QString symbol = sheet->link()->symbol;
    const QString path = "/api/3006/exchange/connections/" + sheet->link()->connectionId + "/futures/orders";
    if (index == 1) {
      // BUY against a long closes nothing on the exchange: the refusal stays in the card.
      sheet->_closePosition();
      QVERIFY(sheet->closing());
      QTRY_VERIFY(!sheet->closing());
      QVERIFY(sheet->closeMessage());
      QVERIFY(sheet->position());
      QVERIFY(sheet->findChild<QWidget*>("signalSheetCloseMessage"));
    } else {
      sheet->_closePosition();
      QTRY_VERIFY(!sheet->closing());
      QVERIFY(!sheet->position());
      QVERIFY(!sheet->findChild<QWidget*>("signalSheetPosition"));
      QCOMPARE(AppToast::currentText(), "Closed " + symbol);
    }
    const QJsonObject body = QJsonDocument::fromJson(m_s->dev.server().lastRequest(path).body).object();
    QFETCH(QString, closeSide);
    QCOMPARE(body.value("side").toString(), closeSide);
    QCOMPARE(body.value("tradeSide").toString(), QString("CLOSE"));
    QCOMPARE(body.value("type").toString(), QString("MARKET"));
    QCOMPARE(body.value("qty").toString(), NumberText::plain(size));
    QVERIFY(!body.contains("price") && !body.contains("leverage"));
  }

  // A refused close keeps the position with the reason; no server at all says "Connection error.".
  // The close pressed by a key has the keyboard back, ringed, once it can be pressed again.
  void closeFailures_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << false << "Futures order was rejected.";
    QTest::newRow("no server") << true << "Connection error.";
  }
  void closeFailures() {
    QFETCH(bool, unreachable);
    QWidget* window = m_s->window.root.window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    SignalDetailSheet* sheet = openSized(0);
    QVERIFY(sheet && sheet->position());
    const QString path = "/api/3006/exchange/connections/" + sheet->link()->connectionId + "/futures/orders";
    if (unreachable)
      ApiConfig::setApiBase(unreachableApiBase());
    else
      m_s->dev.server().scriptFault("POST", path, DevFault{.status = 400, .body = "{}"});
    // The button is updated in place, never rebuilt from inside its own click.
    const QPointer<QAbstractButton> button = sheet->findChild<QAbstractButton*>("signalSheetClosePosition");
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(sheet->closing());
    // Switched off while it runs, the button's focus waits in the sheet, on no other control (the
    // close mark that follows it).
    QVERIFY(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    sheet->_closePosition();  // a second press while one runs does nothing
    QTRY_VERIFY(!sheet->closing());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button.data()));
    QVERIFY(qobject_cast<Pressable*>(button.data())->showsFocusRing());
    QTEST(sheet->closeMessage().value_or(QString()), "message");
    QVERIFY(sheet->position());
    QCOMPARE(textOf(sheet, "signalSheetCloseMessage"), sheet->closeMessage().value_or(QString()));
    QVERIFY(TestWait::quiet());
    QVERIFY(button);
    QCOMPARE(sheet->findChildren<QAbstractButton*>("signalSheetClosePosition"), QList<QAbstractButton*>{button.data()});
    QVERIFY(button->isEnabled());
    if (!unreachable) {
      int sent = 0;
      for (const DevRequest& r : m_s->dev.server().requests()) sent += r.path == path;
      QCOMPARE(sent, 1);
    }
  }

  // A sheet closed while its requests run takes no answer and shows nothing.
  void closedWhileWaiting() {
    // The sizing read is held until the sheet has gone.
    m_s->dev.server().scriptFault("GET", kSizingPath, DevFault{.gated = true});
    QPointer<SignalDetailSheet> sheet = open(devSignal(0));
    QVERIFY(sheet->sizingBusy());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kSizingPath), 1);
    delete sheet.data();
    m_s->dev.server().release("GET", kSizingPath);
    QVERIFY(TestWait::noRequestOut());  // the answers have come
    QTest::qWait(0);
    QVERIFY(!AppToast::isShowing());
  }
};

TAVLEN_TEST(TestSignalDetailSheet);
#include "test_signal_detail_sheet.moc"
