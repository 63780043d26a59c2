/*
 * Drives CallbackCache, MultiCallbackCache and CancelableOperation through fetches that a Gate
 * holds back and a ManualClock that moves only when told. A get on an empty cache waits for its
 * fetch, while a get on an expired one returns the held value and refreshes behind it. Most tests
 * follow one order: start the get, open the gate, settle, then await the result. Checks made
 * before the gate opens show what must happen without the fetch's answer.
 */
#include "services/cache/callback_cache.h"
#include "services/cache/multi_callback_cache.h"

#include "support/foundation_await.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using qv::test::awaitTask;
using qv::test::settle;

namespace qv {

/// A fetch whose answers are released by the test, one call at a time.
class Gate : public QObject
{
    Q_OBJECT

public:
    // Counts fetches begun, not fetches finished, so a refresh still waiting at the gate is
    // included.
    int calls = 0;
    // Read when a fetch ends, so it may be set at any time until open() is called.
    int next = 1;
    // Read when a fetch begins, so it has to be set before the get that should fail. Changing it
    // later does not affect a fetch already waiting.
    bool failNext = false;

    /// The fetch of the caches: counts the call, then waits for open().
    std::function<QCoro::Task<int>()> fetch()
    {
        return [this]() -> QCoro::Task<int> {
            ++calls;
            const bool fail = failNext;
            // The gate may be destroyed while the fetch is suspended. The pointer then turns null
            // and the fetch returns -1 instead of reading a dead object.
            auto self = QPointer<Gate>(this);
            // A signal is not remembered, so open() releases just the fetches waiting at that
            // moment and has to come after the get. The result is empty after 5 s, which turns a
            // forgotten open() into an exception instead of a hang.
            const auto opened = co_await qCoro(this, &Gate::opened, 5s);
            if (!opened)
                throw std::runtime_error("gate not opened in time");
            if (fail)
                throw std::runtime_error("fetch failed");
            co_return self ? self->next : -1;
        };
    }

    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

/// A clock the test moves by hand.
struct ManualClock
{
    CacheClock::TimePoint now = CacheClock::TimePoint(100s);
    // The function reads the clock through this pointer at every call. A change of now is seen at
    // once, and the clock has to outlive the cache that holds the function.
    CacheClock::Now source()
    {
        return [this] { return now; };
    }
};

// Looks at the task without running the event loop, so it tells whether the answer was there
// already.
template<class T> bool finished(const QCoro::Task<T> &task)
{
    return task.isReady();
}

class TstFoundationCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrentFirstGetsShareOneFetch();
    void lifetimeAndDeferredCallback();
    void zeroLifetimeRefreshesEveryGet();
    void failedFirstFetchRetries();
    void failedRefreshEmptiesCache();
    void disposeWhileRefreshRuns();
    void disposeWhileFirstFetchRuns();
    void destroyWhileRefreshRuns();
    void multiCallsEveryCallbackLastFirst();
    void multiKeepsOneOfTheSameCallback();
    void multiThrowingCallbackDoesNotStopOthers();
    void multiClearForcesForegroundFetch();
    void multiExpiry();
    void operationThenAndCancel();
    void operationEndsWithItsOwner();
    void destroyWhileFirstFetchRuns();
};

void TstFoundationCache::concurrentFirstGetsShareOneFetch()
{
    Gate gate;
    CallbackCache<int> cache(5s);
    gate.next = 7;
    auto first = cache.get(gate.fetch());
    // Started while the first fetch still waits, so it has to join that fetch: both callers get 7
    // from one call.
    auto second = cache.get(gate.fetch());
    QVERIFY(!finished(first));
    QVERIFY(!finished(second));
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(first)), 7);
    QCOMPARE(awaitTask(std::move(second)), 7);
    QCOMPARE(gate.calls, 1);
    QVERIFY(cache.hasValue());
}

