#pragma once

#include <QString>

namespace qv {

/// The audio codecs that calls carry: Opus, and G.711 (μ-law, A-law) for peers without Opus.
enum class AudioCodecKind { opus, pcmu, pcma };

/// One audio codec with the RTP payload type that a negotiation gave it.
struct AudioCodec
{
    AudioCodecKind kind = AudioCodecKind::opus;
    int payload = 111;

    /// The codec with its usual payload type (Opus 111, PCMU 0, PCMA 8).
    static AudioCodec standard(AudioCodecKind kind);

    /// The RTP encoding name ("OPUS", "PCMU", "PCMA").
    QString encodingName() const;
    /// The RTP clock rate: 48000 for Opus, 8000 for G.711 (also that of telephone-events).
    int clockRate() const;
    /// The channels an SDP names for it (2 for Opus, 1 otherwise).
    int sdpChannels() const;

    bool operator==(const AudioCodec &other) const = default;
};

} // namespace qv
