/*
 * Hands out call sessions that share one engine configuration, and judges remote offers.
 * Constructing an engine initialises GStreamer first, so sessions made through it find the library
 * ready. Offer checks need no session.
 */
#include "media/gst_media_engine.h"

#include "media/gst_media_session.h"
#include "media/gst_offer_check.h"

#include <gst/gst.h>

#include <mutex>

namespace qv {

GstMediaEngine::GstMediaEngine()
    : GstMediaEngine(Config::fromEnvironment())
{ }

GstMediaEngine::GstMediaEngine(Config config)
    : m_config(config)
{
    ensureGstInitialized();
}

void GstMediaEngine::ensureGstInitialized()
{
    static std::once_flag once;
    // Threads arriving together wait here until the first has finished.
    std::call_once(once, [] {
        // Other code in the process may have initialised GStreamer already.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

std::unique_ptr<MediaSession> GstMediaEngine::createSession(const MediaOptions &options)
{
    return createGstSession(options);
}

bool GstMediaEngine::canAnswer(const QString &remoteOffer) const
{
    // An empty refusal means yes, so both methods always agree.
    return answerRefusal(remoteOffer).isEmpty();
}

QString GstMediaEngine::answerRefusal(const QString &remoteOffer) const
{
    return GstOfferCheck::refusal(remoteOffer);
}

std::unique_ptr<GstMediaSession> GstMediaEngine::createGstSession(const MediaOptions &options)
{
    return std::make_unique<GstMediaSession>(options, m_config);
}

} // namespace qv
