// Notifications, the launcher badge and the sleep-and-wake notices against a private
// session bus with a test notification server and a stand-in for logind.

#include "app/desktop_sleep_helper.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "app/notifications/launcher_entry_taskbar.h"
#include "repositories/notification_taskbar_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"

#include <QCoro/QCoroTask>
#include <QDBusServiceWatcher>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace qv {

/// Records the launcher-entry signals seen on the bus.
class LauncherWatcher : public QObject
{
    Q_OBJECT

public:
    // Pairs of application URI and properties, in order of arrival.
    QList<QPair<QString, QVariantMap>> updates;

public Q_SLOTS:
    // The string-based D-Bus connection finds this slot by its signature, so the parameter types
    // must keep matching the SLOT text in badgeSignalsReachTheBus.
    void onUpdate(const QString &appUri, const QVariantMap &properties)
    {
        updates.append({ appUri, properties });
        Q_EMIT updated();
    }

Q_SIGNALS:
    void updated();
};

// The slots run in the order they are declared and share one manager, one bus and one server. The
// first test needs a manager that is not set up, the second a bus without a server; the tests
// after them use what the second leaves running.
class TstDesktopDBus : public QObject
{
    Q_OBJECT

private:
    test::DBusSession m_bus;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders under
    // an unused name until initTestCase assigns the real ones. Two connections make the traffic
    // cross the bus as it would between programs.
    QDBusConnection m_services { QStringLiteral("unset") };
    QDBusConnection m_app { QStringLiteral("unset") };
    // Lives for the whole run, and its received and closed lists keep growing, so tests that count
    // entries from zero clear them first.
    test::TestNotificationServer m_server;
    int m_windowShown = 0;

