#pragma once
#include "widgets/page.h"

// A plainly labelled stand-in for a screen that a later build replaces.
class PlaceholderScreen : public Page {
  Q_OBJECT
 public:
  PlaceholderScreen(const QString& title, const QString& note, QWidget* parent = nullptr);
  // A stand-in pushed as a full page: a header with its title and a back arrow above the notice.
  static PlaceholderScreen* page(const QString& title);
  QString title() const { return m_title; }

 private:
  PlaceholderScreen(const QString& title, const QString& note, bool withHeader, QWidget* parent);
  QString m_title;
};
