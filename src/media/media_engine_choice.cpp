/*
 * Turns an environment variable into an engine kind, and a kind into its name or a new engine.
 */
#include "media/media_engine_choice.h"

#include "media/gst_media_engine.h"
#include "media/native/native_media_engine.h"

#include <QtGlobal>

namespace qv {

MediaEngineKind mediaEngineKindFromEnvironment()
{
    // Case and outer spaces do not matter: " WebRTCbin " picks webrtcbin.
    const QString wanted = qEnvironmentVariable("QV_MEDIA_ENGINE").trimmed().toLower();
    if (wanted == mediaEngineName(MediaEngineKind::webrtcbin))
        return MediaEngineKind::webrtcbin;
    // Unset reads as empty and stays silent; a value such as "gst" warns and runs native.
    if (!wanted.isEmpty() && wanted != mediaEngineName(MediaEngineKind::native))
        qWarning("QV_MEDIA_ENGINE=%s names no media engine (native, webrtcbin): calls run on native",
            qPrintable(wanted));
    return MediaEngineKind::native;
}

QString mediaEngineName(MediaEngineKind kind)
{
    // These names are also what the lower-cased variable is compared with, so they must stay lower
    // case.
    return kind == MediaEngineKind::webrtcbin ? QStringLiteral("webrtcbin") : QStringLiteral("native");
}

std::unique_ptr<MediaEngine> makeMediaEngine(MediaEngineKind kind)
{
    if (kind == MediaEngineKind::webrtcbin)
        return std::make_unique<GstMediaEngine>(GstMediaEngine::Config::fromEnvironment());
    return std::make_unique<NativeMediaEngine>(NativeMediaEngine::Config::fromEnvironment());
}

} // namespace qv
