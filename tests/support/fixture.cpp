#include "fixture.h"

#include <QPixmap>

#include "ui/prefs.h"

TempPrefs::TempPrefs() { Prefs::useFile(path()); }
TempPrefs::~TempPrefs() { Prefs::useFile(m_dir.path() + "/closed.ini"); }
QString TempPrefs::path() const { return m_dir.path() + "/prefs.ini"; }

bool saveShot(QWidget* w, const QString& path) { return w->grab().save(path); }
