#include "ui/text_measure.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QScrollBar>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "ui/card_list.h"

namespace {
// A text layout keeps its widths in 64ths of a pixel and cuts a bearing toward zero into them.
double toLayoutUnits(double px) { return std::trunc(px * 64.0) / 64.0; }

// Characters whose advance beside a space is the advance on their own (checked for the program's
// font: no kerning pair holds a space), written left to right and broken only where the line-break
// rules say. Anything else is counted by a full layout.
bool measurable(char16_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xad) return false;
  if (c < 0x250) return true;
  return (c >= 0x2016 && c <= 0x203f && c != 0x2028 && c != 0x2029 && !(c >= 0x202a && c <= 0x202e)) || c == 0x20ac;
}

struct ViewHash {
  using is_transparent = void;
  size_t operator()(QStringView s) const { return qHash(s); }
};
struct ViewEqual {
  using is_transparent = void;
  bool operator()(QStringView a, QStringView b) const { return a == b; }
};

// A word as the measure needs it: its advance and its pieces between break opportunities. Words
// repeat across the rows of a list, so each is split and measured once per font.
struct WordPieces {
  double width = 0;
  QVarLengthArray<std::pair<double, double>, 2> pieces;  // advance, overhang of the last glyph
};

// Advances of runs and overhangs of characters for one font; a long session keeps a bounded number.
struct FontWidths {
  QFont font;
  QFontMetricsF metrics{QFont()};
  std::unordered_map<QString, double, ViewHash, ViewEqual> runs;
  std::unordered_map<QString, WordPieces, ViewHash, ViewEqual> words;
  QHash<char16_t, double> overhangs;
  double space = 0;
  double spaceOverhang = 0;
  double minOverhang = 0;
  double average = 0;  // of running text, for estimates
  bool used = false;

  void use(const QFont& f) {
    font = f;
    metrics = QFontMetricsF(f);
    runs.clear();
    words.clear();
    overhangs.clear();
    space = metrics.horizontalAdvance(QLatin1Char(' '));
    spaceOverhang = overhangOf(u' ');
    minOverhang = std::max(0.0, -toLayoutUnits(metrics.minRightBearing()));
    const QString sample = QStringLiteral("Your order 5521 filled at 64,210.50; the key is refused, please check the address.");
    average = metrics.horizontalAdvance(sample) / sample.size();
    used = true;
  }
  double of(QStringView run) {
    if (runs.size() > 50000) runs.clear();
    auto it = runs.find(run);
    if (it != runs.end()) return it->second;
    const double w = metrics.horizontalAdvance(run.toString());
    runs.emplace(run.toString(), w);
    return w;
  }
  const WordPieces& word(QStringView whole) {
    if (words.size() > 50000) words.clear();
    auto it = words.find(whole);
    if (it != words.end()) return it->second;
    WordPieces w;
    w.width = of(whole);
    bool plain = true;  // letters and digits only: no break inside
    for (const QChar ch : whole) plain = plain && (ch.isLetter() || ch.isDigit());
    if (plain) {
      w.pieces.append({w.width, overhangOf(whole.back().unicode())});
    } else {
      // The break opportunities inside the word ("allow-|list", "and/|or"), as the layout finds
      // them. Each piece is measured as it stands before the rest of the word, so a kerning pair
      // across the break stays with the piece that ends there.
      QVarLengthArray<uchar, 64> buffer(whole.size() + 1);
      QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, whole.data(), whole.size(), buffer.data(), buffer.size());
      qsizetype start = 0;
      double rest = w.width;
      for (;;) {
        breaks.setPosition(start);
        qsizetype cut = breaks.toNextBoundary();
        if (cut <= start || cut > whole.size()) cut = whole.size();
        const double after = cut < whole.size() ? of(whole.sliced(cut)) : 0;
        w.pieces.append({rest - after, overhangOf(whole[cut - 1].unicode())});
        if (cut >= whole.size()) break;
        rest = after;
        start = cut;
      }
    }
    return words.emplace(whole.toString(), std::move(w)).first->second;
  }
  double overhangOf(char16_t c) {
    auto it = overhangs.constFind(c);
    if (it != overhangs.constEnd()) return *it;
    const double o = std::max(0.0, -toLayoutUnits(metrics.rightBearing(QChar(c))));
    overhangs.insert(c, o);
    return o;
  }
};

