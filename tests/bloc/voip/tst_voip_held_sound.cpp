// What a call's far end hears of the agent's microphone while the call is held, through the
// telephony controller as the main page's provider makes it, on both media engines with their
// sound on a private PulseAudio server (the streams every call on the same devices shares),
// against browser softphones (aiortc) at the telephony plant that report, every 200 ms for as
// long as their call lasts (held too), what they heard of the agent's mouth:
//   - the agent takes a second call, which puts the first on hold, and talks: the held
//     customer hears nothing of it, the talking one does; back to the first, the other way;
//   - mute on top of hold (a held call muted and resumed stays silent until it is unmuted) and
//     hold on top of mute (a muted call held and unmuted while held stays silent until it is
//     resumed), with the call page's hold, resume, mute and unmute.

#include "bloc/voip/voip_bloc.h"
#include "support/private_network.h"
#include "support/voip_sound_rig.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 10000;
constexpr int kFirstCustomerHz = 1200;
constexpr int kSecondCustomerHz = 900;
// The loudest the mouth may be in a report and still be nothing (16-bit RMS; a talking call
// hears it at about a thousand and more).
constexpr double kNothing = 10;

using Engine = VoipSoundRig::Engine;

/// The phone heard nothing of the mouth over the stretch, against one that heard it.
bool heardNothing(const QList<double> &silent, const QList<double> &talking, QString *why)
{
    const double loudest = VoipSoundRig::loudest(silent);
    const double heard = VoipSoundRig::median(talking);
    *why = QStringLiteral("%1 reports, the mouth at most %2 against %3 (median) in a talking call")
               .arg(silent.size())
               .arg(loudest)
               .arg(heard);
    qInfo().noquote() << *why;
    return silent.size() >= VoipSoundRig::kListenMs / VoipSoundRig::kReportMs / 2 && heard > 300
        && loudest < kNothing;
}

} // namespace

class TstVoipHeldSound : public QObject
{
    Q_OBJECT

private:
    VoipSoundRig m_rig;

    bool held(const QString &id) const { return m_rig.isHeld(id); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_rig.open(&error), qPrintable(error));
    }

    void cleanupTestCase() { m_rig.close(); }
    void init() { QVERIFY(m_rig.addDevices()); }
    void cleanup() { m_rig.reset(); }

    void engines_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("native") << int(Engine::native);
        QTest::newRow("webrtcbin") << int(Engine::webrtcbin);
    }

    void aHeldCallHearsNothingOfTheAgent_data() { engines_data(); }

    // The agent takes a second call, which puts the first on hold, and talks: the second
    // customer hears the agent, the held one hears nothing of it. Back to the first: it hears
    // the agent again, and the second, held now, does not.
    void aHeldCallHearsNothingOfTheAgent()
    {
        QFETCH(int, kind);
        QVERIFY(m_rig.openDesk(Engine(kind)));
        m_rig.choose(VoipSoundRig::kMicA, VoipSoundRig::kEarA);
        auto first = m_rig.phone(kFirstCustomerHz, VoipSoundRig::kMouthAHz);
        auto second = m_rig.phone(kSecondCustomerHz, VoipSoundRig::kMouthAHz);
        QVERIFY(first->error().isEmpty() && second->error().isEmpty());
        const QString firstCall = m_rig.calls(*first);
        QVERIFY(!firstCall.isEmpty());
        QVERIFY2(first->waitToHear(waitMs), "the customer does not hear the agent");
        const QString secondCall = m_rig.calls(*second);
        QVERIFY(!secondCall.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(held(firstCall), waitMs);
        QVERIFY2(second->waitToHear(waitMs), "the talking customer does not hear the agent");

        auto heard = m_rig.listen({ first.get(), second.get() });
        QString why;
        QVERIFY2(heardNothing(heard[0], heard[1], &why),
            qPrintable(QStringLiteral("the held customer heard the agent: ") + why));

        QVERIFY(m_rig.switchTo(firstCall, secondCall));
        QVERIFY2(first->waitToHear(waitMs), "the resumed customer does not hear the agent");
        heard = m_rig.listen({ second.get(), first.get() });
        QVERIFY2(heardNothing(heard[0], heard[1], &why),
            qPrintable(QStringLiteral("the customer held now heard the agent: ") + why));
    }

    void muteAndHoldTogether_data() { engines_data(); }

    // With the call page's buttons on the one call: held, muted, resumed, it stays silent until
    // unmuted; muted, held, unmuted while held, it stays silent until resumed.
    void muteAndHoldTogether()
    {
        QFETCH(int, kind);
        QVERIFY(m_rig.openDesk(Engine(kind)));
        m_rig.choose(VoipSoundRig::kMicA, VoipSoundRig::kEarA);
        auto customer = m_rig.phone(kFirstCustomerHz, VoipSoundRig::kMouthAHz);
        QVERIFY(customer->error().isEmpty());
        const QString call = m_rig.calls(*customer);
        QVERIFY(!call.isEmpty());
        VoIPBloc *voip = m_rig.desk().bloc;
        QVERIFY2(customer->waitToHear(waitMs), "the customer does not hear the agent");
        const QList<double> talking = m_rig.listen({ customer.get() })[0];
        QString why;

        // mute on top of hold
        voip->hold(call);
        QTRY_VERIFY_WITH_TIMEOUT(held(call), waitMs);
        voip->mute(call);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.isMuted(call), waitMs);
        voip->unhold(call);
        QTRY_VERIFY_WITH_TIMEOUT(!held(call) && m_rig.desk().talking(call), waitMs);
        QVERIFY2(heardNothing(m_rig.listen({ customer.get() })[0], talking, &why),
            qPrintable(QStringLiteral("a call resumed while muted sends the microphone: ") + why));
        voip->unmute(call);
        QVERIFY2(customer->waitToHear(waitMs), "the unmuted call does not hear the agent");

        // hold on top of mute
        voip->mute(call);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.isMuted(call), waitMs);
        voip->hold(call);
        QTRY_VERIFY_WITH_TIMEOUT(held(call), waitMs);
        voip->unmute(call);
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.isMuted(call), waitMs);
        QVERIFY2(heardNothing(m_rig.listen({ customer.get() })[0], talking, &why),
            qPrintable(QStringLiteral("a call unmuted while held sends the microphone: ") + why));
        voip->unhold(call);
        QTRY_VERIFY_WITH_TIMEOUT(!held(call), waitMs);
        QVERIFY2(customer->waitToHear(waitMs), "the resumed, unmuted call does not hear the agent");
    }
};

int main(int argc, char **argv)
{
    // Before any thread: what the program starts shares the network of its own, where it can.
    QString error;
    (void)enterPrivateNetwork(&error);
    QCoreApplication app(argc, argv);
    TstVoipHeldSound test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_voip_held_sound.moc"
