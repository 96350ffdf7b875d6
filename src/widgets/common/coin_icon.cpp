#include "widgets/common/coin_icon.h"

QString CoinIcon::letterFor(const QString& s) { return s.isEmpty() ? QStringLiteral("?") : s.left(1); }

CoinIcon::CoinIcon(QString imageUrl, QString symbol, double size, QWidget* parent)
    : NetworkImage(std::move(imageUrl), letterFor(symbol), size, parent), m_symbol(std::move(symbol)) {}
