/*
 * Puts a titled placeholder card where the take-profit and stop-loss gauge stands.
 */
#include "widgets/trading/tp_sl_gauge.h"

TpSlGauge::TpSlGauge(double, double, std::optional<double>, std::optional<double>, bool, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Take-profit and stop-loss gauge"), parent) {}

