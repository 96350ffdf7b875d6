/*
 * A run-wide image cache keyed by address, and two widgets that draw from it. load checks, in
 * order, whether the address can be fetched, the kept images, the failed set and the loads in
 * flight, so callers that ask at the same time share one completer and one request. A generation
 * counter, raised by clearForTests, stops a load that began before a clear from writing into the
 * emptied tables. Both widgets await the shared load through a QPointer guard and keep a pixmap at
 * device pixels, rebuilt only when the size or pixel ratio changes.
 */
#include "widgets/common/network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <cmath>

#include "ui/theme.h"
#include "services/http.h"
#include "ui/icons.h"

namespace {
constexpr double kFallbackAlpha = 0.15;
constexpr double kLetterScale = 0.43;
constexpr int kLetterWeight = 700;
}  // namespace

// Function-local statics: built on first use, shared by every caller and kept for the run.
QHash<QString, QImage>& NetworkImageCache::images() {
  static QHash<QString, QImage> h;
  return h;
}

QSet<QString>& NetworkImageCache::failed() {
  static QSet<QString> s;
  return s;
}

QHash<QString, std::shared_ptr<Completer<QImage>>>& NetworkImageCache::inflight() {
  static QHash<QString, std::shared_ptr<Completer<QImage>>> h;
  return h;
}

// Counts clears; a load compares it at its end with the value it started in.
quint64& NetworkImageCache::generation() {
  static quint64 g = 0;
  return g;
}

bool NetworkImageCache::isFetchable(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

bool NetworkImageCache::hasFailed(const QString& url) { return failed().contains(url); }

QImage NetworkImageCache::cached(const QString& url) { return images().value(url); }

bool NetworkImageCache::isLoading(const QString& url) { return inflight().contains(url); }

QCoro::Task<QImage> NetworkImageCache::load(QString url, bool retryFailed) {
  if (!isFetchable(url)) co_return QImage();
  // A kept image wins even with retryFailed, which only forgets an earlier failure.
  if (auto it = images().constFind(url); it != images().constEnd()) co_return *it;
  if (retryFailed) failed().remove(url);
  if (failed().contains(url)) co_return QImage();
  // A later caller awaits the first caller's completer and gets the same image, null on failure,
  // without touching the tables itself.
  if (auto running = inflight().value(url)) co_return co_await running->future();

  auto done = std::make_shared<Completer<QImage>>();
  inflight().insert(url, done);
  const quint64 startedIn = generation();
  QImage image;
  try {
    const HttpResponse r = co_await Http::get(QUrl(url, QUrl::StrictMode));
    // Any status but 200, and a body QImage cannot decode, leave the image null, so the address is
    // recorded as failed.
    if (r.status == 200) image = QImage::fromData(r.body);
  } catch (...) {
    // Views start loads without waiting for them: a failure is only ever a missing image.
  }
  // After a clear, the result still reaches every waiting caller but is neither kept nor marked
  // failed.
  if (startedIn == generation()) {
    if (image.isNull())
      failed().insert(url);
    else
      images().insert(url, image);
  }
  // Removes the entry only if it is still this load's: after a clear, a newer load for the same
  // address may have put in its own completer.
  if (inflight().value(url) == done) inflight().remove(url);
  done->complete(image);
  co_return image;
}

void NetworkImageCache::clearForTests() {
  images().clear();
  failed().clear();
  inflight().clear();
  ++generation();
}

QPixmap coverPixmap(const QImage& image, const QSize& target, qreal dpr) {
  // Scale up to fill the target, then keep the centre.
  const QImage covered = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  // Example: a 200×100 image for a 50×50 target scales to 100×50; the cut starts at x = (100−50)/2
  // = 25, y = 0.
  const QRect centre((covered.width() - target.width()) / 2, (covered.height() - target.height()) / 2,
                     target.width(), target.height());
  QPixmap cover = QPixmap::fromImage(covered.copy(centre));
  cover.setDevicePixelRatio(dpr);
  return cover;
}

// --- NetworkImage ---

NetworkImage::NetworkImage(QString url, QString fallbackLetter, double size, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_letter(std::move(fallbackLetter)), m_size(size) {
  // A fractional size rounds up, e.g. 31.5 gives a 32×32 widget, so the circle is never clipped by
  // the widget's edge.
  const int side = int(std::ceil(size));
  setFixedSize(side, side);
  if (NetworkImageCache::isFetchable(m_url)) doLoad();
}

QCoro::Task<> NetworkImage::doLoad() {
  QPointer<NetworkImage> self(this);
  const QImage image = co_await NetworkImageCache::load(m_url);
  if (!self) co_return;
  m_image = image;
  // Dropping the pixmap makes the next paint rebuild it from the new image.
  m_scaled = QPixmap();
  update();
}

void NetworkImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRound(p, QRectF(0, 0, m_size, m_size), m_image, m_letter, &m_scaled);
}

void NetworkImage::paintRound(QPainter& p, const QRectF& square, const QImage& image, const QString& letter,
                              QPixmap* scaled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!image.isNull()) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize target(int(std::ceil(square.width() * dpr)), int(std::ceil(square.height() * dpr)));
    QPixmap local;
    // Without a caller's cache the cover is built into a local pixmap on every call.
    QPixmap& cover = scaled ? *scaled : local;
    if (cover.isNull() || cover.size() != target) cover = coverPixmap(image, target, dpr);
    QPainterPath circle;
    circle.addEllipse(square);
    p.setClipPath(circle);
    p.drawPixmap(square.topLeft(), cover);
    p.restore();
    return;
  }

  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::withAlpha(AppColors::accent(), kFallbackAlpha));
  p.drawEllipse(square);
  p.setFont(Fonts::ui(square.width() * kLetterScale, kLetterWeight));
  const AppColors c = AppColors::of(dynamic_cast<const QWidget*>(p.device()));
  p.setPen(c.accentText());
  p.drawText(square, Qt::AlignCenter, letter);
  p.restore();
}

// --- CoverImage ---

CoverImage::CoverImage(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

void CoverImage::setUrl(const QString& url) {
  if (url == m_url) return;
  m_url = url;
  m_image = QImage();
  m_scaled = QPixmap();
  if (!NetworkImageCache::isFetchable(url) || NetworkImageCache::hasFailed(url)) {
    hide();
    return;
  }
  // An image already kept is shown at once, with no coroutine and no frame drawn empty.
  const QImage ready = NetworkImageCache::cached(url);
  if (!ready.isNull()) {
    m_image = ready;
    update();
    return;
  }
  doLoad(url);
}

void CoverImage::setImage(const QImage& image) {
  // Clearing the address makes a load still pending for the old one fail the check in doLoad and
  // drop its result.
  m_url.clear();
  m_image = image;
  m_scaled = QPixmap();
  update();
}

QCoro::Task<> CoverImage::doLoad(QString url) {
  QPointer<CoverImage> self(this);
  const QImage image = co_await NetworkImageCache::load(url);
  // The widget may have been destroyed, or given another address, while the load ran.
  if (!self || self->m_url != url) co_return;
  if (image.isNull()) {
    hide();
    co_return;
  }
  m_image = image;
  m_scaled = QPixmap();
  update();
}

void CoverImage::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal dpr = devicePixelRatioF();
  const QSize target(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  // Rebuilt only when the widget's size or pixel ratio gives a different target.
  if (m_scaled.isNull() || m_scaled.size() != target) m_scaled = coverPixmap(m_image, target, dpr);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
  p.setClipPath(clip);
  p.drawPixmap(0, 0, m_scaled);
}
