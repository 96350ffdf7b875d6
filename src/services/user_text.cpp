/*
 * Cleans user-typed text before it is sent and checks it against the text the back end returns.
 * sendable keeps valid surrogate pairs, tabs and newlines, drops lone surrogates and other control
 * characters, and turns CR into LF. The comparisons also strip bidi controls and trim.
 */
#include "services/user_text.h"

#include "ui/server_text.h"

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
      // CR LF becomes one LF: the CR is skipped and the LF is kept on the next pass. A lone CR
      // becomes LF, so "a\rb" gives "a\nb".
      if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
      out += u'\n';
      continue;
    }
    if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control) out += c;
  }
  return out;
}

QString UserText::comparable(const QString& text) { return withoutBidiControls(sendable(text)).trimmed(); }

bool UserText::sameText(const QString& sent, const QString& readBack) {
  return comparable(sent) == comparable(readBack);
}

bool UserText::sameTexts(const QStringList& sent, const QStringList& readBack) {
  if (sent.size() != readBack.size()) return false;
  for (qsizetype i = 0; i < sent.size(); ++i)
    if (!sameText(sent[i], readBack[i])) return false;
  return true;
}
