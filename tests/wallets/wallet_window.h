/*
 * Test helper that left-clicks a widget at its local rectangle's centre.
 */
#pragma once
#include <QTest>
#include <QWidget>

inline void clickCentre(QWidget* w) {
  /* A null widget fails the current test and returns before clicking. */
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
