#pragma once
#include "widgets/page.h"

// A plainly labelled stand-in for a screen that a later build replaces.
class PlaceholderScreen : public Page {
  Q_OBJECT
 public:
  PlaceholderScreen(const QString& title, const QString& note, QWidget* parent = nullptr);
  QString title() const { return m_title; }

 private:
  QString m_title;
};
