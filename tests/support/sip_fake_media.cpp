/*
 * Stands in for a call's media with fixed SDP text, so that signalling can be tested without
 * audio. Offers and answers both come from sdp() and share one version counter, which rises by one
 * per description made. Descriptions, remote texts and digits go into public lists for a test to
 * read, and failNext makes the next offer or answer throw instead. The engine gives the session to
 * its caller and keeps a guarded pointer.
 */
#include "support/sip_fake_media.h"

#include <stdexcept>

namespace qv::test {

namespace {

QString attribute(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::sendrecv:
        return QStringLiteral("sendrecv");
    case MediaDirection::sendonly:
        return QStringLiteral("sendonly");
    case MediaDirection::recvonly:
        return QStringLiteral("recvonly");
    case MediaDirection::inactive:
        return QStringLiteral("inactive");
    }
    return QStringLiteral("sendrecv");
}

// Searches the whole text, not one media section; with none of the three attributes the result is
// sendrecv, the SDP default.
MediaDirection offered(const QString &sdp)
{
    if (sdp.contains(QLatin1String("a=sendonly")))
        return MediaDirection::sendonly;
    if (sdp.contains(QLatin1String("a=recvonly")))
        return MediaDirection::recvonly;
    if (sdp.contains(QLatin1String("a=inactive")))
        return MediaDirection::inactive;
    return MediaDirection::sendrecv;
}

} // namespace

SipFakeMediaSession::SipFakeMediaSession(MediaOptions value, QObject *parent)
    : MediaSession(parent)
    , options(std::move(value))
{ }

QString SipFakeMediaSession::sdp(MediaDirection direction, int sessionVersion)
{
    // The first arg() fills %1 with the version and the second %2 with the direction, so their
    // order matters.
    return QStringLiteral(
        "v=0\r\n"
        "o=- 4611731400430051336 %1 IN IP4 127.0.0.1\r\n"
        "s=-\r\n"
        "t=0 0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"
        "c=IN IP4 127.0.0.1\r\n"
        "a=ice-ufrag:fake\r\n"
        "a=ice-pwd:fakefakefakefakefakefake\r\n"
        "a=fingerprint:sha-256 "
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
        "a=setup:actpass\r\n"
        "a=rtcp-mux\r\n"
        "a=rtpmap:111 OPUS/48000/2\r\n"
        "a=rtpmap:101 telephone-event/48000\r\n"
        "a=fmtp:101 0-16\r\n"
        "a=%2\r\n")
        .arg(sessionVersion)
        .arg(attribute(direction));
}

QCoro::Task<QString> SipFakeMediaSession::createOffer(MediaDirection direction)
{
    if (failNext) {
        // Cleared before the throw, so one failure is used up and a retry works. The version does
        // not advance, nothing is recorded, and the exception reaches whoever awaits the task.
        failNext = false;
        throw std::runtime_error("fake media: offer failed");
    }
    const QString offer = sdp(direction, m_version++);
    offers << offer;
    co_return offer;
}

QCoro::Task<QString> SipFakeMediaSession::createAnswer(QString remoteOffer)
{
    if (failNext) {
        failNext = false;
        throw std::runtime_error("fake media: answer failed");
    }
    remoteOffers << remoteOffer;
    MediaDirection direction = MediaDirection::sendrecv;
    // The answer mirrors the offer: sendonly becomes recvonly and the reverse, while inactive and
    // sendrecv stay.
    switch (offered(remoteOffer)) {
    case MediaDirection::sendonly:
        direction = MediaDirection::recvonly;
        break;
    case MediaDirection::recvonly:
        direction = MediaDirection::sendonly;
        break;
    case MediaDirection::inactive:
        direction = MediaDirection::inactive;
        break;
    case MediaDirection::sendrecv:
        break;
    }
    const QString answer = sdp(direction, m_version++);
    answers << answer;
    co_return answer;
}

QCoro::Task<> SipFakeMediaSession::setRemoteAnswer(QString remoteAnswer)
{
    remoteAnswers << remoteAnswer;
    co_return;
}

bool SipFakeMediaSession::sendDtmf(const QString &tones, int, int)
{
    dtmf << tones;
    return true;
}

std::unique_ptr<MediaSession> SipFakeMediaEngine::createSession(const MediaOptions &options)
{
    auto session = std::make_unique<SipFakeMediaSession>(options);
    // The guarded pointer turns null once the owner deletes the session, but its entry stays, so
    // last() can be null after a session was created.
    sessions.push_back(session.get());
    return session;
}

} // namespace qv::test
