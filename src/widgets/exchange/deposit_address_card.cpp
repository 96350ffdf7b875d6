#include "widgets/exchange/deposit_address_card.h"

DepositAddressCard::DepositAddressCard(const QString&, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Deposit address card"), parent) {}

