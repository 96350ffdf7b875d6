/*
 * Shows a ticket's messages as chat bubbles in an item view. TicketThreadModel holds the messages
 * and a parallel list m_laid with one Laid cache per message. Each cache keeps a full layout at
 * one width, a cheaper line count at another, and the line count last given to the view as a row
 * height. TicketMessageDelegate asks the model for heights in sizeHint, where lazy rows may be
 * estimated, and lays a row out fully only to paint it. When painting finds that the given height
 * was wrong, it asks its LazyRowSizer to lay the list out again.
 */
#include "widgets/support/ticket_thread.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/text_lines.h"
#include "ui/text_measure.h"
#include "ui/date_text.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/server_text.h"

namespace {
// Pixel sizes of a row's parts. rowHeight adds them in the same order that paint draws them.
constexpr int kThreadPadTop = 6;
constexpr int kThreadPadBottom = 10;
constexpr int kAuthorLine = 16;
constexpr int kBubblePadX = 14;
constexpr int kBubblePadY = 10;
constexpr int kBodyLineGap = 2;
constexpr int kTimeLine = 15;
constexpr int kLineGap = 4;
constexpr int kSideMargin = 16;

// Measuring, counting and painting all use these fonts, so a count agrees with the painted layout
// only while they stay the same.
QFont threadBodyFont() { return Fonts::ui(14); }
QFont threadSmallFont() { return Fonts::ui(11.5); }


// Wrapped at word boundaries, or anywhere inside a word longer than the line, as every wrapping
// text is (TextLines): each kind of line break starts a line, and a sign stays with its figure.
TicketThreadModel::Laid layOut(const QString& text, int width) {
  TicketThreadModel::Laid out;
  // The width is kept so laid() can tell whether this layout still fits the width asked for.
  out.width = width;
  const QFont font = threadBodyFont();
  const QFontMetrics fm(font);
  const QFontMetricsF exact(font);
  for (const QString& paragraph : TextLines::paragraphs(text)) {
    if (paragraph.isEmpty()) {
      // An empty paragraph still takes a blank line.
      out.lines.append(QString());
      continue;
    }
    // Most chat lines fit as they are: measured once, not laid out.
    const int natural = fm.horizontalAdvance(paragraph);
    // The integer advance decides the shortcut; count() mirrors it with qRound of the exact
    // advance, so both agree on one-line paragraphs.
    if (natural <= width) {
      out.lines.append(paragraph);
      out.widest = std::max(out.widest, natural);
      continue;
    }
    for (const QString& line : TextLines::wrap(paragraph, font, width)) {
      out.lines.append(line);
      // Wrapped lines use the exact advance rounded up, so the bubble is never narrower than a
      // line's ink.
      out.widest = std::max(out.widest, int(std::ceil(exact.horizontalAdvance(line))));
    }
  }
  // An empty body still gets one line, so its bubble keeps a body's height.
  if (out.lines.isEmpty()) out.lines.append(QString());
  // The bubble's text width stays between 1 and `width`, even when a wrapped line rounds up past
  // it.
  out.widest = std::min(std::max(out.widest, 1), width);
  return out;
}

QRect columnOf(const QRect& row) {
  // The column is kColumnMax wide and centred when the row has room for it plus 16 px on each
  // side; otherwise it is the row less both margins. Its rect is never narrower than 40.
  const int width = std::min(TicketMessageDelegate::kColumnMax, row.width() - 2 * kSideMargin);
  return QRect(row.left() + (row.width() - width) / 2, row.top(), std::max(width, 40), row.height());
}
}  // namespace

// ---- model ----

int TicketThreadModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_messages.size()); }

QVariant TicketThreadModel::data(const QModelIndex& index, int role) const {
  const TicketMessage* m = at(index.row());
  if (!m) return {};
  // Both the shown and the accessible text are the body passed through isolatedRun; other roles
  // are empty.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return isolatedRun(m->body);
  return {};
}

const TicketMessage* TicketThreadModel::at(int row) const {
  // Null out of range; paint() treats null as a row with nothing to draw.
  return row >= 0 && row < m_messages.size() ? &m_messages[row] : nullptr;
}

namespace {
bool sameMessage(const TicketMessage& a, const TicketMessage& b) {
  // Unlike TicketEvents::isDuplicate, this also compares authorName, so a renamed author resets
  // the thread instead of appending to it.
  return a.body == b.body && a.sender == b.sender && a.createdAt == b.createdAt && a.authorName == b.authorName;
}
}  // namespace

