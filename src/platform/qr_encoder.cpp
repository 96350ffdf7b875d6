/*
 * Resolves the encoder entry point from its module on each call and copies the module bytes out of
 * a buffer sized for the largest code.
 */
#include "platform/qr_encoder.h"

#include "platform/module_loader.h"

namespace {
using QrEncodeFn = int (*)(const unsigned char*, int, unsigned char*, int);
// The largest code (version 40) has 177 modules per side.
constexpr int kMostModules = 177 * 177;
}  // namespace

QrEncoder::Modules QrEncoder::encode(const QByteArray& data) {
  const auto fn = reinterpret_cast<QrEncodeFn>(PlatformModule::resolve("tavlen_qr", "tavlen_qr_encode"));
  if (!fn) return {};
  QByteArray out(kMostModules, '\0');
  const int side = fn(reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()),
                      reinterpret_cast<unsigned char*>(out.data()), int(out.size()));
  if (side <= 0) return {};
  // A side of 21 keeps 21 × 21 = 441 of the 31329 bytes.
  out.truncate(qsizetype(side) * side);
  return {side, out};
}
