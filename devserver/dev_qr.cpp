/*
 * Turns text into a QR code PNG data address, writes 8-bit PNGs by hand, and keeps drawn pictures
 * for the life of the process. qrDataUrl encodes the text with libqrencode and paints each dark
 * module as a kScale-pixel square inside a kQuiet-module white border. It hands the greyscale
 * buffer to png8, which wraps it in IHDR, IDAT and IEND chunks through appendChunk. drawnOnce
 * keeps one mutex-guarded table of results, keyed by the caller's key.
 */
#include "dev_qr.h"

#include <QHash>
#include <QMutex>

#include <QByteArray>
#include <QtEndian>
#include <qrencode.h>

namespace {

constexpr int kScale = 6;  // pixels per module
constexpr int kQuiet = 4;  // modules of white margin

// A bitwise CRC without a table, as each PNG chunk needs: it starts from all ones and inverts the
// result at the end.
quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendBigEndian(QByteArray& out, quint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}

// The length counts only the data, while the CRC covers the four type bytes and the data together,
// so typed is built before it is checksummed.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
  appendBigEndian(png, quint32(data.size()));
  const QByteArray typed = QByteArray(type, 4) + data;
  png.append(typed);
  appendBigEndian(png, crc32(typed));
}

// An 8-bit PNG, greyscale or RGB; qCompress already writes the zlib stream that IDAT holds,
// after its own 4-byte length.
QByteArray png8(const QByteArray& pixels, int width, int height, bool rgb) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  appendBigEndian(header, quint32(width));
  appendBigEndian(header, quint32(height));
  header.append(char(8)).append(char(rgb ? 2 : 0)).append(char(0)).append(char(0)).append(char(0));
  appendChunk(png, "IHDR", header);
  const int stride = width * (rgb ? 3 : 1);
  QByteArray rows;
  for (int y = 0; y < height; ++y) {
    rows.append(char(0));  // no filter
    rows.append(pixels.mid(qsizetype(y) * stride, stride));
  }
  appendChunk(png, "IDAT", qCompress(rows).mid(4));
  appendChunk(png, "IEND", {});
  return png;
}

}  // namespace

QString qrDataUrl(const QString& text) {
  // Version 0 lets the library pick the smallest size that fits; a null result, as for text too
  // long, yields an empty string.
  QRcode* code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  // For example, a code 21 modules wide becomes 29 modules with the border, so the image side is
  // 174 pixels.
  const int modules = code->width + 2 * kQuiet;
  const int side = modules * kScale;
  QByteArray pixels(qsizetype(side) * side, char(0xFF));
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      // Only modules whose low bit is set are painted black; everything else stays white.
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < kScale; ++dy)
        for (int dx = 0; dx < kScale; ++dx)
          pixels[qsizetype((y + kQuiet) * kScale + dy) * side + (x + kQuiet) * kScale + dx] = char(0);
    }
  QRcode_free(code);
  return "data:image/png;base64," + QString::fromLatin1(png8(pixels, side, side, false).toBase64());
}

QByteArray rgbPng(const QByteArray& pixels, int width, int height) { return png8(pixels, width, height, true); }

QByteArray drawnOnce(const QString& key, const std::function<QByteArray()>& draw) {
  static QMutex guard;
  static QHash<QString, QByteArray> drawn;
  // draw runs while the lock is held, so it must not call drawnOnce itself. The first result for a
  // key is kept and never dropped, and later draw callbacks under that key are ignored.
  const QMutexLocker lock(&guard);
  auto it = drawn.find(key);
  if (it == drawn.end()) it = drawn.insert(key, draw());
  return *it;
}
