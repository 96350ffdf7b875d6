#include "widgets/kit/text_area.h"

#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/theme.h"

TextArea::TextArea(const QString& hint, int lines, double textPx, QWidget* parent) : QWidget(parent) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(10, 6, 6, 6);
  m_edit = new QPlainTextEdit(this);
  m_edit->setFrameShape(QFrame::NoFrame);
  m_edit->setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
  m_edit->setFont(Fonts::ui(textPx));
  m_edit->setPlaceholderText(hint);
  m_edit->setTabChangesFocus(true);
  m_edit->installEventFilter(this);
  const int lineHeight = QFontMetrics(m_edit->font()).lineSpacing();
  m_edit->setFixedHeight(lineHeight * lines + int(m_edit->document()->documentMargin() * 2) + 2);
  lay->addWidget(m_edit);
}

QString TextArea::text() const { return m_edit->toPlainText(); }
void TextArea::setText(const QString& text) { m_edit->setPlainText(text); }

bool TextArea::eventFilter(QObject*, QEvent* e) {
  if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
  return false;
}

void TextArea::paintEvent(QPaintEvent*) { paintBox(this, m_edit); }

void TextArea::paintBox(QWidget* box, QPlainTextEdit* edit) {
  const AppColors c = AppColors::of(box);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, c.text());
  pal.setColor(QPalette::PlaceholderText, c.text(0.4));
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
  pal.setColor(QPalette::HighlightedText, c.text());
  if (edit->palette() != pal) edit->setPalette(pal);
  QPainter p(box);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c.background());
  p.setPen(QPen(edit->hasFocus() ? AppColors::accent() : c.text(0.1), edit->hasFocus() ? 1.5 : 1));
  p.drawRoundedRect(QRectF(box->rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}
