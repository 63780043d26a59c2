/*
 * Checks that coroutines waiting through a TaskScope never go on inside an owner that is gone.
 * Owner passes each of its waits through its scope, while Outside holds the answer back until
 * release() is called, so a test decides whether the answer or the owner's end comes first. If the
 * answer comes first, the result or the failure reaches the waiting coroutine; if the owner ends
 * first, the wait throws OwnerGone. Outside is declared before the owner in each test, because the
 * owner keeps a reference to it.
 */
#include "services/helpers/task_scope.h"

#include "support/foundation_await.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using qv::test::awaitTask;
using qv::test::settle;

namespace qv {

/// Something outside the owner that answers when the test says so.
class Outside : public QObject
{
    Q_OBJECT

public:
    QCoro::Task<int> answer()
    {
        // The signal is not remembered: a release before this wait has begun does not end it. The
        // ten seconds keep a forgotten release from hanging the program.
        co_await qCoro(this, &Outside::released, 10s);
        co_return 42;
    }
    QCoro::Task<int> failure()
    {
        co_await qCoro(this, &Outside::released, 10s);
        throw std::runtime_error("the outside failed");
    }
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

/// An owner whose coroutines use its members after every wait, as the repositories do.
class Owner
{
public:
    explicit Owner(Outside &outside)
        : m_outside(outside)
    { }
    // The flag is shared, so a test holding a copy can read it after the owner is gone. It is set
    // before any member is destroyed.
    ~Owner() { *destroyed = true; }

    QCoro::Task<int> load()
    {
        const int value = co_await m_scope(m_outside.answer());
        m_loads.push_back(value); // the owner's own member: it must still be there
        // Adding the number of loads tells them apart: the first gives 42 + 1, the second 42 + 2.
        co_return value + int(m_loads.size());
    }
    QCoro::Task<int> loadTwice()
    {
        // Two waits are nested here, this one and the one inside load(), both on the same scope.
        // The second load starts only after the first has ended, so it needs a release of its own.
        const int first = co_await m_scope(load());
        const int second = co_await m_scope(load());
        co_return first + second;
    }
    QCoro::Task<int> answerOrZero()
    {
        try {
            co_return co_await m_scope(m_outside.failure());
        } catch (const OwnerGone &) {
            // Has to stand before the catch-all, which would otherwise take the owner's end for a
            // failure and write to a member of the dying owner.
            throw;
        } catch (...) {
            m_failures.push_back(1);
            co_return 0;
        }
    }
    void startLoad(std::function<void(std::exception_ptr)> onFailure)
    {
        m_scope.start(
            [](Owner *self) -> QCoro::Task<> {
                co_await self->m_scope(self->load());
                // The zero marks that the started task ran past its wait to the end.
                self->m_loads.push_back(0);
            }(this),
            std::move(onFailure));
    }
    QCoro::Task<bool> signalled()
    {
        // The result is empty when the time runs out without the signal, which makes the answer
        // false.
        const auto fired = co_await m_scope(qCoro(&m_outside, &Outside::released, 10s));
        m_loads.push_back(fired ? 1 : 0);
        co_return bool(fired);
    }

    Outside &m_outside;
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    std::vector<int> m_loads;
    std::vector<int> m_failures;
    // Members are destroyed in reverse order, so the scope goes first and the coroutines it
    // resumes still find the members above intact. A member declared after it would already be
    // gone by then.
    TaskScope m_scope; // last
};

class TstTaskScope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultsPassThrough();
    void failuresPassThrough();
    void aTaskThatEndedIsTakenAtOnce();
    void otherAwaitablesAreWaitedForTheSameWay();
    void theOwnersEndResumesItsWaitsAtOnce();
    void nestedWaitsUnwindWhileTheOwnerIsWhole();
    void whatItWaitedForEndsLaterAndIsDropped();
    void aWaitAfterTheEndThrowsAtOnce();
    void aFailureHandlerLetsTheEndThrough();
    void startedTasksRunToTheirEndOrTheOwners();
};

void TstTaskScope::resultsPassThrough()
{
    Outside outside;
    Owner owner(outside);
    auto loading = owner.loadTwice();
    QVERIFY(!loading.isReady());
    outside.release();
    // Lets the second load begin its wait; a second release sent too early would reach nobody.
    settle();
    outside.release();
    QCOMPARE(awaitTask(std::move(loading)), (42 + 1) + (42 + 2));
}

void TstTaskScope::failuresPassThrough()
{
    Outside outside;
    Owner owner(outside);
    auto answer = owner.answerOrZero();
    outside.release();
    QCOMPARE(awaitTask(std::move(answer)), 0);
    QCOMPARE(owner.m_failures.size(), size_t(1));
}

void TstTaskScope::aTaskThatEndedIsTakenAtOnce()
{
    TaskScope scope;
    auto ready = [](const TaskScope &s) -> QCoro::Task<int> {
        // The inner task ends without ever suspending, so the scope has nothing to wait for and
        // the outer one is ready as soon as it is called.
        co_return co_await s([]() -> QCoro::Task<int> { co_return 7; }());
    }(scope);
    QVERIFY(ready.isReady());
    QCOMPARE(awaitTask(std::move(ready)), 7);
}

void TstTaskScope::otherAwaitablesAreWaitedForTheSameWay()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    auto fired = owner->signalled();
    outside.release();
    QVERIFY(awaitTask(std::move(fired)));
    auto never = owner->signalled();
    owner.reset();
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(never)));
}

