#pragma once
#include <QObject>
#include <memory>

#include "dev_fixture.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "test_window.h"

// What the copy-trading screen tests share: the development back end with the demo signed in, and
// a window to show things in, both fresh for each test.
class CopyTest : public QObject {
 protected:
  std::unique_ptr<DevFixture> m_dev;
  std::unique_ptr<TestWindow> m_window;

  DevServer& srv() { return m_dev->server(); }
  void setUp() {
    RequestCache::clear();
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
    m_window = std::make_unique<TestWindow>(1100, 900);
  }
  void tearDown() {
    m_window->overlays->closeAll();
    m_window.reset();
    AuthService::resetForTests();
    m_dev.reset();
  }
  // Requests with this method and path since the log was last cleared.
  int sent(const QString& method, const QString& path) const {
    int n = 0;
    for (const DevRequest& r : m_dev->server().requests()) n += r.method == method && r.path == path;
    return n;
  }
};
