/*
 * TextLabel is a QLabel that paints its own text, in a colour that m_color computes from the theme
 * at each paint. In server mode, wrapped text is split by TextLines::wrap into lines cached per
 * text, font and width, so sizeHint, heightForWidth and paintEvent all use the same lines.
 * Unwrapped server text is elided by TextLines::elided. Other wrapped text is measured and painted
 * after TextLines::figuresJoined. setHeldTail marks a tail that is wrapped in a left-to-right
 * isolate and drawn by Fonts::drawHeldTail.
 */
#include "ui/text_label.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/text_lines.h"
#include "ui/theme.h"

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  // The default colour is the theme's full text colour; setTextAlpha and setColorFn replace this
  // function, which is evaluated against AppColors::of(this) at each paint.
  m_color = [](const AppColors& c) { return c.text(); };
}

TextLabel* TextLabel::styled(const QString& text, double px, int weight, double alpha, QWidget* parent, bool wrap) {
  auto* l = new TextLabel(text, parent);
  l->setFont(Fonts::ui(px, weight));
  l->setTextAlpha(alpha);
  l->setWordWrap(wrap);
  return l;
}

TextLabel* TextLabel::server(const QString& text, double px, int weight, double alpha, QWidget* parent, bool wrap) {
  TextLabel* l = styled(text, px, weight, alpha, parent, wrap);
  l->setServerText(true);
  return l;
}

void TextLabel::setServerText(bool on) {
  if (on == m_server) return;
  m_server = on;
  // Turning server mode on also turns eliding on, and turning it off leaves eliding as it was; the
  // size hints depend on the mode, hence updateGeometry.
  if (on) m_elide = true;
  updateGeometry();
  update();
}

QStringList TextLabel::serverLines(int width) const {
  // The cache is rebuilt only when width, text or font differ from the last call, and the lines
  // are returned as a copy.
  if (width != m_linesWidth || text() != m_linesText || font() != m_linesFont) {
    m_lines = TextLines::wrap(text(), font(), width);
    m_linesText = text();
    m_linesFont = font();
    m_linesWidth = width;
  }
  return m_lines;
}

QSize TextLabel::sizeHint() const {
  if (!m_server) return QLabel::sizeHint();
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  const int extra = 2 * margin();
  // As wide as the text on one line, but never asking for more than a page could give.
  const int natural = fm.horizontalAdvance(TextLines::oneLine(text())) + 1;
  // Example: text 900 px long asks for 640 px unwrapped or 360 px wrapped; text 200 px long asks
  // for 201 px.
  const int w = std::min(natural, wordWrap() ? 360 : 640);
  const int h = wordWrap() ? heightForWidth(w + m.left() + m.right() + extra) : fm.height() + m.top() + m.bottom() + extra;
  return QSize(w + m.left() + m.right() + extra, h);
}

QSize TextLabel::minimumSizeHint() const {
  if (!m_server) return QLabel::minimumSizeHint();
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  const int extra = 2 * margin();
  // An ellipsis after a letter or two: whatever the column leaves.
  const int narrow = std::min(fm.horizontalAdvance(TextLines::oneLine(text())) + 1, fm.horizontalAdvance(QStringLiteral("Mm\u2026")));
  return QSize(narrow + m.left() + m.right() + extra, fm.height() + m.top() + m.bottom() + extra);
}

