#pragma once
#include <QString>

namespace Clipboard {
// Puts ordinary text on the clipboard.
void copy(const QString& text);
// Puts an address, key, code or hash on the clipboard, marked so that clipboard managers and
// cloud clipboards leave it out of their history.
void copySensitive(const QString& text);
// The clipboard's current text.
QString text();
}  // namespace Clipboard