FontWidths& widthsFor(const QFont& font) {
  // Lists size their rows in one or two fonts: one cache per font seen last, a small ring.
  static FontWidths caches[4];
  static int next = 0;
  for (FontWidths& c : caches)
    if (c.used && c.font == font) return c;
  FontWidths& c = caches[next];
  next = (next + 1) % 4;
  c.use(font);
  return c;
}
}  // namespace

MeasuredParagraph::MeasuredParagraph(QStringView text, const QFont& font) {
  qsizetype spaces = 0;
  for (const QChar ch : text) {
    if (!measurable(ch.unicode())) return;
    spaces += ch == u' ';
  }
  FontWidths& fw = widthsFor(font);
  m_pieces.reserve(spaces + 1);
  m_minOverhang = fw.minOverhang;
  m_spaceOverhang = fw.spaceOverhang;
  qsizetype at = 0;
  while (at < text.size() && text[at] == u' ') ++at;
  m_leading = at * fw.space;
  m_natural = m_leading;
  while (at < text.size()) {
    qsizetype end = at;
    while (end < text.size() && text[end] != u' ') ++end;
    const WordPieces& word = fw.word(text.sliced(at, end - at));
    for (const auto& [width, overhang] : word.pieces) m_pieces.append(Piece{width, 0, overhang});
    m_natural += word.width;
    at = end;
    while (at < text.size() && text[at] == u' ') ++at;
    m_pieces.last().spacesAfter = (at - end) * fw.space;
    m_natural += m_pieces.last().spacesAfter;
  }
  m_countable = true;
}

int MeasuredParagraph::lineCount(int width, int maxLines) const {
  if (!m_countable) return -1;
  if (m_pieces.isEmpty()) return m_leading > width ? -1 : 1;
  if (m_leading > width) return -1;
  int lines = 1;
  double line = 0;          // the pieces accepted on this line and the spaces between them
  double pending = m_leading;  // spaces waiting for the next piece
  bool started = false;
  for (qsizetype i = 0; i < m_pieces.size(); ++i) {
    const Piece& p = m_pieces[i];
    double grown = line + pending + p.width;
    // The layout looks at a glyph's overhang only once the line is within the font's largest one
    // of the edge.
    const auto reach = [&](double w) { return w + m_minOverhang > width ? p.overhang : 0.0; };
    if (started && grown + reach(grown) > width) {
      // The line ends before this piece; it must hold its own last glyph's overhang, or the layout
      // breaks it anywhere instead.
      const double endOverhang = m_pieces[i - 1].spacesAfter > 0 ? m_spaceOverhang : m_pieces[i - 1].overhang;
      if (line + endOverhang > width) return -1;
      if (++lines >= maxLines) return maxLines;
      line = 0;
      pending = 0;
      started = false;
      grown = p.width;
    }
    // A piece alone wider than the line is broken anywhere by the layout.
    if (!started && grown + p.overhang > width) return -1;
    line = grown;
    started = true;
    pending = p.spacesAfter;
    if (pending > width) return -1;
  }
  const double endOverhang = m_pieces.last().spacesAfter > 0 ? 0 : m_pieces.last().overhang;
  if (line + endOverhang > width) return -1;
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

int estimatedLines(QStringView text, const QFont& font, int width) {
  const double average = widthsFor(font).average;
  // A wrapped line ends short of the width by about half a word.
  const double line = std::max(width - 3 * average, width / 2.0);
  int lines = 0;
  for (const QStringView paragraph : text.split(u'\n'))
    lines += std::max(1, int(std::ceil(paragraph.size() * average / line)));
  return std::max(lines, 1);
}

namespace {
constexpr qint64 kSliceNs = 4'000'000;  // one slice of background measuring
constexpr int kPaintWaitMs = 50;         // the longest the first slice waits for the view's paint
constexpr int kSlicesPerLayout = 8;      // slices whose new heights are laid out together
}  // namespace

LazyRowSizer::LazyRowSizer(Rows rows, QObject* parent) : QObject(parent), m_rows(std::move(rows)) {
  m_slices.setInterval(0);
  connect(&m_slices, &QTimer::timeout, this, [this] { slice(); });
}

void LazyRowSizer::estimateGiven(const QWidget* widget) {
  if (widget == m_view && m_slices.isActive()) return;  // once per layout, not once per row
  auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(widget));
  if (!view) return;
  if (view != m_view) {
    if (m_view) {
      m_view->verticalScrollBar()->disconnect(this);
      m_view->viewport()->removeEventFilter(this);
    }
    m_view = view;
    // After the scroll moved the contents and before the window paints them.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
      if (!m_laying && measuring()) measureSoon();
    });
    view->viewport()->installEventFilter(this);
  }
  watchWindow();
  if (m_slices.isActive()) return;
  // The rest waits for the frame that shows the layout, which comes first.
  if (view->isVisible()) {
    m_afterPaint = true;
    m_slices.start(kPaintWaitMs);
  } else {
    m_slices.start(0);
  }
}

