// The risk calculator's number texts and arithmetic, as tables.
#include <QLineEdit>
#include <QTest>

#include "services/number_text.h"
#include "test_main.h"
#include "widgets/kit/text_field.h"
#include "widgets/trading/risk_calculator_dialog.h"

// Each slot ending in _data builds a table of rows, and Qt Test runs the slot of the same name
// once per row, reading that row's columns with QFETCH.
class TestTradeFormat : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The rows expect the number of decimals to follow the size: two from 1000 ("1500.00"), three
  // from 1 ("2.000"), and below 1 up to six with trailing zeros dropped ("0.5", "0.0002").
  void fmtUnits_data() {
    QTest::addColumn<double>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("from 1000") << 1500.0 << "1500.00";
    QTest::newRow("from 1") << 2.0 << "2.000";
    QTest::newRow("small") << 0.0002 << "0.0002";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("a millionth") << 0.000001 << "0.000001";
    // 0.0000001 is under half of the sixth decimal, so the expected text is a bare "0", the same
    // as for zero itself, and not "0.000000".
    QTest::newRow("below a millionth") << 0.0000001 << "0";
  }
  void fmtUnits() {
    QFETCH(double, units);
    QFETCH(QString, text);
    QCOMPARE(RiskCalculatorDialog::_fmtUnits(units), text);
  }

  // The rows expect commas grouping the thousands and exactly two decimals, rounded ("12.345" to
  // "12.35").
  void money_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped") << 12345.678 << "12,345.68";
    QTest::newRow("small") << 12.345 << "12.35";
    QTest::newRow("million") << 1234567.0 << "1,234,567.00";
    QTest::newRow("hundreds") << 999.0 << "999.00";
    QTest::newRow("zero") << 0.0 << "0.00";
  }
  void money() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(RiskCalculatorDialog::money(x), text);
  }

  // The worked examples: account, risk, entry, stop, target, leverage, side → the figures.
  void riskExamples_data() {
    // The six inputs in order: account, risk percent, entry, stop, target, leverage. riskExamples
    // passes them to RiskFigures::compute by index in this same order.
    QTest::addColumn<QList<double>>("in");  // A R E S T L
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("notional");
    QTest::addColumn<double>("risk");
    // -1 in this column and the next two means the optional result must be empty; riskExamples
    // checks has_value() against value >= 0.
    QTest::addColumn<double>("margin");  // -1: none
    QTest::addColumn<double>("ratio");   // -1: none
    QTest::addColumn<double>("profit");  // -1: none
    QTest::addColumn<bool>("stopWarn");
    QTest::addColumn<bool>("targetWarn");
    QTest::addColumn<bool>("marginWarn");
    // Risk is 1% of 1234.57, which is 12.3457. An empty stop of 0 gives a distance of 64000, so
    // units are 12.3457 / 64000 ≈ 0.000193. The notional, units × entry, comes back to 12.3457.
    QTest::newRow("empty stop counts as 0") << QList<double>{1234.57, 1, 64000, 0, 0, 0} << true << true << "0.000193"
                                            << 12.3457 << 12.3457 << -1.0 << -1.0 << -1.0 << false << false << false;
    // A risk of 10 over a distance of 5 gives 2 units and a notional of 200. With no target and no
    // leverage there is no margin, ratio or profit.
    QTest::newRow("plain long") << QList<double>{1000, 1, 100, 95, 0, 0} << true << true << "2.000" << 200.0 << 10.0
                                << -1.0 << -1.0 << -1.0 << false << false << false;
    // Leverage 10 gives a margin of 200 / 10 = 20. The target is 15 away against a risk of 5, so
    // the ratio is 3, and the profit is 2 × 15 = 30.
    QTest::newRow("target and leverage") << QList<double>{1000, 1, 100, 95, 115, 10} << true << true << "2.000" << 200.0
                                         << 10.0 << 20.0 << 3.0 << 30.0 << false << false << false;
    // Risk is 5% of 100 = 5 over a distance of 1, so 5 units and a notional of 500. At 2x the
    // margin is 250, more than the account of 100, so marginWarn is set.
    QTest::newRow("margin over the account") << QList<double>{100, 5, 100, 99, 0, 2} << true << true << "5.000" << 500.0
                                             << 5.0 << 250.0 << -1.0 << -1.0 << false << false << true;
    // The stop on the wrong side is still sized by its distance of 5 (2 units); it only raises
    // stopWarn.
    QTest::newRow("long stop above entry") << QList<double>{1000, 1, 100, 105, 0, 0} << true << true << "2.000" << 200.0
                                           << 10.0 << -1.0 << -1.0 << -1.0 << true << false << false;
    // For a short, the target at 110 is flagged, yet ratio 10 / 5 = 2 and profit 2 × 10 = 20 are
    // still given.
    QTest::newRow("short target above entry") << QList<double>{1000, 1, 100, 105, 110, 0} << false << true << "2.000"
                                              << 200.0 << 10.0 << -1.0 << 2.0 << 20.0 << false << true << false;
    QTest::newRow("risk 0") << QList<double>{1000, 0, 100, 95, 0, 0} << true << false << "0" << 0.0 << 0.0 << -1.0
                            << -1.0 << -1.0 << false << false << false;
    // A zero stop distance leaves the trade unsized (not ready, 0 units), while the risk amount of
    // 10 is still reported and the stop is flagged.
    QTest::newRow("stop equals entry") << QList<double>{1000, 1, 100, 100, 0, 0} << true << false << "0" << 0.0 << 10.0
                                       << -1.0 << -1.0 << -1.0 << true << false << false;
    // Fractional leverage divides as is: 200 / 2.5 = 80.
    QTest::newRow("leverage 2.5") << QList<double>{1000, 1, 100, 95, 0, 2.5} << true << true << "2.000" << 200.0 << 10.0
                                  << 80.0 << -1.0 << -1.0 << false << false << false;
  }
  void riskExamples() {
    QFETCH(QList<double>, in);
    QFETCH(bool, isLong);
    QFETCH(bool, ready);
    QFETCH(QString, units);
    QFETCH(double, notional);
    QFETCH(double, risk);
    QFETCH(double, margin);
    QFETCH(double, ratio);
    QFETCH(double, profit);
    QFETCH(bool, stopWarn);
    QFETCH(bool, targetWarn);
    QFETCH(bool, marginWarn);
    const RiskFigures f = RiskFigures::compute(in[0], in[1], in[2], in[3], in[4], in[5], isLong);
    QCOMPARE(f.ready, ready);
    QCOMPARE(RiskCalculatorDialog::_fmtUnits(f.units), units);
    // Units are compared as their formatted text, while notional and risk are compared within
    // 0.001.
    QVERIFY(qAbs(f.notional - notional) < 0.001);
    QVERIFY(qAbs(f.riskAmount - risk) < 0.001);
    QCOMPARE(f.margin.has_value(), margin >= 0);
    if (f.margin) QVERIFY(qAbs(*f.margin - margin) < 1e-9);
    QCOMPARE(f.rewardToRisk.has_value(), ratio >= 0);
    if (f.rewardToRisk) QVERIFY(qAbs(*f.rewardToRisk - ratio) < 1e-9);
    QCOMPARE(f.profit.has_value(), profit >= 0);
    if (f.profit) QVERIFY(qAbs(*f.profit - profit) < 1e-9);
    QCOMPARE(f.stopWarning, stopWarn);
    QCOMPARE(f.targetWarning, targetWarn);
    QCOMPARE(f.marginWarning, marginWarn);
  }

  // A number beyond what the calculator holds is named, on its field and in the results, never
  // sized as if it were none; fixing it sizes the trade again.
  void riskDialogRefusesNumbersBeyondReach_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("account, 400 digits") << "account" << QString(400, u'9');
    QTest::newRow("entry, past the highest") << "entry" << "1000000000001";
    QTest::newRow("stop, 400 digits") << "stop" << QString(400, u'9');
    QTest::newRow("leverage, 400 digits") << "leverage" << QString(400, u'9');
  }
  void riskDialogRefusesNumbersBeyondReach() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    // The constructor takes account, entry and currency, and risk starts at 1. With stop 99, 1% of
    // 1000 = 10 is risked.
    RiskCalculatorDialog d(1000, 100, "USDT");
    d.field("stop")->setText("99");
    const QStringList sized = d.resultLines();
    QVERIFY(sized.contains("You risk\t10.00 USDT"));
    // The original text is kept so that restoring it must give back exactly the first result
    // lines, which shows the refusal leaves nothing behind.
    const QString before = d.field(field)->text();
    d.field(field)->setText(typed);
    // The whole results list collapses to the single kTooLarge line, not a partial sizing.
    QCOMPARE(d.resultLines(), QStringList{RiskCalculatorDialog::kTooLarge});
    QVERIFY(d.field(field)->isWarned());
    QCOMPARE(d.field(field)->text(), typed);
    d.field(field)->setText(before);
    QCOMPARE(d.resultLines(), sized);
    QVERIFY(!d.field(field)->isWarned());
  }

  // A figure typed into any field is the figure it says. A "," counts only as a thousands
  // separator, and text that is no number ("1.2.3", ".") is not an empty field: either is named in
  // the results and on its field, the text stays, and nothing is sized from a figure the text is
  // not ("1,5" is never 15; a target or leverage typed wrong is never sized as none). "70,000"
  // sizes as 70000 does.
  void riskDialogSizesOnlyWhatIsAFigure_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("plain");    // the figure it sizes as; empty: refused
    QTest::addColumn<QString>("refusal");  // the results' line when refused
    // Each of the six fields gets the same six rows, so target and leverage are held to the same
    // rules as the required fields.
    for (const char* field : {"account", "risk", "entry", "stop", "target", "leverage"}) {
      const QString comma = NumberText::kCommaNotThousands;
      const QString none = RiskCalculatorDialog::kNotANumber;
      QTest::addRow("%s, a decimal comma", field) << field << "0,55" << QString() << comma;
      QTest::addRow("%s, a comma after a digit", field) << field << "1,5" << QString() << comma;
      QTest::addRow("%s, points for thousands", field) << field << "1.234,5" << QString() << comma;
      QTest::addRow("%s, thousands", field) << field << "70,000"
                                            << "70000" << QString();
      QTest::addRow("%s, three points", field) << field << "1.2.3" << QString() << none;
      QTest::addRow("%s, a lone point", field) << field << "." << QString() << none;
    }
  }
  void riskDialogSizesOnlyWhatIsAFigure() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, plain);
    QFETCH(QString, refusal);
    // Stop, target and leverage are filled so that every field feeds some result line; otherwise a
    // refused target or leverage could pass unseen as an empty one.
    auto open = [](RiskCalculatorDialog& d) {
      d.field("stop")->setText("99");
      d.field("target")->setText("110");
      d.field("leverage")->setText("2");
    };
    RiskCalculatorDialog d(1000, 100, "USDT");
    open(d);
    QLineEdit* edit = d.field(field)->edit();
    // Selecting all and pressing Delete clears the preset text. Typing through keyClicks then runs
    // the field's own input filter, as a user's typing would.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    if (plain.isEmpty()) {
      QCOMPARE(d.resultLines(), QStringList{refusal});
      QVERIFY(d.field(field)->isWarned());
      return;
    }
    // The twin gets the plain figure set directly. Equal result lines show that "70,000" was sized
    // as 70000.
    RiskCalculatorDialog twin(1000, 100, "USDT");
    open(twin);
    twin.field(field)->setText(plain);
    // Requiring more than one line keeps two identical refusals from passing as a match.
    QVERIFY(d.resultLines().size() > 1);
    QCOMPARE(d.resultLines(), twin.resultLines());
  }

  // The dialog as opened from the book, and the rows it shows.
  void riskDialogRows() {
    // The account is shown rounded to "1234.57" and the entry as "64000.0". The stop starts empty
    // and counts as 0, which is why the stop distance reads 100.00%.
    RiskCalculatorDialog d(1234.567, 64000, "USDT");
    QCOMPARE(d.field("account")->text(), QString("1234.57"));
    QCOMPARE(d.field("entry")->text(), QString("64000.0"));
    QCOMPARE(d.field("risk")->text(), QString("1"));
    QVERIFY(d.field("stop")->text().isEmpty());
    QVERIFY(d.isLong());
    QStringList lines = d.resultLines();
    QCOMPARE(lines.value(1), QString("0.000193"));
    QCOMPARE(lines.value(2), QString("12.35 USDT notional"));
    QVERIFY(lines.contains("You risk\t12.35 USDT"));
    QVERIFY(lines.contains("Stop distance\t100.00%"));
    QVERIFY(d.stopHint().isEmpty());

    // Without an account or entry, the results hold only the prompt line.
    RiskCalculatorDialog e(std::nullopt, std::nullopt, "USDT");
    QVERIFY(e.field("account")->text().isEmpty());
    QCOMPARE(e.resultLines(), QStringList{"Enter account, risk %, entry and stop to size the trade."});
    e.field("account")->setText("100");
    e.field("risk")->setText("5");
    e.field("entry")->setText("100");
    e.field("stop")->setText("99");
    e.field("leverage")->setText("2.5");
    lines = e.resultLines();
    // The label rounds 2.5x to "3x", while the margin uses 500 / 2.5 = 200.
    QVERIFY(lines.contains("Required margin @ 3x\t200.00 USDT"));
    e.field("leverage")->setText("2");
    lines = e.resultLines();
    // At 2x the margin of 250 exceeds the account of 100, which adds the warning line.
    QVERIFY(lines.contains("Required margin @ 2x\t250.00 USDT"));
    QVERIFY(lines.contains("Required margin exceeds your account at 2x — raise leverage or cut risk."));
    // A stop of 105 sits above an entry of 100, which is wrong for a long. Switching to short
    // clears the warning, since above is right there; 95 then draws the short's hint.
    e.field("stop")->setText("105");
    QCOMPARE(e.stopHint(), QString("Stop should be below entry for a long."));
    QVERIFY(e.field("stop")->isWarned());
    e.setLong(false);
    QVERIFY(!e.field("stop")->isWarned());
    e.field("stop")->setText("95");
    QCOMPARE(e.stopHint(), QString("Stop should be above entry for a short."));
  }
};

TAVLEN_TEST(TestTradeFormat);
#include "test_trade_format.moc"
