// Telephony controller benchmarks on the scriptable user agent, over the application's own
// repositories with the demo agent signed in at the local service: an incoming call from the
// agent's report to the notification sent and the state published, and the CPU of one tick
// of the call clock with five calls listed.

#include "app/notifications/app_notifications_manager.h"
#include "bloc/provider/app_context.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/voip_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// Notes when a notification is handed to the desktop; shows nothing.
class CountingNotifications : public AppNotificationsManager
{
public:
    QCoro::Task<int> send(QString, QString, std::optional<QString> id, NotificationPayload, bool) override
    {
        if (id)
            sent.insert(*id);
        co_return -1;
    }
    QCoro::Task<> clearByStringId(QString) override { co_return; }

    QSet<QString> sent;

protected:
    QCoro::Task<bool> initialization() override { co_return true; }
};

/// One signed-in desk with its controller on the scriptable agent, line up.
struct VoipDesk
{
    LocalServiceFixture service;
    SignInEnvironment env;
    CountingNotifications notifications;
    std::unique_ptr<VoipHarness> voip;
    QString error;

    VoipDesk()
    {
        if (!env.useTemporaryHome() || !service.start()) {
            error = QStringLiteral("the local service did not start: ") + service.errorText();
            return;
        }
        env.rebuild();
        signInDemoAgent(*env.appRepository());
        voip = std::make_unique<VoipHarness>(*env.context);
        // several calls at once
        voip->setSettings([](const Settings &s) {
            return s.copyWith({ .voIPSettings = s.voIPSettings().copyWith({ .declineInbound = false }) });
        });
        VoIPEnvironment environment;
        environment.notifications = &notifications;
        voip->start(environment);
        voip->lineUp();
    }

    ~VoipDesk()
    {
        voip.reset();
        env.clear();
        service.stop();
    }
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void BM_VoipIncomingCallToNotificationAndState(benchmark::State &state)
{
    VoipDesk desk;
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    VoipHarness &voip = *desk.voip;
    double toNotificationNs = 0;
    double toStateNs = 0;
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench-%1").arg(++n);
        qint64 notifiedAt = -1;
        qint64 publishedAt = -1;
        QElapsedTimer clock;
        clock.start();
        FakeSipCall *call = voip.incoming(id, QStringLiteral("201"));
        const bool ok = spinUntil([&] {
            if (publishedAt < 0 && voip.state().calls.contains(id))
                publishedAt = clock.nsecsElapsed();
            if (notifiedAt < 0 && desk.notifications.sent.contains(id))
                notifiedAt = clock.nsecsElapsed();
            return publishedAt >= 0 && notifiedAt >= 0;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("the call was not notified and listed in time");
            return;
        }
        toNotificationNs += double(notifiedAt);
        toStateNs += double(publishedAt);
        // The caller gives up; the call page closes; the next call starts from an idle line.
        call->emitReport(SipCallEvent::failed, 487);
        if (!spinUntil([&] { return voip.state().calls.isEmpty(); })) {
            state.SkipWithError("the call did not leave the list");
            return;
        }
        voip.timers.advance(3000ms);
        voip.bloc()->closeCallView(false);
        QCoreApplication::processEvents();
    }
    state.counters["notified_us"] = toNotificationNs / 1e3 / std::max(1, n);
    state.counters["listed_us"] = toStateNs / 1e3 / std::max(1, n);
}
BENCHMARK(BM_VoipIncomingCallToNotificationAndState)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_VoipCallClockTickFiveCalls(benchmark::State &state)
{
    VoipDesk desk;
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    VoipHarness &voip = *desk.voip;
    for (int n = 1; n <= 5; ++n) {
        voip.incoming(QStringLiteral("clock-%1").arg(n), QStringLiteral("20%1").arg(n));
        if (!spinUntil([&] { return voip.state().calls.size() == n; })) {
            state.SkipWithError("the calls were not listed");
            return;
        }
    }
    VoipHarness::settle(200); // caller look-ups answered
    int published = 0;
    QObject::connect(voip.bloc(), &VoIPBloc::stateChanged, voip.bloc(), [&] { ++published; });
    for (auto _ : state) {
        voip.timers.advance(1000ms); // one tick, its new state and everything it sets off
    }
    if (voip.state().calls.size() != 5)
        state.SkipWithError("the calls did not stay listed");
    state.counters["states_per_tick"] = double(published) / double(state.iterations());
}
BENCHMARK(BM_VoipCallClockTickFiveCalls)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
