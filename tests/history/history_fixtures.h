#pragma once
#include <QDateTime>
#include <QTest>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "dev_server.h"
#include "services/exchange_service.h"
#include "widgets/common/table_controls.h"
#include "widgets/history/trade_recap.h"

Q_DECLARE_METATYPE(TradeRecap)

// Closed positions for the statistics tests: a net result, a side and times counted in hours
// from a fixed Wednesday noon (UTC), so that the local weekday is Wednesday in every zone from
// UTC−11 to UTC+11.
namespace HistoryFixture {
inline QDateTime wednesdayNoon() { return QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc()); }

inline PositionHistoryEntry position(double net, std::optional<double> closedHours = std::nullopt,
                                     QString side = "long", QString symbol = "BTCUSDT",
                                     std::optional<double> openedHours = std::nullopt) {
  PositionHistoryEntry p;
  p.symbol = std::move(symbol);
  p.side = std::move(side);
  p.pnl = net;
  p.fee = 0;  // given as none paid, so the net is the pnl
  p.funding = 0;
  p.size = 1;
  p.entryPrice = 100;
  p.leverage = 1;
  if (closedHours) p.closedAt = wednesdayNoon().addMSecs(qint64(*closedHours * 3600000));
  if (openedHours) p.openedAt = wednesdayNoon().addMSecs(qint64(*openedHours * 3600000));
  return p;
}

// Positions with the given nets closed one hour apart, oldest first.
inline QList<PositionHistoryEntry> series(const QList<double>& nets) {
  QList<PositionHistoryEntry> out;
  for (qsizetype i = 0; i < nets.size(); ++i) out.append(position(nets[i], double(i)));
  return out;
}

inline const QString kExportPath = QStringLiteral("/api/3001/user/export/xlsx");

// Presses an export button with the export request held until releaseExport, so that the test
// can redraw its view while the export is under way; false when the button never turned busy or
// the request never reached the back end.
inline bool pressHeldExport(DevServer& server, ExportButton* button) {
  if (!button) return false;
  server.scriptFault("POST", kExportPath, DevFault{.gated = true});
  QTest::mouseClick(button, Qt::LeftButton);
  return TestWait::until([button] { return button->busy(); }, 1000) &&
         TestWait::until([&server] { return server.heldAt("POST", kExportPath) == 1; }, 5000);
}
// Lets the export held by pressHeldExport go; answers how many went.
inline int releaseExport(DevServer& server) { return server.release("POST", kExportPath); }

}  // namespace HistoryFixture
