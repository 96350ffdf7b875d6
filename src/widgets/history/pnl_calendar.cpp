#include "widgets/history/pnl_calendar.h"

PnlCalendar::PnlCalendar(const QString&, std::optional<double>, QWidget* parent)
    : PlaceholderCard(QStringLiteral("P&L calendar"), parent) {}
void PnlCalendar::setWidth(std::optional<double>) {}
