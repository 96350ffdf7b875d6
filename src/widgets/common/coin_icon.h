#pragma once
#include "widgets/common/network_image.h"

// A coin's round icon from its image address; without one, or when it fails to load, the first
// character of the symbol ("?" for an empty symbol) on a faint accent circle.
class CoinIcon : public NetworkImage {
  Q_OBJECT
 public:
  CoinIcon(QString imageUrl, QString symbol, double size, QWidget* parent = nullptr);

  QString symbol() const { return m_symbol; }
  // The fallback letter of a symbol: its first character that draws ("?" when none does).
  static QString letterFor(const QString& symbol);

 private:
  QString m_symbol;
};
