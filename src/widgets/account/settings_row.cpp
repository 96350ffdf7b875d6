/*
 * Builds one settings row as a pressable widget. The constructor lays out an accent icon and a
 * column with the title over a dimmer subtitle, and leaves the right end free for a trailing
 * widget. link turns such a row into a tappable one, with Tab focus, a hand cursor, an accessible
 * name, a chevron and the click action. Only tappable rows paint the press highlight; plain rows
 * draw nothing of their own.
 */
#include "widgets/account/settings_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"

SettingsRow::SettingsRow(char16_t icon, const QString& title, const QString& subtitle, QWidget* parent)
    : Pressable(parent) {
  // A row that only holds a control (a switch) is not pressed itself: neither a Tab stop nor a hand.
  setFocusPolicy(Qt::NoFocus);
  unsetCursor();
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(12, 10, 10, 10);
  m_row->setSpacing(14);
  m_row->addWidget(new GlyphView(icon, 22, [](const AppColors&) { return AppColors::accent(); }, this), 0,
                   Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_title = TextLabel::styled(title, 14.5, QFont::DemiBold, 1, this);
  m_title->setObjectName("settingsRowTitle");
  m_subtitle = TextLabel::styled(subtitle, 12, QFont::Normal, 0.55, this);
  m_subtitle->setObjectName("settingsRowSubtitle");
  texts->addWidget(m_title);
  texts->addWidget(m_subtitle);
  m_row->addLayout(texts, 1);
}

// The action is moved into the click handler, so it runs on each click for as long as the row
// lives.
SettingsRow* SettingsRow::link(char16_t icon, const QString& title, const QString& subtitle,
                               std::function<void()> action, QWidget* parent) {
  auto* row = new SettingsRow(icon, title, subtitle, parent);
  row->m_tappable = true;
  row->setFocusPolicy(Qt::StrongFocus);
  row->setCursor(Qt::PointingHandCursor);
  row->setAccessibleName(title);
  row->setTrailing(new GlyphView(MI::chevron_right, 20, 0.35, row));
  connect(row, &QAbstractButton::clicked, row, [action = std::move(action)] { action(); });
  return row;
}

QString SettingsRow::title() const { return m_title->text(); }
QString SettingsRow::subtitle() const { return m_subtitle->text(); }
void SettingsRow::setSubtitle(const QString& subtitle) { m_subtitle->setText(subtitle); }

// The widget is added after the text column, which holds the stretch, so it sits at the right
// edge. Each call appends one more widget rather than replacing the last.
void SettingsRow::setTrailing(QWidget* trailing) {
  trailing->setParent(this);
  m_row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// The preferred width is fixed at 320; only the height follows the contents.
QSize SettingsRow::sizeHint() const { return QSize(320, layout()->sizeHint().height()); }

void SettingsRow::paintEvent(QPaintEvent*) {
  // A plain row draws no highlight, so pressing it shows no feedback.
  if (!m_tappable) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintHighlight(p, AppColors::of(this), 10);
}
