#include "widgets/exchange/allocation_donut.h"

AllocationDonut::AllocationDonut(QWidget* parent)
    : PlaceholderCard(QStringLiteral("Allocation donut"), parent) {}
void AllocationDonut::setHoldings(QList<ExchangeHolding>) {}
