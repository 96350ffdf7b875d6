#pragma once
#include <QByteArray>

// QR encoding. libqrencode is a module of its own beside the program, loaded on the first code, so
// that start-up never maps it.
namespace QrEncoder {
struct Modules {
  int side = 0;        // modules per side; 0 when the data could not be encoded (or no module)
  QByteArray dark;     // side × side bytes row by row, 1 for a dark module
};
// Error correction L, the smallest version that holds the data.
Modules encode(const QByteArray& data);
}  // namespace QrEncoder
