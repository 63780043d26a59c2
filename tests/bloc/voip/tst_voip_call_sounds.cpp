// The telephony controller's sounds on the application's own player and a private sound
// server with a null sink: each sound is a stream of the server while it plays, and it leaves
// the server when the call moves on (the answer stops the ringtone, the far end's answer the
// ringing tone, the quit's end of every call whatever plays). The player does its work on a
// thread of its own; the controller never waits for it.
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_events.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "support/voip_harness.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstVoipCallSounds : public QObject
{
    Q_OBJECT

private:
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<VoipHarness> m_voip;

    VoipHarness &voip() const { return *m_voip; }

    /// The sound server's playback streams now.
    int streams() const
    {
        const QString listed = m_pulse.pactl(
            { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
        return int(listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

    /// Waits, whatever the machine's load, until the server has `count` streams.
    bool streamsBecome(int count) const
    {
        return QTest::qWaitFor([&] { return streams() == count; }, 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_pulse.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        voip().applicationPlayer = true;
        voip().start();
        voip().lineUp();
        QVERIFY(voip().settleIdle());
    }

    void cleanup()
    {
        m_voip.reset();
        m_env.clear();
        // A sound left playing by a failed case goes with its player; the next starts silent.
        QVERIFY(streamsBecome(0));
    }

    void theAnswerStopsTheRingtone()
    {
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY2(streamsBecome(1), "the ringtone never reached the sound server");
        voip().bloc()->accept(QStringLiteral("A"));
        QTRY_COMPARE_WITH_TIMEOUT(call->answerCount, 1, 30000);
        call->emitReport(SipCallEvent::confirmed);
        QVERIFY2(streamsBecome(0), "the ringtone played on after the answer");
        QVERIFY(voip().settleIdle());
        QCOMPARE(streams(), 0);
    }

    void theCallerGivingUpStopsTheRingtone()
    {
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(streamsBecome(1));
        call->emitReport(SipCallEvent::failed, 487);
        // The ringtone of a call that ends stops with the controller's short delay.
        QVERIFY(voip().settleIdle());
        voip().timers.advance(1s);
        QVERIFY2(streamsBecome(0), "the ringtone played on after the caller gave up");
    }

    void theFarEndsAnswerStopsTheRingingTone()
    {
        voip().bloc()->callNumber(QStringLiteral("301"));
        QTRY_VERIFY_WITH_TIMEOUT(voip().lastPlaced() != nullptr, 30000);
        FakeSipCall *call = voip().lastPlaced();
        call->emitReport(SipCallEvent::progress, 180);
        QVERIFY2(streamsBecome(1), "the ringing tone never reached the sound server");
        call->emitReport(SipCallEvent::confirmed);
        // The start beep replaces the ringing tone and is stopped half a second later.
        QVERIFY(voip().settleIdle());
        voip().timers.advance(1s);
        QVERIFY2(streamsBecome(0), "a sound played on after the far end answered");
    }

    void endingEveryCallStopsTheSound()
    {
        FakeSipCall *call = voip().incoming(QStringLiteral("A"), QStringLiteral("201"));
        QVERIFY(streamsBecome(1));
        voip().bloc()->endAllCalls();
        QVERIFY2(streamsBecome(0), "the ringtone played on after every call was ended");
        QVERIFY(voip().settleIdle());
        QVERIFY(!call->terminations.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstVoipCallSounds)
#include "tst_voip_call_sounds.moc"
