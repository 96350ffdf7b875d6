#pragma once
#include <QBuffer>
#include <QImage>

#include "dev_fixture.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "test_window.h"

// A fresh client session against its own development back end, signed in as the demo user, with
// an application-like window for the screen under test.
struct SignedInWindow {
  struct Reset {
    Reset() {
      AuthService::resetForTests();
      RequestCache::clear();
    }
  } reset;
  DevFixture dev;
  TestWindow window;
  SignedInWindow() { dev.signIn(); }
  SignedInWindow(int width, int height) : window(width, height) { dev.signIn(); }
};

// A small picture in PNG form, for uploads and image replies that must decode.
inline QByteArray pngBytes(QSize size = {8, 8}, QColor fill = Qt::darkCyan) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(fill);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}