void TstFoundationCache::lifetimeAndDeferredCallback()
{
    Gate gate;
    ManualClock clock;
    CallbackCache<int> cache(5s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(fill)), 1);

    // Fresh: the held value at once, nothing started.
    clock.now += 3s;
    // Filled at 100 s with a lifetime of 5 s, the value is still fresh at 103 s. The next step to
    // 106 s passes the limit.
    QCOMPARE(awaitTask(cache.get(gate.fetch())), 1);
    QCOMPARE(gate.calls, 1);

    // Expired: the held value at once and one refresh.
    clock.now += 3s;
    gate.next = 2;
    QList<int> second, third;
    // The caller gets the old 1 at once, and the callback gets the 2 when the refresh ends.
    QCOMPARE(awaitTask(cache.get(gate.fetch(), [&](const int &v) { second.append(v); })), 1);
    QCOMPARE(gate.calls, 2);
    // While the refresh runs: nothing new starts, and this caller's callback never runs.
    QCOMPARE(awaitTask(cache.get(gate.fetch(), [&](const int &v) { third.append(v); })), 1);
    QCOMPARE(gate.calls, 2);
    gate.open();
    settle();
    QCOMPARE(second, QList<int> { 2 });
    QVERIFY(third.isEmpty());
    // The refresh stored its value at 106 s and the clock has not moved since, so this get starts
    // no fetch.
    QCOMPARE(awaitTask(cache.get(gate.fetch())), 2);
    QCOMPARE(gate.calls, 2);
}

void TstFoundationCache::zeroLifetimeRefreshesEveryGet()
{
    Gate gate;
    ManualClock clock;
    // With a lifetime of zero a value counts as expired even though the clock stands still between
    // storing and asking.
    CallbackCache<int> cache(0s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(fill)), 1);
    QCOMPARE(awaitTask(cache.get(gate.fetch())), 1);
    QCOMPARE(gate.calls, 2);
    QCOMPARE(awaitTask(cache.get(gate.fetch())), 1); // refresh still running
    QCOMPARE(gate.calls, 2);
    gate.next = 5;
    gate.open();
    settle();
    // Returns the 5 of the finished refresh and starts the third fetch. The open() after it lets
    // that fetch end inside the test.
    QCOMPARE(awaitTask(cache.get(gate.fetch())), 5);
    QCOMPARE(gate.calls, 3);
    gate.open();
    settle();
}

void TstFoundationCache::failedFirstFetchRetries()
{
    Gate gate;
    CallbackCache<int> cache(5s);
    gate.failNext = true;
    auto first = cache.get(gate.fetch());
    gate.open();
    settle();
    // The failure reaches the waiting caller through its task. Nothing is stored, so the next get
    // fetches again.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(std::move(first)));
    QVERIFY(!cache.hasValue());
    gate.failNext = false;
    auto second = cache.get(gate.fetch());
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(second)), 1);
    QCOMPARE(gate.calls, 2);
}

void TstFoundationCache::failedRefreshEmptiesCache()
{
    Gate gate;
    ManualClock clock;
    CallbackCache<int> cache(1s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    awaitTask(std::move(fill));
    clock.now += 2s;
    gate.failNext = true;
    bool called = false;
    // The refresh was set to fail, yet this caller still gets the held 1: the failure shows only
    // after the gate opens.
    QCOMPARE(awaitTask(cache.get(gate.fetch(), [&](const int &) { called = true; })), 1);
    gate.open();
    settle();
    QVERIFY(!called);
    // A failed refresh removes the old value too, so later callers wait for a new one instead of
    // getting stale data.
    QVERIFY(!cache.hasValue());
    // The next get waits for a new foreground fetch.
    gate.failNext = false;
    gate.next = 3;
    auto again = cache.get(gate.fetch());
    QVERIFY(!finished(again));
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(again)), 3);
}

void TstFoundationCache::disposeWhileRefreshRuns()
{
    Gate gate;
    ManualClock clock;
    CallbackCache<int> cache(1s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    awaitTask(std::move(fill));
    clock.now += 2s;
    bool called = false;
    awaitTask(cache.get(gate.fetch(), [&](const int &) { called = true; }));
    QCOMPARE(gate.calls, 2);
    // Completes while the fetch is still held at the gate, so dispose does not wait for a running
    // refresh.
    awaitTask(cache.dispose());
    gate.next = 9;
    gate.open();
    settle(); // the cancelled refresh delivers nothing
    QVERIFY(!called);
    QVERIFY(!cache.hasValue());
    // The cache can be used again after dispose. This is the third fetch, after the fill and the
    // cancelled refresh.
    auto again = cache.get(gate.fetch());
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(again)), 9);
    QCOMPARE(gate.calls, 3);
}

