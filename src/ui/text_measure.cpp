#include "ui/text_measure.h"

#include <QFontMetricsF>
#include <QAbstractItemDelegate>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

namespace {
constexpr double kTooClose = 2.0;

// Word widths for one font; a long session keeps at most a bounded number of words.
struct WordWidths {
  QFont font;
  QFontMetricsF metrics{QFont()};
  QHash<QString, double> widths;
  double space = 0;

  void use(const QFont& f) {
    if (!widths.isEmpty() && f == font) return;
    font = f;
    metrics = QFontMetricsF(f);
    widths.clear();
    space = metrics.horizontalAdvance(QLatin1Char(' '));
  }
  double of(const QString& word) {
    if (widths.size() > 50000) widths.clear();
    auto it = widths.constFind(word);
    if (it != widths.constEnd()) return *it;
    const double w = metrics.horizontalAdvance(word);
    widths.insert(word, w);
    return w;
  }
};

WordWidths& cacheFor(const QFont& font) {
  // Lists size their rows in one or two fonts: one cache per font seen last, a small ring.
  static WordWidths caches[4];
  static int next = 0;
  for (WordWidths& c : caches)
    if (!c.widths.isEmpty() && c.font == font) return c;
  WordWidths& c = caches[next];
  next = (next + 1) % 4;
  c.widths.clear();
  c.use(font);
  return c;
}
}  // namespace

int measuredLineCount(const QString& paragraph, const QFont& font, int width, int maxLines,
                      const std::function<int()>& exact) {
  if (paragraph.isEmpty()) return 0;
  for (const QChar ch : paragraph)
    if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator ||
        ch.isSurrogate() || ch.direction() == QChar::DirR || ch.direction() == QChar::DirAL || ch == QChar(0x00AD) ||
        ch == QChar(0x200B) || (ch.unicode() >= 0x2010 && ch.unicode() <= 0x2015))
      return exact();
  WordWidths& words = cacheFor(font);
  const QString trimmed = paragraph.trimmed();
  int lines = 1;
  double line = -1;  // width of the words on the current line; -1 before its first word
  for (QStringView word : QStringView(trimmed).split(u' ')) {
    // A line may also break after a hyphen between letters ("allow-|list"): such a word is placed
    // piece by piece, its pieces joined without a space.
    bool first = true;
    while (true) {
      qsizetype cut = -1;
      for (qsizetype i = 1; i + 1 < word.size(); ++i)
        if (word[i] == u'-' && word[i - 1].isLetterOrNumber() && word[i + 1].isLetter()) {
          cut = i + 1;
          break;
        }
      const QStringView piece = cut < 0 ? word : word.left(cut);
      const double w = piece.isEmpty() ? 0 : words.of(piece.toString());
      if (w > width - kTooClose) return exact();
      const double grown = line < 0 ? w : line + (first ? words.space : 0) + w;
      if (std::abs(grown - width) < kTooClose) return exact();
      if (grown > width) {
        if (++lines >= maxLines) return maxLines;
        line = w;
      } else {
        line = grown;
      }
      first = false;
      if (cut < 0) break;
      word = word.mid(cut);
    }
  }
  return lines;
}

void remeasureLater(const QAbstractItemDelegate* delegate, const QModelIndex& index) {
  auto* d = const_cast<QAbstractItemDelegate*>(delegate);
  QMetaObject::invokeMethod(
      d, [d = QPointer<QAbstractItemDelegate>(d), row = QPersistentModelIndex(index)] {
        if (d && row.isValid()) Q_EMIT d->sizeHintChanged(row);
      },
      Qt::QueuedConnection);
}
