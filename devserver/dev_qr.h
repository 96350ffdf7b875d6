#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// A QR code of the text as a "data:image/png;base64," address, as the back end hands out the
// second-factor set-up image. Empty when the text does not fit in a QR code.
QString qrDataUrl(const QString& text);

// An 8-bit RGB PNG of rows of width * 3 bytes, top row first.
QByteArray rgbPng(const QByteArray& pixels, int width, int height);

// A picture drawn from fixed inputs is the same every time: drawn once per process under its key,
// so a back end started for every test case does not draw its sample pictures again.
QByteArray drawnOnce(const QString& key, const std::function<QByteArray()>& draw);
