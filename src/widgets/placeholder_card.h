#pragma once
#include <QString>

#include "widgets/surface_card.h"

// A plainly labelled card standing where a view of a later update will go, so the page around it
// can be laid out and used before that view exists.
class PlaceholderCard : public SurfaceCard {
  Q_OBJECT
 public:
  explicit PlaceholderCard(const QString& what, QWidget* parent = nullptr, int minHeight = 120);
  QString text() const { return m_text; }

 private:
  QString m_text;
};
