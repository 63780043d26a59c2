#pragma once

#include "media/native/audio_port.h"
#include "media/native/dtls_transport.h"
#include "media/native/ice_transport.h"
#include "media/native/rtp_receiver.h"
#include "media/native/rtp_sender.h"
#include "media/native/srtp_session.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace qv::native {

/// What the negotiation settled for a call's media.
struct CallPlan
{
    AudioCodec codec;
    std::vector<int> audioPayloads; ///< payload types the far end may send the codec with
    int dtmfPayload = -1;
    int dtmfClockRate = 8000; ///< of the telephone-events (8 kHz beside Opus for most phones)
    int frameMs = 20; ///< of what we send
    bool redundancy = false; ///< what we send carries in-band FEC (the peer takes it)
    std::vector<std::uint32_t> remoteSsrcs; ///< the senders the peer's SDP names
    DtlsTransport::Role dtlsRole = DtlsTransport::Role::client;
    std::vector<DtlsFingerprint> fingerprints;
    bool controlling = true;
    std::string remoteUfrag;
    std::string remotePassword;
    std::vector<std::string> remoteCandidates;
    std::string remoteAddress;
    std::uint16_t remotePort = 0;
    std::uint16_t remoteRtcpPort = 0;
};

/**
 * @brief One call end's media on the media thread: ICE, DTLS-SRTP, RTP and the audio port.
 *
 * A datagram is handled where libnice reads it: DTLS records go to the handshake of their
 * component, SRTP packets are decrypted in place and put in the jitter buffer, SRTCP is
 * checked and read. A captured frame is encoded, encrypted and sent in the wake-up that
 * captured it; the speaker's request decodes from the jitter buffer. With RTP and RTCP on
 * one port there is one component with one handshake; otherwise RTCP has its own (RFC
 * 5764). The handshakes start once ICE has a checked pair (only datagrams from addresses a
 * check validated reach them). Audio flows once every component's handshake is done. Every
 * member runs on the
 * media thread, which also destroys the object.
 */
class CallMedia
{
public:
    struct Events
    {
        std::function<void(const LocalIce &ice)> gathered;
        std::function<void()> firstAudio;
        std::function<void(char tone)> tone;
        /// `transport`: the path to the peer broke (ICE, DTLS); otherwise a local device failed.
        std::function<void(const std::string &reason, bool transport)> failed;
        /// A line for the log about the call's audio (what is done to the microphone).
        std::function<void(const std::string &text)> notice;
    };
    struct Setup
    {
        GMainContext *context = nullptr;
        IceTransport::Config ice;
        std::shared_ptr<const DtlsIdentity> identity;
        std::unique_ptr<AudioPort> port;
        int latencyMs = 60;
        std::uint32_t ssrc = 0;
        std::string cname;
    };

    CallMedia(Setup setup, Events events, std::shared_ptr<ReceiveCounters> counters);
    /// Call ends of the process not yet destroyed.
    static int live();
    ~CallMedia();
    CallMedia(const CallMedia &) = delete;
    CallMedia &operator=(const CallMedia &) = delete;

    /// Gathers the local candidates; `gathered` follows, at the latest after `timeoutMs` with
    /// the candidates found by then.
    void gather(int timeoutMs);
    /// Starts the checks, the handshake and the audio with what the negotiation settled.
    void connect(const CallPlan &plan);
    /// What goes out and what is heard (mute, hold, remote audio switch).
    struct Flow
    {
        bool sendAudio = true; ///< audio packets go out (not while muted, nor where we only receive)
        bool microphone = true; ///< they carry the microphone; otherwise silence (a held call)
        bool sendEvents = true;
        bool audible = true;
    };
    void setFlow(const Flow &flow);
    void queueTones(const std::string &tones, int durationMs, int gapMs);
    /// The call's sound moves to other devices (the app's choice changed during the call).
    void setDevices(const std::string &input, const std::string &output);
    /// Says goodbye to the peer's DTLS and stops everything; nothing is reported after.
    void close();

private:
    struct Component
    {
        int id = 1;
        std::unique_ptr<DtlsTransport> dtls;
        SrtpSession srtp;
    };

    void reportGathered();
    void onDatagram(int component, std::uint8_t *data, std::size_t size);
    void onIceConnected();
    void onSecured(Component &component, const SrtpKeys &keys);
    void onCaptured(const std::int16_t *pcm, int samples);
    void sendReport();
    void fail(const std::string &reason, bool transport);
    Component &rtcpComponent() { return *m_components.back(); }

    Setup m_setup;
    Events m_events;
    std::shared_ptr<ReceiveCounters> m_counters;
    std::unique_ptr<IceTransport> m_ice;
    std::vector<std::unique_ptr<Component>> m_components;
    std::optional<CallPlan> m_plan;
    std::unique_ptr<RtpSender> m_sender;
    std::unique_ptr<RtpReceiver> m_receiver;
    GSource *m_gatherTimeout = nullptr;
    bool m_gatherReported = false;
    bool m_iceConnected = false;
    bool m_secure = false;
    bool m_closed = false;
    bool m_failed = false;
    Flow m_flow;
    std::vector<std::int16_t> m_silence; ///< what a held call sends in place of the microphone
    int m_samplesToReport = 0;
    int m_frameSamples = 960;
    std::uint8_t m_out[kMaxPacketSize];
};

} // namespace qv::native
