// The controller base classes: onIf on the exact state type, the listeners of each level
// added at construction and gone after close, and several controllers side by side.

#include "app/app_debug.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_lifecycle.h"
#include "app/app_logs.h"
#include "bloc/bloc/abstract_events_bloc.h"
#include "support/foundation_await.h"

#include "support/console_capture.h"
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>

#include <cstdio>
#include <variant>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Has no members, so two LoadingState values compare equal.
struct LoadingState
{
    bool operator==(const LoadingState &) const = default;
};
struct LoadedState
{
    int value = 0;
    bool operator==(const LoadedState &) const = default;
};
// A state derived from the required one: an onIf handler must not take it for its base.
struct SpecialLoadedState : LoadedState
{
    // FamilyState can be compared with == only because each of its alternatives has one. This
    // defaulted comparison covers the LoadedState base part as well, so value counts too.
    bool operator==(const SpecialLoadedState &) const = default;
};
using FamilyState = std::variant<LoadingState, LoadedState, SpecialLoadedState>;

struct Bump
{
    int step = 1;
};
// Carries no step: its handler adds a fixed 100 after a wait.
struct SlowBump
{ };
// Puts the controller into a chosen state through an ordinary event, so a test needs no access to
// its internals.
struct Become
{
    FamilyState next;
};

// Pairs handlers gated on LoadedState (Bump, SlowBump) with an ungated one (Become) that moves the
// controller in and out of that state.
class FamilyBloc : public BaseBloc<FamilyState>
{
public:
    FamilyBloc()
        : BaseBloc(LoadingState {})
    {
        // onBump reads the state with std::get<LoadedState>, which throws for another alternative,
        // so it relies on being registered through onIf.
        onIf<LoadedState, Bump>(&FamilyBloc::onBump);
        onIf<LoadedState, SlowBump>(
            [this](SlowBump, Emitter<FamilyState> out) -> QCoro::Task<> {
                // Counted before the wait, so a run shows up here even if it later ends without a
                // result, while a dropped event leaves the count alone.
                ++slowRuns;
                co_await QCoro::sleepFor(100ms);
                // The controller may have been closed during the 100 ms, so this is checked before
                // the state is read or published.
                if (out.isDone())
                    co_return;
                // Reads the state after the wait, so the 100 is added to the value of that moment
                // and not to the one at the start.
                out(LoadedState { std::get<LoadedState>(state()).value + 100 });
            },
            EventTransformer::droppable);
        // Registered with on, not onIf, because it has to work from LoadingState, where the
        // controller starts.
        on<Become>([](Become e, Emitter<FamilyState> out) { out(e.next); });
    }
    int slowRuns = 0;

private:
    void onBump(Bump e, Emitter<FamilyState> out)
    {
        // Publishes a new LoadedState instead of changing the old one: from value 1, a step of 2
        // gives 3.
        out(LoadedState { std::get<LoadedState>(state()).value + e.step });
    }
};

// The state is a placeholder: the RecordingBloc tests look at callbacks and log lines, not at
// states.
struct Plain
{
    int n = 0;
    bool operator==(const Plain &) const = default;
};

/// Records every callback it gets; overrides call the inherited operation first.
class RecordingBloc : public AbstractEventsBloc<Plain>
{
public:
    explicit RecordingBloc(EventsRepository *events)
        : AbstractEventsBloc(events, Plain {})
    {
        // Called from the constructor body of this class because a virtual call made in a base
        // constructor would not reach the overrides below. By now calls is already constructed, so
        // addListeners can append to it.
        startListeners();
    }

    // Entries in the order of arrival. Tests clear it to drop what construction or an earlier step
    // recorded.
    QStringList calls;

    void onResumedLifecycle() override
    {
        AbstractEventsBloc::onResumedLifecycle();
        calls << QStringLiteral("resumed");
    }
    void onPausedLifecycle() override
    {
        AbstractEventsBloc::onPausedLifecycle();
        calls << QStringLiteral("paused");
    }
    void onNetworkChanged() override
    {
        AbstractEventsBloc::onNetworkChanged();
        calls << QStringLiteral("network");
    }
    void onAutoDndNotification() override
    {
        AbstractEventsBloc::onAutoDndNotification();
        calls << QStringLiteral("autoDnd");
    }
    void onDialogClosedEvent(QString dialogId, bool byTimeout) override
    {
        AbstractEventsBloc::onDialogClosedEvent(dialogId, byTimeout);
        // The bool is formatted as a number, so dialog d7 closed by timeout is recorded as
        // "closed:d7:1".
        calls << QStringLiteral("closed:%1:%2").arg(dialogId).arg(byTimeout);
    }

protected:
    void addListeners() override
    {
        AbstractEventsBloc::addListeners();
        calls << QStringLiteral("addListeners");
    }
    void removeListeners() override
    {
        AbstractEventsBloc::removeListeners();
        calls << QStringLiteral("removeListeners");
    }
};

} // namespace

class TstShellBlocBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The home folders are redirected first, so that what follows resolves paths in the temporary
    // folder. The capture starts before debug logging is enabled, because the tests search the
    // captured output for log lines.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        QVERIFY(m_console.start());
        appDebug.setDebugMode(DebugLevel::user);
        test::awaitTask(qv::log.enableDebugLogging());
        // The tests report network changes by hand through onNetworkChange; one coming from the
        // machine itself would add a "network" entry to the exact lists they compare.
        appInternetChecker.setFollowSystemNetwork(false);
    }

    void cleanupTestCase()
    {
        // Flushed while the capture still runs, so that pending lines are not left for after it
        // stops.
        qv::log.flush();
        m_console.stop();
    }

    void onIfRunsOnlyInTheExactState_data()
    {
        // stateKind is 0 for LoadingState, 1 for LoadedState with value 1 and 2 for
        // SpecialLoadedState. An expectedValue of -1 means that the handler must be skipped and
        // skipLine logged.
        QTest::addColumn<int>("stateKind");
        QTest::addColumn<int>("expectedValue");
        QTest::addColumn<QString>("skipLine");
        // Value 1 plus the step of 2 gives 3.
        QTest::newRow("exact type") << 1 << 3 << QString();
        QTest::newRow("other type") << 0 << -1
                                    << QStringLiteral(
                                           "onIf: skip due to state need:LoadedState exist:LoadingState");
        QTest::newRow("derived type")
            << 2 << -1 << QStringLiteral("onIf: skip due to state need:LoadedState exist:SpecialLoadedState");
    }

    void onIfRunsOnlyInTheExactState()
    {
        QFETCH(int, stateKind);
        QFETCH(int, expectedValue);
        QFETCH(QString, skipLine);
        FamilyBloc bloc;
        const FamilyState start = stateKind == 0 ? FamilyState(LoadingState {})
            : stateKind == 1                     ? FamilyState(LoadedState { 1 })
                                                 : FamilyState(SpecialLoadedState {});
        // Kind 0 is the state the constructor sets, so sending it again would change nothing and
        // the count of 1 below would fail.
        if (stateKind != 0) {
            QSignalSpy changed(&bloc, &BlocBase::stateChanged);
            bloc.add(Become { start });
            QCOMPARE(changed.size(), 1);
        }
        // A fresh spy, so the change made by Become is not counted with the effect of Bump.
        QSignalSpy changed(&bloc, &BlocBase::stateChanged);
        bloc.add(Bump { 2 });
        if (expectedValue >= 0) {
            QCOMPARE(changed.size(), 1);
            QCOMPARE(std::get<LoadedState>(bloc.state()).value, expectedValue);
        } else {
            QCOMPARE(changed.size(), 0);
            QVERIFY(bloc.state() == start);
            QVERIFY2(lineAt(console(), "FamilyBloc", skipLine) >= 0, qPrintable(console()));
        }
        test::awaitTask(bloc.close());
    }

    void onIfKeepsTheTransformer()
    {
        FamilyBloc bloc;
        // SlowBump is gated on LoadedState; from LoadingState both events would be skipped and the
        // transformer never exercised.
        bloc.add(Become { LoadedState { 0 } });
        bloc.add(SlowBump {});
        bloc.add(SlowBump {}); // dropped: the first still runs
        QTRY_COMPARE_WITH_TIMEOUT(bloc.runningHandlers(), 0, 5000);
        QCOMPARE(bloc.slowRuns, 1);
        // One run gives 0 + 100; a second one that was not dropped would have made it 200.
        QCOMPARE(std::get<LoadedState>(bloc.state()).value, 100);
        test::awaitTask(bloc.close());
    }

    void constructionAddsEveryListener()
    {
        EventsRepository events(nullptr, std::make_unique<EventsDataProvider>());
        // appLifecycle is shared by the whole program, so its count is compared with the one
        // before. The events provider is new here, so its counts are absolute.
        const int lifecycleBefore = appLifecycle.listenerCount();
        auto *bloc = new RecordingBloc(&events);
        // The override of addListeners was reached from the start, after the inherited one.
        QCOMPARE(bloc->calls, QStringList { QStringLiteral("addListeners") });
        QCOMPARE(appLifecycle.listenerCount(), lifecycleBefore + 1);
        QCOMPARE(events.provider().listenerCount(), 1);
        QVERIFY(bloc->lifecycleListener() && bloc->internetListener() && bloc->eventsListener());
        const QString text = console();
        const qsizetype constructor = lineAt(text, "RecordingBloc", QStringLiteral("constructor"));
        const qsizetype add = lineAt(text, "RecordingBloc", QStringLiteral("addListeners"));
        QVERIFY(constructor >= 0 && add > constructor);
        delete bloc; // without close: the listeners go with it
        QCOMPARE(appLifecycle.listenerCount(), lifecycleBefore);
        QCOMPARE(events.provider().listenerCount(), 0);
        // Both sources fire once more after the delete. There is nothing to compare: a listener
        // left behind would call into the destroyed controller.
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::paused);
        events.provider().onData(R"({"event":"autoDndNotification"})");
    }

    void callbacksReachTwoInstancesUntilClose()
    {
        EventsRepository events(nullptr, std::make_unique<EventsDataProvider>());
        RecordingBloc first(&events);
        RecordingBloc second(&events);
        // Drops the "addListeners" entry from construction, so the lists below hold just the
        // callbacks.
        first.calls.clear();
        second.calls.clear();

        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::paused);
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
        test::awaitTask(appInternetChecker.onNetworkChange({ QStringLiteral("ConnectivityResult.wifi") }));
        events.provider().onData(R"({"event":"autoDndNotification"})");
        events.provider().onData(
            R"({"event":"dialog_closed_vesk","text":{"dialog_id":"d7","isAutoClosedByTimeout":true}})");
        const QStringList expected { QStringLiteral("paused"), QStringLiteral("resumed"),
            QStringLiteral("network"), QStringLiteral("autoDnd"), QStringLiteral("closed:d7:1") };
        QCOMPARE(first.calls, expected);
        QCOMPARE(second.calls, expected);
        QVERIFY(lineAt(console(), "RecordingBloc", QStringLiteral("onPausedLifecycle")) >= 0);

        // The capture keeps growing, so its length before the close marks where the new output
        // begins; earlier lines cannot satisfy the search.
        const qsizetype mark = console().size();
        test::awaitTask(first.close());
        QVERIFY(first.isClosed());
        QCOMPARE(first.calls.last(), QStringLiteral("removeListeners"));
        const QString closing = console().mid(mark);
        const qsizetype closeAt = lineAt(closing, "RecordingBloc", QStringLiteral("close"));
        QVERIFY(
            closeAt >= 0 && lineAt(closing, "RecordingBloc", QStringLiteral("removeListeners")) > closeAt);
        // One listener remains, that of the second controller, which must go on receiving events.
        QCOMPARE(events.provider().listenerCount(), 1);

        first.calls.clear();
        second.calls.clear();
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::paused);
        test::awaitTask(appInternetChecker.onNetworkChange({ QStringLiteral("ConnectivityResult.wifi") }));
        events.provider().onData(R"({"event":"autoDndNotification"})");
        QVERIFY(first.calls.isEmpty());
        QCOMPARE(second.calls,
            (QStringList { QStringLiteral("paused"), QStringLiteral("network"), QStringLiteral("autoDnd") }));
        test::awaitTask(first.close()); // a second close changes nothing
        test::awaitTask(second.close());
        QCOMPARE(events.provider().listenerCount(), 0);
    }

    void defaultEventCallbackLogsNothing()
    {
        EventsRepository events(nullptr, std::make_unique<EventsDataProvider>());
        RecordingBloc bloc(&events);
        // Taken after construction, which logs lines of its own under this type name.
        const qsizetype mark = console().size();
        // RecordingBloc overrides no callback for these two events, so they end in the inherited
        // defaults. The check is for the type name anywhere in the new output, not for one
        // particular line.
        events.provider().onData(R"({"event":"contactsSyncedMiniCrm"})");
        events.provider().onData(R"({"event":"new_dialog_vesk"})");
        QVERIFY2(
            !console().mid(mark).contains(QStringLiteral("RecordingBloc")), qPrintable(console().mid(mark)));
        test::awaitTask(bloc.close());
    }

private:
    // Where a line of the given reporter type with exactly this text starts (-1: none).
    static qsizetype lineAt(const QString &text, const char *type, const QString &line)
    {
        // Matches for example "RecordingBloc@12:addListeners" up to the end of a line, whatever
        // precedes the type name. The text is escaped to be taken literally, and the multiline
        // option makes $ match at each line end instead of just at the end of the output.
        const QRegularExpression re(QString::fromLatin1(type) + QStringLiteral("@\\d+:")
                + QRegularExpression::escape(line) + QStringLiteral("$"),
            QRegularExpression::MultilineOption);
        const auto match = re.match(text);
        // Returns an offset, so callers can compare two results to check the order of lines.
        return match.hasMatch() ? match.capturedStart() : -1;
    }

    QString console()
    {
        // Without the flush, lines still held by the log would be missing from the text read next.
        qv::log.flush();
        return m_console.read();
    }

    QTemporaryDir m_home;
    test::ConsoleCapture m_console;
};

QTEST_GUILESS_MAIN(TstShellBlocBase)
#include "tst_bloc_base.moc"
