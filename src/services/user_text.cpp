#include "services/user_text.h"

QString UserText::sendable(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate()) continue;
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
      out += u'\n';
      continue;
    }
    if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control) out += c;
  }
  return out;
}
