#pragma once
#include <QTest>
#include <QWidget>

#include "test_window.h"

using WalletTestWindow = TestWindow;

inline void clickCentre(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
