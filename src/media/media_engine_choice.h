#pragma once

#include "media/media_session.h"

#include <QString>

#include <memory>

namespace qv {

/// The media engines calls can run on.
enum class MediaEngineKind {
    native, ///< our own: libnice, OpenSSL DTLS, libsrtp2, Opus, PulseAudio on one media thread
    webrtcbin, ///< GStreamer's webrtcbin, one pipeline per call (the media path before ours)
};

/**
 * The engine the environment asks for: QV_MEDIA_ENGINE=webrtcbin picks webrtcbin (kept to
 * compare the two and to fall back on); unset or "native", our own. Another value is refused
 * with a warning and gives our own.
 */
MediaEngineKind mediaEngineKindFromEnvironment();
QString mediaEngineName(MediaEngineKind kind);

/// A new engine of the kind, configured from the environment (QV_MEDIA_LOOPBACK, QV_MEDIA_TEST_AUDIO).
std::unique_ptr<MediaEngine> makeMediaEngine(MediaEngineKind kind);

} // namespace qv
