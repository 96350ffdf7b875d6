// The short shared cache of read requests.
#include <QTest>
#include <stdexcept>

#include "services/request_cache.h"
#include "test_main.h"

namespace {
// A load that finishes when the test says so.
struct ControlledLoad {
  int calls = 0;
  std::vector<Completer<std::optional<int>>> pending;
  std::function<QCoro::Task<std::optional<int>>()> loader() {
    return [this]() -> QCoro::Task<std::optional<int>> {
      ++calls;
      pending.emplace_back();
      auto f = pending.back().future();
      co_return co_await f;
    };
  }
};

struct Got {
  bool done = false;
  std::optional<int> value;
  bool failed = false;
};

QCoro::Task<> readInto(QString key, std::function<QCoro::Task<std::optional<int>>()> loader, Got* out,
                       bool force = false) {
  try {
    out->value = co_await RequestCache::read<std::optional<int>>(key, loader, force);
  } catch (const std::exception&) {
    out->failed = true;
  }
  out->done = true;
}
}  // namespace

class RequestCacheTest : public QObject {
  Q_OBJECT
  qint64 m_now = 1000000;

 private Q_SLOTS:
  void init() {
    RequestCache::clear();
    RequestCache::setClockForTests([this] { return m_now; });
  }
  void cleanup() { RequestCache::setClockForTests({}); }

  void concurrentReadsShareOneLoad() {
    ControlledLoad load;
    Got a, b;
    auto t1 = readInto("user/me", load.loader(), &a);
    auto t2 = readInto("user/me", load.loader(), &b);
    QCOMPARE(load.calls, 1);
    QVERIFY(RequestCache::isLoading("user/me"));
    load.pending[0].complete(7);
    QVERIFY(a.done && b.done);
    QCOMPARE(a.value, std::optional<int>(7));
    QCOMPARE(b.value, std::optional<int>(7));
    QVERIFY(!RequestCache::isLoading("user/me"));
  }

  void freshForEightSecondsThenStale_data() {
    QTest::addColumn<qint64>("laterMs");
    QTest::addColumn<int>("calls");
    QTest::newRow("5 s") << qint64(5000) << 1;
    QTest::newRow("exactly 8 s is still fresh") << qint64(8000) << 1;
    QTest::newRow("just after 8 s") << qint64(8001) << 2;
    QTest::newRow("9 s") << qint64(9000) << 2;
  }
  void freshForEightSecondsThenStale() {
    QFETCH(qint64, laterMs);
    QFETCH(int, calls);
    ControlledLoad load;
    Got first, second;
    auto t1 = readInto("k", load.loader(), &first);
    load.pending[0].complete(1);
    m_now += laterMs;
    auto t2 = readInto("k", load.loader(), &second);
    QCOMPARE(load.calls, calls);
    // A stale entry is loaded again and the reader gets the new value (every load ends, so no
    // reader is left suspended when the test is over).
    if (calls == 2) load.pending[1].complete(2);
    QVERIFY(second.done);
    QCOMPARE(second.value, std::optional<int>(calls));
  }

  void nothingAndFailuresAreNotCached() {
    ControlledLoad load;
    Got empty;
    auto t1 = readInto("k", load.loader(), &empty);
    load.pending[0].complete(std::nullopt);
    QVERIFY(empty.done && !empty.value);
    Got again;
    auto t2 = readInto("k", load.loader(), &again);
    QCOMPARE(load.calls, 2);
    load.pending[1].complete(3);
    QCOMPARE(again.value, std::optional<int>(3));

    // A failing load reaches every caller that shared it, and the next read tries again.
    int failing = 0;
    auto boom = [&failing]() -> QCoro::Task<std::optional<int>> {
      ++failing;
      throw std::runtime_error("down");
      co_return std::nullopt;
    };
    Got f1;
    auto t3 = readInto("f", boom, &f1);
    QVERIFY(f1.done && f1.failed);
    QVERIFY(!RequestCache::isLoading("f"));
    Got f2;
    auto t4 = readInto("f", boom, &f2);
    QCOMPARE(failing, 2);
  }

  void forcedReadSupersedesTheRunningLoad() {
    ControlledLoad load;
    Got plain, forced;
    auto t1 = readInto("k", load.loader(), &plain);
    auto t2 = readInto("k", load.loader(), &forced, true);
    QCOMPARE(load.calls, 2);
    load.pending[0].complete(1);  // the first ends first: the second stays recorded
    QCOMPARE(plain.value, std::optional<int>(1));
    QVERIFY(RequestCache::isLoading("k"));
    load.pending[1].complete(2);
    QCOMPARE(forced.value, std::optional<int>(2));
    QVERIFY(!RequestCache::isLoading("k"));
  }

  // A forced read says the kept value is old: a plain read while it runs waits for its answer
  // (a card refreshing beside the view that forced the read shows the same new figure).
  void plainReadDuringAForcedOneSharesIt() {
    ControlledLoad load;
    Got first, forced, plain;
    auto t1 = readInto("k", load.loader(), &first);
    load.pending[0].complete(1);
    QVERIFY(RequestCache::hasFresh("k"));
    auto t2 = readInto("k", load.loader(), &forced, true);
    auto t3 = readInto("k", load.loader(), &plain);
    QCOMPARE(load.calls, 2);
    QVERIFY(!plain.done);
    load.pending[1].complete(2);
    QCOMPARE(plain.value, std::optional<int>(2));
    QCOMPARE(forced.value, std::optional<int>(2));
  }

  void clearDuringALoadKeepsItOutOfTheCache() {
    ControlledLoad load;
    Got got;
    auto t1 = readInto("user/me", load.loader(), &got);
    RequestCache::clear();  // signing out while the old user's profile loads
    load.pending[0].complete(42);
    QCOMPARE(got.value, std::optional<int>(42));
    QVERIFY(!RequestCache::hasFresh("user/me"));
  }

  // A write invalidates what it changed: a read that left before it is neither shared with the
  // reads after it (a confirming re-read would see the world before the write) nor kept.
  void invalidateDuringALoadStartsANewOne_data() {
    QTest::addColumn<bool>("byPrefix");
    QTest::newRow("the key") << false;
    QTest::newRow("a prefix") << true;
  }
  void invalidateDuringALoadStartsANewOne() {
    QFETCH(bool, byPrefix);
    ControlledLoad load;
    Got before, after;
    auto t1 = readInto("exchange/connections", load.loader(), &before);
    if (byPrefix)
      RequestCache::invalidatePrefix("exchange/");
    else
      RequestCache::invalidate("exchange/connections");
    auto t2 = readInto("exchange/connections", load.loader(), &after);
    QCOMPARE(load.calls, 2);
    load.pending[0].complete(1);  // the answer from before the write
    QCOMPARE(before.value, std::optional<int>(1));
    QVERIFY(!after.done);
    QVERIFY(!RequestCache::hasFresh("exchange/connections"));
    load.pending[1].complete(2);
    QCOMPARE(after.value, std::optional<int>(2));
    QVERIFY(RequestCache::hasFresh("exchange/connections"));
  }

  void invalidateForgetsOnlyTheFreshEntry() {
    RequestCache::invalidate("never-seen");  // nothing to do, nothing breaks
    ControlledLoad load;
    Got a;
    auto t1 = readInto("k", load.loader(), &a);
    load.pending[0].complete(1);
    QVERIFY(RequestCache::hasFresh("k"));
    RequestCache::invalidate("k");
    QVERIFY(!RequestCache::hasFresh("k"));
  }
};

TAVLEN_TEST(RequestCacheTest);
#include "test_request_cache.moc"
