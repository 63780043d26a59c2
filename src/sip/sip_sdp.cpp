/*
 * Works out which way the first audio stream of an SDP flows, and whether a message body counts as
 * SDP. The direction comes from one pass over the lines: attributes before the first m= line set a
 * session default, those in the first audio section override it, and other media sections are
 * skipped. A null address is noted on the way and weighed only after the pass.
 */
#include "sip/sip_sdp.h"

#include <optional>

namespace qv {

namespace {

QByteArray directionAttribute(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::sendrecv:
        return "sendrecv";
    case MediaDirection::sendonly:
        return "sendonly";
    case MediaDirection::recvonly:
        return "recvonly";
    case MediaDirection::inactive:
        return "inactive";
    }
    return "sendrecv";
}

} // namespace

MediaDirection sdpAudioDirection(const QByteArray &sdp)
{
    MediaDirection session = MediaDirection::sendrecv;
    std::optional<MediaDirection> audio;
    bool inAudio = false;
    bool seenMedia = false;
    bool nullAddress = false;
    for (QByteArray line : sdp.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("m=")) {
            if (inAudio)
                break; // only the first audio stream counts
            seenMedia = true;
            inAudio = line.startsWith("m=audio");
            continue;
        }
        // A null address in a video section says nothing about audio, so it is not noted.
        if (line.startsWith("c=") && line.contains(" 0.0.0.0") && (!seenMedia || inAudio))
            nullAddress = true;
        if (!line.startsWith("a="))
            continue;
        const QByteArray attribute = line.mid(2);
        std::optional<MediaDirection> direction;
        for (auto candidate : { MediaDirection::sendrecv, MediaDirection::sendonly, MediaDirection::recvonly,
                 MediaDirection::inactive }) {
            if (attribute == directionAttribute(candidate))
                direction = candidate;
        }
        if (!direction)
            continue;
        if (!seenMedia)
            session = *direction;
        else if (inAudio)
            audio = *direction;
    }
    // With a=sendonly before the first m= line and no direction under m=audio, audio stays empty
    // and the result is sendonly. The null-address rule below changes only sendrecv; recvonly and
    // inactive stay as stated.
    const MediaDirection result = audio.value_or(session);
    // c=0.0.0.0 meant hold before RFC 3264; with ICE it only means "no address yet"
    if (nullAddress && !sdp.contains("a=ice-ufrag") && result == MediaDirection::sendrecv)
        return MediaDirection::sendonly;
    return result;
}

bool isSdpBody(const SipMessage &message)
{
    const auto type = message.findHeader("Content-Type");
    if (!type)
        return true;
    const int semicolon = int(type->indexOf(';'));
    // "Application/SDP; charset=utf-8" is cut to "Application/SDP" and matches.
    const QByteArray media = (semicolon < 0 ? *type : type->left(semicolon)).trimmed();
    return media.compare("application/sdp", Qt::CaseInsensitive) == 0;
}

} // namespace qv
