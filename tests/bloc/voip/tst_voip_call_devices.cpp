// A microphone and a speaker chosen during a call take the call's sound at once, through the
// telephony controller as the main page's provider makes it and the app's device access (what
// the main page's controller calls for a choice in the settings), on both media engines with
// their sound on a private PulseAudio server with two microphones and two speakers, against
// browser softphones (aiortc) at the telephony plant that listen for the new microphone:
//   - the call's record stream moves to the new microphone and its playback to the new speaker,
//     the customer hears the new microphone and the new speaker plays the customer; a held call
//     moves with it (the calls on the same devices share their streams), and resumed, it hears
//     the new microphone; no stream is left on the old devices;
//   - a device chosen in the settings that vanishes during the call leaves the call's sound on
//     the server's default devices, where it stays once the main page's audio unit, told of
//     the change by the sound server, has chosen them in turn.

#include "bloc/core/core_audio.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"
#include "support/core_unit_rig.h"
#include "support/local_service_fixture.h"
#include "support/private_network.h"
#include "support/voip_sound_rig.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMs = 10000;
// The customers' tones lie off the mouths' by other than a multiple of 250 Hz (see VoipSoundRig):
// the customer's tone plays on while the agent's microphone is listened for.
constexpr int kFirstCustomerHz = 1130;
constexpr int kSecondCustomerHz = 900;
const QString kRecords = QStringLiteral("source-outputs");
const QString kPlaybacks = QStringLiteral("sink-inputs");
// Microphones that are no monitors: the built-in one hears the first mouth, the headset's the
// second.
const QString kBuiltInMic = QStringLiteral("built_in_mic");
const QString kHeadsetMic = QStringLiteral("headset_mic");

using Engine = VoipSoundRig::Engine;
using Rig = VoipSoundRig;

/// The device of the list with this id, as the main page lists it.
std::optional<AudioDevice> listed(const std::optional<QList<AudioDevice>> &devices, const QString &id)
{
    for (const AudioDevice &device : devices.value_or(QList<AudioDevice> {})) {
        if (device.id() == id)
            return device;
    }
    return std::nullopt;
}

QString idOf(const std::optional<AudioDevice> &device)
{
    return device ? device->id() : QStringLiteral("<none>");
}

} // namespace

