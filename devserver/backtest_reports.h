#pragma once
#include <QDateTime>
#include <QJsonObject>

// Backtest reports of the signals service. The demo user's two seeded strategies (demo 0 and 1)
// answer each of the three windows with a report of its own, so that between them every part of
// the report shows: a result that cannot be trusted yet, one that can, one where nothing decided,
// one that never fired and one whose every proposal was refused. Any other strategy (demo -1)
// gets a small steady replay.
// The window ends at `now` (the current time when not given).
QJsonObject backtestReport(const QJsonObject& strategy, int days, int demo, QDateTime now = {});
