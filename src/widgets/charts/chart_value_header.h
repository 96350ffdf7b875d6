#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <qnamespace.h>

#include "services/wallet_service.h"

class Chip;
class QBoxLayout;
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
  // The head on the left and the card's controls pushed to the right, in one row; stackTopRow
  // puts the controls under the head instead, for a narrow card.
  QBoxLayout* topRow(QWidget* controls, Qt::Alignment controlsAlign = Qt::AlignTop) const;
  static void stackTopRow(QBoxLayout* row, bool stacked);
  // One range chip per (key, label), added to row in that order and named namePrefix + key; a
  // click calls pick with the key.
  static QList<Chip*> addRangeChips(QBoxLayout* row, QWidget* parent, const QList<QPair<QString, QString>>& ranges,
                                    const QString& namePrefix, const std::function<void(const QString&)>& pick);
};