void TicketThreadModel::setMessages(const QList<TicketMessage>& messages) {
  // The server's copy usually is the thread shown plus what came since (a reply's answer, a
  // close): those rows are added in place, so the reader keeps the place in the thread.
  if (!m_messages.isEmpty() && messages.size() >= m_messages.size() &&
      std::equal(m_messages.cbegin(), m_messages.cend(), messages.cbegin(), sameMessage)) {
    // Same messages, same count: nothing changed, so no signal is sent and the caches stay.
    if (messages.size() == m_messages.size()) return;
    // With 5 rows shown and 7 received, this inserts rows 5 to 6 only.
    beginInsertRows({}, int(m_messages.size()), int(messages.size()) - 1);
    for (qsizetype i = m_messages.size(); i < messages.size(); ++i) {
      m_messages.append(messages[i]);
      // Rows added from the server's copy are lazy: their height may be estimated until they are
      // measured.
      m_laid.append(Laid{.lazy = true});
    }
    endInsertRows();
    return;
  }
  // Any other change, the first load included, drops every cache and marks every row lazy.
  beginResetModel();
  m_messages = messages;
  m_laid = QList<Laid>(m_messages.size(), Laid{.lazy = true});
  endResetModel();
}

void TicketThreadModel::append(const TicketMessage& message) {
  const int row = int(m_messages.size());
  beginInsertRows({}, row, row);
  m_messages.append(message);
  // A live message is not lazy, so heightLines counts it exactly rather than estimating.
  m_laid.append(Laid{});
  endInsertRows();
}

const TicketThreadModel::Laid& TicketThreadModel::laid(int row, int width) const {
  // Out-of-range rows share one empty layout.
  static const Laid none;
  if (row < 0 || row >= m_messages.size()) return none;
  Laid& cached = m_laid[row];
  // m_laid changes inside const methods. A new width replaces only the full layout (width, lines,
  // widest); the count, the measured paragraphs and the height given to the view belong to other
  // uses and are carried over.
  if (cached.width != width) {
    Laid measured = std::move(cached);
    cached = layOut(isolatedRun(m_messages[row].body), width);
    cached.countWidth = measured.countWidth;
    cached.count = measured.count;
    cached.paragraphs = std::move(measured.paragraphs);
    cached.measured = measured.measured;
    cached.lazy = measured.lazy;
    cached.givenWidth = measured.givenWidth;
    cached.given = measured.given;
  }
  return cached;
}

// Always an exact count: the body is measured, or laid out where measuring cannot count it.
int TicketThreadModel::lineCount(int row, int width) const { return count(row, width, false); }

// cheapOnly: -1 where the count needs the body measured or a paragraph laid out.
int TicketThreadModel::count(int row, int width, bool cheapOnly) const {
  // Out-of-range rows count as one line.
  if (row < 0 || row >= m_messages.size()) return 1;
  Laid& cached = m_laid[row];
  // Cheapest first: a full layout at this width, then a count kept at this width, then a fresh
  // count.
  if (cached.width == width) return int(cached.lines.size());
  if (cached.countWidth == width) return cached.count;
  // The paragraphs are measured once per row and reused for every later width.
  if (!cached.measured) {
    if (cheapOnly) return -1;
    const QString body = isolatedRun(m_messages[row].body);
    const QFont font = threadBodyFont();
    // Measured as laid out: a sign joined to its figure leaves the measure to the full layout.
    for (const QString& paragraph : TextLines::paragraphs(body))
      cached.paragraphs.append(MeasuredParagraph(TextLines::figuresJoined(paragraph), font));
    cached.measured = true;
  }
  int lines = 0;
  QStringList text;  // split only when a paragraph needs its full layout
  for (qsizetype i = 0; i < cached.paragraphs.size(); ++i) {
    const MeasuredParagraph& measured = cached.paragraphs[i];
    // layOut's own shortcut: a paragraph whose rounded advance fits stays one line.
    if (measured.countable() && qRound(measured.natural()) <= width) {
      ++lines;
      continue;
    }
    // lineCount gives -1 where it cannot count a paragraph alone; that paragraph is then laid out
    // in full.
    const int counted = measured.lineCount(width);
    if (counted >= 0) {
      lines += counted;
      continue;
    }
    if (cheapOnly) return -1;
    // The body is split at most once per call, and only when a paragraph needs layOut. Index i
    // relies on the same split that built cached.paragraphs.
    if (text.isEmpty()) text = TextLines::paragraphs(isolatedRun(m_messages[row].body));
    lines += int(layOut(text.value(i), width).lines.size());
  }
  cached.countWidth = width;
  // At least one line, as layOut gives.
  cached.count = std::max(lines, 1);
  return cached.count;
}

