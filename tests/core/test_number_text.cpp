// The plain number text, fixed decimals and the other number texts that views share.
#include <QTest>
#include <limits>

#include "services/number_text.h"
#include "test_main.h"

// Each _data method fills a table of rows, and its namesake runs the matching NumberText function
// once per row and compares the result with that row's expected text or value.
class TestNumberText : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void plain_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // These rows pin plain. A whole number keeps a ".0" (10 gives "10.0"). The text is the
    // shortest one that reads back to the same double, so 0.1 + 0.2 gives "0.30000000000000004".
    // Plain notation covers 1e-6 up to just below 1e21. Outside that range an exponent appears
    // with no padding: 1e-7 gives "1e-7" and 1e21 gives "1e+21".
    QTest::newRow("whole") << 10.0 << "10.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("fraction") << 0.6 << "0.6";
    QTest::newRow("one") << 1.0 << "1.0";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("small plain") << 0.00001 << "0.00001";
    QTest::newRow("lower plain bound") << 1e-6 << "0.000001";
    QTest::newRow("below plain") << 1e-7 << "1e-7";
    QTest::newRow("below plain with digits") << 1.5e-7 << "1.5e-7";
    QTest::newRow("large plain") << 1e20 << "100000000000000000000.0";
    QTest::newRow("large with digits") << 123456789.125 << "123456789.125";
    QTest::newRow("upper bound") << 1e21 << "1e+21";
    QTest::newRow("above with digits") << -2.5e22 << "-2.5e+22";
    // NaN and infinity come out as words, not digits.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Infinity";
  }
  void plain() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::plain(value), text);
  }

  void fixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // A tie rounds away from zero in both signs, so 2.5 gives "3" and -2.5 gives "-3". It has to
    // be a tie in binary: 0.125 is exact and gives "0.13", but 1.005 is stored just below 1.005
    // and gives "1.00".
    QTest::newRow("tie up") << 2.5 << 0 << "3";
    QTest::newRow("tie of an exact binary fraction") << 0.125 << 2 << "0.13";
    QTest::newRow("negative tie") << -2.5 << 0 << "-3";
    QTest::newRow("pads") << 1.0 << 2 << "1.00";
    QTest::newRow("not a tie in binary") << 1.005 << 2 << "1.00";
  }
  void fixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(NumberText::fixed(value, decimals), text);
  }

  void fixedByMagnitude_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    // How many decimals depends on size. A value of magnitude one or more gets two (61234.567
    // gives "61234.57", -2.5 gives "-2.50"), and one below that gets four (0.12345 gives
    // "0.1235"). Only an exact zero, of either sign, gives a bare "0", since 0.00001 still gives
    // "0.0000".
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("one") << 1.0 << "1.00";
    QTest::newRow("large, no grouping") << 61234.567 << "61234.57";
    QTest::newRow("below one") << 0.12345 << "0.1235";
    QTest::newRow("tiny") << 0.00001 << "0.0000";
    QTest::newRow("negative large") << -2.5 << "-2.50";
    QTest::newRow("negative small") << -0.5 << "-0.5000";
    // No digit shows the loss: the sign alone would say one.
    QTest::newRow("a tiny negative") << -0.00001 << "0.0000";
    // -0.00006 rounds to 0.0001 at the fourth decimal, so a digit shows and the minus sign stays.
    QTest::newRow("a negative that shows at the fourth decimal") << -0.00006 << "-0.0001";
  }
  void fixedByMagnitude() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(NumberText::fixedByMagnitude(x), text);
  }

  void fixedTrimmedUnsignedZero_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    // The value is rounded to the given decimals, then trailing zeros are trimmed, along with the
    // point if nothing is left after it. So 2.0 gives "2", and 0.0123 at seven decimals gives
    // "0.0123" rather than "0.0123000".
    QTest::newRow("half") << 6 << 0.5 << "0.5";
    QTest::newRow("whole") << 6 << 2.0 << "2";
    QTest::newRow("trailing zeros") << 6 << 0.12 << "0.12";
    QTest::newRow("zero") << 6 << 0.0 << "0";
    // 1.005 rounds to "1.00" at two decimals, as in fixed, and the trim leaves "1".
    QTest::newRow("rounds at the decimals") << 2 << 1.005 << "1";
    QTest::newRow("no decimals") << 0 << 1500.0 << "1500";
    QTest::newRow("trim of 0.0123000") << 7 << 0.0123 << "0.0123";
    // -1e-9 rounds to zero at six decimals, and the result drops its minus sign.
    QTest::newRow("a negative that rounds to nothing") << 6 << -1e-9 << "0";
    QTest::newRow("a negative that shows") << 2 << -0.5 << "-0.5";
  }
  void fixedTrimmedUnsignedZero() {
    QFETCH(int, decimals);
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(NumberText::fixedTrimmedUnsignedZero(x, decimals), text);
  }

  void withScaleSuffix_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    // The divisor is the largest of a thousand, a million or a billion that the magnitude reaches,
    // and the result shows two decimals plus K, M or B. The suffix is picked from the unrounded
    // value. So 999.999 stays "1000.00" with no suffix, and 999999 becomes "1000.00K" rather than
    // "1.00M".
    QTest::newRow("thousands") << 1500.0 << "1.50K";
    QTest::newRow("millions") << 2500000.0 << "2.50M";
    QTest::newRow("billions") << 3e9 << "3.00B";
    QTest::newRow("below a thousand") << 12.345 << "12.35";
    QTest::newRow("suffix before rounding") << 999.999 << "1000.00";
    QTest::newRow("K before rounding") << 999999.0 << "1000.00K";
    QTest::newRow("negative") << -2500.0 << "-2.50K";
    QTest::newRow("zero") << 0.0 << "0.00";
  }
  void withScaleSuffix() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(NumberText::withScaleSuffix(x), text);
  }

  void readPlainDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<double>("value");
    // Only digits with at most one point, and at least one digit, give a value; blanks around them
    // are allowed. A sign, an exponent or a comma leaves the optional empty.
    QTest::newRow("plain") << "12.5" << true << 12.5;
    QTest::newRow("blanks around") << "  3 " << true << 3.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("lone point") << "." << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("exponent") << "1e5" << false << 0.0;
    QTest::newRow("minus sign") << "-5" << false << 0.0;
    QTest::newRow("plus sign") << "+5" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
  }
  void readPlainDecimal() {
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QFETCH(double, value);
    const auto v = NumberText::readPlainDecimal(text);
    QCOMPARE(v.has_value(), holds);
    if (holds) QCOMPARE(*v, value);
  }

  // A typed figure: a "," counts only as a thousands separator; anywhere else the text is refused as
  // a whole, never read as the figure it would be without its commas.
  void readTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<double>("value");  // -1: no value
    QTest::addColumn<bool>("comma");
    QTest::addColumn<bool>("tooLarge");
    const double any = std::numeric_limits<double>::max();
    // The columns are: text, the largest allowed figure, whether grouping is allowed, the expected
    // value, whether commaNotThousands is set, and whether tooLarge is set. The rows show a valid
    // grouping: a first group of one to three digits with no leading zero, then groups of exactly
    // three, all before any point.
    QTest::newRow("thousands") << "70,000" << any << true << 70000.0 << false << false;
    QTest::newRow("thousands with decimals") << "1,234.5" << any << true << 1234.5 << false << false;
    QTest::newRow("millions, blanks around") << " 1,000,000 " << any << true << 1e6 << false << false;
    QTest::newRow("no comma") << "1234.5" << any << true << 1234.5 << false << false;
    QTest::newRow("a decimal comma") << "0,55" << any << true << -1.0 << true << false;
    QTest::newRow("a decimal comma after a digit") << "1,5" << any << true << -1.0 << true << false;
    QTest::newRow("points for thousands") << "1.234,5" << any << true << -1.0 << true << false;
    QTest::newRow("typed as far as its comma") << "70," << any << true << -1.0 << true << false;
    QTest::newRow("a group of two") << "1,000,00" << any << true << -1.0 << true << false;
    QTest::newRow("a leading zero group") << "0,550" << any << true << -1.0 << true << false;
    QTest::newRow("a first group of four") << "1234,567" << any << true << -1.0 << true << false;
    QTest::newRow("a comma after the point") << "1.000,000" << any << true << -1.0 << true << false;
    QTest::newRow("only commas") << ",," << any << true << -1.0 << true << false;
    // A comma out of place is said as such before any size: without it the figure is unknown.
    QTest::newRow("out of place and long") << "1,2345678901234" << 999999999999.0 << true << -1.0 << true << false;
    // The bound is inclusive. A grouped figure equal to the largest allowed one reads; one above
    // it gives no value and sets tooLarge, not commaNotThousands.
    const double most = 999999999999.0;
    QTest::newRow("grouped beyond the most") << "999,999,999,999,999" << most << true << -1.0 << false << true;
    QTest::newRow("grouped at the most") << "999,999,999,999" << most << true << most << false << false;
    // A field that takes no grouping reads a "," as no number at all.
    QTest::newRow("not grouped") << "70,000" << any << false << -1.0 << false << false;
  }
  void readTyped() {
    QFETCH(QString, text);
    QFETCH(double, max);
    QFETCH(bool, grouped);
    QFETCH(double, value);
    QFETCH(bool, comma);
    QFETCH(bool, tooLarge);
    const NumberText::Typed typed = NumberText::readTyped(text, max, grouped);
    // value_or turns an empty result into the -1 the rows use for "no value", so no row can expect
    // -1 as a real figure.
    QCOMPARE(typed.value.value_or(-1.0), value);
    QCOMPARE(typed.commaNotThousands, comma);
    QCOMPARE(typed.tooLarge, tooLarge);
  }

  // What a write sent against what a list reads back: the same figure through a decimal text, or
  // another one, however small or large.
  void sameFigure_data() {
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("same");
    // The comparison absorbs the error of a decimal round trip, such as 0.1 + 0.2 against 0.3. It
    // still tells 0.001 from 0.002 and a one-cent step on 67160.22, so its tolerance is smaller
    // than either step.
    QTest::newRow("read back through text") << 0.1 + 0.2 << 0.3 << true;
    QTest::newRow("large, through text") << 67160.22 << QString("67160.22").toDouble() << true;
    QTest::newRow("a step of the smallest size") << 0.001 << 0.002 << false;
    QTest::newRow("a cent on a large price") << 67160.22 << 67160.23 << false;
    QTest::newRow("either way round") << 3.0 << 4.0 << false;
  }
  void sameFigure() {
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, same);
    // Both argument orders are checked, so the rows require the comparison to give the same answer
    // either way round.
    QCOMPARE(NumberText::sameFigure(a, b), same);
    QCOMPARE(NumberText::sameFigure(b, a), same);
  }
};

TAVLEN_TEST(TestNumberText);
#include "test_number_text.moc"
