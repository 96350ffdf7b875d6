/*
 * Hands NetworkImage the image URL, the symbol's first character ("?" when the symbol is empty)
 * and the size, and keeps the whole symbol.
 */
#include "widgets/coin_icon.h"

namespace {
QString firstCharacter(const QString& s) { return s.isEmpty() ? QStringLiteral("?") : s.left(1); }
}  // namespace

CoinIcon::CoinIcon(QString imageUrl, QString symbol, double size, QWidget* parent)
    : NetworkImage(std::move(imageUrl), firstCharacter(symbol), size, parent), m_symbol(std::move(symbol)) {}
