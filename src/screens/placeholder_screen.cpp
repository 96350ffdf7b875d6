#include "screens/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/text_label.h"

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& note, QWidget* parent)
    : Page(parent), m_title(title) {
  setObjectName("placeholder");
  auto* lay = new QVBoxLayout(this);
  lay->setAlignment(Qt::AlignCenter);
  auto* badge = TextLabel::styled("PLACEHOLDER", 11, QFont::Medium, 0.45, this);
  badge->setAlignment(Qt::AlignCenter);
  auto* heading = TextLabel::styled(title, 26, QFont::Bold, 1, this);
  heading->setObjectName("placeholderTitle");
  heading->setAlignment(Qt::AlignCenter);
  auto* body = TextLabel::styled(note, 14, QFont::Normal, 0.5, this, true);
  body->setAlignment(Qt::AlignCenter);
  lay->addWidget(badge);
  lay->addSpacing(8);
  lay->addWidget(heading);
  lay->addSpacing(8);
  lay->addWidget(body);
}
