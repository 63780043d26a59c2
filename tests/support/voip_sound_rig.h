#pragma once

#include "support/kamailio_desk.h"
#include "support/pulse_server.h"
#include "support/pulse_sound.h"
#include "support/sip_aiortc_peer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace qv {
class MediaEngine;
}

namespace qv::test {

class KamailioServer;

/**
 * @brief The agent's desk with its sound on a private PulseAudio server, and its customers'
 * browser softphones (aiortc) at the telephony plant, for the tests of what the agent's
 * microphone reaches and where the customers are played.
 *
 * The server has two "mouths" (sinks a tone is said into, in syllables: a steady tone is what
 * noise suppression learns as noise), each heard by its monitor as a microphone, and two
 * "ears" (sinks the test records). A monitor hears nothing of the speakers, so the echo
 * canceller, with nothing to cancel, stays off for it, as for every monitor; noise suppression
 * and gain control stay on. The desk is the telephony controller as the main page's provider
 * makes it, on either media engine the app builds (loopback ICE, no test tones); the devices
 * of its calls are chosen through the app's device access, as the main page's controller does.
 * Each phone plays a tone and reports, every 200 ms for as long as its call lasts (held too),
 * what it heard of the tone it listens for.
 *
 *   VoipSoundRig rig;                   // open() in initTestCase, close() in cleanupTestCase
 *   rig.addDevices();                   // in init(); reset() in cleanup()
 *   rig.openDesk(VoipSoundRig::Engine::native);
 *   rig.choose(VoipSoundRig::kMicA, VoipSoundRig::kEarA);
 *   auto customer = rig.phone(1200, VoipSoundRig::kMouthAHz);
 *   const QString id = rig.calls(*customer);
 */
class VoipSoundRig
{
public:
    enum class Engine { native, webrtcbin };

    // The mouths' tones, their sinks and their microphones, and the speakers. A phone's tone
    // heard with a mouth's through a microphone that is no monitor (the echo canceller on) lies
    // off it by other than a multiple of 250 Hz: the canceller compares the speaker's sound with
    // the microphone's in blocks of 4 ms, where two steady tones that far apart keep the same
    // phase to each other from block to block and look like one the echo of the other, and it
    // takes the mouth's tone out for as long as the phone's plays (a voice's pitch moves and
    // holds no such step).
    static constexpr int kMouthAHz = 700;
    static constexpr int kMouthBHz = 500;
    static const QString kMouthA;
    static const QString kMouthB;
    static const QString kMicA;
    static const QString kMicB;
    static const QString kEarA;
    static const QString kEarB;
    /// How long a phone's stretch is listened to (listen()), and how often it reports.
    static constexpr int kListenMs = 3000;
    static constexpr int kReportMs = 200;

    VoipSoundRig();
    ~VoipSoundRig();

    /// The sound server, the plant (with its media relay) and the desks' peers.
    bool open(QString *error);
    void close();
    /// The mouths (talking) and the ears, with the first of each the server's default.
    bool addDevices();
    /// A microphone that is no sink's monitor, as the app lists microphones: what the mouth
    /// says, through a source of its own (the server's default when asked), which goes when the
    /// mouth is unplugged.
    bool addMicrophone(const QString &source, const QString &mouth, bool isDefault);
    /// Ends the desk's calls and the desk, the phones' tones, and takes the devices away.
    void reset();

    /// The agent's desk on the engine, registered (bounded); the devices are chosen after.
    bool openDesk(Engine kind);
    KamailioDesk &desk() const { return *m_desk; }
    /// The devices of calls through the app's device access.
    void choose(const QString &microphone, const QString &speaker);

    /// A customer's softphone that plays `toneHz` and listens for `listenHz`, registered.
    std::unique_ptr<SipAiortcPeer> phone(int toneHz, int listenHz);
    /// The phone calls the agent, who picks the call up once the page shows it ringing; the
    /// id of the talking call (empty when something did not happen in time).
    QString calls(SipAiortcPeer &customer);

    bool isHeld(const QString &callId) const;
    bool isMuted(const QString &callId) const;
    /// The agent switches to the call (the call bars' way): the active one is held, this one
    /// resumed; true once both are so.
    bool switchTo(const QString &to, const QString &from);

    /// What each phone heard of its tone over a stretch of the calls as they are now, report
    /// by report (after a second for what was on its way).
    std::vector<QList<double>> listen(const std::vector<SipAiortcPeer *> &phones);

    /// The streams of a kind ("source-outputs", "sink-inputs") on the named source or sink.
    int streamsOn(const QString &kind, const QString &device) const;
    /// The server's streams, each with its device (for failure messages).
    QString streams() const;
    /// The server's default "Sink" or "Source" now.
    QString defaultDevice(const QString &kind) const;
    /// Takes the sink away, as an unplugged device goes (a mouth stops talking first: its
    /// stream would go on into the default sink); false when it was not there.
    bool unplug(const QString &sink);
    /// Whether the sink plays the tone (most of a second and a half recorded from its monitor).
    bool speakerPlays(const QString &sink, int hz);

    static double loudest(const QList<double> &levels);
    static double median(QList<double> levels);

private:
    bool load(const QString &module, const QStringList &arguments);
    bool addMouth(const QString &sink, int hz);
    MediaEngine &engine(Engine kind);

    KamailioDeskPeers m_peers;
    PulseServer m_pulse;
    std::unique_ptr<KamailioServer> m_plant;
    std::map<Engine, std::unique_ptr<MediaEngine>> m_engines;
    std::unique_ptr<KamailioDesk> m_desk;
    QStringList m_modules;
    std::map<QString, std::unique_ptr<Player>> m_mouths; ///< by sink
    int m_users = 0;
};

} // namespace qv::test
