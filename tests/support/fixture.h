#pragma once
#include <QTemporaryDir>
#include <QWidget>

// A temporary preferences file for as long as the object lives.
class TempPrefs {
 public:
  TempPrefs();
  ~TempPrefs();
  QString path() const;

 private:
  QTemporaryDir m_dir;
};

// Finds a child by objectName or fails the test with a readable message.
template <class T = QWidget>
T* child(const QObject* parent, const QString& name) {
  T* w = parent->findChild<T*>(name);
  if (!w) qWarning("no child named %s", qPrintable(name));
  return w;
}

// Renders a widget off screen to a PNG (for looking at a screen as a user would).
bool saveShot(QWidget* w, const QString& path);

// The text a user reads in a widget's tooltip, however it is marked up.
QString shownToolTip(const QWidget* w);
