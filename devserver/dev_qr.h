#pragma once
#include <QString>

// A QR code of the text as a "data:image/png;base64," address, as the back end hands out the
// second-factor set-up image. Empty when the text does not fit in a QR code.
QString qrDataUrl(const QString& text);
