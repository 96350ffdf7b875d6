#pragma once
#include <QImage>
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

// A widget as drawn, laid out first, for a test to look at; kept as `name` in the folder that
// TAVLEN_SHOTS names, when it names one. A null image when it could not be kept there.
QImage takeShot(QWidget* w, const QString& name);
// The mean lightness of a picture's pixels, 0 (black) to 255 (white): a page in the dark theme
// reads well below the middle, one in the light theme well above it.
int meanLightness(const QImage& image);

// The text a user reads in a widget's tooltip, however it is marked up.
QString shownToolTip(const QWidget* w);
