/*
 * A card with a centred, wrapped, half-transparent label saying the named view comes later, kept
 * at a minimum height.
 */
#include "widgets/placeholder_card.h"

#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/text_label.h"

PlaceholderCard::PlaceholderCard(const QString& what, QWidget* parent, int minHeight)
    : SurfaceCard(parent), m_text(what + QString::fromUtf8(" \u2014 coming in a later update")) {
  setObjectName("placeholderCard");
  setMinimumHeight(minHeight);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 20, 20, 20);
  auto* label = new TextLabel(m_text, this);
  label->setFont(Fonts::ui(13, QFont::Medium));
  label->setTextAlpha(0.5);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // The stretches above and below keep the label centred vertically in any card height.
  lay->addStretch(1);
  lay->addWidget(label);
  lay->addStretch(1);
}
