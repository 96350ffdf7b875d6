#include "widgets/trading/paper_account_card.h"

PaperAccountCard::PaperAccountCard(const ExchangeConnection&, std::function<void()>, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Paper account card"), parent) {}

