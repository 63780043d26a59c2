#include "media/native/native_media_engine.h"

#include "media/native/call_sdp.h"
#include "media/native/dtls_identity.h"
#include "media/native/media_thread.h"
#include "media/native/native_media_session.h"

namespace qv {

NativeMediaEngine::Config NativeMediaEngine::Config::fromEnvironment()
{
    Config config;
    config.loopbackOnly = qEnvironmentVariableIntValue("QV_MEDIA_LOOPBACK") == 1;
    config.testAudio = qEnvironmentVariableIntValue("QV_MEDIA_TEST_AUDIO") == 1;
    config.extraLocalAddresses
        = qEnvironmentVariable("QV_MEDIA_EXTRA_ADDRESSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return config;
}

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
    try {
        return native::RemoteMedia::parse(remoteOffer).codec.has_value();
    } catch (const std::exception &) {
        return false;
    }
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