int TextLabel::heightForWidth(int width) const {
  if (!wordWrap()) return QLabel::heightForWidth(width);
  if (!m_server) {
    // Measured as it is painted: with a figure's sign held to it.
    const QString joined = TextLines::figuresJoined(text());
    if (joined == text()) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const int extra = 2 * margin();
    // Centring bits are dropped and word wrap forced for the measure; 2000 only gives boundingRect
    // a box tall enough.
    const int flags = (int(alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextWordWrap;
    const QRect br = fontMetrics().boundingRect(0, 0, width - extra - m.left() - m.right(), 2000, flags, joined);
    return std::max(br.height() + extra + m.top() + m.bottom(), minimumHeight());
  }
  const QMargins m = contentsMargins();
  const int extra = 2 * margin();
  // The wrapper always gets at least 1 px, even when the margins take the whole width.
  const int inner = std::max(1, width - m.left() - m.right() - extra);
  const QFontMetrics fm(font());
  const int lines = std::max<int>(1, int(serverLines(inner).size()));
  // Empty text still counts one line. Example: 3 lines, height 17 and line spacing 20 give 17 + 2
  // × 20 = 57, plus margins.
  return fm.height() + (lines - 1) * fm.lineSpacing() + m.top() + m.bottom() + extra;
}

void TextLabel::setTextAlpha(double alpha) {
  m_color = [alpha](const AppColors& c) { return c.text(alpha); };
  update();
}

void TextLabel::setColorFn(ColorFn f) {
  m_color = std::move(f);
  update();
}

QColor TextLabel::currentColor() const {
  const AppColors c = AppColors::of(this);
  // The colour function's result passes through ink, then through readable unless the font is the
  // icon font.
  const QColor color = c.ink(m_color(c));
  // A glyph of the icon font is a mark, not text to read: it keeps the faintness it was given.
  if (font().family() == Fonts::icons(1).family()) return color;
  return c.readable(color);
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(currentColor());
  p.setFont(font());
  const QRect r = contentsRect();
  // Direction flags come from the text itself, so right-to-left text is aligned and ordered as
  // such.
  int flags = int(alignment()) | TextLines::directionFlags(text());
  if (m_server && wordWrap()) {
    const QFontMetrics fm(font());
    const QStringList lines = serverLines(r.width());
    const int h = lines.isEmpty() ? 0 : fm.height() + int(lines.size() - 1) * fm.lineSpacing();
    int y = r.top();
    // The block of lines is centred or bottom-aligned as a whole, using the height of the lines
    // rather than the contents rect.
    if (flags & Qt::AlignVCenter) y += (r.height() - h) / 2;
    else if (flags & Qt::AlignBottom) y += r.height() - h;
    // Each line keeps only the horizontal alignment and direction bits, and is drawn as a single
    // line at the top of its own row.
    const int lineFlags = (flags & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute | Qt::TextForceRightToLeft)) |
                          Qt::AlignTop | Qt::TextSingleLine;
    for (const QString& line : lines) {
      // Lines that start below the contents rect are not drawn.
      if (y > r.bottom()) break;
      p.drawText(QRect(r.left(), y, r.width(), fm.height()), lineFlags, line);
      y += fm.lineSpacing();
    }
    return;
  }
  if (wordWrap()) {
    p.drawText(r, flags | Qt::TextWordWrap, TextLines::figuresJoined(paintedText(text())));
    return;
  }
  const QString shown = m_server ? TextLines::elided(text(), fontMetrics(), r.width())
                       : m_elide ? fontMetrics().elidedText(text(), Qt::ElideRight, r.width())
                                 : text();
  // Nothing held: drawn as any text is, its line breaks kept (our own words may hold several lines).
  if (m_heldFrom < 0) {
    p.drawText(r, flags, paintedText(shown));
    return;
  }
  // The run marks sit just before the held tail, so it starts at the same place in the painted text.
  Fonts::drawHeldTail(p, r, int(alignment()), paintedText(shown), m_heldFrom);
}

void TextLabel::setHeldTail(int from) {
  m_heldFrom = from;
  // Both the isolate in paintedText and drawHeldTail's start use this index; a negative value
  // turns both off.
  m_ltrFrom = from;
  update();
}

QString TextLabel::paintedText(const QString& shown) const {
  // An index at or past the end of the shown text, which elision can shorten, leaves the text
  // unchanged.
  if (m_ltrFrom < 0 || m_ltrFrom >= shown.size()) return shown;
  // LEFT-TO-RIGHT ISOLATE … POP DIRECTIONAL ISOLATE
  return shown.left(m_ltrFrom) + QChar(0x2066) + shown.mid(m_ltrFrom) + QChar(0x2069);
}
