#pragma once
// What every benchmark starts with and how it prints a figure.
#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

#include "ui/anim.h"
#include "ui/icons.h"

// Before the QApplication: offscreen unless the caller chose a platform.
inline void benchPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// After the QApplication: the program's fonts, and animations finished at once.
inline void benchStart() {
  Fonts::init();
  Anim::setEnabled(false);
}

// One line per figure, `name: value ms`.
inline void benchPrint(const char* name, double ms) {
  std::printf("%s: %.2f ms\n", name, ms);
  std::fflush(stdout);
}
