#include "fixture.h"

#include <QTextDocument>
#include <QPixmap>

#include "ui/prefs.h"

TempPrefs::TempPrefs() { Prefs::useFile(path()); }
TempPrefs::~TempPrefs() { Prefs::useFile(m_dir.path() + "/closed.ini"); }
QString TempPrefs::path() const { return m_dir.path() + "/prefs.ini"; }

bool saveShot(QWidget* w, const QString& path) { return w->grab().save(path); }

QString shownToolTip(const QWidget* w) {
  if (!w) return {};
  QTextDocument doc;
  if (Qt::mightBeRichText(w->toolTip())) doc.setHtml(w->toolTip());
  else doc.setPlainText(w->toolTip());
  return doc.toPlainText();
}
