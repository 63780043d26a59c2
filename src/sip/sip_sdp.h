#pragma once

#include "media/media_session.h"

#include <QByteArray>

namespace qv {

/// The direction of the first audio stream of an SDP (session level as default;
/// c=0.0.0.0 without ICE counts as sendonly).
MediaDirection sdpAudioDirection(const QByteArray &sdp);

} // namespace qv
