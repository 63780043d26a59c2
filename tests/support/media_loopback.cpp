/*
 * Runs both ends of a call's media in one process, passing the offer and answer texts directly
 * between two sessions of one engine with no signalling in between.
 */
#include "support/media_loopback.h"

namespace qv::test {

GstMediaEngine::Config loopbackMediaConfig()
{
    GstMediaEngine::Config config;
    config.loopbackOnly = true;
    config.testAudio = true;
    return config;
}

MediaLoopbackPair::MediaLoopbackPair()
    : engine(loopbackMediaConfig())
    , caller(engine.createGstSession({}))
    , callee(engine.createGstSession({}))
{ }

QCoro::Task<> MediaLoopbackPair::connect()
{
    // Each step needs the text the one before it produced, so the awaits stay in this order; a
    // throw ends the exchange there.
    const QString offer = co_await caller->createOffer(MediaDirection::sendrecv);
    const QString answer = co_await callee->createAnswer(offer);
    co_await caller->setRemoteAnswer(answer);
}

QCoro::Task<QString> MediaLoopbackPair::reoffer(
    GstMediaSession &from, GstMediaSession &to, MediaDirection direction)
{
    const QString offer = co_await from.createOffer(direction);
    const QString answer = co_await to.createAnswer(offer);
    co_await from.setRemoteAnswer(answer);
    co_return answer;
}

} // namespace qv::test
