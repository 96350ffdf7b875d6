#include "widgets/trading/trade_panel.h"

TradePanel::TradePanel(const ExchangeConnection&, QList<ExchangeHolding>, QList<ExchangePosition>, std::function<void()>,
                       QWidget* parent)
    : PlaceholderCard(QStringLiteral("Trade panel"), parent) {}
void TradePanel::setAccount(QList<ExchangeHolding>, QList<ExchangePosition>) {}
