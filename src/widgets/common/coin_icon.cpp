#include "widgets/common/coin_icon.h"

QString CoinIcon::letterFor(const QString& s) {
  // The first character that draws, whole also outside the basic plane: a name or symbol from the
  // server may start with an isolate or an override.
  for (const char32_t c : s.toUcs4())
    if (QChar::category(c) != QChar::Other_Format && QChar::category(c) != QChar::Other_Control)
      return QString::fromUcs4(&c, 1);
  return QStringLiteral("?");
}

CoinIcon::CoinIcon(QString imageUrl, QString symbol, double size, QWidget* parent)
    : NetworkImage(std::move(imageUrl), letterFor(symbol), size, parent), m_symbol(std::move(symbol)) {}