// Gives the view a row's height in lines at `width` and remembers it. While the sizer settles, a
// height that was only an estimate is worked out again.
int TicketThreadModel::heightLines(int row, int width, bool settle, bool* estimate) const {
  *estimate = false;
  if (row < 0 || row >= m_messages.size()) return 1;
  Laid& cached = m_laid[row];
  // What the list was given at this width stands until it is settled with the reader's place kept,
  // whoever lays the list out meanwhile; an estimate stands until the row is measured.
  if (cached.givenWidth == width && (!settle || estimated(row, width))) {
    *estimate = estimated(row, width);
    return cached.given;
  }
  // Lazy rows are counted only where that is cheap; otherwise the body's estimate is given and
  // flagged.
  int lines = count(row, width, cached.lazy);
  if (lines < 0) {
    lines = estimatedLines(m_messages[row].body, threadBodyFont(), width);
    *estimate = true;
  }
  // Kept so that paint() and measureExactly can later compare it with the real count.
  cached.givenWidth = width;
  cached.given = lines;
  return lines;
}

bool TicketThreadModel::estimated(int row, int width) const {
  if (row < 0 || row >= m_messages.size()) return false;
  const Laid& cached = m_laid[row];
  // True when this width has neither a full layout nor a count, so any height given here was an
  // estimate; false out of range.
  return cached.width != width && cached.countWidth != width;
}

bool TicketThreadModel::measureExactly(int row, int width) const {
  if (row < 0 || row >= m_messages.size()) return false;
  // Counts exactly, filling the cache as it goes, and reports a row whose given height disagrees
  // with that count.
  const int lines = count(row, width, false);
  return m_laid[row].givenWidth == width && m_laid[row].given != lines;
}

int TicketThreadModel::givenLines(int row, int width) const {
  if (row < 0 || row >= m_messages.size()) return -1;
  // -1 when nothing was given at this width, so paint() does not ask for a new layout.
  return m_laid[row].givenWidth == width ? m_laid[row].given : -1;
}

// ---- delegate ----

TicketMessageDelegate::TicketMessageDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  // A view with another model gives null, so both checks below answer false.
  const auto thread = [](const QAbstractItemView* view) { return qobject_cast<const TicketThreadModel*>(view->model()); };
  // The sizer gets two checks per row at m_textWidth, the width sizeHint last saw: whether the
  // row's height is still an estimate, and whether measuring it exactly changes that height.
  m_sizer = new LazyRowSizer(
      {[this, thread](const QAbstractItemView* view, int row) {
         const TicketThreadModel* model = thread(view);
         return model && model->estimated(row, m_textWidth);
       },
       [this, thread](const QAbstractItemView* view, int row) {
         const TicketThreadModel* model = thread(view);
         return model && model->measureExactly(row, m_textWidth);
       }},
      this);
}

int TicketMessageDelegate::lineHeight() const {
  // Every row's size needs it: found once.
  if (!m_lineHeight) m_lineHeight = QFontMetrics(threadBodyFont()).lineSpacing() + kBodyLineGap;
  return m_lineHeight;
}

int TicketMessageDelegate::textWidth(int rowWidth) const {
  // Only the width matters, so a 10 px high rect stands for the row.
  const int column = columnOf(QRect(0, 0, rowWidth, 10)).width();
  // The bubble is capped at kBubbleShare of the window's width. The text is the bubble less
  // padding on both sides, and is at least 40 wide.
  const int bubble = std::min(column, int(m_windowWidth * kBubbleShare));
  return std::max(40, bubble - 2 * kBubblePadX);
}

QString TicketMessageDelegate::authorLine(const TicketMessage& m) {
  // Support replies show the author's name; the user's own messages show "You".
  return m.isSupport() ? isolatedRun(m.authorName) + " · Support" : QStringLiteral("You");
}

QString TicketMessageDelegate::timeText(const std::optional<QDateTime>& t) {
  // A missing or invalid time gives an empty time line.
  if (!t || !t->isValid()) return {};
  const QDateTime local = t->toLocalTime();
  // Local time as the short month, the day and the 24-hour time, e.g. shortMonth(3) + " 5, 14:07".
  return DateText::shortMonth(local.date().month()) + " " + QString::number(local.date().day()) + ", " +
         local.toString("HH:mm");
}

