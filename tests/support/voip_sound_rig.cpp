/*
 * Runs calls between a desk and customer phones over a private sound server, and measures which
 * tone arrives where. open() starts the servers, addDevices() loads the sinks and starts the
 * tones, openDesk() and choose() prepare the agent, and phone() with calls() sets up a talking
 * call. The measuring methods then read the phones' reports, the server's listings or a recording.
 * What is loaded is remembered by module index so that reset() can undo it between tests, while
 * the servers and the media engines stay until close(). Most waits turn the event loop for at most
 * kWaitMs.
 */
#include "support/voip_sound_rig.h"

#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "media/gst_media_engine.h"
#include "media/media_device_selection.h"
#include "media/media_session.h"
#include "media/native/native_media_engine.h"
#include "repositories/audio_device_repository.h"
#include "support/kamailio_server.h"
#include "support/local_service_fixture.h"
#include "support/sip_tone.h"
#include "support/test_support.h"

#include <QMap>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::test {

const QString VoipSoundRig::kMouthA = QStringLiteral("mouth_a");
const QString VoipSoundRig::kMouthB = QStringLiteral("mouth_b");
const QString VoipSoundRig::kMicA = QStringLiteral("mouth_a.monitor");
const QString VoipSoundRig::kMicB = QStringLiteral("mouth_b.monitor");
const QString VoipSoundRig::kEarA = QStringLiteral("ear_a");
const QString VoipSoundRig::kEarB = QStringLiteral("ear_b");

