// The QR encoder behind QrEncoder, a module of its own (with libqrencode) loaded on the first QR
// code shown. Plain C at its edge: the program hands it bytes and a buffer.
#include <qrencode.h>

// Encodes size bytes of data (error correction L, the smallest version that holds them) into out,
// one byte per module row by row, 1 for dark. Answers the modules per side, or 0 when the data
// cannot be encoded or out holds fewer than side × side bytes.
extern "C" __attribute__((visibility("default"))) int tavlen_qr_encode(const unsigned char* data, int size,
                                                                       unsigned char* out, int capacity) {
  QRcode* code = QRcode_encodeData(size, data, 0, QR_ECLEVEL_L);
  if (!code) return 0;
  const int side = code->width;
  if (side * side > capacity) {
    QRcode_free(code);
    return 0;
  }
  for (int i = 0; i < side * side; ++i) out[i] = code->data[i] & 1;
  QRcode_free(code);
  return side;
}
