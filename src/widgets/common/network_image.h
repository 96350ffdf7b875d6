#pragma once
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

class QPainter;
#include <memory>

#include <QCoro/QCoroTask>

#include "ui/async.h"

// Images from addresses, kept in memory for the run and shared by every view. However many views
// ask for one address at once, it is requested once. An address that failed (no answer, an error
// status, a body that is no image) stays failed for the run, so a broken icon is not fetched again
// each time a list redraws.
class NetworkImageCache {
 public:
  // The image, or a null image when the address is not http/https or the load failed. An address
  // that failed once is not asked again (a list of avatars would ask on every row), unless
  // retryFailed: a view the user opened on purpose to see that one image tries it again.
  static QCoro::Task<QImage> load(QString url, bool retryFailed = false);
  // Whether the address is one that load() fetches at all.
  static bool isFetchable(const QString& url);
  static bool hasFailed(const QString& url);
  // The image when it has arrived already; a null image otherwise. Starts nothing.
  static QImage cached(const QString& url);
  static bool isLoading(const QString& url);

  // Tests: forgets images, failures and loads in flight (which still answer their callers).
  static void clearForTests();

 private:
  static QHash<QString, QImage>& images();
  static QSet<QString>& failed();
  static QHash<QString, std::shared_ptr<Completer<QImage>>>& inflight();
  static quint64& generation();
};

// The image scaled to cover target (device pixels) and cut to it around its centre.
QPixmap coverPixmap(const QImage& image, const QSize& target, qreal dpr);

// An image from an address filling a square, clipped to a circle; while it loads, and when there
// is no address or the load fails, a letter on a faint accent circle instead.
class NetworkImage : public QWidget {
  Q_OBJECT
 public:
  NetworkImage(QString url, QString fallbackLetter, double size, QWidget* parent = nullptr);

  QString url() const { return m_url; }
  QString fallbackLetter() const { return m_letter; }
  // True once the image has arrived and is drawn instead of the letter.
  bool showsImage() const { return !m_image.isNull(); }

  // The same drawing for painted rows: the image covering the circle, or the letter fallback
  // when image is null. scaled caches the image at the square's size between calls.
  static void paintRound(QPainter& p, const QRectF& square, const QImage& image, const QString& letter,
                         QPixmap* scaled = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> doLoad();

  QString m_url;
  QString m_letter;
  double m_size;
  QImage m_image;
  QPixmap m_scaled;  // the image covering the square at the current size and pixel ratio
};

// A picture cropped to fill its rectangle with rounded corners: from an address (loaded through the
// cache; it hides itself when the load fails, leaving no trace) or from an image already at hand.
class CoverImage : public QWidget {
  Q_OBJECT
 public:
  explicit CoverImage(double radius, QWidget* parent = nullptr);

  void setUrl(const QString& url);
  void setImage(const QImage& image);
  QString url() const { return m_url; }
  bool showsImage() const { return !m_image.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> doLoad(QString url);

  double m_radius;
  QString m_url;
  QImage m_image;
  QPixmap m_scaled;
};