namespace {

constexpr int kWaitMs = 10000;
// How long a mouth talks: longer than any test.
constexpr double kMouthSeconds = 150;
// How loud (16-bit amplitude).
constexpr double kMouthLevel = 12000;

/// A tone said in syllables, mono 16-bit at 48 kHz: 240 ms of it (faded in and out), then 160
/// ms of silence, over and over.
std::vector<qint16> syllables(int hz, double seconds)
{
    // At 48000 Hz the period is 19200 samples, of which 11520 sound, with fades of 480. Sample 240
    // of a syllable is at half level, and sample 11519, its last, at 1/480. The fades keep clicks,
    // which would spread over other frequencies, out of the tone.
    constexpr int rate = 48000;
    constexpr int period = rate * 400 / 1000;
    constexpr int sounding = rate * 240 / 1000;
    constexpr int fade = rate * 10 / 1000;
    std::vector<qint16> sound(std::size_t(seconds * rate), 0);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const int at = int(i % period);
        if (at >= sounding)
            continue;
        const double envelope = std::min({ 1.0, double(at) / fade, double(sounding - at) / fade });
        // The sine runs on the overall index, not on the place in the syllable, so its phase
        // carries on across the silences.
        sound[i] = qint16(
            std::lround(kMouthLevel * envelope * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    }
    return sound;
}

QStringList linesOf(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

VoipSoundRig::VoipSoundRig() = default;

VoipSoundRig::~VoipSoundRig()
{
    // The desk uses the plant and an engine, and the modules are unloaded through the sound
    // server, so reset() comes before close().
    reset();
    close();
}

bool VoipSoundRig::open(QString *error)
{
    if (!m_pulse.start()) {
        *error = m_pulse.error();
        return false;
    }
    if (!m_peers.open(error))
        return false;
    // the app's engines on 127.0.0.1, where the relay offers its media, with their sound on
    // the private server
    qputenv("QV_MEDIA_LOOPBACK", "1");
    // engine() takes its configuration from the environment when it first makes an engine, so both
    // variables are settled here, before any desk opens.
    qunsetenv("QV_MEDIA_TEST_AUDIO");
    m_plant = std::make_unique<KamailioServer>(KamailioServer::Options { .relay = true });
    if (!m_plant->start()) {
        *error = m_plant->error();
        return false;
    }
    return m_peers.service.reset();
}

void VoipSoundRig::close()
{
    // The plant marks an open rig, so a second close(), such as the destructor's after
    // cleanupTestCase(), does nothing.
    if (!m_plant)
        return;
    m_plant.reset();
    m_engines.clear();
    m_peers.close();
    m_pulse.stop();
}

bool VoipSoundRig::load(const QString &module, const QStringList &arguments)
{
    // On success pactl prints the new module's index, such as "23". Empty output is taken as
    // failure; otherwise the index is kept for unloading.
    const QString index
        = m_pulse.pactl(QStringList { QStringLiteral("load-module"), module } + arguments).trimmed();
    if (index.isEmpty())
        return false;
    m_modules << index;
    return true;
}

bool VoipSoundRig::addMouth(const QString &sink, int hz)
{
    if (!load(QStringLiteral("module-null-sink"), { QStringLiteral("sink_name=") + sink }))
        return false;
    auto mouth = std::make_unique<Player>();
    // The whole 150 s of sound is made up front, 7.2 million samples, and the player is kept under
    // its sink's name so that unplug() can stop just this one.
    mouth->start(sink, syllables(hz, kMouthSeconds));
    m_mouths[sink] = std::move(mouth);
    return true;
}

bool VoipSoundRig::addDevices()
{
    // The chain stops at the first step that fails, so the devices after it are not loaded.
    const bool added = m_peers.service.reset() && addMouth(kMouthA, kMouthAHz) && addMouth(kMouthB, kMouthBHz)
        && load(QStringLiteral("module-null-sink"), { QStringLiteral("sink_name=") + kEarA })
        && load(QStringLiteral("module-null-sink"), { QStringLiteral("sink_name=") + kEarB });
    m_pulse.pactl({ QStringLiteral("set-default-source"), kMicA });
    m_pulse.pactl({ QStringLiteral("set-default-sink"), kEarA });
    return added;
}

bool VoipSoundRig::addMicrophone(const QString &source, const QString &mouth, bool isDefault)
{
    // The new source reads the mouth's monitor, so the mouth's sink must already be loaded.
    if (!load(QStringLiteral("module-remap-source"),
            { QStringLiteral("source_name=") + source,
                QStringLiteral("master=") + mouth + QStringLiteral(".monitor") }))
        return false;
    if (isDefault)
        m_pulse.pactl({ QStringLiteral("set-default-source"), source });
    return true;
}

void VoipSoundRig::reset()
{
    if (m_desk) {
        if (m_desk->bloc) {
            // Calls are ended and given time to leave the state before the controller closes. A
            // call that does not go in time does not stop the clean-up.
            m_desk->bloc->endAllCalls();
            (void)QTest::qWaitFor([this] { return m_desk->state().calls.isEmpty(); }, kWaitMs);
        }
        m_desk->closeController();
        // The history refreshes of the last ended calls finish before their repositories go.
        QTest::qWait(1000);
        m_desk->clear();
    }
    m_desk.reset();
    // The calls' device choice lives as long as the program.
    appMediaDevices.selectAudioInput({});
    appMediaDevices.selectAudioOutput({});
    // Players go before the sinks they play into. Modules are then unloaded newest first, so a
    // remapped source goes before the sink whose monitor it reads.
    m_mouths.clear();
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it)
        m_pulse.pactl({ QStringLiteral("unload-module"), *it });
    m_modules.clear();
}

MediaEngine &VoipSoundRig::engine(Engine kind)
{
    // The reference is to the map's own slot, null on first use, so filling it stores the engine.
    // Later desks of the same kind share that engine until close().
    std::unique_ptr<MediaEngine> &made = m_engines[kind];
    if (!made) {
        if (kind == Engine::native)
            made = std::make_unique<NativeMediaEngine>(NativeMediaEngine::Config::fromEnvironment());
        else
            made = std::make_unique<GstMediaEngine>(GstMediaEngine::Config::fromEnvironment());
    }
    return *made;
}

bool VoipSoundRig::openDesk(Engine kind)
{
    // One counter numbers desks and phones alike and is not set back by reset(), so no name recurs
    // within a rig: a first desk is agent1, and the phone after it customer2.
    m_desk = std::make_unique<KamailioDesk>(QStringLiteral("agent%1").arg(++m_users));
    m_desk->open(engine(kind), *m_plant);
    return QTest::qWaitFor([this] { return m_desk->isUp(); }, kWaitMs);
}

void VoipSoundRig::choose(const QString &microphone, const QString &speaker)
{
    auto *devices = m_desk->env.context->repository<AudioDeviceRepository>();
    // The server's device name stands for both of the first two arguments. Each choice is run to
    // its end before the next, so both are made when this returns.
    runTask(devices->setInputDevice(AudioDevice(microphone, microphone, AudioDeviceType::input)));
    runTask(devices->setOutputDevice(AudioDevice(speaker, speaker, AudioDeviceType::output)));
}

std::unique_ptr<SipAiortcPeer> VoipSoundRig::phone(int toneHz, int listenHz)
{
    const QString user = QStringLiteral("customer%1").arg(++m_users);
    auto made = std::make_unique<SipAiortcPeer>(SipAiortcPeer::Options { .wssUrl = m_plant->wssUrl(),
        .certificate = m_plant->certificate(),
        .user = user,
        .password = KamailioServer::passwordFor(user),
        .toneHz = toneHz,
        .listenHz = listenHz });
    // A failed start is only logged and the phone is returned all the same, so a non-null result
    // does not prove that it registered.
    if (!made->start())
        qWarning().noquote() << made->error();
    return made;
}

QString VoipSoundRig::calls(SipAiortcPeer &customer)
{
    // Both counts are taken before dialling, so that calls already in the state and an earlier
    // "established" of this phone are not mistaken for the new call's.
    const int before = int(m_desk->state().calls.size());
    const int established = customer.eventCount(QStringLiteral("established"));
    customer.call(m_desk->user);
    if (!QTest::qWaitFor([&] { return m_desk->state().calls.size() > before; }, kWaitMs))
        return {};
    QString id = m_desk->state().calls.last().callId();
    // The call must be the active one and still connecting before it is accepted, as an agent
    // could only answer what the page shows.
    const auto rings = [&] {
        const VoIPState &state = m_desk->state();
        return state.activeCall && state.activeCall->callId() == id
            && state.activeCall->extendedStatus() == ExtendedCallStatuses::connecting;
    };
    if (!QTest::qWaitFor(rings, kWaitMs))
        return {};
    m_desk->bloc->accept(id);
    // Both ends must agree: the desk reports the call talking, and the phone has one more
    // "established" than before.
    if (!QTest::qWaitFor([&] { return m_desk->talking(id); }, kWaitMs)
        || !customer.waitForEvent(QStringLiteral("established"), kWaitMs, established + 1))
        return {};
    return id;
}

bool VoipSoundRig::isHeld(const QString &callId) const
{
    // An id that is not in the state gives an empty optional, so an unknown call counts as not
    // held.
    const std::optional<ExtendedCall> call = m_desk->state().calls.value(callId);
    return call && call->isOnHold();
}

bool VoipSoundRig::isMuted(const QString &callId) const
{
    SipCall *call = m_desk->sipCall(callId);
    return call && call->media() && call->media()->isMuted();
}

bool VoipSoundRig::switchTo(const QString &to, const QString &from)
{
    m_desk->bloc->changeActive(to);
    // All three must hold at the same moment; the old call being held is not enough while the new
    // one is still resuming.
    return QTest::qWaitFor([&] { return isHeld(from) && !isHeld(to) && m_desk->talking(to); }, kWaitMs);
}

std::vector<QList<double>> VoipSoundRig::listen(const std::vector<SipAiortcPeer *> &phones)
{
    QTest::qWait(1000);
    // The marks are taken after the settling second, so earlier reports are left out. The one wait
    // that follows covers all phones together and gives each about 3000 / 200 = 15 reports, in the
    // order the phones were passed.
    std::vector<int> marks;
    marks.reserve(phones.size());
    for (const SipAiortcPeer *phone : phones)
        marks.push_back(phone->audioReports());
    QTest::qWait(kListenMs);
    std::vector<QList<double>> heard;
    heard.reserve(phones.size());
    for (std::size_t i = 0; i < phones.size(); ++i)
        heard.push_back(phones[i]->toneLevelsSince(marks[i]));
    return heard;
}

int VoipSoundRig::streamsOn(const QString &kind, const QString &device) const
{
    const QString devices
        = kind == QLatin1String("source-outputs") ? QStringLiteral("sources") : QStringLiteral("sinks");
    // A stream's line names its device by index, not by name, so the name is looked up first. If
    // "3<tab>ear_a" is in the sinks' list, the streams whose second field is 3 are counted.
    QString index;
    for (const QString &line :
        linesOf(m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), devices }))) {
        if (line.section(QLatin1Char('\t'), 1, 1) == device)
            index = line.section(QLatin1Char('\t'), 0, 0);
    }
    if (index.isEmpty())
        return 0;
    int count = 0;
    for (const QString &line :
        linesOf(m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), kind })))
        count += line.section(QLatin1Char('\t'), 1, 1) == index ? 1 : 0;
    return count;
}

