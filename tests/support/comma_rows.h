#pragma once
#include <QString>
#include <QTest>

// The figures typed into an amount or price field to show that a "," counts only as a thousands
// separator: the columns "typed" and "sent" (the value that goes out; 0 when the field refuses it).
inline void addCommaRows() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<double>("sent");
  QTest::newRow("a decimal comma") << "0,55" << 0.0;
  QTest::newRow("a comma after a digit") << "1,5" << 0.0;
  QTest::newRow("points for thousands") << "1.234,5" << 0.0;
  QTest::newRow("thousands") << "70,000" << 70000.0;
}
