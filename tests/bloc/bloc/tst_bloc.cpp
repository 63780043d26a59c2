#include "bloc/bloc/bloc.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(qv::EventTransformer)

namespace qv {

struct Counter
{
    int value = 0;
    QList<int> seen;
    bool operator==(const Counter &) const = default;
};

struct Add
{
    int step = 1;
    int delayMs = 0;
};

struct Fail
{ };

struct Touch
{
    int delayMs = 0;
};

struct Idle
{
    bool operator==(const Idle &) const = default;
};
struct Busy
{
    int load = 0;
    bool operator==(const Busy &) const = default;
};

/// A controller whose Add handler waits, then records the step.
class CounterBloc : public Bloc<Counter>
{
public:
    explicit CounterBloc(EventTransformer transformer)
        : Bloc(Counter {})
    {
        on<Add>(&CounterBloc::onAdd, transformer);
        on<Fail>([](Fail, Emitter<Counter>) { throw std::runtime_error("boom"); });
        on<Touch>(&CounterBloc::onTouch);
    }

    int started = 0;
    /// Resumptions of Touch handlers, across controllers (a controller may be gone when read).
    static inline int resumed = 0;

private:
    // Writes a member as soon as it resumes, before its isDone() check, as a failure path
    // that logs first does.
    QCoro::Task<> onTouch(Touch event, Emitter<Counter> out)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(event.delayMs));
        ++resumed;
        if (out.isDone())
            co_return;
        out(Counter { state().value, { -1 } });
    }

    QCoro::Task<> onAdd(Add event, Emitter<Counter> out)
    {
        ++started;
        if (event.delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(event.delayMs));
        if (out.isDone())
            co_return;
        Counter next = state();
        next.value += event.step;
        next.seen.append(event.step);
        out(next);
    }
};

class FamilyBloc : public Bloc<std::variant<Idle, Busy>>
{
public:
    FamilyBloc()
        : Bloc(Idle {})
    {
        on<Add>([](Add event, Emitter<State> out) { out(Busy { event.step }); });
    }
};

