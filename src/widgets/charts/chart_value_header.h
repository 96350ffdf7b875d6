#pragma once
#include <QList>
#include <QString>

#include "services/wallet_service.h"

class Chip;
class QWidget;
class TextLabel;

// The head of a value chart card: the title, the latest value, a change chip with the range's
// caption and, while there is no series, a subtitle in their place. Shared by the wallet chart
// and the net-worth chart so both read the same.
struct ChartValueHeader {
  QWidget* box;
  TextLabel* value;
  QWidget* changeRow;
  Chip* chip;
  TextLabel* caption;
  TextLabel* subtitle;

  // A titleIcon, when given, sits left of the title in a row of its own.
  static ChartValueHeader make(QWidget* parent, const QString& title, const QString& subtitle,
                               QWidget* titleIcon = nullptr);
  // The last value and its change since the first point, or the subtitle when there are none.
  void show(const QList<WalletChartPoint>& points, const QString& rangeCaption) const;
};
