#pragma once
#include <QWidget>

// A plainly labelled stand-in for a screen that a later build replaces.
class PlaceholderScreen : public QWidget {
  Q_OBJECT
 public:
  PlaceholderScreen(const QString& title, const QString& note, QWidget* parent = nullptr);
  QString title() const { return m_title; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_title;
};
