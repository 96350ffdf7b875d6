#pragma once
#include <QObject>
#include <memory>

#include "signed_in_window.h"

// What the copy-trading screen tests share: the development back end with the demo signed in, and
// a window to show things in, both fresh for each test.
class CopyTest : public QObject {
 protected:
  std::unique_ptr<SignedInWindow> m_s;

  DevServer& srv() { return m_s->dev.server(); }
  void setUp() { m_s = std::make_unique<SignedInWindow>(); }
  void tearDown() {
    m_s->window.overlays->closeAll();
    m_s.reset();
  }
  // Requests with this method and path since the log was last cleared.
  int sent(const QString& method, const QString& path) const {
    int n = 0;
    for (const DevRequest& r : m_s->dev.server().requests()) n += r.method == method && r.path == path;
    return n;
  }
};
