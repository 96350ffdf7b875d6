/*
 * Builds a centred notice page: a faint "PLACEHOLDER" badge, the title in large bold type, and a
 * dimmer note under it. The public constructor lays the notice directly on the page. page() uses
 * the private constructor with a header carrying the title and a back arrow, and puts the notice
 * in a body widget that takes all the stretch below that header.
 */
#include "screens/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "widgets/page_header.h"

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& note, QWidget* parent)
    : PlaceholderScreen(title, note, false, parent) {}

// The page is made with no parent, so the caller owns it until it is placed somewhere.
PlaceholderScreen* PlaceholderScreen::page(const QString& title) {
  return new PlaceholderScreen(title, "This screen arrives with its own build.", true, nullptr);
}

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& note, bool withHeader, QWidget* parent)
    : Page(parent), m_title(title) {
  setObjectName("placeholder");
  QVBoxLayout* lay;
  if (withHeader) {
    PageHeader::Options options;
    options.showBack = true;
    // With a header, the notice goes in its own body widget, so centring happens in the space
    // under the header and not over it.
    QVBoxLayout* column = columnUnder(new PageHeader(title, options, this));
    auto* body = new QWidget(this);
    column->addWidget(body, 1);
    lay = new QVBoxLayout(body);
  } else {
    lay = new QVBoxLayout(this);
  }
  // Centring the layout keeps the three labels together in the middle of the free space instead of
  // spreading them over it.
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