void TstTaskScope::theOwnersEndResumesItsWaitsAtOnce()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    auto loading = owner->load();
    QVERIFY(!loading.isReady());
    owner.reset();
    // Told on the spot, while the owner went: no loop pass needed.
    QVERIFY(loading.isReady());
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(loading)));
}

void TstTaskScope::nestedWaitsUnwindWhileTheOwnerIsWhole()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    // Copied out beforehand, since the owner's own pointer goes with it.
    const std::shared_ptr<bool> destroyed = owner->destroyed;
    bool wholeWhenTold = false;
    auto loading = [](Owner *o, bool *whole, std::shared_ptr<bool> gone) -> QCoro::Task<> {
        try {
            co_await o->loadTwice();
        } catch (const OwnerGone &) {
            // The owner's destructor body has run, its members not yet gone.
            *whole = *gone;
        }
    }(owner.get(), &wholeWhenTold, destroyed);
    owner.reset();
    QVERIFY(loading.isReady());
    // True only if OwnerGone arrived and the destructor body had already run by then.
    QVERIFY(wholeWhenTold);
}

void TstTaskScope::whatItWaitedForEndsLaterAndIsDropped()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    auto loading = owner->load();
    owner.reset();
    // The outside answers now that the owner is gone: nothing resumes in the freed owner
    // (the sanitizer run of this program would report it).
    outside.release();
    settle();
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(loading)));
}

void TstTaskScope::aWaitAfterTheEndThrowsAtOnce()
{
    Outside outside;
    Owner owner(outside);
    // Ends the scope while its owner lives on, which lets the test look at the members afterwards.
    owner.m_scope.end();
    QVERIFY(owner.m_scope.isEnded());
    auto loading = owner.load();
    QVERIFY(loading.isReady());
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(loading)));
    QVERIFY(owner.m_loads.empty());
}

void TstTaskScope::aFailureHandlerLetsTheEndThrough()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    auto answer = owner->answerOrZero();
    owner.reset();
    QVERIFY_THROWS_EXCEPTION(OwnerGone, awaitTask(std::move(answer)));
}

void TstTaskScope::startedTasksRunToTheirEndOrTheOwners()
{
    Outside outside;
    auto owner = std::make_unique<Owner>(outside);
    int idle = 0;
    QList<QString> failures;
    owner->m_scope.setIdleCallback([&] { ++idle; });
    owner->startLoad([&](std::exception_ptr) { failures << QStringLiteral("failed"); });
    QCOMPARE(owner->m_scope.running(), 1);
    outside.release();
    QTRY_COMPARE(owner->m_scope.running(), 0);
    QCOMPARE(idle, 1);
    // 42 comes from load() and the zero from the started task after it.
    QCOMPARE(owner->m_loads, (std::vector<int> { 42, 0 }));

    owner->startLoad([&](std::exception_ptr) { failures << QStringLiteral("failed"); });
    QCOMPARE(owner->m_scope.running(), 1);
    owner.reset(); // cut short by the owner's end, which is no failure
    outside.release();
    settle();
    QVERIFY(failures.isEmpty());
}

} // namespace qv

QTEST_GUILESS_MAIN(qv::TstTaskScope)
#include "tst_task_scope.moc"
