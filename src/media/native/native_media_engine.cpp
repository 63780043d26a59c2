#include "media/native/native_media_engine.h"

#include "media/gst_offer_check.h"

#include "media/native/call_sdp.h"
#include "media/native/dtls_identity.h"
#include "media/native/media_thread.h"
#include "media/native/native_media_session.h"

namespace qv {

NativeMediaEngine::NativeMediaEngine()
    : NativeMediaEngine(Config::fromEnvironment())
{ }

NativeMediaEngine::NativeMediaEngine(Config config)
    : m_config(config)
{ }

NativeMediaEngine::~NativeMediaEngine() = default;

std::unique_ptr<MediaSession> NativeMediaEngine::createSession(const MediaOptions &options)
{
    return createNativeSession(options);
}

bool NativeMediaEngine::canAnswer(const QString &remoteOffer) const
{
    return answerRefusal(remoteOffer).isEmpty();
}

QString NativeMediaEngine::answerRefusal(const QString &remoteOffer) const
{
    // The same rules as webrtcbin's, but RTCP on a port of its own is answered on a second
    // ICE component.
    if (QString refusal = GstOfferCheck::refusal(remoteOffer, GstOfferCheck::Rtcp::apartToo);
        !refusal.isEmpty())
        return refusal;
    try {
        if (!native::RemoteMedia::parse(remoteOffer).codec)
            return QStringLiteral("no audio codec of ours (Opus, PCMU, PCMA) in the offer");
    } catch (const std::exception &error) {
        return QStringLiteral("the offer cannot be read: %1").arg(QString::fromUtf8(error.what()));
    }
    return {};
}

std::unique_ptr<NativeMediaSession> NativeMediaEngine::createNativeSession(const MediaOptions &options)
{
    // Started on first use, so that an engine made but never used costs nothing.
    if (!m_thread)
        m_thread = native::MediaThread::shared();
    if (!m_identity)
        m_identity = native::DtlsIdentity::generate();
    return std::make_unique<NativeMediaSession>(options, m_config, m_thread, m_identity);
}

} // namespace qv
