#include "widgets/history/trading_stats_card.h"

TradingStatsCard::TradingStatsCard(const QString&, QList<ExchangePosition>, double, double, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Trading statistics card"), parent) {}
void TradingStatsCard::setAccount(QList<ExchangePosition>, double, double) {}