    // Blocks the test until the task ends while the event loop keeps running, so D-Bus replies
    // still arrive. An exception from the task comes out here.
    static void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

private Q_SLOTS:
    // The bus has to run before either connection is made, and the manager gets its bus before a
    // test uses it. The test server is left unregistered on purpose, for noticesWaitForTheServer.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        m_services = m_bus.connect(QStringLiteral("fake-services"));
        m_app = m_bus.connect(QStringLiteral("app"));
        QVERIFY(m_services.isConnected() && m_app.isConnected());
        appNotify.setBus(m_app);
        // Counts the requests to show the window instead of opening one.
        appNotify.setShowWindow([this] { ++m_windowShown; });
    }

    void cleanupTestCase()
    {
        // The manager is disposed of while its bus still runs; the connections and the bus go
        // after it.
        run(appNotify.dispose());
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-services"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        m_bus.stop();
    }

    void sendBeforeSetUpFails()
    {
        // Turns the exception into a plain true, so the check reads as "send failed". The same
        // pattern serves in refusedNoticeFailsItsSenderOnly.
        auto attempt = []() -> QCoro::Task<bool> {
            try {
                co_await appNotify.send(QStringLiteral("b"), QStringLiteral("t"));
            } catch (const std::exception &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(QCoro::waitFor(attempt()));
    }

    // While the program starts, the notification service is not on the bus yet and the
    // notices wait for it. One that the service refuses is dropped; the others and every
    // later one still go out, and an incoming-call notice cleared while it waited (the call
    // ended) is never shown.
    void noticesWaitForTheServer()
    {
        // Set-up must succeed even though no notification server owns the name yet.
        run(appNotify.ensureInitialized());
        QVERIFY(appNotify.isInitialized());
        int accepted = 0;
        NotificationPayload call;
        call.isIncomingCall = true;
        call.acceptCallback = [&accepted] { ++accepted; };
        // Waits for the send and hands back its result. While the server is absent the send still
        // completes, with -1, and the notice goes on waiting.
        const auto send = [](QString body, QString title, std::optional<QString> id = {},
                              NotificationPayload payload = {}) {
            return QCoro::waitFor(appNotify.send(std::move(body), std::move(title), std::move(id), payload));
        };
        QCOMPARE(send(QStringLiteral("refused body"), QStringLiteral("refused")), -1);
        QCOMPARE(send(QStringLiteral("early body"), QStringLiteral("early")), -1);
        QCOMPARE(send(QStringLiteral("from 100"), QStringLiteral("Dear Manager"),
                     QStringLiteral("call-ended"), call),
            -1);
        QCOMPARE(
            send(QStringLiteral("from 200"), QStringLiteral("Dear Manager"), QStringLiteral("call-1"), call),
            -1);
        // Four notices wait; clearing the ended call by its id takes out one and leaves refused,
        // early and call-1.
        QCOMPARE(appNotify.waitingCount(), 4);
        run(appNotify.clearByStringId(QStringLiteral("call-ended")));
        QCOMPARE(appNotify.waitingCount(), 3);

        // Set before the server appears, because the waiting notices go out as soon as it does.
        // The first in line, "refused", uses up the single refusal.
        m_server.refuseNext = 1;
        QVERIFY(m_server.registerOn(m_services));
        // An empty queue alone does not prove delivery, so the received notices are awaited as
        // well: three were waiting, one is refused and two arrive.
        QTRY_COMPARE_WITH_TIMEOUT(appNotify.waitingCount(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.received.size(), 2, 5000);
        QCOMPARE(m_server.refused, 1);
        QCOMPARE(m_server.received[0].summary, QStringLiteral("early"));
        QCOMPARE(m_server.received[0].body, QStringLiteral("early body"));
        QCOMPARE(m_server.received[0].appName, QStringLiteral("Quorvanta Telvano"));
        QCOMPARE(m_server.received[1].body, QStringLiteral("from 200"));
        // Only the call was sent with an id, so "early" leaves no record.
        QTRY_COMPARE_WITH_TIMEOUT(appNotify.recordedIds(), QStringList { QStringLiteral("call-1") }, 5000);

        // Later notices go straight out, and the call's buttons work.
        QCOMPARE(send(QStringLiteral("later body"), QStringLiteral("later")), -1);
        // Needs no polling: the send above returned only after the server had taken the notice.
        QCOMPARE(m_server.received.size(), 3);
        QCOMPARE(m_server.received[2].summary, QStringLiteral("later"));
        // Entry 1 is the call "from 200". Its callback was handed over while the notice was still
        // waiting, so this also shows that it survived the queue.
        m_server.invokeAction(m_server.received[1].id, QStringLiteral("accept"));
        QTRY_COMPARE_WITH_TIMEOUT(accepted, 1, 5000);
        QVERIFY(appNotify.recordedIds().isEmpty());
    }

    // A refused notice sent after start-up reaches its sender; the next one still goes out.
    void refusedNoticeFailsItsSenderOnly()
    {
        m_server.received.clear();
        // Exactly one refusal: the first send below uses it up and the second one is taken.
        m_server.refuseNext = 1;
        auto attempt = []() -> QCoro::Task<bool> {
            try {
                co_await appNotify.send(QStringLiteral("b"), QStringLiteral("refused"));
            } catch (const std::exception &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(QCoro::waitFor(attempt()));
        QCOMPARE(QCoro::waitFor(appNotify.send(QStringLiteral("b"), QStringLiteral("next"))), -1);
        QCOMPARE(m_server.received.size(), 1);
        QCOMPARE(m_server.received[0].summary, QStringLiteral("next"));
        // A notice refused at this stage is reported to its sender and must not go back into the
        // queue.
        QCOMPARE(appNotify.waitingCount(), 0);
    }

    // A call that ends while its notice is on its way to the service: the notice is closed
    // as soon as it is shown, and nothing is left recorded.
    void callClearedOnItsWayIsClosed()
    {
        m_server.received.clear();
        m_server.closed.clear();
        NotificationPayload call;
        call.isIncomingCall = true;
        // A QCoro task starts running at once, so the request is already under way here although
        // nothing has waited for it yet.
        auto sending = appNotify.send(
            QStringLiteral("from 300"), QStringLiteral("Dear Manager"), QStringLiteral("call-3"), call);
        // Comes before the wait on the send, so the clear falls between the request and the
        // server's answer. Swapping the two would test the clearing of a notice already shown.
        run(appNotify.clearByStringId(QStringLiteral("call-3")));
        // The sender sees an ordinary success, even though its notice is closed again.
        QCOMPARE(QCoro::waitFor(std::move(sending)), -1);
        QCOMPARE(m_server.received.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.closed, QList<uint> { m_server.received[0].id }, 5000);
        QVERIFY(appNotify.recordedIds().isEmpty());
    }

    void plainNotificationHasNoButtons_data()
    {
        QTest::addColumn<bool>("playSound");
        QTest::newRow("with sound") << true;
        QTest::newRow("silent") << false;
    }

    void plainNotificationHasNoButtons()
    {
        QFETCH(bool, playSound);
        m_server.received.clear();
        // The coroutine reads its captures from the lambda object, a temporary that lives until
        // this whole statement ends. Because run waits inside the statement, the captures stay
        // valid; keeping the task for a later wait would leave them dangling.
        run([playSound]() -> QCoro::Task<> {
            co_await appNotify.send(
                QStringLiteral("body"), QStringLiteral("title"), std::nullopt, {}, playSound);
        }());
        QCOMPARE(m_server.received.size(), 1);
        const auto &shown = m_server.received[0];
        // Actions come as pairs of key and label. A plain notice has just the body click,
        // "default", with an empty label.
        QCOMPARE(shown.actions, QStringList({ QStringLiteral("default"), QString() }));
        // The hint is the reverse of playSound: true for the silent row, false for the one with
        // sound.
        QCOMPARE(shown.hints.value(QStringLiteral("suppress-sound")).toBool(), !playSound);
        QVERIFY(appNotify.recordedIds().isEmpty());
    }

    // A customer's text reaches a server that reads markup escaped, one that does not as it is.
    void bodyMarkupIsEscaped_data()
    {
        QTest::addColumn<bool>("markup");
        // The body the server should receive for the same input text; the title is expected
        // unchanged in both rows.
        QTest::addColumn<QString>("shown");
        QTest::newRow("server reads markup")
            << true
            << QStringLiteral("&lt;b&gt;Hi&lt;/b&gt; &amp; &lt;img src=&quot;http://x/p.png&quot;&gt;");
        QTest::newRow("server shows plain text")
            << false << QStringLiteral("<b>Hi</b> & <img src=\"http://x/p.png\">");
    }

    void bodyMarkupIsEscaped()
    {
        QFETCH(bool, markup);
        QFETCH(QString, shown);
        m_server.received.clear();
        // A server of each kind, each new to the app.
        const auto replaceServer = [this](bool readsMarkup) {
            // The app hears of the new owner on its own connection before it sends.
            QDBusServiceWatcher seen(QStringLiteral("org.freedesktop.Notifications"), m_app,
                QDBusServiceWatcher::WatchForRegistration);
            // The spy is in place before the server leaves and returns, so the registration cannot
            // slip by unseen.
            QSignalSpy registered(&seen, &QDBusServiceWatcher::serviceRegistered);
            // The name is given up first, so that the app sees a new owner and cannot rely on what
            // it knew of the previous server.
            m_server.unregisterFrom(m_services);
            m_server.bodyMarkup = readsMarkup;
            QVERIFY(m_server.registerOn(m_services));
            // Registering on one connection does not mean the other has heard of it. Without this
            // wait the app could still send by what it knew of the server before.
            QVERIFY(registered.wait(5000));
        };
        replaceServer(markup);
        // Runs on every way out, including the early return of a failed check, so later tests get
        // back a server that shows plain text.
        auto restore = qScopeGuard([&] { replaceServer(false); });
        run([]() -> QCoro::Task<> {
            co_await appNotify.send(QStringLiteral("<b>Hi</b> & <img src=\"http://x/p.png\">"),
                QStringLiteral("Marta"), std::nullopt, {}, false);
        }());
        QCOMPARE(m_server.received.size(), 1);
        QCOMPARE(m_server.received[0].body, shown);
        QCOMPARE(m_server.received[0].summary, QStringLiteral("Marta"));
    }

    void acceptClosesAndForgetsTheCall()
    {
        m_server.received.clear();
        m_server.closed.clear();
        // Separate counters, so that a button wired to the wrong callback is noticed.
        int accepted = 0;
        int declined = 0;
        NotificationPayload payload;
        payload.isIncomingCall = true;
        payload.acceptCallback = [&accepted] { ++accepted; };
        payload.declineCallback = [&declined] { ++declined; };
        run([payload]() -> QCoro::Task<> {
            co_await appNotify.send(QStringLiteral("You have an incoming call from 100"),
                QStringLiteral("Dear Manager"), QStringLiteral("call-1"), payload);
        }());
        QCOMPARE(m_server.received.size(), 1);
        const auto shown = m_server.received[0];
        // An incoming call adds two pairs to the body click: "accept" and "decline", each with the
        // label the user sees.
        QCOMPARE(shown.actions,
            QStringList({ QStringLiteral("default"), QString(), QStringLiteral("accept"),
                QStringLiteral("Accept"), QStringLiteral("decline"), QStringLiteral("Decline") }));
        QCOMPARE(appNotify.recordedIds(), QStringList { QStringLiteral("call-1") });
        m_server.invokeAction(shown.id, QStringLiteral("accept"));
        // The click travels back over the bus, so its effects are polled for.
        QTRY_COMPARE_WITH_TIMEOUT(accepted, 1, 5000);
        QCOMPARE(declined, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.closed, QList<uint> { shown.id }, 5000);
        QVERIFY(appNotify.recordedIds().isEmpty());
        // Already gone: clearing by id finds nothing and closes nothing.
        run(appNotify.clearByStringId(QStringLiteral("call-1")));
        // Gives an unwanted close request time to arrive; checking the count at once could miss
        // it.
        QTest::qWait(100);
        QCOMPARE(m_server.closed.size(), 1);
    }

    void bodyClickShowsWindowAndKeepsTheCall()
    {
        m_server.received.clear();
        m_server.closed.clear();
        // Reset because the counter is shared by the whole class and an earlier click may have
        // raised it.
        m_windowShown = 0;
        int tapped = 0;
        NotificationPayload payload;
        payload.isIncomingCall = true;
        payload.notificationBodyTapCallback = [&tapped] { ++tapped; };
        run([payload]() -> QCoro::Task<> {
            co_await appNotify.send(
                QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("call-2"), payload);
        }());
        // "default" is the click on the notice's body. Unlike accept, it must leave the call
        // recorded, since the call has not been answered yet.
        m_server.invokeAction(m_server.received[0].id, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(tapped, 1, 5000);
        QCOMPARE(m_windowShown, 1);
        QCOMPARE(appNotify.recordedIds(), QStringList { QStringLiteral("call-2") });
        run(appNotify.clearByStringId(QStringLiteral("call-2")));
        // Clearing by id still works after the click, which shows that the recorded entry leads to
        // the notice on screen.
        QCOMPARE(m_server.closed, QList<uint> { m_server.received[0].id });
        QVERIFY(appNotify.recordedIds().isEmpty());
    }

    void callWithoutIdStillHasWorkingButtons()
    {
        m_server.received.clear();
        int declined = 0;
        NotificationPayload payload;
        payload.isIncomingCall = true;
        payload.declineCallback = [&declined] { ++declined; };
        run([payload]() -> QCoro::Task<> {
            co_await appNotify.send(QStringLiteral("b"), QStringLiteral("t"), std::nullopt, payload);
        }());
        // Without a string id there is nothing to record, yet the button pressed below must still
        // find its callback.
        QVERIFY(appNotify.recordedIds().isEmpty());
        m_server.invokeAction(m_server.received[0].id, QStringLiteral("decline"));
        QTRY_COMPARE_WITH_TIMEOUT(declined, 1, 5000);
    }

    void badgeSignalsReachTheBus_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("countVisible");
        QTest::addColumn<bool>("urgent");
        QTest::newRow("one") << 1 << false << qint64(1) << true << false;
        QTest::newRow("nine") << 9 << false << qint64(9) << true << false;
        QTest::newRow("ten") << 10 << false << qint64(10) << true << false;
        // Setting zero hides the count and raises the urgent flag, so it differs from the cleared
        // row, where both are off.
        QTest::newRow("zero is the mark") << 0 << false << qint64(0) << false << true;
        // The 3 is not used: with clear set, the test calls clearNotification instead of setting a
        // number.
        QTest::newRow("cleared") << 3 << true << qint64(0) << false << false;
    }

    void badgeSignalsReachTheBus()
    {
        QFETCH(int, number);
        QFETCH(bool, clear);
        QFETCH(qint64, count);
        QFETCH(bool, countVisible);
        QFETCH(bool, urgent);
        LauncherWatcher watcher;
        // Empty service and path match any sender and any object. The subscription comes before
        // the badge is changed because D-Bus does not replay signals to late listeners.
        QVERIFY(m_services.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &watcher, SLOT(onUpdate(QString, QVariantMap))));
        // Sends on the app's connection while the watcher listens on the services' one, so the
        // signal really crosses the bus.
        NotificationTaskbarRepository repository(std::make_shared<LauncherEntryTaskbar>(m_app));
        if (clear)
            repository.clearNotification();
        else
            repository.setNotificationNumber(number);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.updates.isEmpty(), 5000);
        // Takes the newest update, so a test still holds if more than one signal arrives for a
        // single change.
        const auto update = watcher.updates.constLast();
        QCOMPARE(update.first, QStringLiteral("application://quorvanta-telvano.desktop"));
        QCOMPARE(update.second.value(QStringLiteral("count")).toLongLong(), count);
        QCOMPARE(update.second.value(QStringLiteral("count-visible")).toBool(), countVisible);
        QCOMPARE(update.second.value(QStringLiteral("urgent")).toBool(), urgent);
        m_services.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &watcher, SLOT(onUpdate(QString, QVariantMap)));
    }

    void logindNoticesReachTheNewestHelper()
    {
        test::FakeLogind logind;
        QVERIFY(logind.registerOn(m_services));
        auto &service = DesktopSleepService::instance();
        QVERIFY(service.watchLogind(m_app));
        int terminated = 0;
        // Counts instead of ending the process. The service is a single shared instance, so the
        // terminator stays set until it is replaced.
        service.setTerminator([&terminated] { ++terminated; });

        int wokeMain = 0;
        int closeRequests = 0;
        DesktopSleepHelper mainPage([&wokeMain] { ++wokeMain; }, [&closeRequests] { ++closeRequests; });
        // True announces the sleep and false the wake-up. The pair must wake the page once, so
        // going to sleep calls nothing.
        logind.sleep(true);
        logind.sleep(false);
        QTRY_COMPARE_WITH_TIMEOUT(wokeMain, 1, 5000);
        logind.shutdown(true);
        QTRY_COMPARE_WITH_TIMEOUT(closeRequests, 1, 5000);
        // A helper with a close callback gets the shutdown notice itself, and the program is not
        // ended behind its back.
        QCOMPARE(terminated, 0);

        // The sign-in page's helper replaces it: wake-up calls nothing, terminate ends.
        DesktopSleepHelper signIn;
        logind.sleep(false);
        logind.shutdown(true);
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 5000);
        // The main page's counters have not moved, so the notices went to the newest helper alone.
        QCOMPARE(wokeMain, 1);
        QCOMPARE(closeRequests, 1);
        m_services.unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_services.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        // The terminator refers to a local counter that ends with this test, so it must not stay
        // in the shared service.
        service.setTerminator({});
    }

    // A termination signal is a quit notice, not the system's shutdown notice (which the main
    // page answers with its question): whoever sent it waits for no answer.
    void terminationSignalsBecomeQuitNotices()
    {
        auto &service = DesktopSleepService::instance();
        // Must succeed before the first raise: by default each of these signals would end the test
        // process.
        QVERIFY(service.catchTerminationSignals());
        int terminated = 0;
        service.setTerminator([&terminated] { ++terminated; });
        int closeRequests = 0;
        int quits = 0;
        {
            // The inner block ends this helper's life before the sign-in one is made. Its first
            // callback, for waking, is empty because this test does not use it.
            DesktopSleepHelper helper(
                {}, [&closeRequests] { ++closeRequests; }, [&quits] { ++quits; });
            int expected = 0;
            // Waiting for the count after each raise ties every quit notice to its own signal: 1
            // after SIGTERM, 2 after SIGINT, 3 after SIGHUP.
            for (const int number : { SIGTERM, SIGINT, SIGHUP }) {
                ::raise(number);
                ++expected;
                QTRY_COMPARE_WITH_TIMEOUT(quits, expected, 5000);
            }
            // None of the three signals may take the shutdown path, which would have raised this
            // counter.
            QCOMPARE(closeRequests, 0);
        }
        // The sign-in page's helper, without callbacks: a signal ends the program.
        DesktopSleepHelper signIn;
        ::raise(SIGTERM);
        // The earlier signals were answered by the quit callback, so this is the first time the
        // terminator runs.
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 5000);
        service.setTerminator({});
    }
};

} // namespace qv

// Runs without a display but still with an event loop, which the D-Bus replies and the coroutines
// need.
QTEST_GUILESS_MAIN(qv::TstDesktopDBus)
#include "tst_notifications_dbus.moc"
