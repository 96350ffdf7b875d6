#include "widgets/exchange/toman_withdraw_card.h"

TomanWithdrawCard::TomanWithdrawCard(const QString&, QList<ExchangeHolding>, std::function<void()>, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Toman withdrawal card"), parent) {}
void TomanWithdrawCard::setHoldings(QList<ExchangeHolding>) {}
