#include "widgets/kit/text_area.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include <QLocale>

#include "ui/editor_palette.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"

namespace {
constexpr int kAreaPadX = 12;
constexpr int kAreaPadY = 8;
}  // namespace

TextArea::TextArea(const QString& hint, int minLines, int maxLines, QWidget* parent)
    : QWidget(parent), m_minLines(std::max(1, minLines)), m_maxLines(std::max(minLines, maxLines)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kAreaPadX - 4, kAreaPadY - 4, kAreaPadX - 4, kAreaPadY - 4);
  m_edit = new CappedTextEdit(this);
  m_edit->setFrameShape(QFrame::NoFrame);
  m_edit->setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
  m_edit->setFont(Fonts::ui(14));
  m_edit->setPlaceholderText(hint);
  m_edit->setTabChangesFocus(true);
  m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_edit->installEventFilter(this);
  lay->setSpacing(0);
  lay->addWidget(m_edit);
  // Under the box, outside its border.
  m_note = static_cast<TextLabel*>(cutNoteFor(m_edit, this));
  m_note->setContentsMargins(4, 2 * (kAreaPadY - 4) + 2, 0, 0);
  lay->addWidget(m_note);
  connect(m_edit, &CappedTextEdit::cutChanged, this, [this] { fitHeight(); });
  connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    emit textChanged();
  });
  fitHeight();
}

QString TextArea::cutNote(int maxLength) {
  return QStringLiteral("Only the first %1 characters were kept").arg(QLocale(QLocale::English).toString(maxLength));
}

QWidget* TextArea::cutNoteFor(CappedTextEdit* edit, QWidget* parent) {
  auto* note = TextLabel::styled({}, 12, QFont::Normal, 0.6, parent);
  note->setObjectName("textCutNote");
  note->setWordWrap(true);
  note->hide();
  const auto show = [edit, note] {
    if (edit->wasCut()) note->setText(cutNote(edit->maxLength()));
    note->setVisible(edit->wasCut());
  };
  QObject::connect(edit, &CappedTextEdit::cutChanged, note, show);
  return note;
}

void CappedTextEdit::setCut(bool cut) {
  if (cut == m_cut) return;
  m_cut = cut;
  emit cutChanged(cut);
}

QString TextArea::text() const { return m_edit->toPlainText(); }
void TextArea::setText(const QString& text) {
  m_settingText = true;
  m_edit->setPlainText(text);
  m_settingText = false;
}

void TextArea::setMaxLength(int maxLength) {
  capLength(m_edit, maxLength, [this] { return m_settingText; });
}

int TextArea::length(const QString& text, Count count) {
  if (count == Count::Units) return int(text.size());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() != -1) ++n;
  return n;
}

QString TextArea::cut(const QString& text, int max, Count count) {
  if (max <= 0) return {};
  if (count == Count::Units) {
    if (text.size() <= max) return text;
    qsizetype end = max;
    if (text[end - 1].isHighSurrogate()) --end;  // never half a character
    return text.left(end);
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int n = 0; n < max; ++n) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) return text;
    end = next;
  }
  return text.left(end);
}

void CappedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (m_max < 0 || !source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
  const auto count = TextArea::Count(m_count);
  const QTextCursor cursor = textCursor();
  const QString text = toPlainText();
  // What stays of the text once the selection gives way to what comes in.
  const QString kept = text.left(cursor.selectionStart()) + text.mid(cursor.selectionEnd());
  const int room = std::max(0, m_max - TextArea::length(kept, count));
  const QString incoming = source->text();
  if (TextArea::length(incoming, count) <= room) return QPlainTextEdit::insertFromMimeData(source);
  // As much as typing it would have let in; the limit's own check still sees the result.
  QMimeData fit;
  fit.setText(TextArea::cut(incoming, room, count));
  QPlainTextEdit::insertFromMimeData(&fit);
  setCut(true);
}

