// The plain number text and fixed decimals that texts and queries share.
#include <QTest>
#include <limits>

#include "services/number_text.h"
#include "test_main.h"

class TestNumberText : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void plain_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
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
};

TAVLEN_TEST(TestNumberText);
#include "test_number_text.moc"
