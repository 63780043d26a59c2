#pragma once

// What the two halves of GstMediaSession (negotiation, pipeline) share; not for other users.

#include "media/gst_media_session.h"
#include "services/helpers/gst_signal_waiter.h"

#include <QCoreApplication>
#include <QPointer>

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace qv {

/// What the GStreamer threads may touch. The session pointer is read only on the Qt thread.
struct GstMediaSession::Shared
{
    QPointer<GstMediaSession> session;
    QPointer<GstSignalWaiter> gatheringWaiter;
    std::atomic<quint64> decoded { 0 };
    /// The clock of the codec we send and that of the agreed telephone-events, which may differ
    /// (8 kHz beside Opus).
    std::atomic<int> codecClockRate { 48000 };
    std::atomic<int> eventClockRate { 48000 };
    bool testAudio = false;
    QString outputDevice;

    std::mutex playMutex;
    GstElement *playValve = nullptr; // owned by the pipeline
    /// The echo canceller's reference, made with the pipeline and put in front of the
    /// speaker once the far end's audio arrives (owned by the pipeline).
    GstElement *echoProbe = nullptr;
    bool playDrop = false;
};

namespace gst_media {

using SharedPtr = std::shared_ptr<GstMediaSession::Shared>;

/// Runs `call` on the Qt thread for a session that still exists.
template<class F> void postToSession(const SharedPtr &shared, F call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, call = std::move(call)]() mutable {
            if (GstMediaSession *session = shared->session.data())
                call(session);
        },
        Qt::QueuedConnection);
}

/// A heap copy of the shared state for a GLib callback, freed by `freeShared`.
inline gpointer newShared(const SharedPtr &shared)
{
    return new SharedPtr(shared);
}
inline void freeShared(gpointer data)
{
    delete static_cast<SharedPtr *>(data);
}
inline const SharedPtr &sharedOf(gpointer data)
{
    return *static_cast<SharedPtr *>(data);
}

/// Ends a gathering wait a moment later, when the other host candidates of the round are in.
void finishAfterPause(const QPointer<GstSignalWaiter> &waiter);

} // namespace gst_media

} // namespace qv
