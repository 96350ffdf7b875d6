#include "ui/server_text.h"

#include <QList>
#include <algorithm>

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopIsolate = 0x2069;

bool isEmbeddingOrOverride(char16_t c) { return c >= 0x202A && c <= 0x202E; }
bool opensIsolate(char16_t c) { return c >= 0x2066 && c <= 0x2068; }

// Characters whose presence lets a run reorder, or be reordered with, its neighbours.
bool takesPartInReordering(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString withoutBidiControls(const QString& text) {
  // Every character a surrogate pair holds is outside the ranges looked at, so code units do.
  QList<bool> keep(text.size(), true);
  QList<qsizetype> open;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (isEmbeddingOrOverride(c)) {
      keep[i] = false;
    } else if (opensIsolate(c)) {
      open.append(i);
    } else if (c == kPopIsolate) {
      if (open.isEmpty())
        keep[i] = false;
      else
        open.removeLast();
    } else if (c == u'\n' || c == u'\r' || c == 0x2029) {
      // A paragraph end closes every isolate: those still open there are unpaired.
      for (const qsizetype at : open) keep[at] = false;
      open.clear();
    }
  }
  for (const qsizetype at : open) keep[at] = false;
  if (!keep.contains(false)) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i)
    if (keep[i]) out.append(text.at(i));
  return out;
}

QString isolatedRun(const QString& text) {
  // Nothing below the Hebrew block is a bidi control or takes part in reordering: most texts are
  // returned as they came, without a scan per character class (long lists pass every row here).
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x0590; })) return text;
  const QString clean = withoutBidiControls(text);
  bool reorders = false;
  for (const char32_t c : clean.toUcs4()) reorders = reorders || takesPartInReordering(c);
  if (!reorders) return clean;
  // Several lines are isolated one by one: an isolate ends at a paragraph's end anyway.
  if (clean.contains(u'\n')) {
    QStringList lines = clean.split(u'\n');
    for (QString& line : lines)
      if (!line.isEmpty()) line = isolatedRun(line);
    return lines.join(u'\n');
  }
  return QChar(kFirstStrongIsolate) + clean + QChar(kPopIsolate);
}