int TicketMessageDelegate::rowHeight(int lines) const {
  // With L = lineHeight(), two lines give 6+16+4+20+2L−2+4+15+10 = 73+2L. Only the last body line
  // drops its gap.
  return kThreadPadTop + kAuthorLine + kLineGap + 2 * kBubblePadY + lines * lineHeight() - kBodyLineGap + kLineGap +
         kTimeLine + kThreadPadBottom;
}

QSize TicketMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const TicketThreadModel*>(index.model());
  // Without a row width the height is worked out for 800 px.
  const int width = option.rect.width() > 0 ? option.rect.width() : 800;
  // The view also asks without a row width; the rows are laid out at the width it gives.
  if (option.rect.width() > 0) m_textWidth = textWidth(width);
  bool estimate = false;
  // Without a thread model every row is one line tall.
  const int lines = model ? model->heightLines(index.row(), textWidth(width), m_sizer->settling(), &estimate) : 1;
  // Tells the sizer that this view was given an estimate.
  if (estimate) m_sizer->estimateGiven(option.widget);
  return QSize(width, rowHeight(lines));
}

void TicketMessageDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const TicketThreadModel*>(index.model());
  const TicketMessage* m = model ? model->at(index.row()) : nullptr;
  // Rows out of range, or in another model, are left blank.
  if (!m) return;
  const AppColors c = AppColors::of(option.widget);
  const QRect column = columnOf(option.rect);
  const int width = textWidth(option.rect.width());
  // The text width is worked out as sizeHint did, so a row of the same width is laid out at the
  // width it was sized for.
  const TicketThreadModel::Laid& laid = model->laid(index.row(), width);
  // Sized at an estimate or by a count the layout disagrees with: sized again, place kept.
  const int given = model->givenLines(index.row(), width);
  if (given >= 0 && given != int(laid.lines.size())) m_sizer->layOutLater();
  const bool mine = !m->isSupport();
  const int bubbleW = laid.widest + 2 * kBubblePadX;
  const int bubbleH = 2 * kBubblePadY + int(laid.lines.size()) * lineHeight() - kBodyLineGap;
  // Own messages sit at the column's right edge and support replies at its left. The +1 is needed
  // because QRect::right() is left + width − 1.
  const int bubbleX = mine ? column.right() - bubbleW + 1 : column.left();

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  int y = option.rect.top() + kThreadPadTop;
  const QFont small = threadSmallFont();
  p->setFont(small);
  p->setPen(c.secondaryText(0.6));
  // Own messages get a plain right-aligned "You"; support replies get the agent icon and the
  // author line, elided to fit.
  if (mine) {
    p->drawText(QRect(column.left(), y, column.width(), kAuthorLine), Qt::AlignRight | Qt::AlignVCenter, "You");
  } else {
    Icons::paint(*p, QRectF(column.left(), y, kAuthorLine, kAuthorLine), MI::support_agent, c.accentText(), 14);
    const int x = column.left() + kAuthorLine + 4;
    p->drawText(QRect(x, y, column.width() - kAuthorLine - 4, kAuthorLine), Qt::AlignLeft | Qt::AlignVCenter,
                TextLines::elided(authorLine(*m), QFontMetrics(small), column.width() - kAuthorLine - 4));
  }
  y += kAuthorLine + kLineGap;

  const QRectF bubble(bubbleX, y, bubbleW, bubbleH);
  QPainterPath path;
  // The half-pixel inset puts the 1 px border on pixel centres, so antialiasing does not blur it.
  path.addRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  // Own bubbles are filled with the accent label fill and have no border; their text takes the
  // matching onFill colour.
  if (mine) {
    p->fillPath(path, AppColors::labelFill(AppColors::accent()));
  } else {
    p->fillPath(path, c.surface());
    p->setPen(QPen(c.text(0.08), 1));
    p->drawPath(path);
  }
  p->setFont(threadBodyFont());
  p->setPen(mine ? AppColors::onFill(AppColors::labelFill(AppColors::accent())) : c.text());
  int lineY = y + kBubblePadY;
  const int lineH = lineHeight();
  for (const QString& line : laid.lines) {
    p->drawText(QRect(bubbleX + kBubblePadX, lineY, laid.widest + 2, lineH), Qt::AlignLeft | Qt::AlignTop, line);
    lineY += lineH;
  }
  y += bubbleH + kLineGap;

  p->setFont(small);
  p->setPen(c.secondaryText(0.5));
  p->drawText(QRect(column.left(), y, column.width(), kTimeLine),
              (mine ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, timeText(m->createdAt));
  // Restores the painter's pen, font and hints, so the next row starts from the view's state.
  p->restore();
}
