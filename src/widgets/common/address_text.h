#pragma once
#include <QString>

class TextLabel;

// Shows an address on a label the way every confirmation and copy row draws one: monospace at
// px, in an isolated left-to-right run after prefix (such as "To: "), its hidden characters shown.
void showAddress(TextLabel* label, const QString& address, double px, const QString& prefix = {});
