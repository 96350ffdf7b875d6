#include "fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextDocument>
#include <QPixmap>

#include "ui/prefs.h"

TempPrefs::TempPrefs() { Prefs::useFile(path()); }
TempPrefs::~TempPrefs() { Prefs::useFile(m_dir.path() + "/closed.ini"); }
QString TempPrefs::path() const { return m_dir.path() + "/prefs.ini"; }

bool saveShot(QWidget* w, const QString& path) { return w->grab().save(path); }

namespace {
// Where every widget under w stands, and whether it shows.
QList<QRect> placesUnder(QWidget* w) {
  QList<QRect> places;
  for (QWidget* c : w->findChildren<QWidget*>())
    places << (c->isVisible() ? QRect(c->mapTo(w, QPoint()), c->size()) : QRect());
  return places;
}
}  // namespace

QImage takeShot(QWidget* w, const QString& name) {
  // One layout pass may ask for another (a dialog's card grows once its content has grown), which
  // the same pass leaves for later: passes run until one moves nothing, as the event loop would
  // before the user sees the frame.
  for (int pass = 0; pass < 8; ++pass) {
    const QList<QRect> before = placesUnder(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (placesUnder(w) == before) break;
  }
  const QImage image = w->grab().toImage();
  const QString dir = qEnvironmentVariable("TAVLEN_SHOTS");
  if (!dir.isEmpty() && !(QDir().mkpath(dir) && image.save(dir + "/" + name))) return {};
  return image;
}

int meanLightness(const QImage& image) {
  if (image.isNull()) return -1;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  qint64 sum = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) sum += qGray(line[x]);
  }
  return int(sum / (qint64(rgb.width()) * rgb.height()));
}

QString shownToolTip(const QWidget* w) {
  if (!w) return {};
  QTextDocument doc;
  if (Qt::mightBeRichText(w->toolTip())) doc.setHtml(w->toolTip());
  else doc.setPlainText(w->toolTip());
  return doc.toPlainText();
}
