// The take-profit and stop-loss editor: its price texts, its checks, and saving against the
// development back end (one save at a time, refusals and a save that gets no answer).
#include <QAbstractButton>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "fixture.h"
#include "services/exchange_service.h"
#include "services/number_text.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/trading/tp_sl_editor.h"

namespace {
ExchangePosition tpslPosition(const QString& side, double mark, double entry, double tp = 0, double sl = 0) {
  ExchangePosition p;
  p.id = "pos-x";
  p.symbol = "BTCUSDT";
  p.side = side;
  p.size = 1;
  p.markPrice = mark;
  p.entryPrice = entry;
  p.tp = tp;
  p.sl = sl;
  return p;
}
}  // namespace

class TestTpSlEditor : public QObject {
  Q_OBJECT
  std::unique_ptr<SignedInWindow> m_s;
  QString m_connection;
  ExchangePosition m_position;  // the demo account's long BTC position

  OverlayHost* overlays() { return m_s->window.overlays; }
  TpSlEditor* open(std::shared_ptr<TestAwait::Outcome<bool>>* out, const ExchangePosition& p) {
    *out = TestAwait::start(showTpSlEditor(&m_s->window.root, m_connection, p));
    return qobject_cast<TpSlEditor*>(overlays()->topContent());
  }
  QList<DevRequest> tpslPosts() {
    QList<DevRequest> out;
    for (const DevRequest& r : m_s->dev.server().requests())
      if (r.method == "POST" && r.path.endsWith("/positions/tpsl")) out << r;
    return out;
  }
  QString tpslPath() const { return "/api/3006/exchange/connections/" + m_connection + "/positions/tpsl"; }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    const auto list = TestAwait::finish(ExchangeService().list());
    QVERIFY(list && !list->isEmpty());
    m_connection = list->first().id;
    const auto positions = TestAwait::finish(ExchangeService().positions(m_connection));
    QVERIFY(positions.first);
    for (const ExchangePosition& p : positions.first->positions)
      if (p.symbol == "BTCUSDT") m_position = p;
    QVERIFY(m_position.isLong() && m_position.markPrice > 0);
    m_s->dev.server().clearRequests();
  }
  void cleanup() { m_s.reset(); }

  void trim_data() {
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.5 keeps its zeros") << 12.5 << "12.5000";
    QTest::newRow("0.25 with six") << 0.25 << "0.250000";
    QTest::newRow("1000 with two") << 1000.0 << "1000.00";
    QTest::newRow("no grouping") << 64321.5 << "64321.50";
    QTest::newRow("1 with four") << 1.0 << "1.0000";
    QTest::newRow("just below 1") << 0.00012345 << "0.000123";
  }
  void trim() {
    QFETCH(double, price);
    QTEST(TpSlEditor::_trim(price), "text");
  }

  // A price read back is the one sent when it is that price on the market's tick (rounded up, down
  // or to the nearest); another tick, or a price off the tick, is not.
  void samePriceOnTheTick_data() {
    QTest::addColumn<double>("read");
    QTest::addColumn<double>("sent");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("same");
    QTest::newRow("exact") << 64250.5 << 64250.5 << 2 << true;
    QTest::newRow("none sent, none kept") << 0.0 << 0.0 << 2 << true;
    QTest::newRow("rounded down") << 64250.12 << 64250.123 << 2 << true;
    QTest::newRow("rounded up") << 64250.13 << 64250.126 << 2 << true;
    QTest::newRow("cut to the tick") << 64250.12 << 64250.129 << 2 << true;
    QTest::newRow("a decimal fraction in binary") << 0.3 << 0.1 + 0.2 << 6 << true;
    QTest::newRow("a whole market") << 3011.0 << 3010.6 << 0 << true;
    QTest::newRow("the tick beside") << 64250.11 << 64250.123 << 2 << false;
    QTest::newRow("on the tick, another price") << 64250.13 << 64250.12 << 2 << false;
    QTest::newRow("off the tick") << 64250.1234 << 64250.123 << 2 << false;
    QTest::newRow("none kept") << 0.0 << 64250.0 << 2 << false;
    QTest::newRow("one kept, none sent") << 64250.0 << 0.0 << 2 << false;
  }
  void samePriceOnTheTick() {
    QFETCH(double, read);
    QFETCH(double, sent);
    QFETCH(int, decimals);
    QFETCH(bool, same);
    QCOMPARE(TpSlEditor::samePrice(read, sent, decimals), same);
  }

  void initialTexts() {
    QCOMPARE(TpSlEditor::_init(0), QString());
    QCOMPARE(TpSlEditor::_init(-3), QString());
    QCOMPARE(TpSlEditor::_init(12.5), "12.5000");
    QCOMPARE(TpSlEditor::_ref(tpslPosition("long", 100, 90)), 100.0);
    QCOMPARE(TpSlEditor::_ref(tpslPosition("short", 0, 50)), 50.0);
  }

  void checks_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("mark");
    QTest::addColumn<double>("entry");
    QTest::addColumn<QString>("tp");
    QTest::addColumn<QString>("sl");
    QTest::addColumn<QString>("error");  // empty: accepted
    const QString tpLong = "Take-profit must be above the price for a long.";
    const QString tpShort = "Take-profit must be below the price for a short.";
    const QString slLong = "Stop-loss must be below the price for a long.";
    const QString slShort = "Stop-loss must be above the price for a short.";
    const QString none = "Enter a take-profit or a stop-loss.";
    QTest::newRow("both empty") << "long" << 100.0 << 90.0 << "" << "" << none;
    QTest::newRow("long tp at the mark") << "long" << 100.0 << 90.0 << "100" << "" << tpLong;
    QTest::newRow("long sl at the mark") << "long" << 100.0 << 90.0 << "" << "100" << slLong;
    QTest::newRow("long tp 110 sl 95") << "long" << 100.0 << 90.0 << "110" << "95" << "";
    QTest::newRow("long checked against the mark, not the entry") << "long" << 100.0 << 90.0 << "95" << "" << tpLong;
    QTest::newRow("short without mark uses entry") << "short" << 0.0 << 50.0 << "" << "50" << slShort;
    QTest::newRow("short tp at the price") << "short" << 0.0 << 50.0 << "50" << "" << tpShort;
    QTest::newRow("short tp 40 sl 60") << "short" << 0.0 << 50.0 << "40" << "60" << "";
    QTest::newRow("buy is long") << "buy" << 100.0 << 90.0 << "110" << "" << "";
    QTest::newRow("sell is short") << "sell" << 100.0 << 90.0 << "110" << "" << tpShort;
    QTest::newRow("both wrong: the take-profit speaks") << "long" << 100.0 << 90.0 << "90" << "110" << tpLong;
    QTest::newRow("tp 0 with a valid sl") << "long" << 100.0 << 90.0 << "0"
                                          << "95"
                                          << "";
    QTest::newRow("zeros only") << "long" << 100.0 << 90.0 << "0" << "0.0" << none;
    QTest::newRow("blanks around a price") << "short" << 100.0 << 90.0 << ""
                                           << " 120 "
                                           << "";
  }
  void checks() {
    QFETCH(QString, side);
    QFETCH(double, mark);
    QFETCH(double, entry);
    QFETCH(QString, tp);
    QFETCH(QString, sl);
    QFETCH(QString, error);
    const auto got =
        TpSlEditor::_validate(tpslPosition(side, mark, entry), TpSlEditor::_parse(tp), TpSlEditor::_parse(sl));
    QCOMPARE(got.value_or(QString()), error);
  }

  void opensWithThePosition() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    ExchangePosition p = tpslPosition("buy", 0.5, 0.4, 0, 0.25);
    p.symbol = "ETHUSDT";
    TpSlEditor* e = open(&out, p);
    QVERIFY(e);
    QCOMPARE(child<ElidedLabel>(e, "tpSlTitle")->text(), "TP / SL · ETH");
    QCOMPARE(child<Chip>(e, "tpSlSide")->label(), "LONG");
    QCOMPARE(child<ElidedLabel>(e, "tpSlCurrent")->text(), "Current price 0.500000 · entry 0.400000");
    QCOMPARE(e->tpField()->text(), QString());
    QCOMPARE(e->slField()->text(), "0.250000");
    QVERIFY(e->width() <= TpSlEditor::kMaxWidth);
    // Only digits, dots and commas stay, typed or pasted.
    e->tpField()->edit()->clear();
    QTest::keyClicks(e->tpField()->edit(), "-$1a2.5x");
    QCOMPARE(e->tpField()->text(), "12.5");
    // Cancel answers false and sends nothing.
    QTest::mouseClick(e->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, false);
    QVERIFY(tpslPosts().isEmpty());
  }

  // A mark price that was not read (none, or 0) is no current price: the line says "—" there and
  // never passes the entry off as the price of now; the checks then hold the levels against the
  // entry, which the line shows beside it. Without either price nothing is held against a 0 (a
  // long's every stop would be refused): the levels go to the exchange.
  void priceNotReadIsNoCurrentPrice_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<std::optional<double>>("mark");
    QTest::addColumn<std::optional<double>>("entry");
    QTest::addColumn<QString>("stop");  // typed into the stop-loss, then Enter
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");  // empty: sent
    const std::optional<double> none;
    const QString slLong = "Stop-loss must be below the price for a long.";
    const QString slShort = "Stop-loss must be above the price for a short.";
    QTest::newRow("mark read") << "long" << std::optional(100.0) << std::optional(90.0) << "100"
                               << "Current price 100.0000 · entry 90.0000" << slLong;
    QTest::newRow("mark 0: checked against the entry") << "short" << std::optional(0.0) << std::optional(50.0) << "50"
                                                       << "Current price — · entry 50.0000" << slShort;
    QTest::newRow("no mark: checked against the entry") << "long" << none << std::optional(50.0) << "50"
                                                        << "Current price — · entry 50.0000" << slLong;
    QTest::newRow("no mark, entry allows the stop") << "long" << none << std::optional(50.0) << "45"
                                                    << "Current price — · entry 50.0000"
                                                    << "";
    QTest::newRow("no price at all: a long's stop") << "long" << none << none << "95"
                                                    << "Current price — · entry —"
                                                    << "";
    QTest::newRow("mark 0, no entry: a short's stop") << "short" << std::optional(0.0) << none << "95"
                                                      << "Current price — · entry —"
                                                      << "";
  }
  void priceNotReadIsNoCurrentPrice() {
    QFETCH(QString, side);
    QFETCH(std::optional<double>, mark);
    QFETCH(std::optional<double>, entry);
    QFETCH(QString, stop);
    QFETCH(QString, line);
    QFETCH(QString, error);
    ExchangePosition p = tpslPosition(side, 0, 0);
    p.id = m_position.id;
    p.markPrice = mark;
    p.entryPrice = entry;
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, p);
    QVERIFY(e);
    QCOMPARE(child<ElidedLabel>(e, "tpSlCurrent")->text(), line);
    QTest::keyClicks(e->slField()->edit(), stop);
    QTest::keyClick(e->slField()->edit(), Qt::Key_Return);
    if (!error.isEmpty()) {
      QCOMPARE(child<ElidedLabel>(e, "tpSlError")->text(), error);
      QVERIFY(TestWait::quiet());
      QVERIFY(tpslPosts().isEmpty());
      return;
    }
    QTRY_COMPARE(tpslPosts().size(), 1);
    QCOMPARE(tpslPosts().first().jsonObject().value("slPrice").toDouble(), stop.toDouble());
  }

  void symbolWithoutUsdtStaysWhole() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    ExchangePosition p = tpslPosition("short", 10, 10);
    p.symbol = "BTCPERP";
    TpSlEditor* e = open(&out, p);
    QCOMPARE(child<ElidedLabel>(e, "tpSlTitle")->text(), "TP / SL · BTCPERP");
    QCOMPARE(child<Chip>(e, "tpSlSide")->label(), "SHORT");
    overlays()->dismissTop();
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, false);
  }

  void refusedPricesKeepWhatWasTyped() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    e->tpField()->setText(TpSlEditor::_trim(*m_position.markPrice * 0.5));
    QTest::keyClick(e->tpField()->edit(), Qt::Key_Return);
    QCOMPARE(e->errorText(), "Take-profit must be above the price for a long.");
    QCOMPARE(e->tpField()->text(), TpSlEditor::_trim(*m_position.markPrice * 0.5));
    QVERIFY(!out->done);
    QVERIFY(tpslPosts().isEmpty());
  }

  // A position without levels opens on an empty form: Enter there sends nothing, and says what is
  // missing.
  void enterOnAnEmptyFormSaysWhatIsMissing() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, tpslPosition("long", 100, 90));
    QVERIFY(e->tpField()->text().isEmpty() && e->slField()->text().isEmpty());
    QTest::keyClick(e->tpField()->edit(), Qt::Key_Return);
    QCOMPARE(e->errorText(), "Enter a take-profit or a stop-loss.");
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(tpslPosts().isEmpty());
    QVERIFY(!out->done);
  }

  // A price typed is the figure it says, or nothing is saved. A "," counts only as a thousands
  // separator ("70,000" is 70000; "1,5" is never 15), and text that is no number ("1.2.3", ".") is
  // never read as an empty field, which would send the other price alone and drop the level the
  // user meant to set. Refused, the text stays, the field is marked, the line says why, and
  // nothing reaches the back end.
  void typedPricesAreWhatTheySay_data() {
    QTest::addColumn<bool>("takeProfit");  // typed into the take-profit of a long, else the stop-loss of a short
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("sent");  // 0: refused
    QTest::addColumn<QString>("line");  // what the refusal says
    for (const bool takeProfit : {true, false}) {
      const char* field = takeProfit ? "take-profit" : "stop-loss";
      const QString notAPrice = takeProfit ? "Enter a valid take-profit price." : "Enter a valid stop-loss price.";
      const QString comma = NumberText::kCommaNotThousands;
      QTest::addRow("%s, a decimal comma", field) << takeProfit << "0,55" << 0.0 << comma;
      QTest::addRow("%s, a comma after a digit", field) << takeProfit << "1,5" << 0.0 << comma;
      QTest::addRow("%s, points for thousands", field) << takeProfit << "1.234,5" << 0.0 << comma;
      QTest::addRow("%s, thousands", field) << takeProfit << "70,000" << 70000.0 << QString();
      QTest::addRow("%s, three points", field) << takeProfit << "1.2.3" << 0.0 << notAPrice;
      QTest::addRow("%s, a lone point", field) << takeProfit << "." << 0.0 << notAPrice;
      QTest::addRow("%s, two points together", field) << takeProfit << "1..5" << 0.0 << notAPrice;
      QTest::addRow("%s, past any figure", field) << takeProfit << QString(400, u'9') << 0.0 << notAPrice;
    }
  }
  void typedPricesAreWhatTheySay() {
    QFETCH(bool, takeProfit);
    QFETCH(QString, typed);
    QFETCH(double, sent);
    QFETCH(QString, line);
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, takeProfit ? tpslPosition("long", 100, 90) : tpslPosition("short", 100, 110));
    TextField* field = takeProfit ? e->tpField() : e->slField();
    TextField* other = takeProfit ? e->slField() : e->tpField();
    QTest::keyClicks(other->edit(), takeProfit ? "95" : "90");
    QTest::keyClicks(field->edit(), typed);
    QCOMPARE(field->text(), typed);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    if (sent == 0) {
      QCOMPARE(e->errorText(), line);
      QVERIFY(field->isWarned());
      QVERIFY(!other->isWarned());
      QCOMPARE(field->text(), typed);
      QVERIFY(TestWait::noRequestOut());
      QVERIFY(tpslPosts().isEmpty());
      QVERIFY(!out->done);
      // Mended, the same press saves both prices.
      field->edit()->selectAll();
      QTest::keyClicks(field->edit(), takeProfit ? "120" : "130");
      QTest::mouseClick(e->saveButton(), Qt::LeftButton);
      QTRY_COMPARE(tpslPosts().size(), 1);
      QVERIFY(!field->isWarned());
      const QJsonObject body = tpslPosts().first().jsonObject();
      QCOMPARE(body.value(takeProfit ? "tpPrice" : "slPrice").toDouble(), takeProfit ? 120.0 : 130.0);
      QCOMPARE(body.value(takeProfit ? "slPrice" : "tpPrice").toDouble(), takeProfit ? 95.0 : 90.0);
      return;
    }
    QTRY_COMPARE(tpslPosts().size(), 1);
    QCOMPARE(tpslPosts().first().jsonObject().value(takeProfit ? "tpPrice" : "slPrice").toDouble(), sent);
  }

  void saveSendsOnlyWhatIsSetAndAnswersTrue() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    e->tpField()->setText("0");
    e->slField()->setText("1000");
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, true);
    QCOMPARE(AppToast::currentText(), "TP/SL updated — syncing…");
    QCOMPARE(tpslPosts().size(), 1);
    const QJsonObject body = tpslPosts().first().jsonObject();
    QCOMPARE(body.value("positionId").toString(), m_position.id);
    QCOMPARE(body.value("symbol").toString(), "BTCUSDT");
    QCOMPARE(body.value("slPrice").toDouble(), 1000.0);
    QVERIFY(!body.contains("tpPrice"));
  }

  void oneSaveAtATime() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    // Held until the further presses have been made.
    m_s->dev.server().scriptFault("POST", tpslPath(), DevFault{.status = 200, .body = R"({"data":{}})", .gated = true});
    // A level changed: Enter saves (on the form as it opened it sends nothing).
    e->slField()->setText(TpSlEditor::_trim(*m_position.markPrice * 0.9));
    QTest::keyClick(e->slField()->edit(), Qt::Key_Return);
    QVERIFY(e->isBusy());
    QVERIFY(e->saveButton()->isBusy());
    QVERIFY(!e->cancelButton()->isEnabled());
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", tpslPath()), 1);
    // Enter in either field and a click on Save start nothing more while the first runs.
    QTest::keyClick(e->tpField()->edit(), Qt::Key_Return);
    QTest::keyClick(e->slField()->edit(), Qt::Key_Return);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QVERIFY(e->isBusy());
    QCOMPARE(m_s->dev.server().release("POST", tpslPath()), 1);
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, true);
    QCOMPARE(tpslPosts().size(), 1);
  }

  void backEndRefusalStaysOpen() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    m_s->dev.server().scriptFault("POST", tpslPath(), DevFault{.status = 400, .body = R"({"message":"Price is too far away"})"});
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!e->isBusy());
    QVERIFY(!e->errorText().isEmpty());
    QVERIFY(!out->done);
    QVERIFY(e->saveButton()->isEnabled());
    QVERIFY(!AppToast::isShowing());
  }

  void saveWithoutAnAnswerStaysOpenForAnotherTry() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    // The network layer sends a request again by itself after a dropped connection: drop them all,
    // none carried out, so the positions read back do not carry the prices: it was not saved.
    m_s->dev.server().scriptFault("POST", tpslPath(), DevFault{.status = 500, .times = -1, .drop = true});
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!e->isBusy());
    QCOMPARE(e->errorText(), "Could not update TP/SL.");
    QVERIFY(!out->done);
    QVERIFY(e->saveButton()->isEnabled());
    m_s->dev.server().clearFaults();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, true);
  }

  // Esc while the save is out leaves the editor up: the caller hears that it saved.
  void dismissDuringSaveWaitsForTheAnswer() {
    std::shared_ptr<TestAwait::Outcome<bool>> out;
    TpSlEditor* e = open(&out, m_position);
    // Held until Esc has been tried.
    m_s->dev.server().scriptFault("POST", tpslPath(), DevFault{.status = 200, .body = R"({"data":{}})", .gated = true});
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", tpslPath()), 1);
    QVERIFY(!overlays()->dismissTop());
    QCOMPARE(overlays()->count(), 1);
    QCOMPARE(m_s->dev.server().release("POST", tpslPath()), 1);
    QTRY_VERIFY(out->done);
    QCOMPARE(*out->value, true);
  }
};
TAVLEN_TEST(TestTpSlEditor);

#include "test_tp_sl_editor.moc"
