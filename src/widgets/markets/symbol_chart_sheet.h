#pragma once
#include <QCoro/QCoroTask>

#include "widgets/common/surface_card.h"

class InlineSymbolChart;

// A market's chart inside the application: the symbol and name over the in-app chart (320 px),
// with a button that opens the same chart in the browser instead.
class SymbolChartSheet : public SurfaceCard {
  Q_OBJECT
 public:
  SymbolChartSheet(QString symbol, QString name, QWidget* parent = nullptr);

  // Opens the sheet; true when the user asked for the browser, false when it was closed.
  static QCoro::Task<bool> show(QWidget* context, QString symbol, QString name);

  InlineSymbolChart* chart() const { return m_chart; }

 private:
  InlineSymbolChart* m_chart;
};