QString VoipSoundRig::streams() const
{
    QString listed;
    for (const auto &[kind, devices] :
        { std::pair { QStringLiteral("source-outputs"), QStringLiteral("sources") },
            std::pair { QStringLiteral("sink-inputs"), QStringLiteral("sinks") } }) {
        // Indexes map to names afresh for each kind, since sources and sinks are numbered apart. A
        // stream whose device is no longer listed shows an empty name.
        QMap<QString, QString> names;
        for (const QString &line :
            linesOf(m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), devices })))
            names.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1, 1));
        listed += kind + QStringLiteral(":");
        for (const QString &line :
            linesOf(m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), kind })))
            listed += QStringLiteral(" #%1 on %2 (%3);")
                          .arg(line.section(QLatin1Char('\t'), 0, 0),
                              names.value(line.section(QLatin1Char('\t'), 1, 1)),
                              line.section(QLatin1Char('\t'), 3, 3));
        listed += QLatin1Char('\n');
    }
    return listed;
}

QString VoipSoundRig::defaultDevice(const QString &kind) const
{
    // The kind is matched with its capital: "Sink" finds "Default Sink: ear_a" and gives "ear_a".
    const QString label = QStringLiteral("Default %1:").arg(kind);
    for (const QString &line : linesOf(m_pulse.pactl({ QStringLiteral("info") }))) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed();
    }
    return {};
}