void TstFoundationCache::disposeWhileFirstFetchRuns()
{
    Gate gate;
    CallbackCache<int> cache(5s);
    auto waiting = cache.get(gate.fetch());
    awaitTask(cache.dispose());
    // The waiter is told before the gate opens. Opening it afterwards checks that the late answer
    // does not fill the cache.
    QVERIFY_THROWS_EXCEPTION(OperationCanceled, awaitTask(std::move(waiting)));
    gate.open();
    settle();
    QVERIFY(!cache.hasValue());
}

void TstFoundationCache::destroyWhileRefreshRuns()
{
    Gate gate;
    ManualClock clock;
    // Declared outside the block, like the gate and the clock, because the refresh may still end
    // after the cache is destroyed.
    bool called = false;
    {
        CallbackCache<int> cache(1s, clock.source());
        auto fill = cache.get(gate.fetch());
        gate.open();
        settle();
        awaitTask(std::move(fill));
        clock.now += 2s;
        awaitTask(cache.get(gate.fetch(), [&](const int &) { called = true; }));
    }
    gate.open();
    settle(); // the refresh ends after its cache is gone
    QVERIFY(!called);
}

void TstFoundationCache::multiCallsEveryCallbackLastFirst()
{
    Gate gate;
    ManualClock clock;
    MultiCallbackCache<int> cache(5s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(fill)), 1);
    QList<QString> order;
    auto a = makeCacheCallback<int>([&](const int &v) { order.append(QStringLiteral("a%1").arg(v)); });
    auto b = makeCacheCallback<int>([&](const int &v) { order.append(QStringLiteral("b%1").arg(v)); });
    auto c = makeCacheCallback<int>([&](const int &v) { order.append(QStringLiteral("c%1").arg(v)); });
    // The value is fresh, so each get answers 1 at once without a fetch. Its callback still goes
    // on the stack and waits there for the next refresh.
    for (const auto &callback : { a, b, c })
        QCOMPARE(awaitTask(cache.get(gate.fetch(), callback)), 1);
    QCOMPARE(gate.calls, 1);
    QCOMPARE(cache.stack().size(), 3);
    clock.now += 6s;
    gate.next = 2;
    QCOMPARE(awaitTask(cache.get(gate.fetch(), {})), 1); // no callback: nothing stored
    QCOMPARE(gate.calls, 2);
    gate.open();
    settle();
    // The last callback added is called first, and the stack is emptied afterwards, so one refresh
    // serves each callback once.
    QCOMPARE(order, (QList<QString> { QStringLiteral("c2"), QStringLiteral("b2"), QStringLiteral("a2") }));
    QVERIFY(cache.stack().isEmpty());
}

