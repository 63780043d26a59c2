/*
 * Maps each codec kind to the RTP and SDP values a call negotiates with; Opus is the fallback
 * after each switch.
 */
#include "media/audio_codec.h"

namespace qv {

AudioCodec AudioCodec::standard(AudioCodecKind kind)
{
    switch (kind) {
    case AudioCodecKind::pcmu:
        return { kind, 0 };
    case AudioCodecKind::pcma:
        return { kind, 8 };
    case AudioCodecKind::opus:
        break;
    }
    // G.711 has fixed payload types, whereas 111 lies in the dynamic range, so a negotiation may
    // replace it.
    return { AudioCodecKind::opus, 111 };
}

QString AudioCodec::encodingName() const
{
    switch (kind) {
    case AudioCodecKind::pcmu:
        return QStringLiteral("PCMU");
    case AudioCodecKind::pcma:
        return QStringLiteral("PCMA");
    case AudioCodecKind::opus:
        break;
    }
    return QStringLiteral("OPUS");
}

int AudioCodec::clockRate() const
{
    return kind == AudioCodecKind::opus ? 48000 : 8000;
}

int AudioCodec::sdpChannels() const
{
    // SDP names two channels for Opus even when the audio is mono.
    return kind == AudioCodecKind::opus ? 2 : 1;
}

} // namespace qv
