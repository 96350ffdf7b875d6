#pragma once
#include <QTest>

#include <QCoro/QCoroTask>

#include "services/signal_service.h"
#include "widgets/signals/signal_detail_sheet.h"

// The sheet of the demo feed's newest signal with the paper position it opened read, shown in
// parent; null when the feed has no signal or the signal no position.
inline SignalDetailSheet* openSignalSheetWithPosition(QWidget* parent) {
  const auto page = QCoro::waitFor(SignalService().list());
  if (!page.first || page.first->items.isEmpty()) return nullptr;
  auto* sheet = new SignalDetailSheet(page.first->items.first(), parent);
  sheet->resize(560, 1400);
  sheet->QWidget::show();
  (void)TestWait::until([&] { return sheet->positionLoaded() && sheet->position(); }, 5000);
  return sheet->link() ? sheet : nullptr;
}