void TstFoundationCache::multiKeepsOneOfTheSameCallback()
{
    Gate gate;
    ManualClock clock;
    MultiCallbackCache<int> cache(5s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    awaitTask(std::move(fill));
    int calls = 0;
    // One callback object is passed to three gets. It is recognised as the same one and runs once,
    // not three times.
    auto same = makeCacheCallback<int>([&](const int &) { ++calls; });
    awaitTask(cache.get(gate.fetch(), same));
    awaitTask(cache.get(gate.fetch(), same));
    clock.now += 6s;
    awaitTask(cache.get(gate.fetch(), same));
    gate.open();
    settle();
    QCOMPARE(calls, 1);
}

void TstFoundationCache::multiThrowingCallbackDoesNotStopOthers()
{
    Gate gate;
    ManualClock clock;
    MultiCallbackCache<int> cache(5s, clock.source());
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    awaitTask(std::move(fill));
    bool reached = false;
    auto first = makeCacheCallback<int>([&](const int &) { reached = true; });
    auto throwing = makeCacheCallback<int>([](const int &) { throw std::runtime_error("callback failed"); });
    awaitTask(cache.get(gate.fetch(), first));
    clock.now += 6s;
    // Added last and therefore run first. If its exception ended the round, the callback below it
    // on the stack would not be reached.
    awaitTask(cache.get(gate.fetch(), throwing)); // called first, throws
    gate.open();
    settle();
    QVERIFY(reached);
    QVERIFY(cache.stack().isEmpty());
    // The fetch itself succeeded, so its value stays even though a callback threw.
    QVERIFY(cache.hasValue());
}

void TstFoundationCache::multiClearForcesForegroundFetch()
{
    Gate gate;
    MultiCallbackCache<int> cache;
    auto fill = cache.get(gate.fetch());
    gate.open();
    settle();
    awaitTask(std::move(fill));
    awaitTask(cache.clear());
    gate.next = 4;
    auto again = cache.get(gate.fetch());
    // Not finished means that the old value was not handed out: after clear, a get has to wait for
    // the fetch.
    QVERIFY(!finished(again));
    gate.open();
    settle();
    QCOMPARE(awaitTask(std::move(again)), 4);
    QCOMPARE(gate.calls, 2);
}

void TstFoundationCache::multiExpiry()
{
    ManualClock clock;
    MultiCallbackCache<int> cache(5s, clock.source());
    QVERIFY(cache.isCacheExpired()); // no value
    // This fetch does not suspend, so no gate is needed to fill the cache.
    awaitTask(cache.get([]() -> QCoro::Task<int> { co_return 1; }));
    QVERIFY(!cache.isCacheExpired());
    // The limit itself still counts as fresh: stored at 100 s with 5 s to live, the value holds at
    // 105 s and is expired at 105.001 s.
    clock.now += 5s;
    QVERIFY(!cache.isCacheExpired()); // not after stored + lifetime yet
    clock.now += 1ms;
    QVERIFY(cache.isCacheExpired());
}

void TstFoundationCache::operationThenAndCancel()
{
    Gate gate;
    TaskScope owner;
    auto operation = CancelableOperation<int>::start(owner, gate.fetch());
    int seen = 0;
    auto next = operation.then(owner, [&](const int &v) { seen = v; }, {});
    QVERIFY(!next.isCompleted());
    // Cancelled while the source still waits at the gate, so the later open() must not bring a
    // value to the callback.
    awaitTask(next.cancel());
    QVERIFY(operation.isCanceled()); // cancelling the continuation cancels its source
    gate.open();
    settle();
    QCOMPARE(seen, 0);
    QVERIFY_THROWS_EXCEPTION(OperationCanceled, awaitTask(operation.value()));

    // A fetch that does not suspend has finished by the time start returns, so the operation is
    // complete without any event being handled.
    auto done = CancelableOperation<int>::start(owner, []() -> QCoro::Task<int> { co_return 3; });
    QVERIFY(done.isCompleted());
    QCOMPARE(awaitTask(done.value()), 3);
}

void TstFoundationCache::operationEndsWithItsOwner()
{
    Gate gate;
    int seen = 0;
    // Both handles live outside the block, so they can still be asked after their owner is gone.
    std::optional<CancelableOperation<int>> operation;
    std::optional<CancelableOperation<std::monostate>> next;
    {
        TaskScope owner;
        operation = CancelableOperation<int>::start(owner, gate.fetch());
        next = operation->then(owner, [&](const int &v) { seen = v; }, {});
    }
    // Cancelled as its owner went, on the spot: the waiters learn it, the callback never runs.
    QVERIFY(operation->isCanceled());
    QVERIFY(next->isCanceled());
    gate.open();
    settle();
    QCOMPARE(seen, 0);
    QVERIFY_THROWS_EXCEPTION(OperationCanceled, awaitTask(operation->value()));
}

void TstFoundationCache::destroyWhileFirstFetchRuns()
{
    // The first fill resumes in the cache: with the cache gone, its waiters are told at once
    // and nothing of it runs when the fetch ends later.
    Gate gate;
    // The task has to outlive the cache, so it is declared before the block and filled inside it.
    std::optional<QCoro::Task<int>> waiting;
    {
        MultiCallbackCache<int> cache(5s);
        waiting.emplace(cache.get(gate.fetch()));
    }
    // Checked before any event is handled: destroying the cache itself completes the waiting task.
    // The waiter gets OwnerGone here, whereas a CallbackCache disposed during its first fetch
    // gives OperationCanceled.
    QVERIFY(finished(*waiting));
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(*waiting)));
    // The fetch ends only now, and its continuation must not touch the destroyed cache.
    gate.open();
    settle();
}

} // namespace qv

// The caches' coroutines and the gate's signal need an event loop but no display, which
// QCoreApplication provides.
QTEST_GUILESS_MAIN(qv::TstFoundationCache)
#include "tst_cache.moc"
