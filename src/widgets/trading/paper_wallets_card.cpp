#include "widgets/trading/paper_wallets_card.h"

PaperWalletsCard::PaperWalletsCard(const ExchangeConnection&, std::function<void()>, QWidget* parent)
    : PlaceholderCard(QStringLiteral("Paper wallets card"), parent) {}