class TstVoipCallDevices : public QObject
{
    Q_OBJECT

private:
    VoipSoundRig m_rig;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_rig.open(&error), qPrintable(error));
    }

    void cleanupTestCase() { m_rig.close(); }
    void init() { QVERIFY(m_rig.addDevices()); }
    void cleanup() { m_rig.reset(); }

    void aDeviceChosenDuringTheCallTakesItsSound_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withHeldCall");
        for (const Engine kind : { Engine::native, Engine::webrtcbin }) {
            const char *name = kind == Engine::native ? "native" : "webrtcbin";
            QTest::addRow("%s, one call", name) << int(kind) << false;
            QTest::addRow("%s, a held call beside", name) << int(kind) << true;
        }
    }

    // During the call the agent picks another microphone and speaker: the call's record stream
    // moves to the new microphone and its playback to the new speaker at once, the customer
    // hears the new microphone and the new speaker plays the customer. A held call moves with
    // it: resumed, it hears the new microphone too, and no stream is left on the old devices.
    void aDeviceChosenDuringTheCallTakesItsSound()
    {
        QFETCH(int, kind);
        QFETCH(bool, withHeldCall);
        QVERIFY(m_rig.openDesk(Engine(kind)));
        m_rig.choose(Rig::kMicA, Rig::kEarA);
        // the customers listen for the microphone chosen later
        auto first = m_rig.phone(kFirstCustomerHz, Rig::kMouthBHz);
        QVERIFY(first->error().isEmpty());
        const QString firstCall = m_rig.calls(*first);
        QVERIFY(!firstCall.isEmpty());
        SipAiortcPeer *talking = first.get();
        int talkingHz = kFirstCustomerHz;
        std::unique_ptr<SipAiortcPeer> second;
        QString secondCall;
        if (withHeldCall) {
            second = m_rig.phone(kSecondCustomerHz, Rig::kMouthBHz);
            QVERIFY(second->error().isEmpty());
            secondCall = m_rig.calls(*second);
            QVERIFY(!secondCall.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(m_rig.isHeld(firstCall), waitMs);
            talking = second.get();
            talkingHz = kSecondCustomerHz;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_rig.streamsOn(kRecords, Rig::kMicA) > 0 && m_rig.streamsOn(kPlaybacks, Rig::kEarA) > 0,
            qPrintable(m_rig.streams()), waitMs);
        QVERIFY2(m_rig.speakerPlays(Rig::kEarA, talkingHz), "the speaker does not play the customer");
        QVERIFY2(!talking->hears(), "the customer hears the other microphone before it is chosen");

        m_rig.choose(Rig::kMicB, Rig::kEarB);
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig.streamsOn(kRecords, Rig::kMicB) > 0
                && m_rig.streamsOn(kRecords, Rig::kMicA) == 0 && m_rig.streamsOn(kPlaybacks, Rig::kEarB) > 0
                && m_rig.streamsOn(kPlaybacks, Rig::kEarA) == 0,
            qPrintable(m_rig.streams()), waitMs);
        QVERIFY2(talking->waitToHear(waitMs), "the customer does not hear the new microphone");
        QVERIFY2(m_rig.speakerPlays(Rig::kEarB, talkingHz), "the new speaker does not play the customer");
        if (!withHeldCall)
            return;
        QVERIFY(m_rig.switchTo(firstCall, secondCall));
        QVERIFY2(first->waitToHear(waitMs), "the held call kept the old microphone");
        QVERIFY2(m_rig.speakerPlays(Rig::kEarB, kFirstCustomerHz), "the held call kept the old speaker");
        QCOMPARE(m_rig.streamsOn(kRecords, Rig::kMicA), 0);
        QCOMPARE(m_rig.streamsOn(kPlaybacks, Rig::kEarA), 0);
    }

    void aVanishedDeviceLeavesTheCallOnTheDefault_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("native") << int(Engine::native);
        QTest::newRow("webrtcbin") << int(Engine::webrtcbin);
    }

    // The agent picks the headset in the settings; it is unplugged during the call. The
    // call's sound goes on through the server's default microphone and speaker, and the main
    // page's audio unit, told by the sound server, chooses those defaults in turn: the call
    // stays on them, talking.
    void aVanishedDeviceLeavesTheCallOnTheDefault()
    {
        QFETCH(int, kind);
        // (the main page lists no sink's monitor as a microphone)
        QVERIFY(m_rig.addMicrophone(kBuiltInMic, Rig::kMouthA, true));
        QVERIFY(m_rig.addMicrophone(kHeadsetMic, Rig::kMouthB, false));
        QVERIFY(m_rig.openDesk(Engine(kind)));
        AppContext &context = *m_rig.desk().env.context;
        CoreUnitRig<CoreAudio::Request> page;
        CoreAudio audio(context.repository<AudioDeviceRepository>(), context.repository<SettingsRepository>(),
            page.host());
        runTask(audio.init({}, page.out()));
        const std::optional<AudioDevice> microphone = listed(page.state().listAudioInputDevices, kHeadsetMic);
        const std::optional<AudioDevice> speaker = listed(page.state().listAudioOutputDevices, Rig::kEarB);
        QVERIFY(microphone && speaker);
        runTask(audio.selectInput({ *microphone }, page.out()));
        runTask(audio.selectOutput({ *speaker }, page.out()));
        audio.listen();
        auto customer = m_rig.phone(kFirstCustomerHz, Rig::kMouthAHz);
        QVERIFY(customer->error().isEmpty());
        const QString call = m_rig.calls(*customer);
        QVERIFY(!call.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_rig.streamsOn(kRecords, kHeadsetMic) > 0 && m_rig.streamsOn(kPlaybacks, Rig::kEarB) > 0,
            qPrintable(m_rig.streams()), waitMs);
        QVERIFY2(!customer->hears(), "the customer hears the default microphone before it is chosen");

        QVERIFY(m_rig.unplug(Rig::kMouthB)); // and the headset's microphone on it
        QVERIFY(m_rig.unplug(Rig::kEarB));
        QCOMPARE(m_rig.defaultDevice(QStringLiteral("Source")), kBuiltInMic);
        const QString defaultSpeaker = m_rig.defaultDevice(QStringLiteral("Sink"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_rig.streamsOn(kRecords, kBuiltInMic) > 0 && m_rig.streamsOn(kPlaybacks, defaultSpeaker) > 0,
            qPrintable(m_rig.streams()), waitMs);
        QVERIFY2(customer->waitToHear(waitMs), "the call lost its microphone");
        QVERIFY2(m_rig.speakerPlays(defaultSpeaker, kFirstCustomerHz), "the call lost its speaker");
        QVERIFY(m_rig.desk().talking(call));

        // the unit reads the devices again once the server has told of the change (its wait
        // ends at once here)
        QTRY_VERIFY_WITH_TIMEOUT(page.count<CoreChangeAudioDeviceEvent>() > 0, waitMs);
        runTask(audio.change({}, page.out()));
        QVERIFY(page.failures.isEmpty());
        QCOMPARE(idOf(page.state().selectedAudioInput), kBuiltInMic);
        QCOMPARE(idOf(page.state().selectedAudioOutput), defaultSpeaker);
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_rig.streamsOn(kRecords, kBuiltInMic) == 1 && m_rig.streamsOn(kPlaybacks, defaultSpeaker) == 1,
            qPrintable(m_rig.streams()), waitMs);
        QVERIFY(m_rig.speakerPlays(defaultSpeaker, kFirstCustomerHz));
        QVERIFY(m_rig.desk().talking(call));
        audio.unlisten();
        // (the streams of the new pair start their echo canceller afresh while the customer's
        // tone plays on)
        QVERIFY2(customer->waitToHear(waitMs), "the call does not send the microphone chosen");
    }
};

int main(int argc, char **argv)
{
    // Before any thread: what the program starts shares the network of its own, where it can.
    QString error;
    (void)enterPrivateNetwork(&error);
    QCoreApplication app(argc, argv);
    TstVoipCallDevices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_voip_call_devices.moc"
