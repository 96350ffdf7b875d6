#include "widgets/common/write_flow.h"

#include <QTimer>

#include "ui/snack_bar.h"
#include "widgets/common/toast.h"

namespace {
// A confirming re-read is one read: it ends with the reads' own limit, or a little later.
constexpr int kConfirmTimeLimitMs = 30000;
int g_confirmLimitForTests = 0;
}  // namespace

WriteFlow::WriteFlow(QWidget* host) : QObject(host), m_host(host) {}

int WriteFlow::confirmTimeLimitMs() { return g_confirmLimitForTests > 0 ? g_confirmLimitForTests : kConfirmTimeLimitMs; }

void WriteFlow::setConfirmTimeLimitForTests(int ms) { g_confirmLimitForTests = ms; }

// A tenth more than the transport's limit: room for the steps around the request itself (the
// session's headers, reading the answer), so the transport's own time-out is what normally ends it.
int WriteFlow::sendTimeLimitMs() { return ApiCall::writeTimeLimitMs() + ApiCall::writeTimeLimitMs() / 10; }

void WriteFlow::tell(Outcome outcome, const QString& text) {
  if (text.isEmpty()) return;
  if (outcome == Outcome::Done)
    AppToast::success(text);
  else
    AppToast::error(text);
}

void WriteFlow::tellWhereItStays(const QString& text) {
  SnackBarHost* snacks = SnackBarHost::root();
  if (text.isEmpty() || !snacks) return;
  // After the caller has told it: one that says it in the snack bar is not repeated there.
  QTimer::singleShot(0, snacks, [snacks, text] {
    if (!snacks->holds(text)) snacks->show(text, SnackKind::Error);
  });
}

QCoro::Task<> WriteFlow::settle(QString item, std::function<QCoro::Task<>()> read) {
  QPointer<WriteFlow> self(this);
  // An item already in flight is held by its own write; only one left free is entered here.
  const bool held = !m_items.contains(item);
  if (held) enter(item);
  auto release = qScopeGuard([self, item, held] {
    if (self && held) self->leave(item);
  });
  try {
    co_await withinTime(ran(std::move(read)), confirmTimeLimitMs());
  } catch (...) {
  }
}

void WriteFlow::enter(const QString& item) {
  m_items.insert(item);
  Q_EMIT changed();
}

void WriteFlow::leave(const QString& item) {
  m_items.remove(item);
  Q_EMIT changed();
}
