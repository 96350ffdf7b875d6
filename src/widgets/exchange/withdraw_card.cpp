#include "widgets/exchange/withdraw_card.h"

WithdrawCard::WithdrawCard(const QString&, QList<ExchangeHolding>, std::function<void()>, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Withdraw card"), parent) {}
void WithdrawCard::setHoldings(QList<ExchangeHolding>) {}
