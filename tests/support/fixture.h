#pragma once
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "test_main.h"

// A temporary preferences file for as long as the object lives.
class TempPrefs {
 public:
  TempPrefs();
  ~TempPrefs();
  QString path() const;

 private:
  QTemporaryDir m_dir;
};

// Finds a child by objectName (any of its type, when name is empty), or fails the row with a
// readable message and ends it there (a caller that used the null at once would end the whole
// process). To wait for a child to come, or to check that there is none, use findChild.
template <class T = QWidget>
T* child(const QObject* parent, const QString& name) {
  T* w = parent->findChild<T*>(name);
  if (!w) {
    const QString what = name.isEmpty() ? QStringLiteral("no child of type ") + T::staticMetaObject.className()
                                        : QStringLiteral("no child named ") + name;
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    throw TestRegistry::RowFailed{};
  }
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
