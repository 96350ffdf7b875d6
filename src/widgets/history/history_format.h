#pragma once
#include <QString>
#include <cmath>
#include <optional>

#include "services/currency.h"
#include "services/number_text.h"

// Texts the trade-review views share.
namespace HistoryFormat {
// "+$12.50" for zero or more, "-$5.00" below zero: the sign, "$", the absolute value, 2 decimals,
// its thousands grouped as every other money figure ("+$1,234.50").
inline QString signedUsd(double v) {
  return (v >= 0 ? QStringLiteral("+$") : QStringLiteral("-$")) + Currency::group(QString::number(std::fabs(v), 'f', 2));
}
// The same for a result the answer may lack: "—" when there is none.
inline QString signedUsd(std::optional<double> v) { return v ? signedUsd(*v) : NumberText::kNoFigure; }
// "1 position" / "3 positions".
inline QString countOf(qint64 n, const QString& one) { return QString::number(n) + " " + one + (n == 1 ? "" : "s"); }
}  // namespace HistoryFormat