bool VoipSoundRig::unplug(const QString &sink)
{
    m_mouths.erase(sink);
    // "Name: <name>" then "Owner Module: <n>" in the sink's block of the long listing
    QString module;
    // Every "Name:" line opens or leaves the wanted block, so the owner module of another sink is
    // not picked up.
    bool inSink = false;
    for (const QString &line : linesOf(m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("sinks") }))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Name:")))
            inSink = trimmed.section(QLatin1Char(':'), 1).trimmed() == sink;
        else if (inSink && trimmed.startsWith(QStringLiteral("Owner Module:")))
            module = trimmed.section(QLatin1Char(':'), 1).trimmed();
    }
    if (module.isEmpty())
        return false;
    m_pulse.pactl({ QStringLiteral("unload-module"), module });
    // The index is dropped so that reset() does not unload the module a second time.
    m_modules.removeAll(module);
    return true;
}

bool VoipSoundRig::speakerPlays(const QString &sink, int hz)
{
    constexpr int rate = 8000;
    QProcess ear;
    ear.start(QStringLiteral("parec"),
        { QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20") });
    // a second and a half of it, however long the recording takes to start
    QByteArray recorded;
    // 8000 samples a second of 2 bytes each, for 1.5 s, make 24000 bytes.
    const qsizetype wanted = qsizetype(rate) * 2 * 3 / 2;
    (void)QTest::qWaitFor(
        [&] {
            recorded += ear.readAllStandardOutput();
            // A recorder that failed to start or has exited ends the wait early, and what was read
            // so far is judged below.
            return recorded.size() >= wanted || ear.state() == QProcess::NotRunning;
        },
        kWaitMs);
    stopProcess(ear, 2000);
    const auto *samples = reinterpret_cast<const qint16 *>(recorded.constData());
    const qsizetype count = recorded.size() / 2;
    // the second half, once the recording has settled, in pieces of 100 ms (what the playout
    // does to keep its delay moves the tone's pitch a little over a longer piece)
    constexpr qsizetype piece = rate / 10;
    int pieces = 0;
    int holding = 0;
    // With 24000 bytes there are 12000 samples; from 6000 on, seven whole pieces of 800 fit, and
    // the last 400 samples are left out.
    for (qsizetype at = count / 2; at + piece <= count; at += piece) {
        ++pieces;
        holding += ToneMeter::holds(samples + at, piece, rate, hz) ? 1 : 0;
    }
    // At least two thirds must hold the tone: 5 of 7 pieces pass (15 >= 14), 4 do not. Fewer than
    // five pieces is too short a recording to count.
    return pieces >= 5 && holding * 3 >= pieces * 2;
}

double VoipSoundRig::loudest(const QList<double> &levels)
{
    return levels.isEmpty() ? 0 : *std::max_element(levels.cbegin(), levels.cend());
}

double VoipSoundRig::median(QList<double> levels)
{
    if (levels.isEmpty())
        return 0;
    // The list is a copy, so the caller's reports keep their order. For an even count the upper
    // middle is taken: 1, 2, 3, 4 gives 3.
    std::sort(levels.begin(), levels.end());
    return levels.at(levels.size() / 2);
}

} // namespace qv::test
