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
  auto* badge = new TextLabel("PLACEHOLDER", this);
  badge->setTextAlpha(0.45);
  badge->setFont(Fonts::ui(11, QFont::Medium));
  badge->setAlignment(Qt::AlignCenter);
  auto* heading = new TextLabel(title, this);
  heading->setObjectName("placeholderTitle");
  heading->setFont(Fonts::ui(26, QFont::Bold));
  heading->setAlignment(Qt::AlignCenter);
  auto* body = new TextLabel(note, this);
  body->setTextAlpha(0.5);
  body->setFont(Fonts::ui(14));
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  lay->addWidget(badge);
  lay->addSpacing(8);
  lay->addWidget(heading);
  lay->addSpacing(8);
  lay->addWidget(body);
}
