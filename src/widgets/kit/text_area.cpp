#include "widgets/kit/text_area.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/editor_palette.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr int kAreaPadX = 12;
constexpr int kAreaPadY = 8;
}  // namespace

TextArea::TextArea(const QString& hint, int minLines, int maxLines, QWidget* parent)
    : QWidget(parent), m_minLines(std::max(1, minLines)), m_maxLines(std::max(minLines, maxLines)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kAreaPadX - 4, kAreaPadY - 4, kAreaPadX - 4, kAreaPadY - 4);
  m_edit = new QPlainTextEdit(this);
  m_edit->setFrameShape(QFrame::NoFrame);
  m_edit->setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
  m_edit->setFont(Fonts::ui(14));
  m_edit->setPlaceholderText(hint);
  m_edit->setTabChangesFocus(true);
  m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_edit->installEventFilter(this);
  lay->addWidget(m_edit);
  connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    emit textChanged();
  });
  fitHeight();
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

void TextArea::capLength(QPlainTextEdit* edit, int maxLength, std::function<bool()> paused) {
  // The last change's place, so that what goes is the end of what was just typed or pasted.
  struct Change {
    int pos = 0;
    int added = 0;
  };
  auto last = std::make_shared<Change>();
  QTextDocument* doc = edit->document();
  QObject::connect(doc, &QTextDocument::contentsChange, edit,
                   [last](int pos, int, int added) { *last = Change{pos, added}; });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength, last, paused = std::move(paused)] {
    if (paused && paused()) return;
    QTextDocument* doc = edit->document();
    const int over = doc->characterCount() - 1 - maxLength;
    const int end = last->pos + last->added;
    int from = std::max(last->pos, end - over);
    if (over <= 0 || from >= end) return;
    if (doc->characterAt(from).isLowSurrogate()) --from;  // the whole character goes
    QTextCursor cut(doc);
    cut.setPosition(from);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
  });
}
void TextArea::clear() { m_edit->clear(); }

void TextArea::fitHeight() {
  int lines = 0;
  for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  m_shown = std::clamp(lines, m_minLines, m_maxLines);
  const int lineH = QFontMetrics(m_edit->font()).lineSpacing();
  const int editH = m_shown * lineH + 2 * int(m_edit->document()->documentMargin()) + 2;
  m_edit->setFixedHeight(editH);
  m_edit->setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFixedHeight(editH + 2 * (kAreaPadY - 4));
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

void TextArea::paintEvent(QPaintEvent*) { paintBox(this, m_edit, 12); }

void TextArea::paintBox(QWidget* box, QPlainTextEdit* edit, qreal radius) {
  const AppColors c = AppColors::of(box);
  applyEditorPalette(edit, c);
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c.background());
  const bool focused = edit->hasFocus();
  p.setPen(QPen(focused ? AppColors::accent() : c.text(0.1), focused ? 1.5 : 1));
  p.drawRoundedRect(QRectF(box->rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