void TextArea::capLength(CappedTextEdit* edit, int maxLength, std::function<bool()> paused, Count count) {
  edit->m_max = maxLength;
  edit->m_count = int(count);
  // The text as it last stood: what a change added is what lies between the part before it and the
  // part after it that the text already had. The document's own change report is not used: a paste
  // into an empty document reports more than it added.
  auto accepted = std::make_shared<QString>(edit->toPlainText());
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                   [edit, maxLength, accepted, count, paused = std::move(paused)] {
    const QString text = edit->toPlainText();
    const int size = length(text, count);
    // The page's own text, a change within the limit and one that does not lengthen (a deletion
    // from a longer text the page set) stand.
    if ((paused && paused()) || size <= maxLength || size <= length(*accepted, count)) {
      *accepted = text;
      // Room again (or the page's own text): nothing of what stands was cut.
      if (size < maxLength || (paused && paused())) edit->setCut(false);
      return;
    }
    const QString& before = *accepted;
    const qsizetype shorter = std::min(before.size(), text.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == text[head]) ++head;
    if (head > 0 && text[head - 1].isHighSurrogate()) --head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
    if (tail > 0 && text[text.size() - tail].isLowSurrogate()) --tail;
    const QString added = text.mid(head, text.size() - head - tail);
    const int room = maxLength - length(text.left(head) + text.right(tail), count);
    QString fit = cut(added, room, count);
    // Characters that join the ones around them (a combining mark) may still make it too long.
    if (length(text.left(head) + fit + text.right(tail), count) > maxLength) fit.clear();
    // Only the end of what was just added goes; what was written before stays, also after the
    // cursor. The cut joins the edit that added, so one undo takes both back.
    QTextCursor cursor(edit->document());
    cursor.joinPreviousEditBlock();
    cursor.setPosition(int(head + fit.size()));
    cursor.setPosition(int(head + added.size()), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    // The removal above came back through here and set what stands now.
    edit->setCut(true);
  });
}
void TextArea::clear() { m_edit->clear(); }

int TextArea::wrappedLines(QPlainTextEdit* edit) {
  QAbstractTextDocumentLayout* layout = edit->document()->documentLayout();
  int lines = 0;
  for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
    // The plain text layout lays out a block it is asked to measure; its lines are then known.
    if (b.layout() && b.layout()->lineCount() == 0) layout->blockBoundingRect(b);
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  }
  return lines;
}

void TextArea::fitHeight() {
  const int lines = wrappedLines(m_edit);
  m_shown = std::clamp(lines, m_minLines, m_maxLines);
  const int lineH = QFontMetrics(m_edit->font()).lineSpacing();
  const int editH = m_shown * lineH + 2 * int(m_edit->document()->documentMargin()) + 2;
  m_edit->setFixedHeight(editH);
  m_edit->setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int note = m_note->isVisibleTo(this) ? m_note->heightForWidth(std::max(1, width() - 8)) : 0;
  setFixedHeight(editH + 2 * (kAreaPadY - 4) + note);
}

void TextArea::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Lines wrap anew at the new width; the layout has it once the event loop turns.
  QTimer::singleShot(0, this, [this] { fitHeight(); });
}

bool TextArea::eventFilter(QObject* o, QEvent* e) {
  if (o == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
  if (o == m_edit && m_submitOnEnter && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      emit submitted();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void TextArea::setTextPx(double px) {
  m_edit->setFont(Fonts::ui(px));
  fitHeight();
}

namespace {
void paintBoxIn(QWidget* box, QPlainTextEdit* edit, qreal radius, const QRect& rect) {
  const AppColors c = AppColors::of(box);
  applyEditorPalette(edit, c);
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c.background());
  const bool focused = edit->hasFocus();
  p.setPen(QPen(focused ? AppColors::accent() : c.text(0.1), focused ? 1.5 : 1));
  p.drawRoundedRect(QRectF(rect).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
}  // namespace

void TextArea::paintEvent(QPaintEvent*) {
  // The box ends under the editor; a note of a cut stands below it.
  paintBoxIn(this, m_edit, 12, QRect(0, 0, width(), m_edit->geometry().bottom() + 1 + (kAreaPadY - 4)));
}

void TextArea::paintBox(QWidget* box, QPlainTextEdit* edit, qreal radius) { paintBoxIn(box, edit, radius, box->rect()); }
