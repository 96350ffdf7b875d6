#pragma once
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "ui/text_label.h"
#include "ui/theme.h"

// The shown labels under root whose colour reads below 4.5:1 on ground (its text and ratio each),
// so a failing test names what a user could not read.
inline QStringList unreadableLabels(const QWidget* root, const QColor& ground) {
  QStringList out;
  for (const TextLabel* l : root->findChildren<TextLabel*>()) {
    if (!l->isVisibleTo(root) || l->text().trimmed().isEmpty()) continue;
    const double ratio = AppColors::contrast(l->currentColor(), ground);
    if (ratio < 4.5) out << l->text().left(40) + " (" + QString::number(ratio, 'f', 2) + ")";
  }
  return out;
}

// A "dark" column with a row per theme.
inline void addThemeRows() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("dark") << true;
  QTest::newRow("light") << false;
}

// The application theme for one test; the dark theme comes back when it ends.
struct ThemeForTest {
  explicit ThemeForTest(bool dark) { ThemeController::mode().setValue(dark ? ThemeMode::Dark : ThemeMode::Light); }
  ~ThemeForTest() { ThemeController::mode().setValue(ThemeMode::Dark); }
  ThemeForTest(const ThemeForTest&) = delete;
  ThemeForTest& operator=(const ThemeForTest&) = delete;
};
