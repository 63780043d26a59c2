#pragma once

#include "media/media_session.h"
#include "sip/sip_message.h"

#include <QByteArray>

namespace qv {

/// The direction of the first audio stream of an SDP (session level as default;
/// c=0.0.0.0 without ICE counts as sendonly).
MediaDirection sdpAudioDirection(const QByteArray &sdp);

/// True when the message's body is declared as application/sdp (parameters and case
/// ignored), or carries no Content-Type at all (taken as SDP, as it always was).
bool isSdpBody(const SipMessage &message);

} // namespace qv