// The window's paint request comes before any paint of the view: the rows it will show are
// measured then. The window changes when a page is put in place after its rows were sized.
void LazyRowSizer::watchWindow() {
  if (m_view->window() == m_window) return;
  if (m_window) m_window->removeEventFilter(this);
  m_window = m_view->window();
  m_window->installEventFilter(this);
}

bool LazyRowSizer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::UpdateRequest && watched == m_window && measuring()) {
    measureInView();
  } else if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport()) {
    watchWindow();
    // The first slice comes in the next pass of the event loop, after this frame is out.
    if (m_afterPaint) {
      m_afterPaint = false;
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (measuring()) m_slices.start(0);
          },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

void LazyRowSizer::layOutLater() {
  m_force = true;
  measureSoon();
}

void LazyRowSizer::measureSoon() {
  if (m_queued) return;
  m_queued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_queued = false;
        measureInView();
      },
      Qt::QueuedConnection);
}

void LazyRowSizer::measureInView() {
  if (!m_view || m_laying || !m_view->isVisible() || !m_view->model()) return;
  const QAbstractItemModel* model = m_view->model();
  const QModelIndex root = m_view->rootIndex();
  const int rows = model->rowCount(root);
  // A new layout can bring other rows into view: a few rounds, each nearer to exact.
  for (int round = 0; round < 4; ++round) {
    const int margin = m_view->viewport()->height() / 2;
    const int bottom = m_view->viewport()->height() + margin;
    bool changed = false;
    for (int row = firstRowFrom(m_view, -margin); row < rows; ++row) {
      if (m_view->visualRect(model->index(row, 0, root)).top() > bottom) break;
      // Rows measured in the background since the last layout count too: their heights are not
      // laid out yet.
      changed = m_rows.measure(m_view, row) || changed;
    }
    if (!changed && !m_force) return;
    m_force = false;
    layOutKeepingPlace();
  }
}

void LazyRowSizer::slice() {
  if (!m_view || !m_view->model()) {
    m_slices.stop();
    return;
  }
  m_afterPaint = false;
  m_slices.setInterval(0);
  const QAbstractItemModel* model = m_view->model();
  const int rows = model->rowCount(m_view->rootIndex());
  QElapsedTimer clock;
  clock.start();
  // Outward from the view: the rows a reader reaches first are exact first.
  const int from = std::clamp(firstRowFrom(m_view, 0), 0, std::max(rows - 1, 0));
  bool left = false;
  for (int step = 0; !left && (from + step < rows || from - step - 1 >= 0); ++step) {
    for (const int row : {from + step, from - step - 1}) {
      if (row < 0 || row >= rows || !m_rows.estimated(m_view, row)) continue;
      if (clock.nsecsElapsed() >= kSliceNs) {
        left = true;
        break;
      }
      m_unlaid = m_rows.measure(m_view, row) || m_unlaid;
    }
  }
  // Stopped first: a layout that gives new estimates (another width) starts it again.
  if (!left) m_slices.stop();
  // The new heights are laid out every few slices and at the end, not after every slice: each
  // layout repaints the view, which shows the same rows in the same places.
  if (m_unlaid && (!left || ++m_slicesUnlaid >= kSlicesPerLayout)) layOutKeepingPlace();
}

void LazyRowSizer::layOutKeepingPlace() {
  const ReaderPlace place = ReaderPlace::of(m_view);
  m_laying = true;
  m_unlaid = false;
  m_slicesUnlaid = 0;
  m_view->doItemsLayout();
  place.restore(m_view);
  m_laying = false;
}
