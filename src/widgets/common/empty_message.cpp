/*
 * Builds the empty-list notice as one column with no spacing of its own: the glyph centred, a
 * 12-pixel gap, the title and a 6-pixel gap when there is a title, then the word-wrapped text. The
 * title label is made even when its text is empty; it then stays hidden and outside the layout, so
 * title() can still read it.
 */
#include "widgets/common/empty_message.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "widgets/common/glyph_view.h"

EmptyMessage::EmptyMessage(char16_t icon, const QString& title, const QString& text, Look look, QWidget* parent)
    : QWidget(parent), m_icon(icon) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, look.topInset, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(new GlyphView(icon, look.iconPx, look.iconAlpha, this), 0, Qt::AlignHCenter);
  m_title = TextLabel::styled(title, look.titlePx, QFont::DemiBold, 1, this, true);
  m_title->setObjectName("messageTitle");
  m_title->setAlignment(Qt::AlignCenter);
  m_title->setVisible(!title.isEmpty());
  m_text = TextLabel::styled(text, look.textPx, QFont::Normal, look.textAlpha, this);
  m_text->setObjectName("messageText");
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setWordWrap(true);
  lay->addSpacing(12);
  // With no title, the text sits 12 pixels under the icon and no 6-pixel gap is added.
  if (!title.isEmpty()) {
    lay->addWidget(m_title);
    lay->addSpacing(6);
  }
  lay->addWidget(m_text);
}

QString EmptyMessage::title() const { return m_title->text(); }
QString EmptyMessage::text() const { return m_text->text(); }