class TstBloc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transformers_data()
    {
        QTest::addColumn<EventTransformer>("transformer");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("started");
        // Steps 1, 2, 3 arrive at once; step 1 takes longest, step 3 is quickest.
        QTest::newRow("concurrent runs all, quickest first")
            << EventTransformer::concurrent << QList<int> { 3, 2, 1 } << 3;
        QTest::newRow("sequential keeps arrival order")
            << EventTransformer::sequential << QList<int> { 1, 2, 3 } << 3;
        QTest::newRow("droppable drops while running")
            << EventTransformer::droppable << QList<int> { 1 } << 1;
        QTest::newRow("restartable cancels the running one")
            << EventTransformer::restartable << QList<int> { 3 } << 3;
    }

    void transformers()
    {
        QFETCH(EventTransformer, transformer);
        QFETCH(QList<int>, expected);
        QFETCH(int, started);

        CounterBloc bloc(transformer);
        bloc.add(Add { 1, 120 });
        bloc.add(Add { 2, 60 });
        bloc.add(Add { 3, 10 });
        QTRY_COMPARE_WITH_TIMEOUT(bloc.runningHandlers(), 0, 5000);
        QCOMPARE(bloc.state().seen, expected);
        QCOMPARE(bloc.started, started);
    }

    void stateChangedOnlyOnDifference()
    {
        FamilyBloc bloc;
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(Add { 5 });
        bloc.add(Add { 5 });
        QCOMPARE(spy.count(), 1);
        QVERIFY(bloc.stateIs<Busy>());
        QVERIFY(!bloc.stateIs<Idle>());
        QCOMPARE(bloc.stateTypeName(), QStringLiteral("Busy"));
        bloc.add(Add { 6 });
        QCOMPARE(spy.count(), 2);
    }

    void handlerExceptionIsCaught()
    {
        CounterBloc bloc(EventTransformer::concurrent);
        int observed = 0;
        BlocBase::setErrorObserver([&](const BlocBase *, const QString &context, std::exception_ptr) {
            ++observed;
            QVERIFY(context.contains(QStringLiteral("Fail")));
        });
        bloc.add(Fail {});
        bloc.add(Add { 1 });
        QCOMPARE(observed, 1);
        QCOMPARE(bloc.state().value, 1);
        BlocBase::setErrorObserver({});
    }

    void closeStopsStatesAndEvents()
    {
        CounterBloc bloc(EventTransformer::concurrent);
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        bloc.add(Add { 1, 50 });
        bool closed = false;
        auto task = bloc.close();
        task.then([&] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        bloc.add(Add { 2 });
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bloc.state().value, 0);
        QVERIFY(bloc.isClosed());
    }

    void presentationIsOneShotAndStopsAtClose()
    {
        struct Presenter : Bloc<Counter>
        {
            Presenter()
                : Bloc(Counter {})
            { }
            void say(const QString &text) { present(text); }
        } bloc;
        QSignalSpy spy(&bloc, &BlocBase::presentation);
        bloc.say(QStringLiteral("hello"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("hello"));
        bloc.close();
        bloc.say(QStringLiteral("late"));
        QCOMPARE(spy.count(), 1);
    }

    void closeDropsQueuedSequentialEvents()
    {
        CounterBloc bloc(EventTransformer::sequential);
        bloc.add(Add { 1, 50 });
        bloc.add(Add { 2, 0 });
        bloc.add(Add { 3, 0 });
        bool closed = false;
        bloc.close().then([&] { closed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QTest::qWait(100);
        QCOMPARE(bloc.started, 1); // the queued events never ran
        QCOMPARE(bloc.state().value, 0);
    }

    void deletedWhileHandlerWaits()
    {
        QPointer<CounterBloc> watched;
        {
            auto *bloc = new CounterBloc(EventTransformer::concurrent);
            watched = bloc;
            bloc->add(Add { 1, 50 });
            QCOMPARE(bloc->runningHandlers(), 1);
            delete bloc;
        }
        QVERIFY(!watched);
        QTest::qWait(150); // the handler resumes with its controller gone and stops
    }

    // A controller closed and let go (deleteLater) while a handler waits, as a route closes
    // its page's controllers, stays until that handler has ended: the handler's code after its
    // wait (here a member written before its isDone() check) runs on a live, closed controller.
    void deleteLaterWaitsForRunningHandlers()
    {
        QPointer<CounterBloc> waiting = new CounterBloc(EventTransformer::concurrent);
        waiting->add(Touch { 150 });
        waiting->close(); // its wait for the handler is not awaited here
        QVERIFY(waiting->isClosed());
        waiting->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(waiting, "kept while its handler waits");
        QVERIFY(waiting->isDeletePending());
        CounterBloc::resumed = 0;
        QSignalSpy published(waiting.data(), &BlocBase::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!waiting, 2000);
        QCOMPARE(CounterBloc::resumed, 1);
        QCOMPARE(published.count(), 0); // closed: nothing published

        // With no handler running it goes at once.
        QPointer<CounterBloc> idle = new CounterBloc(EventTransformer::concurrent);
        idle->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!idle);
    }

    // Work a controller (or a unit of it) starts without waiting for it is its work too:
    // close() waits for it as for the handlers (a page's controllers go before the
    // repositories they use), and a controller let go meanwhile stays until it has ended.
    void detachedWorkIsTheControllers()
    {
        QPointer<CounterBloc> working = new CounterBloc(EventTransformer::concurrent);
        int resumedInIt = 0;
        const auto startWork = [&] {
            working->runDetached(
                [](CounterBloc *bloc, int *resumed) -> QCoro::Task<> {
                    co_await QCoro::sleepFor(150ms);
                    ++bloc->started; // a member of the controller, after the wait
                    ++*resumed;
                }(working.data(), &resumedInIt),
                QStringLiteral("detached"));
        };
        startWork();
        QCOMPARE(working->runningDetached(), 1);
        auto closing = working->close();
        QVERIFY(!closing.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(closing.isReady(), 5000);
        QCOMPARE(resumedInIt, 1);
        QCOMPARE(working->runningDetached(), 0);

        // Let go while it runs: kept until it ends.
        startWork();
        working->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(working, "kept while its detached work runs");
        QVERIFY(working->isDeletePending());
        QTRY_VERIFY_WITH_TIMEOUT(!working, 5000);
        QCOMPARE(resumedInIt, 2);

        // A failure of it is logged; the controller is not held by it afterwards.
        QPointer<CounterBloc> failing = new CounterBloc(EventTransformer::concurrent);
        failing->runDetached(
            []() -> QCoro::Task<> {
                co_await QCoro::sleepFor(10ms);
                throw std::runtime_error("detached failure");
            }(),
            QStringLiteral("failing"));
        QTRY_COMPARE_WITH_TIMEOUT(failing->runningDetached(), 0, 5000);
        failing->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!failing);
    }

    void restartableKeepsOnlyTheLastResult()
    {
        CounterBloc bloc(EventTransformer::restartable);
        QSignalSpy spy(&bloc, &BlocBase::stateChanged);
        for (int step = 1; step <= 5; ++step)
            bloc.add(Add { step, 40 });
        QTRY_COMPARE_WITH_TIMEOUT(bloc.runningHandlers(), 0, 5000);
        QCOMPARE(bloc.state().seen, QList<int> { 5 });
        QCOMPARE(spy.count(), 1);
        QCOMPARE(bloc.started, 5);
    }
};

} // namespace qv

QTEST_GUILESS_MAIN(qv::TstBloc)
#include "tst_bloc.moc"
