#pragma once
#include <QByteArray>
#include <QString>

// A QR code of the text as a "data:image/png;base64," address, as the back end hands out the
// second-factor set-up image. Empty when the text does not fit in a QR code.
QString qrDataUrl(const QString& text);

// An 8-bit RGB PNG of rows of width * 3 bytes, top row first.
QByteArray rgbPng(const QByteArray& pixels, int width, int height);
